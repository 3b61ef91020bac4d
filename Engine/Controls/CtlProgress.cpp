// The progress bar: a fill by value and maximum, its text, and the animation at a rate.
#include "Engine/Controls/CtlLocal.h"
#include "Engine/Controls/CtlSlider.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cmath>

namespace
{

// Keeps a value between 0 and a maximum as a filled bar with an optional text, all state sitting
// in one IProgress per frame. Messages 84 to 90 read or change that state; a change clears the
// affected content layers through message 93, and the next paint packs the state into a
// CtlProgressDraw and sends it to the frame as message 92, where the bar and text are drawn. Ticks
// move the value while a rate is set and tell the parent when it arrives. Sent messages can end
// the frame, so its validity is tested before the state is touched again.
constexpr uint32_t PROGRESS_LAYER_BAR = 4;
constexpr uint32_t PROGRESS_LAYER_TEXT = 6;
// Bits of message 93's wparam, not layer numbers: either bit of 0x3 redraws the bar.
constexpr uint32_t PROGRESS_INVALIDATE_BAR = 0x3;
constexpr uint32_t PROGRESS_INVALIDATE_TEXT = 0x4;
constexpr unsigned PROGRESS_AUTO_TEXT_CHARS = 64;
// The text is left out when the bar is lower than this share of the text height: for a height of
// 20, below 17.
constexpr float PROGRESS_TEXT_FIT = 0.85f;
constexpr uint32_t PROGRESS_TEXT_FORMAT =
    FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE;
constexpr uint32_t PROGRESS_TEXT_EFFECTS = 0x10;
constexpr uint32_t PROGRESS_DECODE_KEY = 0;

struct IProgress
{
    unsigned frame = 0;
    // Not clamped when set, so it may exceed max; drawing caps the fill and IAnimate stops.
    uint32_t value = 0;
    uint32_t max = 100;
    // Units of value per unit of tick time; negative counts down, 0 means no animation.
    float rate = 0;
    // Tick time not yet turned into whole units of value.
    float accumulated = 0;
    // Kept with its TERM_FINAL so that it can be decoded again when the scale option changes.
    TArray<uint16_t> coded{128};
    // The text to paint, terminator included in the count.
    TArray<char16_t> display{128};
};

IProgress* IGetProgress(const FrameMsgHdr& hdr)
{
    return CtlProps<IProgress>(hdr);
}

void IProgressRedraw(const IProgress& p, uint32_t styles)
{
    // An automatic text shows the value and maximum, so its layer has to go along with the bar's.
    FrameSendMsg(p.frame, 93,
                 (styles & CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)
                     ? PROGRESS_INVALIDATE_BAR | PROGRESS_INVALIDATE_TEXT
                     : PROGRESS_INVALIDATE_BAR,
                 0);
}

void IProgressSetValue(IProgress* p, uint32_t styles, uint32_t value)
{
    if (value == p->value)
        return;
    p->value = value;
    IProgressRedraw(*p, styles);
}

// The automatic text: the whole percentage ("0%" for a maximum of 0) or value and maximum.
void IFormatAutoText(IProgress* p, uint32_t styles)
{
    char16_t text[PROGRESS_AUTO_TEXT_CHARS + 1];
    if (styles & CTL_PROGRESS_STYLE_PERCENT)
    {
        // 64 bits because value * 100 passes 32 bits above 42,949,672. The result rounds down (2
        // of 3 gives 66) and is not capped (150 of 100 gives 150).
        const uint64_t percent = p->max ? (uint64_t)p->value * 100 / p->max : 0;
        StrPrintf(text, arrsize(text), u"%llu%%", (unsigned long long)percent);
    }
    else
        StrPrintf(text, arrsize(text), u"%u / %u", p->value, p->max);
    p->display.SetCount(0);
    p->display.Append(text, StrLen(text) + 1);
}

void IProgressPaint(IProgress* p, uint32_t styles, const FrameMsgContent& content)
{
    if (styles & CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)
        IFormatAutoText(p, styles);
    // A lone terminator counts as no text, so the draw step gets null.
    const char16_t* text = p->display.Count() > 1 && p->display[0] ? p->display.Ptr() : nullptr;
    CtlProgressDraw draw = {content.layers, content.client, p->value, p->max, text};
    FrameSendMsg(p->frame, 92, (uintptr_t)&draw, 0);
}

// A vertical bar is filled as a horizontal one and its model turned back. With {0, 0, 10, 100} at
// a quarter, the rotated rect is {0, -10, 100, 0}, the fill {0, -10, 25, 0}, and the turned model
// covers {0, 0, 10, 25}.
void IProgressDraw(unsigned frameId, const CtlProgressDraw& d)
{
    const bool vertical = CtlProgressRectIsVertical(d.rect);
    if (d.layers & (1u << PROGRESS_LAYER_BAR))
    {
        const double fraction = d.max ? std::min((double)d.value / d.max, 1.0) : 0.0;
        Rect fill = d.rect;
        if (vertical)
            CtlProgressRectRotate(&fill);
        fill.x1 = fill.x0 + (float)((fill.x1 - fill.x0) * fraction);
        HGrModel model;
        FrameSendElementMsg(frameId, 1, 0, fill, PROGRESS_LAYER_BAR, (uintptr_t)&model);
        if (model && vertical)
            CtlProgressRotateModels(1, &model);
        // Closed before the validity test, so the handle is released even if the element message
        // ended the frame.
        HandleCloseSafe(model);
        if (!FrameIsValid(frameId))
            return;
    }
    if ((d.layers & (1u << PROGRESS_LAYER_TEXT)) && d.text && !vertical &&
        d.rect.y1 - d.rect.y0 >= PROGRESS_TEXT_FIT * FrameGetTextHeight(frameId))
        FrameSendTextMsg(frameId, 91, d.text, 0xFFFFFFFF, d.rect, PROGRESS_TEXT_FORMAT,
                         PROGRESS_TEXT_EFFECTS, 0, 0, 0);
}

// Time gathers until it is worth a whole unit. At rate 10 with steps of 0.016, the seventh tick
// reaches 0.112, moves the value by 1 and keeps 0.012.
void IAnimate(IProgress* p, uint32_t styles, float dt)
{
    const unsigned frameId = p->frame;
    // Stopping merely zeroes the rate; the tick registration is dropped here, one tick later.
    if (p->rate == 0)
    {
        FrameUnregisterMsg(frameId, FRAME_MSG_UPDATE_TICK);
        return;
    }
    // Past this point value is at most max, so the unsigned max - value below cannot wrap.
    if (p->value > p->max)
    {
        p->rate = 0;
        FrameNotifyParent(frameId, 7, 0, 0);
        return;
    }
    p->accumulated += dt;
    const double speed = std::fabs((double)p->rate);
    const double whole = std::floor(speed * p->accumulated);
    if (!(whole > 0))
        return;
    p->accumulated -= (float)(whole / speed);
    const uint32_t room = p->rate > 0 ? p->max - p->value : p->value;
    // Compared as doubles first, since a large whole might not fit the 32-bit cast. The value thus
    // lands exactly on 0 or max.
    const uint32_t n = whole >= (double)room ? room : (uint32_t)whole;
    p->value = p->rate > 0 ? p->value + n : p->value - n;
    IProgressRedraw(*p, styles);
    if (!FrameIsValid(frameId))
        return;
    if (p->value == 0 || p->value == p->max)
    {
        // Zeroed before notifying, so that a new rate set by the parent in its handler survives.
        p->rate = 0;
        FrameNotifyParent(frameId, 7, 0, 0);
    }
}

// Both sides are compared with their terminator; null equals an empty store, while a text holding
// just the terminator does not. The text must end in TERM_FINAL or the scan runs on.
bool ISameCoded(const TArray<uint16_t>& stored, const uint16_t* coded)
{
    if (!coded)
        return !stored.Count();
    unsigned n = 0;
    while (coded[n] != TERM_FINAL)
        ++n;
    if (stored.Count() != n + 1)
        return false;
    for (unsigned i = 0; i <= n; ++i)
        if (stored[i] != coded[i])
            return false;
    return true;
}

void ISetCodedText(IProgress* p, uint32_t styles, const uint16_t* coded)
{
    // Painting rebuilds display for the automatic styles and would overwrite a coded text.
    ASSERT_TEXT(!(styles & CTL_PROGRESS_AUTO_TEXT_STYLE_MASK),
                "!FrameTestStyles(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)");
    if (ISameCoded(p->coded, coded))
        return;
    p->coded.SetCount(0);
    // The old text must not be painted while the new one is being decoded; FRAME_MSG_TEXT_DECODED
    // fills display again.
    p->display.SetCount(0);
    FrameClearContentLayers(p->frame, 1u << PROGRESS_LAYER_TEXT);
    if (!coded)
        return;
    unsigned n = 0;
    while (coded[n] != TERM_FINAL)
        ++n;
    p->coded.Append(coded, n + 1);
    FrameDecodeCodedText(p->frame, p->coded.Ptr(), PROGRESS_DECODE_KEY);
}

} // namespace

uintptr_t CtlProgress(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    IProgress* p = IGetProgress(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefProc;
            return 0;
        case FRAME_MSG_CREATE:
            p = new IProgress;
            p->frame = hdr.frameId;
            *hdr.param = (uintptr_t)p;
            FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_ALL);
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_SCALE_OPTION);
            return 0;
        case FRAME_MSG_DESTROY:
            delete p;
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_PAINT:
            if (p)
                IProgressPaint(p, hdr.styles, *(const FrameMsgContent*)wparam);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        case FRAME_MSG_UPDATE_TICK:
            if (p)
                IAnimate(p, hdr.styles, ((const FrameMsgUpdateTick*)wparam)->step);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        case FRAME_MSG_TEXT_DECODED:
            // An answer that arrives after the coded text was removed is dropped.
            if (p && p->coded.Count())
            {
                const char16_t* text = ((const FrameMsgTextDecoded*)wparam)->text;
                p->display.SetCount(0);
                p->display.Append(text, StrLen(text) + 1);
                FrameSendMsg(hdr.frameId, 93, PROGRESS_INVALIDATE_TEXT, 0);
            }
            break;
        case FRAME_MSG_SCALE_OPTION:
            if (p && p->coded.Count())
                FrameDecodeCodedText(hdr.frameId, p->coded.Ptr(), PROGRESS_DECODE_KEY);
            break;
        case FRAME_MSG_TEXT_STYLE:
            FrameSendMsg(hdr.frameId, 93, PROGRESS_INVALIDATE_BAR | PROGRESS_INVALIDATE_TEXT, 0);
            // The measured height depends on the text height, so the parent has to lay out again.
            if (FrameIsValid(hdr.frameId))
                FrameRequestParentLayout(hdr.frameId);
            break;
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure& m = *(FrameMsgMeasure*)wparam;
            m.result = {m.availableWidth, 1.5f * FrameGetTextHeight(hdr.frameId)};
            return 0;
        }
        case 84:
            ASSERT_TEXT(lparam, "value");
            *(uint32_t*)lparam = p ? p->value : 0;
            return 0;
        case 85:
            ASSERT_TEXT(lparam, "max");
            *(uint32_t*)lparam = p ? p->max : 0;
            return 0;
        case 86:
            if (p)
                IProgressSetValue(p, hdr.styles, (uint32_t)wparam);
            return 0;
        case 87:
            if (p && *(const float*)wparam != p->rate)
            {
                // The gathered time belongs to the old rate and is discarded. A rate of 0
                // registers the tick as well, and IAnimate then removes it.
                p->rate = *(const float*)wparam;
                p->accumulated = 0;
                FrameRegisterMsg(hdr.frameId, FRAME_MSG_UPDATE_TICK);
            }
            return 0;
        case 88:
            if (p && (uint32_t)wparam != p->max)
            {
                p->max = (uint32_t)wparam;
                IProgressRedraw(*p, hdr.styles);
            }
            return 0;
        case 89:
            // Rounds down: 33 percent of 250 stores 82, which the percent text then shows as 32%.
            if (p)
                IProgressSetValue(p, hdr.styles,
                                  (uint32_t)((uint64_t)p->max * (uint32_t)wparam / 100));
            return 0;
        case 90:
            if (p)
                ISetCodedText(p, hdr.styles, (const uint16_t*)wparam);
            return 0;
        case 91:
            FrameDrawTextRec(hdr.frameId, *(const FrameTextRec*)wparam);
            return 0;
        case 92:
            IProgressDraw(hdr.frameId, *(const CtlProgressDraw*)wparam);
            return 0;
        case 93:
        {
            uint32_t layers = 0;
            if (wparam & PROGRESS_INVALIDATE_BAR)
                layers |= 1u << PROGRESS_LAYER_BAR;
            if (wparam & PROGRESS_INVALIDATE_TEXT)
                layers |= 1u << PROGRESS_LAYER_TEXT;
            FrameClearContentLayers(hdr.frameId, layers);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uint32_t CtlProgressGetMax(unsigned frameId)
{
    uint32_t max = 0;
    FrameSendMsg(frameId, 85, 0, (uintptr_t)&max);
    return max;
}

uintptr_t CtlProgressSetRate(unsigned frameId, float rate)
{
    return FrameSendMsg(frameId, 87, (uintptr_t)&rate, 0);
}

bool CtlProgressRectIsVertical(const Rect& rect)
{
    ASSERT_TEXT(MathRectIsValid(rect), "MathRectIsValid(rect)");
    // A square counts as horizontal.
    return rect.x1 - rect.x0 < rect.y1 - rect.y0;
}

void CtlProgressRectRotate(Rect* rect)
{
    ASSERT_TEXT(rect, "rect");
    ASSERT_TEXT(CtlProgressRectIsVertical(*rect), "CtlProgressRectIsVertical(*rect)");
    // Copied because the rotated sides read the old ones. The x sides swap as they are negated,
    // keeping the rect ordered; the result is wider than high, so a second call would assert.
    const Rect r = *rect;
    *rect = {r.y0, -r.x1, r.y1, -r.x0};
}

void CtlProgressRotateModels(unsigned count, const HGrModel* models)
{
    // Rows of the rotation with their translation: x' = -y, y' = x.
    static const float s_row0[4] = {0, -1, 0, 0};
    static const float s_row1[4] = {1, 0, 0, 0};
    static const float s_row2[4] = {0, 0, 1, 0};
    // The rotation is set on a pushed world transform and popped again, leaving the caller's
    // transform as it was. The point (25, -10) becomes (10, 25).
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, s_row0, s_row1, s_row2);
    for (unsigned i = 0; i < count; ++i)
        GrModelSetTransform(models[i], 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}
