// The OpenGL ES back end against a minimal GLES 3 program on one scene: 2,000 draws of 200 small
// textured geosets with 8 materials, two directional lights and fog, into 256x256. Ours is the
// command stream through GlDdiExecute with a small fake of the graphics core; theirs draws the
// same geometry and textures with equivalent hand-written shaders. Both end each frame with
// glFinish and run in one process, each on its own context. Frames per second; ours also reports
// the CPU time per draw of sending the frame: the process's and the sending thread's.
#include "Bench/Gles/GlesBenchScene.h"
#include "Engine/Gr/Ddi/DdiDispatch.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Tests/Support/Gles/GlesContext.h"

#include <benchmark/benchmark.h>
#include <ctime>

namespace
{

using namespace gles_scene;

// ---- Ours -------------------------------------------------------------------------------------

struct Ours
{
    // Stays false on every early return from the constructor; BM_SceneOurs checks it and skips
    // instead of timing a device that did not open.
    bool ok = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    // Recorded once in the constructor and replayed unchanged for every iteration, so writing the
    // commands is not part of the measured cost.
    CDdiWriter frame;

    Ours()
    {
        // The seam has to be in place before the open command executes, since the surface that is
        // read back below comes out of that call.
        GlDdiSetSurfaceSeam(GlSurfaceSeamPbuffer());
        CDdiWriter writer;
        IWriteOpen(&writer);
        // A non-zero result means failure, here and in BM_SceneOurs.
        if (GlDdiExecute(0, writer.Bytes(), writer.Data()))
            return;
        // The open leaves its context current on this thread. The three handles are kept because
        // Theirs makes another context current later, and BM_SceneOurs then has to bind this one
        // again.
        display = eglGetCurrentDisplay();
        surface = eglGetCurrentSurface(EGL_DRAW);
        context = eglGetCurrentContext();
        IWriteFrame(&frame);
        ok = true;
    }
    ~Ours()
    {
        CDdiWriter writer;
        writer.AddEmpty(DDI_CMD_CLOSE);
        GlDdiExecute(0, writer.Bytes(), writer.Data());
    }
};

// ---- Theirs -----------------------------------------------------------------------------------

const char s_vertex[] =
    "#version 300 es\n"
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 1) in vec3 normal;\n"
    "layout(location = 2) in vec2 uv;\n"
    "uniform mat4 world;\n"
    "uniform vec3 lightDir[2];\n"
    "uniform vec3 lightColor[2];\n"
    "uniform vec3 ambient;\n"
    "uniform vec2 fog;\n"
    "out vec2 v_uv;\n"
    "out vec3 v_light;\n"
    "out float v_fog;\n"
    "void main() {\n"
    "  vec4 p = world * vec4(position, 1.0);\n"
    "  vec3 n = normalize(mat3(world) * normal);\n"
    "  v_light = ambient;\n"
    "  for (int i = 0; i < 2; ++i) v_light += max(dot(n, -lightDir[i]), 0.0) * lightColor[i];\n"
    "  v_uv = uv;\n"
    "  v_fog = fog.y - p.z * fog.x;\n"
    "  gl_Position = p;\n"
    "}\n";
// A fog factor of 1 leaves the lit texel as it is and 0 gives pure fog colour. The factor is
// interpolated first and clamped per fragment. Alpha comes straight from the texture, whose texels
// are all opaque.
const char s_fragment[] =
    "#version 300 es\n"
    "precision highp float;\n"
    "uniform sampler2D tex;\n"
    "uniform vec3 fogColor;\n"
    "in vec2 v_uv;\n"
    "in vec3 v_light;\n"
    "in float v_fog;\n"
    "out vec4 color;\n"
    "void main() {\n"
    "  color = texture(tex, v_uv);\n"
    "  color.rgb = mix(fogColor, color.rgb * v_light, clamp(v_fog, 0.0, 1.0));\n"
    "}\n";

struct Theirs
{
    CGlesContext gles;
    bool ok = false;
    GLuint program = 0, fbo = 0, color = 0, depth = 0;
    GLuint textures[MATERIALS] = {};
    std::vector<GLuint> arrays, buffers;
    // Looked up once after linking, because Frame sets this uniform for every draw.
    GLint world = -1;

    Theirs()
    {
        if (!gles.Ok())
            return;
        std::string log;
        const GLuint vs = gles.Compile(GL_VERTEX_SHADER, s_vertex, &log);
        const GLuint fs = gles.Compile(GL_FRAGMENT_SHADER, s_fragment, &log);
        if (!vs || !fs)
            return;
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        // The glUniform calls below write into the program in use, so this must precede them; the
        // locations exist only after the link.
        glUseProgram(program);
        world = glGetUniformLocation(program, "world");
        // Both rows of the array are contiguous, so a count of 2 from the first float uploads the
        // two vectors at once.
        glUniform3fv(glGetUniformLocation(program, "lightDir"), 2, &LIGHT_DIR[0][0]);
        glUniform3fv(glGetUniformLocation(program, "lightColor"), 2, &LIGHT_COLOR[0][0]);
        glUniform3fv(glGetUniformLocation(program, "ambient"), 1, AMBIENT);
        // Turns (far - z) / (far - near) into one multiply and one subtraction. With near -3 and
        // far 1 the scale is 0.25 and fog.y is 0.25, so a vertex at z = 0 gets 0.25: a quarter lit
        // texel, three quarters fog.
        const float scale = 1.0f / (FOG_FAR - FOG_NEAR);
        glUniform2f(glGetUniformLocation(program, "fog"), scale, FOG_FAR * scale);
        // The red, green and blue bytes of FOG_COLOR written out by hand; a change to that
        // constant must be repeated here.
        glUniform3f(glGetUniformLocation(program, "fogColor"), 0x80 / 255.0f, 0x90 / 255.0f,
                    0xA0 / 255.0f);
        // Unit 0 is the default active unit and nothing here selects another, so the glBindTexture
        // calls in Frame feed this sampler.
        glUniform1i(glGetUniformLocation(program, "tex"), 0);

        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, SIZE, SIZE);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, SIZE, SIZE);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depth);
        glViewport(0, 0, SIZE, SIZE);
        glEnable(GL_DEPTH_TEST);
        // Every quad lies at z = 0 and each geoset is drawn ten times a frame. With GL_LESS the
        // repeated and overlapping quads would fail the depth test and their shading would drop
        // out of the measurement.
        glDepthFunc(GL_LEQUAL);

        const Scene& scene = IScene();
        glGenTextures(MATERIALS, textures);
        for (unsigned m = 0; m < MATERIALS; ++m)
        {
            glBindTexture(GL_TEXTURE_2D, textures[m]);
            // The texels hold red in the lowest byte, which on a little-endian machine is the byte
            // order GL_RGBA with GL_UNSIGNED_BYTE expects.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, TEXTURE, TEXTURE, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         scene.texels[m].data());
            // Only level 0 is uploaded. The default minification filter uses mipmaps, which would
            // leave the texture incomplete and sampled as black.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        arrays.resize(GEOSETS);
        // Geoset g owns two neighbouring names: 2g for its vertices and 2g + 1 for its indices.
        buffers.resize(2 * GEOSETS);
        glGenVertexArrays(GEOSETS, arrays.data());
        glGenBuffers(2 * GEOSETS, buffers.data());
        for (unsigned g = 0; g < GEOSETS; ++g)
        {
            // The vertex array is bound first because it records the element buffer binding and,
            // with each attribute pointer, the array buffer bound at that moment. Frame can then
            // restore everything with one bind.
            glBindVertexArray(arrays[g]);
            glBindBuffer(GL_ARRAY_BUFFER, buffers[2 * g]);
            // Four vertices of eight floats, 32 bytes each; the index buffer below is six 16-bit
            // values, 12 bytes.
            glBufferData(GL_ARRAY_BUFFER, 4 * 32, scene.vertices[g].data(), GL_STATIC_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2 * g + 1]);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, 12, scene.indices.data(), GL_STATIC_DRAW);
            for (GLuint a = 0; a < 3; ++a)
                glEnableVertexAttribArray(a);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, nullptr);
            // The normal follows three position floats, hence offset 12; the uv follows six
            // floats, hence 24.
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, (const void*)12);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, (const void*)24);
        }
        ok = true;
    }

    // Walks the draws in the same order as IWriteFrame: material m takes draws m, m + 8, m + 16
    // and so on, 250 each, so a texture is bound only eight times. Draw 201 belongs to material 1
    // and wraps round to geoset 1.
    void Frame()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glClearColor(0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (unsigned m = 0; m < MATERIALS; ++m)
        {
            glBindTexture(GL_TEXTURE_2D, textures[m]);
            for (unsigned d = m; d < DRAWS; d += MATERIALS)
            {
                glUniformMatrix4fv(world, 1, GL_FALSE, identity);
                glBindVertexArray(arrays[d % GEOSETS]);
                // With an element buffer in the bound vertex array, the null pointer is a byte
                // offset of 0 into it.
                glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            }
        }
    }
};

Ours* s_ours = nullptr;
Theirs* s_theirs = nullptr;

// Both sides exist for the whole run: ours opened first, theirs on its own context.
void ISetUp()
{
    // The library may call a benchmark function several times while it settles on an iteration
    // count, so the set-up must run only once. A side that failed is kept with ok false and not
    // tried again.
    if (s_ours)
        return;
    s_ours = new Ours;
    s_theirs = new Theirs;
}

double ISeconds(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

void BM_SceneOurs(benchmark::State& state)
{
    ISetUp();
    if (!s_ours->ok)
    {
        state.SkipWithError("no device");
        return;
    }
    // CPU time of the frame's command stream: the process's (with the rasteriser's threads, which
    // start on the draws while they are sent) and the sending thread's alone.
    double cpu = 0, thread = 0;
    for (auto _ : state)
    {
        // The other side's set-up or benchmark may have left its own context current on this
        // thread.
        eglMakeCurrent(s_ours->display, s_ours->surface, s_ours->surface, s_ours->context);
        const double start = ISeconds(CLOCK_PROCESS_CPUTIME_ID), threadStart = ISeconds(CLOCK_THREAD_CPUTIME_ID);
        if (GlDdiExecute(0, s_ours->frame.Bytes(), s_ours->frame.Data()))
        {
            state.SkipWithError("frame failed");
            return;
        }
        // Both clocks are read before glFinish, so these sums cover sending only, while the
        // benchmark's own time also includes the wait for the frame to complete.
        cpu += ISeconds(CLOCK_PROCESS_CPUTIME_ID) - start;
        thread += ISeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
        glFinish();
    }
    // One item is one frame, which makes the reported items per second the frame rate.
    state.SetItemsProcessed((int64_t)state.iterations());
    // Seconds to microseconds, spread over all draws: 0.02 s in 10 frames is 20,000 us over 20,000
    // draws, or 1 us per draw.
    state.counters["cpu_us_per_draw"] = cpu * 1e6 / ((double)state.iterations() * DRAWS);
    state.counters["thread_us_per_draw"] = thread * 1e6 / ((double)state.iterations() * DRAWS);
}

void BM_SceneTheirs(benchmark::State& state)
{
    ISetUp();
    if (!s_theirs->ok)
    {
        state.SkipWithError("no context");
        return;
    }
    double thread = 0;
    for (auto _ : state)
    {
        // Binding happens before the clock is read, as in BM_SceneOurs, so the per-draw figure
        // leaves it out on both sides.
        s_theirs->gles.MakeCurrent();
        const double threadStart = ISeconds(CLOCK_THREAD_CPUTIME_ID);
        s_theirs->Frame();
        thread += ISeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
        glFinish();
    }
    state.SetItemsProcessed((int64_t)state.iterations());
    state.counters["thread_us_per_draw"] = thread * 1e6 / ((double)state.iterations() * DRAWS);
}

} // namespace

BENCHMARK(BM_SceneOurs)->Name("GlesScene/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneTheirs)->Name("GlesScene/theirs")->Unit(benchmark::kMillisecond);
