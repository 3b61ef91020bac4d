// The compass canvas on a fake clock and a recording sender: a click makes a ping and sends one
// knot, a drag adds a point only every 26 ms or more, waiting knots go out every 250 ms and more
// than 16 of them in several messages, received strokes are revealed one knot each 25 ms and
// fade in 5 s, one received knot of an unknown stroke is a ping, and pings are capped at 8.
#include "Vy/Ui/Compass/CompassCanvas.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct ISent
{
    uint32_t stroke;
    std::vector<CompassKnot> knots;
};
std::vector<ISent> s_sent;

void IRecord(uint32_t stroke, unsigned count, const CompassKnot* knots)
{
    s_sent.push_back({stroke, std::vector<CompassKnot>(knots, knots + count)});
}

const CompassCanvasIo s_io = {IRecord, [](uint32_t) { return true; }, [](uint32_t) { return Vec2{0, 0}; }};
const Rect kSquare = {0, 0, 256, 256};
const CompassView kView = {{0, 0}, {0, 1}};

class CompassCanvasTest : public ::testing::Test
{
protected:
    void SetUp() override { s_sent.clear(); }
    // Updates every `step` ms up to `until`.
    void Run(CCompassCanvas& c, uint32_t& now, uint32_t until, uint32_t step = 10)
    {
        while (now < until)
        {
            now += step;
            c.Update(now, (float)step / 1000.0f, kSquare, kView);
        }
    }
};

TEST_F(CompassCanvasTest, AClickShowsARedPingAndSendsOneKnot)
{
    uint32_t now = 1000;
    CCompassCanvas c(s_io, now);
    ASSERT_TRUE(c.MouseDown({960, -960}, now));
    c.MouseUp({960, -960}, now + 5);
    ASSERT_EQ(c.PingList().size(), 1u);
    EXPECT_EQ(c.PingList()[0].colour, 0xFFFF0000u);
    EXPECT_EQ(c.StrokeCount(), 0u);
    EXPECT_EQ(c.WaitingKnots(), 1u);
    Run(c, now, 1300);
    ASSERT_EQ(s_sent.size(), 1u);
    ASSERT_EQ(s_sent[0].knots.size(), 1u);
    EXPECT_EQ(s_sent[0].knots[0].x, 10);
    EXPECT_EQ(s_sent[0].knots[0].y, -10);
    // The stroke's id went back to the queue: the next stroke takes the next free one.
    ASSERT_TRUE(c.MouseDown({0, 0}, now));
    c.MouseMove({500, 0}, now + 30);
    c.MouseUp({500, 0}, now + 40);
    Run(c, now, now + 300);
    ASSERT_EQ(s_sent.size(), 2u);
    EXPECT_EQ(s_sent[1].stroke, 6u);
    EXPECT_EQ(s_sent[0].stroke, 7u);
}

TEST_F(CompassCanvasTest, ADragAddsAPointOnlyAfterMoreThan25Ms)
{
    uint32_t now = 0;
    CCompassCanvas c(s_io, now);
    ASSERT_TRUE(c.MouseDown({0, 0}, now));
    for (int i = 1; i <= 10; ++i)
        c.MouseMove({(float)i * 100, 0}, (uint32_t)(i * 10));
    // Points at 30, 60 and 90 ms (each more than 25 ms after the last), plus the first knot.
    EXPECT_EQ(c.WaitingKnots(), 4u);
    c.MouseUp({1000, 0}, 100);
    c.Update(100, 0.1f, kSquare, kView);
    ASSERT_EQ(c.Strokes().size(), 1u);
    // The two first points and one a knot; the end point followed the mouse to x = 1000.
    EXPECT_EQ(c.Strokes()[0].points.size(), 5u);
    Vec2 end;
    CompassWorldToFrame(kSquare, kView, {1000, 0}, 0.375f, true, &end);
    EXPECT_FLOAT_EQ(c.Strokes()[0].points.back().x, end.x);
    // While knots wait, no new stroke starts.
    EXPECT_FALSE(c.MouseDown({0, 0}, 110));
}

TEST_F(CompassCanvasTest, MoreThanSixteenWaitingKnotsGoOutInSeveralMessages)
{
    uint32_t now = 0;
    CCompassCanvas c(s_io, now);
    ASSERT_TRUE(c.MouseDown({-96, -96}, now));
    // Frames far apart: 19 points then the end, 20 knots waiting at the send.
    for (int i = 1; i <= 19; ++i)
        c.MouseMove({(float)-i * 96, (float)-i * 192}, (uint32_t)(i * 30));
    c.MouseUp({-96 * 20, -192 * 20}, 600);
    EXPECT_EQ(c.WaitingKnots(), 21u);
    c.Update(700, 0.7f, kSquare, kView);
    ASSERT_EQ(s_sent.size(), 2u);
    EXPECT_EQ(s_sent[0].knots.size(), 16u);
    EXPECT_EQ(s_sent[1].knots.size(), 5u);
    EXPECT_EQ(s_sent[0].stroke, s_sent[1].stroke);
    EXPECT_EQ(s_sent[1].knots.back().x, -20);
    EXPECT_EQ(s_sent[1].knots.back().y, -40);
    EXPECT_EQ(c.WaitingKnots(), 0u);
}

TEST_F(CompassCanvasTest, ReceivedStrokesAreRevealedAt25MsAKnotAndFadeIn5Seconds)
{
    uint32_t now = 5000;
    CCompassCanvas c(s_io, now);
    CompassKnot knots[16];
    for (int i = 0; i < 16; ++i)
        knots[i] = {i, -i};
    c.AddKnots(42, 3, 16, knots, now);
    EXPECT_EQ(c.PingList().size(), 0u);
    c.Update(now + 100, 0.1f, kSquare, kView);
    ASSERT_EQ(c.Strokes().size(), 1u);
    const std::vector<float>& in = c.Strokes()[0].intensity;
    ASSERT_EQ(in.size(), 16u);
    EXPECT_GT(in[3], 0.0f);  // due at 100 ms: shown
    EXPECT_EQ(in[4], 0.0f);  // due at 125 ms: not yet
    EXPECT_EQ(in[15], 0.0f);
    c.Update(now + 400, 0.3f, kSquare, kView);
    EXPECT_GT(c.Strokes()[0].intensity[15], 0.9f); // all revealed after 400 ms
    // Knots of a known stroke are appended.
    c.AddKnots(42, 3, 1, knots, now + 400);
    c.Update(now + 500, 0.1f, kSquare, kView);
    EXPECT_EQ(c.Strokes()[0].points.size(), 17u);
    EXPECT_EQ(c.PingList().size(), 0u);
    // Five seconds on, the points are gone and so is the stroke.
    c.Update(now + 5600, 5.1f, kSquare, kView);
    EXPECT_EQ(c.Strokes().size(), 0u);
    EXPECT_EQ(c.StrokeCount(), 0u);
}

TEST_F(CompassCanvasTest, ReceivedOneKnotIsAPingAndPingsAreCappedAtEight)
{
    uint32_t now = 0;
    CCompassCanvas c(s_io, now);
    const CompassKnot one = {-4, 7};
    c.AddKnots(42, 9, 1, &one, now);
    ASSERT_EQ(c.PingList().size(), 1u);
    EXPECT_FLOAT_EQ(c.PingList()[0].world.x, -384);
    EXPECT_FLOAT_EQ(c.PingList()[0].world.y, 672);
    EXPECT_EQ(c.StrokeCount(), 0u);
    for (int i = 0; i < 9; ++i)
        c.AddPing({(float)i, 0}, 0xFF00FF00, 0, 0);
    EXPECT_EQ(c.PingList().size(), 8u);
    // More than 16 knots in one drawing message is refused.
    CompassKnot many[17] = {};
    c.AddKnots(42, 10, 17, many, now);
    EXPECT_EQ(c.StrokeCount(), 0u);
    // Pings live 3 s.
    Run(c, now, 3100, 100);
    EXPECT_EQ(c.PingList().size(), 0u);
}

// A ping beyond the drawing circle has its spot on the circle; its wave stays round the point
// itself (the disc cuts it off).
TEST_F(CompassCanvasTest, PingsOutsideTheDrawingCircleSitOnIt)
{
    CCompassCanvas c(s_io, 0);
    c.AddPing({0, 9000}, 0xFFFF0000, 0, 0);
    const std::vector<CompassPingDraw> pings = c.Pings(kSquare, kView);
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_NEAR(pings[0].centre.x, 128, 1e-3f);
    EXPECT_NEAR(pings[0].centre.y, (0.5f + 0.375f) * 256, 1e-3f);
    EXPECT_NEAR(pings[0].ringAt.x, 128, 1e-3f);
    EXPECT_NEAR(pings[0].ringAt.y, (0.5f + 9000 * 0.40625f / 4500) * 256, 1e-2f);
}

// The wave's art grows across the disc over each second (a third of the way at a third of a
// second), from the second second on at 0.4 of that, and an agent's ping at half; its alpha falls
// as 1 - m^2 of the second's fraction m, the spot's only after two seconds.
TEST_F(CompassCanvasTest, APingsWaveGrowsEachSecondAndFades)
{
    const struct
    {
        uint32_t agent;
        unsigned kind;
        uint32_t ms;
        float span;
        uint8_t ringAlpha, centreAlpha;
    } cases[] = {
        {0, 0, 250, 0.25f, 239, 255},         // 255 (1 - 1/16)
        {0, 0, 1500, 0.5f * 0.4f, 191, 255},  // the second second: 0.4 of m
        {0, 0, 2500, 0.5f * 0.4f, 191, 191},  // the third: the spot fades with the wave
        {7, 1, 250, 0.25f / 2, 239, 255},     // on an agent: half as wide
    };
    for (const auto& t : cases)
    {
        uint32_t now = 0;
        CCompassCanvas c(s_io, now);
        c.AddPing({0, 0}, 0xFFFF0000, t.agent, t.kind);
        Run(c, now, t.ms, 250);
        const std::vector<CompassPingDraw> pings = c.Pings(kSquare, kView);
        ASSERT_EQ(pings.size(), 1u) << t.ms;
        EXPECT_NEAR(pings[0].ringSpan, t.span, 1e-4f) << t.ms;
        EXPECT_NEAR(pings[0].ringAlpha, t.ringAlpha, 1) << t.ms;
        EXPECT_EQ(pings[0].centreAlpha, t.centreAlpha) << t.ms;
    }
}

} // namespace
