// The dialog skin: art, title, boxes, margins, hit codes and close keys of every game window.
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"

#include "Vy/Pref/Pref.h"

#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Os/OsInput.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"

namespace
{

// Paints the game windows' surround and handles its mouse areas and closing. The flags in the
// message header select the parts, and IHasTitle and IBoxes turn them into the geometry that hit
// testing and painting share. The collapsed state lives in the frame's placement flags, so the
// close keys are worked out again when the window is moved, toggled or its preference changes.
// Class init creates the image list for the boxes, and painting leaves the boxes out while there
// is none. Two small procs at the end adapt message boxes to this look.
constexpr uint32_t ART_DLG_BOXES = 134733;
constexpr uint32_t ART_DLG_TITLE_BAND = 134731;
constexpr uint32_t ART_DLG_BODY = 134712;
constexpr uint32_t ART_DLG_BODY_RESIZE_X = 293020;
constexpr uint32_t ART_DLG_BODY_RESIZE = 134711;
constexpr uint32_t ART_DLG_BODY_RESIZE_Y = 293021;
constexpr uint32_t ART_DLG_BODY_FILLED = 158484;
constexpr uint32_t ART_DLG_PANEL = 134710;

constexpr uint32_t DLG_TITLE_COLOR = 0xFFDCDCDC;
constexpr uint32_t DLG_TRANSLUCENT_TINT = 0x50FFFFFF;
constexpr unsigned DLG_TITLE_CHARS = 64;
constexpr uint32_t DLG_KEY_CLOSE = OS_KEY_ESCAPE;

// Images of the shared list: the close box and the collapse box by state.
enum : unsigned
{
    DLG_IMAGE_CLOSE = 0,
    DLG_IMAGE_CLOSE_HOVER = 1,
    DLG_IMAGE_CLOSE_PRESSED = 2,
    DLG_IMAGE_COLLAPSE = 3,
    DLG_IMAGE_COLLAPSE_HOVER = 4,
    DLG_IMAGE_EXPAND = 5,
    DLG_IMAGE_EXPAND_HOVER = 6,
    DLG_IMAGES = 7,
};

HFrameImageList s_imgList;

// Drops the class's own dispatch bit, leaving the bits that the UI_DLG tests below look at.
uint32_t IDlgFlags(const FrameMsgHdr& hdr)
{
    return hdr.flags & ~CLASS_FLAG_DISPATCHABLE;
}

// A window that can be resized in either direction gets a title bar even without the title flag.
bool IHasTitle(uint32_t flags)
{
    return (flags & (UI_DLG_TITLE | UI_DLG_RESIZE_X | UI_DLG_RESIZE_Y)) != 0;
}

// The geometry constants of the boxes: A, B, C by whether there is a title bar.
struct IDlgBoxes
{
    // Offsets from the window's top right corner: a is the right edge of the close box, b that of
    // the collapse box, c the top edge of both.
    float a, b, c;
};

IDlgBoxes IBoxes(uint32_t flags)
{
    const float a = IHasTitle(flags) ? -8.0f : -10.0f;
    // The 18 is a 16 unit box and a gap of 2. With a title the close box spans w - 24 to w - 8 and
    // the collapse box w - 42 to w - 26.
    return {a, a - 18, IHasTitle(flags) ? -2.0f : 2.0f};
}

// Asked when the key arrives, so a collapsed window stays open even if its key is still
// registered.
bool IMayCloseByKey(unsigned frameId, uint32_t flags)
{
    return (flags & UI_DLG_CLOSE) && !(flags & UI_DLG_NO_CLOSE_KEYS) &&
           !UiCtlDlgIsCollapsed(frameId);
}

void IApplyCloseKeys(const FrameMsgHdr& hdr)
{
    const uint32_t flags = IDlgFlags(hdr);
    UiCtlDlgUpdateCloseKeysFor(hdr.frameId, (flags & UI_DLG_CLOSE) != 0,
                               !(flags & UI_DLG_NO_CLOSE_KEYS) &&
                                   !UiCtlDlgIsCollapsed(hdr.frameId));
}

void IBroadcastActivated(unsigned frameId)
{
    // The message carries the address of this local, so it is good just for the length of the
    // broadcast.
    const uint32_t record = frameId;
    FrameBroadcastMsg(UI_MSG_WINDOW_ACTIVATED, (uintptr_t)&record, 0);
}

// y is measured from the bottom edge. The boxes are tested before the title strip because they lie
// inside it; the other way round a click on them would move the window. 0 means that the skin
// claims nothing at this point.
uint32_t IHitCode(uint32_t flags, const FrameMsgHitTest& test)
{
    const float x = test.point.x, y = test.point.y, w = test.size.x, h = test.size.y;
    const IDlgBoxes k = IBoxes(flags);
    // The grip is the bottom right corner, 28 wide and 24 high, and its code tells which
    // directions may change: 6 for both, 9 for x, 10 for y.
    if ((flags & (UI_DLG_RESIZE_X | UI_DLG_RESIZE_Y)) && x >= w - 28 && x < w && y >= 0 && y < 24)
    {
        if ((flags & UI_DLG_RESIZE_X) && (flags & UI_DLG_RESIZE_Y))
            return 6;
        return (flags & UI_DLG_RESIZE_X) ? 9 : 10;
    }
    if ((flags & UI_DLG_CLOSE) && x >= w + k.a - 16 && x < w + k.a && y >= h + k.c - 16 &&
        y < h + k.c)
        return FRAME_ELEMENT_CLOSE;
    if ((flags & UI_DLG_COLLAPSE) && x >= w + k.b - 16 && x < w + k.b && y >= h + k.c - 16 &&
        y < h + k.c)
        return FRAME_ELEMENT_TOGGLE;
    if (IHasTitle(flags) && x >= 0 && x <= w && y >= h - 20 && y < h)
        return FRAME_ELEMENT_MOVE;
    return 0;
}

Rect IMargins(uint32_t flags)
{
    // Left, bottom, right, top. A padded window with a title ends at {14, 16, 14, 30}: the top is
    // 3 + 7 + 20. Without a title but with a box the top is set to 16 outright, padded or not.
    Rect m = {9, 10, 9, 3};
    if (!(flags & UI_DLG_NO_PADDING))
        m = {m.x0 + 5, m.y0 + 6, m.x1 + 5, m.y1 + 7};
    if (IHasTitle(flags))
        m.y1 += 20;
    else if (flags & (UI_DLG_CLOSE | UI_DLG_COLLAPSE))
        m.y1 = 16;
    return m;
}

uint32_t IBodyArt(uint32_t flags, bool filled)
{
    const bool x = (flags & UI_DLG_RESIZE_X) != 0, y = (flags & UI_DLG_RESIZE_Y) != 0;
    if (!x && !y)
        return ART_DLG_BODY;
    // The filled art serves all three ways of resizing; a window of fixed size has returned above
    // and ignores the fill.
    if (filled)
        return ART_DLG_BODY_FILLED;
    return x && y ? ART_DLG_BODY_RESIZE : x ? ART_DLG_BODY_RESIZE_X : ART_DLG_BODY_RESIZE_Y;
}

// Bit n of paint.layers asks for layer n, so each part is added under its own bit: fill on 0, art
// on 1, boxes on 2, title on 3. Drawing a part without its bit would add it a second time.
void IPaint(const FrameMsgHdr& hdr, const FrameMsgContent& paint)
{
    const unsigned id = hdr.frameId;
    // The frame system repaints layer 4 when the window's title text arrives: the title is this
    // skin's, on layer 3, drawn again in the next frame.
    if ((paint.layers & 0x10) && !(paint.layers & 0x8))
        FrameClearContentLayers(id, 0x8);
    const uint32_t flags = IDlgFlags(hdr);
    const uint32_t color = (uint32_t)*hdr.param;
    // The frame's parameter holds the background colour, and an alpha of 0 means no fill.
    const bool filled = (color >> 24) != 0;
    const Rect& c = paint.outer;
    // The art reaches beyond the window: 3 at each side, 5 below and 12 above.
    const Rect r = {c.x0 - 3, c.y0 - 5, c.x1 + 3, c.y1 + 12};
    const bool title = IHasTitle(flags);
    if (title)
    {
        // The band takes the top 32 units of the enlarged rectangle and the body the rest, so they
        // meet without overlapping.
        const Rect band = {r.x0, r.y1 - 32, r.x1, r.y1};
        const Rect body = {r.x0, r.y0, r.x1, r.y1 - 32};
        if ((paint.layers & 0x1) && filled)
            UiAddSolidQuad(id, {body.x0 + 10, body.y0 + 14, body.x1 - 10, body.y1 - 10}, color, 0);
        if (paint.layers & 0x2)
        {
            UiAddNineGrid(id, band, ART_DLG_TITLE_BAND, {128, 32}, UI_ART_OP, UI_ART_FLAGS, 1);
            UiAddNineGrid(id, body, IBodyArt(flags, filled), {128, 128}, UI_ART_OP, UI_ART_FLAGS,
                          1);
        }
    }
    else if (paint.layers & 0x2)
        UiAddNineGrid(id, r, ART_DLG_PANEL, {128, 128}, UI_ART_OP, UI_ART_FLAGS, 1,
                      (flags & UI_DLG_TRANSLUCENT) ? DLG_TRANSLUCENT_TINT : 0);
    if ((paint.layers & 0x8) && title)
    {
        const char16_t* text = FrameGetTitle(id);
        const char16_t* hotkey = FrameGetHotkeyText(id);
        // Declared outside the inner block because text may point into it until UiDrawText has
        // run.
        char16_t line[DLG_TITLE_CHARS];
        // A window titled Map with the hotkey M reads "Map  [M]". While the gamepad is active the
        // key is left out.
        if (hotkey[0] && !FrameGamepadIsActive())
        {
            StrPrintf(line, DLG_TITLE_CHARS, u"%s  [%s]", text, hotkey);
            text = line;
        }
        // Keeps 30 units free for the close box, so a long title ends before it.
        const float x1 = c.x1 - 16 - ((flags & UI_DLG_CLOSE) ? 30 : 0);
        UiDrawText(id, text, 0xFFFFFFFF, {c.x0 + 16, c.y1 - 20, x1, c.y1}, 0, 0, DLG_TITLE_COLOR,
                   3);
    }
    if (!(paint.layers & 0x4) || !s_imgList)
        return;
    if (flags & UI_DLG_CLOSE)
    {
        // The pressed image needs the mouse on the box as well; dragging off while holding shows
        // the resting image.
        const bool hovered = paint.trackElement == FRAME_ELEMENT_CLOSE;
        const bool pressed = paint.clickElement == FRAME_ELEMENT_CLOSE;
        UiAddImage(id, {c.x1 - 24, c.y1 - 18, c.x1 - 8, c.y1 - 2}, s_imgList,
                   hovered ? (pressed ? DLG_IMAGE_CLOSE_PRESSED : DLG_IMAGE_CLOSE_HOVER)
                           : DLG_IMAGE_CLOSE,
                   2);
    }
    if (flags & UI_DLG_COLLAPSE)
    {
        // Uses the same offsets as IHitCode, so the picture and its clickable area have to be
        // changed together through IBoxes.
        const IDlgBoxes k = IBoxes(flags);
        const bool collapsed = UiCtlDlgIsCollapsed(id);
        // There is no pressed image for this box, so holding the button down on it just turns the
        // highlight off.
        const bool lit = paint.trackElement == FRAME_ELEMENT_TOGGLE &&
                         paint.clickElement != FRAME_ELEMENT_TOGGLE;
        const unsigned image = collapsed ? (lit ? DLG_IMAGE_EXPAND_HOVER : DLG_IMAGE_EXPAND)
                                         : (lit ? DLG_IMAGE_COLLAPSE_HOVER : DLG_IMAGE_COLLAPSE);
        UiAddImage(id, {c.x1 + k.b - 16, c.y1 + k.c - 16, c.x1 + k.b, c.y1 + k.c}, s_imgList, image,
                   2);
    }
}

} // namespace

// The keep flag of the frame's placement is the sole record of the collapsed state; nothing is
// cached here.
bool UiCtlDlgIsCollapsed(unsigned frameId)
{
    uint32_t flags = 0;
    FrameGetMetrics(frameId, nullptr, nullptr, nullptr, &flags);
    return (flags & FRAME_PLACE_KEEP) != 0;
}

// Safe to repeat: each call sets or clears both the key and the gamepad flag, so nothing is left
// over from an earlier state.
void UiCtlDlgUpdateCloseKeysFor(unsigned frameId, bool hasCloseBox, bool mayClose)
{
    // Escape goes to the game while preference 69 is on; the gamepad's back button is the
    // window's whenever it may close by key.
    mayClose = mayClose && hasCloseBox;
    if (mayClose && !PrefGetFlag(UI_DLG_PREF_GAMEPAD_CLOSE_ONLY))
        FrameRegisterKey(frameId, DLG_KEY_CLOSE, 0);
    else
        FrameUnregisterKey(frameId, DLG_KEY_CLOSE, 0);
    // The second argument lists the flags to set and the third those to clear, so exactly one of
    // them is nonzero.
    FrameGamepadSetFlags(frameId, mayClose ? FRAME_GAMEPAD_ACTIONS : 0,
                         mayClose ? 0 : FRAME_GAMEPAD_ACTIONS);
}

uintptr_t UiCtlDlgFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const uint32_t flags = IDlgFlags(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
            ASSERT_TEXT(!s_imgList, "!s_imgList");
            // Seven images of 16 x 16 in a row take 112 of the sheet's 128 units; their order is
            // that of the DLG_IMAGE values.
            s_imgList =
                UiImageListCreate(ART_DLG_BOXES, 0, UI_ART_OP, 18, {16, 16}, {128, 16}, DLG_IMAGES);
            break;
        case FRAME_MSG_CLASS_SHUTDOWN:
            if (s_imgList)
                HandleClose(s_imgList);
            s_imgList = HFrameImageList();
            break;
        case FRAME_MSG_CREATE:
            IApplyCloseKeys(hdr);
            // Both messages have a case below: the preference changes the close keys, and the
            // gamepad changes the title text.
            FrameRegisterMsg(hdr.frameId, PREF_MSG_FLAG_CHANGED);
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_GAMEPAD_ACTIVE);
            break;
        case FRAME_MSG_KEY_DOWN:
            // A key press that may not close the window goes on to the default handling.
            if (((const FrameKeyMsg*)wparam)->key == DLG_KEY_CLOSE &&
                IMayCloseByKey(hdr.frameId, flags))
            {
                FrameClose(hdr.frameId);
                return 0;
            }
            break;
        case FRAME_MSG_GAMEPAD_ACTION:
            if (((const FrameGamepadButtonMsg*)wparam)->button == FRAME_GAMEPAD_ACTION_BACK &&
                IMayCloseByKey(hdr.frameId, flags))
            {
                // The caller may pass no result. The answer is written before FrameClose, while
                // the window still exists.
                if (lparam)
                    *(uintptr_t*)lparam = 1;
                FrameClose(hdr.frameId);
                return 0;
            }
            break;
        case FRAME_MSG_HIT_TEST:
        {
            // The result is written just for a nonzero code, so a point outside the skin's areas
            // keeps the value it came with.
            FrameMsgHitTest* test = (FrameMsgHitTest*)wparam;
            if (const uint32_t code = IHitCode(flags, *test))
                test->result = code;
            return 0;
        }
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = IMargins(flags);
            return 0;
        case FRAME_MSG_PAINT:
            IPaint(hdr, *(const FrameMsgContent*)wparam);
            break;
        case FRAME_MSG_NONCLIENT:
            // 0x24 is layers 2 and 5; layer 2 holds the close and collapse boxes, whose images
            // depend on the tracked and clicked element.
            if (((const FrameNonclientMsg*)wparam)->changed & 0x2004)
                FrameClearContentLayers(hdr.frameId, 0x24);
            break;
        case FRAME_MSG_NONCLIENT_TOGGLE:
            IBroadcastActivated(hdr.frameId);
            // A receiver of the broadcast may have destroyed this window, so the frame is checked
            // before its keys are touched.
            if (FrameIsValid(hdr.frameId))
                IApplyCloseKeys(hdr);
            break;
        case FRAME_MSG_MOVED:
            // A window that has lost its collapse box couldn't be opened again by the user, so the
            // keep flag is taken off. This comes before IApplyCloseKeys, which reads that flag.
            if (!(flags & UI_DLG_COLLAPSE) && UiCtlDlgIsCollapsed(hdr.frameId))
            {
                FramePlacement placement;
                FrameGetPlacement(hdr.frameId, &placement);
                placement.flags &= ~FRAME_PLACE_KEEP;
                FrameSetPlacement(hdr.frameId, &placement);
            }
            IApplyCloseKeys(hdr);
            break;
        case FRAME_MSG_MOVE_END:
        case FRAME_MSG_SIZE_END:
            // Reached at the end of a move or a resize, not at each step of it.
            if (!(flags & UI_DLG_NO_ACTIVATE_MSG))
                IBroadcastActivated(hdr.frameId);
            break;
        case FRAME_MSG_LAYOUT:
            if (flags & UI_DLG_FILL_SCREEN)
            {
                const Vec2 screen = FrameGetScreenDims();
                // Leaves 8 units free on every side: a 1024 x 768 screen gives a window at 8, 8 of
                // 1008 x 752.
                FrameSetRect(hdr.frameId, {8, 8}, {screen.x - 16, screen.y - 16});
            }
            break;
        case FRAME_MSG_GAMEPAD_ACTIVE:
            // The title shows its hotkey depending on the gamepad, so it has to be drawn again.
            FrameClearContent(hdr.frameId);
            break;
        case PREF_MSG_FLAG_CHANGED:
            if (wparam == UI_DLG_PREF_GAMEPAD_CLOSE_ONLY)
                IApplyCloseKeys(hdr);
            break;
        case UI_CTL_MSG_SET_COLOR:
        {
            const uint32_t color = *(const uint32_t*)wparam;
            // Setting the same colour again costs no repaint.
            if (color != (uint32_t)*hdr.param)
            {
                *hdr.param = color;
                FrameClearContent(hdr.frameId);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Extends the engine's message box proc: it sets the depth and, on message 84, supplies the button
// and view procs; the rest goes to the default handling.
uintptr_t UiCtlDlgMsgProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = DlgMsgProc;
            return 0;
        case FRAME_MSG_CREATE:
            // Siblings of equal depth draw layer by layer together: at its parent's depth the
            // box's panel would lie under the texts and controls of the content it covers.
            FrameSetDepth(hdr.frameId, UI_DLG_MSG_DEPTH);
            break;
        case 84:
            // The sender may pass no place for the skin, and then nothing is written.
            if (lparam)
                *(DlgMsgSkin*)lparam = {UiCtlBtnFrameProc, UiCtlViewFrameProc};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// A class of its own that changes nothing but its base: it takes over UiCtlDlgMsgProc's depth and
// skin, so a change there shows here too.
uintptr_t UiCtlConfirmProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
    {
        ((FrameClassCreateMsg*)wparam)->baseProc = UiCtlDlgMsgProc;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
