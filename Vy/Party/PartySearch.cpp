// The party search: posted entries, the own entry and the requests between entries.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Vy/Party/PartyCliLocal.h"

namespace
{
// Keeps a client-side table of search entries in step with incoming messages and sends out
// requests made from this side. The Recv handlers write the PartySearchState held by the party
// context and then broadcast what changed. The PartyCli functions only read that state or send a
// record, so the effect of a request shows up once a handler receives the answer. Entries sit in a
// vector indexed by entry id, with null slots for ids not in use. Two bit vectors indexed by the
// same ids hold the requests sent by and received for the own entry.
struct PySearchWords
{
    uint32_t id;
    uint32_t w[3];
};
struct PySearchEntryMsg
{
    uint32_t id;
    uint32_t entryId, valueA, valueB, valueC, valueD, valueE, valueF;
    char16_t text[PARTY_SEARCH_TEXT_CHARS];
    char16_t name[PARTY_SEARCH_NAME_CHARS];
    uint32_t valueG, valueH, valueI, valueJ;
};
struct PySendPost
{
    uint32_t id;
    uint32_t value;
    char16_t text[PARTY_SEARCH_TEXT_CHARS];
    uint32_t entryId;
};

PartySearchState& ISearch()
{
    return PartyCtx()->search;
}

// Null stands both for an id past the end and for a slot emptied by a removal, so callers need
// only one check.
PartySearchEntry* IEntry(uint32_t entryId)
{
    PartySearchState& s = ISearch();
    return entryId < s.entries.size() ? s.entries[entryId].get() : nullptr;
}

// Packs 32 ids to a word: id 37 is bit 5 of word 1. An id past the end of the vector reads as not
// set, so the vector need not cover every entry.
bool IBitTest(const std::vector<uint32_t>& bits, uint32_t n)
{
    return n / 32 < bits.size() && (bits[n / 32] >> (n % 32) & 1);
}

void IBitSet(std::vector<uint32_t>* bits, uint32_t n)
{
    // The words added by the resize are zero, so growing the vector sets no other id.
    if (bits->size() <= n / 32)
        bits->resize(n / 32 + 1);
    (*bits)[n / 32] |= 1u << (n % 32);
}

void IBitClear(std::vector<uint32_t>* bits, uint32_t n)
{
    if (n / 32 < bits->size())
        (*bits)[n / 32] &= ~(1u << (n % 32));
}

const PySearchWords* ISearchWords(const void* msg)
{
    return (const PySearchWords*)msg;
}
} // namespace

// Destroys the entry objects without a broadcast. Pointers obtained earlier from
// PartyCliSearchGetEntry or PartyCliSearchIterate must not be used afterwards.
void PartySearchReset(PartySearchState* search)
{
    search->entries.clear();
}

int PartySearchRecvEntry(const void* msg, void*)
{
    PartySearchState& s = ISearch();
    const PySearchEntryMsg* m = (const PySearchEntryMsg*)msg;
    // Growing leaves null slots for the ids skipped: entry 5 arriving in an empty table makes six
    // slots, with 0 to 4 null.
    if (s.entries.size() <= m->entryId)
        s.entries.resize(m->entryId + 1);
    std::unique_ptr<PartySearchEntry>& slot = s.entries[m->entryId];
    // A known entry is overwritten in place, so pointers to it stay valid across an update.
    // Whether the slot was empty also decides which message goes out.
    const bool added = !slot;
    if (added)
        slot = std::make_unique<PartySearchEntry>();
    PartySearchEntry* e = slot.get();
    e->entryId = m->entryId;
    e->valueE = m->valueE;
    e->valueF = m->valueF;
    e->valueA = m->valueA;
    e->valueB = m->valueB;
    e->valueC = m->valueC;
    e->valueD = m->valueD;
    StrCopy(e->text, m->text, PARTY_SEARCH_TEXT_CHARS);
    StrCopy(e->name, m->name, PARTY_SEARCH_NAME_CHARS);
    e->valueG = m->valueG;
    e->valueH = m->valueH;
    e->valueI = m->valueI;
    e->valueJ = m->valueJ;
    // The second word of the changed message says what changed: 0 for the whole entry, 1 for C and
    // D, and a mask of 4 and 2 for E and F.
    if (added)
        PartyBroadcast(PARTY_MSG_SEARCH_ADDED, {(uintptr_t)e});
    else
        PartyBroadcast(PARTY_MSG_SEARCH_CHANGED, {(uintptr_t)e, 0});
    return 1;
}

int PartySearchRecvOwn(const void* msg, void*)
{
    PartySearchState& s = ISearch();
    s.ownEntry = ISearchWords(msg)->w[0];
    // The request bits are relative to the own entry, so they are dropped when it is replaced,
    // before listeners hear of the new one.
    s.sent.clear();
    s.received.clear();
    PartyBroadcast(PARTY_MSG_SEARCH_OWN, {s.ownEntry});
    return 1;
}

int PartySearchRecvRequest(const void* msg, void*)
{
    PartySearchState& s = ISearch();
    const uint32_t a = ISearchWords(msg)->w[0], b = ISearchWords(msg)->w[1];
    // Both ends must be known entries. A message that is dropped still returns 1, like one that
    // was handled.
    if (!IEntry(a) || !IEntry(b))
        return 1;
    // Only requests that touch the own entry are kept. The bit and the broadcast both carry the id
    // of the other side.
    if (a == s.ownEntry)
    {
        IBitSet(&s.sent, b);
        PartyBroadcast(PARTY_MSG_SEARCH_REQUEST_OUT, {b});
    }
    else if (b == s.ownEntry)
    {
        IBitSet(&s.received, a);
        PartyBroadcast(PARTY_MSG_SEARCH_REQUEST_IN, {a});
    }
    return 1;
}

int PartySearchRecvRequestGone(const void* msg, void*)
{
    PartySearchState& s = ISearch();
    const uint32_t a = ISearchWords(msg)->w[0], b = ISearchWords(msg)->w[1];
    if (!IEntry(a) || !IEntry(b))
        return 1;
    if (a == s.ownEntry)
    {
        IBitClear(&s.sent, b);
        PartyBroadcast(PARTY_MSG_SEARCH_REQUEST_GONE, {b});
    }
    else if (b == s.ownEntry)
    {
        IBitClear(&s.received, a);
        PartyBroadcast(PARTY_MSG_SEARCH_REQUEST_GONE, {a});
    }
    return 1;
}

int PartySearchRecvRemove(const void* msg, void*)
{
    PartySearchState& s = ISearch();
    const uint32_t entryId = ISearchWords(msg)->w[0];
    if (!IEntry(entryId))
    {
        LogMsg(LOG_ERROR, "Party search: entry %u to remove does not exist", entryId);
        return 1;
    }
    // Bits left behind would show up as requests of a later entry that reuses the id. The request
    // message goes out while the entry can still be looked up; the removal message follows when
    // the slot is already empty.
    if (IBitTest(s.sent, entryId) || IBitTest(s.received, entryId))
    {
        IBitClear(&s.sent, entryId);
        IBitClear(&s.received, entryId);
        PartyBroadcast(PARTY_MSG_SEARCH_REQUEST_GONE, {entryId});
    }
    s.entries[entryId].reset();
    PartyBroadcast(PARTY_MSG_SEARCH_REMOVED, {entryId});
    return 1;
}

int PartySearchRecvValuesCD(const void* msg, void*)
{
    PartySearchEntry* e = IEntry(ISearchWords(msg)->w[0]);
    if (!e)
        return 1;
    e->valueC = ISearchWords(msg)->w[1];
    e->valueD = ISearchWords(msg)->w[2];
    PartyBroadcast(PARTY_MSG_SEARCH_CHANGED, {(uintptr_t)e, 1});
    return 1;
}

int PartySearchRecvValuesEF(const void* msg, void*)
{
    PartySearchEntry* e = IEntry(ISearchWords(msg)->w[0]);
    if (!e)
        return 1;
    const uint32_t valueE = ISearchWords(msg)->w[1], valueF = ISearchWords(msg)->w[2];
    // Gives 4 for E, 2 for F and 6 for both. With no difference nothing is broadcast, so this path
    // never sends 0, which means a whole entry.
    const uint32_t changed = (e->valueE != valueE ? 4 : 0) | (e->valueF != valueF ? 2 : 0);
    e->valueE = valueE;
    e->valueF = valueF;
    if (changed)
        PartyBroadcast(PARTY_MSG_SEARCH_CHANGED, {(uintptr_t)e, changed});
    return 1;
}

const PartySearchEntry* PartyCliSearchGetEntry(uint32_t entryId)
{
    return IEntry(entryId);
}

// Start with the cursor at 0 and call until null comes back. The cursor moves past the entry
// before it is returned: with slot 0 null and slot 1 filled, the first call returns slot 1 and
// leaves the cursor at 2.
const PartySearchEntry* PartyCliSearchIterate(unsigned* cursor)
{
    PartySearchState& s = ISearch();
    while (*cursor < s.entries.size())
        if (const PartySearchEntry* e = s.entries[(*cursor)++].get())
            return e;
    return nullptr;
}

uint32_t PartyCliSearchGetOwnEntry()
{
    return ISearch().ownEntry;
}

bool PartyCliSearchHasSentRequest(uint32_t entryId)
{
    return IBitTest(ISearch().sent, entryId);
}

bool PartyCliSearchHasReceivedRequest(uint32_t entryId)
{
    return IBitTest(ISearch().received, entryId);
}

int PartyCliSearchPost(uint32_t value, const char16_t* text, uint32_t entryId)
{
    if (!PartyCliIsLeader())
        return 0;
    // An id without an entry is sent as 0. The empty braces zero the text, so a null text goes out
    // as an empty one.
    PySendPost record = {170, value, {}, IEntry(entryId) ? entryId : 0};
    if (text)
        StrCopy(record.text, text, PARTY_SEARCH_TEXT_CHARS);
    PartySendRecord(&record, sizeof(record));
    return 1;
}

int PartyCliSearchWithdraw()
{
    if (!PartyCliIsLeader())
        return 0;
    PartySend({171});
    return 1;
}

// Does not set the sent bit; PartySearchRecvRequest does that when the request comes back as a
// message.
int PartyCliSearchRequest(uint32_t entryId)
{
    if (!IEntry(entryId))
        return 0;
    PartySend({172, entryId});
    return 1;
}

int PartyCliSearchCancelRequest(uint32_t entryId)
{
    if (!IEntry(entryId))
        return 0;
    PartySend({173, entryId});
    return 1;
}

int PartyCliSearchSetOwnValue(uint32_t value)
{
    // An own entry of 0 counts as having none.
    if (!ISearch().ownEntry)
        return 0;
    PartySend({174, value});
    return 1;
}
