// Mission progress: the eased bar of mission 467 against the closed form of a critically damped
// spring, the bars' values, the container's rows and columns, a second add, and a change for a
// meter the mission client removed while its entry fades (the entry keeps its values and fades).
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Hud/HudFakeWorld.h"

#include "Vy/Ui/Hud/HudMissionProgress.h"

#include "Vy/Mission/MissionCliMatch.h"

#include "Engine/Controls/CtlText.h"

#include <gtest/gtest.h>

#include <cmath>

using hudtest::HudWorldScope;

TEST(GmProgressSpring, EasesLikeTheCriticallyDampedClosedFormWithoutOvershoot)
{
    // From rest at 0 towards 1 with omega = 2 / 0.5: x(t) = 1 - (1 + 4t) e^(-4t).
    GmProgressSpring s = {0, 1, 0};
    float previous = 0;
    for (unsigned frame = 1; frame <= 120; ++frame)
    {
        GmProgressSpringStep(&s, 0.5f, 1 / 60.0f);
        const float t = frame / 60.0f;
        EXPECT_NEAR(s.shown, 1 - (1 + 4 * t) * std::exp(-4 * t), 0.01f) << t;
        EXPECT_GE(s.shown, previous) << t;
        EXPECT_LE(s.shown, 1.0f) << t;
        previous = s.shown;
    }
}

TEST(GmProgressBar, ValuesInUnitsOf2048AndNegativeAsZero)
{
    EXPECT_EQ(GmProgressBarValue(-3), 0u);
    EXPECT_EQ(GmProgressBarValue(0.5f), 1024u);
    EXPECT_EQ(GmProgressBarValue(10.0002f), 20480u);
}

namespace
{

class GmMissionProgressTest : public uitest::UiFixture
{
protected:
    void Broadcast(uint32_t msg, uint32_t id)
    {
        evtest::IRunInContext([msg, id] {
            const uint32_t payload[1] = {id};
            FrameBroadcastMsg(msg, (uintptr_t)payload, 0);
        });
        Step();
    }

    static uint32_t SkinValue(unsigned entry)
    {
        const unsigned skin = FrameGetChild(FrameGetChild(entry, GM_PROGRESS_ENTRY_BAR), GM_PROGRESS_BAR_SKIN);
        uint32_t value = 0;
        FrameSendMsg(skin, 84, 0, (uintptr_t)&value);
        return value;
    }

    HudWorldScope m_world;
};

} // namespace

TEST_F(GmMissionProgressTest, RowsInAWideContainerAndColumnsWithoutCaptionsInATallOne)
{
    m_world.fake.progress[3] = {u"Capture", nullptr, 1, 0.25f, 0, 0, 0};
    m_world.fake.progress[5] = {u"Escort", nullptr, 1, -1, 0, 0, 0};
    const unsigned wide = At(GmMissionProgressProc, {700, 100, 1100, 200}, 0, 0, GM_PROGRESS_CHILD_CODE);
    Broadcast(MISSION_MSG_PROGRESS_ADDED, 3);
    Broadcast(MISSION_MSG_PROGRESS_ADDED, 5);
    Steps(20);
    const unsigned a = FrameGetChild(wide, 3), b = FrameGetChild(wide, 5);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_FLOAT_EQ(FrameGetOpacity(a), 1);
    EXPECT_EQ(SkinValue(a), 512u);
    EXPECT_EQ(SkinValue(b), 0u); // a negative value shows as 0
    // Lower right half: rows from the bottom up, right-aligned, 3 apart; bars 16 high.
    const Rect ra = FrameGetOuterRect(a), rb = FrameGetOuterRect(b);
    EXPECT_FLOAT_EQ(ra.y0, 100);
    EXPECT_FLOAT_EQ(rb.y0, ra.y1 + 3);
    EXPECT_FLOAT_EQ(ra.x1, 1100);
    const Rect bar = FrameGetOuterRect(FrameGetChild(a, GM_PROGRESS_ENTRY_BAR));
    EXPECT_FLOAT_EQ(bar.y1 - bar.y0, 16);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(a, GM_PROGRESS_ENTRY_CAPTION)));

    const unsigned tall = At(GmMissionProgressProc, {100, 500, 200, 900}, 0, 0, 91);
    Broadcast(MISSION_MSG_PROGRESS_ADDED, 3);
    Steps(20);
    const unsigned c = FrameGetChild(tall, 3);
    ASSERT_NE(c, 0u);
    const Rect rc = FrameGetOuterRect(FrameGetChild(c, GM_PROGRESS_ENTRY_BAR));
    EXPECT_FLOAT_EQ(rc.x1 - rc.x0, 16);
    EXPECT_GE(rc.y1 - rc.y0, 150);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(c, GM_PROGRESS_ENTRY_CAPTION)));
    // Upper left half: the column hangs from the top edge at the left.
    EXPECT_FLOAT_EQ(FrameGetOuterRect(c).x0, 100);
    EXPECT_FLOAT_EQ(FrameGetOuterRect(c).y1, 900);
}

TEST_F(GmMissionProgressTest, AChangeForAMeterAlreadyRemovedLetsTheEntryFade)
{
    m_world.fake.progress[4] = {u"Hold", nullptr, 1, 0.5f, 0, 0, 0};
    const unsigned box = At(GmMissionProgressProc, {700, 100, 1100, 200}, 0, 0, GM_PROGRESS_CHILD_CODE);
    Broadcast(MISSION_MSG_PROGRESS_ADDED, 4);
    Steps(20);
    const unsigned entry = FrameGetChild(box, 4);
    ASSERT_NE(entry, 0u);
    // A second add only fades the same entry in again.
    Broadcast(MISSION_MSG_PROGRESS_ADDED, 4);
    EXPECT_EQ(FrameGetChild(box, 4), entry);

    m_world.fake.progress.erase(4);
    Broadcast(MISSION_MSG_PROGRESS_REMOVED, 4);
    Broadcast(MISSION_MSG_PROGRESS_CHANGED, 4);
    EXPECT_TRUE(FrameIsValid(entry));
    EXPECT_EQ(SkinValue(entry), 1024u);
    Steps(40);
    EXPECT_FALSE(FrameIsValid(entry));
}

TEST_F(GmMissionProgressTest, OnMission467TheBarEasesAndElsewhereItJumps)
{
    for (uint32_t mission : {GM_PROGRESS_EASED_MISSION, 12u})
    {
        m_world.fake.mission = mission;
        m_world.fake.progress[1] = {u"Goal", nullptr, 1, 0, 0, 0, 0};
        const unsigned box = At(GmMissionProgressProc, {700, 100, 1100, 200}, 0, 0, 95 + mission);
        Broadcast(MISSION_MSG_PROGRESS_ADDED, 1);
        Steps(5);
        const unsigned entry = FrameGetChild(box, 1);
        ASSERT_NE(entry, 0u);
        m_world.fake.progress[1].current = 1;
        Broadcast(MISSION_MSG_PROGRESS_CHANGED, 1);
        Steps(2);
        const uint32_t soon = SkinValue(entry);
        Steps(60);
        const uint32_t later = SkinValue(entry);
        if (mission == GM_PROGRESS_EASED_MISSION)
        {
            EXPECT_LT(soon, 2048u / 4);
            EXPECT_GT(later, 2048u * 9 / 10);
            EXPECT_LE(later, 2048u);
        }
        else
        {
            EXPECT_EQ(soon, 2048u);
            EXPECT_EQ(later, 2048u);
        }
    }
}

// The caption is the mission client's coded text, shown as it is coded; words that fail the
// coded-text check (a run of plain characters) are logged and the entry shows no caption.
TEST_F(GmMissionProgressTest, TheCaptionIsShownAsCodedAndABadOneIsLeftOut)
{
    const uint16_t* coded = Coded(u"The Quiet Well");
    m_world.fake.progress[0] = {(const char16_t*)coded, nullptr, 1, 0, 0, 0, 0};
    m_world.fake.progress[1] = {u"Plain", nullptr, 1, 0, 0, 0, 0};
    const unsigned wide = At(GmMissionProgressProc, {700, 100, 1100, 200}, 0, 0, GM_PROGRESS_CHILD_CODE);
    Broadcast(MISSION_MSG_PROGRESS_ADDED, 0);
    Broadcast(MISSION_MSG_PROGRESS_ADDED, 1);
    Steps(5);
    const auto shown = [&](uint32_t id) {
        TArray<char16_t> text; // the coded words the caption shows
        FrameSendMsg(FrameGetChild(FrameGetChild(wide, id), GM_PROGRESS_ENTRY_CAPTION), CTLTEXT_MSG_GET_TEXT, 0,
                     (uintptr_t)&text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    };
    ASSERT_NE(FrameGetChild(wide, 0), 0u);
    ASSERT_NE(FrameGetChild(wide, 1), 0u);
    EXPECT_EQ(shown(0), std::u16string((const char16_t*)coded));
    EXPECT_EQ(shown(1), u"");
}
