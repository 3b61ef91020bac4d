// The map window's marker layer (a GmMapLayer: mouse records reach it with x and y normalised to
// -1..1 over the viewport frame, y up).
//
// GmMapMarkerLayer shows the character client's map markers: 32-pixel icons at world positions,
// each from its own icon file and tint, transparent while they lie in unexplored cells (unless
// always shown, or the map is a static image). Icons are packed 16 to a 128 x 128 page texture,
// one geoset per page, all pages one model. A marker keeps its icon cell while the window is
// open, even when the server removes it. Markers are kept by id in an ordered map, so an id far
// beyond the others costs one entry, not an array reaching it. Hovering a marker shows its text;
// an observer's click sends the marker to the game server; the marker the agent view follows
// draws a highlight under it.
//
// What the layer reads of the game comes through GmMapMarkerWorld, which tests replace.
// Interactive thread.
#pragma once

#include "Vy/Ui/Map/GmMapLayer.h"

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Engine/Frame/FrameInput.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Ui/Map/GmMapViewport.h"

#include <cstdint>
#include <map>
#include <vector>

// Game-wide messages the map layers take.
enum : uint32_t
{
    GM_MAP_UI_EXPLORED = 0x10000090,       // new explored cells or a new marker table
    GM_MAP_UI_MARKER = 0x10000091,         // wparam marker id: set, removed or changed
    GM_MAP_UI_AGENT_CONTROLLED = 0x10000022, // wparam agent
    GM_MAP_UI_SELECT_AGENT = 0x100000B3,   // wparam {select flags, agent}
};

// A marker's values as the server sends them: the first holds the flags, the second the colour id
// (0 = none), the third the icon's archive file id.
enum : uint32_t
{
    GM_MAP_MARKER_ALWAYS_SHOWN = 0x1, // shown even where unexplored
};
inline uint32_t GmMapMarkerFlags(const CharMarker& m)
{
    return m.value1;
}
inline uint32_t GmMapMarkerColour(const CharMarker& m)
{
    return m.value2;
}
inline uint32_t GmMapMarkerIcon(const CharMarker& m)
{
    return m.value3;
}

constexpr unsigned MARKER_PAGE_IMAGE_COUNT = 16;
constexpr unsigned MARKER_PAGE_SIDE = 128;
constexpr unsigned MARKER_ICON_SIDE = 32;
constexpr float MARKER_HIT_PIXELS = 13;
constexpr uint32_t MARKER_HIGHLIGHT_FILE = 191421;
static_assert((MARKER_PAGE_SIDE / MARKER_ICON_SIDE) * (MARKER_PAGE_SIDE / MARKER_ICON_SIDE) == MARKER_PAGE_IMAGE_COUNT);

struct GmMapMarkerWorld
{
    int (*markerEnum)(unsigned* cursor, CharMarker* out);
    int (*markerGet)(uint32_t markerId, CharMarker* out);
    int (*isObserver)();
    void (*sendPick)(uint32_t markerId); // game-server message 67
    uint32_t (*focusMarker)();           // the marker the agent view follows, 0 = none
};

// The game's clients (the default); tests pass their own, null restores the default.
void GmMapMarkerSetWorld(const GmMapMarkerWorld* world);
const GmMapMarkerWorld& GmMapMarkerGetWorld();

// Where a tooltip of a layer goes for a mouse point normalised over a frame of the given size:
// 32 units right of the point and 32 below it, measured from the frame's top edge.
Vec2 GmMapTipOffset(Vec2 point, float width, float height);

// A layer's hover: a new non-zero id with a text shows the text as the viewport frame's tooltip
// by the pointer; otherwise a shown one is cleared. *hovered follows.
void GmMapLayerHover(const GmMapViewport& viewport, const FrameMouseMsg& msg, uint32_t id, const uint16_t* text,
                     uint32_t* hovered);

class GmMapMarkerLayer final : public GmMapLayer
{
public:
    explicit GmMapMarkerLayer(GmMapViewport* viewport);
    ~GmMapMarkerLayer() override;

    void Update(float seconds) override;
    int OnMouseDown(const FrameMouseMsg& msg) override;
    void OnMouseMove(const FrameMouseMsg& msg) override;
    void OnUiMsg(uint32_t msgId, const void* param) override;
    void OnZoomChanged() override;
    void Draw() override;

    // The marker nearest to a frame point (-1..1, y up) within 13 screen pixels, 0 for none.
    uint32_t HitTest(Vec2 framePoint) const;

    struct Slot
    {
        uint32_t icon;
        bool visible;
    };
    struct Page
    {
        HGrGeoset geoset; // null: its quads must be built again
        HGrMaterial material;
        HGrTexture texture;
    };
    const std::map<uint32_t, Slot>& Slots() const { return m_slots; }
    const std::vector<Page>& Pages() const { return m_pages; }
    HGrModel MarkersModel() const { return m_markers; }
    HGrModel HighlightModel() const { return m_highlight; }
    uint32_t Hovered() const { return m_hovered; }

private:
    void UpdateMarker(uint32_t markerId);
    void UpdateAll();
    void AddPage();
    void DropPageGeoset(uint32_t icon);
    void BuildPages();
    void PaintIcon(uint32_t icon, const CharMarker& marker);

    std::map<uint32_t, Slot> m_slots; // by marker id
    std::vector<Page> m_pages;
    HGrModel m_markers;
    HGrModel m_highlight;
    bool m_dirty = false;
    uint32_t m_nextIcon = 0;
    uint32_t m_hovered = 0;
};
