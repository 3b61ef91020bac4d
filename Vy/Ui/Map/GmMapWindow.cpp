/*
 * Runs the map window as a frame procedure over one GmMapWindow object kept in the frame's
 * parameter slot. Input messages move or zoom the viewport, which the layers share; each prepare
 * message advances the glide, decides whether to follow the player again, and updates the layers
 * and the arrow, and the render message draws them. Input and prepare meet in m_dragging and
 * m_hold, which keep the view from following while the user has moved it. A fixed window also
 * paints a wedge toward its pin.
 */
#include "Vy/Ui/Map/GmMapWindow.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/Map/GmMapAgentLayer.h"
#include "Vy/Ui/Map/GmMapAreaLayers.h"
#include "Vy/Ui/Map/GmMapHelpers.h"
#include "Vy/Ui/Map/GmMapImageLayer.h"
#include "Vy/Ui/Map/GmMapMarkerLayer.h"
#include "Vy/Ui/Map/GmMapViewport.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t WINDOW_ARROW_FILE = 23867;
constexpr uint32_t WINDOW_ARROW_OBSERVER_FILE = 158487;
constexpr uint32_t WINDOW_DRAG_CURSOR_FILE = 89821;
constexpr FrameCursorHotSpot WINDOW_DRAG_HOT_SPOT = {6, 6};
constexpr uint32_t WINDOW_ARROW_STAGE = 0x192;
constexpr uint32_t WINDOW_TITLE_TEXT = 699;
constexpr uint32_t WINDOW_TITLE_NAMED_TEXT = 55784;
constexpr uint32_t WINDOW_WEDGE_COLOUR = 0x60000000;
// This is 0.02 squared, so a move has to exceed 0.02 map units, about 1.9 world units at 96 a
// unit.
constexpr float WINDOW_FOLLOW_MOVED = 0.0004f; // squared map units a frame
// Per unit of frame height: a drag from bottom (-1) to top (1) adds 0.5 to the zoom.
constexpr float WINDOW_DRAG_ZOOM = 0.25f;
constexpr float WINDOW_WHEEL_STEP = 240;
constexpr float WINDOW_KEY_ZOOM = 0.5f;
constexpr float WINDOW_DEFAULT_SIDE = 480;
// Presses of both buttons, moves, both wheels; once created, drops.
constexpr uint32_t WINDOW_MOUSE_FLAGS =
    FRAME_MOUSE_LEFT | FRAME_MOUSE_RIGHT | FRAME_MOUSE_MOVE | FRAME_MOUSE_WHEEL | FRAME_MOUSE_HSCROLL;
constexpr uint32_t WINDOW_MOUSE_FLAGS_CREATED = FRAME_MOUSE_DROP;
constexpr uint32_t WINDOW_MOD_MOVE = 0x2 | 0x4; // both: a move order to the pressed point
// The gamepad's zoom buttons: out and in.
constexpr FrameGamepadOverride WINDOW_GAMEPAD_BUTTONS[] = {{7, GM_MAP_KEY_ZOOM_OUT}, {8, GM_MAP_KEY_ZOOM_IN}};

// OnCreate registers for these. A new entry has to lie between GM_MAP_UI_MSG_FIRST and
// GM_MAP_UI_MSG_LAST, or GmMapWindowProc will not pass it to the layers.
constexpr uint32_t WINDOW_UI_MSGS[] = {0x10000090, 0x100000A0, 0x100000A1, 0x100000CD, 0x1000014E,
                                       0x10000150, 0x10000151, 0x10000153, 0x10000152, 0x10000154};

// Has to match the vertex format given to GrGeosetCreate in OnCreate: a position, then one pair of
// texture coordinates.
struct IWindowArrowVertex
{
    float x, y, z, u, v;
};

class GmMapWindow
{
public:
    explicit GmMapWindow(unsigned frameId);
    ~GmMapWindow();
    GmMapWindow(const GmMapWindow&) = delete;
    GmMapWindow& operator=(const GmMapWindow&) = delete;

    void OnCreate();
    void ZoomBy(float step);
    void PanBy(Vec2 delta);
    void Prepare(float seconds);
    void UpdateArrow();
    void Render();
    void PaintWedge(const FrameMsgContent& content);
    void Press(const FrameMouseMsg& msg);
    void Move(const FrameMouseMsg& msg);
    void Release();
    void Wheel(const FrameMouseMsg& msg, bool horizontal);
    bool WorldPointInside(Vec2 framePoint, Vec2* world) const;
    void Resize(float width, float height);
    void ForwardUiMsg(uint32_t msgId, uintptr_t param);
    void SetPin(Vec2 pin) { m_pin = pin; }

private:
    // A viewport frame's mouse points come in its normalised space already (-1 to 1, y up).
    static Vec2 Normalised(float x, float y) { return {x, y}; }
    void TellZoomChanged();

    float m_width = 0, m_height = 0;
    bool m_dragging = false;
    Vec2 m_lastMouse{0, 0};
    unsigned m_frameId;
    // Follow point of the previous Prepare. It starts at the origin, so the first Prepare counts
    // as a move unless the follow point is within 0.02 units of there.
    Vec2 m_lastFollow{0, 0};
    std::vector<std::unique_ptr<GmMapLayer>> m_layers;
    float m_arrowOpacity = 1;
    HGrModel m_arrow;
    // Seconds until following may resume; Prepare counts it down to exactly 0 and tests for that.
    float m_hold = 0;
    std::unique_ptr<GmMapViewport> m_viewport;
    Vec2 m_pin{0, 0};
};

GmMapWindow::GmMapWindow(unsigned frameId) : m_frameId(frameId)
{
    if (FrameTestStyles(frameId, GM_MAP_WINDOW_STYLE_FIXED))
        m_viewport = std::make_unique<GmMapViewportFixed>(frameId);
    else
        m_viewport = std::make_unique<GmMapViewportZoomable>(frameId);
    // Needs the viewport in place: each layer is given a pointer to it, and a static image also
    // sets its zoom.
    GmMapWindowBuildLayers(m_viewport.get(), &m_layers);
    FrameSetMouseFlags(frameId, WINDOW_MOUSE_FLAGS, 0);
    FrameGamepadSetFlags(frameId, 8, 0);
    FrameGamepadSetBindingOverrides(frameId, std::size(WINDOW_GAMEPAD_BUTTONS), WINDOW_GAMEPAD_BUTTONS);
}

GmMapWindow::~GmMapWindow()
{
    HandleCloseSafe(m_arrow);
    // The layers go first because they were built on the viewport's raw pointer. Left to the order
    // of the members, m_viewport, declared after m_layers, would be destroyed before them.
    m_layers.clear();
    m_viewport.reset();
}

void GmMapWindow::OnCreate()
{
    const GmMapMissionRow row = GmMapGetMissionRow(GmMapGetWorld().mission());
    if (row.nameText)
        FrameSetTitle(m_frameId, TextEncodeStringArgs(WINDOW_TITLE_NAMED_TEXT, (unsigned)TEXT_PARAM_CODED_FIRST,
                                                      TextEncodeString(WINDOW_TITLE_TEXT),
                                                      (unsigned)TEXT_PARAM_CODED_FIRST + 1,
                                                      TextEncodeString(row.nameText), 0u));
    else
        FrameSetTitle(m_frameId, TextEncodeString(WINDOW_TITLE_TEXT));
    FrameSetMouseFlags(m_frameId, WINDOW_MOUSE_FLAGS_CREATED, 0);
    FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
    for (uint32_t msg : WINDOW_UI_MSGS)
        FrameRegisterMsg(m_frameId, msg);
    FrameRegisterKey(m_frameId, GM_MAP_KEY_ZOOM_IN, 0);
    FrameRegisterKey(m_frameId, GM_MAP_KEY_ZOOM_OUT, 0);

    const HGrTexture texture = MapTextureFromFile(
        MissionCliIsObserver() ? WINDOW_ARROW_OBSERVER_FILE : WINDOW_ARROW_FILE, GR_TEXTURE_FULL_DETAIL);
    const HGrMaterial material = MapMaterialCreate(texture, 7, WINDOW_ARROW_STAGE, 0);
    HandleCloseSafe(texture);
    const float lo = 1.0f / 64, hi = 63.0f / 64;
    // A 32 by 32 quad reaching from 11.5 below the origin to 20.5 above it. UpdateArrow places and
    // turns the arrow by that origin, which lies 4.5 units behind the quad's middle.
    const IWindowArrowVertex v[4] = {
        {-16, 20.5f, 0, lo, lo}, {16, 20.5f, 0, hi, lo}, {-16, -11.5f, 0, lo, hi}, {16, -11.5f, 0, hi, hi}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    const HGrGeoset geoset = GrGeosetCreate(4, (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0), v, 6, indices, 0);
    if (geoset && material)
        m_arrow = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleCloseSafe(geoset);
    HandleCloseSafe(material);

    UpdateArrow();
    // Snaps, so the window opens on the player and does not glide in from the origin.
    m_viewport->SetCenter(m_viewport->GetFollowPoint(), true);
}

void GmMapWindow::TellZoomChanged()
{
    for (auto& layer : m_layers)
        layer->OnZoomChanged();
}

void GmMapWindow::ZoomBy(float step)
{
    m_viewport->SetZoom(m_viewport->GetZoom() + step);
    TellZoomChanged();
}

void GmMapWindow::PanBy(Vec2 delta)
{
    // Starts from the drawn centre, not the target, and snaps, so a pan also cancels a glide.
    const Vec2 c = m_viewport->Center();
    m_viewport->SetCenter({c.x + delta.x, c.y + delta.y}, true);
}

void GmMapWindow::Resize(float width, float height)
{
    m_width = width;
    m_height = height;
    m_viewport->SetFrameSize(width, height);
    // A larger frame shows more of the map, so the old target may now break the bounds and is
    // clamped again.
    m_viewport->SetCenter(m_viewport->TargetCenter(), true);
}

void GmMapWindow::Prepare(float seconds)
{
    const Vec2 p = m_viewport->GetFollowPoint();
    // Measured from the previous frame, so slower drift never adds up to a move.
    const float dx = p.x - m_lastFollow.x, dy = p.y - m_lastFollow.y;
    const bool moved = dx * dx + dy * dy > WINDOW_FOLLOW_MOVED;
    m_lastFollow = p;
    if (m_hold != 0)
        m_hold = std::max(m_hold - seconds, 0.0f);
    m_viewport->Step(seconds);
    const bool observer = MissionCliIsObserver() != 0;
    bool recentre = false;
    if (m_dragging)
    {
        // For a player, only movement during the drag starts the hold: someone standing still
        // needs none, since the view recentres only on movement. An observer's hold is renewed on
        // each frame of the drag.
        if (moved)
            m_hold = observer ? GM_MAP_DRAG_HOLD_OBSERVER : GM_MAP_DRAG_HOLD;
        else if (observer)
            m_hold = GM_MAP_DRAG_HOLD_OBSERVER;
    }
    else if (observer)
    {
        const float zoom = m_viewport->GetZoom();
        const float w = m_width / zoom, h = m_height / zoom, margin = std::min(w, h) * 0.125f;
        const Vec2 c = m_viewport->Center();
        // An observer's view moves only when the watched point leaves an inner rectangle. At 480
        // by 320 and zoom 1 the margin is 320 / 8 = 40, leaving 400 by 240 in the middle. Before
        // the first layout the size is 0, no point is inside, and the view recentres.
        recentre = !(p.x > c.x - w / 2 + margin && p.x < c.x + w / 2 - margin && p.y > c.y - h / 2 + margin &&
                     p.y < c.y + h / 2 - margin);
    }
    else
        recentre = moved;
    // On a zoomable view this sets only the target. Step has already run, so the glide begins on
    // the next frame.
    if (recentre && m_hold == 0)
        m_viewport->SetCenter(p, false);
    for (auto& layer : m_layers)
        layer->Update(seconds);
    UpdateArrow();
}

void GmMapWindow::UpdateArrow()
{
    if (!m_arrow)
        return;
    Vec3 eye{}, target{};
    float fov = 0;
    GmCamGetTransform(&eye, &target, &fov);
    const Vec2 at = MissionCliIsObserver() ? GmMapWorldToMap(m_viewport->Area(), {eye.x, eye.y})
                                           : m_viewport->GetFollowPoint();
    Vec2 dir{target.x - eye.x, target.y - eye.y};
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    // A camera looking straight down has no direction on the map; (0, 1) stands in, which also
    // avoids dividing by zero.
    dir = length > 0 ? Vec2{dir.x / length, dir.y / length} : Vec2{0, 1};
    m_viewport->ApplyTransforms();
    GrModelUpdateFrustums(1, &m_arrow);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {at.x, -at.y, 0});
    // The model's +y axis turned onto the viewing direction (the core turns clockwise about +z,
    // so the turn is about -z).
    GrTransformRotate(GR_TRANSFORM_WORLD, std::atan2(-dir.x, dir.y), {0, 0, -1});
    // Cancels the zoom: at zoom 2 the 32-unit quad covers 16 map units, which again fill 32 units
    // of the frame.
    GrTransformScale(GR_TRANSFORM_WORLD, 1 / m_viewport->GetZoom());
    GrModelSetTransform(m_arrow, 0);
    const unsigned alpha = (unsigned)std::floor(FrameGetOpacity(m_frameId) * m_arrowOpacity * 255);
    GrModelSetColor(m_arrow, std::min(alpha, 255u) << 24 | 0xFFFFFF);
}

void GmMapWindow::Render()
{
    // Two passes, so what a layer draws in DrawTop lies above the Draw of every layer.
    for (auto& layer : m_layers)
        layer->Draw();
    for (auto& layer : m_layers)
        layer->DrawTop();
    const GmMapRect& area = m_viewport->Area();
    // A location with only a pin has an empty area, and no arrow is drawn on it.
    if (m_arrow && area.x1 > area.x0 && area.y1 > area.y0)
    {
        // The transforms belong to the renderer, not to this window, so they are set again after
        // the layers have drawn.
        m_viewport->ApplyTransforms();
        GrModelUpdateFrustums(1, &m_arrow);
        GrDeviceDrawModels(HGrDevice(), 1, &m_arrow, 0);
    }
}

void GmMapWindow::PaintWedge(const FrameMsgContent& content)
{
    const Vec2 pin = FrameMapPoint(FrameGetParent(m_frameId), m_pin, m_frameId);
    const GmMapWedge wedge = GmMapWedgeBuild(content.client, pin);
    if (!wedge.triangles)
        return;
    const Vec3 points[4] = {{wedge.points[0].x, wedge.points[0].y, 0},
                            {wedge.points[1].x, wedge.points[1].y, 0},
                            {wedge.points[2].x, wedge.points[2].y, 0},
                            {wedge.points[3].x, wedge.points[3].y, 0}};
    const HGrGeoset geoset = GrGeosetCreate(4, (GrFvf)GR_FVF_POSITION, points, wedge.triangles * 3, wedge.indices, 0);
    const uint32_t colour = WINDOW_WEDGE_COLOUR;
    const HGrTexture texture = GrTextureCreateSolidColor(&colour);
    const HGrMaterial material = MapMaterialCreate(texture, 7, 0, 0);
    HGrModel model;
    if (geoset && material)
        model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    if (model)
    {
        MapModelSetIdentity(model);
        FrameAddModels(m_frameId, 1, &model, 0);
    }
    // Reached with or without a model, so the handles that were made are released even when
    // another step failed.
    HandleCloseSafe(model);
    HandleCloseSafe(material);
    HandleCloseSafe(texture);
    HandleCloseSafe(geoset);
}

void GmMapWindow::Press(const FrameMouseMsg& msg)
{
    const Vec2 point = Normalised(msg.x, msg.y);
    // Both bits have to be set: modifiers 0x6 give an order, while 0x2 alone goes on to the
    // layers. An order starts no drag.
    if (MissionCliHasPlayerFlag4() && (msg.modifiers & WINDOW_MOD_MOVE) == WINDOW_MOD_MOVE)
    {
        const Vec2 world = m_viewport->MapToWorld(m_viewport->FrameToMap(point));
        CharCliSendMapMove({world.x, world.y, 0});
        return;
    }
    // Backwards through the draw order, so the layer drawn last gets the press first. One that
    // takes it ends the search, and no drag starts.
    for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it)
        if ((*it)->OnMouseDown(msg))
            return;
    m_dragging = true;
    m_lastMouse = point;
    char16_t cursor[8];
    FileMakeArchivePath(WINDOW_DRAG_CURSOR_FILE, cursor);
    FrameSetCursorArt(m_frameId, cursor, WINDOW_DRAG_HOT_SPOT);
}

void GmMapWindow::Move(const FrameMouseMsg& msg)
{
    if (!m_dragging)
    {
        for (auto& layer : m_layers)
            layer->OnMouseMove(msg);
        return;
    }
    const Vec2 point = Normalised(msg.x, msg.y);
    if (msg.buttonState & FRAME_MOUSE_LEFT)
    {
        // Keeps the grabbed map point under the cursor, as far as the bounds allow. At width 480,
        // zoom 2 and centre x 100, moving from 0 to 0.5 gives 100 and 160; the centre goes to 40,
        // where frame x 0.5 is 100 again.
        const Vec2 from = m_viewport->FrameToMap(m_lastMouse), to = m_viewport->FrameToMap(point);
        PanBy({from.x - to.x, from.y - to.y});
    }
    if (msg.buttonState & FRAME_MOUSE_RIGHT)
        ZoomBy((point.y - m_lastMouse.y) * WINDOW_DRAG_ZOOM);
    m_lastMouse = point;
}

void GmMapWindow::Release()
{
    // Releases of presses that a layer or a move order took end here, so the cursor is cleared
    // only after Press has set it.
    if (!m_dragging)
        return;
    m_dragging = false;
    FrameClearCursor(m_frameId);
}

void GmMapWindow::Wheel(const FrameMouseMsg& msg, bool horizontal)
{
    const float delta = FrameMouseMsgAmount(msg);
    const Vec2 c = m_viewport->Center();
    if (msg.flags & FRAME_MOUSE_FLAG_GAMEPAD)
    {
        // The gamepad pans by the amount in map units; it is subtracted from y because map y
        // points down.
        m_viewport->SetCenter(horizontal ? Vec2{c.x + delta, c.y} : Vec2{c.x, c.y - delta}, true);
        return;
    }
    if (horizontal)
        return;
    m_viewport->SetZoom(m_viewport->GetZoom() + delta / WINDOW_WHEEL_STEP);
    TellZoomChanged();
}

bool GmMapWindow::WorldPointInside(Vec2 framePoint, Vec2* world) const
{
    *world = m_viewport->MapToWorld(m_viewport->FrameToMap(Normalised(framePoint.x, framePoint.y)));
    const Rect r = GmMapGetWorld().mapRect();
    // Low edges count as inside and high edges as outside. The world point is filled in either
    // way.
    return r.x0 <= world->x && world->x < r.x1 && r.y0 <= world->y && world->y < r.y1;
}

void GmMapWindow::ForwardUiMsg(uint32_t msgId, uintptr_t param)
{
    for (auto& layer : m_layers)
        layer->OnUiMsg(msgId, (const void*)param);
}

GmMapWindow* IWindowFromHdr(const FrameMsgHdr& hdr)
{
    return hdr.param ? (GmMapWindow*)*hdr.param : nullptr;
}

} // namespace

void GmMapWindowBuildLayers(GmMapViewport* viewport, std::vector<std::unique_ptr<GmMapLayer>>* layers)
{
    const GmMapWorld& game = GmMapGetWorld();
    if (GmMapUsesStaticImage())
    {
        viewport->SetZoom(GM_MAP_STATIC_IMAGE_ZOOM);
        layers->push_back(std::make_unique<GmMapImageLayer>(viewport));
    }
    else
        layers->push_back(std::make_unique<GmMapMissionLayer>(viewport));
    if (game.mapKind() != MISSION_MAP_OUTPOST &&
        ((PartyCliIsLeader() && PartyCliGetHenchmanCount(PartyCliGetPartyId())) || CharCliHeroCount()))
        layers->push_back(std::make_unique<GmMapFlagLayer>(viewport));
    layers->push_back(std::make_unique<GmMapMarkerLayer>(viewport));
    if (game.isObserver())
        layers->push_back(std::make_unique<GmMapAgentLayer>(viewport));
}

GmMapWedge GmMapWedgeBuild(const Rect& content, Vec2 pin)
{
    // The inner rectangle's bottom is y1 + 3, not y1 - 3: lopsided, but the wedge has always been
    // drawn this way and the world map's layout is set to it.
    const float ix0 = content.x0 + 5, iy0 = content.y0 + 4, ix1 = content.x1 - 4, iy1 = content.y1 + 3;
    const bool beyondY = pin.y < iy0 || pin.y > iy1;
    const bool beyondX = pin.x < ix0 || pin.x > ix1;
    const bool left = pin.x < (content.x0 + content.x1) / 2, top = pin.y < (content.y0 + content.y1) / 2;
    const float nearX = left ? ix0 : ix1, farX = left ? ix1 : ix0;
    const float nearY = top ? iy0 : iy1, farY = top ? iy1 : iy0;
    // For content 0, 0, 100, 100 and a pin at (-20, 50) the inner rectangle is 5, 4, 96, 103. The
    // pin is in the left half but, at exactly 50, not in the top one, so the near corner is (5,
    // 103) and the wedge is one triangle from the pin to the left edge. A pin beyond both x and y
    // gives two triangles, which share the line from the pin to the near corner.
    GmMapWedge w{{pin, {nearX, nearY}, {farX, nearY}, {nearX, farY}}, {}, 0};
    if (beyondY)
    {
        const uint16_t t[3] = {0, 2, 1};
        // The count is used before it grows, so a first triangle fills slots 0 to 2 and a second 3
        // to 5.
        std::copy(t, t + 3, w.indices + 3 * w.triangles++);
    }
    if (beyondX)
    {
        const uint16_t t[3] = {0, 1, 3};
        std::copy(t, t + 3, w.indices + 3 * w.triangles++);
    }
    return w;
}

// Creation and destruction come first, then the interface messages, then the rest, which need the
// object. In the second switch, cases that return have used the message up; those that break also
// go on to FrameDefProc.
uintptr_t GmMapWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    GmMapWindow* window = IWindowFromHdr(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            *((FrameClassCreateMsg*)wparam)->styles |= FRAME_STYLE_VIEWPORT;
            return 0;
        case FRAME_MSG_CREATE:
        {
            // Centred over the view until a form or a remembered place says otherwise.
            const Rect parent = FrameGetClientRect(FrameGetParent(hdr.frameId));
            const float side = WINDOW_DEFAULT_SIDE;
            FrameSetDefaultSize(hdr.frameId, {(uint16_t)side, (uint16_t)side});
            FrameSetRect(hdr.frameId,
                         {std::max(0.0f, (parent.x1 - parent.x0 - side) * 0.5f),
                          std::max(0.0f, (parent.y1 - parent.y0 - side) * 0.5f)},
                         {side, side});
            window = new GmMapWindow(hdr.frameId);
            *hdr.param = (uintptr_t)window;
            // The object is in its slot before OnCreate runs, so a message that arrives during it
            // already finds the window.
            window->OnCreate();
            return 0;
        }
        case FRAME_MSG_DESTROY:
            // The slot is zeroed afterwards, so later messages fail the null test below and go to
            // FrameDefProc.
            delete window;
            *hdr.param = 0;
            return 0;
        default:
            break;
    }
    if (!window)
        return FrameDefProc(hdr, wparam, lparam);
    if (hdr.msgId >= GM_MAP_UI_MSG_FIRST && hdr.msgId <= GM_MAP_UI_MSG_LAST)
    {
        window->ForwardUiMsg(hdr.msgId, wparam);
        return 0;
    }
    switch (hdr.msgId)
    {
        case FRAME_MSG_PAINT:
            if (!FrameTestStyles(hdr.frameId, GM_MAP_WINDOW_STYLE_FIXED))
                break;
            if (const FrameMsgContent& content = *(const FrameMsgContent*)wparam; content.layers & 1)
                window->PaintWedge(content);
            break;
        case FRAME_MSG_KEY_DOWN:
        {
            const uint32_t key = ((const FrameKeyMsg*)wparam)->key;
            if (key == GM_MAP_KEY_ZOOM_IN || key == GM_MAP_KEY_ZOOM_OUT)
            {
                window->ZoomBy(key == GM_MAP_KEY_ZOOM_IN ? WINDOW_KEY_ZOOM : -WINDOW_KEY_ZOOM);
                return 1;
            }
            break;
        }
        case FRAME_MSG_MOUSE_DOWN:
            window->Press(*(const FrameMouseMsg*)wparam);
            return 1;
        case FRAME_MSG_MOUSE_MOVE: // also to the frame holding the press, with the point
            window->Move(*(const FrameMouseMsg*)wparam);
            return 1;
        case FRAME_MSG_MOUSE_UP:
            window->Release();
            return 1;
        case FRAME_MSG_MOUSE_WHEEL:
        case FRAME_MSG_MOUSE_HSCROLL:
            window->Wheel(*(const FrameMouseMsg*)wparam, hdr.msgId == FRAME_MSG_MOUSE_HSCROLL);
            return 1;
        case FRAME_MSG_DRAG_OVER:
        {
            const FrameDragMsg& drag = *(const FrameDragMsg*)wparam;
            Vec2 world;
            if (drag.kind == 0 && drag.acceptance)
                *(int32_t*)drag.acceptance = window->WorldPointInside({drag.x, drag.y}, &world) ? 1 : 0;
            return 0;
        }
        case FRAME_MSG_DROP:
        {
            const FrameDragMsg& drag = *(const FrameDragMsg*)wparam;
            Vec2 world;
            // The parent gets the address of a local, so it has to copy the point before it
            // returns.
            if (window->WorldPointInside({drag.x, drag.y}, &world))
                FrameNotifyParent(hdr.frameId, GM_MAP_WINDOW_NOTIFY_DROP, (uintptr_t)&world, 0);
            return 0;
        }
        case FRAME_MSG_RENDER_3D:
            window->Render();
            return 1;
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
            window->Resize(layout.clientWidth, layout.clientHeight);
            break;
        }
        case FRAME_MSG_PREPARE:
            // A frame after a long pause counts as one second at most, and a missing time counts
            // as 0.
            window->Prepare(wparam ? std::min(*(const float*)wparam, 1.0f) : 0.0f);
            break;
        case GM_MAP_WINDOW_MSG_PIN:
            // The two floats are copied; without a pointer the old pin stays.
            if (wparam)
                window->SetPin({((const float*)wparam)[0], ((const float*)wparam)[1]});
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
