// Tiled grids: the block of interior and border tiles and the tile pointer table.
#include "Engine/Map/Services/MapTileGrid.h"

#include "Base/Rtl/Mem.h"

void MapTileGridInit(MapTileGridBase* grid, unsigned cellBytes, uint32_t width, uint32_t height)
{
    ASSERT_TEXT(cellBytes == 1 || cellBytes == 4, "cellBytes == 1 || cellBytes == 4");
    ASSERT_TEXT(width && height && width <= MAP_GRID_MAX_SIDE && height <= MAP_GRID_MAX_SIDE,
                "dims.x && dims.y && dims.x <= 4096 && dims.y <= 4096");
    ASSERT_TEXT(!(width % MAP_GRID_TILE) && !(height % MAP_GRID_TILE), "!(dims.x % 32) && !(dims.y % 32)");
    // Lets a grid be initialised again: the earlier block is released before the new one replaces
    // it.
    MapTileGridFree(grid);
    const uint32_t tw = width / MAP_GRID_TILE, th = height / MAP_GRID_TILE;
    // The border column: one extra tile per 32 tile rows; the border row: tw + 1 runs of 32 cells,
    // 32 runs to a tile.
    const uint32_t columnTiles = (th + MAP_GRID_TILE - 1) / MAP_GRID_TILE;
    // Both counts round up. At 4096 samples a side, the 128 tile rows need 4 column tiles and the
    // 129 runs need 5 row tiles.
    const uint32_t rowTiles = (tw + 1 + MAP_GRID_TILE - 1) / MAP_GRID_TILE;
    const size_t tileBytes = (size_t)MAP_GRID_TILE_CELLS * cellBytes;
    const size_t interior = (size_t)tw * th * tileBytes;
    const size_t extra = (size_t)(columnTiles + rowTiles) * tileBytes;
    grid->width = width;
    grid->height = height;
    grid->tilesX = tw + 1;
    grid->tilesY = th + 1;
    grid->cellBytes = cellBytes;
    grid->block = (uint8_t*)ALLOC(interior + extra);
    // Only the border tiles are zeroed; the interior stays as allocated until the caller fills it.
    MemSet(grid->block + interior, 0, extra);
    grid->tiles.SetCount(grid->tilesX * grid->tilesY);
    uint8_t* column = grid->block + interior;
    uint8_t* row = column + (size_t)columnTiles * tileBytes;
    for (uint32_t ty = 0; ty < th; ++ty)
    {
        for (uint32_t tx = 0; tx < tw; ++tx)
            grid->tiles[ty * grid->tilesX + tx] = grid->block + ((size_t)ty * tw + tx) * tileBytes;
        // Cells one above the other are 32 apart in a tile, so up to 32 border columns lie side by
        // side without overlapping. Tile row 33 starts at cell 1 of the second extra tile.
        grid->tiles[ty * grid->tilesX + tw] =
            column + (size_t)(ty / MAP_GRID_TILE) * tileBytes + (size_t)(ty % MAP_GRID_TILE) * cellBytes;
    }
    // The border row is one cell high, so only the first 32 cells behind each of these pointers
    // belong to it.
    for (uint32_t tx = 0; tx <= tw; ++tx)
        grid->tiles[th * grid->tilesX + tx] = row + (size_t)tx * MAP_GRID_TILE * cellBytes;
}

void MapTileGridFree(MapTileGridBase* grid)
{
    FREE(grid->block);
    grid->block = nullptr;
    grid->tiles.Clear();
    grid->width = grid->height = grid->tilesX = grid->tilesY = 0;
}

unsigned MapTileGridInteriorTiles(const MapTileGridBase* grid)
{
    // The border is not counted. An empty grid needs the test, since (0 - 1) * (0 - 1) wraps round
    // to 1 in unsigned arithmetic.
    return grid->tilesX ? (grid->tilesX - 1) * (grid->tilesY - 1) : 0;
}
