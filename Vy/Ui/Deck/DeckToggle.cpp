// The deck panel's toggle: a 64 x 12 tab over the game button, its face one of four images (at
// rest, lit, pressed, pressed and lit) that reaches 5 units below the button.
#include "Vy/Ui/Deck/DeckLocal.h"

#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

namespace
{

// Turns the shared button class into a checkbox that reacts on press, replacing its drawing,
// caption, insets and measured size. Class init creates one image list that the class's frames
// share and class shutdown closes it; in between, each draw of element 0 picks an image from the
// button's current state. Messages without a case here go to FrameDefProc.
constexpr Vec2 TOGGLE_SIZE = {64, 12};
constexpr float TOGGLE_FACE_BELOW = 5;
constexpr unsigned TOGGLE_IMAGES = 4;

HFrameImageList s_toggleImages;

} // namespace

uintptr_t GmDeckToggleProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            FrameClassCreateMsg* msg = (FrameClassCreateMsg*)wparam;
            msg->baseProc = UiCtlBtnFrameProc;
            *msg->styles |= CTLBTN_STYLE_CHECKBOX | CTLBTN_STYLE_ON_PRESS;
            return 0;
        }
        case FRAME_MSG_CLASS_INIT:
            ASSERT_TEXT(!s_toggleImages, "!s_imageList");
            s_toggleImages = UiImageListCreate(DECK_ART_TOGGLE, 0, UI_ART_OP, 18, {64, 16}, {64, 64}, TOGGLE_IMAGES);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            ASSERT_TEXT(s_toggleImages, "s_imageList");
            HandleClose(s_toggleImages);
            // The empty handle lets a later class init pass its assert and stops the element case
            // from drawing with a closed list.
            s_toggleImages = HFrameImageList();
            return 0;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            if (e.element == 0 && s_toggleImages)
            {
                // A checked button gives 2 and the mouse over it 1, so both together pick image 3,
                // the last of the four.
                const unsigned image = (CtlGetMsg86(hdr.frameId) ? 2 : 0) + (FrameIsUnderMouse(hdr.frameId) ? 1 : 0);
                // y grows upwards, so lowering y0 extends the face downwards: a button from 0 to
                // 12 gets a face from -5 to 12.
                const Rect face = {e.rect.x0, e.rect.y0 - TOGGLE_FACE_BELOW, e.rect.x1, e.rect.y1};
                UiAddImage(hdr.frameId, face, s_toggleImages, image, e.layer);
            }
            return 0;
        }
        case CTLBTN_MSG_DRAW_CAPTION:
            return 0;
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {0, 0, 0, 0};
            return 0;
        case FRAME_MSG_MEASURE:
            // The default runs first because its result is then overwritten; in the other order
            // the fixed size could be lost.
            FrameDefProc(hdr, wparam, lparam);
            ((FrameMsgMeasure*)wparam)->result = TOGGLE_SIZE;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
