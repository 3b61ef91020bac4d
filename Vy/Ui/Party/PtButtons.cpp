// The commander and assist buttons of the party entries.
#include "Vy/Ui/Party/PtButtons.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Vy/Const/ConstKey.h"
#include "Vy/Ui/UiDraw.h"

namespace
{

constexpr unsigned BT_LAYER_FACE = 0, BT_LAYER_HIGHLIGHT = 2, BT_LAYER_TEXT = 6;
constexpr uint32_t BT_COLOR_DISABLED = 0xFFA0A0A0, BT_COLOR_HOVER = 0xFFFFFF00, BT_COLOR_TEXT = 0xFFFFFFFF;
constexpr uint32_t BT_ASSIST_HIGHLIGHTED = 0x1, BT_ASSIST_RIGHT = 0x2;
constexpr float BT_COMMANDER_SIZE = 20, BT_ASSIST_WIDTH = 32, BT_ASSIST_HEIGHT = 16;

HFrameImageList s_commanderImages;
HFrameImageList s_commanderHighlight;
HFrameImageList s_assistImages;

bool IChecked(unsigned frameId)
{
    uint32_t checked = 0;
    FrameSendMsg(frameId, CTLBTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
    return checked != 0;
}

// The assist button's flags, in its instance slot.
struct IAssist
{
    uint32_t flags = 0;
};

uint32_t IAssistFlags(const FrameMsgHdr& hdr)
{
    return hdr.param && *hdr.param ? ((const IAssist*)*hdr.param)->flags : 0;
}

void ISetAssistFlag(const FrameMsgHdr& hdr, uint32_t flag, bool on)
{
    if (!hdr.param || !*hdr.param)
        return;
    IAssist& a = *(IAssist*)*hdr.param;
    const uint32_t changed = on ? a.flags | flag : a.flags & ~flag;
    if (changed == a.flags)
        return;
    a.flags = changed;
    FrameClearContent(hdr.frameId);
}

void ICloseList(HFrameImageList* list)
{
    HandleCloseSafe(*list);
    *list = HFrameImageList();
}

// The caption: the first key bound to the assist action, or none.
void IAssistCaption(unsigned frameId)
{
    unsigned at = 0;
    uint32_t key = 0;
    const uint16_t* name = FrameEnumRemappedKeys(PT_ASSIST_KEY_ACTION, &at, &key) ? ConstKeyGetName(key) : nullptr;
    static const uint16_t s_none[] = {0};
    FrameSendMsg(frameId, CTLBTN_MSG_SET_CODED, (uintptr_t)(name ? name : s_none), 0);
}

} // namespace

uintptr_t PtAgentCommanderBtnProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            FrameClassCreateMsg* msg = (FrameClassCreateMsg*)wparam;
            msg->baseProc = CtlBtnProc;
            *msg->styles |= CTLBTN_STYLE_CHECKBOX;
            return 0;
        }
        case FRAME_MSG_CLASS_INIT:
            ASSERT_TEXT(!s_commanderImages, "!s_imageList");
            s_commanderImages = UiImageListCreate(PT_ART_COMMANDER, 0, UI_ART_OP, 18, {20, 20}, {64, 32}, 2);
            ASSERT_TEXT(!s_commanderHighlight, "!s_highlightImageList");
            s_commanderHighlight = UiImageListCreate(PT_ART_COMMANDER_HIGHLIGHT, 0, UI_ART_OP, 18, {32, 32}, {32, 32}, 1);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            ICloseList(&s_commanderImages);
            ICloseList(&s_commanderHighlight);
            return 0;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            if (e.element != 0)
                return 0;
            UiAddImage(hdr.frameId, e.rect, s_commanderImages, IChecked(hdr.frameId) ? 1 : 0, BT_LAYER_FACE);
            if (FrameIsUnderMouse(hdr.frameId))
                UiAddImage(hdr.frameId, e.rect, s_commanderHighlight, 0, BT_LAYER_HIGHLIGHT);
            return 0;
        }
        case FRAME_MSG_MOUSE_HOVER:
            FrameClearContent(hdr.frameId);
            break;
        case FRAME_MSG_MEASURE:
            FrameDefProc(hdr, wparam, lparam);
            ((FrameMsgMeasure*)wparam)->result = {BT_COMMANDER_SIZE, BT_COMMANDER_SIZE};
            return 0;
        case CTLBTN_MSG_DRAW_CAPTION:
        {
            FrameTextMsg rec = *(const FrameTextMsg*)wparam;
            rec.rect.x1 -= 1;
            rec.rect.y0 += 1; // y counts up: the bottom edge moves in
            const uint32_t color = !FrameIsEnabled(hdr.frameId)    ? BT_COLOR_DISABLED
                                   : FrameIsUnderMouse(hdr.frameId) ? BT_COLOR_HOVER
                                                                    : BT_COLOR_TEXT;
            UiDrawTextMsg(hdr.frameId, rec, 0, color, BT_LAYER_TEXT);
            return 0;
        }
        case CTLBTN_MSG_METRICS:
            if (lparam)
                *(CtlBtnMetrics*)lparam = {0, 0, 0, 0, 0, 0, 0, 0};
            return 0;
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {0, 0, 0, 0};
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t PtAssistButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlBtnProc;
            return 0;
        case FRAME_MSG_CLASS_INIT:
            ASSERT_TEXT(!s_assistImages, "!s_iconImageList");
            s_assistImages = UiImageListCreate(PT_ART_ASSIST, 0, UI_ART_OP, 18, {32, 16}, {64, 32}, 4);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            ICloseList(&s_assistImages);
            return 0;
        case FRAME_MSG_CREATE:
        {
            ASSERT_TEXT(hdr.param && !*hdr.param, "!obj");
            *hdr.param = (uintptr_t) new IAssist;
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            IAssistCaption(hdr.frameId);
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_KEY_REMAP);
            return result;
        }
        case FRAME_MSG_DESTROY:
            delete (IAssist*)*hdr.param;
            *hdr.param = 0;
            break;
        case FRAME_MSG_KEY_REMAP:
            IAssistCaption(hdr.frameId);
            break;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            if (e.element != 0)
                return 0;
            Rect r = e.rect;
            if (FrameIsUnderMouse(hdr.frameId))
            {
                const float dx = (r.x1 - r.x0) * 0.1f, dy = (r.y1 - r.y0) * 0.1f;
                r = {r.x0 - dx, r.y0 - dy, r.x1 + dx, r.y1 + dy};
            }
            const uint32_t flags = IAssistFlags(hdr);
            const unsigned index =
                ((flags & BT_ASSIST_HIGHLIGHTED) ? 2 : 0) + ((flags & BT_ASSIST_RIGHT) ? 1 : 0);
            UiAddImage(hdr.frameId, r, s_assistImages, index, BT_LAYER_FACE);
            return 0;
        }
        case FRAME_MSG_MOUSE_HOVER:
            FrameClearContent(hdr.frameId);
            break;
        case FRAME_MSG_MEASURE:
            FrameDefProc(hdr, wparam, lparam);
            ((FrameMsgMeasure*)wparam)->result = {BT_ASSIST_WIDTH, BT_ASSIST_HEIGHT};
            return 0;
        case CTLBTN_MSG_DRAW_CAPTION:
        {
            const FrameTextMsg& in = *(const FrameTextMsg*)wparam;
            const uint32_t flags = IAssistFlags(hdr);
            if (!(flags & BT_ASSIST_HIGHLIGHTED) || in.value < 1 || in.value > 2)
                return 0;
            FrameTextMsg rec = in;
            const float x = (flags & BT_ASSIST_RIGHT) ? 12.0f : 0.0f, w = (flags & BT_ASSIST_RIGHT) ? 32.0f : 18.0f;
            const float midY = (in.rect.y0 + in.rect.y1) / 2;
            rec.rect = {in.rect.x0 + x, midY - 6.5f, in.rect.x0 + x + w, midY + 6.5f};
            UiDrawTextMsg(hdr.frameId, rec, 0, BT_COLOR_TEXT, BT_LAYER_TEXT);
            return 0;
        }
        case CTLBTN_MSG_METRICS:
            if (lparam)
                *(CtlBtnMetrics*)lparam = {0, 0, 0, 0, 0, 0, 0, 0};
            return 0;
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {0, 0, 0, 0};
            return 0;
        case PT_ASSIST_MSG_GET_RIGHT:
            ASSERT_TEXT(lparam, "isRight");
            *(uint32_t*)lparam = (IAssistFlags(hdr) & BT_ASSIST_RIGHT) ? 1 : 0;
            return 0;
        case PT_ASSIST_MSG_SET_RIGHT:
            ISetAssistFlag(hdr, BT_ASSIST_RIGHT, wparam != 0);
            return 0;
        case PT_ASSIST_MSG_SET_HIGHLIGHT:
            ISetAssistFlag(hdr, BT_ASSIST_HIGHLIGHTED, wparam != 0);
            return 0;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
