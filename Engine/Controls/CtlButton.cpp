// The button.
#include "Engine/Controls/CtlButton.h"

#include "Engine/Controls/CtlLocal.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Os/OsInput.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>

namespace
{

// This must stay bit 0: CTLBTN_MSG_GET_CHECKED replies with the masked bit itself, so only here
// does a checked button read as 1. IDraw also hands the whole state word to whoever draws the
// indicator.
constexpr uint32_t STATE_CHECKED = 0x1;
// Flips at each blink expiry while blinking. IDraw still sends the caption message when it is set,
// and IDrawCaption then draws nothing.
constexpr uint32_t STATE_BLINK_HIDDEN = 0x2;
// Set while the left button holds the control down. CTLBTN_MSG_CLICK is ignored during that time,
// so a sent click cannot add to a mouse click in progress.
constexpr uint32_t STATE_PUSHED = 0x4;

constexpr unsigned BTN_IMAGE_LAYER = 4;
constexpr uint32_t BTN_IMAGE_LAYER_MASK = 1u << BTN_IMAGE_LAYER;
constexpr uint32_t BLINK_TIMER = 0;
// Lies outside the range of char16_t, so it can never equal a letter or digit that IHotKey
// returns.
constexpr uint32_t NO_KEY = 0xFFFFFFFF;

// Registration flags of the keys: a hot key is registered plain and with Alt at priority.
constexpr uint32_t KEY_FLAGS_PLAIN = 0;
constexpr uint32_t KEY_FLAGS_PRIORITY = FRAME_KEY_PRIORITY;
constexpr uint32_t KEY_FLAGS_ALT_PRIORITY = FRAME_KEY_PRIORITY | FRAME_KEY_ALT;

constexpr uint32_t COLOR_FACE_ON = 0xFF8080FF;
constexpr uint32_t COLOR_FACE_HOVER = 0xFF808080;
constexpr uint32_t COLOR_FACE = 0xFF404040;
constexpr uint32_t COLOR_CAPTION_DISABLED = 0xFF808080;
constexpr uint32_t COLOR_CAPTION_HOVER = 0xFFFFFFFF;
constexpr uint32_t COLOR_CAPTION = 0xFFDCDCDC;

// Allocated in FRAME_MSG_CREATE and deleted in FRAME_MSG_DESTROY. Code that notifies the parent or
// sends a message may destroy the frame, and the props with it, so FrameIsValid has to be asked
// before they are touched again.
struct CtlBtnProps
{
    uint32_t state = 0;
    CtlTextHolder text;
    // The button's own duplicate of the handle, closed when it is replaced and on destruction.
    HFrameImageList imageList;
    uint32_t imageIndex = 0;
    // Zero means not blinking. The timer is re-armed from this value, so a new period given during
    // blinking takes effect at the next expiry.
    float blinkPeriod = 0;
    // Negative means not set: FRAME_MSG_GAMEPAD_POINT then leaves the caller's record alone. IDraw
    // fills it in for buttons that show an indicator.
    Vec2 gamepadPoint = {-1, -1};
    // The key currently registered for the caption. It has to keep the old key until
    // IUnregisterHotKey has run, because nothing else remembers what to unregister.
    uint32_t hotKey = NO_KEY;
    float textScale = 1;
};

bool IIndicatorShown(uint32_t styles)
{
    return (styles & (CTLBTN_STYLE_CHECKBOX | CTLBTN_STYLE_RADIO)) &&
           !(styles & CTLBTN_STYLE_NO_INDICATOR);
}

float IAspect(uint32_t styles)
{
    // CTLBTN_STYLE_ASPECT_6 serves as the mask as well as a value, so the bits of the other two
    // aspects have to lie within it.
    switch (styles & CTLBTN_STYLE_ASPECT_6)
    {
        case CTLBTN_STYLE_ASPECT_3:
            return 3;
        case CTLBTN_STYLE_ASPECT_4_5:
            return 4.5f;
        case CTLBTN_STYLE_ASPECT_6:
            return 6;
        default:
            return 1;
    }
}

CtlBtnMetrics IMetrics(unsigned frameId)
{
    // Zeroed first because CtlBtnProc answers the message without writing anything. Unless a class
    // above it fills the record in, the indicator, gap and insets are all 0.
    CtlBtnMetrics metrics = {};
    FrameSendMsg(frameId, CTLBTN_MSG_METRICS, 0, (uintptr_t)&metrics);
    return metrics;
}

void IRedrawAll(unsigned frameId)
{
    FrameClearContent(frameId);
    FrameRequestLayout(frameId);
}

// ---- Keys -------------------------------------------------------------------------------------

// The letter or digit after the caption's first underscore, upper-cased; NO_KEY without one.
uint32_t IHotKey(const char16_t* caption)
{
    if (!caption)
        return NO_KEY;
    // The first underscore decides, whatever follows later. "Save _As" gives 'A' and "_open" gives
    // 'O', while "a__b" gives no key, because the character after the first underscore is another
    // underscore.
    for (const char16_t* p = caption; *p; ++p)
        if (*p == u'_')
        {
            // Reading one past the underscore is within the string: for a trailing underscore it
            // is the terminator, which fails both range tests.
            char16_t ch = p[1];
            if (ch >= u'a' && ch <= u'z')
                ch = (char16_t)(ch - u'a' + u'A');
            if ((ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z'))
                return ch;
            return NO_KEY;
        }
    return NO_KEY;
}

void IRegisterHotKey(unsigned frameId, CtlBtnProps* props)
{
    // Overwrites the remembered key, so an earlier one must have been unregistered before. The
    // callers that replace the text do that first. A caption that is not there yet gives NO_KEY.
    props->hotKey = IHotKey(props->text.Shown());
    if (props->hotKey == NO_KEY)
        return;
    FrameRegisterKey(frameId, props->hotKey, KEY_FLAGS_PLAIN);
    FrameRegisterKey(frameId, props->hotKey, KEY_FLAGS_ALT_PRIORITY);
}

void IUnregisterHotKey(unsigned frameId, CtlBtnProps* props)
{
    if (props->hotKey == NO_KEY)
        return;
    // The flags must match the two registrations in IRegisterHotKey. Clearing the field afterwards
    // makes a second call do nothing.
    FrameUnregisterKey(frameId, props->hotKey, KEY_FLAGS_PLAIN);
    FrameUnregisterKey(frameId, props->hotKey, KEY_FLAGS_ALT_PRIORITY);
    props->hotKey = NO_KEY;
}

void IRegisterStyleKeys(unsigned frameId, uint32_t styles)
{
    // The keys registered here have to agree with those IIsOwnKey accepts: a key missing there
    // would arrive and click nothing.
    if (styles & CTLBTN_STYLE_CANCEL)
        FrameRegisterKey(frameId, OS_KEY_ESCAPE, KEY_FLAGS_PRIORITY);
    if (styles & CTLBTN_STYLE_DEFAULT)
    {
        FrameRegisterKey(frameId, OS_KEY_ENTER, KEY_FLAGS_PRIORITY);
        FrameRegisterKey(frameId, OS_KEY_NUMPAD_ENTER, KEY_FLAGS_PRIORITY);
        FrameRegisterKey(frameId, OS_KEY_SPACE, KEY_FLAGS_PLAIN);
    }
    if (styles & CTLBTN_STYLE_KEYBOARD)
    {
        FrameRegisterKey(frameId, OS_KEY_ENTER, KEY_FLAGS_PLAIN);
        FrameRegisterKey(frameId, OS_KEY_NUMPAD_ENTER, KEY_FLAGS_PLAIN);
        FrameRegisterKey(frameId, OS_KEY_SPACE, KEY_FLAGS_PLAIN);
    }
}

// Key presses reach a focused button too: only the keys it registered click it.
bool IIsOwnKey(uint32_t styles, const CtlBtnProps* props, uint32_t key)
{
    if (key == props->hotKey)
        return true;
    if ((styles & CTLBTN_STYLE_CANCEL) && key == OS_KEY_ESCAPE)
        return true;
    if ((styles & (CTLBTN_STYLE_DEFAULT | CTLBTN_STYLE_KEYBOARD)) &&
        (key == OS_KEY_ENTER || key == OS_KEY_NUMPAD_ENTER || key == OS_KEY_SPACE))
        return true;
    return false;
}

// ---- Activation -------------------------------------------------------------------------------

// Unchecks the radio buttons of the group around the frame.
void IUncheckGroup(unsigned frameId, uint32_t styles)
{
    const unsigned parent = FrameGetParent(frameId);
    if (!parent)
        return;
    // A button with CTLBTN_STYLE_GROUP starts its group, so nothing before it belongs to it. For
    // A(group) B C D(group), activating C visits B and A backwards and then stops at D going
    // forwards.
    if (!(styles & CTLBTN_STYLE_GROUP))
        for (unsigned sib = FrameGetRelative(parent, FRAME_REL_PREV_SIBLING, frameId); sib;
             sib = FrameGetRelative(parent, FRAME_REL_PREV_SIBLING, sib))
        {
            if (!FrameHasClass(sib, CtlBtnProc))
                break;
            if (FrameTestStyles(sib, CTLBTN_STYLE_RADIO))
                FrameSendMsg(sib, CTLBTN_MSG_SET_CHECKED, 0, 0);
            // The message may have destroyed either frame, and the next step of the walk needs
            // both the sibling and its parent.
            if (!FrameIsValid(frameId) || !FrameIsValid(sib))
                return;
            // Tested after the uncheck, since the group's first button is itself a member.
            if (FrameTestStyles(sib, CTLBTN_STYLE_GROUP))
                break;
        }
    for (unsigned sib = FrameGetRelative(parent, FRAME_REL_NEXT_SIBLING, frameId); sib;
         sib = FrameGetRelative(parent, FRAME_REL_NEXT_SIBLING, sib))
    {
        // Going forwards, a group style marks the start of the next group, so it is tested before
        // the button is touched.
        if (!FrameHasClass(sib, CtlBtnProc) || FrameTestStyles(sib, CTLBTN_STYLE_GROUP))
            break;
        if (FrameTestStyles(sib, CTLBTN_STYLE_RADIO))
            FrameSendMsg(sib, CTLBTN_MSG_SET_CHECKED, 0, 0);
        if (!FrameIsValid(frameId) || !FrameIsValid(sib))
            return;
    }
}

void IActivate(unsigned frameId, CtlBtnProps* props)
{
    // Keys, mouse and CTLBTN_MSG_CLICK all end up here, so this one test keeps a disabled button
    // from being activated by any of them.
    if (!FrameIsEnabled(frameId))
        return;
    const uint32_t styles = FrameTestStyles(frameId, 0xFFFFFFFF);
    if (styles & CTLBTN_STYLE_CHECKBOX)
    {
        props->state ^= STATE_CHECKED;
        IRedrawAll(frameId);
        FrameNotifyParent(
            frameId,
            (props->state & STATE_CHECKED) ? CTLBTN_NOTIFY_CHECKED : CTLBTN_NOTIFY_UNCHECKED, 0, 0);
    }
    else if (styles & CTLBTN_STYLE_RADIO)
    {
        // A radio button that is already checked stays checked and sends no second
        // CTLBTN_NOTIFY_CHECKED, but its group is still cleared and the click is still reported.
        if (!(props->state & STATE_CHECKED))
        {
            props->state |= STATE_CHECKED;
            IRedrawAll(frameId);
            // Sent before the group is cleared, so a parent that queries the siblings from this
            // notification can still find the old choice checked. By the click notification below
            // the group has been cleared.
            FrameNotifyParent(frameId, CTLBTN_NOTIFY_CHECKED, 0, 0);
            if (!FrameIsValid(frameId))
                return;
        }
        IUncheckGroup(frameId, styles);
    }
    // The last step, so no props are used after the parent has seen the click. Callers must check
    // the frame themselves before going on.
    if (FrameIsValid(frameId))
        FrameNotifyParent(frameId, CTLBTN_NOTIFY_CLICK, 0, 0);
}

void ISetPushed(unsigned frameId, CtlBtnProps* props, bool pushed)
{
    if (((props->state & STATE_PUSHED) != 0) == pushed)
        return;
    // Toggling is enough because the test above has shown that the bit differs from the wanted
    // value.
    props->state ^= STATE_PUSHED;
    FrameClearContent(frameId);
}

// ---- Drawing ----------------------------------------------------------------------------------

// The image's rect by the placement mode, or the indicator's; empty without either.
Rect IImageRect(unsigned frameId, const CtlBtnProps* props, const CtlBtnMetrics& m, float w,
                float h, bool indicator)
{
    // An image list takes precedence over the indicator. The right edge of the result also matters
    // to IDraw, which starts the caption there.
    if (props->imageList)
    {
        const Vec2 dims = FrameImageListGetDims(props->imageList);
        switch (m.imageMode)
        {
            case CTLBTN_IMAGE_INSET:
                return {m.insetLeft, m.insetBottom, w - m.insetRight, h - m.insetTop};
            case CTLBTN_IMAGE_COVER:
            case CTLBTN_IMAGE_FIT:
            {
                Vec2 size = dims;
                // Guards the divisions below. An image with an empty side keeps its own size.
                if (dims.x > 0 && dims.y > 0)
                {
                    const float rx = w / dims.x, ry = h / dims.y;
                    const float ratio =
                        m.imageMode == CTLBTN_IMAGE_COVER ? std::max(rx, ry) : std::min(rx, ry);
                    // Cover only enlarges and fit only shrinks. In a 64x64 area a 32x16 image has
                    // ratios 2 and 4: cover scales by 4 to 128x64, while fit would use 2 and so
                    // leaves it at 32x16. A 128x64 image is fitted by 0.5 to 64x32.
                    if (m.imageMode == CTLBTN_IMAGE_COVER ? ratio > 1 : ratio < 1)
                        size = {dims.x * ratio, dims.y * ratio};
                }
                // Centres the image. A covering image wider than the area gets a negative x0, such
                // as (64 - 128) / 2 = -32. The insets are then taken off the scaled rect, not off
                // the client area.
                const float x0 = (w - size.x) / 2, y0 = (h - size.y) / 2;
                return {x0 + m.insetLeft, y0 + m.insetBottom, x0 + size.x - m.insetRight,
                        y0 + size.y - m.insetTop};
            }
            default:
                // Natural size at the left edge, centred vertically: a 16x16 image in a height of
                // 24 gives {0, 4, 16, 20}.
                return {0, (h - dims.y) / 2, dims.x, (h + dims.y) / 2};
        }
    }
    (void)frameId;
    if (indicator)
        return {0, (h - m.indicatorHeight) / 2, m.indicatorWidth, (h + m.indicatorHeight) / 2};
    return {0, 0, 0, 0};
}

void IDraw(unsigned frameId, CtlBtnProps* props, const FrameMsgContent& content)
{
    const uint32_t styles = FrameTestStyles(frameId, 0xFFFFFFFF);
    const CtlBtnMetrics m = IMetrics(frameId);
    // The metrics were fetched by message, whose receiver may have destroyed the frame and freed
    // props.
    if (!FrameIsValid(frameId))
        return;
    const bool indicator = IIndicatorShown(styles);
    const float w = content.clientWidth, h = content.clientHeight;
    // Computed even when the image layer is not being redrawn, because the caption's position
    // depends on it.
    const Rect image = IImageRect(frameId, props, m, w, h, indicator);
    if (content.layers & BTN_IMAGE_LAYER_MASK)
    {
        if (props->imageList)
            FrameAddImage(frameId, image, props->imageList, props->imageIndex, BTN_IMAGE_LAYER,
                          nullptr);
        else if (indicator)
            FrameSendElementMsg(frameId, 1, props->state, image, BTN_IMAGE_LAYER, 0);
        if (!FrameIsValid(frameId))
            return;
    }
    if ((content.layers & CTL_TEXT_LAYER_MASK) && props->text.Shown())
    {
        // With an indicator 16 wide, a gap of 4 and a width of 100 the caption spans 20 to 100. If
        // the image already reaches past the client width, the max below gives an empty rect
        // instead of an inverted one.
        const float x0 = image.x1 + (indicator ? m.gap : 0);
        const Rect caption = {x0, 0, std::max(x0, w), h};
        const uint32_t format =
            indicator ? FRAME_TEXT_VCENTER : FRAME_TEXT_VCENTER | FRAME_TEXT_CENTER;
        // A local whose address travels with the message, so a receiver may use it only during the
        // call.
        FrameTextParams params = CtlTextScaleParams(frameId, props->textScale);
        FrameSendTextMsg(frameId, CTLBTN_MSG_DRAW_CAPTION, props->text.Shown(),
                         props->text.ShownLength(), caption, format, 2,
                         (props->state & STATE_BLINK_HIDDEN) ? 1 : 0, (uintptr_t)&params, 0);
        if (!FrameIsValid(frameId))
            return;
    }
    if (indicator)
        props->gamepadPoint = {m.indicatorWidth / 2, m.indicatorHeight / 2};
}

void IDrawCaption(unsigned frameId, const FrameTextMsg& rec)
{
    // The blink flag from IDraw: the caption is in its hidden phase.
    if (rec.values[2])
        return;
    // Disabled wins over hover, so a disabled button does not light up under the mouse.
    uint32_t color = COLOR_CAPTION;
    if (!FrameIsEnabled(frameId))
        color = COLOR_CAPTION_DISABLED;
    else if (FrameIsUnderMouse(frameId))
        color = COLOR_CAPTION_HOVER;
    FrameDrawText(frameId, rec.text, rec.value, rec.rect, rec.values[0], FRAME_TEXT_STYLE_DEFAULT,
                  rec.values[1], color, (FrameTextParams*)rec.data, (TArray<HGrModel>*)rec.extra,
                  FRAME_CONTENT_TEXT_LAYER);
}

void IDrawFace(unsigned frameId, const FrameElementMsg& element)
{
    uint32_t color = COLOR_FACE;
    // Either reply being non-zero wins over the hover colour.
    if (CtlGetMsg86(frameId) || CtlGetMsg87(frameId))
        color = COLOR_FACE_ON;
    else if (FrameIsUnderMouse(frameId))
        color = COLOR_FACE_HOVER;
    // One unit is left free on each side, so the faces of adjoining buttons do not touch.
    const Rect& r = element.rect;
    CtlDrawSolidQuad(frameId, {r.x0 + 1, r.y0 + 1, r.x1 - 1, r.y1 - 1}, color, element.layer,
                     (HGrModel*)element.data);
}

Vec2 IMeasure(unsigned frameId, const CtlBtnProps* props, const FrameMsgMeasure& msg)
{
    const uint32_t styles = FrameTestStyles(frameId, 0xFFFFFFFF);
    const CtlBtnMetrics m = IMetrics(frameId);
    const bool indicator = IIndicatorShown(styles);
    // The caption is measured from where it will be drawn, to the right of the indicator, so that
    // its wrapping takes the lost width into account.
    const float offset = indicator ? m.gap + m.indicatorWidth : 0;
    Vec2 size;
    if (!props->text.Shown())
    {
        if (props->imageList)
            size = FrameImageListGetDims(props->imageList);
        else
        {
            // With neither text nor image the button is a square one text line high.
            const float line = FrameGetTextHeight(frameId);
            size = {line, line};
        }
    }
    else
    {
        const FrameTextParams params = CtlTextScaleParams(frameId, props->textScale);
        // A caption beside an indicator may wrap within the available width; any other is measured
        // as a single line.
        size = FrameMeasureText(frameId, props->text.Shown(), props->text.ShownLength(),
                                {offset, 0, msg.availableWidth, msg.availableHeight},
                                indicator ? 0 : FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0,
                                &params);
    }
    // A minimum width, applied to the caption before the indicator is added. With an aspect of 3,
    // a 40x20 caption becomes 60 wide, and a 16 wide indicator with a gap of 4 makes that 80. The
    // default aspect of 1 keeps the button at least as wide as it is high.
    size.x = std::max(size.x, size.y * IAspect(styles));
    if (indicator)
    {
        size.x += m.gap + m.indicatorWidth;
        size.y = std::max(size.y, m.indicatorHeight);
    }
    return size;
}

} // namespace

uintptr_t CtlBtnProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const unsigned id = hdr.frameId;
    CtlBtnProps* props = CtlProps<CtlBtnProps>(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefProc;
            // Props are not used in this case; they come into being with FRAME_MSG_CREATE.
            return 0;
        case FRAME_MSG_CREATE:
        {
            props = new CtlBtnProps;
            *hdr.param = (uintptr_t)props;
            FrameGamepadSetFlags(id,
                                 FRAME_GAMEPAD_ACTIONS | FRAME_GAMEPAD_FOCUSABLE |
                                     FRAME_GAMEPAD_NAV_TARGET | FRAME_GAMEPAD_SNAP,
                                 0);
            FrameRegisterMsg(id, FRAME_MSG_SCALE_OPTION);
            IRegisterStyleKeys(id, hdr.styles);
            // wparam points at the pointer to the creation record, and that pointer may be null.
            // The slot is already filled when the text is set. The hot key is registered later,
            // when FRAME_MSG_TEXT_DECODED brings the caption.
            const CtlBtnCreateParam* param = *(const CtlBtnCreateParam* const*)wparam;
            if (param && param->codedText)
                props->text.SetCoded(id, param->codedText);
            break;
        }
        case FRAME_MSG_DESTROY:
            HandleCloseSafe(props->imageList);
            delete props;
            *hdr.param = 0;
            break;
        case FRAME_MSG_ELEMENT:
            // Only the face is drawn here. Other elements, the indicator's 1 among them, go on to
            // the base procedure.
            if (((const FrameElementMsg*)wparam)->element == 0)
            {
                IDrawFace(id, *(const FrameElementMsg*)wparam);
                return 0;
            }
            break;
        case FRAME_MSG_PAINT:
            IDraw(id, props, *(const FrameMsgContent*)wparam);
            // Painting sends messages too; a frame that is gone must not be passed on to the base
            // procedure.
            if (!FrameIsValid(id))
                return 0;
            break;
        case FRAME_MSG_ENABLE:
        case FRAME_MSG_FOCUS:
        case FRAME_MSG_MOUSE_HOVER:
        case FRAME_MSG_SHOW:
            // The colours of face and caption depend on the enabled and hover states, so old
            // content would show the wrong ones.
            FrameClearContent(id);
            break;
        case FRAME_MSG_GAMEPAD_POINT:
            if (props->gamepadPoint.x >= 0 && props->gamepadPoint.y >= 0 && lparam)
            {
                FrameGamepadPointMsg* point = (FrameGamepadPointMsg*)lparam;
                point->x = props->gamepadPoint.x;
                point->y = props->gamepadPoint.y;
            }
            break;
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {4, 4, 4, 4};
            return 0;
        case FRAME_MSG_KEY_DOWN:
            if (IIsOwnKey(hdr.styles, props, ((const FrameKeyMsg*)wparam)->key))
            {
                IActivate(id, props);
                if (!FrameIsValid(id))
                    return 0;
            }
            break;
        case FRAME_MSG_MOUSE_DOWN:
        {
            const FrameMouseMsg* mouse = (const FrameMouseMsg*)wparam;
            // A press while already pushed is ignored, so it cannot activate a
            // CTLBTN_STYLE_ON_PRESS button twice.
            if (mouse->button == FRAME_MOUSE_BUTTON_LEFT && FrameIsEnabled(id) &&
                !(props->state & STATE_PUSHED))
            {
                ISetPushed(id, props, true);
                if (hdr.styles & CTLBTN_STYLE_ON_PRESS)
                {
                    IActivate(id, props);
                    if (!FrameIsValid(id))
                        return 0;
                }
            }
            break;
        }
        case FRAME_MSG_MOUSE_MOVE:
        {
            const FrameMouseMsg* mouse = (const FrameMouseMsg*)wparam;
            // With the left button held, the pushed look follows mouse->value: when it turns zero
            // the bit is cleared and a release then does nothing; when it returns, the button can
            // be clicked again.
            if (mouse->buttonState & (1u << FRAME_MOUSE_BUTTON_LEFT))
                ISetPushed(id, props, mouse->value && FrameIsEnabled(id));
            break;
        }
        case FRAME_MSG_MOUSE_UP:
        {
            const FrameMouseMsg* mouse = (const FrameMouseMsg*)wparam;
            if (mouse->button == FRAME_MOUSE_BUTTON_LEFT && (props->state & STATE_PUSHED))
            {
                // Cleared before activation, because IActivate may end with the frame and props
                // destroyed.
                ISetPushed(id, props, false);
                // A button that acts on press was activated on the way down and must not be
                // activated again here.
                if (mouse->value && !(hdr.styles & CTLBTN_STYLE_ON_PRESS))
                {
                    IActivate(id, props);
                    if (!FrameIsValid(id))
                        return 0;
                }
            }
            break;
        }
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
            msg->result = IMeasure(id, props, *msg);
            break;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameClearContentLayers(id, BTN_IMAGE_LAYER_MASK | CTL_TEXT_LAYER_MASK);
            FrameRequestParentLayout(id);
            break;
        case FRAME_MSG_TEXT_DECODED:
            // Registration waits for this message because the hot key is read from the decoded
            // caption. Both places that start a decoding later on have unregistered the old key.
            if (props->text.TakeDecoded((const FrameMsgTextDecoded*)wparam))
            {
                FrameClearContentLayers(id, CTL_TEXT_LAYER_MASK);
                FrameRequestParentLayout(id);
                IRegisterHotKey(id, props);
            }
            break;
        case FRAME_MSG_TIMER:
            // The period test drops an expiry that arrives after blinking was stopped.
            if (((const FrameMsgTimer*)wparam)->timerId == BLINK_TIMER && props->blinkPeriod > 0)
            {
                props->state ^= STATE_BLINK_HIDDEN;
                FrameSetTimer(id, BLINK_TIMER, props->blinkPeriod);
                FrameClearContentLayers(id, CTL_TEXT_LAYER_MASK);
            }
            break;
        case FRAME_MSG_SCALE_OPTION:
            // Plain text does not need decoding and keeps its hot key. For coded text the key is
            // removed now and registered again from the new caption.
            if (!props->text.IsEmpty() && !props->text.IsPlain())
            {
                IUnregisterHotKey(id, props);
                props->text.Redecode(id, CtlTextHolder::RedecodeKey(wparam));
            }
            break;
        case CTLBTN_MSG_CLICK:
            if (!(props->state & STATE_PUSHED))
                IActivate(id, props);
            return 0;
        case CTLBTN_MSG_SET_CHECKED:
            // Changes the state without notifying the parent, which is why radio buttons unchecked
            // through IUncheckGroup send no CTLBTN_NOTIFY_UNCHECKED.
            if (((props->state & STATE_CHECKED) != 0) != (wparam != 0))
            {
                props->state ^= STATE_CHECKED;
                IRedrawAll(id);
            }
            return 0;
        case CTLBTN_MSG_GET_CHECKED:
            ASSERT_TEXT(lparam, "checked");
            *(uint32_t*)lparam = props->state & STATE_CHECKED;
            return 0;
        case CTLBTN_MSG_GET_PUSHED:
            ASSERT_TEXT(lparam, "pushed");
            *(uint32_t*)lparam = (props->state & STATE_PUSHED) ? 1 : 0;
            return 0;
        case CTLBTN_MSG_SET_IMAGE_INDEX:
            props->imageIndex = (uint32_t)wparam;
            // No new layout is requested: the button is measured from the dimensions of the list,
            // which do not depend on the index.
            FrameClearContentLayers(id, BTN_IMAGE_LAYER_MASK);
            return 0;
        case CTLBTN_MSG_SET_IMAGE_LIST:
        {
            const HFrameImageList old = props->imageList;
            const HFrameImageList list((HandleRec*)wparam);
            // Duplicated before the old handle is closed, so setting the list the button already
            // holds is harmless. The caller keeps its own handle, and a null one removes the
            // image.
            props->imageList = list ? HandleDuplicate(list) : HFrameImageList();
            HandleCloseSafe(old);
            FrameClearContentLayers(id, BTN_IMAGE_LAYER_MASK);
            FrameRequestParentLayout(id);
            return 0;
        }
        case CTLBTN_MSG_SET_CODED:
            IUnregisterHotKey(id, props);
            props->text.SetCoded(id, (const uint16_t*)wparam);
            return 0;
        case CTLBTN_MSG_SET_TEXT_SCALE:
        {
            // A null pointer restores the normal scale of 1.
            const float scale = wparam ? *(const float*)wparam : 1.0f;
            ASSERT_TEXT(scale > 0, "scale > 0");
            if (props->textScale != scale)
            {
                props->textScale = scale;
                FrameClearContentLayers(id, CTL_TEXT_LAYER_MASK);
                FrameRequestParentLayout(id);
            }
            return 0;
        }
        case CTLBTN_MSG_BLINK:
        {
            const float* period = (const float*)wparam;
            const bool blinking = props->blinkPeriod > 0;
            const bool start = period && *period > 0;
            // The timer is touched only when blinking starts or stops. Changing from one period to
            // another keeps the current phase and lets the pending expiry run out.
            if (blinking != start)
            {
                // Starting hides the caption first; stopping leaves it shown.
                if (start)
                {
                    props->state |= STATE_BLINK_HIDDEN;
                    FrameSetTimer(id, BLINK_TIMER, *period);
                }
                else
                {
                    props->state &= ~STATE_BLINK_HIDDEN;
                    FrameKillTimer(id, BLINK_TIMER);
                }
            }
            props->blinkPeriod = start ? *period : 0;
            FrameClearContentLayers(id, CTL_TEXT_LAYER_MASK);
            return 0;
        }
        case CTLBTN_MSG_SET_TEXT:
            // Has to precede the new text, since IRegisterHotKey overwrites the remembered key.
            // Plain text is shown at once, so the new key is registered right here and not on a
            // later message.
            IUnregisterHotKey(id, props);
            props->text.SetPlain((const char16_t*)wparam);
            FrameClearContentLayers(id, CTL_TEXT_LAYER_MASK);
            FrameRequestParentLayout(id);
            IRegisterHotKey(id, props);
            return 0;
        case CTLBTN_MSG_DRAW_CAPTION:
            IDrawCaption(id, *(const FrameTextMsg*)wparam);
            return 0;
        case CTLBTN_MSG_METRICS:
            // Answered without writing, which leaves the zeros of IMetrics in place as this
            // class's metrics.
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

void CtlBtnSetCodedText(unsigned frameId, const uint16_t* codedText)
{
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(codedText, "codedText");
    FrameSendMsg(frameId, CTLBTN_MSG_SET_CODED, (uintptr_t)codedText, 0);
}

void CtlBtnSetText(unsigned frameId, const char16_t* text)
{
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(text, "text");
    FrameSendMsg(frameId, CTLBTN_MSG_SET_TEXT, (uintptr_t)text, 0);
}

void CtlBtnSetImage(unsigned frameId, HFrameImageList imageList, unsigned index)
{
    ASSERT_TEXT(frameId, "frameId");
    // The receiver duplicates the handle, so the caller still owns the one passed in. An empty
    // handle is allowed and removes the image.
    FrameSendMsg(frameId, CTLBTN_MSG_SET_IMAGE_LIST, (uintptr_t)imageList.rec, 0);
    FrameSendMsg(frameId, CTLBTN_MSG_SET_IMAGE_INDEX, index, 0);
}
