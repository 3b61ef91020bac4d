/*
 * Works out which part of the map a frame shows and converts points between frame, map and world
 * space. The constructor fixes the map area and the bounds for the centre; after that SetCenter
 * clamps a target, Step glides the current centre to it, and FrameToMap and ApplyTransforms read
 * that centre and the zoom. The frame size starts at zero, so after SetFrameSize the owner has to
 * call SetCenter again for the clamp to fit.
 */
#include "Vy/Ui/Map/GmMapViewport.h"

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrTransform.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/GameView/GmContext.h"

#include <algorithm>
#include <cmath>

namespace {

// The zoom lives in the game context, so it outlives the window; without a context (no game
// yet) it is kept here.
float s_defaultZoom = GM_MAP_ZOOM_MIN;

float IDefaultZoom()
{
    return GmContextExists() ? GmContextGet()->mapZoom : s_defaultZoom;
}

void IDefaultSetZoom(float zoom)
{
    if (GmContextExists())
        GmContextGet()->mapZoom = zoom;
    else
        s_defaultZoom = zoom;
}

GmMapRect IDefaultBounds(uint32_t world)
{
    if (world >= WORLDS)
        return {0, 0, 0, 0};
    const ConstWorldData* w = ConstWorldGetData(world);
    return {(int32_t)w->offsetX, (int32_t)w->offsetY, (int32_t)w->width, (int32_t)w->height};
}

bool IDefaultAgent(Vec2* out)
{
    const uint32_t agent = AvGetControlledAgent();
    if (!agent || !AvValidate(agent))
        return false;
    Vec3 p;
    AvGetPosition(&p, agent);
    *out = {p.x, p.y};
    return true;
}

Rect IDefaultFrameRect(uint32_t frameId)
{
    return FrameGetRect(frameId);
}

const GmMapViewWorld kDefaultViewWorld = {
    IDefaultZoom,
    IDefaultSetZoom,
    IDefaultBounds,
    IDefaultAgent,
    AvGetObservedMarker,
    CharCliMarkerGet,
    IDefaultFrameRect,
};

const GmMapViewWorld* s_viewWorld = &kDefaultViewWorld;

} // namespace

void GmMapViewportSetWorld(const GmMapViewWorld* world)
{
    // Only the pointer is kept, so the table passed in has to outlive its use here.
    s_viewWorld = world ? world : &kDefaultViewWorld;
}

GmMapViewport::GmMapViewport(uint32_t frameId) : m_frameId(frameId)
{
    const GmMapWorld& game = GmMapGetWorld();
    const uint32_t mission = game.mission();
    const GmMapMissionRow row = GmMapGetMissionRow(mission);
    m_world = row.world;
    if (GmMapUsesStaticImage())
    {
        // The map itself in cells of 96 world units.
        const Rect r = game.mapRect();
        m_area = {0, 0, (int32_t)std::floor((r.x1 - r.x0) / GM_MAP_WORLD_PER_UNIT),
                  (int32_t)std::floor((r.y1 - r.y0) / GM_MAP_WORLD_PER_UNIT)};
        m_bounds = m_area;
    }
    else
    {
        m_area = GmMapGetMissionRect(mission);
        // A mission without a rectangle shrinks to a single point, its pin. Such an empty area
        // always fails the overlap test below, so the bounds become that point too and ClampCenter
        // holds the view on it.
        if (GmMapRectIsZero(m_area))
            m_area = {row.pinX, row.pinY, row.pinX, row.pinY};
        m_bounds = s_viewWorld->worldBounds(m_world);
        if (std::max(m_area.x0, m_bounds.x0) >= std::min(m_area.x1, m_bounds.x1) ||
            std::max(m_area.y0, m_bounds.y0) >= std::min(m_area.y1, m_bounds.y1))
            m_bounds = m_area;
    }
    // What GetFollowPoint returns until an agent or marker gives a position.
    m_follow = {(float)((uint32_t)m_area.x0 + (uint32_t)m_area.x1) * 0.5f,
                (float)((uint32_t)m_area.y0 + (uint32_t)m_area.y1) * 0.5f};
}

void GmMapViewport::SetZoom(float zoom)
{
    s_viewWorld->setZoom(std::clamp(zoom, GM_MAP_ZOOM_MIN, GM_MAP_ZOOM_MAX));
    // The visible extent changes with the zoom, so the target is clamped again; snapping also ends
    // a glide under way.
    SetCenter(m_centre.target, true);
}

Vec2 GmMapViewport::ClampCenter(Vec2 p) const
{
    const float zoom = GetZoom();
    const float w = m_width / zoom, h = m_height / zoom;
    const float x0 = (float)m_bounds.x0, x1 = (float)m_bounds.x1;
    const float y0 = (float)m_bounds.y0, y1 = (float)m_bounds.y1;
    Vec2 out;
    // Keeps half the visible size between the centre and each edge. With bounds 0 to 300 and width
    // 480 at zoom 2, 240 units show and x stays within 120 to 180; at zoom 1 all 300 fit, so x is
    // 150.
    out.x = x1 - x0 > w ? std::max(x0 + w / 2, std::min(p.x, x1 - w / 2)) : (x0 + x1) * 0.5f;
    out.y = y1 - y0 > h ? std::max(y0 + h / 2, std::min(p.y, y1 - h / 2)) : (y0 + y1) * 0.5f;
    return out;
}

Vec2 GmMapViewport::FrameToMap(Vec2 p) const
{
    const float zoom = GetZoom();
    // One frame unit is half the visible size. At width 480, zoom 2 and centre x 100, frame x 1
    // gives 100 + 120 = 220.
    return {p.x * (m_width / zoom * 0.5f) + m_centre.current.x, -p.y * (m_height / zoom * 0.5f) + m_centre.current.y};
}

Vec2 GmMapViewport::MapToWorld(Vec2 m) const
{
    const Rect r = GmMapGetWorld().mapRect();
    return {(m.x - (float)m_area.x0) * GM_MAP_WORLD_PER_UNIT + r.x0,
            r.y1 - (m.y - (float)m_area.y0) * GM_MAP_WORLD_PER_UNIT};
}

bool GmMapViewport::ObservedMarkerPoint(Vec2* world) const
{
    const uint32_t markerId = s_viewWorld->observedMarker();
    CharMarker marker{};
    // A marker without a location (both coordinates infinite) gives no point to follow.
    if (!markerId || !s_viewWorld->markerGet(markerId, &marker) || !std::isfinite(marker.location.x) ||
        !std::isfinite(marker.location.y))
        return false;
    *world = {marker.location.x, marker.location.y};
    return true;
}

Vec2 GmMapViewport::GetFollowPoint()
{
    // The controlled agent first; an observer without one follows the marker it watches.
    Vec2 world;
    // When neither source has a position, m_follow keeps the last point found.
    if (s_viewWorld->followAgent(&world) || ObservedMarkerPoint(&world))
        m_follow = GmMapWorldToMap(m_area, world);
    return m_follow;
}

void GmMapViewport::ApplyTransforms() const
{
    const float zoom = GetZoom();
    Vec2 size{m_width / zoom, m_height / zoom};
    Vec2 centre = m_centre.current;
    FitToFrame(&size, &centre);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    // Moves the visible rectangle's bottom left to the origin, where the projection starts. With
    // centre (100, 50) and size 240 by 160 the shift is (20, 130); the centre, built at (100,
    // -50), lands at (120, 80), the middle.
    GrTransformTranslate(GR_TRANSFORM_VIEW, {-(centre.x - size.x / 2), centre.y + size.y / 2, 0});
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, {0, 0, size.x, size.y}, 1);
}

float GmMapViewportZoomable::GetZoom() const
{
    return s_viewWorld->zoom();
}

void GmMapViewportZoomable::SetCenter(Vec2 point, bool snap)
{
    m_centre.target = ClampCenter(point);
    if (snap)
        m_centre.current = m_centre.target;
}

void GmMapViewportFixed::SetCenter(Vec2, bool)
{
    // Both arguments are ignored, and target equals current, so Step has nothing to glide.
    m_centre.target = m_centre.current = ClampCenter(
        {((float)m_area.x0 + (float)m_area.x1) * 0.5f, ((float)m_area.y0 + (float)m_area.y1) * 0.5f});
}

void GmMapViewportFixed::FitToFrame(Vec2* s, Vec2* c) const
{
    const Vec2 s0 = *s;
    const Rect r = s_viewWorld->frameRect(m_frameId);
    *s = {r.x1 - r.x0, r.y1 - r.y0};
    // Shifts the centre to the part still on screen. Of 480 units with 300 visible, a cut at the
    // left adds 180 here and loses 90 below, showing the right-hand 300; a cut at the right gets
    // only the -90.
    if (r.x0 < 1)
        c->x += s0.x - s->x;
    if (r.y0 < 1)
        c->y -= s0.y - s->y;
    const float dx = s->x < s0.x ? (s->x - s0.x) * 0.5f : 0;
    const float dy = s->y < s0.y ? (s0.y - s->y) * 0.5f : 0;
    *c = {c->x + dx, c->y + dy};
}
