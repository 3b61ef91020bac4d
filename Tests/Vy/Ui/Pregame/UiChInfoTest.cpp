// The character info panel: the lines a summary shows (guild hall, PvP, professions, chapter) and
// what the panel answers for a valid and for an undecodable summary.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Net/Gc/NetGameClient.h"
#include "Tests/Support/SummaryRecordWriter.h"
#include "Vy/Char/CharData.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstStore.h"
#include "Vy/Ui/Pregame/UiChInfo.h"
#include "Vy/Ui/Pregame/UiChSelect.h"
#include "Vy/Ui/UiChSummary.h"

#include <string>

namespace
{

using namespace uitest;

std::vector<NetCharacter> s_infoRecords;

const UiChSelectNet s_infoNet = {
    nullptr,
    [](const char16_t* name, NetCharacter* out) {
        *out = {};
        for (const NetCharacter& c : s_infoRecords)
            if (name && std::u16string(c.name) == name)
                *out = c;
    },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

NetCharacter IInfoRecord(const std::u16string& name, const std::vector<uint8_t>& summary)
{
    NetCharacter c = {};
    name.copy(c.name, 19);
    c.dataBytes = (uint32_t)summary.size();
    std::copy(summary.begin(), summary.end(), c.data);
    return c;
}

class UiChInfoTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        UiChSelectSetNet(&s_infoNet);
    }
    void TearDown() override
    {
        UiChSelectSetNet(nullptr);
        UiFixture::TearDown();
    }
    static uint32_t Ask(unsigned panel, uint32_t msg)
    {
        uint32_t value = 0xDEAD;
        FrameSendMsg(panel, msg, 0, (uintptr_t)&value);
        return value;
    }
};

} // namespace

TEST(UiChInfoTexts, TheLinesFollowTheSummary)
{
    const uint32_t ranger = 2, monk = 5;
    UiChSummary pve;
    pve.appearance = CharDataAppearanceMake(3, ranger);
    pve.chapter = 2;
    UiChSummary pvp = pve;
    pvp.isPvp = 1;
    UiChSummary both = pve;
    both.profSecondary = monk;
    UiChSummary none;
    none.hallId[2] = 9;
    const struct
    {
        const char* what;
        const UiChSummary* summary;
        UiChInfoTexts texts;
    } cases[] = {
        {"PvE", &pve, {0, 456, ConstChapterGetNameTextId(2), ConstCharGetProfessionName(ranger)}},
        {"PvP: no chapter", &pvp, {0, 457, 0, ConstCharGetProfessionName(ranger)}},
        {"two professions", &both, {0, 456, ConstChapterGetNameTextId(2), 767}},
        {"a guild hall, no profession", &none, {511, 456, ConstChapterGetNameTextId(1), 3}},
    };
    for (const auto& c : cases)
    {
        const UiChInfoTexts t = UiChInfoTextsFor(*c.summary);
        EXPECT_EQ(t.location, c.texts.location) << c.what;
        EXPECT_EQ(t.mode, c.texts.mode) << c.what;
        EXPECT_EQ(t.chapter, c.texts.chapter) << c.what;
        EXPECT_EQ(t.professions, c.texts.professions) << c.what;
    }
}

TEST_F(UiChInfoTest, ThePanelAnswersForTheCharacterItShows)
{
    SummaryRecordWriter w;
    w.U16(7);
    w.U16(0);
    w.U32(0);
    w.U32(CharDataAppearanceMake(3, 4));
    for (unsigned i = 0; i < 4; ++i)
        w.U32(0);
    w.U32(3 | 12 << 4 | 1 << 9 | 6 << 10); // chapter 3, level 12, PvP, secondary 6
    w.U8(0);
    w.U32(0);
    s_infoRecords = {IInfoRecord(u"Ilse", w.bytes), IInfoRecord(u"Broken", {7, 0, 1})};
    const unsigned panel = At(UiChInfoProc, {0, 0, 300, 200}, 0, (uintptr_t)u"Ilse");
    EXPECT_EQ(Ask(panel, UI_CH_INFO_MSG_CHAPTER), 3u);
    EXPECT_EQ(Ask(panel, UI_CH_INFO_MSG_PVP), 1u);
    EXPECT_EQ(Ask(panel, UI_CH_INFO_MSG_PROF_PRIMARY), 4u);
    EXPECT_EQ(Ask(panel, UI_CH_INFO_MSG_PROF_SECONDARY), 6u);
    EXPECT_EQ(Ask(panel, UI_CH_INFO_MSG_VALID), 1u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, UI_CH_INFO_CHILD_CHAPTER))); // PvP: no chapter line
    EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, UI_CH_INFO_CHILD_INVALID)));

    FrameSendMsg(panel, UI_CH_INFO_MSG_SHOW, (uintptr_t)u"Broken", 0);
    EXPECT_EQ(Ask(panel, UI_CH_INFO_MSG_CHAPTER), (uint32_t)-1);
    EXPECT_EQ(Ask(panel, UI_CH_INFO_MSG_PROF_PRIMARY), 11u);
    EXPECT_EQ(Ask(panel, UI_CH_INFO_MSG_VALID), 0u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, UI_CH_INFO_CHILD_INVALID)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, UI_CH_INFO_CHILD_NAME)));
    for (uint32_t code : {UI_CH_INFO_CHILD_CHAPTER, UI_CH_INFO_CHILD_LEVEL, UI_CH_INFO_CHILD_LOCATION,
                          UI_CH_INFO_CHILD_PROFESSIONS, UI_CH_INFO_CHILD_PVP})
        EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, code))) << code;
}
