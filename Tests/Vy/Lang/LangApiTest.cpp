/*
 * Checks the language menu's order, the text ids and audio support of each language id, and the
 * assertion on a bad menu index. The menu tests run LangStartup before reading the menu, while the
 * audio checks change only LC_ALL between calls, so that lookup has to follow the current locale.
 */
#include "Vy/Lang/LangApi.h"

#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

std::vector<uint32_t> IMenu()
{
    std::vector<uint32_t> menu;
    for (unsigned i = 0; i < LangGetEnumCount(); ++i)
        menu.push_back(LangEnumGetLanguage(i));
    return menu;
}

TEST(LangApi, MenuStartsWithTheUsersLanguage)
{
    struct Case
    {
        const char* locale;
        std::vector<uint32_t> menu;
    };
    // The user's language moves to the front and the rest keep ascending order: Japanese (8) gives
    // 8, 0 to 7, 9, 10, 17. "C" gives the same menu as English.
    const Case cases[] = {
        {"ja_JP.UTF-8", {8, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 17}},
        {"en_US.UTF-8", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}},
        {"C", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}},
        {"ru_RU.UTF-8", {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 17}},
        {"fr_FR.UTF-8", {2, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 17}},
        {"ko_KR.UTF-8", {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}},
    };
    for (const Case& c : cases)
    {
        ScopedEnv locale("LC_ALL", c.locale);
        LangStartup();
        EXPECT_EQ(IMenu(), c.menu) << c.locale;
    }
    EXPECT_EQ(LangGetEnumCount(), LANG_MENU_COUNT);
}

TEST(LangApi, NamesAndAudio)
{
    // Ids 11 to 16, absent from the menu, share the fallback text 100298, which out-of-range ids
    // also get.
    const uint32_t names[18] = {2563,  2564,  2565,   2566,   2567,   2568,   2569,   2570,   57795,
                                44179, 58781, 100298, 100298, 100298, 100298, 100298, 100298, 2572};
    const uint32_t alt[18] = {57796, 57797, 57798,  57799,  57800,  57801,  57802,  57803,  57804,
                              57805, 58782, 100298, 100298, 100298, 100298, 100298, 100298, 57806};
    for (uint32_t language = 0; language < 18; ++language)
    {
        EXPECT_EQ(LangGetNameTextId(language), names[language]) << language;
        EXPECT_EQ(LangGetAltNameTextId(language), alt[language]) << language;
        EXPECT_EQ(LangIsAudioLanguage(language), language <= 5 || language == 7) << language;
    }
    EXPECT_EQ(LangGetNameTextId(18), 100298u);
    EXPECT_EQ(LangGetNameTextId(0xFFFFFFFF), 100298u);

    {
        ScopedEnv locale("LC_ALL", "fr_FR.UTF-8"); // French: 2, with audio
        // Language 9 has no audio, so the user's own language is taken.
        EXPECT_EQ(LangGetAudioLanguage(9), 2u);
        EXPECT_EQ(LangGetAudioLanguage(3), 3u);
    }
    {
        ScopedEnv locale("LC_ALL", "pl_PL.UTF-8"); // Polish: 9, without audio
        // Here the user's language lacks audio too, which leaves 0.
        EXPECT_EQ(LangGetAudioLanguage(9), 0u);
        EXPECT_EQ(LangGetAudioLanguage(7), 7u);
    }
}

TEST(LangApiDeathTest, MenuIndexOutOfRangeAsserts)
{
    LangStartup();
    // The menu has 12 entries, so 12 is the first invalid index.
    EXPECT_DEATH(LangEnumGetLanguage(12), "index < arrsize\\(s_langEnumLUT\\)");
}

} // namespace
