#include "Vy/Ui/Map/GmMapWindow.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{

TEST(GmMapWedgeBuild, PointsFromTheWindowTowardThePin)
{
    // The content rectangle 100 x 100: the inner one runs from (5, 4) to (96, 103).
    const Rect content{0, 0, 100, 100};
    struct Case
    {
        Vec2 pin;
        Vec2 nearCorner, farRow, farColumn;
        std::vector<uint16_t> indices;
    } cases[] = {
        {{40, 40}, {5, 4}, {96, 4}, {5, 103}, {}},                       // inside: nothing
        {{-20, -30}, {5, 4}, {96, 4}, {5, 103}, {0, 2, 1, 0, 1, 3}},     // above and left
        {{150, 50}, {96, 103}, {5, 103}, {96, 4}, {0, 1, 3}},            // right only
        {{40, 104}, {5, 103}, {96, 103}, {5, 4}, {0, 2, 1}},             // below the inner bottom
        {{40, 101}, {5, 103}, {96, 103}, {5, 4}, {}},                    // below the content, but not
                                                                         // the inner bottom (y1 + 3)
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pin.x << ", " << c.pin.y);
        const GmMapWedge w = GmMapWedgeBuild(content, c.pin);
        EXPECT_EQ(w.points[0].x, c.pin.x);
        EXPECT_EQ(w.points[0].y, c.pin.y);
        EXPECT_EQ(w.points[1].x, c.nearCorner.x);
        EXPECT_EQ(w.points[1].y, c.nearCorner.y);
        EXPECT_EQ(w.points[2].x, c.farRow.x);
        EXPECT_EQ(w.points[2].y, c.farRow.y);
        EXPECT_EQ(w.points[3].x, c.farColumn.x);
        EXPECT_EQ(w.points[3].y, c.farColumn.y);
        EXPECT_EQ(std::vector<uint16_t>(w.indices, w.indices + 3 * w.triangles), c.indices);
    }
}

} // namespace
