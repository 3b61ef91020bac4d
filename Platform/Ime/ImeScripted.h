// The scripted input-method back end for tests: a test sets the strings and lists an input
// method would hold, sends the messages it would send, and reads back the commands it got. In
// text-services style it is also the framework, with one candidate element and one reading
// element whose contents the test sets, compartments whose changes the test makes, and a
// category manager handing out atoms.
#pragma once

#include "Base/Rtl/Array.h"
#include "Platform/Ime/ImeBackend.h"

class ImeScripted final : public ImeBackend, public ImeCtfFramework
{
public:
    explicit ImeScripted(bool textServices);
    ~ImeScripted();
    ImeScripted(const ImeScripted&) = delete;
    ImeScripted& operator=(const ImeScripted&) = delete;

    // ---- What the script sets ----
    uint32_t layout = 0xE0010411;
    bool open = true;
    uint32_t conversionMode = IME_CMODE_NATIVE;
    uint16_t langId = 0x0411;

    void SetComposition(const char16_t* text, uint32_t cursor, const uint8_t* attributes = nullptr,
                        const uint32_t* clauseBounds = nullptr, uint32_t boundCount = 0);
    void SetResult(const char16_t* text);
    void SetCandidates(const char16_t* const* strings, uint32_t count, uint32_t selection,
                       uint32_t pageStart, uint32_t pageSize);
    void SetReading(const char16_t* text, int32_t errorIndex, bool vertical);
    // Text services: the page starts of the candidate element and its current page.
    void SetPages(const uint32_t* starts, uint32_t count, uint32_t current);
    bool stringsChanged = false;
    bool horizontalSimplifiedChinese = false;
    bool hasSelection = true;

    // Sends a message to the attached sink.
    void Send(uint32_t message, uint32_t wParam, uint32_t lParam);

    // Compartments exist from their first use; the thread's keyboard open/close compartment
    // starts open (32-bit 1), every other one unset. Setting a value tells every advised sink.
    void SetCompartment(const Guid& id, ImeVariant value, bool global = false);
    // Sinks advised on a compartment now.
    unsigned CompartmentSinks(const Guid& id, bool global = false);
    // Every compartment is replaced by a new object with the same value (as after a profile
    // change); sinks stay on the old objects, which no longer change.
    void RenewCompartments();
    bool failCompartments = false; // GetCompartment finds none

    // ---- What the back end saw ----
    struct Command
    {
        uint32_t action, index, value;
    };
    TArray<Command> commands;
    bool enabled = false;
    bool focused = false;
    bool attached = false;
    bool gameDocument = false;
    unsigned terminations = 0;
    int32_t selectedByGame = -1;
    bool aborted = false;
    const uint32_t* pageIndex(uint32_t* count) const
    {
        *count = m_pages.Count();
        return m_pages.Ptr();
    }

    // ImeBackend.
    bool IsTextServices() override { return m_textServices; }
    bool Attach(uintptr_t window, ImeBackendSink* sink) override;
    void Detach() override;
    void SetEnabled(bool on) override { enabled = on; }
    void SetFocus(bool on) override { focused = on; }
    uint32_t GetLayout() override { return layout; }
    bool GetOpenStatus() override { return open; }
    uint32_t GetConversionMode() override { return conversionMode; }
    int32_t GetCompositionString(uint32_t kind, void* buffer, uint32_t bytes) override;
    bool GetCandidateList(ImeCandidateList* list) override;
    bool GetReadingString(const char16_t** text, int32_t* errorIndex, bool* vertical) override;
    void Notify(uint32_t action, uint32_t index, uint32_t value) override;

    // ImeCtfFramework: element 1 is the candidate list, element 2 the reading string.
    ImeCandidateElement* GetCandidateElement(uint32_t id) override;
    ImeReadingElement* GetReadingElement(uint32_t id) override;
    uint16_t GetLangId() override { return langId; }
    ImeCompartment* GetCompartment(const Guid& id, bool global) override;
    uint32_t RegisterGuid(const Guid& id) override;
    void TerminateCompositions() override { ++terminations; }
    void SetFocusDocument(bool game) override { gameDocument = game; }

private:
    struct Candidates;
    struct Reading;
    struct Compartment;
    friend struct Candidates;
    friend struct Reading;
    friend struct Compartment;

    Compartment* INewCompartment(const Guid& id, bool global);
    Compartment* IFindCompartment(const Guid& id, bool global);

    static void ICopy(TArray<char16_t>* dst, const char16_t* src);

    bool m_textServices;
    ImeBackendSink* m_sink = nullptr;
    TArray<char16_t> m_composition{32};
    uint32_t m_cursor = 0;
    TArray<uint8_t> m_attributes{32};
    TArray<uint32_t> m_clauses{8};
    TArray<char16_t> m_result{32};
    TArray<char16_t> m_candidateText{256}; // all strings, each terminated
    TArray<const char16_t*> m_candidatePointers{16};
    uint32_t m_selection = 0;
    uint32_t m_pageStart = 0;
    uint32_t m_pageSize = 0;
    TArray<uint32_t> m_pages{8};
    uint32_t m_currentPage = 0;
    TArray<char16_t> m_reading{32};
    int32_t m_readingError = -1;
    bool m_readingVertical = false;
    bool m_hasReading = false;
    TArray<Compartment*> m_compartments{4};
    TArray<Compartment*> m_retired{4};
    uint32_t m_nextCookie = 0;
    TArray<Guid> m_atoms{8}; // atom = index + 1
};
