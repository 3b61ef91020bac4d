/*
 * Holds the state a test scripts and answers the back end and text-services interfaces from it.
 * Setters copy strings and lists into member arrays, and the getters read them back or hand out
 * pointers into them. The setters send nothing themselves: a test fills in the state first and
 * then calls Send, so that the sink finds the new contents when it asks for them. Compartments are
 * the exception, since setting one calls its sinks at once. What the game does in return is
 * recorded in public fields for the test to look at.
 */
#include "Platform/Ime/ImeScripted.h"

struct ImeScripted::Candidates final : ImeCandidateElement
{
    ImeScripted* owner = nullptr;
    uint32_t GetCount() override { return owner->m_candidatePointers.Count(); }
    // The index is written even when the answer is false, so the return value alone tells whether
    // there is a selection.
    bool GetSelection(uint32_t* index) override
    {
        *index = owner->m_selection;
        return owner->hasSelection;
    }
    uint32_t GetCurrentPage() override { return owner->m_currentPage; }
    // Returns the full number of pages, even when max is smaller. With 3 pages and max 2, two
    // starts are written and 3 is returned; with max 0 nothing is written and the caller learns
    // the size it needs.
    uint32_t GetPageIndex(uint32_t* starts, uint32_t max) override
    {
        const uint32_t n = owner->m_pages.Count();
        for (uint32_t i = 0; i < n && i < max; ++i)
            starts[i] = owner->m_pages[i];
        return n;
    }
    // Replaces the page starts that SetPages put there, so GetPageIndex and the test's pageIndex
    // both see the game's own paging afterwards.
    void SetPageIndex(const uint32_t* starts, uint32_t count) override
    {
        owner->m_pages.SetCount(0);
        owner->m_pages.Append(starts, count);
    }
    const char16_t* GetString(uint32_t index) override
    {
        return index < owner->m_candidatePointers.Count() ? owner->m_candidatePointers[index] : nullptr;
    }
    bool StringsChanged() override { return owner->stringsChanged; }
    // Only records the choice: m_selection stays as scripted, so GetSelection does not follow
    // until the test calls SetCandidates again.
    void SetSelection(uint32_t index) override { owner->selectedByGame = (int32_t)index; }
    void Abort() override { owner->aborted = true; }
    bool IsHorizontalSimplifiedChinese() override { return owner->horizontalSimplifiedChinese; }
};

struct ImeScripted::Reading final : ImeReadingElement
{
    ImeScripted* owner = nullptr;
    const char16_t* GetString() override { return owner->m_reading.Ptr(); }
    bool IsVerticalOrderPreferred() override { return owner->m_readingVertical; }
    int32_t GetErrorIndex() override { return owner->m_readingError; }
};

struct ImeScripted::Compartment final : ImeCompartment
{
    struct Advised
    {
        ImeCompartmentEventSink* sink;
        uint32_t cookie;
    };
    ImeScripted* owner = nullptr;
    Guid id = {};
    bool global = false;
    ImeVariant value = {};
    TArray<Advised> sinks{2};

    // An unset compartment still writes its empty value to out, but answers IME_S_FALSE instead of
    // IME_S_OK.
    int32_t GetValue(ImeVariant* out) override
    {
        *out = value;
        return value.type == IME_VT_EMPTY ? IME_S_FALSE : IME_S_OK;
    }
    // Cookies start at 1 and come from one counter shared by all compartments of the owner, so a
    // cookie from one compartment does not match a sink on another.
    int32_t AdviseSink(ImeCompartmentEventSink* sink, uint32_t* cookie) override
    {
        *cookie = ++owner->m_nextCookie;
        sinks.Add({sink, *cookie});
        return IME_S_OK;
    }
    int32_t UnadviseSink(uint32_t cookie) override
    {
        for (unsigned i = 0; i < sinks.Count(); ++i)
            if (sinks[i].cookie == cookie)
            {
                // Ordered removal keeps the remaining sinks in the order they were advised, which
                // is the order SetCompartment calls them in.
                sinks.DeleteOrdered(i);
                return IME_S_OK;
            }
        return IME_CONNECT_E_NOCONNECTION;
    }
};

ImeScripted::ImeScripted(bool textServices) : m_textServices(textServices)
{
    // Goes through IFindCompartment, which creates the compartment, so the open value is there
    // before anyone asks for it.
    IFindCompartment(IME_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, false)->value = {IME_VT_I4, 1};
}

ImeScripted::~ImeScripted()
{
    // The object owns its compartments. Each is in exactly one of the two lists, so each is
    // deleted once.
    for (unsigned i = 0; i < m_compartments.Count(); ++i)
        delete m_compartments[i];
    for (unsigned i = 0; i < m_retired.Count(); ++i)
        delete m_retired[i];
}

ImeScripted::Compartment* ImeScripted::INewCompartment(const Guid& id, bool global)
{
    Compartment* c = new Compartment;
    c->owner = this;
    c->id = id;
    c->global = global;
    return c;
}

// The key is the id together with the global flag: the same id can name one thread compartment and
// one global one, with separate values and sinks. A miss creates the compartment, so the result is
// never null.
ImeScripted::Compartment* ImeScripted::IFindCompartment(const Guid& id, bool global)
{
    for (unsigned i = 0; i < m_compartments.Count(); ++i)
        if (m_compartments[i]->global == global && ImeGuidEqual(m_compartments[i]->id, id))
            return m_compartments[i];
    Compartment* c = INewCompartment(id, global);
    m_compartments.Add(c);
    return c;
}

ImeCompartment* ImeScripted::GetCompartment(const Guid& id, bool global)
{
    return failCompartments ? nullptr : IFindCompartment(id, global);
}

void ImeScripted::SetCompartment(const Guid& id, ImeVariant value, bool global)
{
    Compartment* c = IFindCompartment(id, global);
    // The value is stored before the sinks are called, so a sink that calls GetValue from OnChange
    // reads the new one. Sinks are called even if the value is the same as before.
    c->value = value;
    // A sink may unadvise while it hears of the change.
    TArray<Compartment::Advised> sinks(2);
    sinks.Append(c->sinks.Ptr(), c->sinks.Count());
    for (unsigned i = 0; i < sinks.Count(); ++i)
        sinks[i].sink->OnChange(id);
}

unsigned ImeScripted::CompartmentSinks(const Guid& id, bool global)
{
    return IFindCompartment(id, global)->sinks.Count();
}

// The old objects are kept in m_retired rather than deleted, because callers may still hold
// pointers to them and unadvise there. The new objects start without sinks, so CompartmentSinks
// gives 0 until somebody advises again.
void ImeScripted::RenewCompartments()
{
    const unsigned count = m_compartments.Count();
    for (unsigned i = 0; i < count; ++i)
    {
        Compartment* old = m_compartments[i];
        Compartment* c = INewCompartment(old->id, old->global);
        c->value = old->value;
        m_retired.Add(old);
        m_compartments[i] = c;
    }
}

// The same id gets the same atom each time: the first id gets 1, a second one 2, and the first
// asked again 1. Atom 0 is not handed out.
uint32_t ImeScripted::RegisterGuid(const Guid& id)
{
    for (unsigned i = 0; i < m_atoms.Count(); ++i)
        if (ImeGuidEqual(m_atoms[i], id))
            return i + 1;
    return m_atoms.Add(id) + 1;
}

// The copy always ends in a terminator. A null or empty source leaves just that one unit, so Ptr()
// then gives a valid empty string.
void ImeScripted::ICopy(TArray<char16_t>* dst, const char16_t* src)
{
    dst->SetCount(0);
    while (src && *src)
        dst->Add(*src++);
    dst->Add(0);
}

void ImeScripted::SetComposition(const char16_t* text, uint32_t cursor, const uint8_t* attributes,
                                 const uint32_t* clauseBounds, uint32_t boundCount)
{
    ICopy(&m_composition, text);
    m_cursor = cursor;
    m_attributes.SetCount(0);
    // One attribute byte belongs to each text unit. The count leaves out the terminator ICopy
    // added, so the caller's array must be as long as the text.
    if (attributes)
        m_attributes.Append(attributes, m_composition.Count() - 1);
    m_clauses.SetCount(0);
    if (clauseBounds)
        m_clauses.Append(clauseBounds, boundCount);
}

void ImeScripted::SetResult(const char16_t* text)
{
    ICopy(&m_result, text);
}

void ImeScripted::SetCandidates(const char16_t* const* strings, uint32_t count, uint32_t selection,
                                uint32_t pageStart, uint32_t pageSize)
{
    m_candidateText.SetCount(0);
    // Offsets are collected first and turned into pointers only when all the text is in, because
    // adding text can move the array's storage. For "ab" and "c" the text is a, b, 0, c, 0 and the
    // offsets are 0 and 3. Pointers handed out for the previous list must not be used after this.
    TArray<uint32_t> offsets(16);
    for (uint32_t i = 0; i < count; ++i)
    {
        offsets.Add(m_candidateText.Count());
        for (const char16_t* p = strings[i]; *p; ++p)
            m_candidateText.Add(*p);
        m_candidateText.Add(0);
    }
    m_candidatePointers.SetCount(0);
    for (uint32_t i = 0; i < count; ++i)
        m_candidatePointers.Add(m_candidateText.Ptr() + offsets[i]);
    m_selection = selection;
    m_pageStart = pageStart;
    m_pageSize = pageSize;
}

void ImeScripted::SetReading(const char16_t* text, int32_t errorIndex, bool vertical)
{
    ICopy(&m_reading, text);
    m_readingError = errorIndex;
    m_readingVertical = vertical;
    // Stays set from here on: an empty text is then reported as a reading that is empty, not as no
    // reading.
    m_hasReading = true;
}

void ImeScripted::SetPages(const uint32_t* starts, uint32_t count, uint32_t current)
{
    m_pages.SetCount(0);
    m_pages.Append(starts, count);
    m_currentPage = current;
}

void ImeScripted::Send(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    if (m_sink)
        m_sink->OnImeMessage(message, wParam, lParam);
}

bool ImeScripted::Attach(uintptr_t window, ImeBackendSink* sink)
{
    m_sink = sink;
    attached = true;
    return true;
}

void ImeScripted::Detach()
{
    m_sink = nullptr;
    attached = false;
}

// Sizes are in bytes and leave out the terminator: "ab" is stored as 3 units and reported as 4
// bytes. The test for an empty array keeps the unsigned count from wrapping below zero before the
// first text is set. The cursor comes back as the return value, without touching the buffer.
int32_t ImeScripted::GetCompositionString(uint32_t kind, void* buffer, uint32_t bytes)
{
    const void* source = nullptr;
    uint32_t size = 0;
    switch (kind)
    {
        case IME_GCS_CURSORPOS: return (int32_t)m_cursor;
        case IME_GCS_COMPSTR:
            source = m_composition.Ptr();
            size = m_composition.Count() ? (m_composition.Count() - 1) * 2 : 0;
            break;
        case IME_GCS_RESULTSTR:
            source = m_result.Ptr();
            size = m_result.Count() ? (m_result.Count() - 1) * 2 : 0;
            break;
        case IME_GCS_COMPATTR:
            source = m_attributes.Ptr();
            size = m_attributes.Count();
            break;
        case IME_GCS_COMPCLAUSE:
            source = m_clauses.Ptr();
            size = m_clauses.Count() * 4;
            break;
        default: return -1;
    }
    return ImeCopyCompositionBytes(source, size, buffer, bytes);
}

// The list points into this object's arrays, so it holds only until the next SetCandidates. An
// empty list counts as none.
bool ImeScripted::GetCandidateList(ImeCandidateList* list)
{
    if (!m_candidatePointers.Count())
        return false;
    *list = {m_candidatePointers.Count(), m_selection, m_pageStart, m_pageSize, m_candidatePointers.Ptr()};
    return true;
}

bool ImeScripted::GetReadingString(const char16_t** text, int32_t* errorIndex, bool* vertical)
{
    if (!m_hasReading)
        return false;
    *text = m_reading.Ptr();
    *errorIndex = m_readingError;
    *vertical = m_readingVertical;
    return true;
}

// Commands are kept in the order they came and have no effect on the scripted state.
void ImeScripted::Notify(uint32_t action, uint32_t index, uint32_t value)
{
    commands.Add({action, index, value});
}

ImeCandidateElement* ImeScripted::GetCandidateElement(uint32_t id)
{
    // One static element serves every instance, so its owner is set again at each call and it
    // speaks for the instance asked last.
    static Candidates s_candidates;
    s_candidates.owner = this;
    return id == 1 ? &s_candidates : nullptr;
}

ImeReadingElement* ImeScripted::GetReadingElement(uint32_t id)
{
    static Reading s_reading;
    s_reading.owner = this;
    return id == 2 ? &s_reading : nullptr;
}
