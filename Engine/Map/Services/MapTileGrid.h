// Tiled grids of the map's per-sample data (terrain heights, tile types, shades): a grid of
// W x H samples (both multiples of 32) holds (W + 1) x (H + 1) cells, the last column and row
// being the far border, stored in 32 x 32 tiles so that a chunk's samples lie together.
//
// Layout: one block of tw x th interior tiles (tw = W / 32, th = H / 32) in row order, followed by
// the extra tiles of the border: the border column of 32 tile rows shares one extra tile (tile
// row ty keeps its column in column ty mod 32 of extra tile ty / 32), and the border row is made
// of tw + 1 runs of 32 cells, 32 runs to an extra tile, the last run starting at the corner cell
// (W, H). A table of (tw + 1) x (th + 1) tile pointers, row by row, addresses every cell alike:
// cell (x, y) is tile (x / 32, y / 32) at offset (y mod 32) x 32 + (x mod 32). The extra tiles
// start zeroed.
//
// Row cursors walk a rectangle row by row, run by run inside the tiles; MapGridCursor is the
// read-only view of a rectangle that the map hands to its readers. Cheap: no allocation but the
// grid's block and its tile table. No locking; the owner's thread. Wrong dims (zero, not a
// multiple of 32, above 4096) and cells outside the grid are assertions.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"

constexpr unsigned MAP_GRID_TILE = 32;
constexpr unsigned MAP_GRID_TILE_CELLS = MAP_GRID_TILE * MAP_GRID_TILE;
constexpr unsigned MAP_GRID_MAX_SIDE = 4096;

// The untyped grid: cellBytes 1 or 4.
struct MapTileGridBase
{
    uint32_t width = 0, height = 0;   // samples
    uint32_t tilesX = 0, tilesY = 0;  // tiles across and down, the border's included
    TArray<uint8_t*> tiles{64};       // tilesX x tilesY pointers
    uint8_t* block = nullptr;
    unsigned cellBytes = 0;
};

void MapTileGridInit(MapTileGridBase* grid, unsigned cellBytes, uint32_t width, uint32_t height);
void MapTileGridFree(MapTileGridBase* grid);
// The interior tiles (tw x th of them), one after another.
unsigned MapTileGridInteriorTiles(const MapTileGridBase* grid);

template <typename T>
struct MapTileGrid : MapTileGridBase
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 4, "cells of 1 or 4 bytes");

    void Init(uint32_t w, uint32_t h) { MapTileGridInit(this, sizeof(T), w, h); }
    void Free() { MapTileGridFree(this); }
    // Tile (tx, ty)'s first cell; rows of a tile are 32 cells apart.
    T* Tile(uint32_t tx, uint32_t ty) const { return (T*)tiles[ty * tilesX + tx]; }
    // The interior tiles as one array of 32 x 32 cells each, row-major tile order.
    T* Interior() const { return (T*)block; }
    T& Cell(uint32_t x, uint32_t y) const
    {
        ASSERT_TEXT(x <= width && y <= height, "x <= width && y <= height");
        return Tile(x / MAP_GRID_TILE, y / MAP_GRID_TILE)[(y % MAP_GRID_TILE) * MAP_GRID_TILE + x % MAP_GRID_TILE];
    }
};

// A row cursor over a rectangle {x0, y0, x1, y1} (x1, y1 exclusive) of a grid: `cell` walks a
// run to the end of its tile (or to x1), then the next run, then the next row.
template <typename T>
struct MapGridRowCursor
{
    const MapTileGrid<T>* grid = nullptr;
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t x = 0, y = 0;
    T* cell = nullptr;
    T* last = nullptr; // the run's last cell

    // Positions on (sx, sy); a cell beyond the grid's tiles lands on cell (0, 0).
    void Seek(uint32_t sx, uint32_t sy)
    {
        uint32_t index = (sy / MAP_GRID_TILE) * grid->tilesX + sx / MAP_GRID_TILE;
        if (index >= grid->tiles.Count())
            sx = sy = index = 0;
        x = sx;
        y = sy;
        uint32_t run = MAP_GRID_TILE - sx % MAP_GRID_TILE;
        const uint32_t end = x1 > sx ? x1 - sx : 1;
        run = run < end ? run : end;
        cell = (T*)grid->tiles[index] + (sy % MAP_GRID_TILE) * MAP_GRID_TILE + sx % MAP_GRID_TILE;
        last = cell + run - 1;
    }
    // The cursor on the rectangle's first cell.
    void Begin(const MapTileGrid<T>* g, uint32_t rx0, uint32_t ry0, uint32_t rx1, uint32_t ry1)
    {
        grid = g;
        x0 = rx0, y0 = ry0, x1 = rx1, y1 = ry1;
        Seek(rx0, ry0);
    }
    // To the next cell of the rectangle, row by row.
    void Next()
    {
        ++x;
        if (cell != last)
        {
            ++cell;
            return;
        }
        if (x < x1)
            Seek(x, y);
        else
            Seek(x0, y + 1);
    }
};

// A read-only view of a rectangle of a grid, cells addressed from its corner.
template <typename T>
struct MapGridCursor
{
    const MapTileGrid<T>* grid = nullptr;
    uint32_t x0 = 0, y0 = 0;
    unsigned columns = 0, rows = 0;

    const T& At(unsigned c, unsigned r) const
    {
        ASSERT_TEXT(c < columns && r < rows, "c < columns && r < rows");
        return grid->Cell(x0 + c, y0 + r);
    }
};
