// Shared by the files of the completion-queue back end (Base/Os/Exe/Nt) only.
//
// The completion queue (NtPort.cpp) stands where a completion port would: workers wait on it for
// (connection, operation, bytes) packets. Its sources are
//   - posted packets: a global queue (any thread; a set of eventfds, each one wake-up of one
//     sleeping worker: a post rings one only when no wake-up is on its way, and a woken worker,
//     before it takes its packet, makes sure that up to four are on their way while packets
//     remain) and a queue local to each worker for completions produced on that worker, which it
//     retires next;
//   - readiness of sockets under epoll. Each socket has two descriptors (the socket and a dup of
//     it), one per direction, registered one-shot; a direction is armed only while exactly one
//     operation waits on it, with that operation as the event's data. One arm therefore means one
//     delivery, and the waiting operation's reference keeps the socket alive until it arrives.
//     Closing a socket aborts the connection (connect to AF_UNSPEC) but keeps the descriptors
//     until the record is freed, so every armed direction is woken and fails, and no descriptor
//     number is reused while an operation may still touch it.
// Disk transfers have no readiness: they are posted as "execute" packets and a worker runs the
// pread/pwrite, then retires the operation.
#pragma once

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeEvent.h"
#include "Base/Os/Exe/IoFile.h"
#include "Base/Os/Exe/IoSocket.h"
#include "Base/Rtl/List.h"

#include <atomic>
#include <new>

// The hand-off of a one-shot epoll arming, which ThreadSanitizer cannot see for itself: the
// arming thread releases the operation, the worker that epoll wakes with it acquires it, so what
// was written before the arming is seen. Nothing in other builds.
#if defined(__SANITIZE_THREAD__)
#define NT_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NT_TSAN 1
#endif
#endif
#ifdef NT_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
inline void NtHandOffRelease(void* object) { __tsan_release(object); }
inline void NtHandOffAcquire(void* object) { __tsan_acquire(object); }
#else
inline void NtHandOffRelease(void*) {}
inline void NtHandOffAcquire(void*) {}
#endif

struct ExeTimer;

enum : uint32_t
{
    NT_FILE = 0,
    NT_SOCKET = 1,
    NT_SOCKET_FREED = 2,
};

constexpr int NT_HANDLE_NONE = -1;

enum : uint32_t
{
    OP_SOCK_CONNECT = 0,
    OP_SOCK_WRITE = 1,
    OP_SOCK_READ = 2,
    OP_FILE_READ = 3,
    OP_FILE_WRITE = 4,
    OP_POSTED_CALL = 5,
    OP_FILE_MARKER = 6,
    OP_FILE_FLUSH = 7,
    OP_SOCK_QUEUED_WRITE = 8,
    OP_QUEUED_FILE_WRITE = 9,
    OP_QUEUED_FILE_READ = 10,
    OP_TYPES = 11,
};

// Byte count of a dispatch that starts an operation instead of completing one.
constexpr uint32_t NT_BYTES_START = 0xFFFFFFFF;

// Packet kinds of the completion queue.
enum : uint32_t
{
    NT_PACKET_COMPLETE = 0, // the operation finished with `bytes`
    NT_PACKET_EXECUTE = 1,  // run the operation's transfer on this worker, then complete it
    NT_PACKET_READY = 2,    // epoll readiness of the operation's socket direction
};

struct NtConn;

// A waiter's signal attached to an operation (IoFileWait).
struct NtCompleteSignal
{
    std::atomic<int32_t> refCount;
    ExeEvent event;
};

// Operations are allocated with NtOpAlloc (zero-filled, then constructed) and freed with NtOpFree.
struct NtOp
{
    uint64_t offset = 0;   // file position
    uint32_t syncCall = 0; // synchronous file transfer: the issuing thread runs it
    uint32_t opType = 0;
    uint32_t ioId = 0;     // 0: none
    uint32_t notify = 0;   // 1: call the notify procedure when it completes
    uint32_t pending = 0;  // 1 while unfinished; a split parent counts its unfinished pieces
    NtCompleteSignal* signalComplete = nullptr;
    TLink link; // into the connection's opList
    NtConn* conn = nullptr;

    // Completion-queue packet.
    NtOp* portNext = nullptr;
    uint32_t portBytes = 0;
    uint32_t portKind = 0;

    NtOp() = default;
    virtual ~NtOp() = default;
    NtOp(const NtOp&) = delete;
    NtOp& operator=(const NtOp&) = delete;
};

// Common head of files and sockets.
struct NtConn
{
    CritSect lock;
    uint32_t ioType;
    int handle; // the descriptor while open; NT_HANDLE_NONE once closed
    void* userSlot;
    TList<NtOp> opList;
    uint32_t completedId; // written under the lock with a release store; NtFileWait reads it without
    uint32_t issuedId;
    std::atomic<int32_t> refCount;

    NtConn();
    ~NtConn();
    NtConn(const NtConn&) = delete;
    NtConn& operator=(const NtConn&) = delete;
};

// A procedure call posted to the workers.
struct NtPostedCall : NtOp
{
    ExeIoCallProc proc;
    void* param;
};

// ----- NtPort.cpp: the completion queue.
struct NtPortItem
{
    NtOp* op; // null: nothing (time-out or an empty packet)
    uint32_t bytes;
    uint32_t kind;
    uint32_t events; // NT_PACKET_READY: epoll events
};
void NtPortCreate();
void NtPortDestroy();
// Marks the calling thread as a worker: the completions it produces while it retires a packet go
// to its local queue, those of its idle procedures to the shared one.
void NtPortEnterWorker();
// The calling worker stops: a wake-up it took from the port but did not act on goes to a sleeping
// worker, so that the packets still queued (the exit's empty packets among them) are taken.
void NtPortLeaveWorker();
void NtPortPost(NtOp* op, uint32_t bytes, uint32_t kind);
void NtPortPostEmpty(unsigned count);
// Waits up to waitMs (EXE_WAIT_INFINITE: no limit) for the next item; a worker retires the item
// it got until its next call.
void NtPortGet(NtPortItem* item, unsigned waitMs);
// Registers a descriptor, disarmed; 1 on success.
int NtPortAttach(int fd);
// Arms a one-shot wait for events on fd, delivering op.
void NtPortArm(int fd, uint32_t events, NtOp* op);

// ----- NtWorker.cpp: workers, dispatch and the run loop.
extern std::atomic<bool> g_ntRunning;
void NtInitialize();
void NtRequestExit();
void NtRun();
void NtDestroy(unsigned waitMs);
void NtSleep(unsigned ms);
void NtPostCall(ExeIoCallProc proc, void* param);
void* NtPageAlloc(size_t bytes);
void NtPageFree(void* block);
void NtDispatch(NtConn* conn, NtOp* op, uint32_t bytes);
ExeTimer* NtFileRetryTimer();
ExeTimer* NtIdleSocketTimer();

// ----- NtConn.cpp: connections, ids, retirement, signals.
// Enters the connection's lock on the paths every transfer takes (issue, retirement), trying a
// few times before sleeping on it: it is held for a few instructions there, while a thread put to
// sleep on it costs two system calls and a wake-up.
void NtConnLock(NtConn* conn);
uint32_t NtNextIoId(NtConn* conn);
void NtConnAddRef(NtConn* conn);
void NtConnRelease(NtConn* conn);
void NtConnCompleteOp(NtConn* conn, NtOp* op);
// Posts a completion as if the system had finished the operation.
void NtPostCompletion(NtConn* conn, NtOp* op, uint32_t bytes);
NtCompleteSignal* NtCompleteSignalCreate();
void NtCompleteSignalAddRef(NtCompleteSignal* signal);
int NtCompleteSignalWait(NtCompleteSignal* signal, unsigned waitMs);
void NtCompleteSignalRelease(NtCompleteSignal* signal);
// Allocates an operation of type T with `extra` bytes after it, for connection conn.
void* NtOpAllocBytes(size_t bytes);
template <typename T>
T* NtOpAlloc(NtConn* conn, uint32_t opType, size_t extra = 0)
{
    T* op = new (NtOpAllocBytes(sizeof(T) + extra)) T();
    op->conn = conn;
    op->opType = opType;
    return op;
}
// Frees an operation of any type.
void NtOpFree(NtOp* op);

// ----- NtFile.cpp, NtFileIo.cpp: files.
struct NtFile;
NtFile* NtFileOpen(const char16_t* path, IoFileNotifyProc notify, unsigned* error, unsigned flags,
                   void* param, uint64_t* size, uint64_t* lastWrite);
void NtFileClose(NtFile* file, uint64_t truncateSize);
uint32_t NtFileRead(NtFile* file, uint64_t offset, void* buffer, unsigned bytes, unsigned flags,
                    void* param);
uint32_t NtFileWrite(NtFile* file, uint64_t offset, const void* buffer, unsigned bytes,
                     unsigned flags, void* param);
uint32_t NtFileFlush(NtFile* file, uint64_t truncateSize, unsigned notify, void* param);
unsigned NtFileSectorSize(NtFile* file);
int NtFileWait(NtFile* file, uint32_t ioId, unsigned waitMs);
uint32_t NtFileMarker(NtFile* file, unsigned notify, void* param);
void NtFileSetLastWriteTime(NtFile* file, uint64_t lastWrite);
void NtFileFree(NtConn* conn);
void NtFileShutdown();
int NtFileRetryTimerProc(void* param);
// Starts a read/write (queued types become plain); on a worker or the issuing thread.
void NtFileStartOp(NtOp* op);
// Starts a read/write that was never queued: the issuing thread, right after issuing it.
void NtFileRunOp(NtOp* op);
// Runs the transfer of an execute packet and completes it.
void NtFileExecute(NtOp* op);
// Completion of types 3 and 4; 0 while a split operation waits for its pieces.
int NtFileCompleteRw(NtConn* conn, NtOp* op, uint32_t bytes);
void NtFileRunMarker(NtConn* conn, NtOp* op);
void NtFileRunFlush(NtConn* conn, NtOp* op);

// ----- NtSock*.cpp: sockets.
struct NtSock;
void NtSockConnect(unsigned* cancelId, const ExeNetAddr* remote, IoSocketNotifyProc notify,
                   void* param, const void* firstData, unsigned firstBytes, unsigned timeLimitMs,
                   uint32_t localAddr, unsigned localPort, unsigned sendBuffer,
                   unsigned recvBuffer);
void NtSockConnectCancel(IoSocketNotifyProc notify, unsigned cancelId);
int NtSockSend(NtSock* sock, const void* data, unsigned bytes);
int NtSockWrite(NtSock* sock, const void* buffer, unsigned bytes, void* param);
void NtSockDisconnect(NtSock* sock);
void NtSockDelete(NtSock* sock);
void NtSockSetNotify(NtSock* sock, IoSocketNotifyProc notify);
void NtSockSetSendBufferMin(NtSock* sock, unsigned bytes);
void NtSockSetNagle(NtSock* sock, int on);
void NtSockFree(NtConn* conn);
void NtSockCompleteConnect(NtConn* conn, NtOp* op, uint32_t bytes);
void NtSockCompleteWrite(NtConn* conn, NtOp* op, uint32_t bytes);
void NtSockCompleteRead(NtConn* conn, NtOp* op, uint32_t bytes);
int NtSockStartWrite(NtOp* op);
// Epoll readiness of a socket operation: runs its transfer, then completes it or re-arms.
void NtSockReady(NtOp* op, uint32_t events);

// ----- NtListen.cpp: the listener thread.
struct NtListenPort;
NtListenPort* NtSockListen(unsigned port, IoSocketNotifyProc notify, unsigned sendBuffer,
                           unsigned recvBuffer, uint32_t localAddr);
void NtSockListenStop(NtListenPort* port);
void NtSockListenSetBuffers(NtListenPort* port, unsigned sendBuffer, unsigned recvBuffer);
unsigned NtSockListenGetPort(const NtListenPort* port);
void NtSockStopListener(unsigned waitMs);
int NtIdleSocketTimerProc(void* param);

// ----- NtLookup.cpp: the host-lookup thread.
void ExeAddrShutdown(unsigned waitMs);
