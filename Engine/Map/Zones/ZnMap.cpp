// The level windows of generated ground cover around the view, in ring buffers.
#include "Engine/Map/Zones/Zones.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/Model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Keeps a window of ground cells around the view for the detail levels, fills it with generated
// props and shifts it as the eye moves. ZnSetView turns the eye into cell coordinates and calls
// ZnMapMoveWindow, which clears the cells that left, advances the ring and fills those that
// entered. A cell's word points at a run of props in pools shared by the levels, and freed runs
// and spare models pass on to later cells. Clearing finds cells through the current ring position,
// so it has to come before a change of origin. Import and placement collection rebuild windows
// through the same clear and fill calls.
constexpr uint32_t ZN_CELL_INDEX_MASK = 0x00FFFFFF;
constexpr unsigned ZN_CELL_SLOT_SHIFT = 24;
// A cell word packs a 24-bit pool index, 5 slot bits and a 3-bit count. Index 16, slots 5 and
// count 3 make 0x65000010. A count of 0 marks an empty cell, so a zeroed word is an empty one.
constexpr unsigned ZN_CELL_COUNT_SHIFT = 29;
constexpr int32_t ZN_LARGE_MOVE = 32;

bool IEmpty(const ZnCellRect& r)
{
    // Rectangles are half-open, so equal edges already mean no cells. Intersecting disjoint
    // rectangles gives crossed edges, which count as empty too.
    return r.x1 <= r.x0 || r.y1 <= r.y0;
}

ZnCellRect IIntersect(const ZnCellRect& a, const ZnCellRect& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

bool IInside(const ZnCellRect& r, int32_t x, int32_t y)
{
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

// Adds the cell's distance from the window origin to the ring position and wraps once. With w 8,
// ringX 6 and originX 10, cell 13 gives 9 and lands in column 1. One wrap is enough only for cells
// less than a window's width from the origin.
uint32_t* ICellWord(ZnLevelGrid* g, int32_t x, int32_t y)
{
    int32_t i = g->ringX + x - g->originX;
    int32_t j = g->ringY + y - g->originY;
    if (i >= (int32_t)g->w)
        i -= (int32_t)g->w;
    else if (i < 0)
        i += (int32_t)g->w;
    if (j >= (int32_t)g->h)
        j -= (int32_t)g->h;
    else if (j < 0)
        j += (int32_t)g->h;
    ASSERT_TEXT(i >= 0 && i < (int32_t)g->w && j >= 0 && j < (int32_t)g->h, "ring slot");
    return &g->cells[(unsigned)i + g->w * (unsigned)j];
}

// Clusters share the ring of level 0 at a quarter of its resolution, so a cluster keeps its slot
// while the window moves. In a grid 16 cells wide, ring column 9 and row 4 give 2 + 4 * 1 = 6.
unsigned IClusterIndex(const ZnLevelGrid* g, int32_t x, int32_t y)
{
    int32_t i = g->ringX + x - g->originX, j = g->ringY + y - g->originY;
    i = (i % (int32_t)g->w + (int32_t)g->w) % (int32_t)g->w;
    j = (j % (int32_t)g->h + (int32_t)g->h) % (int32_t)g->h;
    return (unsigned)(i / 4) + (g->w / 4) * (unsigned)(j / 4);
}

// Spares are keyed by the address of the name object, not its text, with the lit flag in the low
// bit. Equal texts at two addresses have separate spares, and a name must stay where it is while
// spares are kept under it.
uintptr_t ISpareKey(const std::u16string* name, bool lit)
{
    static_assert(alignof(std::u16string) >= 2, "the low bit of the name's address is free");
    return (uintptr_t)name | (lit ? 1u : 0u);
}

int32_t IRound(float v)
{
    return (int32_t)std::lround(v);
}

void IMapInitLevel(ZnMap* map, unsigned level)
{
    ZnLevelGrid& g = map->levels[level];
    const int32_t r = ZnWindowRadius(level, map->detail);
    g.w = g.h = (uint32_t)(2 * r);
    g.cells.assign(g.w * g.h, 0);
    const float c = ZnCellSize(level);
    // The map's edges are rounded to the nearest cell of this level, and ZnMapMoveWindow clips the
    // window to them.
    g.mapCells = {IRound(map->rect.x0 / c), IRound(map->rect.y0 / c), IRound(map->rect.x1 / c),
                  IRound(map->rect.y1 / c)};
    g.active = {};
    g.originX = g.originY = g.ringX = g.ringY = 0;
}

int32_t IWrap(int32_t v, int32_t n)
{
    // The remainder takes the sign of v, so a negative one is lifted into range: -3 with n 8 gives
    // 5.
    v %= n;
    return v < 0 ? v + n : v;
}

// Cells of `outer` outside `inner` (which lies inside it), as up to four strips.
template <typename F>
void IForStrips(const ZnCellRect& outer, const ZnCellRect& inner, F&& f)
{
    // The side strips take the full height and the other two only the inner width, so no cell is
    // visited twice. For an outer 8 by 8 and an inner 4..8 by 4..8 that is 32 + 16 cells, the 48
    // outside.
    if (inner.x0 > outer.x0)
        f(ZnCellRect{outer.x0, outer.y0, inner.x0, outer.y1});
    if (inner.x1 < outer.x1)
        f(ZnCellRect{inner.x1, outer.y0, outer.x1, outer.y1});
    if (inner.y0 > outer.y0)
        f(ZnCellRect{inner.x0, outer.y0, inner.x1, inner.y0});
    if (inner.y1 < outer.y1)
        f(ZnCellRect{inner.x0, inner.y1, inner.x1, outer.y1});
}

} // namespace

void ZnMapInit(Zones* zones, const Rect& rect, uint32_t mapFlags, bool withGrids)
{
    ZnMap* map = &zones->map;
    map->rect = rect;
    map->mapFlags = mapFlags;
    map->detail = ZnGetDetailScale();
    map->occlusionFadeOff = 0;
    map->withGrids = withGrids;
    // ZnBloat sets up its temporary map this way. ZnMapDestroy and ZnCollectPlacements test
    // withGrids before they touch the levels.
    if (!withGrids)
        return;
    for (unsigned l = 0; l < ZONE_LEVEL_COUNT; ++l)
        IMapInitLevel(map, l);
    const ZnLevelGrid& g0 = map->levels[0];
    map->clusters.assign((g0.w / 4) * (g0.h / 4), ZnCluster());
    // The starting eye lies a map's width and height outside the map: a rectangle of 0..1000 both
    // ways puts it at -1000, 2000. A first view from inside the map therefore counts as a move and
    // fills the windows.
    map->eye = {2 * rect.x0 - rect.x1, 2 * rect.y1 - rect.y0, 0};
    map->target = {0, 0, 0};
    map->eyeToTarget = {map->target.x - map->eye.x, map->target.y - map->eye.y, map->target.z - map->eye.z};
    map->viewDistance = std::sqrt(map->eyeToTarget.x * map->eyeToTarget.x + map->eyeToTarget.y * map->eyeToTarget.y +
                                  map->eyeToTarget.z * map->eyeToTarget.z);
    map->viewDir = map->viewDistance > 0 ? Vec3{map->eyeToTarget.x / map->viewDistance,
                                                map->eyeToTarget.y / map->viewDistance,
                                                map->eyeToTarget.z / map->viewDistance}
                                         : Vec3{0, 1, 0};
    map->propsInvalid = 1;
}

// Returns the cell's run inside the pool for its count, or null with zero counts when the cell is
// empty or outside the window. Clearing the cell frees the run for another one, so the pointer is
// good only until the window changes.
const ZnProp* ZnMapGetCellProps(const ZnMap* map, unsigned level, int32_t x, int32_t y, unsigned* count,
                                unsigned* slots)
{
    *count = 0;
    *slots = 0;
    ZnLevelGrid* g = const_cast<ZnLevelGrid*>(&map->levels[level]);
    // Outside the active window the ring slot may belong to another cell, so the bounds are tested
    // before the word is read.
    if (!IInside(g->active, x, y))
        return nullptr;
    const uint32_t word = *ICellWord(g, x, y);
    const unsigned n = word >> ZN_CELL_COUNT_SHIFT;
    ASSERT_TEXT(n <= ZN_SLOTS_PER_CHUNK, "count <= SLOTS_PER_CHUNK");
    if (!n)
        return nullptr;
    *count = n;
    *slots = (word >> ZN_CELL_SLOT_SHIFT) & 0x1F;
    return map->pools[n - 1].Ptr() + (word & ZN_CELL_INDEX_MASK);
}

// Takes a run of exactly count props, a freed one first and new space at the pool's end otherwise.
// The cell must be empty beforehand, because its old word is overwritten without its run being
// freed, and slots must fit in 5 bits.
void ZnMapStoreCell(ZnMap* map, unsigned level, int32_t x, int32_t y, unsigned count, unsigned slots,
                    const ZnProp* props)
{
    ASSERT_TEXT(count >= 1 && count <= ZN_SLOTS_PER_CHUNK, "count");
    TArray<ZnProp>& pool = map->pools[count - 1];
    std::vector<uint32_t>& freeRuns = map->freeRuns[count - 1];
    uint32_t index;
    if (!freeRuns.empty())
    {
        index = freeRuns.back();
        freeRuns.pop_back();
    }
    else
    {
        // The count before the pool grows is the index of the new run's first prop, so it is read
        // first.
        index = pool.Count();
        pool.New(count);
    }
    ASSERT_TEXT(index <= ZN_CELL_INDEX_MASK, "index fits the cell word");
    std::copy(props, props + count, pool.Ptr() + index);
    *ICellWord(&map->levels[level], x, y) =
        index | (uint32_t)slots << ZN_CELL_SLOT_SHIFT | (uint32_t)count << ZN_CELL_COUNT_SHIFT;
}

// Gives up the models and runs of the cells and leaves their words zero. Cells that are already
// empty are passed over, so clearing twice does no harm.
void ZnMapClearRect(Zones* zones, unsigned level, const ZnCellRect& rect)
{
    ZnMap* map = &zones->map;
    ZnLevelGrid* g = &map->levels[level];
    for (int32_t y = rect.y0; y < rect.y1; ++y)
        for (int32_t x = rect.x0; x < rect.x1; ++x)
        {
            uint32_t* word = ICellWord(g, x, y);
            const unsigned n = *word >> ZN_CELL_COUNT_SHIFT;
            if (!n)
                continue;
            const uint32_t index = *word & ZN_CELL_INDEX_MASK;
            ZnProp* props = map->pools[n - 1].Ptr() + index;
            for (unsigned k = 0; k < n; ++k)
                if (props[k].model)
                {
                    // The key is built from the name held by the prop's layer, so the definitions
                    // have to outlive the filled cells.
                    if (map->keepSpares)
                        map->spareModels[ISpareKey(&props[k].layer->names[props[k].fileIndex], props[k].lit)]
                            .push_back(props[k].model);
                    else
                        HandleClose(props[k].model);
                    // The handle now belongs to the spares or is closed, so the freed run must not
                    // go on holding it.
                    props[k].model = HModel();
                }
            map->freeRuns[n - 1].push_back(index);
            *word = 0;
        }
    // The steps start at the rectangle's corner, so a level 0 rectangle should begin on a cluster
    // boundary for each step to meet a different cluster.
    if (level == 0)
        for (int32_t y = rect.y0; y < rect.y1; y += ZN_CLUSTER_CELLS)
            for (int32_t x = rect.x0; x < rect.x1; x += ZN_CLUSTER_CELLS)
            {
                ZnCluster& c = map->clusters[IClusterIndex(g, x, y)];
                if (c.model)
                    HandleClose(c.model);
                c = ZnCluster();
            }
}

void ZnMapFillRect(Zones* zones, unsigned level, const ZnCellRect& rect)
{
    for (int32_t y = rect.y0; y < rect.y1; ++y)
        for (int32_t x = rect.x0; x < rect.x1; ++x)
            ZnPopFillCell(zones, level, x, y);
    // Clusters exist for level 0 only, and they are left out while ZnCollectPlacements uses the
    // windows to gather placements.
    if (level != 0 || zones->set.collect)
        return;
    ZnLevelGrid* g = &zones->map.levels[0];
    for (int32_t y = rect.y0; y < rect.y1; y += ZN_CLUSTER_CELLS)
        for (int32_t x = rect.x0; x < rect.x1; x += ZN_CLUSTER_CELLS)
            ZnClusterBuild(zones, x, y, &zones->map.clusters[IClusterIndex(g, x, y)]);
}

// Hands out the spare put back last for this name and lit state, or creates a model. The position
// is used only for a new model; a spare comes back as it was left, so the caller has to place it.
HModel ZnMapTakeModel(ZnMap* map, const std::u16string* name, bool lit, const Vec3& position)
{
    if (map->keepSpares)
    {
        const auto it = map->spareModels.find(ISpareKey(name, lit));
        // ZnMapCloseSpares empties the lists but leaves their keys, so a key that is found may
        // have no models.
        if (it != map->spareModels.end() && !it->second.empty())
        {
            const HModel model = it->second.back();
            it->second.pop_back();
            return model;
        }
    }
    const uint32_t flags = lit ? (uint32_t)MODEL_FLAG_MTL_VARIANT : 0u;
    const HModel model = ModelCreateFromFile(name->c_str(), position, flags, nullptr);
    ModelSetLayer(model, 8);
    return model;
}

// Ends the sharing of models begun by setting keepSpares and closes those that found no taker.
// Cells cleared after this close their models directly.
void ZnMapCloseSpares(ZnMap* map)
{
    map->keepSpares = false;
    for (auto& [key, models] : map->spareModels)
    {
        for (HModel m : models)
            HandleClose(m);
        models.clear();
    }
}

// Centres the level's window on a cell, clipped to the map. Where old and new windows overlap, the
// shared cells keep their props and only the strips around them are cleared or filled; otherwise
// the window is rebuilt whole.
void ZnMapMoveWindow(Zones* zones, unsigned level, int32_t cx, int32_t cy)
{
    ZnLevelGrid* g = &zones->map.levels[level];
    const int32_t r = (int32_t)g->w / 2;
    ZnCellRect next = IIntersect({cx - r, cy - r, cx + r, cy + r}, g->mapCells);
    if (IEmpty(next))
        next = {};
    const ZnCellRect active = g->active;
    if (next.x0 == active.x0 && next.y0 == active.y0 && next.x1 == active.x1 && next.y1 == active.y1)
        return;
    const ZnCellRect overlap = IIntersect(next, active);
    if (!IEmpty(active) && !IEmpty(next) && !IEmpty(overlap))
    {
        // The strips that leave are cleared while origin and ring still describe the old window.
        IForStrips(active, overlap, [&](const ZnCellRect& s) { ZnMapClearRect(zones, level, s); });
        // Ring and origin advance by the same distance, so a kept cell stays in its slot. With w
        // 8, ringX 6 and an origin going from 10 to 13, ringX becomes 1, the column cell 13
        // already had.
        g->ringX = IWrap(g->ringX + next.x0 - g->originX, (int32_t)g->w);
        g->ringY = IWrap(g->ringY + next.y0 - g->originY, (int32_t)g->h);
        g->originX = next.x0;
        g->originY = next.y0;
        g->active = next;
        IForStrips(next, overlap, [&](const ZnCellRect& s) { ZnMapFillRect(zones, level, s); });
        return;
    }
    if (!IEmpty(active))
        ZnMapClearRect(zones, level, active);
    g->originX = next.x0;
    g->originY = next.y0;
    // The slots of the old window were emptied above, so the ring can start again at 0.
    g->ringX = g->ringY = 0;
    g->active = next;
    if (!IEmpty(next))
        ZnMapFillRect(zones, level, next);
}

void ZnSetView(Zones* zones, const Vec3& eye, const Vec3& target)
{
    ASSERT_TEXT(zones, "zones");
    ZnMap* map = &zones->map;
    // Done once, before the moves below can build clusters.
    if (map->withGrids && !map->clustersPrepared)
    {
        map->clustersPrepared = true;
        ZnClusterPrepareTextures(zones);
    }
    if (eye.x != map->eye.x || eye.y != map->eye.y)
    {
        // The old cell comes from the stored eye, so it is computed before the new eye replaces
        // it.
        const int32_t ox = (int32_t)std::floor(map->eye.x / ZN_LEVEL0_CELL);
        const int32_t oy = (int32_t)std::floor(map->eye.y / ZN_LEVEL0_CELL);
        const int32_t nx = (int32_t)std::floor(eye.x / ZN_LEVEL0_CELL);
        const int32_t ny = (int32_t)std::floor(eye.y / ZN_LEVEL0_CELL);
        map->eye = eye;
        map->propsInvalid = 1;
        // Instances leaving a window hand their models to those entering it.
        map->keepSpares = true;
        if (std::abs(nx - ox) > ZN_LARGE_MOVE || std::abs(ny - oy) > ZN_LARGE_MOVE)
        {
            // Coarse levels go first and level 0 last, the order that import and collection also
            // follow.
            for (unsigned l = ZONE_LEVEL_COUNT - 1; l >= 1; --l)
                ZnMapMoveWindow(zones, l, nx >> l, ny >> l);
            // Level 0 is centred on a multiple of 4 cells, the side of a cluster in IClusterIndex:
            // 13 becomes 12.
            ZnMapMoveWindow(zones, 0, nx & -4, ny & -4);
        }
        else
        {
            // A coarse window moves only when the eye enters another cell of that level. Going
            // from 8 to 9 leaves level 1 at cell 4, and going on to 10 moves it to 5.
            for (unsigned l = ZONE_LEVEL_COUNT - 1; l >= 1; --l)
                if ((nx >> l) != (ox >> l) || (ny >> l) != (oy >> l))
                    ZnMapMoveWindow(zones, l, nx >> l, ny >> l);
            if (nx / 4 != ox / 4 || ny / 4 != oy / 4)
                ZnMapMoveWindow(zones, 0, (nx / 4) * 4, (ny / 4) * 4);
        }
        // Waits until all levels have moved, so that a model freed by one level can serve another.
        ZnMapCloseSpares(map);
    }
    else if (target.x != map->target.x || target.y != map->target.y || target.z != map->target.z)
    {
        map->target = target;
        map->propsInvalid = 1;
    }
    // Init, import and collection set this flag as well, so the next call rebuilds the lists even
    // when the view stands still.
    if (map->propsInvalid)
    {
        map->eyeToTarget = {map->target.x - map->eye.x, map->target.y - map->eye.y, map->target.z - map->eye.z};
        float d2 = map->eyeToTarget.x * map->eyeToTarget.x + map->eyeToTarget.y * map->eyeToTarget.y +
                   map->eyeToTarget.z * map->eyeToTarget.z;
        map->viewDistance = std::sqrt(d2);
        // An eye on its target keeps the last direction.
        if (map->viewDistance > 0)
            map->viewDir = {map->eyeToTarget.x / map->viewDistance, map->eyeToTarget.y / map->viewDistance,
                            map->eyeToTarget.z / map->viewDistance};
        ZnMapBuildVisLists(zones);
        map->propsInvalid = 0;
    }
}

// Refills windows that are already active, since their cells were generated before the imported
// zones were there. Spares are kept meanwhile, so a model whose name and lit state come up again
// is reused.
void ZnMapFinishImport(Zones* zones)
{
    zones->map.keepSpares = true;
    for (unsigned l = ZONE_LEVEL_COUNT; l-- > 0;)
    {
        ZnLevelGrid* g = &zones->map.levels[l];
        const ZnCellRect active = g->active;
        if (IEmpty(active))
            continue;
        ZnMapClearRect(zones, l, active);
        ZnMapFillRect(zones, l, active);
    }
    ZnMapCloseSpares(&zones->map);
    zones->map.propsInvalid = 1;
}

// Borrows the windows from minLevel up to walk the whole map tile by tile, with set->collect
// pointing at the output during the fills. The former windows are put back at the end. Without
// grids it returns at once and leaves the output as it was.
void ZnCollectPlacements(Zones* zones, unsigned minLevel, bool skipZeroRadius, TArray<ZnPlacement>* out)
{
    ASSERT_TEXT(zones, "zones");
    ASSERT_TEXT(out, "placementArray");
    ASSERT_TEXT(minLevel < ZONE_LEVEL_COUNT, "minMipLevel < ZONE_LEVEL_COUNT");
    ZnMap* map = &zones->map;
    ZnSet* set = &zones->set;
    if (!map->withGrids)
        return;
    set->collect = out;
    set->skipZeroRadius = skipZeroRadius;
    ZnCellRect kept[ZONE_LEVEL_COUNT];
    for (unsigned l = ZONE_LEVEL_COUNT; l-- > minLevel;)
    {
        kept[l] = map->levels[l].active;
        if (!IEmpty(kept[l]))
            ZnMapClearRect(zones, l, kept[l]);
        map->levels[l].active = {};
    }
    const ZnLevelGrid& base = map->levels[minLevel];
    // A tile is as large as the window of minLevel. With a width of 32, a map of 0..100 gives
    // tiles at 0, 32, 64 and 96, the last clipped to 4 cells.
    for (int32_t ty = base.mapCells.y0; ty < base.mapCells.y1; ty += (int32_t)base.h)
        for (int32_t tx = base.mapCells.x0; tx < base.mapCells.x1; tx += (int32_t)base.w)
        {
            ZnCellRect rects[ZONE_LEVEL_COUNT];
            rects[minLevel] = IIntersect({tx, ty, tx + (int32_t)base.w, ty + (int32_t)base.h}, base.mapCells);
            for (unsigned l = minLevel + 1; l < ZONE_LEVEL_COUNT; ++l)
            {
                const ZnCellRect& below = rects[l - 1];
                // The coarser rectangle covers the one below it plus one cell on the low sides:
                // 32..64 becomes 15..32.
                rects[l] = IIntersect({(below.x0 >> 1) - 1, (below.y0 >> 1) - 1, (below.x1 + 1) >> 1,
                                       (below.y1 + 1) >> 1},
                                      map->levels[l].mapCells);
            }
            for (unsigned l = ZONE_LEVEL_COUNT; l-- > minLevel;)
            {
                ZnLevelGrid* g = &map->levels[l];
                g->originX = rects[l].x0;
                g->originY = rects[l].y0;
                g->ringX = g->ringY = 0;
                g->active = IEmpty(rects[l]) ? ZnCellRect{} : rects[l];
                ZnMapFillRect(zones, l, g->active);
            }
            for (unsigned l = ZONE_LEVEL_COUNT; l-- > minLevel;)
            {
                // The next tile uses the same slots, so they must be emptied before its origin is
                // set.
                ZnMapClearRect(zones, l, map->levels[l].active);
                map->levels[l].active = {};
            }
        }
    // Reset before the windows are restored; otherwise the refill would still count as collecting
    // and skip the clusters.
    set->collect = nullptr;
    set->placementChunks.clear();
    for (unsigned l = ZONE_LEVEL_COUNT; l-- > minLevel;)
    {
        ZnLevelGrid* g = &map->levels[l];
        g->originX = kept[l].x0;
        g->originY = kept[l].y0;
        g->ringX = g->ringY = 0;
        g->active = kept[l];
        if (!IEmpty(kept[l]))
            ZnMapFillRect(zones, l, kept[l]);
    }
    // The refilled cells may have other runs and models than before, so the visible lists must be
    // rebuilt.
    map->propsInvalid = 1;
}

void ZnMapDestroy(Zones* zones)
{
    ZnMap* map = &zones->map;
    if (map->withGrids)
        for (unsigned l = 0; l < ZONE_LEVEL_COUNT; ++l)
            if (!IEmpty(map->levels[l].active))
                ZnMapClearRect(zones, l, map->levels[l].active);
    for (ZnCluster& c : map->clusters)
        if (c.model)
            HandleClose(c.model);
    map->clusters.clear();
    // Follows the clearing, so models that went to the spares there are closed too.
    ZnMapCloseSpares(map);
    ZnClusterFreeTextures(map);
}
