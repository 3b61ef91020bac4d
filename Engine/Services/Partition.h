// The spatial partition: which objects lie near a rectangle of the map.
//
// The map's rectangle is cut into square cells of chunkTilesXy x chunkTilesXy tiles of 96 units
// (chunkTilesXy a power of two from 2 to 32, so that a cell is one bit of one level of the map's
// visibility bitmaps). An object placed in the partition is linked, through one pooled tag per
// cell, into the list of every cell its bounding rectangle overlaps; a query turns a world
// rectangle into a rectangle of cells, collects the cells that hold tags, and a companion walk
// lists each object of those cells once (query stamps in the objects' records). Column 0 is at
// the rectangle's x0 edge, row 0 at its y1 edge (the top); rows count toward smaller y. A
// rectangle that ends exactly on a cell edge does not reach into the next cell.
//
// Each object embeds a PartitionRecord at a byte offset the owner sets (`recordOffset`) after
// PartitionInit; the record lists the object's tags and remembers the cells they cover. After
// every update an object holds exactly one tag in each cell of its stored rectangle and none
// elsewhere; a move re-tags only the cells the object entered or left, and an update that keeps
// the cells touches nothing. Tags come from a pool, so moves do not reach the allocator once it
// has warmed up. Queries keep their result list between calls and are stateful: one query at a
// time per partition.
//
// Misuse (a cell size out of range, 256 or more cells on an axis, use before creation) is an
// assertion. Positions come from the owners, never straight from files. One thread: the owner's.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Pool.h"

constexpr float PARTITION_TILE_EDGE = 96.0f;
constexpr unsigned MAP_VIS_TILES_PER_BIT_XY = 2;
constexpr unsigned MAP_VIS_TILES_PER_BIT_XY_LOG2 = 1;
constexpr unsigned MAP_VIS_MIP_LEVELS = 5;
constexpr unsigned PARTITION_MAX_DIMS = 256; // cells per axis must stay below
constexpr uint32_t PARTITION_STAMP_NONE = 0xFFFFFFFFu;

// Cells in cell units, x1 and y1 exclusive.
struct PartitionTileRect
{
    unsigned x0, y0, x1, y1;
};

struct IPartition
{
    // One object's presence in one cell.
    struct Tag
    {
        void* object;
        uint8_t column, row;
        TLink objectLink; // in the object's record
        TLink cellLink;   // in the cell's list
    };
};

struct PartitionRecord
{
    TList<IPartition::Tag> tags{LinkOffsetOf(&IPartition::Tag::objectLink)};
    uint8_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // cells last tagged into; all zero when outside
    uint32_t queryStamp = PARTITION_STAMP_NONE;
    uint32_t secondStamp = PARTITION_STAMP_NONE; // the owner's; reset with the query stamp
};

struct PartitionCell
{
    TList<IPartition::Tag> tags{LinkOffsetOf(&IPartition::Tag::cellLink)};
    Rect bounds = {};
    uint32_t visFlags = 0; // written by PartitionCollectVisibleCells for the cells it returns
};

struct CPartition
{
    uint32_t m_created = 0;
    unsigned m_dimsX = 0, m_dimsY = 0;
    float m_invCellEdge = 0;
    PartitionTileRect m_gridRect = {};
    Rect m_worldRect = {};
    TArray<PartitionCell> m_cells{64};
    CPool m_tagPool = {};
    int32_t m_recordOffset = 0;
    TArray<PartitionCell*> m_result{64};
    uint32_t m_queryStamp = 0;
    unsigned m_windowRadius = 0; // cells; for PartitionCollectVisibleCells
    unsigned m_visLevel = 0;     // log2(chunkTilesXy) - 1; for PartitionCollectVisibleCells

    bool IsCreated() const { return m_created != 0; }
};

void PartitionInit(CPartition* partition);
// Builds the grid over `rect`, which should span whole cells (tile rectangles are clamped to the
// grid when it does not). Again on a created partition: clears it first.
void PartitionCreate(CPartition* partition, const Rect& rect, unsigned chunkTilesXy);
// Removes every object (their records reset); the grid stays.
void PartitionClear(CPartition* partition);
// Frees everything; owners clear first so that no record refers to a freed tag.
void PartitionDestroy(CPartition* partition);

// The cells the world rectangle overlaps; all zero when it misses the partition.
PartitionTileRect PartitionCalcTileRect(const CPartition* partition, const Rect& rect);
// Result list: the non-empty cells of the rectangle, row by row from the top.
void PartitionCollectCells(CPartition* partition, const PartitionTileRect& rect);
// Places or moves the object; removes it when the rectangle misses the partition.
void PartitionUpdateRect(CPartition* partition, void* object, const Rect& rect);
void PartitionUpdateCircle(CPartition* partition, void* object, const Vec2& point, float radius);
// Takes the object out (only resets its record when it is not in).
void PartitionRemove(CPartition* partition, void* object);

// The object's record.
inline PartitionRecord* PartitionGetRecord(const CPartition* partition, void* object)
{
    return (PartitionRecord*)((char*)object + partition->m_recordOffset);
}
// Moves the query stamp on. When it would reach the reset value every object's stamps go back to
// PARTITION_STAMP_NONE and counting starts again, so a stale stamp never matches.
uint32_t PartitionNextStamp(CPartition* partition);

// Appends the objects of the result list's cells to `objects`, each once, in the order of its
// first tag in those cells.
void PartitionCollectObjects(CPartition* partition, TArray<void*>* objects);
// Result list: the non-empty cells within the window radius of the point that are set in either
// visibility plane (words of the map's bitmaps at the partition's level, 25 x 25 chunks around
// the point's chunk), with their visibility flags; the query is kept inside that window.
void PartitionCollectVisibleCells(CPartition* partition, const Vec2& point, const uint32_t* firstPlane,
                                  const uint32_t* secondPlane);
// The window coordinates of a cell rectangle, given the base chunk and the level.
PartitionTileRect PartitionCalcVisWindowRect(const PartitionTileRect& rect, unsigned baseX, unsigned baseY,
                                             unsigned level);
