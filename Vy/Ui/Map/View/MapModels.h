// Builders of the map's graphics-core models: a fade border around a rectangle, a grid of tiled
// textured quads, a single textured rectangle, and the border's geoset alone for updates.
//
// Rectangles are in model space (map x, -map y) as {left, bottom, right, top}; every vertex has
// z = 0 and one texture-coordinate pair (vertex format position and texture set 0). The callers
// set the transforms, but the fade border's first model part starts with the identity. Each
// function returns a new handle (null when the core refuses the geometry); the caller closes it.
// Interactive thread.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t MAP_MATERIAL_FLAGS = 0x20003E0; // every map material passes it

struct MapModelRect
{
    float left, bottom, right, top;
};

constexpr unsigned MAP_FADE_RAMP_SIDE = 32;
constexpr unsigned MAP_FADE_VERTICES = 16;
constexpr unsigned MAP_FADE_INDICES = 48;

// The fade border's vertex: position and one texture-coordinate pair.
struct MapModelVertex
{
    float x, y, z;
    float u, v;
};
static_assert(sizeof(MapModelVertex) == 20);

// The band between the outer and the inner rectangle is opaque (the ramp's first row); four fade
// bands run from opaque at the inner edge to clear `fade` units inside it, overlapping at the
// corners. The ramp is MAP_FADE_RAMP_SIDE square.
void MapGeoFadeBorderFill(const MapModelRect& inner, float fade, const MapModelRect& outer,
                          MapModelVertex vertices[MAP_FADE_VERTICES], uint16_t indices[MAP_FADE_INDICES]);
HGrGeoset MapGeoFadeBorder(const MapModelRect& inner, float fade, const MapModelRect& outer);
// The ramp texture (L 8, 32 x 32: row r holds 255 - floor(r / 31 x 255)), its material and the
// border's geoset in a one-part model.
HGrModel MapModelFadeBorderCreate(const MapModelRect& inner, float fade, const MapModelRect& outer);
// Puts a new border geoset into the model's first part.
void MapModelFadeBorderUpdate(HGrModel model, const MapModelRect& inner, float fade,
                              const MapModelRect& outer);
// cx x cy tiles of tw x th texels from the rectangle's top-left corner, row by row; one texel is
// (right - left) / (tw x cx) units on both axes. With overlap each tile advances one texel less, so
// neighbours share a texel line. materials holds cx x cy handles in the same order (kept by the
// caller).
HGrModel MapModelTiledCreate(const MapModelRect& rect, unsigned cx, unsigned cy, unsigned tw,
                             unsigned th, bool overlap, const HGrMaterial* materials);
// One quad over the rectangle, its texture coordinates from (0, 0) at the top left to (su, sv).
HGrModel MapModelRectCreate(const MapModelRect& rect, HGrMaterial material, float su, float sv);

// The model's first world transform to the identity.
void MapModelSetIdentity(HGrModel model);
// The player's travel marks: a grid of width x height 16-bit cells, row by row, one a square of
// MAP_FOOTPRINT_CELL zone units; a cell that is not 0 holds a mark at (bits 0-5, bits 6-11) 63rds
// across the cell. Each mark becomes a map point measured from `origin`, the map point of the
// grid's first corner (96 zone units a map unit, zone y running up from it); at most
// MAP_FOOTPRINT_LIMIT marks are taken (16-bit indices), the rest are logged and dropped.
constexpr float MAP_FOOTPRINT_CELL = 1152;
constexpr float MAP_FOOTPRINT_HALF = 4; // half the side of a mark's quad, map units
constexpr unsigned MAP_FOOTPRINT_LIMIT = 65536 / 4;
void MapFootprintPoints(const uint16_t* cells, unsigned width, unsigned height, Vec2 origin,
                        std::vector<Vec2>* points);
// One quad of 2 MAP_FOOTPRINT_HALF units a side round each point (model space), texture (0, 0) at
// its upper left; null for no points.
HGrGeoset MapGeoFootprints(const std::vector<Vec2>& points);
// A file's image as a texture (GR_TEXTURE_TRANSFER_OWNERSHIP is added to the flags); null when it
// does not decode or is not a texture's shape (sides powers of two from 4 up, no palette), logged.
HGrTexture MapTextureFromMemory(const void* data, size_t bytes, uint32_t flags);
// A texture of the archive by file id (loaded as the file arrives).
HGrTexture MapTextureFromFile(uint32_t fileId, uint32_t flags);
// A material of one texture layer with the flags every map material passes.
HGrMaterial MapMaterialCreate(HGrTexture texture, int32_t op, uint32_t stage, uint32_t sort);
