// Frontier lines of the map: soft ribbons along the border between the areas around locations in
// one state and those around locations in other states.
//
// Every control point (a location: map id, state, position) spreads a potential that falls off
// with distance. For each line style (a state value) the frontier samples its own potential minus
// the others' on a raster, traces the zero contour into chains of crossings, and turns each chain
// into a ribbon 32 map units wide on the own side of the contour, faded in only where the other
// states' potential is strong. Coordinates are model space (map x, -map y).
//
// A style is traced again only when a point, the fall-off, the cell size or the alpha range
// changed; otherwise its model is reused. Raster bounds that are not numbers (a point at an
// infinite position) are logged and the style keeps its last model; so does a raster of more than
// MAP_FRONTIER_SAMPLE_LIMIT samples. Interactive thread.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

#include <cstdint>
#include <map>
#include <vector>

constexpr float MAP_FRONTIER_WIDTH = 32;
constexpr float MAP_FRONTIER_U_WRAP = 1000;
constexpr uint64_t MAP_FRONTIER_SAMPLE_LIMIT = 1ull << 24;
constexpr uint32_t MAP_FRONTIER_WORLD = 2;
constexpr uint32_t MAP_FRONTIER_TEXTURE_FILES[2] = {265588, 265590}; // styles 0 and 1

struct MapFrontierSample
{
    float value;
    Vec2 gradient;
    float other; // the other states' potential
};

// One point of a traced chain.
struct MapFrontierNode
{
    int prev, next; // -1: none
    Vec2 position;
    Vec2 gradient;
    float other;
};

struct MapFrontierBounds
{
    float x0, y0, x1, y1;
    unsigned columns, rows;
    bool valid; // false: not numbers or beyond the sample limit
};

// The location the frontier reads: where it lies on the world map and its location flags.
struct MapFrontierLocation
{
    uint32_t mapId;
    uint32_t x, y; // world-map position; 0 on either axis: not a control point
    uint32_t flags;
};

class CMapFrontier
{
public:
    // World 2 gets its two styles (their textures from the archive) and the map's settings:
    // fall-off (20, 500, 1000, 0), cell 25, alpha 0.17 to 0.18. Other worlds draw nothing.
    explicit CMapFrontier(uint32_t world);
    ~CMapFrontier();
    CMapFrontier(const CMapFrontier&) = delete;
    CMapFrontier& operator=(const CMapFrontier&) = delete;

    // start must be below end (assertion).
    void SetFalloff(float a, float start, float end, float offset);
    void SetCellSize(float cell);
    void SetAlphaRange(float low, float high);
    // A NaN position is logged and refused.
    void SetControlPoint(uint32_t mapId, uint32_t state, Vec2 position);
    void RemoveControlPoint(uint32_t mapId);
    // The world's locations: those at 0 on an axis are skipped, flags 4 removes a point, any other
    // flags set the point at (x, -y) with that state.
    void RefreshControlPoints(const std::vector<MapFrontierLocation>& locations);
    // A style of the test's or the view's own (the material is kept; a second one replaces it).
    void SetStyle(uint32_t style, HGrMaterial material, float textureScale);

    MapFrontierSample Evaluate(uint32_t style, Vec2 p) const;
    MapFrontierBounds CalculateRasterBounds() const;
    // The chains of a style's zero contour, each by its start node (an open chain's head, a
    // loop's first node).
    void Trace(uint32_t style, std::vector<MapFrontierNode>* nodes, std::vector<int>* starts) const;
    // Appends the style's model (a second handle; the caller closes it), rebuilding it when dirty;
    // styles 0 then 1; nothing without styles.
    void CollectModels(std::vector<HGrModel>* models);
    // The ribbon of one chain set, as the geoset gets it.
    void BuildRibbons(uint32_t style, const std::vector<MapFrontierNode>& nodes,
                      const std::vector<int>& starts, std::vector<uint8_t>* vertices,
                      std::vector<uint16_t>* indices) const;
    bool IsDirty(uint32_t style) const;

private:
    struct Point
    {
        uint32_t state;
        Vec2 position;
    };
    struct Style
    {
        HGrMaterial material;
        float textureScale = 1;
        HGrModel model;
        bool dirty = true;
    };

    void MarkDirty();
    HGrModel StyleModel(uint32_t value, Style* style);

    std::map<uint32_t, Point> m_points;
    std::map<uint32_t, Style> m_styles;
    float m_near = 1;
    float m_start = 0, m_end = 1000, m_offset = 0;
    float m_endSquared = 1000 * 1000, m_slope = 0, m_intercept = 0, m_startValue = 1;
    float m_cell = 100;
    float m_alphaLow = 0, m_alphaHigh = 0;
};
