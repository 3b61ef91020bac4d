// The root frame and its window buttons.
#include "Vy/Ui/UiRoot.h"
#include "Vy/Ui/UiRootLocal.h"

#include "Base/Os/Window/OsWindow.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Vy/Mission/MissionCliGame.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiGame.h"
#include "Vy/Ui/UiLanguage.h"
#include "Vy/Ui/UiLocal.h"
#include "Vy/Ui/UiPregameScene.h"
#include "Vy/Ui/UiScreenshot.h"
#include "Vy/Ui/UiStandIn.h"

namespace
{

// Keys the root registers: {key, registration flags}.
struct IRootKey
{
    // IRootKeyDown compares key with the pressed key; flags go unchanged to FrameRegisterKey.
    uint32_t key, flags;
};
// A new key needs an entry here and a case in IRootKeyDown. The flags do not replace the modifier
// tests there: H and F10 are checked again for their exact modifiers, while the two keys
// registered with any modifiers act whatever else is held.
constexpr IRootKey s_rootKeys[] = {
    {UI_ROOT_KEY_SCREENSHOT, FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODIFIERS},
    {UI_ROOT_KEY_ALT_LANGUAGE, FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODIFIERS},
    {UI_ROOT_KEY_H, FRAME_KEY_PRIORITY | FRAME_KEY_CTRL | FRAME_KEY_SHIFT},
    {UI_ROOT_KEY_F10, FRAME_KEY_PRIORITY | FRAME_KEY_SHIFT},
};

// Exit carries this style alone. The two bits below mark the other buttons, and
// UiRootButtonFrameProc tests them to choose the picture, with exit as the remaining case.
constexpr uint32_t ROOT_BUTTON_STYLE = 0x40000;
constexpr uint32_t ROOT_BUTTON_STYLE_RESTORE = 0x2000000;
constexpr uint32_t ROOT_BUTTON_STYLE_MINIMIZE = 0x1000000;

// Live roots, 0 or 1: the assertion on creation wants 0 before the increment, the one on
// destruction wants 0 after the decrement.
unsigned s_count;
bool s_uiHidden; // by Ctrl+Shift+H
// One list shared by the three buttons, made when their class starts and closed when it shuts
// down.
HFrameImageList s_buttonImages;
// Filled by UiRootAddClass and read only while a root is being created, so a class added later
// reaches the next root, not the present one.
FrameProc s_rootClasses[4];
unsigned s_rootClassCount;

// A default-constructed handle is what the device calls here take; both callers test
// GrDeviceExists first.
HGrDevice IRootDevice()
{
    return HGrDevice();
}

// The buttons always show: a framed window keeps them too, since without a window manager they
// are its only way out on screen. Each layout stores the window's mode and size.
void IRootLayout(unsigned frameId)
{
    if (!GrDeviceExists())
        return;
    const HGrDevice device = IRootDevice();
    const uint32_t mode = GrDeviceGetMode(device);
    if (mode >= GR_MODES)
        return; // no mode selected yet: nothing to show or store
    // The style is read for the mode now selected, not for windowed mode in particular.
    const uint32_t borderless = GrDeviceGetModeMetric(device, mode, GR_METRIC_WINDOW_STYLE);
    for (uint32_t code : {UI_ROOT_CHILD_EXIT, UI_ROOT_CHILD_RESTORE, UI_ROOT_CHILD_MINIMIZE})
        if (const unsigned button = FrameGetChild(frameId, code))
            FrameShow(button, true);
    // A borderless window counts as windowed too; the style stored next tells it from a framed
    // one.
    PrefSetFlag(UI_PREF_FLAG_WINDOWED, mode == GR_MODE_WINDOWED);
    PrefSetValue(UI_PREF_VALUE_BORDERLESS, borderless);
    const uint32_t width = GrDeviceGetMetric(device, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(device, GR_METRIC_HEIGHT);
    // A size of zero must not replace the stored one. The mode and style above are already stored
    // by then.
    if (!width || !height)
        return;
    // These values hold a size, not a position, and each kind of mode has its own pair. A 1280 x
    // 720 window is stored in the window pair, and going to full screen at 1920 x 1080 then writes
    // only the screen pair, so the window's size survives. The position is kept by
    // IRootWindowMoved.
    PrefSetValue(mode != GR_MODE_FULLSCREEN ? UI_PREF_VALUE_WINDOW_X : UI_PREF_VALUE_SCREEN_X, width);
    PrefSetValue(mode != GR_MODE_FULLSCREEN ? UI_PREF_VALUE_WINDOW_Y : UI_PREF_VALUE_SCREEN_Y, height);
}

// Restore: a window that fills the screen (full screen or borderless) becomes a framed window of
// UI_ROOT_RESTORED_SHARE of the screen, centred; a framed window goes back to full screen.
void IRootRestore()
{
    if (!GrDeviceExists())
        return;
    const HGrDevice device = IRootDevice();
    // The mode alone is not enough: a borderless window is also in windowed mode, and it has to
    // become framed rather than go to full screen.
    const bool framed = GrDeviceGetMode(device) == GR_MODE_WINDOWED &&
                        GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_STYLE) ==
                            GR_WINDOW_STYLE_FRAMED;
    if (framed)
        GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
    else
    {
        // Starts at zero so that a screen size that was not filled in skips the block below; the
        // window then keeps its earlier size and position, and only the style and mode change.
        int32_t screen[2] = {};
        OsGetScreenSize(screen);
        if (screen[0] > 0 && screen[1] > 0)
        {
            // Multiplied before dividing, because 3 / 4 in integers would be 0. A 1920 x 1080
            // screen gives 1440 x 810.
            const uint32_t width = (uint32_t)screen[0] * UI_ROOT_RESTORED_SHARE[0] / UI_ROOT_RESTORED_SHARE[1];
            const uint32_t height = (uint32_t)screen[1] * UI_ROOT_RESTORED_SHARE[0] / UI_ROOT_RESTORED_SHARE[1];
            GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
            GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
            // Half of what is left on each axis: (1920 - 1440) / 2 = 240 and (1080 - 810) / 2 =
            // 135. The share is below one, so the unsigned subtraction cannot wrap.
            GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, ((uint32_t)screen[0] - width) / 2);
            GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, ((uint32_t)screen[1] - height) / 2);
        }
        // Size, position and style are written to windowed mode by name, which works while another
        // mode is still selected; the switch comes last and finds them all in place.
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_STYLE, GR_WINDOW_STYLE_FRAMED);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
    }
    // Nothing is written to the preferences here: IRootLayout stores the new mode and size when
    // the root is next laid out.
    GrDeviceValidate(device);
    FrameRequestLayout(FrameGetChild(0, 0));
}

// The code is the child code of the frame that sent the click; clicks from children other than the
// three buttons end in the default case.
void IRootButtonClicked(uint32_t code)
{
    switch (code)
    {
        case UI_ROOT_CHILD_EXIT:
            EventQuit();
            break;
        case UI_ROOT_CHILD_RESTORE:
            IRootRestore();
            break;
        case UI_ROOT_CHILD_MINIMIZE:
            UiMinimizeWindow();
            break;
        default:
            break;
    }
}

void IRootKeyDown(unsigned frameId, const FrameKeyMsg& key)
{
    // Without this, holding a key down would flip the graph, the interface or the language again
    // with each repeat.
    if (key.repeat)
        return;
    switch (key.key)
    {
        case UI_ROOT_KEY_F10:
            // An exact comparison, not a mask: Ctrl+Shift+F10 does nothing.
            if (key.modifiers == EVENT_MOD_SHIFT)
                UiNetGraphToggle(frameId);
            break;
        case UI_ROOT_KEY_H:
            if (key.modifiers == (EVENT_MOD_CTRL | EVENT_MOD_SHIFT))
            {
                // The flag is flipped first and passed on inverted: the first press makes it true
                // and calls FrameShowInterface(false), the second brings the interface back.
                s_uiHidden = !s_uiHidden;
                FrameShowInterface(!s_uiHidden);
            }
            break;
        case UI_ROOT_KEY_SCREENSHOT:
            // A screenshot already pending is left to finish; another press until then is ignored.
            if (UiScreenshotIsWaiting())
                break;
            UiScreenshotBegin((key.modifiers & EVENT_MOD_SHIFT) != 0);
            // The picture is taken only after a render has finished, so the root asks for that
            // message now and drops it again when it arrives.
            FrameRegisterMsg(frameId, FRAME_MSG_RENDER_DONE);
            break;
        case UI_ROOT_KEY_ALT_LANGUAGE:
            // The press toggles; the release of the same key calls UiLanguageRestore in
            // UiRootFrameProc.
            UiLanguageToggleAlternate();
            break;
        default:
            break;
    }
}

// The game-wide messages of the root's duties (UiRootLocal.h).
void IRootDutyMsg(unsigned frameId, uint32_t msgId, uintptr_t wparam)
{
    switch (msgId)
    {
        case FRAME_MSG_RENDER_TICK:
            UiRootFrameDuties(((const FrameMsgRenderTick*)wparam)->step);
            break;
        case UI_MSG_AGENT_INIT_REPORTING:
        case UI_MSG_AGENT_SET:
            // From here until UI_MSG_GAME_LEAVE the root gets no ticks, so UiRootFrameDuties is
            // not run from here as well as by the game view.
            FrameUnregisterMsg(frameId, FRAME_MSG_RENDER_TICK); // the game view's now
            break;
        case UI_MSG_GAME_LEAVE:
            // The game connection goes (the game server hears the leave first); its close is the
            // game left (UI_MSG_GAME_LEFT), on which the Game frame returns to the character
            // selection or the login screen. An interface without a game client has none.
            if (PropGetSlot(PROP_SLOT_MISSION))
                MissionCliDisconnect();
            // The tick returns with the request to leave, without waiting for the connection's
            // close.
            FrameRegisterMsg(frameId, FRAME_MSG_RENDER_TICK);
            break;
        case FRAME_MSG_SCREEN_CHANGED:
            IRootScreenResized();
            break;
        case UI_MSG_PLAY_STATE:
            IRootPlayState(frameId, ((const uint32_t*)wparam)[0], ((const uint32_t*)wparam)[1]);
            break;
        case UI_MSG_PREGAME_CHAR_SELECT:
            IRootRatingStart(frameId);
            break;
        case UI_MSG_PREGAME_ENTERED:
            IRootRatingStop(frameId);
            break;
        case UI_MSG_OPEN_URL:
            IRootUrlRequest(frameId, (const char*)wparam);
            break;
        // Here wparam is the value itself, while for the query below it is the address the answer
        // is written to.
        case UI_MSG_LEAVE_PROMPT:
            IRootLeavePrompt(frameId, (uint32_t)wparam);
            break;
        case UI_MSG_LEAVE_PROMPT_GET:
            *(uint32_t*)wparam = IRootLeaveValue();
            break;
        default:
            break;
    }
}

} // namespace

// Cases that break go on to FrameDefProc after the root's own work; those that return 0 end here,
// as keys, timers and the finished render do. Messages without a case go through IRootDutyMsg and
// then to FrameDefProc too.
uintptr_t UiRootFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const unsigned frameId = hdr.frameId;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            ASSERT_TEXT(!s_count++, "!s_count++");
            UiFrameFillParent(frameId);
            for (const IRootKey& key : s_rootKeys)
                FrameRegisterKey(frameId, key.key, key.flags);
            IRootResourcesCreate();
            // Each message in this list has its case in IRootDutyMsg, so the two must change
            // together. FRAME_MSG_RENDER_DONE is left out because it is registered only while a
            // screenshot is pending.
            for (uint32_t msg :
                 {(uint32_t)UI_MSG_AGENT_INIT_REPORTING, (uint32_t)UI_MSG_AGENT_SET, (uint32_t)UI_MSG_GAME_LEAVE,
                  (uint32_t)FRAME_MSG_SCREEN_CHANGED, (uint32_t)FRAME_MSG_RENDER_TICK, (uint32_t)UI_MSG_PLAY_STATE,
                  (uint32_t)UI_MSG_PREGAME_CHAR_SELECT, (uint32_t)UI_MSG_PREGAME_ENTERED, (uint32_t)UI_MSG_OPEN_URL,
                  (uint32_t)UI_MSG_LEAVE_PROMPT, (uint32_t)UI_MSG_LEAVE_PROMPT_GET})
                FrameRegisterMsg(frameId, msg);
            FrameCreate(frameId, ROOT_BUTTON_STYLE, UI_ROOT_CHILD_EXIT, UiRootButtonFrameProc, 0, u"BtnExit");
            FrameCreate(frameId, ROOT_BUTTON_STYLE | ROOT_BUTTON_STYLE_RESTORE, UI_ROOT_CHILD_RESTORE,
                        UiRootButtonFrameProc, 0, u"BtnRestore");
            FrameCreate(frameId, ROOT_BUTTON_STYLE | ROOT_BUTTON_STYLE_MINIMIZE, UI_ROOT_CHILD_MINIMIZE,
                        UiRootButtonFrameProc, 0, u"BtnMin");
            const unsigned game = FrameCreate(frameId, 0, UI_ROOT_CHILD_GAME, UiGameFrameProc, 0, u"Game");
            FrameSetDepth(game, -1);
            // The buttons and the Game frame exist by now, so a stacked class can look them up as
            // soon as it is added.
            for (unsigned i = 0; i < s_rootClassCount; ++i)
                FrameAddClass(frameId, s_rootClasses[i], 0);
            FrameApplyForm(frameId, u"UiRoot");
            break;
        }
        case FRAME_MSG_DESTROY:
            ASSERT_TEXT(!--s_count, "!--s_count");
            UiNetGraphClose(frameId);
            IRootResourcesDestroy();
            // The prompt's value is a static that outlives the frame; without the reset a new root
            // would answer queries with the old one.
            IRootLeaveReset();
            // Whether the interface shows is held by the frame system, not by this frame, so a
            // root destroyed while it is hidden has to show it again before the flag is cleared.
            if (s_uiHidden)
                FrameShowInterface(true);
            s_uiHidden = false;
            break;
        case FRAME_MSG_KEY_DOWN:
            IRootKeyDown(frameId, *(const FrameKeyMsg*)wparam);
            return 0;
        case FRAME_MSG_KEY_UP:
            if (((const FrameKeyMsg*)wparam)->key == UI_ROOT_KEY_ALT_LANGUAGE)
                UiLanguageRestore();
            return 0;
        case FRAME_MSG_RENDER_DONE:
            // Good for one render: the next screenshot key registers it again.
            FrameUnregisterMsg(frameId, FRAME_MSG_RENDER_DONE);
            if (UiScreenshotIsWaiting())
                UiScreenshotCapture();
            return 0;
        case FRAME_MSG_TIMER:
            switch (((const FrameMsgTimer*)wparam)->timerId)
            {
                case UI_ROOT_TIMER_NET_GRAPH: UiNetGraphSample(frameId); break;
                case UI_ROOT_TIMER_PLAY_TIME: IRootPlayTimeCheck(frameId); break;
                case UI_ROOT_TIMER_RATING: IRootRatingCheck(frameId); break;
                default: break;
            }
            return 0;
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& notify = *(const FrameNotifyMsg*)wparam;
            // True means the notification belonged to one of the root's dialogs. It then skips the
            // button test below, where a dialog's notification number could be taken for a click.
            if (IRootUrlNotify(notify) || IRootLeaveNotify(notify))
                break;
            if (notify.notifyId == CTLBTN_NOTIFY_CLICK)
                IRootButtonClicked(notify.childCode);
            break;
        }
        case FRAME_MSG_LAYOUT:
            IRootLayout(frameId);
            break;
        default:
            IRootDutyMsg(frameId, hdr.msgId, wparam);
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiRootButtonFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlBtnProc;
            return 0;
        case FRAME_MSG_CLASS_INIT:
            // The six cells lie in one row: 6 x 21 = 126 of the texture's 128 pixels.
            s_buttonImages = UiImageListCreate(UI_ROOT_BUTTON_ART, 0, UI_ART_OP, 18, {21, 21}, {128, 32}, 6);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            if (s_buttonImages)
                HandleClose(s_buttonImages);
            // Cleared after closing, so that the drawing code and a later shutdown see no list
            // instead of a closed handle.
            s_buttonImages = HFrameImageList();
            return 0;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            // Only element 0 is drawn here; the others go on to FrameDefProc.
            if (e.element != 0)
                break;
            // Picks the pushed picture, the odd cell of each pair; the normal one lies just before
            // it. Restore gives 3 while CtlGetMsg87 answers non-zero, otherwise 2.
            unsigned cell = hdr.styles & ROOT_BUTTON_STYLE_RESTORE    ? 3
                            : hdr.styles & ROOT_BUTTON_STYLE_MINIMIZE ? 5
                                                                      : 1;
            if (!CtlGetMsg87(hdr.frameId))
                --cell;
            // Without a list nothing is drawn, and the element still counts as handled.
            if (s_buttonImages)
                UiAddImage(hdr.frameId, e.rect, s_buttonImages, cell, e.layer);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

void UiRootAddClass(FrameProc proc)
{
    // Looked up before the capacity check, so adding a known class again is harmless even when the
    // table is full.
    for (unsigned i = 0; i < s_rootClassCount; ++i)
        if (s_rootClasses[i] == proc)
            return;
    ASSERT_TEXT(s_rootClassCount < arrsize(s_rootClasses), "s_rootClassCount < arrsize(s_rootClasses)");
    s_rootClasses[s_rootClassCount++] = proc;
}
