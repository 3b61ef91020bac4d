// The game view's floating windows: one constant registry of 58 rows (inventory, friends, guild,
// quest log, templates, commanders and the rest). Window n is always child 19 + n of the view,
// so a window is open exactly when that child exists. A row says which procedure draws the
// window, its name (the form entry that lays it out), the dialog skin's flags, its styles, title
// and hot key, its start-menu item and the window preference that keeps its place and, for
// remembered rows, whether it was open.
//
// The windows themselves belong to their subsystems, which register their procedures
// (GmViewDialogSetProc); a row without one opens a stand-in window that names it. With the
// mobile HUD some windows become tabs of the mobile menu, and nothing is placed from or saved to
// window preferences. Interface thread only; a row of 58 or more asserts.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr unsigned GM_VIEW_DIALOGS = 58;
constexpr unsigned GM_VIEW_NO_START_ITEM = 17; // START_MENU_ITEMS
constexpr unsigned GM_VIEW_NO_PREF = 105;       // PREF_WINDOWS
constexpr uint32_t GM_VIEW_NO_KEY = 298;        // CONST_KEY_TERM
constexpr unsigned GM_VIEW_PREF_DIALOG_PINNING = 103;
constexpr unsigned GM_VIEW_PREF_VENDOR = 95;
constexpr unsigned GM_VIEW_PREF_PARTY = 75;

// Rows the view names.
enum : unsigned
{
    GM_DLG_AGENT_COMMANDER0 = 0,
    GM_DLG_FRIENDS = 13,
    GM_DLG_INVENTORY = 17,
    GM_DLG_INV_AGGREGATE = 19,
    GM_DLG_INV_EQUIP_SET = 21,
    GM_DLG_MAP = 23,
    GM_DLG_NPC_INTERACT = 25,
    GM_DLG_PARTY_BATTLE = 27,
    GM_DLG_PARTY_CONTEXT_MENU = 28,
    GM_DLG_PARTY_MINIONS = 29,
    GM_DLG_PARTY_SEARCH = 30,
    GM_DLG_PVP_ITEM_CREATE = 39,
    GM_DLG_SELECT_MISSION = 43,
    GM_DLG_SKILL_CAPTURE = 44,
    GM_DLG_SKILL_PLACE = 45,
    GM_DLG_SKILL_TOME = 46,
    GM_DLG_TRADE = 54,
    GM_DLG_VENDOR = 55,
    GM_DLG_VENDOR_INTERACT = 56,
    GM_DLG_VOTE = 57,
};

// Row flags.
enum : uint32_t
{
    GM_DLG_FLAG_REMEMBER_OPEN = 0x1,
    GM_DLG_FLAG_REOPEN_WITHOUT_ITEM = 0x2,
    GM_DLG_FLAG_NO_GAMEPAD_NAV = 0x4,
};

struct GmViewDialogInfo
{
    const char16_t* name;
    uint32_t classFlags;
    uint32_t styles;
    uint32_t flags;
    uint32_t title;     // 100298: none
    uint32_t keyAction; // 298: none
    uint32_t startItem; // 17: none
    uint32_t windowPref; // 105: none
};
const GmViewDialogInfo& GmViewDialogGetInfo(unsigned dialog);
// The dialog skin's flags a row's window gets: pinnable (0x100) only with a window preference and
// the local pinning preference on.
uint32_t GmViewDialogClassFlags(unsigned dialog);
// The mobile menu's tab of a row; 0 when the row is no tab.
unsigned GmViewDialogMobileTab(unsigned dialog);

// A window's procedure, registered by its subsystem at start (null: the stand-in).
void GmViewDialogSetProc(unsigned dialog, FrameProc proc);
// The procedure registered for a row (null: none, the stand-in opens).
FrameProc GmViewDialogGetProc(unsigned dialog);
void GmViewDialogSetMobileMenuProc(FrameProc proc);
// Whether a start-menu item may be used in the current map (all until the start menu says).
void GmViewDialogSetStartMenuUsable(bool (*usable)(unsigned item));
// The stand-in window of rows whose window is not part of this build.
uintptr_t GmViewDialogStandInProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

unsigned DialogGetFrame(unsigned view, unsigned dialog);
unsigned GmViewDialogShow(unsigned view, unsigned dialog, bool show, uintptr_t createParam);
void GmViewDialogToggle(unsigned view, unsigned dialog, uintptr_t createParam);
void GmViewMobileMenuShow(unsigned view, bool show, unsigned tab);
void GmViewClosePopups(unsigned view);
bool GmViewCloseAllDialogs(unsigned view, bool keepMinions);
void GmViewRestorePlacement(unsigned frame, bool widthResizable, bool heightResizable, unsigned windowPref);
void GmViewSavePlacement(unsigned frame, unsigned windowPref);
// Runs start-menu item 0..16: a window, a mobile menu tab, the world map, the leave-observation
// confirmation, the party window or a broadcast; 0 when the item is not usable here.
uint32_t GmViewStartMenuRun(unsigned view, unsigned item);
// Whether a key action belongs to start-menu items of which none is usable here.
bool GmViewStartMenuKeyBlocked(uint32_t keyAction);
// Shows or hides the party battle window; only the party's leader has one.
void GmViewPartyBattleShow(unsigned view, bool show);
unsigned GmViewTemplateDialog(unsigned templatesDialog);
void GmViewOnDialogNotify(unsigned view, unsigned dialog, uint32_t notification, uintptr_t data);
