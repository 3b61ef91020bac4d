// Sockets: receiving, sending with coalescing and the backlog rule, and readiness under epoll.
#include "Base/Os/Exe/Nt/NtSockLocal.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/epoll.h>
#include <sys/socket.h>

namespace
{

// Called by IStartWrite before each send operation it issues; null when no test has set it.
std::atomic<IoSocketStartWriteProc> s_startWriteProc{nullptr};

void ICheckSock(NtSock* sock)
{
    ASSERT_TEXT(sock, "sock");
    ASSERT_TEXT(sock->conn.ioType == NT_SOCKET, "sock->ioType == NT_SOCKET");
}

// Sends without blocking; answers the bytes sent, or -1 after an error other than would-block.
ssize_t ISendSome(int fd, const uint8_t* data, unsigned bytes)
{
    // A full socket buffer is no error: with 5000 bytes and room for 3000 the answer is 3000, and
    // with no room it is 0. After a hard error the answer is -1 even if some bytes went out before
    // it.
    unsigned sent = 0;
    while (sent < bytes)
    {
        // MSG_NOSIGNAL turns the SIGPIPE of a closed connection into an ordinary error.
        const ssize_t n = send(fd, data + sent, bytes - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0)
            sent += (unsigned)n;
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && errno == EAGAIN)
            break;
        else
            return -1;
    }
    return (ssize_t)sent;
}

// Queues bytes behind the operations of the socket: into the spare room of the newest queued
// send, then into a new one. Null when nothing new was queued. The socket lock is held.
NtSockSendOp* IQueueWrite(NtSock* sock, const uint8_t* data, unsigned bytes, bool* dropped)
{
    *dropped = false;
    const uint32_t now = ExeTimeGetMs();
    TList<NtOp>& ops = sock->conn.opList;
    NtOp* oldest = ops.Head();
    // Skips operations already issued, whose type is OP_SOCK_WRITE; the first one left has waited
    // longest.
    while (oldest && oldest->opType != OP_SOCK_QUEUED_WRITE)
        oldest = ops.Next(oldest);
    if (oldest)
    {
        // Unsigned differences stay right when the millisecond clock wraps.
        const uint32_t waited = now - static_cast<NtSockSendOp*>(oldest)->queuedTime;
        const uint32_t age = now - sock->createTime;
        // Both limits must be reached: a young connection may have a slow queue without being
        // dropped.
        if (waited >= SOCK_BACKLOG_WAIT_MS && age >= SOCK_BACKLOG_AGE_MS)
        {
            IoPerfAdd(IOPERF_SOCKETS_BACKLOG_DROPPED, 1);
            if (sock->protocol)
                LogMsg(LOG_PERF, "Backlog, c:%u q:%u, i:%u", sock->protocol, waited, age);
            // The backlog rule ends the whole connection, not just this send.
            NtSockCloseHandle(sock);
            *dropped = true;
            return nullptr;
        }
        // Only the last operation may take more bytes; filling an earlier one would put them ahead
        // of data queued before them.
        NtOp* tail = ops.Tail();
        if (tail->opType == OP_SOCK_QUEUED_WRITE)
        {
            NtSockSendOp* newest = static_cast<NtSockSendOp*>(tail);
            // With capacity 1000 and 900 used, 250 new bytes split into 100 here and 150 in a new
            // operation. An operation of NtSockWrite has a capacity equal to its bytes, so nothing
            // is ever appended to the caller's own buffer.
            const unsigned fit = std::min(bytes, newest->capacity - newest->notice.bytes);
            if (fit)
            {
                MemCopy(newest->Data() + newest->notice.bytes, data, fit);
                newest->notice.bytes += fit;
                IoPerfAdd(IOPERF_SOCKET_BYTES_QUEUED, (int)fit);
                data += fit;
                bytes -= fit;
            }
        }
    }
    if (!bytes)
        return nullptr;
    // Room beyond the bytes at hand lets later small sends join this operation.
    const unsigned capacity = std::max({bytes, sock->sendBufferMin, SOCK_SEND_MIN_CAPACITY});
    NtSockSendOp* op = NtOpAlloc<NtSockSendOp>(&sock->conn, OP_SOCK_QUEUED_WRITE, capacity);
    op->capacity = capacity;
    // Not renewed when bytes are appended, so the wait is measured from the oldest bytes in the
    // operation.
    op->queuedTime = now;
    op->notice.data = op->Data();
    op->notice.bytes = bytes;
    MemCopy(op->Data(), data, bytes);
    op->ioId = op->notice.ioId = NtNextIoId(&sock->conn);
    op->pending = 1;
    ops.Link(op, LIST_LINK_BEFORE);
    // The queued operation holds its own reference, so the socket outlives the caller's use of it.
    NtConnAddRef(&sock->conn);
    IoPerfAdd(IOPERF_SOCKET_BYTES_QUEUED, (int)bytes);
    return op;
}

// Issues a send operation; tryNow = 0 when the socket just reported it cannot take more.
int IStartWrite(NtSockSendOp* op, bool tryNow)
{
    NtSock* sock = NtSockOf(op->conn);
    if (IoSocketStartWriteProc proc = s_startWriteProc.load())
        proc(sock);
    CritSectEnter(&sock->conn.lock);
    // Under the lock, where the operation stops taking appended bytes: a send on another thread
    // may still have been adding to it until now.
    op->opType = OP_SOCK_WRITE;
    // The bytes move from the queued count to the writing count; NtSockCompleteWrite takes the
    // same number off again.
    IoPerfAdd(IOPERF_SOCKET_BYTES_QUEUED, -(int)op->notice.bytes);
    IoPerfAdd(IOPERF_SOCKET_BYTES_WRITING, (int)op->notice.bytes);
    ASSERT_TEXT(!op->syncCall, "!op->overlapped.hEvent");
    if (sock->conn.handle != NT_HANDLE_NONE)
    {
        // Without a try, sent is 0 and the operation goes straight to waiting for writability.
        const ssize_t sent =
            tryNow ? ISendSome(sock->fd, (const uint8_t*)op->notice.data, op->notice.bytes) : 0;
        if (sent >= 0)
        {
            op->sent = (uint32_t)sent;
            if (op->sent == op->notice.bytes)
            {
                CritSectLeave(&sock->conn.lock);
                // Posted even though all is sent: NtSockSend and NtSockWrite still hold the
                // socket's lock around this call, and the notify procedure should not run under
                // it.
                NtPostCompletion(&sock->conn, op, op->notice.bytes);
                return 1;
            }
            // Armed under the lock, so that the worker it wakes cannot send before this thread is
            // done with the operation.
            NtPortArm(sock->fdOut, EPOLLOUT, op);
            CritSectLeave(&sock->conn.lock);
            return 1;
        }
    }
    NtSockCloseHandle(sock);
    CritSectLeave(&sock->conn.lock);
    // A failure completes too, with 0 bytes, so that the counters and the caller's notice are
    // settled in one place.
    NtPostCompletion(&sock->conn, op, 0);
    return 0;
}

// Answers whether reading goes on. The procedure is copied under the lock but called without it;
// while none is set, the bytes are offered to NtSockDeliverFirstData.
int IDeliverRead(NtSock* sock, IoSocketReadNotice* notice)
{
    CritSectEnter(&sock->conn.lock);
    IoSocketNotifyProc notify = sock->notify;
    CritSectLeave(&sock->conn.lock);
    if (notify)
        return notify(sock, IO_SOCKET_NOTIFY_READ, notice, &sock->conn.userSlot);
    return NtSockDeliverFirstData(sock, notice);
}

} // namespace

// Tries to receive at once and waits for readiness only when nothing is there. One read at a time:
// each uses the same opRead, buffer and recvCount, so a second one must not start before the first
// has completed.
void NtSockIssueRead(NtSock* sock)
{
    CritSectEnter(&sock->conn.lock);
    if (sock->conn.handle == NT_HANDLE_NONE)
    {
        CritSectLeave(&sock->conn.lock);
        return;
    }
    // Taken before the read is posted or armed, because another worker may complete and release it
    // before this function returns.
    NtConnAddRef(&sock->conn);
    // New bytes go behind those the owner has not consumed yet. There must be room left: a receive
    // of 0 bytes answers 0, which would pass for the end of the stream.
    const ssize_t got = recv(sock->fd, sock->buffer + sock->recvCount,
                             SOCK_RECV_BYTES - sock->recvCount, MSG_DONTWAIT);
    // 0 is the peer's end of stream; it is posted like data, so that the reference is released by
    // NtSockCompleteRead.
    if (got >= 0)
    {
        CritSectLeave(&sock->conn.lock);
        NtPostCompletion(&sock->conn, &sock->opRead, (uint32_t)got);
        return;
    }
    if (errno == EAGAIN || errno == EINTR)
    {
        NtPortArm(sock->fd, EPOLLIN | EPOLLRDHUP, &sock->opRead);
        CritSectLeave(&sock->conn.lock);
        return;
    }
    CritSectLeave(&sock->conn.lock);
    // No completion will come for this read, so its reference is returned here, after the lock is
    // left, since the release may free the socket.
    NtConnRelease(&sock->conn);
}

void NtSockCompleteRead(NtConn* conn, NtOp*, uint32_t bytes)
{
    NtSock* sock = NtSockOf(conn);
    // 0 bytes mean the end or an error: nothing is delivered, no read follows, and only the
    // reference is dropped.
    if (bytes)
    {
        sock->recvCount += bytes;
        IoSocketReadNotice& read = sock->opRead.read;
        read = IoSocketReadNotice{};
        read.data = sock->buffer;
        // The notice covers everything held, old bytes and new: with 40 kept and 60 received, the
        // procedure sees 100 again from the start of the buffer.
        read.bytes = sock->recvCount;
        if (IDeliverRead(sock, &read))
        {
            const uint32_t held = sock->recvCount;
            const uint32_t consumed = read.consumed;
            if (consumed == held)
            {
                sock->recvCount = 0;
                NtSockIssueRead(sock);
            }
            else if (consumed > held)
            {
                // More consumed than was held: the error is logged and no further read is issued.
                LogMsg(LOG_ERROR, "SocketDispatchRead error for %p: %d %d %d\r\n",
                       (void*)sock->notify, (int)(held - consumed), (int)held, (int)consumed);
            }
            else
            {
                // With 100 held and 60 consumed, the last 40 move to the front and the next
                // receive continues at offset 40. The ranges can overlap, hence a move and not a
                // copy.
                MemMove(sock->buffer, sock->buffer + consumed, held - consumed);
                sock->recvCount = held - consumed;
                // A full buffer that nothing consumes stops reading.
                if (sock->recvCount < SOCK_RECV_BYTES)
                    NtSockIssueRead(sock);
            }
        }
    }
    // Released last: a read issued above has its own reference, and without one this may be the
    // last.
    NtConnRelease(conn);
}

// Copies what cannot be sent at once, so the caller's buffer is free on return. 1 means accepted,
// not yet delivered; 0 means that the connection is closed or was closed by this call.
int NtSockSend(NtSock* sock, const void* data, unsigned bytes)
{
    ICheckSock(sock);
    ASSERT_TEXT(data, "data");
    ASSERT_TEXT(bytes, "bytes");
    CritSectScope scope(&sock->conn.lock);
    if (sock->conn.handle == NT_HANDLE_NONE)
        return 0;
    const uint8_t* rest = (const uint8_t*)data;
    unsigned left = bytes;
    // A direct send is allowed only when nothing is listed; otherwise these bytes would overtake
    // earlier ones.
    const bool idle = sock->conn.opList.IsEmpty();
    if (idle)
    {
        const ssize_t sent = ISendSome(sock->fd, rest, left);
        if (sent < 0)
        {
            NtSockCloseHandle(sock);
            return 0;
        }
        rest += sent;
        left -= (unsigned)sent;
        if (!left)
            return 1;
    }
    bool dropped;
    // op is null when the bytes fitted into the newest queued send. That cannot happen on an idle
    // socket, whose list is empty, so IStartWrite below gets a real operation.
    NtSockSendOp* op = IQueueWrite(sock, rest, left, &dropped);
    if (dropped)
        return 0; // what was handed over is not sent: say so
    // An operation ahead is still under way, and this one waits for its turn.
    if (!idle)
        return 1;
    // The direct send has just found the socket full, so this only waits for room: of 10000 bytes
    // with 4000 taken, 6000 are queued and armed.
    return IStartWrite(op, false);
}

// Sends from the caller's buffer without copying it, so the buffer must stay valid and unchanged
// until the write notice with param comes back.
int NtSockWrite(NtSock* sock, const void* buffer, unsigned bytes, void* param)
{
    ICheckSock(sock);
    ASSERT_TEXT(buffer, "buffer");
    ASSERT_TEXT(bytes, "bytes");
    CritSectScope scope(&sock->conn.lock);
    if (sock->conn.handle == NT_HANDLE_NONE)
        return 0;
    NtSockSendOp* op = NtOpAlloc<NtSockSendOp>(&sock->conn, OP_SOCK_QUEUED_WRITE);
    // No spare room, which keeps IQueueWrite from appending to memory that belongs to the caller.
    op->capacity = bytes;
    op->queuedTime = ExeTimeGetMs();
    op->notify = 1;
    op->notice.param = param;
    op->notice.data = buffer;
    op->notice.bytes = bytes;
    op->ioId = op->notice.ioId = NtNextIoId(&sock->conn);
    op->pending = 1;
    sock->conn.opList.Link(op, LIST_LINK_BEFORE);
    NtConnAddRef(&sock->conn);
    IoPerfAdd(IOPERF_SOCKET_BYTES_QUEUED, (int)bytes);
    // Only the head of the list is issued; later operations wait, which keeps the bytes in order.
    if (sock->conn.opList.Head() != op)
        return 1;
    return IStartWrite(op, true);
}

int NtSockStartWrite(NtOp* op)
{
    // A queued operation tries at once, since the socket may have room again by the time its turn
    // comes.
    return IStartWrite(static_cast<NtSockSendOp*>(op), true);
}

void NtSockCompleteWrite(NtConn* conn, NtOp* base, uint32_t bytes)
{
    NtSockSendOp* op = static_cast<NtSockSendOp*>(base);
    NtSock* sock = NtSockOf(conn);
    IoPerfAdd(IOPERF_SOCKET_BYTES_WRITING, -(int)op->notice.bytes);
    // Completions carry either the full size or 0, so any difference is a failed send.
    if (bytes != op->notice.bytes)
        NtSockCloseHandle(sock); // a failed send ends the connection
    if (op->notify)
    {
        // Cleared first, so that the notice goes out once. It is sent after a failure as well,
        // since the caller needs to know that its buffer is free.
        op->notify = 0;
        CritSectEnter(&conn->lock);
        IoSocketNotifyProc notify = sock->notify;
        CritSectLeave(&conn->lock);
        if (notify && !notify(sock, IO_SOCKET_NOTIFY_WRITE, &op->notice, &conn->userSlot))
            NtSockCloseHandle(sock);
    }
}

// Carries out the transfer a worker was woken for. The wake-up has disarmed the registration, so
// each path either arms it again or hands the operation on to its completion; otherwise it would
// never be heard of again.
void NtSockReady(NtOp* op, uint32_t events)
{
    switch (op->opType)
    {
        case OP_SOCK_READ:
        {
            // Every transfer runs under the socket's lock, so that none overlaps an abortive close.
            NtSock* sock = NtSockOfRead(op);
            CritSectEnter(&sock->conn.lock);
            const ssize_t got = recv(sock->fd, sock->buffer + sock->recvCount,
                                     SOCK_RECV_BYTES - sock->recvCount, MSG_DONTWAIT);
            // Readiness is only a hint; with nothing to read the operation goes back to waiting
            // and keeps its reference.
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
            {
                NtPortArm(sock->fd, EPOLLIN | EPOLLRDHUP, op);
                CritSectLeave(&sock->conn.lock);
                break;
            }
            CritSectLeave(&sock->conn.lock);
            // Errors and the end of the stream both become 0 bytes. The dispatch runs without the
            // lock, as it may call the notify procedure.
            NtDispatch(&sock->conn, op, got > 0 ? (uint32_t)got : 0);
            break;
        }
        case OP_SOCK_WRITE:
        {
            NtSockSendOp* send = static_cast<NtSockSendOp*>(op);
            NtSock* sock = NtSockOf(op->conn);
            CritSectEnter(&sock->conn.lock);
            // Resumes where the last attempt stopped: with 2500 of 6000 bytes sent, it offers the
            // 3500 from offset 2500.
            const ssize_t sent = ISendSome(sock->fd, (const uint8_t*)send->notice.data + send->sent,
                                           send->notice.bytes - send->sent);
            if (sent >= 0)
                send->sent += (uint32_t)sent;
            if (sent >= 0 && send->sent < send->notice.bytes)
            {
                NtPortArm(sock->fdOut, EPOLLOUT, op);
                CritSectLeave(&sock->conn.lock);
                break;
            }
            CritSectLeave(&sock->conn.lock);
            // An error reports 0 even when part was sent, which makes NtSockCompleteWrite close
            // the connection.
            NtDispatch(&sock->conn, op, sent < 0 ? 0 : send->notice.bytes);
            break;
        }
        default: // OP_SOCK_CONNECT
            NtSockConnectProgress(static_cast<NtSockConnectOp*>(op), events, true);
            break;
    }
}

// Lists the queued sends, oldest first. The arrays get at most max entries, but the answer counts
// all of them, so it can exceed max.
unsigned IoSocketGetQueueForTests(NtSock* sock, unsigned* capacities, unsigned* used, unsigned max)
{
    CritSectScope scope(&sock->conn.lock);
    unsigned count = 0;
    for (NtOp* op = sock->conn.opList.Head(); op; op = sock->conn.opList.Next(op))
    {
        if (op->opType != OP_SOCK_QUEUED_WRITE)
            continue;
        if (count < max)
        {
            capacities[count] = static_cast<NtSockSendOp*>(op)->capacity;
            used[count] = static_cast<NtSockSendOp*>(op)->notice.bytes;
        }
        ++count;
    }
    return count;
}

void IoSocketSetStartWriteProcForTests(IoSocketStartWriteProc proc)
{
    s_startWriteProc.store(proc);
}

// Moves the creation and queue times back by ms, so that the limits of the backlog rule can be
// reached without waiting.
void IoSocketAgeForTests(NtSock* sock, uint32_t ms)
{
    CritSectScope scope(&sock->conn.lock);
    sock->createTime -= ms;
    for (NtOp* op = sock->conn.opList.Head(); op; op = sock->conn.opList.Next(op))
        if (op->opType == OP_SOCK_QUEUED_WRITE)
            static_cast<NtSockSendOp*>(op)->queuedTime -= ms;
}
