// The party window of the game view (its child "Party") and the panels it holds: while observing
// the observer party panel; in a game map the own party's roster; elsewhere the formation panel
// (the roster with the invite control, the leader's enter button and the remove and leave
// buttons). The content is chosen once, at creation.
//
// Party window messages: PT_WINDOW_MSG_TARGET (invite or remove the current target: notification
// 10 to the parent with a PtConfirm record), PT_WINDOW_MSG_CONFIRMED (PtConfirm::action carried
// out), PT_WINDOW_MSG_PLACEMENT, PT_WINDOW_MSG_SIZE (out Vec2*: the preferred size), and those the
// window hands to its content: the minion roster (88), a mission chosen in the mission selection
// window (89, the game view's two words), the team to observe (90) and the enter button held
// while the mission selection window is open (91). Notifications to the parent: 7 {veto pointer}
// close request, 10 {PtConfirm*} a question to confirm.
//
// The formation panel's enter button is disabled while an entry request waits for the server's
// answer or while something outside holds it (PT_FORMATION_MSG_BLOCK_ENTER, or the answer to a
// start); entering a chosen mission releases the hold. A mission that asks before a small party
// enters shows its question first; the server's reasons for refusing an entry are shown to the
// leader, and confirming that box asks again. An event chosen in the mission status is entered
// once the party is locked.
//
// The invite control: an invite button at its own size in the top-left corner and a name box
// across the rest at its own height, as high as the higher of the two. A typed name is invited by
// name; without one the proposed target (PT_INVITE_MSG_TARGET {kind, id}) is invited, a player by
// player id, a henchman by agent id; clicks within a second of an accepted one are ignored.
//
// Interface thread only.
#pragma once

#include "Vy/Ui/GameView/GmViewInput.h"

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    PT_WINDOW_MSG_TARGET = 84,
    PT_WINDOW_MSG_CONFIRMED = 85,
    PT_WINDOW_MSG_PLACEMENT = 86, // out uint32_t*: PT_PLACEMENT_*
    PT_WINDOW_MSG_SIZE = 87,
    PT_WINDOW_MSG_MINIONS = 88,        // {flag}: the minion roster under the own party's roster
    PT_WINDOW_MSG_MISSION_CHOSEN = 89, // {mission, argument}: enter that mission
    PT_WINDOW_MSG_OBSERVE_TEAM = GM_VIEW_PARTY_MSG_TEAM, // {const PtObserveRequest*}: show that team
    PT_WINDOW_MSG_BLOCK_ENTER = 91,    // {flag}: the enter button is held while set
    PT_WINDOW_NOTIFY_CLOSE = 7,
    PT_WINDOW_NOTIFY_CONFIRM = 10,
    PT_WINDOW_NOTIFY_STARTED = GM_VIEW_PARTY_NOTIFY_MISSION_CHOICE, // {the start's record} from the formation panel
    PT_WINDOW_NOTIFY_COMPACT_SIZE = 11, // a compact window's size changed
    PT_WINDOW_STYLE_COMPACT = 0x1000,
    PT_WINDOW_CHILD_ROSTER = 0, // in a game map: a scrolling view whose page is the own party's roster
    PT_WINDOW_CHILD_FORMATION = 1,
    PT_WINDOW_CHILD_OBSERVE = 2, // while observing: the observer party panel (PtObserve.h)
    PT_WINDOW_NOTIFY_OBSERVE = GM_VIEW_PARTY_NOTIFY_OWN_WINDOW, // {const PtObserveRequest*}: the selected team in a window of its own
    PT_CONFIRM_INVITE = 1,
    PT_CONFIRM_REMOVE = 2,
    // Where the party window may go (PT_WINDOW_MSG_PLACEMENT).
    PT_PLACEMENT_NONE = 0,
    PT_PLACEMENT_OBSERVER = 1,
    PT_PLACEMENT_FORMATION = 2,
    PT_PLACEMENT_UNAVAILABLE = 3,
    PT_PLACEMENT_JOIN = 4, // the formation panel shows its join panel
};

// A question the window asks its parent to confirm: {question, confirm caption, cancel caption}
// as coded texts and the action {kind, member type, id} to send back as PT_WINDOW_MSG_CONFIRMED.
struct PtConfirm
{
    const uint16_t* question;
    const uint16_t* confirmText;
    const uint16_t* cancelText;
    uint32_t action[3];
};

uintptr_t PtFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The mobile HUD's party window: a compact party window (child 1) along the bottom and above it,
// while it has something to show, the side panel (child 0) with the party-mode buttons or the
// join panel. It passes the party window's messages (84-91) on and the party window's
// notifications up. PtCompactSetWidth gives the height of its party window (0: what that
// measures).
enum : uint32_t
{
    PT_COMPACT_CHILD_SIDE = 0,
    PT_COMPACT_CHILD_PARTY = 1,
    PT_COMPACT_MSG_HEIGHT = 92, // wparam -> float
    PT_SIDE_CHILD_MODE = 0,
    PT_SIDE_CHILD_JOIN = 1,
    PT_SIDE_NOTIFY_CONTENT = 7, // {flag}: the side panel has something to show
};
uintptr_t PtCompactProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtSideProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
void PtCompactSetWidth(unsigned frame, float height);
// The window's title: with the formation panel where the party window is available, the own
// party's member count and the mission's party size (text 52068); else text 1207.
const uint16_t* PtFrameTitle(bool formation);

// The formation panel's children.
enum : uint32_t
{
    PT_FORMATION_CHILD_ENTER = 0,
    PT_FORMATION_CHILD_REMOVE = 1,
    PT_FORMATION_CHILD_LEAVE = 2,
    PT_FORMATION_CHILD_SEARCH = 4, // opens and closes the party search window; while the party is unlocked
    PT_FORMATION_CHILD_JOIN_HEADER = 6, // the join panel's header band, shown with it
    PT_FORMATION_CHILD_JOIN = 5, // the join panel (PtJoin.h), shown while parties invite ours
    PT_FORMATION_CHILD_MODE = 7, // the party-mode panel, while the character may choose the mode
    PT_FORMATION_CHILD_MEMBERS = 8, // the member panel (PtMembersProc)
    PT_FORMATION_CHILD_ANSWER = 10,  // a message box with the server's answer to an entry request
    PT_FORMATION_CHILD_CONFIRM = 11, // a message box asking before a small party enters
    PT_FORMATION_NOTIFY_STARTED = 7, // {the start's record}: the mission's start was answered
    PT_FORMATION_NOTIFY_SIZE = 9,    // the panel's size changed
    PT_FORMATION_MSG_PLACEMENT = 84,   // out uint32_t*: PT_PLACEMENT_FORMATION, _JOIN or _UNAVAILABLE
    PT_FORMATION_NOTIFY_JOIN = 8,      // {height}: the join panel was shown (its height) or hidden (0)
    PT_FORMATION_MSG_TO_ROSTER = 85,   // {message, wparam}, lparam: sent on to the roster
    PT_FORMATION_MSG_LIST_HEIGHT = 86, // out float*: roster and invite control, measured without width
    PT_FORMATION_MSG_ENTER_AT = 87,    // const uint32_t* {mission, argument}
    PT_FORMATION_MSG_BLOCK_ENTER = 88, // {flag}: the enter button disabled while set
};
uintptr_t PtFormationProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The formation panel's member panel: the own party's roster as the page of a scrolling view
// (child PT_MEMBERS_CHILD_VIEW) over the invite control, which proposes the current target and
// shows to the leader of an unlocked party with room for more (never in a compact panel).
enum : uint32_t
{
    PT_MEMBERS_CHILD_VIEW = 0,
    PT_MEMBERS_CHILD_INVITE = 1,
    PT_MEMBERS_MSG_VIEW = 84,          // out uint32_t*: the roster's view
    PT_MEMBERS_NOTIFY_SELECTION = 7,   // {const PartySelection*}: the roster's new selection
    PT_MEMBERS_NOTIFY_CHANGED = 8,     // the roster's lists or the invite control changed
};
uintptr_t PtMembersProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

enum : uint32_t
{
    PT_INVITE_MSG_GET_ENABLED = 84, // lparam -> 32-bit: whether a name can be typed
    PT_INVITE_MSG_SET_ENABLED = 85, // wparam -> {enabled, clear}: clear empties the edit on a change
    PT_INVITE_MSG_TARGET = 86,      // wparam -> {kind, id}: 0 none, 1 agent, 2 player
    PT_INVITE_MSG_REFRESH = 87,
    PT_INVITE_CHILD_BUTTON = 0,
    PT_INVITE_CHILD_EDIT = 1,
    PT_INVITE_KIND_AGENT = 1,
    PT_INVITE_KIND_PLAYER = 2,
    PT_INVITE_NAME_CHARS = 20, // terminator included
    PT_INVITE_THROTTLE_MS = 1000,
};
uintptr_t PtInviteProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
