// The game menu and the options window.
#include "Vy/Ui/Dialog/UiGameMenu.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/UiGame.h"
#include "Vy/Ui/UiRoot.h"

namespace
{

// The menu and the options window are children of the root frame, opened and closed by
// UiGameMenuClassProc, a class on that root. Keys and messages reach UiOptionsToggle, which
// decides from the current UI state whether a window may open. A click in the menu goes from
// CGameMenu to the root as a notification, and IMenuAnswer acts on it. The options window takes
// its content from a procedure set beforehand through UiGameMenuSetOptionsContent.
constexpr uint32_t MENU_STYLES = 0x30;
constexpr uint32_t MENU_TITLE_TEXT = 1145;
constexpr float MENU_BUTTON_WIDTH = 150;
constexpr float MENU_TITLE_MARGIN = 10;
constexpr uint32_t OPTIONS_TITLE_TEXT = 1345;
// 89 is 64 + 16 + 8 + 1: UI_DLG_TITLE, both resize flags and UI_DLG_CLOSE.
constexpr uint32_t OPTIONS_SKIN_FLAGS = 89;
constexpr unsigned PREF_VALUE_LAST_LOGIN_METHOD = 43;
constexpr unsigned PREF_FLAG_PLATFORM_AUTO_LOGIN = 104;
// Consulted for each message the options window gets, not just at creation, so it should be set
// before the window opens and left alone while it is open. While null, the window has only default
// handling.
FrameProc s_optionsContent = nullptr;
// The key actions the menu class takes on the root, whatever modifiers are held.
constexpr uint32_t s_menuKeys[] = {UI_KEY_OPTIONS_ALT, UI_KEY_OPTIONS, UI_KEY_GAME_MENU};

struct IMenuButton
{
    uint32_t code, styles, text;
};
// One table drives creation, layout and order from top to bottom. A new row also needs a code
// inside the range that OnMessage accepts, and a case in IMenuAnswer for the notification it
// yields.
constexpr IMenuButton s_buttons[] = {
    {UI_GAME_MENU_CHILD_RESUME, 0x642000, 79596},
    {UI_GAME_MENU_CHILD_CHAR_SELECT, 0x640000, 58772},
    {UI_GAME_MENU_CHILD_LOGOUT, 0x644000, 79595},
    {UI_GAME_MENU_CHILD_EXIT, 0x648000, 79594},
};

class CGameMenu : public CtlInstance<CGameMenu>
{
public:
    // The state is the one UiOptionsToggle passed as create parameter. It is fixed for the life of
    // the menu: the character selection button exists only if the menu was opened in the game.
    void OnCreate(uintptr_t state)
    {
        const unsigned title = FrameCreate(m_frameId, 0, UI_GAME_MENU_CHILD_TITLE, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(title, TextEncodeString(MENU_TITLE_TEXT));
        for (const IMenuButton& b : s_buttons)
        {
            if (b.code == UI_GAME_MENU_CHILD_CHAR_SELECT && state != UI_STATE_GAME)
                continue;
            const unsigned button = FrameCreate(m_frameId, b.styles, b.code, UiCtlBtnFrameProc, 0, nullptr);
            CtlBtnSetCodedText(button, TextEncodeString(b.text));
        }
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(1, 0, 1);
        layout->AddFrame(UI_GAME_MENU_CHILD_TITLE, 1, 0, 1)
            ->SetSpacing({MENU_TITLE_MARGIN, MENU_TITLE_MARGIN, MENU_TITLE_MARGIN, MENU_TITLE_MARGIN});
        // Goes through all rows, including the character selection code for which OnCreate may
        // have made no button.
        for (const IMenuButton& b : s_buttons)
            layout->AddFrame(b.code, 1, 0, 1)->SetDims({MENU_BUTTON_WIDTH, 0}, Ui::CLayout::DIMS_TYPE_EXACT);
        layout->EndGroup();
    }

    // Takes only clicks from the four buttons; anything else returns false. The root may destroy
    // this menu while it handles the notification, so nothing after that call may use the object's
    // members.
    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return false;
        const FrameNotifyMsg& notify = *(const FrameNotifyMsg*)wparam;
        if (notify.notifyId != CTLBTN_NOTIFY_CLICK || notify.childCode < UI_GAME_MENU_CHILD_RESUME ||
            notify.childCode > UI_GAME_MENU_CHILD_EXIT)
            return false;
        // Buttons 1-4 become the menu's notifications 7-10.
        FrameNotifyParent(m_frameId, FRAME_NOTIFY_EX + notify.childCode - 1, 0, 0);
        *result = 0;
        return true;
    }
};

// Does nothing when the root has no child of that code, so callers need not check first.
void IDestroyChild(unsigned root, uint32_t code)
{
    if (const unsigned child = FrameGetChild(root, code))
        FrameDestroy(child);
}

// The menu goes before the broadcast and the options window after it. The payload is on the stack,
// so a listener must copy what it wants to keep.
void ILeave(unsigned root, uint32_t toCharSelect)
{
    IDestroyChild(root, UI_ROOT_CHILD_MENU);
    const uint32_t payload[2] = {1, toCharSelect};
    FrameBroadcastMsg(UI_MSG_GAME_LEAVE, (uintptr_t)payload, 0);
    IDestroyChild(root, UI_ROOT_CHILD_OPTIONS);
}

void IMenuAnswer(unsigned root, uint32_t notify)
{
    // The state is read again here, since it may have changed since the menu opened. In these
    // three states a press is dropped and the menu stays.
    const UiState state = UiGetState();
    if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING || state == UI_STATE_GAME_LEAVING)
        return;
    switch (notify)
    {
        case FRAME_NOTIFY_EX:
            IDestroyChild(root, UI_ROOT_CHILD_MENU);
            break;
        case FRAME_NOTIFY_EX + 1:
            ILeave(root, 1);
            break;
        case FRAME_NOTIFY_EX + 2:
            // Both preferences are cleared before ILeave broadcasts, so listeners already read
            // them as 0. Leaving for character selection keeps them.
            PrefSetValue(PREF_VALUE_LAST_LOGIN_METHOD, 0);
            PrefSetFlag(PREF_FLAG_PLATFORM_AUTO_LOGIN, 0);
            ILeave(root, 0);
            break;
        case FRAME_NOTIFY_EX + 3:
            EventQuit();
            break;
        default:
            break;
    }
}

} // namespace

uintptr_t UiGameMenuProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CGameMenu::FrameProc(hdr, wparam, lparam);
}

// The procedure is looked up through this wrapper, so UiOptionsToggle can create the window
// whether or not content has been set.
uintptr_t DlgOptionsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return s_optionsContent ? s_optionsContent(hdr, wparam, lparam) : FrameDefProc(hdr, wparam, lparam);
}

void UiGameMenuSetOptionsContent(FrameProc proc)
{
    s_optionsContent = proc;
}

// Despite the name, only the options window toggles. The menu key replaces an open menu with a new
// one, built for the present state, and gives it the focus.
void UiOptionsToggle(unsigned root, uint32_t key)
{
    const UiState state = UiGetState();
    if (key == UI_KEY_GAME_MENU)
    {
        if (state == UI_STATE_ACCOUNT_EDIT || state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING ||
            state == UI_STATE_GAME_LEAVING)
            return;
        IDestroyChild(root, UI_ROOT_CHILD_MENU);
        const unsigned menu = FrameCreate(root, MENU_STYLES, UI_ROOT_CHILD_MENU, UiGameMenuProc, state, nullptr);
        if (menu && FrameIsValid(menu))
            FrameSetFocus(menu);
        return;
    }
    // Other keys, and the options keys in the loading and none states, do nothing; an open options
    // window then stays open.
    if ((key != UI_KEY_OPTIONS && key != UI_KEY_OPTIONS_ALT) || state == UI_STATE_LOADING || state == UI_STATE_NONE)
        return;
    // In the game the alternative key adds 0x2000 to the frame styles. Outside it that key is
    // ignored, even with the window open, and the plain key gives 0x1020.
    uint32_t styles;
    if (state == UI_STATE_GAME)
        styles = key == UI_KEY_OPTIONS_ALT ? 0x2020 : 0x20;
    else if (key == UI_KEY_OPTIONS_ALT)
        return;
    else
        styles = 0x1020;
    // Either key closes the window whichever of them opened it, as both use the same child code.
    if (const unsigned open = FrameGetChild(root, UI_ROOT_CHILD_OPTIONS))
    {
        FrameDestroy(open);
        return;
    }
    const unsigned options = FrameCreate(root, styles, UI_ROOT_CHILD_OPTIONS, DlgOptionsProc, 0, u"Options");
    if (!options || !FrameIsValid(options))
        return;
    FrameAddClass(options, UiCtlDlgFrameProc, OPTIONS_SKIN_FLAGS);
    FrameSetTitle(options, TextEncodeString(OPTIONS_TITLE_TEXT));
    FrameApplyForm(root, u"UiOptions");
    FrameSetFocus(options);
}

uintptr_t UiGameMenuClassProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        // What is registered here must match what the destroy case unregisters, key for key and
        // message for message. The loops share s_menuKeys, but the message list is written out
        // twice.
        case FRAME_MSG_CREATE:
            for (uint32_t key : s_menuKeys)
                FrameRegisterKey(hdr.frameId, key, FRAME_KEY_ANY_MODIFIERS);
            for (uint32_t msg : {(uint32_t)UI_MSG_TRAVEL_STARTED, (uint32_t)UI_MSG_OPEN_GAME_MENU,
                                 (uint32_t)UI_MSG_OPEN_OPTIONS})
                FrameRegisterMsg(hdr.frameId, msg);
            break;
        case FRAME_MSG_DESTROY:
            for (uint32_t key : s_menuKeys)
                FrameUnregisterKey(hdr.frameId, key, FRAME_KEY_ANY_MODIFIERS);
            for (uint32_t msg : {(uint32_t)UI_MSG_TRAVEL_STARTED, (uint32_t)UI_MSG_OPEN_GAME_MENU,
                                 (uint32_t)UI_MSG_OPEN_OPTIONS})
                FrameUnregisterMsg(hdr.frameId, msg);
            break;
        case FRAME_MSG_KEY_DOWN:
        {
            const FrameKeyMsg& key = *(const FrameKeyMsg*)wparam;
            if (key.key != UI_KEY_GAME_MENU && key.key != UI_KEY_OPTIONS && key.key != UI_KEY_OPTIONS_ALT)
                break;
            // Repeats are swallowed without acting; otherwise holding an options key would open
            // and close the window over and over.
            if (!key.repeat)
                UiOptionsToggle(hdr.frameId, key.key);
            return 0;
        }
        // The two open messages take the same path as the keys and obey the same state rules, so
        // asking for the options while they are open closes them. Unlike a key press, the message
        // goes on to FrameDefProc.
        case UI_MSG_OPEN_GAME_MENU:
            UiOptionsToggle(hdr.frameId, UI_KEY_GAME_MENU);
            break;
        case UI_MSG_OPEN_OPTIONS:
            UiOptionsToggle(hdr.frameId, UI_KEY_OPTIONS);
            break;
        // Both windows are closed when a travel starts, whatever the UI state.
        case UI_MSG_TRAVEL_STARTED:
            IDestroyChild(hdr.frameId, UI_ROOT_CHILD_MENU);
            IDestroyChild(hdr.frameId, UI_ROOT_CHILD_OPTIONS);
            break;
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& notify = *(const FrameNotifyMsg*)wparam;
            // Only the menu's own notifications from FRAME_NOTIFY_EX up are answered here; those
            // of other children go on to the default handling.
            if (notify.childCode == UI_ROOT_CHILD_MENU && notify.notifyId >= FRAME_NOTIFY_EX)
            {
                IMenuAnswer(hdr.frameId, notify.notifyId);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
