// The agent status frame's rules: bar values from server stat records (with the clamp of
// fractions and caps, and not-a-number as 0), the bar-only measure, the name colours and the
// styles of the bars and the name label.
#include "Vy/Ui/Hud/GmAgentStatus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(GmAgentStatus, BarValuesFromAStatRecord)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        GmStatRecord record;
        bool values;
        float divisor, minimum, scale;
        GmStatusBarValues bar;
    } rows[] = {
        // The level is the fraction held to the cap.
        {{0.7f, 480, 0, 0.5f, 0}, false, 2, 1, 0, {1024, 1024, 0, false, 0}},
        {{0.25f, 480, 0, 1, 0}, false, 2, 1, 0, {512, 2048, 0, false, 0}},
        // Server values out of range: clamped, not a number as 0.
        {{nan, 480, 0, 1, 0}, false, 2, 1, 0, {0, 2048, 0, false, 0}},
        {{0.5f, 480, 0, nan, 0}, false, 2, 1, 0, {0, 0, 0, false, 0}},
        {{1.5f, 480, 0, 3.0f, 0}, false, 2, 1, 0, {2048, 2048, 0, false, 0}},
        {{-0.5f, 480, 0, -1.0f, 0}, false, 2, 1, 0, {0, 0, 0, false, 0}},
        {{inf, 480, nan, inf, 0}, true, 2, 1, 0, {2048, 2048, 0, true, 480}},
        // Values shown: the points, at least the minimum; marks of the rate; a dead agent 0.
        {{0.5f, 480, 0.01f, 1, 0}, true, 2, 1, 0, {1024, 2048, 2, true, 240}},
        {{0.001f, 480, -0.02f, 1, 0}, true, 2, 1, 0, {2, 2048, -5, true, 1}},
        {{0.5f, 480, 0, 1, 0x10}, true, 2, 1, 0, {1024, 2048, 0, true, 0}},
        {{0.5f, 30, 0.1f, 1, 0}, true, 0.33f, 0, 0, {1024, 2048, 9, true, 15}},
        // A scale shrinks both the level and the cap.
        {{0.5f, 480, 0, 0.75f, 0}, false, 2, 1, 0.8f, {819, 1638, 0, false, 0}},
    };
    for (const auto& r : rows)
    {
        const GmStatusBarValues bar =
            GmStatusBarFromRecord(r.record, r.values, r.divisor, r.minimum, r.scale);
        const std::string what = std::to_string(r.record.fraction) + " cap " +
                                 std::to_string(r.record.cap);
        EXPECT_EQ(bar.current, r.bar.current) << what;
        EXPECT_EQ(bar.cap, r.bar.cap) << what;
        EXPECT_LE(bar.current, bar.cap) << what;
        EXPECT_EQ(bar.marks, r.bar.marks) << what;
        EXPECT_EQ(bar.hasText, r.bar.hasText) << what;
        EXPECT_EQ(bar.text, r.bar.text) << what;
    }
}

TEST(GmAgentStatus, MeasureAndNameColours)
{
    const struct
    {
        float w, h;
        uint32_t styles;
        bool both;
        float rw, rh;
    } sizes[] = {
        {200, 10, 0x2000, false, 200, 10}, {3, 100, 0x2000, false, 4, 100},
        {100, 100, 0x2000, false, 100, 8},  {50, 200, 0x2000, false, 16, 200},
        {300, 90, 0, false, 300, 22},       {300, 90, 0x2000, true, 300, 36},
        {300, 90, 0, true, 300, 34},
    };
    for (const auto& s : sizes)
    {
        const Vec2 size = GmStatusMeasure(s.w, s.h, s.styles, s.both);
        EXPECT_FLOAT_EQ(size.x, s.rw) << s.w << "x" << s.h;
        EXPECT_FLOAT_EQ(size.y, s.rh) << s.w << "x" << s.h;
    }
    const struct
    {
        uint32_t flags, styles, colour;
    } colours[] = {
        {0x2 | 0x1, 0, 0xFF808080}, {0x1 | 0x8, 0, 0xFFA0A0A0}, {0x8 | 0x10, 0x8000, 0xFFC0C0C0},
        {0x10, 0x8000, 0xFFFFEB46}, {0x10, 0, 0xFFFFFFFF},      {0x4, 0x8000, 0xFFFFFFFF},
    };
    for (const auto& c : colours)
        EXPECT_EQ(GmStatusNameColour(c.flags, c.styles), c.colour) << c.flags;
}

// The styles the frame's styles give its bars (progress styles 0x8100, framed 0x10000, faint
// 0x20000, open at x1 0x40000, open at x0 0x80000) and its name label (0x100; no level 0x1000,
// faded 0x4000, player names 0x8000).
TEST(GmAgentStatus, TheBarsAndTheNameLabelTakeTheirStylesFromTheFrames)
{
    const struct
    {
        uint32_t frame, bars, name;
    } rows[] = {
        {0, 0x8100, 0x100},
        {0x20100, 0x8100, 0x100}, // the bar and base styles map onto nothing
        {0x1000, 0x8100, 0x1100},
        {0x2000, 0x18100, 0x100},
        {0x200000, 0x28100, 0x4100},
        {0x400000, 0x8100, 0x8100},
        {0x800000, 0x48100, 0x100},
        {0x1000000, 0x88100, 0x100},
        {0x1000 | 0x2000 | 0x200000 | 0x400000 | 0x800000 | 0x1000000, 0xF8100, 0xD100},
        {0x4000 | 0x8000 | 0x80000 | 0x100000, 0x8100, 0x100},
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(GmStatusBarStyles(r.frame), r.bars) << std::hex << r.frame;
        EXPECT_EQ(GmStatusNameStyles(r.frame), r.name) << std::hex << r.frame;
    }
}
