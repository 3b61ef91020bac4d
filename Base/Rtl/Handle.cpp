#include "Base/Rtl/Handle.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <atomic>
#include <new>
#include <thread>

namespace
{

constexpr uint32_t HANDLE_KEY_FREE = 0xFFFFFFFF;

struct HandleChunk
{
    HandleRec rec[256];
    TLink link;
};

// The table's lock. It is held for a list pop or push (and, rarely, while a chunk joins the table
// or leaves it) and never entered again by its holder, so a flag taken by one exchange serves:
// an uncontended create or close pays one atomic exchange and a plain store, where a recursive
// mutex paid two library calls of several atomics each. A waiter spins on plain reads and yields
// its time slice while the holder is off the processor.
class IHandleLock
{
public:
    constexpr IHandleLock() = default;
    void Enter()
    {
        while (m_held.exchange(true, std::memory_order_acquire))
            for (unsigned spins = 0; m_held.load(std::memory_order_relaxed); ++spins)
                if (spins >= 64)
                    std::this_thread::yield();
    }
    void Leave() { m_held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_held{false};
};

class IHandleLockScope
{
public:
    explicit IHandleLockScope(IHandleLock* lock) : m_lock(lock) { lock->Enter(); }
    ~IHandleLockScope() { m_lock->Leave(); }
    IHandleLockScope(const IHandleLockScope&) = delete;
    IHandleLockScope& operator=(const IHandleLockScope&) = delete;

private:
    IHandleLock* m_lock;
};

constinit IHandleLock s_handleLock;
HandleRec* s_freeList[2];
unsigned s_freeIndex; // the current list: closed records go here, new ones come from the other
uint32_t s_allocCount;
uint32_t s_chunkCount;

TList<HandleChunk>& IHandleChunks()
{
    static TList<HandleChunk> s_chunks(offsetof(HandleChunk, link));
    return s_chunks;
}

// Nothing that may fail or allocate runs under the table's lock: new chunks are made and old ones
// freed outside it, and the table's checks are asserted once it is left.

// Under the lock: a record from the list that is not current, switching lists when it is empty;
// null when both are empty.
HandleRec* IHandleTake()
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        HandleRec*& head = s_freeList[(s_freeIndex - 1) & 1];
        if (HandleRec* rec = head)
        {
            head = rec->nextFree;
            return rec;
        }
        s_freeIndex ^= 1;
    }
    return nullptr;
}

// Under the lock: a chunk made outside it joins the table; its record 0 is the one taken and its
// other records go onto the list that is not current.
HandleRec* IHandleAddChunk(HandleChunk* chunk)
{
    ++s_chunkCount;
    IHandleChunks().Link(chunk, LIST_LINK_BEFORE);
    HandleRec*& head = s_freeList[(s_freeIndex - 1) & 1];
    for (unsigned i = 1; i < marrsize(HandleChunk, rec); ++i)
    {
        HandleRec* rec = &chunk->rec[i];
        rec->object = nullptr;
        rec->accessKey = HANDLE_KEY_FREE;
        rec->nextFree = head;
        head = rec;
    }
    return &chunk->rec[0];
}

// Under the lock: back onto the current list (counted: false when no record was counted). The
// whole table goes with the last record: its chunks leave it, chained through their first
// records, for the caller to free.
HandleChunk* IHandleFree(HandleRec* rec, bool* counted)
{
    rec->nextFree = s_freeList[s_freeIndex];
    s_freeList[s_freeIndex] = rec;
    *counted = s_allocCount != 0;
    if (!*counted || --s_allocCount)
        return nullptr;
    s_chunkCount = 0;
    HandleChunk* dropped = nullptr;
    TList<HandleChunk>& chunks = IHandleChunks();
    while (HandleChunk* chunk = chunks.Head())
    {
        chunks.Unlink(chunk);
        chunk->rec[0].nextFree = (HandleRec*)(void*)dropped;
        dropped = chunk;
    }
    s_freeList[0] = s_freeList[1] = nullptr;
    return dropped;
}

} // namespace

CRefObject::~CRefObject()
{
    ASSERT_TEXT(!m_refCount.load(), "!m_refCount");
}

void CRefObject::DecRef()
{
    const int32_t prevCount = m_refCount.fetch_sub(1);
    ASSERT_TEXT(prevCount, "prevCount");
    if (prevCount == 1)
        delete this;
}

HandleRec* HandleCreate(CRefObject* object, const char* typeName, uint32_t accessKey,
                        HandleCloseProc closeProc, HandleDuplicateProc duplicateProc)
{
    ASSERT_TEXT(object, "object");
    object->IncRef();
    HandleRec* rec;
    HandleChunk* chunk = nullptr;
    for (;;)
    {
        bool whole = true;   // every record of the chunks is in use
        bool counted = true; // the count did not wrap
        {
            IHandleLockScope scope(&s_handleLock);
            rec = IHandleTake();
            if (!rec && chunk)
            {
                rec = IHandleAddChunk(chunk);
                chunk = nullptr;
            }
            if (rec)
                counted = ++s_allocCount != 0;
            else
                whole = s_allocCount == s_chunkCount * marrsize(HandleChunk, rec);
        }
        if (rec)
        {
            ASSERT_TEXT(counted, "s_allocCount");
            break;
        }
        ASSERT_TEXT(whole, "s_allocCount == s_chunkCount * marrsize(HandleChunk, rec)");
        chunk = new (ALLOC(sizeof(HandleChunk))) HandleChunk;
    }
    if (chunk)
    {
        // Records came free on another thread while the chunk was made.
        chunk->~HandleChunk();
        MemFree(chunk);
    }
    rec->object = object;
    rec->typeName = typeName;
    rec->accessKey = accessKey;
    rec->closeProc = closeProc;
    rec->duplicateProc = duplicateProc;
    return rec;
}

CRefObject* HandleGetObject(HandleRec* handle, uint32_t accessKey)
{
    if (!handle)
        return nullptr;
    ASSERT_TEXT(handle->object, "rec->object");
    if (handle->accessKey && handle->accessKey != accessKey)
    {
        // The object is printed whole: on a 64-bit process it is wider than the key words.
        char text[96];
        StrPrintfAnsi(text, arrsize(text), "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%llx)",
                      accessKey, handle->accessKey, (unsigned long long)(uintptr_t)handle->object);
        ASSERT_FAIL(text);
    }
    return handle->object;
}

void HandleClose(HandleRec* handle)
{
    ASSERT_TEXT(handle, "handle");
    ASSERT_TEXT(handle->object, "rec->object");
    handle->object->DecRef();
    handle->object = nullptr;
    handle->accessKey = HANDLE_KEY_FREE;
    if (handle->closeProc)
        handle->closeProc(handle);
    bool counted;
    HandleChunk* dropped;
    {
        IHandleLockScope scope(&s_handleLock);
        dropped = IHandleFree(handle, &counted);
    }
    ASSERT_TEXT(counted, "s_allocCount");
    while (HandleChunk* chunk = dropped)
    {
        dropped = (HandleChunk*)(void*)chunk->rec[0].nextFree;
        chunk->~HandleChunk();
        MemFree(chunk);
    }
}

void HandleCloseSafe(HandleRec* handle)
{
    if (handle)
        HandleClose(handle);
}

HandleRec* HandleDuplicate(HandleRec* handle)
{
    ASSERT_TEXT(handle, "handle");
    ASSERT_TEXT(handle->object, "rec->object");
    HandleRec* duplicate = HandleCreate(handle->object, handle->typeName, handle->accessKey,
                                        handle->closeProc, handle->duplicateProc);
    if (duplicate->duplicateProc)
        duplicate->duplicateProc(handle, duplicate);
    return duplicate;
}
