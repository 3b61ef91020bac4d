// The root frame "Root", parent of every screen: its window buttons (exit, restore, minimise),
// the "Game" frame that runs the interface state machine (UiGame.h), the global keys, and the
// per-interface-frame work while no game view runs.
//
// The window buttons always show, in a framed window too (without a window manager they are the
// only way out on screen); each interface layout stores the window's mode and size in the
// preferences. Exit asks the client to end (EventQuit); restore turns a window that fills the
// screen (full screen or borderless) into a framed window of UI_ROOT_RESTORED_SHARE of the
// screen, centred, and a framed window back to full screen.
//
// Its duties besides (UiRootLocal.h lists the files): the confirmation before a web address
// opens (child 8) and the leave prompt (child 9); the hourly play-time notice in the chat and the
// rating notice (child 6); the per-frame work while no game view runs (downloads, the text cache,
// the message queue's flush delay, sound, the hardware stress test); the interface scale chosen
// again when the screen changes size; the native dialogs' caption and icons, the system cursors,
// and the window's position kept in the preferences. A leave of the game (UI_MSG_GAME_LEAVE, from
// any screen) ends the game connection through the mission client; the connection's close is the
// game left, on which the Game frame goes back to the character selection or the login screen.
//
// Interface thread only; nothing is locked. A second root, or destroying the root twice, is an
// assertion.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameImageList.h"

// The root's timers.
enum : uint32_t
{
    UI_ROOT_TIMER_RATING = 0,    // the rating notice, every hour
    UI_ROOT_TIMER_PLAY_TIME = 1, // the play-time notice's check, every 300 s while playing
    UI_ROOT_TIMER_NET_GRAPH = 2,
};

// Keys the root registers: physical keys H (with Ctrl and Shift: hide the interface) and F10
// (with Shift: the network graph), and the screenshot and alternate-language actions that
// physical keys reach through the remap table.
enum : uint32_t
{
    UI_ROOT_KEY_F10 = 41,
    UI_ROOT_KEY_H = 72,
    UI_ROOT_KEY_SCREENSHOT = 174,
    UI_ROOT_KEY_ALT_LANGUAGE = 187,
};

// Child codes of the root's frames.
enum : uint32_t
{
    UI_ROOT_CHILD_OPTIONS = 0,
    UI_ROOT_CHILD_MENU = 1,
    UI_ROOT_CHILD_GAME = 2,
    UI_ROOT_CHILD_EXIT = 3,
    UI_ROOT_CHILD_RESTORE = 4,
    UI_ROOT_CHILD_MINIMIZE = 5,
    UI_ROOT_CHILD_RATING = 6,
    UI_ROOT_CHILD_URL_CONFIRM = 8,
    UI_ROOT_CHILD_LEAVE_PROMPT = 9,
    UI_ROOT_CHILD_FATAL = 10, // a failure the program ends on (UiErrorCreateFatal)
};

// The share of the screen's width and height a restored window takes: {numerator, denominator}.
constexpr uint32_t UI_ROOT_RESTORED_SHARE[2] = {3, 4};

// Game-wide interface messages the root answers or sends besides the Game frame's (UiGame.h).
enum : uint32_t
{
    UI_MSG_URL_DECLINED = 0x10000181,    // wparam -> UTF-8 address: the player cancelled it
    UI_MSG_URL_OPENED = 0x10000182,      // wparam -> UTF-8 address: handed to the system
    UI_MSG_LEAVE_PROMPT = 0x10000183,    // wparam value: non-zero asks whether to leave
    UI_MSG_LEAVE_PROMPT_GET = 0x10000185, // wparam -> uint32_t: the value last stored
};

// The dialogs the root opens (the address confirmation and the leave prompt): a message box
// procedure over the engine's (DlgMsg.h) and the window class stacked on it, supplied by the
// dialog module at start-up (UiDialogRegister). Without them the engine's message box is used
// bare.
void UiRootSetDialogProcs(FrameProc msgProc, FrameProc windowClass);

// Minimises the game window (the device's window, when a device exists).
void UiMinimizeWindow();

// The work of one interface frame that the root does while no game view runs and the game view
// does while it runs (elapsed: the frame's seconds): the download pump, the text cache, the
// buffers of coded texts, the message queue's flush delay (the server's "MsgQueueFlushMs",
// 16 ms without one), the sound layer and, with the "stress" value, a slice of the hardware
// self-test (a fault shows the malfunction notice in a framed window and ends the client).
void UiRootFrameDuties(float elapsed);

// The window buttons' art: six cells of 21 x 21 in a 128 x 32 texture, {exit, restore, minimise}
// each as {normal, pushed}.
constexpr uint32_t UI_ROOT_BUTTON_ART = 143762;

uintptr_t UiRootFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiRootButtonFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// A class the root stacks on itself when it is created (the game menu's, UiGameMenu.h), after
// its children; classes are stacked in the order they were added. Once per class, at start-up.
void UiRootAddClass(FrameProc proc);

// ---- Network graph ----------------------------------------------------------------------------
// F10 with Shift switches the graph on and off (the device's debug mode with it). The first
// switch-on makes the traffic graph (bytes in and out per second of the message layer), the ping
// graph for game masters and the server-load graph for staff accounts; they are sampled every
// second from then on, also while off, until the root goes (UiNetGraphClose).
void UiNetGraphToggle(unsigned rootId);
void UiNetGraphSample(unsigned rootId); // the root's UI_ROOT_TIMER_NET_GRAPH
// The server graph's sample: the game server's last reported load (message 410) as a percentage
// of its context's CPU, and its tick rate.
void UiNetGraphServerSample(float sample[2]);
bool UiNetGraphIsOn();
bool UiNetGraphExists();
void UiNetGraphClose(unsigned rootId);

// ---- Input icons ------------------------------------------------------------------------------
// Which key or gamepad button triggers an action, as an icon: kind 1 a key cap (F1-F12, 0-9 and
// the numeric pad's 0-9), 2 a gamepad button, 0 none.
enum : uint32_t
{
    UI_INPUT_ICON_NONE = 0,
    UI_INPUT_ICON_KEY = 1,
    UI_INPUT_ICON_GAMEPAD = 2,
};
constexpr uint32_t UI_INPUT_KEY_CAPS = 143032;
constexpr uint32_t UI_INPUT_GAMEPAD_BUTTONS = 382156;
constexpr unsigned UI_GAMEPAD_BUTTON_COUNT = 21;

// The key-cap cell of a physical key, or -1 when it has none.
int UiInputGetKeyCell(uint32_t key);
// The first physical key remapped to the action while no gamepad is the input; the list and cell
// of its cap. The gamepad's bindings are not asked: its buttons give no icon here.
bool UiInputGetHotkeyIcon(uint32_t action, HFrameImageList* list, unsigned* cell, uint32_t* key,
                          uint32_t* kind);
// A gamepad button's icon in the list of the active family (family 0 counts as 1); false for a
// button of 21 or more.
bool UiInputGetGamepadButtonIcon(uint32_t button, HFrameImageList* list, unsigned* cell);
// The family of the active gamepad: this build tells the families apart by none, so 0.
uint32_t UiInputGetGamepadFamily();
// Releases the key-cap and gamepad icon lists (at the interface's end).
void UiInputReleaseIcons();
