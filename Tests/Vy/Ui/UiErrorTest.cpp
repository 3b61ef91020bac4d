// Error texts: the text chosen for a table of (context, code, detail) records, suspensions by
// length and kind, and territory names.
#include "Vy/Ui/UiError.h"

#include <gtest/gtest.h>

namespace
{

// The lookup tries the context's own texts first, then the generic ones, and ends at text 1272.
// Code 22 shows this: context 16 has its own text 1270, while the unknown context 77 gets 1272.
TEST(UiErrorGetTextId, ChoosesByContextCodeAndDetail)
{
    struct Case
    {
        const char* what;
        uint32_t context;
        UiErrorRecord record;
        // The shown code is the plain code, except in the store contexts, where a detail is
        // appended as four digits: 175 with 1001 gives 175 * 10000 + 1001 = 1751001. This holds
        // even when the detail has no text of its own, as with 1050.
        uint32_t text, param, shown;
    };
    const Case cases[] = {
        {"generic, common text", 22, {3, 0, 0, 0, 0}, 1262, 0, 3},
        {"generic with its parameter text", 22, {128, 0, 0, 0, 0}, 81872, 81862, 128},
        {"unknown code", 209, {9999, 0, 0, 0, 0}, 1272, 0, 9999},
        {"unknown context: generic only", 77, {22, 0, 0, 0, 0}, 1272, 0, 22},
        {"login, account name", 14, {21, 0, 0, 0, 0}, 1277, 0, 21},
        {"login, territory", 14, {8, 0, 0, 0, 0}, 1295, 0, 8},
        {"login, falls back to generic", 14, {5, 0, 0, 0, 0}, 1258, 0, 5},
        {"character name taken", 16, {22, 0, 0, 0, 0}, 1270, 0, 22},
        {"context 29 code 19 by its flag", 29, {19, 0, 0, 0, 1}, 1290, 0, 19},
        {"context 29 code 19 without", 29, {19, 0, 0, 0, 0}, 1289, 0, 19},
        {"203 only: code 232", 203, {232, 0, 0, 0, 0}, 88054, 0, 232},
        {"37 lacks 203's code 232", 37, {232, 0, 0, 0, 0}, 1272, 0, 232},
        {"store detail, first of a run", 55, {175, 1001, 0, 0, 0}, 39379, 0, 1751001},
        {"store detail, inside a run", 59, {179, 1015, 0, 0, 0}, 39394, 0, 1791015},
        {"store detail, last row", 55, {175, 1346, 0, 0, 0}, 81472, 0, 1751346},
        {"store detail not in the table", 55, {175, 1050, 0, 0, 0}, 1272, 0, 1751050},
        {"store code of its own", 59, {174, 0, 0, 0, 0}, 41252, 0, 174},
        {"store detail outside the store contexts", 22, {175, 1001, 0, 0, 0}, 1272, 0, 175},
    };
    for (const Case& c : cases)
    {
        const UiErrorText t = UiErrorGetTextId(c.context, c.record);
        EXPECT_EQ(t.textId, c.text) << c.what;
        EXPECT_EQ(t.paramTextId, c.param) << c.what;
        EXPECT_EQ(t.shownCode, c.shown) << c.what;
    }
}

// Minutes are rounded up to hours before the limit is checked: 61 become 2 hours, and 8759 * 60 +
// 1 become 8760, which counts as permanent and so carries no hours. Zero minutes select a text
// without a length. Kinds 7 and 99 show that the kind picks a different text on either side of the
// limit.
TEST(UiErrorGetTextId, SuspensionsByLengthAndKind)
{
    struct Case
    {
        uint32_t minutes, kind, text, hours, param;
    };
    const Case cases[] = {
        {0, 5, 1271, 0, 0},
        {1, 5, 1318, 1, 0},       // at least an hour
        {61, 1, 1319, 2, 0},      // hours round up
        {8759 * 60, 7, 1316, 8759, 0},
        {8759 * 60 + 1, 7, 1307, 0, 0}, // beyond 8759 hours: permanent
        {8760 * 60, 99, 1310, 0, 0},
        {600, 99, 1323, 10, 0},
        {600, 25, 79423, 10, 81877},
    };
    for (const Case& c : cases)
    {
        // Code 45 in the login context reads the length from the record's third field and the kind
        // from its fourth.
        const UiErrorText t = UiErrorGetTextId(14, {45, 0, c.minutes, c.kind, 0});
        EXPECT_EQ(t.textId, c.text) << c.minutes << " min, kind " << c.kind;
        EXPECT_EQ(t.paramNumber, c.hours) << c.minutes << " min, kind " << c.kind;
        EXPECT_EQ(t.paramTextId, c.param) << c.minutes << " min, kind " << c.kind;
    }
}

TEST(UiGetTerritoryTextId, NamesEachTerritory)
{
    // The ids are signed, as -2 has a name of its own. 5 and 6 share one text, and values outside
    // the known range on either side, 7 and -3, get the same fallback 100298.
    const std::pair<int32_t, uint32_t> cases[] = {{0, 2576}, {1, 2580}, {2, 2578}, {3, 2581}, {4, 2579},
                                                  {5, 2577}, {6, 2577}, {-2, 2575}, {7, 100298}, {-3, 100298}};
    for (const auto& [territory, text] : cases)
        EXPECT_EQ(UiGetTerritoryTextId(territory), text) << territory;
}

} // namespace
