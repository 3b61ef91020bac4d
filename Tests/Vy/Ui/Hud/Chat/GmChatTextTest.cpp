// The chat's pure rules: the wire form of a typed line, the input limits, the marks of refused
// characters, and the mark-up of a line's quoted part (golden strings written from the rules).
#include "Vy/Ui/Hud/Chat/GmChat.h"

#include "Vy/Account/AcctTemplate.h"
#include "Vy/Const/Const.h"

#include <gtest/gtest.h>

namespace
{

std::string INarrowText(const std::u16string& text)
{
    std::string out;
    for (char16_t ch : text)
        out += ch < 128 ? (char)ch : '?';
    return out;
}

std::u16string IRun(uint32_t commType, const std::u16string& in, std::vector<GmChatQuote>* quotes,
                    unsigned level = 0)
{
    TArray<char16_t> text;
    text.Append(in.c_str(), (unsigned)in.size() + 1);
    GmChatLineQuotePieces(commType, &text);
    const GmChatMarkup markup = {
        commType, GmChatMessageColour(commType), level,
        [](uint32_t type, void*) { return std::u16string(type ? u"Equip: " : u"Build: "); },
        nullptr};
    GmChatLineLinkTemplates(markup, &text, quotes);
    return text.Ptr();
}

std::u16string ISkillCode()
{
    AccountTemplateDataSkill data = {};
    data.profPrimary = 1;
    TArray<char16_t> code;
    return AccountTemplateSkillToCode(&data, &code);
}

} // namespace

TEST(GmChatCompose, TabTimesTextGivesTheWireForm)
{
    const struct
    {
        unsigned tab;
        const char16_t* text;
        const char16_t* name;
        const char16_t* line;
    } rows[] = {
        {0, u"hello", u"", u"!hello"},
        {1, u"hello", u"", u"%hello"},
        {2, u"hello", u"", u"@hello"},
        {3, u"hello", u"", u"#hello"},
        {4, u"hello", u"", u"$hello"},
        {5, u"hi", u"Ann", u"\"Ann,hi"},
        {5, u"!shout", u"Ann", u"!shout"}, // a designator of its own: as typed
        {3, u"/wiki fire", u"", u"/wiki fire"},
        {0, u"@team", u"", u"@team"},
        {5, u"\"Bob,hi", u"Ann", u"\"Bob,hi"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(GmChatComposeLine(r.tab, r.text, r.name), std::u16string(r.line))
            << r.tab << " " << INarrowText(r.text);
}

TEST(GmChatCompose, ADesignatorAndBlanksAreNoLine)
{
    EXPECT_FALSE(GmChatLineHasText(u"!"));
    EXPECT_FALSE(GmChatLineHasText(u"# \t \r\n"));
    EXPECT_TRUE(GmChatLineHasText(u"# a"));
    EXPECT_TRUE(GmChatLineHasText(u"\"Ann,")); // the recipient is text
}

TEST(GmChatCompose, AComposedLineNeverPassesTheLimit)
{
    EXPECT_EQ(GmChatInputLimit(0, 0), 121u);
    EXPECT_EQ(GmChatInputLimit(4, 19), 121u);
    for (unsigned name = 0; name <= CHAT_NAME_CHARS; ++name)
    {
        const unsigned limit = GmChatInputLimit(CHAT_TAB_WHISPER, name);
        EXPECT_EQ(limit, 120 - name);
        const std::u16string line = GmChatComposeLine(
            CHAT_TAB_WHISPER, std::u16string(limit, u'x').c_str(), std::u16string(name, u'N').c_str());
        EXPECT_EQ(line.size(), (size_t)CHAT_LINE_CHARS);
    }
}

TEST(GmChatCheck, RefusedCharactersAreMarked)
{
    // Territory 0 takes Latin letters; a Korean syllable is outside its sets, a control
    // character is never allowed.
    GmChatCheck c = GmChatCheckText(u"hi all", 0, false);
    EXPECT_EQ(c.flags, 0u);
    EXPECT_TRUE(c.marks.empty());

    c = GmChatCheckText(u"a\uAC00b", 0, false);
    EXPECT_EQ(c.flags, 8u);
    EXPECT_EQ(c.marks, (std::vector<uint32_t>{0, 1, 0}));
    EXPECT_EQ(GmChatWarningText(c.flags), 714u);

    c = GmChatCheckText(u"a\uAC00b", 0, true); // any script
    EXPECT_EQ(c.flags, 0u);

    c = GmChatCheckText(u"a\x01\uAC00", 0, false);
    EXPECT_EQ(c.flags, 10u);
    EXPECT_EQ(c.marks, (std::vector<uint32_t>{0, 1, 1}));
    EXPECT_EQ(GmChatWarningText(c.flags), 715u);

    // A text past the buffer: the cut characters are marked, flag 1 alone warns of nothing.
    const std::u16string longText(130, u'x');
    c = GmChatCheckText(longText.c_str(), 0, false);
    EXPECT_EQ(c.flags, 1u);
    ASSERT_EQ(c.marks.size(), 130u);
    EXPECT_EQ(c.marks[120], 0u);
    EXPECT_EQ(c.marks[121], 1u);
    EXPECT_EQ(c.marks[129], 1u);
    EXPECT_EQ(GmChatWarningText(c.flags), 100298u);
}

TEST(GmChatTables, TabsChannelsKeysAndColours)
{
    const uint32_t channels[] = {3, 0, 9, 11, 12, 14, 15};
    const uint32_t keys[] = {49, 53, 50, 51, 52, 3};
    for (unsigned tab = 0; tab <= CHAT_TABS; ++tab)
    {
        EXPECT_EQ(GmChatTabChannel(tab), channels[tab]);
        if (tab < CHAT_TABS)
        {
            EXPECT_EQ(GmChatKeyTab(keys[tab]), tab);
        }
    }
    EXPECT_EQ(GmChatKeyTab(54), (unsigned)CHAT_TABS);
    EXPECT_EQ(GmChatMessageColour(12), 0xFFFFC4C0u);
    EXPECT_EQ(GmChatNameColour(12), 0xFFFFC0C4u);
    EXPECT_EQ(GmChatMessageColour(15), 0xFFCCCCCCu);
    EXPECT_EQ(GmChatNameColour(0xFFFFFFFF), 0xFFCCCCCCu);
    EXPECT_FLOAT_EQ(GmChatLineSpacing(6), 6);
    EXPECT_FLOAT_EQ(GmChatLineSpacing(2), 2);
}

TEST(GmChatMarkup, QuotedPartsAndTemplateLinks)
{
    ConstStartup();
    const std::u16string skill = ISkillCode();
    ASSERT_EQ(GmChatTemplateType(skill.c_str()), 0u);
    auto num = [](size_t n) {
        const std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    };
    const std::u16string colour0 = u"4292927712"; // 0xFFE0E0E0, channel 0's text colour
    const std::u16string linked = u"see [Fire;" + skill + u"]";
    const std::u16string stopped = u"[x;nocode] and [Fire;" + skill + u"]";
    const struct
    {
        uint32_t commType;
        std::u16string in, out;
        unsigned links;
    } rows[] = {
        // No quote: exactly as decoded.
        {0, u"Ann: [x;y] hi", u"Ann: [x;y] hi", 0},
        // Channels 3 and 12 never link: the quoted part is quoted by its length.
        {3, u"A: <quote>" + linked, u"A: <quote=" + num(linked.size()) + u">" + linked, 0},
        {12, u"A: <quote>" + linked, u"A: <quote=" + num(linked.size()) + u">" + linked, 0},
        // One link on channel 0, the text around it quoted by length.
        {0, u"A: <quote>see [Fire;" + skill + u"] now",
         u"A: <quote=4>see <a=2 color=@Quest>[Build: </a><a=2 color=" + colour0 +
             u"><quote=4>Fire</a><a=2 color=@Quest>]</a><quote=4> now",
         1},
        // A pair whose code is no template ends the search: the rest is quoted unchanged.
        {0, u"A: <quote>" + stopped, u"A: <quote=" + num(stopped.size()) + u">" + stopped, 0},
        // Brackets without a name, without a ";" or without a code end it too.
        {0, u"A: <quote>[;abc]", u"A: <quote=6>[;abc]", 0},
        {0, u"A: <quote>[abc]", u"A: <quote=5>[abc]", 0},
        {0, u"A: <quote>[abc;]", u"A: <quote=6>[abc;]", 0},
        // Channel 11: each paragraph mark ends a piece; only the last piece can link.
        {11, u"A: <quote>a<p>b", u"A: <quote=1>a<quote=1>b", 0},
        {11, u"A: <quote>a<p>[Fire;" + skill + u"]",
         u"A: <quote=1>a<quote=0><a=2 color=@Quest>[Build: </a><a=2 color=4292927712><quote=4>"
         u"Fire</a><a=2 color=@Quest>]</a>",
         1},
        // A "<" that begins no paragraph mark ends the splitting.
        {11, u"A: <quote>a<b<p>c", u"A: <quote=7>a<b<p>c", 0},
    };
    for (const auto& r : rows)
    {
        std::vector<GmChatQuote> quotes;
        EXPECT_EQ(INarrowText(IRun(r.commType, r.in, &quotes)), INarrowText(r.out))
            << INarrowText(r.in);
        EXPECT_EQ(quotes.size(), r.links) << INarrowText(r.in);
    }
}

TEST(GmChatMarkup, TwoLinksTakeIdsTwoAndThree)
{
    ConstStartup();
    const std::u16string skill = ISkillCode();
    std::vector<GmChatQuote> quotes;
    const std::u16string out =
        IRun(9, u"A: <quote>[One;" + skill + u"][Two;" + skill + u"]", &quotes);
    ASSERT_EQ(quotes.size(), 2u);
    EXPECT_EQ(quotes[0].linkId, 2u);
    EXPECT_EQ(quotes[0].name, u"One");
    EXPECT_EQ(quotes[1].linkId, 3u);
    EXPECT_EQ(quotes[1].name, u"Two");
    EXPECT_EQ(quotes[1].code, skill);
    EXPECT_EQ(quotes[1].templateType, 0u);
    // The second link's anchors carry id 3, and no text lies between the links.
    EXPECT_NE(out.find(u"]</a><quote=0><a=3 color=@Quest>[Build: </a>"), std::u16string::npos)
        << INarrowText(out);
    // Running again rebuilds the records from scratch.
    IRun(9, u"A: <quote>[One;" + skill + u"]", &quotes);
    EXPECT_EQ(quotes.size(), 1u);
}
