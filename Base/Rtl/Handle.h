// The handle table: objects handed to other modules as opaque typed handles (Handles.h).
//
// A handle is the address of a HandleRec in a process-wide table. The record names the handle's
// type, carries a four-character access key that every dereference must present, and holds one
// reference to a reference-counted object. Closing a handle drops that reference and returns the
// record to the table, where it is not reused at once: records are freed onto one of two free
// lists while new handles come from the other, so a stale handle meets a free record or another
// object for as long as possible and the key check catches most stale uses. The table's memory
// is released whenever the last handle is closed.
//
// Any thread may create, dereference and close handles. Creation and closing take the table's
// lock; HandleGetObject takes none (safe while the caller owns the handle). All misuse is an
// assertion: null handle or object, wrong access key, reference count underflow.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

#include <atomic>

// Base of every object behind a handle. The count changes only by interlocked addition; the
// reference that drops it from 1 destroys the object through its virtual destructor.
class CRefObject
{
public:
    CRefObject() = default;
    virtual ~CRefObject(); // asserts "!m_refCount"
    CRefObject(const CRefObject&) = delete;
    CRefObject& operator=(const CRefObject&) = delete;

    void IncRef() { m_refCount.fetch_add(1); }
    void DecRef(); // asserts "prevCount" when the count was already 0

    std::atomic<int32_t> m_refCount{0};
};

using HandleCloseProc = void (*)(HandleRec* rec);
using HandleDuplicateProc = void (*)(HandleRec* oldRec, HandleRec* newRec);

struct HandleRec
{
    CRefObject* object; // null while free
    union
    {
        const char* typeName; // static text such as "HFile"
        HandleRec* nextFree;  // while free
    };
    uint32_t accessKey; // 0xFFFFFFFF while free; 0 when the type uses no key
    HandleCloseProc closeProc;         // called with the record (object already cleared) on close
    HandleDuplicateProc duplicateProc; // called with (old, new) once the new record is complete
};

// Asserts "object"; adds one reference.
HandleRec* HandleCreate(CRefObject* object, const char* typeName, uint32_t accessKey,
                        HandleCloseProc closeProc, HandleDuplicateProc duplicateProc);
// Null for a null handle. The record must hold an object ("rec->object"); a non-zero record key
// must equal the given one, else the assertion "accessKey (0x%x) != rec->accessKey (0x%x),
// recObject (0x%x)".
CRefObject* HandleGetObject(HandleRec* handle, uint32_t accessKey);
// Asserts "handle" and "rec->object".
void HandleClose(HandleRec* handle);
void HandleCloseSafe(HandleRec* handle); // a null handle is ignored
// A second record for the same object with the same type name, key and callbacks.
HandleRec* HandleDuplicate(HandleRec* handle);

// The typed forms: the kind supplies the type name and the access key.
template <typename H>
H HandleCreate(CRefObject* object, HandleCloseProc closeProc = nullptr,
               HandleDuplicateProc duplicateProc = nullptr)
{
    return H(HandleCreate(object, H::Kind::NAME, H::Kind::KEY, closeProc, duplicateProc));
}
template <typename K>
CRefObject* HandleGetObject(THandle<K> handle)
{
    return HandleGetObject(handle.rec, K::KEY);
}
template <typename K>
void HandleClose(THandle<K> handle)
{
    HandleClose(handle.rec);
}
template <typename K>
void HandleCloseSafe(THandle<K> handle)
{
    HandleCloseSafe(handle.rec);
}
template <typename K>
THandle<K> HandleDuplicate(THandle<K> handle)
{
    return THandle<K>(HandleDuplicate(handle.rec));
}
