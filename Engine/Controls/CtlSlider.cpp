// The slider: a thumb on a track moved by drags, walks toward a pressed point and arrow keys.
#include "Engine/Controls/CtlLocal.h"
#include "Engine/Controls/CtlSlider.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Os/OsInput.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>
#include <cmath>

namespace
{

// Set by a press on the thumb and cleared by the left release. While it is clear, a held button
// means a walk toward the target instead.
constexpr uint32_t SLIDER_DRAGGING = 0x1;
constexpr uint32_t SLIDER_TIMER = 0;
// Seconds between the step made by the press and the next one. Later steps come 1/span seconds
// apart, so walking a whole range takes about a second whatever its size.
constexpr float SLIDER_FIRST_STEP = 0.25f;
constexpr uint32_t SLIDER_LAYER_TRACK = 4;
constexpr uint32_t SLIDER_LAYER_THUMB = 5;
constexpr CtlSliderMetrics SLIDER_METRICS = {4, 16, 8};

// The position is kept as a fraction and the integer is derived when needed: in the range 10..30 a
// value of 0.25 is 5 of 20 steps, so 15. The sizes come from the last paint; before the first one
// they are zero, and every point then maps to fraction 0.
struct ISlider
{
    uint32_t flags = 0;
    // Distance along the axis from the thumb's middle to the pressed point, taken off each later
    // point so that the thumb does not jump under the pointer.
    float grabOffset = 0;
    unsigned frame = 0;
    CtlSliderRange range = {0, 0};
    float value = 0;
    // Fraction the walk heads for; mouse moves with the button held change it between timer steps.
    float target = 0;
    Vec2 thumbSize = {0, 0};
    Vec2 travel = {0, 0};
    // Owned here: closed when the thumb is repainted and when the frame is destroyed. It may be
    // empty, and then a move needs a repaint.
    HGrModel thumbModel;
    uint32_t axis = 0; // 0 x, 1 y

    // The integers of the range beyond min (0 for an empty range).
    int64_t Span() const { return (int64_t)range.max - range.min; }
    // The sum is done in 64 bits because max - min can exceed an int32_t, as it does for a range
    // from the lowest to the highest one.
    int32_t Integer() const
    {
        return (int32_t)(range.min + (int64_t)CtlNearest((double)value * (double)Span()));
    }
    float Along(const Vec2& v) const { return axis ? v.y : v.x; }
};

ISlider* IGetSlider(const FrameMsgHdr& hdr)
{
    return CtlProps<ISlider>(hdr);
}

// Asks by message rather than reading SLIDER_METRICS, so another handler can answer first. The
// send can end in the frame's destruction, so callers check the frame before they touch the slider
// again.
CtlSliderMetrics ISliderMetrics(unsigned frameId)
{
    CtlSliderMetrics metrics = {0, 0, 0};
    FrameSendMsg(frameId, 87, 0, (uintptr_t)&metrics);
    return metrics;
}

// The fraction of the range at a point of the slider, clamped to [0, 1].
float IFraction(const ISlider& s, const Vec2& point)
{
    const float travel = s.Along(s.travel);
    // Written as a negation so that NaN is caught along with zero and negative travel, before the
    // division.
    if (!(travel > 0))
        return 0;
    // Half the thumb comes off so that its middle lands on the point: with a 16 wide thumb and 100
    // of travel, point 58 gives (58 - 8) / 100 = 0.5.
    const float f = (s.Along(point) - s.Along(s.thumbSize) / 2) / travel;
    return std::clamp(f, 0.0f, 1.0f);
}

// The thumb model moves by whole integers of the range.
void IPlaceThumb(ISlider* s)
{
    if (!s->thumbModel)
        return;
    const int64_t span = s->Span();
    // Rounds to an integer first, then scales: span 4, travel 100 and value 0.3 give 1.2, so 1,
    // and an offset of 25. An empty range keeps the thumb at the start.
    const float offset =
        span > 0 ? (float)CtlNearest((double)span * s->value) * s->Along(s->travel) / (float)span
                 : 0;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, s->axis ? Vec3{0, offset, 0} : Vec3{offset, 0, 0});
    GrModelSetTransform(s->thumbModel, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// The only place that changes `value`, so the clamp and the redraw cannot be bypassed. The parent
// hears 8 only when the integer changes, not for each small move. That notification comes last
// because the parent may destroy the slider in answer; callers must check the frame before using
// `s` again.
void ISliderSetValue(ISlider* s, float fraction, bool notify)
{
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    if (fraction == s->value)
        return;
    const int32_t before = s->Integer();
    s->value = fraction;
    if (s->thumbModel)
        IPlaceThumb(s);
    else
        FrameClearContentLayers(s->frame, 1u << SLIDER_LAYER_THUMB);
    const int32_t after = s->Integer();
    if (notify && after != before)
        FrameNotifyParent(s->frame, 8, (uintptr_t)(intptr_t)after, 0);
}

// One step of `steps` integers toward the target; false when it would not come closer.
bool IStep(ISlider* s, float steps)
{
    const int64_t span = s->Span();
    if (span <= 0)
        return false;
    const float step = steps / (float)span;
    const float next = s->target > s->value ? s->value + step : s->value - step;
    // Ends the walk within half a step of the target instead of swinging around it. With span 10
    // and value 0.5, a target of 0.54 is 0.04 away now but 0.06 after a step, so it stops; a
    // target of 0.58 would still take the step.
    if (std::fabs(s->target - s->value) <= std::fabs(s->target - next))
        return false;
    ISliderSetValue(s, next, true);
    return true;
}

Rect IThumbRect(const ISlider& s)
{
    const float at = s.value * s.Along(s.travel);
    if (s.axis)
    {
        // Travel plus thumb size gives back the client width, so this centres the thumb across the
        // track: width 20 and thumb 16 give x = 2.
        const float x = (s.travel.x + s.thumbSize.x) / 2 - s.thumbSize.x / 2;
        return {x, at, x + s.thumbSize.x, at + s.thumbSize.y};
    }
    const float y = (s.travel.y + s.thumbSize.y) / 2 - s.thumbSize.y / 2;
    return {at, y, at + s.thumbSize.x, y + s.thumbSize.y};
}

void ISliderPaint(ISlider* s, const FrameMsgContent& content)
{
    const unsigned frameId = s->frame;
    const CtlSliderMetrics m = ISliderMetrics(frameId);
    if (!FrameIsValid(frameId))
        return;
    const float w = content.clientWidth, h = content.clientHeight;
    // Refreshed on every paint, whichever layers are due, because hit tests and drags read these
    // sizes.
    s->thumbSize = {m.thumbWidth, m.thumbHeight};
    s->travel = {w - m.thumbWidth, h - m.thumbHeight};
    const float cx = w / 2, cy = h / 2;
    if (content.layers & (1u << SLIDER_LAYER_THUMB))
    {
        HandleCloseSafe(s->thumbModel);
        s->thumbModel = HGrModel();
        const float tw = m.thumbWidth, th = m.thumbHeight;
        // Built at the start of the axis; IPlaceThumb then shifts the model, so later moves need
        // no new drawing.
        const Rect thumb =
            s->axis ? Rect{cx - tw / 2, 0, cx + tw / 2, th} : Rect{0, cy - th / 2, tw, cy + th / 2};
        // Received in a local because the message may destroy the frame and the slider with it. In
        // that case the model has no owner yet and is closed here.
        HGrModel model;
        FrameSendElementMsg(frameId, 2, 0, thumb, SLIDER_LAYER_THUMB, (uintptr_t)&model);
        if (!FrameIsValid(frameId))
        {
            HandleCloseSafe(model);
            return;
        }
        s->thumbModel = model;
        IPlaceThumb(s);
    }
    if (content.layers & (1u << SLIDER_LAYER_TRACK))
    {
        const float t = m.trackThickness;
        const Rect track =
            s->axis ? Rect{cx - t / 2, 0, cx + t / 2, h} : Rect{0, cy - t / 2, w, cy + t / 2};
        FrameSendElementMsg(frameId, 1, 0, track, SLIDER_LAYER_TRACK, 0);
    }
}

void ISliderMouseDown(ISlider* s, const FrameMouseMsg& m)
{
    const unsigned frameId = s->frame;
    // Sent before any state changes, so the parent hears of the press ahead of any 8 it causes.
    FrameNotifyParent(frameId, 7, 0, 0);
    if (!FrameIsValid(frameId))
        return;
    const Vec2 point = {m.x, m.y};
    const Rect thumb = IThumbRect(*s);
    if (point.x >= thumb.x0 && point.x <= thumb.x1 && point.y >= thumb.y0 && point.y <= thumb.y1)
    {
        // With a thumb from 40 to 56 and a press at 50 the offset is 2, so a later move to 70 puts
        // the middle at 68.
        s->grabOffset =
            s->Along(point) - (s->axis ? (thumb.y0 + thumb.y1) : (thumb.x0 + thumb.x1)) / 2;
        Vec2 grabbed = point;
        (s->axis ? grabbed.y : grabbed.x) -= s->grabOffset;
        s->flags |= SLIDER_DRAGGING;
        ISliderSetValue(s, IFraction(*s, grabbed), true);
        return;
    }
    // A press off the thumb takes one step at once; the timer starts only if that step was
    // possible.
    s->target = IFraction(*s, point);
    if (IStep(s, 1) && FrameIsValid(frameId))
        FrameSetTimer(frameId, SLIDER_TIMER, SLIDER_FIRST_STEP);
}

Vec2 IDragPoint(const ISlider& s, const FrameMouseMsg& m)
{
    Vec2 point = {m.x, m.y};
    (s.axis ? point.y : point.x) -= s.grabOffset;
    return point;
}

} // namespace

// Handlers that can reach the parent return 0 once the frame is gone, since FRAME_MSG_DESTROY has
// deleted `s` by then; most other input goes on to FrameDefProc as well.
uintptr_t CtlSlider(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    ISlider* s = IGetSlider(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefProc;
            return 0;
        case FRAME_MSG_CREATE:
        {
            s = new ISlider;
            s->frame = hdr.frameId;
            s->axis = (hdr.styles & CTL_SLIDER_STYLE_VERTICAL) ? 1 : 0;
            // The range is copied, so the caller's may go away. A null one leaves 0..0, for which
            // steps and arrow keys do nothing.
            if (const CtlSliderRange* range = *(const CtlSliderRange* const*)wparam)
                s->range = *range;
            ASSERT_TEXT(s->range.max >= s->range.min, "m_range.max >= m_range.min");
            *hdr.param = (uintptr_t)s;
            return 0;
        }
        case FRAME_MSG_DESTROY:
            if (s)
                HandleCloseSafe(s->thumbModel);
            delete s;
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            if (e.element == 1 || e.element == 2)
            {
                // The || binds before the ?:, so the track has the first colour in either state
                // and the thumb has it only while disabled.
                const uint32_t color =
                    e.element == 1 || !FrameIsEnabledInTree(hdr.frameId) ? 0xFFC8C8C8 : 0xFF808080;
                CtlDrawSolidQuad(hdr.frameId, e.rect, color, e.layer, (HGrModel*)e.data);
                return 0;
            }
            break;
        }
        case FRAME_MSG_PAINT:
            if (s)
                ISliderPaint(s, *(const FrameMsgContent*)wparam);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        case FRAME_MSG_MOUSE_DOWN:
            if (s && ((const FrameMouseMsg*)wparam)->button == FRAME_MOUSE_BUTTON_LEFT)
            {
                ISliderMouseDown(s, *(const FrameMouseMsg*)wparam);
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        case FRAME_MSG_TIMER:
            // The order matters: IStep may destroy the slider, so the frame is checked before Span
            // is read. A successful step also proves the span is above zero, which keeps the
            // division valid. At span 100 the next step comes after 0.01 s.
            if (s && ((const FrameMsgTimer*)wparam)->timerId == SLIDER_TIMER && IStep(s, 1) &&
                FrameIsValid(hdr.frameId))
                FrameSetTimer(hdr.frameId, SLIDER_TIMER, 1.0f / (float)s->Span());
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        case FRAME_MSG_MOUSE_MOVE:
        {
            const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
            if (!s)
                break;
            if (s->flags & SLIDER_DRAGGING)
                ISliderSetValue(s, IFraction(*s, IDragPoint(*s, m)), true);
            else if (m.buttonState & (1u << FRAME_MOUSE_BUTTON_LEFT))
                s->target = IFraction(*s, {m.x, m.y});
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        }
        case FRAME_MSG_MOUSE_UP:
        {
            const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
            if (!s || m.button != FRAME_MOUSE_BUTTON_LEFT)
                break;
            if (s->flags & SLIDER_DRAGGING)
            {
                const int64_t span = s->Span();
                const float f = IFraction(*s, IDragPoint(*s, m));
                // Settles the free fraction on a whole integer: span 4 and 0.3 become 0.25. It
                // sends no 8, because the 9 below reports the final integer.
                ISliderSetValue(s, span > 0 ? (float)CtlNearest((double)f * span) / (float)span : 0,
                                false);
                s->flags &= ~SLIDER_DRAGGING;
            }
            else
                FrameKillTimer(hdr.frameId, SLIDER_TIMER);
            FrameNotifyParent(hdr.frameId, 9, (uintptr_t)(intptr_t)s->Integer(), 0);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        }
        case FRAME_MSG_KEY_DOWN:
        {
            const uint32_t key = ((const FrameKeyMsg*)wparam)->key;
            const int64_t span = s ? s->Span() : 0;
            if (span <= 0)
                break;
            // The keys act the same on both axes and move one integer, 0.05 at span 20; the
            // setter's clamp holds them at the ends.
            if (key == OS_KEY_DOWN || key == OS_KEY_RIGHT)
                ISliderSetValue(s, s->value + 1.0f / (float)span, true);
            else if (key == OS_KEY_LEFT || key == OS_KEY_UP)
                ISliderSetValue(s, s->value - 1.0f / (float)span, true);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        }
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure& m = *(FrameMsgMeasure*)wparam;
            const CtlSliderMetrics metrics = ISliderMetrics(hdr.frameId);
            if (!s || !FrameIsValid(hdr.frameId))
                return 0;
            // The wanted length is half the cross size per integer, so 0..10 at height 16 asks for
            // 80, and an empty range asks for no length.
            const float span = (float)s->Span();
            if (s->axis)
            {
                const float width = std::max(metrics.thumbWidth, metrics.trackThickness);
                m.result = {width, span * width / 2};
            }
            else
            {
                const float height = std::max(metrics.thumbHeight, metrics.trackThickness);
                m.result = {span * height / 2, height};
            }
            return 0;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameRequestParentLayout(hdr.frameId);
            break;
        case 84:
            if (s)
            {
                const CtlSliderRange range = *(const CtlSliderRange*)wparam;
                ASSERT_TEXT(range.max >= range.min, "m_range.max >= m_range.min");
                // The fraction stays, so the integer moves with the range: 0.5 is 5 in 0..10 and
                // 10 in 0..20. No 8 is sent; a caller that wants to keep its integer sets it again
                // with 85.
                s->range = range;
                FrameClearContentLayers(hdr.frameId, 1u << SLIDER_LAYER_THUMB);
                FrameRequestParentLayout(hdr.frameId);
            }
            return 0;
        case 85:
            if (s)
            {
                const int32_t value = (int32_t)wparam;
                ASSERT_TEXT(value >= s->range.min, "value >= m_range.min");
                ASSERT_TEXT(value <= s->range.max, "value <= m_range.max");
                const int64_t span = s->Span();
                // In the range 10..30 the value 15 becomes 5 / 20 = 0.25. The parent gets no 8 for
                // this, so it can set the position from its own handler without an echo.
                ISliderSetValue(
                    s, span > 0 ? (float)((double)(value - (int64_t)s->range.min) / span) : 0,
                    false);
            }
            return 0;
        case 86:
            ASSERT_TEXT(wparam, "value");
            *(int32_t*)wparam = s ? s->Integer() : 0;
            return 0;
        case 87:
            ASSERT_TEXT(lparam, "metrics");
            *(CtlSliderMetrics*)lparam = SLIDER_METRICS;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
