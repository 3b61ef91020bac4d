// The compass map's window: the texels needed round the player, the strips a move refills and
// where they land in the buffer modulo its size.
#include "Vy/Ui/Compass/CompassMap.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

bool operator==(const CompassTexelRect& a, const CompassTexelRect& b)
{
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

} // namespace

TEST(CompassMap, WalkingEastRefillsOnlyTheStripItExposes)
{
    const Rect map = {0, 0, 40000, 40000}; // x0 left, y0 bottom, x1 right, y1 top
    const float y = 20000;                 // texel rows (20000 +- 4500) / 96
    CompassTexelRect window = {0, 0, 0, 0};
    std::vector<CompassTexelRect> fills;
    ASSERT_TRUE(CompassMapScroll(&window, CompassMapNeeded({6000, y}, map), &fills));
    EXPECT_TRUE(window == (CompassTexelRect{0, 160, 128, 256}));
    ASSERT_EQ(fills.size(), 1u); // the first use fills it all
    EXPECT_TRUE(fills[0] == window);

    fills.clear();
    EXPECT_FALSE(CompassMapScroll(&window, CompassMapNeeded({7000, y}, map), &fills));
    EXPECT_TRUE(fills.empty());

    EXPECT_TRUE(CompassMapScroll(&window, CompassMapNeeded({8000, y}, map), &fills));
    EXPECT_TRUE(window == (CompassTexelRect{32, 160, 160, 256}));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_TRUE(fills[0] == (CompassTexelRect{128, 160, 160, 256}));

    // The strip lands on the buffer's texels 0 to 32 across (block columns 0 to 7) and, modulo
    // 128, its rows 160 to 256 on rows 32 to 128 (block rows 8 to 31).
    std::vector<uint32_t> bits(COMPASS_MAP_SIZE * COMPASS_MAP_SIZE / 16 * 2, 0);
    CompassMapFill(bits.data(), fills[0], [](int32_t x, int32_t, uint32_t out[2]) {
        out[0] = (uint32_t)x;
        out[1] = 1;
    });
    for (unsigned row = 0; row < COMPASS_MAP_SIZE / 4; ++row)
        for (unsigned column = 0; column < COMPASS_MAP_SIZE / 4; ++column)
        {
            const uint32_t* b = &bits[(row * (COMPASS_MAP_SIZE / 4) + column) * 2];
            if (column < 8 && row >= 8)
                EXPECT_EQ(b[0], 128 + 4 * column) << row << ", " << column;
            else
                EXPECT_EQ(b[1], 0u) << row << ", " << column;
        }
}

TEST(CompassMap, AMoveDiagonallyRefillsRowsThenColumns)
{
    CompassTexelRect window = {0, 0, 128, 128};
    std::vector<CompassTexelRect> fills;
    ASSERT_TRUE(CompassMapScroll(&window, {-32, 32, 96, 160}, &fills));
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_TRUE(fills[0] == (CompassTexelRect{-32, 128, 96, 160})); // the rows below the old window
    EXPECT_TRUE(fills[1] == (CompassTexelRect{-32, 32, 0, 128}));   // the column left of it
    // A jump that leaves the old window behind refills the whole new one.
    fills.clear();
    ASSERT_TRUE(CompassMapScroll(&window, {1024, 1024, 1152, 1152}, &fills));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_TRUE(fills[0] == window);
}
