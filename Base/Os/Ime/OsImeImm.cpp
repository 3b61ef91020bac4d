// The classic input-method path: messages of the back end become edit-copy updates and events.
#include "Base/Os/Ime/OsImeLocal.h"
#include "Base/Rtl/Mem.h"

namespace
{

// Turns back-end messages into changes of the edit copy and into posted records. ImmSink takes the
// messages and drops them while text services are on, or while the back end or the edit copy is
// missing. Composition messages rewrite the selected range of the text and then post the result,
// while candidate and reading notices build their payloads straight from the back end. Layout,
// open-status and conversion-mode changes go to OsImeImmStateEvent, which keeps the language that
// the other handlers branch on.
uint32_t ILayoutNumber(uint32_t layout)
{
    // Takes the high word without its top three bits: 0xE0080404 gives 0xE008, then 8.
    return (layout >> 16) & 0x1FFF;
}

// The indicator shown for traditional Chinese layouts.
uint32_t IIndicator(const OsImeState& s)
{
    if (s.language != IME_LANG_CHT)
        return 0; // simplified Chinese needs a recognised input method, which X11 has not
    const uint32_t n = ILayoutNumber(s.layout);
    if (n >= 1 && n <= 9)
        return n;
    // Numbers 1 to 9 stand for themselves, 31 and 32 continue them as 10 and 11, and all others
    // show no indicator.
    if (n == 31)
        return 10;
    if (n == 32)
        return 11;
    return 0;
}

// Reads a composition string kind into units (at most 255 characters).
uint32_t IReadString(ImeBackend* backend, uint32_t kind, char16_t* out)
{
    // The size is in bytes, 510 for 255 units. A zero or negative result reads as an empty string.
    const int32_t bytes = backend->GetCompositionString(kind, out, 510);
    const uint32_t count = bytes > 0 ? (uint32_t)bytes / 2 : 0;
    return count > OS_IME_MAX_STRING ? OS_IME_MAX_STRING : count;
}

void IPostComposition(const ImeTextState* t)
{
    OsImePost(OS_WM_IME_COMPOSITION, OsImeBuildComposition(t, t->clauses, t->clauseCount));
}

void ICompositionUpdate(OsImeState& s, uint32_t changes)
{
    ImeTextState* t = s.text;
    char16_t buffer[OS_IME_MAX_STRING + 1];
    // One message may carry both a result and a new composition, so the result goes first. With a
    // selection of [2, 5) and a result of 4 units, the selection collapses to 6, and a composition
    // of 3 units then fills [6, 9).
    if (changes & IME_GCS_RESULTSTR)
    {
        const uint32_t n = IReadString(s.backend, IME_GCS_RESULTSTR, buffer);
        OsImeTextReplace(t, t->selStart, t->selEnd, buffer, n);
        t->selStart = t->selEnd = t->selStart + n;
        t->composing = 0;
    }
    if (changes & IME_GCS_COMPSTR)
    {
        const uint32_t n = IReadString(s.backend, IME_GCS_COMPSTR, buffer);
        if (s.language == IME_LANG_CHT)
        {
            // Traditional Chinese without a recognised input method: the composition is shown
            // as a reading string instead.
            OsImePost(OS_WM_IME_READING_PAYLOAD, OsImeBuildReading(1, buffer, n, -1));
        }
        else
        {
            // The selection spans the running composition, because selEnd is moved to its end
            // below. The next update therefore replaces this string instead of adding to it.
            OsImeTextReplace(t, t->selStart, t->selEnd, buffer, n);
            const int32_t cursor = s.backend->GetCompositionString(IME_GCS_CURSORPOS, nullptr, 0);
            // The cursor is relative to the composition, the caret to the whole text.
            t->caret = t->selStart + (uint32_t)(cursor > 0 ? cursor : 0);
            if (s.language == IME_LANG_KOR)
                t->interim = 1;
            t->selEnd = t->selStart + n;
            t->composing = 1;
            if (s.language == IME_LANG_JPN)
            {
                // Each clause takes the attribute of its first character.
                uint8_t attributes[OS_IME_MAX_STRING + 1] = {};
                uint32_t bounds[OS_IME_MAX_CLAUSES + 1] = {};
                const int32_t attrBytes = s.backend->GetCompositionString(IME_GCS_COMPATTR, attributes,
                                                                          sizeof(attributes));
                const int32_t boundBytes = s.backend->GetCompositionString(IME_GCS_COMPCLAUSE, bounds,
                                                                           sizeof(bounds));
                // The bounds are 32-bit offsets, and each neighbouring pair makes a clause: 0, 2,
                // 5 gives [0, 2) and [2, 5), which are then shifted by selStart.
                const uint32_t boundCount = boundBytes > 0 ? (uint32_t)boundBytes / 4 : 0;
                t->clauseCount = 0;
                for (uint32_t i = 0; i + 1 < boundCount && t->clauseCount < OS_IME_MAX_CLAUSES; ++i)
                {
                    const uint32_t start = bounds[i];
                    // A bound past the string or running backwards ends the loop; the clauses
                    // already taken stay.
                    if (start > n || bounds[i + 1] > n || bounds[i + 1] < start)
                        break;
                    // Attributes come as one byte per character; a clause that starts past the
                    // bytes received gets 0.
                    const uint32_t attribute =
                        (attrBytes > 0 && start < (uint32_t)attrBytes) ? attributes[start] : 0;
                    t->clauses[t->clauseCount++] = {t->selStart + start, t->selStart + bounds[i + 1],
                                                    attribute > 5 ? (uint32_t)IME_ATTR_OTHER : attribute};
                }
            }
        }
    }
    IPostComposition(t);
}

void IPostCandidates(OsImeState& s, uint32_t message)
{
    ImeCandidateList list;
    if (!s.backend->GetCandidateList(&list) || !list.count)
        return;
    // A page holds at most 10 strings. A size of 0 is replaced from the count, which is not 0
    // here, so the remainder below never divides by zero.
    uint32_t pageSize = list.pageSize > 10 ? 10 : list.pageSize;
    if (!pageSize)
        pageSize = list.count < 10 ? list.count : 10;
    uint32_t pageStart = list.pageStart;
    // For Japanese, a selection outside the reported page moves the page to the one that holds it:
    // selection 23 with a page size of 9 starts at 18.
    if (s.language == IME_LANG_JPN && (list.selection < pageStart || list.selection >= pageStart + pageSize))
        pageStart = list.selection - list.selection % pageSize;
    // Without this clamp the unsigned subtraction below could wrap.
    if (pageStart > list.count)
        pageStart = list.count;
    // The last page may be short: 25 strings from 18 on leave 7, not 9.
    const uint32_t pageCount = list.count - pageStart < pageSize ? list.count - pageStart : pageSize;
    // Korean lists and unrecognised Chinese input methods have no selection to show.
    const bool noSelection = s.language == IME_LANG_KOR || s.language == IME_LANG_CHT ||
                             s.language == IME_LANG_CHS;
    OsImePost(message, OsImeBuildCandidates(s.vertical, list.count, s.variant,
                                            noSelection ? -1 : (int32_t)list.selection, pageStart,
                                            pageSize, list.strings + pageStart, pageCount));
}

void IPostReading(OsImeState& s)
{
    const char16_t* text = nullptr;
    int32_t error = -1;
    bool vertical = false;
    if (!s.backend->GetReadingString(&text, &error, &vertical) || !text)
        return;
    // The payload wants a horizontal flag while the back end reports vertical, hence the
    // inversion.
    OsImePost(OS_WM_IME_READING_PAYLOAD, OsImeBuildReading(vertical ? 0 : 1, text, OsImeStringLength(text), error));
}

class ImmSink final : public ImeBackendSink
{
public:
    void OnImeMessage(uint32_t message, uint32_t wParam, uint32_t lParam) override
    {
        OsImeState& s = OsImeGet();
        if (!s.backend || !s.text || s.textServices)
            return;
        switch (message)
        {
            case IME_WM_INPUTLANGCHANGE: OsImeImmStateEvent(lParam); break;
            case IME_WM_IME_SETCONTEXT:
                if (wParam)
                    OsImeImmStateEvent(s.backend->GetLayout());
                break;
            case IME_WM_IME_COMPOSITION: ICompositionUpdate(s, lParam); break;
            case IME_WM_IME_ENDCOMPOSITION:
                // Collapsing to the end keeps the text in the copy, and the next composition goes
                // in behind it.
                s.text->selStart = s.text->selEnd;
                s.text->caret = 0;
                s.text->composing = 0;
                s.text->interim = 0;
                s.text->clauseCount = 0;
                IPostComposition(s.text);
                break;
            case IME_WM_IME_NOTIFY:
                switch (wParam)
                {
                    case IME_IMN_SETCONVERSIONMODE:
                    case IME_IMN_SETOPENSTATUS: OsImeImmStateEvent(s.backend->GetLayout()); break;
                    case IME_IMN_OPENCANDIDATE:
                    case IME_IMN_CHANGECANDIDATE:
                        // Bit 0 of lParam stands for the first candidate list; notices for other
                        // lists alone are ignored.
                        if (lParam & 1)
                        {
                            s.candidateOpen = true;
                            IPostCandidates(s, wParam == IME_IMN_OPENCANDIDATE ? OS_WM_IME_CANDIDATES_OPENED
                                                                               : OS_WM_IME_CANDIDATES_CHANGED);
                        }
                        break;
                    case IME_IMN_CLOSECANDIDATE:
                        if (lParam & 1)
                        {
                            s.candidateOpen = false;
                            OsImePost(OS_WM_IME_CANDIDATES_CLOSED, nullptr);
                        }
                        break;
                    case IME_IMN_PRIVATE:
                        // While the candidate list is open, private notices post no reading
                        // string.
                        if (!s.candidateOpen)
                            IPostReading(s);
                        break;
                    default: break;
                }
                break;
            default: break;
        }
    }
};

} // namespace

ImeBackendSink* OsImeImmSink()
{
    // One sink serves the whole program run, so the caller must not delete it.
    static ImmSink s_sink;
    return &s_sink;
}

// Refreshes what depends on the layout, then posts the open state. The back end must be set before
// the call. Open status and conversion mode are read afresh each time, as they can change under
// the same layout.
void OsImeImmStateEvent(uint32_t layout)
{
    OsImeState& s = OsImeGet();
    bool open = s.backend->GetOpenStatus();
    const uint32_t mode = s.backend->GetConversionMode();
    if (layout != s.layout)
    {
        s.layout = layout;
        // The variant is 1 unless the layout is traditional Chinese with number 6.
        s.variant = 1;
        s.language = OsImeLanguageOfLangId((uint16_t)(layout & 0xFFFF));
        if (s.language == IME_LANG_CHT || s.language == IME_LANG_CHS || s.language == IME_LANG_JPN)
            s.vertical = 1;
        else if (s.language == IME_LANG_KOR)
            s.vertical = 0;
        if (s.language == IME_LANG_CHT && ILayoutNumber(layout) == 6)
            s.variant = 0;
    }
    // Korean and Chinese methods can be open while typing plain letters, so without the native bit
    // they are reported as closed.
    if ((s.language == IME_LANG_KOR || s.language == IME_LANG_CHT || s.language == IME_LANG_CHS) &&
        !(mode & IME_CMODE_NATIVE))
        open = false;
    // Bit 0 means open and the indicator starts at bit 16: indicator 8 gives 0x00080001. A closed
    // method posts 0 without any indicator.
    const uint32_t code = open ? (1u | (IIndicator(s) << 16)) : 0;
    OsImePostState(0, code, s.language);
}
