// The animation monitor and its rows.
#include "Vy/Ui/GameWindows/GmAnim.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>

namespace
{

// Shows reported animations as a table: four headings, a separator line and a scrolling list with
// a row per agent. The monitor looks a report's agent up in the list, then either creates a row
// with the report as its create parameter or forwards the report to the row already there. The row
// puts the texts into its columns and asks its parent for a new layout. Headings and rows take
// their left edges from the same table, which keeps them lined up. When an agent goes, its row is
// removed, and the window stays shown only if a row is left.
constexpr uint32_t ANIM_HEADER_STYLES = 0x80300, ANIM_SEPARATOR_STYLES = 0x300, ANIM_VIEW_STYLES = 0x20300;
constexpr uint32_t ANIM_ROW_STYLES = 0x300, ANIM_TEXT_STYLES = 0x300;
constexpr uint32_t ANIM_HEADER_COLOR = 0xFF80FFFF, ANIM_TEXT_COLOR = 0xFFFFFFFF, ANIM_SEPARATOR_COLOR = 0xFF80FFFF;
constexpr uint32_t ANIM_TEXT_EFFECTS = 8; // the rows' texts' effects
constexpr uint32_t ANIM_TITLE_TEXT = 8, ANIM_ROW_AGENT_TEXT = 4, ANIM_DIALOG_SKIN = 25;
constexpr uint32_t ANIM_CHILD_SEPARATOR = 4, ANIM_TEXTML_MSG_SET_COLOR = 92;
constexpr uint32_t ANIM_MOUSE_PASS = 0x1;
constexpr float ANIM_SEPARATOR_HEIGHT = 2;
constexpr const char16_t* s_animHeaders[] = {u"Agent", u"Name", u"Sequence", u"Animation"};
// The columns' left edges and widths as shares of the width (the last column takes the rest).
constexpr float s_animColumnX[] = {0, 0.1f, 0.45f, 0.625f};
// Each width stops 0.015 of the total short of the next column's left edge: at a width of 1000,
// column 1 runs from 100 to 435 and column 2 starts at 450.
constexpr float s_animColumnW[] = {0.085f, 0.335f, 0.16f};

float IAnimColumnWidth(unsigned column, float w)
{
    // The column test keeps the index inside the three-entry width table, and the clamp turns a
    // negative width into zero.
    return std::max(column < 3 ? s_animColumnW[column] * w : w - 0.61f * w, 0.0f);
}

uintptr_t IAnimSeparatorProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PAINT && wparam)
    {
        const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
        // The line belongs to layer bit 1. A paint for other layers adds nothing but is still
        // answered here.
        if (content.layers & 1)
            UiAddSolidQuad(hdr.frameId, content.client, ANIM_SEPARATOR_COLOR, 0);
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_MEASURE)
    {
        ((FrameMsgMeasure*)wparam)->result = {((FrameMsgMeasure*)wparam)->availableWidth, ANIM_SEPARATOR_HEIGHT};
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The child codes 0 to 3 are the column numbers, so creation, layout, measuring and updates all
// find a text by its column.
class CAnimRow : public CtlInstance<CAnimRow>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        // A row without a report still gets its four texts. They stay empty until a report message
        // fills them.
        if (!createParam)
            LogMsg(LOG_ERROR, "Animation monitor: a row without its report");
        for (uint32_t column = 0; column < 4; ++column)
        {
            // Column 1, the name, is a marked-up text control. It has its own message numbers for
            // colour and effects, hence the paired choices below.
            const unsigned text = FrameCreate(m_frameId, ANIM_TEXT_STYLES, column, column == 1 ? CtlTextMlProc : CtlTextProc, 0, nullptr);
            FrameSendMsg(text, column == 1 ? ANIM_TEXTML_MSG_SET_COLOR : (uint32_t)CTLTEXT_MSG_SET_COLOR, ANIM_TEXT_COLOR, 0);
            FrameSendMsg(text, column == 1 ? (uint32_t)CTLTEXTML_MSG_SET_TEXT_EFFECTS : (uint32_t)CTLTEXT_MSG_SET_EFFECTS,
                         ANIM_TEXT_EFFECTS, 0);
            FrameSetMouseFlags(text, ANIM_MOUSE_PASS, 0);
        }
        FrameSetMouseFlags(m_frameId, ANIM_MOUSE_PASS, 0);
        // Has to follow the loop, because Update looks the four texts up by their codes.
        if (createParam)
            Update(*(const GmAnimReport*)createParam);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == GM_ANIM_MSG_REPORT && wparam)
            Update(*(const GmAnimReport*)wparam);
        else if (hdr.msgId == FRAME_MSG_LAYOUT)
        {
            const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
            for (uint32_t column = 0; column < 4; ++column)
                FrameSetRect(FrameGetChild(m_frameId, column), {s_animColumnX[column] * l.clientWidth, 0},
                             {IAnimColumnWidth(column, l.clientWidth), l.clientHeight});
        }
        return false;
    }

    void OnMeasure(FrameMsgMeasure* m)
    {
        // The row is as high as its tallest text, each measured at the width the layout will give
        // it, so a name that wraps makes the whole row higher.
        float h = 0;
        for (uint32_t column = 0; column < 4; ++column)
            h = std::max(h, FrameMeasure(FrameGetChild(m_frameId, column), {IAnimColumnWidth(column, m->availableWidth), 0}).y);
        // Rows never shrink: a row keeps the tallest height it has had.
        m_tallest = std::max(m_tallest, h);
        m->result = {m->availableWidth, m_tallest};
    }

private:
    void Update(const GmAnimReport& report)
    {
        // The agent's number is formatted through a string with one numeric argument; the other
        // columns are already coded texts.
        CtlTextSetCodedText(FrameGetChild(m_frameId, 0), TextEncodeStringArgs(ANIM_ROW_AGENT_TEXT, TEXT_PARAM_NUMBER_FIRST, report.agent, 0u));
        CtlTextMlSetCodedText(FrameGetChild(m_frameId, 1), report.name);
        CtlTextSetCodedText(FrameGetChild(m_frameId, 2), report.sequence);
        CtlTextSetCodedText(FrameGetChild(m_frameId, 3), report.animation);
        // The request goes to the parent because new texts can change this row's height, which
        // moves the rows around it.
        FrameRequestLayout(FrameGetParent(m_frameId));
    }

    // Starts at zero and only grows while the row lives: after heights of 30 and then 15 the row
    // still measures 30.
    float m_tallest = 0;
};

uintptr_t IAnimRowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CAnimRow::FrameProc(hdr, wparam, lparam);
}

class CAnimMonitor : public CtlInstance<CAnimMonitor>
{
public:
    void OnCreate(uintptr_t)
    {
        // Headings take the codes 0 to 3, ahead of the separator's 4 and the view's 5. Arrange
        // relies on these codes.
        for (uint32_t column = 0; column < 4; ++column)
        {
            const unsigned header = FrameCreate(m_frameId, ANIM_HEADER_STYLES, column, CtlTextProc, 0, nullptr);
            CtlTextSetText(header, s_animHeaders[column]);
            FrameSendMsg(header, CTLTEXT_MSG_SET_COLOR, ANIM_HEADER_COLOR, 0);
        }
        FrameCreate(m_frameId, ANIM_SEPARATOR_STYLES, ANIM_CHILD_SEPARATOR, IAnimSeparatorProc, 0, nullptr);
        // The list is the page inside the scrolling view, not a child of the monitor.
        // GmAnimMonitorList goes through the view to reach it.
        const CtlViewCreate page = {0, CtlFrameListProc, 0};
        const unsigned view = FrameCreate(m_frameId, ANIM_VIEW_STYLES, GM_ANIM_CHILD_VIEW, UiCtlViewFrameProc, (uintptr_t)&page, nullptr);
        FrameSetMouseFlags(view, ANIM_MOUSE_PASS, 0);
        FrameSetTitle(m_frameId, TextEncodeStringArgs(ANIM_TITLE_TEXT, TEXT_PARAM_LITERAL_FIRST, u"Animation Monitor", 0u));
        FrameAddClass(m_frameId, UiCtlDlgFrameProc, ANIM_DIALOG_SKIN);
        FrameRegisterMsg(m_frameId, GM_ANIM_MSG_REPORT);
        FrameRegisterMsg(m_frameId, GM_ANIM_MSG_GONE);
        // Hidden until Report adds the first row.
        FrameShow(m_frameId, false);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_CLOSE:
                // Closing only hides the monitor.
                FrameShow(m_frameId, false);
                // The sender may pass no place for an answer, so the pointer is tested before the
                // write.
                if (lparam)
                    *(uintptr_t*)lparam = 1;
                *result = 0;
                return true;
            case GM_ANIM_MSG_REPORT: Report((const GmAnimReport*)wparam); return false;
            case GM_ANIM_MSG_GONE:
            {
                const unsigned list = GmAnimMonitorList(m_frameId);
                // The agent may never have been reported, so the removal is sent only when the
                // list holds an item with its code.
                if (CtlFrameListGetItemFrameId(list, (uint32_t)wparam))
                    FrameSendMsg(list, 86, wparam, 0);
                // Asks for the first item left: with two rows and one leaving the window shows,
                // and when the last leaves the answer is zero and it hides. This also shows a
                // monitor that was closed while it still had other rows.
                FrameShow(m_frameId, CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, nullptr) != 0);
                return false;
            }
            case FRAME_MSG_LAYOUT: Arrange(*(const FrameMsgLayout*)wparam); return false;
            default: return false;
        }
    }

private:
    void Report(const GmAnimReport* report)
    {
        if (!report)
        {
            LogMsg(LOG_ERROR, "Animation monitor: a report without its record");
            return;
        }
        const unsigned list = GmAnimMonitorList(m_frameId);
        // Agents serve as item codes, so a second report for an agent finds its row instead of
        // adding another.
        unsigned row = CtlFrameListGetItemFrameId(list, report->agent);
        if (!row)
        {
            // The new row fills itself from the create parameter, so no message follows. Only this
            // path shows the window; a report for an existing row leaves a closed monitor hidden.
            row = CtlFrameListCreateItem(list, ANIM_ROW_STYLES, report->agent, IAnimRowProc, (uintptr_t)report);
            FrameShow(m_frameId, true);
            return;
        }
        FrameSendMsg(row, GM_ANIM_MSG_REPORT, (uintptr_t)report, 0);
    }

    void Arrange(const FrameMsgLayout& l)
    {
        // Vertical positions grow upward, so the headings sit at the top edge. With a height of
        // 200 and a line of 16, headings start at 184, the separator at 182, and the view fills 0
        // to 182.
        const float line = FrameGetTextHeight(m_frameId), w = l.clientWidth;
        for (uint32_t column = 0; column < 4; ++column)
        {
            const unsigned header = FrameGetChild(m_frameId, column);
            // A heading gets its natural text width rather than the column's, so a narrow column
            // does not cut it.
            FrameSetRect(header, {s_animColumnX[column] * w, l.clientHeight - line}, {FrameMeasureUnbounded(header).x, line});
        }
        // In a window too low for the heading line and separator, the view's height becomes zero
        // instead of negative.
        const float below = std::max(l.clientHeight - line - ANIM_SEPARATOR_HEIGHT, 0.0f);
        FrameSetRect(FrameGetChild(m_frameId, ANIM_CHILD_SEPARATOR), {0, below}, {w, ANIM_SEPARATOR_HEIGHT});
        FrameSetRect(FrameGetChild(m_frameId, GM_ANIM_CHILD_VIEW), {0, 0}, {w, below});
    }
};

} // namespace

uintptr_t GmAnimMonitorProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CAnimMonitor::FrameProc(hdr, wparam, lparam);
}

unsigned GmAnimMonitorList(unsigned monitor)
{
    return CtlViewGetPageFrame(FrameGetChild(monitor, GM_ANIM_CHILD_VIEW));
}
