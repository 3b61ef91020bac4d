// Capture of one frame's commands and their plain OpenGL ES 3 replay.
#include "Bench/Pregame/PregameReplay.h"

#include "Engine/Gr/Ddi.h"
#include "Engine/Gr/Ddi/DdiConst.h"
#include "Engine/Gr/Ddi/DdiDraw.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace
{

// Eight floats in the order position, normal, uv, starting at floats 0, 3 and 6. IReplayVertices,
// the attribute pointers set in Prepare and locations 0 to 2 of the vertex shader depend on this
// order, so a change here has to be made in each of them.
constexpr uint32_t REPLAY_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;
constexpr unsigned REPLAY_FLOATS = 8; // position, normal, uv
// The target id of the device's own surface. A TARGET step with this id asks for no texture size;
// Draw does not find it among the targets and falls back to framebuffer 0.
constexpr uint32_t BACK_BUFFER = 0xFFFFFFFF;

enum class ReplayOp
{
    TARGET,
    CLEAR,
    VIEWPORT,
    COPY,
    DRAW,
};

// One captured draw. Geometry and matrices are copied by value because the replay runs long after
// the core's command buffer has passed. The GL names stay 0 until Prepare creates them, and the
// destructor deletes them.
struct ReplayDraw
{
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    float world[16];
    float viewProj[16];
    uint32_t textureWidth = 1, textureHeight = 1;
    bool translucent = false;
    GLenum cull = GL_BACK; // GL_NONE: both faces
    GLuint array = 0, vertexBuffer = 0, indexBuffer = 0;
};

struct ReplayStep
{
    ReplayOp op;
    uint32_t id = BACK_BUFFER; // TARGET, COPY: the render-target texture
    uint32_t flags = 0, color = 0;
    // x0, y0, x1, y1 as fractions of the bound target, not pixels; Draw multiplies them by the
    // target's size. The default covers the whole target.
    float viewport[4] = {0, 0, 1, 1};
    // DRAW: an index into State::draws. It stays valid because draws are only appended.
    unsigned draw = 0;
};

// The framebuffer the replay uses for one of the core's render-target textures. It has its own
// colour and depth storage because the replay's context shares no objects with the core's.
struct ReplayTarget
{
    uint32_t width, height;
    GLuint framebuffer = 0, color = 0, depth = 0;
};

// The shade runs from 0.35 for a face turned away from the light to about 1.0 for one facing it.
// The clip-space w goes on as the depth for the fog.
const char* const REPLAY_VERTEX = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_world;
uniform mat4 u_viewProj;
uniform vec3 u_light;
out vec2 v_uv;
out float v_shade;
out float v_depth;
void main()
{
    vec4 world = u_world * vec4(a_position, 1.0);
    gl_Position = u_viewProj * world;
    v_uv = a_uv;
    v_shade = 0.35 + 0.65 * max(dot(normalize(mat3(u_world) * a_normal), u_light), 0.0);
    v_depth = gl_Position.w;
}
)";

// Fog grows linearly between the depths 1190 and 13503: at 7346.5 it is 6156.5 / 12313 = 0.5, half
// texture and half fog colour. Alpha is left out of the mix, so blending is unaffected by
// distance.
const char* const REPLAY_FRAGMENT = R"(#version 300 es
precision mediump float;
uniform sampler2D u_texture;
uniform vec3 u_fog;
in vec2 v_uv;
in float v_shade;
in float v_depth;
out vec4 o_color;
void main()
{
    vec4 texel = texture(u_texture, v_uv);
    float fog = clamp((v_depth - 1190.0) / (13503.0 - 1190.0), 0.0, 1.0);
    o_color = vec4(mix(texel.rgb * v_shade, u_fog, fog), texel.a);
}
)";

// Position, normal and uv of count vertices. A grouped source keeps its group on the way (a
// conversion that drops it would skin the vertices on the processor), which is then left out:
// the plain program draws every part with its world matrix.
void IReplayVertices(std::vector<float>* out, const DdiCallbacks& callbacks, const void* source, uint32_t fvf,
                     uint32_t count)
{
    out->resize((size_t)count * REPLAY_FLOATS);
    if (!(fvf & GR_FVF_GROUP))
    {
        callbacks.convertFvf(out->data(), REPLAY_FVF, source, fvf, count, nullptr);
        return;
    }
    const uint32_t grouped = REPLAY_FVF | GR_FVF_GROUP;
    const unsigned stride = GrFvfGetStride((GrFvf)grouped);
    // The eight floats take 32 bytes and the rest of the stride is the group: a stride of 36 would
    // mean 4 bytes of group.
    const unsigned groupBytes = stride - REPLAY_FLOATS * sizeof(float);
    std::vector<uint8_t> own((size_t)count * stride);
    callbacks.convertFvf(own.data(), grouped, source, fvf, count, nullptr);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* v = &own[(size_t)i * stride];
        float* o = &(*out)[(size_t)i * REPLAY_FLOATS];
        memcpy(o, v, 3 * sizeof(float));
        // The group lies between position and normal, so the copy jumps over it and takes normal
        // and uv, five floats, in one piece.
        memcpy(o + 3, v + 3 * sizeof(float) + groupBytes, 5 * sizeof(float));
    }
}

// Gives 0 when the text does not compile. Prepare does not test for that directly: attaching
// shader 0 raises a GL error and the link fails, which makes its result false.
GLuint IShader(GLenum kind, const char* text)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0;
}

} // namespace

// Filled in two stages. Capture records steps, draws and target sizes while a frame is being
// issued; Prepare then turns them into GL objects in a separate context, and Draw walks the steps.
// The order is Arm, a frame up to its present, Prepare, then Draw as often as wanted.
struct PregameReplay::State
{
    // armed lasts from Arm to the next present; captured stays set from then on. One instance is
    // meant for one frame: nothing empties steps or draws, so a second Arm would append to the
    // first recording.
    bool armed = false, captured = false;
    std::vector<ReplayStep> steps;
    std::vector<ReplayDraw> draws;
    // Width and height by the core's texture id. A texture that is targeted several times in the
    // frame has one entry and so gets one framebuffer.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> targetSizes;
    unsigned skipped = 0;
    // While capturing a batch: the material's first texture and the shader's translucency.
    uint32_t textureWidth = 1, textureHeight = 1;
    bool translucent = false;
    GLenum cull = GL_BACK;

    // The plain program.
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    GLuint program = 0;
    GLint world = -1, viewProj = -1, light = -1, fog = -1;
    uint32_t width = 0, height = 0;
    std::map<uint32_t, ReplayTarget> targets;
    // Keyed by width and height, so draws whose textures have the same size share one texture.
    std::map<std::pair<uint32_t, uint32_t>, GLuint> textures;

    void NoteTarget(uint32_t textureId);
    void CaptureDraw(const DdiCmdDraw& cmd);
    void CaptureBatch(const DdiCmdDrawBatch& batch);
    void Capture(uint32_t bytes, const void* records);
};


// A render target's size, for the framebuffer that stands for it.
void PregameReplay::State::NoteTarget(uint32_t textureId)
{
    const DdiCallbacks& callbacks = *DdiGetCallbacks();
    // An id that is not valid gets no size and later no framebuffer; Draw then sends a TARGET step
    // to the surface and passes over a COPY step.
    if (!callbacks.textureIsValid(textureId))
        return;
    Coord2u dims = {0, 0};
    uint32_t levels = 0, flags = 0;
    callbacks.textureGetInfo(textureId, &dims, &levels, &flags);
    targetSizes[textureId] = {dims.x, dims.y};
}

// The replay whose capture is armed.
static PregameReplay::State* s_capturing;

// Copies one draw's geometry, from a geoset or from a dynamic source, then adds the camera, the
// world matrix and the material state CaptureBatch last saw. A draw without usable vertices
// returns early and leaves no step behind.
void PregameReplay::State::CaptureDraw(const DdiCmdDraw& cmd)
{
    const DdiCallbacks& callbacks = *DdiGetCallbacks();
    const DdiDrawRecord& draw = cmd.draw;
    ReplayDraw out;
    uint32_t vertexCount = 0;
    if (cmd.hdr.type == DDI_CMD_DRAW_GEOSET)
    {
        uint32_t indexCount = 0, used = 0, fvf = 0;
        const uint16_t* indices = nullptr;
        const void* vertices = nullptr;
        ((DdiGeosetGetCountsProc)callbacks.geosetGetCounts)(draw.geometryId, &indexCount, &indices, &used);
        ((DdiGeosetGetDataProc)callbacks.geosetGetData)(draw.geometryId, &vertexCount, &vertices, &fvf);
        if (!indices || !vertices || !vertexCount || !(fvf & GR_FVF_POSITION))
            return;
        out.indices.assign(indices, indices + indexCount);
        IReplayVertices(&out.vertices, callbacks, vertices, fvf, vertexCount);
    }
    else
    {
        const uint32_t fvf = ((DdiDynamicGetFvfProc)callbacks.dynamicGetFvf)(draw.geometryId);
        vertexCount = ((DdiDynamicGetCountProc)callbacks.dynamicGetVertexCount)(draw.geometryId);
        const uint32_t indexCount = ((DdiDynamicGetCountProc)callbacks.dynamicGetIndexCount)(draw.geometryId);
        const unsigned stride = GrFvfGetStride((GrFvf)fvf);
        if (!vertexCount || !stride || !(fvf & GR_FVF_POSITION))
            return;
        std::vector<uint8_t> own((size_t)vertexCount * stride);
        out.indices.resize(indexCount);
        const GrMatrix* transform = nullptr;
        if (callbacks.modelGetPartTransform)
            ((DdiModelGetPartTransformProc)callbacks.modelGetPartTransform)(draw.modelId, draw.part, &transform);
        int transformed = 0;
        ((DdiDynamicFillProc)callbacks.dynamicFill)(vertexCount, own.data(), fvf, indexCount, out.indices.data(),
                                                     draw.geometryId, draw.frustumId, transform, &transformed,
                                                     draw.materialFlags);
        // Vertices that come back already transformed must not go through the world and camera
        // matrices again, which the plain program applies to each draw. They are counted and left
        // out.
        if (transformed)
        {
            ++skipped;
            return;
        }
        IReplayVertices(&out.vertices, callbacks, own.data(), fvf, vertexCount);
        // Without indices the vertices are taken in order, so that Draw can use glDrawElements
        // throughout: six vertices give the indices 0 to 5, two triangles. Indices are 16 bits
        // wide, which limits this to 65,536 vertices.
        if (out.indices.empty())
            for (uint32_t i = 0; i < vertexCount; ++i)
                out.indices.push_back((uint16_t)i);
    }
    // The camera as the back end takes it (depth -1..1) and the part's world matrix, both
    // row-major for row vectors.
    DdiFrameMatrices frame;
    DdiDrawFrameMatrices(callbacks, draw.frustumId, nullptr, 1, &frame);
    memcpy(out.viewProj, frame.viewProj.m, sizeof out.viewProj);
    const float* groups = nullptr;
    uint32_t groupCount = 0;
    if (callbacks.modelGetPartMatrices)
        ((DdiModelGetPartMatricesProc)callbacks.modelGetPartMatrices)(draw.modelId, draw.part, &groupCount, &groups);
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Only the first matrix of the part is taken, 16 floats; a part without matrices is drawn with
    // the identity.
    memcpy(out.world, groupCount && groups ? groups : identity, sizeof out.world);
    out.textureWidth = textureWidth;
    out.textureHeight = textureHeight;
    out.translucent = translucent;
    out.cull = cull;
    ReplayStep step{ReplayOp::DRAW};
    // Taken before the push, so the current count is the index the new draw is about to get.
    step.draw = (unsigned)draws.size();
    draws.push_back(std::move(out));
    steps.push_back(step);
}

// Walks the commands packed inside a batch. Material and shader commands only update members,
// which CaptureDraw copies into the draws that follow; the members are not reset here, so they
// carry over into the next batch.
void PregameReplay::State::CaptureBatch(const DdiCmdDrawBatch& batch)
{
    const DdiCallbacks& callbacks = *DdiGetCallbacks();
    // The first inner command follows the batch's own header, while batchBytes is counted from the
    // start of that header.
    const uint8_t* at = (const uint8_t*)&batch + batch.hdr.size;
    const uint8_t* end = (const uint8_t*)&batch + batch.batchBytes;
    while (at + sizeof(DdiCmd) <= end)
    {
        const DdiCmd* cmd = (const DdiCmd*)at;
        // A size below the header's cannot be stepped over properly, and a size of 0 would keep
        // the loop on the same command for ever.
        if (cmd->size < sizeof(DdiCmd))
            break;
        if (cmd->type == DDI_CMD_SET_MATERIAL)
        {
            uint32_t count = 0;
            const uint32_t* ids = nullptr;
            ((DdiMaterialGetTexturesProc)callbacks.materialGetTextures)(((const DdiCmdSetMaterial*)cmd)->textureSetId,
                                                                        &count, &ids);
            // Reset first, so that a material without a valid texture gets 1 x 1 and not the size
            // of the material before it.
            textureWidth = textureHeight = 1;
            if (count && ids && callbacks.textureIsValid(ids[0]))
            {
                Coord2u dims = {1, 1};
                uint32_t levels = 0, flags = 0;
                callbacks.textureGetInfo(ids[0], &dims, &levels, &flags);
                textureWidth = dims.x ? dims.x : 1;
                textureHeight = dims.y ? dims.y : 1;
            }
        }
        else if (cmd->type == DDI_CMD_SET_SHADER)
        {
            // Front faces are the clockwise ones; the shader's cull mode as the back end takes it.
            const uint32_t flags = ((const DdiCmdSetShader*)cmd)->shaderFlags;
            translucent = (flags & DDI_SHADER_TRANSLUCENT) != 0;
            // No culling wins when both flags are set. Since clockwise faces are the front ones,
            // culling them means GL_FRONT; with neither flag the back faces go.
            cull = flags & DDI_SHADER_CULL_NONE ? GL_NONE : flags & DDI_SHADER_CULL_CW ? GL_FRONT : GL_BACK;
        }
        else if (cmd->type == DDI_CMD_DRAW_GEOSET || cmd->type == DDI_CMD_DRAW_DYNAMIC)
            CaptureDraw(*(const DdiCmdDraw*)cmd);
        at += cmd->size;
    }
}

// Takes one buffer of commands; a frame may be spread over several calls, as the steps accumulate
// until a present clears armed. Records after the present are not looked at, and command types
// without a case are stepped over.
void PregameReplay::State::Capture(uint32_t bytes, const void* records)
{
    const uint8_t* at = (const uint8_t*)records;
    const uint8_t* end = at + bytes;
    while (armed && at + sizeof(DdiCmd) <= end)
    {
        const DdiCmd* cmd = (const DdiCmd*)at;
        if (cmd->size < sizeof(DdiCmd))
            break;
        uint32_t advance = cmd->size;
        switch (cmd->type)
        {
        case DDI_CMD_SET_RENDER_TARGET:
        {
            ReplayStep step{ReplayOp::TARGET};
            step.id = ((const DdiCmdSetRenderTarget*)cmd)->colorTextureId;
            if (step.id != BACK_BUFFER)
                NoteTarget(step.id);
            steps.push_back(step);
            break;
        }
        case DDI_CMD_CLEAR:
        {
            ReplayStep step{ReplayOp::CLEAR};
            step.flags = ((const DdiCmdClear*)cmd)->flags;
            step.color = ((const DdiCmdClear*)cmd)->color;
            steps.push_back(step);
            break;
        }
        case DDI_CMD_SET_VIEWPORT:
        {
            const DdiCmdSetViewport& viewport = *(const DdiCmdSetViewport*)cmd;
            ReplayStep step{ReplayOp::VIEWPORT};
            step.viewport[0] = viewport.x0, step.viewport[1] = viewport.y0;
            step.viewport[2] = viewport.x1, step.viewport[3] = viewport.y1;
            steps.push_back(step);
            break;
        }
        case DDI_CMD_COPY_TO_TEXTURE:
        {
            ReplayStep step{ReplayOp::COPY};
            step.id = ((const DdiCmdCopyToTexture*)cmd)->textureId;
            NoteTarget(step.id);
            steps.push_back(step);
            break;
        }
        case DDI_CMD_DRAW_BATCH:
            CaptureBatch(*(const DdiCmdDrawBatch*)cmd);
            // The header's size covers only the header of the batch. Stepping by it would read the
            // inner commands a second time as top-level ones.
            advance = ((const DdiCmdDrawBatch*)cmd)->batchBytes;
            break;
        case DDI_CMD_PRESENT:
            // The present ends the recording and is not kept as a step; Draw finishes its frame
            // with its own swap.
            armed = false;
            captured = true;
            break;
        default:
            break;
        }
        if (!advance)
            break;
        at += advance;
    }
}

PregameReplay::PregameReplay() : m_state(std::make_unique<State>()) {}

PregameReplay::~PregameReplay()
{
    // Execute is static and reaches the state through this pointer, so it must not outlive the
    // state.
    if (s_capturing == m_state.get())
        s_capturing = nullptr;
    State& s = *m_state;
    if (s.context == EGL_NO_CONTEXT)
        return;
    // GL deletions act on the current context, so the replay's own is made current for them and
    // the caller's is put back before surface and context are destroyed.
    const EGLContext previous = eglGetCurrentContext();
    const EGLSurface draw = eglGetCurrentSurface(EGL_DRAW), read = eglGetCurrentSurface(EGL_READ);
    eglMakeCurrent(s.display, s.surface, s.surface, s.context);
    for (ReplayDraw& d : s.draws)
    {
        glDeleteVertexArrays(1, &d.array);
        glDeleteBuffers(1, &d.vertexBuffer);
        glDeleteBuffers(1, &d.indexBuffer);
    }
    for (auto& [id, target] : s.targets)
    {
        glDeleteFramebuffers(1, &target.framebuffer);
        glDeleteTextures(1, &target.color);
        glDeleteRenderbuffers(1, &target.depth);
    }
    for (auto& [dims, texture] : s.textures)
        glDeleteTextures(1, &texture);
    glDeleteProgram(s.program);
    eglMakeCurrent(s.display, draw, read, previous);
    eglDestroySurface(s.display, s.surface);
    eglDestroyContext(s.display, s.context);
}

// Recording starts with the next buffer passed to Execute. One replay records at a time: arming
// another takes over the pointer.
void PregameReplay::Arm()
{
    m_state->armed = true;
    s_capturing = m_state.get();
}

bool PregameReplay::Captured() const
{
    return m_state->captured;
}

// Takes the place of the back end's execute function: it records the buffer while a replay is
// armed, then hands the same bytes on, so the captured frame is still drawn as usual.
unsigned PregameReplay::Execute(uint32_t deviceIndex, uint32_t bytes, const void* records)
{
    if (s_capturing && s_capturing->armed)
        s_capturing->Capture(bytes, records);
    return GlDdiExecute(deviceIndex, bytes, records);
}

// Needs a finished capture and a display that is current on the calling thread. Builds the
// replay's context, surface, program, buffers, textures and framebuffers; false when EGL setup,
// the link or a GL call fails.
bool PregameReplay::Prepare(uint32_t width, uint32_t height)
{
    State& s = *m_state;
    s.display = eglGetCurrentDisplay();
    if (s.display == EGL_NO_DISPLAY || !s.captured)
        return false;
    const EGLContext previous = eglGetCurrentContext();
    const EGLSurface draw = eglGetCurrentSurface(EGL_DRAW), read = eglGetCurrentSurface(EGL_READ);
    const EGLint configWanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                   EGL_RED_SIZE,      8,               EGL_GREEN_SIZE,      8,
                                   EGL_BLUE_SIZE,     8,               EGL_ALPHA_SIZE,      8,
                                   EGL_DEPTH_SIZE,    24,              EGL_NONE};
    EGLConfig config;
    EGLint found = 0;
    if (!eglChooseConfig(s.display, configWanted, &config, 1, &found) || !found)
        return false;
    const EGLint contextWanted[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    s.context = eglCreateContext(s.display, config, EGL_NO_CONTEXT, contextWanted);
    const EGLint surfaceWanted[] = {EGL_WIDTH, (EGLint)width, EGL_HEIGHT, (EGLint)height, EGL_NONE};
    s.surface = eglCreatePbufferSurface(s.display, config, surfaceWanted);
    if (s.context == EGL_NO_CONTEXT || s.surface == EGL_NO_SURFACE ||
        !eglMakeCurrent(s.display, s.surface, s.surface, s.context))
        return false;
    s.width = width, s.height = height;

    const GLuint vertex = IShader(GL_VERTEX_SHADER, REPLAY_VERTEX);
    const GLuint fragment = IShader(GL_FRAGMENT_SHADER, REPLAY_FRAGMENT);
    s.program = glCreateProgram();
    glAttachShader(s.program, vertex);
    glAttachShader(s.program, fragment);
    glLinkProgram(s.program);
    // An attached shader is only marked for deletion here and lives on until the program goes.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(s.program, GL_LINK_STATUS, &linked);
    s.world = glGetUniformLocation(s.program, "u_world");
    s.viewProj = glGetUniformLocation(s.program, "u_viewProj");
    s.light = glGetUniformLocation(s.program, "u_light");
    s.fog = glGetUniformLocation(s.program, "u_fog");

    for (ReplayDraw& d : s.draws)
    {
        glGenVertexArrays(1, &d.array);
        glBindVertexArray(d.array);
        glGenBuffers(1, &d.vertexBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, d.vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(d.vertices.size() * sizeof(float)), d.vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &d.indexBuffer);
        // The index buffer binding is stored in the vertex array, so it has to be made while that
        // array is bound; Draw then binds the array alone.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(d.indices.size() * 2), d.indices.data(), GL_STATIC_DRAW);
        const GLsizei stride = REPLAY_FLOATS * sizeof(float);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (const void*)0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (const void*)(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (const void*)(6 * sizeof(float)));
        // A grey texture of the draw's texture size, mipmapped as the core's are.
        const std::pair<uint32_t, uint32_t> dims = {d.textureWidth, d.textureHeight};
        if (!s.textures.count(dims))
        {
            GLuint texture = 0;
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            // The three colour bytes are equal, so their order does not matter; the top byte makes
            // the texel opaque.
            const std::vector<uint32_t> texels((size_t)dims.first * dims.second, 0xFF909090);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)dims.first, (GLsizei)dims.second, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, texels.data());
            glGenerateMipmap(GL_TEXTURE_2D);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            s.textures[dims] = texture;
        }
    }
    // Unbound so that later buffer bindings cannot change the last draw's vertex array.
    glBindVertexArray(0);
    for (const auto& [id, size] : s.targetSizes)
    {
        ReplayTarget target = {size.first ? size.first : 1, size.second ? size.second : 1};
        glGenTextures(1, &target.color);
        glBindTexture(GL_TEXTURE_2D, target.color);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, (GLsizei)target.width, (GLsizei)target.height);
        glGenRenderbuffers(1, &target.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
        // Depth and stencil together, so the stencil bit of a captured clear has a buffer to act
        // on.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, (GLsizei)target.width, (GLsizei)target.height);
        glGenFramebuffers(1, &target.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.color, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target.depth);
        s.targets[id] = target;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL keeps an error until it is asked for, so this one check covers the calls made above in
    // this context.
    const bool ok = linked && glGetError() == GL_NO_ERROR;
    eglMakeCurrent(s.display, draw, read, previous);
    return ok;
}

// Replays the steps in their recorded order in the replay's own context, then restores the
// caller's. rgba, when not null, must hold width * height * 4 bytes of the prepared size and is
// filled from the bottom row up.
void PregameReplay::Draw(uint8_t* rgba)
{
    State& s = *m_state;
    const EGLContext previous = eglGetCurrentContext();
    const EGLSurface draw = eglGetCurrentSurface(EGL_DRAW), read = eglGetCurrentSurface(EGL_READ);
    eglMakeCurrent(s.display, s.surface, s.surface, s.context);
    glUseProgram(s.program);
    glUniform3f(s.light, 0.42f, -0.57f, 0.70f);
    glEnable(GL_DEPTH_TEST);
    glFrontFace(GL_CW);
    glActiveTexture(GL_TEXTURE0);
    // Size and framebuffer of the current target. VIEWPORT scales its fractions by them and COPY
    // reads from them, so a TARGET step has to update the three together.
    uint32_t width = s.width, height = s.height;
    GLuint bound = 0;
    for (const ReplayStep& step : s.steps)
        switch (step.op)
        {
        case ReplayOp::TARGET:
        {
            const auto found = s.targets.find(step.id);
            bound = found == s.targets.end() ? 0 : found->second.framebuffer;
            width = found == s.targets.end() ? s.width : found->second.width;
            height = found == s.targets.end() ? s.height : found->second.height;
            glBindFramebuffer(GL_FRAMEBUFFER, bound);
            glViewport(0, 0, (GLsizei)width, (GLsizei)height);
            break;
        }
        case ReplayOp::VIEWPORT:
            // On a target 128 wide, x from 0.25 to 0.75 gives a left edge of 32 and a width of 64.
            glViewport((GLint)(step.viewport[0] * (float)width), (GLint)(step.viewport[1] * (float)height),
                       (GLsizei)((step.viewport[2] - step.viewport[0]) * (float)width),
                       (GLsizei)((step.viewport[3] - step.viewport[1]) * (float)height));
            break;
        case ReplayOp::CLEAR:
        {
            // Alpha is in the top byte, then red, green and blue: 0xFF202830 is red 32, green 40,
            // blue 48, opaque.
            const uint32_t c = step.color;
            glClearColor((float)(c >> 16 & 255) / 255, (float)(c >> 8 & 255) / 255, (float)(c & 255) / 255,
                         (float)(c >> 24) / 255);
            // The fog takes the clear colour, so distant geometry fades into the background of the
            // target being drawn.
            glUniform3f(s.fog, (float)(c >> 16 & 255) / 255, (float)(c >> 8 & 255) / 255, (float)(c & 255) / 255);
            // glClear obeys the depth mask, which a translucent draw leaves off; without this line
            // the depth buffer would keep its old contents.
            glDepthMask(GL_TRUE);
            glClear((step.flags & 1 ? GL_COLOR_BUFFER_BIT : 0) | (step.flags & 2 ? GL_DEPTH_BUFFER_BIT : 0) |
                    (step.flags & 4 ? GL_STENCIL_BUFFER_BIT : 0));
            break;
        }
        case ReplayOp::COPY:
        {
            const auto found = s.targets.find(step.id);
            if (found == s.targets.end())
                break;
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, found->second.framebuffer);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, bound);
            glBlitFramebuffer(0, 0, (GLint)width, (GLint)height, 0, 0, (GLint)found->second.width,
                              (GLint)found->second.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
            // The blit needed separate read and draw bindings; later draws expect the current
            // target on both.
            glBindFramebuffer(GL_FRAMEBUFFER, bound);
            break;
        }
        case ReplayOp::DRAW:
        {
            const ReplayDraw& d = s.draws[step.draw];
            if (d.translucent)
            {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                // Translucent parts are still tested against depth but do not write it, so they do
                // not hide what is drawn behind them later.
                glDepthMask(GL_FALSE);
            }
            else
            {
                glDisable(GL_BLEND);
                glDepthMask(GL_TRUE);
            }
            if (d.cull == GL_NONE)
                glDisable(GL_CULL_FACE);
            else
            {
                glEnable(GL_CULL_FACE);
                glCullFace(d.cull);
            }
            glBindTexture(GL_TEXTURE_2D, s.textures[{d.textureWidth, d.textureHeight}]);
            // The matrices are row-major for row vectors, and GL reads the 16 floats column by
            // column. That amounts to the transpose the shader's matrix * vector needs, so no
            // transposing is asked for: a translation in floats 12 to 14 lands in the fourth
            // column.
            glUniformMatrix4fv(s.world, 1, GL_FALSE, d.world);
            glUniformMatrix4fv(s.viewProj, 1, GL_FALSE, d.viewProj);
            glBindVertexArray(d.array);
            glDrawElements(GL_TRIANGLES, (GLsizei)d.indices.size(), GL_UNSIGNED_SHORT, nullptr);
            break;
        }
        }
    glBindVertexArray(0);
    if (rgba)
    {
        // The last step may have left a render target bound. The surface is read before the swap,
        // after which a back buffer's contents are not guaranteed.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadPixels(0, 0, (GLsizei)s.width, (GLsizei)s.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }
    eglSwapBuffers(s.display, s.surface);
    // Waits until the drawing is done, so a caller's clock covers the rendering and not just the
    // issuing of commands.
    glFinish();
    eglMakeCurrent(s.display, draw, read, previous);
}

unsigned PregameReplay::Draws() const
{
    return (unsigned)m_state->draws.size();
}

unsigned PregameReplay::Triangles() const
{
    unsigned triangles = 0;
    // Draws are triangle lists, three indices each: 36 indices count as 12 triangles.
    for (const ReplayDraw& d : m_state->draws)
        triangles += (unsigned)d.indices.size() / 3;
    return triangles;
}

unsigned PregameReplay::Targets() const
{
    // Counts the framebuffers Prepare made, one for each distinct texture, so it is 0 before
    // Prepare and leaves out the surface.
    return (unsigned)m_state->targets.size();
}

unsigned PregameReplay::SkippedTransformed() const
{
    return m_state->skipped;
}
