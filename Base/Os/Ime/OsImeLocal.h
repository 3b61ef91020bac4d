// Shared state of the input-method code. Private to Base/Os/Ime.
#pragma once

#include "Base/Os/Ime/OsIme.h"
#include "Base/Rtl/Array.h"
#include "Platform/Ime/ImeBackend.h"

struct OsImeClause
{
    uint32_t start, end, attribute;
};

// The edit copy.
struct ImeTextState
{
    uint32_t selStart = 0;
    uint32_t selEnd = 0;
    uint32_t caret = 0;
    uint32_t composing = 0;
    uint32_t interim = 0;
    uint32_t clauseCount = 0;
    TArray<char16_t> text{256}; // always terminated
    OsImeClause clauses[OS_IME_MAX_CLAUSES];
};

struct OsImeState
{
    ImeBackend* backend = nullptr;
    bool textServices = false;
    uintptr_t window = 0;
    uint32_t layout = 0;
    uint32_t language = IME_LANG_NONE;
    uint32_t vertical = 0;
    uint32_t variant = 1;
    bool enabled = false;
    bool candidateOpen = false;
    ImeTextState* text = nullptr;
};

OsImeState& OsImeGet();

// Text helpers.
void OsImeTextSet(ImeTextState* t, const char16_t* text, uint32_t length);
uint32_t OsImeTextLength(const ImeTextState* t);
// Replaces [start, end) by count units; the rest of the text moves.
void OsImeTextReplace(ImeTextState* t, uint32_t start, uint32_t end, const char16_t* text, uint32_t count);

// Payloads.
void* OsImeBuildComposition(const ImeTextState* t, const OsImeClause* clauses, uint32_t clauseCount);
// A candidate payload from the page [pageStart, pageStart + pageCount) of `strings`.
void* OsImeBuildCandidates(uint32_t vertical, uint32_t total, uint32_t variant, int32_t selected,
                           uint32_t pageStart, uint32_t pageSizeField, const char16_t* const* pageStrings,
                           uint32_t pageCount);
void* OsImeBuildReading(uint32_t horizontal, const char16_t* text, uint32_t count, int32_t cursor);
// Units of text up to its terminator, at most OS_IME_MAX_STRING; 0 for null.
uint32_t OsImeStringLength(const char16_t* text);
// Copies the leading run of characters above U+0020 (at most 255); returns the units copied.
uint32_t OsImeCandidateCopy(char16_t* dst, const char16_t* src);

// Posting: private records through the input queue.
void OsImePost(uint32_t message, void* data);
void OsImePostState(uint32_t source, uint32_t code, uint32_t language);

// The classic path (OsImeImm.cpp).
ImeBackendSink* OsImeImmSink();
void OsImeImmStateEvent(uint32_t layout);

// The text-services path (OsImeCtf.cpp).
void OsCtfAttach(uintptr_t window);
void OsCtfShutdown();
void OsCtfEnable();
void OsCtfDisable();
void OsCtfSetText(const char16_t* text, uint32_t length);
void OsCtfSetSelection(uint32_t caret, uint32_t a, uint32_t b);
void OsCtfSetRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
void OsCtfSelectCandidate(uint32_t index);
void OsCtfAbortCandidates();
void OsCtfTerminateCompositions();
void OsCtfSetSystemUi(bool on);
void OsCtfReportState(uint32_t language);
void OsCtfResetForTests();

// The game window's client rectangle in screen coordinates; false when it cannot be read (no
// display, or the window is gone).
bool OsImeWindowScreenRect(uintptr_t window, ImeRect* rect);

// ---- Parts of the text-services objects ------------------------------------------------------

// The data object of formatted text (OsImeCtfData.cpp): holds a copy of text[0, count) with a
// terminator; the holder releases it.
ImeDataObject* CtfDataOjbCreate(const char16_t* text, uint32_t count);

// The attributes the text store supports, and what the last request asked of them
// (OsImeCtfAttrs.cpp).
enum : uint32_t
{
    CTF_ATTR_MODEBIAS,
    CTF_ATTR_ORIENTATION,
    CTF_ATTR_VERTICALWRITING,
    CTF_ATTR_COUNT
};

struct CtfAttrTable
{
    enum : uint32_t
    {
        NOT_REQUESTED,
        WANT_VALUE,
        WANT_DEFAULT,
    };
    struct Attr
    {
        uint32_t state;
        Guid id;
        ImeVariant defaultValue;
        ImeVariant value;
    };
    Attr attrs[CTF_ATTR_COUNT];

    // The mode bias holds the category manager's atom of the null id.
    void Init(uint32_t nullAtom);
    // Replaces the marks by the supported ids among `ids`.
    void Request(uint32_t count, const Guid* ids, uint32_t flags);
    // Hands out up to `count` marked attributes and clears their marks; the rest stay marked.
    uint32_t Retrieve(uint32_t count, ImeAttrVal* values);
};

// The compartment sink set (OsImeCtfCompartment.cpp): the compartments the game listens to, each
// taken from the framework and advised; a change of any of them calls `proc`.
using CtfCompartmentProc = void (*)(void* user, const Guid& id);

class CtfCompartment final : public ImeCompartmentEventSink
{
public:
    CtfCompartment(CtfCompartmentProc proc, void* user) : m_proc(proc), m_user(user) {}
    // Does not unadvise: UnadviseAll first while the framework still lives.
    ~CtfCompartment() = default;

    // Takes the compartment (of the thread manager, or the global one) and advises on it; false
    // when the framework has no such compartment.
    bool Add(const Guid& id, bool global);
    // Unadvises every compartment, takes each again from the framework and advises again.
    void Readvise();
    void UnadviseAll();
    // The value of a compartment of the set; false when it is not in the set or unreadable.
    bool GetValue(const Guid& id, ImeVariant* value);

    int32_t OnChange(const Guid& id) override;

private:
    struct Entry
    {
        Guid id;
        bool global;
        ImeCompartment* compartment;
        uint32_t cookie; // IME_INVALID_COOKIE when not advised
    };
    void IAdvise(Entry* entry);
    void IUnadvise(Entry* entry);

    CtfCompartmentProc m_proc;
    void* m_user;
    TArray<Entry> m_list{10};
};

inline void OsImePut32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}
