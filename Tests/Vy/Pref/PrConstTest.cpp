/*
 * Compares the preference tables with literal rows, reaching them through the row getters, the id
 * lookups and the walks over one location. Row numbers and ids are two separate numberings: a
 * getter takes a row, while a lookup takes an id and writes back its row, so flag id 1 is row 44.
 * The only state changed here is the mapping source, which the mapping test clears again before it
 * ends.
 */
#include "Tests/Support/TestSupport.h"
#include "Vy/Pref/PrConst.h"

#include <set>
#include <string>

namespace
{

// A null name becomes an empty string, since building a std::u16string from a null pointer is
// undefined. A row without a name then fails its comparison and does not crash the test.
std::u16string Name(const char16_t* name)
{
    return name ? name : u"";
}

// A row without a clamp procedure returns the value unchanged, as row 3 does with 99999. The row
// must be below PREF_VALUES, because the getter asserts on anything higher.
uint32_t Clamp(unsigned pref, uint32_t value)
{
    const PrefValueInfo* info = PrConstGetValueInfo(pref);
    return info->clampProc ? info->clampProc(pref, value) : value;
}

TEST(PrConstClamp, ValueRowsKeepTheirRanges)
{
    struct Case
    {
        unsigned pref;
        uint32_t value;
        uint32_t expected;
    };
    // Values are unsigned words even where a row means a signed number: 4294967295 is -1, which
    // row 41 keeps and row 27 turns into 0. A value out of range does not move to the nearest
    // bound: 120 in row 36 gives 50, not 100.
    const Case cases[] = {
        {14, 500, 640},            // ScreenSizeX at least 640
        {14, 4000, 4000},          //
        {15, 479, 480},            // ScreenSizeY at least 480
        {36, 120, 50},             // CameraFov 50 to 100: anything outside becomes the minimum
        {36, 49, 50},              //
        {36, 100, 100},            //
        {27, 4294967295u, 0},      // VolMusic: unsigned, so -1 is above the maximum
        {27, 100, 100},            //
        {41, 3, 2},                // MobileUiScale -1 to 2, else 2
        {41, 4294967295u, 4294967295u},
        {41, 0, 0},                //
        {10, 17, 17},              // Language 17 stays although above 10
        {10, 7, 0},                // 7 is not a text language
        {10, 3, 3},                //
        {11, 7, 7},                // LanguageAudio: 7 has audio
        {11, 2, 2},                //
        {1, 123456, 123456},       // ChatState: shared procedure, no range
        {3, 99999, 99999},         // no procedure at all
        {32, 19, 20},              // WindowSizeX at least 20
        {30, 0x80000000u, 0},      // WindowPosX 0 to 2147483647
        {8, 229377, 0},            // FullscreenGamma
        {40, 3, 0},                // ClockMode 0 to 2
    };
    for (const Case& c : cases)
        EXPECT_EQ(Clamp(c.pref, c.value), c.expected) << "pref " << c.pref << " value " << c.value;
}

TEST(PrConstLookup, RowsById)
{
    // Starts at something other than PREF_FLAGS, so the check after the failed lookup proves that
    // a miss writes the row count.
    unsigned pref = 1;
    PrefFlagInfo flag{};
    EXPECT_EQ(PrConstFindFlag(0, &pref, &flag), 0); // flag ids start at 1
    EXPECT_EQ(pref, (unsigned)PREF_FLAGS);
    ASSERT_EQ(PrConstFindFlag(1, &pref, &flag), 1);
    EXPECT_EQ(pref, 44u);
    EXPECT_EQ(Name(flag.name), u"PostProcess");
    EXPECT_EQ(flag.location, (unsigned)PREF_LOCATION_LOCAL);
    ASSERT_EQ(PrConstFindFlag(116, &pref, &flag), 1);
    EXPECT_EQ(pref, 107u);
    EXPECT_EQ(Name(flag.name), u"HideAccountName");

    PrefWindowInfo window{};
    ASSERT_EQ(PrConstFindWindow(94, &pref, &window), 1);
    EXPECT_EQ(pref, 96u);
    EXPECT_EQ(window.location, (unsigned)PREF_LOCATION_CHAR);
    EXPECT_EQ(window.flags, 0u);
    ASSERT_EQ(PrConstFindWindow(27, &pref, &window), 1);
    EXPECT_EQ(pref, 53u);
    EXPECT_EQ(window.flags, (unsigned)PREF_WINDOW_OPEN);
    EXPECT_EQ(PrConstFindWindow(107, &pref, &window), 0);
    EXPECT_EQ(pref, (unsigned)PREF_WINDOWS);

    PrefValueInfo value{};
    ASSERT_EQ(PrConstFindValue(43, &pref, &value), 1);
    EXPECT_EQ(Name(value.name), u"LastLoginMethod");
    EXPECT_NE(value.getMappingProc, nullptr);
    EXPECT_EQ(value.clampProc, nullptr);
}

TEST(PrConstLookup, IdsAreUniqueWithinAKindAndLocationsWalkEveryRowOnce)
{
    // Ids need to be unique only within one kind: 27 is both a value id and a window id. A
    // repeated id makes insert return false, and the message gives the row.
    auto unique = [](auto get, unsigned rows)
    {
        std::set<unsigned> ids;
        for (unsigned pref = 0; pref < rows; ++pref)
            EXPECT_TRUE(ids.insert(get(pref)->id).second) << pref;
    };
    unique(PrConstGetEnumInfo, PREF_ENUMS);
    unique(PrConstGetFlagInfo, PREF_FLAGS);
    unique(PrConstGetStringInfo, PREF_STRINGS);
    unique(PrConstGetValueInfo, PREF_VALUES);
    unique(PrConstGetWindowInfo, PREF_WINDOWS);

    // The storage's walk: every row is met exactly once, under its own location.
    auto walk = [](auto next, auto get, unsigned rows)
    {
        unsigned seen = 0;
        for (unsigned location = 0; location < PREF_LOCATION_COUNT; ++location)
        {
            std::remove_cvref_t<decltype(*get(0))> info{};
            // The walk looks from pref onwards and stores the row it found there. The increment
            // steps past that row; without it the same row would be found again.
            for (unsigned pref = 0; next(location, &pref, &info); ++pref)
            {
                EXPECT_EQ(info.location, location);
                EXPECT_EQ(info.id, get(pref)->id);
                ++seen;
            }
        }
        // A row that is skipped, or whose location is not below PREF_LOCATION_COUNT, leaves the
        // sum short of the table size.
        EXPECT_EQ(seen, rows);
    };
    walk(PrConstNextEnum, PrConstGetEnumInfo, PREF_ENUMS);
    walk(PrConstNextFlag, PrConstGetFlagInfo, PREF_FLAGS);
    walk(PrConstNextString, PrConstGetStringInfo, PREF_STRINGS);
    walk(PrConstNextValue, PrConstGetValueInfo, PREF_VALUES);
    walk(PrConstNextWindow, PrConstGetWindowInfo, PREF_WINDOWS);

    // The one local window and the one character window.
    unsigned pref = 0;
    PrefWindowInfo window{};
    ASSERT_EQ(PrConstNextWindow(PREF_LOCATION_LOCAL, &pref, &window), 1);
    EXPECT_EQ(pref, 73u);
    EXPECT_EQ(window.id, 66u);
    ++pref;
    EXPECT_EQ(PrConstNextWindow(PREF_LOCATION_LOCAL, &pref, &window), 0);
}

TEST(PrConstLookup, EnumerationsAndStrings)
{
    const PrefEnumInfo* uiScale = PrConstGetEnumInfo(6);
    EXPECT_EQ(Name(uiScale->name), u"UiScale");
    // Fatal on a mismatch, because values[5] below would otherwise read past a shorter list. Index
    // and value differ: index 0 holds -1 and index 5 holds 4.
    ASSERT_EQ(uiScale->valueCount, 6u);
    EXPECT_EQ(uiScale->values[0], 0xFFFFFFFFu);
    EXPECT_EQ(uiScale->values[5], 4u);
    EXPECT_EQ(Name(PrConstGetStringInfo(1)->name), u"SlotOrder");
    EXPECT_EQ(PrConstGetStringInfo(1)->location, (unsigned)PREF_LOCATION_ACCT);
    EXPECT_EQ(PrConstGetStringInfo(0)->flags & PREF_STRING_CASE, 0u);
    EXPECT_EQ(PrConstGetStringInfo(2)->flags & PREF_STRING_CASE, (unsigned)PREF_STRING_CASE);
}

TEST(PrConstLookup, MappingsComeFromTheInterface)
{
    const PrefValueInfo* info = PrConstGetValueInfo(44);
    // Both outputs start with junk, so the checks prove that the procedure writes null and 0 when
    // no source is set. The pointer is only compared, never read.
    const PrefMapping* table = reinterpret_cast<const PrefMapping*>(1);
    unsigned count = 9;
    info->getMappingProc(44, &table, &count);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(count, 0u);
    // Static because the source is a lambda without captures, which can't reach an ordinary local
    // array.
    static const PrefMapping scenes[] = {{3, 30}, {4, 40}};
    PrConstSetMappingSource([](unsigned pref, const PrefMapping** t, unsigned* n)
                            {
                                if (pref == 44)
                                    *t = scenes, *n = 2;
                            });
    info->getMappingProc(44, &table, &count);
    EXPECT_EQ(table, scenes);
    EXPECT_EQ(count, 2u);
    // The source outlives this test, so it is removed here.
    PrConstSetMappingSource(nullptr);
}

TEST(PrConstLookup, PrefNumbersOutOfRangeAreAssertions)
{
    // The row count is the smallest number out of range. The expected texts spell out the asserted
    // conditions, so renaming a table means changing them here too.
    EXPECT_ASSERT(PrConstGetEnumInfo(PREF_ENUMS), "pref < arrsize(s_enumInfo)");
    EXPECT_ASSERT(PrConstGetFlagInfo(PREF_FLAGS), "pref < arrsize(s_flagInfo)");
    EXPECT_ASSERT(PrConstGetStringInfo(PREF_STRINGS), "pref < arrsize(s_stringInfo)");
    EXPECT_ASSERT(PrConstGetValueInfo(PREF_VALUES), "pref < arrsize(s_valueInfo)");
    EXPECT_ASSERT(PrConstGetWindowInfo(PREF_WINDOWS), "pref < arrsize(s_windowInfo)");
}

} // namespace
