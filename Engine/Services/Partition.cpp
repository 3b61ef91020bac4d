// The spatial partition: cells of tag lists over the map's rectangle.
#include "Engine/Services/Partition.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"

#include <new>

namespace
{

using Tag = IPartition::Tag;

constexpr char PARTITION_TAG_TYPE[] = "IPartition::Tag";
constexpr int VIS_WINDOW_CHUNKS = 25;   // the bitmaps cover 25 x 25 chunks
constexpr int VIS_WINDOW_HALF = 12;     // chunks on each side of the base chunk
// 25 chunks of 32 tiles, at 2 tiles per bit: 25 x 16 = 400.
constexpr unsigned VIS_BITS_LEVEL0 = 400; // bits per row at level 0
constexpr unsigned TILES_PER_CHUNK_LOG2 = 5;

bool ITileRectIsEmpty(const PartitionTileRect& r)
{
    return r.x1 <= r.x0 || r.y1 <= r.y0;
}

bool ITileRectContains(const PartitionTileRect& r, unsigned x, unsigned y)
{
    // Half-open like the loops that add tags, so column x1 and row y1 are outside.
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

// The cells of a rectangle already inside the world rectangle, kept inside the grid (a world
// rectangle that is not a whole number of cells could otherwise reach past it).
PartitionTileRect ITiles(const CPartition* p, const Rect& r)
{
    const Rect& w = p->m_worldRect;
    const float inv = p->m_invCellEdge;
    // Rows count down from the top edge, so r.y1 gives the first row and r.y0 the end. Floor and
    // ceil take in partly covered cells: with 192-unit cells, x from 100 to 200 gives 0.52 to
    // 1.04, hence columns 0 and 1.
    PartitionTileRect t = {MathFloorU((r.x0 - w.x0) * inv), MathFloorU((w.y1 - r.y1) * inv),
                           MathCeilU((r.x1 - w.x0) * inv), MathCeilU((w.y1 - r.y0) * inv)};
    // Starts are clamped as well as ends, so a rectangle wholly past the grid becomes empty
    // instead of inverted.
    t.x0 = t.x0 < p->m_dimsX ? t.x0 : p->m_dimsX;
    t.x1 = t.x1 < p->m_dimsX ? t.x1 : p->m_dimsX;
    t.y0 = t.y0 < p->m_dimsY ? t.y0 : p->m_dimsY;
    t.y1 = t.y1 < p->m_dimsY ? t.y1 : p->m_dimsY;
    return t;
}

PartitionCell* ICell(CPartition* p, unsigned x, unsigned y)
{
    return &p->m_cells.Ptr()[y * p->m_dimsX + x];
}

void IResetRecord(PartitionRecord* record)
{
    // Touches only the stored cells and stamps, not the tag list; callers must free the tags too,
    // or the record would no longer describe them.
    record->x0 = record->y0 = record->x1 = record->y1 = 0;
    record->queryStamp = PARTITION_STAMP_NONE;
    record->secondStamp = PARTITION_STAMP_NONE;
}

void IFreeTag(CPartition* p, Tag* tag)
{
    // The tag was built by placement new, so its destructor is called by hand, and before the pool
    // takes the storage back, while both lists can still be unlinked.
    tag->~Tag(); // unlinks both links
    PoolFree(&p->m_tagPool, tag);
}

void IAddTag(CPartition* p, void* object, PartitionRecord* record, unsigned x, unsigned y)
{
    Tag* tag = new (PoolAlloc(&p->m_tagPool, sizeof(Tag), PARTITION_TAG_TYPE)) Tag;
    tag->object = object;
    // The casts lose nothing because PartitionCreate asserts fewer than 256 cells on each axis.
    tag->column = (uint8_t)x;
    tag->row = (uint8_t)y;
    record->tags.Link(tag, LIST_LINK_BEFORE);
    ICell(p, x, y)->tags.Link(tag, LIST_LINK_BEFORE);
}

// Tags the object into every cell of the rectangle, row by row.
void IAddRect(CPartition* p, void* object, PartitionRecord* record, const PartitionTileRect& r)
{
    for (unsigned y = r.y0; y < r.y1; ++y)
        for (unsigned x = r.x0; x < r.x1; ++x)
            IAddTag(p, object, record, x, y);
}

// Tags the object into the cells of `add` that `have` lacks.
void IAddDifference(CPartition* p, void* object, PartitionRecord* record, const PartitionTileRect& add,
                    const PartitionTileRect& have)
{
    for (unsigned y = add.y0; y < add.y1; ++y)
    {
        if (y < have.y0 || y >= have.y1)
        {
            // No cell of this row was held before, so the whole row is new.
            for (unsigned x = add.x0; x < add.x1; ++x)
                IAddTag(p, object, record, x, y);
            continue;
        }
        // Capping both ends keeps the two runs inside `add`, even when the rectangles share no
        // column. With `add` columns 2 to 6 and `have` columns 4 to 8 (ends exclusive), the left
        // run tags 2 and 3 and the right run, starting at 8, tags nothing.
        const unsigned leftEnd = add.x1 < have.x0 ? add.x1 : have.x0;
        for (unsigned x = add.x0; x < leftEnd; ++x)
            IAddTag(p, object, record, x, y);
        const unsigned rightStart = add.x0 > have.x1 ? add.x0 : have.x1;
        for (unsigned x = rightStart; x < add.x1; ++x)
            IAddTag(p, object, record, x, y);
    }
}

// Frees the object's tags outside `keep`.
void IRemoveOutside(CPartition* p, PartitionRecord* record, const PartitionTileRect& keep)
{
    for (Tag* tag = record->tags.Head(); tag;)
    {
        // Read before the tag may be freed, since freeing unlinks it and its links can't be
        // followed afterwards.
        Tag* next = record->tags.Next(tag);
        if (!ITileRectContains(keep, tag->column, tag->row))
            IFreeTag(p, tag);
        tag = next;
    }
}

} // namespace

void PartitionInit(CPartition* p)
{
    p->m_created = 0;
    p->m_dimsX = p->m_dimsY = 0;
    p->m_invCellEdge = 0;
    p->m_gridRect = {};
    p->m_worldRect = {};
    p->m_cells.Clear();
    PoolInit(&p->m_tagPool);
    p->m_recordOffset = 0;
    p->m_result.Clear();
    p->m_result.m_chunk = 64;
    p->m_queryStamp = 0;
    p->m_windowRadius = 0;
    p->m_visLevel = 0;
}

void PartitionCreate(CPartition* p, const Rect& rect, unsigned chunkTilesXy)
{
    ASSERT_TEXT(MathIsPow2(chunkTilesXy), "MathIsPow2(chunkTilesXy)");
    ASSERT_TEXT(chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY, "chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY");
    // The limit is 1 << 6 = 64, so 32 is the largest power of two that passes; a cell is then
    // never larger than a chunk, and the shift 4 - level used by the visibility code stays at 0 or
    // above.
    ASSERT_TEXT(chunkTilesXy < (1u << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS)),
                "chunkTilesXy < (1 << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS))");
    const float edge = PARTITION_TILE_EDGE * (float)chunkTilesXy;
    // Clearing must come before the dimensions and cells change, because it finds the tagged
    // objects through the old cells.
    if (p->m_created)
        PartitionClear(p);
    else
        p->m_created = 1;
    p->m_worldRect = rect;
    p->m_invCellEdge = 1.0f / edge;
    const float spanX = (rect.x1 - rect.x0) * p->m_invCellEdge;
    const float spanY = (rect.y1 - rect.y0) * p->m_invCellEdge;
    // Rounded to the nearest count, so small float errors in the span don't cost or add a cell. A
    // span of 5.2 cells gives 5, and ITiles clamps what lies beyond.
    p->m_dimsX = MathRoundU(spanX);
    p->m_dimsY = MathRoundU(spanY);
    p->m_gridRect = {0, 0, p->m_dimsX, p->m_dimsY};
    ASSERT_TEXT(p->m_dimsX < PARTITION_MAX_DIMS, "m_dims.x < 256");
    ASSERT_TEXT(p->m_dimsY < PARTITION_MAX_DIMS, "m_dims.y < 256");
    // For 8 tiles the high bit is 3, so the level is 2: one cell then matches one bit that covers
    // 8 x 8 tiles.
    p->m_visLevel = MathHighBitPos(chunkTilesXy) - MAP_VIS_TILES_PER_BIT_XY_LOG2;
    p->m_cells.SetCount(p->m_dimsX * p->m_dimsY);
    float top = rect.y1;
    for (unsigned y = 0; y < p->m_dimsY; ++y)
    {
        float x = rect.x0;
        for (unsigned column = 0; column < p->m_dimsX; ++column)
        {
            Rect& bounds = ICell(p, column, y)->bounds;
            bounds.x0 = x;
            bounds.x1 = x + edge;
            bounds.y1 = top;
            bounds.y0 = top - edge;
            x = x + edge;
        }
        top = top - edge;
    }
}

void PartitionClear(CPartition* p)
{
    if (!p->m_created)
        return;
    // The partition keeps no list of objects, so they are reached through their tags. An object in
    // several cells has its record reset once per tag, which changes nothing after the first. Each
    // IFreeTag unlinks the head, which moves the loop on.
    for (PartitionCell& cell : p->m_cells)
        while (Tag* tag = cell.tags.Head())
        {
            IResetRecord(PartitionGetRecord(p, tag->object));
            IFreeTag(p, tag);
        }
}

void PartitionDestroy(CPartition* p)
{
    // Runs while the pool still exists, because each tag is handed back to it.
    PartitionClear(p);
    p->m_result.Clear();
    PoolDestroy(&p->m_tagPool);
    for (unsigned i = p->m_cells.Count(); i-- > 0;)
        p->m_cells[i].tags.UnlinkAll();
    p->m_cells.Clear();
}

PartitionTileRect PartitionCalcTileRect(const CPartition* p, const Rect& rect)
{
    Rect r;
    MathRectIntersect(&r, rect, p->m_worldRect);
    // Written as a negated comparison so that a NaN edge, which compares false, also counts as a
    // miss.
    if (!(r.x0 < r.x1) || !(r.y0 < r.y1))
        return {0, 0, 0, 0};
    const PartitionTileRect t = ITiles(p, r);
    return ITileRectIsEmpty(t) ? PartitionTileRect{0, 0, 0, 0} : t;
}

void PartitionCollectCells(CPartition* p, const PartitionTileRect& rect)
{
    ASSERT_TEXT(p->m_created, "m_created");
    const unsigned x0 = rect.x0 > p->m_gridRect.x0 ? rect.x0 : p->m_gridRect.x0;
    const unsigned y0 = rect.y0 > p->m_gridRect.y0 ? rect.y0 : p->m_gridRect.y0;
    const unsigned x1 = rect.x1 < p->m_dimsX ? rect.x1 : p->m_dimsX;
    const unsigned y1 = rect.y1 < p->m_dimsY ? rect.y1 : p->m_dimsY;
    // Emptied before the early return, so a rectangle off the grid leaves no cells from the
    // previous query.
    p->m_result.SetCount(0);
    if (x1 <= x0 || y1 <= y0)
        return;
    for (unsigned y = y0; y < y1; ++y)
    {
        // Cells of a row are adjacent in m_cells, so stepping the pointer follows x.
        PartitionCell* cell = ICell(p, x0, y);
        for (unsigned x = x0; x < x1; ++x, ++cell)
            if (!cell->tags.IsEmpty())
                p->m_result.Add(cell);
    }
}

void PartitionRemove(CPartition* p, void* object)
{
    ASSERT_TEXT(p->m_created, "m_created");
    PartitionRecord* record = PartitionGetRecord(p, object);
    // The stored rectangle must go back to empty together with the tags. If it stayed, a later
    // update to the same cells would take the early return in PartitionUpdateRect and leave the
    // object untagged.
    IResetRecord(record);
    while (Tag* tag = record->tags.Head())
        IFreeTag(p, tag);
}

void PartitionUpdateRect(CPartition* p, void* object, const Rect& rect)
{
    ASSERT_TEXT(p->m_created, "m_created");
    Rect r;
    MathRectIntersect(&r, rect, p->m_worldRect);
    if (!(r.x0 < r.x1) || !(r.y0 < r.y1))
    {
        PartitionRemove(p, object);
        return;
    }
    const PartitionTileRect n = ITiles(p, r);
    if (ITileRectIsEmpty(n))
    {
        PartitionRemove(p, object);
        return;
    }
    PartitionRecord* record = PartitionGetRecord(p, object);
    const PartitionTileRect o = {record->x0, record->y0, record->x1, record->y1};
    // Relies on the record matching the tags exactly; movement within the same cells ends here
    // without touching a list or the stamps.
    if (n.x0 == o.x0 && n.y0 == o.y0 && n.x1 == o.x1 && n.y1 == o.y1)
        return;
    // The overlap of old and new cells. For an object that is outside, the old rectangle is all
    // zero, so the overlap comes out empty.
    const PartitionTileRect i = {n.x0 > o.x0 ? n.x0 : o.x0, n.y0 > o.y0 ? n.y0 : o.y0,
                                 n.x1 < o.x1 ? n.x1 : o.x1, n.y1 < o.y1 ? n.y1 : o.y1};
    // Tags are rebuilt from nothing when the rectangles are disjoint or the old one lies wholly
    // inside the new one. Columns 2 to 4 growing to 2 to 5 (ends exclusive) rebuild; moving to 3
    // to 5 instead frees column 2 and adds column 4.
    if (ITileRectIsEmpty(i) || (i.x0 == o.x0 && i.y0 == o.y0 && i.x1 == o.x1 && i.y1 == o.y1))
    {
        // Removal also resets both stamps, which the difference branch leaves alone. An object not
        // yet placed has nothing to remove.
        if (!ITileRectIsEmpty(o))
            PartitionRemove(p, object);
        IAddRect(p, object, record, n);
    }
    else
    {
        // The exact differences: the cells left (old minus new), then the cells entered (new minus
        // old), whatever the two rectangles' shapes.
        IRemoveOutside(p, record, n);
        IAddDifference(p, object, record, n, o);
    }
    // Written last, since removal above zeroes these fields. Exclusive ends reach at most 255, the
    // largest dimension allowed, so they fit in a byte.
    record->x0 = (uint8_t)n.x0;
    record->y0 = (uint8_t)n.y0;
    record->x1 = (uint8_t)n.x1;
    record->y1 = (uint8_t)n.y1;
}

void PartitionUpdateCircle(CPartition* p, void* object, const Vec2& point, float radius)
{
    // The bounding square stands for the circle, so cells near its corners can be tagged though
    // the circle misses them.
    const Rect square = {point.x - radius, point.y - radius, point.x + radius, point.y + radius};
    PartitionUpdateRect(p, object, square);
}

uint32_t PartitionNextStamp(CPartition* p)
{
    // The counter reaches the reserved value after 0xFFFFFFFE. Walking the cells finds the objects
    // still placed; those taken out had their stamps reset by IResetRecord. Counting can then
    // restart at 0, which no placed record holds.
    if (++p->m_queryStamp == PARTITION_STAMP_NONE)
    {
        for (PartitionCell& cell : p->m_cells)
            for (Tag* tag = cell.tags.Head(); tag; tag = cell.tags.Next(tag))
            {
                PartitionRecord* record = PartitionGetRecord(p, tag->object);
                record->queryStamp = PARTITION_STAMP_NONE;
                record->secondStamp = PARTITION_STAMP_NONE;
            }
        p->m_queryStamp = 0;
    }
    return p->m_queryStamp;
}

void PartitionCollectObjects(CPartition* p, TArray<void*>* objects)
{
    // A fresh stamp for each walk makes the marks of earlier walks stale without clearing them.
    const uint32_t stamp = PartitionNextStamp(p);
    const int32_t offset = p->m_recordOffset;
    for (PartitionCell* cell : p->m_result)
        for (Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag))
        {
            PartitionRecord* record = (PartitionRecord*)((char*)tag->object + offset);
            // An object tagged in four collected cells is added at the first tag and skipped at
            // the other three, its record then carrying this stamp.
            if (record->queryStamp != stamp)
            {
                record->queryStamp = stamp;
                objects->Add(tag->object);
            }
        }
}

PartitionTileRect PartitionCalcVisWindowRect(const PartitionTileRect& r, unsigned baseX, unsigned baseY,
                                             unsigned level)
{
    // A chunk is 1 << shift cells wide: 4 cells of 8 tiles at level 2, a single cell of 32 tiles
    // at level 4.
    const unsigned shift = 4 - level;
    const unsigned mask = (1u << shift) - 1;
    // The low bits are the cell within its chunk, the rest the chunk's place in the window, where
    // the base chunk is number 12. At level 2 with base chunk 6, cell 21 is cell 1 of chunk 5: 1 +
    // ((5 - 6 + 12) << 2) = 45.
    int x0 = (int)(r.x0 & mask) + (((int)(r.x0 >> shift) - (int)baseX + VIS_WINDOW_HALF) << shift);
    int y0 = (int)(r.y0 & mask) + (((int)(r.y0 >> shift) - (int)baseY + VIS_WINDOW_HALF) << shift);
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    // The size is carried over unchanged, so a start clamped to 0 shifts the rectangle rather than
    // shrinking it. PartitionCollectVisibleCells limits its query to the window first, which keeps
    // cells and bits in step.
    return {(unsigned)x0, (unsigned)y0, r.x1 - r.x0 + (unsigned)x0, r.y1 - r.y0 + (unsigned)y0};
}

void PartitionCollectVisibleCells(CPartition* p, const Vec2& point, const uint32_t* firstPlane,
                                  const uint32_t* secondPlane)
{
    ASSERT_TEXT(p->IsCreated(), "this->IsCreated()");
    p->m_result.SetCount(0);
    const Rect& w = p->m_worldRect;
    // A point off the map is pulled to its edge, so that the distances measured below from the
    // left and top edges aren't negative when they become unsigned tile numbers.
    float py = point.y > w.y0 ? point.y : w.y0;
    py = py < w.y1 - 1 ? py : w.y1 - 1;
    float px = point.x > w.x0 ? point.x : w.x0;
    px = px < w.x1 - 1 ? px : w.x1 - 1;
    const unsigned ty = MathFloorU((w.y1 - py) / PARTITION_TILE_EDGE);
    const unsigned tx = MathFloorU((px - w.x0) / PARTITION_TILE_EDGE);
    const unsigned level = p->m_visLevel;
    const unsigned baseX = tx >> TILES_PER_CHUNK_LOG2, baseY = ty >> TILES_PER_CHUNK_LOG2;
    // A cell spans 2 << level tiles, hence the shift by level + 1. At level 2, tile 45 lies in
    // cell 5 and chunk 1.
    const int cx = (int)(tx >> (level + 1)), cy = (int)(ty >> (level + 1));
    const int radius = (int)p->m_windowRadius;

    // The query square, kept inside the grid and inside the 25 x 25 chunks the bitmaps cover.
    const unsigned shift = 4 - level;
    // Signed because the window starts before the grid when the point is within 12 chunks of the
    // left or top edge.
    const int windowX0 = ((int)baseX - VIS_WINDOW_HALF) << shift;
    const int windowY0 = ((int)baseY - VIS_WINDOW_HALF) << shift;
    const int windowCells = VIS_WINDOW_CHUNKS << shift;
    // The ends are exclusive: cell 10 with radius 3 covers cells 7 to 12, and radius 0 covers
    // none.
    int x0 = cx - radius, y0 = cy - radius, x1 = cx + radius, y1 = cy + radius;
    x0 = x0 > windowX0 ? x0 : windowX0;
    y0 = y0 > windowY0 ? y0 : windowY0;
    x1 = x1 < windowX0 + windowCells ? x1 : windowX0 + windowCells;
    y1 = y1 < windowY0 + windowCells ? y1 : windowY0 + windowCells;
    x0 = x0 > 0 ? x0 : 0;
    y0 = y0 > 0 ? y0 : 0;
    x1 = x1 < (int)p->m_dimsX ? x1 : (int)p->m_dimsX;
    y1 = y1 < (int)p->m_dimsY ? y1 : (int)p->m_dimsY;
    if (x1 <= x0 || y1 <= y0)
        return;
    const PartitionTileRect query = {(unsigned)x0, (unsigned)y0, (unsigned)x1, (unsigned)y1};
    const PartitionTileRect window = PartitionCalcVisWindowRect(query, baseX, baseY, level);
    // Rows are padded to whole 32-bit words: level 2 has 100 bits, so 4 words.
    const unsigned rowWords = ((VIS_BITS_LEVEL0 >> level) + 31) >> 5;
    for (unsigned row = window.y0; row < window.y1; ++row)
    {
        const uint32_t* first = firstPlane + row * rowWords;
        const uint32_t* second = secondPlane + row * rowWords;
        // Window row window.y0 and grid row query.y0 are the same row, so one offset serves both;
        // the bit and cell pointer likewise advance together.
        PartitionCell* cell = ICell(p, query.x0, query.y0 + (row - window.y0));
        for (unsigned bit = window.x0; bit < window.x1; ++bit, ++cell)
        {
            // The upper part of the bit number picks the word and the low five bits the place in
            // it: bit 45 is bit 13 of word 1.
            const uint32_t a = first[bit >> 5] >> (bit & 31) & 1;
            const uint32_t b = second[bit >> 5] >> (bit & 31) & 1;
            if ((a | b) && !cell->tags.IsEmpty())
            {
                // The shift binds before the or: 1 means the first plane only, 2 the second only,
                // 3 both. Cells that aren't collected keep their older flags, so read these only
                // through the result list.
                cell->visFlags = a | b << 1;
                p->m_result.Add(cell);
            }
        }
    }
}
