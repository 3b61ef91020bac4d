// Small graphics pieces the map window's layers share: a material over one archive texture, a
// unit square (-0.5 to 0.5) with such a material, and placing a model at a model-space point with
// a uniform scale. Each creating call returns a new handle (null when the file or the core
// refuses it); the caller closes it. Interactive thread.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

#include <cstdint>

// The vertex of the layers' quads: position, colour and one texture-coordinate pair.
struct GmMapLayerVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(GmMapLayerVertex) == 24);

// The six indices of quad k (its vertices top left, top right, bottom left, bottom right).
void GmMapLayerQuadIndices(uint16_t k, uint16_t out[6]);

// One layer over the archive file's texture (texture flags 32: no mipmaps).
HGrMaterial GmMapLayerFileMaterial(uint32_t file, int32_t texOp, uint32_t stage, uint32_t materialFlags,
                                   uint32_t sort);
HGrModel GmMapLayerSquareModel(uint32_t file, int32_t texOp, uint32_t stage, uint32_t materialFlags,
                               uint32_t sort);
// World transform 0: identity, then translation (at.x, at.y, 0) and uniform scale.
void GmMapLayerPlaceModel(HGrModel model, Vec2 at, float scale);
