// The edit: text, caret and selection, the character filter, keys, clipboard, mouse, focus, the
// hint, the on-screen keyboard, input-method composition and the single-line drawing.
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlLocal.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Event/Event.h"

#include "Base/Os/Ime/OsIme.h"
#include "Base/Os/Os.h"
#include "Base/Os/OsInput.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/StrChar.h"

#include <algorithm>
#include <cmath>

namespace
{

// Layer numbers double as bit positions: Draw paints a part when `content.layers` has the bit `1
// << layer` set, so they must stay below 32 and distinct from the text layer.
constexpr uint32_t EDIT_LAYER_MARKS = 4;
constexpr uint32_t EDIT_LAYER_CARET = 7;
constexpr uint32_t EDIT_LAYER_SELECTION = 8;
constexpr uint32_t EDIT_LAYER_IME = 9;
constexpr float EDIT_INSET = 4;
// The text scrolls sideways in whole steps of this size, so the view does not shift with each
// typed character.
constexpr float EDIT_SCROLL_STEP = 80;
constexpr float EDIT_IME_RESERVE = 1.2f; // line heights
constexpr float EDIT_IME_SQUARE = 16;    // pixels at least
constexpr float EDIT_CAPS_FADE = 0.15f;
constexpr float EDIT_CAPS_WIDTH = 200;
constexpr float EDIT_CAPS_MARGIN = 16;
// Compared with the squared distance, so a move of about 0.00035 is already a drag; in effect this
// filters out only mouse messages that report no movement.
constexpr float EDIT_DRAG_EPSILON = 1.1920929e-7f;
constexpr uint32_t EDIT_CHILD_STYLES = FRAME_STYLE_POPUP | FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t EDIT_TEXT_FORMAT = FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE;
constexpr uint32_t EDIT_GAMEPAD_FLAGS = 0x39;
// Highest clause attribute that is drawn. It also sizes s_clauseColors, and a larger attribute
// would run into the element numbers after the clauses: 5 + 7 is already EDIT_ELEMENT_IME.
constexpr uint32_t EDIT_MAX_CLAUSE_ATTRIBUTE = 6;
constexpr uint32_t EDIT_MAX_MARK = 2;
// Styles that can reject a character. When none of them is set, Filter stops after blanking
// control characters and adjusting the case.
constexpr uint32_t EDIT_STYLE_FILTERS = CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD |
                                        CTL_EDIT_STYLE_NO_LINE_FEED | CTL_EDIT_STYLE_NO_WHITESPACE |
                                        CTL_EDIT_STYLE_NUMERIC;

// Fallback colours of the elements.
constexpr uint32_t EDIT_COLOR_BACKGROUND = 0xFF555555;
constexpr uint32_t EDIT_COLOR_BACKGROUND_OFF = 0xFF464646;
constexpr uint32_t EDIT_COLOR_CARET = 0xFFF0F0F0;
constexpr uint32_t EDIT_COLOR_MARK = 0x80FA3232;
constexpr uint32_t EDIT_COLOR_SELECTION = 0x60A096DC;
// Indexed by clause attribute, which is the element number minus EDIT_ELEMENT_CLAUSE.
constexpr uint32_t s_clauseColors[EDIT_MAX_CLAUSE_ATTRIBUTE + 1] = {
    0x80C8C832, 0xFF64C864, 0x8064C864, 0xFF32C8C8, 0x80FA3232, 0x4032C8C8, 0x40C8C832};

// Marks and clauses take ranges that must not overlap: marks 1 and 2 become elements 3 and 4,
// attributes 0 to 6 become elements 5 to 11. Mark 0 means unmarked, so element 2 is not sent by
// Draw.
enum : uint32_t
{
    EDIT_ELEMENT_BACKGROUND = 0,
    EDIT_ELEMENT_CARET = 1,
    EDIT_ELEMENT_MARK = 2,   // + mark value
    EDIT_ELEMENT_CLAUSE = 5, // + attribute
    EDIT_ELEMENT_IME = 12,
    EDIT_ELEMENT_SELECTION = 13,
};

// One switch shared by all edits and off at start; OpenKeyboard does nothing until
// CtlEditSetKeyboardEnabled turns it on.
bool s_keyboardEnabled = false;

// Knows the ASCII blanks only. A no-break space or an ideographic space therefore counts as part
// of a word in the filter, the word jumps and the double click.
bool IIsSpace(char16_t c)
{
    return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32;
}

// The result can be null outside the span between FRAME_MSG_CREATE, which stores the object, and
// FRAME_MSG_DESTROY, which clears it. That is why the cases of the procedure test it first.
CtlEditProps* IGetEdit(const FrameMsgHdr& hdr)
{
    return CtlProps<CtlEditProps>(hdr);
}

} // namespace

// ---- Text and filter --------------------------------------------------------------------------

CtlEditProps::~CtlEditProps() = default;

// Maps one character to what the edit stores, or to 0 when it is rejected. `previous` is the last
// character kept before it (0 at the start) and `next` the unfiltered one after it (0 at the end).
// The steps run in order: control characters, case, then the rejecting styles.
char16_t CtlEditProps::Filter(char16_t c, char16_t previous, char16_t next) const
{
    // Control characters become blanks instead of vanishing, so "a", tab, "b" stays two words. A
    // line feed survives only in a multi-line edit.
    if ((c < 32 || c == 127) && !(c == 10 && Multiline()))
        c = u' ';
    // The case styles are values of one masked field, not separate bits, so they are compared with
    // == and exclude one another.
    const uint32_t caseStyle = m_styles & CTL_EDIT_STYLE_CASE_MASK;
    const bool lower = c >= u'a' && c <= u'z', upper = c >= u'A' && c <= u'Z';
    if (caseStyle == CTL_EDIT_STYLE_LOWER && upper)
        c = (char16_t)(c + 32);
    else if (caseStyle == CTL_EDIT_STYLE_UPPER && lower)
        c = (char16_t)(c - 32);
    else if (caseStyle == CTL_EDIT_STYLE_CAPITALIZE)
    {
        // Capitalizing also lowers letters inside a word: "hELLO wORLD" becomes "Hello World".
        // Only A to Z and a to z change case here; other letters pass as they are.
        const bool start = !previous || IIsSpace(previous);
        if (start && lower)
            c = (char16_t)(c - 32);
        else if (!start && upper)
            c = (char16_t)(c + 32);
    }
    if (!(m_styles & EDIT_STYLE_FILTERS))
        return c;
    // A line feed gets this far only in a multi-line edit, since the first step has turned it into
    // a blank otherwise.
    if ((m_styles & CTL_EDIT_STYLE_NO_LINE_FEED) && c == 10)
        return 0;
    if ((m_styles & CTL_EDIT_STYLE_NO_WHITESPACE) && IIsSpace(c))
        return 0;
    if ((m_styles & CTL_EDIT_STYLE_MULTIWORD) && IIsSpace(c))
    {
        // One blank between words: none at the start, after a blank or before one.
        if (!previous || IIsSpace(previous) || IIsSpace(next))
            return 0;
        // The blank leaves here, ahead of the letter and digit tests below. From "a", two blanks,
        // "b" the first blank is dropped because a blank follows, and the second is kept. A blank
        // at the very end is kept too, so that the next word can be typed; messages 85 and 86 hide
        // it from readers.
        return u' ';
    }
    // Without the letter or digit style there is no list of permitted characters, so whatever the
    // earlier tests let through is accepted. With both styles set, either kind passes.
    if (!(m_styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
        return c;
    if ((m_styles & CTL_EDIT_STYLE_ALPHA) && StrCharIsLetter(c))
        return c;
    if ((m_styles & CTL_EDIT_STYLE_NUMERIC) && c >= u'0' && c <= u'9')
        return c;
    return 0;
}

// Restores the rules of the text after a change: characters filtered, length within the limit,
// caret and anchor inside the text. `refilter` forces the filter for text from outside;
// `afterComposition` says that the text came from the input method, which then needs telling only
// about differences.
void CtlEditProps::Normalize(bool refilter, bool afterComposition)
{
    bool filtered = false, cut = false;
    // Case and multiword rules depend on neighbours, so they are applied again even after a
    // deletion, which can join two words or bring two blanks together. While composing, the text
    // must match what the input method holds and is not filtered.
    if (!m_composing && (refilter || (m_styles & CTL_EDIT_STYLE_CASE_MASK) ||
                         (m_styles & CTL_EDIT_STYLE_MULTIWORD)))
    {
        const uint32_t length = Length();
        uint32_t written = 0, caretShift = 0, anchorShift = 0;
        char16_t previous = 0;
        // Filtering in place works because `written` cannot pass `r`: the character at r + 1 is
        // still the original when it is looked at.
        for (uint32_t r = 0; r < length; ++r)
        {
            const char16_t c = m_text[r];
            const char16_t f = Filter(c, previous, r + 1 < length ? m_text[r + 1] : 0);
            if (!f)
            {
                // Caret and anchor move back by the number of characters dropped before them. With
                // digits only, "a1b2" and the caret at 3, both letters go and the caret ends at 1,
                // still between the 1 and the 2.
                caretShift += r < m_caret ? 1 : 0;
                anchorShift += r < m_anchor ? 1 : 0;
                filtered = true;
                continue;
            }
            filtered |= f != c;
            m_text[written++] = f;
            previous = f;
        }
        // The loop stops short of the terminator, so it is cut off with the leftover tail and
        // added again. The rest of the class counts on it: m_text[m_caret] is read even when the
        // caret stands at the end.
        m_text.SetCount(written);
        m_text.Add(0);
        m_caret -= caretShift;
        m_anchor -= anchorShift;
    }
    // While composing, the span between caret and anchor is left out of the length check, so the
    // input method can go past the limit until it commits.
    const uint32_t composition =
        m_composing ? (m_caret > m_anchor ? m_caret - m_anchor : m_anchor - m_caret) : 0;
    if (m_text.Count() - composition > m_maxCharCount)
    {
        // The limit includes the terminator. With a limit of 5, "abcdef" counts as 7 and is cut to
        // "abcd", which counts as 5.
        const uint32_t keep = m_maxCharCount - 1;
        m_text.SetCount(std::min(keep, Length()));
        m_text.Add(0);
        cut = true;
    }
    // A cut can leave both positions beyond the new end, and later code indexes the text with
    // them.
    m_caret = std::min(m_caret, Length());
    m_anchor = std::min(m_anchor, Length());
    // Text that has just come from the input method is sent back only if filtering or cutting
    // changed it.
    if (!afterComposition || filtered || cut)
        ImeSync();
}

// Characters that can still go in, counting the selection as free because typing and pasting
// replace it. With a limit of 5 and "abcd" there is no room, but with "bc" selected there is room
// for 2. The 64-bit sum may go negative when the text is over the limit, and then gives 0.
uint32_t CtlEditProps::RoomLeft() const
{
    const int64_t selection = m_caret > m_anchor ? m_caret - m_anchor : m_anchor - m_caret;
    const int64_t room = selection + (int64_t)m_maxCharCount - m_text.Count();
    return room > 0 ? (uint32_t)room : 0;
}

// Removes the characters between caret and anchor and leaves both at the lower position, so an
// empty selection is a harmless call. It neither filters nor redraws; callers follow with
// Normalize and Redraw.
void CtlEditProps::DeleteSelection()
{
    const uint32_t lo = std::min(m_caret, m_anchor), hi = std::max(m_caret, m_anchor);
    ASSERT_TEXT(lo <= hi, "clip.min <= clip.max");
    ASSERT_TEXT(hi <= Length(), "clip.max <= length");
    if (hi > lo)
    {
        m_text.DeleteRange(lo, hi - lo);
        // Marks run parallel to the text but may be fewer, so only the overlap goes. With 3 marks
        // and the range 1 to 5, 2 marks are removed.
        if (m_marks.Count() > lo)
            m_marks.DeleteRange(lo, std::min(hi, m_marks.Count()) - lo);
    }
    m_caret = m_anchor = lo;
}

// Puts the characters in at the caret and moves caret and anchor behind them. There is no check of
// room or filter here: Type and Paste limit the count first and call Normalize afterwards.
void CtlEditProps::Insert(const char16_t* text, uint32_t count)
{
    ASSERT_TEXT(m_caret <= Length(), "index <= sourceLen");
    for (uint32_t i = 0; i < count; ++i)
        m_text.Insert(m_caret + i, text[i]);
    // Characters inserted ahead of existing marks get mark 0, which keeps the later marks on their
    // characters. If the marks end at or before the caret there is nothing to shift.
    if (m_marks.Count() > m_caret)
        for (uint32_t i = 0; i < count; ++i)
            m_marks.Insert(m_caret, 0);
    m_caret += count;
    m_anchor = m_caret;
}

// While this holds, the displayed string is the hint and not m_text, so positions on screen belong
// to the hint. Drawing, copying and caret placement all ask here first.
bool CtlEditProps::ShowsHint() const
{
    return Length() == 0 && !m_composing && m_hint.ShownLength() > 0;
}

// Builds the string that is drawn and measured. A password gives one star per character, so text
// positions stay valid in it; the hint has its own length. The result ends in a terminator, so its
// text length is Count() - 1.
void CtlEditProps::DisplayText(TArray<char16_t>* out) const
{
    out->SetCount(0);
    if (ShowsHint())
        out->Append(m_hint.Shown(), m_hint.ShownLength());
    else if (Has(CTL_EDIT_STYLE_PASSWORD))
        for (uint32_t i = 0; i < Length(); ++i)
            out->Add(u'*');
    else
        out->Append(m_text.Ptr(), Length());
    out->Add(0);
}

// Translates caret, anchor and composition into what Draw needs: the two ends of the highlight,
// the two positions to scroll into view, and whether the caret shows. Normally the caret is hidden
// while something is selected or the edit is read-only.
CtlEditCaret CtlEditProps::CaretState() const
{
    CtlEditCaret s = {m_caret,  m_caret, m_caret,
                      m_anchor, false,   !m_readOnly && m_caret == m_anchor};
    if (ShowsHint() && FrameHasFocus(m_frame))
    {
        // A focused hint is highlighted as a whole, yet both visual focus positions stay at 0, so
        // a long hint is shown from its beginning instead of being scrolled to its end.
        s.primaryVisualFocusIndex = s.secondaryVisualFocusIndex = 0;
        s.cursorIndex = m_hint.ShownLength();
        s.selectionIndex = 0;
        s.showCaret = !m_readOnly;
    }
    else if (m_composing)
    {
        if (m_wholeSelected)
        {
            // The whole composition is highlighted in the caret's layer instead of a caret being
            // drawn.
            s = {m_anchor, m_caret, m_anchor, m_caret, true, false};
        }
        else
        {
            // The highlight spans from the start of the first target clause to the end of the last
            // one. With clauses 0-2, 2-5 and 5-6 and only the middle one a target, it covers 2 to
            // 5. Without a target the plain caret and anchor are used.
            uint32_t first = m_caret, last = m_anchor;
            bool found = false;
            for (const CtlEditClause& c : m_clauses)
                if (c.attribute == IME_ATTR_TARGET_CONVERTED ||
                    c.attribute == IME_ATTR_TARGET_NOTCONVERTED)
                {
                    if (!found)
                        first = c.start;
                    last = c.end;
                    found = true;
                }
            s.cursorIndex = s.primaryVisualFocusIndex = first;
            s.selectionIndex = s.secondaryVisualFocusIndex = last;
        }
    }
    // The positions must fit the string on display, which for a shown hint is longer than the
    // empty text.
    const uint32_t limit = ShowsHint() ? m_hint.ShownLength() : Length();
    ASSERT_TEXT(s.primaryVisualFocusIndex <= limit, "primaryVisualFocusIndex");
    ASSERT_TEXT(s.secondaryVisualFocusIndex <= limit, "secondaryVisualFocusIndex");
    ASSERT_TEXT(s.cursorIndex <= limit, "cursorIndex");
    ASSERT_TEXT(s.selectionIndex <= limit, "selectionIndex");
    return s;
}

// Measures the whole prefix in a box too large to constrain it. Drawing, scrolling and hit testing
// all place characters through this function, which keeps them in agreement.
float CtlEditProps::PrefixWidth(const char16_t* text, uint32_t n) const
{
    if (!n)
        return 0;
    return FrameMeasureText(m_frame, text, n, {0, 0, 1e7f, 1e7f}, FRAME_TEXT_SINGLE_LINE,
                            FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
        .x;
}

// Goes to the start of the following word, or to the end of the text. In "ab", two blanks, "cd",
// position 0 leads to 4: first the rest of the word is skipped, then the blanks.
uint32_t CtlEditProps::NextWord(uint32_t from) const
{
    const uint32_t length = Length();
    uint32_t i = std::min(from + 1, length);
    while (i < length && !IIsSpace(m_text[i]))
        ++i;
    while (i < length && IIsSpace(m_text[i]))
        ++i;
    return i;
}

// Skips blanks to the left, then the word before them. In "ab", two blanks, "cd", position 6 leads
// to 4, and 4 leads to 0.
uint32_t CtlEditProps::PreviousWord(uint32_t from) const
{
    uint32_t i = from;
    while (i > 0 && IIsSpace(m_text[i - 1]))
        --i;
    while (i > 0 && !IIsSpace(m_text[i - 1]))
        --i;
    return i;
}

// ---- Notifications, redraws, the input method -------------------------------------------------

void CtlEditProps::Redraw()
{
    FrameClearContent(m_frame);
    // The measured size depends on the displayed text, so the parent has to lay out again as well.
    FrameRequestParentLayout(m_frame);
}

// Tells the parent and reports whether the edit still exists. The parent's handler may destroy it,
// so the frame id is copied beforehand, and callers must not touch a member after a false result.
// Most callers simply notify last.
bool CtlEditProps::Notify(uint32_t id)
{
    const unsigned frameId = m_frame;
    FrameNotifyParent(frameId, id, 0, 0);
    return FrameIsValid(frameId);
}

// Gives the input method the text and the selection, so both sides work on the same string. Only
// the focused edit may do so. The text goes first because the positions refer to it.
void CtlEditProps::ImeSync()
{
    if (!FrameHasFocus(m_frame) || !Has(CTL_EDIT_STYLE_ENABLE_IME))
        return;
    OsImeSetText(m_text.Ptr(), Length());
    OsImeSetSelection(m_caret, m_caret, m_anchor);
}

// Drops the input method's composition state but leaves m_text as it is. Editing code calls this
// before it changes the text, since the clauses hold positions that the change would invalidate.
void CtlEditProps::CancelComposition()
{
    if (!m_composing)
        return;
    OsImeCancelComposition();
    m_composing = false;
    m_wholeSelected = false;
    m_clauses.SetCount(0);
}

// Switches the input method off for this edit. Unlike CancelComposition it asks for a running
// composition to be completed. It runs on loss of focus and on destruction, and does nothing if
// the input method was not switched on here.
void CtlEditProps::EndIme()
{
    if (!m_imeOn)
        return;
    if (m_composing)
        OsImeCompleteComposition();
    m_composing = false;
    m_wholeSelected = false;
    m_clauses.SetCount(0);
    if (const unsigned candidates = FrameGetChild(m_frame, CTL_EDIT_CHILD_CANDIDATES))
        FrameDestroy(candidates);
    OsImeCloseCandidates(0);
    if (const unsigned reading = FrameGetChild(m_frame, CTL_EDIT_CHILD_READING))
        FrameDestroy(reading);
    OsImeDisable();
    m_imeOn = false;
    // During destruction the frame may no longer be valid, so the redraw is conditional.
    if (FrameIsValid(m_frame))
        Redraw();
}

// The input method's windows follow the caret: x and y (its lower end) in the edit's client.
void CtlEditProps::UpdateCandidatePosition(float x, float y)
{
    const Vec2 root = FrameMapPoint(m_frame, {x, y}, 0);
    m_caretScreen = root;
    const float scale = FrameGetScale();
    const float height = FrameGetClientRect(0).y1;
    const float line = FrameGetTextHeight(m_frame);
    OsImeSetRect((int32_t)(root.x / scale), (int32_t)((height - root.y - line) / scale),
                 (int32_t)(root.x / scale) + 1, (int32_t)((height - root.y) / scale));
    for (uint32_t code : {CTL_EDIT_CHILD_CANDIDATES, CTL_EDIT_CHILD_READING})
        if (const unsigned child = FrameGetChild(m_frame, code))
        {
            // The child's upper edge is put at y, so the window hangs below the caret.
            const Vec2 size = FrameMeasureUnbounded(child);
            FrameSetRect(child, {x, y - size.y}, size);
        }
}

// Shows the on-screen keyboard unless it is disabled or already open. It needs the edit's
// rectangle, so before the first layout the request is only remembered, and FRAME_MSG_LAYOUT calls
// this again.
void CtlEditProps::OpenKeyboard()
{
    if (!s_keyboardEnabled || m_keyboardOpen)
        return;
    if (!m_laidOut)
    {
        m_keyboardPending = true;
        return;
    }
    m_keyboardPending = false;
    const Rect r = FrameGetOuterRect(m_frame);
    const float scale = FrameGetScale();
    const float height = FrameGetClientRect(0).y1;
    // Rounds to the nearest unit and flips the vertical axis, so y1 gives the top. With height 600
    // and scale 1, an edit from 40 to 60 becomes 540 to 560.
    const float rect[4] = {
        std::floor(r.x0 / scale + 0.5f), std::floor((height - r.y1) / scale + 0.5f),
        std::floor(r.x1 / scale + 0.5f), std::floor((height - r.y0) / scale + 0.5f)};
    // The flag is set only on success, so a later click or focus tries again after a failure.
    if (OsInputOskShow(rect))
        m_keyboardOpen = true;
}

// Shows or fades out the caps lock notice of a password edit. The child is created the first time
// it is needed and afterwards kept, so hiding it only changes its opacity.
void CtlEditProps::ShowCaps(bool show)
{
    if (!Has(CTL_EDIT_STYLE_PASSWORD))
        return;
    unsigned caps = FrameGetChild(m_frame, CTL_EDIT_CHILD_CAPS);
    if (show && !caps)
    {
        // Message 94 asks for the notice's text and an optional extra procedure. The edit's own
        // procedure has no case for it; if nothing fills in the text, no notice is created.
        CtlEditCapsQuery query = {nullptr, nullptr};
        FrameSendMsg(m_frame, 94, 0, (uintptr_t)&query);
        if (!query.coded || !FrameIsValid(m_frame))
            return;
        caps = FrameCreate(m_frame, EDIT_CHILD_STYLES, CTL_EDIT_CHILD_CAPS, CtlTextProc,
                           (uintptr_t)query.coded, nullptr);
        if (!caps || !FrameIsValid(caps))
            return;
        if (query.proc)
            FrameAddClass(caps, query.proc, 0);
        // Starts invisible so that the fade below is seen from its beginning; the layout request
        // lets ILayoutCaps place the new child.
        FrameSetOpacity(caps, 0);
        FrameRequestLayout(m_frame);
    }
    if (caps)
        FrameFadeOpacity(caps, show ? 0.0f : 1.0f, show ? 1.0f : 0.0f, EDIT_CAPS_FADE, 0);
}

// ---- Typing, clipboard ------------------------------------------------------------------------

void CtlEditProps::Type(char16_t ch)
{
    if (m_readOnly)
        return;
    if (Has(CTL_EDIT_STYLE_PASSWORD))
        ShowCaps(false);
    if (!RoomLeft())
        return;
    // The filter runs before anything is changed, so a rejected key leaves composition and
    // selection alone. At the end of the text m_text[m_caret] is the terminator, which the filter
    // takes as no next character.
    const char16_t previous = m_caret ? m_text[m_caret - 1] : 0;
    const char16_t f = Filter(ch, previous, m_text[m_caret]);
    if (!f)
        return;
    CancelComposition();
    DeleteSelection();
    Insert(&f, 1);
    // The new character can change its neighbours. With capitalizing, an "x" typed before "Hello"
    // gives "XHello", which this turns into "Xhello".
    Normalize(false);
    Redraw();
    // Last, because the parent may destroy the edit in response.
    Notify(CTL_EDIT_NOTIFY_CHANGED);
}

// Puts the selection on the clipboard, or the whole hint while that is shown. A password is not
// copied, and an empty selection leaves the clipboard unchanged.
void CtlEditProps::Copy()
{
    if (Has(CTL_EDIT_STYLE_PASSWORD))
        return;
    TArray<char16_t> copy{64};
    if (ShowsHint())
        copy.Append(m_hint.Shown(), m_hint.ShownLength());
    else
    {
        const uint32_t lo = std::min(m_caret, m_anchor), hi = std::max(m_caret, m_anchor);
        if (hi == lo)
            return;
        copy.Append(m_text.Ptr() + lo, hi - lo);
    }
    copy.Add(0);
    OsClipboardSetText(copy.Ptr());
}

void CtlEditProps::Paste()
{
    if (m_readOnly || Has(CTL_EDIT_STYLE_NO_PASTE))
        return;
    CancelComposition();
    // The room is worked out before filtering. With digits only, a limit of 5 and an empty edit
    // there is room for 4, so "1a2b3" is first cut to "1a2b" and then filtered to "12".
    const uint32_t room = RoomLeft();
    if (!room)
        return;
    TArray<char16_t> pasted{64};
    OsClipboardGetText(room + 1, &pasted);
    const uint32_t count = std::min(StrLen(pasted.Ptr()), room);
    DeleteSelection();
    Insert(pasted.Ptr(), count);
    // The raw clipboard text is already in place, so the filter is forced even for styles that a
    // normal change would not check again.
    Normalize(true);
    Redraw();
    Notify(CTL_EDIT_NOTIFY_CHANGED);
}

// ---- Keys -------------------------------------------------------------------------------------

bool CtlEditProps::SingleLineKey(const FrameKeyMsg& key)
{
    const bool shift = (key.modifiers & EVENT_MOD_SHIFT) != 0;
    const bool ctrl = (key.modifiers & EVENT_MOD_CTRL) != 0;
    const uint32_t length = Length();
    // Cases that end in `break` only move the caret or selection and share the redraw and input
    // method update at the end. Cases that change the text or notify do their own work and return.
    // The result tells whether the key was used.
    switch (key.key)
    {
        case OS_KEY_CAPS_LOCK:
            ShowCaps(FrameGetKeyState(OS_KEY_CAPS_LOCK));
            return true;
        case OS_KEY_ESCAPE:
            Notify(CTL_EDIT_NOTIFY_ESCAPE);
            return true;
        case OS_KEY_BACKSPACE:
        case OS_KEY_DELETE:
            if (m_readOnly)
                return true;
            // Without a selection, one character next to the caret is selected and then deleted
            // like any other selection: Backspace with the caret at 3 sets the anchor to 2. At the
            // edge of the text the selection stays empty and nothing is removed.
            if (m_caret == m_anchor)
            {
                if (key.key == OS_KEY_BACKSPACE && m_caret)
                    m_anchor = m_caret - 1;
                else if (key.key == OS_KEY_DELETE && m_caret < length)
                    m_anchor = m_caret + 1;
            }
            CancelComposition();
            DeleteSelection();
            Normalize(false);
            Redraw();
            Notify(CTL_EDIT_NOTIFY_CHANGED);
            return true;
        case OS_KEY_ENTER:
        case OS_KEY_NUMPAD_ENTER:
            Notify(CTL_EDIT_NOTIFY_ENTER);
            return true;
        case OS_KEY_TAB:
            Notify(CTL_EDIT_NOTIFY_TAB);
            return true;
        case OS_KEY_END:
        case OS_KEY_HOME:
            // Shift leaves the anchor where it is, which extends the selection; without it the
            // anchor follows the caret and the selection disappears. The arrow keys do the same.
            m_caret = key.key == OS_KEY_END ? length : 0;
            if (!shift)
                m_anchor = m_caret;
            break;
        case OS_KEY_LEFT:
        case OS_KEY_RIGHT:
        {
            const bool left = key.key == OS_KEY_LEFT;
            // Ctrl is tested first and jumps by words even with a selection. Otherwise a plain
            // arrow collapses the selection to its edge instead of stepping: with caret 5 and
            // anchor 2, Left goes to 2 and Right stays at 5.
            if (ctrl)
                m_caret = left ? PreviousWord(m_caret) : NextWord(m_caret);
            else if (m_caret != m_anchor && !shift)
                m_caret = left ? std::min(m_caret, m_anchor) : std::max(m_caret, m_anchor);
            else if (left && m_caret)
                --m_caret;
            else if (!left && m_caret < length)
                ++m_caret;
            if (!shift)
                m_anchor = m_caret;
            break;
        }
        // Letters are commands only together with Ctrl. Typed text arrives separately through
        // FRAME_MSG_CHAR.
        case 'A':
            if (!ctrl)
                return false;
            m_caret = length;
            m_anchor = 0;
            break;
        case 'C':
            if (!ctrl)
                return false;
            Copy();
            return true;
        case 'V':
            if (!ctrl)
                return false;
            Paste();
            return true;
        case 'X':
        {
            if (!ctrl)
                return false;
            // Copy refuses a password, so cutting one would delete the text without putting it on
            // the clipboard.
            if (m_readOnly || Has(CTL_EDIT_STYLE_PASSWORD))
                return true;
            if (m_caret != m_anchor)
            {
                Copy();
                DeleteSelection();
                Normalize(false);
                Redraw();
                Notify(CTL_EDIT_NOTIFY_CHANGED);
            }
            else if (ShowsHint())
            {
                Copy();
                Notify(CTL_EDIT_NOTIFY_CHANGED);
            }
            return true;
        }
        default:
            return false;
    }
    Redraw();
    ImeSync();
    return true;
}

void CtlEditProps::OnKey(const FrameKeyMsg& key)
{
    // Combinations with Alt are left to the default procedure, which gets the message after this
    // call anyway.
    if (key.modifiers & EVENT_MOD_ALT)
        return;
    SingleLineKey(key);
}

// ---- Mouse ------------------------------------------------------------------------------------

void CtlEditProps::SetCaretFromPoint(const Vec2& point)
{
    // The hint's characters are not text positions; the empty text has only position 0.
    if (ShowsHint())
    {
        m_caret = 0;
        return;
    }
    TArray<char16_t> shown{64};
    DisplayText(&shown);
    // Undoes the shifts that Draw applies, giving a distance from the start of the text. At a
    // scroll offset of -80, a point at 30 is 110 into the text.
    const float x =
        point.x - m_scrollOffset - (m_imeOn ? EDIT_IME_RESERVE * FrameGetTextHeight(m_frame) : 0);
    const uint32_t length = Length();
    uint32_t best = 0;
    float bestDistance = std::fabs(x);
    // Picks the boundary nearest to the point by measuring every prefix. With boundaries at 0, 10
    // and 20, a point at 14 gives 1; a tie such as 15 also gives 1, because only a smaller
    // distance replaces the best.
    for (uint32_t i = 1; i <= length; ++i)
    {
        const float d = std::fabs(PrefixWidth(shown.Ptr(), i) - x);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }
    m_caret = best;
}

void CtlEditProps::OnMousePress(const FrameMouseMsg& mouse)
{
    // A press during a composition only ends it. The caret is not moved and no drag point is
    // recorded.
    if (m_composing)
    {
        CancelComposition();
        Redraw();
        return;
    }
    m_pressPoint = {mouse.x, mouse.y};
    const bool focused = FrameHasFocus(m_frame);
    SetCaretFromPoint(m_pressPoint);
    if (!(mouse.modifiers & EVENT_MOD_SHIFT))
        m_anchor = m_caret;
    // A double click widens the selection to the blanks on both sides: in "one two", a caret at 5
    // selects 4 to 7. Between two blanks it stays empty.
    if (mouse.flags & FRAME_MOUSE_FLAG_DOUBLE)
    {
        uint32_t start = m_caret, end = m_caret;
        while (start > 0 && !IIsSpace(m_text[start - 1]))
            --start;
        while (end < Length() && !IIsSpace(m_text[end]))
            ++end;
        m_anchor = start;
        m_caret = end;
    }
    // Only an edit that already had the focus opens the keyboard here; gaining the focus opens it
    // through IFocus.
    if (focused)
        OpenKeyboard();
    Redraw();
    ImeSync();
}

// ---- Set, create, draw ------------------------------------------------------------------------

void CtlEditProps::SetText(const char16_t* text)
{
    // Null empties the edit. New text drops the marks and goes through the filter and the limit.
    // The parent is not notified, unlike after typing or pasting.
    CancelComposition();
    m_text.SetCount(0);
    if (text)
        m_text.Append(text, StrLen(text));
    m_text.Add(0);
    m_marks.SetCount(0);
    // Must come before Normalize, which subtracts the dropped characters from caret and anchor;
    // positions from a longer old text would not fit the new one.
    m_caret = m_anchor = Length();
    Normalize(true);
    m_caret = m_anchor = Length();
    Redraw();
}

void CtlEditProps::OnCreated()
{
    FrameSetOffset(m_frame, {0, 0});
    FrameGamepadSetFlags(m_frame, EDIT_GAMEPAD_FLAGS, 0);
}

void CtlEditProps::Draw(const FrameMsgContent& content)
{
    // Drawing sends messages whose handlers may destroy the edit. The id is kept locally and
    // checked after each send, so no member is read once the frame is gone.
    const unsigned frameId = m_frame;
    TArray<char16_t> shown{64};
    DisplayText(&shown);
    const uint32_t n = shown.Count() - 1;
    const CtlEditCaret cs = CaretState();
    const float line = FrameGetTextHeight(frameId);
    const float pixel = FrameGetScale();
    Rect area = content.client;
    // The minimum keeps the area from turning inside out in an edit narrower than the reserve.
    if (m_imeOn)
        area.x0 = std::min(area.x0 + EDIT_IME_RESERVE * line, area.x1);
    const float areaWidth = area.x1 - area.x0;
    const float width = PrefixWidth(shown.Ptr(), n);

    // Whole steps of 80 keep both visual focus ends in view; the text's end stays at or past
    // the right edge.
    if (width <= areaWidth)
        m_scrollOffset = 0;
    else
    {
        // The secondary position is handled last, so it decides the view when both cannot be
        // visible at once.
        for (uint32_t index : {cs.primaryVisualFocusIndex, cs.secondaryVisualFocusIndex})
        {
            const float x = PrefixWidth(shown.Ptr(), index);
            while (x + m_scrollOffset > areaWidth)
                m_scrollOffset -= EDIT_SCROLL_STEP;
            while (x + m_scrollOffset < 0)
                m_scrollOffset += EDIT_SCROLL_STEP;
        }
        // With an area of 100, a text of 250 and the caret at its end, the steps go from 0 to
        // -160; the lower bound of 100 - 250 pulls that back to -150, leaving the text's end
        // exactly at the right edge.
        m_scrollOffset = std::min(std::max(m_scrollOffset, areaWidth - width), 0.0f);
    }
    const float x0 = area.x0 + m_scrollOffset;
    auto at = [&](uint32_t index) { return x0 + PrefixWidth(shown.Ptr(), index); };

    if (content.layers & (1u << FRAME_CONTENT_TEXT_LAYER))
    {
        // Sent to the edit itself as message 93 instead of drawn directly; the default drawing is
        // that case in CtlEditProc.
        FrameSendTextMsg(frameId, 93, shown.Ptr(), n, {x0, area.y0, x0 + width, area.y1},
                         EDIT_TEXT_FORMAT, 0, 0, 0, 0);
        if (!FrameIsValid(frameId))
            return;
    }
    auto painting = [&](uint32_t layer) { return (content.layers & (1u << layer)) != 0; };
    const uint32_t selectionLayer = cs.blinkSelection ? EDIT_LAYER_CARET : EDIT_LAYER_SELECTION;
    if (cs.cursorIndex != cs.selectionIndex && painting(selectionLayer))
    {
        const uint32_t lo = std::min(cs.cursorIndex, cs.selectionIndex);
        const uint32_t hi = std::max(cs.cursorIndex, cs.selectionIndex);
        FrameSendElementMsg(frameId, EDIT_ELEMENT_SELECTION, 0, {at(lo), area.y0, at(hi), area.y1},
                            selectionLayer, 0);
        if (!FrameIsValid(frameId))
            return;
    }
    const float caretX = at(cs.cursorIndex);
    if (cs.showCaret && painting(EDIT_LAYER_CARET))
    {
        // The caret is two pixels wide around the boundary and is pushed inwards at the edges.
        // With a pixel of 1 and an area from 0 to 100, it covers 0 to 2 at the left end and 98 to
        // 100 at the right.
        float left = caretX - pixel, right = caretX + pixel;
        if (left < area.x0)
            left += pixel, right += pixel;
        if (right > area.x1)
            left -= pixel, right -= pixel;
        FrameSendElementMsg(frameId, EDIT_ELEMENT_CARET, 0, {left, area.y0, right, area.y1},
                            EDIT_LAYER_CARET, 0);
        if (!FrameIsValid(frameId))
            return;
    }
    if (m_imeOn && painting(EDIT_LAYER_IME))
    {
        const float side = std::max(EDIT_IME_SQUARE * pixel, line);
        const float y = (content.client.y0 + content.client.y1 - side) / 2;
        FrameSendElementMsg(frameId, EDIT_ELEMENT_IME, 0,
                            {content.client.x0, y, content.client.x0 + side, y + side},
                            EDIT_LAYER_IME, 0);
        if (!FrameIsValid(frameId))
            return;
    }
    // Not tied to a layer: the input method's windows are placed whenever the edit is drawn, after
    // scrolling has settled the caret's position.
    if (m_imeOn)
        UpdateCandidatePosition(caretX, area.y0);
    // Runs of marked characters and the composition's clauses.
    if (!ShowsHint() && painting(EDIT_LAYER_MARKS))
    {
        // Neighbouring characters with the same mark share one element. Marks 0, 1, 1, 2 give mark
        // 1 over positions 1 to 3 and mark 2 over 3 to 4. There may be more marks than characters,
        // hence the second bound.
        for (uint32_t i = 0; i < m_marks.Count() && i < n;)
        {
            const uint32_t mark = m_marks[i];
            uint32_t end = i + 1;
            while (end < m_marks.Count() && end < n && m_marks[end] == mark)
                ++end;
            if (mark && mark <= EDIT_MAX_MARK)
            {
                FrameSendElementMsg(frameId, EDIT_ELEMENT_MARK + mark, 0,
                                    {at(i), area.y0, at(end), area.y1}, EDIT_LAYER_MARKS, 0);
                if (!FrameIsValid(frameId))
                    return;
            }
            i = end;
        }
        for (const CtlEditClause& c : m_clauses)
        {
            // Normalize may have cut the text after the clauses were stored, so a clause can reach
            // beyond what is displayed and is then left out.
            if (c.attribute > EDIT_MAX_CLAUSE_ATTRIBUTE || c.start >= c.end || c.end > n)
                continue;
            FrameSendElementMsg(frameId, EDIT_ELEMENT_CLAUSE + c.attribute, 0,
                                {at(c.start), area.y0, at(c.end), area.y1}, EDIT_LAYER_MARKS, 0);
            if (!FrameIsValid(frameId))
                return;
        }
    }
}

// ---- The procedure ----------------------------------------------------------------------------

namespace
{

// Order matters on gaining the focus: the parent hears first and may destroy the edit, so the
// input method and the keyboard are started only if it survives. Losing the focus undoes both and
// notifies last.
void IFocus(CtlEditProps* e, bool gained)
{
    const unsigned frameId = e->m_frame;
    if (gained)
    {
        if (e->Has(CTL_EDIT_STYLE_PASSWORD))
            e->ShowCaps(FrameGetKeyState(OS_KEY_CAPS_LOCK));
        // Gaining the focus selects the whole text, so the first key typed replaces it, unless the
        // style asks to keep the selection.
        if (!e->m_readOnly && !e->Has(CTL_EDIT_STYLE_KEEP_SELECTION))
        {
            e->m_anchor = 0;
            e->m_caret = e->Length();
        }
        e->Redraw();
        if (!e->Notify(CTL_EDIT_NOTIFY_FOCUS))
            return;
        if (e->Has(CTL_EDIT_STYLE_ENABLE_IME))
        {
            OsImeEnable();
            e->m_imeOn = true;
            e->ImeSync();
        }
        e->OpenKeyboard();
        return;
    }
    if (e->Has(CTL_EDIT_STYLE_PASSWORD))
        e->ShowCaps(false);
    if (e->m_imeOn)
    {
        // Completing the composition can settle the text, so the parent is told of a change
        // whenever the input method was on, before it hears of the blur.
        e->EndIme();
        if (!e->Notify(CTL_EDIT_NOTIFY_CHANGED))
            return;
    }
    if (e->m_keyboardOpen)
    {
        OsInputOskHide();
        e->m_keyboardOpen = false;
    }
    // Otherwise a later layout would open the keyboard for an edit that has lost the focus.
    e->m_keyboardPending = false;
    if (!e->Has(CTL_EDIT_STYLE_KEEP_SELECTION))
        e->m_anchor = e->m_caret;
    e->Redraw();
    e->Notify(CTL_EDIT_NOTIFY_BLUR);
    (void)frameId;
}

void IComposition(CtlEditProps* e, const FrameImeCompositionMsg& m)
{
    if (e->m_readOnly || !e->m_imeOn)
        return;
    // The text comes as the input method holds it (with its terminator); positions and clauses
    // are held to it.
    uint32_t length = 0;
    while (length < m.textChars && m.text[length])
        ++length;
    // The message replaces the whole text rather than a part, matching ImeSync, which hands over
    // the whole text. The old marks no longer fit and are dropped.
    e->m_text.SetCount(0);
    e->m_text.Append(m.text, length);
    e->m_text.Add(0);
    e->m_marks.SetCount(0);
    // The block gives selection start, end and caret; the anchor is the end where the caret is
    // not. With 2, 5 and caret 5 the anchor is 2, with caret 2 it is 5. Words 3 and 4 flag a
    // running composition and one selected as a whole.
    const uint32_t selStart = std::min(m.block[0], length), selEnd = std::min(m.block[1], length);
    e->m_caret = std::min(m.block[2], length);
    e->m_anchor = e->m_caret == selStart ? selEnd : selStart;
    e->m_composing = m.block[3] != 0;
    e->m_wholeSelected = e->m_composing && m.block[4] != 0;
    e->m_clauses.SetCount(0);
    if (e->m_composing && m.extraData)
        for (uint32_t i = 0; i < m.extra && i < OS_IME_MAX_CLAUSES; ++i)
        {
            // Each clause is three 32-bit words: start, end and attribute. They are copied out
            // byte-wise, so the data needs no particular alignment.
            uint32_t words[3];
            MemCopy(words, (const uint8_t*)m.extraData + 12 * i, sizeof(words));
            const uint32_t start = std::min(words[0], length), end = std::min(words[1], length);
            if (start < end)
                e->m_clauses.Add({start, end, words[2]});
        }
    // A commit is filtered as a paste; a composition still running is not.
    e->Normalize(!e->m_composing, true);
    e->Redraw();
    e->Notify(CTL_EDIT_NOTIFY_CHANGED);
}

// Passes a record on to the candidate or reading window. With `create` a missing window is made
// first; without it, a change for a window that does not exist is ignored.
void ICandidateChild(CtlEditProps* e, uint32_t code, bool create, uintptr_t record)
{
    const unsigned frameId = e->m_frame;
    unsigned child = FrameGetChild(frameId, code);
    if (!child && create)
    {
        // The standard procedures are filled in before message 95 goes out, so a handler can
        // replace any of them and no answer keeps the defaults.
        CtlEditChildProcs procs = {CtlImeCand, CtlImeReading, CtlScroll};
        FrameSendMsg(frameId, 95, 0, (uintptr_t)&procs);
        if (!FrameIsValid(frameId))
            return;
        child = FrameCreate(frameId, EDIT_CHILD_STYLES, code,
                            code == CTL_EDIT_CHILD_CANDIDATES ? procs.candidates : procs.reading, 0,
                            nullptr);
        if (!child || !FrameIsValid(child))
            return;
    }
    // Message 84 here is the child's, not the edit's read-only query of the same number. The
    // record may live on the caller's stack, as in IReading, so it is valid only during this call.
    if (child && record)
        FrameSendMsg(child, 84, record, 0);
    // Forces a redraw, in which Draw places the window at the caret.
    if (FrameIsValid(frameId))
        FrameClearContent(frameId);
}

// The reading window's record from the OS layer's: one string per reading character.
void IReading(CtlEditProps* e, const FrameImeReadingMsg& m, bool create)
{
    // Characters come as 4-byte words, so the byte size in header[3] also bounds the count: 10
    // announced characters with 12 bytes of data give 3.
    const uint32_t count = std::min(m.header[1], m.header[3] / 4);
    TArray<char16_t> strings{64};
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t word;
        MemCopy(&word, (const uint8_t*)m.data + 4 * i, sizeof(word));
        strings.Add((char16_t)word);
        strings.Add(0);
    }
    // Closes the list with an empty string: "ab" is stored as a, 0, b, 0, 0.
    strings.Add(0);
    const CtlImeReadingRecord record = {m.header[0], count, m.header[2], 0, strings.Ptr()};
    ICandidateChild(e, CTL_EDIT_CHILD_READING, create, (uintptr_t)&record);
}

void IDestroyChild(CtlEditProps* e, uint32_t code)
{
    if (const unsigned child = FrameGetChild(e->m_frame, code))
        FrameDestroy(child);
}

void ILayoutCaps(CtlEditProps* e, float width)
{
    if (const unsigned caps = FrameGetChild(e->m_frame, CTL_EDIT_CHILD_CAPS))
    {
        // Sits at the right edge, less a margin. In an edit 300 wide, a notice measured at 120 is
        // placed at 164.
        const Vec2 size = FrameMeasure(caps, {EDIT_CAPS_WIDTH, 0});
        FrameSetRect(caps, {width - EDIT_CAPS_MARGIN - size.x, 0}, size);
    }
}

} // namespace

// Cases that `return` have fully answered a message; those that `break` let FrameDefProc see it
// too. Where handling can run foreign handlers, the frame is checked through hdr.frameId before
// going on, since `e` may have been deleted meanwhile. Messages 84 to 93 are the control's own.
uintptr_t CtlEditProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    CtlEditProps* e = IGetEdit(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            FrameClassCreateMsg& msg = *(FrameClassCreateMsg*)wparam;
            ASSERT_TEXT(!((*msg.styles & CTL_EDIT_STYLE_ENABLE_IME) &&
                          (*msg.styles & CTL_EDIT_STYLE_PASSWORD)),
                        "!( (*msg.styles & CTL_EDIT_STYLE_ENABLE_IME) && (*msg.styles & "
                        "CTL_EDIT_STYLE_PASSWORD) )");
            // The multiword filter accepts a blank only between accepted words, so it has to be
            // combined with the letter or digit style and cannot be combined with the style that
            // forbids blanks.
            ASSERT_TEXT(!((*msg.styles & CTL_EDIT_STYLE_MULTIWORD) &&
                          !(*msg.styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC))),
                        "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && !(*msg.styles & "
                        "(CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)) )");
            ASSERT_TEXT(!((*msg.styles & CTL_EDIT_STYLE_MULTIWORD) &&
                          (*msg.styles & CTL_EDIT_STYLE_NO_WHITESPACE)),
                        "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && (*msg.styles & "
                        "CTL_EDIT_STYLE_NO_WHITESPACE) )");
            *msg.styles |= CTL_STYLE_TAB_STOP;
            msg.baseProc = CtlDefProc;
            return 0;
        }
        case FRAME_MSG_CREATE:
            e = (hdr.styles & CTL_EDIT_STYLE_MULTILINE)
                    ? CtlEditMultiCreate(hdr.frameId, hdr.styles)
                    : new CtlEditProps(hdr.frameId, hdr.styles);
            // An empty edit still holds the terminator. From here on m_text.Count() is at least 1,
            // which the length, the limit and the caret reads depend on.
            e->m_text.Add(0);
            *hdr.param = (uintptr_t)e;
            return 0;
        case FRAME_MSG_CREATED:
            if (e)
                e->OnCreated();
            break;
        case FRAME_MSG_DESTROY:
            if (e)
            {
                // Ends what reaches beyond this object, the input method and the on-screen
                // keyboard, while its state still exists.
                e->EndIme();
                if (e->m_keyboardOpen)
                    OsInputOskHide();
            }
            delete e;
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& el = *(const FrameElementMsg*)wparam;
            // Zero means no default drawing. That is the case for the input method's square and
            // for mark 2.
            uint32_t color = 0;
            Rect rect = el.rect;
            switch (el.element)
            {
                case EDIT_ELEMENT_BACKGROUND:
                    color = !FrameIsEnabledInTree(hdr.frameId) || (e && e->m_readOnly)
                                ? EDIT_COLOR_BACKGROUND_OFF
                                : EDIT_COLOR_BACKGROUND;
                    rect = {rect.x0 + 1, rect.y0 + 1, rect.x1 - 1, rect.y1 - 1};
                    break;
                case EDIT_ELEMENT_CARET:
                    color = EDIT_COLOR_CARET;
                    break;
                case EDIT_ELEMENT_MARK + 1:
                    color = EDIT_COLOR_MARK;
                    break;
                case EDIT_ELEMENT_SELECTION:
                    color = EDIT_COLOR_SELECTION;
                    break;
                default:
                    if (el.element >= EDIT_ELEMENT_CLAUSE &&
                        el.element <= EDIT_ELEMENT_CLAUSE + EDIT_MAX_CLAUSE_ATTRIBUTE)
                        color = s_clauseColors[el.element - EDIT_ELEMENT_CLAUSE];
                    break;
            }
            if (color)
                CtlDrawSolidQuad(hdr.frameId, rect, color, el.layer, (HGrModel*)el.data);
            return 0;
        }
        case FRAME_MSG_PAINT:
            if (e)
                e->Draw(*(const FrameMsgContent*)wparam);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {EDIT_INSET, EDIT_INSET, EDIT_INSET, EDIT_INSET};
            return 0;
        case FRAME_MSG_MEASURE:
            if (e)
            {
                FrameMsgMeasure& m = *(FrameMsgMeasure*)wparam;
                TArray<char16_t> shown{64};
                e->DisplayText(&shown);
                const float line = FrameGetTextHeight(hdr.frameId);
                // An edit with nothing to display asks for a square one line high, so that it does
                // not shrink to nothing.
                if (shown.Count() <= 1)
                    m.result = {line, line};
                else
                    m.result =
                        FrameMeasureText(hdr.frameId, shown.Ptr(), shown.Count() - 1,
                                         {0, 0, m.availableWidth, m.availableHeight},
                                         EDIT_TEXT_FORMAT, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
                return 0;
            }
            break;
        case FRAME_MSG_LAYOUT:
            if (e)
            {
                e->m_laidOut = true;
                ILayoutCaps(e, ((const FrameMsgLayout*)wparam)->clientWidth);
                // Carries out a request that OpenKeyboard put off because the edit had no
                // rectangle yet.
                if (e->m_keyboardPending)
                    e->OpenKeyboard();
            }
            break;
        case FRAME_MSG_TEXT_STYLE:
            if (e)
                e->Redraw();
            break;
        case FRAME_MSG_TEXT_DECODED:
            // TakeDecoded is called first so that the hint receives its text even while typed text
            // covers it; only the redraw depends on the edit being empty.
            if (e && e->m_hint.TakeDecoded((const FrameMsgTextDecoded*)wparam) && !e->Length())
                e->Redraw();
            break;
        case FRAME_MSG_SCALE_OPTION:
            if (e)
                e->m_hint.Redecode(hdr.frameId, CtlTextHolder::RedecodeKey(wparam));
            break;
        case FRAME_MSG_CHAR:
            if (e)
            {
                e->Type((char16_t)((const FrameKeyMsg*)wparam)->key);
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        case FRAME_MSG_KEY_DOWN:
            if (e)
            {
                e->OnKey(*(const FrameKeyMsg*)wparam);
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        case FRAME_MSG_MOUSE_DOWN:
            if (e && ((const FrameMouseMsg*)wparam)->button == FRAME_MOUSE_BUTTON_LEFT)
            {
                e->OnMousePress(*(const FrameMouseMsg*)wparam);
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        case FRAME_MSG_MOUSE_MOVE:
        {
            const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
            if (!e || !(m.buttonState & (1u << FRAME_MOUSE_BUTTON_LEFT)) || e->m_composing)
                break;
            const float dx = m.x - e->m_pressPoint.x, dy = m.y - e->m_pressPoint.y;
            // The press point follows the mouse, so each move is compared with the last one. The
            // anchor stays where the press put it, and that makes the drag a selection.
            if (dx * dx + dy * dy > EDIT_DRAG_EPSILON)
            {
                e->m_pressPoint = {m.x, m.y};
                e->SetCaretFromPoint(e->m_pressPoint);
                e->Redraw();
            }
            break;
        }
        case FRAME_MSG_MOUSE_WHEEL:
            if (e)
                e->OnWheel(FrameMouseMsgAmount(*(const FrameMouseMsg*)wparam));
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        case FRAME_MSG_NOTIFY:
            if (e)
                e->OnChildNotify(*(const FrameNotifyMsg*)wparam);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        case FRAME_MSG_FOCUS:
            if (e)
                IFocus(e, wparam != 0);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        case FRAME_MSG_GAMEPAD_ACTION:
            if (e && ((const FrameGamepadButtonMsg*)wparam)->button == FRAME_GAMEPAD_ACTION_CLICK)
            {
                e->OpenKeyboard();
                if (lparam)
                    *(uintptr_t*)lparam = 1;
                return 0;
            }
            break;
        case FRAME_MSG_IME_CANDIDATE_CHANGE:
        case FRAME_MSG_IME_CANDIDATE_OPEN:
            // Opening creates the candidate window if needed; a mere change updates an existing
            // one.
            if (e)
                ICandidateChild(e, CTL_EDIT_CHILD_CANDIDATES,
                                hdr.msgId == FRAME_MSG_IME_CANDIDATE_OPEN, wparam);
            break;
        case FRAME_MSG_IME_CANDIDATE_CLOSE:
            if (e)
                IDestroyChild(e, CTL_EDIT_CHILD_CANDIDATES);
            break;
        case FRAME_MSG_IME_READING:
            if (e)
                IReading(e, *(const FrameImeReadingMsg*)wparam, true);
            break;
        case FRAME_MSG_IME_READING_CLOSE:
            if (e)
                IDestroyChild(e, CTL_EDIT_CHILD_READING);
            break;
        case FRAME_MSG_IME_MODE:
            if (e)
            {
                const FrameMsgPair& p = *(const FrameMsgPair*)wparam;
                if (p.a != e->m_imeState[0] || p.b != e->m_imeState[1])
                {
                    e->m_imeState[0] = p.a;
                    e->m_imeState[1] = p.b;
                    e->Redraw();
                }
            }
            break;
        case FRAME_MSG_IME_CURSOR:
            if (e)
            {
                const uint32_t* w = (const uint32_t*)wparam;
                const uint32_t length = e->Length();
                // The three words are the caret and the two ends of the selection; the anchor
                // becomes the end away from the caret. 5, 2, 5 gives anchor 2, and 2, 2, 5 gives
                // anchor 5.
                e->m_caret = std::min(w[0], length);
                e->m_anchor = std::min(e->m_caret == w[2] ? w[1] : w[2], length);
                e->Redraw();
            }
            break;
        case FRAME_MSG_IME_COMPOSITION:
            if (e)
            {
                IComposition(e, *(const FrameImeCompositionMsg*)wparam);
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        case 84:
            ASSERT_TEXT(lparam, "readOnly");
            *(uint32_t*)lparam = e ? e->m_readOnly : 0;
            return 0;
        case 85:
        {
            ASSERT_TEXT(lparam, "text");
            char16_t* out = (char16_t*)lparam;
            const uint32_t capacity = (uint32_t)wparam;
            if (!e || !capacity)
                return 0;
            // The capacity includes the terminator: "ab cd" with capacity 4 gives "ab" and the
            // blank. The trailing blank that the multiword filter tolerates while typing is left
            // out.
            uint32_t length = e->Length();
            if (e->Has(CTL_EDIT_STYLE_MULTIWORD) && length && IIsSpace(e->m_text[length - 1]))
                --length;
            const uint32_t n = std::min(length, capacity - 1);
            MemCopy(out, e->m_text.Ptr(), n * sizeof(char16_t));
            out[n] = 0;
            return 0;
        }
        case 86:
        {
            ASSERT_TEXT(lparam, "textLen");
            if (!e)
                return 0;
            ASSERT_TEXT(e->m_text.Count(), "m_text.Count()");
            // Trims the same trailing blank as message 85, so the two agree. The terminator is not
            // counted; a buffer needs one more character.
            uint32_t length = e->Length();
            if (e->Has(CTL_EDIT_STYLE_MULTIWORD) && length && IIsSpace(e->m_text[length - 1]))
                --length;
            *(uint32_t*)lparam = length;
            return 0;
        }
        case 87:
            if (e)
            {
                const CtlMsgPair& p = *(const CtlMsgPair*)wparam;
                const uint32_t* values = (const uint32_t*)p.first;
                const uint32_t count = values ? (uint32_t)p.second : 0;
                // Setting the same marks again costs no redraw. A null pointer counts as an empty
                // list and removes the marks.
                bool same = count == e->m_marks.Count();
                for (uint32_t i = 0; same && i < count; ++i)
                    same = values[i] == e->m_marks[i];
                if (!same)
                {
                    e->m_marks.SetCount(0);
                    e->m_marks.Append(values, count);
                    FrameClearContent(hdr.frameId);
                }
            }
            return 0;
        case 88:
            if (e)
            {
                // The limit includes the terminator, so 1 permits no text at all. Lowering it cuts
                // text that is too long at once, without notifying the parent.
                ASSERT_TEXT(wparam >= 1, "charCount >= 1");
                e->m_maxCharCount = (uint32_t)wparam;
                if (e->m_text.Count() > e->m_maxCharCount)
                {
                    e->Normalize(false);
                    e->Redraw();
                }
            }
            return 0;
        case 89:
            if (e)
            {
                e->m_readOnly = (uint32_t)wparam;
                // A composition in progress is dropped whichever way the setting goes.
                e->CancelComposition();
                e->Redraw();
            }
            return 0;
        case 90:
            if (e)
            {
                const uint16_t* coded = (const uint16_t*)wparam;
                // Null or an empty string removes the hint. A set hint needs
                // FRAME_MSG_SCALE_OPTION, whose case decodes it again.
                if (coded && coded[0])
                {
                    e->m_hint.SetCoded(hdr.frameId, coded);
                    FrameRegisterMsg(hdr.frameId, FRAME_MSG_SCALE_OPTION);
                }
                else
                    e->m_hint.Clear();
                if (FrameIsValid(hdr.frameId))
                    e->Redraw();
            }
            return 0;
        case 91:
            if (e)
            {
                const CtlMsgPair& p = *(const CtlMsgPair*)wparam;
                // Count() includes the terminator, so the position after the last character is
                // permitted.
                ASSERT_TEXT(p.first < e->m_text.Count(), "selection.cursorIndex < m_text.Count()");
                ASSERT_TEXT(p.second < e->m_text.Count(),
                            "selection.selectionTermIndex < m_text.Count()");
                e->m_caret = (uint32_t)p.first;
                e->m_anchor = (uint32_t)p.second;
                e->Redraw();
                e->ImeSync();
            }
            return 0;
        case 92:
            if (e)
                e->SetText((const char16_t*)wparam);
            return 0;
        case 93:
        {
            const FrameTextMsg& t = *(const FrameTextMsg*)wparam;
            if (!t.values[2])
                FrameDrawTextRec(hdr.frameId, *(const FrameTextRec*)wparam);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

void CtlEditGetText(unsigned frameId, char16_t* text, unsigned chars)
{
    ASSERT_TEXT(text, "text");
    // Empties the buffer first, because message 85 writes nothing when the frame has no edit
    // object.
    if (chars)
        text[0] = 0;
    FrameSendMsg(frameId, 85, chars, (uintptr_t)text);
}

void CtlEditSetText(unsigned frameId, const char16_t* text)
{
    // Null is refused here although message 92 accepts it; pass an empty string to clear the edit.
    ASSERT_TEXT(text, "text");
    FrameSendMsg(frameId, 92, (uintptr_t)text, 0);
}

void CtlEditSetKeyboardEnabled(bool enabled)
{
    // Affects only later attempts to open the keyboard; one that is already open stays.
    s_keyboardEnabled = enabled;
}
