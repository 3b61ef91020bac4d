// The map of one world as drawn inside a map window: the painted parchment, detailed chunk tiles
// around the visible area (shaded by the explored cells), the satellite tiles whose alpha is the
// explored area, the frontier lines, a tiled overlay, two slowly drifting layers (world map only),
// the fade border that hides what lies outside the world's bounds, and two markers. Not a frame:
// the window feeds it the visible and view rectangles, the player's position and the markers each
// frame, calls Update, then Draw and DrawMarker while its content is drawn.
//
// Models are built at (map x, -map y, 0); Draw maps the view rectangle onto the drawing area. The
// blend amount chooses between the chunk layer (1) and the satellite layer (0); the transparency
// multiplies every layer's alpha and starts at 0, so nothing shows until the window sets it.
// Everything is built at construction but the chunk tiles, which load one a frame. Interactive
// thread.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Vy/Ui/Map/View/MapChunkCache.h"
#include "Vy/Ui/Map/View/MapFrontier.h"
#include "Vy/Ui/Map/View/MapModels.h"

#include <cstdint>
#include <limits>
#include <vector>

constexpr uint32_t GM_MAP_VIEW_FLAG_DRIFT = 0x1;
// The art of the layers over the tiles: the overlay and the drift shadow darken the map by their
// colour; the two drifting cloud layers blend by their alpha.
constexpr uint32_t GM_MAP_VIEW_OVERLAY_FILE = 72168;
constexpr uint32_t GM_MAP_VIEW_DRIFT_SHADOW_FILE = 72304;
constexpr uint32_t GM_MAP_VIEW_DRIFT_CLOUD_FILES[2] = {78881, 78880};
// The markers' texture, 64 x 32: the left half the spinning quest marker, the right half the
// pointer toward a quest elsewhere, pointing along +x.
constexpr uint32_t GM_MAP_VIEW_MARKER_FILE = 111829;
constexpr float GM_MAP_ABSENT = std::numeric_limits<float>::infinity(); // a position not there
constexpr unsigned GM_MAP_VIEW_WORLDS = 9;
constexpr float GM_MAP_MARKER_SIZE = 24;
constexpr float GM_MAP_MARKER_FADE = 36;  // map units around the player where a marker fades out
constexpr float GM_MAP_MARKER_TURN = 16;  // seconds a turn of the spinning marker
constexpr float GM_MAP_EXPLORED_MARGIN = 16; // texture pixels around a changed area
constexpr unsigned GM_MAP_NO_MARKER = 2;

// What the view reads besides the constant tables; every entry may be null (the game's).
struct GmMapViewEnv
{
    const MapChunkFiles* files;
    // The world's locations for the frontier (none without it).
    void (*locations)(uint32_t world, std::vector<MapFrontierLocation>* out);
    // Draws one group of models.
    void (*draw)(unsigned count, const HGrModel* models);
    // The player's travel marks, row by row, and the grid's size (MapFootprintPoints); null when
    // there are none (no footprints without it).
    const uint16_t* (*travelMarks)(int* width, int* height);
};

inline bool GmMapPresent(Vec2 p)
{
    return p.x != GM_MAP_ABSENT || p.y != GM_MAP_ABSENT;
}

struct GmMapRectF
{
    float x0, y0, x1, y1;
};

class GmMapView
{
public:
    // world below GM_MAP_VIEW_WORLDS (asserted).
    GmMapView(uint32_t world, uint32_t flags, const GmMapViewEnv* env = nullptr);
    ~GmMapView();
    GmMapView(const GmMapView&) = delete;
    GmMapView& operator=(const GmMapView&) = delete;

    void Update(float seconds);
    void Draw();
    void DrawMarker();

    void SetVisibleArea(const GmMapRectF& r);
    void SetViewRect(const GmMapRectF& r);
    void SetBounds(const GmMapRectF& r);
    void SetReferencePoint(Vec2 p);
    // Positions absent as (+inf, +inf).
    void SetMarkers(int32_t selection, Vec2 marker0, Vec2 marker1);
    void ClearMarkers();
    void SetZoneRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
    // Where the travel marks' grid starts on the map: the map point of the current map's corner
    // the grid counts from (its least x and y), as every other position of the zone converts.
    // Without it the zone rectangle's lower left (x0, y1), which is the same point when the zone
    // is exactly the map's size.
    void SetMarkOrigin(Vec2 origin) { m_markOrigin = origin; }
    // Outside [0, 1] is refused (assertion) and the old value kept.
    void SetTransparency(float transparency);
    void SetBlend(float amount);
    void SetMarkerScale(float scale) { m_markerScale = scale; }
    void SetFootprintsShown(uint32_t shown) { m_footprintsShown = shown; }
    // While footprints are shown: the marks rebuilt as quads when the reference point has entered
    // another mark cell (Draw calls it).
    void UpdateFootprints();
    void OnExploredChanged(const GmMapRectF& r);
    void RebuildFrontier();

    int32_t Selection() const { return m_selection; }
    float MarkerAngle(unsigned marker) const { return m_markers[marker].angle; }
    Vec2 MarkerPosition(unsigned marker) const { return m_markers[marker].position; }
    HGrModel MarkerModel(unsigned marker) const { return m_markers[marker].model; }
    unsigned DrawnMarker() const { return m_drawnMarker; }
    uint32_t DrawnMarkerAlpha() const { return m_drawnMarkerAlpha; }
    HGrModel ParchmentModel() const { return m_parchment; }
    HGrModel SatelliteModel() const { return m_satellite; }
    HGrModel OverlayModel() const { return m_overlay; }
    HGrModel DriftModel(unsigned which) const { return which ? m_driftB : m_driftA; }
    HGrModel FadeBorderModel() const { return m_fadeBorder; }
    HGrModel FootprintModel() const { return m_footprints; }
    unsigned FootprintCount() const { return m_footprintCount; }
    Vec2 MarkOrigin() const { return m_markOrigin; }
    const std::vector<HGrModel>& FrontierModels() const { return m_frontierModels; }
    const CMapChunkCache& Chunks() const { return m_chunks; }
    const std::vector<HGrTexture>& SatelliteTextures() const { return m_satelliteTextures; }
    unsigned SatelliteSide() const { return m_satelliteSide; }
    MapModelRect OuterBounds() const { return m_outer; }
    MapModelRect InnerBounds() const { return m_inner; }
    unsigned ChunkColumns() const { return m_columns; }
    unsigned ChunkRows() const { return m_rows; }
    int FirstChunkX() const { return m_firstX; }
    int FirstChunkY() const { return m_firstY; }

private:
    struct Marker
    {
        Vec2 position;
        float angle;
        HGrModel model;
    };

    // The whole chunk grid in model space.
    MapModelRect WorldRect() const;
    void RebuildFadeBorder();
    void BuildParchment(uint32_t tileSize);
    void BuildSatellite();
    void BuildOverlay();
    void BuildDrift();
    void UpdateDrift();
    void EnsureVisibleChunks();
    void AddChunkLayer(float factor);
    void AddSatelliteLayer(float factor);
    void Append(HGrModel model) { m_drawList.push_back(model); }
    // Colours the model and appends it (nothing without a model).
    void Queue(HGrModel model, uint32_t argb);
    void CloseGroup() { m_groups.push_back((uint32_t)m_drawList.size()); }
    MapExploredTiles Tiles() const;
    MapExploredGrid Explored() const;

    GmMapViewEnv m_env;
    uint32_t m_parchmentCX, m_parchmentCY, m_satelliteCX, m_satelliteCY;
    unsigned m_satelliteSide;
    uint32_t m_chunkCX, m_chunkCY;
    CMapChunkCache m_chunks;
    HGrModel m_driftA, m_driftB, m_overlay;
    uint32_t m_flags;
    HGrModel m_fadeBorder;
    MapModelRect m_outer;
    CMapFrontier m_frontier;
    std::vector<HGrModel> m_frontierModels;
    unsigned m_columns = 0, m_rows = 0;
    uint32_t m_footprintsShown = 0;
    HGrMaterial m_footprintMaterial;
    HGrModel m_footprints;
    unsigned m_footprintCount = 0;
    // The mark cell of the reference point at the last build; none before the first.
    int m_footprintCell[2] = {-1, -1};
    HGrModel m_parchment;
    Vec2 m_reference{0, 0};
    Vec2 m_markOrigin{GM_MAP_ABSENT, GM_MAP_ABSENT};
    int32_t m_selection = -1;
    Marker m_markers[2];
    unsigned m_drawnMarker = GM_MAP_NO_MARKER;
    uint32_t m_drawnMarkerAlpha = 0;
    std::vector<uint32_t> m_groups;
    std::vector<HGrModel> m_drawList;
    float m_clock = 0;
    float m_transparency = 0;
    float m_lastWidth = 0, m_lastHeight = 0;
    GmMapRectF m_view{0, 0, 0, 0};
    uint32_t m_world;
    std::vector<HGrTexture> m_satelliteTextures;
    HGrModel m_satellite;
    int m_firstX = 0, m_firstY = 0;
    Vec2 m_visibleOrigin{0, 0};
    uint32_t m_zone[4] = {0, 0, 0, 0};
    MapModelRect m_inner;
    MapModelRect m_worldBounds;
    float m_blend = 1;
    float m_markerScale = 1;
};
