// Rising texts: their rise and fade, and the float list with its sideways push.
#include "Vy/Ui/AgentText/AtFloat.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameText.h"

#include <algorithm>

// Row 0 is the fast rise, row 1 the slow one: 50 at 40 a second lasts 1.25 seconds, at 25 a second
// 2 seconds. The fade limits are fractions of the height, so a changed speed stretches the fades
// with the rise.
const AtRiseRow AT_RISE_ROWS[2] = {{50, 40, 0.05f, 0.5f}, {50, 25, 0.25f, 0.75f}};

namespace
{

constexpr uint32_t AT_FLOAT_TEXT_STYLES = 0x184280;
constexpr uint32_t AT_FLOAT_TEXT_ALIGN = 16;
constexpr int32_t AT_FLOAT_DEPTH = -8;

// Shared by rising texts and model floaters. StackAway flips it before use, so the first push
// after a reset goes left.
bool s_side = false;

} // namespace

TList<CAtFloat>& AtGetFloats()
{
    // The list links its members through their own m_floatLink, so it owns none of them. It is
    // built on the first call.
    static TList<CAtFloat> s_floats(LinkOffsetOf(&CAtFloat::m_floatLink));
    return s_floats;
}

void AtFloatReset()
{
    s_side = false;
}

// Expects p from 0 to 1, which Tick ensures by destroying the frame before p can pass 1. With row
// 1, p = 0.05 gives 0.05 * 255 / 0.25 = 51, and p = 0.9 gives 0.1 * 255 / 0.25 = 102.
uint32_t AtRiseAlpha(const AtRiseRow& row, float p)
{
    if (p < row.fadeInEnd)
        return MathRoundU(p * 255 / row.fadeInEnd);
    if (p > row.fadeOutStart)
        return MathRoundU((1 - p) * 255 / (1 - row.fadeOutStart));
    return 255;
}

CAtFloat::CAtFloat(unsigned frameId) : CAtBase(frameId)
{
}

CAtFloat::~CAtFloat()
{
    // Keeps the shared list free of dead entries. This also runs for a floater that never reached
    // JoinFloats.
    m_floatLink.Unlink();
}

void CAtFloat::Create(const void* param)
{
    ASSERT_TEXT(param, "msg.createParam");
    const AtFloatCreate& record = *(const AtFloatCreate*)param;
    m_kind = record.kind;
    m_agent = record.agent;
    // The start of the rise. Tick adds the same 15 back to get the height risen, so the two values
    // must change together.
    m_offset.y = -15;
    m_scale = 1;
    m_color = record.color;
    m_riseRow = record.fast ? 0 : 1;
    const unsigned text = FrameCreate(m_frameId, AT_FLOAT_TEXT_STYLES, AT_FLOAT_TEXT_CHILD, CtlTextProc, 0, nullptr);
    if (text)
    {
        CtlSendMsg88(text, record.color);
        if (record.text)
            CtlTextSetCodedText(text, (const uint16_t*)record.text);
        CtlSendMsg89(text, AT_FLOAT_TEXT_ALIGN);
        FrameSetTextStyle(text, (int32_t)record.textStyle);
    }
    m_flags |= AT_FLAG_ABOVE_HEAD;
    Update();
    MoveFrame();
    // The rectangle has to be placed before the overlaps are tested, and the element joins the
    // list only after its own push.
    StackAway(4);
    Hide();
    JoinFloats();
}

void CAtFloat::JoinFloats()
{
    // Tick depends on this registration: it is reached through AtFloatProc's render tick case.
    FrameRegisterMsg(m_frameId, FRAME_MSG_RENDER_TICK);
    AtGetFloats().Link(this, LIST_LINK_BEFORE);
    FrameEnable(m_frameId, false);
}

Vec2 CAtFloat::Measure(const Vec2& available)
{
    const unsigned text = FrameGetChild(m_frameId, AT_FLOAT_TEXT_CHILD);
    return text ? FrameMeasure(text, available) : Vec2{0, 0};
}

void CAtFloat::Tick(float seconds)
{
    const AtRiseRow& row = AT_RISE_ROWS[m_riseRow];
    m_offset.y = row.speed * seconds + m_offset.y;
    // Keeps the fraction below at 1 or less. On the slow row, one second brings the offset from
    // -15 to 10, so p = 25 / 50 = 0.5 and the alpha is 255.
    if (row.height < m_offset.y + 15)
    {
        FrameDestroy(m_frameId); // deletes this
        return;
    }
    const float p = (m_offset.y + 15) / row.height;
    // Only the top byte changes. The alpha that came with the record's colour is replaced from the
    // first tick on.
    m_color = (m_color & 0x00FFFFFF) | (AtRiseAlpha(row, p) << 24);
    if (const unsigned text = FrameGetChild(m_frameId, AT_FLOAT_TEXT_CHILD))
        CtlSendMsg87(text, m_color);
    Update();
    MoveFrame();
}

void CAtFloat::ShiftX(bool left, float amount)
{
    // Offset, rectangle and position move together, because StackAway tests for overlap again
    // without an Update in between.
    const float d = left ? -amount : amount;
    m_offset.x += d;
    m_rect.x0 += d;
    m_rect.x1 += d;
    m_position.x += d;
}

void CAtFloat::StackAway(float gap)
{
    // The side flips on each call, even when nothing overlaps.
    s_side = !s_side;
    bool shifted = false;
    TList<CAtFloat>& floats = AtGetFloats();
    for (CAtFloat* q = floats.Head(); q;)
    {
        if (q != this && AtOverlap(*this, *q))
        {
            // To the left, the element's right edge lands on the other's left edge: 10..50 against
            // 30..70 moves by 20 to -10..30. To the right, the same distance is used: 10..50
            // against 0..40 moves by 50 to 60..100.
            ShiftX(s_side, m_rect.x1 - q->m_rect.x0);
            shifted = true;
            // A shift can land the element on an entry already passed, so the search starts over
            // and ends only after a full pass without overlap.
            q = floats.Head();
        }
        else
            q = floats.Next(q);
    }
    if (shifted)
        m_offset.x += s_side ? -gap : gap;
}

uintptr_t AtFloatProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    CAtFloat* element = (CAtFloat*)AtFromFrameParam(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            const uintptr_t param = wparam ? *(const uintptr_t*)wparam : 0;
            ASSERT_TEXT(param, "msg.createParam");
            // The element is stored in the frame's parameter before Create runs, so that messages
            // arriving during Create can find it.
            element = new CAtFloat(hdr.frameId);
            *hdr.param = (uintptr_t)element;
            element->Create((const void*)param);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            // The destructor is virtual, as are Tick and Measure below, so the model floaters'
            // procedures can forward these messages here.
            delete element;
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_MEASURE:
            if (element)
            {
                FrameMsgMeasure& measure = *(FrameMsgMeasure*)wparam;
                measure.result = element->Measure({measure.availableWidth, measure.availableHeight});
            }
            return 0;
        case FRAME_MSG_RENDER_TICK:
            if (element)
                element->Tick(((const FrameMsgRenderTick*)wparam)->step);
            return 0;
        default:
            return AtBaseProc(hdr, wparam, lparam);
    }
}

void AtFloatShow(unsigned view, const AtFloatCreate& record)
{
    // Keeps the child codes within 0x1000000 to 0x1FFFFFF.
    if (record.agent >= AT_FLOAT_CHILD_BASE)
        return; // no child code for it
    const unsigned frame =
        FrameCreate(view, 0, AT_FLOAT_CHILD_BASE + record.agent, AtFloatProc, (uintptr_t)&record, nullptr);
    if (frame)
        FrameSetDepth(frame, AT_FLOAT_DEPTH);
}

void AtFloatClear(unsigned view, uint32_t agent)
{
    // Several floaters of one agent share a child code, so the lookup repeats until no child
    // answers to it.
    while (const unsigned frame = FrameGetChild(view, AT_FLOAT_CHILD_BASE + agent))
        FrameDestroy(frame);
}
