// The score summary line of the HUD.
#include "Vy/Ui/Score/Score.h"
#include "Vy/Ui/Score/ScoreLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Ui/UiCtlInstance.h"

#include <algorithm>
#include <string>

namespace
{

// Shows a score record in one of two forms: two coloured scores side by side, or one white line of
// text. Show picks the form from the record's colours and creates or drops the text children to
// match, while measuring and layout look the children up afresh and count an absent one as zero
// high. A set message runs Show, then PulseIfChanged, then Keep. That order matters, because the
// pulse is placed over the text child that Show has made and is decided against the texts kept
// from the record before.
enum : uint32_t
{
    TEXT_STYLES = 0x100,
    PULSE_STYLES = 0x20,
    SCORE_TEXT_STYLE = 10,
    LINE_TEXT_STYLE = 8,
    LINE_COLOR = 0xFFFFFFFF,
    COLOR_IDS = 8, // team colours 1 to 7
};
constexpr float PULSE_MIN = 24;

// A text of the record as a control takes it; null for an absent or broken one.
const uint16_t* IScoreText(const char16_t* text)
{
    // An empty string counts as absent and is passed over silently; a text that fails
    // TextValidateCoded is logged as well.
    if (!text || !*text)
        return nullptr;
    if (!TextValidateCoded((const uint16_t*)text))
    {
        LogMsg(LOG_ERROR, "Score summary: a text that is not a coded text; not shown");
        return nullptr;
    }
    return (const uint16_t*)text;
}

uint32_t IScoreColor(uintptr_t colorId)
{
    // Id 0 and ids from 8 up keep white: 3 is looked up in the colour table, 8 is not.
    uint32_t argb = LINE_COLOR;
    if (colorId && colorId < COLOR_IDS)
        ConstColorGetArgbSecondary(&argb, (unsigned)colorId);
    return argb;
}

class CScoreSummary : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        // Without create data a default record is shown. PulseIfChanged is not called here, so the
        // opening texts do not pulse.
        const ScoreSummaryRecord record = createParam ? *(const ScoreSummaryRecord*)createParam : ScoreSummaryRecord{};
        Keep(record);
        Show(record);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId != SCORE_SUMMARY_MSG_SET)
            return false;
        // A null record changes nothing, yet the message still counts as handled.
        if (wparam)
        {
            const ScoreSummaryRecord& record = *(const ScoreSummaryRecord*)wparam;
            Show(record);
            if (record.colorA || record.colorB)
            {
                // Pulses belong to the two-score form, and each side is judged by its own text.
                PulseIfChanged(0, record.textA, m_textA);
                PulseIfChanged(1, record.textB, m_textB);
            }
            // Must come last: PulseIfChanged compares with the texts this call overwrites.
            Keep(record);
        }
        *result = 0;
        return true;
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // The scores share a row, so the taller one counts, measured at the half width layout
        // gives them. Scores 20 and 16 high with no line child give 20.
        msg->result = {msg->availableWidth, std::max(Height(SCORE_SUMMARY_CHILD_TEXT_A, msg->availableWidth / 2),
                                                     Height(SCORE_SUMMARY_CHILD_TEXT_B, msg->availableWidth / 2)) +
                                                Height(SCORE_SUMMARY_CHILD_LINE, msg->availableWidth)};
    }

    // The single line along the bottom; the two scores above it, each half the width.
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        // In the two-score form there is no line child, so this is 0 and the scores start at the
        // bottom edge.
        const float line = Height(SCORE_SUMMARY_CHILD_LINE, l.clientWidth);
        if (const unsigned single = FrameGetChild(m_frameId, SCORE_SUMMARY_CHILD_LINE))
            FrameSetRect(single, {0, 0}, {l.clientWidth, line});
        const float half = l.clientWidth / 2;
        const float h = std::max(Height(SCORE_SUMMARY_CHILD_TEXT_A, half), Height(SCORE_SUMMARY_CHILD_TEXT_B, half));
        if (const unsigned a = FrameGetChild(m_frameId, SCORE_SUMMARY_CHILD_TEXT_A))
            FrameSetRect(a, {0, line}, {half, h});
        if (const unsigned b = FrameGetChild(m_frameId, SCORE_SUMMARY_CHILD_TEXT_B))
            FrameSetRect(b, {half, line}, {half, h});
    }

private:
    float Height(uint32_t code, float width) const
    {
        const unsigned child = FrameGetChild(m_frameId, code);
        return child ? FrameMeasure(child, {width, 0}).y : 0;
    }

    // Returns the child with this code, creating it on first use. An existing child is reused, so
    // the style is applied just once.
    unsigned Text(uint32_t code, int32_t style)
    {
        unsigned text = FrameGetChild(m_frameId, code);
        if (!text)
        {
            text = FrameCreate(m_frameId, TEXT_STYLES, code, CtlTextProc, 0, nullptr);
            FrameSetTextStyle(text, style);
            FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
        }
        return text;
    }

    void Drop(uint32_t code)
    {
        if (const unsigned child = FrameGetChild(m_frameId, code))
            FrameDestroy(child);
    }

    void Show(const ScoreSummaryRecord& record)
    {
        // One nonzero colour is enough to choose the two-score form.
        if (record.colorA || record.colorB)
        {
            Drop(SCORE_SUMMARY_CHILD_LINE);
            const unsigned a = Text(SCORE_SUMMARY_CHILD_TEXT_A, SCORE_TEXT_STYLE);
            const unsigned b = Text(SCORE_SUMMARY_CHILD_TEXT_B, SCORE_TEXT_STYLE);
            // A missing or broken text sends nothing, so the child keeps what it shows; a colour
            // of 0 likewise leaves the child's colour alone.
            if (const uint16_t* text = IScoreText(record.textA))
                CtlTextSetCodedText(a, text);
            if (const uint16_t* text = IScoreText(record.textB))
                CtlTextSetCodedText(b, text);
            if (record.colorA)
                FrameSendMsg(a, CTLTEXT_MSG_SET_COLOR, IScoreColor(record.colorA), 0);
            if (record.colorB)
                FrameSendMsg(b, CTLTEXT_MSG_SET_COLOR, IScoreColor(record.colorB), 0);
        }
        else
        {
            Drop(SCORE_SUMMARY_CHILD_TEXT_A);
            Drop(SCORE_SUMMARY_CHILD_TEXT_B);
            const unsigned line = Text(SCORE_SUMMARY_CHILD_LINE, LINE_TEXT_STYLE);
            FrameSendMsg(line, CTLTEXT_MSG_SET_COLOR, LINE_COLOR, 0);
            const uint16_t* text = IScoreText(record.textA);
            // Unlike the scores, the line is set even without a usable text, so text 1 replaces
            // whatever stood there.
            CtlTextSetCodedText(line, text ? text : TextEncodeString(1));
        }
        // New texts can change this frame's height, so the parent has to lay out again too.
        FrameRequestLayout(m_frameId);
        FrameRequestParentLayout(m_frameId);
    }

    void PulseIfChanged(unsigned side, const char16_t* text, const std::u16string& before)
    {
        // No pulse when the new text is unusable, when nothing was kept before, or when the two
        // are equal.
        if (!IScoreText(text) || before.empty() || StrCmp(text, before.c_str()) == 0)
            return;
        const uint32_t code = side ? SCORE_SUMMARY_CHILD_PULSE_B : SCORE_SUMMARY_CHILD_PULSE_A;
        // Removes a pulse left from an earlier change, which frees the child code for the new one.
        Drop(code);
        const unsigned changed = FrameGetChild(m_frameId, side ? SCORE_SUMMARY_CHILD_TEXT_B : SCORE_SUMMARY_CHILD_TEXT_A);
        if (!ScorePulseProc() || !changed)
            return;
        // Twice the text height, counting at least 24: a text 18 high gives 48, one 30 high gives
        // 60. The pulse procedure gets the address of this local, so it must read it during
        // creation.
        const float size = 2 * std::max(PULSE_MIN, FrameMeasureUnbounded(changed).y);
        const unsigned pulse = FrameCreate(m_frameId, PULSE_STYLES, code, ScorePulseProc(), (uintptr_t)&size, nullptr);
        if (!pulse)
            return;
        // The pulse goes to the middle of the text, relative to this frame's corner. A text from x
        // 100 to 180 in a frame starting at 40 has its centre at 140, so the pulse stands at 100.
        const Rect r = FrameGetOuterRect(changed), self = FrameGetOuterRect(m_frameId);
        FrameSetRect(pulse, {(r.x0 + r.x1) / 2 - self.x0, (r.y0 + r.y1) / 2 - self.y0}, {1, 1});
    }

    void Keep(const ScoreSummaryRecord& record)
    {
        // A broken text is kept as empty, so the next good text on that side does not pulse.
        m_textA = IScoreText(record.textA) ? record.textA : u"";
        m_textB = IScoreText(record.textB) ? record.textB : u"";
    }

    std::u16string m_textA, m_textB;
};

} // namespace

uintptr_t ScoreSummaryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CScoreSummary>(hdr, wparam, lparam);
}
