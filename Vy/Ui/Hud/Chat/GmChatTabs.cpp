// The chat's state button and tab strip.
#include "Vy/Ui/Hud/Chat/GmChat.h"

#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

namespace
{

// Three frame procedures draw the chat's state button, its tab strip and the single tabs. The
// button and the strip each keep a small object in the frame's parameter slot, made on create and
// freed on destroy, and remember the last state sent to them so that a repeated one causes no
// repaint. The strip hands its tabs their procedure when asked for metrics, and whatever is not
// handled goes on to the control procedure underneath.
constexpr uint32_t BTN_ART = 143014;
constexpr uint32_t TAB_SELECTED_ART = 134756;
constexpr unsigned BTN_LAYER = 5;

struct IChatBtn
{
    uint32_t frameId = 0;
    // CHAT_STATES stands for no state yet: GmChatBtnImage gives -1 for it, and the first real
    // state counts as a change.
    uint32_t state = CHAT_STATES;
    HFrameImageList images;
};

struct IChatPage
{
    uint32_t frameId = 0;
    uint32_t state = CHAT_STATES;
};

} // namespace

int GmChatBtnImage(unsigned state)
{
    switch (state)
    {
        case CHAT_STATE_LOG_ONLY: return 0;
        case CHAT_STATE_EXPANDED:
        case CHAT_STATE_TYPING: return 1;
        default: return -1;
    }
}

uintptr_t GmChatBtnProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The slot is empty before create and after destroy, so the cases below have to cope with a
    // null object.
    IChatBtn* obj = hdr.param ? (IChatBtn*)*hdr.param : nullptr;
    switch (hdr.msgId)
    {
        case FRAME_MSG_ELEMENT:
        case FRAME_MSG_GET_INSETS: return 0;
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = UiCtlBtnFrameProc;
            return 0;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            const int image = obj ? GmChatBtnImage(obj->state) : -1;
            // Painting comes in layer passes; the image is added in the pass whose mask has bit 5
            // set.
            if (image >= 0 && (paint.layers & (1u << BTN_LAYER)) && obj->images)
                UiAddImage(hdr.frameId, paint.outer, obj->images, (unsigned)image, BTN_LAYER);
            // Returning here keeps the base button from painting its own look.
            return 0;
        }
        case FRAME_MSG_CREATE:
        {
            ASSERT_TEXT(!obj, "!obj");
            obj = new IChatBtn;
            obj->frameId = hdr.frameId;
            obj->images = UiImageListCreate(BTN_ART, 2, 7, 18, {40, 32}, {64, 64}, 2);
            *hdr.param = (uintptr_t)obj;
            break;
        }
        case FRAME_MSG_DESTROY:
            if (obj)
            {
                // The image list belongs to this object and must be closed before the object goes.
                HandleCloseSafe(obj->images);
                delete obj;
                *hdr.param = 0;
            }
            break;
        case CHAT_BTN_MSG_STATE:
            if (obj && obj->state != (uint32_t)wparam)
            {
                obj->state = (uint32_t)wparam;
                FrameClearContent(hdr.frameId);
            }
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t GmChatPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    IChatPage* obj = hdr.param ? (IChatPage*)*hdr.param : nullptr;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = UiCtlPageFrameProc;
            return 0;
        case FRAME_MSG_CREATE:
            ASSERT_TEXT(!obj, "!obj");
            obj = new IChatPage;
            obj->frameId = hdr.frameId;
            *hdr.param = (uintptr_t)obj;
            FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_ALL);
            break;
        case FRAME_MSG_DESTROY:
            delete obj;
            *hdr.param = 0;
            break;
        case 92:
        {
            // The base has to fill in the metrics first; set earlier, the tab class could be
            // overwritten by it.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            if (lparam && !wparam)
                ((CtlPageMetrics*)lparam)->tabClass = GmChatPageBtnProc;
            return result;
        }
        case CHAT_TABS_MSG_STATE:
            if (obj && obj->state != (uint32_t)wparam)
            {
                obj->state = (uint32_t)wparam;
                FrameClearContent(hdr.frameId);
            }
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t GmChatPageBtnProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_PAINT:
        {
            // The selected tab wears its own art; the others keep the skin's.
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            // An unselected tab leaves the switch and is painted by UiCtlPageTabFrameProc.
            if (!CtlGetMsg86(hdr.frameId))
                break;
            if (paint.layers & 0x1)
                UiAddNineGrid(hdr.frameId, paint.outer, TAB_SELECTED_ART, {32, 32}, UI_ART_OP,
                              UI_ART_FLAGS, 0);
            // The selected tab goes to FrameDefProc instead, which bypasses that explicit call and
            // its skin.
            return FrameDefProc(hdr, wparam, lparam);
        }
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {0, 0, 0, 0};
            return 0;
        default: break;
    }
    return UiCtlPageTabFrameProc(hdr, wparam, lparam);
}
