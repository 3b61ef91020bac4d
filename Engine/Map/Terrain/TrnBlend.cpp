// Texture blending: the layers of a cell where tile types meet, baked into the far chunks' DXT1
// colour chain, or handed to the near vertices as three atlas coordinate pairs.
#include "Engine/Map/Terrain/TrnLocal.h"

#include "Engine/Map/Terrain/TrnDxt.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrImage.h"

namespace
{

// Picks up to three texture layers for a map cell and applies them in two ways. For far chunks,
// TrnBlendStage composites the cells' DXT blocks level by level into tex.loResBuffer, and
// TrnMipStage then derives the remaining smaller levels from the last blended one. For near cells,
// TrnBlendNearCell turns the same layers into atlas coordinates. Both paths go through
// TrnCellLayers, which draws from the shared tex.random, so the order in which cells are visited
// decides their random variants. The stages spend a budget of units and keep their progress in
// task->work and task->phase.
constexpr unsigned MAX_LAYERS = 3;
constexpr int64_t BLEND_COST = 1000;
constexpr int64_t MIP_COST = 265;
constexpr unsigned COLOUR_SIDE = 1024;
constexpr unsigned SHEET_SIDE = 128;
constexpr unsigned PIECE_SIDE = 32;
constexpr unsigned TILE_SIDE = 256;
// Slots of a 4 by 4 sheet, indexed by variant. TrnBlendNearCell maps them back to 0..3 by value,
// so the two must change together.
const unsigned s_variantPiece[4] = {12, 2, 5, 8};
// Cell rows blended per batch. Levels 0 to 2 do 2048 blocks a batch, for example 1 row * 32 cells
// * 64 blocks or 4 * 32 * 16, so the flat BLEND_COST fits them alike; level 3 does 1024.
const unsigned s_blendRows[TRN_TEXTURE_LEVELS] = {1, 4, 16, 32};

// A DXT3 block with every texel clear: a missing layer.
const uint8_t s_clearBlock[16] = {};

// An id past the table counts as type 0 and so merges with real corners of type 0.
uint32_t ITileType(const Terrain* terrain, uint8_t tileId)
{
    const TrnMap& map = terrain->map;
    return tileId < map.tileTable.Count() ? map.tileTable[tileId] : 0;
}

// Tile ids index the tile textures; an id past them (bad data) draws the first tile.
uint32_t ITileIndex(const Terrain* terrain, uint8_t tileId)
{
    // With no tile textures at all the result is still 0, so callers must check the count before
    // they index.
    return tileId < terrain->tex.tiles.Count() ? tileId : 0;
}

} // namespace

// Writes 1 to 3 layers and returns their number; entries beyond it are left untouched. cornerByte
// holds four 2-bit corner numbers, lowest first, and corners of equal type must be neighbours in
// that order to share a layer. With cornerByte 0xE4 (corners 0, 1, 2, 3) and types 1, 1, 2, 2 the
// base comes from corner 0 and one layer follows with mask 4 | 8 = 12.
unsigned TrnCellLayers(Terrain* terrain, const uint8_t tileIds[4], uint8_t cornerByte, unsigned cellBits, TrnLayer* layers)
{
    TrnTexMgr& tex = terrain->tex;
    // Drawn even when cellBits decides the variant: each cell then uses exactly one number, and
    // fixing one cell's variant does not shift those of the cells after it.
    const uint32_t drawn = RandomGenUnsigned(&tex.random);
    // Any nonzero cellBits fixes the variant by its low two bits: 6 gives variant 2 (piece 5), 4
    // gives variant 0.
    const unsigned variant = cellBits ? cellBits & 3 : drawn & 3;
    unsigned corners[4];
    for (unsigned k = 0; k < 4; ++k)
        corners[k] = cornerByte >> (2 * k) & 3;
    unsigned count = 0;
    layers[count++] = {ITileIndex(terrain, tileIds[corners[0]]), s_variantPiece[variant]};
    const uint32_t baseType = ITileType(terrain, tileIds[corners[0]]);
    unsigned k = 1;
    while (k < 4)
    {
        const uint32_t type = ITileType(terrain, tileIds[corners[k]]);
        unsigned mask = 0;
        const unsigned first = corners[k];
        while (k < 4 && ITileType(terrain, tileIds[corners[k]]) == type)
            mask |= 1u << corners[k++];
        // The base already fills the whole cell, so further corners of its type need no layer.
        if (type == baseType)
            continue;
        if (count == MAX_LAYERS)
        {
            // Four tile types meet in one cell: the data asks for more layers than a cell draws.
            // The highest type is left out.
            LOG_ONCE(LOG_ERROR, "Terrain: a cell with four tile types; the highest is not drawn");
            break;
        }
        // The run's first corner supplies the texture, even if the others have different tile ids
        // of the same type.
        layers[count++] = {ITileIndex(terrain, tileIds[first]), mask};
    }
    return count;
}

// Blends one batch of rows and returns true, or returns false with nothing spent when the budget
// is short. task->work holds the level offset in its high 16 bits and the next row in the low 16;
// it must be 0 on entry to the stage.
bool TrnBlendStage(Terrain* terrain, TrnTask* task, int64_t* units)
{
    TrnChunk* chunk = TrnChunkGet(terrain, task->coord);
    ASSERT_TEXT(chunk, "chunk");
    if (*units < BLEND_COST)
        return false;
    *units -= BLEND_COST;
    TrnTexMgr& tex = terrain->tex;
    const unsigned chunkLevel = chunk->texLevelBuilding < 0 ? 0 : (unsigned)chunk->texLevelBuilding;
    // Work is 0 only before the first batch, since later values carry a row or an offset, so
    // seeding and allocation happen once per chunk.
    if (task->work == 0)
    {
        TrnTexMgrSeed(terrain, task->coord);
        ASSERT_TEXT(!tex.loResBuffer, "!m_loResBuffer");
        const unsigned side = COLOUR_SIDE >> chunkLevel;
        tex.loResBuffer = GrImageAlloc(GR_FORMAT_DXT1, {side, side}, 0, nullptr);
    }
    const unsigned offset = task->work >> 16, row = task->work & 0xFFFF;
    // Level counts from the full 1024 side, offset from the buffer's own top: with chunkLevel 1
    // the buffer is 512 a side and offset 0 is level 1.
    const unsigned level = chunkLevel + offset;
    ASSERT_TEXT(level < TRN_TILE_LEVELS, "level < TILE_LEVELS");
    const uint8_t* corners = TrnTexMgrCorners(terrain, task->coord);
    // At level 1 this gives 4 blocks per cell, 128 per output row, 16 per sheet row and 4 per
    // piece. Level 3 is the last at which a cell still fills a block.
    const unsigned blocksPerCell = 8 >> level, outBlocksRow = (COLOUR_SIDE >> level) / 4;
    const unsigned sheetBlocksRow = (SHEET_SIDE >> level) / 4, pieceBlocks = (PIECE_SIDE >> level) / 4;
    uint8_t* out = (uint8_t*)tex.loResBuffer[offset];
    const TrnMap& map = terrain->map;
    const unsigned x0 = task->coord.x * TRN_CHUNK_SIZE, y0 = task->coord.y * TRN_CHUNK_SIZE;
    const unsigned rows = s_blendRows[level];
    for (unsigned r = row; r < row + rows && r < TRN_CHUNK_SIZE; ++r)
        for (unsigned c = 0; c < TRN_CHUNK_SIZE; ++c)
        {
            // The last column and row read ids one past the chunk, those of the next chunk's first
            // cells. The order matches the mask bits of TrnCellLayers.
            const uint8_t ids[4] = {map.tiles.Cell(x0 + c, y0 + r), map.tiles.Cell(x0 + c + 1, y0 + r),
                                    map.tiles.Cell(x0 + c, y0 + r + 1), map.tiles.Cell(x0 + c + 1, y0 + r + 1)};
            TrnLayer layers[MAX_LAYERS];
            const unsigned count =
                TrnCellLayers(terrain, ids, corners[r * TRN_CHUNK_SIZE + c], TrnMapCellBits(&map, x0 + c, y0 + r), layers);
            const uint8_t* base[MAX_LAYERS] = {};
            for (unsigned k = 0; k < count; ++k)
            {
                const TrnTileTexture* tile = tex.tiles.Count() ? tex.tiles[layers[k].tile] : nullptr;
                if (!tile || !tile->sheet)
                    continue;
                const unsigned piece = layers[k].piece;
                // DXT3 blocks take 16 bytes. Piece 6 at level 0 lies in row 1, column 2: (1 * 8 *
                // 32 + 2 * 8) * 16 = byte 4352.
                base[k] = (const uint8_t*)tile->sheet[level] +
                          ((size_t)(piece / 4) * pieceBlocks * sheetBlocksRow + (piece % 4) * pieceBlocks) * 16;
            }
            for (unsigned by = 0; by < blocksPerCell; ++by)
                for (unsigned bx = 0; bx < blocksPerCell; ++bx)
                {
                    // Blocks of pieces of this level: a piece is pieceBlocks a side, a cell blocksPerCell.
                    const uint8_t* in[MAX_LAYERS];
                    for (unsigned k = 0; k < MAX_LAYERS; ++k)
                        in[k] = base[k] ? base[k] + ((size_t)by * sheetBlocksRow + bx) * 16 : s_clearBlock;
                    if (!base[0])
                        in[0] = s_clearBlock;
                    // DXT1 blocks take 8 bytes. At level 0 the first block of cell (c 2, r 1) is 8
                    // * 256 + 16 = 2064, at byte 16512.
                    uint8_t* dest = out + ((size_t)(r * blocksPerCell + by) * outBlocksRow + c * blocksPerCell + bx) * 8;
                    TrnDxtComposite(in, dest);
                }
        }
    if (row + rows < TRN_CHUNK_SIZE)
    {
        task->work += rows;
        return true;
    }
    // The next level visits the same cells in the same order, so restarting the sequence gives
    // each cell the same variant on every level.
    TrnTexMgrSeed(terrain, task->coord);
    if (level + 1 >= TRN_TILE_LEVELS)
    {
        task->work = 0;
        task->phase = 4;
    }
    else
        task->work = (offset + 1) << 16;
    return true;
}

// Fills the levels below the blended ones in a single step, for one charge, and so needs
// TrnBlendStage to have finished.
bool TrnMipStage(Terrain* terrain, TrnTask* task, int64_t* units)
{
    TrnChunk* chunk = TrnChunkGet(terrain, task->coord);
    ASSERT_TEXT(chunk, "chunk");
    if (*units < MIP_COST)
        return false;
    *units -= MIP_COST;
    TrnTexMgr& tex = terrain->tex;
    const unsigned chunkLevel = chunk->texLevelBuilding < 0 ? 0 : (unsigned)chunk->texLevelBuilding;
    const unsigned side = COLOUR_SIDE >> chunkLevel;
    const unsigned levels = GrImageCalcLevelCount({side, side});
    // Must run from large to small, because each level is made from the one before it.
    for (unsigned i = TRN_TILE_LEVELS - chunkLevel; i < levels; ++i)
    {
        const unsigned above = side >> (i - 1), here = side >> i;
        const unsigned aboveBlocks = above / 4 ? above / 4 : 1, hereBlocks = here / 4 ? here / 4 : 1;
        const uint8_t* src = (const uint8_t*)tex.loResBuffer[i - 1];
        uint8_t* dst = (uint8_t*)tex.loResBuffer[i];
        // A level above of 4 texels or fewer has no second block to reduce from.
        if (aboveBlocks == 1)
        {
            // Below 4 texels a level is one block: the one above serves.
            MemCopy(dst, src, 8);
            continue;
        }
        // Each block comes from the 2 by 2 blocks above it: block (1, 0) starts at block (2, 0) of
        // the larger level.
        for (unsigned by = 0; by < hereBlocks; ++by)
            for (unsigned bx = 0; bx < hereBlocks; ++bx)
                TrnDxtDownsample(src + ((size_t)(2 * by) * aboveBlocks + 2 * bx) * 8, aboveBlocks,
                                 dst + ((size_t)by * hereBlocks + bx) * 8);
    }
    task->phase = 5;
    return true;
}

// Fills all three coordinate pairs of the four vertices v[0..3], ordered top-left, top-right,
// bottom-left, bottom-right. It takes one number from tex.random, as a blended cell does.
void TrnBlendNearCell(Terrain* terrain, const uint8_t tileIds[4], uint8_t cornerByte, unsigned cellBits, TrnNearVertex* v)
{
    TrnTexMgr& tex = terrain->tex;
    const TrnTileAtlas& atlas = tex.atlas;
    TrnLayer layers[MAX_LAYERS];
    const unsigned count = TrnCellLayers(terrain, tileIds, cornerByte, cellBits, layers);
    // Quadrant rectangles: (tile, quadrant, turned), at most three.
    struct IQuad
    {
        uint32_t tile;
        int quadrant;
        bool turned;
    } quads[MAX_LAYERS];
    unsigned n = 0;
    for (unsigned k = 0; k < count && n < MAX_LAYERS; ++k)
    {
        if (k == 0)
        {
            // The inverse of s_variantPiece: the atlas holds the variants as quadrants 0..3.
            const unsigned variant = layers[0].piece == 12 ? 0 : layers[0].piece == 2 ? 1 : layers[0].piece == 5 ? 2 : 3;
            quads[n++] = {layers[0].tile, (int)variant, false};
            continue;
        }
        const TrnPieceSource& src = g_trnPieces[layers[k].piece & 15];
        quads[n++] = {layers[k].tile, src.first, src.firstTurned != 0};
        // A mask may need two quadrants. They share the three slots with the base, so a second
        // layer that takes two leaves none for a third.
        if (src.over >= 0 && n < MAX_LAYERS)
            quads[n++] = {layers[k].tile, src.over, src.overTurned != 0};
    }
    const float texelU = atlas.uStep / TILE_SIDE, texelV = atlas.vStep / TILE_SIDE;
    for (unsigned k = 0; k < MAX_LAYERS; ++k)
    {
        float u[4], w[4];
        if (k < n && quads[k].tile < tex.tiles.Count())
        {
            const TrnTileTexture* tile = tex.tiles[quads[k].tile];
            // A quadrant is 128 of the tile's 256 texels. An inset of 8.5 on both sides leaves
            // 111, so quadrant 0 spans 8.5 to 119.5 and quadrant 1 spans 136.5 to 247.5 in u.
            const float ou = tile->atlasU + (float)(quads[k].quadrant & 1) * atlas.uStep / 2 + 8.5f * texelU;
            const float ov = tile->atlasV + (float)(quads[k].quadrant >> 1) * atlas.vStep / 2 + 8.5f * texelV;
            const float du = atlas.uStep / 2 - 17 * texelU, dv = atlas.vStep / 2 - 17 * texelV;
            const float cu[4] = {ou, ou + du, ou, ou + du}, cv[4] = {ov, ov, ov + dv, ov + dv};
            for (unsigned c = 0; c < 4; ++c)
            {
                // Reversing the corner order turns the quadrant by 180 degrees: top-left swaps
                // with bottom-right.
                const unsigned from = quads[k].turned ? 3 - c : c;
                u[c] = cu[from];
                w[c] = cv[from];
            }
        }
        else
        {
            // No layer: a one-texel square at the centre of the clear slot 0.
            for (unsigned c = 0; c < 4; ++c)
            {
                u[c] = atlas.emptyU + (float)(c & 1) * texelU;
                w[c] = atlas.emptyV + (float)(c >> 1) * texelV;
            }
        }
        for (unsigned c = 0; c < 4; ++c)
        {
            v[c].uv[k][0] = u[c];
            v[c].uv[k][1] = w[c];
        }
    }
}
