// The overhead bar's quads for a few fills and styles, and the pointer's bob clock.
#include "Vy/AgentView/AvChar.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

struct Vertex
{
    float x, y, z, u1, v1, u2, v2;
};

const Vertex& IAt(const float* bar, unsigned quad, unsigned corner)
{
    static_assert(sizeof(Vertex) == AV_CHAR_BAR_VERTEX_FLOATS * sizeof(float));
    return reinterpret_cast<const Vertex*>(bar)[quad * 4 + corner];
}

// The y extent of a quad as fractions of the 27-unit bar.
float IStart(const float* bar, unsigned quad)
{
    return (IAt(bar, quad, 0).y + 13.5f) / 27;
}
float ILength(const float* bar, unsigned quad)
{
    return (IAt(bar, quad, 2).y - IAt(bar, quad, 0).y) / 27;
}

TEST(AvCharOverhead, HalfFilledMarkedBar)
{
    float bar[AV_CHAR_BAR_FLOATS];
    AvCharBuildBar(bar, 0.5f, 1);
    const float cap = 1.0f / 63;
    // Left cap, body, right cap, empty rest, end to end along the bar.
    const float starts[4] = {0, cap, 0.5f - cap, 0.5f};
    const float lengths[4] = {cap, 0.5f - 2 * cap, cap, 0.5f};
    for (unsigned q = 0; q < 4; ++q)
    {
        EXPECT_NEAR(IStart(bar, q), starts[q], 1e-5) << q;
        EXPECT_NEAR(ILength(bar, q), lengths[q], 1e-5) << q;
        // Corners: (start, top), (start, bottom), (end, top), (end, bottom) in the y-z plane.
        for (unsigned c = 0; c < 4; ++c)
        {
            const Vertex& v = IAt(bar, q, c);
            EXPECT_EQ(v.x, 0);
            EXPECT_EQ(v.z, c & 1 ? -1.5f : 1.5f);
            // Second coordinates: row 1 (marked), 2 px in, 28 px high.
            EXPECT_NEAR(v.v2, c & 1 ? 62.0f / 128 : 34.0f / 128, 1e-6);
            // First coordinates: row 2 for the filled parts, row 3 for the empty rest.
            const float row = q == 3 ? 3 : 2;
            EXPECT_NEAR(v.v1, (32 * row + 2 + (c & 1 ? 28 : 0)) / 128, 1e-6);
        }
        EXPECT_NEAR(IAt(bar, q, 0).u2, (252 * starts[q] + 2) / 256, 1e-6);
        EXPECT_NEAR(IAt(bar, q, 3).u2, (252 * (starts[q] + lengths[q]) + 2) / 256, 1e-6);
    }
    // The right cap takes the texture's right end; the others their own place.
    EXPECT_NEAR(IAt(bar, 2, 0).u1, (252 * (1 - cap) + 2) / 256, 1e-6);
    EXPECT_NEAR(IAt(bar, 2, 2).u1, (252.0f + 2) / 256, 1e-6);
    EXPECT_NEAR(IAt(bar, 1, 0).u1, (252 * cap + 2) / 256, 1e-6);
    EXPECT_NEAR(IAt(bar, 3, 0).u1, (252 * 0.5f + 2) / 256, 1e-6);
}

TEST(AvCharOverhead, LowFillsShrinkTheCaps)
{
    float bar[AV_CHAR_BAR_FLOATS];
    AvCharBuildBar(bar, 0.02f, 0);
    EXPECT_NEAR(ILength(bar, 0), 0.01f, 1e-6);
    EXPECT_NEAR(ILength(bar, 1), 0, 1e-6);
    EXPECT_NEAR(ILength(bar, 2), 0.01f, 1e-6);
    EXPECT_NEAR(IStart(bar, 3), 0.02f, 1e-6);
    EXPECT_NEAR(IAt(bar, 0, 0).v2, 2.0f / 128, 1e-6); // plain: row 0

    AvCharBuildBar(bar, 0, 0);
    for (unsigned q = 0; q < 3; ++q)
        EXPECT_NEAR(ILength(bar, q), 0, 1e-6) << q;
    EXPECT_NEAR(IStart(bar, 3), 0, 1e-6);
    EXPECT_NEAR(ILength(bar, 3), 1, 1e-6);

    // Exactly two caps long: the caps keep their full length and the body is empty.
    AvCharBuildBar(bar, 2.0f / 63, 0);
    EXPECT_NEAR(ILength(bar, 0), 1.0f / 63, 1e-6);
    EXPECT_NEAR(ILength(bar, 1), 0, 1e-6);
}

TEST(AvCharOverhead, PointerBobsAtEightRadiansASecond)
{
    const float before = AvCharPointerPhase();
    AvCharAdvancePointerPhase(0.25f);
    EXPECT_NEAR(AvCharPointerPhase(), std::fmod(before + 2.0f, 2 * (float)M_PI), 1e-5);
    AvCharAdvancePointerPhase(1.0f); // 8 radians: past a turn, wrapped
    EXPECT_GE(AvCharPointerPhase(), 0);
    EXPECT_LT(AvCharPointerPhase(), 2 * (float)M_PI);
    EXPECT_NEAR(AvCharPointerPhase(), std::fmod(before + 10.0f, 2 * (float)M_PI), 1e-4);
}

} // namespace
