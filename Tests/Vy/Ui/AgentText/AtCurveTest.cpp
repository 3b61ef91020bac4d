// The floaters' curves (values worked by hand from the keys) and the glyphs of floating numbers.
#include "Vy/Ui/AgentText/AtCurve.h"

#include <gtest/gtest.h>

#include <vector>

TEST(AtCurveTest, CurvesPassThroughTheirKeysAndHoldBeyondThem)
{
    const struct
    {
        const char* name;
        unsigned set;
        int curve; // 0 scale, 1 opacity, 2 offset
        float time;
        float value;
    } cases[] = {
        {"number starts faintly visible", 0, 1, 0, 0.001f},
        {"number opacity key", 0, 1, 0.424039f, 1},
        {"number opacity ends", 0, 1, 1.25f, 0},
        {"after the last key", 0, 1, 2, 0},
        {"before the first key", 0, 2, -1, 42.102146f},
        {"linear halfway", 0, 2, 0.625f, 42.102146f + 0.5f * (150 - 42.102146f)},
        {"one key", 0, 0, 0.7f, 0.757401f},
        // Catmull-Rom halfway between (1.12, 1) and (1.25, 0), the end key repeated: 0.5.
        {"cubic halfway", 1, 1, 1.185f, 0.5f},
        // Halfway between (0, 1) and (1.12, 1), the first key repeated before and (1.25, 0)
        // after: a = -0.5, b = 0.5, c = 0, so 1 + 0.5 (0.5 (0.5 a + b) + c) = 1.0625.
        {"cubic overshoot", 1, 1, 0.56f, 1.0625f},
        {"text scale linear", 2, 0, 0.218691f / 2, (0.432134f + 0.757401f) / 2},
    };
    for (const auto& c : cases)
    {
        const AtCurveSet& set = AtGetCurveSet(c.set);
        const AtCurve& curve = c.curve == 0 ? set.scale : c.curve == 1 ? set.opacity : set.offset;
        EXPECT_NEAR(AtCurveEval(curve, c.time), c.value, 1e-4) << c.name;
    }
    for (unsigned set = 0; set < FLOATER_SPLINES; ++set)
        EXPECT_FLOAT_EQ(AtCurveSetDuration(set), 1.25f) << set;
    const AtCurve empty = {nullptr, 0, true};
    EXPECT_EQ(AtCurveEval(empty, 1), 0);
}

TEST(AtCurveTest, NumbersShowTheirSignAndAtMostFiveDigits)
{
    const struct
    {
        int32_t value;
        std::vector<uint8_t> glyphs;
    } cases[] = {
        {0, {0}},
        {7, {11, 7}},
        {-7, {10, 7}},
        {10, {11, 1, 0}},
        {9999, {11, 9, 9, 9, 9}},
        {10000, {11, 1, 0, 0, 0, 0}},
        {123456, {11, 2, 3, 4, 5, 6}},
        {INT32_MAX, {11, 8, 3, 6, 4, 7}},
        {INT32_MIN, {10, 8, 3, 6, 4, 8}},
    };
    for (const auto& c : cases)
    {
        uint8_t glyphs[AT_NUMBER_MAX_GLYPHS] = {};
        const unsigned n = AtNumberGlyphs(c.value, glyphs);
        EXPECT_EQ(std::vector<uint8_t>(glyphs, glyphs + n), c.glyphs) << c.value;
    }
}
