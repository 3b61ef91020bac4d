// The compass's shared geometry: the frame's measure and square, world and frame points both
// ways under a locked and a turned compass, the disc test, knots on the wire, the command
// buttons' zones, the markers' opacity by distance and their explored test.
#include "Vy/Ui/Compass/CompassGeom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

TEST(CompassGeom, TheFrameKeepsItsAspectAndTheSquareSitsAtTheBottom)
{
    const struct
    {
        Vec2 proposed, wanted;
    } cases[] = {
        {{100, 100}, {100 / 1.1f, 100}},
        {{100, 200}, {100, 110}},
        {{100, 110}, {100, 110}},
    };
    for (const auto& c : cases)
    {
        const Vec2 m = CompassMeasure(c.proposed);
        EXPECT_NEAR(m.x, c.wanted.x, 1e-3f) << c.proposed.x << " x " << c.proposed.y;
        EXPECT_NEAR(m.y, c.wanted.y, 1e-3f) << c.proposed.x << " x " << c.proposed.y;
    }
    const Rect sq = CompassSquare({200, 220});
    EXPECT_FLOAT_EQ(sq.x0, 0);
    EXPECT_FLOAT_EQ(sq.y0, 0);
    EXPECT_FLOAT_EQ(sq.x1, 200);
    EXPECT_FLOAT_EQ(sq.y1, 200);
}

TEST(CompassGeom, WorldAndFramePointsUnderALockedAndATurnedCompass)
{
    const Rect sq = {0, 0, 256, 256};
    // Locked: north is up whatever the camera; 1000 units are 0.0903 of the side.
    const CompassView locked = {{500, -200}, {0, 1}};
    Vec2 at;
    EXPECT_TRUE(CompassWorldToFrame(sq, locked, {500, 800}, 0.40625f, false, &at));
    EXPECT_NEAR(at.x, 128, 1e-3f);
    EXPECT_NEAR(at.y, (0.5f + 1000 * 0.40625f / 4500) * 256, 1e-3f);
    // Turned to look east: a point east of the centre is drawn straight up, one north to the left.
    const CompassView east = {{0, 0}, {1, 0}};
    CompassWorldToFrame(sq, east, {1000, 0}, 0.40625f, false, &at);
    EXPECT_NEAR(at.x, 128, 1e-3f);
    EXPECT_GT(at.y, 128);
    CompassWorldToFrame(sq, east, {0, 1000}, 0.40625f, false, &at);
    EXPECT_LT(at.x, 128);
    EXPECT_NEAR(at.y, 128, 1e-3f);
    // Back again, under any rotation.
    for (const Vec2 r : {Vec2{0, 1}, Vec2{1, 0}, Vec2{0.6f, -0.8f}})
    {
        const CompassView v = {{-300, 4000}, r};
        const Vec2 frame = {97, 171};
        const Vec2 world = CompassFrameToWorld(sq, v, frame);
        CompassWorldToFrame(sq, v, world, 10, false, &at);
        EXPECT_NEAR(at.x, frame.x, 1e-2f);
        EXPECT_NEAR(at.y, frame.y, 1e-2f);
    }
}

TEST(CompassGeom, PointsBeyondTheRadiusAreLeftOutOrPutOnItsCircle)
{
    const Rect sq = {0, 0, 256, 256};
    const CompassView v = {{0, 0}, {0, 1}};
    Vec2 at;
    EXPECT_TRUE(CompassWorldToFrame(sq, v, {4400, 0}, 0.40625f, false, &at));
    EXPECT_FALSE(CompassWorldToFrame(sq, v, {4600, 0}, 0.40625f, false, &at));
    // 6000 units east on the rim of the disc, in its direction.
    EXPECT_FALSE(CompassWorldToFrame(sq, v, {6000, 0}, 0.40625f, true, &at));
    EXPECT_NEAR(at.x, (0.5f + 0.40625f) * 256, 1e-3f);
    EXPECT_NEAR(at.y, 128, 1e-3f);
    // So far that the square of its offset overflows a float: still on the rim.
    EXPECT_FALSE(CompassWorldToFrame(sq, v, {0, 3e37f}, 0.40625f, true, &at));
    EXPECT_NEAR(at.x, 128, 1e-3f);
    EXPECT_NEAR(at.y, (0.5f + 0.40625f) * 256, 1e-3f);
    // The disc: radius 0.40625 of the side.
    EXPECT_TRUE(CompassInDisc(sq, {128 + 0.4f * 256, 128}));
    EXPECT_FALSE(CompassInDisc(sq, {128 + 0.41f * 256, 128}));
    EXPECT_FALSE(CompassInDisc(sq, {2, 2}));
}

TEST(CompassGeom, KnotsAreStepsOf96RoundedAndPackedUnsigned)
{
    const struct
    {
        Vec2 world;
        int32_t x, y;
        uint32_t packed;
    } cases[] = {
        {{0, 0}, 0, 0, 0},
        {{96 * 3 + 47, 96 * 2 + 49}, 3, 3, 0x00030003},
        {{-288, -480}, -3, -5, 0xFFFBFFFD},
        {{1e9f, -1e9f}, 32767, -32768, 0x80007FFF},
        {{NAN, INFINITY}, 0, 32767, 0x7FFF0000},
    };
    for (const auto& c : cases)
    {
        const CompassKnot k = CompassQuantizeKnot(c.world);
        EXPECT_EQ(k.x, c.x) << c.world.x;
        EXPECT_EQ(k.y, c.y) << c.world.y;
        EXPECT_EQ(CompassPackKnot(k), c.packed) << c.world.x << ", " << c.world.y;
    }
}

TEST(CompassGeom, TheButtonImageOfEachState)
{
    // The button art: i plain, i + 4 hovered, i + 8 placed, i + 12 hovered while placed or being
    // placed, i + 16 being placed, i + 20 disabled; 24-26 the clear button.
    const struct
    {
        unsigned button;
        bool disabled, hovered, placed;
        unsigned commandFlag, image;
    } cases[] = {
        {0, false, false, false, 8, 0},  {2, false, true, false, 8, 6},   {1, false, false, true, 8, 9},
        {3, false, true, true, 8, 15},   {1, false, true, false, 1, 13},  {2, false, false, false, 2, 18},
        {2, false, false, true, 2, 18},  {3, true, true, true, 3, 23},    {0, false, false, false, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompassButtonImage(c.button, c.disabled, c.hovered, c.placed, c.commandFlag), c.image)
            << c.button << " " << c.disabled << c.hovered << c.placed << " " << c.commandFlag;
    EXPECT_EQ(CompassClearButtonImage(false, true), 26u);
    EXPECT_EQ(CompassClearButtonImage(true, true), 25u);
    EXPECT_EQ(CompassClearButtonImage(true, false), 24u);
}

TEST(CompassGeom, TheCommandButtonsZones)
{
    // A 256 square under a 281.6 strip top (the frame's top is the square's top plus the strip).
    const float side = 256, top = 256;
    const auto at = [&](float dx, float dy) { return Vec2{(0.5f + dx) * side, top - (0.5f + dy) * side}; };
    const float r = std::sqrt(0.2f);
    const struct
    {
        Vec2 point;
        bool flags;
        unsigned button;
        bool clear, ring;
    } cases[] = {
        {at(0, -r), false, 1, false, true},                      // straight above: hero 1
        {at(-0.45f * r, -0.89f * r), false, 0, false, true},     // q = -0.45: the party flag
        {at(0.2f * r, -0.98f * r), false, 2, false, true},       // hero 2
        {at(0.5f * r, -0.866f * r), false, 3, false, true},      // hero 3
        {at(0.75f * r, -0.66f * r), false, 8, false, true},      // the clear zone, no flag placed
        {at(0.75f * r, -0.66f * r), true, 8, true, true},        // the clear zone with a flag
        {at(0, r), false, 8, false, false},                      // the lower half
        {at(0, -0.2f), false, 8, false, false},                  // inside the disc
    };
    for (const auto& c : cases)
    {
        const CompassZone z = CompassFindButton(side, top, c.point, c.flags);
        EXPECT_EQ(z.button, c.button) << c.point.x << ", " << c.point.y;
        EXPECT_EQ(z.clear, c.clear) << c.point.x << ", " << c.point.y;
        EXPECT_EQ(z.inRing, c.ring) << c.point.x << ", " << c.point.y;
    }
}

TEST(CompassGeom, MarkerOpacityByDistance)
{
    const float k = 0.40625f / 4500;
    const struct
    {
        float r;
        bool hovered;
        unsigned alpha;
    } cases[] = {
        {3000 * k, false, 158}, // inside the disc
        {5000 * k, false, 191}, // on the rim
        {0, false, 0},          // at the player
        {0.05f, false, 77},     // fading in near the centre: 0.05 x 158.1 / 0.1015625
        {0.36f, false, 171},    // brighter towards the rim
        {0, true, 255},
        {-1e30f, false, 0},     // no distance is negative: treated as none
        {NAN, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompassMarkerAlpha(c.r, c.hovered), c.alpha) << c.r;
}


TEST(CompassGeom, AMarkerIsExploredByTheBlockOfItsWorldMapTexel)
{
    // The map spans 0..9600 both ways (100 texels); its area on the world map starts at texel
    // (64, 32). The grid is 4 blocks wide; block (bx, by) is bit by * 4 + bx.
    const Rect map = {0, 0, 9600, 9600};
    const int32_t area[4] = {64, 32, 164, 132}, empty[4] = {10, 40, 10, 40};
    const struct
    {
        const char* what;
        Vec2 world;
        const int32_t* area;
        uint32_t dimsY, word;
        unsigned words;
        bool explored;
    } cases[] = {
        // (0, 9600): texel (64, 32), block (2, 1), bit 6.
        {"the map's corner, its block explored", {0, 9600}, area, 8, 1u << 6, 1, true},
        {"the map's corner, another block explored", {0, 9600}, area, 8, 1u << 15, 1, false},
        // (3840, 2880): texel (104, 102), block (3, 3), bit 15.
        {"inside the map", {3840, 2880}, area, 8, 1u << 15, 1, true},
        // x 9600: texel 164, block 5, past the grid's 4 columns even with every bit set.
        {"east of the grid", {9600, 9600}, area, 8, ~0u, 1, false},
        {"west of the grid", {-6720, 9600}, area, 8, ~0u, 1, false},
        // An empty area puts every point at its corner: texel (10, 40), block (0, 1), bit 4.
        {"an empty area", {3840, 2880}, empty, 8, 1u << 4, 1, true},
        // (0, 9600 - 96 * 288): texel (64, 320), block (2, 10), bit 42: in a 4 x 16 grid whose
        // words stop at bit 31.
        {"past the words", {0, 9600 - 96 * 288}, area, 16, ~0u, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompassMarkerExplored(c.world, map, c.area, 4, c.dimsY, &c.word, c.words), c.explored) << c.what;
    // Without a grid everything is explored.
    EXPECT_TRUE(CompassMarkerExplored({1e9f, -1e9f}, map, area, 0, 0, nullptr, 0));
}

} // namespace
