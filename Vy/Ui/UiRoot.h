// The root frame "Root", parent of every screen: its window buttons (exit, restore, minimise),
// the "Game" frame that runs the interface state machine (UiGame.h), the global keys, and the
// per-interface-frame work while no game view runs.
//
// The window buttons show when the window fills the screen (full screen or borderless) and hide
// in a framed window; each interface layout stores the window's mode and size in the
// preferences. Exit asks the client to end (EventQuit), restore leaves the borderless style or
// full screen for a framed window.
//
// Interface thread only; nothing is locked. A second root, or destroying the root twice, is an
// assertion.
#pragma once

#include "Engine/Frame/Frame.h"

// Child codes of the root's frames.
enum : uint32_t
{
    UI_ROOT_CHILD_OPTIONS = 0,
    UI_ROOT_CHILD_MENU = 1,
    UI_ROOT_CHILD_GAME = 2,
    UI_ROOT_CHILD_EXIT = 3,
    UI_ROOT_CHILD_RESTORE = 4,
    UI_ROOT_CHILD_MINIMIZE = 5,
};

// The window buttons' art: six cells of 21 x 21 in a 128 x 32 texture, {exit, restore, minimise}
// each as {normal, pushed}.
constexpr uint32_t UI_ROOT_BUTTON_ART = 143762;

uintptr_t UiRootFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiRootButtonFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// A class the root stacks on itself when it is created (the game menu's, UiGameMenu.h), after
// its children; classes are stacked in the order they were added. Once per class, at start-up.
void UiRootAddClass(FrameProc proc);
