// Map visibility: which terrain around the camera can be seen, once per frame and only when
// something relevant changed.
//
// A coarse height field of the 25 x 25 terrain chunks around the camera (cells of 2 x 2 samples,
// 192 units: 400 x 400 cells, their highest z less a height allowance and their lowest ground)
// is rebuilt when the camera enters another chunk row or column (chunks still inside a 26 x 26
// cache are kept). Horizon rays are cast from the camera to the 1596 border cells when the
// camera's cell changes, the camera rises more than 50 units, or the water level changes. The
// result is masked with the camera frustum's footprint on the ground (all of the window when no
// graphics device exists) and published as bitmaps at five levels (400, 200, 100, 50 and 25 rows
// of 13, 7, 4, 2 and 1 words; a bit of level L covers 2^L x 2^L cells), for two visibility types:
// 0 cells seen from the eye, 1 cells seen by rays that came down to the water surface (a ray is
// low from the first cell whose seen height, the ground where it blocks the line, lies at or below
// the water). Row 0 is
// the northern edge (largest y); bit x of a row is bit x mod 32 of word x / 32. Cells outside the
// map are endless walls; z grows downward, so "above" is a smaller z.
//
// A singleton of the module (no per-map object), used on the thread that updates the map. The
// heights come from the current map's terrain and visibility heights.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned MAP_VIS_TYPES = 2;
constexpr unsigned MAP_VIS_LEVELS = 5;
constexpr unsigned MAP_CX = 400;
constexpr unsigned MAP_CY = 400;
constexpr unsigned MAP_CX_DWORDS = 13;

// changed: 1 when the heights or the rays were rebuilt; waterSeen: 1 when level 4 of type 1 has
// a set bit.
void MapVisUpdate(float camX, float camY, float camZ, float thresholdZ, uint32_t* changed, uint32_t* waterSeen);
// The first word of a level's bitmap (and its end when asked).
const uint32_t* MapVisGetLevel(unsigned visType, unsigned level, const uint32_t** end);
// Forces a full rebuild (every cache slot dropped) and the default height allowance of 240.
void MapVisReset();
// Flips the use of the map's visibility heights, then resets.
void MapVisToggleVisData();
void MapVisSetAllVisible();
void MapVisSetHeightOffset(float offset);

// The unmasked ray results of a type (400 rows of 13 words), for tests and the debug view.
const uint32_t* MapVisGetRaw(unsigned visType);
// The grid's cell heights: 400 rows of 416 {top, bottom} pairs.
const float* MapVisGetCellHeights();
// Where the window stands: its origin in samples (may be negative) and in world units (the
// x0 and y1 corner), the camera's cell and the water threshold of the last update.
struct MapVisWindow
{
    int32_t originX, originY;
    float worldX, worldY;
    uint32_t cameraX, cameraY;
    float thresholdZ;
};
MapVisWindow MapVisGetWindow();
