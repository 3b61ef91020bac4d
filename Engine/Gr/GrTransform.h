// Transform stacks: five process-wide matrix stacks on which callers compose the projection, the
// view, the world matrix of the next thing drawn, texture transforms and texture perturbations.
//
// Matrices act on column vectors and every operation multiplies on the right (M' = M.A), so the
// operation issued last acts first on a point. Each stack keeps its matrices in 96 slots with 29
// push levels: appending operations (products, projections, look-at, scales) write the slot after
// the current one; translate and strip change the current slot in place, copying it first when it
// is the slot saved by the top push; set identity and IGrTransformSet write the slot after the
// one saved by the top push. Running out of slots or levels is an assertion, as are bad indices
// and the scale and axis checks of each operation.
//
// A hidden sixth stack keeps the inverse of the projection in step with stack 0, so screen
// queries and frustums never invert a projection. Any change of stack 0 or 1 (push, pop and
// revert included) drops the cached view frustum (GrFrustum.h).
//
// World coordinates have z up; screen coordinates run from -1 to 1. A perspective projection
// gives w = z / far with the near plane at far / 1024. The back ends receive row-major 4x4
// matrices for row vectors.
//
// No locks and no allocation: the stacks belong to the thread that builds and flushes frames.
#pragma once

#include "Engine/Gr/GrMatrix.h"

enum : uint32_t
{
    GR_TRANSFORM_PROJECTION = 0,
    GR_TRANSFORM_VIEW = 1,
    GR_TRANSFORM_WORLD = 2,
    GR_TRANSFORM_TEXTURE = 3,
    GR_TRANSFORM_PERTURB = 4,
    GR_TRANSFORMS = 5,
};

// What the field of view of a perspective spans.
enum EGrPerspectiveType : uint32_t
{
    GR_PERSPECTIVE_DIAGONAL = 0, // the diagonal of a screen no wider than 16:9
    GR_PERSPECTIVE_HORIZONTAL = 1,
    GR_PERSPECTIVE_VERTICAL = 2,
};

// ---- Stack control ----------------------------------------------------------------------------

void GrTransformSetIdentity(unsigned transform);
void GrTransformPush(unsigned transform);
// Makes current the matrix that was current when the lowest popped level was pushed.
void GrTransformPop(unsigned transform, unsigned popCount);
// Pops count - 1 levels and makes the matrix saved by the remaining top level current again,
// without popping it (count 1 at level 0: the initial identity).
void GrTransformRevert(unsigned transform, unsigned count);
// Copies a whole record; neither drops the frustum nor touches the inverse projection.
void IGrTransformSet(unsigned transform, const GrMatrix& matrix);
const GrMatrix* IGrTransformGetCurrent(unsigned transform);

// ---- Products ---------------------------------------------------------------------------------

// Rows of a rotation with translation (the inverse projection takes them as orthonormal).
void GrTransformMultiplyAxes(unsigned transform, const float* row0, const float* row1,
                             const float* row2);
void GrTransformTranslate(unsigned transform, const Vec3& offset);
// The axis must be of unit length within 0.02 (squared).
void GrTransformRotate(unsigned transform, float angle, const Vec3& axis);
// Positive and below 10000 except on the texture stack; never on the view.
void GrTransformScale(unsigned transform, float scale);
// Positive except on the texture and perturbation stacks (mirroring); never on the view.
void GrTransformScaleVector(unsigned transform, const Vec3& scale);
// p -> S.p + position.
void GrTransformScaleAt(unsigned transform, const Vec3& scale, const Vec3& position);
// mask 1 translation, 2 rotation, 4 scale (GrMatrixStrip).
void GrTransformStrip(unsigned transform, unsigned mask);
// M.V^-1 with V the current view (which must have no non-uniform scale or shear).
void GrTransformMultiplyInverseView(unsigned transform);
// Pops one level and makes C^-1.B current, C the matrix before the pop and B the one saved by the
// popped level: the inverse of what was done inside the level.
void GrTransformPopInverse(unsigned transform);
// Maps fromRect onto toRect, scaled and offset; a projective map shifts x and y in proportion to
// depth (moving a perspective window).
void GrTransformMapRect(unsigned transform, const Rect& fromRect, const Rect& toRect,
                        const Vec2& offset, const Vec2& scale, int projective);

// ---- View and projection ----------------------------------------------------------------------

// The view maps the direction to the target to +z, up x that direction to +x. |up| must be 1
// within 0.01.
void GrTransformLookAt(unsigned transform, const Vec3& eye, const Vec3& target, const Vec3& up);
void GrTransformOrtho(unsigned transform, const Rect& rect, float depth);
// rect is the cross-section of the view volume at distance far.
void GrTransformPerspective(unsigned transform, const Rect& rect, float farDist);
void GrTransformPerspectiveFov(unsigned transform, float fov, float depth, float aspect,
                               uint32_t type);
// With the aspect of the current device's width and height metrics (1 when either is 0).
void GrTransformPerspectiveFovScreen(unsigned transform, float fov, float depth, uint32_t type);
float GrTransformConvertFov(float fov, float aspect, uint32_t fromType, uint32_t toType);

// The current projection's third diagonal element over its first and over its second: for a
// perspective, the half width and half height of the view window at unit depth.
void GrTransformGetProjectionRatios(float* xRatio, float* yRatio);

// ---- Points and 4x4 forms ---------------------------------------------------------------------

// In place by the current matrix; with `inverse`, by the inverse projection on stack 0 and by the
// rigid (uniformly scaled) inverse on the others.
void GrTransformPoints(unsigned transform, int inverse, unsigned count, Vec3* points);
void GrTransformVectors(unsigned transform, int inverse, unsigned count, Vec3* vectors);
// The current view and projection as row-major 4x4 for row vectors.
void GrTransformGetViewProjection(float view[16], float projection[16]);

// The back ends' form of a projection record. A perspective record's depth column is derived
// from its w row so that depth is 0 at the near plane (far / 1024) and just under 1 at the far
// plane; its w column must come out (0, 0, 1, 0).
void IGrTransformProjectionTo4x4(const GrMatrix& projection, float out[16]);
// The affine record transposed, fourth column (0, 0, 0, 1).
void IGrTransformMatrixTo4x4(const GrMatrix& matrix, float out[16]);

// Every stack back to its initial identity (tests only).
void GrTransformResetForTests();
