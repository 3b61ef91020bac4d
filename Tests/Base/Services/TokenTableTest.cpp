/*
 * Checks a keyword table that hashes the first m_hashLength units of a text to find its
 * candidates. TokenTableMatch accepts a keyword at the start of the text and moves the cursor past
 * it, while TokenTableFind needs the whole text to be the keyword. Both ignore ASCII case and set
 * the id to -1 when nothing fits.
 */
#include "Base/Services/TokenTable.h"

#include <gtest/gtest.h>

namespace
{

struct MatchResult
{
    int matched;
    int32_t id;
    unsigned advanced;
};

MatchResult Match(const TokenTable& table, const char16_t* text)
{
    const char16_t* cursor = text;
    // The start value 99 is no keyword's id, so a -1 afterwards shows that the call wrote it.
    int32_t id = 99;
    const int matched = TokenTableMatch(&table, &cursor, &id);
    return {matched, id, (unsigned)(cursor - text)};
}

} // namespace

TEST(TokenTable, EarlierKeywordWinsOnASharedPrefix)
{
    const TokenTableEntry shortFirst[] = {{u"b", 1}, {u"bold", 2}};
    TokenTable a;
    TokenTableInit(&a, 2, shortFirst);
    MatchResult r = Match(a, u"BOLD text");
    EXPECT_EQ(r.matched, 1);
    EXPECT_EQ(r.id, 1);
    EXPECT_EQ(r.advanced, 1u);

    const TokenTableEntry longFirst[] = {{u"bold", 2}, {u"b", 1}};
    TokenTable b;
    TokenTableInit(&b, 2, longFirst);
    r = Match(b, u"bold text");
    EXPECT_EQ(r.id, 2);
    EXPECT_EQ(r.advanced, 4u);
    // "bold" comes first but doesn't fit, so the search goes on to "b".
    r = Match(b, u"bx");
    EXPECT_EQ(r.id, 1);
    EXPECT_EQ(r.advanced, 1u);
}

TEST(TokenTable, MatchesAndFindsIgnoringAsciiCaseOnly)
{
    const TokenTableEntry entries[] = {{u"color", 10}, {u"size", 11}, {u"\u00E9t\u00E9", 12}, {u"align", 13}};
    TokenTable table;
    TokenTableInit(&table, 4, entries);
    // The hash length is that of the shortest keyword, here the three units of id 12, so each
    // keyword has enough units to hash.
    EXPECT_EQ(table.m_hashLength, 3u);
    EXPECT_EQ(table.m_slots.Count(), 8u);

    EXPECT_EQ(Match(table, u"SIZE=3").id, 11);
    EXPECT_EQ(Match(table, u"Size=3").advanced, 4u);
    EXPECT_EQ(Match(table, u"\u00E9T\u00E9").id, 12);
    const MatchResult none = Match(table, u"\u00C9T\u00C9");
    EXPECT_EQ(none.matched, 0);
    EXPECT_EQ(none.id, -1);
    EXPECT_EQ(none.advanced, 0u);
    // The three units suffice for the hash, but the full comparison with "size" fails.
    EXPECT_EQ(Match(table, u"siz").matched, 0);

    int32_t id = 99;
    EXPECT_EQ(TokenTableFind(&table, u"ALIGN", &id), 1);
    EXPECT_EQ(id, 13);
    // The text begins with "align", which TokenTableMatch would accept, but the rest makes the
    // whole-text search fail.
    EXPECT_EQ(TokenTableFind(&table, u"aligned", &id), 0);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(TokenTableFind(&table, u"al", &id), 0);
    EXPECT_EQ(TokenTableFind(&table, u"", &id), 0);

    EXPECT_EQ(std::u16string(TokenTableGetText(&table, 12)), u"\u00E9t\u00E9");
    EXPECT_EQ(TokenTableGetText(&table, 14), nullptr);
}

TEST(TokenTable, SizesItsSlotsAtLeastHalfEmpty)
{
    const TokenTableEntry entries[] = {{u"a", 1}, {u"b", 2}, {u"c", 3}, {u"d", 4}, {u"e", 5}};
    for (unsigned count : {1u, 3u, 4u, 5u})
    {
        TokenTable table;
        TokenTableInit(&table, count, entries);
        // The expected size is the smallest power of two that is at least twice the count: 3
        // keywords need 6 and get 8, 5 need 10 and get 16.
        unsigned expected = 1;
        while (expected < 2 * count)
            expected *= 2;
        EXPECT_EQ(table.m_slots.Count(), expected);
        for (unsigned i = 0; i < count; ++i)
        {
            int32_t id;
            EXPECT_EQ(TokenTableFind(&table, entries[i].text, &id), 1);
            EXPECT_EQ(id, entries[i].id);
        }
    }
}

TEST(TokenTableDeathTest, RejectsEmptyTablesAndKeywords)
{
    const TokenTableEntry empty[] = {{u"", 1}};
    TokenTable table;
    EXPECT_DEATH(TokenTableInit(&table, 0, empty), "count");
    // An empty keyword would make the shortest length 0 and leave nothing to hash.
    EXPECT_DEATH(TokenTableInit(&table, 1, empty), "m_hashLength");
}
