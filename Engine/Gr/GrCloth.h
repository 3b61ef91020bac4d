// Cloth: dynamic geometry whose vertices are simulated. A mesh of particles moves by Verlet
// integration at a fixed 30 steps per second, held together by distance constraints, pushed out
// of collision shapes that follow the owning model's world transforms, and pinned ("locked") to
// the model where it is sewn on. Each frame the owner calls GrClothUpdate with the elapsed time
// and the model; at most one step runs per call, and drawing interpolates between the last two
// steps, so frame rate and simulation rate are independent. A model moving more than 40 units
// between steps carries the cloth along instead of stretching it.
//
// The first `numLockedVerts` vertices are locked: they are drawn straight from the skeleton
// (their rest positions through their vertex group's transform). Soft-locked vertices are drawn
// between their simulated and their skinned positions by a weight. A cloth may have a coarse
// level of detail made of a prefix of the fine vertices, so switching levels copies positions.
//
// The cloth is anchored to the transform of the first vertex group, or to the part's first
// transform when it has no vertex group. A constraint whose rest length is not positive is
// taken as satisfied. Engine thread only; misuse asserts.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

// Creation flags.
constexpr uint32_t GR_CLOTH_TWO_SIDED = 0x1;       // every triangle also drawn from the back
constexpr uint32_t GR_CLOTH_NORMALIZE = 0x2;       // normals normalised after each step
constexpr uint32_t GR_CLOTH_ALL_VERTEX_GROUPS = 0x4; // every vertex has a vertex group

// Collision shapes.
enum : uint32_t
{
    GR_CLOTH_SHAPE_CYLINDER = 0, // half-infinite, from the point along the axis
    GR_CLOTH_SHAPE_PLANE = 1,    // through the point, the axis its normal
    GR_CLOTH_SHAPE_SPHERE = 2,   // about the point
};

// vertices: per vertex a position, then texCoordCount (1 to 4) two-float sets. vertexGroups:
// numLockedVerts entries (vertexCount with GR_CLOTH_ALL_VERTEX_GROUPS), null for all 0; a group
// the part does not have is logged and read as 0. Then the group description of the dynamic
// geometry (GrDynaset.h) and the flags.
HGrCloth GrClothCreate(unsigned texCoordCount, unsigned vertexCount, const float* vertices,
                       unsigned indexCount, const uint16_t* indices, unsigned numLockedVerts,
                       const uint32_t* vertexGroups, unsigned groupCount,
                       const uint32_t* groupTransformCount, unsigned transformListCount,
                       const uint32_t* transformList, uint32_t flags);
// Replaces the level's constraints: pairs of vertex indices (two per constraint) and their rest
// lengths; kept sorted by first then second index.
void GrClothSetConstraints(HGrCloth cloth, unsigned level, unsigned count, const uint16_t* pairs,
                           const float* restLengths);
void GrClothAddShape(HGrCloth cloth, uint32_t type, unsigned worldIndex, const Vec3* point,
                     const Vec3* axis, float radius);
// Level 1 from the first vertexCount fine vertices; every further fine vertex gets three
// weights and three coarse indices from which it is rebuilt when level 0 returns.
void GrClothSetLodGeometry(HGrCloth cloth, unsigned vertexCount, unsigned indexCount,
                           const uint16_t* indices, const float* refineWeights,
                           const uint16_t* refineIndices);
void GrClothSetLod(HGrCloth cloth, unsigned level);
// One weight per unlocked fine vertex: 0 simulated, 1 at its skinned position.
void GrClothSetSoftLock(HGrCloth cloth, unsigned count, const float* weights);
// Advances the simulation by dt (at most one step per call) on part `part` of the model.
void GrClothUpdate(HGrCloth cloth, float dt, unsigned iterations, HGrModel model, unsigned part,
                   const Vec3* acceleration, float inertia);
// Turns every cloth's simulation and drawing on or off (on at start).
void GrClothEnable(int enable);

// Simulated positions of the level in use (world space) and seconds to the next step; tests.
unsigned GrClothGetPositions(HGrCloth cloth, const Vec3** current, const Vec3** previous);
float GrClothGetTimeLeft(HGrCloth cloth);
