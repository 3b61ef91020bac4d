// Population: the ground-cover instances of one cell of one level, the same on every run.
#include "Engine/Map/Zones/ZnNoise.h"
#include "Engine/Map/Zones/Zones.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Random.h"
#include "Engine/Map/Terrain/TrnQuery.h"
#include "Engine/Model/Model.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{

// Candidate spots of a cell, as fractions of its size, in slot order.
constexpr Vec2 ZN_PATTERN[ZN_SLOTS_PER_CHUNK] = {{0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};
constexpr float ZN_TWO_PI = 6.2831855f;
// ITerrainTest never reports a layer with a larger radius than this as lit, whatever the light at
// the spot.
constexpr float ZN_LIT_MAX_RADIUS = 76.8f;

// One layer of one zone that reaches the cell being filled. ZnPopFillCell lists them and IPopCell
// serves them in list order, so an earlier entry has first choice of the slots.
struct IZoneLayer
{
    ZnZone* zone;
    const ZnDefLayer* layer;
    // The result of ZnPopCoverage, 1 for partly or 3 for fully covered; layers with 0 are not
    // listed.
    unsigned coverage;
};

// C++ division drops the fraction, so 5 gives 2 and -5 gives -2, where an arithmetic shift would
// give -3.
int32_t IHalfTowardZero(int32_t v)
{
    return v / 2;
}

// Masking keeps the sign bits of a negative coordinate out of the other fields. Level 2 with x 1
// and y 3 gives 0x100000302.
uint64_t IChunkKey(unsigned level, int32_t x, int32_t y)
{
    // Cell coordinates stay far below 2^24 (a map is at most 256 partition cells wide).
    return ((uint64_t)((uint32_t)x & 0xFFFFFF) << 32) | ((uint64_t)((uint32_t)y & 0xFFFFFF) << 8) | level;
}

// Compares squares to spare the root. Circles that just touch do not conflict: clearance 30 with r
// 20 allows a distance of 50 but not 49.
bool IConflictWith(const ZnProp& p, const Vec2& at, float r)
{
    const float dx = p.position.x - at.x, dy = p.position.y - at.y;
    const float reach = p.layer->clearance + r;
    return reach * reach > dx * dx + dy * dy;
}

// Tests a spot against the props of the coarser levels, halving the cell coordinates once per
// level. The coarser cells must already be stored, or their props cannot be found here.
bool IPopConflict(const ZnMap* map, const Vec2& at, float r, unsigned level, int32_t x, int32_t y)
{
    for (unsigned i = level + 1; i < ZONE_LEVEL_COUNT; ++i)
    {
        // The low bits tell which quarter of the coarser cell is meant, so they are read before x
        // and y are halved: 0 is low x and low y, 1 is high x and low y.
        const int q = (x & 1) + 2 * (y & 1);
        x = IHalfTowardZero(x);
        y = IHalfTowardZero(y);
        unsigned count = 0, slots = 0;
        const ZnProp* props = ZnMapGetCellProps(map, i, x, y, &count, &slots);
        for (unsigned k = 0; k < count; ++k)
            if (IConflictWith(props[k], at, r))
                return true;
        const ZnCellRect& cells = map->levels[i].mapCells;
        // Two slots can leave their own cell. Slot 0 starts at 0.6, 0.8 and its offset stays below
        // 0.4, so it can reach 1.2 in y and land in the low-y, high-x quarter of the next cell up.
        // Slot 1 starts at 0.8, 0.2 and does the same in x. Hence the look at the neighbour below
        // or to the left.
        if (q == 1 && y - 1 >= cells.y0)
        {
            const ZnProp* n = ZnMapGetCellProps(map, i, x, y - 1, &count, &slots);
            if ((slots & 1) && count && IConflictWith(n[0], at, r))
                return true;
        }
        else if (q == 0 && x - 1 >= cells.x0)
        {
            const ZnProp* n = ZnMapGetCellProps(map, i, x - 1, y, &count, &slots);
            if ((slots & 2) && count)
            {
                const unsigned which = (slots & 1) && count > 1 ? 1 : 0;
                if (IConflictWith(n[which], at, r))
                    return true;
            }
        }
    }
    return false;
}

// 2 reject, 1 accept on fully lit ground, 0 accept.
unsigned ITerrainTest(Zones* zones, const Vec2& p, float r, float water, uint32_t f, Vec3* normal)
{
    // The low edges of the map belong to it and the high edges do not.
    const Rect& m = zones->map.rect;
    if (p.x < m.x0 || p.y < m.y0 || p.x >= m.x1 || p.y >= m.y1)
        return 2;
    Terrain* terrain = zones->set.terrain;
    // The area under the disc is widened by one tile of 96 towards low y and high x, then cut to
    // the map. Tile rows count down from the top edge, so y is flipped. On a map from 0 to 960,
    // the spot 200, 200 with r 10 gives columns 1 to 3 and rows 7 to 9.
    const float fx0 = std::max(p.x - r, m.x0), fy0 = std::max(p.y - r - 96, m.y0);
    const float fx1 = std::min(p.x + r + 96, m.x1), fy1 = std::min(p.y + r, m.y1);
    MapTileRect tiles = {};
    if (fx1 > fx0 && fy1 > fy0)
        tiles = {(uint32_t)std::floor((fx0 - m.x0) / 96), (uint32_t)std::floor((m.y1 - fy1) / 96),
                 (uint32_t)std::ceil((fx1 - m.x0) / 96), (uint32_t)std::ceil((m.y1 - fy0) / 96)};
    if (terrain)
    {
        const MapTileRect full = TrnQueryFullVertexRect(terrain);
        tiles.x1 = std::min(tiles.x1, full.x1);
        tiles.y1 = std::min(tiles.y1, full.y1);
    }
    // With no tile to look at, the spot is accepted before the water and slope tests, and the
    // normal stays unset.
    if (tiles.x1 <= tiles.x0 || tiles.y1 <= tiles.y0)
        return 0;
    if (terrain)
    {
        for (uint32_t y = tiles.y0; y < tiles.y1; ++y)
            for (uint32_t x = tiles.x0; x < tiles.x1; ++x)
            {
                // One bad tile under the area refuses the spot: bit 0x2 is forbidden unless the
                // file permits it, and a file marked for bit 0x40 needs it on every tile.
                const uint32_t t = TrnMapGetTileValue(terrain, x, y);
                if (((t & 0x2) && !(f & ZN_FILE_TILE_BIT2_OK)) || ((f & ZN_FILE_TILE_BIT40_ONLY) && !(t & 0x40)))
                    return 2;
            }
    }
    if (!(f & ZN_FILE_NO_WATER_TEST))
    {
        MapHeightCursor heights;
        const bool have = terrain && TrnMapHeightCursor(&heights, terrain, tiles);
        for (uint32_t y = 0; y < tiles.y1 - tiles.y0; ++y)
            for (uint32_t x = 0; x < tiles.x1 - tiles.x0; ++x)
            {
                const float h = have ? heights.At(x, y) : 0.0f;
                // Up is negative z, so a larger height value lies deeper. Deep-water files need
                // the ground at least 120 below the water, floating and under-water files need it
                // at or below the surface, and the rest need it at least 16 above. With water at
                // 0, a land file takes -16 and refuses -15.
                if (f & ZN_FILE_DEEP_WATER)
                {
                    if (h < water + 120)
                        return 2;
                }
                else if (f & (ZN_FILE_FLOATS | ZN_FILE_UNDER_WATER))
                {
                    if (h < water)
                        return 2;
                }
                else if (h > water - 16)
                    return 2;
            }
    }
    if (f & (ZN_FILE_FLAT_ONLY | ZN_FILE_CLIFF))
    {
        Vec3 n = {0, 0, -1};
        if (terrain)
            TrnQueryNormalAt(terrain, p, &n);
        *normal = n;
        // The factors are 1.73 and 0.577 squared, so a flat file refuses slopes above about 30
        // degrees and a cliff file those below about 60. A normal of {0.6, 0, -0.8} leans about 37
        // degrees and fails both. The flat test wins when both flags are set.
        const float horizontal = n.x * n.x + n.y * n.y;
        if (f & ZN_FILE_FLAT_ONLY)
        {
            if (n.z * n.z < horizontal * 2.9929001f)
                return 2;
        }
        else if (horizontal * 0.332929f < n.z * n.z)
            return 2;
    }
    return r <= ZN_LIT_MAX_RADIUS && terrain && TrnQueryLightIsMax(terrain, p) ? 1 : 0;
}

// A zero vector comes back as zero instead of dividing by zero; IOrient uses that to notice a
// heading parallel to the normal.
Vec3 INormalise(const Vec3& v)
{
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return len > 0 ? Vec3{v.x / len, v.y / len, v.z / len} : Vec3{0, 0, 0};
}

Vec3 ICross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Sets forward and up of a prop. Without an orientation flag it stands upright and faces the
// heading h.
void IOrient(Terrain* terrain, const Vec2& p, Vec3 n, uint32_t f, float h, ZnProp* prop)
{
    prop->up = {0, 0, -1};
    prop->forward = h == 0 ? Vec3{0, 1, 0} : Vec3{std::cos(h), std::sin(h), 0};
    if (!(f & (ZN_FILE_CLIFF | ZN_FILE_ALIGN_NORMAL | ZN_FILE_ALIGN_PARTLY)))
        return;
    // A zero z means that ITerrainTest left the normal unset, as it does for files that are
    // neither flat-only nor cliff, so it is queried here.
    if (n.z == 0)
    {
        n = {0, 0, -1};
        if (terrain)
            TrnQueryNormalAt(terrain, p, &n);
    }
    if (f & ZN_FILE_CLIFF)
    {
        // A cliff prop stays upright and faces along the level part of the normal. On level ground
        // that part is zero and the random heading stays.
        if (n.x != 0 || n.y != 0)
            prop->forward = INormalise({n.x, n.y, 0});
        return;
    }
    // Partial alignment mixes 35% of the normal with 65% of straight up: {0.6, 0, -0.8} becomes
    // {0.21, 0, -0.93} before normalising, a lean of about 13 degrees instead of 37.
    if (!(f & ZN_FILE_ALIGN_NORMAL))
        n = INormalise({0.35f * n.x, 0.35f * n.y, 0.35f * n.z - 0.65f});
    const Vec3 side = INormalise(ICross(n, {std::cos(h), std::sin(h), 0}));
    if (side.x == 0 && side.y == 0 && side.z == 0)
        return;
    // The frame is stored by component: forward takes the y parts of fw, side and n, and up takes
    // their z parts.
    const Vec3 fw = INormalise(ICross(side, n));
    prop->forward = {fw.y, side.y, n.y};
    prop->up = {fw.z, side.z, n.z};
}

// Offers the free slots of the cell to each layer in turn and stores the accepted props in one go.
// The result repeats because the random numbers are drawn in a fixed order, so adding, dropping or
// moving a draw or a test changes the later slots of that layer.
void IPopCell(Zones* zones, unsigned level, const IZoneLayer* layers, unsigned layerCount, int32_t x, int32_t y,
              const ZnCellRect& rect)
{
    ZnSet* set = &zones->set;
    ZnMap* map = &zones->map;
    const float c = (float)(rect.x1 - rect.x0);
    bool taken[ZN_SLOTS_PER_CHUNK] = {};
    ZnProp props[ZN_SLOTS_PER_CHUNK];
    unsigned count = 0, slotMask = 0;
    const uint64_t key = IChunkKey(level, x, y);
    const bool collecting = set->collect != nullptr;
    // A cell that is filled again while collecting must not add its placements twice.
    const bool recorded = collecting && set->placementChunks.count(key);

    for (unsigned li = 0; li < layerCount; ++li)
    {
        const ZnZone* zone = layers[li].zone;
        // The constness is cast away because the resolved files and fade distances are cached in
        // the shared layer.
        ZnDefLayer* d = const_cast<ZnDefLayer*>(layers[li].layer);
        RandomGen gen;
        // The seed mixes cell, level and zone but not the layer, so each layer of a zone at this
        // level starts the same sequence.
        const uint32_t seed = ((((uint32_t)x << 4 ^ (uint32_t)y) << 8 ^ level) << 12) ^ zone->seed;
        RandomGenSeed(&gen, seed);
        const float r = d->radius;
        // The room to move in a slot of 0.4 cells once the disc's diameter is taken off. With c
        // 100 and r 10 it is 20, so offsets run from 10 to 30 and slot 0 lands between 70 and 90
        // in x.
        const float jitter = 0.4f * c - 2 * r;
        for (unsigned k = 0; k < ZN_SLOTS_PER_CHUNK; ++k)
        {
            if (taken[k])
                continue;
            // Patterns 1 to 3 take their noise from the cell and zone seed alone, so all slots of
            // the cell share one F.
            const int32_t nx = x ^ (int32_t)zone->seed, ny = y ^ (int32_t)zone->seed;
            float F = 1.0f;
            switch (d->pattern)
            {
            case 0:
                F = RandomGenFloat(&gen);
                break;
            case 1:
                F = ZnPopNoise(nx, ny, 0.5f) + ZnPopNoise(nx, ny, 0.125f);
                break;
            case 2:
                F = 2 * ZnPopNoise(nx, ny, 0.5f);
                break;
            case 3:
                F = 2.5f * ZnPopNoise(nx, ny, 0.5f);
                break;
            case 4:
                F = 1.0f;
                break;
            default:
                ASSERT_FAIL("pattern <= 4"); // refused at import
            }
            // Noise above 0.5 in pattern 2, or above 0.4 in pattern 3, pushes F past 1 and leaves
            // the cell bare for this layer.
            if (F > 1)
                continue;
            const float G = RandomGenFloat(&gen);
            // Density times F is the chance of keeping the slot: 0.5 and 0.8 give 0.4, so a G of
            // 0.3 passes and 0.45 does not.
            if (d->density * F < G)
                continue;
            // Pattern 4 draws no offset and uses the far end of the range, which makes a regular
            // grid.
            float ox = jitter + r, oy = jitter + r;
            if (d->pattern != 4)
            {
                ox = RandomGenFloat(&gen) * jitter + r;
                oy = RandomGenFloat(&gen) * jitter + r;
            }
            const Vec2 at = {ZN_PATTERN[k].x * c + (float)rect.x0 + ox, ZN_PATTERN[k].y * c + (float)rect.y0 + oy};
            if (layers[li].coverage != 3 && !ZnBspDiscInside(set, zone, at, r))
                continue;
            if (level < 4 && IPopConflict(map, at, r, level, x, y))
                continue;
            // The weights are running totals and the last file catches the remainder: with 0.2,
            // 0.7 and 1.0, a U of 0.5 picks file 1. ZnPopFillCell passes on no layer without
            // files, so files - 1 cannot wrap.
            const float U = RandomGenFloat(&gen);
            const unsigned files = d->FileCount();
            unsigned file = files - 1;
            for (unsigned i = 0; i < files; ++i)
                if (U <= d->weights[i])
                {
                    file = i;
                    break;
                }
            const uint32_t flags = d->fileFlags[file];
            Vec3 normal = {0, 0, 0};
            // The file is chosen first because its flags steer this test. On refusal no other file
            // is tried, and the slot stays open to later layers.
            const unsigned lit = ITerrainTest(zones, at, r, zone->waterLevel, flags, &normal);
            if (lit == 2)
                continue;
            // Looked up on first use. The pointer holds a texture at level 0 and a model info
            // above it, so readers must check the level before casting.
            if (!d->resolved[file])
            {
                if (level == 0)
                    d->resolved[file] = ZnModelFindTexture(&zones->models, d->names[file].c_str());
                else
                {
                    const ZnModelInfo* info = ZnModelGetInfo(&zones->models, d->names[file].c_str());
                    d->resolved[file] = info;
                    d->fadeDistances[file] = std::min(info->fadeDistance, d->farDistance);
                }
            }

            ZnProp& p = props[count];
            p = ZnProp();
            float z = zone->waterLevel;
            if (!(flags & ZN_FILE_FLOATS))
            {
                z = 0;
                if (set->terrain)
                    TrnQueryAltitude(set->terrain, {at.x, at.y, 0}, &z, nullptr);
            }
            p.position = {at.x, at.y, z};
            p.mipLevel = (uint8_t)level;
            p.fileIndex = (uint8_t)file;
            p.layer = d;
            p.lit = lit == 1;
            // While collecting, no model is taken, but the random draws below still happen, so
            // placements match those of a normal fill.
            if (level >= 1 && !collecting)
                p.model = ZnMapTakeModel(map, &d->names[file], p.lit, p.position);
            const float heading = RandomGenFloat(&gen) * ZN_TWO_PI;
            IOrient(set->terrain, at, normal, flags, heading, &p);
            if (level >= 1)
            {
                if (d->scale != 0)
                {
                    // The factor spans 1 - scale to 1 + scale, or stops at 1 for scale-down files,
                    // and is rounded to steps of 0.004. With scale 0.25 and m 1.3, 1.075 becomes
                    // 1.076.
                    const float m = (flags & ZN_FILE_SCALE_DOWN) ? RandomGenFloat(&gen) : 2 * RandomGenFloat(&gen);
                    p.scale = (float)MathRound(((m - 1) * d->scale + 1) * 250) * 0.004f;
                }
                // Must come before the opacity is turned into the model's alpha.
                ZnMapPropFade(map, &p);
                if (!collecting)
                {
                    ModelSetPositionAndUp(p.model, p.position, p.forward, p.up);
                    ModelSetScale(p.model, p.scale);
                    ModelSetImpostorDistance(p.model, d->fadeDistances[file]);
                    ModelSetAlpha(p.model, MathRoundU(p.opacity * 255));
                }
            }
            else
            {
                const ZnTexture* texture = (const ZnTexture*)d->resolved[file];
                p.texture = texture ? texture->number : 0;
            }
            if (collecting && !recorded && !(flags & ZN_FILE_NO_RECORD))
            {
                const ZnModelInfo* info = level ? (const ZnModelInfo*)d->resolved[file] : nullptr;
                // Level 0 props have radius 0 here, so skipZeroRadius leaves them out of the
                // collection.
                const float radius = info ? p.scale * info->radius : 0;
                if (!(set->skipZeroRadius && radius == 0))
                    set->collect->Add({d->names[file].c_str(), p.position, p.forward, p.up, radius, p.scale});
            }
            taken[k] = true;
            slotMask |= 1u << k;
            ++count;
        }
    }
    // Noted even if the cell ended up empty, so that a later fill does not record it.
    if (collecting && !recorded)
        set->placementChunks.insert(key);
    if (count)
        ZnMapStoreCell(map, level, x, y, count, slotMask, props);
}

} // namespace

// Blends the four nearest entries of a 16 by 16 table that wraps round. With a 5 and s 0.5, u is
// 2.5, halfway between columns 2 and 3; the pattern repeats after 16 / s cells.
float ZnPopNoise(int32_t a, int32_t b, float s)
{
    const float u = (float)a * s, v = (float)b * s;
    const float fi = std::floor(u), fj = std::floor(v);
    const float fu = u - fi, fv = v - fj;
    // Going through a signed integer lets a negative coordinate wrap: -1 & 15 is 15.
    const unsigned i = (unsigned)(int64_t)fi & 15, j = (unsigned)(int64_t)fj & 15;
    const unsigned i1 = (i + 1) & 15, j1 = (j + 1) & 15;
    const float top = ZN_NOISE[j][i] + fu * (ZN_NOISE[j][i1] - ZN_NOISE[j][i]);
    const float bottom = ZN_NOISE[j1][i] + fu * (ZN_NOISE[j1][i1] - ZN_NOISE[j1][i]);
    return top + (bottom - top) * fv;
}

// Returns 0 when the zone misses the cell, 1 when it covers it in part and 3 when in full, read
// from the zone's raster.
unsigned ZnPopCoverage(const ZnSet* set, const ZnZone* zone, unsigned level, int32_t x, int32_t y)
{
    int32_t x0, x1, y0, y1;
    if (level >= 1)
    {
        // A level 1 cell is one raster cell and each level doubles the width: x 2 at level 3 spans
        // raster columns 8 to 11. A level 0 cell is half a raster cell wide.
        const int32_t n = 1 << (level - 1);
        x0 = x * n;
        x1 = x0 + n;
        y0 = y * n;
        y1 = y0 + n;
    }
    else
    {
        x0 = x / 2;
        x1 = x0 + 1;
        y0 = y / 2;
        y1 = y0 + 1;
    }
    const int32_t ix0 = std::max(x0, zone->rx0), ix1 = std::min(x1, zone->rx1);
    const int32_t iy0 = std::max(y0, zone->ry0), iy1 = std::min(y1, zone->ry1);
    if (ix1 <= ix0 || iy1 <= iy0)
        return 0;
    bool full = false;
    for (int32_t j = iy0; j < iy1; ++j)
        for (int32_t i = ix0; i < ix1; ++i)
        {
            const unsigned v = ZnZoneCellValue(set, zone, i, j);
            if (v == 1)
                return 1;
            if (v == 3)
                full = true;
        }
    if (!full)
        return 0;
    // Part of the cell lies beyond the raster, where the zone does not reach, so it is not fully
    // covered.
    if (ix0 != x0 || ix1 != x1 || iy0 != y0 || iy1 != y1)
        return 1;
    return 3;
}

// Finds the zones near the cell through the partition, lists their layers of this level and hands
// them to IPopCell. Without a partition nothing is filled.
void ZnPopFillCell(Zones* zones, unsigned level, int32_t x, int32_t y)
{
    ZnSet* set = &zones->set;
    if (!set->withPartition)
        return;
    const ZnCellRect& cells = zones->map.levels[level].mapCells;
    // A partition cell is 16 level 0 cells wide, or one level 4 cell, and its rows count down from
    // the top. At level 2 with y1 16, y 5 gives 10 >> 2, row 2.
    const int32_t column = (x - cells.x0) >> (4 - level);
    const int32_t row = (cells.y1 - y - 1) >> (4 - level);
    CPartition* partition = &set->partition;
    if (column < 0 || row < 0 || column >= (int32_t)partition->m_dimsX || row >= (int32_t)partition->m_dimsY)
        return;
    PartitionCollectCells(partition, {(unsigned)column, (unsigned)row, (unsigned)column + 1, (unsigned)row + 1});
    set->zoneScratch.SetCount(0);
    PartitionCollectObjects(partition, &set->zoneScratch);
    IZoneLayer layers[64];
    unsigned layerCount = 0;
    for (void* object : set->zoneScratch)
    {
        ZnZone* zone = (ZnZone*)object;
        if (!zone->def)
            continue;
        const unsigned coverage = ZnPopCoverage(set, zone, level, x, y);
        if (!coverage)
            continue;
        // The order of zones and then of layers decides who gets a slot first. Layers past the
        // 64th are dropped.
        for (const ZnDefLayer& l : zone->def->layers)
            // A layer without files has nothing to choose from.
            if (l.level == level && l.FileCount() && layerCount < std::size(layers))
                layers[layerCount++] = {zone, &l, coverage};
    }
    set->zoneScratch.SetCount(0);
    if (!layerCount)
        return;
    const int32_t c = (int32_t)ZnCellSize(level);
    IPopCell(zones, level, layers, layerCount, x, y, {x * c, y * c, x * c + c, y * c + c});
}
