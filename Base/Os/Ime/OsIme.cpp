// Input methods: mode, life cycle, commands, the edit copy and the payload formats.
#include "Base/Os/Ime/OsImeLocal.h"
#include "Base/Os/OsX11.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Platform/Ime/ImeXim.h"

// Routes the game's input-method commands and field updates either to the text-services functions
// (OsCtf...) or to the classic back end, by the textServices flag that OsImeInit takes from the
// active back end. One static state holds the back end, the window, the enabled flag and the
// classic text copy. OsImeInit has to run before OsImeAttachWindow, which without a back end
// merely notes the window; OsImeDetachWindow frees the text copy again. The payload builders pack
// text, clauses and candidates into heap blocks that OsImePost carries to the interface. Further
// helpers edit the text copy, send page keys and measure the window through X11.
OsImeState& OsImeGet()
{
    static OsImeState s_state;
    return s_state;
}

// Splits the id into its low 10 bits (primary) and the bits above (sub). 0x0404 gives primary 4,
// sub 1, so CHT; 0x0804 falls in the 0x0800-0x0BFF range, so CHS; 0x0C04 lies above that range and
// ends as IME_LANG_NONE.
uint32_t OsImeLanguageOfLangId(uint16_t langId)
{
    const unsigned primary = langId & 0x3FF;
    const unsigned sub = langId >> 10;
    if (primary == 0x12)
        return IME_LANG_KOR;
    if (primary == 0x04 && sub == 1)
        return IME_LANG_CHT;
    if (primary == 0x04 && langId >= 0x0800 && langId <= 0x0BFF)
        return IME_LANG_CHS;
    if (primary == 0x11)
        return IME_LANG_JPN;
    return IME_LANG_NONE;
}

// ---- Edit copy ------------------------------------------------------------------------------

uint32_t OsImeTextLength(const ImeTextState* t)
{
    // The array ends with a terminator that is not counted; an array never filled has no
    // terminator and also reads as length 0.
    return t->text.Count() ? t->text.Count() - 1 : 0;
}

void OsImeTextSet(ImeTextState* t, const char16_t* text, uint32_t length)
{
    t->text.SetCount(0);
    if (length)
        t->text.Append(text, length);
    t->text.Add(0);
}

// Replaces [start, end) after clamping it to the text; an end before the start turns into a plain
// insertion. With "abcde", start 1, end 3 and "X", the tail is 2 and the new length 4: three units
// move from index 3 to 2, giving "aXde". The new text must not point into t itself, because moving
// the tail may overwrite it before it is copied.
void OsImeTextReplace(ImeTextState* t, uint32_t start, uint32_t end, const char16_t* text, uint32_t count)
{
    const uint32_t length = OsImeTextLength(t);
    if (start > length)
        start = length;
    if (end > length)
        end = length;
    if (end < start)
        end = start;
    const uint32_t tail = length - end;
    const uint32_t newLength = start + count + tail;
    if (!t->text.Count())
        t->text.Add(0);
    // Growing has to come before the move so that the tail has room; shrinking waits until the
    // end, since the tail is still needed until it has moved.
    if (newLength + 1 > t->text.Count())
        t->text.SetCount(newLength + 1);
    // Move the tail (with its terminator) into place, then copy the new text in.
    MemMove(t->text.Ptr() + start + count, t->text.Ptr() + end, (size_t)(tail + 1) * sizeof(char16_t));
    if (count)
        MemCopy(t->text.Ptr() + start, text, (size_t)count * sizeof(char16_t));
    t->text.SetCount(newLength + 1);
}

// ---- Payloads -------------------------------------------------------------------------------

void* OsImeBuildComposition(const ImeTextState* t, const OsImeClause* clauses, uint32_t clauseCount)
{
    // The text size includes the terminator: 3 units and 2 clauses give 8 and 24 bytes, a block of
    // 64 with the clauses at offset 40. After a text of even length the clauses start off a 4-byte
    // boundary.
    const uint32_t textBytes = (OsImeTextLength(t) + 1) * 2;
    const uint32_t clauseBytes = clauseCount * 12;
    uint8_t* block = (uint8_t*)ALLOC(32 + textBytes + clauseBytes);
    const uint32_t header[8] = {t->selStart, t->selEnd, t->caret, t->composing, t->interim,
                                clauseCount, textBytes, clauseBytes};
    for (unsigned i = 0; i < 8; ++i)
        OsImePut32(block + 4 * i, header[i]);
    uint8_t* p = block + 32;
    // An array without even a terminator still has 2 text bytes to write, so an empty literal
    // supplies them.
    const char16_t* text = t->text.Count() ? t->text.Ptr() : u"";
    for (uint32_t i = 0; i < textBytes / 2; ++i, p += 2)
    {
        p[0] = (uint8_t)text[i];
        p[1] = (uint8_t)(text[i] >> 8);
    }
    for (uint32_t i = 0; i < clauseCount; ++i, p += 12)
    {
        OsImePut32(p, clauses[i].start);
        OsImePut32(p + 4, clauses[i].end);
        OsImePut32(p + 8, clauses[i].attribute);
    }
    return block;
}

// A null string counts as empty, and the result is capped at OS_IME_MAX_STRING.
uint32_t OsImeStringLength(const char16_t* text)
{
    uint32_t n = 0;
    while (text && text[n] && n < OS_IME_MAX_STRING)
        ++n;
    return n;
}

// Copies up to the first unit of 0x20 or below, so a candidate "ab cd" arrives as "ab"; a null
// source gives an empty string. dst needs room for OS_IME_MAX_STRING + 1 units.
uint32_t OsImeCandidateCopy(char16_t* dst, const char16_t* src)
{
    uint32_t n = 0;
    while (src && n < OS_IME_MAX_STRING && src[n] > 0x20)
    {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = 0;
    return n;
}

void* OsImeBuildCandidates(uint32_t vertical, uint32_t total, uint32_t variant, int32_t selected,
                           uint32_t pageStart, uint32_t pageSizeField, const char16_t* const* pageStrings,
                           uint32_t pageCount)
{
    uint8_t* block = (uint8_t*)ALLOCZERO(OS_IME_CANDIDATE_PAYLOAD_BYTES);
    // Ten strings of 255 units plus terminator take 5120 bytes, which with the 32-byte header is
    // exactly OS_IME_CANDIDATE_PAYLOAD_BYTES. Raising this limit or the string length means
    // raising that constant too.
    if (pageCount > 10)
        pageCount = 10;
    uint8_t* p = block + 32;
    uint32_t stringBytes = 0;
    for (uint32_t i = 0; i < pageCount; ++i)
    {
        char16_t copy[OS_IME_MAX_STRING + 1];
        const uint32_t n = OsImeCandidateCopy(copy, pageStrings[i]);
        for (uint32_t k = 0; k <= n; ++k, p += 2)
        {
            p[0] = (uint8_t)copy[k];
            p[1] = (uint8_t)(copy[k] >> 8);
        }
        stringBytes += (n + 1) * 2;
    }
    // The header is written last because the string bytes are known only after the copies; a
    // selection of -1 is stored as 0xFFFFFFFF.
    const uint32_t header[8] = {vertical, total, variant, (uint32_t)selected, pageStart, pageSizeField,
                                pageCount, stringBytes};
    for (unsigned i = 0; i < 8; ++i)
        OsImePut32(block + 4 * i, header[i]);
    return block;
}

void* OsImeBuildReading(uint32_t horizontal, const char16_t* text, uint32_t count, int32_t cursor)
{
    uint8_t* block = (uint8_t*)ALLOC(16 + (size_t)count * 4);
    OsImePut32(block, horizontal);
    OsImePut32(block + 4, count);
    OsImePut32(block + 8, (uint32_t)cursor);
    OsImePut32(block + 12, count * 4);
    // Widening a 16-bit unit to a 32-bit word produces the zero upper half that the format asks
    // for.
    for (uint32_t i = 0; i < count; ++i)
        OsImePut32(block + 16 + 4 * i, text[i]);
    return block;
}

void OsImePost(uint32_t message, void* data)
{
    OsInputPostMsg({0, message, 0, 0, data});
}

// Wraps the event in a heap OsMsg that travels as the data of an OS_WM_IME_OSMSG message, so there
// are two layers: the outer message and the block it points to.
void OsImePostState(uint32_t source, uint32_t code, uint32_t language)
{
    OsMsg* msg = (OsMsg*)ALLOC(sizeof(OsMsg));
    *msg = {OS_MSG_IME_STATE, (int32_t)source, 0, code, language, nullptr};
    OsImePost(OS_WM_IME_OSMSG, msg);
}

// ---- Life cycle -----------------------------------------------------------------------------

// Hands the enabled state to the path that serves; the back end is there.
static void IApplyEnabled(const OsImeState& s)
{
    // Expects a back end; the callers check for one before they get here.
    if (!s.textServices)
        s.backend->SetEnabled(s.enabled);
    else if (s.enabled)
        OsCtfEnable();
    else
        OsCtfDisable();
}

void OsImeInit()
{
    OsImeState& s = OsImeGet();
    // Without a back end chosen yet, the X server's input method serves, when one runs.
    if (!ImeBackendGetActive())
        if (ImeBackend* xim = ImeXimCreate(OsX11GetDisplay()))
            ImeBackendSetActive(xim, nullptr);
    // This may still be null, for instance when no X input method could be created. The module
    // then counts as classic, and commands are dropped.
    s.backend = ImeBackendGetActive();
    s.textServices = s.backend && s.backend->IsTextServices();
    if (!s.text)
        s.text = new ImeTextState;
    OsImeTextSet(s.text, nullptr, 0);
}

void OsImeAttachWindow(uintptr_t window)
{
    OsImeState& s = OsImeGet();
    s.window = window;
    // A newly attached window starts disabled, whatever was set before, so OsImeEnable has to be
    // called after attaching.
    s.enabled = false;
    if (!s.backend)
        return;
    s.backend->Attach(window, OsImeImmSink());
    // OsCtfAttach asks for the framework of the back end, so it follows the back end's own Attach.
    if (s.textServices)
        OsCtfAttach(window);
    IApplyEnabled(s);
}

void OsImeDetachWindow(uintptr_t window)
{
    OsImeState& s = OsImeGet();
    // The store lets go of its compartments before the back end detaches, because unadvising them
    // needs a live framework.
    if (s.textServices)
        OsCtfShutdown();
    if (s.backend)
        s.backend->Detach();
    delete s.text;
    // With the copy null, the classic OsImeSetText and OsImeSetSelection ignore calls until
    // OsImeInit allocates a new one.
    s.text = nullptr;
    s.window = 0;
}

void OsImeOnSetFocus(uintptr_t window)
{
    OsImeState& s = OsImeGet();
    if (!s.backend)
        return;
    // Applying the stored state again gives the document its focus back and, when enabled, reports
    // the open state anew.
    if (s.textServices)
        IApplyEnabled(s);
    s.backend->SetFocus(true);
}

// Leaves the enabled flag alone, so that regaining the focus restores the same state.
void OsImeOnKillFocus(uintptr_t window)
{
    OsImeState& s = OsImeGet();
    if (s.backend)
        s.backend->SetFocus(false);
}

int OsImeIsTextServices()
{
    return OsImeGet().textServices ? 1 : 0;
}

// ---- Commands -------------------------------------------------------------------------------

static void ISetEnabled(bool on)
{
    OsImeState& s = OsImeGet();
    // The wish is kept even without a back end, but nothing acts on it then.
    s.enabled = on;
    if (s.backend)
        IApplyEnabled(s);
}

void OsImeDisable()
{
    ISetEnabled(false);
}

void OsImeEnable()
{
    ISetEnabled(true);
}

// A command goes to the text-services path, or as a notice to the classic back end; without a
// back end it is dropped.
template <typename CtfCommand>
static void ICommand(CtfCommand ctf, uint32_t action, uint32_t index, uint32_t value)
{
    OsImeState& s = OsImeGet();
    if (!s.backend)
        return;
    if (s.textServices)
        ctf();
    else
        s.backend->Notify(action, index, value);
}

void OsImeCloseCandidates(uint32_t listIndex)
{
    ICommand(OsCtfAbortCandidates, IME_NI_CLOSECANDIDATE, listIndex, 0);
}

void OsImeSelectCandidate(uint32_t listIndex, uint32_t candidate)
{
    // The text-services path knows one shown list, so listIndex matters to the classic back end
    // alone.
    ICommand([candidate] { OsCtfSelectCandidate(candidate); }, IME_NI_SELECTCANDIDATESTR, listIndex, candidate);
}

// Selects the candidate and then makes it the start of the page; the text-services path ignores
// the call.
void OsImeSelectCandidatePage(uint32_t listIndex, uint32_t candidate)
{
    OsImeState& s = OsImeGet();
    if (!s.backend || s.textServices)
        return;
    s.backend->Notify(IME_NI_SELECTCANDIDATESTR, listIndex, candidate);
    s.backend->Notify(IME_NI_SETCANDIDATE_PAGESTART, listIndex, candidate);
}

void OsImeCancelComposition()
{
    ICommand(OsCtfTerminateCompositions, IME_NI_COMPOSITIONSTR, IME_CPS_CANCEL, 0);
}

// Differs from OsImeCancelComposition just on the classic path; text services get the same
// terminate call for both.
void OsImeCompleteComposition()
{
    ICommand(OsCtfTerminateCompositions, IME_NI_COMPOSITIONSTR, IME_CPS_COMPLETE, 0);
}

void OsImeSetSystemUi(bool on)
{
    if (OsImeGet().textServices)
        OsCtfSetSystemUi(on);
}

// ---- The focused field ----------------------------------------------------------------------

void OsImeSetText(const char16_t* text, uint32_t length)
{
    OsImeState& s = OsImeGet();
    if (s.textServices)
        OsCtfSetText(text, length);
    else if (s.text)
        OsImeTextSet(s.text, text, length);
}

void OsImeSetSelection(uint32_t caret, uint32_t a, uint32_t b)
{
    OsImeState& s = OsImeGet();
    if (s.textServices)
        OsCtfSetSelection(caret, a, b);
    else if (s.text)
    {
        s.text->caret = caret;
        // The classic copy keeps a and b in the order given, whereas OsCtfSetSelection sorts them.
        s.text->selStart = a;
        s.text->selEnd = b;
    }
}

void OsImeSetRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (OsImeGet().textServices)
        OsCtfSetRect(left, top, right, bottom);
}

// A key press sent to the game window passes through the input method like a typed one.
static void ISendPageKey(unsigned key)
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    const uintptr_t window = OsImeGet().window;
    const unsigned keycode = OsInputX11KeycodeOfKey(key);
    if (!display || !window || !keycode)
        return;
    // Zeroing the event leaves the modifier state empty and the time at CurrentTime.
    XEvent e = {};
    e.xkey.display = display;
    e.xkey.window = (Window)window;
    e.xkey.root = DefaultRootWindow(display);
    e.xkey.keycode = keycode;
    e.xkey.same_screen = True;
    // A release follows the press, so that the key is not left held.
    e.xkey.type = KeyPress;
    XSendEvent(display, (Window)window, True, KeyPressMask, &e);
    e.xkey.type = KeyRelease;
    XSendEvent(display, (Window)window, True, KeyReleaseMask, &e);
    // XSendEvent merely queues the requests in Xlib's buffer; without the flush the key could wait
    // until some later request.
    XFlush(display);
}

void OsImeNextPage()
{
    ISendPageKey(OS_KEY_PAGE_DOWN);
}

void OsImePrevPage()
{
    ISendPageKey(OS_KEY_PAGE_UP);
}

bool OsImeWindowScreenRect(uintptr_t window, ImeRect* rect)
{
    const OsX11Lock lock;
    Display* display = OsX11GetDisplay();
    if (!display || !window)
        return false;
    XWindowAttributes attributes = {};
    if (!XGetWindowAttributes(display, (Window)window, &attributes))
        return false;
    int x = 0, y = 0;
    Window child;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame, so the origin is translated to the root window. An 800x600 window at (100, 50) yields
    // {100, 50, 900, 650}.
    if (!XTranslateCoordinates(display, (Window)window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return false;
    *rect = {x, y, x + attributes.width, y + attributes.height};
    return true;
}

// Both modifiers must match exactly: key 0x76 is taken with Ctrl alone or Shift alone, but not
// bare or with both.
bool OsImeIsHotKey(bool ctrl, bool shift, uint32_t virtualKey)
{
    static const struct
    {
        bool ctrl, shift;
        uint8_t key;
    } kHotKeys[19] = {
        {true, false, 0x08},  {true, false, 0x20},  {true, false, 0x2E}, {true, false, 0x38},
        {true, false, 0x59},  {false, false, 0x5D}, {false, false, 0x71}, {false, false, 0x72},
        {false, false, 0x73}, {false, false, 0x74}, {false, true, 0x75}, {true, false, 0x76},
        {false, true, 0x76},  {false, true, 0x77},  {true, false, 0x78}, {true, false, 0x79},
        {true, true, 0x79},   {true, false, 0x7A},  {true, false, 0x7B},
    };
    for (const auto& row : kHotKeys)
        if (row.key == virtualKey && row.ctrl == ctrl && row.shift == shift)
            return true;
    return false;
}

void OsImeResetForTests()
{
    OsImeState& s = OsImeGet();
    OsCtfResetForTests();
    // Freed before the assignment below, which would otherwise lose the pointer.
    delete s.text;
    s = OsImeState{};
}
