// The observed parties HUD over the fake party world (team token 100 + n plays party n): as many
// rosters as fit at 220 units, shared out over the width; the list kept while the mouse is over
// it; an empty list hides it; rosters reused by party and new ones put before the unwanted.
#include "Tests/Vy/Ui/Party/PtFixture.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Party/PtObservedParties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace pttest;

namespace
{

class PtObservedPartiesTest : public PtFixture
{
protected:
    // The HUD of `width` with its inner frame; the inner frame's id. (The rosters share the inner
    // frame's width, the outer's less the tooltip skin's edges.)
    unsigned Hud(float width)
    {
        s_observer = true;
        s_map = MISSION_MAP_GAME;
        const unsigned hud = At(PtObservedPartiesProc, {0, 0, width, 600}, 0, 0);
        Step();
        return FrameGetChild(hud, PT_OBSERVED_CHILD_INNER);
    }

    void Observe(std::vector<uint32_t> parties)
    {
        std::vector<uint32_t> tokens;
        for (uint32_t party : parties)
            tokens.push_back(100 + party);
        tokens.push_back(7); // a token of no party is passed over
        const CharObserveRanking ranking = {(uint32_t)tokens.size(), tokens.data()};
        FrameBroadcastMsg(CHAR_MSG_OBSERVE_RANKING, (uintptr_t)&ranking, 0);
        Step();
        Step();
    }

    // The shown rosters' parties in sibling order, with their widths in shares of the inner
    // frame's width (the last one cut by the gaps before it).
    static std::vector<std::pair<uint32_t, float>> Shown(unsigned inner)
    {
        const Rect client = FrameGetClientRect(inner);
        const float width = client.x1 - client.x0;
        std::vector<std::pair<uint32_t, float>> out;
        for (unsigned c = FrameGetRelative(inner, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(inner, FRAME_REL_NEXT_SIBLING, c))
            if (FrameIsShown(c) && !FrameIsDestroying(c))
            {
                const Rect r = FrameGetOuterRect(c);
                out.push_back({FrameGetChildCode(c) - 0x1000000, std::round(100 * (r.x1 - r.x0) / width) / 100});
            }
        return out;
    }
};

using Rosters = std::vector<std::pair<uint32_t, float>>;

} // namespace

// The inner frame asks for the list at creation and shows 600 / 220, rounded up, of five parties,
// a third of the width each (the last less the gaps); the list of the same parties in another order is a new one: the shown rosters
// stay where they are and a newly shown one goes before the first that is no longer wanted.
TEST_F(PtObservedPartiesTest, AsManyRostersAsFitSharingTheWidth)
{
    const unsigned inner = Hud(600);
    ASSERT_TRUE(inner);
    EXPECT_EQ(ITakeRequests(), std::vector<std::string>{"refresh-observed 0"});
    EXPECT_FALSE(FrameIsShown(inner));
    Observe({1, 2, 3, 4, 5});
    EXPECT_TRUE(FrameIsShown(inner));
    EXPECT_EQ(Shown(inner), (Rosters{{1, 0.33f}, {2, 0.33f}, {3, 0.32f}}));
    Observe({3, 5, 1, 2});
    EXPECT_EQ(Shown(inner), (Rosters{{1, 0.33f}, {5, 0.33f}, {3, 0.32f}}));
}

// With the mouse over the rosters a new list is ignored; once it leaves, the next is taken. An
// empty list hides the rosters.
TEST_F(PtObservedPartiesTest, TheListIsKeptUnderTheMouseAndAnEmptyOneHides)
{
    const unsigned inner = Hud(300);
    Observe({1, 2});
    EXPECT_EQ(Shown(inner), (Rosters{{1, 0.5f}, {2, 0.49f}}));
    const Rect roster = FrameGetOuterRect(FrameGetRelative(inner, FRAME_REL_FIRST_CHILD, 0));
    Move((roster.x0 + roster.x1) / 2, (roster.y0 + roster.y1) / 2);
    Step();
    Observe({4});
    EXPECT_EQ(Shown(inner), (Rosters{{1, 0.5f}, {2, 0.49f}}));
    const Rect box = FrameGetOuterRect(inner); // away from the rosters, over the outer frame
    Move(roster.x0 + 1, box.y0 > 20 ? 10 : 590);
    Step();
    Observe({4});
    EXPECT_EQ(Shown(inner), (Rosters{{4, 1.0f}}));
    Observe({});
    EXPECT_FALSE(FrameIsShown(inner));
}
