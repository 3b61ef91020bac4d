// The template list: one template type's folders and templates as the load, save and manage
// windows browse them. It shows the folder it is in (the type's root folder with the folder path
// below it), a ".." entry in any subfolder, the folders, then the templates, and greys out the
// templates that cannot be applied to the target character, sorting them after the rest. Names
// sort in natural order (Build2 before Build10). While the type is still being read it shows the
// TemplatesWait placeholder.
//
// Folder paths are as the windows show them: "\" at the root, "\Ladder\Old\" in a subfolder. The
// store names a template below its root without the leading backslash, so a window joins
// TemplatesListStoreName(folder path) and the typed name.
//
// Interface thread only. Invalid message arguments (a type above 2, a null out record) are the
// caller's faults and assert; removals of templates not shown are ignored.
#pragma once

#include "Engine/Frame/Frame.h"

#include <string>

enum : uint32_t
{
    TEMPLATES_LIST_CHILD_ENTRIES = 0,
    TEMPLATES_LIST_CHILD_PATH = 1,
    TEMPLATES_LIST_CHILD_WAIT = 2,
    // Messages to the list frame.
    TEMPLATES_LIST_MSG_GET_PATH = 84,  // wparam: char16_t[TEMPLATES_LIST_PATH_CHARS]
    TEMPLATES_LIST_MSG_GET_SEL = 85,   // wparam: TemplatesListSel*
    TEMPLATES_LIST_MSG_OPEN = 86,      // opens the selected folder or the parent entry
    TEMPLATES_LIST_MSG_RELOAD = 87,    // reads the type again from disk
    TEMPLATES_LIST_MSG_SELECT = 88,    // wparam: const TemplatesListSel*
    TEMPLATES_LIST_MSG_SET_AGENT = 89, // wparam: agent id (0 none)
    TEMPLATES_LIST_MSG_SET_TYPE = 90,  // wparam: 0 skills, 1 equipment, 2 none
    // Notifications to the parent.
    TEMPLATES_LIST_NOTIFY_LEFT = 7,      // wparam: a folder was opened or left (0), or a template lost its selection (its id)
    TEMPLATES_LIST_NOTIFY_ACTIVATE = 8,  // wparam: the double-clicked template's item code
    TEMPLATES_LIST_NOTIFY_SELECTED = 9,  // wparam: const TemplatesListSel*
    TEMPLATES_LIST_PATH_CHARS = 260,
    // Entry codes: the parent entry 0, a folder 2 x id, a template 2 x id + 1.
    TEMPLATES_LIST_PARENT_CODE = 0,
    // Broadcast by the entries and the summaries: an agent's usable secondary professions changed
    // ({agent id, profession bits}).
    TEMPLATES_MSG_SECONDARY_BITS = 0x1000004D,
};

// The entries' icons: three 16 x 16 images side by side in a 64 x 16 art file, by entry kind.
constexpr uint32_t TEMPLATES_LIST_ICON_ART = 918730;
constexpr unsigned TEMPLATES_LIST_ICON_ART_WIDTH = 64;
constexpr unsigned TEMPLATES_LIST_ICON_FOLDER = 0, TEMPLATES_LIST_ICON_PARENT = 1, TEMPLATES_LIST_ICON_TEMPLATE = 2;

struct TemplatesListSel
{
    uint32_t id;         // template id, folder id, 0 for the parent entry or nothing
    uint32_t isTemplate; // 1 for a template or for nothing selected
};

uintptr_t TemplatesListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The placeholder shown while a type is read; created with {template type, wait type 0}.
uintptr_t TemplatesWaitProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// What the list sorts an entry by.
struct TemplatesListKey
{
    bool folder;
    uint32_t id; // folder id (0 the parent entry) or template id
    bool errorDetected;
    const char16_t* name;
};
// True when a belongs after b: folders first and the parent entry first among them, then the
// templates that can be applied, each group in natural order of the names.
bool TemplatesListAfter(const TemplatesListKey& a, const TemplatesListKey& b);
// The folder path one level up: "\Ladder\Old\" gives "\Ladder\", "\Ladder\" gives "\".
std::u16string TemplatesListParentPath(const std::u16string& path);
// The folder path as the store names a folder ("\Ladder\" gives "Ladder\", "\" gives "").
std::u16string TemplatesListStoreName(const std::u16string& path);
