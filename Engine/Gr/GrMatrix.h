// Matrices and bounds: the two value records that the whole graphics core shares.
//
// GrMatrix is an affine transform of column vectors: three rows of four floats (columns 0 to 2
// the linear part, column 3 the translation) and a flags word saying what kind of transform it
// is, so that inversion and point transforms can take the cheap path for rigid and uniformly
// scaled matrices and refuse it where it would be wrong. Projection records use the same layout
// (GrTransform.h).
//
// GrBound is the bounding volume of a geometry or model part: an axis-aligned box and a sphere
// about one centre. GrBoundCull is the visibility test against a view frustum (GrFrustum.h).
//
// Plain functions on caller-owned records: nothing here allocates, locks or fails; misuse is an
// assertion. Lengths come from the table-driven MathSqrt and MathInvSqrt (Math.h) except where a
// function says otherwise. Any thread.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

enum : uint32_t
{
    GR_MATRIX_ROTATION = 0x1,          // an off-diagonal element of the 3x3 part may be non-zero
    GR_MATRIX_SCALE = 0x2,             // a row is not of unit length
    GR_MATRIX_NON_UNIFORM_SCALE = 0x4, // row lengths differ
    GR_MATRIX_SHEAR = 0x8,
    GR_MATRIX_ORTHOGRAPHIC = 0x10,     // projection records only
};

struct GrMatrix
{
    float m[3][4];
    uint32_t flags;
};
static_assert(sizeof(GrMatrix) == 52);

// Box and sphere about one centre. Invariant: the radius plus 1 is at least one component of the
// extent. All zero is the empty bound.
struct GrBound
{
    Vec3 m_center;
    float m_sphereRadius;
    Vec3 m_boxExtent;
};
static_assert(sizeof(GrBound) == 28);

struct GrSphere
{
    Vec3 center;
    float radius;
};
static_assert(sizeof(GrSphere) == 16);

// ---- Construction and products ---------------------------------------------------------------
// Destinations may not alias sources unless a line says so. Rows are four floats.

void GrMatrixSetIdentity(GrMatrix* m);
// Flags from the values: rotation when an off-diagonal element is non-zero; scale when a row's
// squared length is more than 0.01 from 1; non-uniform when row 0's squared length differs from
// row 1's or row 2's by more than 0.01.
void GrMatrixSetRows(GrMatrix* m, const float* row0, const float* row1, const float* row2);
// A 2-D texture transform from rowX = (a, b, tx) and rowY = (c, d, ty).
void GrMatrixSet2d(GrMatrix* m, const float* rowX, const float* rowY);
// World to local of a frame at position looking along forward (not normalised); exact square
// roots.
void GrMatrixSetLookDir(GrMatrix* m, const Vec3& position, const Vec3& forward, const Vec3& up);
GrMatrix* GrMatrixMultiply(GrMatrix* dst, const GrMatrix& a, const GrMatrix& b); // a.b
void GrMatrixPostMultiplyRows(GrMatrix* dst, const GrMatrix& src, const float* row0,
                              const float* row1, const float* row2, uint32_t flags); // src.A
void GrMatrixPreMultiplyRows(GrMatrix* dst, const float* row0, const float* row1,
                             const float* row2, uint32_t flags, const GrMatrix& src); // A.src
// src.T(offset) and T(offset).src; dst may be src.
void GrMatrixPostTranslate(GrMatrix* dst, const GrMatrix& src, const Vec3& offset);
void GrMatrixPreTranslate(GrMatrix* dst, const Vec3& offset, const GrMatrix& src);

// ---- Inversion and stripping (in place; flags unchanged unless said) -------------------------

// Rigid or uniformly scaled matrices only (asserts no non-uniform scale and no shear).
void GrMatrixInverseFast(GrMatrix* m);
// Cofactor inverse. A determinant at or below 1e-8 (singular, or any mirror) gives all twelve
// elements 0.
void GrMatrixInverse(GrMatrix* m);
// mask 1: no translation; 2: no rotation (the diagonal keeps the row lengths, or 1 with mask 4);
// 4: no scale (rows normalised). Mask 4 clears flags 2 and 4, mask 2 clears flag 1.
void GrMatrixStrip(GrMatrix* m, unsigned mask);
float GrMatrixGetMaxScale(const GrMatrix& m);

// ---- Points and planes -----------------------------------------------------------------------

// R^T (p - t), divided by the squared length of column 0 when the matrix has scale (which must
// then be uniform).
Vec3* GrMatrixInverseTransformPoint(const GrMatrix& m, Vec3* out, const Vec3& p);
Vec3* GrMatrixInverseTransformVector(const GrMatrix& m, Vec3* out, const Vec3& v);
// n = unit((c - b) x (a - b)), d = -n.a.
Plane* GrPlaneFromPoints(Plane* out, const Vec3& a, const Vec3& b, const Vec3& c);

// ---- Bounds ----------------------------------------------------------------------------------

void GrBoundClear(GrBound* bound);
void GrBoundFromBox(GrBound* bound, const Vec3& min, const Vec3& max);
// Points `stride` bytes apart; count 0 gives the empty bound.
void GrBoundFromPoints(GrBound* bound, unsigned count, const void* first, unsigned stride);
// Asserts "count". Input with NaN gives the empty bound.
void GrBoundFromSpheres(GrBound* bound, unsigned count, const GrSphere* spheres);
float GrBoundPlaneDistance(const GrBound& bound, const Plane& plane);
// 1 when the box overlaps [min, max] strictly on every axis.
int GrBoundIntersectsBox(const GrBound& bound, const Vec3& min, const Vec3& max);
// Distance along a unit direction to the sphere: 0 from inside, +infinity on a miss.
float GrBoundRayDistance(const GrSphere& sphere, const Vec3& origin, const Vec3& direction);
// 1 when the ray, widened by `spread` per unit of distance, touches the sphere.
int GrBoundNearRay(const GrSphere& sphere, const Vec3& origin, const Vec3& direction, float spread);
// Frustum test with five outward planes (left, bottom, right, top, far), the near-to-far depth
// and the occluder planes (five per occluder). 0 hidden; 1 visible with *depthOut the nearest
// point's depth mapped to 1/1024 .. 1.
int GrBoundCull(const GrBound& bound, const Plane* planes, float depth,
                unsigned occluderPlaneCount, const Plane* occluderPlanes, float* depthOut);
