// Map visibility: the height grid around the camera, horizon rays over it, and the bitmaps.
#include "Engine/Map/MapVis.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrCull.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Map/MapLocal.h"
#include "Engine/Map/MapParams.h"
#include "Engine/Map/MapQuery.h"

#include <limits>

namespace
{

constexpr unsigned VIS_ROW_CELLS = 416;          // entries per grid row (the first 400 are cells)
constexpr unsigned VIS_CHUNK_SAMPLES = 32;       // samples per chunk side
constexpr unsigned VIS_CHUNK_CELLS = 16;         // cells per chunk side
constexpr unsigned VIS_CAMERA_CHUNK = 12;        // chunks on each side of the camera's
constexpr unsigned VIS_CACHE_SIDE = 26;
constexpr unsigned VIS_WINDOW_SAMPLES = 800;     // 25 chunks
constexpr float VIS_SAMPLE = 96.0f;
constexpr float VIS_CELL = 192.0f;
constexpr float VIS_DEFAULT_ALLOWANCE = 240.0f;
constexpr float VIS_EYE_MARGIN = 50.0f;
constexpr float VIS_HIDDEN_NEAR = 10.0f;
constexpr unsigned VIS_BORDER_TARGETS = 4 * (MAP_CX - 1);
constexpr float VIS_INF = std::numeric_limits<float>::infinity();
constexpr float VIS_WALL = -3.4028235e38f;

struct VisSlot
{
    MapVisCell cells[VIS_CHUNK_CELLS * VIS_CHUNK_CELLS];
    float minTop;
    uint32_t valid, cx, cy;
};

struct VisState
{
    MapVisCell heights[MAP_CY * VIS_ROW_CELLS];
    VisSlot cache[VIS_CACHE_SIDE * VIS_CACHE_SIDE];
    uint32_t interX0 = 0, interY0 = 0, interX1 = 0, interY1 = 0; // samples
    int32_t originX = 0, originY = 0;
    float worldX = 0, worldY = 0;
    int32_t cullX0 = 0, cullX1 = 0;
    float eyeZ = VIS_INF, minTop = VIS_INF, heightOffset = VIS_DEFAULT_ALLOWANCE;
    uint32_t useVisData = 1;
    uint32_t cameraX = 0, cameraY = 0;
    float thresholdZ = 0, stopZ = 0;
    uint32_t raw[MAP_VIS_TYPES][MAP_CY * MAP_CX_DWORDS];
    GrCullSpan frustumRows[MAP_CY];
    TArray<uint32_t> levels[MAP_VIS_TYPES][MAP_VIS_LEVELS];
    uint16_t pairOr[65536];

    VisState()
    {
        for (auto& type : levels)
            for (unsigned level = 0; level < MAP_VIS_LEVELS; ++level)
            {
                const unsigned rows = MAP_CY >> level;
                const unsigned words = ((MAP_CX >> level) + 31) >> 5;
                ASSERT_TEXT(rows << level == MAP_CX, "cols << level == MAP_CX");
                type[level].SetCountZero(rows * words);
            }
        for (unsigned j = 0; j < 65536; ++j)
        {
            uint16_t v = 0;
            for (unsigned k = 0; k < 8; ++k)
                if (j >> (2 * k) & 3)
                    v |= (uint16_t)(1u << k);
            pairOr[j] = v;
        }
        for (VisSlot& slot : cache)
            slot.valid = 0;
    }
};

VisState& IVis()
{
    static VisState* state = new VisState; // lives for the process: the bitmaps are read at any time
    return *state;
}

// ---- Height grid ------------------------------------------------------------------------------

void IFillSlot(VisState& s, VisSlot* slot, unsigned cx, unsigned cy)
{
    constexpr unsigned SIDE = VIS_CHUNK_SAMPLES + 1;
    float samples[SIDE * SIDE];
    MapHeightCursor cursor;
    const MapTileRect rect = {cx * VIS_CHUNK_SAMPLES, cy * VIS_CHUNK_SAMPLES, cx * VIS_CHUNK_SAMPLES + SIDE,
                              cy * VIS_CHUNK_SAMPLES + SIDE};
    if (MapHeightCursorInit(&cursor, rect) && cursor.columns >= SIDE && cursor.rows >= SIDE)
        for (unsigned r = 0; r < SIDE; ++r)
            for (unsigned c = 0; c < SIDE; ++c)
            {
                const float z = cursor.At(c, r);
                samples[r * SIDE + c] = z < 0.0f ? z : 0.0f;
            }
    else
        for (float& sample : samples)
            sample = 0.0f;
    slot->minTop = VIS_INF;
    for (unsigned j = 0; j < VIS_CHUNK_CELLS; ++j)
        for (unsigned i = 0; i < VIS_CHUNK_CELLS; ++i)
        {
            float lo = VIS_INF, hi = -VIS_INF;
            for (unsigned r = 2 * j; r <= 2 * j + 2; ++r)
                for (unsigned c = 2 * i; c <= 2 * i + 2; ++c)
                {
                    const float z = samples[r * SIDE + c];
                    lo = z < lo ? z : lo;
                    hi = z > hi ? z : hi;
                }
            MapVisCell& cell = slot->cells[j * VIS_CHUNK_CELLS + i];
            cell.top = lo - s.heightOffset;
            cell.bottom = hi;
            slot->minTop = cell.top < slot->minTop ? cell.top : slot->minTop;
        }
}

void IRebuildGrid(VisState& s)
{
    MapData* map = IMapRequire();
    const bool useVisData = s.useVisData && map->visData;
    for (uint32_t cy = s.interY0 / VIS_CHUNK_SAMPLES; cy < s.interY1 / VIS_CHUNK_SAMPLES; ++cy)
        for (uint32_t cx = s.interX0 / VIS_CHUNK_SAMPLES; cx < s.interX1 / VIS_CHUNK_SAMPLES; ++cx)
        {
            VisSlot* slot = &s.cache[cx % VIS_CACHE_SIDE + cy % VIS_CACHE_SIDE * VIS_CACHE_SIDE];
            if (!slot->valid || slot->cx != cx || slot->cy != cy)
            {
                slot->valid = 1;
                slot->cx = cx;
                slot->cy = cy;
                IFillSlot(s, slot, cx, cy);
            }
            if (useVisData)
            {
                MapVisDataApplyHeights(map->visData, cx, cy, slot->cells);
                // The stored heights may stand above the terrain: the window's highest top must
                // count them, or rays would stop short of them.
                for (const MapVisCell& cell : slot->cells)
                    slot->minTop = cell.top < slot->minTop ? cell.top : slot->minTop;
            }
            const int32_t row0 = ((int32_t)(cy * VIS_CHUNK_SAMPLES) - s.originY) / 2;
            const int32_t col0 = ((int32_t)(cx * VIS_CHUNK_SAMPLES) - s.originX) / 2;
            for (unsigned j = 0; j < VIS_CHUNK_CELLS; ++j)
                for (unsigned i = 0; i < VIS_CHUNK_CELLS; ++i)
                    s.heights[(row0 + j) * VIS_ROW_CELLS + col0 + i] = slot->cells[j * VIS_CHUNK_CELLS + i];
            s.minTop = slot->minTop < s.minTop ? slot->minTop : s.minTop;
        }
    // Outside the map: endless walls; the outer ring ends every ray.
    const int32_t cellX0 = ((int32_t)s.interX0 - s.originX) / 2, cellX1 = ((int32_t)s.interX1 - s.originX) / 2;
    const int32_t cellY0 = ((int32_t)s.interY0 - s.originY) / 2, cellY1 = ((int32_t)s.interY1 - s.originY) / 2;
    for (int32_t y = 0; y < (int32_t)MAP_CY; ++y)
        for (int32_t x = 0; x < (int32_t)MAP_CX; ++x)
        {
            MapVisCell& cell = s.heights[y * VIS_ROW_CELLS + x];
            if (y == 0 || y == (int32_t)MAP_CY - 1 || x == 0 || x == (int32_t)MAP_CX - 1)
                cell = {-VIS_INF, -VIS_INF};
            else if (x < cellX0 || x >= cellX1 || y < cellY0 || y >= cellY1)
                cell = {VIS_WALL, VIS_WALL};
        }
}

// ---- Rays -------------------------------------------------------------------------------------

struct VisRay
{
    const MapVisCell* heights;
    uint32_t* raw0;
    uint32_t* raw1;
    float eyeZ, stopZ, thresholdZ;
    float v, s, n;
    bool low;
    float firstHidden;

    // Tests one cell; false when the ray ends there.
    bool Test(int x, int y)
    {
        x = x < 0 ? 0 : x > (int)MAP_CX - 1 ? (int)MAP_CX - 1 : x;
        y = y < 0 ? 0 : y > (int)MAP_CY - 1 ? (int)MAP_CY - 1 : y;
        const MapVisCell cell = heights[y * VIS_ROW_CELLS + x];
        if (!(cell.top < v))
        {
            firstHidden = n < firstHidden ? n : firstHidden;
            return true;
        }
        const unsigned word = y * MAP_CX_DWORDS + (x >> 5);
        const uint32_t bit = 1u << (x & 31);
        raw0[word] |= bit;
        // The height the ray sees here: the ground when it blocks the line, else the line. (The
        // line alone would be infinitely low at the first cell and make every ray low.)
        const bool blocked = cell.bottom < v;
        if ((blocked ? cell.bottom : v) >= thresholdZ)
            low = true;
        if (low)
            raw1[word] |= bit;
        if (blocked)
        {
            v = cell.bottom;
            if (v <= stopZ)
            {
                if (v == VIS_WALL && s > 0)
                    raw1[word] |= bit;
                return false;
            }
            s = (v - eyeZ) / n;
        }
        return true;
    }
};

// One ray between cell corners, its direction's cell offsets fixed at compile time: the cell
// tested after a major step is (x + GX, y + GY), after a minor step (x + HX, y + HY). The minor
// coordinate after k major steps is round(k minor / major), halves up.
template <bool XMajor, int GX, int GY, int HX, int HY>
float ICastRayDirected(VisRay ray, int x, int y, int sx, int sy, int major, int minor)
{
    int error = major;
    for (int k = 0; k < major; ++k)
    {
        if constexpr (XMajor)
            x += sx;
        else
            y += sy;
        ray.v += ray.s;
        ray.n += 1.0f;
        if (ray.v <= ray.stopZ || !ray.Test(x + GX, y + GY))
            break;
        error += 2 * minor;
        if (error >= 2 * major)
        {
            error -= 2 * major;
            if constexpr (XMajor)
                y += sy;
            else
                x += sx;
            if (!ray.Test(x + HX, y + HY))
                break;
        }
    }
    return ray.firstHidden;
}

// One ray between cell corners; answers the first step that found a hidden cell.
float ICastRay(VisState& s, int x0, int y0, int x1, int y1)
{
    const VisRay ray = {s.heights, s.raw[0], s.raw[1], s.eyeZ, s.stopZ, s.thresholdZ, s.eyeZ, VIS_INF, 0, false, VIS_INF};
    const int dx = x1 - x0, dy = y1 - y0;
    const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    // The cell offsets of the major and minor steps by direction.
    if (adx >= ady)
    {
        if (sx > 0 && sy >= 0)
            return ICastRayDirected<true, -1, 0, -1, 0>(ray, x0, y0, sx, sy, adx, ady);
        if (sx <= 0 && sy > 0)
            return ICastRayDirected<true, 0, 0, -1, -1>(ray, x0, y0, sx, sy, adx, ady);
        if (sx < 0 && sy <= 0)
            return ICastRayDirected<true, 0, -1, 0, -1>(ray, x0, y0, sx, sy, adx, ady);
        ASSERT_TEXT(sy < 0, "dirSign.y < 0");
        ASSERT_TEXT(sx >= 0, "dirSign.x >= 0");
        return ICastRayDirected<true, -1, -1, 0, 0>(ray, x0, y0, sx, sy, adx, ady);
    }
    if (sx > 0 && sy >= 0)
        return ICastRayDirected<false, 0, -1, -1, 0>(ray, x0, y0, sx, sy, ady, adx);
    if (sx <= 0 && sy > 0)
        return ICastRayDirected<false, -1, -1, -1, -1>(ray, x0, y0, sx, sy, ady, adx);
    if (sx < 0 && sy <= 0)
        return ICastRayDirected<false, -1, 0, 0, -1>(ray, x0, y0, sx, sy, ady, adx);
    ASSERT_TEXT(sy < 0, "dirSign.y < 0");
    ASSERT_TEXT(sx >= 0, "dirSign.x >= 0");
    return ICastRayDirected<false, 0, 0, 0, 0>(ray, x0, y0, sx, sy, ady, adx);
}

void ICastRays(VisState& s)
{
    MemZero(s.raw, sizeof(s.raw));
    s.stopZ = s.eyeZ < s.minTop - 1.0f ? s.eyeZ : s.minTop - 1.0f;
    const int cx = (int)s.cameraX, cy = (int)s.cameraY;
    int tx = MAP_CX - 1, ty = cy;
    bool nearHidden = false;
    for (unsigned target = 0; target < VIS_BORDER_TARGETS; ++target)
    {
        const int a = tx > cx || (tx == cx && ty < cy) ? 1 : 0;
        const int b = ty < cy || (ty == cy && tx < cx) ? 1 : 0;
        const float hidden = ICastRay(s, cx - b + 1, cy - a + 1, tx + b, ty + a);
        if (hidden < VIS_HIDDEN_NEAR || nearHidden)
            ICastRay(s, cx + b, cy + a, tx - b + 1, ty - a + 1);
        nearHidden = hidden < VIS_HIDDEN_NEAR;
        // The next border cell: up the right edge, left along the last row, down the left edge,
        // right along row 0, up the right edge again.
        if (tx == (int)MAP_CX - 1 && ty < (int)MAP_CY - 1)
            ++ty;
        else if (ty == (int)MAP_CY - 1 && tx > 0)
            --tx;
        else if (tx == 0 && ty > 0)
            --ty;
        else if (ty == 0 && tx < (int)MAP_CX - 1)
            ++tx;
        else
            ASSERT_TEXT(ty == (int)MAP_CY - 1, "occluder.y == MAP_CY - 1");
    }
}

// ---- Levels -----------------------------------------------------------------------------------

void IBuildLevel0(VisState& s, unsigned type)
{
    uint32_t* out = s.levels[type][0].Ptr();
    const uint32_t* raw = s.raw[type];
    for (unsigned y = 0; y < MAP_CY; ++y, out += MAP_CX_DWORDS, raw += MAP_CX_DWORDS)
    {
        const GrCullSpan& span = s.frustumRows[MAP_CY - 1 - y];
        const int start = span.x0 - s.cullX0 > 0 ? span.x0 - s.cullX0 : 0;
        const int end = span.x1 > s.cullX1 ? (int)VIS_ROW_CELLS : span.x1 - s.cullX0;
        for (unsigned w = 0; w < MAP_CX_DWORDS; ++w)
        {
            const int lo = (int)w * 32, hi = lo + 32;
            uint32_t mask = 0;
            if (start < hi && end > lo && start < end)
            {
                const int a = start > lo ? start - lo : 0;
                const int b = end < hi ? end - lo : 32;
                mask = (b >= 32 ? 0xFFFFFFFFu : (1u << b) - 1) & ~((1u << a) - 1);
            }
            out[w] = raw[w] & mask;
        }
    }
}

void IBuildLevel(VisState& s, unsigned type, unsigned level)
{
    const unsigned w = ((MAP_CX >> (level - 1)) + 31) >> 5;
    const unsigned outWords = ((MAP_CX >> level) + 31) >> 5;
    const uint32_t* src = s.levels[type][level - 1].Ptr();
    uint32_t* target = s.levels[type][level].Ptr();
    for (unsigned r = 0; r < (MAP_CY >> level); ++r)
    {
        const uint32_t* a = src + 2 * r * w;
        const uint32_t* b = a + w;
        uint16_t* units = (uint16_t*)target;
        for (unsigned j = 0; j < w; ++j)
            units[j] = (uint16_t)((s.pairOr[b[j] >> 16] | s.pairOr[a[j] >> 16]) << 8 | s.pairOr[b[j] & 0xFFFF] |
                                  s.pairOr[a[j] & 0xFFFF]);
        if (w & 1)
            units[w] = 0;
        target += outWords;
    }
    ASSERT_TEXT(target == s.levels[type][level].end(), "target == (word *)s_level[visType][level].Term()");
}

} // namespace

void MapVisReset()
{
    VisState& s = IVis();
    for (VisSlot& slot : s.cache)
        slot.valid = 0;
    s.eyeZ = VIS_INF;
    s.minTop = VIS_INF;
    s.heightOffset = VIS_DEFAULT_ALLOWANCE;
}

void MapVisToggleVisData()
{
    IVis().useVisData ^= 1;
    MapVisReset();
}

void MapVisSetAllVisible()
{
    for (auto& type : IVis().levels)
        for (TArray<uint32_t>& level : type)
            level.Fill(0xFFFFFFFF);
}

void MapVisSetHeightOffset(float offset)
{
    IVis().heightOffset = offset;
}

const uint32_t* MapVisGetLevel(unsigned visType, unsigned level, const uint32_t** end)
{
    ASSERT(visType < MAP_VIS_TYPES && level < MAP_VIS_LEVELS);
    const TArray<uint32_t>& words = IVis().levels[visType][level];
    if (end)
        *end = words.end();
    return words.Ptr();
}

const uint32_t* MapVisGetRaw(unsigned visType)
{
    ASSERT(visType < MAP_VIS_TYPES);
    return IVis().raw[visType];
}

const float* MapVisGetCellHeights()
{
    return &IVis().heights[0].top;
}

MapVisWindow MapVisGetWindow()
{
    const VisState& s = IVis();
    return {s.originX, s.originY, s.worldX, s.worldY, s.cameraX, s.cameraY, s.thresholdZ};
}

void MapVisUpdate(float camX, float camY, float camZ, float thresholdZ, uint32_t* changed, uint32_t* waterSeen)
{
    VisState& s = IVis();
    Rect rect;
    MapGetRect(&rect);
    camX = camX < rect.x0 ? rect.x0 : camX > rect.x1 ? rect.x1 : camX;
    camY = camY < rect.y0 ? rect.y0 : camY > rect.y1 ? rect.y1 : camY;
    const unsigned colS = MathFloorU((camX - rect.x0) / VIS_SAMPLE);
    const unsigned rowS = MathFloorU((rect.y1 - camY) / VIS_SAMPLE);

    const int32_t originX = (int32_t)(((int)(colS >> 5) - (int)VIS_CAMERA_CHUNK) * (int)VIS_CHUNK_SAMPLES);
    const int32_t originY = (int32_t)(((int)(rowS >> 5) - (int)VIS_CAMERA_CHUNK) * (int)VIS_CHUNK_SAMPLES);
    const uint32_t samplesX = MathRoundU((rect.x1 - rect.x0) / VIS_SAMPLE);
    const uint32_t samplesY = MathRoundU((rect.y1 - rect.y0) / VIS_SAMPLE);
    *changed = 0;
    if (originX != s.originX || originY != s.originY || s.minTop == VIS_INF)
    {
        s.originX = originX;
        s.originY = originY;
        s.worldX = rect.x0 + (float)originX * VIS_SAMPLE;
        s.worldY = rect.y1 - (float)originY * VIS_SAMPLE;
        s.interX0 = originX > 0 ? (uint32_t)originX : 0;
        s.interY0 = originY > 0 ? (uint32_t)originY : 0;
        s.interX1 = samplesX < (uint32_t)(originX + (int32_t)VIS_WINDOW_SAMPLES)
                        ? samplesX
                        : (uint32_t)(originX + (int32_t)VIS_WINDOW_SAMPLES);
        s.interY1 = samplesY < (uint32_t)(originY + (int32_t)VIS_WINDOW_SAMPLES)
                        ? samplesY
                        : (uint32_t)(originY + (int32_t)VIS_WINDOW_SAMPLES);
        s.minTop = VIS_INF;
        *changed = 1;
        IRebuildGrid(s);
        s.eyeZ = VIS_INF;
    }

    uint32_t cellX = (uint32_t)((int32_t)colS - originX) >> 1;
    uint32_t cellY = (uint32_t)((int32_t)rowS - originY) >> 1;
    cellX = cellX < 1 ? 1 : cellX > MAP_CX - 2 ? MAP_CX - 2 : cellX;
    cellY = cellY < 1 ? 1 : cellY > MAP_CY - 2 ? MAP_CY - 2 : cellY;
    ASSERT_TEXT(cellX >= VIS_CAMERA_CHUNK * VIS_CHUNK_CELLS, "cameraBlock.x >= CAMERA_CHUNK_X * BLOCKS_PER_CHUNK_X");
    ASSERT_TEXT(cellX < (VIS_CAMERA_CHUNK + 1) * VIS_CHUNK_CELLS,
                "cameraBlock.x < (CAMERA_CHUNK_X + 1) * BLOCKS_PER_CHUNK_X");
    ASSERT_TEXT(cellY >= VIS_CAMERA_CHUNK * VIS_CHUNK_CELLS, "cameraBlock.y >= CAMERA_CHUNK_Y * BLOCKS_PER_CHUNK_Y");
    ASSERT_TEXT(cellY < (VIS_CAMERA_CHUNK + 1) * VIS_CHUNK_CELLS,
                "cameraBlock.y < (CAMERA_CHUNK_Y + 1) * BLOCKS_PER_CHUNK_Y");
    if (cellX != s.cameraX || cellY != s.cameraY || s.eyeZ > camZ || thresholdZ != s.thresholdZ)
    {
        s.cameraX = cellX;
        s.cameraY = cellY;
        s.thresholdZ = thresholdZ;
        s.eyeZ = camZ - VIS_EYE_MARGIN;
        *changed = 1;
        ICastRays(s);
    }

    s.cullX0 = MathRound(s.worldX / VIS_CELL);
    s.cullX1 = s.cullX0 + (int32_t)MAP_CX;
    const int32_t lineTop = MathRound(s.worldY / VIS_CELL);
    if (GrDeviceExists())
        GrCullGrid({VIS_CELL, VIS_CELL}, {lineTop - (int32_t)MAP_CY, lineTop}, s.frustumRows, nullptr);
    else
        for (GrCullSpan& span : s.frustumRows)
            span = {s.cullX0, s.cullX1 + 1}; // no view to cull by: the whole window

    for (unsigned type = 0; type < MAP_VIS_TYPES; ++type)
    {
        IBuildLevel0(s, type);
        for (unsigned level = 1; level < MAP_VIS_LEVELS; ++level)
            IBuildLevel(s, type, level);
    }
    *waterSeen = 0;
    for (uint32_t word : s.levels[1][MAP_VIS_LEVELS - 1])
        *waterSeen |= word != 0;
}
