// Coded texts built by the tables: key names, time formats and embedded texts.
#include "Vy/Const/ConstKey.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Const/ConstText.h"
#include "Vy/Const/ConstTime.h"

#include "Engine/Text/Text.h"
#include "Tests/Support/CodedText.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>

namespace
{

using ISegment = CodedSegment;

// Checks the text builders by structure instead of by final wording. A builder returns a coded
// text, this helper validates it and reads it into a segment, and the tests compare the segment's
// text id and its slots: numbers, literal strings and nested text ids. The key and time fixtures
// change process-wide state, the character source and the time zone, and put it back in TearDown.
// Tables that return plain ids are compared directly, and out-of-range input is covered by death
// tests.
ISegment IParse(const uint16_t* coded)
{
    EXPECT_TRUE(TextValidateCoded(coded));
    return CodedReadSegment(coded);
}

class ConstText : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The character source outlives a test. Left installed, it would also answer in the test
        // that expects the built-in US table.
        ConstKeySetCharSource(nullptr);
        TextRecycleBuffers();
    }
};

// Zero means the layout has no character for the key. This differs from installing no source: here
// key 65 falls back to its own table entry, while with no source the US table supplies a
// character.
unsigned INoCharacters(unsigned)
{
    return 0;
}

// Key 100 answers '5' on purpose. If the name builder asked the layout for that key, the '5' would
// turn up as a literal and fail the empty-literals check in KeyNames.
unsigned IUsLetters(unsigned key)
{
    // The letter keys of a US layout: code 65 gives 'A' and so on; code 33 gives nothing.
    return key >= 65 && key <= 90 ? key : key == 100 ? '5' : 0;
}

TEST_F(ConstText, KeyNames)
{
    ConstKeySetCharSource(IUsLetters);
    struct Case
    {
        unsigned key;
        uint32_t id; // 0: any
        std::map<unsigned, uint32_t> numbers;
    };
    // The number in slot 1 counts within a group of keys: 33 gives 2 and 43 gives 12 (key minus
    // 31), 107 gives 1 and 111 gives 5 (key minus 106). Keys such as 240 fill two slots, here 4
    // and 2.
    const Case cases[] = {
        {100, 1584, {{1, 5}}}, // keys 91 to 106 never take the layout's character
        {95, 1584, {{1, 0}}},
        {33, 1553, {{1, 2}}}, // F2
        {43, 1553, {{1, 12}}},
        {107, 1587, {{1, 1}}},
        {111, 1587, {{1, 5}}},
        {44, 1, {}},
        {116, 1, {}},
        {150, 0, {{1, 1}}},
        {131, 0, {{1, 3}}},
        {201, 0, {{1, 12}}},
        {240, 80955, {{1, 4}, {2, 2}}},
        {229, 80955, {{1, 1}, {2, 1}}},
        {293, 80955, {{1, 8}, {2, 7}}},
        {253, 0, {}},
    };
    for (const Case& c : cases)
    {
        const ISegment s = IParse(ConstKeyGetName(c.key));
        if (c.id)
        {
            EXPECT_EQ(s.id, c.id) << c.key;
        }
        EXPECT_EQ(s.numbers, c.numbers) << c.key;
        EXPECT_TRUE(s.literals.empty()) << c.key;
    }
    // A letter key names its character.
    const ISegment letter = IParse(ConstKeyGetName(65));
    EXPECT_EQ(letter.id, 8u);
    EXPECT_EQ(letter.literals.at(7), u"A");
    // The short name of a family key carries its numbers too.
    const ISegment shortName = IParse(ConstKeyGetShortName(240));
    EXPECT_EQ(shortName.id, 80956u);
    EXPECT_EQ(shortName.numbers, (std::map<unsigned, uint32_t>{{1, 4}, {2, 2}}));
    // Without a layout character a key uses its own table entry.
    ConstKeySetCharSource(INoCharacters);
    EXPECT_EQ(IParse(ConstKeyGetName(65)).literals.size(), 0u);
}

TEST_F(ConstText, KeyCharactersWithoutALayoutComeFromTheUsTable)
{
    // No display in the tests: the US table answers (the digit 1 is key code '1').
    const ISegment s = IParse(ConstKeyGetName('1'));
    EXPECT_EQ(s.id, 8u);
    EXPECT_EQ(s.literals.at(7), u"1");
}

// The member initializer sets TZ before SetUp runs, so tzset there already reads EST5, a fixed
// five hours behind UTC with no daylight saving. TearDown needs its order too: the variable is
// reset first, then tzset makes the C library read the environment again.
class ConstTimeText : public ConstText
{
protected:
    void SetUp() override { tzset(); }
    void TearDown() override
    {
        ConstText::TearDown();
        m_tz.reset();
        tzset();
    }
    std::unique_ptr<ScopedEnv> m_tz = std::make_unique<ScopedEnv>("TZ", "EST5");
};

// File times count 100-nanosecond ticks, so a second is 10,000,000 of them, and the constant
// shifts the start from 1970 to the file time epoch.
uint64_t IFileTime(uint64_t unixSeconds)
{
    return unixSeconds * 10000000ull + TIME_FILETIME_1970;
}

TEST_F(ConstTimeText, Clock)
{
    const uint64_t at1305 = IFileTime(1577970300);   // 2020-01-02 13:05:00 UTC, 08:05 in EST5
    const uint64_t midnight = IFileTime(1577923200); // 2020-01-02 00:00:00 UTC
    struct Case
    {
        uint64_t time;
        unsigned flags;
        uint32_t id;
        std::u16string hour, minute;
        uint32_t amPm;
    };
    // Without CONST_TIME_UTC the hour is local, so 13:05 becomes 8 in the morning. The two-digit
    // flag turns 1 into 01 but leaves 13 alone. Midnight is 12 on the 12-hour clock and an
    // unpadded 0 on the 24-hour one, while minutes keep two digits throughout.
    const Case cases[] = {
        {at1305, CONST_TIME_UTC | CONST_TIME_AM_PM, 1634, u"1", u"05", 1633},
        {at1305, CONST_TIME_UTC | CONST_TIME_24_HOUR, 100275, u"13", u"05", 1633},
        {at1305, CONST_TIME_UTC | CONST_TIME_24_HOUR | CONST_TIME_TWO_DIGIT_HOUR, 100275, u"13",
         u"05", 1633},
        {at1305, CONST_TIME_UTC | CONST_TIME_TWO_DIGIT_HOUR, 100275, u"01", u"05", 1633},
        {at1305, CONST_TIME_AM_PM, 1634, u"8", u"05", 1632},
        {midnight, CONST_TIME_UTC | CONST_TIME_AM_PM, 1634, u"12", u"00", 1632},
        {midnight, CONST_TIME_UTC | CONST_TIME_24_HOUR, 100275, u"0", u"00", 1632},
    };
    for (const Case& c : cases)
    {
        const ISegment s = IParse(ConstTimeFormatClock(c.time, c.flags));
        EXPECT_EQ(s.id, c.id) << c.flags;
        EXPECT_EQ(s.literals.at(7), c.hour) << c.flags;
        EXPECT_EQ(s.literals.at(8), c.minute) << c.flags;
        // Slot 12 holds the morning or afternoon text even when the flags do not ask for it, so it
        // is checked in the 24-hour cases as well.
        EXPECT_EQ(s.nested.at(12), c.amPm) << c.flags;
    }
}

TEST_F(ConstTimeText, DatesDurationsAndUnits)
{
    const ISegment longDate = IParse(ConstTimeFormatLongDate(IFileTime(1577970300)));
    EXPECT_EQ(longDate.id, 1631u);
    EXPECT_EQ(longDate.nested.at(10), 1596u); // Thursday
    EXPECT_EQ(longDate.numbers.at(2), 2u);
    EXPECT_EQ(longDate.nested.at(12), 1606u); // January
    EXPECT_EQ(longDate.numbers.at(4), 2020u);

    // 2020-01-02 00:07 UTC is New Year's Day in EST5.
    const ISegment date = IParse(ConstTimeFormatDate(IFileTime(1577923620), 1));
    EXPECT_EQ(date.id, 1630u);
    EXPECT_EQ(date.numbers, (std::map<unsigned, uint32_t>{{2, 1}, {3, 1}, {4, 2020}}));
    EXPECT_EQ(IParse(ConstTimeFormatDate(IFileTime(1577923620), 0)).id, 61774u);

    struct Duration
    {
        uint32_t seconds;
        uint32_t id;
        std::map<unsigned, std::u16string> literals;
    };
    // The hour slot appears from 3600 seconds on; 3599 is still 59 and 59 in the short text. Hours
    // are padded to two digits but not capped: 363599 is 100 hours, 59 minutes and 59 seconds.
    const Duration durations[] = {
        {59, 31896, {{8, u"00"}, {9, u"59"}}},
        {3599, 31896, {{8, u"59"}, {9, u"59"}}},
        {3600, 31895, {{7, u"01"}, {8, u"00"}, {9, u"00"}}},
        {363599, 31895, {{7, u"100"}, {8, u"59"}, {9, u"59"}}},
    };
    for (const Duration& d : durations)
    {
        const ISegment s = IParse(ConstTimeFormatDuration(d.seconds));
        EXPECT_EQ(s.id, d.id) << d.seconds;
        EXPECT_EQ(s.literals, d.literals) << d.seconds;
    }
    // 7500 seconds are 2 hours (7200) and 5 minutes (300). The counts go to slots 1 and 2, their
    // unit names to slots 10 and 11.
    const ISegment hm = IParse(ConstTimeFormatHoursMinutes(7500));
    EXPECT_EQ(hm.id, 59835u);
    EXPECT_EQ(hm.numbers, (std::map<unsigned, uint32_t>{{1, 2}, {2, 5}}));
    EXPECT_EQ(hm.nested, (std::map<unsigned, uint32_t>{{10, 1638}, {11, 1637}}));

    struct Elapsed
    {
        uint32_t seconds, count, unitId;
    };
    // Elapsed time is told in a single unit and the remainder is dropped: 15 days are two weeks
    // and a day, and come out as 2 of unit 1640. The last case, 31556926 seconds, is about 365.24
    // days and gives 1 of unit 1642.
    for (const Elapsed& e : {Elapsed{59, 59, 1636}, Elapsed{60, 1, 1637}, Elapsed{7200, 2, 1638},
                             Elapsed{86400 * 15, 2, 1640}, Elapsed{31556926, 1, 1642}})
    {
        const ISegment s = IParse(ConstTimeFormatElapsed(e.seconds));
        EXPECT_EQ(s.id, 1635u);
        EXPECT_EQ(s.numbers.at(1), e.count) << e.seconds;
        EXPECT_EQ(s.nested.at(10), e.unitId) << e.seconds;
    }
    EXPECT_EQ(IParse(ConstTimeGetMonthName(12, false)).id, 1617u);
    EXPECT_EQ(IParse(ConstTimeGetMonthName(12, true)).id, 1629u);
}

TEST(ConstTextDeathTest, BadKeysMonthsAndUnitsAssert)
{
    // Key 117 lies below CONST_KEY_FIRST, so the unsigned subtraction wraps to a huge index and
    // one comparison catches both ends. The short-name lookup tests its two bounds separately,
    // hence the different messages. The patterns are regular expressions, so parentheses are
    // escaped.
    EXPECT_DEATH(ConstKeyGetName(117), "key - CONST_KEY_FIRST < arrsize\\(s_keyInfo\\)");
    EXPECT_DEATH(ConstKeyGetName(298), "key - CONST_KEY_FIRST < arrsize\\(s_keyInfo\\)");
    EXPECT_DEATH(ConstKeyGetShortName(127), "key >= CONST_KEY_FIRST");
    EXPECT_DEATH(ConstKeyGetShortName(298), "key < CONST_KEY_TERM");
    EXPECT_DEATH(ConstTimeGetMonthName(0, false), "month");
    EXPECT_DEATH(ConstTimeGetMonthName(13, false), "month < arrsize\\(s_monthStr\\)");
    EXPECT_DEATH(ConstTimeFormatElapsedDesc({7, 1}),
                 "simpleElapsedDesc.timeUnit < arrsize\\(s_unitStrs\\)");
    // The morning or afternoon mark belongs to the 12-hour clock, so asking for it together with
    // 24 hours is a caller error.
    EXPECT_DEATH(ConstTimeFormatClock(0, CONST_TIME_24_HOUR | CONST_TIME_AM_PM),
                 "!showAmPm \\|\\| !use24");
}

TEST(ConstTextEmbedded, VariantFollowsCodePageAndLanguage)
{
    struct Case
    {
        int codePageClass, language;
        unsigned variant;
    };
    // A language gets its own variant only when the code page class suits it; otherwise the result
    // is 0. Class 1 serves languages 2 to 5, so {1, 3} gives 3, while {2, 6} gives 0 although {3,
    // 6} gives 6.
    const Case cases[] = {
        {1, 2, 2}, {1, 3, 3}, {1, 4, 4}, {1, 5, 5}, {1, 1, 0}, {1, 0, 0}, {7, 2, 0}, {7, 10, 10},
        {2, 1, 1}, {3, 6, 6}, {4, 7, 7}, {5, 8, 8}, {6, 9, 9}, {0, 2, 0}, {2, 6, 0}, {1, 10, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstTxtEmbPickVariant(c.codePageClass, c.language), c.variant)
            << c.codePageClass << " " << c.language;
    ScopedEnv lang("LC_ALL", "ko_KR.UTF-8");
    EXPECT_STREQ(ConstTxtEmbGet(71), "&View results")
        << "a Korean user on code page 1252 reads English";
}

TEST(ConstTextObserve, TypeNamesAndMatches)
{
    EXPECT_EQ(ConstObserveGetTypeName(1), 69104u);
    EXPECT_EQ(ConstObserveGetTypeName(2), 2684u);
    EXPECT_EQ(ConstObserveGetTypeName(24), 59963u);
    // Unknown types such as 25, 0 and 103 return TEXTSTRS instead of asserting, so a caller can
    // test for it.
    EXPECT_EQ(ConstObserveGetTypeName(25), TEXTSTRS);
    EXPECT_EQ(ConstObserveGetTypeName(0), TEXTSTRS);
    EXPECT_EQ(ConstObserveGetTypeName(100), 1201u);
    EXPECT_EQ(ConstObserveGetTypeName(102), 1205u);
    EXPECT_EQ(ConstObserveGetTypeName(103), TEXTSTRS);
    // The loop below indexes this array up to CONST_OBSERVE_CATEGORIES, so a new category needs an
    // entry here too.
    const uint32_t categories[10] = {2663, 2664, 2665, 2666, 2667, 2668, 2669, 65454, 69103, 69104};
    for (unsigned c = 0; c < CONST_OBSERVE_CATEGORIES; ++c)
        EXPECT_EQ(ConstObserveGetCategoryName(c), categories[c]);
    EXPECT_EQ(ConstTournamentGetTicketName(0), 59135u);
    EXPECT_EQ(ConstTournamentGetTicketName(1), 75506u);
    EXPECT_EQ(ConstTournamentGetTicketName(31), 81921u);
    // Kinds 5 and 6 share text 73496. The other two match fields, 3 and 11, go to slots 1 and 2
    // whatever the kind.
    const uint32_t kinds[] = {73504, 73499, 73500, 73501, 73497, 73496, 73496};
    for (uint32_t kind = 0; kind < 7; ++kind)
    {
        const ConstObserveMatch match = {kind, 3, 11};
        const ISegment s = IParse(ConstObserveFormatMatch(&match));
        EXPECT_EQ(s.id, kinds[kind]);
        EXPECT_EQ(s.numbers, (std::map<unsigned, uint32_t>{{1, 3}, {2, 11}}));
    }
    // This test has no fixture to recycle the text buffers for it.
    TextRecycleBuffers();
}

// A tournament's format: rounds in slot 1, the round in slot 2; a format beyond 4 words itself
// generically.
TEST(ConstTextTournament, FormatTexts)
{
    // The ids match those of the observed match kinds above. The largest 32-bit value is included
    // to show that the generic text covers the far end of the range and not just 5.
    const struct
    {
        uint32_t format;
        uint32_t text;
    } cases[] = {{0, 73504}, {1, 73499}, {2, 73500}, {3, 73501}, {4, 73497}, {5, 73496}, {0xFFFFFFFF, 73496}};
    for (const auto& c : cases)
    {
        const ISegment s = IParse(ConstTournamentGetFormatText(c.format, 5, 2));
        EXPECT_EQ(s.id, c.text) << c.format;
        EXPECT_EQ(s.numbers, (std::map<unsigned, uint32_t>{{1, 5}, {2, 2}})) << c.format;
    }
    TextRecycleBuffers();
}

} // namespace
