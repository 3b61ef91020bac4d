// The template windows the game view opens from its registry: the load window (rows
// "TempltLoadSkill" and "TempltLoadEquip"; apply a saved template to the own character or a hero),
// the save window ("TempltSaveSkill", "TempltSaveEquip"; store a character's build or a code's
// template under a name, in a folder when the name holds backslashes) and the manage window
// ("TempltManage"; one page per type, delete and rename). Each reports what it did as a system
// line in the chat.
//
// Create records (the game view passes the UI message's record; without one a window takes its
// row's type and the controlled character): load {type, target agent}; save {type, source agent
// or 0, then with source 0 the template's words}; manage {initial type, 2 meaning skills}. Every
// word is a uintptr_t.
//
// Saving: a typed name that matches a template of the shown folder ignoring the case of A-Z
// overwrites that template (its file keeps its name); a name that names no template (empty after
// cleaning, or ending in a backslash that names no folder) is refused with the bad-name line.
//
// Interface thread only. A type of 2 or more in a load or save record is logged and the row's
// type used.
#pragma once

#include "Engine/Frame/Frame.h"

#include <string>

enum : uint32_t
{
    // Load window children.
    TEMPLATES_LOAD_CHILD_CLOSE = 0,
    TEMPLATES_LOAD_CHILD_LOAD = 1,
    TEMPLATES_LOAD_CHILD_OPEN = 2,
    TEMPLATES_LOAD_CHILD_RELOAD = 3,
    TEMPLATES_LOAD_CHILD_LIST = 4,
    TEMPLATES_LOAD_CHILD_SUMMARY = 5,
    TEMPLATES_LOAD_CHILD_GONE = 6,
    // Save window children.
    TEMPLATES_SAVE_CHILD_CLOSE = 0,
    TEMPLATES_SAVE_CHILD_OPEN = 1,
    TEMPLATES_SAVE_CHILD_SAVE = 2,
    TEMPLATES_SAVE_CHILD_RELOAD = 3,
    TEMPLATES_SAVE_CHILD_NAME = 4,
    TEMPLATES_SAVE_CHILD_LIST = 5,
    TEMPLATES_SAVE_CHILD_SUMMARY = 6,
    TEMPLATES_SAVE_CHILD_GONE = 7,
    TEMPLATES_SAVE_CHILD_LABEL = 8,
    // Manage window: child 0 the pages; page children.
    TEMPLATES_MANAGE_CHILD_PAGES = 0,
    TEMPLATES_PAGE_CHILD_CLOSE = 0,
    TEMPLATES_PAGE_CHILD_DELETE = 1,
    TEMPLATES_PAGE_CHILD_OPEN = 2,
    TEMPLATES_PAGE_CHILD_RELOAD = 3,
    TEMPLATES_PAGE_CHILD_RENAME = 4,
    TEMPLATES_PAGE_CHILD_LIST = 5,
    TEMPLATES_PAGE_CHILD_DIALOG = 6,
    // Rename dialog children.
    TEMPLATES_RENAME_CHILD_CANCEL = 0,
    TEMPLATES_RENAME_CHILD_RENAME = 1,
    TEMPLATES_RENAME_CHILD_NAME = 2,
    TEMPLATES_RENAME_CHILD_LABEL = 3,
    // UI messages.
    TEMPLATES_MSG_CLOSE_DIALOG = 0x100001B9, // wparam: template dialog 0-6
    TEMPLATES_MSG_IS_OPEN = 0x100001BA,      // wparam: template dialog, lparam: uint32_t* set to 1 when open
    TEMPLATES_MSG_OPEN_LOAD = 0x100001BB,    // {type, agent}
    TEMPLATES_MSG_OPEN_MANAGE = 0x100001BC,  // {type}
    TEMPLATES_MSG_HERO_GONE = 0x1000003B,    // the hero record: word 1 its agent
};

uintptr_t TemplatesLoadSkillProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t TemplatesLoadEquipProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t TemplatesSaveSkillProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t TemplatesSaveEquipProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t TemplatesManageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The name a save stores under, below the type's root: the folder (as the list shows it) and the
// typed name, or the existing template's own name where the two differ only in the case of A-Z.
// `sameName` is that template's full name, or null.
std::u16string TemplatesSaveName(const std::u16string& folder, const std::u16string& typed, const char16_t* sameName);
