// The friends window and its rename dialog.
//
// GmFriendsWindowProc (the game view's "Friends" row): the player's friend table in five groups
// (0 friends on line, 1 friends off line, 2 ignored, 3 and 4 the two client-kept categories), the
// player's own on-line status, add boxes for friends and ignored players and an action menu on
// every entry (whisper, make friend, remove, ignore, rename). Everything it shows is the friend
// client's (Vy/Friend); it reads records, calls the client's operations and follows its interface
// messages. While 100 friends or 20 ignored players are listed the matching add box is disabled
// and hidden. At most one friends window exists.
//
// GmFriendRenameDlgProc: a friend's new name, checked character by character as it is typed
// (the chat check for the territory and the chat filter at level 1), sent through FriendRename;
// it closes on the server's success and shows the server's error otherwise.
//
// Interface thread only. A second friends window and a rename dialog without its record are
// assertions.
#pragma once

#include "Engine/Frame/Frame.h"

struct FriendEntry;

constexpr unsigned FRIENDS_GROUPS = 5;
constexpr unsigned FRIENDS_LIMIT_FRIENDS = 100;
constexpr unsigned FRIENDS_LIMIT_IGNORED = 20;
constexpr uint32_t FRIENDS_OPEN_GROUPS_ALL = 0x1F;

// Broadcast by the whisper action, wparam the character name.
constexpr uint32_t UI_MSG_WHISPER_REQUEST = 0x10000092;
// The game view's game events: wparam -> GmGameEvent.
constexpr uint32_t FRAME_MSG_GAME_EVENT = 79;
constexpr uint32_t GM_GAME_EVENT_PLAY_ALLOWED = 43;
struct GmGameEvent
{
    uint32_t event;
    uint32_t data0;
};

enum : uint32_t
{
    // Window children.
    FRIENDS_CHILD_CONTENT = 0,
    FRIENDS_CHILD_REAUTH = 1,
    // Content: the view, whose page lists the status row (1) and the groups (2-6).
    FRIENDS_CONTENT_CHILD_VIEW = 0,
    FRIENDS_ITEM_STATUS_ROW = 1,
    FRIENDS_ITEM_GROUP_FIRST = 2,
    // Status row children.
    FRIENDS_STATUS_CHILD_NAME = 0,
    FRIENDS_STATUS_CHILD_LABEL = 1,
    FRIENDS_STATUS_CHILD_LIST = 2,
    // Group: child 0 its list, whose items are these.
    FRIENDS_GROUP_CHILD_LIST = 0,
    FRIENDS_GROUP_ITEM_ADD_FRIEND = 1,
    FRIENDS_GROUP_ITEM_ADD_IGNORE = 2,
    FRIENDS_GROUP_ITEM_ENTRIES = 3,
    FRIENDS_GROUP_ITEM_HEADER = 4,
    FRIENDS_GROUP_CHILD_RENAME = 5,
    // Entry children.
    FRIENDS_ENTRY_CHILD_ACTION = 0,
    FRIENDS_ENTRY_CHILD_NAME = 1,
    FRIENDS_ENTRY_CHILD_STATUS = 2,
    // Group messages.
    FRIENDS_GROUP_MSG_ADD = 84,         // wparam -> FriendEntry
    FRIENDS_GROUP_MSG_ENABLE_ADD = 85,  // wparam enabled
    FRIENDS_GROUP_MSG_REMOVE = 86,      // wparam friend id
    FRIENDS_GROUP_MSG_RESET_ADD = 87,   // wparam also clear the text
};

// Entry actions (the action menu's numbering).
enum : unsigned
{
    FRIENDS_ACTION_WHISPER = 0,
    FRIENDS_ACTION_MAKE_FRIEND = 1,
    FRIENDS_ACTION_REMOVE = 2,
    FRIENDS_ACTION_IGNORE = 3,
    FRIENDS_ACTION_REMOVE_IGNORED = 4,
    FRIENDS_ACTION_RENAME = 5,
};

// A record's group: 0-4, or FRIENDS_GROUPS when it is not listed.
unsigned GmFriendsGroupOf(const FriendEntry& record);
// The group flags: actions (bits 0-5), add-friend box (0x40), add-to-ignore box (0x80).
uint32_t GmFriendsGroupFlags(unsigned group);
// The open-groups word (bit g: group g expanded); lives for the process.
uint32_t GmFriendsGetOpenGroups();
void GmFriendsResetForTests();

uintptr_t GmFriendsWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmFriendsContentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmFriendsStatusRowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmFriendsGroupProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmFriendsEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
int GmFriendsEntryCompare(unsigned frameA, unsigned frameB);

// ---- Rename dialog ------------------------------------------------------------------------------

enum : uint32_t
{
    RENAME_CHILD_CONFIRM = 0,
    RENAME_CHILD_CANCEL = 1,
    RENAME_CHILD_CURRENT_CAPTION = 2,
    RENAME_CHILD_CURRENT = 3,
    RENAME_CHILD_NEW_CAPTION = 4,
    RENAME_CHILD_NEW = 5,
    RENAME_CHILD_WARNING = 6,
};
constexpr uint32_t RENAME_WARNING_COLOR = 0xFFFC423B;

uintptr_t GmFriendRenameDlgProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- What the windows ask of the game ---------------------------------------------------------

struct GmWindowsWorld
{
    bool (*loggedIn)();
    const char16_t* (*playerName)(); // may be null
    int (*territory)();
};
const GmWindowsWorld& GmWindowsWorldGet();
void GmWindowsWorldSetForTests(const GmWindowsWorld* world); // null: the real one
