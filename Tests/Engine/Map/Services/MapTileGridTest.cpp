#include "Engine/Map/Services/MapTileGrid.h"

#include <gtest/gtest.h>

namespace
{

// Cells hold their own (x, y) as x + 1000 y, so the cursor's cell tells where it is.
struct NumberedGrid : MapTileGrid<uint32_t>
{
    NumberedGrid()
    {
        Init(64, 64);
        for (uint32_t y = 0; y <= 64; ++y)
            for (uint32_t x = 0; x <= 64; ++x)
                Cell(x, y) = x + 1000 * y;
    }
    ~NumberedGrid() { Free(); }
};

TEST(MapGridRowCursor, SeekRunsToTheTileEdgeAndBeyondTheTilesLandsOnTheOrigin)
{
    NumberedGrid grid;
    MapGridRowCursor<uint32_t> cursor;
    cursor.Begin(&grid, 0, 0, 65, 65);
    struct Case
    {
        uint32_t x, y;
        uint32_t cell, runLength;
    };
    const Case cases[] = {
        {5, 7, 5 + 7000, 27},    // to the end of the first tile
        {31, 40, 31 + 40000, 1}, // the last column of a tile
        {32, 3, 32 + 3000, 32},
        {64, 10, 64 + 10000, 1}, // the border column, the rectangle's last
        {10, 200, 0, 32},        // beyond the tiles: cell (0, 0)
    };
    for (const Case& c : cases)
    {
        cursor.Seek(c.x, c.y);
        EXPECT_EQ(*cursor.cell, c.cell) << c.x << "," << c.y;
        EXPECT_EQ((uint32_t)(cursor.last - cursor.cell) + 1, c.runLength) << c.x << "," << c.y;
    }
    // Walking a row crosses from one tile into the next.
    cursor.Begin(&grid, 30, 2, 34, 3);
    uint32_t seen[4];
    for (uint32_t& v : seen)
    {
        v = *cursor.cell;
        cursor.Next();
    }
    EXPECT_EQ(seen[0], 30u + 2000);
    EXPECT_EQ(seen[3], 33u + 2000);
}

} // namespace
