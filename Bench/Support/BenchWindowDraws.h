// What the window benchmarks share: a back end that counts what each presented frame sent it (draw
// calls, triangles and material sets) before the OpenGL ES 3 back end draws it; the plain OpenGL
// ES 3 program that draws as many textured quads in as many draw calls, with as many texture binds,
// and meshes (cylinders) with a depth clear each, on the same window surface; the back end's
// OpenGL state that program changes, saved and put back around it; and the window's start, device
// and frames. Header-only.
#pragma once

#include "Base/Os/OsGamepad.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTransform.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/Gles3/Gles3.h"

#include <GLES3/gl3.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

struct BenchDraws
{
    unsigned presents = 0;
    unsigned draws = 0, materials = 0, triangles = 0; // of the frame being drawn
    unsigned lastDraws = 0, lastMaterials = 0, lastTriangles = 0; // of the last frame presented
};
inline BenchDraws s_benchDraws;

// The triangles of a draw, as the core tells the back end.
inline unsigned BenchDrawTriangles(uint32_t type, const DdiDrawRecord& draw)
{
    const DdiCallbacks* callbacks = DdiGetCallbacks();
    if (!callbacks)
        return 0;
    if (type == DDI_CMD_DRAW_DYNAMIC)
    {
        const auto indexCount = (DdiDynamicGetCountProc)callbacks->dynamicGetIndexCount;
        const auto vertexCount = (DdiDynamicGetCountProc)callbacks->dynamicGetVertexCount;
        const uint32_t indices = indexCount ? indexCount(draw.geometryId) : 0;
        return indices ? indices / 3 : (vertexCount ? vertexCount(draw.geometryId) / 2 : 0);
    }
    uint32_t indices = 0, used = 0;
    const uint16_t* list = nullptr;
    if (const auto counts = (DdiGeosetGetCountsProc)callbacks->geosetGetCounts)
        counts(draw.geometryId, &indices, &list, &used);
    return indices / 3;
}

inline void BenchCountRecords(const uint8_t* at, const uint8_t* end)
{
    while (at + sizeof(DdiCmd) <= end)
    {
        const DdiCmd* cmd = (const DdiCmd*)at;
        switch (cmd->type)
        {
            case DDI_CMD_DRAW_BATCH:
            {
                const uint32_t bytes = ((const DdiCmdDrawBatch*)cmd)->batchBytes;
                if (bytes > sizeof(DdiCmdDrawBatch) && at + bytes <= end)
                    BenchCountRecords(at + sizeof(DdiCmdDrawBatch), at + bytes);
                at += bytes > cmd->size ? bytes : cmd->size;
                continue;
            }
            case DDI_CMD_DRAW_DYNAMIC:
            case DDI_CMD_DRAW_GEOSET:
                ++s_benchDraws.draws;
                if (cmd->size >= sizeof(DdiCmdDraw))
                    s_benchDraws.triangles += BenchDrawTriangles(cmd->type, ((const DdiCmdDraw*)cmd)->draw);
                break;
            case DDI_CMD_SET_MATERIAL:
                ++s_benchDraws.materials;
                break;
            case DDI_CMD_PRESENT:
                ++s_benchDraws.presents;
                s_benchDraws.lastDraws = s_benchDraws.draws;
                s_benchDraws.lastMaterials = s_benchDraws.materials;
                s_benchDraws.lastTriangles = s_benchDraws.triangles;
                s_benchDraws.draws = s_benchDraws.materials = s_benchDraws.triangles = 0;
                break;
            default:
                break;
        }
        if (!cmd->size)
            break;
        at += cmd->size;
    }
}

inline unsigned BenchCountingBackEnd(uint32_t deviceIndex, uint32_t bytes, const void* records)
{
    BenchCountRecords((const uint8_t*)records, (const uint8_t*)records + bytes);
    return GlDdiExecute(deviceIndex, bytes, records);
}

inline const char* const BENCH_PLAIN_VS = R"(#version 300 es
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_uv;
uniform vec4 u_place; // x, y offset and x, y scale in clip space
uniform float u_depth;
out vec2 v_uv;
void main()
{
    v_uv = a_uv;
    gl_Position = vec4(a_pos.xy * u_place.zw + u_place.xy, a_pos.z * u_depth, 1.0);
}
)";

inline const char* const BENCH_PLAIN_FS = R"(#version 300 es
precision mediump float;
uniform sampler2D u_tex;
uniform vec4 u_color;
in vec2 v_uv;
out vec4 o_color;
void main()
{
    o_color = texture(u_tex, v_uv) * u_color;
}
)";

constexpr unsigned BENCH_PLAIN_QUADS = 4096; // room for a window's quads

// A cylinder as GrBuildCylinder makes it: a fan on each cap and a band of quads round the side,
// 4 x rings triangles.
inline void BenchPlainCylinder(unsigned rings, std::vector<float>* vertices, std::vector<uint16_t>* indices)
{
    const unsigned n = rings;
    for (float z : {1.0f, -1.0f})
    {
        const uint16_t centre = (uint16_t)(vertices->size() / 5);
        vertices->insert(vertices->end(), {0, 0, z, 0.5f, 0.5f});
        for (unsigned i = 0; i <= n; ++i)
        {
            const float a = 6.2831853f * (float)i / (float)n;
            vertices->insert(vertices->end(), {std::cos(a), std::sin(a), z, (float)i / (float)n, 0.5f});
        }
        for (unsigned i = 0; i < n; ++i)
            indices->insert(indices->end(), {centre, (uint16_t)(centre + 1 + i), (uint16_t)(centre + 2 + i)});
    }
    const uint16_t band = (uint16_t)(vertices->size() / 5);
    for (unsigned i = 0; i <= n; ++i)
    {
        const float a = 6.2831853f * (float)i / (float)n;
        for (float z : {1.0f, -1.0f})
            vertices->insert(vertices->end(), {std::cos(a), std::sin(a), z, (float)i / (float)n, z * 0.5f + 0.5f});
    }
    for (unsigned i = 0; i < n; ++i)
    {
        const uint16_t b = (uint16_t)(band + 2 * i);
        indices->insert(indices->end(), {b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 2),
                                         (uint16_t)(b + 1), (uint16_t)(b + 3)});
    }
}

struct BenchPlainQuads
{
    GLuint program = 0, quadVao = 0, quadVbo = 0, quadIbo = 0, meshVao = 0, meshVbo = 0, meshIbo = 0;
    GLint place = -1, color = -1, depth = -1;
    GLuint textures[8] = {};
    GLsizei meshIndices = 0;
    unsigned width, height;

    static GLuint Shader(GLenum kind, const char* source)
    {
        const GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    }

    // Position and texture coordinates of the bound buffer, into the bound vertex array.
    static void Attributes()
    {
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), (const void*)(3 * sizeof(float)));
    }

    static void Geometry(GLuint* vao, GLuint* vbo, GLuint* ibo, const std::vector<float>& vertices,
                         const std::vector<uint16_t>& indices)
    {
        glGenVertexArrays(1, vao);
        glBindVertexArray(*vao);
        glGenBuffers(1, vbo);
        glBindBuffer(GL_ARRAY_BUFFER, *vbo);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
        Attributes();
        glGenBuffers(1, ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, *ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(indices.size() * sizeof(uint16_t)), indices.data(),
                     GL_STATIC_DRAW);
        glBindVertexArray(0);
    }

    // Drawing into a window of width x height pixels; meshes are cylinders of `rings` rings.
    BenchPlainQuads(unsigned width, unsigned height, unsigned rings) : width(width), height(height)
    {
        program = glCreateProgram();
        const GLuint vs = Shader(GL_VERTEX_SHADER, BENCH_PLAIN_VS), fs = Shader(GL_FRAGMENT_SHADER, BENCH_PLAIN_FS);
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        glDeleteShader(vs);
        glDeleteShader(fs);
        place = glGetUniformLocation(program, "u_place");
        color = glGetUniformLocation(program, "u_color");
        depth = glGetUniformLocation(program, "u_depth");

        // Small quads over the screen, 64 a row.
        std::vector<float> quads;
        std::vector<uint16_t> quadIndices;
        for (unsigned q = 0; q < BENCH_PLAIN_QUADS; ++q)
        {
            const float x = (float)(q % 64) / 32.0f - 1.0f, y = (float)(q / 64) / 32.0f - 1.0f, e = 0.03f;
            const uint16_t b = (uint16_t)(4 * q);
            quads.insert(quads.end(), {x, y, 0, 0, 1, x + e, y, 0, 1, 1, x, y + e, 0, 0, 0, x + e, y + e, 0, 1, 0});
            quadIndices.insert(quadIndices.end(), {b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 1),
                                                   (uint16_t)(b + 3), (uint16_t)(b + 2)});
        }
        Geometry(&quadVao, &quadVbo, &quadIbo, quads, quadIndices);
        std::vector<float> mesh;
        std::vector<uint16_t> meshList;
        BenchPlainCylinder(rings, &mesh, &meshList);
        meshIndices = (GLsizei)meshList.size();
        Geometry(&meshVao, &meshVbo, &meshIbo, mesh, meshList);

        glGenTextures(8, textures);
        for (unsigned t = 0; t < 8; ++t)
        {
            std::vector<uint32_t> texels(64 * 64, 0xFF204060u + t * 0x00101010u);
            glBindTexture(GL_TEXTURE_2D, textures[t]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
    }

    ~BenchPlainQuads()
    {
        glDeleteTextures(8, textures);
        const GLuint buffers[] = {quadVbo, quadIbo, meshVbo, meshIbo};
        glDeleteBuffers(4, buffers);
        const GLuint arrays[] = {quadVao, meshVao};
        glDeleteVertexArrays(2, arrays);
        glDeleteProgram(program);
    }

    // The cylinder's triangles.
    unsigned MeshTriangles() const { return (unsigned)meshIndices / 3; }

    // quads textured quads in draws calls with materials texture binds among them, then the dolls'
    // meshes.
    void Draw(unsigned quads, unsigned draws, unsigned materials, unsigned meshes) const
    {
        glViewport(0, 0, (GLsizei)width, (GLsizei)height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glUseProgram(program);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glActiveTexture(GL_TEXTURE0);
        glUniform1f(depth, 0);
        glBindVertexArray(quadVao);
        quads = quads < BENCH_PLAIN_QUADS ? quads : BENCH_PLAIN_QUADS;
        draws = draws ? draws : 1;
        const unsigned bindEvery = materials ? (draws + materials - 1) / materials : draws + 1;
        for (unsigned d = 0, first = 0; d < draws; ++d)
        {
            const unsigned end = quads * (d + 1) / draws;
            if (d % bindEvery == 0)
                glBindTexture(GL_TEXTURE_2D, textures[(d / bindEvery) % 8]);
            glUniform4f(place, 0.001f * (float)d, 0, 1, 1);
            glUniform4f(color, 1, 1, 1, 0.9f);
            if (end > first)
                glDrawElements(GL_TRIANGLES, (GLsizei)(6 * (end - first)), GL_UNSIGNED_SHORT,
                               (const void*)(6 * first * sizeof(uint16_t)));
            first = end;
        }
        glEnable(GL_DEPTH_TEST);
        glUniform1f(depth, 0.5f);
        glBindVertexArray(meshVao);
        for (unsigned m = 0; m < meshes; ++m)
        {
            glClear(GL_DEPTH_BUFFER_BIT);
            glUniform4f(place, -0.9f + 0.1f * (float)m, -0.9f, 0.04f, 0.04f);
            glDrawElements(GL_TRIANGLES, meshIndices, GL_UNSIGNED_SHORT, nullptr);
        }
    }
};

// The back end's OpenGL state the plain program changes, put back after each of its frames (the
// back end keeps a cache of what it set).
struct BenchGlState
{
    GLint program = 0, vertexArray = 0, arrayBuffer = 0, texture = 0, activeTexture = 0;
    GLint viewport[4] = {}, blendSrc = 0, blendDst = 0, blendSrcAlpha = 0, blendDstAlpha = 0;
    GLboolean depthMask = GL_TRUE;
    GLfloat clearColor[4] = {};
    static constexpr GLenum CAPS[] = {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST};
    GLboolean caps[4] = {};

    void Save()
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrc);
        glGetIntegerv(GL_BLEND_DST_RGB, &blendDst);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSrcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDstAlpha);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
        for (unsigned i = 0; i < 4; ++i)
            caps[i] = glIsEnabled(CAPS[i]);
    }

    void Restore() const
    {
        glUseProgram((GLuint)program);
        glBindVertexArray((GLuint)vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, (GLuint)arrayBuffer);
        glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
        glActiveTexture((GLenum)activeTexture);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glBlendFuncSeparate((GLenum)blendSrc, (GLenum)blendDst, (GLenum)blendSrcAlpha, (GLenum)blendDstAlpha);
        glDepthMask(depthMask);
        glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
        for (unsigned i = 0; i < 4; ++i)
            (caps[i] ? glEnable : glDisable)(CAPS[i]);
    }
};

// ---- The window and its frames ------------------------------------------------------------------

// The device of a window benchmark's event context (OpenGL ES 3, windowed at width x height) with
// the frame system on it; null when the device could not be made.
inline HGrDevice BenchWindowDevice(uint32_t width, uint32_t height)
{
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    if (!device)
        return device;
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    FrameInitialize(device);
    return device;
}

// One more presented frame of the event context; false after `limit`.
inline bool BenchWindowFrame(std::chrono::seconds limit = std::chrono::seconds(20))
{
    const unsigned before = s_benchDraws.presents;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (s_benchDraws.presents == before)
    {
        EventSchedule(TimeGetOsMs(), 1);
        if (std::chrono::steady_clock::now() > end)
            return false;
    }
    return true;
}

class CBenchNoPads : public OsGamepadSource
{
public:
    bool Read(unsigned, OsGamepadRaw*) override { return false; }
};

// Starts the event context whose creation handler makes the window's device and scene: the real
// clocks, no game pads, the back end drawing on the X11 window through the counting entry. After
// `frames` presented frames (the pop-ins and first content behind them) `shutdown` is registered
// to run at exit: the graphics core's caches, made by then, are static objects that end after
// the handlers registered before them. False when the context or a frame failed.
inline bool BenchWindowStart(EventHandler onCreate, unsigned frames, void (*shutdown)())
{
    static const EventTestClock realClocks = {nullptr, nullptr};
    static CBenchNoPads noPads;
    EventSetTestModeForTests(&realClocks);
    EventResetForTests();
    OsGamepadSetSource(&noPads);
    GlDdiSetSurfaceSeam(GlSurfaceSeamWindow());
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, BenchCountingBackEnd);
    if (!EventCreateContext(onCreate, 0, nullptr, nullptr))
        return false;
    for (unsigned i = 0; i < frames; ++i)
        if (!BenchWindowFrame())
            return false;
    atexit(shutdown);
    return true;
}

// The end of the window's graphics once its frame system and event context have ended: the
// transforms' current frustum goes back to the core's cache, which the last device's close
// empties, and the back end is the plain one again.
inline void BenchWindowEnd(HGrDevice device)
{
    GrTransformResetForTests();
    if (device)
        HandleClose(device);
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
}
