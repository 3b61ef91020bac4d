// The OpenGL ES back end against a minimal GLES 3 program on one scene: 2,000 draws of 200 small
// textured geosets with 8 materials, two directional lights and fog, into 256x256. Ours is the
// command stream through GlDdiExecute with a small fake of the graphics core; theirs draws the
// same geometry and textures with equivalent hand-written shaders. Both end each frame with
// glFinish and run in one process, each on its own context. Frames per second; ours also reports
// the CPU time per draw of sending the frame: the process's and the sending thread's.
#include "Engine/Gr/Ddi/DdiDispatch.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Support/Gles/GlesContext.h"
#include "Tests/Support/Gr/DdiWriter.h"
#include "Tests/Support/TestRng.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{

constexpr unsigned SIZE = 256;
constexpr unsigned GEOSETS = 200;
constexpr unsigned MATERIALS = 8;
constexpr unsigned DRAWS = 2000;
constexpr unsigned TEXTURE = 16;
constexpr uint32_t FOG_COLOR = 0xFF8090A0;
constexpr float FOG_NEAR = -3.0f, FOG_FAR = 1.0f;
const float LIGHT_DIR[2][3] = {{0.0f, -0.6f, 0.8f}, {0.6f, 0.0f, 0.8f}};
const float LIGHT_COLOR[2][3] = {{0.5f, 0.6f, 0.7f}, {0.3f, 0.2f, 0.1f}};
const float AMBIENT[3] = {0.1f, 0.1f, 0.1f}; // the sum of both lights' secondary colours

// The scene: per geoset a quad (position, normal, uv) somewhere in clip space, facing the viewer
// (clockwise as seen, the normal towards -z) so that the default cull mode keeps it; per
// material a texture of its own.
struct Scene
{
    std::vector<std::vector<float>> vertices;
    std::vector<uint16_t> indices = {0, 2, 1, 1, 2, 3};
    std::vector<std::vector<uint32_t>> texels; // ABGR
    std::vector<uint32_t> textureSets[MATERIALS];
};

const Scene& IScene()
{
    static Scene s_scene = []
    {
        Scene scene;
        TestRng rng(0x51ED270B);
        for (unsigned g = 0; g < GEOSETS; ++g)
        {
            const float x = rng.Range(-1.0f, 0.9f), y = rng.Range(-1.0f, 0.9f), e = 0.1f;
            const float corners[4][2] = {{x, y}, {x + e, y}, {x, y + e}, {x + e, y + e}};
            std::vector<float> v;
            for (unsigned k = 0; k < 4; ++k)
            {
                const float p[8] = {corners[k][0], corners[k][1], 0.0f,           0.0f,
                                    0.0f,          -1.0f,         (float)(k & 1), (float)(k >> 1)};
                v.insert(v.end(), p, p + 8);
            }
            scene.vertices.push_back(v);
        }
        for (unsigned m = 0; m < MATERIALS; ++m)
        {
            std::vector<uint32_t> t(TEXTURE * TEXTURE);
            for (uint32_t& texel : t)
                texel = 0xFF000000u | (rng.Next() & 0xFFFFFF);
            scene.texels.push_back(t);
            scene.textureSets[m] = {100 + m};
        }
        return scene;
    }();
    return s_scene;
}

// ---- The fake core ---------------------------------------------------------------------------

int IMetric(uint32_t, uint32_t metric, uint32_t* value)
{
    if (metric != GR_METRIC_WIDTH && metric != GR_METRIC_HEIGHT)
        return 0;
    *value = SIZE;
    return 1;
}
int IMode(uint32_t, uint32_t* mode)
{
    *mode = GR_MODE_WINDOWED;
    return 1;
}
const char* ITitle(uint32_t)
{
    return "GlesScene";
}
void ISetModeMetric(uint32_t, uint32_t, uint32_t, uint32_t, int) {}
void ISetMode(uint32_t, uint32_t, int) {}
void ITextureInfo(uint32_t, Coord2u* dims, uint32_t* levels, uint32_t* flags)
{
    *dims = {TEXTURE, TEXTURE};
    *levels = 1;
    *flags = 0;
}
int ITextureFormat(uint32_t, uint32_t attempt, uint32_t* format, uint32_t* bits)
{
    *format = 24;
    *bits = 32;
    return attempt == 0;
}
uint32_t ITextureType(uint32_t)
{
    return 0;
}
void ITextureBlt(uint32_t id, void* bits, uint32_t, uint32_t pitch, uint32_t)
{
    const std::vector<uint32_t>& t = IScene().texels[id - 100];
    for (unsigned y = 0; y < TEXTURE; ++y)
        memcpy((uint8_t*)bits + y * pitch, t.data() + y * TEXTURE, TEXTURE * 4);
}
void IGeosetCounts(uint32_t, uint32_t* indexCount, const uint16_t** indices, uint32_t* used)
{
    *indexCount = 6;
    *indices = IScene().indices.data();
    *used = 4;
}
void IGeosetData(uint32_t id, uint32_t* vertexCount, const void** vertices, uint32_t* fvf)
{
    *vertexCount = 4;
    *vertices = IScene().vertices[id].data();
    *fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;
}
void ITextureSet(uint32_t id, uint32_t* count, const uint32_t** ids)
{
    *count = 1;
    *ids = IScene().textureSets[id].data();
}
// Texture times the lit vertex colour, opaque.
int IShaderPass(uint32_t, uint32_t pass, uint32_t* stageCount, DdiStageDef* records,
                uint32_t* flags, uint32_t* layerMask, uint32_t* lastPass)
{
    stageCount[pass] = 3;
    records[0] = {0x3, 0, 0, 0, 0, 0, -1, 0, 0};
    records[1] = {0x10, 13, 16, 0, -1, 0x7FFFFFFF, -1, 0, 0};
    records[2] = {0, 0, 0, 0, -1, -1, -1, -1, -1};
    *flags = 0x4;
    *layerMask = 0;
    *lastPass = 1;
    return 1;
}

const DdiCallbacks& ICallbacks()
{
    static DdiCallbacks callbacks = []
    {
        DdiCallbacks c = {};
        c.deviceGetMetric = IMetric;
        c.deviceGetMode = IMode;
        c.deviceGetTitle = ITitle;
        c.deviceSetModeMetric = ISetModeMetric;
        c.deviceSetMode = ISetMode;
        c.textureGetInfo = ITextureInfo;
        c.textureGetDeviceFormat = ITextureFormat;
        c.textureGetType = ITextureType;
        c.textureBlt = ITextureBlt;
        c.geosetGetCounts = (DdiProc)(DdiGeosetGetCountsProc)IGeosetCounts;
        c.geosetGetData = (DdiProc)(DdiGeosetGetDataProc)IGeosetData;
        c.materialGetTextures = (DdiProc)(DdiMaterialGetTexturesProc)ITextureSet;
        c.shaderGetPass = (DdiProc)(DdiShaderGetPassProc)IShaderPass;
        return c;
    }();
    return callbacks;
}

// ---- Ours -------------------------------------------------------------------------------------

struct Ours
{
    bool ok = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    CDdiWriter frame;

    Ours()
    {
        GlDdiSetSurfaceSeam(GlSurfaceSeamPbuffer());
        CDdiWriter writer;
        writer.Add<DdiCmdOpen>(DDI_CMD_OPEN)->callbacks = &ICallbacks();
        if (GlDdiExecute(0, writer.Bytes(), writer.Data()))
            return;
        writer.Clear();
        writer.Add<DdiCmdApplyChanges>(DDI_CMD_APPLY_CHANGES)->dirty = GR_DIRTY_ALL;
        DdiCmdSetFog* fog = writer.Add<DdiCmdSetFog>(DDI_CMD_SET_FOG);
        fog->color = FOG_COLOR;
        fog->nearDist = FOG_NEAR;
        fog->farDist = FOG_FAR;
        for (uint32_t slot = 0; slot < 2; ++slot)
        {
            DdiCmdSetLight* light = writer.Add<DdiCmdSetLight>(DDI_CMD_SET_LIGHT);
            light->slot = slot;
            for (int i = 0; i < 3; ++i)
            {
                light->color[i] = LIGHT_COLOR[slot][2 - i];
                light->secondaryColor[i] = AMBIENT[2 - i] * 0.5f;
                light->position[i] = LIGHT_DIR[slot][i];
            }
            light->farDist = 1000.0f;
        }
        if (GlDdiExecute(0, writer.Bytes(), writer.Data()))
            return;
        display = eglGetCurrentDisplay();
        surface = eglGetCurrentSurface(EGL_DRAW);
        context = eglGetCurrentContext();

        DdiCmdClear* clear = frame.Add<DdiCmdClear>(DDI_CMD_CLEAR);
        clear->flags = 3;
        clear->color = 0xFF203040;
        frame.BeginBatch();
        for (uint32_t m = 0; m < MATERIALS; ++m)
        {
            DdiCmdSetShader* shader = frame.Add<DdiCmdSetShader>(DDI_CMD_SET_SHADER);
            shader->shaderId = m;
            shader->shaderFlags = 0x80000;
            frame.Add<DdiCmdSetMaterial>(DDI_CMD_SET_MATERIAL)->textureSetId = m;
            for (uint32_t d = m; d < DRAWS; d += MATERIALS)
            {
                DdiDrawRecord& draw = frame.Add<DdiCmdDraw>(DDI_CMD_DRAW_GEOSET)->draw;
                draw.geometryId = d % GEOSETS;
                draw.color = 0xFFFFFFFF;
                draw.lightMask = 3;
            }
        }
        frame.EndBatch();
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
        glUseProgram(program);
        world = glGetUniformLocation(program, "world");
        glUniform3fv(glGetUniformLocation(program, "lightDir"), 2, &LIGHT_DIR[0][0]);
        glUniform3fv(glGetUniformLocation(program, "lightColor"), 2, &LIGHT_COLOR[0][0]);
        glUniform3fv(glGetUniformLocation(program, "ambient"), 1, AMBIENT);
        const float scale = 1.0f / (FOG_FAR - FOG_NEAR);
        glUniform2f(glGetUniformLocation(program, "fog"), scale, FOG_FAR * scale);
        glUniform3f(glGetUniformLocation(program, "fogColor"), 0x80 / 255.0f, 0x90 / 255.0f,
                    0xA0 / 255.0f);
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
        glDepthFunc(GL_LEQUAL);

        const Scene& scene = IScene();
        glGenTextures(MATERIALS, textures);
        for (unsigned m = 0; m < MATERIALS; ++m)
        {
            glBindTexture(GL_TEXTURE_2D, textures[m]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, TEXTURE, TEXTURE, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         scene.texels[m].data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        arrays.resize(GEOSETS);
        buffers.resize(2 * GEOSETS);
        glGenVertexArrays(GEOSETS, arrays.data());
        glGenBuffers(2 * GEOSETS, buffers.data());
        for (unsigned g = 0; g < GEOSETS; ++g)
        {
            glBindVertexArray(arrays[g]);
            glBindBuffer(GL_ARRAY_BUFFER, buffers[2 * g]);
            glBufferData(GL_ARRAY_BUFFER, 4 * 32, scene.vertices[g].data(), GL_STATIC_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2 * g + 1]);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, 12, scene.indices.data(), GL_STATIC_DRAW);
            for (GLuint a = 0; a < 3; ++a)
                glEnableVertexAttribArray(a);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, nullptr);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, (const void*)12);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, (const void*)24);
        }
        ok = true;
    }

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
        eglMakeCurrent(s_ours->display, s_ours->surface, s_ours->surface, s_ours->context);
        const double start = ISeconds(CLOCK_PROCESS_CPUTIME_ID), threadStart = ISeconds(CLOCK_THREAD_CPUTIME_ID);
        if (GlDdiExecute(0, s_ours->frame.Bytes(), s_ours->frame.Data()))
        {
            state.SkipWithError("frame failed");
            return;
        }
        cpu += ISeconds(CLOCK_PROCESS_CPUTIME_ID) - start;
        thread += ISeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
        glFinish();
    }
    state.SetItemsProcessed((int64_t)state.iterations());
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
