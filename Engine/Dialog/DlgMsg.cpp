// The message box.
#include "Engine/Dialog/DlgMsg.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>

namespace
{

constexpr uint32_t DLG_CLASS_FLAGS = 0x30;
constexpr uint32_t TEXT_STYLES = 0x20300;
constexpr uint32_t CHECK_STYLES = 0x10300;
// The four button styles share 0x440300 and differ in two bits: the leftmost button adds 0x4000,
// the rightmost adds 0x2000. A lone button is both ends at once, so it carries 0x446300; a middle
// one carries neither bit.
constexpr uint32_t BUTTON_SINGLE = 0x446300;
constexpr uint32_t BUTTON_LEFT = 0x444300;
constexpr uint32_t BUTTON_MIDDLE = 0x440300;
constexpr uint32_t BUTTON_RIGHT = 0x442300;

constexpr float BUTTON_MIN_WIDTH = 120;
constexpr float ICON_SIZE = 56;
constexpr float GAP = 10;
constexpr float CHECK_BELOW = 16;
constexpr float NO_CHECK_BELOW = 14;
constexpr float ICON_RIGHT = 20;
constexpr float WIDTH = 360;
constexpr float WIDE_WIDTH = 560;
constexpr float ICON_EXTRA = 40;
constexpr float MIN_WIDTH = 330;
constexpr float MIN_HEIGHT = 130;

// Placement flags of the layout.
constexpr uint32_t PLACE_BUTTON = FRAME_MARGIN_Y0 | FRAME_MARGIN_X1 | FRAME_MARGIN_CONSUME_X;
constexpr uint32_t PLACE_ICON = FRAME_MARGIN_X0 | FRAME_MARGIN_Y1 | FRAME_MARGIN_CONSUME_X;
constexpr uint32_t PLACE_CHECK = FRAME_MARGIN_Y0 | FRAME_MARGIN_X0 | FRAME_MARGIN_CONSUME_Y;
constexpr uint32_t PLACE_TEXT = FRAME_MARGIN_X0 | FRAME_MARGIN_Y1 | FRAME_MARGIN_CONSUME_Y;
// Pins the combined values at compile time: renumbering the FRAME_MARGIN_ flags in a way that
// alters one of these sums stops the build here.
static_assert(PLACE_BUTTON == 0x89 && PLACE_ICON == 0x94 && PLACE_CHECK == 0x105 &&
              PLACE_TEXT == 0x114);

// Buttons as the layout places them, from the right.
constexpr uint32_t s_placeOrder[] = {DLG_MSG_CHILD_BUTTON2, DLG_MSG_CHILD_BUTTON5,
                                     DLG_MSG_CHILD_BUTTON4, DLG_MSG_CHILD_BUTTON6};

// Shared by every box and owned by this module as its own duplicate. It may be empty, in which
// case ICreate leaves the icon child without a picture until message 93 supplies one.
HFrameImageList s_imageList;
// Keeps repeated DlgMsgSetImageList calls from adding IOnShutdown to the handler list again.
// DlgMsgReleaseImageList leaves it set, because the handler is still registered then.
bool s_shutdownRegistered = false;

void IOnShutdown(const EventHandlerHdr*, const void*)
{
    DlgMsgReleaseImageList();
    s_shutdownRegistered = false; // a later context registers again
}

bool IHasIcon(uint32_t styles)
{
    return (styles & (DLG_MSG_STYLE_ICON0 | DLG_MSG_STYLE_ICON1 | DLG_MSG_STYLE_ICON2)) != 0;
}

// When several icon bits are set, ICON2 wins, then ICON0, and ICON1 is the fallback: ICON0 | ICON1
// gives 0. Call it only when IHasIcon holds, since a style without icon bits also answers 1.
unsigned IIconIndex(uint32_t styles)
{
    if (styles & DLG_MSG_STYLE_ICON2)
        return 2;
    return (styles & DLG_MSG_STYLE_ICON0) ? 0 : 1;
}

// The buttons of the style's set, left to right.
unsigned IButtonSet(uint32_t styles, uint32_t (&codes)[3])
{
    const bool third = (styles & DLG_MSG_STYLE_THIRD_BUTTON) != 0;
    // BUTTON5 takes precedence over the pair bits. codes[1] is filled even when the third-button
    // bit is clear, so callers must read only as many entries as the returned count.
    if (styles & DLG_MSG_STYLE_BUTTON5)
    {
        codes[0] = DLG_MSG_CHILD_BUTTON5;
        codes[1] = DLG_MSG_CHILD_BUTTON2;
        return third ? 2 : 1;
    }
    // Both pair bits are required; one alone falls through to the single button 2. On that
    // fallback the third-button bit has no effect.
    if ((styles & DLG_MSG_STYLE_PAIR_TOO) && (styles & DLG_MSG_STYLE_PAIR))
    {
        codes[0] = DLG_MSG_CHILD_BUTTON6;
        codes[1] = DLG_MSG_CHILD_BUTTON4;
        codes[2] = DLG_MSG_CHILD_BUTTON2;
        return third ? 3 : 2;
    }
    codes[0] = DLG_MSG_CHILD_BUTTON2;
    return 1;
}

// Builds the children that the styles ask for. The rest of the code finds them again by child code
// and treats a missing one as not requested, so no child ids are stored.
void ICreate(unsigned id, uint32_t styles, const DlgMsgCreateParam* param)
{
    if (IHasIcon(styles))
        FrameCreate(id, 0, DLG_MSG_CHILD_ICON, CtlImgProc, 0, nullptr);
    // The text and the captions start out null. The message is set further down from the create
    // parameter or later by message 86, and the captions arrive through messages 87 and 89 to 92.
    static const CtlTextMlCreateParam s_noText = {nullptr};
    const CtlViewCreate page = {0, CtlTextMlProc, (uintptr_t)&s_noText};
    const unsigned text =
        FrameCreate(id, TEXT_STYLES, DLG_MSG_CHILD_TEXT, CtlView, (uintptr_t)&page, nullptr);
    uint32_t codes[3];
    const unsigned count = IButtonSet(styles, codes);
    static const CtlBtnCreateParam s_noCaption = {nullptr};
    for (unsigned i = 0; i < count; ++i)
    {
        // The position decides the style: two buttons become left and right, three become left,
        // middle and right. The count == 1 test must come first, or a lone button would be styled
        // as a left end.
        const uint32_t buttonStyles = count == 1       ? BUTTON_SINGLE
                                      : i == 0         ? BUTTON_LEFT
                                      : i + 1 == count ? BUTTON_RIGHT
                                                       : BUTTON_MIDDLE;
        FrameCreate(id, buttonStyles, codes[i], CtlBtnProc, (uintptr_t)&s_noCaption, nullptr);
    }
    if (styles & DLG_MSG_STYLE_BTN_CHECK)
        FrameCreate(id, CHECK_STYLES, DLG_MSG_CHILD_CHECK, CtlBtnProc, (uintptr_t)&s_noCaption,
                    nullptr);
    if (param && param->codedText && text)
        CtlTextMlSetCodedText(text, param->codedText);
    const unsigned icon = FrameGetChild(id, DLG_MSG_CHILD_ICON);
    if (s_imageList && icon)
    {
        Vec2 texDims, texPos;
        const HGrMaterial material =
            FrameImageListGetImage(s_imageList, IIconIndex(styles), &texDims, &texPos);
        CtlImgSetMaterial(icon, material, FrameImageListGetDims(s_imageList), texDims, texPos);
        // FrameImageListGetImage handed this function a material handle of its own, so it is
        // closed once the image control has been given the material.
        HandleCloseSafe(material);
    }
}

// Runs at FRAME_MSG_CREATED, when the children already exist. The box sends message 84 to itself
// so that a class stacked on it can fill in the skin; DlgMsgProc's own answer leaves both members
// null, and then nothing is stacked.
void IStackSkin(unsigned id)
{
    DlgMsgSkin skin = {nullptr, nullptr};
    FrameSendMsg(id, 84, 0, (uintptr_t)&skin);
    // Handling message 84 may have destroyed the box, so its children must not be looked up before
    // this check.
    if (!FrameIsValid(id))
        return;
    // The range 2 to 6 includes code 3, so the check box receives the button class as well. Codes
    // that the styles did not create are skipped.
    if (skin.buttonClass)
        for (uint32_t code = DLG_MSG_CHILD_BUTTON2; code <= DLG_MSG_CHILD_BUTTON6; ++code)
            if (const unsigned child = FrameGetChild(id, code))
                FrameAddClass(child, skin.buttonClass, 0);
    if (skin.textClass)
        if (const unsigned text = FrameGetChild(id, DLG_MSG_CHILD_TEXT))
            FrameAddClass(text, skin.textClass, 0);
}

// Places (or, with `occupied`, measures) the children inside the rect.
void IArrange(unsigned id, Rect margins, Vec2* buttonRow, Vec2* checkRow, Vec2* textRow, bool place)
{
    // The margins are a shrinking copy of the rect, so the order of the steps below is the layout.
    // Measuring and placing walk the same steps; a gap or child added to one mode only would make
    // the measured size disagree with the layout.
    const Rect full = margins;
    float tallest = 0;
    Vec2 buttons = {0, 0};
    // Each button consumes width from the X1 side, so the first code placed ends up rightmost: 2,
    // 4, 6 in turn reads 6, 4, 2 on screen. Absent buttons take no room.
    for (uint32_t code : s_placeOrder)
    {
        const unsigned button = FrameGetChild(id, code);
        if (!button)
            continue;
        FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_MIN, BUTTON_MIN_WIDTH, 0};
        if (place)
            FramePlaceInMargins(button, PLACE_BUTTON, &margins, &params);
        else
            FrameMeasureInMargins(button, PLACE_BUTTON, &margins, &buttons, &params);
        tallest = std::max(tallest, params.resultHeight);
    }
    // The buttons have used up width, which the rows beyond them must get back. The full rect is
    // restored and only a band as high as the tallest button is taken from the Y0 edge.
    margins = full;
    FrameMarginsConsume(tallest, FRAME_MARGIN_Y0, &margins);
    buttons.y = tallest;

    Vec2 text = {0, 0};
    const unsigned icon = FrameGetChild(id, DLG_MSG_CHILD_ICON);
    // The icon column comes off the X0 side before the check box is handled, so both the check box
    // and the text sit beside the icon. The Y1 gap is taken later and therefore does not move the
    // icon.
    if (icon)
    {
        FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_EXACT |
                                         FrameMarginsParams::INPUT_HEIGHT_EXACT,
                                     ICON_SIZE, ICON_SIZE};
        if (place)
            FramePlaceInMargins(icon, PLACE_ICON, &margins, &params);
        else
            FrameMeasureInMargins(icon, PLACE_ICON, &margins, &text, &params);
        FrameShrinkMargins(GAP, FRAME_MARGIN_X0, &margins, &text);
    }
    Vec2 check = {0, 0};
    if (const unsigned box = FrameGetChild(id, DLG_MSG_CHILD_CHECK))
    {
        FrameShrinkMargins(GAP, FRAME_MARGIN_Y0, &margins, &check);
        if (place)
            FramePlaceInMargins(box, PLACE_CHECK, &margins, nullptr);
        else
            FrameMeasureInMargins(box, PLACE_CHECK, &margins, &check, nullptr);
        FrameShrinkMargins(CHECK_BELOW, FRAME_MARGIN_Y0, &margins, &check);
    }
    else
        FrameShrinkMargins(NO_CHECK_BELOW, FRAME_MARGIN_Y0, &margins, &check);
    FrameShrinkMargins(GAP, FRAME_MARGIN_Y1, &margins, &check);
    // Taken after the check box has been handled, so this extra space narrows the text only.
    if (icon)
        FrameShrinkMargins(ICON_RIGHT, FRAME_MARGIN_X1, &margins, &text);
    if (const unsigned view = FrameGetChild(id, DLG_MSG_CHILD_TEXT))
    {
        if (place)
            FramePlaceInMargins(view, PLACE_TEXT, &margins, nullptr);
        else
        {
            Vec2 size = {0, 0};
            FrameMeasureInMargins(view, PLACE_TEXT, &margins, &size, nullptr);
            // The text stands beside the icon: widths add up, while the row is as high as the
            // taller of the two.
            text.x += size.x;
            text.y = std::max(text.y, size.y);
        }
    }
    if (buttonRow)
        *buttonRow = buttons;
    if (checkRow)
        *checkRow = check;
    if (textRow)
        *textRow = text;
}

Vec2 IMeasure(unsigned id, uint32_t styles, const FrameMsgMeasure& msg)
{
    // This is the widest rect offered to the children, not the result, which can be as narrow as
    // MIN_WIDTH. With an icon a normal box gets 360 + 40 = 400, of which 56 + 10 + 20 = 86 go to
    // the icon and its gaps, leaving 314 for the text.
    float width = (styles & DLG_MSG_STYLE_WIDE) ? WIDE_WIDTH : WIDTH;
    if (IHasIcon(styles))
        width += ICON_EXTRA;
    Vec2 buttons, check, text;
    IArrange(id, {0, 0, width, msg.availableHeight}, &buttons, &check, &text, false);
    // The rows are stacked, so the widest sets the width and the heights add up. Rows of 30, 24
    // and 50 come to 104 and are raised to 130.
    return {std::max({buttons.x, check.x, text.x, MIN_WIDTH}),
            std::max(buttons.y + check.y + text.y, MIN_HEIGHT)};
}

// Call it last, after the parent has been notified: the parent may already have destroyed the box,
// hence the validity test before the style is read.
void IAfterResult(unsigned id)
{
    if (FrameIsValid(id) && !FrameTestStyles(id, DLG_MSG_STYLE_STAY))
        FrameDestroy(id);
}

// Translates child notifications into the box's own. The text and the check box are dealt with
// first and return, so a click on the check box never reaches the button results and never closes
// the box.
void IOnNotify(unsigned id, const FrameNotifyMsg& n)
{
    switch (n.childCode)
    {
        case DLG_MSG_CHILD_TEXT:
            if (n.notifyId == FRAME_NOTIFY_EX + 1)
            {
                FrameNotifyParent(id, FRAME_NOTIFY_EX, n.wparam, 0);
                IAfterResult(id);
            }
            return;
        case DLG_MSG_CHILD_CHECK:
            if (n.notifyId == CTLBTN_NOTIFY_CHECKED || n.notifyId == CTLBTN_NOTIFY_UNCHECKED)
                FrameNotifyParent(id, FRAME_NOTIFY_EX + 2,
                                  n.notifyId == CTLBTN_NOTIFY_CHECKED ? 1 : 0, 0);
            return;
        default:
            break;
    }
    if (n.notifyId != CTLBTN_NOTIFY_CLICK)
        return;
    uint32_t result;
    // Each result is the child code plus 6, which leaves 9 for the check box (code 3). Clicks from
    // other children are dropped.
    switch (n.childCode)
    {
        case DLG_MSG_CHILD_BUTTON2:
            result = 8;
            break;
        case DLG_MSG_CHILD_BUTTON4:
            result = 10;
            break;
        case DLG_MSG_CHILD_BUTTON5:
            result = 11;
            break;
        case DLG_MSG_CHILD_BUTTON6:
            result = 12;
            break;
        default:
            return;
    }
    FrameNotifyParent(id, result, 0, 0);
    IAfterResult(id);
}

// Does nothing when the styles did not create that child, so a caption may be sent for a button
// the box lacks. It serves the check box too, which is also a CtlBtnProc frame.
void ISetCaption(unsigned id, uint32_t code, uintptr_t coded)
{
    if (const unsigned button = FrameGetChild(id, code))
        CtlBtnSetCodedText(button, (const uint16_t*)coded);
}

} // namespace

uintptr_t DlgMsgProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const unsigned id = hdr.frameId;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            FrameClassCreateMsg* create = (FrameClassCreateMsg*)wparam;
            create->baseProc = CtlDefDlgProc;
            create->baseFlags = DLG_CLASS_FLAGS;
            return 0;
        }
        case FRAME_MSG_CREATE:
            // Here wparam points to the create parameter pointer, not to the parameter itself; the
            // pointer read from it may be null.
            ICreate(id, hdr.styles, *(const DlgMsgCreateParam* const*)wparam);
            // A box destroyed while its children were being made must not go on to FrameDefProc.
            // The created and layout cases guard against the same thing.
            if (!FrameIsValid(id))
                return 0;
            break;
        case FRAME_MSG_CREATED:
            IStackSkin(id);
            if (!FrameIsValid(id))
                return 0;
            break;
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg* n = (const FrameNotifyMsg*)wparam;
            // Only notifications from FRAME_NOTIFY_EX upwards are handled and consumed here; lower
            // ones go on to the default procedure.
            if (n->notifyId >= FRAME_NOTIFY_EX)
            {
                IOnNotify(id, *n);
                return 0;
            }
            break;
        }
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout* layout = (const FrameMsgLayout*)wparam;
            IArrange(id, {0, 0, layout->clientWidth, layout->clientHeight}, nullptr, nullptr,
                     nullptr, true);
            if (!FrameIsValid(id))
                return 0;
            break;
        }
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
            msg->result = IMeasure(id, hdr.styles, *msg);
            return 0;
        }
        case 84:
            return 0;
        case 85:
            // Message numbers belong to the receiving class: the box answers its 85 by sending the
            // check box 86, and its 88 by sending 85. The box's own 86 sets the message text
            // instead.
            ASSERT_TEXT(lparam, "checked");
            ASSERT_TEXT(FrameTestStyles(id, DLG_MSG_STYLE_BTN_CHECK),
                        "FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)");
            *(uint32_t*)lparam = CtlGetMsg86(FrameGetChild(id, DLG_MSG_CHILD_CHECK));
            return 0;
        case 86:
            if (const unsigned text = FrameGetChild(id, DLG_MSG_CHILD_TEXT))
                CtlTextMlSetCodedText(text, (const uint16_t*)wparam);
            FrameClearContent(id);
            return 0;
        case 87:
            ISetCaption(id, DLG_MSG_CHILD_BUTTON2, wparam);
            return 0;
        case 88:
            ASSERT_TEXT(FrameTestStyles(id, DLG_MSG_STYLE_BTN_CHECK),
                        "FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)");
            CtlSendMsg85(FrameGetChild(id, DLG_MSG_CHILD_CHECK), wparam);
            return 0;
        case 89:
            ISetCaption(id, DLG_MSG_CHILD_CHECK, wparam);
            return 0;
        case 90:
            ISetCaption(id, DLG_MSG_CHILD_BUTTON4, wparam);
            return 0;
        case 91:
            ISetCaption(id, DLG_MSG_CHILD_BUTTON5, wparam);
            return 0;
        case 92:
            ISetCaption(id, DLG_MSG_CHILD_BUTTON6, wparam);
            return 0;
        case 93:
            // The texture record is passed on unread as the image control's message 86. Without an
            // icon child it is ignored.
            if (const unsigned icon = FrameGetChild(id, DLG_MSG_CHILD_ICON))
                FrameSendMsg(icon, 86, wparam, 0);
            FrameClearContent(id);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Resetting to an empty handle is what makes ICreate skip the picture afterwards, and it leaves a
// later set or release with no old handle to close a second time.
void DlgMsgReleaseImageList()
{
    HandleCloseSafe(s_imageList);
    s_imageList = HFrameImageList();
}

void DlgMsgSetImageList(HFrameImageList imageList)
{
    ASSERT_TEXT(imageList, "imageList");
    HandleCloseSafe(s_imageList);
    // The caller keeps its own handle and remains responsible for closing it.
    s_imageList = HandleDuplicate(imageList);
    // The first registration needs a current event context, because handler lists belong to one.
    // The flag is cleared when that context quits.
    if (!s_shutdownRegistered)
    {
        s_shutdownRegistered = true;
        EventRegisterHandler(EVENT_QUIT, IOnShutdown, 0);
    }
}
