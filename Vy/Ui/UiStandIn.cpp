// Stand-ins for the screens this build does not have.
#include "Vy/Ui/UiStandIn.h"

#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiGame.h"
#include "Vy/Ui/UiRoot.h"

#include <algorithm>

namespace
{

constexpr const char16_t* s_standInTexts[UI_STANDIN_SCREENS] = {
    u"Orrendel: the login and character selection screen is not part of this build.",
    u"Orrendel: account creation is not part of this build.",
    u"Orrendel: account editing is not part of this build.",
    u"Orrendel: character creation is not part of this build.",
    u"Orrendel: the store is not part of this build.",
    u"Orrendel: the game view is not part of this build.",
    u"Orrendel: loading...",
};

constexpr uint32_t STANDIN_TEXT_COLOR = 0xFFF0F0F0;

UiStandInScreen IStandInScreen(unsigned frameId)
{
    const uintptr_t screen = FrameGetUserData(frameId);
    return screen < UI_STANDIN_SCREENS ? (UiStandInScreen)screen : UI_STANDIN_PREGAME;
}

} // namespace

void UiFrameFillParent(unsigned frameId)
{
    const Rect parent = FrameGetClientRect(FrameGetParent(frameId));
    FrameSetRectAnchored(frameId, {0, 0}, {parent.x1 - parent.x0, parent.y1 - parent.y0},
                         FRAME_PLACE_X0 | FRAME_PLACE_Y0 | FRAME_PLACE_X1 | FRAME_PLACE_Y1);
}

const char16_t* UiStandInText(UiStandInScreen screen)
{
    return screen < UI_STANDIN_SCREENS ? s_standInTexts[screen] : s_standInTexts[0];
}

uintptr_t UiStandInFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            FrameSetUserData(hdr.frameId, *(const uintptr_t*)wparam);
            UiFrameFillParent(hdr.frameId);
            // The game view takes the interface's per-frame work over from the root.
            if (IStandInScreen(hdr.frameId) == UI_STANDIN_GAME_VIEW)
                FrameRegisterMsg(hdr.frameId, FRAME_MSG_RENDER_TICK);
            break;
        }
        case FRAME_MSG_RENDER_TICK:
            UiRootFrameDuties(((const FrameMsgRenderTick*)wparam)->step);
            break;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
            if (content.layers & 1)
                UiAddSolidQuad(hdr.frameId, content.client, UI_STANDIN_BACKDROP, 0);
            if (content.layers & (1u << FRAME_CONTENT_TEXT_LAYER))
            {
                const char16_t* text = UiStandInText(IStandInScreen(hdr.frameId));
                Rect area = content.client;
                area.x0 += UI_STANDIN_TEXT_MARGIN;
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
                FrameDestroy(hdr.frameId);
                return 0;
            }
            break;
        case UI_GAME_MSG_GET_PREGAME_STATE:
            if (lparam)
                *(uint32_t*)lparam = UI_STATE_PREGAME;
            return 1;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
