// The completion window: the trophy and sequence of every case of the message table, the cases
// server data can miss (no window), simple reward texts, chat posting by message, and the window
// closing itself once the sequence and both texts are gone.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Hud/HudFakeWorld.h"

#include "Vy/Ui/Hud/HudQuestComplete.h"

#include "Vy/Char/CharCli.h"

#include "Engine/Controls/CtlTextMl.h"

#include <gtest/gtest.h>

using hudtest::HudWorldScope;

TEST(GmQuestCompleteChoose, TrophyAndSequenceOfEveryCase)
{
    constexpr uint32_t P = COMPLETION_FLAG_PRIMARY, S = COMPLETION_FLAG_SECONDARY;
    struct Row
    {
        uint32_t msg;
        bool party;
        uint32_t kind, medal, held, gained;
        bool valid;
        uint32_t trophy, sequence;
    };
    const Row rows[] = {
        {0x10000155, false, 0, 0, 0, 0, true, GM_TROPHY_QUEST, 0x35E6AE29},
        {0x10000156, true, 0, 0, 0, 0, true, GM_TROPHY_108, 0x35E6AE29},
        {0x10000159, false, 0, 0, 0, 0, true, GM_TROPHY_PARTY, 0xD08981E2},
        {0x10000157, false, 2, 1, 0, 0, true, GM_TROPHY_MISSION_2, 0x31E4DA33},
        {0x10000157, false, 4, 2, 0, 0, true, GM_TROPHY_MISSION_45, 0x36375250},
        {0x10000157, false, 5, 3, 0, 0, true, GM_TROPHY_MISSION_45, 0x3000A470},
        {0x10000157, true, 2, 1, 0, 0, true, GM_TROPHY_PARTY, 0xEED59343},
        {0x10000157, true, 5, 3, 0, 0, true, GM_TROPHY_PARTY, 0x3000A470},
        {0x10000158, true, 0, 0, P, S, true, GM_TROPHY_PARTY, 0x36375250},
        {0x10000158, true, 0, 0, 0, P, true, GM_TROPHY_PARTY, 0xEED59343},
        {0x10000158, true, 0, 0, 0, S, true, GM_TROPHY_PARTY, 0xEFFC3528},
        {0x10000158, false, 0, 0, S, P, true, GM_TROPHY_NON_MEDAL, 0xCB8A2E7F},
        {0x10000158, false, 0, 0, 0, P, true, GM_TROPHY_NON_MEDAL, 0xEED59343},
        {0x10000158, false, 0, 0, P, S, true, GM_TROPHY_NON_MEDAL, 0xB23844D1},
        {0x10000158, false, 0, 0, 0, S, true, GM_TROPHY_NON_MEDAL, 0xEFFC3528},
        // Server data no case fits: no window.
        {0x10000157, false, 2, 4, 0, 0, false, GM_TROPHIES, 0},
        {0x10000157, false, 2, 0, 0, 0, false, GM_TROPHIES, 0},
        {0x10000157, false, 3, 1, 0, 0, false, GM_TROPHIES, 0},
        {0x10000157, true, 7, 2, 0, 0, false, GM_TROPHIES, 0},
        {0x10000158, false, 0, 0, P | S, 0, false, GM_TROPHIES, 0},
    };
    for (const Row& r : rows)
    {
        const GmCompletionChoice c = GmQuestCompleteChoose(r.msg, r.party, r.kind, r.medal, r.held, r.gained);
        EXPECT_EQ(c.valid, r.valid) << std::hex << r.msg << " kind " << r.kind << " medal " << r.medal;
        if (!r.valid)
            continue;
        EXPECT_EQ(c.trophy, r.trophy) << std::hex << r.msg << " " << r.held << " " << r.gained;
        EXPECT_EQ(c.sequence, r.sequence) << std::hex << r.msg << " " << r.held << " " << r.gained;
    }
}

TEST(GmQuestCompleteSimpleText, ByTheValuesGiven)
{
    struct Row
    {
        GmReward reward;
        uint32_t text;
    };
    const Row rows[] = {{{4, 5, 6, 7}, 61803}, {{4, 5, 6, 0}, 61802}, {{4, 5, 0, 7}, 64899},
                        {{4, 5, 0, 0}, 1237},  {{4, 0, 6, 7}, 3}};
    for (const Row& r : rows)
        EXPECT_EQ(GmQuestCompleteSimpleText(r.reward), r.text) << r.reward.a << r.reward.b << r.reward.c;
}

namespace
{

class GmQuestCompleteTest : public uitest::UiFixture
{
protected:
    HudWorldScope m_world;
};

} // namespace

TEST_F(GmQuestCompleteTest, QuestRewardsStayOutOfChatAndTheWindowClosesItself)
{
    const unsigned window = At(GmQuestCompleteProc, {0, 0, 1280, 960});
    ASSERT_NE(window, 0u);
    Step();
    const CharNoticeEntry reward = {4, 100, 0, 0};
    const CharNoticeMsg quest = {0, 1, &reward};
    evtest::IRunInContext([&] { FrameBroadcastMsg(UI_MSG_QUEST_COMPLETE, (uintptr_t)&quest, 0); });
    Steps(2);
    EXPECT_NE(FrameGetChild(window, GM_COMPLETE_CHILD_REWARDS), 0u);
    EXPECT_TRUE(m_world.fake.calls.empty()); // no reward line in chat for a quest
    // The same reward through 0x10000159 posts its text.
    evtest::IRunInContext([&] { FrameBroadcastMsg(UI_MSG_QUEST_COMPLETE_159, (uintptr_t)&quest, 0); });
    Steps(2);
    EXPECT_EQ(m_world.fake.calls, (std::vector<std::string>{"chat 10"}));

    // A medal the data does not allow shows nothing new.
    m_world.fake.calls.clear();
    m_world.fake.statusKind = 2;
    const CharNoticeListMsg medal = {5, 1, &reward, u"Done"};
    evtest::IRunInContext([&] { FrameBroadcastMsg(UI_MSG_QUEST_COMPLETE_MISSION_MEDAL, (uintptr_t)&medal, 0); });
    Steps(2);
    EXPECT_EQ(FrameGetChild(window, GM_COMPLETE_CHILD_NOTES), 0u);
    EXPECT_TRUE(m_world.fake.calls.empty());

    // Texts fade after 7 s, then the window goes within a second.
    Steps(7 * 1000 / 16);
    EXPECT_TRUE(FrameIsValid(window));
    Steps(2500 / 16);
    EXPECT_FALSE(FrameIsValid(window));
}

TEST_F(GmQuestCompleteTest, AMissionMedalShowsItsNotesAndPostsEachReward)
{
    m_world.fake.statusKind = 4;
    const unsigned window = At(GmQuestCompleteProc, {0, 0, 1280, 960});
    Step();
    const CharNoticeEntry rewards[2] = {{1, 10, 20, 30}, {2, 11, 21, 31}};
    // The notes come coded from the server and show as they are.
    const uint16_t* coded = Coded(u"Mission accomplished");
    const CharNoticeListMsg medal = {3, 2, rewards, (const char16_t*)coded};
    evtest::IRunInContext([&] { FrameBroadcastMsg(UI_MSG_QUEST_COMPLETE_MISSION_MEDAL, (uintptr_t)&medal, 0); });
    Steps(2);
    const unsigned notes = FrameGetChild(window, GM_COMPLETE_CHILD_NOTES);
    ASSERT_NE(notes, 0u);
    EXPECT_TRUE(FrameHasClass(notes, CtlTextMlProc));
    TArray<char16_t> shown;
    evtest::IRunInContext([&] { CtlTextMlGetCodedText(notes, &shown); });
    Step();
    EXPECT_EQ(std::u16string(shown.Ptr()), std::u16string((const char16_t*)coded));
    EXPECT_NE(FrameGetChild(window, GM_COMPLETE_CHILD_REWARDS), 0u);
    // The notes, then one line per reward.
    EXPECT_EQ(m_world.fake.calls, (std::vector<std::string>{"chat 10", "chat 10", "chat 10"}));
    // The notes sit 70 units below the upper letterbox band: 960 - (960 - 1280 / 1.85) / 2 - 70.
    const float band = (960 - 1280 / 1.85f) / 2;
    EXPECT_NEAR(FrameGetOuterRect(notes).y1, 960 - band - 70, 0.5f);

    // Notes that are no coded text are left out; the rewards still show.
    m_world.fake.calls.clear();
    const CharNoticeListMsg plain = {3, 2, rewards, u"Mission accomplished"};
    evtest::IRunInContext([&] { FrameBroadcastMsg(UI_MSG_QUEST_COMPLETE_MISSION_MEDAL, (uintptr_t)&plain, 0); });
    Steps(2);
    EXPECT_EQ(FrameGetChild(window, GM_COMPLETE_CHILD_NOTES), 0u);
    EXPECT_NE(FrameGetChild(window, GM_COMPLETE_CHILD_REWARDS), 0u);
    EXPECT_EQ(m_world.fake.calls, (std::vector<std::string>{"chat 10", "chat 10"}));
    evtest::IRunInContext([window] { FrameDestroy(window); }); // its trophy is released in the context
    Step();
}
