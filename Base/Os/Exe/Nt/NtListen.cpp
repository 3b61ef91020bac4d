// The "NtListen" thread: connect time limits, listening ports and accepted connections, and the
// idle-socket timer that closes accepted connections that never name their protocol.
#include "Base/Os/Exe/Nt/NtSockLocal.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/Exe/ExeTimer.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Lasting.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

// Accepts TCP connections on the listening ports and closes connects whose deadline has passed,
// both on one thread that sleeps in poll. Other threads change the port list under g_listenLock,
// bump s_listenChange and ring an eventfd; the thread then rebuilds its poll array, and it alone
// closes and frees port records. A connection on a port without a notify procedure waits in the
// idle list until NtSockDeliverFirstData matches its first bytes to a protocol or the idle timer
// closes it. Stopping needs every port marked as closing beforehand, because the stop asserts that
// both lists are empty.
struct NtListenPort
{
    TLink link;
    int sock = -1;
    uint32_t localAddr = 0; // host order
    unsigned port = 0;      // host order
    // Null: accepted connections must name their protocol with their first data.
    IoSocketNotifyProc notify = nullptr;
    // Set under g_listenLock; the listener thread closes the socket and deletes the record on its
    // next pass.
    int closing = 0;
};

namespace
{

// The poll array has one slot more than this: slot 0 is the wake-up eventfd, and port i sits in
// slot 1 + i.
constexpr unsigned LISTEN_WAIT_SOCKETS = 64;
constexpr int LISTEN_BACKLOG = 200;
constexpr int LISTEN_POLL_PORTS_MS = 1000;
constexpr int LISTEN_POLL_IDLE_MS = 250;
constexpr uint32_t IDLE_SOCKET_MS = 10000;
constexpr int IDLE_SOCKET_MIN_DELAY_MS = 2000;

int s_listenEvent = -1;
ExeThread* s_listenThread;
bool s_listenRunning;
// Bumped under g_listenLock when a port is added or marked as closing; the thread compares it with
// its own copy to know when its poll array is stale.
uint32_t s_listenChange;

TList<NtListenPort>& IListenList()
{
    static TLasting<TList<NtListenPort>> s_listenList(LinkOffsetOf(&NtListenPort::link));
    return *s_listenList;
}

// The eventfd keeps its count until the thread reads it, so a ring that comes before poll still
// ends that poll, and several rings merge into one wake-up.
void IWakeListener()
{
    const uint64_t one = 1;
    if (s_listenEvent >= 0)
        (void)!write(s_listenEvent, &one, sizeof(one));
}

// Closes the handles of connects whose deadline passed (all of them when `all`); each then fails
// on its worker. The listener lock is held.
void IExpireConnects(bool all)
{
    const uint32_t now = ExeTimeGetMs();
    TList<NtSockConnectOp>& list = NtConnectList();
    while (NtSockConnectOp* op = list.Head())
    {
        // The signed difference survives the wrap of the millisecond clock: deadline 0xFFFFFFF0
        // and now 5 give 21, so expired. The first connect still in time ends the pass.
        if (!all && (int32_t)(now - op->deadline) < 0)
            break;
        list.Unlink(op);
        NtSockCloseHandle(op->sock);
    }
}

// Takes every pending connection of a readable port. The listener lock is held.
void IAcceptAll(NtListenPort* port)
{
    for (;;)
    {
        sockaddr_in peer{};
        socklen_t peerLen = sizeof(peer);
        // The listening socket is non-blocking, so an empty backlog ends the loop with an error
        // instead of blocking the thread while it holds the lock.
        const int fd = accept4(port->sock, (sockaddr*)&peer, &peerLen, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        NtSock* sock = NtSockAlloc(fd);
        // A connection of a port with its own procedure lives until one side closes it; only the
        // others must name their protocol in time.
        if (!port->notify)
        {
            // Linked before the first read is issued, so the first data cannot arrive while the
            // socket is still missing from the list.
            CritSectEnter(&g_idleSockLock);
            NtIdleSockList().Link(sock, LIST_LINK_BEFORE);
            // Being the head means the list was empty and the timer has to be started; otherwise
            // the timer is already due for an older socket.
            const bool first = NtIdleSockList().Head() == sock;
            CritSectLeave(&g_idleSockLock);
            if (first)
                ExeTimerSet(NtIdleSocketTimer(), (int)IDLE_SOCKET_MS, 0);
        }
        if (NtSockAttach(sock))
        {
            if (port->notify)
            {
                // Set before the read is issued, because a worker may deliver data as soon as it
                // is. If the procedure returns 0, no read starts.
                sock->notify = port->notify;
                IoSocketIncomingNotice notice{};
                NtSockAddrFromSystem(&notice.peer, &peer);
                notice.listenPort = port->port;
                if (port->notify(sock, IO_SOCKET_NOTIFY_INCOMING, &notice, &sock->conn.userSlot))
                    NtSockIssueRead(sock);
            }
            else
            {
                // Until the protocol is known, the user slot carries the listening port's number;
                // NtSockDeliverFirstData takes it out again.
                sock->conn.userSlot = (void*)(uintptr_t)port->port;
                NtSockIssueRead(sock);
            }
        }
        NtConnRelease(&sock->conn);
        IoPerfAdd(IOPERF_CONNECTIONS_ACCEPTED, 1);
    }
}

uint32_t IListenThread(ExeThreadRec*)
{
    pollfd fds[1 + LISTEN_WAIT_SOCKETS];
    NtListenPort* ports[LISTEN_WAIT_SOCKETS];
    unsigned count = 0;
    uint32_t seenChange = 0;
    bool first = true;
    for (;;)
    {
        CritSectEnter(&g_listenLock);
        // Results of the last poll are used before the rebuild below, while ports[i] still belongs
        // to fds[1 + i]. The pointers are still valid because records are deleted only in that
        // rebuild.
        for (unsigned i = 0; i < count; ++i)
            if (fds[1 + i].revents & POLLIN)
                IAcceptAll(ports[i]);
        IExpireConnects(false);
        if (first || seenChange != s_listenChange)
        {
            first = false;
            seenChange = s_listenChange;
            count = 0;
            TList<NtListenPort>& list = IListenList();
            NtListenPort* next;
            for (NtListenPort* port = list.Head(); port; port = next)
            {
                next = list.Next(port);
                if (port->closing)
                {
                    // Closed here rather than by the stopping caller, so the descriptor cannot be
                    // closed and its number reused while this thread is polling it.
                    close(port->sock);
                    list.Unlink(port);
                    delete port;
                    continue;
                }
                ASSERT_TEXT(port->sock >= 0, "port->sock != INVALID_SOCKET");
                if (count < LISTEN_WAIT_SOCKETS)
                    ports[count++] = port;
            }
        }
        // Read after the rebuild, so ports marked as closing before the stop are still closed in
        // this last pass.
        const bool running = s_listenRunning;
        const int event = s_listenEvent;
        CritSectLeave(&g_listenLock);
        if (!running)
            break;

        fds[0] = pollfd{event, POLLIN, 0};
        for (unsigned i = 0; i < count; ++i)
            fds[1 + i] = pollfd{ports[i]->sock, POLLIN, 0};
        // The time-out also bounds how late a connect is expired: with ports open, up to about a
        // second after its deadline. The entries were just filled with zero revents, so an
        // interrupted poll reads as nothing ready.
        poll(fds, 1 + count, count ? LISTEN_POLL_PORTS_MS : LISTEN_POLL_IDLE_MS);
        if (fds[0].revents & POLLIN)
        {
            // Reading resets the counter; without it every later poll would return at once.
            uint64_t value;
            (void)!read(event, &value, sizeof(value));
        }
    }
    CritSectEnter(&g_listenLock);
    // Fails the connects still waiting, which empties the list that NtSockStopListener checks.
    IExpireConnects(true);
    CritSectLeave(&g_listenLock);
    return 0;
}

// The port the system chose for a socket bound to port 0; 0 when it cannot be read.
unsigned IBoundPort(int fd)
{
    sockaddr_in local{};
    socklen_t len = sizeof(local);
    if (getsockname(fd, (sockaddr*)&local, &len) < 0)
        return 0;
    return ntohs(local.sin_port);
}

} // namespace

constinit CritSect g_listenLock = CRITSECT_STATIC_INIT;
constinit CritSect g_idleSockLock = CRITSECT_STATIC_INIT;

// Linked through NtOp::link, the same field a connection's opList uses, so an operation can be in
// only one of the two at a time.
TList<NtSockConnectOp>& NtConnectList()
{
    static TLasting<TList<NtSockConnectOp>> s_connectList(LinkOffsetOf(&NtOp::link));
    return *s_connectList;
}

TList<NtSock>& NtIdleSockList()
{
    static TLasting<TList<NtSock>> s_idleList(LinkOffsetOf(&NtSock::idleLink));
    return *s_idleList;
}

// Takes no lock itself: the caller holds g_listenLock, as NtSockListen does. The new thread blocks
// on that lock until the caller leaves it.
void NtSockStartListener()
{
    if (s_listenRunning)
        return;
    s_listenEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_TEXT(s_listenEvent >= 0, "s_listenEvent");
    s_listenRunning = true;
    s_listenThread = ExeThreadCreate(IListenThread, nullptr, u"NtListen");
}

void NtSockStopListener(unsigned waitMs)
{
    CritSectEnter(&g_listenLock);
    s_listenRunning = false;
    ExeThread* thread = s_listenThread;
    s_listenThread = nullptr;
    CritSectLeave(&g_listenLock);
    if (thread)
    {
        IWakeListener();
        // Waited for without the lock, which the thread needs for its last pass. The eventfd is
        // closed only afterwards, since the thread polls it.
        ExeThreadWaitClose(thread);
    }
    CritSectEnter(&g_listenLock);
    s_listenChange = 0;
    if (s_listenEvent >= 0)
        close(s_listenEvent);
    s_listenEvent = -1;
    ASSERT_TEXT(!NtConnectList().Head(), "!s_connectList.Head()");
    ASSERT_TEXT(!IListenList().Head(), "!s_listenList.Head()");
    CritSectLeave(&g_listenLock);
}

NtListenPort* NtSockListen(unsigned port, IoSocketNotifyProc notify, unsigned sendBuffer,
                           unsigned recvBuffer, uint32_t localAddr)
{
    CritSectEnter(&g_listenLock);
    NtSockStartListener();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        CritSectLeave(&g_listenLock);
        return nullptr;
    }
    const int reuse = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    // Set before listen, since accepted sockets inherit the buffer sizes of the listening socket.
    NtSockSetBuffers(fd, sendBuffer, recvBuffer);
    bool ok = NtSockBind(fd, localAddr, port, "Listen");
    // Port 0 lets the system choose; the real number is read back so that the record and later
    // notices carry it.
    if (ok && !port)
        ok = (port = IBoundPort(fd)) != 0;
    if (!ok || listen(fd, LISTEN_BACKLOG) < 0)
    {
        close(fd);
        CritSectLeave(&g_listenLock);
        return nullptr;
    }
    NtListenPort* record = new NtListenPort;
    record->sock = fd;
    record->localAddr = localAddr;
    record->port = port;
    record->notify = notify;
    IListenList().Link(record, LIST_LINK_BEFORE);
    ++s_listenChange;
    CritSectLeave(&g_listenLock);
    IWakeListener();
    return record;
}

// Only marks the port; the listener thread frees it soon after, so the caller must not use the
// pointer again. Null is ignored.
void NtSockListenStop(NtListenPort* port)
{
    if (!port)
        return;
    CritSectEnter(&g_listenLock);
    ++s_listenChange;
    port->closing = 1;
    CritSectLeave(&g_listenLock);
    IWakeListener();
}

void NtSockListenSetBuffers(NtListenPort* port, unsigned sendBuffer, unsigned recvBuffer)
{
    CritSectScope scope(&g_listenLock);
    NtSockSetBuffers(port->sock, sendBuffer, recvBuffer);
}

unsigned NtSockListenGetPort(const NtListenPort* port)
{
    return port->port;
}

// Returns 1 with the consumed byte count set, or 0 when no protocol matches, the socket was closed
// meanwhile or the procedure refuses it.
int NtSockDeliverFirstData(NtSock* sock, IoSocketReadNotice* notice)
{
    ASSERT_TEXT(notice->data == sock->buffer, "sock->opRead.read.buffer == sock->buffer");
    ASSERT_TEXT(notice->bytes, "sock->opRead.read.bytes");
    ExeIoProtocolMatch match;
    if (!ExeIoLookupProtocol(notice->data, notice->bytes, &match))
        return 0;

    CritSectEnter(&sock->conn.lock);
    sock->notify = match.notify;
    CritSectLeave(&sock->conn.lock);
    CritSectEnter(&g_idleSockLock);
    sock->idleLink.Unlink();
    CritSectLeave(&g_idleSockLock);
    CritSectEnter(&sock->conn.lock);
    // The idle timer closes sockets while holding the idle lock. Once the socket is unlinked, the
    // timer has either closed it already or can no longer find it, so this check settles the race.
    const bool closed = sock->conn.handle == NT_HANDLE_NONE;
    if (closed)
        sock->notify = nullptr;
    CritSectLeave(&sock->conn.lock);
    if (closed)
        return 0;

    sock->protocol = match.protocolId;
    IoSocketIncomingNotice incoming{};
    sockaddr_in peer{};
    socklen_t peerLen = sizeof(peer);
    if (getpeername(sock->fd, (sockaddr*)&peer, &peerLen) == 0)
        NtSockAddrFromSystem(&incoming.peer, &peer);
    incoming.protocolId = match.protocolId;
    incoming.selector1 = match.selector1;
    incoming.selector2 = match.selector2;
    incoming.listenPort = (uint32_t)(uintptr_t)sock->conn.userSlot & 0xFFFF;
    incoming.data = notice->data + match.headerBytes;
    incoming.bytes = notice->bytes - match.headerBytes;
    sock->conn.userSlot = nullptr;
    if (!match.notify(sock, IO_SOCKET_NOTIFY_INCOMING, &incoming, &sock->conn.userSlot))
        return 0;

    // With 100 bytes received, a 16-byte header and 20 consumed by the incoming notice, used is 36
    // and the other 64 go out as a read notice. If that consumes 50, the total reported is 86.
    uint32_t used = match.headerBytes + incoming.consumed;
    if (used < notice->bytes)
    {
        IoSocketReadNotice rest{};
        rest.data = notice->data + used;
        rest.bytes = notice->bytes - used;
        if (!match.notify(sock, IO_SOCKET_NOTIFY_READ, &rest, &sock->conn.userSlot))
            return 0;
        used += rest.consumed;
    }
    notice->consumed = used;
    return 1;
}

int NtIdleSocketTimerProc(void*)
{
    const uint32_t now = ExeTimeGetMs();
    int next = EXE_TIMER_NONE;
    int closed = 0;
    CritSectEnter(&g_idleSockLock);
    TList<NtSock>& list = NtIdleSockList();
    while (NtSock* sock = list.Head())
    {
        // Sockets are appended as they are accepted, so the head is the oldest and the first one
        // with time left ends the scan. Created at 5000 and seen at 12000, a socket has 3000 ms
        // left.
        const int32_t left = (int32_t)(sock->createTime + IDLE_SOCKET_MS - now);
        if (left > 0)
        {
            next = left;
            break;
        }
        list.Unlink(sock);
        NtSockCloseHandle(sock);
        ++closed;
    }
    CritSectLeave(&g_idleSockLock);
    IoPerfAdd(IOPERF_IDLE_SOCKETS_CLOSED, closed);
    if (next == EXE_TIMER_NONE || next > IDLE_SOCKET_MIN_DELAY_MS)
        return next;
    // Short delays are raised to 2000 ms so that closes are batched: a socket with 300 ms left is
    // closed about 1.7 seconds late.
    return IDLE_SOCKET_MIN_DELAY_MS;
}
