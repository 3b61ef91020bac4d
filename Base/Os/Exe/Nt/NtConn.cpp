// Connections: references, operation ids, ordered retirement and completion signals.
#include "Base/Os/Exe/Nt/NtLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

namespace
{

// Attempts of NtConnLock before it sleeps on the lock.
constexpr int CONN_LOCK_SPINS = 64;

} // namespace

NtConn::NtConn() : opList(LinkOffsetOf(&NtOp::link))
{
    CritSectInit(&lock);
    ioType = NT_FILE;
    handle = NT_HANDLE_NONE;
    userSlot = nullptr;
    completedId = 0;
    issuedId = 0;
    refCount.store(1);
}

NtConn::~NtConn()
{
    CritSectDestroy(&lock);
}

void* NtOpAllocBytes(size_t bytes)
{
    return MemAlloc(bytes, MEM_FLAG_ZERO, __FILE__, __LINE__);
}

void NtOpFree(NtOp* op)
{
    op->~NtOp();
    MemFree(op);
}

void NtConnLock(NtConn* conn)
{
    for (int tries = 0; tries < CONN_LOCK_SPINS; ++tries)
    {
        if (pthread_mutex_trylock(&conn->lock.mutex) == 0)
            return;
        __builtin_ia32_pause();
    }
    CritSectEnter(&conn->lock);
}

uint32_t NtNextIoId(NtConn* conn)
{
    if (!++conn->issuedId)
        conn->issuedId = 1;
    return conn->issuedId;
}

void NtConnAddRef(NtConn* conn)
{
    conn->refCount.fetch_add(1);
}

void NtConnRelease(NtConn* conn)
{
    if (conn->refCount.fetch_sub(1) != 1)
        return;
    switch (conn->ioType)
    {
        case NT_FILE:
            NtFileFree(conn);
            break;
        case NT_SOCKET:
            NtSockFree(conn);
            break;
        default:
            LogMsg(LOG_ERROR, "NtConnCompleteOp %p %u", (void*)conn, conn->ioType);
            break;
    }
}

void NtPostCompletion(NtConn* conn, NtOp* op, uint32_t bytes)
{
    op->conn = conn;
    NtPortPost(op, bytes, NT_PACKET_COMPLETE);
}

void NtConnCompleteOp(NtConn* conn, NtOp* op)
{
    NtConnLock(conn);
    if (conn->opList.Head() != op)
    {
        // Finished before an earlier operation: retired together with it.
        op->pending = 0;
        CritSectLeave(&conn->lock);
        return;
    }
    // Retired operations are chained through portNext and freed, and their waiters signalled,
    // once the lock is released: the lock is held only for the list and the ids.
    NtOp* retired = nullptr;
    NtOp** retiredTail = &retired;
    NtOp* start = nullptr;
    for (;;)
    {
        if (op->ioId)
        {
            const uint32_t id = conn->completedId + 1;
            __atomic_store_n(&conn->completedId, id ? id : 1, __ATOMIC_RELEASE);
        }
        NtOp* next = conn->opList.Next(op);
        conn->opList.Unlink(op);
        op->portNext = nullptr;
        *retiredTail = op;
        retiredTail = &op->portNext;
        if (!next)
            break;
        if (next->pending)
        {
            if (next->opType >= OP_FILE_MARKER)
                start = next;
            break;
        }
        // The reference of an operation retired here; the first one's is dropped below, so
        // this never frees the connection.
        conn->refCount.fetch_sub(1);
        op = next;
    }
    CritSectLeave(&conn->lock);
    while (retired)
    {
        NtOp* done = retired;
        retired = done->portNext;
        NtCompleteSignal* signal = done->signalComplete;
        NtOpFree(done);
        if (signal)
        {
            ExeEventSet(&signal->event);
            NtCompleteSignalRelease(signal);
        }
    }
    NtConnRelease(conn);
    if (start)
        NtDispatch(conn, start, NT_BYTES_START);
}

NtCompleteSignal* NtCompleteSignalCreate()
{
    NtCompleteSignal* signal = new NtCompleteSignal;
    signal->refCount.store(1);
    ExeEventInit(&signal->event, 1, 0);
    return signal;
}

void NtCompleteSignalAddRef(NtCompleteSignal* signal)
{
    signal->refCount.fetch_add(1);
}

int NtCompleteSignalWait(NtCompleteSignal* signal, unsigned waitMs)
{
    return ExeEventWait(&signal->event, waitMs);
}

void NtCompleteSignalRelease(NtCompleteSignal* signal)
{
    if (signal->refCount.fetch_sub(1) != 1)
        return;
    ExeEventDestroy(&signal->event);
    delete signal;
}
