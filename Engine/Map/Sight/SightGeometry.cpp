/*
 * Finds the corner points of plane-bounded solids and inverts affine transforms, working in double
 * and storing floats. The two functions are independent and keep no state between calls. Both test
 * the determinant as "not greater than" a limit, so a NaN is turned away along with degenerate
 * input.
 */
#include "Engine/Map/Sight/SightLocal.h"

#include <cmath>

namespace
{

constexpr double CORNER_DETERMINANT = 0.01;
constexpr double CORNER_INSIDE = 0.01;

} // namespace

bool SightSolidCorners(const Plane* planes, size_t n, std::vector<Vec3>* corners)
{
    const size_t before = corners->size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k)
            {
                const Plane &a = planes[i], &b = planes[j], &c = planes[k];
                // n_a . p = -d_a and so on, by Cramer's rule.
                const double bc[3] = {(double)b.ny * c.nz - (double)b.nz * c.ny, (double)b.nz * c.nx - (double)b.nx * c.nz,
                                      (double)b.nx * c.ny - (double)b.ny * c.nx};
                const double det = a.nx * bc[0] + a.ny * bc[1] + a.nz * bc[2];
                // Parallel planes give determinant 0 and meet in no single point; three unit
                // normals at right angles give +-1.
                if (!(std::fabs(det) > CORNER_DETERMINANT))
                    continue;
                const double ca[3] = {(double)c.ny * a.nz - (double)c.nz * a.ny, (double)c.nz * a.nx - (double)c.nx * a.nz,
                                      (double)c.nx * a.ny - (double)c.ny * a.nx};
                const double ab[3] = {(double)a.ny * b.nz - (double)a.nz * b.ny, (double)a.nz * b.nx - (double)a.nx * b.nz,
                                      (double)a.nx * b.ny - (double)a.ny * b.nx};
                double p[3];
                for (int axis = 0; axis < 3; ++axis)
                    p[axis] = (-a.d * bc[axis] - b.d * ca[axis] - c.d * ab[axis]) / det;
                bool inside = true;
                // A point is outside on a plane's positive side, so the normals must point out of
                // the solid. The tolerance also lets the three planes that made the point pass
                // despite rounding.
                for (size_t q = 0; q < n && inside; ++q)
                    inside = planes[q].nx * p[0] + planes[q].ny * p[1] + planes[q].nz * p[2] + planes[q].d <= CORNER_INSIDE;
                // Where more than three planes meet, the same corner is appended once for each
                // triple that yields it.
                if (inside)
                    corners->push_back({(float)p[0], (float)p[1], (float)p[2]});
            }
    return corners->size() > before;
}

bool SightInvertAffine(const float m[3][4], double minDeterminant, float out[3][4])
{
    const double a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], e = m[1][1], f = m[1][2], g = m[2][0],
                 h = m[2][1], i = m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (!(std::fabs(det) > minDeterminant))
        return false;
    const double r[3][3] = {{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
                            {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
                            {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}};
    for (int row = 0; row < 3; ++row)
    {
        for (int col = 0; col < 3; ++col)
            out[row][col] = (float)r[row][col];
        // The offset is -(inverse * translation): scale 2 with offset 10 gives 0.5 and -5. `m` is
        // still read here after earlier rows of `out` are written, so the two must not overlap.
        out[row][3] = (float)-(r[row][0] * m[0][3] + r[row][1] * m[1][3] + r[row][2] * m[2][3]);
    }
    return true;
}
