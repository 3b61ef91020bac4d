// The shore's grid window around the eye, the per-frame wave animation, the strip colour and
// the visible models.
#include "Engine/Map/Shore/Shr.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/MapVis.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double SHR_PI = 3.14159265358979323846;
constexpr float SHR_VIS_TILE = 96;   // units of a terrain tile
constexpr int SHR_VIS_CENTRE = 12;   // the eye's chunk in the 25 x 25 visibility window
constexpr int SHR_VIS_SIDE = 25;
constexpr unsigned SHR_VIS_CELL_LEVEL = 4; // one bit per 3072-unit cell

bool IShrRectEmpty(const ShrCellRect& r)
{
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

bool IShrRectHas(const ShrCellRect& r, int32_t x, int32_t y)
{
    return r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1;
}

bool IShrSameRect(const ShrCellRect& a, const ShrCellRect& b)
{
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// Rounds down rather than toward zero, so positions left of or below the origin get negative
// cells: 7000 units past it is cell 2, 100 units before it is cell -1, not 0.
int32_t IShrCellOf(float value, float origin)
{
    return (int32_t)std::floor((value - origin) / SHR_CELL_SIZE);
}

// Turns map cell coordinates into a slot relative to `origin`, so the answer depends on where the
// window's corner lies now. IShrRecentre must finish with the old slots before it moves the
// origin.
ShrCell* IShrSlot(ShrGrid* grid, int32_t cx, int32_t cy)
{
    const int32_t ox = cx - grid->origin[0], oy = cy - grid->origin[1];
    ASSERT_TEXT(ox >= 0 && (unsigned)ox < SHR_GRID_DIM, "offset.x < m_gridDims.x");
    ASSERT_TEXT(oy >= 0 && (unsigned)oy < SHR_GRID_DIM, "offset.y < m_gridDims.y");
    return &grid->m_grid[(unsigned)oy * SHR_GRID_DIM + (unsigned)ox];
}

// Builds one cell from the chains whose bounds overlap its rectangle. The slot is looked up
// through the grid's origin, which must already be that of the new window.
void IShrBuildCell(Shore* shore, int32_t cx, int32_t cy)
{
    ShrMap* map = &shore->map;
    const Rect r = {map->mapRect.x0 + SHR_CELL_SIZE * (float)cx, map->mapRect.y0 + SHR_CELL_SIZE * (float)cy,
                    map->mapRect.x0 + SHR_CELL_SIZE * (float)(cx + 1),
                    map->mapRect.y0 + SHR_CELL_SIZE * (float)(cy + 1)};
    // The list is kept in the map only to reuse its storage; nothing in it outlives this call.
    map->scratch.Clear();
    for (ShrChain* chain : shore->chains)
    {
        const Rect& b = chain->bounds;
        if (std::max(b.x0, r.x0) < std::min(b.x1, r.x1) && std::max(b.y0, r.y0) < std::min(b.y1, r.y1))
            map->scratch.Add(chain);
    }
    ShrCellBuild(IShrSlot(&map->grid, cx, cy), map, r, map->scratch);
}

// Slides the window in a fixed order: free the cells that leave, lift the kept ones out, set the
// new origin, then build the cells that enter. Freeing and lifting address slots by the old
// origin, building by the new one.
void IShrRecentre(Shore* shore, int32_t cx, int32_t cy)
{
    ShrGrid* grid = &shore->map.grid;
    const ShrCellRect old = grid->active;
    // The upper edges are exclusive, so an eye in cell 20 gets cells 15 to 24: five before it, its
    // own and four after. Near the map's border the window is cut to `bounds` and becomes smaller.
    ShrCellRect next = {std::max(cx - SHR_WINDOW_REACH, grid->bounds.x0), std::max(cy - SHR_WINDOW_REACH, grid->bounds.y0),
                        std::min(cx + SHR_WINDOW_REACH, grid->bounds.x1), std::min(cy + SHR_WINDOW_REACH, grid->bounds.y1)};
    if (IShrRectEmpty(next))
        next = {0, 0, 0, 0};
    // Near the border the eye can change cells while the clipped window stays the same; nothing is
    // rebuilt then.
    if (IShrSameRect(next, old))
        return;

    const ShrCellRect keep = {std::max(old.x0, next.x0), std::max(old.y0, next.y0), std::min(old.x1, next.x1),
                              std::min(old.y1, next.y1)};
    // Without a common part, as on the first update or after a long jump, every old cell is freed
    // and every new one is built.
    const bool overlap = !IShrRectEmpty(old) && !IShrRectEmpty(next) && !IShrRectEmpty(keep);
    for (int32_t y = old.y0; y < old.y1; ++y)
        for (int32_t x = old.x0; x < old.x1; ++x)
            if (!overlap || !IShrRectHas(keep, x, y))
                ShrCellFree(IShrSlot(grid, x, y));

    // Kept cells move to their slots under the new corner; the others start empty.
    ShrCell moved[SHR_GRID_DIM * SHR_GRID_DIM];
    if (overlap)
        for (int32_t y = keep.y0; y < keep.y1; ++y)
            for (int32_t x = keep.x0; x < keep.x1; ++x)
            {
                ShrCell* from = IShrSlot(grid, x, y);
                // The handles and the periods pointer change owner by plain copy; the source is
                // emptied so that two slots never hold the same models.
                moved[(unsigned)(y - next.y0) * SHR_GRID_DIM + (unsigned)(x - next.x0)] = *from;
                *from = ShrCell();
            }
    for (unsigned i = 0; i < SHR_GRID_DIM * SHR_GRID_DIM; ++i)
        grid->m_grid[i] = moved[i];
    grid->origin[0] = next.x0;
    grid->origin[1] = next.y0;

    for (int32_t y = next.y0; y < next.y1; ++y)
        for (int32_t x = next.x0; x < next.x1; ++x)
            if (!overlap || !IShrRectHas(keep, x, y))
                IShrBuildCell(shore, x, y);
    grid->active = next;
}

void IShrMapUpdate(Shore* shore, const Vec3& eye)
{
    ShrMap* map = &shore->map;
    const Rect& m = map->mapRect;
    // The eye is held at the map's edge, so movement outside the map does not change the cell it
    // is taken to be in.
    const float x = std::clamp(eye.x, m.x0, m.x1), y = std::clamp(eye.y, m.y0, m.y1);
    if (x == map->eye.x && y == map->eye.y)
        return;
    // The old cell is worked out before `eye` is overwritten; comparing the two cells is what
    // limits a rebuild to cell crossings.
    const int32_t oldX = IShrCellOf(map->eye.x, m.x0), oldY = IShrCellOf(map->eye.y, m.y0);
    map->eye = {x, y, eye.z};
    const int32_t newX = IShrCellOf(x, m.x0), newY = IShrCellOf(y, m.y0);
    if (newX != oldX || newY != oldY)
        IShrRecentre(shore, newX, newY);
}

// Sets the texture offset and colour of one strip for a phase in 0..1. In the first half alpha
// rises from 0.5 to 0.9, most of it near the end because of the eighth power, and the offset goes
// from -1 to 0.0625. In the second half alpha falls to 0 and the offset returns to about -0.25.
// Both halves meet at phase 0.5 with alpha 0.9 and offset 0.0625, so there is no jump there.
void IShrWave(HGrModel model, unsigned part, double phase, float shift, const uint8_t color[3])
{
    if (!model)
        return;
    double alpha, w;
    if (phase < 0.5)
    {
        alpha = std::pow(2 * phase, 8) * 0.4 + 0.5;
        w = std::sin(phase * SHR_PI);
    }
    else
    {
        const double d = (phase - 0.5) * SHR_PI;
        alpha = std::cos(d) * 0.9;
        w = std::cos(d / 2);
    }
    const float vOffset = (float)(w * 1.0625 - 1.0);
    const uint32_t alphaByte = MathFloorU(std::clamp((float)(alpha * 255), 0.0f, 255.0f));
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, {shift, vOffset, 0});
    GrModelSetTextureTransform(model, part);
    // Packed as alpha, red, green, blue from the top byte down, while `color` is stored blue
    // first. Alpha 0.9 becomes byte 229.
    GrModelSetPartColor(model, part,
                        alphaByte << 24 | (uint32_t)color[2] << 16 | (uint32_t)color[1] << 8 | color[0]);
}

// Advances the clock and updates each slot that has a model, whether or not ShrGetModels will
// report it as seen.
void IShrAnimate(ShrMap* map, float dt, float waterLevel)
{
    map->time += dt;
    for (ShrCell& cell : map->grid.m_grid)
    {
        if (!cell.modelA && !cell.modelB)
            continue;
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        // Strips follow the water down but not up: a level of -3 lowers them by 3, a level of 5
        // leaves them at 0.
        GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, std::min(waterLevel, 0.0f)});
        if (cell.modelA)
            GrModelSetTransform(cell.modelA, 0);
        if (cell.modelB)
            GrModelSetTransform(cell.modelB, 0);
        for (unsigned i = 0; i < cell.stripCount; ++i)
        {
            const double p = cell.periods[i];
            // With a period of 4 seconds at time 5, copy A is at phase 0.25 and copy B, half a
            // period ahead, at 0.75. A period of 0 marks a still strip: both copies stay at phase
            // 0.5, where alpha is highest.
            const double phaseA = p != 0 ? std::fmod(map->time / p, 1.0) : 0.5;
            const double phaseB = p != 0 ? std::fmod((map->time + 0.5 * p) / p, 1.0) : 0.5;
            IShrWave(cell.modelA, i, phaseA, 0.0f, map->stripColor);
            IShrWave(cell.modelB, i, phaseB, -0.65f, map->stripColor);
        }
    }
}

} // namespace

void ShrUpdate(Shore* shore, float dt, float waterLevel, const Vec3& eye)
{
    ASSERT_TEXT(shore, "shore");
    // The window moves first, so that cells built in this call also get their water height,
    // offsets and colour in the same frame.
    IShrMapUpdate(shore, eye);
    IShrAnimate(&shore->map, dt, waterLevel);
}

void ShrSetLight(Shore* shore, const Vec3& lightDir, const uint8_t diffuse[3], float diffuseIntensity,
                 const uint8_t ambient[3], float ambientIntensity)
{
    ASSERT_TEXT(shore, "shore");
    shore->map.lightDir = lightDir;
    const float e = lightDir.z;
    for (unsigned k = 0; k < 3; ++k)
    {
        // With z 0.5, diffuse 200 at intensity 1 and ambient 60 at intensity 0.5, the channel
        // comes to about 130. The strips take the new colour at the next ShrUpdate.
        const float value =
            255 * (e * diffuse[k] * diffuseIntensity / 255 + ambient[k] * ambientIntensity / 255);
        // A sun below the horizon gives a negative sum: that is black, not a wrapped byte. NaN
        // (from a broken direction) is black too.
        shore->map.stripColor[k] = (uint8_t)std::min(MathFloorU(value > 0 ? value : 0.0f), 255u);
    }
}

unsigned ShrGetModels(Shore* shore, TArray<HGrModel>* out)
{
    ASSERT_TEXT(shore, "shore");
    ShrMap* map = &shore->map;
    const int32_t tileX = (int32_t)std::floor((map->eye.x - map->mapRect.x0) / SHR_VIS_TILE);
    const int32_t tileY = (int32_t)std::floor((map->mapRect.y1 - map->eye.y) / SHR_VIS_TILE);
    // A cell is 32 tiles wide (32 x 96 = 3072), hence the shift by 5. An eye 10000 units from the
    // left edge is on tile 104, in chunk 3.
    const int32_t chunkX = tileX >> 5, chunkY = tileY >> 5;
    map->visible.Clear();
    const uint32_t* rows = MapVisGetLevel(0, SHR_VIS_CELL_LEVEL, nullptr);
    const ShrCellRect& a = map->grid.active;
    // A null level gives no models at all, since the loop is not entered.
    for (int32_t cy = a.y1 - 1; rows && cy >= a.y0; --cy)
    {
        // Visibility rows count down from the map's top edge while cells count up from the bottom,
        // so y is mirrored: of 20 rows, cell row 17 is row 2 from the top. The eye's own chunk
        // lands on row and bit 12.
        const int32_t row = (map->grid.bounds.y1 - 1 - cy) - chunkY + SHR_VIS_CENTRE;
        if (row < 0 || row >= SHR_VIS_SIDE)
            continue;
        for (int32_t cx = a.x0; cx < a.x1; ++cx)
        {
            const int32_t bit = cx - chunkX + SHR_VIS_CENTRE;
            if (bit < 0 || bit >= SHR_VIS_SIDE || !(rows[row] >> bit & 1u))
                continue;
            const ShrCell* cell = IShrSlot(&map->grid, cx, cy);
            if (cell->modelA)
                map->visible.Add(cell->modelA);
            if (cell->modelB)
                map->visible.Add(cell->modelB);
        }
    }
    // The handles are borrowed: a later ShrUpdate that slides the window closes those of the cells
    // it drops.
    out->Append(map->visible.Ptr(), map->visible.Count());
    return map->visible.Count();
}

const ShrCell* ShrGetCell(const Shore* shore, int32_t cx, int32_t cy)
{
    const ShrGrid& g = shore->map.grid;
    if (!IShrRectHas(g.active, cx, cy))
        return nullptr;
    return &g.m_grid[(unsigned)(cy - g.origin[1]) * SHR_GRID_DIM + (unsigned)(cx - g.origin[0])];
}
