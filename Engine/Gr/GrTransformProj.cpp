// Transform stacks: fields of view, point transforms and the 4x4 forms handed to back ends.
#include "Engine/Gr/GrTransformLocal.h"

#include "Engine/Gr/GrDevice.h"

#include "Base/Rtl/Err.h"

#include <cmath>

namespace
{

// Turns fields of view into view rectangles, runs points through the current matrices and writes
// the 4x4 forms. The field of view functions end in GrTransformPerspective, which does the stack
// work, while the remaining functions only read the stacks. Point transforms take the inverse
// projection from its own stack and invert on the fly for the others. The 4x4 conversion
// transposes records for row vectors and chooses between an affine and a perspective form by the
// record's orthographic flag.
constexpr float WIDEST_DIAGONAL_ASPECT = 1.7777780294418335f;

void IBadPerspectiveType()
{
    ASSERT_FAIL("No valid case for switch variable 'EGrPerspectiveType'");
}

} // namespace

void GrTransformPerspectiveFov(unsigned transform, float fov, float depth, float aspect,
                               uint32_t type)
{
    // The angle is in radians and spans the full view, so half of it gives the half extent at the
    // far distance.
    const float tanHalf = std::tan(fov * 0.5f);
    float hx = 0, hy = 0;
    switch (type)
    {
        case GR_PERSPECTIVE_DIAGONAL:
        {
            // Past 16:9 the height stays at its 16:9 value and only the width grows, so the true
            // diagonal angle exceeds fov. Below that, with aspect 4/3 and a half diagonal of 5, hy
            // is 3 and hx is 4.
            const float clamped = aspect < WIDEST_DIAGONAL_ASPECT ? aspect : WIDEST_DIAGONAL_ASPECT;
            hy = depth * tanHalf / std::sqrt(clamped * clamped + 1.0f);
            hx = hy * aspect;
            break;
        }
        case GR_PERSPECTIVE_HORIZONTAL:
            hx = depth * tanHalf;
            hy = hx / aspect;
            break;
        case GR_PERSPECTIVE_VERTICAL:
            hy = depth * tanHalf;
            hx = hy * aspect;
            break;
        default:
            IBadPerspectiveType();
    }
    // The rectangle is symmetric about the axis, so the projection gets no shear.
    GrTransformPerspective(transform, {-hx, -hy, hx, hy}, depth);
}

void GrTransformPerspectiveFovScreen(unsigned transform, float fov, float depth, uint32_t type)
{
    const uint32_t width = GrDeviceGetMetric(HGrDevice(), GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(HGrDevice(), GR_METRIC_HEIGHT);
    // Converted before dividing, since integer division would turn 1920 by 1080 into 1. The test
    // also prevents a division by zero.
    const float aspect = width && height ? (float)width / (float)height : 1.0f;
    GrTransformPerspectiveFov(transform, fov, depth, aspect, type);
}

float GrTransformConvertFov(float fov, float aspect, uint32_t fromType, uint32_t toType)
{
    if (fromType > GR_PERSPECTIVE_VERTICAL || toType > GR_PERSPECTIVE_VERTICAL)
        IBadPerspectiveType();
    if (fromType == toType)
        return fov;
    // On a window of half height 1, the half extents are aspect across and this value along the
    // diagonal. Unlike in GrTransformPerspectiveFov, the aspect is not capped at 16:9.
    const float diagonal = std::sqrt(aspect * aspect + 1.0f);
    float a = 1.0f, b = 1.0f;
    // Packs the pair into one number. Equal types would give 0, 4 and 8, and they have already
    // returned. Below, a is the half extent of the source and b that of the target.
    switch (toType + 3 * fromType)
    {
        case 1: // diagonal to horizontal
            a = diagonal;
            b = aspect;
            break;
        case 2: // diagonal to vertical
            a = diagonal;
            b = 1.0f;
            break;
        case 3: // horizontal to diagonal
            a = aspect;
            b = diagonal;
            break;
        case 5: // horizontal to vertical
            a = aspect;
            b = 1.0f;
            break;
        case 6: // vertical to diagonal
            a = 1.0f;
            b = diagonal;
            break;
        case 7: // vertical to horizontal
            a = 1.0f;
            b = aspect;
            break;
    }
    const float tanHalf = std::tan(fov * 0.5f);
    // The half tangent scales by b / a. From 90 degrees vertical to horizontal at aspect 2, it
    // goes from 1 to 2, giving about 127 degrees.
    return 2.0f * std::atan2(b, a / tanHalf);
}

namespace
{

// Points (POINT: the translation applies) or vectors through the current matrix of `transform`
// or its inverse; the projection's inverse is its own stack.
template <bool POINT>
void IGrTransformVec3s(unsigned transform, int inverse, unsigned count, Vec3* v)
{
    ASSERT(transform < GR_TRANSFORMS);
    const GrMatrix* m = &IGrTransformCurrent(transform);
    // These stacks keep no stored inverse, so each element is inverted through the current matrix,
    // which must be rigid apart from a uniform scale.
    if (inverse && transform != GR_TRANSFORM_PROJECTION)
    {
        for (unsigned i = 0; i < count; ++i)
        {
            if constexpr (POINT)
                GrMatrixInverseTransformPoint(*m, &v[i], v[i]);
            else
                GrMatrixInverseTransformVector(*m, &v[i], v[i]);
        }
        return;
    }
    if (inverse)
        m = &IGrTransformCurrent(GR_TRANSFORM_INVERSE_PROJECTION);
    for (unsigned i = 0; i < count; ++i)
    {
        // Copied because the result overwrites the same element and each row needs the original x,
        // y and z.
        const Vec3 p = v[i];
        float r[3];
        for (unsigned row = 0; row < 3; ++row)
        {
            // No division by w follows: through a perspective projection the third component comes
            // back as z / far, and the caller divides if it wants screen positions.
            r[row] = m->m[row][0] * p.x + m->m[row][1] * p.y + m->m[row][2] * p.z;
            if constexpr (POINT)
                r[row] += m->m[row][3];
        }
        v[i] = {r[0], r[1], r[2]};
    }
}

} // namespace

void GrTransformPoints(unsigned transform, int inverse, unsigned count, Vec3* points)
{
    IGrTransformVec3s<true>(transform, inverse, count, points);
}

void GrTransformVectors(unsigned transform, int inverse, unsigned count, Vec3* vectors)
{
    IGrTransformVec3s<false>(transform, inverse, count, vectors);
}

void IGrTransformMatrixTo4x4(const GrMatrix& matrix, float out[16])
{
    // Transposing puts the translation in the last row: m[0][3] ends up in out[12].
    for (unsigned r = 0; r < 4; ++r)
    {
        for (unsigned c = 0; c < 3; ++c)
            out[4 * r + c] = matrix.m[c][r];
        out[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
    }
}

namespace
{

// The perspective form: columns 0, 1 and 3 are rows 0, 1 and 2 of the record; the depth column
// is the w column lowered by 1/1024 and scaled by K = 1 + 2^-10 + 2^-20, then everything is
// divided so that the w column's z entry is exactly 1.
void IGrPerspectiveTo4x4(const GrMatrix& p, float out[16])
{
    // Multiplied by 1 - 1/1024, K gives 1 - 2^-30, which keeps the far plane just under depth 1.
    const double k = 1.0009775161743164;
    float (*e)[4] = (float (*)[4])out;
    for (unsigned r = 0; r < 4; ++r)
    {
        e[r][0] = p.m[0][r];
        e[r][1] = p.m[1][r];
        e[r][3] = p.m[2][r];
        // The 1/1024 comes off only the constant term, so depth reaches 0 where w is 1/1024, the
        // near plane.
        e[r][2] = r < 3 ? (float)(k * p.m[2][r]) : (float)(k * (p.m[2][3] - 1.0 / 1024.0));
    }
    // Scaling the whole matrix leaves points unchanged after the division by w, and makes w equal
    // the view depth. With far 200, the entry is 0.005 and the scale is 200.
    if (e[2][3] != 1.0f)
    {
        ASSERT_TEXT(e[2][3] != 0.0f, "m[2][3]");
        const float scale = 1.0f / e[2][3];
        for (unsigned i = 0; i < 16; ++i)
            out[i] *= scale;
        // Set outright because the rounded product may miss 1, and the check below compares
        // exactly.
        e[2][3] = 1.0f;
    }
    // Requires w to depend on depth alone. A z translation multiplied onto a perspective, for
    // example, leaves a constant in w and fails the last check.
    ASSERT_TEXT(e[0][3] == 0, "m[0][3] == 0");
    ASSERT_TEXT(e[1][3] == 0, "m[1][3] == 0");
    ASSERT_TEXT(e[2][3] == 1, "m[2][3] == 1");
    ASSERT_TEXT(e[3][3] == 0, "m[3][3] == 0");
}

} // namespace

void IGrTransformProjectionTo4x4(const GrMatrix& projection, float out[16])
{
    if (projection.flags & GR_MATRIX_ORTHOGRAPHIC)
        IGrTransformMatrixTo4x4(projection, out);
    else
        IGrPerspectiveTo4x4(projection, out);
}

void IGrTransformPerspectiveTo4x4(const GrMatrix& projection, float out[16])
{
    IGrPerspectiveTo4x4(projection, out);
}

void GrTransformGetViewProjection(float view[16], float projection[16])
{
    // The view has no w row of its own, so the affine form serves whatever its flags; only the
    // projection is chosen by flag.
    IGrTransformMatrixTo4x4(IGrTransformCurrent(GR_TRANSFORM_VIEW), view);
    IGrTransformProjectionTo4x4(IGrTransformCurrent(GR_TRANSFORM_PROJECTION), projection);
}
