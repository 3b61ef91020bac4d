/*
 * Builds and maintains what a world map shows: parchment, satellite tiles, detail chunks,
 * frontier, footprints and two quest markers. The constructor makes the models from the world's
 * table row. From then on SetVisibleArea decides which chunks are needed, while Update advances
 * the clock by which they are filled and expired. Map y runs down and model y runs up, so rects
 * going into model space have their y edges negated and swapped. The view closes the model and
 * texture handles it holds.
 */
#include "Vy/Ui/Map/View/GmMapView.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Vy/Const/ConstMission.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// A texture handle closed at the end of the expression that made it (the chunk cache keeps its
// own reference to the shading texture).
struct IOwnedTexture
{
    HGrTexture h;
    ~IOwnedTexture() { HandleCloseSafe(h); }
};

constexpr uint32_t VIEW_DETAIL_FILE = 52024;
constexpr uint32_t VIEW_MARKER_STAGE = 0x99A;
constexpr int32_t VIEW_MARKER_LAYER = 6;
constexpr uint32_t VIEW_FOOTPRINT_FILE = 66630;
constexpr uint32_t VIEW_FOOTPRINT_STAGE = 0x192;
constexpr uint32_t VIEW_FOOTPRINT_SORT = 15;
constexpr int32_t VIEW_FOOTPRINT_LAYER = 6;
constexpr float VIEW_FRONTIER_FALLOFF[4] = {20, 500, 1000, 0};
constexpr float VIEW_FRONTIER_CELL = 25;
constexpr float VIEW_FRONTIER_ALPHA[2] = {0.17f, 0.18f};

void IDrawGroup(unsigned count, const HGrModel* models)
{
    GrDeviceDrawModels(HGrDevice(), count, models, 0);
}

// The member initialisers read the world's row through this, so the range check comes before the
// first table access.
const ConstWorldData& IWorldRow(uint32_t world)
{
    ASSERT(world < GM_MAP_VIEW_WORLDS);
    return *ConstWorldGetData(world);
}

} // namespace

// Members are initialised in the order the class declares them, so m_env, m_chunkCX and m_chunkCY
// have to stay declared before m_chunks, which reads them. A satellite tile's side follows from
// the world's width: 32 chunks over 2 tiles give 32 * 512 / 8 / 2 = 1024. The max keeps a world
// without satellite tiles from dividing by zero.
GmMapView::GmMapView(uint32_t world, uint32_t flags, const GmMapViewEnv* env)
    : m_env(env ? *env : GmMapViewEnv{}),
      m_parchmentCX(IWorldRow(world).parchmentCX),
      m_parchmentCY(IWorldRow(world).parchmentCY),
      m_satelliteCX(IWorldRow(world).satelliteCX),
      m_satelliteCY(IWorldRow(world).satelliteCY),
      m_satelliteSide(IWorldRow(world).chunkCX * 512 / 8 / std::max(1u, IWorldRow(world).satelliteCX)),
      m_chunkCX(IWorldRow(world).chunkCX),
      m_chunkCY(IWorldRow(world).chunkCY),
      m_chunks(world, m_chunkCX, m_chunkCY, IOwnedTexture{MapTextureFromFile(VIEW_DETAIL_FILE, GR_TEXTURE_FULL_DETAIL)}.h,
               m_env.files),
      m_flags(flags),
      m_frontier(world),
      m_world(world)
{
    if (!m_env.draw)
        m_env.draw = IDrawGroup;
    // Both markers start absent, since the Update at the end already tests marker 1's position.
    for (Marker& m : m_markers)
        m = {{GM_MAP_ABSENT, GM_MAP_ABSENT}, 0, HGrModel()};
    const ConstWorldData& row = IWorldRow(world);
    // The row's far y edge becomes the model's bottom: offsetY 100 and height 1000 give bottom
    // -1000 and top -100.
    m_inner = {(float)row.offsetX, -(float)row.height, (float)row.width, -(float)row.offsetY};
    m_worldBounds = m_inner;
    m_outer = m_inner;

    if (m_flags & GM_MAP_VIEW_FLAG_DRIFT)
        BuildDrift();
    BuildOverlay();
    RebuildFadeBorder();
    BuildParchment(row.tileSize);
    BuildSatellite();
    m_frontier.SetFalloff(VIEW_FRONTIER_FALLOFF[0], VIEW_FRONTIER_FALLOFF[1], VIEW_FRONTIER_FALLOFF[2],
                          VIEW_FRONTIER_FALLOFF[3]);
    m_frontier.SetCellSize(VIEW_FRONTIER_CELL);
    m_frontier.SetAlphaRange(VIEW_FRONTIER_ALPHA[0], VIEW_FRONTIER_ALPHA[1]);
    // Comes after the falloff, cell size and alpha range, so that the models collected here are
    // made with them.
    RebuildFrontier();

    const HGrTexture footprint = MapTextureFromFile(VIEW_FOOTPRINT_FILE, GR_TEXTURE_FULL_DETAIL);
    m_footprintMaterial = MapMaterialCreate(footprint, 7, VIEW_FOOTPRINT_STAGE, VIEW_FOOTPRINT_SORT);
    HandleCloseSafe(footprint);

    // Two markers: the two halves of one texture.
    const HGrTexture texture = MapTextureFromFile(GM_MAP_VIEW_MARKER_FILE, GR_TEXTURE_FULL_DETAIL);
    const HGrMaterial material = MapMaterialCreate(texture, 7, VIEW_MARKER_STAGE, 0);
    HandleCloseSafe(texture);
    // Centred on the origin, so that turning or scaling a marker keeps its middle in place.
    const Rect unit{-0.5f, -0.5f, 0.5f, 0.5f};
    for (Marker& m : m_markers)
    {
        m.model = GrBuildRectModel(&unit, 0, 1, material);
        // A marker whose model failed keeps a null handle, and SetMarkers skips it.
        if (!m.model)
            continue;
        // Hidden until SetMarkers gives the marker a position.
        GrModelSetPartsEnabled(m.model, 0);
        GrModelSetLayer(m.model, VIEW_MARKER_LAYER);
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrModelSetTextureTransform(m.model, 0);
    }
    HandleCloseSafe(material);

    m_groups.push_back(0);
    Update(0);
}

// Closes the handles the view holds directly; the chunk cache and the frontier are members, and
// their own destructors run after this body.
GmMapView::~GmMapView()
{
    for (HGrModel* h : {&m_driftA, &m_driftB, &m_overlay, &m_fadeBorder, &m_parchment, &m_footprints,
                        &m_satellite, &m_markers[0].model, &m_markers[1].model})
        HandleCloseSafe(*h);
    HandleCloseSafe(m_footprintMaterial);
    for (auto it = m_frontierModels.rbegin(); it != m_frontierModels.rend(); ++it)
        HandleCloseSafe(*it);
    for (HGrTexture& t : m_satelliteTextures)
        HandleCloseSafe(t);
}

void GmMapView::Update(float seconds)
{
    // The clock moves first, and the visible range is ensured with the new time before Expire
    // drops chunks by age.
    m_clock += seconds;
    m_chunks.Tick(seconds);
    EnsureVisibleChunks();
    m_chunks.Expire(m_clock);
    if (m_flags & GM_MAP_VIEW_FLAG_DRIFT)
        UpdateDrift();
    if (GmMapPresent(m_markers[1].position))
    {
        float& angle = m_markers[1].angle;
        // One full turn every GM_MAP_MARKER_TURN seconds. A quarter of that time takes the angle
        // from 0 to -pi/2, which wraps to 3/2 pi; a single addition is enough for steps of up to
        // one turn.
        angle -= seconds / GM_MAP_MARKER_TURN * 2 * std::numbers::pi_v<float>;
        if (angle < 0)
            angle += 2 * std::numbers::pi_v<float>;
    }
}

void GmMapView::EnsureVisibleChunks()
{
    // Until the window has given its visible area there is nothing to fill, so the opening's
    // fill (at once, without fade) waits for it.
    if (!m_columns || !m_rows)
        return;
    m_chunks.EnsureVisible(m_firstX, m_firstY, m_columns, m_rows, m_clock);
}

void GmMapView::SetVisibleArea(const GmMapRectF& r)
{
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    // The counts change only with a real change of size, so rounding noise during a pan doesn't
    // make them flicker.
    if (std::fabs(w - m_lastWidth) > 0.01f || std::fabs(h - m_lastHeight) > 0.01f)
    {
        m_lastWidth = w;
        m_lastHeight = h;
        // The extra column covers an area that starts inside a chunk. A width of 2.5 chunks gives
        // 3 + 1 = 4; starting at 0.9 it ends at 3.4 and touches chunks 0 to 3.
        m_columns = (unsigned)std::max(0.0f, std::ceil(w / MAP_CHUNK_SIDE)) + 1;
        m_rows = (unsigned)std::max(0.0f, std::ceil(h / MAP_CHUNK_SIDE)) + 1;
    }
    m_visibleOrigin = {r.x0, r.y0};
    // Floor rather than a cast, which would round toward zero: half a chunk left of the origin has
    // to give -1, not 0.
    m_firstX = (int)std::floor(r.x0 / MAP_CHUNK_SIDE);
    m_firstY = (int)std::floor(r.y0 / MAP_CHUNK_SIDE);
    EnsureVisibleChunks();
}

void GmMapView::SetViewRect(const GmMapRectF& r)
{
    m_view = r;
    const MapModelRect old = m_outer;
    // The outer rect only grows here, to cover every view rect since the last change of bounds. A
    // view starting at y0 = -50 lifts a top of 0 to 50.
    m_outer = {std::min(m_outer.left, r.x0), std::min(m_outer.bottom, -r.y1), std::max(m_outer.right, r.x1),
               std::max(m_outer.top, -r.y0)};
    // The border depends on the outer rect, so a view that stays within it costs no rebuild.
    if ((old.left != m_outer.left || old.bottom != m_outer.bottom || old.right != m_outer.right ||
         old.top != m_outer.top) &&
        m_fadeBorder)
        RebuildFadeBorder();
}

void GmMapView::SetBounds(const GmMapRectF& r)
{
    const MapModelRect inner{r.x0, -r.y1, r.x1, -r.y0};
    if (inner.left == m_inner.left && inner.bottom == m_inner.bottom && inner.right == m_inner.right &&
        inner.top == m_inner.top)
        return;
    m_inner = inner;
    // Drops what SetViewRect had added; the next view rect outside the new bounds grows it again.
    m_outer = inner;
    if (m_fadeBorder)
        RebuildFadeBorder();
}

void GmMapView::SetReferencePoint(Vec2 p)
{
    // A point at 0, 0 counts as not yet set. Marker 0's angle may depend on the player, so markers
    // placed before the first real point are aimed again; later moves leave the angle alone.
    const bool first = m_reference.x == 0 && m_reference.y == 0;
    m_reference = p;
    if (first)
        SetMarkers(m_selection, m_markers[0].position, m_markers[1].position);
}

void GmMapView::SetMarkers(int32_t selection, Vec2 p0, Vec2 p1)
{
    m_selection = selection;
    m_markers[0].position = p0;
    m_markers[0].angle = 0;
    m_markers[1].position = p1;
    // An empty zone has no usable centre, so the angle then stays 0.
    if (GmMapPresent(p0) && m_zone[0] < m_zone[2] && m_zone[1] < m_zone[3])
    {
        // Marker 0 points away from the zone's centre, or away from the player when that way
        // leads back toward the player.
        const Vec2 centre{((float)m_zone[0] + (float)m_zone[2]) / 2, ((float)m_zone[1] + (float)m_zone[3]) / 2};
        const Vec2 t{p0.x - centre.x, p0.y - centre.y};
        const Vec2 d{p0.x - m_reference.x, p0.y - m_reference.y};
        // A negative dot product means the two directions oppose. With the centre at x 0, the
        // marker at 10 and the player at 20, t is 10 and d is -10, so d is taken and the marker
        // points left.
        const Vec2 dir = t.x * d.x + t.y * d.y < 0 ? d : t;
        // The y is negated for the upward model axis: a direction straight up on the map, 0, -1,
        // gives a quarter turn.
        m_markers[0].angle = std::atan2(-dir.y, dir.x);
    }
    for (unsigned i = 0; i < 2; ++i)
    {
        const HGrModel model = m_markers[i].model;
        if (!model)
            continue;
        if (!GmMapPresent(m_markers[i].position))
        {
            GrModelSetPartsEnabled(model, 0);
            continue;
        }
        GrModelSetPartsEnabled(model, 1);
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        // Marker 0 takes the right half of the texture, 0.5 to 1, and marker 1 the left half, 0 to
        // 0.5.
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {i == 0 ? 0.5f : 0.0f, 0, 0});
        GrTransformScaleVector(GR_TRANSFORM_TEXTURE, {0.5f, 1, 1});
        GrModelSetTextureTransform(model, 0);
    }
}

void GmMapView::ClearMarkers()
{
    SetMarkers(-1, {GM_MAP_ABSENT, GM_MAP_ABSENT}, {GM_MAP_ABSENT, GM_MAP_ABSENT});
}

// Stores the corners only. Marker 0 is aimed by them at the next SetMarkers, and UpdateFootprints
// may take its origin from x0 and y1.
void GmMapView::SetZoneRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    m_zone[0] = x0;
    m_zone[1] = y0;
    m_zone[2] = x1;
    m_zone[3] = y1;
}

void GmMapView::SetTransparency(float transparency)
{
    // NaN fails this check too, as its comparisons are false.
    VY_CHECK_VOID(transparency >= 0.0f && transparency <= 1.0f);
    m_transparency = transparency;
}

void GmMapView::SetBlend(float amount)
{
    VY_CHECK_VOID(amount >= 0.0f && amount <= 1.0f);
    m_blend = amount;
}

void GmMapView::OnExploredChanged(const GmMapRectF& r)
{
    // The range is widened by 128 map units, then rounded outward to whole chunks.
    m_chunks.RebuildRange((int)std::floor((r.x0 - 128) / MAP_CHUNK_SIDE), (int)std::floor((r.y0 - 128) / MAP_CHUNK_SIDE),
                          (int)std::ceil((r.x1 + 128) / MAP_CHUNK_SIDE), (int)std::ceil((r.y1 + 128) / MAP_CHUNK_SIDE));
    // Both are divisors below, and zero in a world without satellite tiles.
    if (!m_satelliteSide || !m_satelliteCX)
        return;
    // Map units per satellite pixel. With 32 chunks and 2 tiles of 1024 pixels this is 32 / 2048,
    // or a 64th of a chunk's side.
    const float p = (float)(MAP_CHUNK_SIDE * m_chunkCX) / (float)(m_satelliteSide * m_satelliteCX);
    const float m = GM_MAP_EXPLORED_MARGIN;
    MapExploredUpdateRect(Tiles(), Explored(), (int)std::max(0.0f, std::floor(r.x0 / p - m)),
                          (int)std::max(0.0f, std::floor(r.y0 / p - m)), (int)std::ceil(r.x1 / p + m),
                          (int)std::ceil(r.y1 / p + m));
}

void GmMapView::RebuildFrontier()
{
    for (auto it = m_frontierModels.rbegin(); it != m_frontierModels.rend(); ++it)
        HandleCloseSafe(*it);
    // The handles are closed by now; left in the list, they would be closed a second time by the
    // next rebuild or the destructor.
    m_frontierModels.clear();
    // Without this callback the frontier keeps its control points, and its models are still
    // collected again.
    if (m_env.locations)
    {
        std::vector<MapFrontierLocation> locations;
        m_env.locations(m_world, &locations);
        m_frontier.RefreshControlPoints(locations);
    }
    m_frontier.CollectModels(&m_frontierModels);
}

MapExploredTiles GmMapView::Tiles() const
{
    return {m_satelliteTextures.data(), m_satelliteCX, m_satelliteCY, m_satelliteSide};
}

MapExploredGrid GmMapView::Explored() const
{
    return (m_env.files ? *m_env.files : MapChunkDefaultFiles()).explored();
}

void GmMapView::UpdateFootprints()
{
    if (!m_footprintsShown || !m_env.travelMarks)
        return;
    int width = 0, height = 0;
    const uint16_t* marks = m_env.travelMarks(&width, &height);
    // A coordinate that isn't finite has no cell, and converting NaN to int is undefined.
    if (!marks || width <= 0 || height <= 0 || !std::isfinite(m_reference.x) || !std::isfinite(m_reference.y))
        return;
    const float per = MAP_FOOTPRINT_CELL / 96;
    // Without a mark origin the zone's left edge and largest y serve. Rows count upward from
    // there, hence origin.y minus the player's y below.
    const Vec2 origin = GmMapPresent(m_markOrigin) ? m_markOrigin : Vec2{(float)m_zone[0], (float)m_zone[3]};
    // Held within the grid: in a grid 10 wide, a player 3.5 cells in is in cell 3, and one 12
    // cells in is in cell 9.
    const int cx = (int)std::floor(std::clamp((m_reference.x - origin.x) / per, 0.0f, (float)(width - 1)));
    const int cy = (int)std::floor(std::clamp((origin.y - m_reference.y) / per, 0.0f, (float)(height - 1)));
    // The points are built again only when the player enters another cell. The cell is stored
    // before the build, so a failed one isn't tried again until the next change.
    if (cx == m_footprintCell[0] && cy == m_footprintCell[1])
        return;
    m_footprintCell[0] = cx;
    m_footprintCell[1] = cy;
    std::vector<Vec2> points;
    MapFootprintPoints(marks, (unsigned)width, (unsigned)height, origin, &points);
    // Zeroed first, so a failure below leaves no count for geometry that wasn't made.
    m_footprintCount = 0;
    const HGrGeoset geoset = MapGeoFootprints(points);
    if (!geoset)
        return;
    // The model is created once, with the first geometry, and afterwards only has its geometry
    // replaced.
    if (m_footprints)
        GrModelSetGeometry(m_footprints, 0, geoset);
    else if (m_footprintMaterial)
    {
        m_footprints = GrModelCreate(1, &geoset, &m_footprintMaterial, nullptr, nullptr);
        if (m_footprints)
        {
            GrModelSetLayer(m_footprints, VIEW_FOOTPRINT_LAYER);
            MapModelSetIdentity(m_footprints);
        }
    }
    // Closes this function's own handle, whether the geometry went into an old model, a new one or
    // none.
    HandleClose(geoset);
    if (m_footprints)
        m_footprintCount = (unsigned)points.size();
}
