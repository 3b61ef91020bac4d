// The text-services path: the game's text store, composition tracking, edit-session attributes,
// candidate and reading UI elements, and the open state.
#include "Base/Os/Ime/OsImeLocal.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

namespace
{

// The language of the framework's active profile.
uint32_t ILanguageOf(ImeCtfFramework* framework)
{
    // A missing framework reads as IME_LANG_NONE, so callers need no check of their own.
    return framework ? OsImeLanguageOfLangId(framework->GetLangId()) : IME_LANG_NONE;
}

// Holds the text-services copy of the focused field. The framework asks for a lock through
// RequestLock, edits the copy inside the sink's OnLockGranted, and reports composition changes;
// OnEndEdit then packs the whole state into one payload for the interface. UI-element calls become
// candidate and reading messages, and compartment changes become open-state messages. The game
// writes its side through the OsCtf functions below, which refuse text and selection while the
// framework holds the lock.
class CtfTextStore final : public ImeCtfSink
{
public:
    // Framework objects and flags.
    uintptr_t window = 0;
    // Gates the selection and open-state messages; edits and composition payloads pass without it.
    bool enabled = false;
    bool systemUi = false;
    // Set by OsCtfShutdown and cleared by OsCtfAttach; while set, nothing is posted.
    bool shuttingDown = false;
    // Sent as the third header word of the candidate payload. OnActivated sets it to 0 for a
    // variant profile and to 1 otherwise.
    uint32_t variant = 1;

    // Store.
    ImeTextStoreSink* sink = nullptr;
    bool locked = false;
    // Holds the flags of the running lock and is 0 when there is none.
    uint32_t lockFlags = 0;
    // A single flag suffices as the queue, since a repeated upgrade request asks for the same
    // read-write lock.
    bool pendingWriteLock = false;
    // Set by edits made under a lock; AfterLock tells the sink once the lock is gone.
    bool layoutChanged = false;
    TArray<char16_t> text{256};
    uint32_t selStart = 0, selEnd = 0, caret = 0;
    bool interim = false;
    // Left, top, right and bottom relative to the client area; GetTextExt adds the window's screen
    // position.
    int32_t textRect[4] = {};
    CtfAttrTable attributes;
    CtfCompartment* compartments = nullptr;

    // Composition.
    bool composing = false;
    // The composition text last seen, cut at OS_IME_MAX_STRING units; OnUpdateComposition compares
    // against it to notice a change.
    char16_t compCache[OS_IME_MAX_STRING + 1] = {};
    uint32_t compCacheLen = 0;
    // Positions in the whole text, end exclusive. The range can be longer than compCacheLen,
    // because the cache is cut and the range is not.
    uint32_t compStart = 0, compEnd = 0;
    bool attrsValid = false;
    // One attribute class per position of the whole text, not per offset in the composition, so
    // positions from 256 on carry none. Meaningful only while attrsValid is set.
    uint8_t attrs[256] = {};

    // UI elements.
    uint32_t currentId = 0;
    // Chooses between the opened and the changed message, and lets the game's commands reach the
    // list.
    bool listShown = false;
    // Candidate elements begun and not yet ended; the closed message waits for 0.
    uint32_t begun = 0;
    uint32_t vertical = 0;

    ~CtfTextStore() { delete compartments; }

    uint32_t Length() const { return text.Count() ? text.Count() - 1 : 0; }
    // A read-write lock contains the read bit, so it passes here as well.
    bool HasLock() const { return locked && (lockFlags & IME_TS_LF_READ); }

    // The framework while the game draws the UI elements; null while the system draws them.
    ImeCtfFramework* UiFramework() const { return systemUi ? nullptr : ImeBackendGetFramework(); }

    // The candidate list the game shows; null when it shows none.
    ImeCandidateElement* ShownCandidates() const
    {
        // Looks the element up anew by its id instead of keeping a pointer, which could outlive
        // the element.
        ImeCtfFramework* framework = ImeBackendGetFramework();
        return listShown && framework ? framework->GetCandidateElement(currentId) : nullptr;
    }

    // Unadvises and forgets the compartments while the framework still lives.
    void DropCompartments()
    {
        if (!compartments)
            return;
        compartments->UnadviseAll();
        delete compartments;
        compartments = nullptr;
    }

    // Takes over data in either case: it is queued, or freed during shutdown. Callers must not
    // touch the block afterwards.
    void Post(uint32_t message, void* data)
    {
        if (shuttingDown)
        {
            MemFree(data);
            return;
        }
        OsImePost(message, data);
    }

    void PostSelection()
    {
        // Checked before allocating, so a shutdown leaves no message block behind.
        if (shuttingDown)
            return;
        OsMsg* msg = (OsMsg*)ALLOC(sizeof(OsMsg));
        *msg = {OS_MSG_IME_SELECTION, (int32_t)caret, 0, selStart, selEnd, nullptr};
        OsImePost(OS_WM_IME_OSMSG, msg);
    }

    void ReplaceText(uint32_t start, uint32_t end, const char16_t* src, uint32_t count)
    {
        ImeTextState scratch;
        // The array is lent to a scratch state so that the shared OsImeTextReplace can do the
        // clamping and keep the terminator, without copying the text in and out.
        scratch.text = std::move(text);
        OsImeTextReplace(&scratch, start, end, src, count);
        text = std::move(scratch.text);
    }

    // Runs the whole edit session inside OnLockGranted and returns its result. It needs a sink and
    // must not be nested, since it ends by clearing the lock rather than restoring an earlier one.
    int32_t Grant(uint32_t flags)
    {
        locked = true;
        lockFlags = flags;
        const int32_t hr = sink->OnLockGranted(flags);
        locked = false;
        lockFlags = 0;
        return hr;
    }

    // After a lock: a queued read-write request runs, then a pending layout change is told.
    void AfterLock()
    {
        // The sink is tested before both steps, because it may have been unadvised during a
        // session.
        if (pendingWriteLock && sink)
        {
            pendingWriteLock = false;
            Grant(IME_TS_LF_READWRITE);
        }
        // This follows the queued session so that one notice covers that session's edits too.
        if (layoutChanged && sink)
        {
            // Cleared before the call: a sink that requests a lock from inside OnLayoutChange
            // comes back through AfterLock and would otherwise be told again, without end.
            layoutChanged = false;
            sink->OnLayoutChange();
        }
    }

    // ---- Text store ----------------------------------------------------------------------

    int32_t AdviseSink(ImeTextStoreSink* newSink) override
    {
        // There is room for one sink; advising the same one again succeeds and changes nothing.
        if (sink && sink != newSink)
            return IME_CONNECT_E_ADVISELIMIT;
        sink = newSink;
        return IME_S_OK;
    }

    int32_t UnadviseSink(ImeTextStoreSink* oldSink) override
    {
        if (!sink || sink != oldSink)
            return IME_CONNECT_E_NOCONNECTION;
        sink = nullptr;
        return IME_S_OK;
    }

    // The return value says whether the request was handled, and sessionResult says how the
    // session went. A refused synchronous request therefore still returns IME_S_OK.
    int32_t RequestLock(uint32_t flags, int32_t* sessionResult) override
    {
        if (!sink)
            return IME_E_UNEXPECTED;
        if (locked)
        {
            // A synchronous request cannot wait for the running lock to end, so it is turned down
            // at once.
            if (flags & IME_TS_LF_SYNC)
            {
                *sessionResult = IME_TS_E_SYNCHRONOUS;
                return IME_S_OK;
            }
            // The one nested request that can wait is an upgrade from read to read-write. It is
            // marked here and granted by the AfterLock of the outer request, after the read
            // session has returned.
            if ((flags & IME_TS_LF_READWRITE) == IME_TS_LF_READWRITE &&
                (lockFlags & IME_TS_LF_READWRITE) == IME_TS_LF_READ)
            {
                pendingWriteLock = true;
                *sessionResult = IME_TS_S_ASYNC;
                return IME_S_OK;
            }
            return IME_E_FAIL;
        }
        *sessionResult = Grant(flags);
        AfterLock();
        return IME_S_OK;
    }

    int32_t GetSelection(uint32_t index, ImeSelection* selection, uint32_t* fetched) override
    {
        if (!HasLock())
            return IME_TS_E_NOLOCK;
        if (index != IME_TS_DEFAULT_SELECTION && index >= 2)
            return IME_E_INVALIDARG;
        selection->start = (int32_t)selStart;
        selection->end = (int32_t)selEnd;
        // An interim selection has no active end. Otherwise the caret decides, and for an empty
        // selection with the caret on it the answer is the start.
        selection->activeEnd = interim ? IME_TS_AE_NONE : (caret == selStart ? IME_TS_AE_START : IME_TS_AE_END);
        selection->interim = interim;
        *fetched = 1;
        return IME_S_OK;
    }

    // Takes at most one selection; a count of 0 changes nothing. Both ends are clamped to the
    // text: with length 5, a start of -3 becomes 0 and an end of 9 becomes 5.
    int32_t SetSelection(const ImeSelection* selections, uint32_t count) override
    {
        if (!HasLock())
            return IME_TS_E_NOLOCK;
        if (count > 1)
            return IME_E_INVALIDARG;
        if (!count)
            return IME_S_OK;
        const uint32_t length = Length();
        const ImeSelection& s = selections[0];
        selStart = (uint32_t)(s.start < 0 ? 0 : s.start) > length ? length : (uint32_t)(s.start < 0 ? 0 : s.start);
        selEnd = (uint32_t)(s.end < 0 ? 0 : s.end) > length ? length : (uint32_t)(s.end < 0 ? 0 : s.end);
        interim = s.interim;
        // The caret sits at the active end; an interim selection puts it at the end.
        caret = (!interim && s.activeEnd == IME_TS_AE_START) ? selStart : selEnd;
        // During a composition the selection reaches the interface with the payload of OnEndEdit,
        // so no separate message is sent.
        if (!composing && enabled)
            PostSelection();
        return IME_S_OK;
    }

    // Copies what fits and adds no terminator; next tells where to go on reading. From 10 units,
    // start 2, end -1 and max 4 give copied 4 and next 6.
    int32_t GetText(int32_t start, int32_t end, char16_t* out, uint32_t max, uint32_t* copied,
                    int32_t* next) override
    {
        if (!HasLock())
            return IME_TS_E_NOLOCK;
        uint32_t first, stop;
        if (!Range(start, end, &first, &stop))
            return IME_TS_E_INVALIDPOS;
        uint32_t n = stop - first;
        if (n > max)
            n = max;
        if (n)
            MemCopy(out, text.Ptr() + first, (size_t)n * sizeof(char16_t));
        *copied = n;
        *next = start + (int32_t)n;
        return IME_S_OK;
    }

    // [start, end) of a read: the start must lie in the text; an end of -1 or past the text
    // means the end of the text, one before the start an empty range.
    bool Range(int32_t start, int32_t end, uint32_t* first, uint32_t* stop) const
    {
        const uint32_t length = Length();
        if (start < 0 || (uint32_t)start > length)
            return false;
        // With length 5, (2, -1) gives [2, 5) and (4, 1) gives the empty [4, 4). A start of 5 is
        // still valid and reads nothing, while 6 is refused above.
        uint32_t e = end < 0 ? length : ((uint32_t)end > length ? length : (uint32_t)end);
        if (e < (uint32_t)start)
            e = (uint32_t)start;
        *first = (uint32_t)start;
        *stop = e;
        return true;
    }

    int32_t GetFormattedText(int32_t start, int32_t end, ImeDataObject** data) override
    {
        if (!data)
            return IME_E_INVALIDARG;
        *data = nullptr;
        if (!HasLock())
            return IME_TS_E_NOLOCK;
        uint32_t first, stop;
        if (!Range(start, end, &first, &stop))
            return IME_TS_E_INVALIDPOS;
        *data = CtfDataOjbCreate(text.Ptr() + first, stop - first);
        return IME_S_OK;
    }

    // Leaves the inserted text selected, which InsertTextAtSelection relies on for its result.
    // Replacing [2, 4) with 3 units selects 2 to 5 and reports the change {2, 4, 5}: start, old
    // end, new end. The caret is not moved here.
    int32_t InsertAt(uint32_t start, uint32_t end, const char16_t* src, uint32_t count,
                     ImeTextChange* change)
    {
        ReplaceText(start, end, src, count);
        selStart = start;
        selEnd = start + count;
        if (change)
            *change = {(int32_t)start, (int32_t)end, (int32_t)selEnd};
        layoutChanged = true;
        return IME_S_OK;
    }

    int32_t SetText(int32_t start, int32_t end, const char16_t* src, uint32_t count,
                    ImeTextChange* change) override
    {
        if (!HasLock())
            return IME_TS_E_NOLOCK;
        const uint32_t length = Length();
        const uint32_t s = start < 0 ? 0 : ((uint32_t)start > length ? length : (uint32_t)start);
        // Positions are clamped rather than refused. A negative end counts as 0 and then rises to
        // the start, so it inserts there; in Range a negative end means the end of the text.
        uint32_t e = end < 0 ? 0 : ((uint32_t)end > length ? length : (uint32_t)end);
        if (e < s)
            e = s;
        interim = false;
        return InsertAt(s, e, src, count, change);
    }

    int32_t InsertTextAtSelection(uint32_t flags, const char16_t* src, uint32_t count, int32_t* start,
                                  int32_t* end, ImeTextChange* change) override
    {
        // Asking for no result needs text to insert, and it contradicts asking for the result
        // alone.
        if (((flags & IME_TS_IAS_NOQUERY) && !src) ||
            ((flags & IME_TS_IAS_NOQUERY) && (flags & IME_TS_IAS_QUERYONLY)))
            return IME_E_INVALIDARG;
        if (!HasLock())
            return IME_TS_E_NOLOCK;
        // A query reports where the insertion would go and leaves text and selection alone.
        if (flags & IME_TS_IAS_QUERYONLY)
        {
            *start = (int32_t)selStart;
            *end = (int32_t)selEnd;
            return IME_S_OK;
        }
        const int32_t hr = InsertAt(selStart, selEnd, src, count, change);
        // By now the selection spans the inserted text. Under IME_TS_IAS_NOQUERY start and end are
        // not written.
        if (!(flags & IME_TS_IAS_NOQUERY))
        {
            *start = (int32_t)selStart;
            *end = (int32_t)selEnd;
        }
        return hr;
    }

    // Accepts a range inside the text unchanged, whatever the count, and needs no lock.
    int32_t QueryInsert(int32_t start, int32_t end, uint32_t count, int32_t* outStart, int32_t* outEnd) override
    {
        if (start < 0 || start > end || (uint32_t)end > Length())
            return IME_E_INVALIDARG;
        *outStart = start;
        *outEnd = end;
        return IME_S_OK;
    }

    int32_t GetEndACP(int32_t* end) override
    {
        if (!HasLock())
            return IME_TS_E_NOLOCK;
        *end = (int32_t)selEnd;
        return IME_S_OK;
    }

    int32_t GetStatus(uint32_t* dynamicFlags, uint32_t* staticFlags) override
    {
        if (!dynamicFlags || !staticFlags)
            return IME_E_INVALIDARG;
        *dynamicFlags = 0;
        *staticFlags = IME_TS_SS_REGIONS;
        return IME_S_OK;
    }

    // The field holds plain text only.
    int32_t QueryInsertEmbedded(const ImeFormatEtc*, bool* insertable) override
    {
        if (!insertable)
            return IME_E_INVALIDARG;
        *insertable = false;
        return IME_S_OK;
    }
    int32_t GetEmbedded(int32_t, const Guid&, void** object) override
    {
        if (object)
            *object = nullptr;
        return IME_E_NOTIMPL;
    }
    int32_t InsertEmbedded(uint32_t, int32_t, int32_t, ImeDataObject*, ImeTextChange*) override
    {
        return IME_E_NOTIMPL;
    }
    int32_t InsertEmbeddedAtSelection(uint32_t, ImeDataObject*, int32_t*, int32_t*, ImeTextChange*) override
    {
        return IME_E_NOTIMPL;
    }

    // ---- Attributes ----------------------------------------------------------------------

    int32_t RequestSupportedAttrs(uint32_t flags, uint32_t count, const Guid* ids) override
    {
        if (count && !ids)
            return IME_E_INVALIDARG;
        // The request is remembered in the table; its answer is fetched later through
        // RetrieveRequestedAttrs.
        attributes.Request(count, ids, flags);
        return IME_S_OK;
    }

    int32_t RequestAttrsAtPosition(int32_t position, uint32_t count, const Guid* ids, uint32_t flags) override
    {
        if (position < 0 || (uint32_t)position > Length())
            return IME_TS_E_INVALIDPOS;
        // Once the position is known to be valid it plays no further part, since the attributes
        // are the same for the whole text.
        return RequestSupportedAttrs(flags, count, ids);
    }

    int32_t RequestAttrsTransitionedAtPosition(int32_t, uint32_t, const Guid*, uint32_t) override
    {
        return IME_E_NOTIMPL;
    }

    int32_t FindNextAttrTransition(int32_t, int32_t, uint32_t, const Guid*, uint32_t, int32_t*, bool*,
                                   int32_t*) override
    {
        return IME_E_NOTIMPL;
    }

    int32_t RetrieveRequestedAttrs(uint32_t count, ImeAttrVal* values, uint32_t* fetched) override
    {
        if (!fetched || (count && !values))
            return IME_E_INVALIDARG;
        *fetched = attributes.Retrieve(count, values);
        return IME_S_OK;
    }

    // ---- Layout --------------------------------------------------------------------------

    int32_t GetActiveView(uint32_t* view) override
    {
        if (!view)
            return IME_E_INVALIDARG;
        *view = 0;
        return IME_S_OK;
    }

    int32_t GetACPFromPoint(uint32_t, int32_t, int32_t, uint32_t, int32_t*) override { return IME_E_NOTIMPL; }

    // The field's rectangle on the screen; clipped when it reaches outside the client area.
    int32_t GetTextExt(uint32_t view, int32_t start, int32_t end, ImeRect* rect, bool* clipped) override
    {
        if (view != 0 || !rect || !clipped)
            return IME_E_INVALIDARG;
        if (!window)
            return IME_TS_E_NOLAYOUT;
        if (!HasLock())
            return IME_TS_E_NOLOCK;
        // Start and end play no part: the whole field's rectangle answers for any range. With the
        // client area at (100, 50), a field of {10, 20, 210, 40} is reported as {110, 70, 310,
        // 90}.
        ImeRect client;
        if (!OsImeWindowScreenRect(window, &client))
            return IME_TS_E_NOLAYOUT;
        *rect = {client.left + textRect[0], client.top + textRect[1], client.left + textRect[2],
                 client.top + textRect[3]};
        *clipped = textRect[0] < 0 || textRect[1] < 0 || textRect[2] > client.right - client.left ||
                   textRect[3] > client.bottom - client.top;
        return IME_S_OK;
    }

    int32_t GetScreenExt(uint32_t view, ImeRect* rect) override
    {
        if (view != 0 || !rect)
            return IME_E_INVALIDARG;
        if (!window || !OsImeWindowScreenRect(window, rect))
            return IME_TS_E_NOLAYOUT;
        return IME_S_OK;
    }

    int32_t GetWnd(uint32_t view, uintptr_t* wnd) override
    {
        if (view != 0 || !wnd)
            return IME_E_INVALIDARG;
        *wnd = window;
        return IME_S_OK;
    }

    // ---- Composition ---------------------------------------------------------------------

    bool OnStartComposition() override
    {
        // A second start during a composition is accepted but must not reset the attributes
        // already gathered.
        if (!composing)
        {
            composing = true;
            attrsValid = false;
            interim = false;
        }
        return true;
    }

    // Records the new range and text and posts nothing; the payload goes out from OnEndEdit.
    void OnUpdateComposition(int32_t oldStart, int32_t oldEnd, int32_t newStart, int32_t newEnd) override
    {
        if (newEnd < newStart || newStart < 0)
            return;
        const uint32_t count = (uint32_t)(newEnd - newStart);
        // The composition lost its front part, as when its first clause was committed. A caret
        // left in that part moves to the new start: old range [0, 6), new range [4, 6) and caret 2
        // give caret 4.
        if (oldStart < newStart && oldEnd - oldStart > newEnd - newStart && caret < (uint32_t)newStart)
            caret = (uint32_t)newStart;
        char16_t now[OS_IME_MAX_STRING + 1];
        uint32_t n = 0;
        const uint32_t length = Length();
        for (uint32_t i = (uint32_t)newStart; i < (uint32_t)newStart + count && i < length && n < OS_IME_MAX_STRING; ++i)
            now[n++] = text[i];
        now[n] = 0;
        // Unchanged text leaves the cache and the recorded range as they are.
        if (n == compCacheLen && MemCmp(now, compCache, (size_t)n * sizeof(char16_t)) == 0)
            return;
        MemCopy(compCache, now, (size_t)(n + 1) * sizeof(char16_t));
        compCacheLen = n;
        compStart = (uint32_t)newStart;
        compEnd = (uint32_t)newStart + count;
    }

    void OnEndComposition(int32_t start, int32_t count) override
    {
        // When text remains after the composition, the caret goes behind it, to the end of the
        // selection.
        if (count > 0)
            caret = selEnd;
        composing = false;
        // The range collapses to the position after the final text, and with the attributes
        // invalid the next payload carries no clauses.
        compStart = compEnd = (uint32_t)(start + count);
        compCache[0] = 0;
        compCacheLen = 0;
        attrsValid = false;
        interim = false;
    }

    void OnEndEdit(const ImeAttributeRange* ranges, uint32_t count) override
    {
        for (uint32_t r = 0; r < count; ++r)
        {
            // Attributes 0 to 5 keep their number as the class; anything else, negative values
            // included, becomes IME_ATTR_OTHER.
            const uint32_t cls = (ranges[r].attribute < 0 || ranges[r].attribute > 5) ? IME_ATTR_OTHER
                                                                                      : (uint32_t)ranges[r].attribute;
            // Ranges may reach beyond the composition or the table; positions at or after compEnd,
            // and those from 256 on, are skipped.
            for (int32_t i = ranges[r].start < 0 ? 0 : ranges[r].start; i < ranges[r].end; ++i)
                if ((uint32_t)i < compEnd && i < (int32_t)sizeof(attrs))
                {
                    attrs[i] = (uint8_t)cls;
                    attrsValid = true;
                }
        }
        // Clauses are the runs of equal attribute over the composition.
        OsImeClause clauses[OS_IME_MAX_CLAUSES];
        uint32_t clauseCount = 0;
        if (attrsValid)
        {
            const uint32_t end = compStart + compCacheLen;
            // With compStart 2, five cached units and classes 0, 0, 1, 1, 2, the clauses are {2,
            // 4, 0}, {4, 6, 1} and {6, 7, 2}. Their positions count from the start of the text,
            // like the selection's.
            for (uint32_t i = compStart; i < end && i < sizeof(attrs) && clauseCount < OS_IME_MAX_CLAUSES;)
            {
                uint32_t j = i + 1;
                while (j < end && j < sizeof(attrs) && attrs[j] == attrs[i])
                    ++j;
                clauses[clauseCount++] = {i, j, attrs[i]};
                i = j;
            }
        }
        ImeTextState state;
        state.selStart = selStart;
        state.selEnd = selEnd;
        state.caret = caret;
        state.composing = composing;
        state.interim = interim;
        // The text is lent to the state for packing, which copies it into the block, and moved
        // back below. In between the store's own array must not be used.
        state.text = std::move(text);
        Post(OS_WM_IME_COMPOSITION, OsImeBuildComposition(&state, clauses, clauseCount));
        text = std::move(state.text);
    }

    // ---- UI elements ---------------------------------------------------------------------

    void BeginUIElement(uint32_t id, ImeElementKind kind, bool* show) override
    {
        // While the system draws the elements, show keeps the value the framework gave it.
        if (systemUi)
            return;
        ImeCtfFramework* framework = ImeBackendGetFramework();
        if (kind == IME_ELEMENT_CANDIDATES)
        {
            *show = false;
            currentId = id;
            // Nothing is posted yet; the first UpdateUIElement opens the list, when there are
            // strings to send.
            ++begun;
            const uint32_t language = ILanguageOf(framework);
            ImeCandidateElement* element = framework ? framework->GetCandidateElement(id) : nullptr;
            // Japanese and traditional Chinese lists are vertical; a simplified Chinese one is
            // too, unless the element says it is horizontal. Other languages keep 0.
            vertical = 0;
            if (language == IME_LANG_JPN || language == IME_LANG_CHT)
                vertical = 1;
            else if (language == IME_LANG_CHS)
                vertical = (element && element->IsHorizontalSimplifiedChinese()) ? 0 : 1;
        }
        else if (kind == IME_ELEMENT_READING)
            *show = false;
    }

    // Gives the list pages of equal size: ten if some existing page holds ten or more candidates,
    // otherwise nine. For 23 candidates, pages starting at 0, 10 and 20 keep size 10, while pages
    // starting at 0, 6 and 12 become 0, 9 and 18.
    void Repaginate(ImeCandidateElement* element)
    {
        const uint32_t count = element->GetCount();
        uint32_t starts[256];
        const uint32_t pages = element->GetPageIndex(starts, 256);
        uint32_t size = 9;
        for (uint32_t p = 0; p < pages && p < 256; ++p)
        {
            const uint32_t next = p + 1 < pages && p + 1 < 256 ? starts[p + 1] : count;
            if (next - starts[p] >= 10)
                size = 10;
        }
        uint32_t equal[256];
        uint32_t n = 0;
        for (uint32_t start = 0; start < count && n < 256; start += size)
            equal[n++] = start;
        element->SetPageIndex(equal, n ? n : 1);
    }

    void UpdateUIElement(uint32_t id) override
    {
        ImeCtfFramework* framework = UiFramework();
        if (!framework)
            return;
        if (ImeCandidateElement* element = framework->GetCandidateElement(id))
        {
            // Done before the page and its starts are read below, so that they describe the new
            // division.
            if (element->StringsChanged())
                Repaginate(element);
            const uint32_t count = element->GetCount();
            uint32_t selection;
            const int32_t selected = element->GetSelection(&selection) ? (int32_t)selection : -1;
            const uint32_t page = element->GetCurrentPage();
            uint32_t starts[256];
            const uint32_t pages = element->GetPageIndex(starts, 256);
            // If the current page is not among the known ones, the whole list serves as the page
            // and is cut to ten below. With 23 candidates, starts 0, 9, 18 and page 1, the strings
            // 9 to 17 are sent.
            uint32_t first = 0, last = count;
            if (page < pages && page < 256)
            {
                first = starts[page];
                last = page + 1 < pages && page + 1 < 256 ? starts[page + 1] : count;
            }
            // These limits also keep the subtraction from wrapping and the copies within the ten
            // slots of strings.
            if (last > count)
                last = count;
            if (first > last)
                first = last;
            if (last - first > 10)
                last = first + 10;
            const char16_t* strings[10];
            uint32_t copied = 0;
            for (uint32_t i = first; i < last; ++i)
                strings[copied++] = element->GetString(i);
            // The page size is sent as at least 9, so a last page of 5 strings still reports 9,
            // while ten strings report 10.
            void* payload = OsImeBuildCandidates(vertical, count, variant, selected, first,
                                                 copied > 9 ? copied : 9, strings, copied);
            // The first update after a list was closed opens it; later ones change it, until
            // EndUIElement clears listShown.
            Post(listShown ? OS_WM_IME_CANDIDATES_CHANGED : OS_WM_IME_CANDIDATES_OPENED, payload);
            listShown = true;
        }
        else if (ImeReadingElement* reading = framework->GetReadingElement(id))
        {
            const char16_t* s = reading->GetString();
            // The payload wants a horizontal flag, so the element's vertical preference is
            // inverted; its error index travels in the cursor field.
            Post(OS_WM_IME_READING, OsImeBuildReading(reading->IsVerticalOrderPreferred() ? 0 : 1, s,
                                                      OsImeStringLength(s), reading->GetErrorIndex()));
        }
    }

    void EndUIElement(uint32_t id) override
    {
        ImeCtfFramework* framework = UiFramework();
        if (!framework)
            return;
        if (framework->GetCandidateElement(id))
        {
            // Lists may overlap: with two begun, the first end leaves 1 and the list stays open.
            // The test keeps an end without a counted begin from wrapping the counter.
            if (begun)
                --begun;
            if (!begun)
            {
                listShown = false;
                Post(OS_WM_IME_CANDIDATES_CLOSED, nullptr);
            }
        }
        else if (framework->GetReadingElement(id))
            Post(OS_WM_IME_READING_CLOSED, nullptr);
    }

    // ---- Profiles and compartments -------------------------------------------------------

    // The open state: for Korean the input method's own compartment (open at value 1), for the
    // others the keyboard's open/close one. A value that cannot be read posts nothing; one that
    // was never set, or set with another type than a 32-bit integer, reads as closed.
    void ReportState(uint32_t language)
    {
        // Callers need not check these conditions themselves; a report made while disabled is
        // dropped, not kept for later.
        if (!enabled || shuttingDown || !compartments)
            return;
        const bool korean = language == IME_LANG_KOR;
        ImeVariant value = {};
        if (!compartments->GetValue(korean ? IME_GUID_COMPARTMENT_KOREAN_OPEN : IME_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE,
                                    &value))
            return;
        bool open = false;
        if (value.type == IME_VT_I4)
            open = korean ? value.value == 1 : value.value != 0;
        else if (value.type != IME_VT_EMPTY)
            LogMsg(LOG_ERROR, "Ime: open-state compartment holds a value of type %u; read as closed",
                   (unsigned)value.type);
        OsImePostState(1, open ? 1 : 0, language);
    }

    void OnActivated(uint16_t langId, bool inputProcessor, bool variantProfile) override
    {
        if (!inputProcessor)
        {
            // Without an input processor no language applies, so the keyboard compartment is read;
            // the variant keeps its earlier value.
            ReportState(IME_LANG_NONE);
            return;
        }
        ReportState(OsImeLanguageOfLangId(langId));
        variant = variantProfile ? 0 : 1;
        // The new input processor may keep its compartments anew.
        if (compartments)
            compartments->Readvise();
    }

    // A compartment changed: for Korean only its own compartment counts.
    static void OnCompartmentChange(void* user, const Guid& id)
    {
        // The user pointer is the store that OsCtfAttach passed when it made the compartments.
        CtfTextStore* store = (CtfTextStore*)user;
        ImeCtfFramework* framework = ImeBackendGetFramework();
        const uint32_t language = ILanguageOf(framework);
        if (language == IME_LANG_KOR && !ImeGuidEqual(id, IME_GUID_COMPARTMENT_KOREAN_OPEN))
            return;
        store->ReportState(language);
    }
};

// Returns the pointer by reference so that IGetStore can fill it and OsCtfResetForTests can clear
// it, without creating a store just to delete it.
CtfTextStore*& IStore()
{
    static CtfTextStore* s_store = nullptr;
    return s_store;
}

CtfTextStore* IGetStore()
{
    CtfTextStore*& store = IStore();
    if (!store)
    {
        store = new CtfTextStore;
        // The terminator has to be there from the start, as Length counts on it. The attribute
        // table begins with 0 until OsCtfAttach registers the real value.
        store->text.Add(0);
        store->attributes.Init(0);
    }
    return store;
}

} // namespace

// Creates the store on first use. The store stays owned here, and the pointer holds until
// OsCtfResetForTests.
ImeCtfSink* OsCtfGetSink()
{
    return IGetStore();
}

void OsCtfAttach(uintptr_t window)
{
    CtfTextStore* s = IGetStore();
    s->window = window;
    s->shuttingDown = false;
    ImeCtfFramework* framework = ImeBackendGetFramework();
    s->attributes.Init(framework ? framework->RegisterGuid(IME_GUID_NULL) : 0);
    // Attaching again without a shutdown must not leave the earlier compartments advised.
    s->DropCompartments();
    s->compartments = new CtfCompartment(CtfTextStore::OnCompartmentChange, s);
    s->compartments->Add(IME_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, false);
    s->compartments->Add(IME_GUID_COMPARTMENT_KOREAN_OPEN, false);
}

void OsCtfShutdown()
{
    CtfTextStore* s = IGetStore();
    // Set first, so that callbacks arriving while the compartments are dropped post nothing.
    s->shuttingDown = true;
    s->sink = nullptr;
    // The store itself survives with its text, and a later OsCtfAttach takes it into use again.
    s->DropCompartments();
    s->window = 0;
}

void OsCtfEnable()
{
    CtfTextStore* s = IGetStore();
    ImeCtfFramework* framework = ImeBackendGetFramework();
    if (framework)
        framework->SetFocusDocument(true);
    // Has to precede the report, which does nothing while the store is disabled.
    s->enabled = true;
    s->ReportState(ILanguageOf(framework));
}

void OsCtfDisable()
{
    if (ImeCtfFramework* framework = ImeBackendGetFramework())
        framework->SetFocusDocument(false);
    IGetStore()->enabled = false;
}

void OsCtfSetText(const char16_t* text, uint32_t length)
{
    CtfTextStore* s = IGetStore();
    // A call made from inside an edit session is dropped, since replacing the text would pull it
    // away from under the framework.
    if (s->locked)
        return;
    s->locked = true;
    s->lockFlags = IME_TS_LF_READWRITE;
    // Replaces the whole text but leaves caret and selection alone, so OsCtfSetSelection should
    // follow when they no longer fit.
    s->ReplaceText(0, s->Length(), text, length);
    s->layoutChanged = true;
    s->locked = false;
    s->lockFlags = 0;
    // No lock is held any more, so the layout change just flagged is told to the sink at once.
    s->AfterLock();
}

void OsCtfSetSelection(uint32_t caret, uint32_t a, uint32_t b)
{
    CtfTextStore* s = IGetStore();
    if (s->locked)
        return;
    s->caret = caret;
    // Stored in ascending order: a 7 and b 3 give 3 to 7. The caret is kept apart, so the active
    // end is not lost.
    s->selStart = a < b ? a : b;
    s->selEnd = a < b ? b : a;
    s->AfterLock();
}

void OsCtfSetRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    CtfTextStore* s = IGetStore();
    s->textRect[0] = left;
    s->textRect[1] = top;
    s->textRect[2] = right;
    s->textRect[3] = bottom;
}

void OsCtfSelectCandidate(uint32_t index)
{
    // Without a shown list there is nothing to select, and the call has no effect.
    if (ImeCandidateElement* element = IGetStore()->ShownCandidates())
        element->SetSelection(index);
}

void OsCtfAbortCandidates()
{
    if (ImeCandidateElement* element = IGetStore()->ShownCandidates())
        element->Abort();
}

void OsCtfTerminateCompositions()
{
    // Cleared before the framework ends its compositions, so a selection it sets meanwhile is
    // posted as an ordinary one if the store is enabled.
    IGetStore()->composing = false;
    if (ImeCtfFramework* framework = ImeBackendGetFramework())
        framework->TerminateCompositions();
}

void OsCtfSetSystemUi(bool on)
{
    CtfTextStore* s = IGetStore();
    // Setting the same mode again must not end a running composition, which a real switch does
    // below.
    if (s->systemUi == on)
        return;
    s->systemUi = on;
    OsCtfTerminateCompositions();
}

void OsCtfReportState(uint32_t language)
{
    IGetStore()->ReportState(language);
}

// The framework of a test may already be gone: the store drops its compartments unadvised.
void OsCtfResetForTests()
{
    // Deleting null is harmless when no store was made. Pointers handed out by OsCtfGetSink are
    // dead from here on, and the next use builds a fresh store.
    delete IStore();
    IStore() = nullptr;
}
