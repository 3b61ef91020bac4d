// The message of the day's list: the file's entries by language and region tokens, the seasonal
// calendar against a given clock (the New-Year split included), the weekly rotations, and an
// unknown token logged with its entry dropped.
#include "Vy/Ui/Account/ActMotd.h"

#include "Base/Os/Exe/OsTime.h"
#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

uint64_t IMotdAt(int year, int month, int day, int hour, int minute = 0)
{
    // The initialiser is positional. The fourth and the last field stay 0, so a time made here
    // falls on the start of its minute.
    const OsTimeDesc desc = {year, month, day, 0, hour, minute, 0};
    return OsTimeFromDesc(&desc);
}

// The list as "header" strings for file entries and "#text id" for the others; the expanded one
// marked with "*".
std::vector<std::string> IMotdList(HProfile profile, uint32_t language, int32_t region, uint64_t now,
                                   uint32_t weekA = 0, uint32_t weekB = 0)
{
    TArray<ActMotdItemRecord> items;
    ActMotdCollect(profile, language, region, now, weekA, weekB, &items);
    std::vector<std::string> out;
    for (unsigned i = 0; i < items.Count(); ++i)
    {
        // A file entry carries its text in the record, while a calendar or rotation entry carries
        // only text ids. The narrowing to char keeps the ASCII names used here readable.
        const ActMotdItemRecord& r = items[i];
        std::string line;
        if (r.headerText == ACT_MOTD_LITERAL)
            for (const char16_t* c = r.header; *c; ++c)
                line += (char)*c;
        else
            line = "#" + std::to_string(r.headerText) + "/" + std::to_string(r.bodyText);
        out.push_back(line + (r.expanded ? "*" : ""));
    }
    return out;
}

// Each entry's header is its own section name, so an expected list names the sections that passed
// the filter. The order of the Entry calls is the order the tests expect.
class ActMotdFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_profile = ProfileCreate();
        Entry(u"Everyone", nullptr, nullptr);
        Entry(u"French", u"LangFrench", nullptr);
        // One matching token of "partial" is enough: this shows for region 1 and for region 2.
        Entry(u"KoreaOrEurope", nullptr, u"LocKorea LocEurope");
        // With both keys set, both must hold. Language 0 with region 1 shows it; language 1 with
        // region 1 does not.
        Entry(u"EnglishInKorea", u"LangEnglish", u"LocKorea");
        // Under "exact" every token must match. The quotes and the tab check that a quoted token
        // and a tab separator are read too.
        Entry(u"QuotedEnglishAmerica", u"\"LangEnglish\"\tLocAmerica", nullptr);
        Entry(u"Klingon", u"LangKlingon", nullptr);
        // This has no conditions, just like Everyone, yet no expected list contains it: the
        // section must not show up as a message.
        Entry(u"ChatFilter", nullptr, nullptr);
    }
    void TearDown() override { HandleClose(m_profile); }

    // A null argument leaves its key out of the section altogether, which differs from writing an
    // empty value.
    void Entry(const char16_t* name, const char16_t* exact, const char16_t* partial)
    {
        if (exact)
            ProfileSetString(m_profile, name, u"exact", exact, 0);
        if (partial)
            ProfileSetString(m_profile, name, u"partial", partial, 0);
        ProfileSetString(m_profile, name, u"header", name, 0);
        ProfileSetString(m_profile, name, u"text", u"body", 0);
    }

    HProfile m_profile;
    // A day in no calendar window and weeks of neither rotation.
    const uint64_t m_quiet = IMotdAt(2026, 2, 20, 12);
};

TEST_F(ActMotdFile, EntriesShowByLanguageAndRegionInFileOrder)
{
    // Language 0 matches LangEnglish and 2 matches LangFrench. Region 0 matches LocAmerica, and so
    // does -1; 1 is Korea and 2 is Europe. Only the first entry shown is expanded.
    const struct
    {
        uint32_t language;
        int32_t region;
        std::vector<std::string> shown;
    } cases[] = {
        {0, 0, {"Everyone*", "QuotedEnglishAmerica"}},
        {0, -1, {"Everyone*", "QuotedEnglishAmerica"}},
        {2, 0, {"Everyone*", "French"}},
        {0, 1, {"Everyone*", "KoreaOrEurope", "EnglishInKorea"}},
        {3, 2, {"Everyone*", "KoreaOrEurope"}},
        {1, 1, {"Everyone*", "KoreaOrEurope"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IMotdList(m_profile, c.language, c.region, m_quiet), c.shown) << c.language << " " << c.region;
}

TEST_F(ActMotdFile, AnUnknownTokenIsLoggedAndDropsOnlyItsEntry)
{
    // The queue has to exist before the list is collected, or the message would not be there to
    // read.
    LogQueue* log = LogQueueCreate(0);
    EXPECT_EQ(IMotdList(m_profile, 0, 0, m_quiet).size(), 2u);
    bool said = false;
    int severity = 0;
    // The loop drains the queue until it returns null; the or keeps an earlier match when other
    // lines follow.
    while (const char16_t* line = LogQueueRead(log, &severity))
        said = said || std::u16string(line).find(u"Unknown flag token 'LangKlingon' in MotD file") != std::u16string::npos;
    LogQueueDestroy(log);
    EXPECT_TRUE(said);
    // A value that none of the later results equals, so a successful parse has to replace it and
    // not add to it.
    uint32_t flags = 7;
    // A valid first token does not save the text: the bare prefix "Lang" is unknown and fails the
    // whole parse.
    EXPECT_FALSE(ActMotdParseFlags(u"LangFrench Lang", &flags));
    EXPECT_TRUE(ActMotdParseFlags(u"  LangFrench\tLocCHN  ", &flags));
    EXPECT_EQ(flags, 0x4u | 0x400000u);
    EXPECT_TRUE(ActMotdParseFlags(u"", &flags));
    EXPECT_EQ(flags, 0u);
}

// Windows hold strictly between their start and end, in the current year; the winter message is
// December's row until the year ends and January's row from its first minute.
TEST(ActMotdCalendar, WindowsOfTheCurrentYear)
{
    // The null profile gives no file entries and weeks 0 add no rotation, so the rows are the
    // calendar's alone. Both ends are exclusive: 1 April 7:00 shows nothing and 7:01 does, 2
    // January 19:59 still shows and 20:00 does not. On 16 April two windows overlap and both are
    // listed.
    const struct
    {
        uint64_t now;
        std::vector<std::string> shown;
    } cases[] = {
        {IMotdAt(2026, 2, 20, 12), {}},
        {IMotdAt(2026, 12, 12, 20, 1), {"#99859/99860*"}},
        {IMotdAt(2026, 12, 31, 23, 59), {"#99859/99860*"}},
        {IMotdAt(2027, 1, 1, 0, 1), {"#99859/99860*"}},
        {IMotdAt(2027, 1, 2, 19, 59), {"#99859/99860*"}},
        {IMotdAt(2027, 1, 2, 20, 0), {}},
        {IMotdAt(2026, 4, 1, 7, 0), {}},
        {IMotdAt(2026, 4, 1, 7, 1), {"#99839/99840*"}},
        {IMotdAt(2026, 4, 16, 12), {"#99841/99842*", "#99843/79553"}},
        {IMotdAt(2026, 10, 20, 12), {"#99855/99856*", "#99853/99854"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IMotdList(HProfile(), 0, 0, c.now), c.shown);
}

TEST(ActMotdWeekly, EachRotationAddsItsWeeksPair)
{
    // A date outside the calendar's windows, so that the pairs below can come only from the week
    // numbers.
    const uint64_t quiet = IMotdAt(2026, 2, 20, 12);
    EXPECT_EQ(IMotdList(HProfile(), 0, 0, quiet, 24, 30),
              (std::vector<std::string>{"#100075/100076*", "#100061/100062"}));
    EXPECT_EQ(IMotdList(HProfile(), 0, 0, quiet, 132, 5), (std::vector<std::string>{"#100083/100084*"}));
    EXPECT_EQ(IMotdList(HProfile(), 0, 0, quiet, 1, 92), (std::vector<std::string>{"#100067/100068*"}));
}

} // namespace
