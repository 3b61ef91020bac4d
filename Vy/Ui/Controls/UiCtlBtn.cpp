// Button skins: the game button and check box, the expand toggle, and the view's scroll bars.
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

namespace
{

constexpr uint32_t ART_BTN_CHECK = 134699;
constexpr uint32_t ART_BTN_HOVER = 134700;
constexpr uint32_t ART_BTN_EXPAND = 193142;
constexpr Vec2 BTN_FACE_DIMS = {32, 32};

// Face art by kind: disabled, active (checked or pushed), otherwise.
struct IBtnFace
{
    uint32_t disabled, active, normal;
};
constexpr IBtnFace BTN_FACE_SMALL = {134707, 134708, 134709};
// This set and the two below share one disabled image, so a large button looks the same while
// disabled whichever set it uses.
constexpr IBtnFace BTN_FACE_KEY = {134703, 195338, 134702};
constexpr IBtnFace BTN_FACE_ALT = {134703, 382137, 382135};
constexpr IBtnFace BTN_FACE_PLAIN = {134703, 134704, 134705};

constexpr Rect BTN_MARGINS_SMALL = {6, 5, 8, 6};
constexpr Rect BTN_MARGINS = {10, 11, 10, 9};
// Each shift takes from one side what it adds to the opposite one, so the caption moves while the
// margins' sum, and with it the room they take, stays the same. The small button moves down only.
constexpr Rect BTN_ACTIVE_SHIFT_SMALL = {0, -1, 0, 1};
constexpr Rect BTN_ACTIVE_SHIFT = {UI_BTN_PRESSED_OFFSET.x, UI_BTN_PRESSED_OFFSET.y, -UI_BTN_PRESSED_OFFSET.x,
                                     -UI_BTN_PRESSED_OFFSET.y};

constexpr uint32_t BTN_CAPTION_COLOR = 0xFFFFFFFF;
constexpr uint32_t BTN_CAPTION_FLAGS = 0x40;

// Each list is shared by all frames of its procedure: made at FRAME_MSG_CLASS_INIT, closed at
// FRAME_MSG_CLASS_SHUTDOWN.
HFrameImageList s_btnCheckImageList;
HFrameImageList s_btnExpandImageList;

uint32_t IBtnClassFlags(const FrameMsgHdr& hdr)
{
    // The header's flags also carry the dispatchable bit. Masking it off leaves the UI_BTN_CLASS_*
    // bits the caller tests.
    return hdr.flags & ~CLASS_FLAG_DISPATCHABLE;
}

bool IBtnChecked(unsigned frameId)
{
    return CtlGetMsg86(frameId) != 0;
}

bool IBtnPushed(unsigned frameId)
{
    return CtlGetMsg87(frameId) != 0;
}

const IBtnFace& IBtnFaceOf(uint32_t styles, uint32_t classFlags)
{
    // The small class flag is tested first and so overrides both face styles.
    if (classFlags & UI_BTN_CLASS_SMALL)
        return BTN_FACE_SMALL;
    // UI_BTN_STYLE_FACE_KEY is two bits, hence the comparison with the whole mask: 0x4000 alone
    // does not select this set. A button with both face styles gets this one, as it is tested
    // before the other.
    if ((styles & UI_BTN_STYLE_FACE_KEY) == UI_BTN_STYLE_FACE_KEY)
        return BTN_FACE_KEY;
    if (styles & UI_BTN_STYLE_FACE_ALT)
        return BTN_FACE_ALT;
    return BTN_FACE_PLAIN;
}

void IBtnDrawFace(const FrameMsgHdr& hdr, const FrameElementMsg& e)
{
    const IBtnFace& face = IBtnFaceOf(hdr.styles, IBtnClassFlags(hdr));
    // Disabled wins over checked or pushed, so a checked button that is disabled shows the
    // disabled face.
    const uint32_t art = !FrameIsEnabled(hdr.frameId)                          ? face.disabled
                         : IBtnChecked(hdr.frameId) || IBtnPushed(hdr.frameId) ? face.active
                                                                               : face.normal;
    UiAddNineGrid(hdr.frameId, e.rect, art, BTN_FACE_DIMS, UI_ART_OP, UI_ART_FLAGS, e.layer);
    // Added after the face with the same rectangle and layer, so that it lies over it.
    if (FrameIsUnderMouse(hdr.frameId))
        UiAddNineGrid(hdr.frameId, e.rect, ART_BTN_HOVER, BTN_FACE_DIMS, UI_ART_OP, UI_ART_FLAGS,
                      e.layer);
}

// Check marks: 0 unchecked, 1 unchecked and pushed, 2 checked, 3 checked and pushed, 4 checked
// and disabled, 5 unchecked and disabled.
unsigned IBtnCheckImage(unsigned frameId)
{
    const bool checked = IBtnChecked(frameId);
    // The disabled images have no pushed form, so pushed is not asked for. The results run from 0
    // to 5 and must match the six images the list is created with.
    if (!FrameIsEnabled(frameId))
        return checked ? 4 : 5;
    const bool pushed = IBtnPushed(frameId);
    return (checked ? 2 : 0) + (pushed ? 1 : 0);
}

Rect IBtnMargins(const FrameMsgHdr& hdr)
{
    const bool small = (IBtnClassFlags(hdr) & UI_BTN_CLASS_SMALL) != 0;
    Rect m = small ? BTN_MARGINS_SMALL : BTN_MARGINS;
    if (IBtnChecked(hdr.frameId) || IBtnPushed(hdr.frameId))
    {
        const Rect& s = small ? BTN_ACTIVE_SHIFT_SMALL : BTN_ACTIVE_SHIFT;
        // A pushed large button goes from {10, 11, 10, 9} to {11, 10, 9, 10}: one unit right and
        // one down, with both sums still 20. A small one goes from {6, 5, 8, 6} to {6, 4, 8, 7}.
        m = {m.x0 + s.x0, m.y0 + s.y0, m.x1 + s.x1, m.y1 + s.y1};
    }
    return m;
}

} // namespace

// A case that returns has answered the message for the engine button; one that breaks leaves it to
// FrameDefProc, which hands it on to the base class named at creation.
uintptr_t UiCtlBtnFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlBtnProc;
            return 0;
        case FRAME_MSG_CLASS_INIT:
            // A second init would overwrite the handle and lose the first list.
            ASSERT_TEXT(!s_btnCheckImageList, "!s_btnCheckImageList");
            s_btnCheckImageList =
                UiImageListCreate(ART_BTN_CHECK, 0, UI_ART_OP, 18, {21, 21}, {128, 32}, 6);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            if (s_btnCheckImageList)
                HandleClose(s_btnCheckImageList);
            // The handle is cleared so that a later init passes its assertion.
            s_btnCheckImageList = HFrameImageList();
            return 0;
        case FRAME_MSG_GET_INSETS:
            // An unframed button has no face to keep clear of, so the base class answers for the
            // margins.
            if (!(hdr.styles & UI_BTN_STYLE_FRAMED))
                break;
            *(Rect*)lparam = IBtnMargins(hdr);
            return 0;
        case FRAME_MSG_MEASURE:
        {
            // The base class must measure first, because the least width is applied to its result.
            // With UI_BTN_CLASS_MIN_100 a width of 74 becomes 100 and 130 stays. If both width
            // flags are set, 100 wins. The height is left alone.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            FrameMsgMeasure* measure = (FrameMsgMeasure*)wparam;
            const uint32_t flags = IBtnClassFlags(hdr);
            const float least = (flags & UI_BTN_CLASS_MIN_100)   ? 100
                                : (flags & UI_BTN_CLASS_MIN_120) ? 120
                                                                 : 0;
            if (measure->result.x < least)
                measure->result.x = least;
            return result;
        }
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            // Element 0 is the face and is answered even when unframed, so the base class does not
            // get to draw one of its own. Element 1 is the check mark; other elements go on to the
            // base class.
            if (e.element == 0)
            {
                if (hdr.styles & UI_BTN_STYLE_FRAMED)
                    IBtnDrawFace(hdr, e);
                return 0;
            }
            if (e.element == 1)
            {
                if (s_btnCheckImageList)
                    UiAddImage(hdr.frameId, e.rect, s_btnCheckImageList,
                               IBtnCheckImage(hdr.frameId), e.layer);
                return 0;
            }
            break;
        }
        case CTLBTN_MSG_DRAW_CAPTION:
            UiDrawTextMsg(hdr.frameId, *(const FrameTextMsg*)wparam, BTN_CAPTION_FLAGS,
                          FrameIsEnabled(hdr.frameId) ? BTN_CAPTION_COLOR : UI_COLOR_TEXT_DISABLED,
                          FRAME_CONTENT_TEXT_LAYER);
            return 0;
        case CTLBTN_MSG_METRICS:
            if (lparam)
                *(CtlBtnMetrics*)lparam = {18, 18, 4, 0, 0, 0, 0, 0};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlBtnExpandFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            FrameClassCreateMsg* msg = (FrameClassCreateMsg*)wparam;
            // Stacked on the game button, so whatever is not answered below, measuring and metrics
            // included, gets that skin's answers. The two styles are added to those the creator
            // gave.
            msg->baseProc = UiCtlBtnFrameProc;
            *msg->styles |= CTLBTN_STYLE_CHECKBOX | CTLBTN_STYLE_ON_PRESS;
            return 0;
        }
        case FRAME_MSG_CLASS_INIT:
            ASSERT_TEXT(!s_btnExpandImageList, "!s_imageList");
            s_btnExpandImageList =
                UiImageListCreate(ART_BTN_EXPAND, 0, UI_ART_OP, 18, {16, 16}, {32, 32}, 4);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            ASSERT_TEXT(s_btnExpandImageList, "s_imageList");
            HandleClose(s_btnExpandImageList);
            s_btnExpandImageList = HFrameImageList();
            return 0;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            if (e.element == 0)
            {
                // Checked counts 2 and hovered 1, so a checked toggle under the pointer shows
                // image 3, the last of the four in the list. There is no separate image for the
                // disabled state.
                const unsigned image =
                    (IBtnChecked(hdr.frameId) ? 2 : 0) + (FrameIsUnderMouse(hdr.frameId) ? 1 : 0);
                UiAddImage(hdr.frameId, e.rect, s_btnExpandImageList, image, e.layer);
            }
            // Every other element is swallowed too. Passed on, element 1 would make the game
            // button draw its check mark over the toggle.
            return 0;
        }
        // Answered without drawing, so a caption set on the toggle does not show.
        case CTLBTN_MSG_DRAW_CAPTION:
            return 0;
        // Answered here whatever the styles, so that a framed toggle does not pick up the game
        // button's margins.
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {0, 0, 0, 0};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlViewFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlView;
            return 0;
        // The view asks which procedure its scroll bars should use; the answer is written only if
        // there is a place for it.
        case CTL_VIEW_MSG_SCROLL_PROC:
            if (lparam)
                *(FrameProc*)lparam = UiCtlScrollFrameProc;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

unsigned UiCtlBtnCreate(unsigned parent, uint32_t styles, uint32_t code, uint32_t text,
                        const char16_t* name)
{
    // The styles go through unchanged, so the caller must include UI_BTN_STYLE_FRAMED to get a
    // face and margins. The create parameter is 0, and the label is set afterwards through the new
    // frame's id.
    const unsigned button = FrameCreate(parent, styles, code, UiCtlBtnFrameProc, 0, name);
    CtlBtnSetCodedText(button, TextEncodeString(text));
    return button;
}
