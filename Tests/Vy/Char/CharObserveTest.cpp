#include "Engine/Agent/Agent.h"
#include "Tests/Support/GameSession.h"
#include "Vy/Char/CharCli.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Realm;

namespace
{
std::vector<std::string> s_observeView;

uint32_t IObserveBits(float f)
{
    uint32_t w;
    memcpy(&w, &f, 4);
    return w;
}

// Message 32 for a player's character agent standing at (x, y) in the given team.
std::vector<Value> IObserveAgent(uint32_t agent, uint32_t player, uint32_t team, float x, float y)
{
    const uint32_t inf = IObserveBits(INFINITY);
    return {W(agent), W(CHAR_CLASS_PLAYER_BASE + player), W(VY_AGENTDEF_CHAR), W(0),
            WS({IObserveBits(x), IObserveBits(y)}), W(0), WS({IObserveBits(1), IObserveBits(0)}), W(0),
            W(IObserveBits(200)), W(IObserveBits(1)), W(IObserveBits(20)), W(team), W(IObserveBits(0)), W(0), W(0),
            W(0), W(0), WS({0, 0}), WS({inf, inf}), W(0), W(0), WS({inf, inf}), W(0)};
}

std::map<uint32_t, GameSession::Formatter> IObserveRecorded()
{
    return {{CHAR_MSG_OBSERVE_RANKING, [](uintptr_t w)
             {
                 const CharObserveRanking* r = (const CharObserveRanking*)w;
                 std::string out;
                 for (unsigned at = 0; at < r->count; ++at)
                     out += (at ? " " : "") + std::to_string(r->tokens[at]);
                 return out;
             }}};
}
} // namespace

// Teams ranked by their players near the focus: 100 for the focused agent, 1 within 1250 units,
// 0.5 within 2000, 0.25 beyond; a team counts only while one of its players lives.
TEST(CharCliObserve, RankingWeightsAndTheFiveSecondTimer)
{
    GameSession s(IObserveRecorded());
    s_observeView.clear();
    CharCliSetAgentViewProc(
        [](const CharAgentViewCall& c)
        {
            if (c.op >= CHAR_AV_OBSERVE_AGENT)
                s_observeView.push_back(std::to_string(c.op - CHAR_AV_OBSERVE_AGENT) + " " + std::to_string(c.agent) +
                                        " " + std::to_string(c.args[0]));
        });
    AgentSetWorldRect({0, 0, 10000, 10000});
    ASSERT_TRUE(s.Send(31, {W(1000)}));
    struct Member
    {
        uint32_t agent, player, team;
        float x, y;
    };
    // Team 1: the focus. Team 2: one member at exactly 1250. Team 3: one at 1250.1 (0.5) and one
    // far away (0.25): 0.75 in all, below team 2.
    const Member members[] = {
        {40, 1, 1, 1000, 1000}, {41, 2, 2, 2250, 1000}, {42, 3, 3, 2250.1f, 1000}, {43, 4, 3, 9000, 9000},
    };
    for (const Member& m : members)
    {
        ASSERT_TRUE(s.Send(89, {W(m.player), W(m.agent), W(0), W(1), W(0), W(0), T(u"P")}));
        ASSERT_TRUE(s.Send(32, IObserveAgent(m.agent, m.player, m.team, m.x, m.y)));
    }
    ASSERT_TRUE(s.Send(172, {W(40), W(1)}));
    EXPECT_EQ(CharCliObserveGetFocusAgent(), 40u);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000010e 1 2 3"}));
    EXPECT_EQ(s_observeView, (std::vector<std::string>{"0 40 0", "2 0 40"}));

    // Five seconds of agent time later the ranking runs again, and not before.
    for (unsigned step = 0; step < 49; ++step)
        ASSERT_TRUE(s.Send(30, {W(100)})); // the server's clock
    EXPECT_TRUE(s.Trace().empty());
    ASSERT_TRUE(s.Send(30, {W(100)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000010e 1 2 3"}));

    // A marker as the focus, at (3000, 1000): team 3 has 1 + 0.25, team 2 has 1, team 1 0.5.
    ASSERT_TRUE(s.Send(141, {W(6), WS({IObserveBits(3000), IObserveBits(1000)}), W(0), W(0), W(0), W(0), T(u"")}));
    ASSERT_TRUE(s.Send(173, {W(6), W(0)}));
    EXPECT_EQ(CharCliObserveGetFocusAgent(), 0u);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000010e 3 2 1"}));
    // A marker past the table: logged, no ranking.
    s.ErrorLines();
    ASSERT_TRUE(s.Send(173, {W(5000), W(0)}));
    EXPECT_EQ(s.ErrorLines(), 1u);
    EXPECT_TRUE(s.Trace().empty());
    for (unsigned step = 0; step < 60; ++step)
        ASSERT_TRUE(s.Send(30, {W(100)}));
    EXPECT_TRUE(s.Trace().empty()); // nothing scheduled

    // A focus agent that is gone and no marker: nothing is sent and nothing scheduled.
    ASSERT_TRUE(s.Send(172, {W(77), W(0)}));
    for (unsigned step = 0; step < 60; ++step)
        ASSERT_TRUE(s.Send(30, {W(100)}));
    EXPECT_TRUE(s.Trace().empty());
    CharCliSetAgentViewProc(nullptr);
}
