// The party roster: the members of one party (players with their heroes, henchmen, pets and other
// team agents) and, in outposts, the pending invitations, with one selection. Its create parameter
// is the party id (0 = the own party); it follows the party client's composition messages for that
// party only and reports to its parent:
//   7 {1} when its first counted entry (player, henchman, invitation) arrives, 7 {0} when the last
//     one leaves; 8 {PartySelection*} whenever the selection changes.
// Messages: PT_ROSTER_MSG_PARTY (out uint32_t*), PT_ROSTER_MSG_SELECTION (out PartySelection*),
// PT_ROSTER_MSG_DIRTY (out uint32_t*: 1 once after any change of its lists), FRAME_MSG_ENABLE,
// PT_ROSTER_MSG_MINIONS {flag} (the own party's minion roster below the lists, in game maps).
// Interface thread only. Counter underflow and a selection naming a missing entry assert.
#pragma once

template <class T>
class TArray;

#include "Engine/Frame/Frame.h"
#include "Vy/Ui/Party/PtUtil.h"

enum : uint32_t
{
    PT_ROSTER_MSG_PARTY = 84,
    PT_ROSTER_MSG_SELECTION = 85,
    PT_ROSTER_MSG_DIRTY = 86,
    PT_ROSTER_MSG_MINIONS = 87,
    PT_ROSTER_NOTIFY_COUNT = 7,
    PT_ROSTER_NOTIFY_SELECTION = 8,
    PT_ROSTER_STYLE_INCOMING_ONLY = 0x8000,
    PT_ROSTER_STYLE_TEAM_HEADER = 0x10000,
    PT_ROSTER_STYLE_TEAM_HEADER_DIM = 0x4000,
    PT_ROSTER_STYLE_COMPACT = 0x1000,
    PT_ROSTER_ENTRY_STYLE_MASK = 0x7FFF,
};

// Roster children.
enum : uint32_t
{
    PT_ROSTER_LIST_PLAYERS = 0,
    PT_ROSTER_LIST_HENCHMEN = 1,
    PT_ROSTER_LIST_INVITES_IN = 2,
    PT_ROSTER_LIST_PETS = 3,
    PT_ROSTER_LIST_AGENTS = 4,
    PT_ROSTER_LIST_INVITES_OUT = 5,
    PT_ROSTER_HEADER_AGENTS = 7,
    PT_ROSTER_HEADER_PETS = 8,
    PT_ROSTER_TEAM_HEADER = 9,
    PT_ROSTER_MINIONS = 10, // the minion roster, on message PT_ROSTER_MSG_MINIONS {1}
};

uintptr_t PtRosterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The entries (items of the roster's lists). Each reports a click as notification 8 with a
// PartySelection* and takes message 84 {PartySelection*} as the roster's selection feedback.
enum : uint32_t
{
    PT_ENTRY_MSG_SELECTION = 84,
    PT_ENTRY_MSG_INDEX = 86, // hero entry: its place under its owner
    PT_ENTRY_NOTIFY_CHANGED = 7,
    PT_ENTRY_NOTIFY_SELECT = 8,
    PT_PLAYER_MAX_HEROES = 7,
    PT_PLAYER_CHILD_BAR = 0,
    PT_PLAYER_CHILD_READY = 1,  // the local player's own entry in an outpost: a drop menu of the ready state
    PT_READY_ENTRY_READY = 1,
    PT_READY_ENTRY_NOT_READY = 2,
    PT_PLAYER_CHILD_ASSIST = 2, // beside the entry while the player has called a target
    PT_PLAYER_CHILD_PICKER = 3, // the local player's own entry in an outpost, while the pool has heroes
    PT_HERO_CHILD_COMMANDER = 1, // hero and team-agent entries of the local player's heroes and pets
    PT_PLAYER_CHILD_HERO0 = 4, // + hero agent id
    PT_PARTY_ENTRY_CHILD_LABEL = 0, // an invitation entry's name (its leader's)
    PT_PARTY_ENTRY_CHILD_COUNT = 2, // and its member count, from two members
};
// Create parameter of the player, hero, henchman and team-agent entries: a pointer to the add
// message {party, record} as the party client broadcasts it.
uintptr_t PtPlayerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtHeroProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The hero picker of the local player's own entry: child 0 a drop-down list of the heroes to add.
uintptr_t PtHeroPickerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtHenchmanProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtTeamAgentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// Create parameter: the party id; style 0x8000 marks an invitation to ours.
uintptr_t PtPartyEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// An invitation entry's tooltip: each player of the party (professions with level, name), right
// after each player its heroes, then the henchmen, separated; into *out, which it returns.
const uint16_t* PtPartyTipText(TArray<uint16_t>* out, uint32_t party);

// The agent bar of every entry: a toggle showing the member's name, selected while its entry is,
// over the member's health bar (an agent status frame; a click on it selects the agent in the
// world). Messages 85 (the player is absent), 86 {player id} (present), 87 {selected};
// notification 7 {new selected flag} on a click. Create parameter: the agent id (0 for a player's
// bar).
enum : uint32_t
{
    PT_BAR_CHILD_NAME = 0,
    PT_BAR_CHILD_HEALTH = 1,
    PT_BAR_MSG_ABSENT = 85,
    PT_BAR_MSG_PLAYER = 86,
    PT_BAR_MSG_SELECTED = 87,
    PT_BAR_NOTIFY_CLICK = 7,
};
uintptr_t PtAgentBarProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
