// List, drop list, scroll bar and slider skins.
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Handle.h"

namespace
{

// Scroll bar art: vertical, then horizontal (style CTL_SCROLL_STYLE_HORIZONTAL).
constexpr uint32_t ART_SCROLL_TRACK[2] = {134725, 134726};
constexpr uint32_t ART_SCROLL_THUMB[2] = {134727, 134728};
constexpr uint32_t ART_SCROLL_ARROWS[2] = {134723, 134724};
constexpr uint32_t ART_SLIDER_TRACK = 134729;
constexpr uint32_t ART_SLIDER_TRACK_DISABLED = 205451;
constexpr uint32_t ART_SLIDER_THUMB = 134730;
constexpr uint32_t ART_SLIDER_THUMB_DISABLED = 205452;
constexpr uint32_t ART_DROP_OPEN = 134715;
constexpr uint32_t ART_DROP = 134713;
constexpr uint32_t ART_DROP_DISABLED = 300838;
constexpr uint32_t ART_DROP_HOVER = 134700;
constexpr uint32_t ART_DROP_POPUP = 134714;

// Scroll bar arrow images.
enum : unsigned
{
    SCROLL_IMAGE_MIN_ARROW = 0,
    SCROLL_IMAGE_MAX_ARROW = 1,
    SCROLL_IMAGE_MIN_ARROW_PRESSED = 2,
    SCROLL_IMAGE_MAX_ARROW_PRESSED = 3,
};

// Used for the highlight in place of the layer the element message carries, so the selection stays
// on this layer whatever e.layer says.
constexpr unsigned LIST_SELECTION_LAYER = 4;
constexpr uint32_t DROP_CAPTION_FLAGS = FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE;

// Index 0 is the vertical bar and 1 the horizontal one. The lists are shared by all scroll bars of
// the class: class init creates them, class shutdown closes and clears them, and IScrollDraw tests
// them before use.
HFrameImageList s_scrollArrowImages[2];

// The element message carries its model as an untyped pointer. The draw helpers pass it on so the
// art goes into the model of the element being built.
HGrModel* IElementModel(const FrameElementMsg& e)
{
    return (HGrModel*)e.data;
}

// Returns true when the element is dealt with, even if nothing was drawn. False makes the caller
// hand the message to FrameDefProc.
bool IScrollDraw(const FrameMsgHdr& hdr, const FrameElementMsg& e)
{
    // Indexes every two-entry array here, so each of them must keep vertical first and horizontal
    // second.
    const unsigned set = (hdr.styles & CTL_SCROLL_STYLE_HORIZONTAL) ? 1 : 0;
    switch (e.element)
    {
        case 3:
            UiAddArt(hdr.frameId, e.rect, ART_SCROLL_TRACK[set], {16, 16}, {0, 0}, {16, 16},
                     UI_ART_OP, UI_ART_FLAGS, e.layer, 0, IElementModel(e));
            return true;
        case 4:
            // The thumb changes length with the scroll range, so it is a nine grid, which
            // stretches the middle and leaves the corners unscaled.
            UiAddNineGrid(hdr.frameId, e.rect, ART_SCROLL_THUMB[set], {16, 16}, UI_ART_OP,
                          UI_ART_FLAGS, e.layer, 0, IElementModel(e));
            return true;
        case CTL_SCROLL_ELEMENT_MIN_ARROW:
        case CTL_SCROLL_ELEMENT_MAX_ARROW:
        {
            // Without an image list the arrow is left out, but the element still counts as
            // handled, so FrameDefProc is not asked to draw it.
            if (!s_scrollArrowImages[set])
                return true;
            const bool min = e.element == CTL_SCROLL_ELEMENT_MIN_ARROW;
            // The control answers with an element code. The arrow is pressed only if that code is
            // its own, so pressing one arrow leaves the other in its normal image.
            const bool pressed = CtlGetMsg85(hdr.frameId) == e.element;
            // The pressed images sit two places after the normal ones: a pressed max arrow gives 1
            // + 2 = 3.
            const unsigned image =
                min ? (pressed ? SCROLL_IMAGE_MIN_ARROW_PRESSED : SCROLL_IMAGE_MIN_ARROW)
                    : (pressed ? SCROLL_IMAGE_MAX_ARROW_PRESSED : SCROLL_IMAGE_MAX_ARROW);
            UiAddImage(hdr.frameId, e.rect, s_scrollArrowImages[set], image, e.layer,
                       IElementModel(e));
            return true;
        }
        default:
            return false;
    }
}

// Takes the id of the list's text message, not a state flag: 104 is drawn disabled, 105
// highlighted, and 103 falls to the default colour.
uint32_t IListTextColor(uint32_t msgId)
{
    switch (msgId)
    {
        case 104:
            return UI_COLOR_TEXT_DISABLED;
        case 105:
            return UI_COLOR_TEXT_HIGHLIGHT;
        default:
            return UI_COLOR_TEXT;
    }
}

} // namespace

uintptr_t UiCtlScrollFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlScroll;
            return 0;
        case FRAME_MSG_CLASS_INIT:
            // A 64 by 16 sheet holds four 16 by 16 cells, matching the count of 4 and the four
            // SCROLL_IMAGE_ indexes. Changing one means changing the others.
            for (unsigned set = 0; set < 2; ++set)
                s_scrollArrowImages[set] = UiImageListCreate(ART_SCROLL_ARROWS[set], 0, UI_ART_OP,
                                                             18, {16, 16}, {64, 16}, 4);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            // Iterates by reference, since each array entry itself must be reset. A copy would
            // leave closed handles behind for the test in IScrollDraw to accept.
            for (HFrameImageList& list : s_scrollArrowImages)
            {
                if (list)
                    HandleClose(list);
                list = HFrameImageList();
            }
            return 0;
        case FRAME_MSG_ELEMENT:
            if (IScrollDraw(hdr, *(const FrameElementMsg*)wparam))
                return 0;
            break;
        // The answer goes through wparam here, while the slider and list queries below write
        // theirs through lparam. A null pointer is accepted and gets no answer.
        case 84:
            if (wparam)
                *(CtlScrollMetrics*)wparam = {16, 16};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlSliderFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlSlider;
            return 0;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            // The state is read when the element is built, so art already built keeps the old look
            // until the content is cleared; FRAME_MSG_ENABLE does that.
            const bool enabled = FrameIsEnabled(hdr.frameId);
            if (e.element == 1)
            {
                UiAddNineGrid(hdr.frameId, e.rect,
                              enabled ? ART_SLIDER_TRACK : ART_SLIDER_TRACK_DISABLED, {32, 16},
                              UI_ART_OP, UI_ART_FLAGS, e.layer, 0, IElementModel(e));
                return 0;
            }
            if (e.element == 2)
            {
                UiAddArt(hdr.frameId, e.rect,
                         enabled ? ART_SLIDER_THUMB : ART_SLIDER_THUMB_DISABLED, {32, 32}, {0, 0},
                         {32, 32}, UI_ART_OP, UI_ART_FLAGS, e.layer, 0, IElementModel(e));
                return 0;
            }
            break;
        }
        // Clearing the content has track and thumb built again with the art for the new state. The
        // break still lets FrameDefProc see the change.
        case FRAME_MSG_ENABLE:
            FrameClearContent(hdr.frameId);
            break;
        case 87:
            if (lparam)
                *(CtlSliderMetrics*)lparam = {16, 32, 32};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Skins CtlList by drawing only the selection and the item text and by supplying the metrics.
// Everything else goes to FrameDefProc.
uintptr_t UiCtlListFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlList;
            return 0;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            if (e.element != 1)
                break;
            // Widens the highlight beyond the item, more on the right than on the left: {10, 20,
            // 110, 36} becomes {7, 19, 115, 37}.
            const Rect r = {e.rect.x0 - 3, e.rect.y0 - 1, e.rect.x1 + 5, e.rect.y1 + 1};
            UiArtDrawHighlight(hdr.frameId, r, LIST_SELECTION_LAYER, true, false, IElementModel(e));
            return 0;
        }
        // Besides the spacing values, this hands the list UiCtlScrollFrameProc, so its scroll bar
        // gets the skin defined above.
        case 92:
            if (lparam)
                *(CtlListMetrics*)lparam = {UiCtlScrollFrameProc, 4, 2, 4, 2, 2, 2};
            return 0;
        // The three text messages carry the same FrameTextMsg and differ only in colour, which
        // IListTextColor picks from the message id.
        case 103:
        case 104:
        case 105:
            UiDrawTextMsg(hdr.frameId, *(const FrameTextMsg*)wparam, FRAME_TEXT_SINGLE_LINE,
                          IListTextColor(hdr.msgId), FRAME_CONTENT_TEXT_LAYER);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlDropListFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlDropList;
            return 0;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            if (e.element != 0)
                break;
            // Open is tested first and wins over the enabled state; the disabled art appears only
            // on a closed list.
            const uint32_t art = CtlDropListIsOpen(hdr.frameId) ? ART_DROP_OPEN
                                 : FrameIsEnabled(hdr.frameId)  ? ART_DROP
                                                                : ART_DROP_DISABLED;
            UiAddNineGrid(hdr.frameId, e.rect, art, {128, 32}, UI_ART_OP, UI_ART_FLAGS, e.layer);
            // Laid over the frame after it, and 3 units in on each side so that the frame's edge
            // stays visible.
            if (FrameIsUnderMouse(hdr.frameId))
                UiAddArt(hdr.frameId, {e.rect.x0 + 3, e.rect.y0 + 3, e.rect.x1 - 3, e.rect.y1 - 3},
                         ART_DROP_HOVER, {32, 32}, {0, 0}, {32, 32}, UI_ART_OP, UI_ART_FLAGS,
                         e.layer);
            return 0;
        }
        // Both the frame art and the hover overlay depend on these states, so the content is
        // thrown away and built again.
        case FRAME_MSG_ENABLE:
        case FRAME_MSG_MOUSE_HOVER:
            FrameClearContent(hdr.frameId);
            break;
        case FRAME_MSG_GAMEPAD_POINT:
            if (lparam)
            {
                Vec2 size;
                FrameGetMetrics(hdr.frameId, nullptr, &size, nullptr, nullptr);
                FrameGamepadPointMsg* answer = (FrameGamepadPointMsg*)lparam;
                // Aims into the right inset of 36: a list 200 wide gives 200 - 30.6 = 169.4. The
                // 36, 9 and 11 repeat the values under FRAME_MSG_GET_INSETS and must change
                // together with them.
                answer->x = size.x - 36 * 0.85f;
                answer->y = (size.y - 9 - 11) * 0.5f;
            }
            break;
        // Writes the answer without testing lparam, so the sender must pass a valid Rect.
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {14, 9, 36, 11};
            return 0;
        // Names the popup's frame procedure along with four offsets, which is how the open list
        // comes to use UiCtlDropListPopupFrameProc.
        case 89:
            if (lparam)
                *(CtlDropListPopupQuery*)lparam = {UiCtlDropListPopupFrameProc, 4, -4, 5, -5};
            return 0;
        case 98:
            UiDrawTextMsg(hdr.frameId, *(const FrameTextMsg*)wparam, DROP_CAPTION_FLAGS,
                          FrameIsEnabled(hdr.frameId) ? 0xFFFFFFFF : UI_COLOR_TEXT_DISABLED,
                          FRAME_CONTENT_TEXT_LAYER);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Stacks on UiCtlListFrameProc, which itself stacks on CtlList. The popup adds only a background
// and insets and takes the selection, text and metrics from the list skin.
uintptr_t UiCtlDropListPopupFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = UiCtlListFrameProc;
            return 0;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            // Only the background is drawn here. Element 1, the selection, must go on to
            // FrameDefProc to reach the list skin.
            if (e.element != 0)
                break;
            UiAddNineGrid(hdr.frameId, e.rect, ART_DROP_POPUP, {32, 32}, UI_ART_OP, UI_ART_FLAGS,
                          e.layer);
            return 0;
        }
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {4, 4, 4, 2};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
