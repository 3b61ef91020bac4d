// The windows' own words: each online status has one name wherever a window shows it.
#include "Tools/Content/Content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

// Statuses 0-3: the friends window's texts, the guild roster's and character selection's status
// list's, by the ids each window takes for them.
TEST(ContentWindowText, EachOnlineStatusHasOneNameInEveryWindow)
{
    const uint32_t friends[4] = {99417, 99418, 99419, 99420};
    const uint32_t guild[4] = {493, 494, 492, 491};
    const uint32_t selection[4] = {71970, 71971, 71969, 71968};
    for (unsigned status = 0; status < 4; ++status)
    {
        SCOPED_TRACE(status);
        const char16_t* name = ContentWindowText(friends[status]);
        ASSERT_NE(name, nullptr);
        ASSERT_NE(ContentWindowText(guild[status]), nullptr);
        ASSERT_NE(ContentWindowText(selection[status]), nullptr);
        EXPECT_EQ(std::u16string(ContentWindowText(guild[status])), name);
        EXPECT_EQ(std::u16string(ContentWindowText(selection[status])), name);
    }
    for (uint32_t sort : {33901u, 33903u, 34767u, 36213u})
        EXPECT_NE(ContentWindowText(sort), nullptr) << sort;
}

// Titles the panels fill in: each keeps the placeholders its panel fills (the pet panel's number
// in the party window and the pet's name; the hero panel's number, name and professions), and the
// pet panel's stand-in for an unknown pet is a text of its own. The trade window's texts keep the
// partner's name (the first literal), an offer's item count (the first number) and the lists it
// builds (the coded texts after the name): without them a line names no one.
TEST(ContentWindowText, PanelTitlesKeepThePlaceholdersTheirPanelsFill)
{
    const struct
    {
        uint32_t id;
        std::vector<std::u16string> placeholders;
    } titles[] = {
        {63271, {u"%num1%", u"%str1%"}},
        {99434, {u"%num1%", u"%str1%", u"%str2%"}},
        {1099, {u"%str1%"}},
        {1103, {u"%str1%"}},
        {1104, {u"%str1%"}},
        {1108, {u"%str1%"}},
        {1100, {u"%str1%", u"%str2%"}},
        {1101, {u"%str1%", u"%str2%"}},
        {1105, {u"%str1%", u"%num1%"}},
        {73528, {u"%str1%", u"%num1%"}},
        {1110, {u"%str1%"}},
        {77619, {u"%str1%"}},
        {1221, {u"%num1%"}}, // an inviting party's member count in the join panel
    };
    for (const auto& t : titles)
    {
        const char16_t* text = ContentWindowText(t.id);
        ASSERT_NE(text, nullptr) << t.id;
        for (const std::u16string& p : t.placeholders)
            EXPECT_NE(std::u16string(text).find(p), std::u16string::npos) << t.id;
    }
    ASSERT_NE(ContentWindowText(704), nullptr);
    EXPECT_EQ(std::u16string(ContentWindowText(704)).find(u'%'), std::u16string::npos);
}


// The captions of buttons a player presses with another player: the HUD's trade button and the
// join panel's accept and decline (made-up words there once hid what each button did).
TEST(ContentWindowText, ButtonsBetweenPlayersSayWhatTheyDo)
{
    const struct
    {
        uint32_t id;
        const char16_t* caption;
    } buttons[] = {{1094, u"Trade"}, {1219, u"Accept"}, {1220, u"Decline"}};
    for (const auto& b : buttons)
    {
        const char16_t* text = ContentWindowText(b.id);
        ASSERT_NE(text, nullptr) << b.id;
        EXPECT_EQ(std::u16string(text), b.caption) << b.id;
    }
}

// The forms the item client composes names and amounts of gold with keep the base name, the count,
// the affixes and the amounts (random words there replaced every item's name and the gold in a
// trade's chat line), and the colour forms wrap the name in one colour of the item colours.
TEST(ContentWindowText, ItemNameAndGoldFormsKeepTheirPlaceholders)
{
    const struct
    {
        uint32_t id;
        std::vector<std::u16string> placeholders;
    } forms[] = {
        {2352, {u"%str1%", u"%str2%"}},
        {2353, {u"%str1%", u"%str2%", u"%str3%"}},
        {2354, {u"%str1%", u"%str2%", u"%str3%"}},
        {2355, {u"%str1%", u"%str2%"}},
        {2356, {u"%str1%", u"%str2%"}},
        {2357, {u"%num1%", u"%str1%"}},
        {2358, {u"%num1%", u"%str1%", u"%str2%"}},
        {2359, {u"%num1%", u"%str1%", u"%str2%", u"%str3%"}},
        {2360, {u"%num1%", u"%str1%", u"%str2%", u"%str3%"}},
        {2361, {u"%num1%", u"%str1%", u"%str2%"}},
        {2362, {u"%num1%", u"%str1%", u"%str2%"}},
        {2498, {u"%num1%"}},
        {2499, {u"%num1%"}},
        {2500, {u"%num1%", u"%num2%"}},
        {2501, {u"%num1%", u"%num2%"}},
    };
    for (const auto& f : forms)
    {
        const char16_t* text = ContentWindowText(f.id);
        ASSERT_NE(text, nullptr) << f.id;
        for (const std::u16string& p : f.placeholders)
            EXPECT_NE(std::u16string(text).find(p), std::u16string::npos) << f.id;
    }
    const std::u16string colours[] = {u"@ItemBasic", u"@ItemCommon", u"@ItemDull", u"@ItemRare", u"@ItemUncommon",
                                      u"@ItemUnique", u"@ItemUniquePvp", u"@ItemCustom"};
    for (const uint32_t id : {2363u, 2364u, 2365u, 2366u, 2367u, 2368u, 2370u, 2371u, 65820u, 71727u})
    {
        const char16_t* text = ContentWindowText(id);
        ASSERT_NE(text, nullptr) << id;
        const std::u16string t = text;
        EXPECT_EQ(t.rfind(u"<c=", 0), 0u) << id;
        EXPECT_NE(t.find(u">%str1%</c>"), std::u16string::npos) << id;
        EXPECT_TRUE(std::any_of(std::begin(colours), std::end(colours), [&](const std::u16string& c)
                                { return t.compare(3, c.size() + 1, c + u">") == 0; }))
            << id;
    }
}
