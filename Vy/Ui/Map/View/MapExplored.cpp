/*
 * Turns a bitmap of explored cells into soft-edged alpha, in two forms: DXT3 blocks blitted into
 * satellite tiles, and vertex values of a chunk mesh. Both go through the same steps: the bits
 * around a cell are packed into a 9-bit mask, and the mask gives a share for each of the cell's
 * four corners. Neighbouring cells compute a common corner from the same four bits, so their edges
 * meet without a seam. No state is kept between calls; grid, tiles and buffers belong to the
 * caller.
 */
#include "Vy/Ui/Map/View/MapExplored.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned DXT3_BLOCK_BYTES = 16;
constexpr uint32_t EXPLORED_PATCH_FLAGS = 0x32;

// With x = 37, y = 2 and a grid 64 cells wide, the word is 2 * 2 + 1 = 5 and the bit is 5.
// Negative coordinates are refused before the casts, which would turn them into huge numbers.
bool ICellExplored(const MapExploredGrid& grid, int x, int y)
{
    if (x < 0 || y < 0 || (uint32_t)x >= grid.x || (uint32_t)y >= grid.y)
        return false;
    const uint64_t word = (uint64_t)y * (grid.x / 32) + (uint32_t)x / 32;
    return word < grid.count && (grid.words[word] >> (x % 32) & 1);
}

float ICorner(uint32_t v, unsigned a, unsigned b, unsigned c, unsigned d)
{
    return (float)((v >> a & 1) + (v >> b & 1) + (v >> c & 1) + (v >> d & 1)) / 4;
}

} // namespace

uint32_t MapExploredNeighbourhood(const MapExploredGrid& grid, int x, int y)
{
    if (!grid.count || !grid.x)
        return 0;
    uint32_t v = 0;
    for (unsigned k = 0; k < 9; ++k)
        if (ICellExplored(grid, x - 1 + (int)(k % 3), y - 1 + (int)(k / 3)))
            v |= 1u << k;
    return v;
}

void MapExploredCorners(uint32_t v, float corners[4])
{
    // Bit 4, the cell itself, counts in all four corners. A lone explored cell therefore gets 0.25
    // at each corner.
    corners[0] = ICorner(v, 0, 1, 3, 4);
    corners[1] = ICorner(v, 1, 2, 4, 5);
    corners[2] = ICorner(v, 3, 4, 6, 7);
    corners[3] = ICorner(v, 4, 5, 7, 8);
}

void MapExploredBlockAlpha(uint32_t v, uint8_t alpha[8])
{
    // The nibbles below are combined with OR, so the bytes must start at zero.
    memset(alpha, 0, 8);
    if (!v)
        return;
    float corners[4];
    MapExploredCorners(v, corners);
    const float ul = corners[0], ur = corners[1], ll = corners[2], lr = corners[3];
    // The steps stop at 0.75 because the corner itself is the first texel of the next block; the
    // ramp thus runs on evenly across blocks.
    const float t[4] = {0, 0.25f, 0.5f, 0.75f};
    for (unsigned j = 0; j < 4; ++j)
    {
        const float left = ul * (1 - t[j]) + ll * t[j];
        const float right = ur * (1 - t[j]) + lr * t[j];
        for (unsigned k = 0; k < 4; ++k)
        {
            const float value = left + (right - left) * t[k];
            // With 1 on the left and 0 on the right, a row gives 1, 0.75, 0.5, 0.25, hence 15, 11,
            // 7, 3, stored as bytes 0xBF and 0x37.
            const unsigned a = (unsigned)std::floor(value * 15);
            const unsigned texel = j * 4 + k;
            alpha[texel / 2] |= (uint8_t)(a << (texel % 2 * 4));
        }
    }
}

void MapExploredUpdateRect(const MapExploredTiles& tiles, const MapExploredGrid& grid, int x0, int y0,
                           int x1, int y1)
{
    const int s = (int)tiles.side;
    const int width = s * (int)tiles.cx, height = s * (int)tiles.cy;
    if ((uint64_t)width != (uint64_t)grid.x * MAP_DXT_BLOCK_SIZE)
    {
        LogMsg(LOG_ERROR, "map: explored grid %u wide for satellite tiles %d pixels wide", grid.x, width);
        return;
    }
    // Blocks can only be rewritten whole, so the start moves down to a multiple of 4: 13 becomes
    // 12.
    x0 = std::max(x0, 0) & ~3;
    y0 = std::max(y0, 0) & ~3;
    for (int r = 0; r < (int)tiles.cy; ++r)
        for (int c = 0; c < (int)tiles.cx; ++c)
        {
            int ux0 = std::max(x0, c * s), uy0 = std::max(y0, r * s);
            const int ux1 = std::min(x1, c * s + s), uy1 = std::min(y1, r * s + s);
            if (ux0 >= ux1 || uy0 >= uy1)
                continue;
            // A span of 20 pixels becomes 32; the limits are one block and one tile side.
            const int w = std::clamp((int)std::bit_ceil((unsigned)(ux1 - ux0)), 4, s);
            const int h = std::clamp((int)std::bit_ceil((unsigned)(uy1 - uy0)), 4, s);
            // Only the last column can get here, since w is at most one side. Moving back by whole
            // blocks keeps the start inside that tile: with width 1024, a 32-pixel patch at 1000
            // moves to 992.
            if (ux0 + w > width)
                ux0 = width - w;
            if (uy0 + h > height)
                uy0 = height - h;
            void** image = GrImageAlloc(GR_FORMAT_DXT3, {(uint32_t)w, (uint32_t)h}, 1, nullptr);
            uint8_t* blocks = (uint8_t*)image[0];
            const int columns = w / 4;
            for (int by = 0; by < h / 4; ++by)
                for (int bx = 0; bx < columns; ++bx)
                {
                    uint8_t* block = blocks + ((size_t)by * columns + bx) * DXT3_BLOCK_BYTES;
                    MapExploredBlockAlpha(MapExploredNeighbourhood(grid, ux0 / 4 + bx, uy0 / 4 + by), block);
                    // The colour half of the block can stay zero because the blit below keeps the
                    // destination's RGB.
                    memset(block + 8, 0, 8);
                }
            const HGrTexture patch =
                GrTextureCreate(image, GR_FORMAT_DXT3, {(uint32_t)w, (uint32_t)h}, 1, EXPLORED_PATCH_FLAGS);
            GrImageFree(image);
            ASSERT(ux0 >= c * s && uy0 >= r * s);
            GrTextureBlt(tiles.tiles[r * tiles.cx + c], {(uint32_t)(ux0 - c * s), (uint32_t)(uy0 - r * s)}, patch,
                         GR_BLT_PRESERVE_DEST_RGB);
            HandleCloseSafe(patch);
        }
}

// The caller provides room for MAP_CHUNK_VERTICES and MAP_CHUNK_INDICES entries. Cells share no
// vertices, and the highest index, 1023, fits 16 bits.
void MapGeoChunkFill(uint32_t cx, uint32_t cy, const MapExploredGrid& grid, MapChunkVertex* vertices,
                     uint16_t* indices)
{
    const float cell = MAP_CHUNK_SIDE / MAP_CHUNK_CELLS;
    const float left = MAP_CHUNK_SIDE * (float)cx, top = MAP_CHUNK_SIDE * (float)cy;
    const int firstX = (int)(cx * MAP_CHUNK_CELLS), firstY = (int)(cy * MAP_CHUNK_CELLS);
    // Two triangles of the same winding along the diagonal from upper left (0) to lower right (3).
    const uint16_t cellIndices[6] = {0, 3, 2, 0, 1, 3};
    unsigned n = 0;
    for (unsigned i = 0; i < MAP_CHUNK_CELLS; ++i)
        for (unsigned j = 0; j < MAP_CHUNK_CELLS; ++j, ++n)
        {
            float e[4];
            MapExploredCorners(MapExploredNeighbourhood(grid, firstX + (int)j, firstY + (int)i), e);
            for (unsigned k = 0; k < 4; ++k)
            {
                const unsigned dj = k % 2, di = k / 2;
                // Grid rows run downwards while model y runs upwards, hence the minus sign.
                vertices[n * 4 + k] = {left + cell * (float)(j + dj), -(top + cell * (float)(i + di)), 0,
                                       (float)(j + dj) / MAP_CHUNK_CELLS, (float)(i + di) / MAP_CHUNK_CELLS,
                                       e[k], e[k]};
            }
            for (unsigned k = 0; k < 6; ++k)
                indices[n * 6 + k] = (uint16_t)(n * 4 + cellIndices[k]);
        }
}

HGrGeoset MapGeoChunk(uint32_t cx, uint32_t cy, const MapExploredGrid& grid)
{
    std::vector<MapChunkVertex> vertices(MAP_CHUNK_VERTICES);
    std::vector<uint16_t> indices(MAP_CHUNK_INDICES);
    MapGeoChunkFill(cx, cy, grid, vertices.data(), indices.data());
    // The flags must describe MapChunkVertex in its field order: a position and two texture pairs,
    // 12 + 8 + 8 bytes.
    return GrGeosetCreate(MAP_CHUNK_VERTICES, (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0 | (GR_FVF_TEXCOORD0 << 1)),
                          vertices.data(), MAP_CHUNK_INDICES, indices.data(), 0);
}
