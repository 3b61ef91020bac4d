// The guild window's decisions: member order, the member menu by both ranks, a guest
// invitation's time left, the alliance page's buttons and the remembered window state.
#include "Vy/Ui/Guild/GuildRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t NOW = 50000000;

GuildCliMember IMember(const char16_t* name, uint32_t status, uint32_t offlineMinutes,
                       uint32_t rank = 3)
{
    GuildCliMember m;
    memset(&m, 0, sizeof(m));
    for (unsigned i = 0; name[i] && i < GUILD_PLAYER_NAME_CHARS; ++i)
        m.displayName[i] = m.name[i] = name[i];
    m.valueC = status;
    m.valueA = offlineMinutes;
    m.updateTime = NOW;
    m.rank = rank;
    return m;
}

std::string IName(const GuildCliMember& m)
{
    std::string out;
    for (unsigned i = 0; i < GUILD_PLAYER_NAME_CHARS && m.displayName[i]; ++i)
        out += (char)m.displayName[i];
    return out;
}

std::vector<uint32_t> ICodes(const std::vector<GuildMenuItem>& items)
{
    std::vector<uint32_t> out;
    for (const GuildMenuItem& item : items)
        out.push_back(item.code);
    return out;
}

} // namespace

TEST(GuildRules, MemberOrderOnlineThenTimeUnitAndCountThenName)
{
    std::vector<GuildCliMember> members = {
        IMember(u"Zed", 0, 0),       // off line, no time given: last
        IMember(u"Kit", 0, 5 * 60),  // five hours
        IMember(u"Bea", 0, 47 * 60), // one day (47 hours)
        IMember(u"Ada", 0, 25 * 60), // one day (25 hours): same unit and count as Bea
        IMember(u"Ivo", 0, 3 * 60),  // three hours
        IMember(u"Rye", 2, 0),       // on line
        IMember(u"Abe", 0, 0),       // off line, no time given
        IMember(u"Lea", 1, 900),     // on line: the minutes do not count
    };
    std::stable_sort(members.begin(), members.end(),
                     [](const GuildCliMember& a, const GuildCliMember& b)
                     { return GuildMemberAfter(b, a, NOW); });
    std::vector<std::string> names;
    for (const GuildCliMember& m : members)
        names.push_back(IName(m));
    EXPECT_EQ(names,
              (std::vector<std::string>{"Lea", "Rye", "Ivo", "Kit", "Ada", "Bea", "Abe", "Zed"}));

    // The snapshot ages with the clock: 59 minutes plus two minutes since is an hour, 57 plus two
    // still minutes.
    GuildCliMember a = IMember(u"Ana", 0, 59), b = IMember(u"Bob", 0, 57);
    EXPECT_EQ(GuildMemberOfflineSeconds(a, NOW + 120000), 59u * 60 + 120);
    EXPECT_TRUE(GuildMemberAfter(a, b, NOW + 120000)); // an hour after 59 minutes
    EXPECT_FALSE(GuildMemberAfter(b, a, NOW + 120000));
    EXPECT_EQ(GuildMemberOfflineSeconds(IMember(u"X", 0, 0), NOW + 999999), 0u);
}

TEST(GuildRules, MemberMenuByBothRanks)
{
    struct Row
    {
        uint32_t player, member;
        bool online, own;
        std::vector<uint32_t> codes;
    };
    const std::vector<Row> rows = {
        {4, 4, false, false, {}},
        {4, 4, true, false, {19}},
        {4, 3, false, false, {16, 13}},
        {5, 4, false, false, {13, 2, 1}},
        {5, 3, true, false, {19, 16, 13, 2}},
        {5, 2, false, false, {11}},
        {4, 1, true, false, {19, 18}},
        {3, 1, false, false, {}},
        {3, 3, true, false, {19}},
        {4, 5, false, false, {}},
        {4, 4, true, true, {15}},
        {3, 3, true, true, {15}},
        {1, 1, true, true, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ICodes(GuildMemberMenu({row.player, row.member, row.online, row.own, false, 1})),
                  row.codes)
            << row.player << " on " << row.member;

    // The leader's own item: alone, with others of rank 3 or above, at the head of an alliance.
    const auto own = [](bool alliance, unsigned senior) {
        return GuildMemberMenu({5, 5, true, true, alliance, senior});
    };
    ASSERT_EQ(own(false, 1).size(), 1u);
    EXPECT_TRUE(own(false, 1)[0].enabled);
    EXPECT_EQ(own(false, 1)[0].text, 567u);
    EXPECT_FALSE(own(false, 2)[0].enabled);
    EXPECT_EQ(own(false, 2)[0].text, 641u);
    EXPECT_FALSE(own(true, 1)[0].enabled);
    EXPECT_EQ(own(true, 1)[0].text, 1852u);

    // The menu button: on line, a lower rank for an officer, or the own entry.
    EXPECT_FALSE(GuildMemberEntryEnabled(3, 1, false, false));
    EXPECT_TRUE(GuildMemberEntryEnabled(4, 1, false, false));
    EXPECT_TRUE(GuildMemberEntryEnabled(3, 1, true, false));
    EXPECT_FALSE(GuildMemberEntryEnabled(4, 4, false, false));
    EXPECT_TRUE(GuildMemberEntryEnabled(3, 3, false, true));

    // The tooltip opens to the left only right of the screen's middle.
    const struct
    {
        float centre;
        uint32_t anchor, align;
    } sides[] = {{100, 5, 10}, {640, 5, 10}, {640.5f, 3, 12}, {1200, 3, 12}};
    for (const auto& row : sides)
    {
        const GuildTipSide side = GuildMemberTipSide(row.centre, 1280);
        EXPECT_EQ(side.anchor, row.anchor) << row.centre;
        EXPECT_EQ(side.align, row.align) << row.centre;
    }
}

TEST(GuildRules, GuestInvitationTimeLeft)
{
    struct Row
    {
        uint32_t minutes, sinceMs;
        uint32_t text, value;
    };
    const Row rows[] = {
        {390, 0, 519, 2},     {420, 0, 519, 1},           {450, 0, 520, 30}, {479, 0, 520, 1},
        {480, 0, 520, 0},     {900, 0, 520, 0},           {421, 0, 520, 59}, {0, 0, 519, 8},
        {400, 59999, 519, 2}, {400, 60000 * 21, 520, 59},
    };
    for (const Row& row : rows)
    {
        const GuildTimeLeft left = GuildInviteTimeLeft(row.minutes, 1000, 1000 + row.sinceMs);
        EXPECT_EQ(left.text, row.text) << row.minutes << " + " << row.sinceMs;
        EXPECT_EQ(left.value, row.value) << row.minutes << " + " << row.sinceMs;
    }
}

TEST(GuildRules, AllianceButtons)
{
    // {leader, pending, selected, own, kind, stage, rank, altTravel}
    struct Row
    {
        GuildAllianceQuery q;
        const char* shown;   // buttons 3-7
        const char* enabled; // buttons 3-7
    };
    const Row rows[] = {
        // The own guild, its leader, a member guild of another's alliance: leave and travel.
        {{false, false, 4, true, 2, 40, 5, false}, "01001", "01001"},
        // With the alternative travel: button 5 instead of 7.
        {{false, false, 4, true, 2, 40, 5, true}, "01100", "01100"},
        // The alliance's leader on its own guild: leave shown but not usable.
        {{true, false, 4, true, 3, 40, 5, false}, "01001", "00001"},
        // The alliance's leader on an invited guild: cancel, no remove, no travel.
        {{true, false, 9, false, 1, 40, 5, false}, "00011", "00010"},
        // On a member guild without a hall.
        {{true, false, 9, false, 2, 39, 5, false}, "10001", "10000"},
        // A transaction under way, or nothing selected: nothing usable.
        {{true, true, 9, false, 2, 40, 5, false}, "10001", "00000"},
        {{true, false, 0, false, 0, 0, 5, false}, "10001", "00000"},
        // An officer on the own guild.
        {{false, false, 4, true, 2, 40, 4, false}, "00001", "00001"},
    };
    for (const Row& row : rows)
    {
        const GuildAllianceButtons b = GuildAllianceButtonStates(row.q);
        std::string shown, enabled;
        for (unsigned code = 3; code <= 7; ++code)
        {
            shown += b.shown[code] ? '1' : '0';
            enabled += b.enabled[code] ? '1' : '0';
        }
        EXPECT_EQ(shown, row.shown) << "selected " << row.q.selected << " kind " << row.q.kind;
        EXPECT_EQ(enabled, row.enabled) << "selected " << row.q.selected << " kind " << row.q.kind;
    }
}

TEST(GuildRules, ContextLivesWithTheGameState)
{
    GuildContextCreate();
    GuildContextGet()->page = 3;
    GuildContextGet()->memberCollapsed = 1u << 4;
    // A window closed and opened again reads the same record.
    EXPECT_EQ(GuildContextGet()->page, 3u);
    EXPECT_EQ(GuildContextGet()->memberCollapsed, 16u);
    GuildContextReset();
    EXPECT_EQ(GuildContextGet()->page, 0u);
    EXPECT_EQ(GuildContextGet()->memberCollapsed, 0u);
    GuildContextGet()->allianceCollapsed = 2;
    GuildContextDestroy();
    EXPECT_FALSE(GuildContextExists());
    GuildContextCreate();
    EXPECT_EQ(GuildContextGet()->allianceCollapsed, 0u);
    GuildContextDestroy();
}

TEST(GuildRules, PackedDates)
{
    // 1900-01-01 00:00 and 2026-12-15 13:05 (46369 days later).
    EXPECT_EQ(GuildPackedDateToFileTime(0), 94354848000000000ull);
    EXPECT_EQ(GuildPackedDateToFileTime(46369u | (785u << 16)),
              94354848000000000ull + (46369ull * 1440 + 785) * 600000000ull);
}
