#include "Vy/Ui/Camera/GmWalk.h"
#include "Vy/Ui/Camera/GmCamera.h"

#include "Tests/Support/Ui/CamWorldFake.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace
{

// Records the calls to the character client as text, on a fake clock, a fixed view and a
// controlled character that stands where the test says.
struct WalkRecorder
{
    uint32_t now = 1000;
    Vec2 point = {0, 0};
    Vec2 heading = {1, 0};
    Vec3 view = {1, 0, 0};
    bool still = true;
    std::set<uint32_t> heldKeys;
    bool rayHits = true;
    Vec3 rayHit = {500, 0, 0};
    std::vector<std::string> calls;

    static inline WalkRecorder* s_self = nullptr;

    void Add(const char* format, double a = 0, double b = 0, double c = 0, double d = 0,
             double e = 0)
    {
        // Rounded first, so that a negative zero prints as 0.
        auto r = [](double v) { return std::round(v * 1000) / 1000 + 0.0; };
        char line[128];
        std::snprintf(line, sizeof line, format, r(a), r(b), r(c), r(d), r(e));
        calls.push_back(line);
    }

    void Install()
    {
        s_self = this;
        static const GmWalkWorld table = {
            []() { return s_self->now; },
            [](uint32_t player) { return player == 7 ? 1u : 0u; },
            [](uint32_t agent) { return agent == 1; },
            [](uint32_t) { return s_self->point; },
            [](uint32_t) { return s_self->still; },
            []() { return s_self->heading; },
            []() { return s_self->view; },
            [](const Vec2&, Vec3* hit, uint32_t* plane)
            {
                *hit = s_self->rayHit;
                *plane = 0;
                return s_self->rayHits;
            },
            [](uint32_t command) { return s_self->heldKeys.count(command) != 0; },
            []() { return 45.0f; },
            [](const Vec2& u, float distance, int forward, int strafe, bool remember)
            {
                s_self->Add("move %.3f,%.3f %.0f %.0f %.0f", u.x, u.y, distance, forward, strafe);
                if (!remember)
                    s_self->calls.back() += " local";
            },
            [](const GmWalkPoint& p) { s_self->Add("point %.0f,%.0f,%.0f", p.x, p.y, p.plane); },
            [](float turn) { s_self->Add("turn %.3f", turn); },
            []() { s_self->calls.push_back("stop"); },
            [](const Vec2& h)
            {
                s_self->heading = h;
                s_self->Add("heading %.3f,%.3f", h.x, h.y);
            },
            [](const GmWalkPoint& p) { s_self->Add("mapmove %.0f,%.0f", p.x, p.y); },
            [](unsigned, Vec2*) { return false; },
            [](const Vec3&) {},
            [](const Vec2&) {},
        };
        GmWalkWorldSetForTests(&table);
    }

    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

struct GmWalkTest : ::testing::Test
{
    CamWorldFake camWorld;
    WalkRecorder rec;

    void SetUp() override
    {
        camWorld.AddAgent(1, {0, 0, 0});
        camWorld.controlled = 1;
        camWorld.Install();
        GmCamReset();
        GmCamSetAgent(1);
        rec.Install();
        GmWalkEnable(7);
    }
    void TearDown() override
    {
        GmWalkDisable();
        GmWalkWorldSetForTests(nullptr);
        GmCamReset();
    }

    void Key(uint32_t command, bool down = true)
    {
        int handled = 0;
        if (down)
            GmWalkKeyDown(command, &handled);
        else
            GmWalkKeyUp(command, &handled);
        EXPECT_EQ(handled, 1);
    }
    void Frame(uint32_t ms)
    {
        rec.now += ms;
        GmWalkUpdate(ms / 1000.0f);
    }
};

using Calls = std::vector<std::string>;

TEST_F(GmWalkTest, ForwardWithStrafeMovesAlongUnitOfTwiceForwardPlusStrafe)
{
    Key(GM_WALK_CMD_FORWARD);
    Key(GM_WALK_CMD_STRAFE_PLUS);
    Frame(16);
    // Strafe toward +90 degrees of the heading (1, 0) is (0, 1); unit(2 (1, 0) + (0, 1)).
    EXPECT_EQ(rec.Take(), (Calls{"heading 1.000,0.000", "move 0.894,0.447 768 1 -1"}));
    EXPECT_EQ(GmCamGetModeFlag(4), 1);
    // Held: nothing new while far from the target and on course.
    Frame(16);
    Frame(600);
    EXPECT_EQ(rec.Take(), Calls{});
    // Within 256 units of the target the move is extended.
    rec.point = {0.894f * 600, 0.447f * 600};
    Frame(16);
    EXPECT_EQ(rec.Take(), (Calls{"move 0.894,0.447 768 1 -1"}));
    // Releasing everything stops once and turns the key-move camera off.
    Key(GM_WALK_CMD_FORWARD, false);
    Key(GM_WALK_CMD_STRAFE_PLUS, false);
    Frame(16);
    EXPECT_EQ(rec.Take(), (Calls{"stop"}));
    EXPECT_EQ(GmCamGetModeFlag(4), 0);
    Frame(16);
    EXPECT_EQ(rec.Take(), Calls{});
}

// The direction drifts from the sent target: before 250 ms only the local prediction is
// refreshed; from 250 ms a drift of 0.268 (30 degrees) is sent, from 500 ms one of 0.0003.
TEST_F(GmWalkTest, DriftIsThrottledBy250And500Milliseconds)
{
    Key(GM_WALK_CMD_FORWARD);
    Frame(10);
    EXPECT_EQ(rec.Take(), (Calls{"heading 1.000,0.000", "move 1.000,0.000 768 1 0"}));
    const float a = 0.6f; // about 34 degrees: e = 2 - 2 cos a = 0.349
    rec.heading = {std::cos(a), std::sin(a)};
    Frame(100);
    EXPECT_EQ(rec.Take(), (Calls{"move 0.825,0.565 768 1 0 local"}));
    Frame(160); // 260 ms after the send
    EXPECT_EQ(rec.Take(), (Calls{"move 0.825,0.565 768 1 0"}));
    const float b = a + 0.1f; // e = 0.01: too small before 500 ms
    rec.heading = {std::cos(b), std::sin(b)};
    Frame(300);
    EXPECT_EQ(rec.Take(), (Calls{"move 0.765,0.644 768 1 0 local"}));
    Frame(60); // the local refresh repeats while the drift lasts
    EXPECT_EQ(rec.Take(), (Calls{"move 0.765,0.644 768 1 0 local"}));
    Frame(200); // 560 ms after the send
    EXPECT_EQ(rec.Take(), (Calls{"move 0.765,0.644 768 1 0"}));
}

TEST_F(GmWalkTest, TurningInPlaceRampsUpOverASecondAndWhileWalkingIsFull)
{
    Key(GM_WALK_CMD_TURN_PLUS);
    std::vector<std::string> turns;
    for (int i = 0; i < 6; ++i)
    {
        Frame(250);
        for (const std::string& call : rec.Take())
            if (call.rfind("turn", 0) == 0)
                turns.push_back(call);
    }
    EXPECT_EQ(turns, (Calls{"turn 0.425", "turn 0.565", "turn 0.752", "turn 1.000"}));
    Key(GM_WALK_CMD_TURN_PLUS, false);
    Frame(16);
    EXPECT_EQ(rec.Take(), (Calls{"turn 0.000", "stop"}));
    Key(GM_WALK_CMD_FORWARD);
    Key(GM_WALK_CMD_TURN_MINUS);
    Frame(16);
    // Walking, the turn is sent at full rate at once.
    const Calls calls = rec.Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "turn -1.000"), calls.end());
}

TEST_F(GmWalkTest, DoubleTapForwardStartsAutoRunAndBackwardTurnsAbout)
{
    GmWalkSetDoubleTap(true);
    Key(GM_WALK_CMD_FORWARD);
    rec.now += 150;
    Key(GM_WALK_CMD_FORWARD);
    EXPECT_TRUE(GmWalkIsAutoRun());
    rec.now += 50;
    Key(GM_WALK_CMD_FORWARD); // a third press ends it and walks
    EXPECT_FALSE(GmWalkIsAutoRun());
    rec.now += 250; // the window closed
    Key(GM_WALK_CMD_FORWARD, false);
    Key(GM_WALK_CMD_FORWARD);
    EXPECT_FALSE(GmWalkIsAutoRun());
    Key(GM_WALK_CMD_FORWARD, false);
    Frame(16);
    rec.Take();

    Key(GM_WALK_CMD_BACKWARD);
    Key(GM_WALK_CMD_BACKWARD, false);
    rec.now += 100;
    Key(GM_WALK_CMD_BACKWARD);
    Frame(16);
    // About face: from the view (1, 0) the character turns to face the camera.
    EXPECT_EQ(rec.Take(), (Calls{"move -1.000,0.000 2 1 0", "heading -1.000,0.000"}));
    EXPECT_EQ(GmCamGetModeFlag(4), 1); // kept 500 ms
    Frame(600);
    EXPECT_EQ(GmCamGetModeFlag(4), 0);
}

TEST_F(GmWalkTest, ReleasingForwardWhileBackwardIsStillDownWalksBackward)
{
    Key(GM_WALK_CMD_BACKWARD);
    Key(GM_WALK_CMD_FORWARD); // forward takes over
    Frame(16);
    rec.Take();
    rec.heldKeys = {GM_WALK_CMD_BACKWARD};
    Key(GM_WALK_CMD_FORWARD, false);
    Frame(16);
    EXPECT_EQ(rec.Take(), (Calls{"move -1.000,0.000 768 -1 0"}));
}

TEST_F(GmWalkTest, ClickOnTheGroundHoldsKeysThenSteersAfter750Milliseconds)
{
    GmWalkClickGround({300, 200});
    EXPECT_EQ(rec.Take(), (Calls{"point 500,0,0"}));
    Key(GM_WALK_CMD_FORWARD);
    Frame(100);
    EXPECT_EQ(rec.Take(), Calls{}); // the button is down on the ground: keys wait
    Frame(650);
    EXPECT_EQ(rec.Take(), (Calls{"move 1.000,0.000 768 1 0"}));
    EXPECT_EQ(GmCamGetModeFlag(6), 1);
    rec.rayHit = {0, 500, 0};
    Frame(50);
    EXPECT_EQ(rec.Take(), Calls{});
    Frame(50); // re-aimed every 100 ms
    EXPECT_EQ(rec.Take(), (Calls{"move 0.000,1.000 768 1 0"}));
    GmWalkLeftReleased();
    EXPECT_EQ(rec.Take(), (Calls{"heading 1.000,0.000", "stop"}));
    EXPECT_EQ(GmCamGetModeFlag(6), 0);
}

TEST_F(GmWalkTest, MoveToPointHoldsKeysBackUntilFreshInput)
{
    Key(GM_WALK_CMD_FORWARD);
    Frame(16);
    rec.Take();
    GmWalkMoveToPoint({40, 50, 0, 0});
    EXPECT_EQ(rec.Take(), (Calls{"point 40,50,0"}));
    rec.heading = {0, 1};
    rec.point = {300, 300};
    Frame(600);
    Frame(600);
    EXPECT_EQ(rec.Take(), Calls{});
    Key(GM_WALK_CMD_STRAFE_MINUS); // fresh input
    Frame(16);
    EXPECT_FALSE(rec.Take().empty());
}

TEST_F(GmWalkTest, StickPulledBackEndsAutoRunAndMovesAlongTheView)
{
    Key(GM_WALK_CMD_AUTO_RUN);
    GmWalkSetStick({1, 0}); // sideways
    EXPECT_TRUE(GmWalkIsAutoRun());
    GmWalkSetStick({0, -0.70f});
    EXPECT_TRUE(GmWalkIsAutoRun());
    GmWalkSetStick({0, -0.72f});
    EXPECT_FALSE(GmWalkIsAutoRun());
    rec.view = {0, 1, 0};
    GmWalkSetStick({0, 1});
    Frame(16);
    EXPECT_EQ(rec.Take(), (Calls{"move 0.000,1.000 768 1 0"}));
    EXPECT_EQ(GmCamGetModeFlag(3), 1);
    GmWalkSetStick({1, 0});
    Frame(50);
    EXPECT_EQ(rec.Take(), Calls{}); // at most every 100 ms
    Frame(50);
    EXPECT_EQ(rec.Take(), (Calls{"move 1.000,0.000 768 1 0"}));
    GmWalkSetStick({0, 0});
    Frame(16);
    EXPECT_EQ(rec.Take(), (Calls{"heading 0.000,1.000", "stop"}));
    EXPECT_EQ(GmCamGetModeFlag(3), 0);
}

} // namespace
