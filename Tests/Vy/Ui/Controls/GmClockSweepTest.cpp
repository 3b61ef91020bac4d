// The clock sweep's fan: triangle counts by time, the area left to run, where the wedge starts,
// and the mend for rectangles that are not square (no wrong wedge, nothing built).
#include "Vy/Ui/Controls/GmClockSweep.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

float IArea(const std::vector<Vec3>& p)
{
    float area = 0;
    for (size_t i = 0; i + 2 < p.size(); i += 3)
        area += std::fabs((p[i + 1].x - p[i].x) * (p[i + 2].y - p[i].y) -
                          (p[i + 2].x - p[i].x) * (p[i + 1].y - p[i].y)) /
                2;
    return area;
}

} // namespace

TEST(GmClockSweep, TheFanCoversWhatIsLeftToRun)
{
    const GmClockRect square = {10, 20, 50, 60}; // 40 x 40
    const struct
    {
        float elapsed;
        size_t triangles;
        float areaShare;
    } rows[] = {{0, 5, 1}, {2.5f, 4, 0.75f}, {5, 3, 0.5f}, {7.5f, 2, 0.25f}, {9.9f, 1, 0.0f}};
    for (const auto& r : rows)
    {
        std::vector<Vec3> points;
        ASSERT_TRUE(GmClockSweepBuild(square, r.elapsed, 10, &points)) << r.elapsed;
        EXPECT_EQ(points.size(), 3 * r.triangles) << r.elapsed;
        if (r.areaShare > 0)
            EXPECT_NEAR(IArea(points), r.areaShare * 1600, 0.5f) << r.elapsed;
        else
            EXPECT_LT(IArea(points), 16) << r.elapsed;
    }
    // A quarter turn starts at the middle of the right edge.
    std::vector<Vec3> points;
    ASSERT_TRUE(GmClockSweepBuild(square, 2.5f, 10, &points));
    EXPECT_FLOAT_EQ(points[1].x, 50);
    EXPECT_NEAR(points[1].y, 40, 1e-3f);
    // The whole turn leaves the last geometry in place.
    EXPECT_FALSE(GmClockSweepBuild(square, 10, 10, &points));
    EXPECT_EQ(points.size(), 12u);
}

TEST(GmClockSweep, ARectangleThatIsNotSquareGetsNoWedge)
{
    std::vector<Vec3> points = {{1, 2, 3}};
    EXPECT_FALSE(GmClockSweepBuild({0, 0, 64, 32}, 2.5f, 10, &points));
    EXPECT_EQ(points.size(), 1u);
    EXPECT_TRUE(GmClockSweepBuild({0, 0, 56, 56}, 2.5f, 10, &points));
}
