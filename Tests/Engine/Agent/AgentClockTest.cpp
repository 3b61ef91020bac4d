// The two world clocks: timers in due order, the server's time messages, the predicted clock's
// rate and drift control, and the messages sent when the server's ticks stop and come back.
#include "Tests/Engine/Agent/AgentTestSupport.h"

#include <string>

namespace
{

std::string s_ran;

class CLetterTimer final : public CAgentTimer
{
public:
    CLetterTimer(char letter, uint32_t tieBreak) : m_letter(letter) { m_tieBreak = tieBreak; }
    void OnTimer() override
    {
        s_ran += m_letter;
        m_ranAt = GetTargetMs();
    }
    char m_letter;
    uint32_t m_ranAt = 0;
};

std::vector<uint32_t> s_sent;

void IRecordSend(void* connection, unsigned bytes, const void* msg)
{
    EXPECT_EQ(connection, (void*)0x5EED);
    EXPECT_EQ(bytes, 4u);
    uint32_t id;
    memcpy(&id, msg, sizeof(id));
    s_sent.push_back(id);
}

class AgentClockTest : public AgentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        s_ran.clear();
        s_sent.clear();
    }
};

TEST_F(AgentClockTest, TimersRunInDueOrderThenByTieBreak)
{
    CLetterTimer late('c', 1), tieHigh('b', 9), tieLow('a', 2), far('z', 0);
    AgentTimerSet(&late, 70);
    AgentTimerSet(&tieHigh, 30);
    AgentTimerSet(&tieLow, 30);
    AgentTimerSet(&far, 150);
    AgentSendMsg(AgentTick(100));
    EXPECT_EQ(s_ran, "abc");
    EXPECT_EQ(late.m_ranAt, 70u);
    EXPECT_EQ(AgentGetTime(), 100u);
    EXPECT_TRUE(far.IsLinked());
    // Due at the clock: an advance of 0 runs it without moving the clock.
    AgentTimerSet(&late, 100);
    AgentSendMsg(AgentTick(0));
    EXPECT_EQ(s_ran, "abcc");
    EXPECT_EQ(AgentGetTime(), 100u);
}

TEST_F(AgentClockTest, SettingTheTimeMovesQueuedTimersWithTheClock)
{
    CLetterTimer sync('s', 0), predicted('p', 0);
    AgentSendMsg({31, 400});
    AgentTimerSet(&sync, 450);
    AgentTimerSetPredicted(&predicted, 420);
    AgentSendMsg({31, 1000});
    EXPECT_EQ(sync.GetTargetMs(), 1050u);
    EXPECT_EQ(predicted.GetTargetMs(), 1020u);
    EXPECT_EQ(AgentGetTime(), 1000u);
    EXPECT_EQ(AgentGetPredictedTime(), 1000u);
    // Across the wrap of the 32-bit clock the order still follows the signed difference.
    CLetterTimer before('1', 0), after('2', 0);
    AgentSendMsg({31, 0xFFFFFF00u});
    AgentTimerSet(&after, 0x10);
    AgentTimerSet(&before, 0xFFFFFFF0u);
    AgentSendMsg(AgentTick(0x200));
    EXPECT_EQ(s_ran, "s12");
}

TEST_F(AgentClockTest, DriftIsClosedByRateOrByAJump)
{
    struct Case
    {
        const char* name;
        uint32_t tick;      // server time elapsed before the frame
        uint32_t frame;     // frame time
        uint32_t predicted; // predicted clock after the frame
    };
    const Case cases[] = {
        // Drift 500 stays; the predicted clock runs 33/32 fast: 32 ms of frame are 33 ms.
        {"drift 500", 500, 32, 33},
        // Drift 1500: the predicted world jumps 1500 ms at the tick, then runs at 32/32.
        {"drift 1500", 1500, 32, 1532},
        // No drift: real time.
        {"in step", 0, 32, 32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AgentSendMsg({31, 0});
        AgentSendMsg(AgentTick(c.tick));
        AgentUpdate(c.frame);
        EXPECT_EQ(AgentGetPredictedTime(), c.predicted);
        EXPECT_EQ(AgentGetTime(), c.tick);
    }
}

TEST_F(AgentClockTest, APredictedClockFarAheadRunsEverythingAndRealignsAtTheNextTick)
{
    AgentSendMsg({31, 0});
    // With ticks of no time the predicted clock runs ahead until the drift passes -10 s.
    CLetterTimer pending('p', 0);
    AgentTimerSetPredicted(&pending, 5000000);
    int32_t drift = 0;
    while (pending.IsLinked())
    {
        AgentUpdate(1000);
        drift = (int32_t)(AgentGetTime() - AgentGetPredictedTime());
        AgentSendMsg(AgentTick(0));
    }
    EXPECT_LT(drift, -10000);
    EXPECT_EQ(s_ran, "p");
    EXPECT_NE(AgentGetPredictedTime(), AgentGetTime());
    AgentSendMsg(AgentTick(0));
    EXPECT_EQ(AgentGetPredictedTime(), AgentGetTime());
}

TEST_F(AgentClockTest, StoppedTicksSlowThePredictedClockAndAreReported)
{
    AgentRegisterSend(IRecordSend);
    AgentSetConnection((void*)0x5EED);
    AgentSendMsg({31, 0});
    AgentUpdate(1000);
    EXPECT_TRUE(s_sent.empty());
    AgentUpdate(984); // lag 1984: past 1250, so 12 goes out once
    EXPECT_EQ(s_sent, std::vector<uint32_t>{12});
    const uint32_t before = AgentGetPredictedTime();
    AgentUpdate(16); // lag 2000: rate 32 - (64000 - 40000) / 2000 = 20: 16 ms become 10
    EXPECT_EQ(AgentGetPredictedTime() - before, 10u);
    AgentUpdate(1500); // lag 3500: the predicted clock stands
    const uint32_t stopped = AgentGetPredictedTime();
    AgentUpdate(100);
    EXPECT_EQ(AgentGetPredictedTime(), stopped);
    EXPECT_EQ(s_sent, std::vector<uint32_t>{12});
    AgentSendMsg(AgentTick(100));
    AgentUpdate(16);
    EXPECT_EQ(s_sent, (std::vector<uint32_t>{12, 13}));
    // Without a connection nothing goes out.
    AgentSetConnection(nullptr);
    AgentUpdate(2000);
    EXPECT_EQ(s_sent.size(), 2u);
}

TEST_F(AgentClockTest, ServerEventsReachTheDefsFunctionAfterTheMessage)
{
    AgentSendMsg(AgentCreateMsg({}));
    AgentSendMsg({34, 1, 0xABCD});
    AgentSendMsg({34, 99, 0xABCD}); // no such agent: ignored
    ASSERT_EQ(AgentNotes().size(), 2u);
    EXPECT_EQ(AgentNotes()[0].code, AGENT_NOTIFY_CREATED);
    EXPECT_EQ(AgentNotes()[1].code, AGENT_NOTIFY_EVENT);
    EXPECT_EQ(AgentNotes()[1].other, 1u);
    EXPECT_EQ(AgentNotes()[1].value, 0xABCDu);
    uint32_t def = 0;
    void* object = nullptr;
    ASSERT_TRUE(AgentGetDef(1, &def, &object));
    EXPECT_EQ(def, 1u);
    EXPECT_EQ(object, (void*)0x1001);
}

TEST_F(AgentClockTest, RemovingAllAgentsKeepsThemUntilTheNextFlush)
{
    AgentSendMsg(AgentCreateMsg({.agent = 3}));
    AgentSendMsg(AgentCreateMsg({.agent = 5, .x = 3000}));
    AgentClear(false);
    EXPECT_FALSE(AgentIsValid(3));
    EXPECT_FALSE(AgentIsValid(5));
    uint32_t def = 0;
    void* object = nullptr;
    EXPECT_TRUE(AgentGetDef(3, &def, &object)); // still there until the flush
    AgentUpdate(0);
    EXPECT_FALSE(AgentGetDef(3, &def, &object));
    EXPECT_EQ(def, 0u);
    EXPECT_EQ(object, nullptr);
    EXPECT_FALSE(AgentGetDef(0, &def, &object));
    EXPECT_FALSE(AgentGetDef(1000, &def, &object));
    // Highest id first, each destroyed once.
    const std::vector<uint32_t> destroyed = {AgentNotes()[2].agent, AgentNotes()[3].agent};
    EXPECT_EQ(destroyed, (std::vector<uint32_t>{5, 3}));
    EXPECT_EQ(AgentNotes().size(), 4u);

    // The server's removal of everything: gone once its message is handled.
    AgentSendMsg(AgentCreateMsg({.agent = 3}));
    AgentSendMsg({34, 0, 0});
    EXPECT_FALSE(AgentGetDef(3, &def, &object));
    EXPECT_EQ(AgentNotes().back().code, AGENT_NOTIFY_DESTROYED);
}

} // namespace
