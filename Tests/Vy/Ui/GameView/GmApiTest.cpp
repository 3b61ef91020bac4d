#include "Vy/Ui/GameView/GmApi.h"

#include "Vy/Pref/PrConst.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(GmApi, TextDisplaySecondsGrowsWithTheText)
{
    EXPECT_FLOAT_EQ(GmApiTextDisplaySeconds(u""), 1.0f);
    const std::u16string forty(40, u'x');
    EXPECT_FLOAT_EQ(GmApiTextDisplaySeconds(forty.c_str()), 4.0f);
}

TEST(GmApi, ItemCategoryTextByTypeAndFlags)
{
    struct Case
    {
        uint32_t type, flags, expected;
    };
    const Case cases[] = {
        {2, 0, GM_TEXT_NONE},  {2, 0x100000, 8636},       {2, 0x10000, 8624},    {2, 0x110000, 8624},
        {0, 0, 8629},          {19, 0x100000, 8629},      {13, 0x10000, 53717},  {36, 0x100000, 39540},
        {12, 0x10000, GM_TEXT_NONE}, {12, 0x110000, 39659}, {24, 0x100000, 39661}, {9, 0x110000, GM_TEXT_NONE},
        {9, 0x4000000, 39906}, {2, 0x4010000, 39906},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmApiItemCategoryText(c.type, c.flags), c.expected) << c.type << " " << c.flags;
}

TEST(GmApi, PreferenceMappingsPairTheShownAndStoredValues)
{
    const PrefMapping* table = nullptr;
    unsigned count = 99;
    GmApiGetPrefValueMapping(17, &table, &count);
    ASSERT_EQ(count, 8u);
    EXPECT_EQ(table[3].clientValue, 7u);
    EXPECT_EQ(table[3].storedValue, 3u);
    EXPECT_EQ(table[7].clientValue, 6u);
    GmApiGetPrefValueMapping(0, &table, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(table[0].clientValue, 1u); // the default shows 1 and is stored as 0
    EXPECT_EQ(table[0].storedValue, 0u);
    GmApiGetPrefValueMapping(43, &table, &count);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(count, 0u);
}

} // namespace
