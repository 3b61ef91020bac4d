// The terrain map: height, tile and shade grids, tile table and bytes, the 2-bit cell layer, chunk
// height ranges and the chunk shadow records; the map-facing views of them.
#include "Engine/Map/Terrain/TrnLocal.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Terrain/TrnCodec.h"

#include <cmath>

// Owns the storage of the terrain map and the access other code has to it. TrnMapInit sizes the
// grids from dims, and the readers and setters then replace their contents. Chunk data is kept row
// by row, so chunk (cx, cy) sits at cy times the chunks per row plus cx in both the ranges and the
// shadow arrays. The views at the end take a Terrain, check rectangles against a grid with one
// sample more than cells per axis, and give out the map's own storage or copies of it.
void TrnMapInit(TrnMap* map, Coord2u dims)
{
    map->dims = dims;
    map->heights.Init(dims.x, dims.y);
    // One range per chunk: dims of 64 by 32 give 2048 / 1024 = 2, so both dims must be multiples
    // of TRN_CHUNK_SIZE.
    map->ranges.SetCount(dims.x * dims.y / (TRN_CHUNK_SIZE * TRN_CHUNK_SIZE));
    map->ranges.Zero();
    map->tiles.Init(dims.x, dims.y);
    map->shade.Init(dims.x, dims.y);
    map->tileTable.SetCount(0);
    map->tileBytes.SetCount(0);
    TrnShadowRecordsInit(map, {dims.x / TRN_CHUNK_SIZE, dims.y / TRN_CHUNK_SIZE});
    // Two bits a cell, so four cells share a byte: 64 by 64 cells take 1024 bytes.
    map->cellBits.SetCount(dims.x * dims.y / 4);
    map->cellBits.Zero();
}

// dims and shadowDims keep their old values, so the map must not be indexed again until TrnMapInit
// has run.
void TrnMapFree(TrnMap* map)
{
    map->heights.Free();
    map->tiles.Free();
    map->shade.Free();
    map->ranges.Clear();
    map->tileTable.Clear();
    map->tileBytes.Clear();
    map->shadows.Clear();
    map->shadowBlocks.Clear();
    map->shadowData.Clear();
    map->cellBits.Clear();
}

void TrnMapSetTileTable(TrnMap* map, unsigned count, const uint32_t* values)
{
    // Emptied first so that the new table replaces the old one; a count of 0 makes
    // TrnMapGetTileValue answer 0 for each tile.
    map->tileTable.SetCount(0);
    map->tileTable.Append(values, count);
}

void TrnMapSetTileBytes(TrnMap* map, unsigned count, const uint8_t* bytes)
{
    map->tileBytes.SetCount(0);
    map->tileBytes.Append(bytes, count);
}

// Checks the whole layer's size before copying, so a false return leaves both the cursor and the
// layer as they were.
bool TrnMapReadCellBits(TrnMap* map, const uint8_t** cursor, const uint8_t* end)
{
    const unsigned stride = map->dims.x / 4;
    const size_t bytes = (size_t)stride * map->dims.y;
    if (!MsFits(*cursor, end, bytes))
        return false;
    // In memory a row spans the whole map: with 64 by 64 cells the stride is 16, so the first row
    // of block tx 1, ty 1 goes to byte 32 * 16 + 8 = 520.
    const uint8_t* p = *cursor;
    // Stored block by block: for each band of 32 rows, each block of 32 columns holds its 32 rows of
    // 8 bytes.
    for (unsigned ty = 0; ty < map->dims.y / TRN_CHUNK_SIZE; ++ty)
        for (unsigned tx = 0; tx < map->dims.x / TRN_CHUNK_SIZE; ++tx)
            for (unsigned y = 0; y < TRN_CHUNK_SIZE; ++y, p += 8)
                MemCopy(&map->cellBits[(ty * TRN_CHUNK_SIZE + y) * stride + tx * 8], p, 8);
    *cursor = p;
    return true;
}

// Coordinates past the far edges read the last column or row. The first cell of a byte is in its
// lowest bits: x = 6 reads byte 1 of the row, shifted right by 4.
uint8_t TrnMapCellBits(const TrnMap* map, unsigned x, unsigned y)
{
    x = x < map->dims.x ? x : map->dims.x - 1;
    y = y < map->dims.y ? y : map->dims.y - 1;
    return map->cellBits[y * (map->dims.x / 4) + x / 4] >> (2 * (x % 4)) & 3;
}

// Takes a half-open rectangle in chunks, not samples. Run it after heights change, because
// IChunkSegment skips a chunk whose stored range the segment misses.
void TrnMapCalcChunkRanges(TrnMap* map, unsigned x0, unsigned y0, unsigned x1, unsigned y1)
{
    const unsigned chunksX = map->dims.x / TRN_CHUNK_SIZE;
    for (unsigned cy = y0; cy < y1; ++cy)
        for (unsigned cx = x0; cx < x1; ++cx)
        {
            // Reversed infinities let the first sample set both ends.
            float lo = INFINITY, hi = -INFINITY;
            MapGridRowCursor<float> cursor;
            const unsigned sx = cx * TRN_CHUNK_SIZE, sy = cy * TRN_CHUNK_SIZE;
            cursor.Begin(&map->heights, sx, sy, sx + TRN_CHUNK_VERTEX_SIDE, sy + TRN_CHUNK_VERTEX_SIDE);
            for (unsigned i = 0; i < TRN_VERTICES; ++i, cursor.Next())
            {
                const float z = *cursor.cell;
                lo = z < lo ? z : lo;
                hi = z > hi ? z : hi;
            }
            map->ranges[cy * chunksX + cx] = {lo, hi};
        }
}

// ---- Chunk shadow records ------------------------------------------------------------------------

void TrnShadowRecordsInit(TrnMap* map, Coord2u chunkDims)
{
    // Zeroed records have length 0 at offset 0, which agrees with the empty shadowData.
    map->shadowDims = chunkDims;
    map->shadows.SetCount(chunkDims.x * chunkDims.y);
    map->shadows.Zero();
    map->shadowBlocks.SetCount(chunkDims.x * chunkDims.y * TRN_SHADOW_BLOCK_BYTES);
    map->shadowBlocks.Zero();
    map->shadowData.SetCount(0);
}

// Encodes a single all-zero area and points each record at those same bytes, so the shared data
// must not be edited in place for one chunk.
void TrnShadowRecordsMakeEmpty(TrnMap* map)
{
    uint8_t* zero = (uint8_t*)ALLOCZERO(TRN_SHADOW_AREA_BYTES);
    uint8_t encoded[2 * TRN_SHADOW_ROW_BITS];
    size_t length = 0;
    const bool result = TrnCodecShadowEncode(zero, TRN_SHADOW_ROW_BITS, TRN_SHADOW_ROW_BYTES, TRN_SHADOW_ROW_BITS,
                                             encoded, sizeof encoded, &length);
    ASSERT_TEXT(result, "result");
    FREE(zero);
    map->shadowData.SetCount(0);
    map->shadowData.Append(encoded, (unsigned)length);
    for (TrnShadowRecord& r : map->shadows)
        r = {(uint32_t)length, 0};
    map->shadowBlocks.Zero();
}

// Per chunk the data holds a 32-bit length, that many encoded bytes and the fixed block. On
// failure *cursor stays put, but the records read so far have already replaced the old ones.
bool TrnShadowRecordsRead(TrnMap* map, const uint8_t** cursor, const uint8_t* end)
{
    const uint8_t* p = *cursor;
    map->shadowData.SetCount(0);
    for (unsigned i = 0; i < map->shadows.Count(); ++i)
    {
        uint32_t bytes = 0;
        if (!MsReadU32(&p, end, &bytes))
            return false;
        // The encoded bytes and the chunk's 128-byte block must both lie in the record.
        if (!MsFits(p, end, (uint64_t)bytes + TRN_SHADOW_BLOCK_BYTES))
        {
            LogMsg(LOG_ERROR, "Terrain: shadow record of chunk %u runs past its data", i);
            return false;
        }
        // The offset is taken before the append, so it marks where this chunk's bytes begin: after
        // a first chunk of 10 bytes, the second starts at 10.
        map->shadows[i] = {bytes, map->shadowData.Count()};
        map->shadowData.Append(p, bytes);
        p += bytes;
        MemCopy(&map->shadowBlocks[i * TRN_SHADOW_BLOCK_BYTES], p, TRN_SHADOW_BLOCK_BYTES);
        p += TRN_SHADOW_BLOCK_BYTES;
    }
    *cursor = p;
    return true;
}

// Writes the layout TrnShadowRecordsRead takes. Offsets are left out because reading rebuilds
// them; bytes shared by several records are written once per record.
bool TrnShadowRecordsWrite(const TrnMap* map, TArray<uint8_t>* out)
{
    for (unsigned i = 0; i < map->shadows.Count(); ++i)
    {
        const TrnShadowRecord& r = map->shadows[i];
        // Summed in 64 bits so that a large offset and length cannot wrap past the check.
        if ((uint64_t)r.offset + r.bytes > map->shadowData.Count())
            return false;
        LeAppend32(out, r.bytes);
        out->Append(map->shadowData.Ptr() + r.offset, r.bytes);
        out->Append(&map->shadowBlocks[i * TRN_SHADOW_BLOCK_BYTES], TRN_SHADOW_BLOCK_BYTES);
    }
    return true;
}

bool TrnShadowDecodeChunk(const TrnMap* map, unsigned cx, unsigned cy, uint8_t* area)
{
    const TrnShadowRecord& r = map->shadows[cy * map->shadowDims.x + cx];
    const uint8_t* p = map->shadowData.Ptr() + r.offset;
    return TrnCodecShadowDecode(r.bytes, &p, area, TRN_SHADOW_ROW_BITS, TRN_SHADOW_ROW_BYTES, TRN_SHADOW_ROW_BITS);
}

// Points into shadowBlocks, so it lasts only until the blocks are resized or freed.
const uint8_t* TrnShadowChunkBlock(const TrnMap* map, unsigned cx, unsigned cy)
{
    return &map->shadowBlocks[(cy * map->shadowDims.x + cx) * TRN_SHADOW_BLOCK_BYTES];
}

// ---- Map-facing views --------------------------------------------------------------------------

namespace
{

// Ends are exclusive: with 64 cells x1 may be 65, which takes in sample 64. Requiring x0 <= x1
// also keeps the widths the cursors compute from wrapping.
bool IRectInGrid(const Terrain* terrain, const MapTileRect& r)
{
    return r.x0 <= r.x1 && r.y0 <= r.y1 && r.x1 <= terrain->dims.x + 1 && r.y1 <= terrain->dims.y + 1;
}

} // namespace

bool TrnMapHeightCursor(MapHeightCursor* cursor, Terrain* terrain, const MapTileRect& rect)
{
    ASSERT_TEXT(terrain, "terrain");
    if (!IRectInGrid(terrain, rect))
        return false;
    *cursor = {&terrain->map.heights, rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0};
    return true;
}

bool TrnMapTileCursor(MapTileCursor* cursor, Terrain* terrain, const MapTileRect& rect)
{
    ASSERT_TEXT(terrain, "terrain");
    if (!IRectInGrid(terrain, rect))
        return false;
    *cursor = {&terrain->map.tiles, rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0};
    return true;
}

uint32_t TrnMapGetTileValue(Terrain* terrain, uint32_t x, uint32_t y)
{
    ASSERT_TEXT(terrain, "terrain");
    // x equal to dims.x passes, since the far edge has samples too.
    if (x > terrain->dims.x || y > terrain->dims.y)
        return 0;
    const uint8_t tileId = terrain->map.tiles.Cell(x, y);
    return tileId < terrain->map.tileTable.Count() ? terrain->map.tileTable[tileId] : 0;
}

const uint32_t* TrnMapGetTileTable(Terrain* terrain, unsigned* count)
{
    ASSERT_TEXT(terrain, "terrain");
    ASSERT_TEXT(count, "count");
    *count = terrain->map.tileTable.Count();
    return terrain->map.tileTable.Ptr();
}

void TrnMapCopyHeights(Terrain* terrain, uint32_t* columns, uint32_t* rows, TArray<float>* heights)
{
    ASSERT_TEXT(terrain, "terrain");
    *columns = terrain->dims.x;
    *rows = terrain->dims.y;
    // Leaves out the far edge: 64 by 64 cells give 4096 heights, samples 0 to 63 each way.
    heights->SetCount(terrain->dims.x * terrain->dims.y);
    for (uint32_t y = 0; y < terrain->dims.y; ++y)
        for (uint32_t x = 0; x < terrain->dims.x; ++x)
            (*heights)[y * terrain->dims.x + x] = terrain->map.heights.Cell(x, y);
}
