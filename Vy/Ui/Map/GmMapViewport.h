// The map window's view of the map: which map rectangle its frame shows, at which zoom, where the
// centre is and where it glides to, and the conversions between frame, map and world points.
//
// Two kinds: the zoomable view of the map window (zoom from the game's map zoom, 1 to 3.5; the
// centre follows the player, clamped to the bounds) and the fixed view embedded in the world map
// (zoom 1, centred on its area, fitted to the part of its frame that is on screen). Map units:
// x right, y down, 96 world units each; frame points run from -1 to 1 across the frame, y up.
// What it reads of the game beyond the location queries comes through GmMapViewWorld, which tests
// replace. Interactive thread.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Vy/Ui/Map/GmMapHelpers.h"
#include "Vy/Ui/Ui.h"

#include <cstdint>

constexpr float GM_MAP_ZOOM_MIN = 1.0f;
constexpr float GM_MAP_ZOOM_MAX = 3.5f;
constexpr float GM_MAP_SMOOTH_TIME = 1.0f;

struct GmMapViewWorld
{
    float (*zoom)(); // the game's map zoom
    void (*setZoom)(float zoom);
    GmMapRect (*worldBounds)(uint32_t world);
    bool (*followAgent)(Vec2* worldPosition);  // the controlled agent's position
    uint32_t (*observedMarker)();               // the marker the view follows; 0 = none
    int (*markerGet)(uint32_t markerId, CharMarker* out); // 0 for a marker not known
    Rect (*frameRect)(uint32_t frameId);       // on screen
};

// The game's (the default); tests pass their own, null restores the default.
void GmMapViewportSetWorld(const GmMapViewWorld* world);

class GmMapViewport
{
public:
    explicit GmMapViewport(uint32_t frameId);
    virtual ~GmMapViewport() = default;

    virtual void FitToFrame(Vec2* visibleSize, Vec2* centre) const = 0;
    virtual float GetZoom() const = 0;
    virtual int IsZoomable() const = 0;
    virtual void SetCenter(Vec2 point, bool snap) = 0;

    void SetZoom(float zoom);
    Vec2 ClampCenter(Vec2 point) const;
    Vec2 FrameToMap(Vec2 framePoint) const;
    Vec2 MapToWorld(Vec2 mapPoint) const;
    Vec2 GetFollowPoint();
    // The view and projection transforms that put models built at (map x, -map y, 0) into the
    // frame.
    void ApplyTransforms() const;
    // One frame of gliding towards the target centre.
    void Step(float seconds) { UiSmoothDampStep2(&m_centre, seconds); }
    void SetFrameSize(float width, float height)
    {
        m_width = width;
        m_height = height;
    }

    Vec2 FrameSize() const { return {m_width, m_height}; }
    Vec2 Center() const { return m_centre.current; }
    Vec2 TargetCenter() const { return m_centre.target; }
    const GmMapRect& Bounds() const { return m_bounds; }
    const GmMapRect& Area() const { return m_area; }
    uint32_t World() const { return m_world; }
    uint32_t FrameId() const { return m_frameId; }

protected:
    bool ObservedMarkerPoint(Vec2* world) const;

    Vec2 m_follow{0, 0};
    uint32_t m_frameId;
    float m_width = 0, m_height = 0;
    UiSpring2 m_centre{GM_MAP_SMOOTH_TIME, {0, 0}, {0, 0}, {0, 0}};
    GmMapRect m_bounds{0, 0, 0, 0};
    uint32_t m_world = 0;
    GmMapRect m_area{0, 0, 0, 0};
};

class GmMapViewportZoomable final : public GmMapViewport
{
public:
    using GmMapViewport::GmMapViewport;
    void FitToFrame(Vec2*, Vec2*) const override {}
    float GetZoom() const override;
    int IsZoomable() const override { return 1; }
    void SetCenter(Vec2 point, bool snap) override;
};

class GmMapViewportFixed final : public GmMapViewport
{
public:
    using GmMapViewport::GmMapViewport;
    void FitToFrame(Vec2* visibleSize, Vec2* centre) const override;
    float GetZoom() const override { return 1; }
    int IsZoomable() const override { return 0; }
    void SetCenter(Vec2 point, bool snap) override;
};
