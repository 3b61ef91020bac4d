// Matrix construction, products, inversion, stripping and the inverse point transforms.
#include "Engine/Gr/GrMatrix.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"

#include <cmath>
#include <cstring>

namespace
{

// Measured against squared lengths, so it allows about half as much on the length itself: a row of
// length 1.004 squares to 1.008 and passes as unit, while 1.01 squares to 1.0201 and counts as
// scaled.
constexpr float FLAG_TOLERANCE = 0.01f;

float IDot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Reads columns 0 to 2 only; the translation in column 3 must stay out of every length.
float ILengthSq3(const float* row)
{
    return row[0] * row[0] + row[1] * row[1] + row[2] * row[2];
}

// Four floats handled as one value through the GCC/Clang vector extension.
typedef float IV4 __attribute__((vector_size(16)));

// Needs four readable floats. The copy goes through memcpy because a row need not lie on a 16-byte
// boundary: GrMatrix is 52 bytes long, so matrices in an array drift off that alignment.
IV4 ILoadRow(const float* row)
{
    IV4 v;
    memcpy(&v, row, 16);
    return v;
}

// a.b of two 3x4 affine matrices: each row of the product is a's row weighting b's rows, plus
// a's translation. dst must not alias either.
void IMultiply(float dst[3][4], const float a[3][4], const float b[3][4])
{
    const IV4 b0 = ILoadRow(b[0]), b1 = ILoadRow(b[1]), b2 = ILoadRow(b[2]);
    for (unsigned r = 0; r < 3; ++r)
    {
        // The unstored fourth row of b is (0, 0, 0, 1), so a's translation reaches only the last
        // element of the product row.
        const IV4 translation = {0.0f, 0.0f, 0.0f, a[r][3]};
        const IV4 row = b0 * a[r][0] + b1 * a[r][1] + b2 * a[r][2] + translation;
        memcpy(dst[r], &row, 16);
    }
}

} // namespace

void GrMatrixSetIdentity(GrMatrix* m)
{
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c)
            m->m[r][c] = r == c ? 1.0f : 0.0f;
    m->flags = 0;
}

// Copies the rows first, then derives the flags from them, so the caller need not know what kind
// of transform it passes.
void GrMatrixSetRows(GrMatrix* m, const float* row0, const float* row1, const float* row2)
{
    const float* rows[3] = {row0, row1, row2};
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c)
            m->m[r][c] = rows[r][c];

    uint32_t flags = 0;
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            if (r != c && m->m[r][c] != 0.0f)
                flags |= GR_MATRIX_ROTATION;
    const float l0 = ILengthSq3(row0), l1 = ILengthSq3(row1), l2 = ILengthSq3(row2);
    if (std::fabs(l0 - 1.0f) > FLAG_TOLERANCE || std::fabs(l1 - 1.0f) > FLAG_TOLERANCE ||
        std::fabs(l2 - 1.0f) > FLAG_TOLERANCE)
        flags |= GR_MATRIX_SCALE;
    // Sets scale as well, because rows can differ from each other by more than the tolerance while
    // each is within it of 1: squared lengths 0.992 and 1.008 pass the test above yet lie 0.016
    // apart.
    if (std::fabs(l0 - l1) > FLAG_TOLERANCE || std::fabs(l0 - l2) > FLAG_TOLERANCE)
        flags |= GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    m->flags = flags;
}

// Spreads the 2-D transform over a 3x4 matrix: the translation goes to column 3 and z passes
// through unchanged. The x and y rows are compared only with each other, so scaling both by 3
// gives 9 and 9, which is scale without non-uniform scale.
void GrMatrixSet2d(GrMatrix* m, const float* rowX, const float* rowY)
{
    const float a = rowX[0], b = rowX[1], tx = rowX[2];
    const float c = rowY[0], d = rowY[1], ty = rowY[2];
    const float rows[3][4] = {{a, b, 0, tx}, {c, d, 0, ty}, {0, 0, 1, 0}};
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned k = 0; k < 4; ++k)
            m->m[r][k] = rows[r][k];

    uint32_t flags = 0;
    if (b != 0.0f || c != 0.0f)
        flags |= GR_MATRIX_ROTATION;
    const float l0 = a * a + b * b, l1 = c * c + d * d;
    if (std::fabs(l0 - 1.0f) > FLAG_TOLERANCE || std::fabs(l1 - 1.0f) > FLAG_TOLERANCE)
    {
        flags |= GR_MATRIX_SCALE;
        if (std::fabs(l0 - l1) > FLAG_TOLERANCE)
            flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    }
    m->flags = flags;
}

// Builds the side axis as up x forward and the true up as forward x side, then stores the three
// axes as rows. With forward (0, 0, 1) and up (0, 1, 0) the axes come out as x, y and z. Up must
// not be parallel to forward, since the side axis would then have length 0 and be divided by it.
void GrMatrixSetLookDir(GrMatrix* m, const Vec3& position, const Vec3& forward, const Vec3& up)
{
    Vec3 r0, r1;
    MathVec3Cross(&r0, up, forward);
    float len = std::sqrt(r0.x * r0.x + r0.y * r0.y + r0.z * r0.z);
    r0 = {r0.x / len, r0.y / len, r0.z / len};
    MathVec3Cross(&r1, forward, r0);
    len = std::sqrt(r1.x * r1.x + r1.y * r1.y + r1.z * r1.z);
    r1 = {r1.x / len, r1.y / len, r1.z / len};
    const Vec3 rows[3] = {r0, r1, forward};
    for (unsigned r = 0; r < 3; ++r)
    {
        m->m[r][0] = rows[r].x;
        m->m[r][1] = rows[r].y;
        m->m[r][2] = rows[r].z;
        // Moves the position to the local origin: the translation is the negated position measured
        // along each axis.
        m->m[r][3] = -(rows[r].x * position.x + rows[r].y * position.y + rows[r].z * position.z);
    }
    m->flags = GR_MATRIX_ROTATION;
}

GrMatrix* GrMatrixMultiply(GrMatrix* dst, const GrMatrix& a, const GrMatrix& b)
{
    IMultiply(dst->m, a.m, b.m);
    // The union is conservative. Scaling by 2 and then by 0.5 leaves the scale flag set on an
    // unscaled product, which costs a division later but does not change a result.
    dst->flags = a.flags | b.flags;
    return dst;
}

// Gathers the separate rows into one block for IMultiply. The rows are not measured, so flags must
// describe them truthfully.
void GrMatrixPostMultiplyRows(GrMatrix* dst, const GrMatrix& src, const float* row0,
                              const float* row1, const float* row2, uint32_t flags)
{
    const float rows[3][4] = {{row0[0], row0[1], row0[2], row0[3]},
                              {row1[0], row1[1], row1[2], row1[3]},
                              {row2[0], row2[1], row2[2], row2[3]}};
    IMultiply(dst->m, src.m, rows);
    dst->flags = src.flags | flags;
}

void GrMatrixPreMultiplyRows(GrMatrix* dst, const float* row0, const float* row1,
                             const float* row2, uint32_t flags, const GrMatrix& src)
{
    const float rows[3][4] = {{row0[0], row0[1], row0[2], row0[3]},
                              {row1[0], row1[1], row1[2], row1[3]},
                              {row2[0], row2[1], row2[2], row2[3]}};
    IMultiply(dst->m, rows, src.m);
    dst->flags = src.flags | flags;
}

// The offset passes through the linear part first: with scale 2, translation 5 and offset 3 the
// new translation is 2 * 3 + 5 = 11. GrMatrixPreTranslate just adds it and gives 8.
void GrMatrixPostTranslate(GrMatrix* dst, const GrMatrix& src, const Vec3& offset)
{
    const float o[3] = {offset.x, offset.y, offset.z};
    for (unsigned r = 0; r < 3; ++r)
    {
        // Taken before this row is written, and no other row is read, which is what lets dst be
        // src.
        const float t = IDot3(src.m[r], o) + src.m[r][3];
        for (unsigned c = 0; c < 3; ++c)
            dst->m[r][c] = src.m[r][c];
        dst->m[r][3] = t;
    }
    dst->flags = src.flags;
}

void GrMatrixPreTranslate(GrMatrix* dst, const Vec3& offset, const GrMatrix& src)
{
    const float o[3] = {offset.x, offset.y, offset.z};
    for (unsigned r = 0; r < 3; ++r)
    {
        for (unsigned c = 0; c < 3; ++c)
            dst->m[r][c] = src.m[r][c];
        dst->m[r][3] = src.m[r][3] + o[r];
    }
    dst->flags = src.flags;
}

// Uses the fact that the inverse of a rotation times s is its transpose divided by s squared. With
// scale 2, row 0 has squared length 4, so an element 2 becomes 2 / 4 = 0.5.
void GrMatrixInverseFast(GrMatrix* m)
{
    ASSERT_TEXT(!(m->flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)),
                "!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))");
    const float k = 1.0f / ILengthSq3(m->m[0]);
    // The transpose is built aside, because writing it in place would destroy elements still to be
    // read.
    float r[3][3];
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            r[i][j] = m->m[j][i] * k; // transpose, scaled
    const float t[3] = {m->m[0][3], m->m[1][3], m->m[2][3]};
    for (unsigned i = 0; i < 3; ++i)
    {
        for (unsigned j = 0; j < 3; ++j)
            m->m[i][j] = r[i][j];
        m->m[i][3] = -(r[i][0] * t[0] + r[i][1] * t[1] + r[i][2] * t[2]);
    }
}

void GrMatrixInverse(GrMatrix* m)
{
    float(&a)[3][4] = m->m;
    const float det = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * a[2][2] -
                      (a[0][0] * a[2][1] - a[2][0] * a[0][1]) * a[1][2] +
                      (a[1][0] * a[2][1] - a[2][0] * a[1][1]) * a[0][2];
    // The limit applies to the volume scale, so small uniform scales fall under it too: 0.002
    // cubed is 8e-9 and yields the zero matrix.
    if (det <= 9.99999993922529e-9f)
    {
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 4; ++c)
                a[r][c] = 0.0f;
        return;
    }
    const float k = 1.0f / det;
    float inv[3][3];
    inv[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) * k;
    inv[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * k;
    inv[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k;
    inv[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) * k;
    inv[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k;
    inv[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * k;
    inv[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) * k;
    inv[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * k;
    inv[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k;
    // Saved before the elements are overwritten; the inverse translation is the old one taken
    // through the inverse linear part and negated.
    const float t[3] = {a[0][3], a[1][3], a[2][3]};
    for (unsigned r = 0; r < 3; ++r)
    {
        for (unsigned c = 0; c < 3; ++c)
            a[r][c] = inv[r][c];
        a[r][3] = -(inv[r][0] * t[0] + inv[r][1] * t[1] + inv[r][2] * t[2]);
    }
}

// For a row (0, 3, 4), mask 2 puts its length 5 on the diagonal, mask 6 puts 1 there, and mask 4
// alone turns the row into (0, 0.6, 0.8). Normalising leaves the translation as it is.
void GrMatrixStrip(GrMatrix* m, unsigned mask)
{
    if (mask & 1)
        m->m[0][3] = m->m[1][3] = m->m[2][3] = 0.0f;
    if (mask & 2)
    {
        float diag[3];
        for (unsigned r = 0; r < 3; ++r)
        {
            if (mask & 4)
                diag[r] = 1.0f;
            else
            {
                diag[r] = ILengthSq3(m->m[r]);
                MathSqrt(&diag[r]);
            }
        }
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 3; ++c)
                m->m[r][c] = r == c ? diag[r] : 0.0f;
    }
    else if (mask & 4)
    {
        for (unsigned r = 0; r < 3; ++r)
        {
            float k = ILengthSq3(m->m[r]);
            MathInvSqrt(&k);
            for (unsigned c = 0; c < 3; ++c)
                m->m[r][c] *= k;
        }
    }
    if (mask & 4)
        m->flags &= ~(uint32_t)(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    if (mask & 2)
        m->flags &= ~(uint32_t)GR_MATRIX_ROTATION;
}

// Trusts the flags to avoid measuring: without the scale flag the answer is 1, and without the
// non-uniform flag row 0 stands for all three. Squares are compared, so one root at the end
// suffices; squared lengths 4, 9 and 1 give 3.
float GrMatrixGetMaxScale(const GrMatrix& m)
{
    if (!(m.flags & GR_MATRIX_SCALE))
        return 1.0f;
    float largest = ILengthSq3(m.m[0]);
    if (m.flags & GR_MATRIX_NON_UNIFORM_SCALE)
    {
        const float l1 = ILengthSq3(m.m[1]), l2 = ILengthSq3(m.m[2]);
        if (l1 > largest)
            largest = l1;
        if (l2 > largest)
            largest = l2;
    }
    return MathSqrt(&largest);
}

Vec3* GrMatrixInverseTransformVector(const GrMatrix& m, Vec3* out, const Vec3& v)
{
    const float(&a)[3][4] = m.m;
    // Multiplying by columns applies the transpose. The result is held in a local, so out may be
    // the same vector as v.
    Vec3 r = {a[0][0] * v.x + a[1][0] * v.y + a[2][0] * v.z,
              a[0][1] * v.x + a[1][1] * v.y + a[2][1] * v.z,
              a[0][2] * v.x + a[1][2] * v.y + a[2][2] * v.z};
    if (m.flags & GR_MATRIX_SCALE)
    {
        ASSERT_TEXT(!(m.flags & GR_MATRIX_NON_UNIFORM_SCALE),
                    "!(flags & GR_MATRIX_NON_UNIFORM_SCALE)");
        // The transpose of a matrix with scale s still multiplies by s, so dividing by s squared
        // undoes both: at scale 2, (2, 0, 0) becomes (4, 0, 0) and then (1, 0, 0).
        const float k = 1.0f / (a[0][0] * a[0][0] + a[1][0] * a[1][0] + a[2][0] * a[2][0]);
        r = {r.x * k, r.y * k, r.z * k};
    }
    *out = r;
    return out;
}

Vec3* GrMatrixInverseTransformPoint(const GrMatrix& m, Vec3* out, const Vec3& p)
{
    const Vec3 v = {p.x - m.m[0][3], p.y - m.m[1][3], p.z - m.m[2][3]};
    return GrMatrixInverseTransformVector(m, out, v);
}

// The order of the points fixes the side the normal faces: (1, 0, 0), (0, 0, 0), (0, 1, 0) give
// (0, 0, -1), and swapping a and c turns it round. The points must not lie on one line, as the
// cross product is then zero.
Plane* GrPlaneFromPoints(Plane* out, const Vec3& a, const Vec3& b, const Vec3& c)
{
    const Vec3 cb = {c.x - b.x, c.y - b.y, c.z - b.z};
    const Vec3 ab = {a.x - b.x, a.y - b.y, a.z - b.z};
    Vec3 n;
    MathVec3Cross(&n, cb, ab);
    float k = n.x * n.x + n.y * n.y + n.z * n.z;
    MathInvSqrt(&k);
    out->nx = n.x * k;
    out->ny = n.y * k;
    out->nz = n.z * k;
    out->d = -(out->nx * a.x + out->ny * a.y + out->nz * a.z);
    return out;
}
