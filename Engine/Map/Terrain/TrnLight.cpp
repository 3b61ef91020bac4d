// Baked light: the shade byte of each sample, the shadow stage and the light stages of the texture
// task (light passes into the intensity buffer, then the DXT5 light map chain).
#include "Engine/Map/Terrain/TrnLocal.h"

#include "Engine/Map/Terrain/TrnDxt.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrImage.h"

#include <cmath>

namespace
{

// Bakes sunlight for the terrain in two parts. A shade byte is computed for each sample from its
// height, its four neighbours and the sun direction, either into a live terrain's grid or into a
// tile-ordered byte array during data expansion. For a chunk's texture, the shadow stage decodes
// the shadow bits, then the light stage blends shade and shadow into the shared intensity buffer
// and packs that into a DXT5 chain. The stages pay from a budget of units and return false,
// changing no progress, when it is too small, so the same call can be repeated later.
const int64_t s_lightPassCost[TRN_TEXTURE_LEVELS] = {1500, 1300, 210, 125};
const int64_t s_lightPackCost[TRN_TEXTURE_LEVELS] = {1000, 601, 151, 38};
// Passes times the rows below cover the 32 cell rows: level 0 takes two passes of 16, the others
// one of 32.
const unsigned s_lightPasses[TRN_TEXTURE_LEVELS] = {2, 1, 1, 1};
const unsigned s_lightRows[TRN_TEXTURE_LEVELS] = {16, 32, 32, 32};
constexpr int64_t SHADOW_COST = 300;
// A value of task->work beyond any pass number, meaning that the passes are done and packing is
// due.
constexpr uint32_t LIGHT_PACKING = 0x10000;

Vec3 ITriNormal(Vec3 a, Vec3 b, Vec3 c)
{
    // Oriented so that level ground gives (0, 0, 1): the light direction's z then lights it.
    const Vec3 u = {b.x - a.x, b.y - a.y, b.z - a.z}, v = {c.x - a.x, c.y - a.y, c.z - a.z};
    Vec3 n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    // Makes the corner order irrelevant: a normal that points down is turned up.
    if (n.z < 0)
        n = {-n.x, -n.y, -n.z};
    // Never zero for the triangles of IShadeFrom: seen from above they are right triangles with
    // legs of TRN_XY_DIST, so n.z is not 0.
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    return {n.x / len, n.y / len, n.z / len};
}

uint8_t IShadeFrom(float h, float west, float north, float east, float south, Vec3 lightDir)
{
    // World axes: west is -x, north +y (the previous sample row).
    const Vec3 p = {0, 0, h};
    const Vec3 w = {-TRN_XY_DIST, 0, west}, n = {0, TRN_XY_DIST, north}, e = {TRN_XY_DIST, 0, east},
               s = {0, -TRN_XY_DIST, south};
    // Four triangles fan out around the sample. Their unit normals are summed with equal weight,
    // so a steep triangle counts no more than a level one.
    const Vec3 t[4] = {ITriNormal(p, w, n), ITriNormal(p, n, e), ITriNormal(p, e, s), ITriNormal(p, s, w)};
    Vec3 sum = {0, 0, 0};
    for (const Vec3& v : t)
        sum = {sum.x + v.x, sum.y + v.y, sum.z + v.z};
    const float len = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
    // The light direction and the normal share the samples' frame (x east, z the height axis), so
    // the dot product takes both components as they are.
    float d = (sum.x * lightDir.x + sum.z * lightDir.z) / len;
    d = d < 0 ? 0 : d > 1 ? 1 : d;
    const float dark = 1 - d;
    // The fourth power brightens middle values: d = 0.5 gives 1 - 0.0625 = 0.9375, stored as 239.
    const float shade = 1 - dark * dark * dark * dark;
    return (uint8_t)MathRoundU(shade * 255);
}

// The shadow bit of sub-texel (sx, sy) of the bordered 272 x 272 area.
inline unsigned IShadowBit(const uint8_t* area, int sx, int sy)
{
    // The highest bit of a byte is the leftmost sub-texel: sx = 10 is byte 1, shifted right by 5.
    // Coordinates must not be negative, as they are cast to unsigned.
    return area[(unsigned)sy * TRN_SHADOW_ROW_BYTES + ((unsigned)sx >> 3)] >> (7 - ((unsigned)sx & 7)) & 1;
}

// The intensity texels of chunk cell (c, r) at a level from its corner shades and shadow bits.
void ICellKernel(unsigned level, const uint8_t* area, unsigned c, unsigned r, const unsigned shade[4], uint8_t* out,
                 unsigned stride)
{
    // The area has a border of 8 sub-texels on each side (8 + 256 + 8 = 272), hence the + 1.
    const int bx = (int)(c + 1) * 8, by = (int)(r + 1) * 8; // the cell's first sub-texel in the area
    const unsigned tl = shade[0], tr = shade[1], bl = shade[2], br = shade[3];
    switch (level)
    {
    case 3:
    {
        // One texel stands for the whole cell and takes the top left shade only. With 16 of the 64
        // bits set and a shade of 200 it is 48 x 200 / 64 = 150.
        unsigned m = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                m += IShadowBit(area, bx + x, by + y);
        out[0] = (uint8_t)((64 - m) * tl / 64);
        return;
    }
    case 2:
    {
        // Shades at the cell's corner, top middle, left middle and centre. The centre averages the
        // bottom left and top right corners, so the bottom right one has no part at this level.
        const unsigned t[4] = {tl, (tl + tr + 1) / 2, (tl + bl + 1) / 2, (bl + tr + 1) / 2};
        for (unsigned q = 0; q < 4; ++q)
        {
            const int qx = (int)(q & 1) * 4, qy = (int)(q >> 1) * 4;
            unsigned m = 0;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    m += IShadowBit(area, bx + qx + x, by + qy + y);
            out[(q >> 1) * stride + (q & 1)] = (uint8_t)((16 - m) * t[q] / 16);
        }
        return;
    }
    default:
    {
        // Levels 1 and 0: corner shades interpolated (8 fraction bits, rounded) and darkened by the
        // 1-2-1 weighted shadow bits around each texel (out of 16 at level 1, where a texel holds
        // 2 x 2 bits each counted 4 times; out of 64 at level 0, the 3 x 3 window times 4).
        const unsigned n = 8 >> level, step = 8 / n;
        for (unsigned j = 0; j < n; ++j)
            for (unsigned i = 0; i < n; ++i)
            {
                // Fractions of 256: at level 0, i = 3 gives 96. i stays below n, so the right and
                // lower corners are approached but not reached; they start the next cells.
                const unsigned fx = i * 256 / n, fy = j * 256 / n;
                const unsigned top = tl * (256 - fx) + tr * fx, bottom = bl * (256 - fx) + br * fx;
                // Both fractions together scale by 65536, and 32768 rounds to nearest. The largest
                // sum, 255 x 65536 + 32768, fits in 32 bits.
                const unsigned value = (top * (256 - fy) + bottom * fy + 32768) >> 16;
                unsigned weight = 0;
                if (level == 1)
                {
                    for (unsigned y = 0; y < 2; ++y)
                        for (unsigned x = 0; x < 2; ++x)
                            weight += 4 * IShadowBit(area, bx + (int)(i * step + x), by + (int)(j * step + y));
                    out[j * stride + i] = (uint8_t)((16 - weight) * value / 16);
                }
                else
                {
                    static const unsigned s_w[3] = {1, 2, 1};
                    // The window reaches one sub-texel outside the cell, which for the chunk's
                    // edge cells falls in the area's border.
                    for (int y = -1; y <= 1; ++y)
                        for (int x = -1; x <= 1; ++x)
                            weight += s_w[x + 1] * s_w[y + 1] *
                                      IShadowBit(area, bx + (int)i + x, by + (int)j + y);
                    // The nine weights add up to 16. If only the centre bit is set, the weight is
                    // 4 and (64 - 16) / 64 leaves three quarters of the light.
                    out[j * stride + i] = (uint8_t)((64 - 4 * weight) * value / 64);
                }
            }
    }
    }
}

} // namespace

// Past the map's edge the sample's own height stands in, as if the ground went on level.
uint8_t TrnShadeSample(const Terrain* terrain, unsigned x, unsigned y, Vec3 lightDir)
{
    const TrnMap& map = terrain->map;
    const float h = TrnMapHeight(&map, x, y);
    return IShadeFrom(h, x ? TrnMapHeight(&map, x - 1, y) : h, y ? TrnMapHeight(&map, x, y - 1) : h,
                      x < terrain->dims.x ? TrnMapHeight(&map, x + 1, y) : h,
                      y < terrain->dims.y ? TrnMapHeight(&map, x, y + 1) : h, lightDir);
}

// The end coordinates are exclusive and are clamped to take in the border samples. A changed
// height also alters the shade of its four neighbours, so the rectangle should reach one sample
// beyond the change.
void TrnShadeRect(Terrain* terrain, unsigned x0, unsigned y0, unsigned x1, unsigned y1)
{
    const Vec3 light = terrain->tex.lightDir;
    ASSERT_TEXT(light.y == 0, "lightDir.y == 0");
    x1 = x1 < terrain->dims.x + 1 ? x1 : terrain->dims.x + 1;
    y1 = y1 < terrain->dims.y + 1 ? y1 : terrain->dims.y + 1;
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1; ++x)
            terrain->map.shade.Cell(x, y) = TrnShadeSample(terrain, x, y, light);
}

void TrnShadeGridWrite(Coord2u dims, const uint8_t* heightTiles, Vec3 lightDir, TArray<uint8_t>* out)
{
    ASSERT_TEXT(lightDir.y == 0, "lightDir.y == 0");
    const unsigned tilesX = dims.x / TRN_CHUNK_SIZE;
    auto height = [&](unsigned x, unsigned y)
    {
        // The grid's border sample repeats the last row and column.
        x = x < dims.x ? x : dims.x - 1;
        y = y < dims.y ? y : dims.y - 1;
        // Heights lie tile after tile, each tile row by row: in a map two or more tiles wide, x =
        // 33, y = 0 is cell 1 of tile 1.
        const size_t tile = (size_t)(y / TRN_CHUNK_SIZE) * tilesX + x / TRN_CHUNK_SIZE;
        const size_t cell = (y % TRN_CHUNK_SIZE) * TRN_CHUNK_SIZE + x % TRN_CHUNK_SIZE;
        const uint32_t bits = LeLoad32(heightTiles + (tile * TRN_CHUNK_SIZE * TRN_CHUNK_SIZE + cell) * 4);
        float value;
        MemCopy(&value, &bits, 4);
        return value;
    };
    const unsigned start = out->Count();
    // Growing the array may move its storage, so heightTiles must not point into it, and p is
    // taken only afterwards.
    out->SetCount(start + dims.x * dims.y);
    uint8_t* p = out->Ptr() + start;
    // Bytes are produced in tile order, the order in which IFillGrid later copies them into the
    // grid.
    for (unsigned ty = 0; ty < dims.y / TRN_CHUNK_SIZE; ++ty)
        for (unsigned tx = 0; tx < tilesX; ++tx)
            for (unsigned cy = 0; cy < TRN_CHUNK_SIZE; ++cy)
                for (unsigned cx = 0; cx < TRN_CHUNK_SIZE; ++cx)
                {
                    const unsigned x = tx * TRN_CHUNK_SIZE + cx, y = ty * TRN_CHUNK_SIZE + cy;
                    const float h = height(x, y);
                    *p++ = IShadeFrom(h, x ? height(x - 1, y) : h, y ? height(x, y - 1) : h,
                                      x < dims.x ? height(x + 1, y) : h, y < dims.y ? height(x, y + 1) : h, lightDir);
                }
}

bool TrnShadowStage(Terrain* terrain, TrnTask* task, int64_t* units)
{
    ASSERT_TEXT(task, "task");
    TrnChunk* chunk = TrnChunkGet(terrain, task->coord);
    ASSERT_TEXT(chunk, "chunk");
    if (*units < SHADOW_COST)
        return false;
    *units -= SHADOW_COST;
    TrnTexMgr& tex = terrain->tex;
    // A failed decode is logged and leaves the area all zero, meaning no shadows, and the task
    // still goes on.
    if (!TrnShadowDecodeChunk(&terrain->map, task->coord.x, task->coord.y, tex.shadowArea))
    {
        MemZero(tex.shadowArea, sizeof tex.shadowArea);
        LogMsg(LOG_ERROR, "Shadow decompression failure");
    }
    // Hands over to the light stage, which expects work to start at 0.
    task->phase = 2;
    task->work = 0;
    return true;
}

bool TrnLightStage(Terrain* terrain, TrnTask* task, int64_t* units)
{
    TrnChunk* chunk = TrnChunkGet(terrain, task->coord);
    ASSERT_TEXT(chunk, "chunk");
    TrnTexMgr& tex = terrain->tex;
    // A negative level is treated as 0. It is read anew on each call, so it must not change
    // between the passes and the packing, which use it for the buffer's row stride.
    const unsigned level = chunk->texLevelBuilding < 0 ? 0 : (unsigned)chunk->texLevelBuilding;
    ASSERT_TEXT(level < TRN_TEXTURE_LEVELS, "context.level < arrsize(s_tileShader)");
    const unsigned side = TRN_INTENSITY_SIDE >> level, perCell = 8 >> level;
    // Allocated once at the size of level 0 and reused, as the smaller levels fit inside it.
    if (!tex.intensity)
        tex.intensity = (uint8_t*)ALLOCZERO(TRN_INTENSITY_SIDE * TRN_INTENSITY_SIDE);
    if (task->work < LIGHT_PACKING)
    {
        // A pass costs at most 1000 units, so level 0 charges 1000 instead of 1500 and a budget of
        // 1000 is enough to progress.
        const int64_t cost = s_lightPassCost[level] < 1000 ? s_lightPassCost[level] : 1000;
        if (*units < cost)
            return false;
        *units -= cost;
        const unsigned rows = s_lightRows[level];
        const unsigned first = level == 0 ? rows * task->work : 0;
        const uint8_t* fullBits = TrnShadowChunkBlock(&terrain->map, task->coord.x, task->coord.y);
        const unsigned x0 = task->coord.x * TRN_CHUNK_SIZE, y0 = task->coord.y * TRN_CHUNK_SIZE;
        for (unsigned r = first; r < first + rows && r < TRN_CHUNK_SIZE; ++r)
            for (unsigned c = 0; c < TRN_CHUNK_SIZE; ++c)
            {
                uint8_t* out = tex.intensity + (size_t)r * perCell * side + c * perCell;
                // One bit a cell, four bytes a row. A set bit makes the whole cell dark without
                // running the kernel; zeros must still be written, since the buffer holds older
                // contents.
                if (fullBits[r * 4 + c / 8] >> (7 - c % 8) & 1)
                {
                    for (unsigned j = 0; j < perCell; ++j)
                        MemZero(out + j * side, perCell);
                    continue;
                }
                // At c or r = 31 the far corners belong to the next chunk or to the grid's border.
                const unsigned shade[4] = {terrain->map.shade.Cell(x0 + c, y0 + r),
                                           terrain->map.shade.Cell(x0 + c + 1, y0 + r),
                                           terrain->map.shade.Cell(x0 + c, y0 + r + 1),
                                           terrain->map.shade.Cell(x0 + c + 1, y0 + r + 1)};
                ICellKernel(level, tex.shadowArea, c, r, shade, out, side);
            }
        // At level 0 work goes 0, 1, LIGHT_PACKING; at the other levels it goes straight from 0 to
        // LIGHT_PACKING.
        task->work = task->work + 1 >= s_lightPasses[level] ? LIGHT_PACKING : task->work + 1;
        return true;
    }
    if (*units < s_lightPackCost[level])
        return false;
    *units -= s_lightPackCost[level];
    // The previous light map must have been taken out of the texture manager before another is
    // packed.
    ASSERT_TEXT(!tex.lightMap, "!m_lightMap");
    const unsigned levels = GrImageCalcLevelCount({side, side});
    tex.lightMap = GrImageAlloc(GR_FORMAT_DXT5, {side, side}, levels, nullptr);
    const uint16_t colour = (uint16_t)tex.lightColor;
    unsigned s = side;
    for (unsigned l = 0; l < levels; ++l, s = s > 1 ? s / 2 : 1)
    {
        uint8_t* block = (uint8_t*)tex.lightMap[l];
        // Levels smaller than 4 texels still fill one block.
        const unsigned blocks = s < 4 ? 1 : s / 4;
        for (unsigned by = 0; by < blocks; ++by)
            for (unsigned bx = 0; bx < blocks; ++bx, block += 16)
            {
                uint8_t t[16];
                for (unsigned k = 0; k < 16; ++k)
                {
                    const unsigned x = bx * 4 + (k & 3), y = by * 4 + (k >> 2);
                    // Texels outside a small level repeat its last row and column: with s = 2 the
                    // columns read are 0, 1, 1, 1.
                    t[k] = tex.intensity[(size_t)(y < s ? y : s - 1) * side + (x < s ? x : s - 1)];
                }
                TrnDxtEncodeLightAlpha(t, block);
                // Equal end colours and zero indices give the block one flat colour; the light
                // varies in the alpha half alone.
                LeStore16(block + 8, colour);
                LeStore16(block + 10, colour);
                LeStore32(block + 12, 0);
            }
        // The next level, halved in place (the buffer keeps its row stride).
        if (s > 1)
            for (unsigned y = 0; y < s / 2; ++y)
                for (unsigned x = 0; x < s / 2; ++x)
                {
                    // Halving in place works because no texel is overwritten before it has been
                    // read. It destroys the intensities, so each level must be encoded before this
                    // and the next task must run its passes again.
                    const uint8_t* a = tex.intensity + (size_t)(2 * y) * side + 2 * x;
                    tex.intensity[(size_t)y * side + x] = (uint8_t)((a[0] + a[1] + a[side] + a[side + 1]) / 4);
                }
    }
    task->work = 0;
    // Near chunks go on at phase 5, the others at phase 3.
    task->phase = chunk->FlagTest(CHUNK_FLAG_NEAR) ? 5 : 3;
    return true;
}
