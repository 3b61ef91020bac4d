// Transform stacks: slots, push levels, and the products that change the current matrix, with
// the inverse projection kept in step.
#include "Engine/Gr/GrTransformLocal.h"

#include "Base/Rtl/Err.h"

#include <cmath>

namespace
{

// Composes matrices in fixed arrays of slots, one GrTransformStack for each transform and an extra
// one at the end for the inverse projection. An operation picks its target through IAppendSlot,
// IInPlaceSlot or ISetSlot, writes the product there and, except in IGrTransformSet, ends in
// IChanged. Push stores a slot index rather than a matrix, and pop and revert only move indices
// back, so restoring works because slots up to the saved one are left unwritten. Work on the
// projection is mirrored on the extra stack with the inverse factor on the opposite side, because
// (M.A)^-1 = A^-1.M^-1.
GrTransformStack s_stacks[GR_TRANSFORMS + 1];

using Rows = float[3][4];

// The bound leaves out the inverse projection at index 5: callers name stacks 0 to 4, and the
// hidden one changes only along with stack 0.
void ICheckIndex(unsigned transform)
{
    ASSERT(transform < GR_TRANSFORMS);
}

GrMatrix* ICurrent(GrTransformStack* s)
{
    return &s->m_matrices[s->m_matrixIndex];
}

// The slot after the current one becomes current.
GrMatrix* IAppendSlot(GrTransformStack* s)
{
    // The index moves before the check, so 95 is the last usable slot. Pointers to the former slot
    // stay valid because the slots are a fixed array.
    ++s->m_matrixIndex;
    ASSERT_TEXT(s->m_matrixIndex != MATRIX_COUNT, "m_matrixIndex != MATRIX_COUNT");
    return ICurrent(s);
}

// The current slot for an in-place change, copied first when the top level saved it.
GrMatrix* IInPlaceSlot(GrTransformStack* s)
{
    // Equality means nothing was written since the top push, or since a pop or revert back to it.
    // With slot 3 saved and current, a first translate copies it to slot 4 and a second one
    // changes slot 4 directly.
    if (s->m_pushStack[s->m_pushIndex] == s->m_matrixIndex)
    {
        // Must be taken before IAppendSlot, which changes what ICurrent answers.
        const GrMatrix* old = ICurrent(s);
        GrMatrix* slot = IAppendSlot(s);
        *slot = *old;
    }
    return ICurrent(s);
}

// The slot after the one saved by the top level becomes current.
GrMatrix* ISetSlot(GrTransformStack* s)
{
    // Counts from the saved slot, not the current one, so what the level has appended so far is
    // abandoned. With slot 4 saved and slot 9 current, slot 5 becomes current and is overwritten.
    const int32_t index = s->m_pushStack[s->m_pushIndex] + 1;
    ASSERT_TEXT(index != MATRIX_COUNT, "m_matrixIndex != MATRIX_COUNT");
    s->m_matrixIndex = index;
    return ICurrent(s);
}

// No matrix is copied: the new level shares the current slot until an operation writes the next
// one. Level 0 is the base, which leaves 29 levels to push.
void IPush(GrTransformStack* s)
{
    ++s->m_pushIndex;
    ASSERT_TEXT(s->m_pushIndex != PUSH_COUNT, "m_pushIndex != PUSH_COUNT");
    s->m_pushStack[s->m_pushIndex] = s->m_matrixIndex;
}

void IPop(GrTransformStack* s, unsigned popCount)
{
    ASSERT(popCount);
    ASSERT_TEXT(s->m_pushIndex >= (int32_t)popCount, "m_pushIndex >= popCount");
    // The entry just above the new top is the lowest popped level, and it is still intact in the
    // array. Popping 2 from level 3 leaves level 1 and restores the slot saved by level 2.
    s->m_pushIndex -= (int32_t)popCount;
    s->m_matrixIndex = s->m_pushStack[s->m_pushIndex + 1];
}

void IRevert(GrTransformStack* s, unsigned count)
{
    ASSERT_TEXT(count, "popCount");
    ASSERT_TEXT(s->m_pushIndex + 1 != PUSH_COUNT, "m_pushIndex != PUSH_COUNT");
    ASSERT_TEXT(s->m_pushIndex + 1 >= (int32_t)count, "m_pushIndex >= popCount");
    // Count 1 keeps the level and only discards its work; count 3 at level 2 ends at level 0 with
    // slot 0 current.
    s->m_pushIndex -= (int32_t)count - 1;
    s->m_matrixIndex = s->m_pushStack[s->m_pushIndex];
}

// The cached frustum depends on the projection and the view, so changes to the other stacks leave
// it alone.
void IChanged(unsigned transform)
{
    if (transform == GR_TRANSFORM_PROJECTION || transform == GR_TRANSFORM_VIEW)
        IGrTransformDropFrustum();
}

// Runs `op` on the stack of `transform` and, for the projection, on the inverse projection's
// stack as well, so the two stay in step; then reports the change.
template <typename StackOp>
void IInStep(unsigned transform, StackOp op)
{
    // The index is checked before s_stacks is touched. Since the same op runs on both projection
    // stacks, their levels move together and a later pop finds matching entries.
    ICheckIndex(transform);
    op(&s_stacks[transform]);
    if (transform == GR_TRANSFORM_PROJECTION)
        op(&s_stacks[GR_TRANSFORM_INVERSE_PROJECTION]);
    IChanged(transform);
}

// M' = M.A on the stack; on stack 0 the inverse stack takes Q' = A^-1.Q, computed by the caller
// (only asked for on stack 0).
template <typename InverseFn>
void IApply(unsigned transform, const Rows& a, uint32_t flags, InverseFn inverse)
{
    // Does not check the index itself, so callers run ICheckIndex first. The product goes to a
    // fresh slot, so source and destination differ and a slot saved by a push is not altered.
    GrTransformStack* s = &s_stacks[transform];
    const GrMatrix* old = ICurrent(s);
    GrMatrix* slot = IAppendSlot(s);
    GrMatrixPostMultiplyRows(slot, *old, a[0], a[1], a[2], flags);
    if (transform == GR_TRANSFORM_PROJECTION)
    {
        Rows inv;
        // Evaluated only for the projection, so divisions and assertions inside a caller's inverse
        // do not apply to the other stacks.
        inverse(inv);
        GrTransformStack* q = &s_stacks[GR_TRANSFORM_INVERSE_PROJECTION];
        const GrMatrix* oldQ = ICurrent(q);
        GrMatrix* slotQ = IAppendSlot(q);
        GrMatrixPreMultiplyRows(slotQ, inv[0], inv[1], inv[2], flags, *oldQ);
    }
    IChanged(transform);
}

// Inverts a pure rotation, whose inverse is its transpose; the fourth column is cleared because
// there is no translation to undo.
void ITranspose3(const Rows& a, Rows& out)
{
    for (unsigned r = 0; r < 3; ++r)
    {
        for (unsigned c = 0; c < 3; ++c)
            out[r][c] = a[c][r];
        out[r][3] = 0.0f;
    }
}

void IDiagonal(Rows& out, float x, float y, float z)
{
    const Rows d = {{x, 0, 0, 0}, {0, y, 0, 0}, {0, 0, z, 0}};
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c)
            out[r][c] = d[r][c];
}

uint32_t IScaleFlags(const Vec3& scale)
{
    // Differences up to about 0.01 count as uniform. For (1, 1, 1.005) the sum is 0.000025 and
    // only the scale flag is set; for (1, 1, 1.02) it is 0.0004 and the non-uniform flag joins it.
    // GrTransformPopInverse relies on that flag to choose the general inverse.
    const float dxy = scale.x - scale.y, dyz = scale.y - scale.z;
    return dxy * dxy + dyz * dyz >= 0.0001f ? GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE
                                            : GR_MATRIX_SCALE;
}

} // namespace

GrTransformStack* IGrTransformStack(unsigned index)
{
    // Accepts index 5 too, unlike ICheckIndex, because the projection and frustum code reads the
    // inverse projection through here.
    ASSERT(index <= GR_TRANSFORM_INVERSE_PROJECTION);
    return &s_stacks[index];
}

const GrMatrix& IGrTransformCurrent(unsigned index)
{
    return *ICurrent(IGrTransformStack(index));
}

void GrTransformResetForTests()
{
    // The cached frustum was built from the stacks about to be overwritten, so it goes as well.
    IGrTransformDropFrustum();
    for (GrTransformStack& s : s_stacks)
        s = GrTransformStack();
}

// ---- Stack control ----------------------------------------------------------------------------

void GrTransformSetIdentity(unsigned transform)
{
    // The inverse stack gets the identity too, which is its own inverse. Slots saved by the push
    // levels are kept, so a later pop still restores the older matrix.
    IInStep(transform, [](GrTransformStack* s) { GrMatrixSetIdentity(ISetSlot(s)); });
}

void GrTransformPush(unsigned transform)
{
    IInStep(transform, [](GrTransformStack* s) { IPush(s); });
}

void GrTransformPop(unsigned transform, unsigned popCount)
{
    IInStep(transform, [popCount](GrTransformStack* s) { IPop(s, popCount); });
}

void GrTransformRevert(unsigned transform, unsigned count)
{
    IInStep(transform, [count](GrTransformStack* s) { IRevert(s, count); });
}

void IGrTransformSet(unsigned transform, const GrMatrix& matrix)
{
    // On stack 0 this leaves the inverse projection describing the former matrix, so a caller that
    // needs the inverse or a fresh frustum must not rely on this call for them.
    ICheckIndex(transform);
    *ISetSlot(&s_stacks[transform]) = matrix;
}

const GrMatrix* IGrTransformGetCurrent(unsigned transform)
{
    ICheckIndex(transform);
    // The pointer refers to the live slot: a later translate or strip may change it in place, and
    // a push or append may make another slot current.
    return ICurrent(&s_stacks[transform]);
}

// ---- Products ---------------------------------------------------------------------------------

void GrTransformMultiplyAxes(unsigned transform, const float* row0, const float* row1,
                             const float* row2)
{
    ICheckIndex(transform);
    const Rows a = {{row0[0], row0[1], row0[2], row0[3]},
                    {row1[0], row1[1], row1[2], row1[3]},
                    {row2[0], row2[1], row2[2], row2[3]}};
    // The inverse of p -> R.p + t is p -> R^T.p - R^T.t, which holds only while the rows are
    // orthonormal. With no rotation and t = (5, 0, 0), the last column becomes (-5, 0, 0).
    IApply(transform, a, GR_MATRIX_ROTATION, [&](Rows& inv) {
        for (unsigned i = 0; i < 3; ++i)
        {
            inv[i][0] = a[0][i];
            inv[i][1] = a[1][i];
            inv[i][2] = a[2][i];
            inv[i][3] = -(a[0][i] * a[0][3] + a[1][i] * a[1][3] + a[2][i] * a[2][3]);
        }
    });
}

void GrTransformTranslate(unsigned transform, const Vec3& offset)
{
    ICheckIndex(transform);
    // Repeated translations within a level share one slot, so they do not use up the 96 as
    // products do.
    GrMatrix* m = IInPlaceSlot(&s_stacks[transform]);
    GrMatrixPostTranslate(m, *m, offset);
    if (transform == GR_TRANSFORM_PROJECTION)
    {
        GrMatrix* q = IInPlaceSlot(&s_stacks[GR_TRANSFORM_INVERSE_PROJECTION]);
        // The inverse of M.T is T^-1.M^-1, hence the negated offset applied from the left.
        GrMatrixPreTranslate(q, {-offset.x, -offset.y, -offset.z}, *q);
    }
    IChanged(transform);
}

void GrTransformRotate(unsigned transform, float angle, const Vec3& axis)
{
    ICheckIndex(transform);
    // The squared length is compared, so the length itself may be off by about 1 percent. The axis
    // is not normalised afterwards, and its error goes into the matrix.
    const double magSq = (double)axis.x * axis.x + (double)axis.y * axis.y + (double)axis.z * axis.z;
    ASSERT_TEXT(std::fabs(magSq - 1.0f) < (double)0.02f, "fabs(magSq - 1.0f) < 0.02f");
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    // The signs of the sine terms fix the direction: a quarter turn about +z gives rows (0, 1, 0)
    // and (-1, 0, 0), which take the point (1, 0, 0) to (0, -1, 0).
    const Rows a = {{x * x * t + c, x * y * t + z * s, x * z * t - y * s, 0},
                    {x * y * t - z * s, y * y * t + c, y * z * t + x * s, 0},
                    {x * z * t + y * s, y * z * t - x * s, z * z * t + c, 0}};
    IApply(transform, a, GR_MATRIX_ROTATION, [&](Rows& inv) { ITranspose3(a, inv); });
}

void GrTransformScale(unsigned transform, float scale)
{
    ICheckIndex(transform);
    // The texture stack is exempt, so it may take zero or negative factors; it has no inverse
    // stack that would need the reciprocal.
    if (transform != GR_TRANSFORM_TEXTURE)
    {
        ASSERT(scale > 0);
        ASSERT(scale < 10000.0f);
        ASSERT(transform != GR_TRANSFORM_VIEW);
    }
    Rows a;
    IDiagonal(a, scale, scale, scale);
    IApply(transform, a, GR_MATRIX_SCALE, [&](Rows& inv) {
        ASSERT(scale);
        const float k = 1.0f / scale;
        IDiagonal(inv, k, k, k);
    });
}

void GrTransformScaleVector(unsigned transform, const Vec3& scale)
{
    ICheckIndex(transform);
    // Mirroring is let through for texture and perturbation, which keep no inverse stack, while
    // the projection must have factors it can invert.
    if (transform != GR_TRANSFORM_TEXTURE && transform != GR_TRANSFORM_PERTURB)
    {
        ASSERT(scale.x > 0);
        ASSERT(scale.y > 0);
        ASSERT(scale.z > 0);
        ASSERT(transform != GR_TRANSFORM_VIEW);
    }
    Rows a;
    IDiagonal(a, scale.x, scale.y, scale.z);
    IApply(transform, a, IScaleFlags(scale), [&](Rows& inv) {
        ASSERT(scale.x);
        ASSERT(scale.y);
        ASSERT(scale.z);
        IDiagonal(inv, 1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z);
    });
}

void GrTransformScaleAt(unsigned transform, const Vec3& scale, const Vec3& position)
{
    ICheckIndex(transform);
    // Only the texture stack is exempt here; unlike in GrTransformScaleVector, the perturbation
    // stack must be given positive factors.
    if (transform != GR_TRANSFORM_TEXTURE)
    {
        ASSERT(scale.x > 0);
        ASSERT(scale.y > 0);
        ASSERT(scale.z > 0);
        ASSERT(transform != GR_TRANSFORM_VIEW);
    }
    const Rows a = {{scale.x, 0, 0, position.x}, {0, scale.y, 0, position.y}, {0, 0, scale.z, position.z}};
    IApply(transform, a, IScaleFlags(scale), [&](Rows& inv) {
        ASSERT(scale.x);
        ASSERT(scale.y);
        ASSERT(scale.z);
        // Solves q = S.p + position for p. With scale 2 and position 6, 1 maps to 8, and the
        // inverse gives 8 * 0.5 - 3 = 1.
        const Rows r = {{1.0f / scale.x, 0, 0, -position.x / scale.x},
                        {0, 1.0f / scale.y, 0, -position.y / scale.y},
                        {0, 0, 1.0f / scale.z, -position.z / scale.z}};
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 4; ++j)
                inv[i][j] = r[i][j];
    });
}

void GrTransformStrip(unsigned transform, unsigned mask)
{
    ICheckIndex(transform);
    // Works in place, so a matrix saved by the top push is copied first and comes back whole on
    // pop.
    GrMatrixStrip(IInPlaceSlot(&s_stacks[transform]), mask);
    if (transform == GR_TRANSFORM_PROJECTION)
        GrMatrixStrip(IInPlaceSlot(&s_stacks[GR_TRANSFORM_INVERSE_PROJECTION]), mask);
    IChanged(transform);
}

void GrTransformMultiplyInverseView(unsigned transform)
{
    ICheckIndex(transform);
    // Copied by value: the inverse is built from this copy, and the projection's inverse step
    // needs V itself, since (V^-1)^-1 = V.
    const GrMatrix view = *ICurrent(&s_stacks[GR_TRANSFORM_VIEW]);
    GrMatrix inverseView = view;
    GrMatrixInverseFast(&inverseView);
    IApply(transform, inverseView.m, inverseView.flags, [&](Rows& inv) {
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 4; ++j)
                inv[i][j] = view.m[i][j];
    });
}

void GrTransformPopInverse(unsigned transform)
{
    ICheckIndex(transform);
    GrTransformStack* s = &s_stacks[transform];
    ASSERT_TEXT(s->m_pushIndex >= 1, "m_pushIndex >= popCount");
    // A copy is required because the result goes into the slot after the saved one, which is often
    // the very slot C occupies.
    const GrMatrix c = *ICurrent(s);

    // C^-1: for stack 0 the inverse stack already holds it.
    GrMatrix cInverse;
    // Copied before either stack is popped, while the inverse stack still matches C.
    if (transform == GR_TRANSFORM_PROJECTION)
        cInverse = IGrTransformCurrent(GR_TRANSFORM_INVERSE_PROJECTION);
    else
    {
        cInverse = c;
        // The fast inverse is used only without non-uniform scale or shear; the other matrices
        // need the general one.
        if (c.flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))
            GrMatrixInverse(&cInverse);
        else
            GrMatrixInverseFast(&cInverse);
    }

    auto popInto = [](GrTransformStack* stack, auto&& compose) {
        const int32_t base = stack->m_pushStack[stack->m_pushIndex];
        --stack->m_pushIndex;
        ASSERT_TEXT(base + 1 != MATRIX_COUNT, "m_matrixIndex != MATRIX_COUNT");
        const GrMatrix saved = stack->m_matrices[base];
        // The result takes the slot after B instead of replacing B, because a lower level may have
        // saved that same slot.
        stack->m_matrixIndex = base + 1;
        compose(ICurrent(stack), saved);
    };
    // If the level turned B into C = B.D, then C^-1.B = D^-1. The result is the inverse of the
    // level's work alone, not B multiplied by it.
    popInto(s, [&](GrMatrix* out, const GrMatrix& b) { GrMatrixMultiply(out, cInverse, b); });
    if (transform == GR_TRANSFORM_PROJECTION)
    {
        // The new projection is C^-1.B, so its inverse is B^-1.C: the saved inverse, then C.
        popInto(&s_stacks[GR_TRANSFORM_INVERSE_PROJECTION],
                [&](GrMatrix* out, const GrMatrix& qb) { GrMatrixMultiply(out, qb, c); });
    }
    IChanged(transform);
}

void GrTransformMapRect(unsigned transform, const Rect& fromRect, const Rect& toRect,
                        const Vec2& offset, const Vec2& scale, int projective)
{
    ICheckIndex(transform);
    ASSERT(transform != GR_TRANSFORM_VIEW);
    // fromRect needs a non-zero width and height, as both are divisors.
    const float sx = (toRect.x1 - toRect.x0) / (fromRect.x1 - fromRect.x0) * scale.x;
    const float sy = (toRect.y1 - toRect.y0) / (fromRect.y1 - fromRect.y0) * scale.y;
    // The shift is the difference of the centres, taken without scaling. From -1..1 to 0..1, sx is
    // 0.5 and tx is 0.5, so -1 maps to 0 and 1 maps to 1.
    const float tx = ((toRect.x0 + toRect.x1) - (fromRect.x0 + fromRect.x1)) * 0.5f + offset.x;
    const float ty = ((toRect.y0 + toRect.y1) - (fromRect.y0 + fromRect.y1)) * 0.5f + offset.y;
    uint32_t flags = 0;
    if (sx != 1.0f || sy != 1.0f)
        flags = GR_MATRIX_SCALE;
    if (sx != sy)
        flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    // A shift in the depth column is an off-diagonal term of the 3x3 part and so counts as shear;
    // in the fourth column it is a plain translation.
    if (projective && (tx != 0.0f || ty != 0.0f))
        flags |= GR_MATRIX_SHEAR;
    // The projective form puts the shift in the depth column.
    const unsigned shiftColumn = projective ? 2 : 3;
    Rows a;
    IDiagonal(a, sx, sy, 1.0f);
    a[0][shiftColumn] = tx;
    a[1][shiftColumn] = ty;
    // Because z passes through unchanged, x' = sx.x + tx.z inverts with -tx / sx in the same
    // column, so one form serves both layouts. On stack 0, sx and sy must not be zero.
    IApply(transform, a, flags, [&](Rows& inv) {
        IDiagonal(inv, 1.0f / sx, 1.0f / sy, 1.0f);
        inv[0][shiftColumn] = -tx / sx;
        inv[1][shiftColumn] = -ty / sy;
    });
}

// ---- View and projection ----------------------------------------------------------------------

void GrTransformLookAt(unsigned transform, const Vec3& eye, const Vec3& target, const Vec3& up)
{
    ICheckIndex(transform);
    const float upMag = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
    ASSERT_TEXT(std::fabs(upMag - 1.0f) < 0.01f, "fabs(upMag - 1.0f) < 0.01f");
    auto unit = [](Vec3 v) {
        const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return Vec3{v.x / len, v.y / len, v.z / len};
    };
    auto cross = [](const Vec3& a, const Vec3& b) {
        return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    auto dot = [](const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    // The eye and the target must differ, and up must not be parallel to the line between them, or
    // a zero length is divided by here or in the next step.
    const Vec3 f = unit({target.x - eye.x, target.y - eye.y, target.z - eye.z});
    const Vec3 s = unit(cross(up, f));
    // Recomputed from the other two axes, so up need not be perpendicular to the view direction.
    const Vec3 u = unit(cross(f, s));
    // The last column moves the eye to the origin. With the eye at (0, -10, 0), the target at the
    // origin and up +z, the target lands at (0, 0, 10).
    const Rows a = {{s.x, s.y, s.z, -dot(s, eye)}, {u.x, u.y, u.z, -dot(u, eye)}, {f.x, f.y, f.z, -dot(f, eye)}};
    IApply(transform, a, GR_MATRIX_ROTATION, [&](Rows& inv) {
        // The axes are orthonormal, so the inverse has them as columns, with the eye itself as the
        // translation.
        const Rows r = {{s.x, u.x, f.x, eye.x}, {s.y, u.y, f.y, eye.y}, {s.z, u.z, f.z, eye.z}};
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 4; ++j)
                inv[i][j] = r[i][j];
    });
}

void GrTransformOrtho(unsigned transform, const Rect& rect, float depth)
{
    ICheckIndex(transform);
    // Maps x0 to -1 and x1 to 1, and z from 0..depth to 0..1. For x from 0 to 800, sx is 0.0025
    // and ox is -1, so 800 gives 1. The rectangle's sides and the depth must not be zero.
    const float sx = 2.0f / (rect.x1 - rect.x0), sy = 2.0f / (rect.y1 - rect.y0);
    const float ox = -(rect.x0 + rect.x1) / (rect.x1 - rect.x0);
    const float oy = -(rect.y0 + rect.y1) / (rect.y1 - rect.y0);
    const Rows a = {{sx, 0, 0, ox}, {0, sy, 0, oy}, {0, 0, 1.0f / depth, 0}};
    // The orthographic flag is what later makes IGrTransformProjectionTo4x4 choose the affine
    // form.
    IApply(transform, a, GR_MATRIX_ORTHOGRAPHIC | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SCALE,
           [&](Rows& inv) {
               const Rows r = {{1.0f / sx, 0, 0, -ox / sx}, {0, 1.0f / sy, 0, -oy / sy}, {0, 0, depth, 0}};
               for (unsigned i = 0; i < 3; ++i)
                   for (unsigned j = 0; j < 4; ++j)
                       inv[i][j] = r[i][j];
           });
}

void GrTransformGetProjectionRatios(float* xRatio, float* yRatio)
{
    // With a half width of 100 at far 200, m[0][0] is 0.01 and m[2][2] is 0.005, so the ratio is
    // 0.5.
    const GrMatrix* p = ICurrent(&s_stacks[GR_TRANSFORM_PROJECTION]);
    *xRatio = p->m[2][2] / p->m[0][0];
    *yRatio = p->m[2][2] / p->m[1][1];
}

void GrTransformPerspective(unsigned transform, const Rect& rect, float farDist)
{
    ICheckIndex(transform);
    ASSERT(transform != GR_TRANSFORM_VIEW);
    // The third row yields z / far, which is also w in the 4x4 form. For a rectangle from -100 to
    // 100 at far 200, a point with x 50 and z 100 gives 0.5 over a w of 0.5, hence 1, the screen
    // edge.
    const float f = 1.0f / farDist;
    const float sx = 2.0f / (rect.x1 - rect.x0), sy = 2.0f / (rect.y1 - rect.y0);
    const float ox = -f * (rect.x0 + rect.x1) / (rect.x1 - rect.x0);
    const float oy = -f * (rect.y0 + rect.y1) / (rect.y1 - rect.y0);
    const Rows a = {{sx, 0, ox, 0}, {0, sy, oy, 0}, {0, 0, f, 0}};
    uint32_t flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    // Only a window off the centre axis needs the depth column; a symmetric rectangle leaves ox
    // and oy zero.
    if (ox != 0.0f || oy != 0.0f)
        flags |= GR_MATRIX_SHEAR;
    IApply(transform, a, flags, [&](Rows& inv) {
        // Depth is recovered first as z = z' / f, and that z takes the window shift out of x and
        // y, which is why f appears in the divisor.
        const Rows r = {{1.0f / sx, 0, -ox / (sx * f), 0}, {0, 1.0f / sy, -oy / (sy * f), 0}, {0, 0, 1.0f / f, 0}};
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 4; ++j)
                inv[i][j] = r[i][j];
    });
}
