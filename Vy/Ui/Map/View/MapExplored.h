// The explored area of the map: the character's explored cells (one bit a 32 x 32 map-unit cell)
// shown as the alpha of the satellite tiles, one 4 x 4 DXT3 block a cell, so the satellite image
// shows only where the character has been, with soft edges.
//
// Each block's 16 alpha values run between its four corners, each corner the share of the four
// cells around it that are explored; an update rewrites one power-of-two DXT3 sub-image per tile
// it touches, straight in block form, keeping the tiles' colour. Interactive thread.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Handles.h"

#include <cstdint>

constexpr unsigned MAP_DXT_BLOCK_SIZE = 4;

// The explored cells: rows of x bits (x a multiple of 32) in 32-bit words; words past count
// read as clear.
struct MapExploredGrid
{
    const uint32_t* words;
    unsigned count;
    uint32_t x, y;
};

// The satellite tiles: cx x cy modifiable DXT3 textures of side x side pixels, row by row.
struct MapExploredTiles
{
    const HGrTexture* tiles;
    unsigned cx, cy, side;
};

// The 3 x 3 cells around (x, y), row by row from the upper left: bit k is cell
// (x - 1 + k mod 3, y - 1 + k div 3); cells off the grid are unexplored, an empty grid gives 0.
uint32_t MapExploredNeighbourhood(const MapExploredGrid& grid, int x, int y);
// How much of the four cells around each corner of the middle cell is explored (0, 0.25 .. 1):
// upper left, upper right, lower left, lower right.
void MapExploredCorners(uint32_t neighbourhood, float corners[4]);
// The alpha half (8 bytes, 16 nibbles texel by texel in rows, low nibble first) of the block of a
// cell with that neighbourhood.
void MapExploredBlockAlpha(uint32_t neighbourhood, uint8_t alpha[8]);
// Rewrites the alpha of the pixels [x0, x1) x [y0, y1) of the tile set. A grid that does not match
// the set (4 pixels a cell across) is logged and nothing is written.
void MapExploredUpdateRect(const MapExploredTiles& tiles, const MapExploredGrid& grid, int x0, int y0,
                           int x1, int y1);

// A chunk tile's geometry: 16 x 16 cells of 32 map units over chunk (cx, cy) (512 units each),
// row by row from the top, 4 vertices and 6 indices a cell. Texture pair 0 runs over the chunk's
// image; pair 1 carries the explored share of the vertex's corner (both components) for the shading
// texture. The chunk's first explored cell is (16 cx, 16 cy).
constexpr unsigned MAP_CHUNK_CELLS = 16;
constexpr float MAP_CHUNK_SIDE = 512;
struct MapChunkVertex
{
    float x, y, z;
    float u0, v0;
    float u1, v1;
};
static_assert(sizeof(MapChunkVertex) == 28);
constexpr unsigned MAP_CHUNK_VERTICES = MAP_CHUNK_CELLS * MAP_CHUNK_CELLS * 4;
constexpr unsigned MAP_CHUNK_INDICES = MAP_CHUNK_CELLS * MAP_CHUNK_CELLS * 6;
void MapGeoChunkFill(uint32_t cx, uint32_t cy, const MapExploredGrid& grid, MapChunkVertex* vertices,
                     uint16_t* indices);
HGrGeoset MapGeoChunk(uint32_t cx, uint32_t cy, const MapExploredGrid& grid);
