// The pregame frame: the screen between start and the world. The Game frame creates it as its
// child 5 and keeps it while the player logs in, chooses, creates, deletes or renames a
// character. It owns one active child at a time (login 0, character selection 1, the
// character-kind choice 2), the character slots with their models, the backdrop scene named by
// "PregameScene" and the pregame camera; it forwards its children's notifications to the Game
// frame and answers the messages 84 to 97 with which the Game frame and character creation drive
// it.
//
// The child screens come from their own modules through UiPregameSetScreens, registered once at
// start; a screen not registered is a bare frame.
//
// A rename reply whose old name no slot holds is logged and ignored. Slot indices the screens
// send are the screens' own contract (assertions).
//
// Interface thread only; one pregame frame at a time.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vy/Ui/UiPregameScene.h"

enum : uint32_t
{
    UI_PREGAME_CHILD_LOGIN = 0,
    UI_PREGAME_CHILD_SELECT = 1,
    UI_PREGAME_CHILD_CHOICE = 2,
    UI_PREGAME_CHILD_STATUS = 3, // "DnStat", the network indicator
};

enum : uint32_t
{
    UI_PREGAME_STATE_LOGIN = 1,
    UI_PREGAME_STATE_CHAR_SELECT = 2,
    UI_PREGAME_STATE_CHAR_CREATE = 3,
    UI_PREGAME_STATE_NONE = 5,
};

// Messages to the pregame frame.
enum : uint32_t
{
    UI_PREGAME_MSG_CREATE_CANCEL = 84,
    UI_PREGAME_MSG_CREATE_BEGIN = 85,
    UI_PREGAME_MSG_CREATE_GET_HEIGHT = 86,      // lparam -> float
    UI_PREGAME_MSG_CREATE_GET_SCREEN_SPAN = 87, // lparam -> float[2]
    UI_PREGAME_MSG_CREATE_SET_APPEARANCE = 88,  // wparam: the appearance word
    UI_PREGAME_MSG_CREATE_SET_CHANNEL = 89,     // wparam -> {item id or 0, equip slot}
    UI_PREGAME_MSG_CREATE_SHOW = 90,            // wparam: show
    UI_PREGAME_MSG_GET_CREATION_SLOT = 91,      // lparam -> uint32_t
    UI_PREGAME_MSG_GET_STATE = 92,              // lparam -> uint32_t
    UI_PREGAME_MSG_LOGIN_FORWARD = 93,          // wparam -> three words
    UI_PREGAME_MSG_LOGIN_DONE = 94,
    UI_PREGAME_MSG_SET_CAMERA_MODE = 95,        // wparam: the mode
    UI_PREGAME_MSG_SELECT_FORWARD = 96,
    UI_PREGAME_MSG_SHOW = 97,                   // wparam: show
};

// Notifications of the selection screen (child 1).
enum : uint32_t
{
    UI_CH_SELECT_NOTIFY_EDIT_ACCOUNT = 7,
    UI_CH_SELECT_NOTIFY_ADD_SLOT = 8,   // wparam -> UiPregameAddSlot
    UI_CH_SELECT_NOTIFY_CREATE = 9,     // wparam: slot index
    UI_CH_SELECT_NOTIFY_CLEAR = 10,
    UI_CH_SELECT_NOTIFY_DELETED = 11,   // wparam -> the name
    UI_CH_SELECT_NOTIFY_LOG_OUT = 12,
    UI_CH_SELECT_NOTIFY_13 = 13,
    UI_CH_SELECT_NOTIFY_STORE = UI_CH_SELECT_NOTIFY_13, // wparam -> three words for the store
    UI_CH_SELECT_NOTIFY_RENAMED = 14,   // wparam -> UiPregameRename
    UI_CH_SELECT_NOTIFY_PLAY = 15,      // wparam -> the play record
    UI_CH_SELECT_NOTIFY_SELECT = 16,    // wparam -> the name or null
    UI_CH_SELECT_NOTIFY_17 = 17,
};

// Messages to the selection screen.
enum : uint32_t
{
    UI_CH_SELECT_MSG_GET_SELECTED = 84, // lparam -> uint32_t slot index, -1 none
    UI_CH_SELECT_MSG_SELECTED = 86,     // wparam -> the selected slot's name or null
    UI_CH_SELECT_MSG_FORWARD = 87,
};

struct NetCharacter;

struct UiPregameAddSlot
{
    const NetCharacter* record; // null: an empty slot
    CUiChModel* model;
};

struct UiPregameRename
{
    char16_t oldName[UI_PREGAME_NAME_CHARS];
    char16_t newName[UI_PREGAME_NAME_CHARS];
};

// The play record of selection notification 15, which the pregame hands to the Game frame as its
// notification 13.
struct UiChPlayRecord
{
    uint8_t value[16];
    char16_t name[UI_PREGAME_NAME_CHARS];
    uint32_t summaryBytes;
    uint8_t summary[64];
    uint32_t status;
};
static_assert(sizeof(UiChPlayRecord) == 128);

struct UiPregameScreens
{
    FrameProc login;  // child 0; created with the login parameter
    FrameProc select; // child 1
    FrameProc choice; // child 2
    FrameProc status; // child 3
};

// Once at start; null entries leave bare frames.
void UiPregameSetScreens(const UiPregameScreens& screens);
FrameProc UiPregameScreenProc(uint32_t child);
uintptr_t UiPregameFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The pregame record while the frame exists, else null.
UiPregameScene* UiPregameGet();
uint32_t UiPregameGetState(const UiPregameScene* scene);
// Builds the scene "PregameScene" names when it is not the one shown and the choice is not open.
void UiPregameCheckScene(UiPregameScene* scene);
