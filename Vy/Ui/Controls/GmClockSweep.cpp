// The clock sweep's geometry.
#include "Vy/Ui/Controls/GmClockSweep.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <cmath>

namespace
{

constexpr float SWEEP_PI = 3.1415927f;
constexpr float SQUARE_TOLERANCE = 1.0f / 64;

// One stretch of the outline: it applies to angles below `limit`, and `side` with `parameter`
// gives the corner where it ends.
struct ISweepRow
{
    float limit;
    float parameter;
    unsigned side;
};

// Sides are 0 left, 1 top, 2 right, 3 bottom. The last row has parameter 0, the bottom middle,
// where the turn started.
const ISweepRow SWEEP_ROWS[] = {
    {SWEEP_PI / 4, 1, 3}, {3 * SWEEP_PI / 4, -1, 2}, {5 * SWEEP_PI / 4, 1, 1},
    {7 * SWEEP_PI / 4, -1, 0}, {2 * SWEEP_PI, 0, 3},
};

// `t` is the tangent of the angle: top and bottom multiply by it, left and right divide. At a
// quarter turn it is huge, so hx / t vanishes and the point is the middle of the right side.
Vec3 IEdgePoint(const GmClockRect& r, unsigned side, double t)
{
    const double hx = (r.right - r.left) / 2.0, hy = (r.bottom - r.top) / 2.0;
    const double cx = r.left + hx, cy = r.top + hy;
    switch (side)
    {
        case 0: return {r.left, (float)(cy - hx / t), 0};
        case 1: return {(float)(cx - hy * t), r.top, 0};
        case 2: return {r.right, (float)(cy + hx / t), 0};
        case 3: return {(float)(cx + hy * t), r.bottom, 0};
        default: ASSERT_FAIL("No valid case for switch variable 'side'");
    }
    return {};
}

} // namespace

bool GmClockSweepBuild(const GmClockRect& rect, float elapsed, float total,
                       std::vector<Vec3>* points)
{
    ASSERT(points);
    ASSERT_TEXT(rect.right >= rect.left && rect.bottom >= rect.top, "MathRectIsValid(rect)");
    const float width = rect.right - rect.left, height = rect.bottom - rect.top;
    // The tolerance is relative: 64 x 63 still passes, 64 x 62 does not.
    if (std::fabs(width - height) > SQUARE_TOLERANCE * std::fmax(width, height))
    {
        LogMsg(LOG_ERROR, "Clock sweep: a %g x %g rectangle is not square; nothing drawn", width,
               height);
        return false;
    }
    // A total of 0 counts as a finished turn, so it yields no wedge instead of a division by zero.
    const float angle = total > 0 ? elapsed / total * 2 * SWEEP_PI : 2 * SWEEP_PI;
    unsigned first = 0;
    // An angle exactly on a limit belongs to the next row, which avoids an empty triangle. The
    // negated test also runs a NaN angle off the end, so it gets no wedge.
    while (first < sizeof(SWEEP_ROWS) / sizeof(SWEEP_ROWS[0]) && !(SWEEP_ROWS[first].limit > angle))
        ++first;
    const unsigned rows = sizeof(SWEEP_ROWS) / sizeof(SWEEP_ROWS[0]);
    if (first == rows)
        return false;
    const Vec3 centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2, 0};
    points->clear();
    Vec3 previous = IEdgePoint(rect, SWEEP_ROWS[first].side, std::sin((double)angle) /
                                                                  std::cos((double)angle));
    // Half way (angle pi) starts at row 2 from the top middle and gives three triangles; elapsed 0
    // gives all five.
    for (unsigned row = first; row < rows; ++row)
    {
        const Vec3 corner = IEdgePoint(rect, SWEEP_ROWS[row].side, SWEEP_ROWS[row].parameter);
        points->push_back(centre);
        points->push_back(previous);
        points->push_back(corner);
        previous = corner;
    }
    return true;
}
