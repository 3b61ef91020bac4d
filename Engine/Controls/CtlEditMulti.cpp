// The multi-line edit: wrapped lines, the ranges one line or page of scrolling shows, caret
// moves by lines and pages, presses on a line, the wheel and the scroll bar.
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlLocal.h"
#include "Engine/Controls/CtlScroll.h"

#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"

#include "Base/Os/OsInput.h"
#include "Base/Rtl/Err.h"

#include <algorithm>
#include <cmath>

namespace
{

// Counted in line heights: the width kept free at the left of the text while m_imeOn is set.
constexpr float MULTI_IME_RESERVE = 1.2f;
constexpr float MULTI_BAR_GAP = 0.25f; // line heights between the text and the bar
// The least side of the indicator's square, before the frame's scale is applied.
constexpr float MULTI_IME_SQUARE = 16;
constexpr float MULTI_WHEEL_STEP = 120;
constexpr float MULTI_LAYOUT_HEIGHT = 4194303.0f; // as tall as the text layout goes
// The layers are bit numbers: Draw tests content.layers against 1 << layer before it sends an
// element to that layer.
constexpr uint32_t MULTI_LAYER_MARKS = 4;
constexpr uint32_t MULTI_LAYER_CARET = 7;
constexpr uint32_t MULTI_LAYER_SELECTION = 8;
constexpr uint32_t MULTI_LAYER_IME = 9;
constexpr uint32_t MULTI_ANCHOR_BAR = FRAME_ANCHOR_COL_X1 | FRAME_ANCHOR_FIRST;
constexpr uint32_t MULTI_GAMEPAD_FLAGS = 0x39;
// Marks 1 and 2 are drawn as elements 3 and 4, clause attributes 0 to 6 as elements 5 to 11.
// Higher values get no element.
constexpr uint32_t MULTI_MAX_MARK = 2;
constexpr uint32_t MULTI_MAX_CLAUSE_ATTRIBUTE = 6;

// Character offsets into the displayed text, from min up to but not including max. ShowCaretRange
// accepts both ends as places for the caret.
struct IRange
{
    uint32_t min;
    uint32_t max;
    bool operator==(const IRange& o) const { return min == o.min && max == o.max; }
};

// One laid-out line: its characters [start, start + drawn) and its break [.., start + consumed).
struct ILine
{
    uint32_t start;
    uint32_t drawn;
    uint32_t consumed;
    float y0;
    float y1;
};

// Draw lays out the whole text and works out the ranges that a scroll or a caret move can go to.
// Keys, the wheel and the bar's step notifications then pick one of those ranges and ask for
// another drawing, so between drawings the ranges and m_lines describe the text as it was last
// drawn.
class CtlEditMultiProps final : public CtlEditProps
{
public:
    CtlEditMultiProps(unsigned frameId, uint32_t styles) : CtlEditProps(frameId, styles)
    {
        CtlWheelAccumInit(&m_wheel, MULTI_WHEEL_STEP, CTL_WHEEL_RESET_ON_REVERSE);
    }

    void SetCaretFromPoint(const Vec2& point) override;
    void SetText(const char16_t* text) override;
    void Draw(const FrameMsgContent& content) override;
    void OnCreated() override;
    void OnKey(const FrameKeyMsg& key) override;
    void OnWheel(float delta) override;
    void OnChildNotify(const FrameNotifyMsg& n) override;

    IRange m_displayedChars = {0, 0};
    IRange m_lineUp = {0, 0};
    IRange m_lineDown = {0, 0};
    IRange m_pageUp = {0, 0};
    IRange m_pageDown = {0, 0};
    IRange m_caretPage = {0, 0};
    IRange m_caretLine = {0, 0};
    IRange m_lineAbove = {0, 0};
    IRange m_lineBelow = {0, 0};
    // A first line picked on the bar and waiting for Draw to use it; -1 when there is none.
    int32_t m_chosenFirstLine = -1;
    // The x, from the content's left edge, that Up and Down aim at. Those keys leave it alone, so
    // the caret returns to its column after crossing a short line.
    float m_rememberedX = 0;
    // Nonzero asks the next Draw to store the caret's x in m_rememberedX, since that x is known
    // once the text is laid out.
    uint32_t m_rememberFlag = 0;
    // y grows upwards, so y1 is the top edge, where the first displayed line starts.
    Rect m_contentRect = {0, 0, 0, 0};
    CtlWheelAccum m_wheel;
    // The lines of the displayed text at the last drawing, the first shown and how many.
    TArray<ILine> m_lines{32};
    uint32_t m_firstLine = 0;
    uint32_t m_shownLines = 0;

private:
    void Scroll(const IRange& range);
    // The line that starts at or holds a character (the last line past the end).
    uint32_t LineOf(uint32_t index) const;
    // Characters of a line's start that fit within an x.
    uint32_t FitWithin(const ILine& line, float x, bool nearest) const;
    void ShowCaretRange(bool down);
};

unsigned IMultiBar(unsigned frameId)
{
    return FrameGetChild(frameId, CTL_EDIT_CHILD_SCROLL);
}

uint32_t CtlEditMultiProps::LineOf(uint32_t index) const
{
    const uint32_t count = m_lines.Count();
    for (uint32_t i = 0; i < count; ++i)
    {
        const ILine& l = m_lines[i];
        if (index >= l.start && (index < l.start + l.consumed || i + 1 == count))
            return i;
    }
    return count ? count - 1 : 0;
}

// Measures longer and longer prefixes of the line until one passes x. The break is not counted, so
// the result is at most line.drawn; an x left of the line gives 0.
uint32_t CtlEditMultiProps::FitWithin(const ILine& line, float x, bool nearest) const
{
    uint32_t n = 0;
    float reached = 0;
    while (n < line.drawn)
    {
        const float next = PrefixWidth(m_text.Ptr() + line.start, n + 1);
        if (next > x)
        {
            // Rounds to the closer side of the character under x. With prefix widths 10 and 18, x
            // = 15 is 5 past one and 3 short of the other and gives 2, while x = 13 gives 1.
            if (nearest && x - reached > next - x)
                ++n;
            break;
        }
        reached = next;
        ++n;
    }
    return n;
}

// Draw makes a range equal to m_displayedChars when there is nowhere to go, so scrolling past
// either end stops here without a redraw. Of the stored range Draw uses min to find the first
// line, and works out max again.
void CtlEditMultiProps::Scroll(const IRange& range)
{
    if (range == m_displayedChars)
        return;
    m_displayedChars = range;
    Redraw();
}

void CtlEditMultiProps::SetText(const char16_t* text)
{
    m_rememberedX = 0;
    m_caret = m_anchor = 0;
    // With these ranges all equal, a line or page scroll that comes before the next Draw does
    // nothing instead of using offsets of the old text.
    m_displayedChars = m_lineUp = m_lineDown = m_pageUp = m_pageDown = {0, 0};
    m_chosenFirstLine = -1;
    CancelComposition();
    m_text.SetCount(0);
    if (text)
        m_text.Append(text, StrLen(text));
    // The text keeps a closing zero, also when it is empty or the argument is null.
    m_text.Add(0);
    m_marks.SetCount(0);
    Normalize(true);
    // Set again after Normalize, so that the new text starts with the caret at 0 and no selection
    // whatever that call did to them.
    m_caret = m_anchor = 0;
    Redraw();
}

void CtlEditMultiProps::OnCreated()
{
    CtlEditChildProcs procs = {CtlImeCand, CtlImeReading, CtlScroll};
    // The struct goes out by address before procs.scroll is read below, so a handler of message 95
    // can put another proc in. It may also destroy the frame, hence the check that follows.
    FrameSendMsg(m_frame, 95, 0, (uintptr_t)&procs);
    if (!FrameIsValid(m_frame))
        return;
    const unsigned bar = FrameCreate(m_frame, 0, CTL_EDIT_CHILD_SCROLL, procs.scroll, 0, nullptr);
    if (!bar || !FrameIsValid(m_frame))
        return;
    // The bar is hidden rather than left out, because Draw asserts that it exists and sends it
    // messages. Draw gives it no room while it is hidden.
    if (Has(CTL_EDIT_STYLE_NO_SCROLL_BAR))
        FrameShow(bar, false);
    FrameAddLayoutAnchor(m_frame, CTL_EDIT_CHILD_SCROLL, MULTI_ANCHOR_BAR, 0xFFFFFFFF);
    FrameSetMouseFlags(m_frame, FRAME_MOUSE_WHEEL, 0);
    FrameSetOffset(m_frame, {0, 0});
    FrameGamepadSetFlags(m_frame, MULTI_GAMEPAD_FLAGS, 0);
}

void CtlEditMultiProps::Draw(const FrameMsgContent& content)
{
    const unsigned frameId = m_frame;
    TArray<char16_t> shown{128};
    DisplayText(&shown);
    // The count includes the closing zero; n is the number of characters without it.
    const uint32_t n = shown.Count() - 1;
    const CtlEditCaret cs = CaretState();
    const unsigned bar = IMultiBar(frameId);
    ASSERT_TEXT(bar, "scrollFrameId");
    const float line = FrameGetTextHeight(frameId);
    // From the top of one line to the top of the next: the line height and a gap of two scaled
    // pixels.
    const float pitch = line + 2 * FrameGetScale();
    const float pixel = FrameGetScale();

    // The content rect: the indicator's square at the left, the bar at the right.
    Rect r = content.client;
    if (m_imeOn)
        r.x0 = std::min(r.x0 + MULTI_IME_RESERVE * line, r.x1);
    if (FrameIsShown(bar))
    {
        const float barWidth = FrameMeasureUnbounded(bar).x;
        // With a client edge at 200, a bar 12 wide and a line height of 16, the text ends at 200 -
        // 12 - 4 = 184. A narrow frame stops at x0, so the width does not go negative.
        r.x1 = std::max(r.x0, std::max(r.x0, content.client.x1 - barWidth) - MULTI_BAR_GAP * line);
    }
    m_contentRect = r;
    const float height = r.y1 - r.y0;

    // Every line of the text, from the top down.
    TArray<FrameTextLine> lines{64};
    FrameTextParams params = {FRAME_TEXT_PARAM_LINES, nullptr, nullptr, &lines, nullptr};
    // The rectangle hangs from the content's top and reaches far below its bottom, so that lines
    // outside the view are laid out and counted as well.
    FrameLayoutText(frameId, shown.Ptr(), n, {r.x0, r.y1 - MULTI_LAYOUT_HEIGHT, r.x1, r.y1}, 0,
                    FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params, nullptr);
    m_lines.SetCount(0);
    for (const FrameTextLine& l : lines)
        m_lines.Add({(uint32_t)(l.start - shown.Ptr()), l.drawn, l.consumed, l.rect.y0, l.rect.y1});
    // A text ending in a line feed has an empty last line to put the caret on.
    if (n && shown[n - 1] == u'\n')
        m_lines.Add({n, 0, 0, 0, 0});
    // Empty text still gets one line. The code below relies on count being at least 1 when it uses
    // count - 1 and m_lines[caretLine].
    if (!m_lines.Count())
        m_lines.Add({0, 0, 0, 0, 0});
    const uint32_t count = m_lines.Count();
    // The last line needs no gap below it, so one gap is added to the height first. With a line of
    // 16 and a scale of 1 the pitch is 18, and a height of 88 gives 90 / 18 = 5 lines. At least
    // one line is shown however low the frame is.
    const uint32_t fit = std::max(1u, (uint32_t)std::floor((height + 2 * pixel) / pitch));
    // Turns the lines from first up to but not including end into characters. The range runs to
    // the start of line end, so it takes in the breaks; past the last line it runs to n.
    auto charsOf = [&](uint32_t first, uint32_t end) -> IRange
    {
        const uint32_t from = m_lines[std::min(first, count - 1)].start;
        const uint32_t to = end >= count ? n : m_lines[end].start;
        return {from, std::max(from, to)};
    };

    uint32_t first = 0, shownLines = count;
    if (count <= fit)
    {
        CtlSendMsg91(bar, count);
        const CtlScrollRange range = {0, (int32_t)(count ? count - 1 : 0)};
        CtlSendMsg93(bar, (uintptr_t)&range);
        // All the text is in view, so the scroll ranges equal the displayed one and Scroll ignores
        // them.
        m_displayedChars = m_lineUp = m_lineDown = m_pageUp = m_pageDown = m_caretPage = {0, n};
    }
    else
    {
        const uint32_t last = count - fit; // the first line of the last page
        CtlSendMsg91(bar, 1);
        const CtlScrollRange range = {0, (int32_t)last};
        CtlSendMsg93(bar, (uintptr_t)&range);
        // Without a line picked on the bar, the view stays with the character that was first
        // before, so the same text remains at the top when a new width wraps the lines
        // differently.
        if (m_chosenFirstLine >= 0)
            first = std::min((uint32_t)m_chosenFirstLine, count);
        else
            first = LineOf(m_displayedChars.min);
        m_chosenFirstLine = -1;
        // Text that became shorter, or a page step near the end, could start too low; the last
        // page is kept full.
        first = std::min(first, last);
        CtlSendMsg92(bar, first);
        shownLines = std::min(fit, count - first);
        m_displayedChars = charsOf(first, first + shownLines);
        ASSERT_TEXT(m_displayedChars.min <= shown.Count(),
                    "m_displayedChars.min <= displayText.Count()");
        ASSERT_TEXT(m_displayedChars.max <= shown.Count(),
                    "m_displayedChars.max <= displayText.Count()");
        ASSERT_TEXT(m_displayedChars.min <= m_displayedChars.max,
                    "m_displayedChars.min <= m_displayedChars.max");
        // One line or one page up or down; every range starts with its first line.
        const uint32_t end = first + shownLines;
        m_lineUp = first ? charsOf(first - 1, end - 1) : m_displayedChars;
        m_lineDown = end < count ? charsOf(first + 1, end + 1) : m_displayedChars;
        const uint32_t above = std::min(first, fit);
        m_pageUp = first ? charsOf(first - above, first) : m_displayedChars;
        m_pageDown = end < count ? charsOf(end, std::min(end + fit, count)) : m_displayedChars;
    }
    if (!FrameIsValid(frameId))
        return;
    m_firstLine = first;
    m_shownLines = shownLines;

    // The caret's line and a page around it.
    const uint32_t caretLine = LineOf(cs.cursorIndex);
    uint32_t lo = caretLine, hi = caretLine + 1;
    while (lo > 0 && hi < count && hi - lo + 2 <= fit)
        --lo, ++hi;
    m_caretPage = charsOf(lo, hi);
    // Leaves the break out, so that End puts the caret before a line feed and not on the next
    // line.
    auto lineRange = [&](uint32_t i) -> IRange
    {
        const ILine& l = m_lines[i];
        return {l.start, l.start + l.drawn};
    };
    m_caretLine = lineRange(caretLine);
    m_lineAbove = caretLine ? lineRange(caretLine - 1) : m_caretLine;
    m_lineBelow = caretLine + 1 < count ? lineRange(caretLine + 1) : m_caretLine;
    const ILine& cl = m_lines[caretLine];
    const float caretX = PrefixWidth(shown.Ptr() + cl.start, cs.cursorIndex - cl.start);

    // The displayed lines from the content's top.
    const float top = r.y1;
    // The top edge of a line. The subtraction is unsigned, so i must not be less than first; the
    // callers below see to that.
    auto lineY = [&](uint32_t i) { return top - pitch * (float)(i - first); };
    auto painting = [&](uint32_t layer) { return (content.layers & (1u << layer)) != 0; };
    // Cuts the characters from a to b into one element for each displayed line they touch. If two
    // lines draw 0 to 5 and 6 to 14, the span 3 to 12 becomes 3 to 5 and 6 to 12. False means the
    // frame is gone and the caller must return at once.
    auto spanElements = [&](uint32_t element, uint32_t layer, uint32_t a, uint32_t b)
    {
        for (uint32_t i = first; i < first + shownLines; ++i)
        {
            const ILine& l = m_lines[i];
            const uint32_t s = std::max(a, l.start), e = std::min(b, l.start + l.drawn);
            if (s >= e)
                continue;
            const float x0 = r.x0 + PrefixWidth(shown.Ptr() + l.start, s - l.start);
            const float x1 = r.x0 + PrefixWidth(shown.Ptr() + l.start, e - l.start);
            FrameSendElementMsg(frameId, element, 0, {x0, lineY(i) - line, x1, lineY(i)}, layer, 0);
            if (!FrameIsValid(frameId))
                return false;
        }
        return true;
    };
    if (painting(FRAME_CONTENT_TEXT_LAYER))
    {
        FrameSendTextMsg(frameId, 93, shown.Ptr() + m_displayedChars.min,
                         m_displayedChars.max - m_displayedChars.min, r, 0, 0, 0, 0, 0);
        if (!FrameIsValid(frameId))
            return;
    }
    const uint32_t selectionLayer = cs.blinkSelection ? MULTI_LAYER_CARET : MULTI_LAYER_SELECTION;
    if (cs.cursorIndex != cs.selectionIndex && painting(selectionLayer) &&
        !spanElements(13, selectionLayer, std::min(cs.cursorIndex, cs.selectionIndex),
                      std::max(cs.cursorIndex, cs.selectionIndex)))
        return;
    // The line is tested as well because m_displayedChars.max is also the start of the line below
    // the page, where a caret would pass the character test.
    const bool caretShown = cs.cursorIndex >= m_displayedChars.min &&
                            cs.cursorIndex <= m_displayedChars.max && caretLine >= first &&
                            caretLine < first + shownLines;
    if (cs.showCaret && caretShown && painting(MULTI_LAYER_CARET))
    {
        const float x = r.x0 + caretX;
        FrameSendElementMsg(frameId, 1, 0,
                            {x - pixel, lineY(caretLine) - line, x + pixel, lineY(caretLine)},
                            MULTI_LAYER_CARET, 0);
        if (!FrameIsValid(frameId))
            return;
    }
    if (m_imeOn)
    {
        if (painting(MULTI_LAYER_IME))
        {
            const float side = std::max(MULTI_IME_SQUARE * pixel, line);
            FrameSendElementMsg(frameId, 12, 0,
                                {content.client.x0, top - side, content.client.x0 + side, top},
                                MULTI_LAYER_IME, 0);
            if (!FrameIsValid(frameId))
                return;
        }
        // With the caret scrolled out of view, the candidates go to the content's lower left
        // corner.
        if (caretShown)
            UpdateCandidatePosition(r.x0 + caretX, lineY(caretLine) - line);
        else
            UpdateCandidatePosition(r.x0, r.y0);
    }
    if (!ShowsHint() && painting(MULTI_LAYER_MARKS))
    {
        for (uint32_t i = 0; i < m_marks.Count() && i < n;)
        {
            const uint32_t mark = m_marks[i];
            uint32_t end = i + 1;
            // Neighbours with the same mark share one span: marks 0 1 1 2 give element 3 for
            // characters 1 and 2, and element 4 for character 3.
            while (end < m_marks.Count() && end < n && m_marks[end] == mark)
                ++end;
            if (mark && mark <= MULTI_MAX_MARK &&
                !spanElements(2 + mark, MULTI_LAYER_MARKS, i, end))
                return;
            i = end;
        }
        for (const CtlEditClause& c : m_clauses)
            if (c.attribute <= MULTI_MAX_CLAUSE_ATTRIBUTE &&
                !spanElements(5 + c.attribute, MULTI_LAYER_MARKS, c.start, c.end))
                return;
    }
    if (m_rememberFlag)
    {
        m_rememberedX = caretX;
        m_rememberFlag = 0;
    }
}

void CtlEditMultiProps::SetCaretFromPoint(const Vec2& point)
{
    // The hint is not part of the text, so a press on it has no character to go to.
    if (ShowsHint())
    {
        m_caret = 0;
        m_rememberFlag = 1;
        return;
    }
    // The first displayed line whose bottom lies below the point; none below them all.
    const float pitch = FrameGetTextHeight(m_frame) + 2 * FrameGetScale();
    const uint32_t end = std::min(m_firstLine + m_shownLines, m_lines.Count());
    for (uint32_t i = m_firstLine; i < end; ++i)
    {
        // The bottom edge without the gap. With y1 = 100, a pitch of 18 and a scale of 1 the first
        // two bottoms are 84 and 66, so a press at 83, in the gap, goes to the second line. A
        // press above the content goes to the first.
        const float bottom =
            m_contentRect.y1 - pitch * (float)(i - m_firstLine + 1) + 2 * FrameGetScale();
        if (bottom > point.y)
            continue;
        m_caret = m_lines[i].start + FitWithin(m_lines[i], point.x - m_contentRect.x0, true);
        m_rememberFlag = 1;
        return;
    }
}

// Prefers the smaller movement: a single line if that range holds the caret, else m_caretPage. The
// ranges are those of the last Draw.
void CtlEditMultiProps::ShowCaretRange(bool down)
{
    if (m_caret >= m_displayedChars.min && m_caret <= m_displayedChars.max)
        return;
    const IRange& step = down ? m_lineDown : m_lineUp;
    if (m_caret >= step.min && m_caret <= step.max)
        Scroll(step);
    else
        Scroll(m_caretPage);
}

void CtlEditMultiProps::OnKey(const FrameKeyMsg& key)
{
    if (key.modifiers & EVENT_MOD_ALT)
        return;
    const bool shift = (key.modifiers & EVENT_MOD_SHIFT) != 0;
    const bool ctrl = (key.modifiers & EVENT_MOD_CTRL) != 0;
    switch (key.key)
    {
        case OS_KEY_ENTER:
        case OS_KEY_NUMPAD_ENTER:
            Type(u'\n');
            if (!FrameIsValid(m_frame))
                return;
            Notify(CTL_EDIT_NOTIFY_ENTER);
            return;
        case OS_KEY_HOME:
        case OS_KEY_END:
            // Up and Down after Home keep to the line starts, and after End to the line ends.
            m_rememberedX = key.key == OS_KEY_HOME ? 0 : m_contentRect.x1 - m_contentRect.x0;
            if (ctrl)
            {
                SingleLineKey(key);
                return;
            }
            m_caret = key.key == OS_KEY_HOME ? m_caretLine.min : m_caretLine.max;
            break;
        case OS_KEY_UP:
        case OS_KEY_DOWN:
        {
            const bool down = key.key == OS_KEY_DOWN;
            const IRange target = down ? m_lineBelow : m_lineAbove;
            const ILine& l = m_lines[LineOf(target.min)];
            // A line shorter than m_rememberedX puts the caret at its end, before the break.
            m_caret =
                target.min + std::min(FitWithin(l, m_rememberedX, false), target.max - target.min);
            if (!shift)
                m_anchor = m_caret;
            ShowCaretRange(down);
            break;
        }
        case OS_KEY_PAGE_UP:
            if (!m_caret)
                return;
            // On the first page m_pageUp is the displayed range, so the caret goes to 0 and
            // nothing scrolls.
            m_caret = m_pageUp.min;
            Scroll(m_pageUp);
            break;
        case OS_KEY_PAGE_DOWN:
            m_caret = m_pageDown.min;
            Scroll(m_pageDown);
            break;
        default:
            if (!SingleLineKey(key))
                return;
            if (!FrameIsValid(m_frame))
                return;
            if (m_caret < m_displayedChars.min || m_caret > m_displayedChars.max)
                ShowCaretRange(true);
            else
                m_rememberFlag = 1;
            // Returns before the shared ending below, so the anchor stays where SingleLineKey left
            // it.
            return;
    }
    // With Shift the anchor stays behind, and the selection runs from it to the caret.
    if (!shift)
        m_anchor = m_caret;
    Redraw();
    ImeSync();
}

void CtlEditMultiProps::OnWheel(float delta)
{
    // The sign alone counts: one call scrolls by a line at most.
    const float steps = CtlWheelAccumAdd(&m_wheel, delta);
    if (steps < 0)
        Scroll(m_lineDown);
    else if (steps > 0)
        Scroll(m_lineUp);
}

void CtlEditMultiProps::OnChildNotify(const FrameNotifyMsg& n)
{
    if (n.childCode != CTL_EDIT_CHILD_SCROLL || n.childId != IMultiBar(m_frame))
        return;
    switch (n.notifyId)
    {
        case 7:
            Scroll(m_lineDown);
            break;
        case 8:
            Scroll(m_lineUp);
            break;
        case 9:
            Scroll(m_pageDown);
            break;
        case 10:
            Scroll(m_pageUp);
            break;
        case 11:
            ASSERT_TEXT((int32_t)n.wparam >= 0, "0<=(int)msg.notifyData");
            // The characters of that line's page are not known here, so the number is left for
            // Draw, which limits it to the last page and turns it into a range.
            m_chosenFirstLine = (int32_t)n.wparam;
            Redraw();
            break;
        default:
            break;
    }
}

} // namespace

CtlEditProps* CtlEditMultiCreate(unsigned frameId, uint32_t styles)
{
    return new CtlEditMultiProps(frameId, styles);
}
