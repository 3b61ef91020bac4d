/*
 * Runs the world map frame: GmMapWorldProc takes the frame's messages and turns them into calls on
 * the GmMapWorldPanel whose pointer sits in the frame's parameter. Input moves m_state between
 * close, dragging, whole and the two zooming states, while ticks advance the zoom and the spring
 * of the centre. These paths meet in m_camera, whose cached rectangle converts map units to frame
 * pixels for the tiles, arrow, tags and embedded map. A camera change must therefore invalidate
 * that rectangle before anything is placed again. The player's last known point lives outside the
 * panel and survives it.
 */
#include "Vy/Ui/Map/GmMapWorldPanel.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Hud/HudHint.h"
#include "Vy/Ui/Map/GmMapAreaLayers.h"
#include "Vy/Ui/Map/GmMapLocationTag.h"
#include "Vy/Ui/Map/GmMapWindow.h"
#include "Vy/Ui/Map/View/MapModels.h"
#include "Vy/Ui/UiStart.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr uint32_t PANEL_CURSOR_CLOSE = 52795, PANEL_CURSOR_WHOLE = 52793, PANEL_CURSOR_DRAG = 89821;
constexpr uint32_t PANEL_ARROW_FILE = 23867;
constexpr uint32_t PANEL_ARROW_STAGE = 0x992;
constexpr float PANEL_ARROW_SIDE = 32;
constexpr uint32_t PANEL_TEXT_TITLE = 688, PANEL_TEXT_OBSERVING = 689, PANEL_TEXT_LINE = 2, PANEL_TEXT_HINT = 698;
constexpr uint32_t PANEL_TEXT_CLOSE = 40, PANEL_TEXT_LEAVE_HALL = 512, PANEL_TEXT_EMBED = 699;
constexpr uint32_t PANEL_KEY_GM_MOVE = 84, PANEL_KEY_MAP = 182, PANEL_KEY_ZOOM = 314;
// Both bits must be held: OnKey masks the modifiers with this value and compares for equality, so
// one of the two alone does nothing.
constexpr uint32_t PANEL_MOD_GM_MOVE = 0x2 | 0x4;
// The game view registers the map window's key too, and swallows every key while the world map
// covers the screen: the panel's registration goes first so that the key reaches it.
constexpr uint32_t PANEL_KEY_MAP_FLAGS = 4 | FRAME_KEY_PRIORITY;
// The gamepad's zoom button.
constexpr FrameGamepadOverride PANEL_GAMEPAD_BUTTONS[] = {{8, PANEL_KEY_ZOOM}};
constexpr uint32_t PANEL_PREF_EMBEDDED = 70;
constexpr uint32_t PANEL_TIMER_CLOSE = 0, PANEL_TIMER_HOLD = 1;
constexpr uint32_t PANEL_MOUSE_FLAGS = 0x75;
constexpr uint32_t PANEL_GUILD_HALL_TYPE = 4;
constexpr float PANEL_DRAG_START = 9; // squared pixels
// A player point with either coordinate nearer to zero than this counts as unknown. That is how
// the {0, 0} of an observer, or of a player not yet seen, makes Initialise choose the whole view.
constexpr float PANEL_KNOWN = 0.0001f;
constexpr float PANEL_EMBED_GAP = 28;
constexpr float PANEL_BUTTON_MIN_WIDTH = 120;

// Initialise registers these one by one. GmMapWorldProc hands a message to OnUiMsg by the range
// GM_MAP_UI_MSG_FIRST to GM_MAP_UI_MSG_LAST, so a new entry has to lie inside that range to be
// handled there.
constexpr uint32_t PANEL_UI_MSGS[] = {0x10000090, 0x100000CB, 0x100000CC, 0x100000DB, 0x100000CD,
                                      0x1000014E, 0x10000150, 0x10000151, 0x10000153, 0x10000152};

// Returns false and leaves *world untouched when no agent is controlled or the agent fails
// AvValidate. PlayerPoint then falls back on the last point it stored.
bool IPanelPlayerPosition(Vec2* world)
{
    const uint32_t agent = CharCliAgentGetControlled();
    if (!agent || !AvValidate(agent))
        return false;
    Vec3 p{};
    AvGetPosition(&p, agent);
    *world = {p.x, p.y};
    return true;
}

// The horizontal part of the line from eye to target, not normalised. It has zero length when the
// camera looks straight down, a case UpdateArrow handles.
Vec2 IPanelCameraDirection()
{
    Vec3 eye{}, target{};
    float fov = 0;
    GmCamGetTransform(&eye, &target, &fov);
    return {target.x - eye.x, target.y - eye.y};
}

bool IPanelActiveQuest(uint32_t* id, Vec2* world, uint32_t* map)
{
    CharLocation location{};
    if (!CharCliQuestGetActive(id, &location, map))
        return false;
    *world = {location.x, location.y};
    return true;
}

const GmMapViewEnv kPanelViewEnv = {nullptr, GmMapGetFrontierLocations, nullptr, AvGetTravelMarks};

// The entries are matched to GmMapPanelGame by position, so their order must follow the struct.
// The panel calls them without a null check.
const GmMapPanelGame kPanelGame = {
    IPanelPlayerPosition,
    IPanelCameraDirection,
    [] { return MissionCliIsGameMaster() != 0; },
    MissionCliGetMissionType,
    GuildCliGetHallMission,
    GuildCliGetPlayerMemberData,
    UiGetPreferredDistrict,
    IPanelActiveQuest,
    PrefGetFlag,
    PrefSetFlag,
    [](Vec2 world) { CharCliSendMapMove({world.x, world.y, 0}); },
    &kPanelViewEnv,
};

// Not owned. Whatever it points to has to stay alive for as long as a panel may call through it.
const GmMapPanelGame* s_panelGame = &kPanelGame;

// The last place the player was seen on the world map, kept between openings.
Vec2 s_lastPlayerPoint{0, 0};

// Eases a fraction from 0 to 1 with zero slope at both ends: 0.25 gives 0.1875 - 0.03125 =
// 0.15625. It does not clamp, and past 1 it falls again (1.25 gives about 0.78), so StepZoom sets
// the end values itself.
float IPanelSmoothStep(float p)
{
    return 3 * p * p - 2 * p * p * p;
}

// Gives null both when the message carries no parameter slot and when the slot holds no panel,
// which is the case before creation, after destruction and for a rejected world.
GmMapWorldPanel* IPanelFromHdr(const FrameMsgHdr& hdr)
{
    return hdr.param ? (GmMapWorldPanel*)*hdr.param : nullptr;
}

} // namespace

// The table is read anew at every call, but viewEnv is handed to the view in the panel's
// constructor. Set a replacement before the frame is created if its viewEnv matters.
void GmMapPanelSetGame(const GmMapPanelGame* game)
{
    s_panelGame = game ? game : &kPanelGame;
}

const GmMapPanelGame& GmMapPanelGetGame()
{
    return *s_panelGame;
}

// ---- Camera -----------------------------------------------------------------------------------

const GmMapRectF& GmMapWorldCamera::Visible()
{
    if (valid)
        return visible;
    const float vw = viewSize.x, vh = viewSize.y;
    const float x0 = (float)bounds.x0, y0 = (float)bounds.y0, x1 = (float)bounds.x1, y1 = (float)bounds.y1;
    // Map units per pixel that make the bounds fill the frame along its shorter side. With bounds
    // of 4096 by 4096 in an 800 by 600 frame this is 4096 / 600 = 6.83, so the whole view is 4096
    // high and about 5461 wide, reaching past the bounds on the left and right.
    const float s = vw < vh ? (x1 - x0) / vw : (y1 - y0) / vh;
    const Vec2 c = centre.current;
    // The centre counts only in proportion to t. At t = 0 the view sits on the middle of the
    // bounds wherever the centre is, which lets ZoomIn move the centre without a visible jump.
    const Vec2 mid{(x0 + x1) / 2 * (1 - t) + c.x * t, (y0 + y1) / 2 * (1 - t) + c.y * t};
    // Half the extent, blended between one map unit a pixel (t = 1) and s units a pixel (t = 0).
    // In the 800 pixel wide frame the half width runs from 400 to about 2731 units.
    const Vec2 half{(vw * t + vw * s * (1 - t)) / 2, (vh * t + vh * s * (1 - t)) / 2};
    visible = {mid.x - half.x, mid.y - half.y, mid.x + half.x, mid.y + half.y};
    valid = true;
    return visible;
}

// The limits use the close view's size whatever t is, since the centre matters fully only there.
// The cache is dropped only if a value really changed, so calling this on a settled camera costs
// no recomputation.
void GmMapWorldCamera::Clamp(bool snap)
{
    const auto axis = [](float target, float lo, float hi, float view) {
        // With bounds 0 to 4096 and a view of 800, a target of 100 becomes 400 and one of 4000
        // becomes 3696. Bounds no wider than the view leave no room to move, so their middle is
        // taken.
        return hi - lo > view ? std::min(std::max(target, lo + view / 2), hi - view / 2) : (lo + hi) / 2;
    };
    const Vec2 target{axis(centre.target.x, (float)bounds.x0, (float)bounds.x1, viewSize.x),
                      axis(centre.target.y, (float)bounds.y0, (float)bounds.y1, viewSize.y)};
    if (target.x != centre.target.x || target.y != centre.target.y)
    {
        centre.target = target;
        valid = false;
    }
    if (snap && (centre.current.x != target.x || centre.current.y != target.y))
    {
        centre.current = target;
        valid = false;
    }
}

Vec2 GmMapWorldMapToFrame(const GmMapRectF& r, Vec2 frameSize, Vec2 p)
{
    ASSERT_TEXT(r.x0 <= r.x1 && r.y0 <= r.y1, "MathRectIsValid(rect)");
    // The y axis is flipped because map y runs down and frame y runs up. For a rectangle of 400 by
    // 300 from the origin in an 800 by 600 frame, the point (100, 75) gives nx 0.25 and ny 0.75,
    // thus pixel (200, 450).
    const float nx = (p.x - r.x0) / (r.x1 - r.x0), ny = 1 - (p.y - r.y0) / (r.y1 - r.y0);
    return {nx * frameSize.x, ny * frameSize.y};
}

Vec2 GmMapWorldFrameToMap(const GmMapRectF& r, Vec2 frameSize, Vec2 p)
{
    ASSERT_TEXT(r.x0 <= r.x1 && r.y0 <= r.y1, "MathRectIsValid(rect)");
    // Undoes GmMapWorldMapToFrame with the same flip: pixel (200, 450) of an 800 by 600 frame over
    // a 400 by 300 rectangle gives back (100, 75). The frame size must not be zero.
    const float nx = p.x / frameSize.x, ny = 1 - p.y / frameSize.y;
    return {r.x0 + nx * (r.x1 - r.x0), r.y0 + ny * (r.y1 - r.y0)};
}

// ---- Panel ------------------------------------------------------------------------------------

GmMapWorldPanel::GmMapWorldPanel(unsigned frameId, uint32_t world)
    : m_frameId(frameId), m_world(world), m_view(world, GM_MAP_VIEW_FLAG_DRIFT, s_panelGame->viewEnv)
{
    const ConstWorldData* row = ConstWorldGetData(world);
    m_camera.bounds = {(int32_t)row->offsetX, (int32_t)row->offsetY, (int32_t)row->width, (int32_t)row->height};
}

Vec2 GmMapWorldPanel::ToFrame(Vec2 map)
{
    return GmMapWorldMapToFrame(m_camera.Visible(), m_frameSize, map);
}

Vec2 GmMapWorldPanel::ToMap(Vec2 frame)
{
    return GmMapWorldFrameToMap(m_camera.Visible(), m_frameSize, frame);
}

// Mouse messages carry positions from -1 to 1 across the frame, so 0 in a frame 800 wide becomes
// pixel 400.
Vec2 GmMapWorldPanel::FramePoint(const FrameMouseMsg& msg) const
{
    return {(msg.x + 1) / 2 * m_frameSize.x, (msg.y + 1) / 2 * m_frameSize.y};
}

// Needs m_area and m_offMap, so Initialise sets those first. An observer gets {0, 0}, and a player
// off this map gets the mission's own point; neither overwrites the remembered point. Otherwise a
// fresh position is converted and remembered, and without one the remembered point is returned.
Vec2 GmMapWorldPanel::PlayerPoint()
{
    const GmMapWorld& game = GmMapGetWorld();
    if (game.isObserver())
        return {0, 0};
    if (m_offMap)
        return GmMapWorldMissionPoint(game.mission());
    Vec2 world;
    if (s_panelGame->playerPosition(&world))
        s_lastPlayerPoint = GmMapWorldToMap(m_area, world);
    return s_lastPlayerPoint;
}

void GmMapWorldPanel::SetMarkerScale()
{
    const GmMapRectF& r = m_camera.Visible();
    // Map units per pixel, capped at 1. The close view gives exactly 1, and so does a world larger
    // than the frame; the scale drops below 1 only when zooming out magnifies a world smaller than
    // the frame.
    m_view.SetMarkerScale(std::min(1.0f, (r.x1 - r.x0) / m_camera.viewSize.x));
}

void GmMapWorldPanel::SetCursor(uint32_t file)
{
    if (!file)
    {
        FrameClearCursor(m_frameId);
        return;
    }
    char16_t path[16];
    FileMakeArchivePath(file, path);
    FrameSetCursorArt(m_frameId, path, file == PANEL_CURSOR_DRAG ? FrameCursorHotSpot{6, 6} : FrameCursorHotSpot{11, 11});
}

// Runs once, before the first layout has given the camera a real size. The mission's area comes
// first because the start point, the arrow and the markers are derived from it; the start point
// then decides the opening view, and the children and key registrations follow from the flags set
// on the way.
void GmMapWorldPanel::Initialise()
{
    FrameSetStateFlag4000(m_frameId, false);
    const GmMapWorld& game = GmMapGetWorld();
    const bool observing = game.isObserver();
    const uint16_t* title = nullptr;
    bool footprints = false;
    if (observing)
        title = TextEncodeString(PANEL_TEXT_OBSERVING);
    else
    {
        const uint32_t mission = game.mission();
        m_area = GmMapGetMissionRect(mission);
        const GmMapMissionRow row = GmMapGetMissionRow(mission);
        // A mission without a rectangle shrinks to its pin. The area then has a position but no
        // extent, which the arrow code recognises by x0 < x1 failing.
        if (GmMapRectIsZero(m_area))
            m_area = {row.pinX, row.pinY, row.pinX, row.pinY};
        footprints = GmMapFootprintsAllowed(game.mapKind(), game.missionFlags()) != 0;
        title = TextEncodeStringArgs(PANEL_TEXT_TITLE, (unsigned)TEXT_PARAM_CODED_FIRST,
                                     TextEncodeString(row.nameText), 0u);
        // A rectangle that begins below the bottom edge of the world is not drawn on this map. Its
        // pin, if it has one, then stands for the place, and only that case offers the embedded
        // map.
        m_offMap = m_area.y0 > m_camera.bounds.y1;
        m_hasPin = m_offMap && (row.pinX || row.pinY);
    }
    const GmMapRect& b = m_camera.bounds;
    m_zoomable = b.x1 - b.x0 > GM_MAP_WORLD_ZOOMABLE_SIDE || b.y1 - b.y0 > GM_MAP_WORLD_ZOOMABLE_SIDE;

    const Vec2 start = PlayerPoint();
    // Both coordinates must be away from zero for the point to count as known.
    const bool known = std::fabs(start.x) >= PANEL_KNOWN && std::fabs(start.y) >= PANEL_KNOWN;
    // A world too small to zoom has no use for the whole view, so it opens close even without a
    // player point and centres on the bounds instead.
    if (!m_zoomable || known)
    {
        m_state = GM_MAP_WORLD_CLOSE;
        m_camera.t = 1;
        m_camera.Invalidate();
        m_view.SetBlend(1);
        SetMarkerScale();
        const Vec2 centre = known ? start : Vec2{(b.x0 + b.x1) / 2.0f, (b.y0 + b.y1) / 2.0f};
        if (centre.x != m_camera.centre.current.x || centre.y != m_camera.centre.current.y)
        {
            m_camera.centre.current = m_camera.centre.target = centre;
            m_camera.Invalidate();
            // The camera still has its initial 1 by 1 view here, so this merely keeps the centre
            // half a unit inside the bounds. Layout clamps again once the real size is known.
            m_camera.Clamp(true);
        }
        if (m_zoomable)
            SetCursor(PANEL_CURSOR_CLOSE);
    }
    else
    {
        m_state = GM_MAP_WORLD_WHOLE;
        m_camera.t = 0;
        m_camera.Invalidate();
        m_view.SetBlend(0);
        SetMarkerScale();
        SetCursor(PANEL_CURSOR_WHOLE);
    }
    m_view.SetZoneRect((uint32_t)m_area.x0, (uint32_t)m_area.y0, (uint32_t)m_area.x1, (uint32_t)m_area.y1);
    m_view.SetFootprintsShown(footprints ? 1 : 0);
    const Rect mapRect = game.mapRect();
    m_view.SetMarkOrigin(GmMapWorldToMap(m_area, {mapRect.x0, mapRect.y0}));
    uint32_t quest = 0, map = MISSIONS;
    Vec2 questAt{kUnknown, kUnknown};
    if (s_panelGame->activeQuest(&quest, &questAt, &map))
        SetQuestMarker(quest, map, questAt);

    // The player's arrow.
    const unsigned arrow = FrameCreate(m_frameId, 0, GM_MAP_WORLD_CHILD_ARROW, CtlImgProc, 0, u"Arrow");
    FrameSetDepth(arrow, 1);
    const HGrTexture texture = MapTextureFromFile(PANEL_ARROW_FILE, 16);
    const HGrMaterial material = MapMaterialCreate(texture, 7, PANEL_ARROW_STAGE, 0);
    CtlImgMaterialRec image{material, {1, 1}, {0, 0}, {PANEL_ARROW_SIDE, PANEL_ARROW_SIDE}};
    FrameSendMsg(arrow, 88, (uintptr_t)&image, 0);
    HandleCloseSafe(material);
    HandleCloseSafe(texture);
    FrameSetDims(arrow, {PANEL_ARROW_SIDE, PANEL_ARROW_SIDE});
    // Hidden for an area without extent, where a world position cannot be mapped to a meaningful
    // point. UpdateArrow makes the same test before it moves the arrow.
    FrameShow(arrow, m_area.x0 < m_area.x1 && m_area.y0 < m_area.y1);

    // The title: the place, a line and the hint.
    TArray<uint16_t> text;
    TextAppendCodedInto(&text, title);
    TextAppendEncodedNoArgs(&text, PANEL_TEXT_LINE);
    TextAppendEncodedNoArgs(&text, PANEL_TEXT_HINT);
    const unsigned titleFrame = FrameCreate(m_frameId, 0x4100, GM_MAP_WORLD_CHILD_TITLE, CtlTextProc, 0, u"Title");
    FrameAddClass(titleFrame, UiCtlTipFrameProc, 0);
    FrameSetDepth(titleFrame, 2);
    FrameSetTextStyle(titleFrame, 8);
    CtlTextSetCodedText(titleFrame, text.Ptr());

    const CtlBtnCreateParam close = {TextEncodeString(PANEL_TEXT_CLOSE)};
    FrameSetDepth(FrameCreate(m_frameId, 0x42100, GM_MAP_WORLD_CHILD_CLOSE, UiCtlBtnFrameProc, (uintptr_t)&close, u"BtnClose"), 2);
    if (s_panelGame->missionType() == PANEL_GUILD_HALL_TYPE)
    {
        const CtlBtnCreateParam leave = {TextEncodeString(PANEL_TEXT_LEAVE_HALL)};
        FrameSetDepth(FrameCreate(m_frameId, 0x40100, GM_MAP_WORLD_CHILD_LEAVE_HALL, UiCtlBtnFrameProc,
                                  (uintptr_t)&leave, u"BtnLeaveHall"), 2);
    }
    if (m_zoomable)
        FrameSetDepth(FrameCreate(m_frameId, 0, GM_MAP_WORLD_CHILD_GUIDE, GmInputGuideProc, 2, u"InputGuide"), 3);

    // Asked once for the registration and again in OnKey, since the status may change while the
    // map is open.
    if (s_panelGame->isGameMaster())
        FrameRegisterKey(m_frameId, PANEL_KEY_GM_MOVE, 0x29);
    if (m_zoomable)
        FrameRegisterKey(m_frameId, PANEL_KEY_ZOOM, 0);
    FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
    for (uint32_t msg : PANEL_UI_MSGS)
        FrameRegisterMsg(m_frameId, msg);
    // The map key and the embed button exist only for a place off this map with a pin. OnKey
    // relies on this registration and does not repeat the test.
    if (m_offMap && m_hasPin)
    {
        FrameRegisterKey(m_frameId, PANEL_KEY_MAP, PANEL_KEY_MAP_FLAGS);
        const CtlBtnCreateParam embed = {TextEncodeString(PANEL_TEXT_EMBED)};
        FrameCreate(m_frameId, 0x40100, GM_MAP_WORLD_CHILD_EMBED_BUTTON, UiCtlBtnFrameProc, (uintptr_t)&embed, u"BtnMap");
        if (s_panelGame->prefFlag(PANEL_PREF_EMBEDDED))
            OpenEmbed();
    }
    FrameGamepadSetFlags(m_frameId, 8, 0);
    FrameGamepadSetBindingOverrides(m_frameId, std::size(PANEL_GAMEPAD_BUTTONS), PANEL_GAMEPAD_BUTTONS);
}

// Sets two separate rectangles on the view: the one it shows, and the one whose tiles it needs.
// During a zoom only the first follows the camera, because ZoomIn has already set the second to
// its destination.
void GmMapWorldPanel::ApplyVisible(bool visibleArea)
{
    const GmMapRectF& r = m_camera.Visible();
    if (visibleArea)
        m_view.SetVisibleArea(r);
    m_view.SetViewRect(r);
}

void GmMapWorldPanel::Update(float seconds)
{
    UiSpring2& c = m_camera.centre;
    // Tested before the spring moves. After the step the centre may just have landed on its
    // target, and a test there would miss that last movement and leave the view a little off.
    if (c.current.x != c.target.x || c.current.y != c.target.y)
        m_camera.Invalidate();
    const bool wasValid = m_camera.valid;
    UiSmoothDampStep2(&c, seconds);
    // Uses the validity from before the step, so changes made elsewhere since the last tick are
    // applied too. ApplyVisible then recomputes the rectangle from the moved centre. Without a
    // frame size nothing can be placed yet.
    if (!wasValid && m_frameSize.x > 0 && m_frameSize.y > 0)
    {
        ApplyVisible(true);
        UpdateTags(true);
        PlaceTags();
    }
    // In the close view the player and the game camera can move while the map stands still, so
    // arrow and embedded map are placed at every tick. While dragging, PanBy does this.
    if (m_state == GM_MAP_WORLD_CLOSE)
    {
        UpdateArrow();
        PlaceEmbed();
    }
    else if (m_state == GM_MAP_WORLD_ZOOMING_IN)
        StepZoom(seconds, true);
    else if (m_state == GM_MAP_WORLD_ZOOMING_OUT)
        StepZoom(seconds, false);
    m_view.Update(seconds);
    m_view.SetTransparency(std::clamp(FrameGetOpacity(m_frameId), 0.0f, 1.0f));
}

void GmMapWorldPanel::Render()
{
    if (m_frameSize.x <= 0 || m_frameSize.y <= 0)
        return;
    m_view.Draw();
    m_view.DrawMarker();
}

// Called in the whole view. The clicked point must be converted before the centre changes, and it
// becomes the centre of the close view, moved inward by Clamp if it lies near an edge.
void GmMapWorldPanel::ZoomIn(Vec2 framePoint)
{
    m_progress = 0;
    m_state = GM_MAP_WORLD_ZOOMING_IN;
    m_phase = 2;
    RefreshTagStates();
    const Vec2 p = ToMap(framePoint);
    UiSpring2& c = m_camera.centre;
    if (p.x != c.current.x || p.y != c.current.y)
    {
        c.current = c.target = p;
        m_camera.Invalidate();
        m_camera.Clamp(true);
    }
    // The close view's tiles load while the animation runs.
    const Vec2 half{m_camera.viewSize.x / 2, m_camera.viewSize.y / 2};
    // This is the rectangle at t = 1, not the one now on screen.
    m_view.SetVisibleArea({c.current.x - half.x, c.current.y - half.y, c.current.x + half.x, c.current.y + half.y});
    FadeTags(1, 0, 0.16f);
}

// Leaves the centre where it is; t alone carries the picture to the middle of the bounds. The
// embedded map and its button disappear at once, while tags, arrow and information panel fade.
void GmMapWorldPanel::ZoomOut()
{
    m_state = GM_MAP_WORLD_ZOOMING_OUT;
    for (uint32_t code : {GM_MAP_WORLD_CHILD_EMBED, GM_MAP_WORLD_CHILD_EMBED_BUTTON})
        if (const unsigned child = Child(code))
            FrameShow(child, false);
    m_progress = 0;
    m_phase = 0;
    UpdateTags(false);
    RefreshTagStates();
    FadeTags(1, 0, 0.08f);
    if (const unsigned arrow = Child(GM_MAP_WORLD_CHILD_ARROW))
        FrameFadeOpacity(arrow, 1, 0, 0.08f, FRAME_FADE_FROM_SOURCE);
    if (const unsigned info = Child(GM_MAP_WORLD_CHILD_INFO))
    {
        FrameFadeOpacity(info, 1, 0, 0.08f, FRAME_FADE_FROM_SOURCE);
        // Disabled so that it takes no input while it fades out.
        FrameEnable(info, false);
    }
}

// Advances m_progress from 0 to 1 and derives t from it. The phase tests are separate ifs rather
// than a chain, so one long tick passes through all the phases it skips: a step of 0.5 s gives
// progress 1.25 and finishes the zoom in a single call.
void GmMapWorldPanel::StepZoom(float seconds, bool in)
{
    m_progress += seconds / GM_MAP_WORLD_ZOOM_SECONDS;
    if (in)
    {
        // Progress 0.4 is 0.16 s, the moment the fade started by ZoomIn ends, so the tags change
        // their look while they are invisible.
        if (m_phase == 2 && m_progress >= 0.4f)
        {
            m_phase = 1;
            RefreshTagStates();
        }
        // Progress 0.8 is 0.32 s; the fade of 0.08 s started here ends together with the zoom at
        // 0.4 s.
        if (m_phase == 1 && m_progress >= 0.8f)
        {
            FadeTags(0, 1, 0.08f);
            if (const unsigned arrow = Child(GM_MAP_WORLD_CHILD_ARROW))
                FrameFadeOpacity(arrow, 0, 1, 0.08f, FRAME_FADE_FROM_SOURCE);
            m_phase = 0;
            RefreshTagStates();
        }
        if (m_progress >= 1)
        {
            m_state = GM_MAP_WORLD_CLOSE;
            for (uint32_t code : {GM_MAP_WORLD_CHILD_EMBED, GM_MAP_WORLD_CHILD_EMBED_BUTTON})
                if (const unsigned child = Child(code))
                    FrameShow(child, true);
            UpdateTags(true);
            RefreshTagStates();
            if (m_zoomable)
                SetCursor(PANEL_CURSOR_CLOSE);
            m_camera.t = 1;
        }
        else
            m_camera.t = IPanelSmoothStep(m_progress);
    }
    else
    {
        // The mirror image of zooming in: the fade of 0.08 s ends at progress 0.2, and the one of
        // 0.16 s starts at 0.6 (0.24 s) and ends with the zoom.
        if (m_phase == 0 && m_progress >= 0.2f)
        {
            m_phase = 1;
            RefreshTagStates();
        }
        if (m_phase == 1 && m_progress >= 0.6f)
        {
            FadeTags(0, 1, 0.16f);
            m_phase = 2;
            RefreshTagStates();
        }
        if (m_progress >= 1)
        {
            m_state = GM_MAP_WORLD_WHOLE;
            RefreshTagStates();
            SetCursor(PANEL_CURSOR_WHOLE);
            // Set exactly, since progress may have passed 1 and the eased value of a negative
            // fraction would not be 0.
            m_camera.t = 0;
        }
        else
            m_camera.t = IPanelSmoothStep(1 - m_progress);
    }
    // Must come before AfterZoomStep, whose calls read the rectangle for the new t.
    m_camera.Invalidate();
    AfterZoomStep();
}

void GmMapWorldPanel::AfterZoomStep()
{
    m_view.SetBlend(m_camera.t);
    SetMarkerScale();
    PlaceTags();
    UpdateArrow();
    PlaceEmbed();
    m_view.SetViewRect(m_camera.Visible());
}

// The information panel is destroyed because it belongs to a pin that is about to move away from
// it. Callers set m_lastMouse themselves, from which the next move measures the pan.
void GmMapWorldPanel::StartDrag()
{
    if (const unsigned info = Child(GM_MAP_WORLD_CHILD_INFO))
        FrameDestroy(info);
    m_state = GM_MAP_WORLD_DRAGGING;
    RefreshTagStates();
    SetCursor(PANEL_CURSOR_DRAG);
}

// Takes map units. The centre moves against delta, so the map follows the pointer: a delta of 10
// to the right moves the centre 10 to the left. Current and target are set together, which also
// ends a glide begun by OpenEmbed.
void GmMapWorldPanel::PanBy(Vec2 delta)
{
    UiSpring2& c = m_camera.centre;
    const Vec2 to{c.current.x - delta.x, c.current.y - delta.y};
    if (to.x != c.current.x || to.y != c.current.y)
    {
        c.current = c.target = to;
        m_camera.Invalidate();
    }
    m_camera.Clamp(true);
    ApplyVisible(true);
    UpdateTags(true);
    PlaceTags();
    UpdateArrow();
    PlaceEmbed();
}

// The view gets the player's point even when there is no arrow to place, so that call stays ahead
// of the early returns.
void GmMapWorldPanel::UpdateArrow()
{
    const Vec2 p = PlayerPoint();
    m_view.SetReferencePoint(p);
    if (!(m_area.x0 < m_area.x1 && m_area.y0 < m_area.y1))
        return;
    const unsigned arrow = Child(GM_MAP_WORLD_CHILD_ARROW);
    if (!arrow || m_frameSize.x <= 0 || m_frameSize.y <= 0)
        return;
    const Vec2 at = ToFrame(p);
    FrameMoveTo(arrow, {at.x - PANEL_ARROW_SIDE / 2, at.y - PANEL_ARROW_SIDE / 2});
    Vec2 d = s_panelGame->cameraDirection();
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    d = length > 0 ? Vec2{d.x / length, d.y / length} : Vec2{0, 1};
    // The picture points up; texture coordinates run down, so the picture turns towards d when
    // its coordinates turn the other way about the centre.
    const float cs = d.y, sn = -d.x;
    const CtlImgTexTransform turn = {0,
                                     {{cs, -sn, 0, 0.5f - 0.5f * cs + 0.5f * sn},
                                      {sn, cs, 0, 0.5f - 0.5f * sn - 0.5f * cs},
                                      {0, 0, 1, 0}}};
    const CtlImgTransformsMsg msg{1, &turn};
    FrameSendMsg(arrow, 87, (uintptr_t)&msg, 0);
}

// The embedded map's rectangle in map units, at the area's true size on the world map and 28 units
// from the pin along both axes.
GmMapRectF GmMapWorldPanel::EmbedTarget() const
{
    const GmMapMissionRow row = GmMapGetMissionRow(GmMapGetWorld().mission());
    const Rect map = GmMapGetWorld().mapRect();
    const float e = (map.x1 - map.x0) / GM_MAP_WORLD_PER_UNIT, f = (map.y1 - map.y0) / GM_MAP_WORLD_PER_UNIT;
    const GmMapRect& b = m_camera.bounds;
    const float px = (float)row.pinX, py = (float)row.pinY;
    // A pin below half the bounds' width gets the map on its right, otherwise on its left. With a
    // width of 4096 and a map 300 wide, a pin at 1000 gives 1028 to 1328 and one at 3000 gives
    // 2672 to 2972.
    const float x0 = (b.x1 - b.x0) / 2.0f > px ? px + PANEL_EMBED_GAP : px - e - PANEL_EMBED_GAP;
    const float y0 = (b.y1 - b.y0) / 2.0f > py ? py + PANEL_EMBED_GAP : py - f - PANEL_EMBED_GAP;
    return {x0, y0, x0 + e, y0 + f};
}

void GmMapWorldPanel::OpenEmbed()
{
    if (const unsigned arrow = Child(GM_MAP_WORLD_CHILD_ARROW))
        FrameShow(arrow, false);
    const unsigned embed =
        FrameCreate(m_frameId, 0x1300, GM_MAP_WORLD_CHILD_EMBED, GmMapWindowProc, 0, u"EmbeddedMap");
    if (!embed)
        return;
    FrameAddClass(embed, UiCtlDlgFrameProc, 7);
    FrameSetDepth(embed, 1);
    PlaceEmbed();
    s_panelGame->setPrefFlag(PANEL_PREF_EMBEDDED, 1);
    const GmMapRectF t = EmbedTarget();
    const Vec2 centre{(t.x0 + t.x1) / 2, (t.y0 + t.y1) / 2};
    const GmMapRectF& r = m_camera.Visible();
    const bool inside = centre.x >= r.x0 && centre.x <= r.x1 && centre.y >= r.y0 && centre.y <= r.y1;
    UiSpring2& c = m_camera.centre;
    // Only the target moves, so the spring carries the view there over the following ticks. When
    // called from Initialise, the first layout's Clamp(true) makes the centre jump there instead.
    if (!inside && (centre.x != c.current.x || centre.y != c.current.y))
        c.target = centre;
}

void GmMapWorldPanel::PlaceEmbed()
{
    const unsigned embed = Child(GM_MAP_WORLD_CHILD_EMBED);
    if (!embed || m_frameSize.x <= 0 || m_frameSize.y <= 0)
        return;
    const GmMapMissionRow row = GmMapGetMissionRow(GmMapGetWorld().mission());
    const Vec2 pin = ToFrame({(float)row.pinX, (float)row.pinY});
    const float pinPoint[2] = {pin.x, pin.y};
    FrameSendMsg(embed, GM_MAP_WINDOW_MSG_PIN, (uintptr_t)pinPoint, 0);
    const GmMapRectF t = EmbedTarget();
    // The rectangle's larger y is its lower edge on screen, so (x0, y1) becomes the corner with
    // the smaller pixel coordinates and the size comes out positive.
    const Vec2 a = ToFrame({t.x0, t.y1}), b = ToFrame({t.x1, t.y0});
    FrameSetRect(embed, a, {b.x - a.x, b.y - a.y});
    FrameClearContent(embed);
}

// The child frame itself is the record of whether the map is open; the preference only remembers
// the choice for the next opening.
void GmMapWorldPanel::ToggleEmbed()
{
    if (const unsigned embed = Child(GM_MAP_WORLD_CHILD_EMBED))
    {
        FrameDestroy(embed);
        if (const unsigned arrow = Child(GM_MAP_WORLD_CHILD_ARROW))
            FrameShow(arrow, true);
        s_panelGame->setPrefFlag(PANEL_PREF_EMBEDDED, 0);
        return;
    }
    OpenEmbed();
}

// An empty size is ignored and the former one kept, since the conversions divide by it. The camera
// and tags come first, then the fixed controls, and last the arrow and embedded map, which need
// the new frame size.
void GmMapWorldPanel::Layout(float w, float h)
{
    if (w == 0 || h == 0)
        return;
    m_frameSize = {w, h};
    if (w != m_camera.viewSize.x || h != m_camera.viewSize.y)
    {
        m_camera.viewSize = {w, h};
        m_camera.Invalidate();
        m_camera.Clamp(true);
    }
    // Only the resting or dragged close view takes its tiles and tags from the current rectangle.
    // A resize during a zoom must not replace the destination area ZoomIn has set.
    const bool free = m_state == GM_MAP_WORLD_DRAGGING || m_state == GM_MAP_WORLD_CLOSE;
    ApplyVisible(free);
    SetMarkerScale();
    UpdateTags(free);
    PlaceTags();

    Rect margins{0, 0, w, h};
    FrameMarginsConsume(4, FRAME_MARGIN_X1, &margins);
    float used = 0;
    for (uint32_t code : {GM_MAP_WORLD_CHILD_CLOSE, GM_MAP_WORLD_CHILD_LEAVE_HALL})
    {
        const unsigned button = Child(code);
        if (!button)
            continue;
        FrameMarginsParams params{FrameMarginsParams::INPUT_WIDTH_MIN, PANEL_BUTTON_MIN_WIDTH, 0, 0, 0, 0, 0};
        FramePlaceInMargins(button, 0x89, &margins, &params);
        used = std::max(used, params.resultHeight);
    }
    if (const unsigned title = Child(GM_MAP_WORLD_CHILD_TITLE))
    {
        const Vec2 size = FrameMeasure(title, {w, h});
        const float x = (w - size.x) / 2;
        // Centred at the top, unless it would reach into the strip the buttons take.
        const bool clash = used > 0 && x + size.x > margins.x1;
        FrameSetRect(title, {x, clash ? used : 0}, size);
    }
    if (const unsigned embedButton = Child(GM_MAP_WORLD_CHILD_EMBED_BUTTON))
    {
        Vec2 size = FrameMeasure(embedButton, {w, h});
        size.x = std::max(size.x, PANEL_BUTTON_MIN_WIDTH);
        FrameSetRect(embedButton, {4, 4}, size);
    }
    if (const unsigned guide = Child(GM_MAP_WORLD_CHILD_GUIDE))
        FrameSetRect(guide, {10, (h - 300) * 0.5f}, {250, 300});
    UpdateArrow();
    PlaceEmbed();
}

// The close timer works through the close button, so closing takes the same path as a click. The
// hold timer checks the state again, because another input may have started a zoom or a drag since
// the press.
void GmMapWorldPanel::OnTimer(uint32_t timer)
{
    if (timer == PANEL_TIMER_CLOSE)
    {
        if (const unsigned close = Child(GM_MAP_WORLD_CHILD_CLOSE))
            FrameSendMsg(close, 84, 0, 0);
    }
    else if (timer == PANEL_TIMER_HOLD && m_state == GM_MAP_WORLD_CLOSE && m_zoomable)
        ZoomOut();
}

void GmMapWorldPanel::OnShow(bool shown)
{
    FrameSetMouseFlags(m_frameId, shown ? PANEL_MOUSE_FLAGS : 0, shown ? 0 : PANEL_MOUSE_FLAGS);
    FrameGamepadSetFlags(m_frameId, shown ? 8 : 0, shown ? 0 : 8);
}

void GmMapWorldPanel::OnKey(const FrameKeyMsg& key)
{
    const GmMapWorld& game = GmMapGetWorld();
    if (key.key == PANEL_KEY_GM_MOVE && (key.modifiers & PANEL_MOD_GM_MOVE) == PANEL_MOD_GM_MOVE &&
        s_panelGame->isGameMaster())
    {
        // The server made us both a game master and an observer: an observer has no character
        // to move.
        if (game.isObserver())
        {
            LogMsg(LOG_ERROR, "world map: move key of a game master who observes; nothing sent");
            return;
        }
        if (!std::isfinite(m_lastMouse.x))
            return;
        // Here the pointer position turns into a world position. World y runs opposite to map y,
        // so the area's top edge, m_area.y0, gives r.y1, and points further down give smaller
        // values.
        const Vec2 m = ToMap(m_lastMouse);
        const Rect r = game.mapRect();
        s_panelGame->sendMapMove({(m.x - m_area.x0) * GM_MAP_WORLD_PER_UNIT + r.x0,
                                  r.y1 - (m.y - m_area.y0) * GM_MAP_WORLD_PER_UNIT});
    }
    else if (key.key == PANEL_KEY_MAP && m_state == GM_MAP_WORLD_CLOSE)
        ToggleEmbed();
    else if (key.key == PANEL_KEY_ZOOM)
    {
        if (m_state == GM_MAP_WORLD_CLOSE && m_zoomable)
            ZoomOut();
        else if (m_state == GM_MAP_WORLD_WHOLE && std::isfinite(m_lastMouse.x))
            ZoomIn(m_lastMouse);
    }
}

void GmMapWorldPanel::OnPress(const FrameMouseMsg& msg)
{
    const Vec2 p = FramePoint(msg);
    if (m_state == GM_MAP_WORLD_CLOSE)
    {
        if (msg.button == 0)
        {
            // A left press may become a hold or a drag: the timer zooms out after 0.2 s unless
            // OnMove or OnRelease stops it first. With a gamepad neither is started here.
            if (m_zoomable && !FrameGamepadIsActive())
            {
                FrameSetTimer(m_frameId, PANEL_TIMER_HOLD, GM_MAP_WORLD_HOLD_SECONDS);
                m_press = p;
            }
        }
        else if (msg.button == 2)
            StartDrag();
    }
    else if (m_state == GM_MAP_WORLD_WHOLE && msg.button == 0)
        ZoomIn(p);
    m_lastMouse = p;
}

void GmMapWorldPanel::OnMove(const FrameMouseMsg& msg)
{
    const Vec2 p = FramePoint(msg);
    if (!std::isfinite(m_lastMouse.x))
        m_press = m_lastMouse = p;
    if (m_state == GM_MAP_WORLD_CLOSE && (msg.buttonState & FRAME_MOUSE_LEFT) && std::isfinite(m_press.x))
    {
        const float dx = p.x - m_press.x, dy = p.y - m_press.y;
        // Nine squared pixels are a distance of 3: a move of (2, 2) gives 8 and is still a press,
        // while (3, 0) gives 9 and starts the drag. The timer has to be stopped then, or the map
        // would zoom out in the middle of it.
        if (dx * dx + dy * dy >= PANEL_DRAG_START)
        {
            FrameKillTimer(m_frameId, PANEL_TIMER_HOLD);
            StartDrag();
        }
    }
    // Not an else, so the move that starts a drag already pans. Both points are converted with the
    // rectangle from before the pan; otherwise their difference would include the pan itself.
    if (m_state == GM_MAP_WORLD_DRAGGING)
    {
        const Vec2 from = ToMap(m_lastMouse), to = ToMap(p);
        PanBy({to.x - from.x, to.y - from.y});
    }
    m_lastMouse = p;
}

void GmMapWorldPanel::OnRelease(const FrameMouseMsg& msg)
{
    if (msg.button == 0)
    {
        FrameKillTimer(m_frameId, PANEL_TIMER_HOLD);
        m_press = {kUnknown, kUnknown};
    }
    // A drag lasts until neither the left nor the middle button is held, so letting go of one of
    // two pressed buttons does not end it.
    if (m_state != GM_MAP_WORLD_DRAGGING || (msg.buttonState & (FRAME_MOUSE_LEFT | FRAME_MOUSE_MIDDLE)))
        return;
    m_state = GM_MAP_WORLD_CLOSE;
    RefreshTagStates();
    SetCursor(m_zoomable ? PANEL_CURSOR_CLOSE : 0);
}

void GmMapWorldPanel::OnWheel(const FrameMouseMsg& msg, bool horizontal)
{
    if (!(msg.flags & FRAME_MOUSE_FLAG_GAMEPAD) || m_state != GM_MAP_WORLD_CLOSE)
        return;
    const float delta = FrameMouseMsgAmount(msg);
    // PanBy subtracts its argument, so a horizontal amount of 5 moves the centre 5 to the right,
    // and a vertical one moves it 5 up, toward smaller map y.
    PanBy(horizontal ? Vec2{-delta, 0} : Vec2{0, delta});
}

// Works in two stages: creation and destruction run with or without a panel, everything after
// needs one. Cases that break, the tick and the layout among them, go on to FrameDefProc as well;
// those that return keep the message from it.
uintptr_t GmMapWorldProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    GmMapWorldPanel* panel = IPanelFromHdr(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            *((FrameClassCreateMsg*)wparam)->styles |= FRAME_STYLE_VIEWPORT;
            return 0;
        case FRAME_MSG_CREATE:
        {
            // A missing create parameter is turned into an index that is out of range, so it takes
            // the same path as a bad one: the frame stays without a panel and falls to the default
            // handling. The test precedes the narrowing to 32 bits.
            const uintptr_t world = wparam ? *(const uintptr_t*)wparam : GM_MAP_VIEW_WORLDS;
            if (world >= GM_MAP_VIEW_WORLDS)
            {
                LogMsg(LOG_ERROR, "world map: world %u has no map", (unsigned)world);
                return 0;
            }
            panel = new GmMapWorldPanel(hdr.frameId, (uint32_t)world);
            *hdr.param = (uintptr_t)panel;
            // The pointer is stored before this call, so a message that reaches the frame while
            // its children are being created finds the panel.
            panel->Initialise();
            return 0;
        }
        case FRAME_MSG_DESTROY:
            // Deleting null is harmless, which covers a frame whose world was rejected. The slot
            // is cleared afterwards so that later messages take the default path.
            delete panel;
            *hdr.param = 0;
            return 0;
        default:
            break;
    }
    if (!panel)
        return FrameDefProc(hdr, wparam, lparam);
    if (hdr.msgId >= GM_MAP_UI_MSG_FIRST && hdr.msgId <= GM_MAP_UI_MSG_LAST)
    {
        panel->OnUiMsg(hdr.msgId, wparam);
        return 0;
    }
    switch (hdr.msgId)
    {
        case FRAME_MSG_UPDATE_TICK:
            // The step is capped at one second, so a long stall does not feed the spring and the
            // view a huge interval; a tick without data counts as no time.
            panel->Update(wparam ? std::min(((const FrameMsgUpdateTick*)wparam)->step, 1.0f) : 0.0f);
            break;
        case FRAME_MSG_RENDER_3D:
            panel->Render();
            return 1;
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
            panel->Layout(layout.clientWidth, layout.clientHeight);
            break;
        }
        case FRAME_MSG_KEY_DOWN:
            panel->OnKey(*(const FrameKeyMsg*)wparam);
            return 1;
        case FRAME_MSG_MOUSE_DOWN:
            panel->OnPress(*(const FrameMouseMsg*)wparam);
            return 1;
        case FRAME_MSG_MOUSE_MOVE:
            panel->OnMove(*(const FrameMouseMsg*)wparam);
            return 1;
        case FRAME_MSG_MOUSE_UP:
            panel->OnRelease(*(const FrameMouseMsg*)wparam);
            return 1;
        case FRAME_MSG_MOUSE_WHEEL:
        case FRAME_MSG_MOUSE_HSCROLL:
            panel->OnWheel(*(const FrameMouseMsg*)wparam, hdr.msgId == FRAME_MSG_MOUSE_HSCROLL);
            return 1;
        case FRAME_MSG_TIMER:
            panel->OnTimer(((const FrameMsgTimer*)wparam)->timerId);
            return 0;
        case FRAME_MSG_MEASURE:
        {
            // The panel fills whatever room it is given.
            FrameMsgMeasure& m = *(FrameMsgMeasure*)wparam;
            m.result = {m.availableWidth, m.availableHeight};
            return 0;
        }
        case FRAME_MSG_NOTIFY:
            panel->OnNotify(*(const FrameNotifyMsg*)wparam);
            return 0;
        case GM_MAP_WORLD_MSG_SHOW:
            panel->OnShow(wparam != 0);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
