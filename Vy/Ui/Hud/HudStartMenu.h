// The start menu: the HUD's main menu. Its item table says which of the game's 17 main windows
// the player can reach here (shown: listed; enabled: choosing it does something; usable: both,
// and item 14 only inside a party); the game view runs an item from the popup, a shortcut or a
// key only while it is usable. The bar (GmStartMenuBarProc, child 121 of the game view) opens a
// popup list (GmStartMenuPopupProc) of rows (GmStartMenuItemProc) in a fixed order with
// separators; a row dragged out of the popup (while the local preference "StartMenuDragging" is
// on) becomes a shortcut whose place, anchored to the parent's nearest edges, is the item's
// window preference. Rows and shortcuts show the item in a small box until the start-menu icon
// control exists.
//
// Bar notifications to its parent: GM_START_MENU_NOTIFY_CHOOSE (wparam item) for an enabled item
// chosen; GM_START_MENU_NOTIFY_DROP (wparam -> GmStartMenuDrop) for a row dropped on the parent.
//
// What the tests ask of the game goes through HudWorld. An item of START_MENU_ITEMS or more
// asserts. Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/MathTypes.h"

constexpr unsigned START_MENU_ITEMS = 17;
constexpr unsigned START_MENU_ITEM_NONE = 17;
constexpr unsigned START_MENU_POPUP_ROWS = 20;
constexpr int START_MENU_SEPARATOR = -1;
constexpr uint32_t START_MENU_KEY_NONE = 117;
constexpr uint32_t START_MENU_PREF_DRAGGING = 105;

enum : uint32_t
{
    START_MENU_SHOWN_PLAYER_FLAG_4 = 0x1,
    START_MENU_SHOWN_PLAYER_FLAG_4_OR_GM = 0x2,
    START_MENU_SHOWN_GAME = 0x10,
    START_MENU_SHOWN_OUTPOST = 0x200,
    START_MENU_SHOWN_OBSERVER = 0x100,
    START_MENU_SHOWN_NOT_OBSERVER = 0x80,
    START_MENU_SHOWN_NOT_DECK = 0x4000,
    START_MENU_ENABLED_GAME_FLAG = 0x800,
    START_MENU_ENABLED_OUTPOST = 0x400,
    START_MENU_ENABLED_NOT_OBSERVER = 0x40,
    START_MENU_ENABLED_NOT_TYPE_4 = 0x4,
    START_MENU_ENABLED_NOT_FLAG_80000 = 0x1000,
    START_MENU_ENABLED_SCORE = 0x2000,
    START_MENU_ENABLED_NOT_CHAPTER_5 = 0x8,
};

struct GmStartMenuItemRow
{
    uint32_t keyAction;
    uint32_t windowPref;
    uint32_t flags;
    uint32_t labelText;
};

// Child codes, messages and notifications.
enum : uint32_t
{
    GM_START_MENU_BAR_CODE = 121,
    GM_START_MENU_BAR_TITLE = 749,
    GM_START_MENU_SHORTCUT_FIRST = 126, // item + 126
    GM_START_MENU_CHILD_POPUP = 0,
    GM_START_MENU_MSG_CHOOSE = 84, // popup: lparam -> Vec2; row: wparam highlight flag
    GM_START_MENU_MSG_HOVER = 85,  // popup: lparam -> Vec2
    GM_START_MENU_MSG_TOGGLE = 95, // bar
    GM_START_MENU_NOTIFY_DROP = 10,
    GM_START_MENU_NOTIFY_CHOOSE = 11,
    GM_START_MENU_ROW_NOTIFY_DROP = 7,
    GM_START_MENU_ROW_NOTIFY_CHOOSE = 8,
    GM_START_MENU_ROW_NOTIFY_CANCEL = 9,
};

struct GmStartMenuDrop
{
    uint32_t item;
    float x, y; // in the bar's parent
};

const GmStartMenuItemRow& GmStartMenuGetItemRow(unsigned item);
// The label's text id: item 2 names 78943 instead of 35893 while the mission is of chapter 5.
uint32_t GmStartMenuGetItemTextId(unsigned item);
const uint16_t* GmStartMenuGetItemText(unsigned item); // coded
bool GmStartMenuIsItemShown(unsigned item);
bool GmStartMenuIsItemEnabled(unsigned item);
bool GmStartMenuIsItemUsable(unsigned item);
// Either output may be null; the bound key is START_MENU_KEY_NONE when the action has none.
void GmStartMenuGetItemKey(unsigned item, uint32_t* keyAction, uint32_t* boundKey);
// The *ordinal-th item (from 0) whose key action is keyAction; increments *ordinal; NONE when
// no more are left.
unsigned GmStartMenuFindItemByKey(uint32_t keyAction, unsigned* ordinal);
uint32_t GmStartMenuGetWindowPref(unsigned item);
bool GmStartMenuIsShortcutShown(unsigned item);
// The popup's rows in order: an item, or START_MENU_SEPARATOR.
const int* GmStartMenuPopupOrder();

// Shortcuts: HUD children made from the item's window preference.
unsigned GmStartMenuCreateShortcut(unsigned item, unsigned parent, uint32_t childCode);
// Anchors a w x h icon at `point` of a W x H parent to the nearest edge or centre in each
// direction (edges before the centre, left and bottom before right and top on a tie); the
// placement record as the frame layout takes it.
void GmStartMenuAnchor(const Vec2& point, const Vec2& iconSize, const Vec2& parentSize,
                       FramePlacement* placement);
unsigned GmStartMenuDropShortcut(unsigned item, unsigned parent, uint32_t childCode,
                                 const Vec2& point);
void GmStartMenuRemoveShortcut(unsigned item, unsigned parent, uint32_t childCode);
void GmStartMenuToggle(unsigned barFrame);

uintptr_t GmStartMenuBarProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmStartMenuPopupProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmStartMenuItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
