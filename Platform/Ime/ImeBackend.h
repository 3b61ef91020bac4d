// The input-method back end: the system side of input methods, behind one interface.
//
// Two styles of input method exist and both are served here. A classic back end holds an input
// context for the game window, keeps the composition, candidate list and reading string, and
// reports changes as input-method messages (ImeBackendSink::OnImeMessage, numbered like the
// classic window messages); the game's input-method code then reads the strings back. A
// text-services back end instead edits the game's own copy of the text through a text store and
// shows its candidate and reading windows as UI elements (ImeCtfSink, ImeCandidateElement,
// ImeReadingElement) that the game draws.
//
// Implementations: the XIM back end (ImeXim.h), used when an input method is running on the X
// server, and the scripted back end (ImeScripted.h) for tests. All calls run on the thread that
// owns the game window.
#pragma once

#include "Base/Rtl/Types.h"

// Input-method messages (wParam and lParam as the classic messages).
enum : uint32_t
{
    IME_WM_INPUTLANGCHANGE = 0x0051,     // lParam = new layout
    IME_WM_IME_STARTCOMPOSITION = 0x010D,
    IME_WM_IME_ENDCOMPOSITION = 0x010E,
    IME_WM_IME_COMPOSITION = 0x010F,     // lParam = IME_GCS_* that changed
    IME_WM_IME_SETCONTEXT = 0x0281,
    IME_WM_IME_NOTIFY = 0x0282,          // wParam = IME_IMN_*, lParam = candidate-list bits
};

enum : uint32_t
{
    IME_IMN_CLOSESTATUSWINDOW = 0x01,
    IME_IMN_OPENSTATUSWINDOW = 0x02,
    IME_IMN_CHANGECANDIDATE = 0x03,
    IME_IMN_CLOSECANDIDATE = 0x04,
    IME_IMN_OPENCANDIDATE = 0x05,
    IME_IMN_SETCONVERSIONMODE = 0x06,
    IME_IMN_SETOPENSTATUS = 0x08,
    IME_IMN_PRIVATE = 0x0E,
};

// Composition string kinds (GetCompositionString) and change flags (IME_WM_IME_COMPOSITION).
enum : uint32_t
{
    IME_GCS_COMPATTR = 0x0010,   // one attribute byte per character
    IME_GCS_COMPCLAUSE = 0x0020, // clause boundaries, 32-bit offsets, first 0, last = length
    IME_GCS_COMPSTR = 0x0008,
    IME_GCS_CURSORPOS = 0x0080,  // returns the position instead of bytes
    IME_GCS_RESULTSTR = 0x0800,
};

// Commands (Notify).
enum : uint32_t
{
    IME_NI_CLOSECANDIDATE = 0x11,
    IME_NI_SELECTCANDIDATESTR = 0x12,
    IME_NI_COMPOSITIONSTR = 0x15,
    IME_NI_SETCANDIDATE_PAGESTART = 0x16,
    IME_CPS_COMPLETE = 0x1,
    IME_CPS_CANCEL = 0x4,
};

constexpr uint32_t IME_CMODE_NATIVE = 0x1;

// A candidate list as a classic back end keeps it.
struct ImeCandidateList
{
    uint32_t count;
    uint32_t selection;
    uint32_t pageStart;
    uint32_t pageSize;
    const char16_t* const* strings; // count strings, zero-terminated
};

class ImeBackendSink
{
public:
    virtual void OnImeMessage(uint32_t message, uint32_t wParam, uint32_t lParam) = 0;

protected:
    ~ImeBackendSink() = default;
};

// ---- Text-services elements ------------------------------------------------------------

constexpr int32_t IME_S_OK = 0;
constexpr int32_t IME_E_FAIL = (int32_t)0x80004005;

class ImeCandidateElement
{
public:
    virtual uint32_t GetCount() = 0;
    virtual bool GetSelection(uint32_t* index) = 0;
    virtual uint32_t GetCurrentPage() = 0;
    // Page starts: fills up to max, returns how many pages there are.
    virtual uint32_t GetPageIndex(uint32_t* starts, uint32_t max) = 0;
    virtual void SetPageIndex(const uint32_t* starts, uint32_t count) = 0;
    // Null past the end; valid until the element changes.
    virtual const char16_t* GetString(uint32_t index) = 0;
    virtual bool StringsChanged() = 0; // the update carries new strings
    virtual void SetSelection(uint32_t index) = 0;
    virtual void Abort() = 0;
    // Whether the element belongs to the input method whose candidates are laid out across.
    virtual bool IsHorizontalSimplifiedChinese() = 0;

protected:
    ~ImeCandidateElement() = default;
};

class ImeReadingElement
{
public:
    virtual const char16_t* GetString() = 0;
    virtual bool IsVerticalOrderPreferred() = 0;
    virtual int32_t GetErrorIndex() = 0; // -1 when none

protected:
    ~ImeReadingElement() = default;
};

// ---- The back end ------------------------------------------------------------------------

class ImeBackend
{
public:
    // Text-services style (true) or classic (false).
    virtual bool IsTextServices() = 0;
    virtual bool Attach(uintptr_t window, ImeBackendSink* sink) = 0;
    virtual void Detach() = 0;
    // Associates the input context with the window (enabled) or none.
    virtual void SetEnabled(bool enabled) = 0;
    virtual void SetFocus(bool focused) = 0;
    // Keyboard layout handle: the language id in the low 16 bits, the layout number above.
    virtual uint32_t GetLayout() = 0;
    virtual bool GetOpenStatus() = 0;
    virtual uint32_t GetConversionMode() = 0;
    // Bytes of a composition string kind copied into buffer (UTF-16 strings; one byte per
    // character for attributes; 32-bit offsets for clauses); the cursor kind returns the cursor.
    virtual int32_t GetCompositionString(uint32_t kind, void* buffer, uint32_t bytes) = 0;
    virtual bool GetCandidateList(ImeCandidateList* list) = 0;
    // The reading string; false when the input method keeps none.
    virtual bool GetReadingString(const char16_t** text, int32_t* errorIndex, bool* vertical) = 0;
    virtual void Notify(uint32_t action, uint32_t index, uint32_t value) = 0;

protected:
    ~ImeBackend() = default;
};

// ---- Text-services store ------------------------------------------------------------------
// The game's side of a text-services back end: its text store, composition sink, UI-element
// sink and profile and compartment notifications. The back end (the framework) calls these.

// Lock flags and results of the text store.
enum : uint32_t
{
    IME_TS_LF_SYNC = 0x1,
    IME_TS_LF_READ = 0x2,
    IME_TS_LF_READWRITE = 0x6,
};
constexpr int32_t IME_TS_S_ASYNC = 0x00040300;
constexpr int32_t IME_TS_E_SYNCHRONOUS = (int32_t)0x80040205;
constexpr int32_t IME_TS_E_NOLOCK = (int32_t)0x80040201;
constexpr int32_t IME_TS_E_INVALIDPOS = (int32_t)0x80040200;
constexpr int32_t IME_E_INVALIDARG = (int32_t)0x80070057;
constexpr int32_t IME_E_UNEXPECTED = (int32_t)0x8000FFFF;
constexpr int32_t IME_CONNECT_E_NOCONNECTION = (int32_t)0x80040200;
constexpr int32_t IME_CONNECT_E_ADVISELIMIT = (int32_t)0x80040201;
constexpr uint32_t IME_TS_DEFAULT_SELECTION = 0xFFFFFFFF;
constexpr uint32_t IME_TS_IAS_NOQUERY = 0x1;
constexpr uint32_t IME_TS_IAS_QUERYONLY = 0x2;

enum ImeActiveEnd : uint32_t
{
    IME_TS_AE_NONE = 0,
    IME_TS_AE_START = 1,
    IME_TS_AE_END = 2,
};

struct ImeSelection
{
    int32_t start, end;
    ImeActiveEnd activeEnd;
    bool interim;
};

struct ImeTextChange
{
    int32_t start, oldEnd, newEnd;
};

// The framework's sink on the text store.
class ImeTextStoreSink
{
public:
    virtual int32_t OnLockGranted(uint32_t flags) = 0;
    virtual void OnLayoutChange() = 0;

protected:
    ~ImeTextStoreSink() = default;
};

// One run of display attribute over the text, as an edit session reports it.
struct ImeAttributeRange
{
    int32_t start, end;
    int32_t attribute; // the input method's attribute class (0..5 known)
};

enum ImeElementKind : uint32_t
{
    IME_ELEMENT_OTHER = 0,
    IME_ELEMENT_CANDIDATES = 1,
    IME_ELEMENT_READING = 2,
};

class ImeCtfSink
{
public:
    // Text store.
    virtual int32_t AdviseSink(ImeTextStoreSink* sink) = 0;
    virtual int32_t UnadviseSink(ImeTextStoreSink* sink) = 0;
    virtual int32_t RequestLock(uint32_t flags, int32_t* sessionResult) = 0;
    virtual int32_t GetSelection(uint32_t index, ImeSelection* selection, uint32_t* fetched) = 0;
    virtual int32_t SetSelection(const ImeSelection* selections, uint32_t count) = 0;
    virtual int32_t GetText(int32_t start, int32_t end, char16_t* out, uint32_t max,
                            uint32_t* copied, int32_t* next) = 0;
    virtual int32_t SetText(int32_t start, int32_t end, const char16_t* text, uint32_t count,
                            ImeTextChange* change) = 0;
    virtual int32_t InsertTextAtSelection(uint32_t flags, const char16_t* text, uint32_t count,
                                          int32_t* start, int32_t* end, ImeTextChange* change) = 0;
    virtual int32_t QueryInsert(int32_t start, int32_t end, uint32_t count, int32_t* outStart,
                                int32_t* outEnd) = 0;
    virtual int32_t GetEndACP(int32_t* end) = 0;
    // Composition.
    virtual bool OnStartComposition() = 0;
    virtual void OnUpdateComposition(int32_t oldStart, int32_t oldEnd, int32_t newStart, int32_t newEnd) = 0;
    virtual void OnEndComposition(int32_t start, int32_t count) = 0;
    // The end of an edit session with the display attributes it set.
    virtual void OnEndEdit(const ImeAttributeRange* ranges, uint32_t count) = 0;
    // UI elements; *show tells the framework whether to show its own window.
    virtual void BeginUIElement(uint32_t id, ImeElementKind kind, bool* show) = 0;
    virtual void UpdateUIElement(uint32_t id) = 0;
    virtual void EndUIElement(uint32_t id) = 0;
    // Profiles and compartments: a keyboard layout (no input processor) reports language 0.
    virtual void OnActivated(uint16_t langId, bool inputProcessor, bool variantProfile) = 0;
    virtual void OnCompartmentChange(bool koreanCompartment) = 0;

protected:
    ~ImeCtfSink() = default;
};

// What the game's text-services code asks of the framework.
class ImeCtfFramework
{
public:
    virtual ImeCandidateElement* GetCandidateElement(uint32_t id) = 0;
    virtual ImeReadingElement* GetReadingElement(uint32_t id) = 0;
    virtual uint16_t GetLangId() = 0;
    // The open state: the Korean compartment (value 1 = open) or the keyboard open/close one.
    virtual bool GetOpenCompartment(bool korean) = 0;
    virtual void TerminateCompositions() = 0;
    virtual void SetFocusDocument(bool game) = 0;

protected:
    ~ImeCtfFramework() = default;
};

// The back end chosen for the game window (null: none).
void ImeBackendSetActive(ImeBackend* backend, ImeCtfFramework* framework);
ImeBackend* ImeBackendGetActive();
ImeCtfFramework* ImeBackendGetFramework();
