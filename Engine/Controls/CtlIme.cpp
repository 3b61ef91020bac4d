// The input-method candidate window (a page of numbered candidates with page buttons and a page
// counter, or a scroll bar) and the reading string window. Their commands go to the OS
// input-method layer.
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlLocal.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextBtn.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"

#include "Base/Os/Ime/OsIme.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <algorithm>

namespace
{

// Stands for no selected candidate in an update and for no highlighted item in the stored state.
constexpr uint32_t IME_NONE = 0xFFFFFFFF;
constexpr uint32_t IME_BUTTON_STYLES = CTLBTN_STYLE_NO_INDICATOR;
constexpr uint32_t IME_ITEM_STYLES =
    CTLTEXTSEL_STYLE_ONE_LINE | FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PASS_LAYOUT;
constexpr uint32_t IME_COUNTER_STYLES = CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_BOTTOM;
constexpr uint32_t IME_BACKGROUND = 0x80000000;
constexpr uint32_t IME_HIGHLIGHT = 0xC8C83232;
constexpr float IME_READING_LINE_GAP = 2;
constexpr float IME_READING_SIDE_GAP = 3;
constexpr uint32_t IME_READING_MIN_LINES = 4;
constexpr uint32_t IME_READING_VERTICAL_FORMAT = FRAME_TEXT_SINGLE_LINE;
constexpr uint32_t IME_READING_HORIZONTAL_FORMAT = FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE;

// What the window keeps between updates. pageStart counts in the whole candidate list, while
// highlighted is a place on the current page, so the two are not comparable.
struct IImeCand
{
    unsigned frame = 0;
    uint32_t pageStart = 0;
    uint32_t highlighted = IME_NONE;
    uint32_t vertical = 0;
};

// Fills in defaults, then sends message 85 to the window itself so that a handler can replace the
// procedures and sizes. Nothing is cached, so each caller asks again. Such a handler could also
// end the window, which is why ICreateChildren and IUpdate test the frame afterwards.
CtlImeCandMetrics ICandMetrics(unsigned frameId)
{
    CtlImeCandMetrics m = {
        CtlBtnProc, CtlBtnProc, CtlTextSelectable, CtlScroll, CtlTextProc, 2, 0, 6, 16, 60, 24};
    FrameSendMsg(frameId, 85, 0, (uintptr_t)&m);
    return m;
}

// Stacked on each candidate item: its number is drawn centred.
uintptr_t ICtlImeNumberProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The incoming record is const, so a copy gets the centring bit and the default handling
    // continues with that copy.
    if (hdr.msgId == 95)
    {
        FrameTextMsg record = *(const FrameTextMsg*)wparam;
        record.values[0] |= FRAME_TEXT_CENTER;
        return FrameDefProc(hdr, (uintptr_t)&record, lparam);
    }
    // This procedure keeps no state of its own, so the two messages end here and do not reach
    // FrameDefProc.
    if (hdr.msgId == FRAME_MSG_CREATE || hdr.msgId == FRAME_MSG_DESTROY)
        return 0;
    return FrameDefProc(hdr, wparam, lparam);
}

// Makes the children once. IUpdate later only shows, hides and fills them, so a page change
// creates no frames.
void ICreateChildren(IImeCand* c)
{
    const unsigned frameId = c->frame;
    const CtlImeCandMetrics m = ICandMetrics(frameId);
    if (!FrameIsValid(frameId))
        return;
    const unsigned next =
        FrameCreate(frameId, IME_BUTTON_STYLES, CTL_IME_CHILD_NEXT, m.nextProc, 0, nullptr);
    // Creation can fail, or the new child can be gone again by the time the call returns, so both
    // are tested before the text is set.
    if (next && FrameIsValid(next))
        CtlBtnSetText(next, u">");
    const unsigned prev =
        FrameCreate(frameId, IME_BUTTON_STYLES, CTL_IME_CHILD_PREV, m.prevProc, 0, nullptr);
    if (prev && FrameIsValid(prev))
        CtlBtnSetText(prev, u"<");
    // A child's code is CHILD_CANDIDATE_FIRST plus its place on the page. IUpdate finds items by
    // that sum, and the notify handler subtracts it again to learn which candidate was picked.
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code)
    {
        const unsigned item =
            FrameCreate(frameId, IME_ITEM_STYLES, code, m.candidateProc, 0, nullptr);
        if (item && FrameIsValid(item))
            FrameAddClass(item, ICtlImeNumberProc, 0);
    }
    FrameCreate(frameId, 0, CTL_IME_CHILD_SCROLL, m.scrollProc, 0, nullptr);
    FrameCreate(frameId, IME_COUNTER_STYLES, CTL_IME_CHILD_COUNTER, m.counterProc, 0, nullptr);
}

// Takes the record by value so that an oversized page can be cut without touching the sender's
// copy. The items are filled first, then the page controls and counter, then the highlight, and
// the state that later notifications need is stored last.
void IUpdate(IImeCand* c, CtlImeCandidates r)
{
    const unsigned frameId = c->frame;
    // Input methods may report more than a page holds: the page is cut to its ten items.
    if (r.pageSize > CTL_IME_PAGE_MAX || r.curPageSize > CTL_IME_PAGE_MAX)
    {
        LogMsg(LOG_ERROR, "Input-method candidate page of %u (%u shown) cut to %u", r.pageSize,
               r.curPageSize, CTL_IME_PAGE_MAX);
        r.pageSize = std::min(r.pageSize, CTL_IME_PAGE_MAX);
        r.curPageSize = std::min(r.curPageSize, CTL_IME_PAGE_MAX);
    }
    const CtlImeCandMetrics m = ICandMetrics(frameId);
    if (!FrameIsValid(frameId))
        return;
    const float numberWidth = r.vertical ? m.numberWidthVertical : m.numberWidthHorizontal;
    // Without a selected candidate the page is for display only: the items cannot be selected and
    // both the buttons and the scroll bar are hidden.
    const bool selectable = r.selected != IME_NONE;
    const char16_t* text = (const char16_t*)r.strings;
    // The strings lie one after another, each ended by a zero. The size is given in bytes, so it
    // is halved to count char16_t units.
    const char16_t* end = text ? text + r.stringBytes / 2 : nullptr;
    for (uint32_t i = 0; i < CTL_IME_PAGE_MAX; ++i)
    {
        const unsigned item = FrameGetChild(frameId, CHILD_CANDIDATE_FIRST + i);
        if (!item)
            continue;
        // pageSize decides how many items are visible and curPageSize how many are enabled. A last
        // page with a page size of 9 and 3 candidates shows nine items, of which six are disabled
        // and blank.
        const bool shown = i < r.pageSize;
        FrameShow(item, shown);
        if (!shown)
            continue;
        const bool enabled = i < r.curPageSize;
        FrameEnable(item, enabled);
        FrameSendMsg(item, 91, selectable ? 1 : 0, 0);
        // Only the last digit is shown: with firstNumber 1 the tenth item is numbered 0.
        CtlTextSelectableSetNumber(item, (int32_t)((r.firstNumber + i) % 10), numberWidth);
        if (enabled && text && text < end)
        {
            unsigned n = 0;
            // The scan stops at the end of the buffer even if the last string has no closing zero.
            // The copy below adds one, because the item is handed a plain pointer without a
            // length.
            while (text + n < end && text[n])
                ++n;
            TArray<char16_t> one{32};
            one.Append(text, n);
            one.Add(0);
            FrameSendMsg(item, 93, (uintptr_t)one.Ptr(), 0);
            text += n + 1;
        }
        else
            FrameSendMsg(item, 93, (uintptr_t)u"", 0);
        // The messages to the items can run handlers that end this window, and its children and
        // state go with it.
        if (!FrameIsValid(frameId))
            return;
    }
    const unsigned next = FrameGetChild(frameId, CTL_IME_CHILD_NEXT);
    const unsigned prev = FrameGetChild(frameId, CTL_IME_CHILD_PREV);
    const unsigned bar = FrameGetChild(frameId, CTL_IME_CHILD_SCROLL);
    const unsigned counter = FrameGetChild(frameId, CTL_IME_CHILD_COUNTER);
    // The two are exclusive: buttons page a horizontal list and the scroll bar a vertical one.
    const bool buttons = selectable && !r.vertical;
    const bool scroll = selectable && r.vertical;
    for (unsigned button : {next, prev})
        if (button)
            FrameShow(button, buttons);
    if (buttons)
    {
        // Added in 64 bits so that a large pageStart cannot wrap. With 20 candidates in pages of
        // 9, the page at 9 gives 18 < 20 and leaves the button on; the page at 18 with 2 shown
        // gives 20 and turns it off.
        if (next)
            FrameEnable(next, (uint64_t)r.pageStart + r.curPageSize < r.total);
        if (prev)
            FrameEnable(prev, r.pageStart != 0);
    }
    if (bar)
    {
        FrameShow(bar, scroll);
        if (scroll)
        {
            // Positions run from 0 to total - 1. The test for zero keeps the unsigned subtraction
            // from wrapping when the list is empty. The position is sent last, after the range and
            // the page size.
            const CtlScrollRange range = {0, (int32_t)(r.total ? r.total - 1 : 0)};
            CtlSendMsg93(bar, (uintptr_t)&range);
            CtlSendMsg91(bar, r.pageSize);
            CtlSendMsg92(bar, r.pageStart);
        }
    }
    if (counter)
    {
        FrameShow(counter, !r.vertical);
        char16_t label[32];
        // With a selection the counter shows the candidate: selected 11 of 20 gives 12/20. Without
        // one it shows the page, rounding the number of pages up: pageStart 9, pageSize 9 and
        // total 20 give 2/3. A page size of zero is caught in between because the last form
        // divides by it.
        if (selectable)
            StrPrintf(label, 32, u"%u/%u", r.selected + 1, r.total);
        else if (!r.pageSize)
            StrCopy(label, u"0/0", 32);
        else
            StrPrintf(label, 32, u"%u/%u", r.pageStart / r.pageSize + 1,
                      (uint32_t)(((uint64_t)r.total + r.pageSize - 1) / r.pageSize));
        CtlTextSetText(counter, label);
    }
    if (!FrameIsValid(frameId))
        return;
    // The highlight follows the selected candidate while it is on this page.
    uint32_t highlight = IME_NONE;
    // The first comparison has to come before the subtraction, which is unsigned and would wrap
    // for a candidate ahead of this page.
    if (selectable && r.selected >= r.pageStart && r.selected - r.pageStart < r.pageSize)
        highlight = r.selected - r.pageStart;
    // Items are touched only when the highlighted place changes. The old item is deselected before
    // the new one is selected, and each message is sent only if the item is not already in that
    // state.
    if (highlight != c->highlighted)
    {
        if (c->highlighted != IME_NONE)
            if (const unsigned old = FrameGetChild(frameId, CHILD_CANDIDATE_FIRST + c->highlighted))
                if (CtlTextSelectableIsSelected(old))
                    FrameSendMsg(old, 84, 0, 0);
        c->highlighted = highlight;
        if (highlight != IME_NONE)
            if (const unsigned item = FrameGetChild(frameId, CHILD_CANDIDATE_FIRST + highlight))
                if (!CtlTextSelectableIsSelected(item) && CtlTextSelectableIsSelectable(item))
                    FrameSendMsg(item, 85, 0, 0);
    }
    // Destroying the window frees c, so the frame is tested before the state is written.
    if (!FrameIsValid(frameId))
        return;
    if (r.vertical != c->vertical)
        FrameRequestLayout(frameId);
    // Scroll steps and clicked candidates are worked out from this value until the next update
    // arrives.
    c->pageStart = r.pageStart;
    c->vertical = r.vertical;
    FrameRequestLayout(frameId);
}

// Turns a scroll notification into a new first candidate. The bar is given the position and asked
// for it again, and the answer goes to the input method. pageStart is not changed here; it follows
// with the next update.
void IScrollNotify(IImeCand* c, const FrameNotifyMsg& n)
{
    const unsigned bar = n.childId;
    // 64-bit sums keep the steps below from overflowing near the ends of the 32-bit range.
    const int64_t start = c->pageStart;
    const int64_t page = (int32_t)CtlGetMsg86(bar);
    int64_t pos;
    switch (n.notifyId)
    {
        case 7:
            pos = start + 1;
            break;
        case 8:
            pos = start - 1;
            break;
        case 9:
            // A page step keeps one candidate in view: from start 10 with a page of 9 it goes
            // forward to 18 or back to 2.
            pos = start + page - 1;
            break;
        case 10:
            pos = start - page + 1;
            break;
        case 11:
            // This notification carries the position itself, so it does not depend on pageStart.
            pos = (int32_t)n.wparam;
            break;
        default:
            return;
    }
    CtlSendMsg92(bar, (uintptr_t)(intptr_t)std::clamp<int64_t>(pos, INT32_MIN, INT32_MAX));
    const int32_t clamped = (int32_t)CtlGetMsg87(bar);
    // A negative position would turn into a huge index in the unsigned cast, so it is raised to 0
    // first.
    OsImeSelectCandidatePage(0, (uint32_t)std::max(clamped, 0));
}

// FrameGetChild gives 0 for a child that does not exist, and such a child counts as hidden.
bool IShown(unsigned frameId)
{
    return frameId && FrameIsShown(frameId);
}

// The counter, buttons and scroll bar are placed from the right edge inward, and the items share
// what remains on the left. The right-hand pieces must therefore come first, because the rows of a
// vertical list are as wide as the space they leave.
void ICandLayout(const IImeCand& c, float width, float height)
{
    const unsigned frameId = c.frame;
    const CtlImeCandMetrics m = ICandMetrics(frameId);
    float right = width;
    struct Piece
    {
        uint32_t code;
        float gap;
    } pieces[] = {{CTL_IME_CHILD_COUNTER, m.gapCounter},
                  {CTL_IME_CHILD_NEXT, 0},
                  {CTL_IME_CHILD_PREV, m.gapPrev},
                  {CTL_IME_CHILD_SCROLL, m.gapScroll}};
    for (const Piece& p : pieces)
    {
        const unsigned child = FrameGetChild(frameId, p.code);
        if (!IShown(child))
            continue;
        // The gap lies to the right of the piece. In a window 300 wide, a counter 40 wide with a
        // gap of 6 starts at 254. Hidden pieces take neither width nor gap.
        right -= p.gap;
        const float w = FrameMeasure(child, {0, height}).x;
        right -= w;
        FrameSetRect(child, {right, 0}, {w, height});
    }
    float x = 0, y = height;
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code)
    {
        const unsigned item = FrameGetChild(frameId, code);
        if (!IShown(item))
            continue;
        if (c.vertical)
        {
            // y grows upward, so the rows start at the full height and move down. In a window 100
            // high, rows of 20 are placed at 80, then 60, and so on.
            const float h = FrameMeasure(item, {right, 0}).y;
            FrameSetRect(item, {0, y - h}, {right, h});
            y -= h;
        }
        else
        {
            const float w = FrameMeasure(item, {0, height}).x;
            FrameSetRect(item, {x, 0}, {w, height});
            x += w;
        }
    }
}

// Adds up the same pieces and gaps that ICandLayout places. The two must be changed together, or
// the items and the right-hand pieces would no longer fit the measured width.
Vec2 ICandMeasure(const IImeCand& c)
{
    const unsigned frameId = c.frame;
    const CtlImeCandMetrics m = ICandMetrics(frameId);
    float w = 0, h = 0;
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code)
    {
        const unsigned item = FrameGetChild(frameId, code);
        if (!IShown(item))
            continue;
        const Vec2 size = FrameMeasureUnbounded(item);
        if (c.vertical)
        {
            w = std::max(w, size.x);
            h += size.y;
        }
        else
        {
            w += size.x;
            h = std::max(h, size.y);
        }
    }
    // The minimum applies to the rows alone; the scroll bar and its gap are added on top of it.
    if (c.vertical)
        w = std::max(w, m.minWidthVertical);
    struct Piece
    {
        uint32_t code;
        float gap;
    } pieces[] = {{CTL_IME_CHILD_COUNTER, m.gapCounter},
                  {CTL_IME_CHILD_NEXT, 0},
                  {CTL_IME_CHILD_PREV, m.gapPrev},
                  {CTL_IME_CHILD_SCROLL, m.gapScroll}};
    for (const Piece& p : pieces)
    {
        const unsigned child = FrameGetChild(frameId, p.code);
        if (!IShown(child))
            continue;
        const Vec2 size = FrameMeasureUnbounded(child);
        w += p.gap + size.x;
        h = std::max(h, size.y);
    }
    return {w, h};
}

// ---- Reading window ---------------------------------------------------------------------------

struct IImeReading
{
    unsigned frame = 0;
    uint32_t unused = 0;
    // Zero stacks the strings as lines from the top; any other value puts them side by side.
    uint32_t horizontal = 0;
    uint32_t count = 0;
    uint32_t highlighted = IME_NONE;
    // After an update each string holds its closing zero, so its length is Count() - 1. Before the
    // first update the arrays are empty, but count is 0 and they are not read.
    TArray<char16_t> strings[CTL_IME_READING_MAX];
};

// Copies the strings out of the sender's packed buffer, so that buffer is needed only during the
// message.
void IReadingUpdate(IImeReading* r, const CtlImeReadingRecord& record)
{
    r->horizontal = record.horizontal;
    r->count = std::min(record.count, CTL_IME_READING_MAX);
    r->highlighted = record.highlighted;
    r->unused = record.unused;
    const char16_t* s = record.strings;
    for (uint32_t i = 0; i < CTL_IME_READING_MAX; ++i)
    {
        r->strings[i].SetCount(0);
        // Slots past the count, or all of them when the record has no strings, are left with just
        // the closing zero. A count without strings therefore still gives that many blank lines.
        if (i < r->count && s)
        {
            const unsigned n = StrLen(s);
            r->strings[i].Append(s, n);
            s += n + 1;
        }
        r->strings[i].Add(0);
    }
    FrameClearContent(r->frame);
    FrameRequestParentLayout(r->frame);
}

// The closing zero is left out of the length, and the box is made so large that it does not limit
// the measured size.
Vec2 IStringSize(const IImeReading& r, uint32_t i, uint32_t format)
{
    return FrameMeasureText(r.frame, r.strings[i].Ptr(), r.strings[i].Count() - 1,
                            {0, 0, 1e6f, 1e6f}, format, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
}

// Places the strings with the same line heights and gaps that IReadingMeasure adds up. Text and
// highlight are sent to the window as messages and drawn by CtlImeReading, so handlers run in the
// middle of the loops.
void IReadingDraw(const IImeReading& r, const FrameMsgContent& content)
{
    if (!(content.layers & (1u << FRAME_CONTENT_TEXT_LAYER)))
        return;
    const unsigned frameId = r.frame;
    const float line = FrameGetTextHeight(frameId);
    if (!r.horizontal)
    {
        float top = content.client.y1;
        for (uint32_t i = 0; i < r.count; ++i)
        {
            // An empty string still takes a full text line. IReadingMeasure applies the same
            // minimum.
            const float h = std::max(IStringSize(r, i, IME_READING_VERTICAL_FORMAT).y, line);
            const Rect rect = {content.client.x0, top - h, content.client.x1, top};
            // Element 1 comes back to CtlImeReading, which paints it in the highlight colour on
            // layer 4. That layer may be absent from a paint that asks only for text, so it is
            // tested on its own. Strings placed side by side get no highlight.
            if (i == r.highlighted && (content.layers & (1u << 4)))
                FrameSendElementMsg(frameId, 1, 0, rect, 4, 0);
            FrameSendTextMsg(frameId, 85, r.strings[i].Ptr(), r.strings[i].Count() - 1, rect,
                             IME_READING_VERTICAL_FORMAT, 0, 0, 0, 0);
            // r belongs to the window and is freed with it, so the loop must stop as soon as the
            // frame is gone.
            if (!FrameIsValid(frameId))
                return;
            top -= h + IME_READING_LINE_GAP;
        }
        return;
    }
    float x = content.client.x0;
    for (uint32_t i = 0; i < r.count; ++i)
    {
        const float w = IStringSize(r, i, IME_READING_HORIZONTAL_FORMAT).x;
        FrameSendTextMsg(frameId, 85, r.strings[i].Ptr(), r.strings[i].Count() - 1,
                         {x, content.client.y0, x + w, content.client.y1},
                         IME_READING_HORIZONTAL_FORMAT, 0, 0, 0, 0);
        if (!FrameIsValid(frameId))
            return;
        x += w + IME_READING_SIDE_GAP;
    }
}

// The stacked form reserves room for at least four lines. Two strings of height 20 with a line
// height of 20 give 40, plus 40 for the two missing lines, plus three gaps of 2, which makes 86.
Vec2 IReadingMeasure(const IImeReading& r)
{
    const float line = FrameGetTextHeight(r.frame);
    if (!r.horizontal)
    {
        // Starting from the line height keeps the window at least as wide as one line is tall,
        // even with no strings.
        float widest = line, height = 0;
        for (uint32_t i = 0; i < r.count; ++i)
        {
            const Vec2 size = IStringSize(r, i, IME_READING_VERTICAL_FORMAT);
            widest = std::max(widest, size.x);
            height += std::max(size.y, line);
        }
        const uint32_t lines = std::max(r.count, IME_READING_MIN_LINES);
        height += line * (float)(lines - r.count);
        height += IME_READING_LINE_GAP * (float)(lines - 1);
        return {widest, height};
    }
    float width = 0, tallest = line;
    for (uint32_t i = 0; i < r.count; ++i)
    {
        const Vec2 size = IStringSize(r, i, IME_READING_HORIZONTAL_FORMAT);
        width += size.x;
        tallest = std::max(tallest, size.y);
    }
    // With no strings the unsigned count - 1 would wrap to a huge number of gaps.
    if (r.count)
        width += IME_READING_SIDE_GAP * (float)(r.count - 1);
    return {width, tallest};
}

} // namespace

// Message 84 brings in a new page and IUpdate spreads it over the children. What the user does
// comes back through FRAME_MSG_NOTIFY and goes to the input-method layer, which is expected to
// answer with another update, so a click does not change the page here.
uintptr_t CtlImeCand(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    IImeCand* c = CtlProps<IImeCand>(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefProc;
            return 0;
        case FRAME_MSG_CREATE:
            c = new IImeCand;
            c->frame = hdr.frameId;
            *hdr.param = (uintptr_t)c;
            return 0;
        // The children are created here and not in FRAME_MSG_CREATE, once the state is already in
        // the param slot. If a handler ends the window meanwhile, the message must not go on to
        // FrameDefProc.
        case FRAME_MSG_CREATED:
            if (c)
                ICreateChildren(c);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        case FRAME_MSG_DESTROY:
            delete c;
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
            if (content.layers & 1)
                CtlDrawSolidQuad(hdr.frameId, content.outer, IME_BACKGROUND, 0);
            break;
        }
        case FRAME_MSG_LAYOUT:
            if (c)
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                ICandLayout(*c, l.clientWidth, l.clientHeight);
            }
            break;
        case FRAME_MSG_MEASURE:
            if (c)
            {
                ((FrameMsgMeasure*)wparam)->result = ICandMeasure(*c);
                return 0;
            }
            break;
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            // Notifications below FRAME_NOTIFY_EX are left to the default handling.
            if (!c || n.notifyId < FRAME_NOTIFY_EX)
                break;
            if (n.childCode == CTL_IME_CHILD_SCROLL)
                IScrollNotify(c, n);
            else if (n.childCode == CTL_IME_CHILD_NEXT && n.notifyId == CTLBTN_NOTIFY_CLICK)
                OsImeNextPage();
            else if (n.childCode == CTL_IME_CHILD_PREV && n.notifyId == CTLBTN_NOTIFY_CLICK)
                OsImePrevPage();
            else if (n.childCode >= CHILD_CANDIDATE_FIRST && n.childCode < CHILD_CANDIDATE_TERM &&
                     n.notifyId == FRAME_NOTIFY_EX + 2)
            {
                // The place on the page is turned back into an index in the whole list: the third
                // item of a page that starts at 9 is candidate 11. It is selected before the list
                // is closed.
                OsImeSelectCandidate(0, c->pageStart + (n.childCode - CHILD_CANDIDATE_FIRST));
                OsImeCloseCandidates(0);
            }
            return 0; // the window tells its parent nothing
        }
        case 84:
            if (c)
                IUpdate(c, *(const CtlImeCandidates*)wparam);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Holds a copy of the reading strings and draws them by sending itself messages: FRAME_MSG_ELEMENT
// for the solid quads and 85 for the text. Both are answered here unless a handler placed above
// takes them first.
uintptr_t CtlImeReading(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    IImeReading* r = CtlProps<IImeReading>(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefProc;
            return 0;
        case FRAME_MSG_CREATE:
            r = new IImeReading;
            r->frame = hdr.frameId;
            *hdr.param = (uintptr_t)r;
            return 0;
        case FRAME_MSG_DESTROY:
            delete r;
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            if (e.element == 0 || e.element == 1)
            {
                // Element 0 is the background and element 1 the highlight behind a line. The
                // quad's model is handed back through e.data; other elements fall through to the
                // default.
                CtlDrawSolidQuad(hdr.frameId, e.rect, e.element ? IME_HIGHLIGHT : IME_BACKGROUND,
                                 e.layer, (HGrModel*)e.data);
                return 0;
            }
            break;
        }
        case FRAME_MSG_PAINT:
            if (r)
                IReadingDraw(*r, *(const FrameMsgContent*)wparam);
            // Drawing can end the window through the messages it sends, and the paint must then
            // not be passed on.
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        case FRAME_MSG_MEASURE:
            if (r)
            {
                ((FrameMsgMeasure*)wparam)->result = IReadingMeasure(*r);
                return 0;
            }
            break;
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {3, 2, 3, 2};
            return 0;
        // Line heights and string sizes depend on the text style, so a change needs both a redraw
        // and a new measure.
        case FRAME_MSG_TEXT_STYLE:
            FrameClearContent(hdr.frameId);
            FrameRequestParentLayout(hdr.frameId);
            break;
        case 84:
            if (r)
                IReadingUpdate(r, *(const CtlImeReadingRecord*)wparam);
            return 0;
        // The text that IReadingDraw sends ends up here, one string per message.
        case 85:
            FrameDrawTextRec(hdr.frameId, *(const FrameTextRec*)wparam);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
