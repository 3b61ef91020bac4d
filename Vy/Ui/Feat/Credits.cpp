// The credits list of a category and its entries.
#include "Vy/Ui/Feat/Feat.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Ui/UiCtlInstance.h"

#include <algorithm>
#include <type_traits>

namespace
{

// Fills a list with one entry frame per table row of a category; each entry then builds itself
// from its row. Heading and title are set at creation, while the names are requested by Decode and
// come back through OnFrameTextReady, which creates, reuses or destroys one text frame per line
// and asks for a new layout. The child codes are the only record of the lines, so lines must fill
// their range from its start without gaps: measuring, layout and trimming all stop at the first
// missing code.
enum : uint32_t
{
    CREDITS_TEXT_STYLES = 0x300,
    CREDITS_HEADING_STYLE = 9,
    CREDITS_TITLE_STYLE = 8,
    CREDITS_NAMES_STYLE = 0,
    CREDITS_LIST_CLEAR = 84,
};

// The margins are template arguments because a frame procedure is a plain function with no room
// for extra data; each set of margins is a procedure of its own. Messages other than the insets
// query go to the normal text control.
template <int X0, int Y0, int X1, int Y1>
uintptr_t IMarginTextProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_GET_INSETS)
    {
        *(Rect*)lparam = {X0, Y0, X1, Y1};
        return 0;
    }
    return CtlTextProc(hdr, wparam, lparam);
}

class CCreditsEntry : public UiCtlInstance
{
public:
    // The parameter points to the table row. A text id of CREDITS_NONE creates no child, and the
    // measuring and layout code copes with its absence.
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const ConstFeatRow& row = *(const ConstFeatRow*)createParam;
        if (row.heading != CREDITS_NONE)
            Text(CREDITS_CHILD_HEADING, CREDITS_HEADING_STYLE, IMarginTextProc<0, 16, 0, 64>,
                 [&](unsigned t) { CtlTextSetCodedText(t, TextEncodeString(row.heading)); });
        if (row.title != CREDITS_NONE)
            Text(CREDITS_CHILD_TITLE, CREDITS_TITLE_STYLE, IMarginTextProc<0, 8, 0, 32>,
                 [&](unsigned t) { CtlTextSetCodedText(t, TextEncodeString(row.title)); });
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        // Both ids are kept because a scale change decodes them again, and they must be set before
        // Decode reads them.
        m_single = row.names1;
        m_double = row.names2;
        Decode();
        FrameRegisterMsg(m_frameId, FRAME_MSG_SCALE_OPTION);
    }

    // The existing lines stay up until the new text arrives; OnFrameTextReady then reuses their
    // frames.
    void OnFrameScale(uintptr_t) override { Decode(); }

    // The key is the one Decode passed, the first child code of a range, and so tells which list
    // of names the text belongs to.
    void OnFrameTextReady(const FrameMsgTextDecoded& m) override
    {
        uint32_t first = 0, end = 0;
        switch (m.key)
        {
            case CREDITS_CHILD_SINGLE:
                // The end is one short of CREDITS_CHILD_DOUBLE, the same bound ForEachStacked
                // uses, so no line gets a code that layout would not visit.
                first = CREDITS_CHILD_SINGLE, end = CREDITS_CHILD_DOUBLE - 1;
                break;
            case CREDITS_CHILD_DOUBLE:
                first = CREDITS_CHILD_DOUBLE, end = CREDITS_CHILD_DOUBLE_END;
                break;
            default:
                LogMsg(LOG_ERROR, "Credits: a decoded text of key %u", m.key);
                return;
        }
        // A null text counts as empty. The split still returns one empty piece, so one blank line
        // results.
        const std::vector<std::u16string> lines = CreditsSplitLines(m.text ? m.text : u"");
        size_t skip = 0;
        // With no single-column list, a two-column text that starts with ";" is shown in a single
        // column instead: ";A;B" splits into "", "A" and "B", the empty piece is skipped, and A
        // and B get codes 2 and 3.
        if (first == CREDITS_CHILD_DOUBLE && m_single == CREDITS_NONE && !lines.empty() && lines[0].empty())
        {
            first = CREDITS_CHILD_SINGLE, end = CREDITS_CHILD_DOUBLE - 1;
            skip = 1;
        }
        uint32_t code = first;
        for (size_t i = skip; i < lines.size() && code < end; ++i, ++code)
        {
            // A frame left from an earlier decode is reused, so only additional lines create
            // frames.
            unsigned child = FrameGetChild(m_frameId, code);
            if (!child)
                child = Text(code, CREDITS_NAMES_STYLE, IMarginTextProc<4, 4, 4, 4>, nullptr);
            CtlTextSetText(child, lines[i].c_str());
        }
        // Removes the lines an earlier, longer text left behind. Stopping at the first gap
        // matters, as the two-column range spans 0x10000000 codes.
        for (; code < end; ++code)
        {
            const unsigned child = FrameGetChild(m_frameId, code);
            if (!child)
                break;
            FrameDestroy(child);
        }
        FrameRequestLayout(m_frameId);
        // The number of lines may have changed the entry's height, which the parent has to take
        // into account.
        FrameRequestParentLayout(m_frameId);
    }

    // The columns share the width equally, so the wider one counts twice: a stack 200 wide with
    // columns of 120 and 90 needs 240. Only the taller column adds to the height.
    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const Metrics m = Measure(msg->availableWidth);
        msg->result = {std::max(m.stackWidth, 2 * std::max(m.leftWidth, m.rightWidth)),
                       m.stackHeight + std::max(m.leftHeight, m.rightHeight)};
    }

    // Heading, title and single-column lines from the top at full width; then the two columns
    // meeting in the middle (frame coordinates grow upwards).
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        float top = l.clientHeight;
        ForEachStacked([&](unsigned child) {
            const float h = FrameMeasure(child, {l.clientWidth, 0}).y;
            top -= h;
            FrameSetRect(child, {0, top}, {l.clientWidth, h});
        });
        const float half = l.clientWidth / 2;
        // Each column descends on its own from the end of the stack, so a tall line on one side
        // does not push down the other.
        float left = top, right = top;
        for (uint32_t code = CREDITS_CHILD_DOUBLE; code < CREDITS_CHILD_DOUBLE_END; ++code)
        {
            const unsigned child = FrameGetChild(m_frameId, code);
            // Trimming destroys lines from some code up to the last, so nothing after a dying
            // frame needs a place.
            if (!child || FrameIsDestroying(child))
                break;
            const Vec2 size = FrameMeasure(child, {half, 0});
            const float w = std::min(size.x, half);
            if (code % 2)
            {
                left -= size.y;
                FrameSetRect(child, {half - w, left}, {w, size.y});
            }
            else
            {
                right -= size.y;
                FrameSetRect(child, {half, right}, {w, size.y});
            }
        }
    }

private:
    struct Metrics
    {
        float stackWidth = 0, stackHeight = 0, leftWidth = 0, leftHeight = 0, rightWidth = 0, rightHeight = 0;
    };

    // Visits children in their order from top to bottom. Heading and title may each be missing
    // without ending the walk; among the lines the first missing or dying one ends it.
    template <typename Fn> void ForEachStacked(Fn fn) const
    {
        for (const uint32_t code : {(uint32_t)CREDITS_CHILD_HEADING, (uint32_t)CREDITS_CHILD_TITLE})
            if (const unsigned child = FrameGetChild(m_frameId, code))
                fn(child);
        for (uint32_t code = CREDITS_CHILD_SINGLE; code < CREDITS_CHILD_DOUBLE - 1; ++code)
        {
            const unsigned child = FrameGetChild(m_frameId, code);
            if (!child || FrameIsDestroying(child))
                break;
            fn(child);
        }
    }

    // Uses the full width for the stack and half of it for the columns, as OnFrameLayout does, so
    // the heights of wrapped lines agree.
    Metrics Measure(float width) const
    {
        Metrics m;
        ForEachStacked([&](unsigned child) {
            const Vec2 size = FrameMeasure(child, {width, 0});
            m.stackWidth = std::max(m.stackWidth, size.x);
            m.stackHeight += size.y;
        });
        for (uint32_t code = CREDITS_CHILD_DOUBLE; code < CREDITS_CHILD_DOUBLE_END; ++code)
        {
            const unsigned child = FrameGetChild(m_frameId, code);
            if (!child || FrameIsDestroying(child))
                break;
            const Vec2 size = FrameMeasure(child, {width / 2, 0});
            float& w = code % 2 ? m.leftWidth : m.rightWidth;
            float& h = code % 2 ? m.leftHeight : m.rightHeight;
            w = std::max(w, size.x);
            h += size.y;
        }
        return m;
    }

    // Passing nullptr as the fill leaves the text to the caller; the compile-time test is needed
    // because a nullptr cannot be called. The global FrameProc type is spelled with :: because the
    // base class has a member of that name.
    template <typename Fill> unsigned Text(uint32_t code, int32_t style, ::FrameProc proc, Fill fill)
    {
        const unsigned text = FrameCreate(m_frameId, CREDITS_TEXT_STYLES, code, proc, 0, nullptr);
        FrameSetTextStyle(text, style);
        FrameSendMsg(text, CTLTEXT_MSG_SET_EFFECTS, 64, 0);
        FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
        if constexpr (!std::is_same_v<Fill, std::nullptr_t>)
            fill(text);
        return text;
    }

    // The last argument is the key that OnFrameTextReady switches on.
    void Decode()
    {
        if (m_single != CREDITS_NONE)
            FrameDecodeCodedText(m_frameId, TextEncodeString(m_single), CREDITS_CHILD_SINGLE);
        if (m_double != CREDITS_NONE)
            FrameDecodeCodedText(m_frameId, TextEncodeString(m_double), CREDITS_CHILD_DOUBLE);
    }

    uint32_t m_single = CREDITS_NONE;
    uint32_t m_double = CREDITS_NONE;
};

} // namespace

// Empty pieces are kept: "A;;B" gives three lines and "A;" gives two, the last one empty. The
// result has at least one element.
std::vector<std::u16string> CreditsSplitLines(const std::u16string& text)
{
    std::vector<std::u16string> lines;
    size_t start = 0;
    for (;;)
    {
        const size_t end = text.find(u';', start);
        lines.push_back(text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

void CreditsFillCategory(unsigned listFrameId, unsigned category)
{
    FrameSendMsg(listFrameId, CREDITS_LIST_CLEAR, 0, 0);
    // The search moves the cursor on with each row found, and its value after the search serves as
    // the item's code in the list.
    unsigned cursor = 0;
    while (const ConstFeatRow* row = ConstFeatFindNext(category, &cursor))
        CtlFrameListCreateItem(listFrameId, 0, cursor, CreditsEntryProc, (uintptr_t)row);
}

uintptr_t CreditsEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CCreditsEntry>(hdr, wparam, lparam);
}
