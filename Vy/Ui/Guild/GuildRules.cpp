// The guild window's decisions over the guild client's records.
#include "Vy/Ui/Guild/GuildRules.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"

#include <memory>

namespace
{

// Answers the guild window's questions from the records, ranks and clock readings its callers pass
// in. The functions after the context ones keep no state and read no clock, so one nowMs can serve
// a whole sort. GuildMemberAfter builds on GuildMemberIsOnline and GuildMemberOfflineSeconds,
// while the menu and alliance functions need only their query struct. The one shared object is
// this context, which must be created before GuildContextGet and destroyed before another create.
std::unique_ptr<GuildContext> s_context;

// 299 years with 72 leap days make 109207 days of 864000000000 units each.
constexpr uint64_t FILETIME_1900 = 94354848000000000ull; // 1900-01-01 in 100 ns since 1601
constexpr uint64_t FILETIME_PER_MINUTE = 600000000ull;

int INameCompare(const GuildCliMember& a, const GuildCliMember& b)
{
    // One character beyond the name limit leaves room for the terminator of a full-length name.
    char16_t na[GUILD_PLAYER_NAME_CHARS + 1] = {}, nb[GUILD_PLAYER_NAME_CHARS + 1] = {};
    StrCopy(na, a.displayName, GUILD_PLAYER_NAME_CHARS + 1);
    StrCopy(nb, b.displayName, GUILD_PLAYER_NAME_CHARS + 1);
    return StrCmp(na, nb);
}

} // namespace

void GuildContextCreate()
{
    ASSERT_TEXT(!s_context, "!s_context");
    s_context = std::make_unique<GuildContext>();
    *s_context = {};
}

// Clears in place, so pointers from GuildContextGet stay valid, which they do not after
// GuildContextDestroy.
void GuildContextReset()
{
    if (s_context)
        *s_context = {};
}

void GuildContextDestroy()
{
    s_context.reset();
}

GuildContext* GuildContextGet()
{
    ASSERT_TEXT(s_context, "s_context");
    return s_context.get();
}

bool GuildContextExists()
{
    return s_context != nullptr;
}

uint32_t GuildMemberOfflineSeconds(const GuildCliMember& member, uint32_t nowMs)
{
    if (!member.valueA)
        return 0;
    // Unsigned subtraction stays right when the millisecond clock wraps. With valueA 5 and a
    // record 30500 ms old the result is 30 + 300 = 330 seconds.
    return (nowMs - member.updateTime) / 1000 + member.valueA * 60;
}

bool GuildMemberIsOnline(const GuildCliMember& member)
{
    return member.valueC != 0;
}

bool GuildMemberAfter(const GuildCliMember& a, const GuildCliMember& b, uint32_t nowMs)
{
    const bool onA = GuildMemberIsOnline(a), onB = GuildMemberIsOnline(b);
    if (onA != onB)
        return onB;
    if (onA)
        return INameCompare(a, b) > 0;
    // An unknown time would count as 0 seconds and sort as the most recent, so it is put last
    // before times are compared.
    const bool knownA = a.valueA != 0, knownB = b.valueA != 0;
    if (knownA != knownB)
        return knownB;
    if (knownA)
    {
        TimeSplit sa = {}, sb = {};
        TimeSplitSeconds(GuildMemberOfflineSeconds(a, nowMs), &sa);
        TimeSplitSeconds(GuildMemberOfflineSeconds(b, nowMs), &sb);
        // Counts compare only within the same unit, so the unit decides first.
        if (sa.unit != sb.unit)
            return sa.unit > sb.unit;
        if (sa.count != sb.count)
            return sa.count > sb.count;
    }
    return INameCompare(a, b) > 0;
}

uint32_t GuildMemberStatusText(uint32_t status)
{
    // Indexed by status; 2 gives 492, and 4 or more falls back to 493.
    constexpr uint32_t texts[] = {493, 494, 492, 491};
    return status < 4 ? texts[status] : texts[0];
}

std::vector<GuildMenuItem> GuildMemberMenu(const GuildMenuQuery& q)
{
    std::vector<GuildMenuItem> items;
    const uint32_t r = q.playerRank, m = q.memberRank;
    if (q.own)
    {
        if (r == GUILD_RANK_LEADER)
        {
            // The alliance blocks first. seniorMembers includes the leader, so below 2 nobody else
            // of rank 3 or above remains.
            if (q.allianceWithOthers)
                items.push_back({3, 3, false, 1852, 640});
            else if (q.seniorMembers < 2)
                items.push_back({3, 3, true, 567, 640});
            else
                items.push_back({3, 3, false, 641, 640});
        }
        else if (r == GUILD_RANK_MEMBER || r == GUILD_RANK_OFFICER)
            items.push_back({15, 3, true, 564, 614});
        return items;
    }
    if (q.memberOnline)
        items.push_back({GUILD_MENU_WHISPER, 0, true, 443, 0});
    if (m != GUILD_RANK_GUEST && r >= GUILD_RANK_OFFICER)
    {
        if (m == GUILD_RANK_MEMBER)
            items.push_back({16, 2, true, 568, 615});
        if (m == GUILD_RANK_INVITED && m < r)
            items.push_back({11, 2, true, 563, 611});
        // An officer cannot remove another officer. For offline targets, a leader gets 13, 2, 1 on
        // an officer, and an officer gets 16, 13 on a member.
        if ((m == GUILD_RANK_MEMBER || m == GUILD_RANK_OFFICER) && m < r)
            items.push_back({13, 2, true, 562, 613});
        if (r == GUILD_RANK_LEADER && m >= GUILD_RANK_MEMBER)
            items.push_back({2, 2, true, 561, 609});
        if (r == GUILD_RANK_LEADER && m == GUILD_RANK_OFFICER)
            items.push_back({1, 2, true, 560, 608});
    }
    if (m == GUILD_RANK_GUEST && r >= GUILD_RANK_OFFICER)
        items.push_back({18, 1, true, 548, 616});
    return items;
}

bool GuildMemberEntryEnabled(uint32_t playerRank, uint32_t memberRank, bool memberOnline, bool own)
{
    return memberOnline || (playerRank > GUILD_RANK_MEMBER && memberRank < playerRank) || own;
}

GuildTipSide GuildMemberTipSide(float centreX, float screenWidth)
{
    return centreX > screenWidth / 2 ? GuildTipSide{3, 12} : GuildTipSide{5, 10};
}

GuildTimeLeft GuildInviteTimeLeft(uint32_t minutes, uint32_t snapshotMs, uint32_t nowMs)
{
    const uint32_t elapsed = minutes + (nowMs - snapshotMs) / 60000;
    // The comparison keeps the subtraction from wrapping. 400 minutes with a snapshot 150000 ms
    // old make 402, leaving 78, shown as 2 hours.
    const uint32_t left =
        elapsed < GUILD_GUEST_LIFETIME_MINUTES ? GUILD_GUEST_LIFETIME_MINUTES - elapsed : 0;
    if (left >= 60)
        return {519, (left + 59) / 60};
    return {520, left};
}

GuildAllianceButtons GuildAllianceButtonStates(const GuildAllianceQuery& q)
{
    GuildAllianceButtons b = {};
    // A pending transaction or no selection disables every button without hiding any.
    const bool active = !q.pending && q.selected != 0;
    const bool invited = q.kind == 1;
    const bool ownAlt = q.own && q.altTravel;
    b.shown[GUILD_ALLIANCE_BTN_TRAVEL] = !ownAlt;
    b.enabled[GUILD_ALLIANCE_BTN_TRAVEL] =
        active && !ownAlt && q.stage >= GUILD_STAGE_HALL && !invited;
    b.shown[GUILD_ALLIANCE_BTN_REMOVE] = q.leader && !q.own && !invited;
    b.enabled[GUILD_ALLIANCE_BTN_REMOVE] = active && b.shown[GUILD_ALLIANCE_BTN_REMOVE];
    b.shown[GUILD_ALLIANCE_BTN_LEAVE] = q.own && q.rank == GUILD_RANK_LEADER;
    // The alliance's leading guild sees the leave button but cannot press it.
    b.enabled[GUILD_ALLIANCE_BTN_LEAVE] =
        active && b.shown[GUILD_ALLIANCE_BTN_LEAVE] && q.kind != 3;
    b.shown[GUILD_ALLIANCE_BTN_TRAVEL_ALT] = ownAlt;
    b.enabled[GUILD_ALLIANCE_BTN_TRAVEL_ALT] = active && ownAlt;
    b.shown[GUILD_ALLIANCE_BTN_CANCEL] = q.leader && invited;
    b.enabled[GUILD_ALLIANCE_BTN_CANCEL] = active && b.shown[GUILD_ALLIANCE_BTN_CANCEL];
    return b;
}

uint64_t GuildPackedDateToFileTime(uint32_t packed)
{
    const uint64_t days = packed & 0xFFFF, minute = packed >> 16;
    // Packed 0x003C0001 is day 1, minute 60: 1500 minutes after the base, or 1900-01-02 01:00.
    return FILETIME_1900 + (days * 1440 + minute) * FILETIME_PER_MINUTE;
}
