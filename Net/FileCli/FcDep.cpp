// The file dependency table and its expansion.
#include "Net/FileCli/FcDep.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Pool.h"

#include <new>

namespace
{

// The visited set of an expansion starts small and doubles up to its full size as it fills: a
// context is made for every pump of the request queue, mostly for a handful of files.
constexpr unsigned FCDEP_FIRST_SLOTS = 64;
// Ten doublings lead from the first 64 slots to this limit (64 * 1024 = 65536).
constexpr unsigned FCDEP_EMITTED_SLOTS = 65536;
// A record holds uint32_t members and is therefore aligned to more than one byte, which leaves the
// low bit of its address free for the mark.
constexpr uintptr_t FCDEP_EMIT_MARK = 1; // low bit of a stack reference: emit, do not expand

// One table record, found by its base id. It keeps an index and not a pointer to its dependencies,
// because s_depIds may move when it grows.
struct LookupFileDepend : THashKeyVal<uint32_t>
{
    THashLink link;
    uint32_t fileId;
    unsigned count;
    unsigned first; // index of the first dependency in s_depIds
};

// What an expansion knows of a base id it met.
enum : uint32_t
{
    FCDEP_EXPANDING = 1, // its dependencies are on the stack above it
    FCDEP_EMITTED = 2,
};

struct SortFileDepend : THashKeyVal<uint32_t>
{
    THashLink link;
    // 0 from Get until the expansion either pushes the dependencies or emits the record.
    uint32_t state;
};

// Guards the pool, the table and the id array below. IInitOnce, IFind and IAdd take no lock
// themselves and rely on the caller holding it.
CritSect s_lock = CRITSECT_STATIC_INIT;
CPool s_recordPool;
THash<LookupFileDepend, THashKeyVal<uint32_t>> s_fileDeps;
// The dependency lists of the records, end to end: a record owns the entries first to first +
// count - 1. Ids are only appended until FcDepClear empties everything, so these ranges stay
// valid.
TArray<uint32_t> s_depIds;

void IInitOnce()
{
    if (!s_fileDeps.SlotCount())
    {
        s_fileDeps.Init(LinkOffsetOf(&LookupFileDepend::link), 1024);
        s_fileDeps.SetGrowLimit(1u << 20);
    }
}

LookupFileDepend* IFind(uint32_t baseId)
{
    return s_fileDeps.Find(HashKey4Bytes(&baseId), THashKeyVal<uint32_t>(baseId));
}

int IAdd(uint32_t baseId, uint32_t fileId, unsigned count, const uint32_t* ids)
{
    IInitOnce();
    // Checked before anything is stored, so a repeat adds no ids and leaves the first record's
    // range alone.
    if (IFind(baseId))
    {
        LogMsg(LOG_ERROR, "FcDep: base id %#x listed twice; the first record holds", baseId);
        return 0;
    }
    LookupFileDepend* record = new (PoolAlloc(&s_recordPool, sizeof(LookupFileDepend), "LookupFileDepend"))
        LookupFileDepend();
    record->SetValue(baseId);
    record->fileId = fileId;
    record->count = count;
    // Taken before the append, when the count is the index the first new id will get: with 10 ids
    // stored, a record with 3 dependencies owns 10 to 12.
    record->first = s_depIds.Count();
    s_depIds.Append(ids, count);
    s_fileDeps.Add(record, HashKey4Bytes(&baseId));
    return 1;
}

// Walks a table, handing each record to add (records, with their ids in place, read as words).
template <typename AddProc> unsigned IParse(unsigned bytes, const uint8_t* data, AddProc add)
{
    if (!data || bytes < 4)
        return FCDEP_ERROR_SHORT;
    if (LeLoad32(data))
        return FCDEP_ERROR_HEADER;
    unsigned at = 4;
    uint32_t ids[256];
    TArray<uint32_t> longList;
    // A header alone is a valid, empty table. The position moves only after a length check and so
    // never passes bytes; the unsigned differences below cannot wrap.
    while (at < bytes)
    {
        if (bytes - at < 8)
            return FCDEP_ERROR_SHORT;
        const uint32_t fileId = LeLoad32(data + at);
        const uint32_t baseId = LeLoad32(data + at + 4);
        if (!fileId)
            return FCDEP_ERROR_FILE_ID;
        if (!baseId)
            return FCDEP_ERROR_BASE_ID;
        at += 8;
        longList.Clear();
        unsigned count = 0;
        for (;;)
        {
            if (bytes - at < 4)
                return FCDEP_ERROR_UNTERMINATED;
            const uint32_t id = LeLoad32(data + at);
            at += 4;
            if (!id)
                break;
            // Up to 256 ids stay in the local array. The 257th first copies those 256 to longList
            // and then follows them, so longList holds the full list exactly when count is above
            // 256.
            if (count < arrsize(ids))
                ids[count] = id;
            else
            {
                if (count == arrsize(ids))
                    longList.Append(ids, count);
                longList.Add(id);
            }
            ++count;
        }
        // The ids are lent for this call only; the next record overwrites them.
        add(baseId, fileId, count, count > arrsize(ids) ? longList.Ptr() : ids);
    }
    return FCDEP_OK;
}

} // namespace

// Working memory of FcDepExpand, kept by the caller between calls. FcDepExpand also uses it
// outside s_lock, so two threads must not share one context at the same time.
struct FcDepContext
{
    TArray<uintptr_t> stack;
    CPool pool{};
    THash<SortFileDepend, THashKeyVal<uint32_t>> seen;
    TArray<FcDepPair> emitted;

    FcDepContext()
    {
        seen.Init(LinkOffsetOf(&SortFileDepend::link), FCDEP_FIRST_SLOTS);
        seen.SetGrowLimit(FCDEP_EMITTED_SLOTS);
    }

    SortFileDepend* Find(uint32_t baseId)
    {
        return seen.Find(HashKey4Bytes(&baseId), THashKeyVal<uint32_t>(baseId));
    }

    SortFileDepend* Get(uint32_t baseId)
    {
        if (SortFileDepend* node = Find(baseId))
            return node;
        SortFileDepend* node = new (PoolAlloc(&pool, sizeof(SortFileDepend), "SortFileDepend")) SortFileDepend();
        node->SetValue(baseId);
        node->state = 0;
        seen.Add(node, HashKey4Bytes(&baseId));
        return node;
    }

    void Reset()
    {
        // The loop ends because destroying a node takes it out of the table, so the destructor has
        // to run before the memory goes back to the pool.
        while (SortFileDepend* node = seen.Head())
        {
            node->~SortFileDepend();
            PoolFree(&pool, node);
        }
        stack.Clear();
        emitted.Clear();
    }

    ~FcDepContext()
    {
        // Nodes first, then the table, and last the pool whose memory the nodes used.
        Reset();
        seen.Destroy();
        PoolDestroy(&pool);
    }
};

unsigned FcDepLoad(unsigned bytes, const void* data)
{
    CritSectScope lock(&s_lock);
    IInitOnce();
    // An upper bound: an id takes one word after the header, and so do the record heads and
    // terminators, which store nothing here.
    if (bytes > 4)
        s_depIds.Reserve((bytes - 4) / 4);
    const unsigned error = IParse(bytes, (const uint8_t*)data,
                                  [](uint32_t baseId, uint32_t fileId, unsigned count, const uint32_t* ids)
                                  { IAdd(baseId, fileId, count, ids); });
    // Gives back what the bound above reserved too much.
    s_depIds.SetAlloc(s_depIds.Count(), s_depIds.Count());
    if (error)
        LogMsg(LOG_ERROR, "FcDep: dependency table refused (error %u)", error);
    return error;
}

int FcDepAdd(uint32_t baseId, uint32_t fileId, unsigned count, const uint32_t* ids)
{
    CritSectScope lock(&s_lock);
    return IAdd(baseId, fileId, count, ids);
}

// A depth-first walk on an explicit stack, so a deep chain of dependencies does not use up the
// thread's own stack. For A needing B and C, A goes back marked with B and C above it; C, B and A
// are then emitted in that order.
int FcDepExpand(TArray<FcDepPair>* pairs, FcDepContext** contextPtr, int noDeps)
{
    if (!*contextPtr)
        *contextPtr = new FcDepContext();
    FcDepContext* context = *contextPtr;
    int ok = 1;
    {
        CritSectScope lock(&s_lock);
        IInitOnce();
        // Pushed from last to first, so the first pair ends on top and is expanded first. With
        // noDeps the mark is set at once, which skips the expansion.
        for (unsigned i = pairs->Count(); i-- > 0;)
            if (LookupFileDepend* record = IFind((*pairs)[i].baseId))
                context->stack.Add((uintptr_t)record | (noDeps ? FCDEP_EMIT_MARK : 0));
        while (context->stack.Count())
        {
            const uintptr_t ref = context->stack[context->stack.Count() - 1];
            context->stack.SetCount(context->stack.Count() - 1);
            LookupFileDepend* record = (LookupFileDepend*)(ref & ~FCDEP_EMIT_MARK);
            SortFileDepend* node = context->Get(record->GetValue());
            if (node->state == FCDEP_EMITTED)
                continue; // first emission wins; its sub-tree is done already
            if (!(ref & FCDEP_EMIT_MARK) && record->count)
            {
                // Until the marked reference comes up again, only its sub-tree is popped. Meeting
                // the same base id unmarked in this state therefore means that it depends on
                // itself.
                if (node->state == FCDEP_EXPANDING)
                {
                    LogMsg(LOG_ERROR, "FcDep: dependency cycle through %#x:%#x", record->fileId, record->GetValue());
                    ok = 0;
                    break;
                }
                node->state = FCDEP_EXPANDING;
                // Has to go below the dependencies, so that it comes up only after they are
                // emitted.
                context->stack.Add(ref | FCDEP_EMIT_MARK);
                for (unsigned i = 0; i < record->count && ok; ++i)
                {
                    const uint32_t depId = s_depIds[record->first + i];
                    LookupFileDepend* dep = IFind(depId);
                    if (!dep)
                    {
                        LogMsg(LOG_ERROR, "FcDep (%#x, %#x:%#x)", depId, record->fileId, record->GetValue());
                        ok = 0;
                        break;
                    }
                    context->stack.Add((uintptr_t)dep);
                }
                if (!ok)
                    break;
                continue;
            }
            node->state = FCDEP_EMITTED;
            context->emitted.Add({record->fileId, record->GetValue()});
        }
    }
    pairs->Clear();
    if (ok)
        pairs->Append(context->emitted.Ptr(), context->emitted.Count());
    // Needed after a failure too, when references and half-expanded nodes are left over: the next
    // call has to start with nothing visited.
    context->Reset();
    return ok;
}

void FcDepFreeContext(FcDepContext* context)
{
    delete context;
}

void FcDepListAll(TArray<FcDepPair>* pairs)
{
    CritSectScope lock(&s_lock);
    IInitOnce();
    for (LookupFileDepend* record = s_fileDeps.Head(); record; record = s_fileDeps.Next(record))
        pairs->Add({record->fileId, record->GetValue()});
}

int FcDepParsePairs(unsigned bytes, const void* data, TArray<FcDepPair>* pairs)
{
    const unsigned error = IParse(bytes, (const uint8_t*)data,
                                  [pairs](uint32_t baseId, uint32_t fileId, unsigned, const uint32_t*)
                                  { pairs->Add({fileId, baseId}); });
    if (error)
        LogMsg(LOG_ERROR, "FcDep2 (error %u)", error);
    return !error;
}

void FcDepClear()
{
    CritSectScope lock(&s_lock);
    // Every record goes before the ids are cleared, so no index into s_depIds outlives its
    // entries.
    while (LookupFileDepend* record = s_fileDeps.Head())
    {
        record->~LookupFileDepend();
        PoolFree(&s_recordPool, record);
    }
    PoolDestroy(&s_recordPool);
    s_depIds.Clear();
}
