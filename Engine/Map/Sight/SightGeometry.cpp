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
                for (size_t q = 0; q < n && inside; ++q)
                    inside = planes[q].nx * p[0] + planes[q].ny * p[1] + planes[q].nz * p[2] + planes[q].d <= CORNER_INSIDE;
                if (inside)
                    corners->push_back({(float)p[0], (float)p[1], (float)p[2]});
            }
    return corners->size() > before;
}
