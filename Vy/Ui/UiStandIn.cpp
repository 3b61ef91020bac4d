// Stand-ins for the screens this build does not have.
#include "Vy/Ui/UiStandIn.h"

#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiGame.h"
#include "Vy/Ui/UiRoot.h"

#include <algorithm>

namespace
{

// Indexed by UiStandInScreen, so the order must follow that enum. A screen added there without a
// line here would leave a null pointer, which the paint code hands to StrLen.
constexpr const char16_t* s_standInTexts[UI_STANDIN_SCREENS] = {
    u"Orrendel: the login and character selection screen is not part of this build.",
    u"Orrendel: account creation is not part of this build.",
    u"Orrendel: account editing is not part of this build.",
    u"Orrendel: character creation is not part of this build.",
    u"Orrendel: the store is not part of this build.",
    u"Orrendel: the game view is not part of this build.",
    u"Orrendel: loading...",
    u"Orrendel: character selection is not part of this build.",
};

FrameProc s_loginScreen;

constexpr uint32_t STANDIN_TEXT_COLOR = 0xFFF0F0F0;

// The user data holds the screen; a value out of range is treated as the pre-game.
UiStandInScreen IStandInScreen(unsigned frameId)
{
    const uintptr_t screen = FrameGetUserData(frameId);
    return screen < UI_STANDIN_SCREENS ? (UiStandInScreen)screen : UI_STANDIN_PREGAME;
}

// A login frame already being destroyed counts as gone, so the text and the state query switch
// over at once, without waiting for the child to disappear.
unsigned IStandInLogin(unsigned frameId)
{
    const unsigned login = FrameGetChild(frameId, UI_STANDIN_CHILD_LOGIN);
    return login && !FrameIsDestroying(login) ? login : 0;
}

void IStandInOpenLogin(unsigned frameId)
{
    const unsigned login =
        FrameCreate(frameId, UI_STANDIN_LOGIN_STYLES, UI_STANDIN_CHILD_LOGIN, s_loginScreen, 0, nullptr);
    UiFrameFillParent(login);
}

// The login frame's notifications, renumbered as the pre-game's.
void IStandInLoginNotify(unsigned frameId, const FrameNotifyMsg& notify)
{
    switch (notify.notifyId)
    {
        case UI_STANDIN_LOGIN_DONE:
        {
            // The wparam points to a pointer to the reply, and either may be null. The parent then
            // gets a null reply with 0 bytes, so pointer and size always agree.
            const uint8_t* reply = notify.wparam ? *(const uint8_t* const*)notify.wparam : nullptr;
            FrameNotifyParent(frameId, UI_PREGAME_NOTIFY_LOGIN, (uintptr_t)reply,
                              reply ? (uintptr_t)NET_LOGIN_RECORD_BYTES : 0);
            break;
        }
        case UI_STANDIN_LOGIN_CREATE_ACCOUNT:
            // The two numberings overlap: 7 means login done from the login frame but create an
            // account to the parent. Passing the ids on unchanged would mix them up.
            FrameNotifyParent(frameId, UI_PREGAME_NOTIFY_CREATE_ACCOUNT, notify.wparam, 0);
            break;
        case UI_STANDIN_LOGIN_EDIT_ACCOUNT:
            FrameNotifyParent(frameId, UI_PREGAME_NOTIFY_EDIT_ACCOUNT, 0, 0);
            break;
        default:
            break;
    }
}

} // namespace

void UiFrameFillParent(unsigned frameId)
{
    // Only the parent's size matters, since the child is placed from the origin: a client rect
    // from 10 to 810 and 20 to 620 gives 800 x 600 at 0, 0. Anchoring all four edges makes the
    // frame follow later resizes.
    const Rect parent = FrameGetClientRect(FrameGetParent(frameId));
    FrameSetRectAnchored(frameId, {0, 0}, {parent.x1 - parent.x0, parent.y1 - parent.y0},
                         FRAME_PLACE_X0 | FRAME_PLACE_Y0 | FRAME_PLACE_X1 | FRAME_PLACE_Y1);
}

void UiStandInSetLoginScreen(FrameProc proc)
{
    s_loginScreen = proc;
}

const char16_t* UiStandInText(UiStandInScreen screen)
{
    // An unknown screen gets the first text, matching the fallback of IStandInScreen.
    return screen < UI_STANDIN_SCREENS ? s_standInTexts[screen] : s_standInTexts[0];
}

uintptr_t UiStandInFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            // On creation wparam points to the create parameter, here the screen. It has to be
            // stored first, because the checks below read it back through IStandInScreen.
            FrameSetUserData(hdr.frameId, *(const uintptr_t*)wparam);
            UiFrameFillParent(hdr.frameId);
            // The game view takes the interface's per-frame work over from the root.
            if (IStandInScreen(hdr.frameId) == UI_STANDIN_GAME_VIEW)
                FrameRegisterMsg(hdr.frameId, FRAME_MSG_RENDER_TICK);
            // The login frame is made after this frame has its size, since it copies the parent's
            // client rect.
            if (IStandInScreen(hdr.frameId) == UI_STANDIN_PREGAME && s_loginScreen)
                IStandInOpenLogin(hdr.frameId);
            break;
        }
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& notify = *(const FrameNotifyMsg*)wparam;
            // Notifications of the login child end here in their renumbered form; those of other
            // children take the default handling.
            if (notify.childCode == UI_STANDIN_CHILD_LOGIN)
            {
                IStandInLoginNotify(hdr.frameId, notify);
                return 0;
            }
            break;
        }
        case FRAME_MSG_RENDER_TICK:
            // Needs no check of the screen, because only the game view registered for this
            // message.
            UiRootFrameDuties(((const FrameMsgRenderTick*)wparam)->step);
            break;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
            if (content.layers & 1)
                UiAddSolidQuad(hdr.frameId, content.client, UI_STANDIN_BACKDROP, 0);
            // The text is left out while a login frame is up, since that frame covers the whole
            // rect.
            if ((content.layers & (1u << FRAME_CONTENT_TEXT_LAYER)) && !IStandInLogin(hdr.frameId))
            {
                const char16_t* text = UiStandInText(IStandInScreen(hdr.frameId));
                Rect area = content.client;
                area.x0 += UI_STANDIN_TEXT_MARGIN;
                // Keeps the area from turning inside out in a narrow frame: at a width of 20 the
                // left edge is 16 and the right would be 4, so both become 16.
                area.x1 = std::max(area.x0, area.x1 - UI_STANDIN_TEXT_MARGIN);
                UiDrawText(hdr.frameId, text, StrLen(text), area,
                           FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER, 0, STANDIN_TEXT_COLOR,
                           FRAME_CONTENT_TEXT_LAYER);
            }
            return 0;
        }
        case UI_GAME_MSG_LOAD_FINISHED:
            // The loading stand-in goes once the game view took over.
            if (IStandInScreen(hdr.frameId) == UI_STANDIN_LOADING)
            {
                // The frame is on its way out, so the message returns here and skips the default
                // handling.
                FrameDestroy(hdr.frameId);
                return 0;
            }
            break;
        case UI_GAME_MSG_LOGIN_REPLY:
            // Without a live login frame the reply is ignored, so a second one changes nothing.
            // Otherwise the new screen is stored and the content drawn for the old one is cleared,
            // so that the character selection text can take its place.
            if (const unsigned login = IStandInLogin(hdr.frameId))
            {
                FrameDestroy(login);
                FrameSetUserData(hdr.frameId, UI_STANDIN_CHAR_SELECT);
                FrameClearContent(hdr.frameId);
            }
            return 0;
        case UI_GAME_MSG_GET_PREGAME_STATE:
            // The login frame is tested first because the user data still says pre-game while it
            // is up. A null lparam is allowed: nothing is written, but the 1 still tells the
            // sender that a pre-game is there.
            if (lparam)
                *(uint32_t*)lparam = IStandInLogin(hdr.frameId)                        ? UI_STATE_PREGAME_LOGIN
                                     : IStandInScreen(hdr.frameId) == UI_STANDIN_CHAR_SELECT ? UI_STATE_PREGAME_CHAR_SELECT
                                                                                             : UI_STATE_PREGAME;
            return 1;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
