/*
 * Keeps the table of floating windows and opens, closes, places and reopens them for a game view.
 * GmViewDialogShow is the central path: the toggle, the start menu, the reopening pass and the
 * notification handler reach a window through it, and it records the open state, picks the
 * procedure, creates the child frame and restores its place. No list of open windows is kept,
 * since each query looks up the view's child by its code. Shared state is limited to the
 * registered procedures and the start-menu callback, which are read when needed, so subsystems
 * should register before their windows are first shown.
 */
#include "Vy/Ui/GameView/GmViewDialog.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstKey.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/GameView/GmHud.h"
#include "Vy/Ui/GameView/GmViewLocal.h"
#include "Vy/Ui/GameView/GmViewInput.h"
#include "Vy/Ui/GameView/GmViewKeys.h"
#include "Vy/Ui/GameView/GmViewMsgs.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>

namespace
{

// Both the "no title" marker and the upper limit: only ids below it are encoded and set as a
// title.
constexpr uint32_t NO_TEXT = 100298;
constexpr uint32_t NO_KEY = GM_VIEW_NO_KEY;
constexpr unsigned NO_ITEM = GM_VIEW_NO_START_ITEM;
constexpr unsigned NO_PREF = GM_VIEW_NO_PREF;
// These three bits are tested in a row's classFlags. For example 0x159 contains 0x100, 0x10 and
// 0x8, so it is pinnable and resizable both ways, while 0x141 and 0x163 contain 0x100 but neither
// size bit.
constexpr uint32_t DLG_CLASS_PINNABLE = 0x100;
constexpr uint32_t DLG_CLASS_WIDTH = 0x8;
constexpr uint32_t DLG_CLASS_HEIGHT = 0x10;
constexpr uint32_t MOBILE_MENU_STYLES = 0x320;
constexpr int32_t MOBILE_MENU_DEPTH = 7;
// The view's child that is told when GmViewCloseAllDialogs has run.
constexpr uint32_t CHAT_CHILD = 13;
constexpr uint32_t CHAT_MSG_WINDOWS_CLOSED = 84;
constexpr uint32_t UI_MSG_START_ITEM_3 = 0x10000171;
constexpr uint32_t UI_MSG_START_ITEM_12 = 0x10000172;
constexpr uint32_t STANDIN_BACKDROP = 0xE0101820;
constexpr uint32_t STANDIN_TEXT = 0xFFF0F0F0;
constexpr float STANDIN_WIDTH = 360, STANDIN_HEIGHT = 120;
// A new window starts neither focusable nor a navigation container of its own: its controls are.
constexpr uint32_t DLG_GAMEPAD_CLEAR = FRAME_GAMEPAD_FOCUSABLE | FRAME_GAMEPAD_NAV_CONTAINER;

// s_floatingDialogs.
constexpr GmViewDialogInfo s_floatingDialogs[GM_VIEW_DIALOGS] = {
    {u"AgentCommander0", 0x163, 0x20, 0x1, NO_TEXT, 220, NO_ITEM, 54},
    {u"AgentCommander1", 0x163, 0x20, 0x1, NO_TEXT, 221, NO_ITEM, 55},
    {u"AgentCommander2", 0x163, 0x20, 0x1, NO_TEXT, 222, NO_ITEM, 56},
    {u"AgentCommander3", 0x163, 0x20, 0x1, NO_TEXT, 294, NO_ITEM, 97},
    {u"AgentCommander4", 0x163, 0x20, 0x1, NO_TEXT, 295, NO_ITEM, 98},
    {u"AgentCommander5", 0x163, 0x20, 0x1, NO_TEXT, 296, NO_ITEM, 99},
    {u"AgentCommander6", 0x163, 0x20, 0x1, NO_TEXT, 297, NO_ITEM, 100},
    {u"Announcement", 0x159, 0x20, 0x0, 823, NO_KEY, NO_ITEM, NO_PREF},
    {u"Attributes", 0x159, 0x20, 0x1, 706, 138, 1, 57},
    {u"AutoTourn", 0x159, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, 58},
    {u"DeckBuilder", 0x159, 0x20, 0x1, NO_TEXT, 143, 2, 59},
    {u"Dye", 0x159, 0x20, 0x0, 56399, NO_KEY, NO_ITEM, 60},
    {u"FeatBoard", 0x159, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, NO_PREF},
    {u"Friends", 0x159, 0x20, 0x1, 1343, 185, 4, 61},
    {u"Guild", 0x159, 0x20, 0x1, 1344, 186, 5, 62},
    {u"HairStyle", 0x141, 0x20, 0x0, 84433, NO_KEY, NO_ITEM, 63},
    {u"HelpGuide", 0x159, 0x20, 0x1, 69097, 228, 6, 64},
    {u"Inventory", 0x141, 0x20, 0x1, NO_TEXT, 139, 7, 65},
    {u"InvAccount", 0x141, 0x20, 0x0, 795, NO_KEY, NO_ITEM, 66},
    {u"InvAggregate", 0x159, 0x20, 0x1, 843, 184, 0, 67},
    {u"InvAuxiliary", 0x141, 0x0, 0x20, 802, NO_KEY, NO_ITEM, 68},
    {u"InvEquipSet", 0x141, 0x20, 0x0, 1161, NO_KEY, NO_ITEM, NO_PREF},
    {u"InvUpgrade", 0x141, 0x30, 0x0, 39909, NO_KEY, NO_ITEM, 94},
    {u"MapWindow", 0x159, 0x20, 0x1, NO_TEXT, 182, 9, 69},
    {u"MercenaryRoster", 0x141, 0x20, 0x0, 93655, NO_KEY, NO_ITEM, NO_PREF},
    {u"NPCInteract", 0x1, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, NO_PREF},
    {u"ObserveSelect", 0x159, 0x20, 0x1, 827, 194, 10, 71},
    {u"PartyBattle", 0x159, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, 74},
    {u"PartyContextMenu", 0x0, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, NO_PREF},
    {u"PartyMinions", 0x159, 0x20, 0x7, 88052, 253, NO_ITEM, 96},
    {u"PartySearch", 0x159, 0x20, 0x1, 52266, 191, 14, 76},
    {u"PetCommanderPlayer", 0x163, 0x20, 0x0, NO_TEXT, 223, NO_ITEM, 77},
    {u"PetCommanderHero0", 0x163, 0x20, 0x0, NO_TEXT, 224, NO_ITEM, 78},
    {u"PetCommanderHero1", 0x163, 0x20, 0x0, NO_TEXT, 225, NO_ITEM, 79},
    {u"PetCommanderHero2", 0x163, 0x20, 0x0, NO_TEXT, 226, NO_ITEM, 80},
    {u"PetCommanderHero3", 0x163, 0x20, 0x0, NO_TEXT, 254, NO_ITEM, 101},
    {u"PetCommanderHero4", 0x163, 0x20, 0x0, NO_TEXT, 255, NO_ITEM, 102},
    {u"PetCommanderHero5", 0x163, 0x20, 0x0, NO_TEXT, 256, NO_ITEM, 103},
    {u"PetCommanderHero6", 0x163, 0x20, 0x0, NO_TEXT, 257, NO_ITEM, 104},
    {u"PvpItemCreate", 0x159, 0x20, 0x0, 50515, 218, NO_ITEM, 81},
    {u"Quest", 0x159, 0x20, 0x1, 1116, 142, 15, 82},
    {u"Salvage", 0x141, 0x30, 0x0, 38526, NO_KEY, NO_ITEM, 83},
    {u"ScoreChart", 0x159, 0x20, 0x1, 1151, 189, 16, 84},
    {u"SelectMission", 0x159, 0x20, 0x0, 836, NO_KEY, NO_ITEM, 86},
    {u"DlgSkillCapture", 0x159, 0x20, 0x0, 860, NO_KEY, NO_ITEM, NO_PREF},
    {u"DlgSkillPlace", 0x1, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, NO_PREF},
    {u"SkillTome", 0x159, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, 87},
    {u"TempltCodeEquip", 0x141, 0x20, 0x0, 50525, 209, NO_ITEM, NO_PREF},
    {u"TempltCodeSkill", 0x141, 0x20, 0x0, 50526, 210, NO_ITEM, NO_PREF},
    {u"TempltLoadEquip", 0x159, 0x20, 0x0, 50525, 209, NO_ITEM, 88},
    {u"TempltLoadSkill", 0x159, 0x20, 0x0, 50526, 210, NO_ITEM, 88},
    {u"TempltManage", 0x159, 0x20, 0x0, 54203, 211, NO_ITEM, 90},
    {u"TempltSaveEquip", 0x159, 0x20, 0x0, 50530, 212, NO_ITEM, 91},
    {u"TempltSaveSkill", 0x159, 0x20, 0x0, 50531, 213, NO_ITEM, 92},
    {u"DlgTrade", 0x141, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, 93},
    {u"Vendor", 0x159, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, NO_PREF},
    {u"NPCInteract", 0x141, 0x20, 0x0, NO_TEXT, NO_KEY, NO_ITEM, NO_PREF},
    {u"Vote", 0x0, 0x30, 0x0, NO_TEXT, NO_KEY, NO_ITEM, NO_PREF},
};

// Pairs a row of s_floatingDialogs with its mobile menu tab. Rows are plain indices here, so
// inserting a row in the registry shifts them and this table must be renumbered with it.
struct IDlgTab
{
    unsigned dialog, tab;
};
// No entry uses tab 0, which leaves 0 free to mean "not a tab". Two rows may share a tab: 17 and
// 19 both open tab 5.
constexpr IDlgTab s_mobileTabs[] = {
    {8, 4},   {10, 15}, {13, 1},  {14, 2},  {16, 3},  {17, 5},  {19, 5},  {18, 6},
    {20, 7},  {23, 8},  {26, 9},  {30, 11}, {39, 12}, {40, 13}, {42, 14}, {54, 16},
};

// Indexed by the templates' own dialog number: 0 gives row 47 (TempltCodeEquip) and 6 gives row 53
// (TempltSaveSkill). The values are registry indices and must follow any reordering of the rows.
constexpr unsigned s_templateToDialogMap[] = {47, 48, 49, 50, 51, 52, 53};
// The windows GmViewClosePopups takes down together: rows 25, 28 and 56. Two of them carry the
// same name, NPCInteract, so a row must be identified by index and not by name.
constexpr unsigned s_popupDialogs[] = {GM_DLG_NPC_INTERACT, GM_DLG_PARTY_CONTEXT_MENU, GM_DLG_VENDOR_INTERACT};

FrameProc s_dialogProcs[GM_VIEW_DIALOGS];
FrameProc s_mobileMenuProc;
bool (*s_startMenuUsable)(unsigned item);
// The party window's messages from the mission choice.
constexpr uint32_t PARTY_MSG_MISSION_CHOSEN = 89, PARTY_MSG_MISSION_CLOSED = 91;

// Without a registered callback every item counts as usable.
bool IDlgItemUsable(unsigned item)
{
    return !s_startMenuUsable || s_startMenuUsable(item);
}

// The child code is the window's identity within the view: with the first code at 19, the trade
// window, row 54, is child 73. Creation and lookup both go through this sum, so they cannot
// disagree.
unsigned IDlgCode(unsigned dialog)
{
    return GM_VIEW_CHILD_DIALOG_FIRST + dialog;
}

// Only the PartyMinions row, with flags 0x7, carries the opt-out bit; the other rows are
// registered when shown.
void IDlgAddToGamepad(unsigned window, const GmViewDialogInfo& row)
{
    if (!(row.flags & GM_DLG_FLAG_NO_GAMEPAD_NAV))
        FrameGamepadRegister(window);
}

// The hot-key text of a key action: the name of the first key bound to it.
void IDlgSetHotkey(unsigned window, uint32_t keyAction)
{
    if (keyAction == NO_KEY)
        return;
    // Enumeration starts at index 0 and is asked only once, so further keys bound to the action
    // are ignored. A key code from CONST_KEY_ORDINARY upwards sets no text.
    unsigned index = 0;
    uint32_t key = 0;
    if (FrameEnumRemappedKeys(keyAction, &index, &key) && key < CONST_KEY_ORDINARY)
        FrameSetHotkeyText(window, ConstKeyGetName(key));
}

// Runs when a window is created and again after a key remap, so it must stay harmless to repeat on
// a live window.
void IDlgSetTitleAndKey(unsigned window, const GmViewDialogInfo& row)
{
    if (row.title < NO_TEXT)
        FrameSetTitle(window, TextEncodeString(row.title));
    IDlgSetHotkey(window, row.keyAction);
}

} // namespace

// Derives the flags from the table and the current pinning preference at each call.
// GmViewDialogShow uses the result at creation only, so changing the preference does not alter a
// window that is already open through this path.
uint32_t GmViewDialogClassFlags(unsigned dialog)
{
    const GmViewDialogInfo& row = GmViewDialogGetInfo(dialog);
    uint32_t flags = row.classFlags;
    // A row without a window preference has nowhere to keep a pinned place. Announcement, for
    // instance, has 0x159 and preference 105, so it ends up with 0x59 whatever the player chose.
    if ((flags & DLG_CLASS_PINNABLE) && (row.windowPref >= NO_PREF || !GmViewWorldGet().prefFlag(GM_VIEW_PREF_DIALOG_PINNING)))
        flags &= ~DLG_CLASS_PINNABLE;
    return flags;
}

namespace
{

// The steps of closing a window with show off.
void IDlgClose(unsigned view, unsigned dialog)
{
    const GmViewDialogInfo& row = s_floatingDialogs[dialog];
    // Only remembered rows have an open state to clear; the write does not depend on the frame
    // existing.
    if (row.flags & GM_DLG_FLAG_REMEMBER_OPEN)
        GmViewWorldGet().windowSetOpen(row.windowPref, false);
    if (const unsigned window = FrameGetChild(view, IDlgCode(dialog)))
        FrameDestroy(window);
}

// A frame being destroyed can still be found as a child, so it is counted as closed here.
// DialogGetFrame makes no such distinction.
bool IDlgIsOpen(unsigned view, unsigned dialog)
{
    const unsigned window = FrameGetChild(view, IDlgCode(dialog));
    return window && !FrameIsDestroying(window);
}

} // namespace

// The reference points into the constant table, so it stays valid for the whole run.
const GmViewDialogInfo& GmViewDialogGetInfo(unsigned dialog)
{
    ASSERT_TEXT(dialog < GM_VIEW_DIALOGS, "dialog < arrsize(s_floatingDialogs)");
    return s_floatingDialogs[dialog];
}

unsigned GmViewDialogMobileTab(unsigned dialog)
{
    for (const IDlgTab& t : s_mobileTabs)
        if (t.dialog == dialog)
            return t.tab;
    return 0;
}

void GmViewDialogSetProc(unsigned dialog, FrameProc proc)
{
    ASSERT_TEXT(dialog < GM_VIEW_DIALOGS, "dialog < arrsize(s_floatingDialogs)");
    s_dialogProcs[dialog] = proc;
}

// Unlike the setter, an index out of range gives null here and does not assert.
FrameProc GmViewDialogGetProc(unsigned dialog)
{
    return dialog < GM_VIEW_DIALOGS ? s_dialogProcs[dialog] : nullptr;
}

void GmViewDialogSetMobileMenuProc(FrameProc proc)
{
    s_mobileMenuProc = proc;
}

void GmViewDialogSetStartMenuUsable(bool (*usable)(unsigned item))
{
    s_startMenuUsable = usable;
}

// Serves both the registry windows and the mobile menu, so it works out which one it is from the
// child code. Creation continues into FrameDefProc after sizing, while painting is answered
// completely here.
uintptr_t GmViewDialogStandInProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            // Centred over the view until a form or a remembered place says otherwise.
            const Rect parent = FrameGetClientRect(FrameGetParent(hdr.frameId));
            FrameSetDefaultSize(hdr.frameId, {(uint16_t)STANDIN_WIDTH, (uint16_t)STANDIN_HEIGHT});
            // The offset is half the spare room, held at zero so the window never starts left of
            // or above the view. A parent 800 wide gives (800 - 360) / 2 = 220; one 300 wide would
            // give -30 and gets 0.
            FrameSetRect(hdr.frameId,
                         {std::max(0.0f, (parent.x1 - parent.x0 - STANDIN_WIDTH) * 0.5f),
                          std::max(0.0f, (parent.y1 - parent.y0 - STANDIN_HEIGHT) * 0.5f)},
                         {STANDIN_WIDTH, STANDIN_HEIGHT});
            break;
        }
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
            // Painting is requested by layer bits: the backdrop goes out with bit 0 and the text
            // with its own layer, so either may be drawn without the other.
            if (content.layers & 1)
                UiAddSolidQuad(hdr.frameId, content.client, STANDIN_BACKDROP, 0);
            if (content.layers & (1u << FRAME_CONTENT_TEXT_LAYER))
            {
                const uint32_t code = FrameGetChildCode(hdr.frameId);
                // Codes outside the dialog range must be caught before the subtraction, or it
                // would index past the table; they show a question mark.
                const char16_t* name = code == GM_VIEW_CHILD_MOBILE_MENU ? u"MobileMenu"
                                       : code >= GM_VIEW_CHILD_DIALOG_FIRST && code < GM_VIEW_CHILD_DIALOG_FIRST + GM_VIEW_DIALOGS
                                           ? s_floatingDialogs[code - GM_VIEW_CHILD_DIALOG_FIRST].name
                                           : u"?";
                char16_t text[128];
                StrPrintf(text, arrsize(text), u"%s: this window is not part of this build.", name);
                Rect area = content.client;
                area.x0 += 8;
                // The text is inset by 8 on both sides. The maximum keeps the right edge from
                // passing the left one in a window narrower than 16.
                area.x1 = std::max(area.x0, area.x1 - 8);
                UiDrawText(hdr.frameId, text, StrLen(text), area, FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER, 0,
                           STANDIN_TEXT, FRAME_CONTENT_TEXT_LAYER);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Returns 0 when there is no such child, but may return a frame that is already being destroyed;
// use IDlgIsOpen where that matters.
unsigned DialogGetFrame(unsigned view, unsigned dialog)
{
    ASSERT_TEXT(dialog < GM_VIEW_DIALOGS, "dialog < arrsize(s_floatingDialogs)");
    return FrameGetChild(view, IDlgCode(dialog));
}

// Returns the window's frame, or 0 when it was hidden or could not be created. With show on, a
// zero createParam brings an existing window forward unchanged, while a nonzero one destroys it
// and builds a new one, because the parameter is only delivered at creation.
unsigned GmViewDialogShow(unsigned view, unsigned dialog, bool show, uintptr_t createParam)
{
    // The nested call names the aggregate row, so it does not enter this branch again. Hiding
    // takes the same route, which means closing the inventory on the handheld closes both windows.
    if (GmViewWorldGet().steamDeck() && dialog == GM_DLG_INVENTORY)
    {
        // The handheld shows the aggregate inventory beside it, and always afresh.
        GmViewDialogShow(view, GM_DLG_INV_AGGREGATE, show, 1);
        createParam = 1;
    }
    ASSERT_TEXT(dialog < GM_VIEW_DIALOGS, "dialog < arrsize(s_floatingDialogs)");
    const GmViewDialogInfo& row = s_floatingDialogs[dialog];
    // Recorded before the frame is looked up, so the preference follows the request even when
    // there is nothing to hide or creation fails.
    if (row.flags & GM_DLG_FLAG_REMEMBER_OPEN)
        GmViewWorldGet().windowSetOpen(row.windowPref, show);
    const uint32_t code = IDlgCode(dialog);
    if (const unsigned existing = FrameGetChild(view, code))
    {
        if (!show)
        {
            FrameDestroy(existing);
            return 0;
        }
        // A nonzero parameter falls past this block to the destruction below and then to the
        // creation path.
        if (!createParam)
        {
            FrameActivatePopup(existing);
            IDlgAddToGamepad(existing, row);
            return existing;
        }
        FrameDestroy(existing);
    }
    else if (!show)
        return 0;

    const FrameProc proc = s_dialogProcs[dialog] ? s_dialogProcs[dialog] : GmViewDialogStandInProc;
    const unsigned window = FrameCreate(view, row.styles, code, proc, createParam, row.name);
    if (!window)
        return 0;
    // Sets no gamepad flags and clears the two in DLG_GAMEPAD_CLEAR.
    FrameGamepadSetFlags(window, 0, DLG_GAMEPAD_CLEAR);
    ASSERT_TEXT(code < CONTROL_DIRECTLY_MAPPED_TERM, "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    // A nonzero mask means something is currently hiding this child. The window is still created,
    // but hidden, and it stays out of gamepad navigation.
    if (GmViewGetShowMask(code))
        FrameShow(window, false);
    else
        IDlgAddToGamepad(window, row);
    const uint32_t classFlags = GmViewDialogClassFlags(dialog);
    FrameAddClass(window, UiCtlDlgFrameProc, classFlags);
    IDlgSetTitleAndKey(window, row);
    // The form is applied to the view, not to the window, and before the remembered place is
    // restored. Reversing the two would let the form's layout override where the player put the
    // window.
    FrameApplyForm(view, u"GmView-Dialog");
    // Rows with preference 105 keep the layout from the form. The size bits tell the restore which
    // remembered dimensions to honour.
    if (row.windowPref < NO_PREF)
        GmViewRestorePlacement(window, classFlags & DLG_CLASS_WIDTH, classFlags & DLG_CLASS_HEIGHT, row.windowPref);
    return window;
}

// On the mobile HUD a row with a tab toggles the menu as a whole: if the menu is open on another
// tab, this closes it and does not switch tabs. Rows without a tab still open as windows of their
// own.
void GmViewDialogToggle(unsigned view, unsigned dialog, uintptr_t createParam)
{
    if (GmViewIsMobileHud())
        if (const unsigned tab = GmViewDialogMobileTab(dialog))
        {
            GmViewMobileMenuShow(view, !FrameGetChild(view, GM_VIEW_CHILD_MOBILE_MENU), tab);
            return;
        }
    GmViewDialogShow(view, dialog, !IDlgIsOpen(view, dialog), createParam);
}

void GmViewMobileMenuShow(unsigned view, bool show, unsigned tab)
{
    const unsigned menu = FrameGetChild(view, GM_VIEW_CHILD_MOBILE_MENU);
    if (!show)
    {
        if (menu)
            FrameDestroy(menu);
        return;
    }
    // An open menu is only brought forward; the requested tab is not passed on, since it travels
    // as the creation parameter.
    if (menu)
    {
        FrameActivatePopup(menu);
        return;
    }
    const FrameProc proc = s_mobileMenuProc ? s_mobileMenuProc : GmViewDialogStandInProc;
    const unsigned created = FrameCreate(view, MOBILE_MENU_STYLES, GM_VIEW_CHILD_MOBILE_MENU, proc, tab, u"MobileMenu");
    if (created)
    {
        FrameSetDepth(created, MOBILE_MENU_DEPTH);
        FrameGamepadRegister(created);
    }
    FrameApplyForm(view, u"GmView-Dialog");
}

void GmViewClosePopups(unsigned view)
{
    for (const unsigned dialog : s_popupDialogs)
        IDlgClose(view, dialog);
}

// Returns true when at least one window was asked to close, which does not promise that it went
// away. The trade window is always left alone, and keepMinions spares the minion list as well.
bool GmViewCloseAllDialogs(unsigned view, bool keepMinions)
{
    bool closed = false;
    for (unsigned dialog = 0; dialog < GM_VIEW_DIALOGS; ++dialog)
    {
        if (dialog == GM_DLG_TRADE || (keepMinions && dialog == GM_DLG_PARTY_MINIONS))
            continue;
        const unsigned window = FrameGetChild(view, IDlgCode(dialog));
        if (!window || FrameIsDestroying(window))
            continue;
        // Happens before the pinned test, so with keepMinions a pinned window stays on screen but
        // leaves gamepad navigation.
        if (keepMinions)
            FrameGamepadUnregister(window);
        // A window the player pinned stays; any other may still refuse the polite close.
        uint32_t placement = 0;
        FrameGetMetrics(window, nullptr, nullptr, nullptr, &placement);
        if (placement & FRAME_PLACE_KEEP)
            continue;
        FrameClose(window);
        closed = true;
    }
    // The chat is told on every call, even when no window was closed.
    if (const unsigned chat = FrameGetChild(view, CHAT_CHILD))
        FrameSendMsg(chat, CHAT_MSG_WINDOWS_CLOSED, 0, 0);
    return closed;
}

// Loads the stored window record, converts it to a placement and applies it to the frame. The
// mobile HUD returns early, leaving the frame as the form laid it out.
void GmViewRestorePlacement(unsigned frame, bool widthResizable, bool heightResizable, unsigned windowPref)
{
    if (GmViewIsMobileHud())
        return;
    PrefWindow window;
    GmViewWorldGet().windowGet(windowPref, &window);
    FramePlacement placement;
    PrefWindowToPosition(window, &placement);
    FrameSetPlacement(frame, &placement);
    // The stored placement carries a size too, so a dimension the window may not resize is reset
    // to 0 after it is applied. Inventory, 0x141, has both reset; Friends, 0x159, keeps both.
    if (!widthResizable)
        FrameSetWidth(frame, 0);
    if (!heightResizable)
        FrameSetHeight(frame, 0);
}

// The reverse of GmViewRestorePlacement: the frame's placement is converted to a window record and
// stored under the same preference, with the same exception for the mobile HUD.
void GmViewSavePlacement(unsigned frame, unsigned windowPref)
{
    if (GmViewIsMobileHud())
        return;
    FramePlacement placement;
    FrameGetPlacement(frame, &placement);
    PrefWindow window;
    PrefWindowFromPosition(windowPref, placement, &window);
    GmViewWorldGet().windowSet(windowPref, window);
}

bool GmViewStartMenuKeyBlocked(uint32_t keyAction)
{
    // The key action of every start-menu item; two items may share one.
    static constexpr uint32_t itemKeys[GM_VIEW_NO_START_ITEM] = {184, 138, 143, 135, 185, 186, 228, 139, 140,
                                                                 182, 194, 194, 141, 191, 191, 142, 189};
    // Tells an action that belongs to no item, which is not blocked, from one whose items are all
    // unusable. Action 194 belongs to items 10 and 11, so it is blocked only when both are
    // unusable; one usable item ends the search with false.
    bool any = false;
    for (unsigned item = 0; item < GM_VIEW_NO_START_ITEM; ++item)
        if (itemKeys[item] == keyAction)
        {
            if (IDlgItemUsable(item))
                return false;
            any = true;
        }
    return any;
}

// Returns 1 once an item has been acted on, whether that opened or closed something, and 0 when it
// is unusable or out of range.
uint32_t GmViewStartMenuRun(unsigned view, unsigned item)
{
    if (!IDlgItemUsable(item))
        return 0;
    struct IItem
    {
        unsigned dialog; // GM_VIEW_DIALOGS: no window
        unsigned tab;
    };
    // Indexed by start-menu item, with the registry row first and the mobile tab second. The
    // entries holding GM_VIEW_DIALOGS (3, 8, 11, 12 and 13) are exactly the ones the switch below
    // handles; a new entry of that kind needs a case there, or the marker would be used as a row.
    static constexpr IItem items[] = {
        {19, 5}, {8, 4}, {10, 15}, {GM_VIEW_DIALOGS, 0}, {13, 1}, {14, 2}, {16, 3}, {17, 5}, {GM_VIEW_DIALOGS, 0},
        {23, 8}, {26, 9}, {GM_VIEW_DIALOGS, 0}, {GM_VIEW_DIALOGS, 0}, {GM_VIEW_DIALOGS, 0}, {30, 11}, {40, 13},
        {42, 14},
    };
    if (item >= arrsize(items))
        return 0;
    switch (item)
    {
        case 3:
        case 12:
            FrameBroadcastMsg(item == 3 ? UI_MSG_START_ITEM_3 : UI_MSG_START_ITEM_12, 0, 0);
            return 1;
        case 8:
            GmViewWorldMapToggle(view);
            return 1;
        case 11:
            GmViewObserveExitConfirm(view);
            return 1;
        case 13:
            GmViewPartyWindowToggle(view);
            return 1;
        default:
            break;
    }
    const IItem& entry = items[item];
    // On the mobile HUD any remaining item closes the menu if it exists, and otherwise opens it at
    // the item's tab.
    if (GmViewIsMobileHud())
        GmViewMobileMenuShow(view, !FrameGetChild(view, GM_VIEW_CHILD_MOBILE_MENU), entry.tab);
    else if (item == 1)
        GmViewDialogToggle(view, entry.dialog, 0);
    else
        GmViewDialogShow(view, entry.dialog, !IDlgIsOpen(view, entry.dialog), 0);
    return 1;
}

void GmViewPartyBattleShow(unsigned view, bool show)
{
    if (GmMsgWorldGet().partyLeader())
        GmViewDialogShow(view, GM_DLG_PARTY_BATTLE, show, 0);
}

unsigned GmViewTemplateDialog(unsigned templatesDialog)
{
    ASSERT_TEXT(templatesDialog < arrsize(s_templateToDialogMap), "templatesDialog < arrsize(templateToDialogMap)");
    return s_templateToDialogMap[templatesDialog];
}

// Handles what a floating window reports to the view. The bare notification numbers are private to
// each window: 8 from the inventory closes the aggregate, while 8 from the trade window opens the
// inventory. What data holds also depends on the sender and the number.
void GmViewOnDialogNotify(unsigned view, unsigned dialog, uint32_t notification, uintptr_t data)
{
    ASSERT_TEXT(dialog < GM_VIEW_DIALOGS, "dialog < arrsize(s_floatingDialogs)");
    if (notification == FRAME_NOTIFY_CLOSE)
    {
        // Closing goes through GmViewDialogShow so that a remembered window is also recorded as
        // closed and will not be reopened later.
        GmViewDialogShow(view, dialog, false, 0);
        return;
    }
    switch (dialog)
    {
        case GM_DLG_INVENTORY:
            // Notifications 8 to 11 close the aggregate inventory, ask whether it is open, toggle
            // the equipment sets and toggle the PvP item window. For 9, data must point to a
            // uint32_t that receives 1 or 0.
            if (notification == 8)
            {
                GmViewWorldGet().windowSetOpen(s_floatingDialogs[GM_DLG_INV_AGGREGATE].windowPref, false);
                if (const unsigned aggregate = DialogGetFrame(view, GM_DLG_INV_AGGREGATE))
                    FrameDestroy(aggregate);
            }
            else if (notification == 9 && data)
                *(uint32_t*)data = IDlgIsOpen(view, GM_DLG_INV_AGGREGATE) ? 1 : 0;
            else if (notification == 10)
                GmViewDialogShow(view, GM_DLG_INV_EQUIP_SET, !IDlgIsOpen(view, GM_DLG_INV_EQUIP_SET), 0);
            else if (notification == 11)
                GmViewPvpItemCreateToggle(view);
            break;
        case GM_DLG_INV_AGGREGATE:
            if (notification == 2)
            {
                if (const unsigned inventory = FrameGetChild(view, GM_VIEW_CHILD_INVENTORY))
                    FrameSendMsg(inventory, FRAME_MSG_EX, 0, 0);
            }
            else if (notification == 3)
            {
                // On the handheld the two inventories close as a pair, since hiding the inventory
                // there hides the aggregate too. Elsewhere the inventory is only sent a message
                // and stays open.
                if (GmViewWorldGet().steamDeck())
                    GmViewDialogShow(view, GM_DLG_INVENTORY, false, 0);
                else if (const unsigned inventory = FrameGetChild(view, GM_VIEW_CHILD_INVENTORY))
                    FrameSendMsg(inventory, FRAME_MSG_EX + 1, 0, 0);
            }
            break;
        case GM_DLG_MAP:
            // The data value is handed to the compass unchanged; without a compass the
            // notification is dropped.
            if (notification == 7)
                if (const unsigned compass = FrameGetChild(view, GM_VIEW_CHILD_COMPASS))
                    FrameSendMsg(compass, FRAME_MSG_EX + 1, data, 0);
            break;
        case GM_DLG_PARTY_CONTEXT_MENU:
            // Without both values or a party window the menu stays open.
            if (notification == 7 && data && ((const uint32_t*)data)[0] && ((const uint32_t*)data)[2])
                if (const unsigned party = FrameGetChild(view, GM_VIEW_CHILD_PARTY))
                {
                    // Data points to at least three uint32_t values, of which the first and third
                    // must be nonzero. The party window receives the pointer before the menu is
                    // closed, so the menu still exists while the message is handled.
                    FrameSendMsg(party, FRAME_MSG_EX + 1, data, 0);
                    GmViewDialogShow(view, GM_DLG_PARTY_CONTEXT_MENU, false, 0);
                }
            break;
        case GM_DLG_SELECT_MISSION:
            // The party window takes the chosen mission, or hears that the choice went away.
            if (const unsigned party = FrameGetChild(view, GM_VIEW_CHILD_PARTY))
            {
                // The destroying notice needs no data. A choice needs a pointer to two uint32_t
                // values, which are unpacked into the message's two parameters.
                if (notification == FRAME_NOTIFY_DESTROYING)
                    FrameSendMsg(party, PARTY_MSG_MISSION_CLOSED, 0, 0);
                else if (notification == FRAME_NOTIFY_EX && data)
                    FrameSendMsg(party, PARTY_MSG_MISSION_CHOSEN, ((const uint32_t*)data)[0], ((const uint32_t*)data)[1]);
            }
            break;
        case GM_DLG_TRADE:
            if (notification == FRAME_NOTIFY_DESTROYING)
            {
                GmViewNoteTradeClosed();
                // The button offers a trade again while the target is still a partner.
                GmViewSetShowMask(view, GM_VIEW_CHILD_TRADE_BUTTON, GmViewIsTradePartner(GmKeyWorldGet().target()),
                                  GM_SHOW_GAME);
            }
            else if (notification == 8)
            {
                // Opening the inventory can apply the GmView-Dialog form, so the trade form has to
                // come afterwards to have the last word on the layout. The trade button is then
                // hidden until the trade window is destroyed.
                GmViewDialogShow(view, GM_DLG_INVENTORY, true, 0);
                FrameApplyForm(view, u"GmView-Trade");
                GmViewSetShowMask(view, GM_VIEW_CHILD_TRADE_BUTTON, false, GM_SHOW_GAME);
            }
            break;
        default:
            break;
    }
}

// Reopens the windows whose preference says they were open, in registry order, which is also the
// order in which they are created.
void GmViewDialogsReopen(unsigned view)
{
    for (unsigned dialog = 0; dialog < GM_VIEW_DIALOGS; ++dialog)
    {
        const GmViewDialogInfo& row = s_floatingDialogs[dialog];
        if (!(row.flags & GM_DLG_FLAG_REMEMBER_OPEN))
            continue;
        // A remembered row without a start-menu item comes back only with the extra flag.
        // PartyMinions, 0x7, has it; the AgentCommander rows, 0x1, do not and are skipped here.
        if (row.startItem == NO_ITEM && !(row.flags & GM_DLG_FLAG_REOPEN_WITHOUT_ITEM))
            continue;
        if (!GmViewWorldGet().windowIsOpen(row.windowPref))
            continue;
        // An unusable item leaves the window closed but does not touch its remembered state, so a
        // later call can still reopen it once the item is usable.
        if (row.startItem == NO_ITEM || IDlgItemUsable(row.startItem))
            GmViewDialogShow(view, dialog, true, 0);
    }
}

// Only existing windows need refreshing, because a window opened later reads its key binding when
// it is created.
void GmViewDialogsKeyRemap(unsigned view)
{
    for (unsigned dialog = 0; dialog < GM_VIEW_DIALOGS; ++dialog)
        if (const unsigned window = FrameGetChild(view, IDlgCode(dialog)))
            IDlgSetTitleAndKey(window, s_floatingDialogs[dialog]);
}
