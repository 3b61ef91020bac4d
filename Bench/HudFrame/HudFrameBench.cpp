// HudFrame: one frame of the desktop HUD in a window of the X display the program runs under
// (DISPLAY; without one the benchmark is skipped), through the frame system and the OpenGL ES 3
// back end: the game view with its desktop HUD on the fake game of the view's tests, an effect
// bar (the HUD's "Effects") of 20 effect icons, 20 item images and a posse roster of 8 dolls, each
// doll drawing its backdrop mesh through its own camera. One frame is an event-context frame
// (input, layout, content, draw and present).
//
// Theirs: a plain OpenGL ES 3 program on the same window surface drawing the same work: the
// triangles of the HUD's frame as textured quads, in as many draw calls as the frame sent the back
// end (each with its own colour and place, a texture bound for each material the frame set), and
// 8 meshes of the backdrop's cylinder with a depth clear each, then the swap. The two alternate
// (Bench/Support/BenchPair.h); frames per second. The counters draws, quads and materials are
// what one HUD frame sent the back end (its dolls' meshes apart).
#include "Tests/Support/Ui/CamWorldFake.h"
#include "Tests/Support/Ui/HudGameFake.h"
#include "Tests/Vy/Ui/Hud/HudFakeWorld.h"

#include "Base/Os/OsGamepad.h"
#include "Base/Os/OsX11.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Bench/Support/BenchEventContext.h"
#include "Bench/Support/BenchKitArchive.h"
#include "Bench/Support/BenchPair.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Gr/Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Hud/Effect/GmEffect.h"
#include "Vy/Ui/Hud/GmDollBackdrop.h"
#include "Vy/Ui/Hud/GmItemImage.h"
#include "Vy/Ui/Hud/HudPosseRoster.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace hudtest;

namespace
{

constexpr uint32_t HUD_WIDTH = 1200, HUD_HEIGHT = 900; // the fake game's screen
constexpr unsigned HUD_EFFECTS = 20;
constexpr unsigned HUD_ITEMS = 20;
constexpr unsigned HUD_ROSTER_CHILD = 0x4000; // a child code of the game frame no HUD part uses
constexpr unsigned HUD_ITEM_CHILD_FIRST = 0x4100;
constexpr std::chrono::seconds HUD_FRAME_LIMIT{20};

using Clock = std::chrono::steady_clock;

// ---- What one HUD frame sent the back end -----------------------------------------------------

struct IHudDraws
{
    unsigned presents = 0;
    unsigned draws = 0, materials = 0, triangles = 0; // of the frame being drawn
    unsigned lastDraws = 0, lastMaterials = 0, lastTriangles = 0; // of the last frame presented
};
IHudDraws s_draws;

// The triangles of a draw, as the core tells the back end.
unsigned IDrawTriangles(uint32_t type, const DdiDrawRecord& draw)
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

void ICountRecords(const uint8_t* at, const uint8_t* end)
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
                    ICountRecords(at + sizeof(DdiCmdDrawBatch), at + bytes);
                at += bytes > cmd->size ? bytes : cmd->size;
                continue;
            }
            case DDI_CMD_DRAW_DYNAMIC:
            case DDI_CMD_DRAW_GEOSET:
                ++s_draws.draws;
                if (cmd->size >= sizeof(DdiCmdDraw))
                    s_draws.triangles += IDrawTriangles(cmd->type, ((const DdiCmdDraw*)cmd)->draw);
                break;
            case DDI_CMD_SET_MATERIAL:
                ++s_draws.materials;
                break;
            case DDI_CMD_PRESENT:
                ++s_draws.presents;
                s_draws.lastDraws = s_draws.draws;
                s_draws.lastMaterials = s_draws.materials;
                s_draws.lastTriangles = s_draws.triangles;
                s_draws.draws = s_draws.materials = s_draws.triangles = 0;
                break;
            default:
                break;
        }
        if (!cmd->size)
            break;
        at += cmd->size;
    }
}

unsigned ICountingBackEnd(uint32_t deviceIndex, uint32_t bytes, const void* records)
{
    ICountRecords((const uint8_t*)records, (const uint8_t*)records + bytes);
    return GlDdiExecute(deviceIndex, bytes, records);
}

// ---- The effect bar's character client: 20 effects on the controlled agent --------------------

std::vector<BuffTarget> s_effects;

const GmEffectWorld HUD_EFFECT_WORLD = {
    [](uint32_t agent, unsigned* cursor) -> const BuffTarget* {
        return agent == HudFake::controlled && *cursor < s_effects.size() ? &s_effects[(*cursor)++]
                                                                          : nullptr;
    },
    [](uint32_t, unsigned*) -> const BuffSource* { return nullptr; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 100u; },
    [] { return HudFake::controlled; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t agent) { return agent != 0; },
    [](uint32_t* done, uint32_t* remaining) { *done = *remaining = 0; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t) {},
    [](uint32_t) {},
    [](uint32_t, uint32_t* type) {
        *type = 8; // hexes: one sort group for all
        return true;
    },
    [](GmEffectMission*) { return false; },
    [](uint32_t) {},
    [](unsigned) { return false; },
    [] { return false; },
    [] { return TimeGetMs(); },
};

// ---- A doll: the backdrop mesh through the doll's own camera ----------------------------------

uintptr_t IHudDollProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    GmDollBackdrop* backdrop = hdr.param ? (GmDollBackdrop*)*hdr.param : nullptr;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            // The doll draws its model into its own rect.
            *((const FrameClassCreateMsg*)wparam)->styles |= FRAME_STYLE_VIEWPORT;
            return 0;
        case FRAME_MSG_CREATE:
            *hdr.param = (uintptr_t)GmDollBackdropCreate(0);
            return 0;
        case FRAME_MSG_DESTROY:
            GmDollBackdropDestroy(backdrop);
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_RENDER_3D:
        {
            if (!backdrop || !backdrop->model)
                return 0;
            GmDollBackdropStep(backdrop, ((const FrameMsgRender3d*)wparam)->elapsed);
            GrTransformPush(GR_TRANSFORM_PROJECTION);
            GrTransformPush(GR_TRANSFORM_VIEW);
            GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformSetIdentity(GR_TRANSFORM_VIEW);
            GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -600, -100}, {0, 0, 0}, {0, 0, -1});
            FrameSetPerspective(hdr.frameId, 0.8f, 2000, 0);
            GrModelUpdateFrustums(1, &backdrop->model);
            const HGrDevice device;
            const uint32_t zero = 0;
            GrDeviceClear(device, GR_CLEAR_DEPTH, &zero);
            GrDeviceDrawModels(device, 1, &backdrop->model, 0);
            GrTransformPop(GR_TRANSFORM_VIEW, 1);
            GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
            return 0;
        }
        default:
            return FrameDefProc(hdr, wparam, lparam);
    }
}

// ---- The HUD in the window ---------------------------------------------------------------------

struct IHudScene
{
    BenchKitArchive content; // the kit's art and the game view's form
    HGrDevice device;
    unsigned game = 0, view = 0;
    uint32_t viewEntry = 0;
    CamWorldFake camWorld;
    HudWorldScope hudWorld; // the roster's party: the player and seven heroes
    bool built = false;
};
IHudScene* s_scene;

void IHudBuild()
{
    IHudScene& scene = *s_scene;
    ConstStartup();
    PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate());
    HudFake::InstallWorlds(scene.camWorld);
    scene.hudWorld.fake.heroes = {101, 102, 103, 104, 105, 106, 107};
    char16_t form[32];
    FileMakeArchivePath(uicontent::FORM_FILE_ID, form);
    FrameLoadFormFile(form);
    GmEffectWorldSetForTests(&HUD_EFFECT_WORLD);
    GmHudPartSetProc(GM_HUD_PART_EFFECTS, GmEffectProc);
    GmPosseRosterSetDollProc(IHudDollProc);
    for (unsigned i = 0; i < HUD_EFFECTS; ++i)
        s_effects.push_back({100 + i, 1, 1000 + i, 0, 30.0f, TimeGetMs()});

    scene.game = FrameCreate(0, 0, 2, FrameDefProc, 0, u"Game");
    FrameSetRect(scene.game, {0, 0}, {(float)HUD_WIDTH, (float)HUD_HEIGHT});
    scene.view = FrameCreate(scene.game, GM_VIEW_STYLES, 6, GmViewFrameProc, (uintptr_t)&scene.viewEntry,
                             nullptr);
    FrameSetDepth(scene.view, GM_VIEW_DEPTH);
    GmViewSetCamera(scene.view, {0, -600, -300}, {0, 400, 0}, 1.3f);
    // Every HUD element at the preferences' default of an open window: the form places them.
    GmHudLayoutList list = {};
    GmViewCustomizeGetList(scene.view, &list);
    for (unsigned i = 0; i < list.count; ++i)
        HudFake::windows[list.windowPrefs[i]] = {3, 0, 0, 0, 0};
    GmViewCustomizeApplyAll(scene.view);
    if (const unsigned effects = FrameGetChild(scene.view, GM_HUD_CHILD_EFFECTS))
        FrameSendMsg(effects, GM_EFFECT_MSG_SET_AGENT, HudFake::controlled, 0);

    const unsigned roster = FrameCreate(scene.view, 0, HUD_ROSTER_CHILD, GmPosseRosterProc, 0, nullptr);
    FrameSetRect(roster, {420, 420}, {360, 45});
    for (unsigned i = 0; i < HUD_ITEMS; ++i)
    {
        const unsigned image =
            FrameCreate(scene.view, 0, HUD_ITEM_CHILD_FIRST + i, GmCtlItemImageProc, 0, nullptr);
        FrameSetRect(image, {360.0f + 48.0f * (float)(i % 10), 480.0f + 48.0f * (float)(i / 10)},
                     {44, 44});
        const GmItemImageItem item = {0, 1 + i % (ITEM_PVP_ITEM_COUNT - 1), GM_ITEM_KIND_PVP_ITEM};
        FrameSendMsg(image, GM_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&item, 0);
        FrameSendMsg(image, GM_ITEM_IMAGE_MSG_SET_FLAGS, GM_ITEM_IMAGE_STACK_COUNT, 0);
        FrameSendMsg(image, GM_ITEM_IMAGE_MSG_SET_STACK_COUNT, 10 + i, 0);
    }
    scene.built = true;
}

void IHudOnCreate(const EventHandlerHdr*, const void*)
{
    IHudScene& scene = *s_scene;
    scene.device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    if (!scene.device)
        return;
    GrDeviceSetModeMetric(scene.device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, HUD_WIDTH);
    GrDeviceSetModeMetric(scene.device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, HUD_HEIGHT);
    GrDeviceSetMode(scene.device, GR_MODE_WINDOWED);
    FrameInitialize(scene.device);
    IHudBuild();
}

class IHudNoPads : public OsGamepadSource
{
public:
    bool Read(unsigned, OsGamepadRaw*) override { return false; }
};

// One more presented frame of the event context; false at the time limit.
bool IHudFrame()
{
    const unsigned before = s_draws.presents;
    const Clock::time_point limit = Clock::now() + HUD_FRAME_LIMIT;
    while (s_draws.presents == before)
    {
        EventSchedule(TimeGetOsMs(), 1);
        if (Clock::now() > limit)
            return false;
    }
    return true;
}

IHudNoPads s_noPads;

void IHudShutdown()
{
    // The frame system and the HUD in it go first, then the context.
    FrameShutdown();
    BenchEventContextEnd();
    HudFake::RemoveWorlds();
    GmEffectWorldSetForTests(nullptr);
    GmPosseRosterSetDollProc(nullptr);
    // The transforms' current frustum goes back to the core's cache, which the last device's
    // close empties.
    GrTransformResetForTests();
    if (s_scene && s_scene->device)
        HandleClose(s_scene->device);
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
    delete s_scene;
    s_scene = nullptr;
    OsX11CloseDisplay();
}

// The HUD's window, started at the first call and shown for a few frames (so that the pop-ins
// and the first content are behind it); null when it could not start.
IHudScene* IHudWindow()
{
    static const bool s_started = []
    {
        if (!OsX11GetDisplay())
            return false;
        s_scene = new IHudScene;
        if (!s_scene->content.archive.IsOpen())
            return false;
        atexit(IHudShutdown);
        static const EventTestClock realClocks = {nullptr, nullptr};
        EventSetTestModeForTests(&realClocks);
        EventResetForTests();
        OsGamepadSetSource(&s_noPads);
        GlDdiSetSurfaceSeam(GlSurfaceSeamWindow());
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, ICountingBackEnd);
        if (!EventCreateContext(IHudOnCreate, 0, nullptr, nullptr))
            return false;
        for (int i = 0; i < 60; ++i)
            if (!IHudFrame())
                return false;
        return s_scene->built;
    }();
    return s_started ? s_scene : nullptr;
}

// ---- Theirs: the same quads and meshes in plain OpenGL ES 3 -----------------------------------

const char* const PLAIN_VS = R"(#version 300 es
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

const char* const PLAIN_FS = R"(#version 300 es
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

constexpr unsigned PLAIN_QUADS = 4096; // room for the HUD's quads

// The backdrop's cylinder as GrBuildCylinder makes it: a fan on each cap and a band of quads
// round the side, 4 x rings triangles.
void IPlainCylinder(std::vector<float>* vertices, std::vector<uint16_t>* indices)
{
    const unsigned n = GM_DOLL_BACKDROP_RINGS;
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

struct IPlainHud
{
    GLuint program = 0, quadVao = 0, quadVbo = 0, quadIbo = 0, meshVao = 0, meshVbo = 0, meshIbo = 0;
    GLint place = -1, color = -1, depth = -1;
    GLuint textures[8] = {};
    GLsizei meshIndices = 0;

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

    IPlainHud()
    {
        program = glCreateProgram();
        const GLuint vs = Shader(GL_VERTEX_SHADER, PLAIN_VS), fs = Shader(GL_FRAGMENT_SHADER, PLAIN_FS);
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
        for (unsigned q = 0; q < PLAIN_QUADS; ++q)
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
        IPlainCylinder(&mesh, &meshList);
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

    ~IPlainHud()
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
        glViewport(0, 0, HUD_WIDTH, HUD_HEIGHT);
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
        quads = quads < PLAIN_QUADS ? quads : PLAIN_QUADS;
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
struct IGlState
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

void HudFrame(benchmark::State& state)
{
    if (!IHudWindow())
    {
        state.SkipWithError(OsX11GetDisplay() ? "the HUD did not start" : "no X display (DISPLAY)");
        return;
    }
    // The back end drew the HUD's frames on this thread: its context and surface are current.
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    IGlState saved;
    unsigned draws = 0, quads = 0, materials = 0;
    bool ok = true;
    {
        IGlState outside;
        outside.Save();
        const IPlainHud plain; // its set-up binds objects of its own
        outside.Restore();
        // What the HUD's frame drew apart from its dolls' meshes.
        const unsigned dolls = GM_POSSE_ROSTER_DOLLS;
        draws = s_draws.lastDraws > dolls ? s_draws.lastDraws - dolls : 0;
        const unsigned meshTriangles = dolls * plain.MeshTriangles();
        quads = s_draws.lastTriangles > meshTriangles ? (s_draws.lastTriangles - meshTriangles) / 2 : 0;
        materials = s_draws.lastMaterials;
        BenchInterleaved(
            state, 1, BenchUnit::ITEMS, [&] { ok = IHudFrame() && ok; },
            [&]
            {
                saved.Save();
                plain.Draw(quads, draws, materials, GM_POSSE_ROSTER_DOLLS);
                eglSwapBuffers(display, surface);
                saved.Restore();
            });
    }
    if (!ok)
        state.SkipWithError("a frame of the HUD was not presented in time");
    state.counters["draws"] = draws;
    state.counters["quads"] = quads;
    state.counters["materials"] = materials;
}

} // namespace

BENCHMARK(HudFrame)->Name("HudFrame")->UseManualTime()->Unit(benchmark::kMillisecond);
