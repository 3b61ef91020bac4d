// The input-method back end: the system side of input methods, behind one interface.
//
// Two styles of input method exist and both are served here. A classic back end holds an input
// context for the game window, keeps the composition, candidate list and reading string, and
// reports changes as input-method messages (ImeBackendSink::OnImeMessage, numbered like the
// classic window messages); the game's input-method code then reads the strings back. A
// text-services back end instead edits the game's own copy of the text through a text store and
// shows its candidate and reading windows as UI elements (ImeCtfSink, ImeCandidateElement,
// ImeReadingElement) that the game draws; it keeps the open state in compartments whose changes
// it reports to their sinks (ImeCompartment), and takes formatted text as data objects
// (ImeDataObject). Results are 32-bit codes, negative on failure (IME_S_OK, IME_E_*, IME_TS_*).
//
// Implementations: the XIM back end (ImeXim.h), used when an input method is running on the X
// server, and the scripted back end (ImeScripted.h) for tests. All calls run on the thread that
// owns the game window.
#pragma once

#include "Base/Rtl/Str.h"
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

// What GetCompositionString answers for a string of `size` bytes at source: at most `bytes` of it
// copied into buffer (none when buffer is null), and the byte count that applies.
int32_t ImeCopyCompositionBytes(const void* source, uint32_t size, void* buffer, uint32_t bytes);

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
constexpr int32_t IME_TS_E_SYNCHRONOUS = (int32_t)0x80040208;
constexpr int32_t IME_TS_E_NOLOCK = (int32_t)0x80040201;
constexpr int32_t IME_TS_E_INVALIDPOS = (int32_t)0x80040200;
constexpr int32_t IME_TS_E_NOLAYOUT = (int32_t)0x80040206;
constexpr int32_t IME_E_NOTIMPL = (int32_t)0x80004001;
constexpr int32_t IME_E_INVALIDARG = (int32_t)0x80070057;
constexpr int32_t IME_E_UNEXPECTED = (int32_t)0x8000FFFF;
constexpr int32_t IME_CONNECT_E_NOCONNECTION = (int32_t)0x80040200;
constexpr int32_t IME_CONNECT_E_ADVISELIMIT = (int32_t)0x80040201;
constexpr uint32_t IME_TS_DEFAULT_SELECTION = 0xFFFFFFFF;
constexpr uint32_t IME_TS_IAS_NOQUERY = 0x1;
constexpr uint32_t IME_TS_IAS_QUERYONLY = 0x2;
constexpr uint32_t IME_TS_SS_REGIONS = 0x2;
constexpr uint32_t IME_TS_ATTR_FIND_WANT_VALUE = 0x8;
constexpr uint32_t IME_INVALID_COOKIE = 0xFFFFFFFF;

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

struct ImeRect
{
    int32_t left, top, right, bottom;
};

// A typed value of the framework (attributes, compartments). Booleans are 0 or -1 (true).
enum : uint16_t
{
    IME_VT_EMPTY = 0,
    IME_VT_I4 = 3,
    IME_VT_BOOL = 11,
};

struct ImeVariant
{
    uint16_t type;
    int32_t value;
};

// One attribute the text store answers: its id, overlap id (0) and value.
struct ImeAttrVal
{
    Guid id;
    uint32_t overlapId;
    ImeVariant value;
};

inline bool ImeGuidEqual(const Guid& a, const Guid& b)
{
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    for (unsigned i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i])
            return false;
    return true;
}

// Well-known ids: the null id, the compartments that hold the open state (the keyboard's
// open/close and the Korean input method's own), and the attributes the text store supports.
inline constexpr Guid IME_GUID_NULL = {};
inline constexpr Guid IME_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE = {
    0x58273AAD, 0x01BB, 0x4164, {0x95, 0xC6, 0x75, 0x5B, 0xA0, 0xB5, 0x16, 0x2D}};
inline constexpr Guid IME_GUID_COMPARTMENT_KOREAN_OPEN = {
    0x91656349, 0x4BA9, 0x4143, {0xA1, 0xAE, 0x7F, 0xBC, 0x20, 0xB6, 0x31, 0xBC}};
inline constexpr Guid IME_GUID_PROP_MODEBIAS = {
    0x372E0716, 0x974F, 0x40AC, {0xA0, 0x88, 0x08, 0xCD, 0xC9, 0x2E, 0xBF, 0xBC}};
inline constexpr Guid IME_TSATTRID_TEXT_ORIENTATION = {
    0x6BAB707F, 0x8785, 0x4C39, {0x8B, 0x52, 0x96, 0xF8, 0x78, 0x30, 0x3F, 0xFB}};
inline constexpr Guid IME_TSATTRID_TEXT_VERTICALWRITING = {
    0x6BBA8195, 0x046F, 0x4EA9, {0xB3, 0x11, 0x97, 0xFD, 0x66, 0xC4, 0x27, 0x4B}};

// ---- Data objects ---------------------------------------------------------------------------
// Formatted text handed to the framework: one UTF-16 text (with its terminator) in a memory
// block, format IME_CF_UNICODETEXT, aspect content, index -1, medium IME_TYMED_HGLOBAL.

constexpr int32_t IME_S_FALSE = 1;
constexpr int32_t IME_DATA_S_SAMEFORMATETC = 0x00040130;
constexpr int32_t IME_DV_E_FORMATETC = (int32_t)0x80040064;
constexpr int32_t IME_DV_E_TYMED = (int32_t)0x80040069;
constexpr int32_t IME_DV_E_DVASPECT = (int32_t)0x8004006B;
constexpr int32_t IME_STG_E_MEDIUMFULL = (int32_t)0x80030070;

constexpr uint16_t IME_CF_UNICODETEXT = 13;
constexpr uint32_t IME_DVASPECT_CONTENT = 1;
constexpr uint32_t IME_TYMED_HGLOBAL = 1;

struct ImeFormatEtc
{
    uint16_t format;
    const void* targetDevice;
    uint32_t aspect;
    int32_t index;
    uint32_t tymed; // the media the caller accepts (bits)
};

// A storage medium. For IME_TYMED_HGLOBAL, `block` holds `bytes` bytes from MemAlloc; whoever
// holds the medium frees it with ImeMediumRelease.
struct ImeMedium
{
    uint32_t tymed;
    void* block;
    uint32_t bytes;
};
void ImeMediumRelease(ImeMedium* medium);

class ImeDataObject
{
public:
    // Fills `medium` with a new block holding the text.
    virtual int32_t GetData(const ImeFormatEtc* format, ImeMedium* medium) = 0;
    // Copies the text into the caller's block, which must be large enough.
    virtual int32_t GetDataHere(const ImeFormatEtc* format, ImeMedium* medium) = 0;
    virtual int32_t QueryGetData(const ImeFormatEtc* format) = 0;
    virtual int32_t GetCanonicalFormatEtc(const ImeFormatEtc* in, ImeFormatEtc* out) = 0;
    // Not offered: IME_E_NOTIMPL.
    virtual int32_t SetData(const ImeFormatEtc* format, ImeMedium* medium, bool release) = 0;
    virtual int32_t EnumFormatEtc(uint32_t direction, void** enumerator) = 0;
    virtual int32_t DAdvise(const ImeFormatEtc* format, uint32_t flags, void* sink, uint32_t* connection) = 0;
    virtual int32_t DUnadvise(uint32_t connection) = 0;
    virtual int32_t EnumDAdvise(void** enumerator) = 0;
    // The holder is done with the object.
    virtual void Release() = 0;

protected:
    ~ImeDataObject() = default;
};

// ---- Compartments ---------------------------------------------------------------------------
// A compartment is a value the framework keeps per thread (or globally) and reports changes of.

class ImeCompartmentEventSink
{
public:
    virtual int32_t OnChange(const Guid& id) = 0;

protected:
    ~ImeCompartmentEventSink() = default;
};

class ImeCompartment
{
public:
    // IME_S_FALSE with IME_VT_EMPTY when the compartment was never set.
    virtual int32_t GetValue(ImeVariant* value) = 0;
    virtual int32_t AdviseSink(ImeCompartmentEventSink* sink, uint32_t* cookie) = 0;
    virtual int32_t UnadviseSink(uint32_t cookie) = 0;

protected:
    ~ImeCompartment() = default;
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
    virtual int32_t GetStatus(uint32_t* dynamicFlags, uint32_t* staticFlags) = 0;
    // A new data object holding the text of [start, end) (end -1: to the end); the caller
    // releases it.
    virtual int32_t GetFormattedText(int32_t start, int32_t end, ImeDataObject** data) = 0;
    virtual int32_t GetEmbedded(int32_t position, const Guid& service, void** object) = 0;
    virtual int32_t QueryInsertEmbedded(const ImeFormatEtc* format, bool* insertable) = 0;
    virtual int32_t InsertEmbedded(uint32_t flags, int32_t start, int32_t end, ImeDataObject* data,
                                   ImeTextChange* change) = 0;
    virtual int32_t InsertEmbeddedAtSelection(uint32_t flags, ImeDataObject* data, int32_t* start,
                                              int32_t* end, ImeTextChange* change) = 0;
    // Attribute requests: the values asked for are fetched with RetrieveRequestedAttrs.
    virtual int32_t RequestSupportedAttrs(uint32_t flags, uint32_t count, const Guid* ids) = 0;
    virtual int32_t RequestAttrsAtPosition(int32_t position, uint32_t count, const Guid* ids,
                                           uint32_t flags) = 0;
    virtual int32_t RequestAttrsTransitionedAtPosition(int32_t position, uint32_t count,
                                                       const Guid* ids, uint32_t flags) = 0;
    virtual int32_t FindNextAttrTransition(int32_t start, int32_t halt, uint32_t count, const Guid* ids,
                                           uint32_t flags, int32_t* next, bool* found,
                                           int32_t* foundOffset) = 0;
    virtual int32_t RetrieveRequestedAttrs(uint32_t count, ImeAttrVal* values, uint32_t* fetched) = 0;
    // Layout: one view (0) over the game window; rectangles in screen coordinates.
    virtual int32_t GetActiveView(uint32_t* view) = 0;
    virtual int32_t GetACPFromPoint(uint32_t view, int32_t x, int32_t y, uint32_t flags, int32_t* position) = 0;
    virtual int32_t GetTextExt(uint32_t view, int32_t start, int32_t end, ImeRect* rect, bool* clipped) = 0;
    virtual int32_t GetScreenExt(uint32_t view, ImeRect* rect) = 0;
    virtual int32_t GetWnd(uint32_t view, uintptr_t* window) = 0;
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
    // Profiles: a keyboard layout (no input processor) reports language 0. Compartment changes
    // arrive through the compartments' own sinks.
    virtual void OnActivated(uint16_t langId, bool inputProcessor, bool variantProfile) = 0;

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
    // A compartment of the thread manager, or of the global compartment manager; null when the
    // framework has none. Valid while the framework lives.
    virtual ImeCompartment* GetCompartment(const Guid& id, bool global) = 0;
    // The category manager's atom for an id; 0 on failure.
    virtual uint32_t RegisterGuid(const Guid& id) = 0;
    virtual void TerminateCompositions() = 0;
    virtual void SetFocusDocument(bool game) = 0;

protected:
    ~ImeCtfFramework() = default;
};

// The back end chosen for the game window (null: none).
void ImeBackendSetActive(ImeBackend* backend, ImeCtfFramework* framework);
ImeBackend* ImeBackendGetActive();
ImeCtfFramework* ImeBackendGetFramework();
