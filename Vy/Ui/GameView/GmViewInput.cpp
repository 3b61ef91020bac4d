// The player's input on the world: key commands (GmViewKeys.h), a left click on an agent or the
// ground (GmViewOnWorldClick), the right button's drag turning the camera and the wheel zooming
// it.
#include "Engine/Frame/FrameInput.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/Camera/GmWalk.h"
#include "Vy/Ui/GameView/GmViewKeys.h"
#include "Vy/Ui/GameView/GmHud.h"
#include "Vy/Ui/GameView/GmViewDialog.h"
#include "Vy/Ui/GameView/GmViewLocal.h"
#include "Vy/Ui/GameView/GmViewMsgs.h"
#include "Vy/Ui/Hud/GmProximity.h"
#include "Vy/Ui/Hud/GmWorldAction.h"

namespace
{

bool s_inputRightHeld;

// The held buttons in the order the camera and the movement input count them: 0x1 left, 0x2
// middle, 0x4 right.
uint32_t IInputButtonBits(uint32_t buttonState)
{
    return (buttonState & 0x1) | ((buttonState & 0x4) ? 0x2 : 0) | ((buttonState & 0x2) ? 0x4 : 0);
}

} // namespace

void GmViewInputRegister(unsigned view)
{
    GmViewRegisterKeys(view);
}

void GmViewInputReset()
{
    s_inputRightHeld = false;
}

uintptr_t GmViewInputKey(unsigned view, uint32_t msgId, const FrameKeyMsg& key)
{
    return msgId == FRAME_MSG_KEY_DOWN ? GmViewOnKeyCommand(view, key) : GmViewOnKeyRelease(view, key);
}

uintptr_t GmViewInputMouse(unsigned view, uint32_t msgId, const FrameMouseMsg& mouse)
{
    // The view is a viewport frame: the frame system hands it pointer positions as the camera's
    // screen coordinates already, -1 to 1 across from the lower left.
    const Vec2 point = {mouse.x, mouse.y};
    switch (msgId)
    {
        case FRAME_MSG_MOUSE_DOWN:
            if (mouse.button == FRAME_MOUSE_BUTTON_LEFT)
            {
                if (IInputButtonBits(mouse.buttonState) == 0x1)
                    GmViewOnWorldClick(view, point, (mouse.flags & FRAME_MOUSE_FLAG_DOUBLE) != 0);
                else
                {
                    GmViewClosePopups(view);
                    GmWalkLeftPressed();
                }
            }
            else if (mouse.button == FRAME_MOUSE_BUTTON_RIGHT)
            {
                s_inputRightHeld = true;
                FrameBeginMouseCapture(FRAME_MOUSE_BUTTON_RIGHT);
            }
            GmWalkButtons(IInputButtonBits(mouse.buttonState), false);
            return 1;
        case FRAME_MSG_MOUSE_MOVE:
            GmWalkMouseMoved(point);
            GmViewHoverAt(point);
            return 1;
        case FRAME_MSG_MOUSE_CAPTURED_MOVE:
            // Captured motion arrives as the movement since the last event.
            GmCamInput(IInputButtonBits(mouse.buttonState), {mouse.x, mouse.y});
            return 1;
        case FRAME_MSG_MOUSE_UP:
            if (mouse.button == FRAME_MOUSE_BUTTON_LEFT)
                GmWalkLeftReleased();
            else if (mouse.button == FRAME_MOUSE_BUTTON_RIGHT)
                s_inputRightHeld = false;
            GmWalkButtons(IInputButtonBits(mouse.buttonState), false);
            return 1;
        case FRAME_MSG_MOUSE_WHEEL:
            GmCamZoom(FrameMouseMsgAmount(mouse));
            return 1;
        default:
            return 0;
    }
}

namespace
{
constexpr uint32_t NOTIFY_CLICKED = 7;
constexpr uint32_t NOTIFY_KEY = 8;
constexpr uint32_t NOTIFY_ACCEPT = 12;
constexpr uint32_t NOTIFY_START_ITEM = 11;
constexpr unsigned ROW_DECK = 10;
constexpr unsigned MOBILE_TAB_INVENTORY = 5;
constexpr uint32_t UI_MSG_OBSERVE_LEAVE = 0x1000017d;
} // namespace

void GmViewOnNotify(unsigned view, const FrameNotifyMsg& msg)
{
    const uint32_t code = msg.childCode;
    const uint32_t note = msg.notifyId;
    if (code >= GM_VIEW_CHILD_DIALOG_FIRST && code < GM_VIEW_CHILD_DIALOG_FIRST + GM_VIEW_DIALOGS)
    {
        GmViewOnDialogNotify(view, code - GM_VIEW_CHILD_DIALOG_FIRST, note, msg.wparam);
        return;
    }
    if (code >= GM_HUD_CHILD_SHORTCUT_FIRST && code < GM_HUD_CHILD_SHORTCUT_FIRST + GM_HUD_START_ITEMS)
    {
        if (note == NOTIFY_CLICKED)
            GmViewStartMenuRun(view, code - GM_HUD_CHILD_SHORTCUT_FIRST);
        return;
    }
    switch (code)
    {
        case GM_HUD_CHILD_LEVEL_PROGRESS:
            if (note == NOTIFY_CLICKED)
                GmViewDialogShow(view, ROW_DECK, true, 0);
            break;
        case GM_HUD_CHILD_ACTION_CLUSTER:
            if (note == NOTIFY_CLICKED)
                GmViewInteract(GmKeyWorldGet().target(), false, 0);
            else if (note == NOTIFY_KEY)
            {
                const FrameKeyMsg key = {(uint32_t)msg.wparam, 0, 0};
                GmViewOnKeyCommand(view, key);
            }
            break;
        case GM_HUD_CHILD_PROXIMITY:
            // The list's interact key: its selected agent's world action.
            if (note == NOTIFY_CLICKED && msg.lparam)
            {
                const GmProximityEntry entry = *(const GmProximityEntry*)msg.lparam;
                if (GmIsProximityAction(entry.action))
                    GmPerformWorldAction((GmWorldAction)entry.action, entry.agent, true);
            }
            break;
        case GM_HUD_CHILD_TOUCH_BUTTON_B:
            if (note == NOTIFY_CLICKED)
                GmViewMobileMenuShow(view, true, MOBILE_TAB_INVENTORY);
            break;
        case GM_HUD_CHILD_OBSERVE_EXIT:
            if (note == NOTIFY_ACCEPT)
            {
                const uint32_t none[2] = {0, 0};
                FrameBroadcastMsg(UI_MSG_OBSERVE_LEAVE, (uintptr_t)none, 0);
            }
            break;
        case GM_VIEW_CHILD_TRADE_BUTTON:
            if (note == NOTIFY_CLICKED)
                FrameBroadcastMsg(UI_MSG_TRADE_REQUEST, GmKeyWorldGet().target(), 0);
            break;
        case GM_HUD_CHILD_START_MENU_BAR:
            if (note == NOTIFY_START_ITEM && msg.wparam < GM_HUD_START_ITEMS)
                GmViewStartMenuRun(view, (unsigned)msg.wparam);
            break;
        case GM_VIEW_CHILD_WORLD_MAP:
            if (note == NOTIFY_CLICKED)
                GmViewWorldMapShow(view, false);
            break;
        default:
            break;
    }
}
