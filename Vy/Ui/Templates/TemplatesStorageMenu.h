// The template storage menu: a small drop-down menu through which the code, load, manage and save
// windows of one template type are reached for one character (the skill deck builder's menu for
// skills, the inventory's "SaveLoad" for equipment). It opens no window itself: each entry
// broadcasts the request the game view answers by opening the window. An entry whose window is
// open is disabled, and so is loading in an explorable area.
//
// Messages: 84 sets the agent (0 none), 85 the type (0 skills, 1 equipment, 2 none). Interface
// thread only; a type above 2 is the caller's fault and asserts.
#pragma once

#include "Engine/Frame/Frame.h"

#include <vector>

enum : uint32_t
{
    TEMPLATES_MENU_MSG_SET_AGENT = 84,
    TEMPLATES_MENU_MSG_SET_TYPE = 85,
    TEMPLATES_MENU_CHILD_DROP = 0,
    // Entries.
    TEMPLATES_MENU_CODE = 0,
    TEMPLATES_MENU_LOAD = 1,
    TEMPLATES_MENU_MANAGE = 2,
    TEMPLATES_MENU_SAVE = 3,
};

uintptr_t TemplatesStorageMenuProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The faces of the menu's button and entries (over UiCtlDropMenuButtonProc, 23 x 23): a
// background (resting, open), an icon of TEMPLATES_MENU_ICONS (its create parameter points to
// the icon index; the open button shows its highlighted form) and the hover highlight. The image
// lists are shared by all menus.
constexpr uint32_t TEMPLATES_MENU_ICONS = 5;
constexpr uint32_t TEMPLATES_MENU_ICONS_ART = 918732;      // ten 24 x 24 images, five to a row
constexpr uint32_t TEMPLATES_MENU_BACKGROUND_ART = 918734; // two 24 x 24 images side by side
uintptr_t TemplatesStorageMenuIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

struct TemplatesMenuEntry
{
    uint32_t index;
    bool enabled;
};
// The entries in their order. isOpen(dialog) tells whether a template dialog (0-6) is open.
std::vector<TemplatesMenuEntry> TemplatesStorageMenuEntries(uint32_t type, uint32_t agent, bool explorable,
                                                            bool (*isOpen)(unsigned dialog));
// The template dialog an entry asks about (the code, load and save dialogs by type; manage for all).
unsigned TemplatesStorageMenuDialog(uint32_t index, uint32_t type);
