// The party search's rules: buttons by list and listing, row order by requests, the size,
// district, description and request texts, the language filter, tabs, status line and what
// advertising sends.
#include "Tests/Vy/Ui/Party/PtFakeSearch.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace pttest;

namespace
{
// The rules are free functions, so this fixture builds no frames. Several tests set the fakes'
// shared globals (s_listings, s_ownListing, s_type and others) directly, which is why ISearchReset
// runs before each of them.
class PtSearchRules : public ::testing::Test
{
protected:
    void SetUp() override { ISearchReset(); }
    void TearDown() override
    {
        PtSearchWorldSetForTests(nullptr);
        // The fixture does not derive from PtFixture, so it has to take back the party world
        // itself, along with the search world.
        PtWorldSetForTests(nullptr);
    }
};

// Bits: 1 = 0x001, 2 = 0x002, 0 = 0x004, 3 = 0x008, 5 = 0x010, 6 = 0x020, 7 = 0x040, 8 = 0x080,
// 9 = 0x100.
constexpr uint32_t B0 = 0x004, B1 = 0x001, B2 = 0x002, B3 = 0x008, B5 = 0x010, B6 = 0x020, B7 = 0x040, B8 = 0x080,
                   B9 = 0x100;
// FROM is a request the listing's party made to the own party, TO one the own party made to it;
// both bits can be set at once.
constexpr uint32_t FROM = PT_REQUEST_FROM, TO = PT_REQUEST_TO;
} // namespace

TEST_F(PtSearchRules, ButtonsShownAndEnabledByListAndListing)
{
    struct Case
    {
        const char* what;
        // Filled by position: list, selected id, leader, in party, own listing, same district,
        // requests, too big. Swapping two of the bool fields would still compile and quietly
        // change what the cases mean.
        PtSearchButtonInput in;
        uint32_t show, enable;
    };
    // For a leader looking at another party's listing the requests choose the extra buttons: none
    // gives B5, TO gives B7, FROM gives B0 and B3, both give neither. Being too big disables only
    // B5 or B0, so B7 and B3 still work; another district disables B9. In each case the enabled
    // bits are a subset of the shown ones.
    const Case cases[] = {
        {"hero selected, not in party", {PT_SEARCH_LIST_HEROES, 7, false, false}, B1 | B6, B1},
        {"hero in party", {PT_SEARCH_LIST_HEROES, 7, false, true}, B1 | B6, B6},
        {"no hero", {PT_SEARCH_LIST_HEROES, 0, true, false}, 0, 0},
        {"henchman, leader", {PT_SEARCH_LIST_HENCHMEN, 40, true, false}, B2 | B6, B2},
        {"henchman in party", {PT_SEARCH_LIST_HENCHMEN, 40, true, true}, B2 | B6, B6},
        {"henchman, not leader", {PT_SEARCH_LIST_HENCHMEN, 40, false, false}, 0, 0},
        {"no listing", {PT_SEARCH_LIST_PARTIES, 0, true}, 0, 0},
        {"own listing, leader", {PT_SEARCH_LIST_PARTIES, 3, true, false, true}, B8, 0},
        {"own listing, member", {PT_SEARCH_LIST_PARTIES, 3, false, false, true}, B8, B8},
        {"other, member", {PT_SEARCH_LIST_PARTIES, 4, false, false, false, true}, B8 | B9, B8 | B9},
        {"other district", {PT_SEARCH_LIST_PARTIES, 4, false, false, false, false}, B8 | B9, B8},
        {"leader, no requests", {PT_SEARCH_LIST_PARTIES, 4, true, false, false, true, 0}, B8 | B9 | B5, B8 | B9 | B5},
        {"leader, too big", {PT_SEARCH_LIST_PARTIES, 4, true, false, false, true, 0, true}, B8 | B9 | B5, B8 | B9},
        {"own request pending", {PT_SEARCH_LIST_PARTIES, 4, true, false, false, true, TO, true},
         B8 | B9 | B7, B8 | B9 | B7},
        {"asked by it", {PT_SEARCH_LIST_PARTIES, 4, true, false, false, true, FROM},
         B8 | B9 | B0 | B3, B8 | B9 | B0 | B3},
        {"asked by it, too big", {PT_SEARCH_LIST_PARTIES, 4, true, false, false, true, FROM, true},
         B8 | B9 | B0 | B3, B8 | B9 | B3},
        {"both requests", {PT_SEARCH_LIST_PARTIES, 4, true, false, false, true, FROM | TO}, B8 | B9, B8 | B9},
    };
    for (const Case& c : cases)
    {
        // Seeded with a value no case expects, so an output left unwritten fails even where the
        // expected mask is 0.
        uint32_t show = 0xDEAD, enable = 0xDEAD;
        PtSearchButtonMasks(c.in, &show, &enable);
        EXPECT_EQ(show, c.show) << c.what;
        EXPECT_EQ(enable, c.enable) << c.what;
    }
    EXPECT_EQ(PtSearchButtonBit(PT_SEARCH_BTN_CLOSE), 0u);
}

TEST_F(PtSearchRules, DoubleClickPressesTheFirstEnabledOfTheListsPair)
{
    // The button table never enables B5 and B0 together, so the precedence of join over accept is
    // pinned only here.
    EXPECT_EQ(PtSearchActivationButton(PT_SEARCH_LIST_PARTIES, B5 | B0), PT_SEARCH_BTN_JOIN);
    EXPECT_EQ(PtSearchActivationButton(PT_SEARCH_LIST_PARTIES, B0 | B3), PT_SEARCH_BTN_ACCEPT);
    // Other buttons being enabled does not count: with neither of the list's pair available the
    // answer is -1.
    EXPECT_EQ(PtSearchActivationButton(PT_SEARCH_LIST_PARTIES, B8 | B9), -1);
    EXPECT_EQ(PtSearchActivationButton(PT_SEARCH_LIST_HEROES, B6), PT_SEARCH_BTN_REMOVE);
    EXPECT_EQ(PtSearchActivationButton(PT_SEARCH_LIST_HENCHMEN, B2), PT_SEARCH_BTN_ADD_HENCHMAN);
}

// Rank: both 3, own asked it 2, it asked 1, none 0; then the order key, smallest first; a stable
// sort keeps equal rows in their order.
TEST_F(PtSearchRules, RowsOrderByRequestRankThenOrderKey)
{
    EXPECT_EQ(PtSearchRequestRank(FROM | TO), 3u);
    EXPECT_EQ(PtSearchRequestRank(TO), 2u);
    EXPECT_EQ(PtSearchRequestRank(FROM), 1u);
    EXPECT_EQ(PtSearchRequestRank(0), 0u);
    struct Row
    {
        char name;
        uint32_t requests, key;
    };
    std::vector<Row> rows = {{'a', 0, 5}, {'b', FROM, 9}, {'c', TO, 9}, {'d', FROM | TO, 50},
                             {'e', 0, 1}, {'f', FROM, 2}, {'g', 0, 5}, {'h', TO, 3}};
    // PtSearchRowBefore answers whether the row in its second pair of arguments goes before the
    // one in its first, hence b is passed ahead of a. For h (rank 2, key 3) against c (rank 2, key
    // 9) it gets (2, 9, 2, 3) and says true, so h comes first.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b)
                     { return PtSearchRowBefore(PtSearchRequestRank(b.requests), b.key, PtSearchRequestRank(a.requests), a.key); });
    std::string order;
    for (const Row& r : rows)
        order += r.name;
    // d leads by rank despite its key of 50; a and g tie at rank 0, key 5 and keep their input
    // order.
    EXPECT_EQ(order, "dhcfbeag");
    // Equal rows must compare false both ways, as std::stable_sort needs a strict ordering.
    EXPECT_FALSE(PtSearchRowBefore(1, 4, 1, 4));
}

// Columns 0 (own listing or room left), 3 (exactly full), 6 (over); +1 tooltip, +2 row when the
// second count is not 0.
TEST_F(PtSearchRules, SizeTextTable)
{
    struct Case
    {
        bool own;
        uint32_t ownSize, n, second;
        bool tooltip;
        uint32_t text;
    };
    // With a maximum of 8, 2+3 leaves room, 4+4 is full and 5+4 is over; the own listing stays in
    // the first column even at 7+8. The tooltip flag matters only when the second count is not 0.
    // The 0xFFFFFFFF case needs an unsigned comparison: read as -1 it would count as room left.
    const Case cases[] = {
        {false, 2, 3, 0, false, 52271}, {false, 2, 3, 1, true, 57787},  {false, 2, 3, 1, false, 57788},
        {false, 4, 4, 0, false, 52272}, {false, 4, 4, 2, true, 57789},  {false, 4, 4, 2, false, 57790},
        {false, 5, 4, 0, true, 52273},  {false, 5, 4, 1, true, 57791},  {false, 5, 4, 1, false, 57792},
        {true, 7, 8, 0, false, 52271},  {false, 0, 0xFFFFFFFF, 0, false, 52273},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PtSearchSizeText(c.own, c.ownSize, 8, c.n, c.second, c.tooltip), c.text)
            << c.own << " " << c.ownSize << "+" << c.n << " second " << c.second;
}

TEST_F(PtSearchRules, RowTexts)
{
    // District and language: the same pair shows the same-district text unless it is the own listing.
    EXPECT_EQ(PtSearchDistrictText(false, true, false), 52270u);
    EXPECT_EQ(PtSearchDistrictText(false, true, true), 57762u);
    EXPECT_EQ(PtSearchDistrictText(false, false, false), 52269u);
    // Differs from the 57762 call only in being the own listing, which takes a text of its own
    // even for the same pair.
    EXPECT_EQ(PtSearchDistrictText(true, true, true), 57761u);

    struct Case
    {
        bool own, flag, option, description, tooltip;
        bool shown;
        uint32_t line, part;
    };
    const Case cases[] = {
        {false, false, false, false, false, false, 0, 0},
        {false, true, false, false, false, true, 64056, PT_TEXT_NONE},
        {false, true, true, false, false, true, 64057, PT_TEXT_NONE},
        {true, true, true, false, false, true, 64898, PT_TEXT_NONE},
        {false, false, false, true, false, true, 8, 57736},
        {true, false, false, true, true, true, 8, 57775},
    };
    for (const Case& c : cases)
    {
        uint32_t line = 0, part = 0;
        EXPECT_EQ(PtSearchDescriptionLine(c.own, c.flag, c.option, c.description, c.tooltip, &line, &part), c.shown);
        // When nothing is shown the two outputs carry no meaning, so they are not checked.
        if (c.shown)
        {
            EXPECT_EQ(line, c.line);
            EXPECT_EQ(part, c.part);
        }
    }

    EXPECT_EQ(PtSearchRequestStatusText(FROM | TO), 57772u);
    EXPECT_EQ(PtSearchRequestStatusText(FROM), 57770u);
    EXPECT_EQ(PtSearchRequestStatusText(TO), 57771u);
    EXPECT_EQ(PtSearchRequestStatusText(0), (uint32_t)PT_TEXT_NONE);
    // Icon 0 is a real one, so "no icon" is -1 and must not be tested for as zero.
    EXPECT_EQ(PtSearchRequestIcon(FROM | TO), 2);
    EXPECT_EQ(PtSearchRequestIcon(FROM), 0);
    EXPECT_EQ(PtSearchRequestIcon(TO), 1);
    EXPECT_EQ(PtSearchRequestIcon(0), -1);
}

// Hidden only in territory 2, without requests, without "every language", in another language.
TEST_F(PtSearchRules, LanguageFilter)
{
    // The arguments are territory 2, requests, every language, the listing's language and the
    // district's. This call has everything against the listing; each one after it changes a single
    // argument, and that alone lets the listing through.
    EXPECT_FALSE(PtSearchPassesFilter(true, 0, false, 3, 1));
    EXPECT_TRUE(PtSearchPassesFilter(false, 0, false, 3, 1));
    EXPECT_TRUE(PtSearchPassesFilter(true, FROM, false, 3, 1));
    EXPECT_TRUE(PtSearchPassesFilter(true, TO, false, 3, 1));
    EXPECT_TRUE(PtSearchPassesFilter(true, 0, true, 3, 1));
    EXPECT_TRUE(PtSearchPassesFilter(true, 0, false, 1, 1));

    // The same rule with its inputs taken from the fake worlds: a listing in language 3, a
    // district in language 1.
    s_territory = 2;
    s_districtLanguage = 1;
    s_listings[5] = IListing(5, 0, 0, 3);
    EXPECT_FALSE(PtSearchListingShown(s_listings[5]));
    s_requestFrom.insert(5);
    EXPECT_TRUE(PtSearchListingShown(s_listings[5]));
    // The request goes first, so that the preference alone accounts for the last result.
    s_requestFrom.clear();
    s_prefs.insert(PT_SEARCH_PREF_ALL_LANGUAGES);
    EXPECT_TRUE(PtSearchListingShown(s_listings[5]));
}

TEST_F(PtSearchRules, CategoriesPrefsAndCaptions)
{
    // The preferences do not simply follow the category: 0 to 3 map to 39 to 42, but 4 maps to 38.
    const uint32_t prefs[] = {39, 40, 41, 42, 38};
    for (uint32_t c = 0; c < 5; ++c)
        EXPECT_EQ(PtSearchCategoryPref(c), prefs[c]);
    // A category past 4 stops the program on an assertion. The pattern is matched against the
    // assertion's text, so rewording that expression breaks this line.
    EXPECT_DEATH(PtSearchCategoryPref(5), "prefFlag != PREF_FLAGS");
    EXPECT_EQ(PtSearchCategoryCaption(2, 3), 57885u);
    EXPECT_EQ(PtSearchCategoryCaption(3, 3), 57884u);
}

TEST_F(PtSearchRules, StatusLineByListAndLeadership)
{
    struct Case
    {
        uint32_t list;
        bool leader, own, emptyDescription;
        uint32_t text, args;
    };
    // The args value tells the caller which values the text needs. For a member whose party has a
    // listing, an empty description changes the text but not the args.
    const Case cases[] = {
        {PT_SEARCH_LIST_HEROES, false, false, false, 57769, PT_STATUS_ARGS_NONE},
        {PT_SEARCH_LIST_HENCHMEN, true, false, false, 57766, PT_STATUS_ARGS_NONE},
        {PT_SEARCH_LIST_HENCHMEN, false, false, false, 57767, PT_STATUS_ARGS_PARTY_LEADER},
        {PT_SEARCH_LIST_PARTIES, true, true, false, 52135, PT_STATUS_ARGS_NONE},
        {PT_SEARCH_LIST_PARTIES, false, true, false, 57317, PT_STATUS_ARGS_LISTING},
        {PT_SEARCH_LIST_PARTIES, false, true, true, 57764, PT_STATUS_ARGS_LISTING},
        {PT_SEARCH_LIST_PARTIES, false, false, false, 57318, PT_STATUS_ARGS_PARTY_LEADER},
    };
    for (const Case& c : cases)
    {
        uint32_t args = 99;
        EXPECT_EQ(PtSearchStatusText(c.list, c.leader, c.own, c.emptyDescription, &args), c.text) << c.list;
        EXPECT_EQ(args, c.args) << c.list;
    }
}

TEST_F(PtSearchRules, FirstEnabledTabIsCyclicFromTheStoredOne)
{
    EXPECT_EQ(PtSearchFirstEnabledTab(0, 0b111), 0u);
    EXPECT_EQ(PtSearchFirstEnabledTab(0, 0b110), 1u);
    EXPECT_EQ(PtSearchFirstEnabledTab(1, 0b100), 2u);
    // Tab 2 is disabled, so the search wraps round to 0.
    EXPECT_EQ(PtSearchFirstEnabledTab(2, 0b011), 0u);
    // With no tab enabled the stored one comes back, so the result is not proof that the tab is
    // enabled.
    EXPECT_EQ(PtSearchFirstEnabledTab(2, 0), 2u);
}

// Search is not allowed in maps of type 4, with a party size of 1 or a player maximum of 1.
TEST_F(PtSearchRules, SearchAllowedByTheMapsRow)
{
    EXPECT_TRUE(PtSearchAllowed());
    s_type = 4;
    EXPECT_FALSE(PtSearchAllowed());
    // The previous cause is put back before the next is set, here and below, so each refusal has
    // just one reason.
    s_type = 0, s_partySize = 1;
    EXPECT_FALSE(PtSearchAllowed());
    s_partySize = 8, s_playerMax = 1;
    EXPECT_FALSE(PtSearchAllowed());
}

// With an own listing of the same description only the category is sent (174), and nothing when
// that is the same too; a new description, or no own listing, posts the whole listing (170).
TEST_F(PtSearchRules, AdvertisingSendsTheSmallestChange)
{
    s_listings[3] = IListing(3, 1, 0, 0, 1, u"Farming");
    s_ownListing = 3;
    // Same description and category as listing 3, so this call must send nothing.
    PtSearchAdvertise(u"Farming", 1, 0);
    PtSearchAdvertise(u"Farming", 4, 0);
    PtSearchAdvertise(u"Vanquish", 4, 9);
    // Listing 3 still exists, but without an own listing even its exact description and category
    // are posted whole.
    s_ownListing = 0;
    PtSearchAdvertise(u"Farming", 1, 5);
    // Four calls, three requests: comparing the whole list also proves the first call silent.
    EXPECT_EQ(ITakeRequests(), (std::vector<std::string>{"search-category 4", "advertise 4 'Vanquish' 9",
                                                          "advertise 1 'Farming' 5"}));
}
