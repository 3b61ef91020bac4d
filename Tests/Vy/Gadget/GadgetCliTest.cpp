#include "Tests/Support/GameSession.h"
#include "Tests/Vy/Gadget/GadgetTestClients.h"
#include "Vy/Gadget/GadgetCli.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Realm;

namespace
{
// Kept at file scope because the host's lambdas capture nothing and have no other way to reach the
// log.
std::vector<std::string> s_gadgetCalls;

// The second callback knows one team token, 0x7EA3. Tests that need a refused token use another
// nonzero number.
const GadgetHost s_gadgetTestHost = {
    [](const GadgetCall& c)
    {
        // Indexed by c.op, so the order must follow the op numbers: "create" is 1 and "sight" is
        // 13. A new op needs its name at its own index.
        static const char* const kOps[] = {"",         "create",   "remove", "trigger", "value", "team",  "on",
                                           "off",      "bit5",     "seq",    "color",   "tint",  "obstacle", "sight"};
        char line[80];
        // The first argument is printed in hex and the second in decimal, so "on 50 21 0" means
        // state 0x21.
        snprintf(line, sizeof(line), "%s %u %x %u", kOps[c.op], c.id, c.args[0], c.args[1]);
        s_gadgetCalls.push_back(line);
    },
    [](uint32_t token) { return token == 0x7EA3; },
};

struct GadgetSession : GameSession
{
    // Passes the map through unchanged. Its use is the timing: as part of the base constructor's
    // argument it runs before GameSession is built, which the constructor body would be too late
    // for.
    static std::map<uint32_t, Formatter> Registered(std::map<uint32_t, Formatter> recorded)
    {
        GadgetTestRegisterOnce();
        return recorded;
    }
    explicit GadgetSession(std::map<uint32_t, Formatter> recorded) : GameSession(Registered(std::move(recorded)))
    {
        // The log outlives a session, so it is emptied here to keep one test's calls out of the
        // next.
        GadgetCliSetHost(&s_gadgetTestHost);
        s_gadgetCalls.clear();
    }
    // Runs before the GameSession destructor, so the host is already detached while the base tears
    // down.
    ~GadgetSession() { GadgetCliSetHost(nullptr); }
};

// Swapping with an empty vector returns the calls and clears the log in one step.
std::vector<std::string> ICalls()
{
    std::vector<std::string> out;
    out.swap(s_gadgetCalls);
    return out;
}

// Narrows each character to one byte, so only plain ASCII text reads back unchanged. A null
// pointer becomes "(null)", which keeps it apart from an empty string in the trace.
std::string IText(const char16_t* text)
{
    if (!text)
        return "(null)";
    std::string out;
    for (; *text; ++text)
        out += (char)*text;
    return out;
}

std::map<uint32_t, GameSession::Formatter> IGadgetRecorded()
{
    // Both text messages carry a GadgetTextMsg, so they share one formatter.
    const auto text = [](uintptr_t w)
    {
        const GadgetTextMsg* m = (const GadgetTextMsg*)w;
        return std::to_string(m->value) + " " + IText(m->text);
    };
    return {{GADGET_MSG_TEXT, text},
            {GADGET_MSG_LONG_TEXT, text},
            {GADGET_MSG_RELAY, [](uintptr_t w)
             {
                 const GadgetRelayMsg* m = (const GadgetRelayMsg*)w;
                 return std::to_string(m->kind) + " " + IText(m->text) + " " + std::to_string(m->value1) + " " +
                        std::to_string(m->value2);
             }}};
}

// Builds a one-character coded name: ICoded(20) is the character 0x114, which the tests look for
// as 0x100 + 20.
std::u16string ICoded(unsigned n)
{
    return std::u16string(1, (char16_t)(0x100 + n));
}
} // namespace

TEST(GadgetCli, KindsGrowZeroFilledAndKeepNames)
{
    GadgetSession s({});
    // The count is the highest kind plus one: defining kind 40 gives 41 entries, and 0 to 39 exist
    // zeroed with a null name.
    ASSERT_TRUE(s.Send(263, {W(40), W(7), W(0), W(3), T(ICoded(20))}));
    EXPECT_EQ(GadgetCliGetKindCount(), 41u);
    EXPECT_EQ(GadgetCliGetKind(39)->value, 0u);
    EXPECT_EQ(GadgetCliGetKind(39)->name, nullptr);
    EXPECT_EQ(GadgetCliGetKind(40)->byteValue, 3u);
    // An empty name keeps the old one; 264 marks the kind as having no view.
    ASSERT_TRUE(s.Send(263, {W(40), W(8), W(0), W(3), T(u"")}));
    ASSERT_TRUE(s.Send(264, {W(41)}));
    EXPECT_EQ(GadgetCliGetKind(40)->value, 8u);
    ASSERT_NE(GadgetCliGetKind(40)->name, nullptr);
    EXPECT_EQ(GadgetCliGetKind(40)->name[0], 0x100 + 20);
    EXPECT_EQ(GadgetCliGetKind(41)->flags, (uint32_t)GADGET_KIND_FLAG_NO_VIEW);

    // Hostile: a kind past the limit, a bad coded name.
    s.ErrorLines();
    ASSERT_TRUE(s.Send(263, {W(0xFFFFFFF0), W(1), W(0), W(0), T(u"")}));
    // The limit itself is already refused, so the last usable kind is GADGET_KIND_LIMIT - 1.
    ASSERT_TRUE(s.Send(264, {W(GADGET_KIND_LIMIT)}));
    ASSERT_TRUE(s.Send(263, {W(2), W(1), W(0), W(0), T(u"\x0006")}));
    EXPECT_EQ(s.ErrorLines(), 3u);
    EXPECT_EQ(GadgetCliGetKindCount(), 42u);
    // The bad name drops the whole message: the value 1 sent with it was not stored either.
    EXPECT_EQ(GadgetCliGetKind(2)->value, 0u);
}

TEST(GadgetCli, TextsAndLongTexts)
{
    GadgetSession s(IGadgetRecorded());
    // 267 only gathers text, and 268 delivers it with its own number and starts afresh. With
    // nothing gathered the text is null, so 5 and 7 show "(null)" while 6 gets "ab" and "cd"
    // joined.
    ASSERT_TRUE(s.Send(268, {W(5)}));
    ASSERT_TRUE(s.Send(267, {T(u"ab")}));
    ASSERT_TRUE(s.Send(267, {T(u"cd")}));
    ASSERT_TRUE(s.Send(268, {W(6)}));
    ASSERT_TRUE(s.Send(268, {W(7)}));
    ASSERT_TRUE(s.Send(265, {W(9), T(u"note")}));
    ASSERT_TRUE(s.Send(266, {W(2), T(u"relay"), W(3), W(4)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000a6 5 (null)", "100000a6 6 abcd", "100000a6 7 (null)",
                                                   "100000a4 9 note", "100000a3 2 relay 3 4"}));
    // A long text past its limit is logged; what came before stays.
    s.ErrorLines();
    const std::u16string piece(120, u'x');
    // Sends as many whole pieces as fit within the limit, so none may log an error. One more piece
    // of 120 must then exceed it, whatever the remainder of the division.
    for (unsigned at = 0; at < GADGET_LONG_TEXT_LIMIT / 120; ++at)
        ASSERT_TRUE(s.Send(267, {T(piece)}));
    EXPECT_EQ(s.ErrorLines(), 0u);
    ASSERT_TRUE(s.Send(267, {T(piece)}));
    EXPECT_EQ(s.ErrorLines(), 1u);
    ASSERT_TRUE(s.Send(268, {W(1)}));
    s.Trace();
}

// The prop messages reach the map as calls on the prop: sequences by state, colours, team tints
// and the layers' obstacles and sight blockers.
TEST(GadgetCli, PropMessagesReachTheMap)
{
    GadgetSession s({});
    // The third word does not reach the map as sent: 1 arrives as 3, 2 as 4 and 3 as 7, so bit 0
    // contributes 3 and bit 1 contributes 4. State 0 gives sequence 0.
    ASSERT_TRUE(s.Send(270, {W(12), W(1), W(1)}));
    ASSERT_TRUE(s.Send(270, {W(12), W(25), W(3)}));
    ASSERT_TRUE(s.Send(270, {W(12), W(0), W(2)}));
    ASSERT_TRUE(s.Send(271, {W(13), W(4)}));
    ASSERT_TRUE(s.Send(271, {W(13), W(0)}));
    ASSERT_TRUE(s.Send(272, {W(14), W(0x7EA3)}));
    // Token 0 gets through although the host's lookup answers false for it, so zero does not need
    // to be a known team.
    ASSERT_TRUE(s.Send(272, {W(14), W(0)}));
    // The last word selects layers and the middle one gives their state. 0b101 selects layers 0
    // and 2: layer 0 is set and gives "obstacle 0 1" with "sight 2", layer 2 is clear and gives
    // "obstacle 2 0" with "sight 1". Layer 1 is not selected and gets no call.
    ASSERT_TRUE(s.Send(273, {W(15), W(0b001), W(0b101)}));
    EXPECT_EQ(ICalls(), (std::vector<std::string>{
                            "seq 12 35e6ae29 3", "seq 12 4312f307 7", "seq 12 0 4", "color 13 4 0", "color 13 0 0",
                            "tint 14 7ea3 0", "tint 14 0 0", "obstacle 15 0 1", "sight 15 2 0", "obstacle 15 2 0",
                            "sight 15 1 0"}));
    // Hostile: a state past the sequence table, a team token nobody knows.
    s.ErrorLines();
    // State 25 was accepted above, so 26 is the first one past the table.
    ASSERT_TRUE(s.Send(270, {W(12), W(26), W(0)}));
    ASSERT_TRUE(s.Send(272, {W(14), W(0x1234)}));
    EXPECT_EQ(s.ErrorLines(), 2u);
    EXPECT_TRUE(ICalls().empty());
}

TEST(GadgetCli, GadgetAgentsTheirViewsNamesAndStates)
{
    GadgetSession s({});
    AgentSetWorldRect({0, 0, 10000, 10000});
    ASSERT_TRUE(s.Send(263, {W(3), W(1), W(0), W(0), T(ICoded(30))}));
    ASSERT_TRUE(s.Send(264, {W(4)}));
    ASSERT_TRUE(s.Send(31, {W(1000)}));
    ASSERT_TRUE(s.Send(32, GadgetTestAgentCreate(50, 3, VY_AGENTDEF_GADGET, 500, 500)));
    ASSERT_TRUE(s.Send(32, GadgetTestAgentCreate(51, 4, VY_AGENTDEF_GADGET, 600, 500)));
    ASSERT_TRUE(s.Send(32, GadgetTestAgentCreate(52, 0, VY_AGENTDEF_GADGET_PLAIN, 700, 500)));
    // Only agent 50 gets a view: kind 4 of agent 51 was marked by 264 as having none, and agent 52
    // has the plain definition.
    EXPECT_EQ(ICalls(), (std::vector<std::string>{"create 50 3 0"}));

    ASSERT_TRUE(s.Send(276, {W(50), W(0x7EA3)}));
    ASSERT_TRUE(s.Send(274, {W(50), W(9)}));
    // Bit 0 gives "on" or "off" with the whole state as argument, while "bit5" comes only when bit
    // 5 changes. From 0, 0x21 gives "on" and "bit5 1"; 0x20 gives just "off"; 0x01 gives "on" and
    // "bit5 0".
    ASSERT_TRUE(s.Send(277, {W(50), W(0x21)}));
    ASSERT_TRUE(s.Send(277, {W(50), W(0x20)}));
    ASSERT_TRUE(s.Send(277, {W(50), W(0x01)}));
    ASSERT_TRUE(s.Send(269, {W(50)}));
    EXPECT_EQ(GadgetCliGetState(50), 0u);
    // A kind without views: the object keeps state, the view hears nothing.
    ASSERT_TRUE(s.Send(277, {W(51), W(0x21)}));
    ASSERT_TRUE(s.Send(269, {W(51)}));
    ASSERT_TRUE(s.Send(274, {W(51), W(9)}));
    // The trigger message clears bit 0 and leaves the rest: 0x21 becomes 0x20 here, as 0x01 became
    // 0 for agent 50.
    EXPECT_EQ(GadgetCliGetState(51), 0x20u);
    // Agents that are no gadgets of definition 2: nothing.
    ASSERT_TRUE(s.Send(277, {W(52), W(1)}));
    ASSERT_TRUE(s.Send(269, {W(99)}));
    EXPECT_EQ(ICalls(), (std::vector<std::string>{"team 50 7ea3 0", "value 50 9 0", "on 50 21 0", "bit5 50 1 0",
                                                  "off 50 20 0", "on 50 1 0", "bit5 50 0 0", "trigger 50 0 0"}));

    // Until the gadget gets a name of its own through 275, the name of its kind answers. An empty
    // 275 then keeps the name set before it.
    EXPECT_EQ(GadgetCliGetName(50)[0], 0x100 + 30);
    ASSERT_TRUE(s.Send(275, {W(50), T(ICoded(31))}));
    ASSERT_TRUE(s.Send(275, {W(50), T(u"")}));
    EXPECT_EQ(GadgetCliGetName(50)[0], 0x100 + 31);

    // Hostile: an unknown team token for a gadget, a gadget of a kind nobody defined.
    s.ErrorLines();
    ASSERT_TRUE(s.Send(276, {W(50), W(0x5555)}));
    ASSERT_TRUE(s.Send(32, GadgetTestAgentCreate(53, 900, VY_AGENTDEF_GADGET, 800, 500)));
    EXPECT_EQ(s.ErrorLines(), 2u);
    ASSERT_TRUE(s.Send(277, {W(53), W(1)}));
    EXPECT_TRUE(ICalls().empty());
    // The undefined kind costs agent 53 its view but not its existence: it still stores the state
    // it is sent.
    EXPECT_EQ(GadgetCliGetState(53), 1u);

    // Leaving the map removes the agents: views go with their gadgets.
    AgentClear(true);
    // Agents 51, 52 and 53 go as well, but they never had a view, so only 50 is reported.
    EXPECT_EQ(ICalls(), (std::vector<std::string>{"remove 50 0 0"}));
}
