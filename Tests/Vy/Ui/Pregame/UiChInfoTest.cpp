// The character info panel: the lines a summary shows (guild hall, PvP, professions, chapter) and
// what the panel answers for a valid and for an undecodable summary.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Net/Gc/NetGameClient.h"
#include "Tests/Support/SummaryRecordWriter.h"
#include "Vy/Char/CharData.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstStore.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/Pregame/UiChInfo.h"
#include "Vy/Ui/Pregame/UiChSelect.h"
#include "Vy/Ui/UiChSummary.h"

#include <algorithm>
#include <string>

namespace
{

using namespace uitest;

// Stages a character's stored record and checks what the info panel makes of it. A test writes
// summary bytes with SummaryRecordWriter and stores them in s_infoRecords under a name; the panel
// fetches them through s_infoNet when it is created with that name or sent UI_CH_INFO_MSG_SHOW.
// The records must therefore be in place before either step. Results are read back as message
// answers, coded texts, visibility and rectangles of the panel's children, while the first test
// needs no frames and calls UiChInfoTextsFor directly.
std::vector<NetCharacter> s_infoRecords;

// The entries are positional: the second is the lookup by name, the one function these tests
// supply. Members after the eighth are not listed and so are null as well; a member added ahead of
// the lookup needs an entry here.
const UiChSelectNet s_infoNet = {
    nullptr,
    [](const char16_t* name, NetCharacter* out) {
        *out = {};
        // A null or unknown name leaves the cleared record, with dataBytes 0. The scan does not
        // stop at a match, so of two records with one name the last is returned.
        for (const NetCharacter& c : s_infoRecords)
            if (name && std::u16string(c.name) == name)
                *out = c;
    },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

NetCharacter IInfoRecord(const std::u16string& name, const std::vector<uint8_t>& summary)
{
    NetCharacter c = {};
    // At most 19 units are copied because copy() adds no terminator: the zeroed record supplies
    // it, and the lookup above reads c.name up to that zero.
    name.copy(c.name, 19);
    c.dataBytes = (uint32_t)summary.size();
    // The bytes go in as they are, whether or not they decode; the caller keeps them within
    // c.data.
    std::copy(summary.begin(), summary.end(), c.data);
    return c;
}

class UiChInfoTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // Set before a test creates its panel, since the panel looks its character up through this
        // table.
        UiChSelectSetNet(&s_infoNet);
    }
    void TearDown() override
    {
        UiChSelectSetNet(nullptr);
        UiFixture::TearDown();
    }
    static uint32_t Ask(unsigned panel, uint32_t msg)
    {
        // The panel writes its answer through lparam. The odd start value makes an unanswered
        // message fail, where 0 could pass for a real answer such as "not valid".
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
    // Appearance field 3 holds the primary profession.
    pve.appearance = CharDataAppearanceMake(3, ranger);
    pve.chapter = 2;
    // The copy keeps chapter 2, so the missing chapter line is due to isPvp alone.
    UiChSummary pvp = pve;
    pvp.isPvp = 1;
    UiChSummary both = pve;
    both.profSecondary = monk;
    // Left at its defaults, a summary has no profession and is shown with the name of chapter 1.
    UiChSummary none;
    // One non-zero word of the hall id is enough to bring the guild hall line, text 511.
    none.hallId[2] = 9;
    const struct
    {
        const char* what;
        const UiChSummary* summary;
        // Expected text ids in the order location, mode, chapter, professions; 0 means no line. A
        // second profession replaces the primary's own name by the combined text 767.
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
    // The fields share one word: chapter from bit 0, level from bit 4, PvP at bit 9, secondary
    // profession from bit 10. Here that is 3 + 192 + 512 + 6144 = 6851. The level has five bits,
    // so 32 would spill into the PvP bit.
    w.U32(3 | 12 << 4 | 1 << 9 | 6 << 10); // chapter 3, level 12, PvP, secondary 6
    w.U8(0);
    w.U32(0);
    // The broken summary has three bytes, fewer than the two 16-bit fields a full record opens
    // with.
    s_infoRecords = {IInfoRecord(u"Ilse", w.bytes), IInfoRecord(u"Broken", {7, 0, 1})};
    const unsigned panel = At(UiChInfoProc, {0, 0, 300, 200}, 0, (uintptr_t)u"Ilse");
    EXPECT_EQ(Ask(panel, UI_CH_INFO_MSG_CHAPTER), 3u);
    EXPECT_EQ(Ask(panel, UI_CH_INFO_MSG_PVP), 1u);
    EXPECT_EQ(Ask(panel, UI_CH_INFO_MSG_PROF_PRIMARY), 4u);
    EXPECT_EQ(Ask(panel, UI_CH_INFO_MSG_PROF_SECONDARY), 6u);
    EXPECT_EQ(Ask(panel, UI_CH_INFO_MSG_VALID), 1u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, UI_CH_INFO_CHILD_CHAPTER))); // PvP: no chapter line
    EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, UI_CH_INFO_CHILD_INVALID)));

    // The same panel is switched over, so anything kept from Ilse would show in the answers below.
    FrameSendMsg(panel, UI_CH_INFO_MSG_SHOW, (uintptr_t)u"Broken", 0);
    EXPECT_EQ(Ask(panel, UI_CH_INFO_MSG_CHAPTER), (uint32_t)-1);
    // 11 is the answer for no known profession, as -1 is for the chapter.
    EXPECT_EQ(Ask(panel, UI_CH_INFO_MSG_PROF_PRIMARY), 11u);
    EXPECT_EQ(Ask(panel, UI_CH_INFO_MSG_VALID), 0u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, UI_CH_INFO_CHILD_INVALID)));
    // The name does not depend on the summary, so it stays beside the notice that the summary is
    // invalid.
    EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, UI_CH_INFO_CHILD_NAME)));
    for (uint32_t code : {UI_CH_INFO_CHILD_CHAPTER, UI_CH_INFO_CHILD_LEVEL, UI_CH_INFO_CHILD_LOCATION,
                          UI_CH_INFO_CHILD_PROFESSIONS, UI_CH_INFO_CHILD_PVP})
        EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, code))) << code;
}

// The shown lines stand one under another from the top of the panel at its left margin, half a
// line apart, so that no two are drawn over each other; the measure covers them.
TEST_F(UiChInfoTest, TheShownLinesAreStackedFromTheTopWithoutOverlapping)
{
    SummaryRecordWriter w;
    w.U16(7);
    w.U16(0);
    w.U32(0);
    w.U32(CharDataAppearanceMake(3, 2));
    for (unsigned i = 0; i < 4; ++i)
        w.U32(0);
    w.U32(2 | 20 << 4 | 5 << 10); // chapter 2, level 20, PvE, secondary 5
    w.U8(0);
    w.U32(0);
    s_infoRecords = {IInfoRecord(u"Ilse", w.bytes)};
    const unsigned panel = At(UiChInfoProc, {0, 0, 300, 200}, 0, (uintptr_t)u"Ilse");
    ASSERT_TRUE(Arrive(2)); // the name's text (string 8)
    // The rectangles are read a few steps after the text arrived, so that a layout following its
    // arrival is included.
    for (int i = 0; i < 3; ++i)
        Step();
    const Rect box = FrameGetOuterRect(panel);
    const float unit = FrameGetTextHeight(panel) / 2;
    const uint32_t order[] = {UI_CH_INFO_CHILD_NAME,    UI_CH_INFO_CHILD_PROFESSIONS, UI_CH_INFO_CHILD_PVP,
                              UI_CH_INFO_CHILD_CHAPTER, UI_CH_INFO_CHILD_LEVEL,       UI_CH_INFO_CHILD_LOCATION};
    // y grows upward, so y1 is a top edge. With box.y1 200 and unit 8, above starts at 208 and the
    // first line must top out at 200; if that line ends at 184, the next must start at 176.
    float above = box.y1 + unit; // the top edge, as if a line ended a unit above it
    unsigned shown = 0;
    for (uint32_t code : order)
    {
        const unsigned child = FrameGetChild(panel, code);
        // A hidden line takes no room: the next shown one must close up to the last shown one.
        if (!FrameIsShown(child))
            continue;
        ++shown;
        const Rect r = FrameGetOuterRect(child);
        EXPECT_FLOAT_EQ(r.x0 - box.x0, 15) << code;
        EXPECT_NEAR(r.y1, above - unit, 0.01) << code << ": half a line under the line above";
        above = r.y0;
    }
    EXPECT_GE(shown, 5u) << "name, professions, PvE, chapter and level";
    const Rect name = FrameGetOuterRect(FrameGetChild(panel, UI_CH_INFO_CHILD_NAME));
    EXPECT_GT(name.y1 - name.y0, 0) << "the name's line has its height";
    const Vec2 size = FrameMeasure(panel, {300, 100000});
    EXPECT_GE(size.x, 256);
    // above is now the bottom of the lowest shown line, so the difference is the height of the
    // whole stack; 140 is the least height even for a shorter one.
    EXPECT_GE(size.y, std::max(140.0f, box.y1 - above));
}

// The lines that speak of the character take its sex's form: string 10 after the text when
// appearance field 6 is set, 11 when it is not; an unreadable summary takes 11.
TEST_F(UiChInfoTest, TheLinesAboutTheCharacterTakeItsSexsGrammaticalForm)
{
    // Fetches the encoded text a child holds, not the words drawn, so the check does not wait for
    // strings to arrive.
    const auto coded = [](unsigned panel, uint32_t code) {
        TArray<char16_t> text;
        FrameSendMsg(FrameGetChild(panel, code), CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&text);
        return std::u16string(text.Ptr());
    };
    const auto words = [](const uint16_t* text) { return std::u16string((const char16_t*)text); };
    for (uint32_t sex : {0u, 1u})
    {
        SCOPED_TRACE(sex);
        const uint32_t form = sex ? 10 : 11;
        SummaryRecordWriter w;
        w.U16(7);
        w.U16(0);
        w.U32(0);
        // The two appearance fields occupy separate bits, so they can be joined with OR.
        w.U32(CharDataAppearanceMake(3, 2) | CharDataAppearanceMake(6, sex));
        for (unsigned i = 0; i < 4; ++i)
            w.U32(0);
        w.U32(2 | 20 << 4); // chapter 2, level 20, PvE
        w.U8(0);
        w.U32(0);
        s_infoRecords = {IInfoRecord(u"Ilse", w.bytes), IInfoRecord(u"Broken", {7, 0, 1})};
        const unsigned panel = At(UiChInfoProc, {0, 0, 300, 200}, 0, (uintptr_t)u"Ilse");
        EXPECT_EQ(coded(panel, UI_CH_INFO_CHILD_LEVEL),
                  words(TextConcatEncoded(TextEncodeStringArgs(458, TEXT_PARAM_NUMBER_FIRST, 20, 0), form)));
        EXPECT_EQ(coded(panel, UI_CH_INFO_CHILD_PVP), words(TextConcatEncoded(TextEncodeString(456), form)));
        EXPECT_EQ(coded(panel, UI_CH_INFO_CHILD_CHAPTER),
                  words(TextConcatEncoded(TextEncodeString(ConstChapterGetNameTextId(2)), form)));
        // In the round with sex 1 this also shows that form 10 does not carry over from Ilse to
        // the unreadable summary.
        FrameSendMsg(panel, UI_CH_INFO_MSG_SHOW, (uintptr_t)u"Broken", 0);
        EXPECT_EQ(coded(panel, UI_CH_INFO_CHILD_INVALID), words(TextConcatEncoded(TextEncodeString(460), 11)));
        // The next round replaces the records under the same names, so it needs a new panel that
        // reads them afresh.
        FrameDestroy(panel);
        Step();
    }
}

// The summary's two badge bits show as the badges 7 (bit 0) and 10 (bit 1) beside the name, each
// with its tooltip: squares of the name line's height and half a line, in a row starting half a
// line right of the name; badges 8 and 9 never show an icon, and none stays for a summary that
// does not decode.
TEST_F(UiChInfoTest, TheBadgeBitsShowAsIconsInARowRightOfTheName)
{
    const auto summary = [](uint32_t badgeBits) {
        SummaryRecordWriter w;
        w.U16(7);
        w.U16(0);
        w.U32(0);
        w.U32(CharDataAppearanceMake(3, 2));
        for (unsigned i = 0; i < 4; ++i)
            w.U32(0);
        // Badge bits of 3 give 0x18000, which sets both bit 15 and bit 16, just above the
        // secondary profession.
        w.U32(2 | 20 << 4 | badgeBits << 15); // chapter 2, level 20, the badge bits at 15 and 16
        w.U8(0);
        w.U32(0);
        return w.bytes;
    };
    s_infoRecords = {IInfoRecord(u"Ilse", summary(1)), IInfoRecord(u"Oda", summary(3)),
                     IInfoRecord(u"Nell", summary(2)), IInfoRecord(u"Broken", {7, 0, 1})};
    const unsigned panel = At(UiChInfoProc, {0, 0, 400, 300}, 0, (uintptr_t)u"Ilse");
    const struct
    {
        const char16_t* name;
        std::vector<uint32_t> shown; // the badges drawing an icon, left to right
    } cases[] = {
        {u"Ilse", {7}},
        {u"Oda", {7, 10}},
        {u"Nell", {10}},
        {u"Broken", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        // One panel runs through all cases in order, so icons must also go away: Nell drops Oda's
        // 7, and Broken drops the 10 left by Nell.
        FrameSendMsg(panel, UI_CH_INFO_MSG_SHOW, (uintptr_t)c.name, 0);
        ASSERT_TRUE(Arrive(2));
        for (int i = 0; i < 3; ++i)
            Step();
        const Rect name = FrameGetOuterRect(FrameGetChild(panel, UI_CH_INFO_CHILD_NAME));
        const float unit = FrameGetTextHeight(panel) / 2;
        const float side = (name.y1 - name.y0) + unit;
        float x = name.x1 + unit;
        std::vector<uint32_t> shown;
        for (uint32_t code = 7; code <= 10; ++code)
        {
            const unsigned badge = FrameGetChild(panel, code);
            ASSERT_TRUE(badge) << code;
            // A badge frame may be shown and yet draw nothing, so the drawing itself decides
            // whether there is an icon.
            const bool drawn = FrameIsShown(badge) && !Redraw(badge).empty();
            EXPECT_EQ(FrameIsShown(badge) && FrameHasTip(badge), drawn) << code << ": a tooltip only with its icon";
            // x does not advance for a badge without an icon; Nell's 10 must therefore stand where
            // a 7 would.
            if (!drawn)
                continue;
            shown.push_back(code);
            const Rect r = FrameGetOuterRect(badge);
            EXPECT_NEAR(r.x0, x, 0.01) << code;
            EXPECT_NEAR(r.x1 - r.x0, side, 0.01) << code;
            EXPECT_NEAR(r.y1 - r.y0, side, 0.01) << code;
            // The badge is taller than the name line and must span it at both ends, though its
            // exact vertical place is left open.
            EXPECT_LE(r.y0, name.y0) << code << ": beside the name's line";
            EXPECT_GE(r.y1, name.y1) << code;
            x += side;
        }
        EXPECT_EQ(shown, c.shown);
    }
}
