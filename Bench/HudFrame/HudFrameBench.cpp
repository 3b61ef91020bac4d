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
#include "Bench/Support/BenchWindowDraws.h"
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
    scene.device = BenchWindowDevice(HUD_WIDTH, HUD_HEIGHT);
    if (scene.device)
        IHudBuild();
}

void IHudShutdown()
{
    // The frame system and the HUD in it go first, then the context.
    FrameShutdown();
    BenchEventContextEnd();
    HudFake::RemoveWorlds();
    GmEffectWorldSetForTests(nullptr);
    GmPosseRosterSetDollProc(nullptr);
    BenchWindowEnd(s_scene ? s_scene->device : HGrDevice());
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
        return BenchWindowStart(IHudOnCreate, 60, IHudShutdown) && s_scene->built;
    }();
    return s_started ? s_scene : nullptr;
}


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
    BenchGlState saved;
    unsigned draws = 0, quads = 0, materials = 0;
    bool ok = true;
    {
        BenchGlState outside;
        outside.Save();
        const BenchPlainQuads plain(HUD_WIDTH, HUD_HEIGHT, GM_DOLL_BACKDROP_RINGS); // its set-up binds objects of its own
        outside.Restore();
        // What the HUD's frame drew apart from its dolls' meshes.
        const unsigned dolls = GM_POSSE_ROSTER_DOLLS;
        draws = s_benchDraws.lastDraws > dolls ? s_benchDraws.lastDraws - dolls : 0;
        const unsigned meshTriangles = dolls * plain.MeshTriangles();
        quads = s_benchDraws.lastTriangles > meshTriangles ? (s_benchDraws.lastTriangles - meshTriangles) / 2 : 0;
        materials = s_benchDraws.lastMaterials;
        BenchInterleaved(
            state, 1, BenchUnit::ITEMS, [&] { ok = BenchWindowFrame(HUD_FRAME_LIMIT) && ok; },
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
