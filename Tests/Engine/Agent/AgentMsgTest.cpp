// The server's agent messages that do not fit: each is logged and dropped, and the agents stay as
// they were. The position check's log line.
#include "Tests/Engine/Agent/AgentTestSupport.h"

#include <cmath>
#include <functional>

namespace
{

// Counts lines, not occurrences: a line that holds the part twice adds 1. The match is a plain
// case-sensitive search anywhere in the line.
unsigned ICount(const std::vector<std::u16string>& lines, const std::u16string& part)
{
    unsigned n = 0;
    for (const std::u16string& line : lines)
        n += line.find(part) != std::u16string::npos;
    return n;
}

// Breaks a valid creation in one of two places. `spec` changes the fields before they are packed,
// `patch` the packed words afterwards, for those that AgentSpec has no field for, such as the
// facing mode in word 10. Either may be null: an empty std::function tests false and is skipped.
AgentWords ICreateWith(const std::function<void(AgentSpec*)>& spec, const std::function<void(AgentWords*)>& patch)
{
    AgentSpec s;
    // Agent 1 already exists in the test, so the creation takes a free id and fails only for what
    // the case breaks.
    s.agent = 2;
    if (spec)
        spec(&s);
    AgentWords w = AgentCreateMsg(s);
    if (patch)
        patch(&w);
    return w;
}

// Each case spoils one thing in a message of the right length, so that the length check in
// AgentSendMsg passes and the refusal comes from the values. Agent 1 is the bystander whose state
// must not change, agent 2 the one that must never come to exist.
TEST_F(AgentTest, MessagesThatDoNotFitAreLoggedAndDropped)
{
    AgentSendMsg(AgentCreateMsg({}));
    const float nan = NAN;
    struct Case
    {
        const char* name;
        AgentWords msg;
    };
    // Words are counted from the message code at 0: word 16 is the stop time, words 22 and 23 one
    // point of the movement, 26 and 27 the other. SetUp registers defs 1 and 2 only, which leaves
    // 3 unregistered. The team radius of 50 is held against the default bounding radius of 20.
    const Case cases[] = {
        {"agent id 0", ICreateWith([](AgentSpec* s) { s->agent = 0; }, nullptr)},
        {"agent id beyond the limit", ICreateWith([](AgentSpec* s) { s->agent = 0xFFFFFFF0; }, nullptr)},
        {"an id that exists", ICreateWith([](AgentSpec* s) { s->agent = 1; }, nullptr)},
        {"a def beyond the table", ICreateWith([](AgentSpec* s) { s->def = 9; }, nullptr)},
        {"a def nobody registered", ICreateWith([](AgentSpec* s) { s->def = 3; }, nullptr)},
        {"a position that is not a number", ICreateWith([nan](AgentSpec* s) { s->x = nan; }, nullptr)},
        {"a position outside the world", ICreateWith([](AgentSpec* s) { s->x = -5000; }, nullptr)},
        {"a move speed above 1", ICreateWith([](AgentSpec* s) { s->moveSpeed = 2; }, nullptr)},
        {"a negative maximum speed", ICreateWith([](AgentSpec* s) { s->maxSpeed = -1; }, nullptr)},
        {"a team radius beyond the bounding radius", ICreateWith([](AgentSpec* s) { s->teamRadius = 50; }, nullptr)},
        {"a radius that is not a number", ICreateWith([nan](AgentSpec* s) { s->radius = nan; }, nullptr)},
        {"a facing mode above 15", ICreateWith(nullptr, [](AgentWords* w) { (*w)[10] = 16; })},
        {"a movement whose segment lies outside", ICreateWith(nullptr,
                                                              [](AgentWords* w)
                                                              {
                                                                  (*w)[16] = 500;
                                                                  (*w)[22] = (*w)[26] = AgentBits(1000);
                                                                  (*w)[23] = (*w)[27] = AgentBits(-9000);
                                                              })},
        {"a move for an unknown agent", AgentMoveMsg(7, 1100, 1000)},
        {"a move outside the world", AgentMoveMsg(1, 1100, 90000)},
        {"a move that is not a number", AgentMoveMsg(1, nan, 1000)},
        {"a teleport outside the world", {44, 1, AgentBits(-3000), AgentBits(0), 0}},
        {"a move speed of 0", {43, 1, AgentBits(0), 1}},
        {"a facing mode of 99", {43, 1, AgentBits(0.5f), 99}},
        {"a facing that is not a number", {37, 1, AgentBits(nan), AgentBits(0), 1}},
        {"a turn at rate 0", {46, 1, AgentBits(1), AgentBits(0)}},
        {"a turn beyond pi", {46, 1, AgentBits(4), AgentBits(1)}},
        {"a maximum speed that is not a number", {39, 1, AgentBits(nan)}},
        // The world here spans 12,048 units a side with its margins: no agent crosses it in a second.
        {"a maximum speed above the world's side per second", {39, 1, AgentBits(12049)}},
        {"an infinite maximum speed", {39, 1, AgentBits(INFINITY)}},
        {"a creation at a maximum speed above the world's side per second",
         ICreateWith([](AgentSpec* s) { s->maxSpeed = 3.8e22f; }, nullptr)},
        {"a removal of an unknown agent", {33, 12}},
        {"flags of an unknown agent", {38, 12, 1}},
        {"a negative tick", AgentTick(0x80000000u)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Reading empties the log, so the count below covers this case's message alone.
        Lines();
        // The helper also expects the dispatch to return 1, so a dropped message still counts as
        // handled.
        AgentSendMsg(c.msg);
        EXPECT_EQ(ICount(Lines(), u"Agent: message"), 1u);
        uint32_t def = 0;
        void* object = nullptr;
        // Matters for the creations: a refused one leaves no agent 2 behind, not even half made.
        EXPECT_FALSE(AgentGetDef(2, &def, &object));
        EXPECT_EQ(Position(1).x, 1000.0f);
        EXPECT_EQ(Position(1).y, 1000.0f);
    }
    // The last case's tick has the top bit set, which is negative as a signed number; the clock
    // has not moved either way.
    EXPECT_EQ(AgentGetTime(), 0u);
    // The one note is agent 1's creation; no dropped message notified anybody.
    EXPECT_EQ(AgentNotes().size(), 1u);
    // The agent kept its maximum speed of 200 (at move speed 0.5), and the world's side per second
    // is a speed still taken.
    AgentSendMsg(AgentMoveMsg(1, 9000, 1000));
    // The predicted twin takes up the movement only when the clocks run. The target is 8000 units
    // off, so the agent is still walking at both velocity checks.
    Run(100);
    Vec2 v;
    EXPECT_FLOAT_EQ(AgentGetVelocity(&v, 1)->x, 100);
    Lines();
    AgentSendMsg({39, 1, AgentBits(12048)});
    EXPECT_EQ(ICount(Lines(), u"Agent: message"), 0u);
    // The new maximum takes effect on the movement under way: 12048 x 0.5 = 6024 units a second.
    Run(100);
    EXPECT_FLOAT_EQ(AgentGetVelocity(&v, 1)->x, 6024);
}

// The check message carries a sum of the agent's state as the server has it; a mismatch only
// writes a log line.
TEST_F(AgentTest, APositionCheckThatDiffersIsLoggedUnlessSilenced)
{
    AgentSendMsg(AgentCreateMsg({}));
    // x, y, plane and the velocity's bits XORed.
    const uint32_t sum = AgentBits(1000) ^ AgentBits(1000) ^ 0 ^ AgentBits(0) ^ AgentBits(0);
    // x and y are equal here and cancel in the XOR, so the sum is 0 and the altered one below is
    // 1. Any lines written so far are thrown away first.
    Lines();
    AgentSendMsg({35, 1, sum});
    EXPECT_EQ(ICount(Lines(), u"Agent 1 position out of sync with server"), 0u);
    // One differing bit is enough: the sums are compared exactly, without a tolerance.
    AgentSendMsg({35, 1, sum ^ 1});
    EXPECT_EQ(ICount(Lines(), u"Agent 1 position out of sync with server"), 1u);
    AgentSuppressSyncLog(true);
    AgentSendMsg({35, 1, sum ^ 1});
    EXPECT_EQ(ICount(Lines(), u"position out of sync"), 0u);
}

} // namespace

namespace
{

TEST_F(AgentTest, AMovementAndTurnTheServerDatedInThePastEndAtOnce)
{
    // At a clock of 0 the step runs at time 0 too.
    for (uint32_t clock : {5000u, 0u})
    {
        SCOPED_TRACE(clock);
        // Agent 1 from the previous round has to go first, since a creation with an id that exists
        // is dropped.
        AgentClear(true);
        AgentNotes().clear();
        AgentSendMsg({31, clock});
        AgentWords create = AgentCreateMsg({});
        // At a clock of 0 the subtraction wraps to 4294963296, which as a signed difference is
        // still 4000 ms ago. At 5000 it gives 1000.
        create[16] = clock - 4000; // stop time
        create[17] = clock - 4100; // turn end
        // Word 20 is the velocity's x. The agent is created at x 1000 while its movement ends at
        // 1100, so the position check shows that the movement was completed and not just
        // discarded.
        create[20] = AgentBits(100);
        create[22] = create[26] = AgentBits(1100);
        create[23] = create[27] = AgentBits(1000);
        AgentSendMsg(create);
        AgentSendMsg(AgentTick(10));
        AgentUpdate(10);
        Vec2 v;
        EXPECT_EQ(AgentGetVelocity(&v, 1)->x, 0.0f);
        EXPECT_EQ(Position(1).x, 1100.0f);
        // The order is part of the check: the arrival is noted before the turn's end, although the
        // turn is dated 100 ms earlier.
        EXPECT_EQ(Codes(1),
                  (std::vector<uint32_t>{AGENT_NOTIFY_CREATED, AGENT_NOTIFY_ARRIVED, AGENT_NOTIFY_TURN_DONE}));
    }
}

TEST_F(AgentTest, AMoveSpeedWithoutTheMoveThatShouldFollowIsSurvived)
{
    AgentSendMsg(AgentCreateMsg({}));
    AgentSendMsg(AgentMoveMsg(1, 1400, 1000));
    // At 200 x 0.5 units a second the 400 units take 4000 ms, so the speed message comes a quarter
    // of the way along.
    Run(1000);
    // The server changes the speed and sends no new movement: the movement goes on to its end.
    AgentSendMsg({43, 1, AgentBits(1.0f), 1});
    // The 300 units left need 3000 ms even at the old speed, so 3500 ms are enough whichever speed
    // applies.
    Run(3500);
    EXPECT_FLOAT_EQ(Position(1).x, 1400);
    EXPECT_EQ(Codes(1), (std::vector<uint32_t>{AGENT_NOTIFY_CREATED, AGENT_NOTIFY_ARRIVED}));
}

} // namespace

namespace
{

// A difference of 0x80000000 is its own negative, so a signed comparison gives the same answer
// from both sides and cannot tell which time is earlier. The test asks that the run comes back and
// the agent stays on its segment, not that it stands at a particular point.
TEST_F(AgentTest, ClocksSetHalfAWrapAwayLeaveNoEventStuck)
{
    AgentSendMsg(AgentCreateMsg({}));
    AgentSendMsg(AgentMoveMsg(1, 1500, 1000));
    Run(100);
    // Every event of the agents now lies exactly half the 32-bit clock away.
    AgentSendMsg({31, AgentGetTime() + 0x80000000u});
    Run(100);
    EXPECT_GE(Position(1).x, 1000.0f);
    EXPECT_LE(Position(1).x, 1500.0f);
}

} // namespace
