// The shore object: creation, the chunk reader and destruction.
#include "Engine/Map/Shore/Shr.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Map/Services/MsChunk.h"

#include <cmath>

namespace
{

constexpr unsigned SHR_TAG_END = 255;
constexpr uint32_t SHR_DEFAULT_TEXTURE_SIZE = 128;

// Prepares the empty window: `active` keeps its default of no cells, and the first ShrUpdate fills
// it.
void IShrMapInit(ShrMap* map, const Rect& mapRect)
{
    map->mapRect = mapRect;
    // Outside the map, so that the first update always moves.
    map->eye = {mapRect.x0 - (mapRect.x1 - mapRect.x0), mapRect.y1 + (mapRect.y1 - mapRect.y0), 0};
    // The cell count is rounded to the nearest whole, so a side of 6144 units gives 2 cells and
    // one under half a cell gives none. A reversed rectangle is cut to 0 below, which keeps every
    // window empty.
    map->grid.bounds = {0, 0, (int32_t)std::lround((mapRect.x1 - mapRect.x0) / SHR_CELL_SIZE),
                        (int32_t)std::lround((mapRect.y1 - mapRect.y0) / SHR_CELL_SIZE)};
    if (map->grid.bounds.x1 < 0)
        map->grid.bounds.x1 = 0;
    if (map->grid.bounds.y1 < 0)
        map->grid.bounds.y1 = 0;
}

// The name came from StrDup and the chain from new, so each is released in its own way.
void IShrChainFree(ShrChain* chain)
{
    FREE(chain->m_texture);
    delete chain;
}

// One chain, its fields checked against the end of the data before anything is kept.
ShrChain* IShrReadChain(const uint8_t** cursor, const uint8_t* end, const TArray<const char16_t*>& names)
{
    // Everything that can refuse the chain is checked before the allocation below, so the early
    // returns have nothing to free.
    uint32_t flags = 0, count = 0, nameIndex = 0;
    float height = 0, alpha = 0, frequency = 0;
    if (!MsReadU32(cursor, end, &flags) || !MsReadF32(cursor, end, &height) || !MsReadF32(cursor, end, &alpha) ||
        !MsReadF32(cursor, end, &frequency) || !MsReadU32(cursor, end, &count))
    {
        LogMsg(LOG_ERROR, "Shore chain cut short");
        return nullptr;
    }
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(alpha >= 0.0f && alpha <= 1.0f))
    {
        LogMsg(LOG_ERROR, "Shore chain alpha %f outside 0..1", (double)alpha);
        return nullptr;
    }
    if (count < 2 || count > SHR_MAX_POINTS)
    {
        LogMsg(LOG_ERROR, "Shore chain of %u points (2 to %u allowed)", count, SHR_MAX_POINTS);
        return nullptr;
    }
    // Covers the points and the texture index after them in one check: 3 points need 28 bytes. The
    // field reads further down cannot fail after it, which is why their results are not tested.
    if (!MsFits(*cursor, end, (uint64_t)count * 8 + 4))
    {
        LogMsg(LOG_ERROR, "Shore chain of %u points runs past the chunk", count);
        return nullptr;
    }
    // The points are stepped over and remembered, because the name index stored behind them has to
    // be checked before the chain is created.
    const uint8_t* pointBytes = *cursor;
    *cursor += (size_t)count * 8;
    MsReadU32(cursor, end, &nameIndex);
    if (nameIndex >= names.Count())
    {
        LogMsg(LOG_ERROR, "Shore texture index %u past the %u dependencies", nameIndex, names.Count());
        return nullptr;
    }

    ShrChain* chain = new ShrChain;
    chain->frequency = frequency;
    chain->height = height;
    chain->loop = flags & 1u;
    chain->alpha = alpha;
    // The chain owns a copy, as `names` points into the caller's buffer.
    chain->m_texture = StrDup(names[nameIndex]);
    Vec2* points = chain->points.New(count);
    const uint8_t* p = pointBytes;
    for (unsigned i = 0; i < count; ++i)
    {
        MsReadF32(&p, end, &points[i].x);
        MsReadF32(&p, end, &points[i].y);
    }
    // Starts from the first point, which exists because at least 2 are required. IShrBuildCell
    // uses these bounds to choose the chains for a cell.
    Rect b = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (unsigned i = 1; i < count; ++i)
    {
        b.x0 = std::fmin(b.x0, points[i].x);
        b.y0 = std::fmin(b.y0, points[i].y);
        b.x1 = std::fmax(b.x1, points[i].x);
        b.y1 = std::fmax(b.y1, points[i].y);
    }
    chain->bounds = b;
    return chain;
}

// Reads the header, the chains and the end record in stored order. On false, chains already added
// stay with the shore, and ShrLoad frees them by destroying it.
bool IShrReadPayload(Shore* shore, unsigned stage, const uint8_t* cursor, const uint8_t* end,
                     const TArray<const char16_t*>& names)
{
    uint32_t signature = 0, version = 0, count = 0;
    if (!MsReadU32(&cursor, end, &signature) || !MsReadU32(&cursor, end, &version) ||
        signature != SHR_CHUNK_SIGNATURE || version != SHR_CHUNK_VERSION)
    {
        LogMsg(LOG_ERROR, "Shore chunk header refused (signature %08x, version %u)", signature, version);
        return false;
    }
    if (!MsReadU32(&cursor, end, &count))
    {
        LogMsg(LOG_ERROR, "Shore chunk has no chain count");
        return false;
    }
    // The count needs no limit of its own: a chain takes at least 40 bytes (20 of fields, 16 of
    // points, 4 of index), so too high a count ends in a refused read.
    for (uint32_t i = 0; i < count; ++i)
    {
        ShrChain* chain = IShrReadChain(&cursor, end, names);
        if (!chain)
            return false;
        shore->chains.Add(chain);
    }
    uint32_t bytes = 0;
    // The stripped stage stores no length, and MsChunkReadTag wants null for it there. Elsewhere
    // the length is read but not used.
    if (!MsChunkReadTag(stage, &cursor, end, SHR_TAG_END, stage == MAP_STAGE_STRIP ? nullptr : &bytes))
    {
        LogMsg(LOG_ERROR, "Shore chunk has no end record");
        return false;
    }
    return true;
}

} // namespace

Shore* ShrCreate(const Rect& mapRect)
{
    Shore* shore = new Shore;
    IShrMapInit(&shore->map, mapRect);
    return shore;
}

Shore* ShrLoad(const Rect& mapRect, unsigned stage, unsigned bytes, const void* data, const char16_t* names)
{
    ASSERT_TEXT(!bytes || data, "!bloatDataLength || bloatData");
    TArray<const char16_t*> nameList{64};
    // The names lie one after another, each with its terminator, and an empty one ends the list. A
    // null `names` gives an empty list, so a chunk with chains is then refused.
    for (const char16_t* n = names; n && *n; n += StrLen(n) + 1)
        nameList.Add(n);

    Shore* shore = ShrCreate(mapRect);
    const uint8_t* cursor = (const uint8_t*)data;
    if (!IShrReadPayload(shore, stage, cursor, cursor + bytes, nameList))
    {
        // Also frees the chains read before the failure.
        ShrDestroy(shore);
        return nullptr;
    }
    return shore;
}

void ShrDestroy(Shore* shore)
{
    if (!shore)
        return;
    // Goes over every slot rather than the active window; slots without models are already empty
    // and pass through ShrCellFree unharmed.
    for (ShrCell& cell : shore->map.grid.m_grid)
        ShrCellFree(&cell);
    for (ShrChain* chain : shore->chains)
        IShrChainFree(chain);
    delete shore;
}

// A non-zero width marks the size as known, so the file is asked once per chain. The fallback is
// stored as well, which keeps a failing texture from being read and logged again for each cell.
void ShrChainGetTextureDims(ShrChain* chain, uint32_t out[2])
{
    ASSERT_TEXT(chain->m_texture, "m_texture");
    if (!chain->texSize[0])
    {
        Coord2u dims = {};
        if (!GrImageLoadFromFile(chain->m_texture, nullptr, nullptr, nullptr, &dims, nullptr) || !dims.x)
        {
            LogMsg(LOG_ERROR, "Could not get texture dimensions for shore texture.\n");
            dims = {SHR_DEFAULT_TEXTURE_SIZE, SHR_DEFAULT_TEXTURE_SIZE};
        }
        chain->texSize[0] = dims.x;
        // A width without a height keeps the width and takes 128 for the height only.
        chain->texSize[1] = dims.y ? dims.y : SHR_DEFAULT_TEXTURE_SIZE;
    }
    out[0] = chain->texSize[0];
    out[1] = chain->texSize[1];
}
