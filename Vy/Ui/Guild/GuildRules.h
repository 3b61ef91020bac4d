// What the guild window decides from the guild client's records, apart from any frame: the
// window's remembered state for the game state's lifetime (GuildContext), how long ago a member
// was on line and the member order of a roster category, the member menu a player gets on a
// member by both ranks, the time left of a guest invitation, and the alliance page's buttons.
//
// The guild client's member record holds the roster fields as: valueA offline minutes (0 none
// given), updateTime the millisecond clock when they arrived, valueB the join date, valueC the
// on-line state (0 off line), memberId the key. An invitation holds valueB minutes since it was
// made (at timeReceived) and valueA its date. Dates are packed: low 16 bits days since
// 1900-01-01, high 16 bits minute of the day.
//
// Interface thread only.
#pragma once

#include "Vy/Guild/GuildCli.h"

#include <vector>

enum : uint32_t
{
    GUILD_RANK_NONE = 0,
    GUILD_RANK_GUEST = 1,
    GUILD_RANK_INVITED = 2,
    GUILD_RANK_MEMBER = 3,
    GUILD_RANK_OFFICER = 4,
    GUILD_RANK_LEADER = 5,
    GUILD_STAGE_TABARD = 20,
    GUILD_STAGE_HALL = 40,
    GUILD_INVITE_KIND_ALLIANCE = 0,
    GUILD_INVITE_KIND_GUEST = 1,
    GUILD_INVITE_KIND_JOIN = 2,
    GUILD_GUEST_LIFETIME_MINUTES = 480,
    GUILD_EMPTY_TEXT = 100298,
};

// ---- The window's remembered state ----

struct GuildContext
{
    uint32_t page;
    uint32_t allianceCollapsed; // bit (1 << category code)
    uint32_t memberCollapsed;   // bit (1 << category code)
};
// The game view calls these with its own create, reset and destroy.
void GuildContextCreate();
void GuildContextReset();
void GuildContextDestroy();
GuildContext* GuildContextGet();
bool GuildContextExists();

// ---- Members ----

uint32_t GuildMemberOfflineSeconds(const GuildCliMember& member, uint32_t nowMs);
bool GuildMemberIsOnline(const GuildCliMember& member);
// Whether a goes after b inside a category: on line first (by name), then known offline times
// by unit and count of the largest whole time unit (by name within the same), then unknown
// times (by name).
bool GuildMemberAfter(const GuildCliMember& a, const GuildCliMember& b, uint32_t nowMs);
uint32_t GuildMemberStatusText(uint32_t status);

struct GuildMenuItem
{
    uint32_t code;  // the transaction type; 19 a private message
    unsigned group; // 0 message, 1 guest, 2 management, 3 own
    bool enabled;
    uint32_t text;
    uint32_t confirm; // 0: none
};
constexpr uint32_t GUILD_MENU_WHISPER = 19;
struct GuildMenuQuery
{
    uint32_t playerRank;
    uint32_t memberRank;
    bool memberOnline;
    bool own;                // the entry is the player's
    bool allianceWithOthers; // the player leads an alliance holding another guild
    unsigned seniorMembers;  // members of rank 3 or above, the leader included
};
// The member menu in order; separators go between items of different groups.
std::vector<GuildMenuItem> GuildMemberMenu(const GuildMenuQuery& q);
// Whether the entry's menu button can be used.
bool GuildMemberEntryEnabled(uint32_t playerRank, uint32_t memberRank, bool memberOnline, bool own);
// The side the entry's tooltip opens to, as the tip's anchor and alignment flags: to the left
// ({3, 12}) when the entry's centre lies right of the screen's middle, else to the right ({5, 10}).
struct GuildTipSide
{
    uint32_t anchor, align;
};
GuildTipSide GuildMemberTipSide(float centreX, float screenWidth);

// ---- Invitations ----

struct GuildTimeLeft
{
    uint32_t text; // 519 hours (rounded up), 520 minutes
    uint32_t value;
};
GuildTimeLeft GuildInviteTimeLeft(uint32_t minutes, uint32_t snapshotMs, uint32_t nowMs);

// ---- Alliance page buttons ----

enum : unsigned
{
    GUILD_ALLIANCE_BTN_REMOVE = 3,
    GUILD_ALLIANCE_BTN_LEAVE = 4,
    GUILD_ALLIANCE_BTN_TRAVEL_ALT = 5,
    GUILD_ALLIANCE_BTN_CANCEL = 6,
    GUILD_ALLIANCE_BTN_TRAVEL = 7,
    GUILD_ALLIANCE_BUTTONS = 8,
};
struct GuildAllianceQuery
{
    bool leader;       // the player leads the alliance
    bool pending;      // a transaction is under way
    uint32_t selected; // guild id, 0 none
    bool own;          // the selection is the player's guild
    uint32_t kind;     // the selection's kind (1 invited, 2 member, 3 leader)
    uint32_t stage;    // the selection's stage
    uint32_t rank;     // the player's rank
    bool altTravel;    // button 5 exists
};
struct GuildAllianceButtons
{
    bool shown[GUILD_ALLIANCE_BUTTONS];
    bool enabled[GUILD_ALLIANCE_BUTTONS];
};
GuildAllianceButtons GuildAllianceButtonStates(const GuildAllianceQuery& q);

// ---- Small helpers ----

// A file time (100 ns since 1601) of a packed date.
uint64_t GuildPackedDateToFileTime(uint32_t packed);
// A copy fit to be a literal text parameter: characters that mean something in a coded string
// become '?'.
template <unsigned N> void GuildLiteral(char16_t (&dst)[N], const char16_t* src)
{
    unsigned at = 0;
    for (; src && src[at] && at + 1 < N; ++at)
        dst[at] = src[at] < 10 ? u'?' : src[at];
    dst[at] = 0;
}
