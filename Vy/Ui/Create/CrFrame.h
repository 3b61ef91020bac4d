// Character creation: the full-screen frame in which the player builds a new character in six
// steps (chapter, profession, sex, appearance, body and colours, name), asks the game server to
// create it (game message 139: the name, the appearance word and the mode), then asks the
// authentication server to play it and hands the created record to the Game frame.
//
// The Game frame creates it as its child 3 with CrCreateParam while the game server hosts the
// creation scene; the pregame frame (its child 5) draws that scene and takes the panels' scene
// requests. The frame owns the creation context (CrContext.h) and builds one panel per step
// from a fixed table of 16 children; a state shows its own panels and hides the others, which
// keep their state.
//
// Notifications to the parent: 8 the player cancelled; 7 leave creation (a play refusal, or the
// play error box closed); 9 the character exists and may be played, wparam -> CrCreatedRecord.
// The Game frame asks UI_MSG_CHAR_CREATE_QUERY_CANCELLED and ..._PLAY_PENDING (wparam ->
// uint32_t, set to 1 when true) while it runs.
//
// Server data is survived: a created record whose summary runs past 64 bytes is logged and shown
// as a failed creation (the controls come back), an unknown profession is ignored. Cancelling
// the wait for the play answer cancels the play request, as the login's wait does, and leaves
// creation like a refusal.
//
// The "SlotOrder" preference gets the new character's slot byte (slot + 1) at the position its
// name sorts to among the existing characters (case-sensitive; an equal name goes after).
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vy/Ui/UiGame.h"

#include <string>
#include <vector>

constexpr unsigned CR_NAME_CHARS = 20;
constexpr unsigned CR_SUMMARY_MAX = 64;
constexpr uint32_t CR_CLICK_SOUND = 175328;

enum : uint32_t
{
    UI_MSG_CHAR_CREATED = 0x10000096,        // wparam -> MissionCharCreated
    UI_MSG_CHAR_CREATE_FAILED = 0x10000097,  // wparam -> {error code}
    UI_MSG_CHAR_PLAY_REQUESTED = 0x10000050, // wparam -> {0, 0}
    UI_MSG_CHAR_CREATE_QUERY_CANCELLED = 0x1000016c,
    UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING = 0x1000016d,
    UI_MSG_AGENT_PROFESSION = 0x1000004e,    // wparam -> {agent, primary, secondary}
    UI_MSG_ITEM_REFRESH = 0x100000f7,        // wparam -> {item}
    UI_MSG_ITEM_ADDED = 0x100000f8,
    UI_MSG_ITEM_REMOVED = 0x100000f9,
    UI_MSG_ITEM_SLOT_UNCHANGED = 0x100000fb,
};

// Children of the creation frame (the step table's codes) and its dialogs.
enum : uint32_t
{
    CR_CHILD_APPEARANCE = 0,
    CR_CHILD_BODY_SCALE = 1,
    CR_CHILD_CAMERA_HELP = 2,
    CR_CHILD_CHAPTER = 3,
    CR_CHILD_DOLL = 4,
    CR_CHILD_ITEM_COLOR = 5,
    CR_CHILD_MODES = 6,
    CR_CHILD_NAME = 7,
    CR_CHILD_PROFESSION = 8,
    CR_CHILD_SEX = 9,
    CR_CHILD_STATE = 10,
    CR_CHILD_STATE_CANCEL = 11,
    CR_CHILD_STATE_CREATE = 12,
    CR_CHILD_STATE_NEXT = 13,
    CR_CHILD_STATE_PREV = 14,
    CR_CHILD_STATE_TITLE = 15,
    CR_CHILDREN = 16,
    CR_CHILD_WAIT = 17,
    CR_CHILD_NAME_ERROR = 18,
    CR_CHILD_PLAY_ERROR = 19,
};

enum : uint32_t
{
    CR_NOTIFY_LEAVE = 7,
    CR_NOTIFY_CANCELLED = 8,
    CR_NOTIFY_CREATED = 9,
};

// The Game frame's create parameter, and the server's created record as the frame keeps and
// passes it on.
using CrCreateParam = UiCreateParam;
using CrCreatedRecord = UiCreatedRecord;

// What the frame asks of the servers; tests put recorders in its place (null: the client's own).
struct NetCharacter;
struct CrFrameNet
{
    int (*getCharacter)(unsigned index, NetCharacter* out); // 0 past the last
    void (*play)(const char16_t* name);
    void (*cancelPlay)();
    void (*sendCreate)(const char16_t* name, uint32_t appearance, uint32_t mode); // game message 139
    const char16_t* (*getString)(unsigned pref);                                  // string preferences
    void (*setString)(unsigned pref, const char16_t* text);
};
void CrFrameSetNet(const CrFrameNet* net);

// Game message 139 on the game connection: the name (20 units), the pair {appearance, 0} and the
// mode. The frame's own sender.
void CrSendCreateRequest(const char16_t* name, uint32_t appearance, uint32_t mode);

uintptr_t CharCreateProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The new "SlotOrder" string: the old one with the byte slot + 1 inserted where the new name
// sorts among the existing names (given in the characters' index order).
std::u16string CrSlotOrderInsert(const std::u16string& old, const std::vector<std::u16string>& names,
                                 const char16_t* newName, uint32_t slot);
