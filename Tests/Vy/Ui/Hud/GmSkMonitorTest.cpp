// The skill-use monitor and the warm-up display on live frames: which monitor shows, when icons
// come and fade, the warm-up threshold, and the mend that logs agents and skills out of range
// instead of asserting.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Controls/GmCtlSkProgress.h"
#include "Vy/Ui/Hud/GmSkMonitor.h"

#include "Vy/Const/Const.h"
#include "Vy/Mission/MissionCli.h"

#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Prop.h"

#include <cstring>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

namespace
{

using namespace uitest;

// Both skill ids are non-zero and differ, so a test can tell from the id which icon was made. ME
// is the agent the fake game gives as the player's own; the tests use 12 and 13 for others.
constexpr uint32_t SKILL_A = 100, SKILL_B = 200;
constexpr uint32_t ME = 7;

// The game as the monitors see it: the target, the call key, and what they sent or noted.
struct IFakeMonitorGame
{
    uint32_t target = 0;
    bool callKey = false;
    std::vector<std::pair<uint32_t, uint32_t>> calls; // {agent, skill}
    std::vector<uint32_t> noted;
};
// The callbacks below capture nothing, so they reach the fake game through this global. It
// outlives each test, which is why SetUp assigns a fresh one.
IFakeMonitorGame s_monitorGame;

// The entries are matched to the fields of GmSkMonitorWorld by position alone. The first two have
// the same signature, so exchanging them would still compile and quietly make the target the
// player's own agent.
const GmSkMonitorWorld FAKE_MONITOR_WORLD = {
    [] { return ME; },
    [] { return s_monitorGame.target; },
    [] { return s_monitorGame.callKey; },
    [](uint32_t agent, uint32_t skill) { s_monitorGame.calls.push_back({agent, skill}); },
    [](uint32_t skill) { s_monitorGame.noted.push_back(skill); },
};

// Fixture for both displays. A test makes a display with At, feeds it messages through Broadcast
// and Select, lets time pass with Wait, then looks up child frames by id to see which monitors and
// icons exist.
class GmSkMonitorTest : public UiFixture
{
protected:
    // The base fixture comes first because Run steps frames. The constant tables and the mission
    // context must be in place before a test makes a display or broadcasts to it.
    void SetUp() override
    {
        UiFixture::SetUp();
        Run([] {
            ConstStartup();
            PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate());
        });
        s_monitorGame = {};
        GmSkMonitorSetWorld(&FAKE_MONITOR_WORLD);
    }
    // Undoes SetUp in reverse. The mission context is destroyed through its slot, so the slot may
    // be emptied only afterwards, and the base goes last because Run still steps a frame.
    void TearDown() override
    {
        GmSkMonitorSetWorld(nullptr);
        Run([] {
            MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
            PropSetSlot(PROP_SLOT_MISSION, nullptr);
        });
        UiFixture::TearDown();
    }

    // Runs fn in the engine's context and steps one frame. Callers count on the work being
    // finished on return: they pass lambdas that capture locals by reference and read the results
    // in the next statement.
    void Run(std::function<void()> fn)
    {
        evtest::IRunInContext(std::move(fn));
        Step();
    }

    void Broadcast(uint32_t msg, uint32_t agent, uint32_t skill, float seconds = 0)
    {
        uint32_t words[3] = {agent, skill, 0};
        // The third word carries the bits of the float, not its value turned into an integer: 3
        // seconds travel as 0x40400000. Messages without a duration leave it 0.
        memcpy(&words[2], &seconds, 4);
        Run([&] { FrameBroadcastMsg(msg, (uintptr_t)words, 0); });
    }

    void Select(uint32_t agent)
    {
        const uint32_t words[1] = {agent};
        Run([&] { FrameBroadcastMsg(UI_MSG_SELECTION_CHANGED, (uintptr_t)words, 0); });
    }

    // Steps of 16 ms for about the seconds given.
    void Wait(float seconds) { Steps((unsigned)(seconds * 1000 / 16) + 1, 16); }

    // A monitor's child id is the first monitor id plus the agent, so agent 12 sits at
    // GM_SKMON_CHILD_MONITOR_FIRST + 12. The result is 0 while that agent has no monitor.
    unsigned MonitorOf(unsigned container, uint32_t agent)
    {
        return FrameGetChild(container, GM_SKMON_CHILD_MONITOR_FIRST + agent);
    }
};

} // namespace

TEST(GmSkMonitorCodes, CountersStartOverBeforeTheirTerm)
{
    // The last argument is a bound that is not handed out: 0x1FFFFFE + 1 would reach 0x1FFFFFF, so
    // the code returns to 0x1000000. This keeps the instant and the warm-up codes in separate
    // ranges.
    EXPECT_EQ(GmSkMonitorNextCode(0x1000000, 0x1000000, 0x1FFFFFF), 0x1000001u);
    EXPECT_EQ(GmSkMonitorNextCode(0x1FFFFFE, 0x1000000, 0x1FFFFFF), 0x1000000u);
    EXPECT_EQ(GmSkMonitorNextCode(0x2FFFFFE, 0x2000000, 0x2FFFFFF), 0x2000000u);
    // The height stops at 80 for a large first argument, is 20 when that argument is 100, and does
    // not exceed the second argument, as the 30 shows.
    EXPECT_FLOAT_EQ(GmSkWarmupHeight(1000, 500), 80);
    EXPECT_FLOAT_EQ(GmSkWarmupHeight(100, 500), 20);
    EXPECT_FLOAT_EQ(GmSkWarmupHeight(1000, 30), 30);
}

TEST_F(GmSkMonitorTest, OnlyTheSelectedAgentsMonitorShowsAndIconsFadeAfterTheirTime)
{
    const unsigned monitor = At(GmSkMonitorProc, {100, 100, 156, 156});
    ASSERT_NE(monitor, 0u);
    Select(12);
    Broadcast(UI_MSG_AGENT_SKILL_INSTANT, 12, SKILL_A);
    Broadcast(UI_MSG_AGENT_SKILL_STARTED, 12, SKILL_B, 3);
    Broadcast(UI_MSG_AGENT_SKILL_STARTED, 13, SKILL_B, 3);
    const unsigned mine = MonitorOf(monitor, 12), other = MonitorOf(monitor, 13);
    ASSERT_NE(mine, 0u);
    ASSERT_NE(other, 0u);
    // Agent 13 was not selected, yet its monitor exists and collects icons; it is only
    // transparent. A check for a missing child would therefore not show that it is hidden.
    EXPECT_FLOAT_EQ(FrameGetOpacity(other), 0);
    EXPECT_NE(FrameGetChild(mine, GM_SKMON_CHILD_INSTANT_FIRST), 0u);
    EXPECT_NE(FrameGetChild(mine, GM_SKMON_CHILD_WARMUP_FIRST), 0u);
    EXPECT_NE(FrameGetChild(other, GM_SKMON_CHILD_WARMUP_FIRST), 0u);

    // The instant icon fades after 5 s; the 3 s activation after 8 s.
    Wait(4.5f);
    EXPECT_NE(FrameGetChild(mine, GM_SKMON_CHILD_INSTANT_FIRST), 0u);
    // About 6.5 s have now passed in all, beyond the instant icon's 5 s but short of the 8 s of
    // the activation.
    Wait(2.0f);
    EXPECT_EQ(FrameGetChild(mine, GM_SKMON_CHILD_INSTANT_FIRST), 0u);
    EXPECT_NE(FrameGetChild(mine, GM_SKMON_CHILD_WARMUP_FIRST), 0u);
    // This brings the total to about 9 s, past the 8 s made up of the 3 s activation and 5 s more.
    Wait(2.5f);
    EXPECT_EQ(FrameGetChild(mine, GM_SKMON_CHILD_WARMUP_FIRST), 0u);

    // Selecting nobody fades the old monitor and shows none; a view that goes takes its monitor.
    Select(0);
    Wait(0.3f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(mine), 0);
    // The agent view names the gone agent by value (AvCharEntry's broadcast).
    Run([&] { FrameBroadcastMsg(UI_MSG_AGENT_VIEW_DESTROYED, 13, 0); });
    EXPECT_EQ(MonitorOf(monitor, 13), 0u);
}

TEST_F(GmSkMonitorTest, ASecondActivationTakesTheNextCodeSoTheCompletionReachesTheNewest)
{
    const unsigned monitor = At(GmSkMonitorProc, {100, 100, 156, 156});
    Broadcast(UI_MSG_AGENT_SKILL_STARTED, 12, SKILL_A, 2);
    Broadcast(UI_MSG_AGENT_SKILL_STARTED, 12, SKILL_B, 2);
    const unsigned agent = MonitorOf(monitor, 12);
    ASSERT_NE(agent, 0u);
    const unsigned first = FrameGetChild(agent, GM_SKMON_CHILD_WARMUP_FIRST);
    // The first activation keeps its code while the second takes the next one, so both icons are
    // alive together under neighbouring ids.
    const unsigned second = FrameGetChild(agent, GM_SKMON_CHILD_WARMUP_FIRST + 1);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    uint32_t skill = 0;
    Run([&] { FrameSendMsg(second, SKILL_PROGRESS_MSG_GET_SKILL, 0, (uintptr_t)&skill); });
    EXPECT_EQ(skill, SKILL_B);
}

TEST_F(GmSkMonitorTest, AgentsAndSkillsOutOfRangeAreLoggedAndMakeNothing)
{
    const unsigned monitor = At(GmSkMonitorProc, {100, 100, 156, 156});
    Broadcast(UI_MSG_AGENT_SKILL_STARTED, 0xFFFFFF, SKILL_A, 2);
    Broadcast(UI_MSG_AGENT_SKILL_INSTANT, 0x12345678, SKILL_A);
    Broadcast(UI_MSG_AGENT_SKILL_INSTANT, 12, 0);
    Broadcast(UI_MSG_AGENT_SKILL_STARTED, 12, 0xFFFFFFFF, 2);
    Select(0xFFFFFF);
    // Looking for a first child of any kind also rules out an empty monitor for agent 12, whose id
    // is fine but whose two skills, 0 and 0xFFFFFFFF, are not.
    EXPECT_EQ(FrameGetRelative(monitor, FRAME_REL_FIRST_CHILD, 0), 0u);
}

TEST_F(GmSkMonitorTest, TheWarmUpShowsOnlyTheCharactersLongActivations)
{
    const unsigned warmup = At(GmSkWarmupProc, {100, 100, 400, 124});
    ASSERT_NE(warmup, 0u);
    // Neither of these makes an icon: 1.4 s is too short even for the player's own agent, and the
    // 3 s activation is long enough but belongs to agent 12.
    Broadcast(UI_MSG_AGENT_SKILL_STARTED, ME, SKILL_A, 1.4f);
    Broadcast(UI_MSG_AGENT_SKILL_STARTED, 12, SKILL_A, 3);
    EXPECT_EQ(FrameGetRelative(warmup, FRAME_REL_FIRST_CHILD, 0), 0u);
    Broadcast(UI_MSG_AGENT_SKILL_STARTED, ME, SKILL_B, 2);
    const unsigned icon = FrameGetChild(warmup, GM_SKMON_CHILD_INSTANT_FIRST + 1);
    ASSERT_NE(icon, 0u);
    Broadcast(UI_MSG_AGENT_SKILL_INTERRUPTED, ME, SKILL_B);
    Wait(1.0f);
    EXPECT_NE(FrameGetChild(warmup, GM_SKMON_CHILD_INSTANT_FIRST + 1), 0u); // fading over 2 s
    // With the first wait this comes to about 2.5 s since the interruption, past the 2 s fade, so
    // the icon must be gone.
    Wait(1.5f);
    EXPECT_EQ(FrameGetChild(warmup, GM_SKMON_CHILD_INSTANT_FIRST + 1), 0u);
}

TEST_F(GmSkMonitorTest, TheTargetsSkillsAreNotedInTheHelpGuideOncePerMessage)
{
    At(GmSkMonitorProc, {100, 100, 156, 156});
    s_monitorGame.target = 12;
    Broadcast(UI_MSG_AGENT_SKILL_INSTANT, 12, SKILL_A);     // makes the monitor
    Broadcast(UI_MSG_AGENT_SKILL_STARTED, 12, SKILL_B, 2);  // the monitor's own
    Broadcast(UI_MSG_AGENT_SKILL_INTERRUPTED, 12, 0);       // dropped
    Broadcast(UI_MSG_AGENT_SKILL_COMPLETED, 12, SKILL_B);
    Broadcast(UI_MSG_AGENT_SKILL_COMPLETED, 12, SKILL_A);   // no icon left to end: still seen
    Broadcast(UI_MSG_AGENT_SKILL_STARTED, 13, SKILL_A, 2);  // not the target
    Broadcast(UI_MSG_AGENT_SKILL_INSTANT, 13, SKILL_B);
    // In message order: the instant A, the start of B, the completion of B and the completion of
    // A. The interruption and both messages of agent 13 leave no entry, and repeats are kept.
    EXPECT_EQ(s_monitorGame.noted, (std::vector<uint32_t>{SKILL_A, SKILL_B, SKILL_B, SKILL_A}));
}

TEST_F(GmSkMonitorTest, APrimaryClickWithTheCallKeyCallsTheIconsSkill)
{
    const unsigned monitor = At(GmSkMonitorProc, {100, 100, 156, 156});
    Broadcast(UI_MSG_AGENT_SKILL_INSTANT, 12, SKILL_A);
    Broadcast(UI_MSG_AGENT_SKILL_STARTED, 12, SKILL_B, 2);
    const unsigned agent = MonitorOf(monitor, 12);
    ASSERT_NE(agent, 0u);
    const unsigned instant = FrameGetChild(agent, GM_SKMON_CHILD_INSTANT_FIRST);
    const unsigned warmup = FrameGetChild(agent, GM_SKMON_CHILD_WARMUP_FIRST);
    ASSERT_NE(instant, 0u);
    ASSERT_NE(warmup, 0u);
    struct Row
    {
        unsigned icon;
        uint32_t notifyId, button;
        bool callKey;
        bool calls;
    };
    // The first two rows are the clicks that call. Each later row spoils one condition of the
    // second: no call key, the other button, or a different notification id.
    const Row rows[] = {
        {instant, 8, FRAME_MOUSE_BUTTON_LEFT, true, true},   {warmup, 8, FRAME_MOUSE_BUTTON_LEFT, true, true},
        {warmup, 8, FRAME_MOUSE_BUTTON_LEFT, false, false},  {warmup, 8, 1, true, false}, // right button
        {warmup, FRAME_NOTIFY_EX, FRAME_MOUSE_BUTTON_LEFT, true, false},
    };
    for (const Row& r : rows)
    {
        s_monitorGame.calls.clear();
        s_monitorGame.callKey = r.callKey;
        FrameMouseMsg click = {r.button, 0, 1, 1, 1, 1u << r.button, 0};
        // The notification is sent in the icon's name to its parent, so the monitor handles it as
        // a click on that icon without the pointer having to be over it.
        Run([&] { FrameNotifyParent(r.icon, r.notifyId, (uintptr_t)&click, 0); });
        const std::vector<std::pair<uint32_t, uint32_t>> expected =
            r.calls ? std::vector<std::pair<uint32_t, uint32_t>>{{12u, r.icon == instant ? SKILL_A : SKILL_B}}
                    : std::vector<std::pair<uint32_t, uint32_t>>{};
        EXPECT_EQ(s_monitorGame.calls, expected) << "notify " << r.notifyId << " button " << r.button << " key "
                                          << r.callKey;
    }
}
