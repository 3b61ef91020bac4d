#include "Base/Rtl/Handle.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <new>

namespace
{

constexpr uint32_t HANDLE_KEY_FREE = 0xFFFFFFFF;

struct HandleChunk
{
    HandleRec rec[256];
    TLink link;
};

CritSect s_handleLock = CRITSECT_STATIC_INIT;
HandleRec* s_freeList[2];
unsigned s_freeIndex; // the current list: closed records go here, new ones come from the other
uint32_t s_allocCount;
uint32_t s_chunkCount;

TList<HandleChunk>& IHandleChunks()
{
    static TList<HandleChunk> s_chunks(offsetof(HandleChunk, link));
    return s_chunks;
}

// Under the lock: a record from the list that is not current, switching lists when it is empty,
// or record 0 of a new chunk whose other records go onto the list that is not current.
HandleRec* IHandleAlloc()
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
    ASSERT_TEXT(s_allocCount == s_chunkCount * marrsize(HandleChunk, rec),
                "s_allocCount == s_chunkCount * marrsize(HandleChunk, rec)");
    ++s_chunkCount;
    HandleChunk* chunk = new (ALLOC(sizeof(HandleChunk))) HandleChunk;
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

// Under the lock: back onto the current list; the whole table goes with the last record.
void IHandleFree(HandleRec* rec)
{
    rec->nextFree = s_freeList[s_freeIndex];
    s_freeList[s_freeIndex] = rec;
    ASSERT_TEXT(s_allocCount, "s_allocCount");
    if (--s_allocCount)
        return;
    s_chunkCount = 0;
    TList<HandleChunk>& chunks = IHandleChunks();
    while (HandleChunk* chunk = chunks.Head())
    {
        chunks.Unlink(chunk);
        chunk->~HandleChunk();
        MemFree(chunk);
    }
    s_freeList[0] = s_freeList[1] = nullptr;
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
    {
        CritSectScope scope(&s_handleLock);
        rec = IHandleAlloc();
        ++s_allocCount;
        ASSERT_TEXT(s_allocCount, "s_allocCount");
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
    CritSectScope scope(&s_handleLock);
    IHandleFree(handle);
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
