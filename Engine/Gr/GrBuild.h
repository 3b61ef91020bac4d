// Procedural builders: ready-made geometry without content files, as geosets in the format
// position, normal and one texture set (32 bytes a vertex) with 16-bit triangle lists, or as
// one-part models (the model holds the only reference to its geoset); and one-colour surfaces
// as 4 x 4 DXT textures whose levels share one block, and one-layer materials over them.
//
// Plain factories with no state; interactive thread (they create handles). Bad arguments assert.
#pragma once

#include "Engine/Gr/GrGeoset.h"

// An axis-aligned box: 26 vertices, 48 indices; texture coordinates wrap once around it.
HGrGeoset GrBuildBox(const Vec3* minPoint, const Vec3* maxPoint);
// A capped cylinder about the vertical axis through center, from zRange[0] to zRange[1]:
// 4 rings + 6 vertices, 12 rings indices; the seam repeats the first positions exactly.
HGrGeoset GrBuildCylinder(const Vec2* center, float radius, const float* zRange, unsigned rings);
// One rectangle at depth z; texCoordMode 1 maps it to 0..1, any other to the corners -1..1.
HGrGeoset GrBuildRect(const Rect* rect, float z, int texCoordMode);

// A flat disc of `rings` segments in the plane z = center.z (texCoordMode 1: 0..1 around the
// centre, else the unit circle).
HGrModel GrBuildDiscModel(const Vec3* center, float radius, unsigned rings, int texCoordMode,
                          HGrMaterial material);
HGrModel GrBuildCylinderModel(const Vec2* center, float radius, const float* zRange,
                              unsigned rings, HGrMaterial material);
HGrModel GrBuildRectModel(const Rect* rect, float z, int texCoordMode, HGrMaterial material);

// One DXT block of a colour: alpha 0 or 255 gives DXT1 (8 bytes), any other alpha DXT5 (16).
void GrBuildSolidColorBlock(const uint32_t* argb, int* format, void* block);
HGrTexture GrTextureCreateSolidColor(const uint32_t* argb);
HGrTexture GrTextureCreateSolidColorEx(const uint32_t* argb, unsigned textureFlags);
HGrTextureCube GrTextureCubeCreateSolidColor(const uint32_t* argb, unsigned textureFlags);
// Loaded with GR_TEXOP_LOAD when opaque, else blended.
HGrMaterial GrMaterialCreateSolidColor(const uint32_t* argb);
HGrMaterial GrMaterialCreateSolidColorEx(const uint32_t* argb, unsigned materialFlags,
                                         unsigned textureFlags);
