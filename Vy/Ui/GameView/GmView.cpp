#include "Vy/Ui/GameView/GmView.h"

#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrFrustum.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapFrame.h"
#include "Engine/Model/Model.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/Chat/ChatLog.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Param/Param.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/AgentText/AtBase.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/Camera/GmWalk.h"
#include "Vy/Ui/GameView/GmHud.h"
#include "Vy/Ui/GameView/GmViewDialog.h"
#include "Vy/Ui/GameView/GmViewInput.h"
#include "Vy/Ui/GameView/GmViewKeys.h"
#include "Vy/Ui/GameView/GmViewLocal.h"
#include "Vy/Ui/GameView/GmViewMsgs.h"
#include "Vy/Ui/Hud/GmHudParts.h"
#include "Vy/Ui/Hud/GmProximity.h"
#include "Vy/Ui/Hud/HelpGuide.h"
#include "Vy/Ui/UiIcon.h"
#include "Vy/Ui/UiRoot.h"
#include "Vy/Ui/UiStandIn.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

constexpr uint32_t VIEW_TIMER_ERROR_FADE = 0;
constexpr uint32_t VIEW_TIMER_WORLD_MAP = 1;
constexpr uint32_t VIEW_MOUSE_FLAGS = FRAME_MOUSE_LEFT | FRAME_MOUSE_RIGHT | FRAME_MOUSE_MIDDLE | FRAME_MOUSE_DROP |
                                      FRAME_MOUSE_MOVE | FRAME_MOUSE_WHEEL;
constexpr float VIEW_FRUSTUM_LIMIT = 1000000.0f;
constexpr float VIEW_FOV_MAX = 3.14159265f;
constexpr float VIEW_FOV_MIN = 0.001f;
constexpr uint32_t VIEW_PERSPECTIVE_FLAGS = 2;
constexpr uint32_t VIEW_CLEAR_COLOR = 0xFF000000;
constexpr uint32_t UI_MSG_GAME_FIRST = 0x10000001;
constexpr uint32_t VIEW_PREF_FLAG_CLICK_INTERACT = 21;
constexpr uint32_t VIEW_PREF_FLAG_INVERT_PITCH = 22;
constexpr uint32_t VIEW_PREF_FLAG_CLICK_MOVE = 23;
constexpr uint32_t VIEW_PREF_FLAG_OBSERVE_FREE = 24;
constexpr uint32_t VIEW_PREF_FLAG_DOUBLE_TAP = 66;
constexpr uint32_t VIEW_PREF_FLAG_NAMES_A = 89;
constexpr uint32_t VIEW_PREF_FLAG_NAMES_B = 90;
constexpr uint32_t VIEW_MISSION_FLAG_GM_MAP_VIEW = 0x20000;
constexpr uint32_t VIEW_MISSION_TYPE_GUILD_HALL = 4; // its label names the hall's guild, once known
constexpr uint32_t VIEW_MISSION_TYPE_NO_HELP = 14;
const Vec3 s_viewUp = {0, 0, -1};

unsigned s_view;
uint32_t s_viewFlags;
uint8_t s_showMask[CONTROL_DIRECTLY_MAPPED_TERM];
bool s_mobileHud;
Vec3 s_eye;
Vec3 s_target;
float s_fov;
float s_viewSize[2];
uint64_t s_lastUpdate;
float s_lastRenderDt;
uint32_t s_prepareCount; // hover picking runs on every fourth prepare

uint64_t IViewFileTime()
{
    return ExeTimeGetFileTime();
}

bool IViewSteamDeck()
{
    return GcPlatformIsSteamDeck() != 0;
}

bool IViewObserving()
{
    return MissionCliIsObserver() != 0;
}

bool IViewCinematic()
{
    return AvIsCinematic();
}

void IViewAgentModels(float dt, TArray<HGrModel>* models)
{
    uint32_t first = 0, count = 0;
    AvBuildDrawList(dt, models, &first, &count);
}

bool IViewPrefFlag(unsigned pref)
{
    return PrefGetFlag(pref) != 0;
}

bool IViewWindowIsOpen(unsigned pref)
{
    return PrefWindowIsOpen(pref) != 0;
}

void IViewWindowSetOpen(unsigned pref, bool open)
{
    PrefWindowSetOpen(pref, open ? 1 : 0);
}

void IViewHelpGuideMission(uint32_t mission, uint32_t mapKind)
{
    if (HelpGuideExists() && mission < MISSIONS)
        HelpGuideAddMission(mission, mapKind);
}

void IViewObserverCameraFixed()
{
    CharCliSendMsg32(0);
}

void IViewChatInMap(bool inside)
{
    if (inside)
        ChatLogBeginMap();
    else
        ChatLogEndMap();
}

const GmViewWorld s_realViewWorld = {IViewFileTime,     IViewSteamDeck,    GcGameCmdDisconnect,
                                     IViewObserving,    IViewCinematic,    MissionCliGetMap,
                                     UiRootFrameDuties, AvInitialize,      AvShutdown,
                                     AvUpdate,          IViewAgentModels,
                                     CharCliAgentGetControlled, MissionCliGetPlayerId,
                                     IViewPrefFlag,     IViewWindowIsOpen, IViewWindowSetOpen,
                                     PrefGetWindow,     PrefSetWindow,     MissionCliGetMissionFlags,
                                     IViewHelpGuideMission, IViewObserverCameraFixed, IViewChatInMap};
const GmViewWorld* s_viewWorld = &s_realViewWorld;

bool IViewFlag(unsigned pref)
{
    return s_viewWorld->prefFlag(pref);
}

void IViewShowChild(unsigned view, uint32_t code)
{
    if (const unsigned child = FrameGetChild(view, code))
        FrameShow(child, s_showMask[code] == 0);
}

// Starts every map from the same state: flags, masks, camera and movement input.
void IViewResetState(unsigned view)
{
    (void)view;
    s_viewFlags = 0;
    s_prepareCount = 0;
    GmViewProximityClear();
    std::memset(s_showMask, 0, sizeof(s_showMask));
    const GmViewWorld& world = *s_viewWorld;
    GmCamSetAgent(world.controlled());
    if (world.observing())
    {
        GmCamReset();
        GmCamSetModeFlag(7, true);
        GmCamSetModeFlag(8, IViewFlag(VIEW_PREF_FLAG_OBSERVE_FREE));
        if (!IViewFlag(VIEW_PREF_FLAG_OBSERVE_FREE))
            world.observerCameraFixed();
        GmWalkDisable();
    }
    else
    {
        GmWalkEnable(world.player());
        GmCamReset();
        GmCamSetModeFlag(7, false);
        GmCamSetModeFlag(8, false);
    }
    GmCamSetModeFlag(9, world.mapKind() == MISSION_MAP_OUTPOST);
    // Only the gamepad's auto-targeting is set here. The agent view has no switches for the two
    // click-selection options, the one the selection keys share, the gamepad's dynamic targeting
    // on game maps or a hover filter by map and observer, so the preferences that would set them
    // are not read: its selection and hover take every agent.
    GmHudWorldGet().autoTargetMode(GmHudWorldGet().gamepadActive());
    GmCamSetInvertPitch(IViewFlag(VIEW_PREF_FLAG_INVERT_PITCH));
    GmViewInputReset();
    GmViewInteractHintReset();
    GmWalkSetDoubleTap(IViewFlag(VIEW_PREF_FLAG_DOUBLE_TAP));
    if (!IViewFlag(VIEW_PREF_FLAG_CLICK_MOVE))
        s_viewFlags |= GM_VIEW_FLAG_NO_CLICK_MOVE;
    if (!IViewFlag(VIEW_PREF_FLAG_CLICK_INTERACT))
        s_viewFlags |= GM_VIEW_FLAG_NO_CLICK_INTERACT;
    if (world.mapKind() == MISSION_MAP_GAME && (world.missionFlags() & VIEW_MISSION_FLAG_GM_MAP_VIEW))
        s_viewFlags |= GM_VIEW_FLAG_GM_MAP_VIEW;
}

void IViewBuild(unsigned view, uintptr_t createParam);

void IViewOnCreate(unsigned view, uintptr_t createParam)
{
    s_view = view;
    s_eye = s_target = {0, 0, 0};
    s_fov = 0;
    FrameSetUserData(view, 0);
    s_viewWorld->chatInMap(true);
    // The world stays on screen while the player hides the interface.
    FrameSetStateFlag4000(view, false);
    s_viewWorld->agentViewStart();
    IViewBuild(view, createParam);
    // The map's name, unless an opening cinematic or the guild hall's owner is awaited.
    if (!(s_viewFlags & (GM_VIEW_FLAG_ENTRY_LABEL_WAITS | GM_VIEW_FLAG_STATUS_LABEL_WAITS)))
        if (const auto show = GmHudPartGetFns().labelShow)
            show(view, nullptr);
    GmViewHeroNoticesAtEntry();
    const GmMsgWorld& msgs = GmMsgWorldGet();
    if (msgs.missionType() != VIEW_MISSION_TYPE_NO_HELP)
        s_viewWorld->helpGuideMission(msgs.mission(), s_viewWorld->mapKind());
}

// Everything of the view's creation but the agent view, which lives as long as the view.
void IViewBuild(unsigned view, uintptr_t createParam)
{
    AtInit();
    IViewResetState(view);
    UiFrameFillParent(view);
    GmViewPartyTagsAtEntry(view);
    GmViewCreateHud(view);
    GmViewDialogsReopen(view);
    FrameApplyForm(view, u"GmView");
    GmViewCustomizeApplyAll(view);
    if (GmViewGamepadFeature())
    {
        // The sticks walk and turn through the view: it hears the pad's axes and is where the
        // pad's navigation starts.
        FrameGamepadSetFlags(view, FRAME_GAMEPAD_AXIS_LISTENER, 0);
        FrameGamepadAddListener(view);
    }
    GmViewInputRegister(view);
    GmViewRegisterMsgs(view);
    FrameSetMouseFlags(view, VIEW_MOUSE_FLAGS, 0);
    // The map's name waits for the hall's owner in a guild hall. A mission whose row asked for its
    // status first would wait the same way, but the mission table carries no such field.
    if (GmMsgWorldGet().missionType() == VIEW_MISSION_TYPE_GUILD_HALL)
        s_viewFlags |= GM_VIEW_FLAG_STATUS_LABEL_WAITS;
    // The view does the interface's per-frame work while it exists.
    for (const uint32_t msg : {FRAME_MSG_RENDER_TICK, FRAME_MSG_UPDATE_TICK, FRAME_MSG_PREPARE, FRAME_MSG_KEY_REMAP,
                               FRAME_MSG_GAMEPAD_CURSOR, FRAME_MSG_CURSOR_SHOW, FRAME_MSG_GAMEPAD_ACTIVE})
        FrameRegisterMsg(view, msg);
    const uint32_t entry = createParam ? *(const uint32_t*)createParam : 0;
    uint32_t fxStyles = GM_VIEW_STYLES;
    if (entry & 1)
    {
        // An opening cinematic follows: the HUD waits for its end.
        s_viewFlags |= GM_VIEW_FLAG_AWAIT_CINEMATIC | GM_VIEW_FLAG_ENTRY_LABEL_WAITS;
        GmViewShowHud(view, GM_SHOW_CINEMATIC, false);
        fxStyles = 0x1080;
    }
    else
    {
        s_viewFlags &= ~GM_VIEW_FLAG_ENTRY_LABEL_WAITS;
        GmViewShowEntry(view);
    }
    if (IViewFlag(VIEW_PREF_FLAG_NAMES_A))
        s_viewFlags |= GM_VIEW_FLAG_NAMES_A;
    if (IViewFlag(VIEW_PREF_FLAG_NAMES_B))
        s_viewFlags |= GM_VIEW_FLAG_NAMES_B;
    GmViewApplyNameDisplay();
    // The cinematic effects overlay (an empty frame until its part is registered).
    const FrameProc fxProc = GmHudPartGetProc(GM_HUD_PART_CINEMATIC);
    const unsigned fx = FrameCreate(view, fxStyles, GM_VIEW_CHILD_CINEMATIC_FX, fxProc ? fxProc : FrameDefProc, 0, nullptr);
    FrameSetDepth(fx, 5);
    // The overlay lies over the whole view and only draws: the pointer passes through it to the
    // world (a frame takes left clicks and moves from its creation).
    FrameSetMouseFlags(fx, 0, FRAME_MOUSE_ALL);
    // In an outpost the guild's three announcement texts would be posted to the chat here as system
    // lines; the guild client keeps no announcement texts, so there is nothing to post.
    s_lastUpdate = s_viewWorld->fileTime();
}

void IViewOnDestroy()
{
    if (!s_viewWorld->observing())
        GmMsgWorldGet().sound(GM_VIEW_SOUND_LEAVE, GM_SOUND_GAME);
    GmViewProximityClear();
    s_viewWorld->chatInMap(false);
    GmWalkDisable();
    GmCamReset();
    AtDestroy();
    UiIconCacheFree();
    s_viewWorld->agentViewStop();
    const uint32_t leave[2] = {0, 0};
    FrameBroadcastMsg(UI_MSG_GAME_LEAVE_VIEW, (uintptr_t)leave, 0);
    s_viewSize[0] = s_viewSize[1] = 0;
    s_view = 0;
}

void IViewLayout(unsigned view, const FrameMsgLayout& layout)
{
    if (const unsigned summary = FrameGetChild(view, GM_VIEW_CHILD_SCORE_SUMMARY))
    {
        const Vec2 size = FrameMeasure(summary, {0.4f * layout.clientWidth, layout.clientHeight});
        const float below = (s_viewFlags & GM_VIEW_FLAG_AWAIT_CINEMATIC) ? 195.0f : 95.0f;
        FrameSetRect(summary, {(layout.clientWidth - size.x) * 0.5f, (layout.clientHeight - below) - size.y}, size);
    }
    if (GmViewIsMobileHud())
        GmViewLayoutMobile(view, {layout.clientWidth, layout.clientHeight});
    FrameApplyForm(view, GrDeviceExists() && GrDeviceGetMode(HGrDevice()) == GR_MODE_WINDOWED
                             ? u"GmView-Windowed"
                             : u"GmView-FullScreen");
    s_viewSize[0] = layout.clientWidth;
    s_viewSize[1] = layout.clientHeight;
}

void IViewFirstHalf(unsigned view, const FrameMsgRenderTick& tick)
{
    const GmViewWorld& world = *s_viewWorld;
    const uint64_t now = world.fileTime();
    // A handheld that slept: the game server has long dropped the character.
    if (world.steamDeck() && now - s_lastUpdate > GM_VIEW_SUSPEND_LIMIT)
        world.disconnect(1);
    s_lastUpdate = now;
    world.frameDuties(tick.step);
    Vec3 eye = s_eye, target = s_target;
    float fov = s_fov;
    GmCamUpdate(tick.step, &eye, &target, &fov);
    GmViewSetCamera(view, eye, target, fov);
    AvSetCamera(&s_eye, &s_target);
    // The update event's extra record is left alone: the random word the view could hand back in
    // it has no reader.
}

void IViewSecondHalf(const FrameMsgUpdateTick& tick)
{
    if (!s_viewWorld->observing())
        GmWalkUpdate(tick.step);
    if (GmViewProximityShown())
        GmProximityUpdate(tick.step);
    s_viewWorld->agentUpdate(tick.step);
    // The mission client would take the frame's time here; it keeps nothing that runs per frame.
    AtUpdate();
    GmViewInteractHintDecay(tick.step);
}

// The world through the view's camera: the map's scene with the agents' models.
void IViewRender3d(const FrameMsgRender3d& msg)
{
    if ((s_viewFlags & GM_VIEW_FLAG_WORLD_MAP) && s_showMask[GM_VIEW_CHILD_WORLD_MAP] == 0)
        return;
    if (s_viewFlags & GM_VIEW_FLAG_AWAIT_CINEMATIC)
        return;
    if (!MapIsCreated() || !GrDeviceExists() || (s_eye.x == s_target.x && s_eye.y == s_target.y && s_eye.z == s_target.z))
        return;
    const float dt = msg.elapsed;
    Vec3 direction;
    MapUpdate(dt, s_eye, s_target, s_viewUp, &direction);
    MapRenderReflection(dt, 0, nullptr);
    TArray<HGrModel> models, agents;
    s_viewWorld->agentModels(dt, &agents);
    bool clear = true;
    uint32_t clearColor = VIEW_CLEAR_COLOR;
    MapRenderScene(dt, &models, &agents, &clear, &clearColor);
    models.Append(agents.Ptr(), agents.Count());
    // Post-processing would also be told the environment's state bit (GM_VIEW_FLAG_ENVIRONMENT);
    // the map reports no such state, so the frame is rendered without it.
    if (PostProcIsInitialised())
        PostProcRenderFrame(&models, nullptr, clear ? 1 : 0, &clearColor);
    else
    {
        const HGrDevice device;
        GrDeviceClear(device, clear ? GR_CLEAR_COLOR | GR_CLEAR_DEPTH : GR_CLEAR_DEPTH, &clearColor);
        GrDeviceDrawModels(device, models.Count(), models.Ptr(), 0);
    }
}

void IViewPrepare(unsigned view, float dt)
{
    s_lastRenderDt = dt;
    ModelFrameUpdate(dt);
    Vec3 centre, ray;
    GrTransformScreenToWorld(&centre, 0, 0, 0);
    GrTransformGetScreenRay(&ray, 0, 0);
    ModelSetView(centre.x, centre.y, centre.z, ray.x, ray.y, ray.z);
    if (s_viewWorld->cinematic())
        GmViewInputClearCursor(view);
    else if ((s_prepareCount++ & 3) == 0)
        GmViewInputHoverStep(view);
}

void IViewTimer(unsigned view, uint32_t timer)
{
    if (timer == VIEW_TIMER_ERROR_FADE)
    {
        const unsigned error = FrameGetChild(view, GM_VIEW_CHILD_ERROR);
        ASSERT_TEXT(error, "error");
        FrameShow(error, false);
    }
    else if (timer == VIEW_TIMER_WORLD_MAP)
    {
        const unsigned worldMap = FrameGetChild(view, GM_VIEW_CHILD_WORLD_MAP);
        ASSERT_TEXT(worldMap, "worldMapFrameId");
        FrameSetUserData(worldMap, 2);
        s_viewFlags |= GM_VIEW_FLAG_WORLD_MAP;
        GmViewShowHud(view, GM_SHOW_WORLD_MAP, false);
    }
}

} // namespace

const GmViewWorld& GmViewWorldGet()
{
    return *s_viewWorld;
}

void GmViewWorldSetForTests(const GmViewWorld* world)
{
    s_viewWorld = world ? world : &s_realViewWorld;
}

unsigned GmViewGetFrame()
{
    return s_view;
}

uint32_t GmViewIsMobileHud()
{
    return s_mobileHud ? 1 : 0;
}

void GmViewSetMobileHud(bool on)
{
    s_mobileHud = on && !s_viewWorld->observing();
}

void GmViewGetViewSize(float size[2])
{
    size[0] = s_viewSize[0];
    size[1] = s_viewSize[1];
}

uint32_t GmViewGetFlags()
{
    return s_viewFlags;
}

void GmViewSetFlag(uint32_t flag, bool on)
{
    if (on)
        s_viewFlags |= flag;
    else
        s_viewFlags &= ~flag;
}

void GmViewShowEntry(unsigned view)
{
    if (s_viewFlags & GM_VIEW_FLAG_ENTRY_LABEL_SHOWN)
        return;
    s_viewFlags |= GM_VIEW_FLAG_ENTRY_LABEL_SHOWN;
    if (const auto show = GmHudPartGetFns().entryShow)
        show(view);
}

uint8_t GmViewGetShowMask(uint32_t code)
{
    ASSERT_TEXT(code < CONTROL_DIRECTLY_MAPPED_TERM, "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    return s_showMask[code];
}

void GmViewSetShowMask(unsigned view, uint32_t code, bool show, uint32_t showType)
{
    ASSERT_TEXT(code < CONTROL_DIRECTLY_MAPPED_TERM, "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    ASSERT_TEXT(showType < SHOW_TYPES, "showType < SHOW_TYPES");
    if (show)
        s_showMask[code] &= (uint8_t)~(1u << showType);
    else
        s_showMask[code] |= (uint8_t)(1u << showType);
    IViewShowChild(view, code);
}

void GmViewShowHud(unsigned view, uint32_t showType, bool show)
{
    uint32_t first = 0, last = 0;
    switch (showType)
    {
        case GM_SHOW_CINEMATIC:
            first = 10;
            last = 145;
            break;
        case GM_SHOW_WORLD_MAP:
            first = 11;
            last = 143;
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable '\"\"'");
    }
    for (uint32_t code = first; code <= last; ++code)
        GmViewSetShowMask(view, code, show, showType);
    if (s_viewWorld->observing())
    {
        // Every observed party's window follows the party window.
        const bool partyShown = s_showMask[GM_VIEW_CHILD_PARTY] == 0;
        for (unsigned child = FrameGetRelative(view, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(view, FRAME_REL_NEXT_SIBLING, child))
            if (FrameGetChildCode(child) == CONTROL_PARTY_SPAWNED)
                FrameShow(child, partyShown);
    }
}

int GmViewRemoveChild(unsigned view, uint32_t code)
{
    const unsigned child = FrameGetChild(view, code);
    if (!child)
        return 0;
    FrameDestroy(child);
    return 1;
}

void GmViewDestroyChildren(unsigned view, uint32_t code)
{
    while (GmViewRemoveChild(view, code))
    {
    }
}

uint32_t GmViewCodeInRange(uint32_t rangeBegin, uint32_t code)
{
    ASSERT_TEXT(code < 0x01000000, "code >= rangeBegin && code < rangeBegin + 0x01000000");
    return rangeBegin + code;
}

namespace
{
void IViewApplyCamera(unsigned view);

bool IViewCameraUsable(const Vec3& eye, const Vec3& target, float fov)
{
    return fov >= VIEW_FOV_MIN && fov < VIEW_FOV_MAX && std::isfinite(eye.x) && std::isfinite(eye.y) &&
           std::isfinite(eye.z) && std::isfinite(target.x) && std::isfinite(target.y) && std::isfinite(target.z) &&
           (eye.x != target.x || eye.y != target.y || eye.z != target.z);
}
} // namespace

void GmViewSetCamera(unsigned view, const Vec3& eye, const Vec3& target, float fov)
{
    Vec3 e = eye, t = target;
    float f = fov;
    if (!IViewCameraUsable(e, t, f))
    {
        // A cinematic from the server may give a field of view of 0 or a camera without a
        // direction: the last good camera stays.
        LOG_ONCE(LOG_ERROR, "Game view: camera (fov %f) is unusable; the last camera stays", (double)fov);
        if (!IViewCameraUsable(s_eye, s_target, s_fov))
            return;
        e = s_eye;
        t = s_target;
        f = s_fov;
    }
    s_eye = e;
    s_target = t;
    s_fov = f;
    IViewApplyCamera(view);
}

void GmViewGetCamera(Vec3* eye, Vec3* target, float* fov)
{
    *eye = s_eye;
    *target = s_target;
    *fov = s_fov;
}

namespace
{

// The view's camera as the current view and projection transforms: a look-at from the eye to the
// target and the frame's perspective. A view volume reaching past a million units is logged and
// leaves the view transform at identity.
void IViewApplyCamera(unsigned view)
{
    const Vec3 e = s_eye, t = s_target;
    const float f = s_fov;
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, e, t, s_viewUp);
    const bool plain = s_viewWorld->cinematic() || ParamGetFlag(PARAM_OLDFOV);
    FrameSetPerspectiveTransform(view, f, GM_VIEW_FAR, plain ? 0 : VIEW_PERSPECTIVE_FLAGS);
    Vec3 corners[8];
    bool bad = false;
    for (unsigned i = 0; i < 8; ++i)
    {
        GrTransformScreenToWorld(&corners[i], (i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1 : 0);
        const float values[3] = {corners[i].x, corners[i].y, corners[i].z};
        for (const float v : values)
            if (!(v >= -VIEW_FRUSTUM_LIMIT && v <= VIEW_FRUSTUM_LIMIT))
                bad = true;
    }
    if (!bad)
        return;
    LogMsg(LOG_ERROR, "Invalid frustum:");
    LogMsg(LOG_ERROR, "Fov = %f", (double)f);
    LogMsg(LOG_ERROR, "Position = %f, %f, %f", (double)e.x, (double)e.y, (double)e.z);
    LogMsg(LOG_ERROR, "Target = %f, %f, %f", (double)t.x, (double)t.y, (double)t.z);
    LogMsg(LOG_ERROR, "Fov = %f", (double)f);
    for (unsigned i = 0; i < 8; ++i)
        LogMsg(LOG_ERROR, "Point %u: %f, %f, %f", i, (double)corners[i].x, (double)corners[i].y, (double)corners[i].z);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
}

// The messages whose handling reads the world through the camera's transforms: the pointer's
// picks and rays, the models' view and the drawing. The interface draws its other frames with
// transforms of their own between the view's frames, so these make the camera current again;
// every other message leaves the transforms alone. The per-frame update sets them itself.
bool IViewReadsThroughCamera(uint32_t msgId)
{
    switch (msgId)
    {
        case FRAME_MSG_MOUSE_DOWN:
        case FRAME_MSG_MOUSE_MOVE:
        case FRAME_MSG_MOUSE_UP:
        case FRAME_MSG_DROP:
        case FRAME_MSG_DRAG_OVER:
        case FRAME_MSG_UPDATE_TICK:
        case FRAME_MSG_PREPARE:
        case FRAME_MSG_RENDER_3D:
            return true;
        default:
            return false;
    }
}

// The view's frame messages (every message below the game-wide ones).
__attribute__((noinline)) uintptr_t IViewFrameMsg(const FrameMsgHdr& hdr, uintptr_t wparam,
                                                  uintptr_t lparam)
{
    const unsigned view = hdr.frameId;
    if (view && IViewReadsThroughCamera(hdr.msgId) &&
        (s_eye.x != s_target.x || s_eye.y != s_target.y || s_eye.z != s_target.z))
        IViewApplyCamera(view);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            // The view draws the world into its own rect.
            *((const FrameClassCreateMsg*)wparam)->styles |= FRAME_STYLE_VIEWPORT;
            return 0;
        case FRAME_MSG_CREATE:
            IViewOnCreate(view, *(const uintptr_t*)wparam);
            return 0;
        case FRAME_MSG_DESTROY:
            IViewOnDestroy();
            return 0;
        case FRAME_MSG_GAMEPAD_AXIS:
        {
            const FrameGamepadAxisMsg& axis = *(const FrameGamepadAxisMsg*)wparam;
            if (s_viewWorld->cinematic())
                return 0;
            if (axis.binding == 2)
                GmCamSetRotateRates({axis.x, axis.y});
            else if (axis.binding == 1 && !s_viewWorld->observing())
            {
                // Steering away leaves whatever the player was dealing with.
                GmViewClosePopups(view);
                GmWalkSetStick({axis.x, axis.y});
            }
            return 0;
        }
        case FRAME_MSG_KEY_DOWN:
        case FRAME_MSG_KEY_UP:
            return GmViewInputKey(view, hdr.msgId, *(const FrameKeyMsg*)wparam);
        case FRAME_MSG_MOUSE_DOWN:
        case FRAME_MSG_MOUSE_MOVE:
        case FRAME_MSG_MOUSE_CAPTURED_MOVE:
        case FRAME_MSG_MOUSE_UP:
        case FRAME_MSG_MOUSE_WHEEL:
            return GmViewInputMouse(view, hdr.msgId, *(const FrameMouseMsg*)wparam);
        case FRAME_MSG_RENDER_3D:
            IViewRender3d(*(const FrameMsgRender3d*)wparam);
            return 0;
        case FRAME_MSG_LAYOUT:
            IViewLayout(view, *(const FrameMsgLayout*)wparam);
            return 0;
        case FRAME_MSG_TIMER:
            IViewTimer(view, ((const FrameMsgTimer*)wparam)->timerId);
            return 0;
        case FRAME_MSG_RENDER_TICK:
            IViewFirstHalf(view, *(const FrameMsgRenderTick*)wparam);
            return 0;
        case FRAME_MSG_UPDATE_TICK:
            IViewSecondHalf(*(const FrameMsgUpdateTick*)wparam);
            return 0;
        case FRAME_MSG_GAMEPAD_CURSOR:
            if (wparam && !s_viewWorld->cinematic() && !s_viewWorld->observing())
            {
                GmCamSetRotateRates({0, 0});
                GmWalkSetStick({0, 0});
            }
            return 0;
        case FRAME_MSG_KEY_REMAP:
            GmViewDialogsKeyRemap(view);
            return 0;
        case FRAME_MSG_GAMEPAD_ACTIVE:
            GmViewGamepadActiveChanged(view);
            return 0;
        case FRAME_MSG_CURSOR_SHOW:
            if (!wparam)
                s_viewFlags |= GM_VIEW_FLAG_HOVER_DIRTY;
            return 0;
        case FRAME_MSG_PREPARE:
            IViewPrepare(view, *(const float*)wparam);
            return 0;
        case FRAME_MSG_DRAG_OVER:
            GmViewOnDropQuery(view, *(const FrameDragMsg*)wparam);
            return 0;
        case FRAME_MSG_DROP:
            if (!s_viewWorld->cinematic())
                GmViewOnDrop(view, *(const FrameDragMsg*)wparam);
            return 0;
        case FRAME_MSG_NOTIFY:
            GmViewOnNotify(view, *(const FrameNotifyMsg*)wparam);
            return 0;
        default:
            break;
    }
    return 0;
}

} // namespace

uintptr_t GmViewFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Game-wide messages go straight to their reactions: they come by the thousand, and none of
    // them reads the camera.
    if (hdr.msgId >= UI_MSG_GAME_FIRST)
        return GmViewOnUiMsg(hdr.frameId, hdr.msgId, wparam, lparam);
    return IViewFrameMsg(hdr, wparam, lparam);
}

void GmViewRebuild(unsigned view)
{
    std::vector<unsigned> children;
    for (unsigned child = FrameGetRelative(view, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(view, FRAME_REL_NEXT_SIBLING, child))
        if (FrameGetChildCode(child) < GM_VIEW_RANGE_ATTACHED)
            children.push_back(child);
    for (const unsigned child : children)
        if (FrameIsValid(child))
            FrameDestroy(child);
    GmWalkDisable();
    GmCamReset();
    AtDestroy();
    UiIconCacheFree();
    IViewBuild(view, 0);
    FrameRequestLayout(view);
    GmCamSetAgent(s_viewWorld->controlled());
    if (!s_viewWorld->observing())
        GmWalkEnable(s_viewWorld->player());
}

void GmViewResetForTests()
{
    GmViewInputResetForTests();
    s_view = 0;
    s_viewFlags = 0;
    std::memset(s_showMask, 0, sizeof(s_showMask));
    s_mobileHud = false;
    s_eye = s_target = {0, 0, 0};
    s_fov = 0;
    s_viewSize[0] = s_viewSize[1] = 0;
    s_lastUpdate = 0;
    s_prepareCount = 0;
    GmViewInputReset();
    GmViewInteractHintReset();
    GmViewKeysResetForTests();
    GmHudResetForTests();
}
