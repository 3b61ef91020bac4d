// Terrain data: the import of bloated data into a terrain and the expansion of stripped data into
// bloated data, each a table of steps run under the map's progress tracker.
#include "Engine/Map/Terrain/TrnLocal.h"

#include "Engine/Map/Terrain/TrnCodec.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"

#include <cmath>

namespace
{

// Converts terrain records in two directions of use: TrnBloat expands the stripped form into the
// bloated form, and TrnLoad builds a terrain from the bloated form. Each runs a fixed table of
// steps that share one read cursor and one context, and stops at the first step that returns
// false. The header step must succeed before those after it, since it supplies the dims and, when
// loading, the terrain itself. Lights, heights, grids, lists and shadows are then filled in record
// order, and texture names are applied last. What the stripped form lacks, such as the shade grid,
// is computed while expanding.
constexpr uint32_t TRN_SIGNATURE = 0x87821134;
constexpr uint32_t TRN_VERSION = 17;
// Two u32 dims, two floats, a u16 colour and two floats: 8 + 8 + 2 + 8 = 26.
constexpr unsigned HEADER_BYTES = 26;
constexpr unsigned STRIPPED_HEADER_BYTES = 9;
// One leading byte that the import skips, then four floats.
constexpr unsigned SHINE_BYTES = 17;
constexpr float MAX_SUN_ANGLE = 1.5707964f;
// Floor for both light levels of the header, so neither can be zero or negative in the terrain.
constexpr float MIN_LIGHT_LEVEL = 0.01f;

// Cell bits and shine share tag 3 and are told apart by position alone: cell bits are read before
// the shadows, shine after them. Moving either step in the tables would confuse the two.
enum : unsigned
{
    TAG_HEADER = 0,
    TAG_HEIGHTS = 1,
    TAG_TILES = 2,
    TAG_CELL_BITS = 3,
    TAG_SHINE = 3,
    TAG_TILE_BYTES = 4,
    TAG_TILE_TABLE = 5,
    TAG_SHADOWS = 7,
    TAG_SHADE = 9,
    TAG_END = 255,
};

// The terrain is null until the header step allocates it; from then on TrnLoad destroys it if a
// later step fails.
struct IImport
{
    Rect mapRect;
    uint32_t flags;
    Terrain* terrain;
};

// dims and sunAngle are set by the header step and heightOffset by the heights step, for the steps
// that follow.
struct IBloat
{
    Rect mapRect;
    Coord2u dims;
    float sunAngle;
    uint32_t heightOffset; // of the decoded heights in the output
    TArray<uint8_t>* out;
};

// Dims of a header: each axis 1..4096 and a multiple of 32, checked before any product; and the
// map rectangle they must fill (within a unit, the rectangle being stored as floats).
bool IDimsValid(uint32_t x, uint32_t y, const Rect& mapRect, const char* what)
{
    // With both axes at most 4096, dims.x * dims.y * 4 is at most 2^26, so the 32-bit products in
    // the later steps cannot overflow.
    if (!x || !y || x > TRN_MAX_SIDE || y > TRN_MAX_SIDE || x % TRN_CHUNK_SIZE || y % TRN_CHUNK_SIZE)
    {
        LogMsg(LOG_ERROR, "Terrain: %s dims %u x %u are not multiples of 32 from 32 to 4096", what, x, y);
        return false;
    }
    if (std::fabs((float)x * TRN_XY_DIST - (mapRect.x1 - mapRect.x0)) > 1.0f ||
        std::fabs((float)y * TRN_XY_DIST - (mapRect.y1 - mapRect.y0)) > 1.0f)
    {
        LogMsg(LOG_ERROR, "Terrain: %s dims %u x %u disagree with the map rectangle %g x %g", what, x, y,
               (double)(mapRect.x1 - mapRect.x0), (double)(mapRect.y1 - mapRect.y0));
        return false;
    }
    return true;
}

// A bloated record of exactly `bytes` payload bytes.
bool IRecord(const uint8_t** p, const uint8_t* end, unsigned tag, uint64_t bytes)
{
    // On failure the cursor goes back to the start of the record, so a refused record leaves it
    // unmoved.
    const uint8_t* start = *p;
    uint32_t length = 0;
    if (!MsChunkReadTag(MAP_STAGE_BLOATED, p, end, tag, &length) || length != bytes)
    {
        *p = start;
        return false;
    }
    return true;
}

// Copies w x h cells in 32 x 32 tiles into a grid's interior, then fills its border column and row
// from the last column and row.
template <typename T>
void IFillGrid(MapTileGrid<T>* grid, Coord2u dims, const uint8_t* data)
{
    // The interior has the record's own tile order, so one copy does. The caller must already have
    // checked that the data holds that many bytes.
    MemCopy(grid->Interior(), data, (size_t)dims.x * dims.y * sizeof(T));
    for (uint32_t y = 0; y < dims.y; ++y)
        grid->Cell(dims.x, y) = grid->Cell(dims.x - 1, y);
    // This runs after the column fill and includes x = dims.x, so the corner cell copies a border
    // cell that is already set.
    for (uint32_t x = 0; x <= dims.x; ++x)
        grid->Cell(x, dims.y) = grid->Cell(x, dims.y - 1);
}

// ---- Import steps -------------------------------------------------------------------------------

bool IImportSignature(const uint8_t** p, const uint8_t* end, IImport*)
{
    uint32_t signature = 0, version = 0;
    return MsReadU32(p, end, &signature) && MsReadU32(p, end, &version) && signature == TRN_SIGNATURE &&
           version == TRN_VERSION;
}

bool IImportHeader(const uint8_t** p, const uint8_t* end, IImport* c)
{
    // The exact length is checked first, which is why the results of the reads below are not
    // tested.
    if (!IRecord(p, end, TAG_HEADER, HEADER_BYTES))
        return false;
    uint32_t dx = 0, dy = 0;
    float view = 0, angle = 0, a = 0, b = 0;
    uint16_t colour = 0;
    MsReadU32(p, end, &dx), MsReadU32(p, end, &dy), MsReadF32(p, end, &view), MsReadF32(p, end, &angle);
    MsReadU16(p, end, &colour), MsReadF32(p, end, &a), MsReadF32(p, end, &b);
    if (!IDimsValid(dx, dy, c->mapRect, "imported"))
        return false;
    // The comparisons are written as negations so that a NaN fails them; an infinite view passes
    // view >= 0 and is caught by isfinite.
    if (!(view >= 0) || !(angle >= 0 && angle <= MAX_SUN_ANGLE) || !std::isfinite(view) || !std::isfinite(a) ||
        !std::isfinite(b))
    {
        LogMsg(LOG_ERROR, "Terrain: header out of range (view %g, sun %g)", (double)view, (double)angle);
        return false;
    }
    // Allocation waits until the dims and light values have been accepted. Storing the pointer in
    // the context at once lets TrnLoad release it on a later failure.
    Terrain* terrain = TrnAllocate({dx, dy}, c->mapRect, c->flags);
    c->terrain = terrain;
    TrnUpdateSetViewRadius(terrain, view);
    TrnTexMgr& tex = terrain->tex;
    tex.lightA = a > MIN_LIGHT_LEVEL ? a : MIN_LIGHT_LEVEL;
    tex.sunAngle = angle;
    // The sun moves in the x-z plane: angle 0 gives (1, 0, 0) and a quarter turn (0, 0, 1). The
    // shade code asserts that y is 0.
    tex.lightDir = {std::cos(angle), 0.0f, std::sin(angle)};
    // The 16-bit colour is repeated in both halves, 0x1234 becoming 0x12341234; TrnLightStage
    // takes the low half.
    tex.lightColor = (uint32_t)colour | (uint32_t)colour << 16;
    tex.lightB = b > MIN_LIGHT_LEVEL ? b : MIN_LIGHT_LEVEL;
    return true;
}

bool IImportHeights(const uint8_t** p, const uint8_t* end, IImport* c)
{
    Terrain* t = c->terrain;
    if (!IRecord(p, end, TAG_HEIGHTS, (uint64_t)t->dims.x * t->dims.y * 4))
        return false;
    IFillGrid(&t->map.heights, t->dims, *p);
    *p += (size_t)t->dims.x * t->dims.y * 4;
    // The bounds are inclusive to cover the border samples as well. The check comes before the
    // chunk ranges, which would otherwise be computed from NaN or infinite heights.
    for (uint32_t y = 0; y <= t->dims.y; ++y)
        for (uint32_t x = 0; x <= t->dims.x; ++x)
            if (!std::isfinite(t->map.heights.Cell(x, y)))
            {
                LogMsg(LOG_ERROR, "Terrain: height of sample (%u, %u) is not a number", x, y);
                return false;
            }
    TrnMapCalcChunkRanges(&t->map, 0, 0, t->gridDims.x, t->gridDims.y);
    return true;
}

// One byte a cell, in the same tile order as the grid; used for both the tiles and the shade.
bool IImportGrid8(const uint8_t** p, const uint8_t* end, unsigned tag, MapTileGrid<uint8_t>* grid, Coord2u dims)
{
    if (!IRecord(p, end, tag, (uint64_t)dims.x * dims.y))
        return false;
    IFillGrid(grid, dims, *p);
    *p += (size_t)dims.x * dims.y;
    return true;
}

bool IImportTiles(const uint8_t** p, const uint8_t* end, IImport* c)
{
    return IImportGrid8(p, end, TAG_TILES, &c->terrain->map.tiles, c->terrain->dims);
}

bool IImportList(const uint8_t** p, const uint8_t* end, unsigned tag, TArray<uint8_t>* values)
{
    const uint8_t* start = *p;
    uint32_t length = 0;
    uint8_t n = 0;
    // The payload is a count byte and that many values, so a count of 4 needs a length of 5. A
    // length of 0 is refused before the count is read, while a count of 0 is accepted.
    if (!MsChunkReadTag(MAP_STAGE_BLOATED, p, end, tag, &length) || !length || !MsReadU8(p, end, &n) ||
        length != 1u + n)
    {
        *p = start;
        return false;
    }
    values->SetCount(0);
    values->Append(*p, n);
    *p += n;
    return true;
}

bool IImportTileBytes(const uint8_t** p, const uint8_t* end, IImport* c)
{
    TArray<uint8_t> values(64);
    if (!IImportList(p, end, TAG_TILE_BYTES, &values))
        return false;
    TrnMapSetTileBytes(&c->terrain->map, values.Count(), values.Ptr());
    return true;
}

bool IImportTileTable(const uint8_t** p, const uint8_t* end, IImport* c)
{
    TArray<uint8_t> values(64);
    if (!IImportList(p, end, TAG_TILE_TABLE, &values))
        return false;
    // 256 entries hold the longest list, since its count is a single byte.
    uint32_t table[256];
    // The top bit of each value is dropped, so 0x85 becomes 5.
    for (unsigned i = 0; i < values.Count(); ++i)
        table[i] = values[i] & 0x7F;
    TrnMapSetTileTable(&c->terrain->map, values.Count(), table);
    return true;
}

bool IImportCellBits(const uint8_t** p, const uint8_t* end, IImport* c)
{
    const Coord2u d = c->terrain->dims;
    const uint8_t* start = *p;
    // Two bits a cell: a chunk of 32 x 32 cells takes 256 bytes.
    if (!IRecord(p, end, TAG_CELL_BITS, (uint64_t)d.x * d.y / 4))
        return false;
    if (!TrnMapReadCellBits(&c->terrain->map, p, end))
    {
        *p = start;
        return false;
    }
    return true;
}

bool IImportShade(const uint8_t** p, const uint8_t* end, IImport* c)
{
    return IImportGrid8(p, end, TAG_SHADE, &c->terrain->map.shade, c->terrain->dims);
}

bool IImportShadows(const uint8_t** p, const uint8_t* end, IImport* c)
{
    const uint8_t* start = *p;
    uint32_t length = 0;
    if (!MsChunkReadTag(MAP_STAGE_BLOATED, p, end, TAG_SHADOWS, &length))
        return false;
    const uint8_t* recordEnd = *p + length;
    const uint8_t* q = *p;
    // The shadow records have no fixed size, so the reader must end exactly where the tag's length
    // says. It works on a copy of the cursor, which moves only after success.
    if (!TrnShadowRecordsRead(&c->terrain->map, &q, recordEnd) || q != recordEnd)
    {
        *p = start;
        return false;
    }
    *p = recordEnd;
    return true;
}

bool IImportShine(const uint8_t** p, const uint8_t* end, IImport* c)
{
    const uint8_t* start = *p;
    uint32_t length = 0;
    // The record is optional: without it the cursor is put back, the step succeeds and the terrain
    // keeps the shine values it already has.
    if (!MsChunkReadTag(MAP_STAGE_BLOATED, p, end, TAG_SHINE, &length))
    {
        *p = start;
        return true;
    }
    // A record that is present must have the exact length, so the four reads below stay inside it.
    if (length != SHINE_BYTES)
        return false;
    TrnTexMgr& tex = c->terrain->tex;
    float v[4];
    ++*p;
    for (float& f : v)
        MsReadF32(p, end, &f);
    // The record's order differs from the argument order of TrnSetShine, so map the values by
    // field when changing either.
    tex.normalScale = v[0];
    tex.shineHeight = v[1];
    tex.shineScale = v[2];
    tex.shineStrength = v[3];
    return true;
}

bool IImportEnd(const uint8_t** p, const uint8_t* end, IImport*)
{
    return IRecord(p, end, TAG_END, 0);
}

// One entry of the table: the step and its weight for the progress tracker.
struct IImportStep
{
    bool (*run)(const uint8_t** p, const uint8_t* end, IImport* context);
    float weight;
};

// The order is that of the records in the data. Steps after the header dereference the context's
// terrain, so the header cannot move below them.
const IImportStep s_importSteps[] = {
    {IImportSignature, 0.04f}, {IImportHeader, 0.10f},    {IImportHeights, 0.10f},   {IImportTiles, 0.10f},
    {IImportTileBytes, 0.10f}, {IImportTileTable, 0.10f}, {IImportCellBits, 0.10f},  {IImportShade, 0.12f},
    {IImportShadows, 0.12f},   {IImportShine, 0.04f},     {IImportEnd, 0.12f},
};

// The dependency multi-string: the shine texture first with creation flag 0x8, then the tiles.
void IImportNames(Terrain* terrain, const char16_t* names)
{
    // Names lie back to back and an empty one ends the list. With the shine flag, the names a, b,
    // c give shine a and tiles b and c; without it, all three are tiles.
    TArray<const char16_t*> tiles(16);
    const char16_t* shine = nullptr;
    if (names)
        for (const char16_t* n = names; *n; n += StrLen(n) + 1)
        {
            if (!shine && (terrain->createFlags & TRN_CREATE_SHINE_NAME) && !tiles.Count() && n == names)
            {
                shine = n;
                continue;
            }
            tiles.Add(n);
        }
    const TrnTexMgr& tex = terrain->tex;
    // Without a shine name the imported shine values stay in the texture manager but are not
    // applied here.
    if (shine)
        TrnSetShine(terrain, shine, tex.shineStrength, tex.shineScale, tex.normalScale, tex.shineHeight);
    // Also called with a count of 0, when there are no names.
    TrnSetTileTextures(terrain, tiles.Count(), tiles.Ptr());
}

// ---- Bloat steps --------------------------------------------------------------------------------

bool IBloatSignature(const uint8_t** p, const uint8_t* end, IBloat* c)
{
    // Both forms start with the same signature and version, so the accepted pair is written out
    // unchanged.
    uint32_t signature = 0, version = 0;
    if (!MsReadU32(p, end, &signature) || !MsReadU32(p, end, &version) || signature != TRN_SIGNATURE ||
        version != TRN_VERSION)
        return false;
    LeAppend32(c->out, signature);
    LeAppend32(c->out, version);
    return true;
}

bool IBloatHeader(const uint8_t** p, const uint8_t* end, IBloat* c)
{
    // This step takes no length from the tag, so the fixed size is checked against the remaining
    // bytes before any is read.
    if (!MsChunkReadTag(MAP_STAGE_STRIP, p, end, TAG_HEADER, nullptr) || !MsFits(*p, end, STRIPPED_HEADER_BYTES))
        return false;
    const uint8_t* h = *p;
    *p += STRIPPED_HEADER_BYTES;
    // The top two bits must be 10; the low six hold the view radius. The second byte must equal
    // the sample spacing the code is built with.
    if ((h[0] & 0xC0) != 0x80 || h[1] != (uint8_t)TRN_XY_DIST)
    {
        LogMsg(LOG_ERROR, "Terrain: stripped header bytes 0x%02x 0x%02x refused", h[0], h[1]);
        return false;
    }
    // Sizes are stored as chunks less one, y before x: a byte of 3 gives (3 + 1) x 32 = 128 cells.
    // A byte can express up to 8192, so IDimsValid still has to apply the limit of 4096.
    const Coord2u dims = {(h[3] + 1u) * TRN_CHUNK_SIZE, (h[2] + 1u) * TRN_CHUNK_SIZE};
    if (!IDimsValid(dims.x, dims.y, c->mapRect, "stripped"))
        return false;
    // The view radius is in whole chunks: 0x85 means five chunk widths.
    const float view = (float)(h[0] & 0x3F) * TRN_CHUNK_WORLD;
    // A byte of 254 gives about 1.5708, a quarter turn.
    const float angle = (float)((double)h[4] * 282.74334716796875 / 45720);
    // Maps 0..255 to 0..2, so 51 becomes 0.4. The floor for small values is applied later, by the
    // import.
    const float a = (float)h[7] * 2 / 255, b = (float)h[8] * 2 / 255;
    uint32_t at = 0;
    MsChunkWriteTag(MAP_STAGE_BLOATED, TAG_HEADER, HEADER_BYTES, &at, c->out);
    LeAppend32(c->out, dims.x);
    LeAppend32(c->out, dims.y);
    MsWriteF32(c->out, view);
    MsWriteF32(c->out, angle);
    LeAppend16(c->out, LeLoad16(h + 5));
    MsWriteF32(c->out, a);
    MsWriteF32(c->out, b);
    c->dims = dims;
    c->sunAngle = angle;
    return true;
}

bool IBloatHeights(const uint8_t** p, const uint8_t* end, IBloat* c)
{
    if (!MsChunkReadTag(MAP_STAGE_STRIP, p, end, TAG_HEIGHTS, nullptr))
        return false;
    uint32_t at = 0;
    MsChunkWriteTag(MAP_STAGE_BLOATED, TAG_HEIGHTS, c->dims.x * c->dims.y * 4, &at, c->out);
    // Taken after the tag is written, so it points at the first height. It is an offset, not a
    // pointer, because the array may move as it grows.
    c->heightOffset = c->out->Count();
    return TrnCodecHeightDecode(c->dims.x, c->dims.y, p, end, c->out);
}

// For records whose payload is the same in both forms. The size comes from the dims and must fit
// in the remaining input before it is copied.
bool IBloatCopy(const uint8_t** p, const uint8_t* end, unsigned tag, uint32_t bytes, IBloat* c)
{
    if (!MsChunkReadTag(MAP_STAGE_STRIP, p, end, tag, nullptr) || !MsFits(*p, end, bytes))
        return false;
    uint32_t at = 0;
    MsChunkWriteTag(MAP_STAGE_BLOATED, tag, bytes, &at, c->out);
    c->out->Append(*p, bytes);
    *p += bytes;
    return true;
}

bool IBloatTiles(const uint8_t** p, const uint8_t* end, IBloat* c)
{
    return IBloatCopy(p, end, TAG_TILES, c->dims.x * c->dims.y, c);
}

bool IBloatList(const uint8_t** p, const uint8_t* end, unsigned tag, IBloat* c)
{
    if (!MsChunkReadTag(MAP_STAGE_STRIP, p, end, tag, nullptr))
        return false;
    uint8_t values[TRN_PACKED_LIST_MAX];
    unsigned count = 0;
    if (!TrnPackedListRead(p, end, values, &count))
        return false;
    // An empty list is written as a record of count 0: the import needs the record.
    uint32_t at = 0;
    // The length counts the count byte too: four values make a record of 5, which is what
    // IImportList checks.
    MsChunkWriteTag(MAP_STAGE_BLOATED, tag, count + 1, &at, c->out);
    c->out->Add((uint8_t)count);
    c->out->Append(values, count);
    return true;
}

bool IBloatTileBytes(const uint8_t** p, const uint8_t* end, IBloat* c)
{
    return IBloatList(p, end, TAG_TILE_BYTES, c);
}

bool IBloatTileTable(const uint8_t** p, const uint8_t* end, IBloat* c)
{
    return IBloatList(p, end, TAG_TILE_TABLE, c);
}

bool IBloatCellBits(const uint8_t** p, const uint8_t* end, IBloat* c)
{
    return IBloatCopy(p, end, TAG_CELL_BITS, c->dims.x * c->dims.y / 4, c);
}

// Stripped data has no shade record, so nothing is read and the cursor stays. The decoded heights
// and the sun angle must already be in the context.
bool IBloatShade(const uint8_t**, const uint8_t*, IBloat* c)
{
    uint32_t at = 0;
    MsChunkWriteTag(MAP_STAGE_BLOATED, TAG_SHADE, c->dims.x * c->dims.y, &at, c->out);
    // The heights may move while the shade grid grows the array: keep a copy.
    TArray<uint8_t> heights(1);
    heights.Append(c->out->Ptr() + c->heightOffset, c->dims.x * c->dims.y * 4);
    // The direction is built from the angle as in IImportHeader, so the baked shade matches the
    // light the loaded terrain will have.
    TrnShadeGridWrite(c->dims, heights.Ptr(), {std::cos(c->sunAngle), 0.0f, std::sin(c->sunAngle)}, c->out);
    return true;
}

bool IBloatShadows(const uint8_t** p, const uint8_t* end, IBloat* c)
{
    // A temporary map that serves only to hold the shadow records between reading and writing.
    TrnMap map;
    map.dims = c->dims;
    TrnShadowRecordsInit(&map, {c->dims.x / TRN_CHUNK_SIZE, c->dims.y / TRN_CHUNK_SIZE});
    TrnShadowRecordsMakeEmpty(&map);
    const uint8_t* q = *p;
    // The stripped record is optional. The tag is tried on a copy of the cursor, and without it
    // the empty records are written, because the import requires a shadow record.
    if (MsChunkReadTag(MAP_STAGE_STRIP, &q, end, TAG_SHADOWS, nullptr))
    {
        if (!TrnShadowRecordsRead(&map, &q, end))
            return false;
        *p = q;
    }
    uint32_t at = 0;
    // The size is not known before writing, so the tag goes out with length 0 and is patched
    // through the position kept in at.
    MsChunkWriteTag(MAP_STAGE_BLOATED, TAG_SHADOWS, 0, &at, c->out);
    const bool ok = TrnShadowRecordsWrite(&map, c->out);
    MsChunkPatchLength(MAP_STAGE_BLOATED, at, c->out);
    return ok;
}

bool IBloatShine(const uint8_t** p, const uint8_t* end, IBloat* c)
{
    const uint8_t* q = *p;
    // Absent shine writes nothing, which IImportShine accepts.
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &q, end, TAG_SHINE, nullptr))
        return true;
    if (!MsFits(q, end, SHINE_BYTES))
        return false;
    uint32_t at = 0;
    MsChunkWriteTag(MAP_STAGE_BLOATED, TAG_SHINE, SHINE_BYTES, &at, c->out);
    c->out->Append(q, SHINE_BYTES);
    *p = q + SHINE_BYTES;
    return true;
}

bool IBloatEnd(const uint8_t** p, const uint8_t* end, IBloat* c)
{
    if (!MsChunkReadTag(MAP_STAGE_STRIP, p, end, TAG_END, nullptr))
        return false;
    uint32_t at = 0;
    MsChunkWriteTag(MAP_STAGE_BLOATED, TAG_END, 0, &at, c->out);
    return true;
}

struct IBloatStep
{
    bool (*run)(const uint8_t** p, const uint8_t* end, IBloat* context);
    float weight;
};

// Output order equals the import's record order. Shade must follow heights, whose decoded values
// it reads back from the output.
const IBloatStep s_bloatSteps[] = {
    {IBloatSignature, 0.04f}, {IBloatHeader, 0.10f},    {IBloatHeights, 0.10f},   {IBloatTiles, 0.10f},
    {IBloatTileBytes, 0.10f}, {IBloatTileTable, 0.10f}, {IBloatCellBits, 0.10f},  {IBloatShade, 0.10f},
    {IBloatShadows, 0.10f},   {IBloatShine, 0.04f},     {IBloatEnd, 0.04f},
};

} // namespace

// The caller receives the terrain, or null after a failure, when nothing of it is left allocated
// here.
Terrain* TrnLoad(const Rect& mapRect, uint32_t flags, unsigned bytes, const void* data, const char16_t* dependencies,
                 MsProgress* progress)
{
    ASSERT_TEXT(!bytes || data, "!dataLength || data");
    ASSERT_TEXT(progress, "progress");
    IImport context = {mapRect, flags, nullptr};
    const uint8_t* p = (const uint8_t*)data;
    const uint8_t* end = p + bytes;
    bool ok = true;
    for (const IImportStep& step : s_importSteps)
    {
        MsProgressBeginTask(progress, step.weight);
        ok = step.run(&p, end, &context);
        // The task is ended before the result is tested, so begin and end stay paired when a step
        // fails.
        MsProgressEndTask(progress);
        if (!ok)
            break;
    }
    // Names come after the steps because they use the create flags and shine values of the
    // finished terrain.
    if (ok)
        IImportNames(context.terrain, dependencies);
    if (!ok)
    {
        // Still null if the signature or the header was refused.
        if (context.terrain)
            TrnDestroy(context.terrain);
        LogMsg(LOG_ERROR, "Terrain: Failed to import data.");
        return nullptr;
    }
    return context.terrain;
}

// Appends to the output without clearing it. After a false return the output may hold the records
// written so far, so use it only on true. Unlike in TrnLoad, progress may be null.
bool TrnBloat(const Rect& mapRect, unsigned bytes, const void* data, MsProgress* progress, TArray<uint8_t>* out)
{
    ASSERT_TEXT(!bytes || data, "!stripDataLength || stripData");
    ASSERT_TEXT(out, "buffer");
    IBloat context = {mapRect, {}, 0, 0, out};
    const uint8_t* p = (const uint8_t*)data;
    const uint8_t* end = p + bytes;
    for (const IBloatStep& step : s_bloatSteps)
    {
        if (progress)
            MsProgressBeginTask(progress, step.weight);
        const bool ok = step.run(&p, end, &context);
        if (progress)
            MsProgressEndTask(progress);
        if (!ok)
        {
            LogMsg(LOG_ERROR, "Terrain: stripped data refused");
            return false;
        }
    }
    return true;
}
