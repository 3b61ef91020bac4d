// Procedural builders: ready-made geometry without content files, as geosets in the format
// position, normal and one texture set (32 bytes a vertex) with 16-bit triangle lists.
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
