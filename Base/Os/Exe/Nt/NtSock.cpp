// Sockets: records, connects with their time limits and cancels, closing and freeing.
#include "Base/Os/Exe/Nt/NtSockLocal.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Ids start at 1 and advance by two, so they stay odd even when the counter wraps and can never be
// 0, which NtSockConnectCancel takes to mean every connect of a notify procedure.
std::atomic<unsigned> s_nextConnectCancelId{1};
std::atomic<IoSocketConnectProc> s_connectProc{nullptr};

int ISystemConnect(int fd, const void* addr, unsigned addrBytes)
{
    return connect(fd, (const sockaddr*)addr, (socklen_t)addrBytes);
}

// A non-zero first byte is the protocol itself; a zero one defers to the second byte, which counts
// only when at least SOCK_CONN_HEADER_MIN bytes are there. So {5, ...} gives 5, a long enough {0,
// 7, ...} gives 7, and no data gives 0.
uint32_t IProtocolOf(const uint8_t* data, unsigned bytes)
{
    if (!bytes)
        return 0;
    if (data[0])
        return data[0];
    return bytes >= SOCK_CONN_HEADER_MIN ? data[1] : 0;
}

// On a port worker the completion is dispatched directly; any other thread posts it to the port,
// so that NtSockConnect does not call the notify procedure from inside itself. The completion ends
// by freeing op, so callers return without touching it again.
void ICompleteConnect(NtSockConnectOp* op, uint32_t bytes, bool onWorker)
{
    if (onWorker)
        NtDispatch(&op->sock->conn, op, bytes);
    else
        NtPostCompletion(&op->sock->conn, op, bytes);
}

} // namespace

// Replaces the system connect for connects started from now on; null brings the system call back.
void IoSocketSetConnectProcForTests(IoSocketConnectProc proc)
{
    s_connectProc.store(proc);
}

// Port and address are copied unswapped, so an ExeNetAddr holds both in network byte order, unlike
// the arguments of NtSockBind.
void NtSockAddrFromSystem(ExeNetAddr* addr, const void* sockaddrIn)
{
    const sockaddr_in* in = (const sockaddr_in*)sockaddrIn;
    MemZero(addr, sizeof(*addr));
    addr->family = EXE_NET_AF_INET;
    addr->port = in->sin_port;
    addr->addr = in->sin_addr.s_addr;
}

void NtSockAddrToSystem(void* sockaddrIn, const ExeNetAddr* addr)
{
    sockaddr_in* in = (sockaddr_in*)sockaddrIn;
    MemZero(in, sizeof(*in));
    in->sin_family = AF_INET;
    in->sin_port = addr->port;
    in->sin_addr.s_addr = addr->addr;
}

// A size of 0 keeps the system's default. The results are not looked at: a refused size does not
// fail the connection.
void NtSockSetBuffers(int fd, unsigned sendBuffer, unsigned recvBuffer)
{
    if (sendBuffer)
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof(sendBuffer));
    if (recvBuffer)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &recvBuffer, sizeof(recvBuffer));
}

// Address and port come in host byte order and are swapped here. Port 0 lets the system choose
// one, and address 0 binds to every local interface.
bool NtSockBind(int fd, uint32_t localAddr, unsigned port, const char* what)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons((uint16_t)port);
    local.sin_addr.s_addr = htonl(localAddr);
    if (!bind(fd, (sockaddr*)&local, sizeof(local)))
        return true;
    LogMsg(LOG_ERROR, "%s bind(port=%u) failed (err=%u)", what, port, (unsigned)errno);
    return false;
}

// fd may be NT_HANDLE_NONE for a connect that has no descriptor yet; NtSockConnect then fills in
// both copies later.
NtSock* NtSockAlloc(int fd)
{
    NtSock* sock = new NtSock;
    sock->conn.ioType = NT_SOCKET;
    // The descriptor is kept twice on purpose: conn.handle tells whether the connection is open
    // and is reset by the first close, while sock->fd keeps the number until NtSockDelete closes
    // it.
    sock->conn.handle = fd;
    sock->fd = fd;
    sock->opRead.conn = &sock->conn;
    sock->opRead.opType = OP_SOCK_READ;
    sock->createTime = ExeTimeGetMs();
    IoPerfAdd(IOPERF_SOCKETS_ALIVE, 1);
    return sock;
}

// Duplicates the descriptor because one epoll registration carries one operation and is disarmed
// by its event: with fd for reading and fdOut for connecting and writing, a read and a write can
// wait at the same time. After a failure the descriptors stay in the record, and NtSockDelete
// closes them.
int NtSockAttach(NtSock* sock)
{
    sock->fdOut = fcntl(sock->fd, F_DUPFD_CLOEXEC, 0);
    if (sock->fdOut < 0)
        return 0;
    return NtPortAttach(sock->fd) && NtPortAttach(sock->fdOut);
}

// Ends the connection but closes no descriptor, so armed operations still wake on valid numbers
// that the system cannot hand out again meanwhile. Further calls do nothing. Several callers
// already hold conn.lock, so that lock has to allow re-entry by its owner.
void NtSockCloseHandle(NtSock* sock)
{
    CritSectScope scope(&sock->conn.lock);
    if (sock->conn.handle == NT_HANDLE_NONE)
        return;
    sock->conn.handle = NT_HANDLE_NONE;
    // Abort: the peer sees a reset and every armed direction wakes up and fails. Where sockets are
    // emulated (a private test network over local sockets) that disconnect is refused; shutting
    // both directions down wakes them all the same, the peer seeing an end instead.
    sockaddr unspec{};
    unspec.sa_family = AF_UNSPEC;
    if (connect(sock->fd, &unspec, sizeof(unspec)))
        shutdown(sock->fd, SHUT_RDWR);
}

// Starts a connect whose outcome, even a failure to create the socket, arrives through notify and
// not as a return value. The operation waits in the connect list, where a cancel can find it,
// until NtSockCompleteConnect takes it off.
void NtSockConnect(unsigned* cancelId, const ExeNetAddr* remote, IoSocketNotifyProc notify,
                   void* param, const void* firstData, unsigned firstBytes, unsigned timeLimitMs,
                   uint32_t localAddr, unsigned localPort, unsigned sendBuffer,
                   unsigned recvBuffer)
{
    NtSock* sock = NtSockAlloc(NT_HANDLE_NONE);
    sock->protocol = IProtocolOf((const uint8_t*)firstData, firstBytes);
    sock->notify = notify;
    NtSockConnectOp* op = NtOpAlloc<NtSockConnectOp>(&sock->conn, OP_SOCK_CONNECT, firstBytes);
    // The first data is copied into the room allocated behind the operation, so the caller's
    // buffer is free again on return.
    if (firstBytes)
        MemCopy(op->FirstData(), firstData, firstBytes);
    op->firstBytes = firstBytes;
    op->remote = *remote;
    op->notify = notify;
    op->param = param;
    op->sock = sock;
    const unsigned id = s_nextConnectCancelId.fetch_add(2);
    ASSERT_TEXT(id & 1, "s_nextConnectCancelId & 1");
    // The caller's id is stored before anything is posted or armed, so it is in place before the
    // notify procedure can run.
    op->cancelId = *cancelId = id;
    op->deadline = ExeTimeGetMs() + (timeLimitMs ? timeLimitMs : SOCK_CONNECT_DEFAULT_MS);
    IoPerfAdd(IOPERF_CONNECTS_PENDING, 1);
    IoPerfAdd(IOPERF_CONNECTS_STARTED, 1);

    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    bool ready = fd >= 0;
    if (ready)
    {
        sock->fd = sock->conn.handle = fd;
        // Set before the connect, since TCP settles its window scaling in the handshake.
        NtSockSetBuffers(fd, sendBuffer, recvBuffer);
        ready = NtSockAttach(sock);
    }
    if (ready && (localAddr || localPort))
        ready = NtSockBind(fd, localAddr, localPort, "Connect");
    if (!ready)
    {
        // connected is still unset, so this completion is reported as a failed connect.
        NtPostCompletion(&sock->conn, op, 0);
        return;
    }

    CritSectEnter(&g_listenLock);
    NtSockStartListener();
    TList<NtSockConnectOp>& list = NtConnectList();
    // The list is sorted by deadline, earliest first, and searched from the tail. With 100, 200,
    // 300 listed, a new 200 passes 300 (difference 100), stops at 200 (difference 0) and goes
    // behind it. The signed difference also holds when the clock wraps: 0x10 counts as 32 ms later
    // than 0xFFFFFFF0.
    NtSockConnectOp* after = list.Tail();
    while (after && (int32_t)(after->deadline - op->deadline) > 0)
        after = list.Prev(after);
    // Without an anchor the operation has the earliest deadline, or the list is empty, and it
    // belongs at the front.
    if (after)
        list.Link(op, LIST_LINK_AFTER, after);
    else
        list.Link(op, LIST_LINK_AFTER);
    CritSectLeave(&g_listenLock);

    // The handle may have been closed meanwhile by a time-out or a cancel.
    sockaddr_in addr;
    NtSockAddrToSystem(&addr, remote);
    IoSocketConnectProc proc = s_connectProc.load();
    // Held over the check, the connect and the arming: a close in between would abort a socket
    // that is not connecting yet, and the connect would then start after its own cancel.
    CritSectEnter(&sock->conn.lock);
    int result = -1;
    // Stands for a handle that is already closed; being different from EINPROGRESS, it leads to
    // the failure completion below.
    int err = EBADF;
    if (sock->conn.handle != NT_HANDLE_NONE)
    {
        result = proc ? proc(fd, &addr, sizeof(addr)) : ISystemConnect(fd, &addr, sizeof(addr));
        err = result < 0 ? errno : 0;
        // The end of a pending connect shows as writability. Once armed, op belongs to the worker
        // that takes the event and may be freed soon after the lock is left, so the code below
        // decides by result and err alone.
        if (result < 0 && err == EINPROGRESS)
            NtPortArm(sock->fdOut, EPOLLOUT, op);
    }
    CritSectLeave(&sock->conn.lock);
    // Connected at once: the same path as after a wake-up sends the first data, but the completion
    // is posted.
    if (!result)
        NtSockConnectProgress(op, 0, false);
    else if (err != EINPROGRESS)
        NtPostCompletion(&sock->conn, op, 0);
}

// Connect readiness: check the outcome, then send the first data; completes the connect or
// waits again.
void NtSockConnectProgress(NtSockConnectOp* op, uint32_t events, bool onWorker)
{
    NtSock* sock = op->sock;
    CritSectEnter(&sock->conn.lock);
    const bool open = sock->conn.handle != NT_HANDLE_NONE;
    CritSectLeave(&sock->conn.lock);
    if (!open)
    {
        ICompleteConnect(op, 0, onWorker);
        return;
    }
    // The outcome is checked once; later wake-ups, which only wait for room for the first data,
    // skip this.
    if (!op->connected)
    {
        int err = 0;
        socklen_t len = sizeof(err);
        // SO_ERROR holds the result of a non-blocking connect; writability alone does not mean
        // success.
        if (getsockopt(sock->fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
            err = errno;
        sockaddr_in peer;
        socklen_t peerLen = sizeof(peer);
        // Without a peer this fails, which catches a wake-up that brought neither an error nor a
        // connection.
        if (!err && getpeername(sock->fd, (sockaddr*)&peer, &peerLen) < 0)
            err = errno;
        if (err)
        {
            ICompleteConnect(op, 0, onWorker);
            return;
        }
        op->connected = 1;
    }
    // firstSent survives between wake-ups. If 600 of 1000 bytes are taken before EAGAIN, the next
    // wake-up continues at offset 600 with 400 left. Without first data the loop is skipped.
    while (op->firstSent < op->firstBytes)
    {
        const ssize_t sent = send(sock->fd, op->FirstData() + op->firstSent,
                                  op->firstBytes - op->firstSent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0)
            op->firstSent += (uint32_t)sent;
        else if (sent < 0 && errno == EINTR)
            continue;
        else if (sent < 0 && errno == EAGAIN)
        {
            NtPortArm(sock->fdOut, EPOLLOUT, op);
            return;
        }
        else
        {
            // The link was made but the first data did not go out; clearing the flag makes the
            // completion report a failed connect.
            op->connected = 0;
            ICompleteConnect(op, 0, onWorker);
            return;
        }
    }
    ICompleteConnect(op, op->firstBytes, onWorker);
}

void NtSockCompleteConnect(NtConn* conn, NtOp* base, uint32_t bytes)
{
    NtSockConnectOp* op = static_cast<NtSockConnectOp*>(base);
    NtSock* sock = NtSockOf(conn);
    CritSectEnter(&g_listenLock);
    // A cancel may have unlinked op already, and a connect that failed early was never linked, so
    // this has to be harmless for an operation that is on no list.
    NtConnectList().Unlink(op);
    CritSectLeave(&g_listenLock);

    IoSocketConnectNotice notice{};
    notice.param = op->param;
    notice.remote = op->remote;
    notice.protocol = sock->protocol;
    CritSectEnter(&conn->lock);
    // Both are needed: a time-out or cancel can close the handle after connected was set.
    const bool connected = conn->handle != NT_HANDLE_NONE && op->connected;
    CritSectLeave(&conn->lock);
    if (connected)
    {
        // A zero answer means that no read is issued, so no reference is taken for one.
        if (op->notify(sock, IO_SOCKET_NOTIFY_CONNECTED, &notice, &conn->userSlot))
            NtSockIssueRead(sock);
    }
    else
    {
        op->notify(nullptr, IO_SOCKET_NOTIFY_CONNECT_FAILED, &notice, nullptr);
        CritSectEnter(&conn->lock);
        // Without this, NtSockFree would send a closed notice for a socket whose owner was only
        // told that the connect failed.
        sock->notify = nullptr;
        CritSectLeave(&conn->lock);
    }
    NtConnRelease(conn);
    ASSERT_TEXT(!op->link.IsLinked(), "!op->link.IsLinked()");
    ASSERT_TEXT(!op->signalComplete, "!op->signalComplete");
    NtOpFree(op);
    IoPerfAdd(IOPERF_CONNECTS_PENDING, -1);
}

// Cancels the connects of notify with this id, or all of them when cancelId is 0. The operations
// are not freed here: the close wakes them, and they complete as failed connects.
void NtSockConnectCancel(IoSocketNotifyProc notify, unsigned cancelId)
{
    // Lock order is g_listenLock first, then the socket's lock inside NtSockCloseHandle; code
    // holding a socket's lock must not enter g_listenLock.
    CritSectScope scope(&g_listenLock);
    TList<NtSockConnectOp>& list = NtConnectList();
    NtSockConnectOp* next;
    for (NtSockConnectOp* op = list.Head(); op; op = next)
    {
        next = list.Next(op);
        if (op->notify != notify || (cancelId && op->cancelId != cancelId))
            continue;
        list.Unlink(op);
        // op and its socket are still alive here, because the completion needs g_listenLock before
        // it can release them.
        NtSockCloseHandle(op->sock);
    }
}

void NtSockDisconnect(NtSock* sock)
{
    ASSERT_TEXT(sock->conn.ioType == NT_SOCKET, "sock->ioType == NT_SOCKET");
    NtSockCloseHandle(sock);
}

void NtSockFree(NtConn* conn)
{
    NtSock* sock = NtSockOf(conn);
    IoSocketNotifyProc notify = nullptr;
    CritSectEnter(&conn->lock);
    NtSockCloseHandle(sock);
    // A count above zero means that someone took a new reference before the lock was entered; the
    // record and its notify procedure then stay for a later call.
    const bool revived = conn->refCount.load() != 0;
    if (!revived)
    {
        notify = sock->notify;
        sock->notify = nullptr;
    }
    CritSectLeave(&conn->lock);
    if (notify)
    {
        // Called outside the lock, and the record is not touched afterwards, so the procedure may
        // delete it. As notify was cleared above, the closed notice goes out once.
        notify(sock, IO_SOCKET_NOTIFY_CLOSED, nullptr, &conn->userSlot);
        return;
    }
    if (!revived)
        NtSockDelete(sock);
}

void NtSockDelete(NtSock* sock)
{
    if (sock->conn.ioType != NT_SOCKET)
    {
        LogMsg(LOG_ERROR, "NtSocketDelete %u %p", sock->conn.ioType, (void*)sock);
        return;
    }
    // From here on the type asserts of the other socket calls fail for this record.
    sock->conn.ioType = NT_SOCKET_FREED;
    NtSockCloseHandle(sock);
    IoPerfAdd(IOPERF_SOCKETS_ALIVE, -1);
    CritSectEnter(&g_idleSockLock);
    // Taken off under the list's own lock, so that a walk of the idle list cannot reach a freed
    // record.
    sock->idleLink.Unlink();
    CritSectLeave(&g_idleSockLock);
    ASSERT_TEXT(!sock->opRead.signalComplete, "!sock->opRead.signalComplete");
    // Operations still listed are freed with the socket; opRead is a member of the record and goes
    // with it.
    while (NtOp* op = sock->conn.opList.Head())
    {
        sock->conn.opList.Unlink(op);
        NtOpFree(op);
    }
    // Both descriptors share one open socket, and epoll drops its registrations only when the last
    // of them is closed.
    if (sock->fdOut >= 0)
        close(sock->fdOut);
    if (sock->fd >= 0)
        close(sock->fd);
    delete sock;
}

void NtSockSetNotify(NtSock* sock, IoSocketNotifyProc notify)
{
    ASSERT_TEXT(sock->conn.ioType == NT_SOCKET, "sock->ioType == NT_SOCKET");
    CritSectScope scope(&sock->conn.lock);
    sock->notify = notify;
}

// Sets the least capacity of send buffers that IQueueWrite allocates from now on; those already
// queued keep theirs.
void NtSockSetSendBufferMin(NtSock* sock, unsigned bytes)
{
    ASSERT_TEXT(sock->conn.ioType == NT_SOCKET, "sock->ioType == NT_SOCKET");
    CritSectScope scope(&sock->conn.lock);
    sock->sendBufferMin = bytes;
}

void NtSockSetNagle(NtSock* sock, int on)
{
    ASSERT_TEXT(sock->conn.ioType == NT_SOCKET, "sock->ioType == NT_SOCKET");
    CritSectScope scope(&sock->conn.lock);
    // The option is the inverse of the argument: Nagle on means TCP_NODELAY 0.
    const int noDelay = on ? 0 : 1;
    if (sock->conn.handle != NT_HANDLE_NONE)
        setsockopt(sock->fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
}
