// The guild window (the game view's "Guild" row): the player's guild with its members by rank,
// its announcement and history, the invitations the player holds and the guild's alliance.
//
// GuildWindowProc owns the transaction manager (GuildTransaction.h) while it is open and shows
// one of three contents, always as child 0: nothing until the guild client has its data, the
// invitations page when the player has no guild, else the navigator: a heading with the guild's
// name and tag, a travel button, a status line and four pages (roster, status, invitations,
// alliance). The page last chosen and the collapsed categories live in GuildContext
// (GuildRules.h) until the game state ends.
//
// Broadcasts: GUILD_UI_MSG_TRAVEL_HALL (wparam the 16-byte guild identifier whose hall is wanted)
// and GUILD_UI_MSG_TRAVEL (no identifier), which the interface state acts on, and the whisper
// request 0x10000092 (wparam the character name).
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Array.h"

constexpr uint32_t GUILD_UI_MSG_TRAVEL_HALL = 0x1000017C;
constexpr uint32_t GUILD_UI_MSG_TRAVEL = 0x1000017E;
constexpr uint32_t GUILD_UI_MSG_WHISPER = 0x10000092;

enum : uint32_t
{
    GUILD_WINDOW_CHILD_CONTENT = 0,
    // Navigator.
    GUILD_NAV_CHILD_TITLE = 0,
    GUILD_NAV_CHILD_STATUS = 1,
    GUILD_NAV_CHILD_TRAVEL = 2,
    GUILD_NAV_CHILD_PAGES = 3,
    GUILD_PAGE_ROSTER = 0,
    GUILD_PAGE_STATUS = 1,
    GUILD_PAGE_INVITES = 2,
    GUILD_PAGE_ALLIANCE = 3,
    GUILD_PAGES = 4,
    // Invitations page.
    GUILD_INCOMING_CHILD_CREATE_TITLE = 0,
    GUILD_INCOMING_CHILD_CREATE = 1,
    GUILD_INCOMING_CHILD_JOIN = 2,
    GUILD_INCOMING_CHILD_GUEST = 3,
    // Status page.
    GUILD_STATUS_CHILD_MOTD = 0,
    GUILD_STATUS_CHILD_HISTORY = 1,
    GUILD_MOTD_CHILD_TITLE = 0,
    GUILD_MOTD_CHILD_AUTHOR = 1,
    GUILD_MOTD_CHILD_EDIT = 2,
    GUILD_MOTD_CHILD_EDIT_BTN = 3,
    GUILD_MOTD_CHILD_CANCEL = 4,
    GUILD_MOTD_CHILD_SUBMIT = 5,
    GUILD_HISTORY_CHILD_TITLE = 0,
    GUILD_HISTORY_CHILD_LIST = 1,
    // Roster.
    GUILD_ROSTER_CHILD_MEMBERS = 0,
    GUILD_ROSTER_CHILD_TABARD = 1,
    GUILD_CATEGORY_CHILD_HEADER = 0,
    GUILD_CATEGORY_CHILD_INVITE = 1,
    GUILD_CATEGORY_CHILD_ENTRIES = 2,
    GUILD_CATEGORY_CHILD_HINT = 3,
    GUILD_MEMBER_CHILD_MENU = 0,
    GUILD_MEMBER_CHILD_NAME = 1,
    GUILD_MEMBER_CHILD_STATE = 2,
    GUILD_MEMBER_CHILD_CONFIRM = 3,
    // Invite edit.
    GUILD_INVITE_CHILD_BUTTON = 0,
    GUILD_INVITE_CHILD_EDIT = 1,
    GUILD_INVITE_CHILD_GOLD = 2,
    GUILD_INVITE_CHILD_BOX = 3,
    GUILD_INVITE_CHILD_CONFIRM = 4,
    // Invitation list.
    GUILD_INVITES_CHILD_HEADER = 0,
    GUILD_INVITES_CHILD_LIST = 1,
    GUILD_INVITES_CHILD_ACCEPT = 2,
    GUILD_INVITES_CHILD_DECLINE = 3,
    GUILD_INVITATION_CHILD_GUILD = 0,
    GUILD_INVITATION_CHILD_INVITER = 1,
    GUILD_INVITATION_CHILD_TIME = 2,
    GUILD_INVITATION_CHILD_SELECT = 3,
    // Alliance page (buttons 3-7 as GuildRules.h names them).
    GUILD_ALLIANCE_CHILD_LIST = 0,
    GUILD_ALLIANCE_CHILD_TABARD = 1,
    GUILD_ALLIANCE_CHILD_INVITES = 2,
    GUILD_ALLIANCE_CHILD_CONFIRM = 8,
    // Alliance entry.
    GUILD_ALLY_CHILD_SELECTION = 0,
    GUILD_ALLY_CHILD_TABARD = 1,
    GUILD_ALLY_CHILD_FACTION = 2,
    GUILD_ALLY_CHILD_TITLE = 3,
    GUILD_ALLY_CHILD_JOIN_DATE = 4,
};

// The member entry's menu button: image 0 of its art (32 x 16 images, two to a row of 64 x 32)
// while the entry's menu can be used, image 2 while it cannot; it measures 32 x 16.
constexpr uint32_t GUILD_MEMBER_MENU_ART = 918702;
uintptr_t GuildMemberMenuButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The member entry's tooltip (GuildMemberTipProc, create parameter -> the member key): one text
// child a line, each coded at a clock value and empty when not shown: 0 the character name
// (text 8); 1 the member name when it differs (559); 2 the join date (553 for guests and
// invitees, 554 otherwise); 3 the third name (555); for members, officers and the leader also 4
// the member's text when there is one and 5 the online state, with the time since online when it
// is known (38395, else 557). False (every line empty) for a member the guild client does not
// know. The tooltip stacks the shown lines with a line of space after the member name, ignores
// the mouse and builds its lines again every 30 seconds and when its member changes.
constexpr unsigned GUILD_MEMBER_TIP_LINES = 6;
bool GuildMemberTipLines(uint32_t memberKey, uint32_t nowMs, TArray<uint16_t> (&lines)[GUILD_MEMBER_TIP_LINES]);
uintptr_t GuildMemberTipProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

uintptr_t GuildWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildNavProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildInviteIncomingProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildStatusProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildRosterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GuildAllianceProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// Create parameter: a pointer to the invite kind (0 guild into the alliance, 1 member, 2 guest).
uintptr_t GuildInviteEditProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// Create parameter: the invitation kind shown (0 alliance, 1 guest, 2 join a guild).
uintptr_t GuildInvitationListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The navigator's status line (text 31242) of the own guild, coded.
const uint16_t* GuildNavStatusText();
