// The posse roster: the player alone with seven placeholders, heroes joining and leaving, the
// selection shared by two rosters, a hero leaving that has no doll (only the placeholders are
// brought up to date), and the row and column sizes.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Hud/HudFakeWorld.h"

#include "Vy/Ui/Hud/HudPosseRoster.h"

#include "Vy/Party/PartyCli.h"

#include <gtest/gtest.h>

using hudtest::HudWorldScope;

namespace
{

class GmPosseRosterTest : public uitest::UiFixture
{
protected:
    // The roster's children: "p<code>" for placeholders, the agent for agent dolls, in order.
    static std::vector<std::string> Dolls(unsigned roster)
    {
        std::vector<std::string> out;
        for (unsigned c = FrameGetRelative(roster, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(roster, FRAME_REL_NEXT_SIBLING, c))
        {
            if (FrameIsDestroying(c))
                continue;
            const uint32_t code = FrameGetChildCode(c);
            out.push_back(code >= CHILD_DOLL_AGENT_FIRST ? std::to_string(code - CHILD_DOLL_AGENT_FIRST)
                                                         : "p" + std::to_string(code));
        }
        return out;
    }

    static uint32_t Selected(unsigned roster)
    {
        uint32_t agent = 0;
        FrameSendMsg(roster, GM_POSSE_ROSTER_MSG_GET_SELECTED, 0, (uintptr_t)&agent);
        return agent;
    }

    void HeroJoins(uint32_t agent, uint32_t owner)
    {
        m_hero = {agent, owner, 0, {0, 0}, 0};
        evtest::IRunInContext([this] {
            const uintptr_t payload[2] = {0, (uintptr_t)&m_hero};
            FrameBroadcastMsg(PARTY_MSG_HERO_ADDED, (uintptr_t)payload, 0);
        });
        Steps(2);
    }

    void HeroLeaves(uint32_t agent, uint32_t owner)
    {
        evtest::IRunInContext([agent, owner] {
            const uintptr_t payload[4] = {0, agent, owner, 1};
            FrameBroadcastMsg(PARTY_MSG_HERO_REMOVED, (uintptr_t)payload, 0);
        });
        Steps(2);
    }

    PartyHero m_hero = {};
    HudWorldScope m_world;
};

} // namespace

TEST_F(GmPosseRosterTest, ThePlayerAloneHasSevenPlaceholdersAndHeroesTakeTheirPlaces)
{
    const unsigned roster = At(GmPosseRosterProc, {100, 100, 600, 200});
    ASSERT_NE(roster, 0u);
    Steps(2);
    EXPECT_EQ(Dolls(roster), (std::vector<std::string>{"7", "p0", "p1", "p2", "p3", "p4", "p5", "p6"}));
    EXPECT_EQ(Selected(roster), 7u);
    HeroJoins(21, 40);
    HeroJoins(22, 99); // another player's hero
    EXPECT_EQ(Dolls(roster), (std::vector<std::string>{"7", "21", "p0", "p1", "p2", "p3", "p4", "p5"}));
    // A row of eight dolls 45 wide (500 / 8 = 62.5 is more), 1.5 times as high.
    const Vec2 size = FrameMeasure(roster, {500, 100});
    EXPECT_FLOAT_EQ(size.x, 8 * 45);
    EXPECT_FLOAT_EQ(size.y, 67.5f);
    // A hero leaving that has no doll: the placeholders only (there is nothing else to change).
    HeroLeaves(23, 40);
    EXPECT_EQ(Dolls(roster), (std::vector<std::string>{"7", "21", "p0", "p1", "p2", "p3", "p4", "p5"}));
}

TEST_F(GmPosseRosterTest, TheSelectionIsSharedAndFallsBackToThePlayer)
{
    m_world.fake.heroes = {21, 22};
    const unsigned a = At(GmPosseRosterProc, {100, 100, 600, 200}, 0, 0, 1);
    const unsigned b = At(GmPosseRosterProc, {100, 300, 600, 400}, 0, 0, 2);
    Steps(2);
    EXPECT_EQ(Dolls(b), (std::vector<std::string>{"7", "21", "22", "p0", "p1", "p2", "p3", "p4"}));
    // A click on hero 22's doll in roster a selects it in both.
    const Rect r = FrameGetOuterRect(FrameGetChild(a, CHILD_DOLL_AGENT_FIRST + 22));
    Take();
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    Steps(2);
    EXPECT_EQ(Selected(a), 22u);
    EXPECT_EQ(Selected(b), 22u);
    EXPECT_EQ(GmPosseRosterGetSharedSelection(), 22u);
    EXPECT_EQ(Take({"n7"}), (uitest::Log{"n7:1:22", "n7:2:22"}));
    // The selected hero leaves: the player is selected again.
    m_world.fake.heroes = {21};
    HeroLeaves(22, 40);
    EXPECT_EQ(Selected(a), 7u);
    EXPECT_EQ(Selected(b), 7u);
    EXPECT_EQ(FrameGetChild(a, CHILD_DOLL_AGENT_FIRST + 22), 0u);
    // On the touch HUD (the game view's answer) a roster is a column as high as its space.
    static uint32_t s_touch;
    GmPosseRosterSetTouchHudProc([]() -> uint32_t { return s_touch; });
    s_touch = 1;
    const Vec2 touch = FrameMeasure(a, {100, 480});
    s_touch = 0;
    const Vec2 desk = FrameMeasure(a, {100, 480});
    GmPosseRosterSetTouchHudProc(nullptr);
    EXPECT_FLOAT_EQ(touch.y, 480);
    EXPECT_FLOAT_EQ(touch.x, 40);
    EXPECT_FLOAT_EQ(desk.x, 100) << "a row: eight dolls within 100";
}
