// TCP connections over IPv4, driven by the I/O workers.
//
// A connection starts with an asynchronous connect that carries a time limit and optional first
// data; from then on every received byte goes to one notify procedure in 1460-byte receives,
// sends go out directly when nothing is queued and otherwise coalesce into queued buffers of at
// least 4,096 bytes (one write in flight per socket), and the owner learns when the connection
// has closed (code IO_SOCKET_NOTIFY_CLOSED, after which it calls IoSocketDelete). Listening ports
// accept connections and hand them to their own notify procedure, or route them by their first
// bytes through the protocol table (ExeIo.h).
//
// Threads: any thread may call everything here. Notify procedures run on workers, never under a
// socket lock; a socket's receives come one at a time, but a write notice may run beside them; IO_SOCKET_NOTIFY_CLOSED runs on whichever thread drops the last reference, and
// IO_SOCKET_NOTIFY_INCOMING of a port with its own procedure on the "NtListen" thread.
//
// Failure: connect failures arrive as IO_SOCKET_NOTIFY_CONNECT_FAILED; a send on a closed or
// failed socket answers 0; send errors and the send-backlog rule close the connection. Every
// close is abortive (the peer sees a reset; unsent data is dropped).
#pragma once

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Types.h"

// IPv4 address record: the system's socket address padded to 24 bytes. Port and address are in
// network byte order.
struct ExeNetAddr
{
    uint16_t family; // 2 = IPv4
    uint16_t port;
    uint32_t addr;
    uint8_t zero[16];
};
static_assert(sizeof(ExeNetAddr) == 24);

constexpr uint16_t EXE_NET_AF_INET = 2;

struct NtSock;
struct NtListenPort;

// Notify codes.
enum : unsigned
{
    IO_SOCKET_NOTIFY_CONNECT_FAILED = 0, // IoSocketConnectNotice; null socket and user slot
    IO_SOCKET_NOTIFY_CONNECTED = 1,      // IoSocketConnectNotice; non-zero answer: start receiving
    IO_SOCKET_NOTIFY_CLOSED = 2,         // no notice; the owner must call IoSocketDelete
    IO_SOCKET_NOTIFY_INCOMING = 3,       // IoSocketIncomingNotice; non-zero answer: keep receiving
    IO_SOCKET_NOTIFY_READ = 4,           // IoSocketReadNotice; non-zero answer: keep receiving
    IO_SOCKET_NOTIFY_WRITE = 5,          // IoSocketWriteNotice; 0 answer: disconnect
};

struct IoSocketConnectNotice
{
    void* param;
    uint32_t zero;
    ExeNetAddr local; // all zero
    ExeNetAddr remote;
    uint32_t protocol;
};

struct IoSocketReadNotice
{
    uint32_t zero[2];
    const uint8_t* data;
    uint32_t bytes;
    uint32_t consumed; // set by the notify procedure
};

struct IoSocketIncomingNotice
{
    uint32_t zero[2];
    ExeNetAddr local; // all zero
    ExeNetAddr peer;
    uint32_t protocolId;
    uint32_t selector1;
    uint32_t selector2;
    uint32_t listenPort;
    const uint8_t* data; // bytes after the connection header, or null
    uint32_t bytes;
    uint32_t consumed;
};

struct IoSocketWriteNotice
{
    void* param;
    uint32_t ioId;
    const void* data;
    uint32_t bytes;
};

// Starts a connect. *cancelId receives the id for IoSocketConnectCancel. localAddr and localPort
// are in host order (0 = any); timeLimitMs 0 means 10,000; buffer sizes 0 keep the system's.
// The first data (copied) goes out as part of the connect and names the connection's protocol.
void IoSocketConnect(unsigned* cancelId, const ExeNetAddr* remote, IoSocketNotifyProc notify,
                     uint32_t localAddr, void* param, const void* firstData, unsigned firstBytes,
                     unsigned timeLimitMs, unsigned localPort, unsigned sendBuffer,
                     unsigned recvBuffer);

// Fails every pending connect of notify with that cancel id (0: all of them) as
// IO_SOCKET_NOTIFY_CONNECT_FAILED.
void IoSocketConnectCancel(IoSocketNotifyProc notify, unsigned cancelId);

// Copies and sends; 1 accepted, 0 when the socket is closed, failed or was just dropped by the
// send-backlog rule (a queued send that waited 120 s on a socket older than 180 s).
int IoSocketSend(NtSock* sock, const void* data, unsigned bytes);

// Sends the caller's buffer (kept until IO_SOCKET_NOTIFY_WRITE); results as IoSocketSend.
int IoSocketWrite(NtSock* sock, const void* buffer, unsigned bytes, void* param);

// Closes the connection; operations in flight fail.
void IoSocketDisconnect(NtSock* sock);

// Frees the record; only after IO_SOCKET_NOTIFY_CLOSED (also from inside it).
void IoSocketDelete(NtSock* sock);

void IoSocketSetNotify(NtSock* sock, IoSocketNotifyProc notify);
void IoSocketSetSendBufferMin(NtSock* sock, unsigned bytes);
// on = coalesce small sends in the system (no-delay off).
void IoSocketSetNagle(NtSock* sock, int on);

// Listens on port (0: the system picks one) at localAddr (host order, 0 = any). With a notify
// procedure every accepted connection is offered to it at once (IO_SOCKET_NOTIFY_INCOMING on the
// "NtListen" thread); without one the first bytes are looked up in the protocol table, and a
// connection that names none within 10 to 12 s is closed. Null on failure.
NtListenPort* IoSocketListen(unsigned port, IoSocketNotifyProc notify, unsigned sendBuffer,
                             unsigned recvBuffer, uint32_t localAddr);
// The port number the port listens on (host order).
unsigned IoSocketListenGetPort(const NtListenPort* port);
// Closes the port on the listener's next pass; null is ignored.
void IoSocketListenStop(NtListenPort* port);
void IoSocketListenSetBuffers(NtListenPort* port, unsigned sendBuffer, unsigned recvBuffer);

// Test seam: replaces the system connect of IoSocketConnect (answers 0, or -1 with errno set;
// EINPROGRESS leaves the connect waiting for the descriptor to become writable). Null restores
// the system call.
using IoSocketConnectProc = int (*)(int fd, const void* sockaddrIn, unsigned bytes);
void IoSocketSetConnectProcForTests(IoSocketConnectProc proc);

// Test seams: the capacity and used bytes of each send still queued behind the one in flight
// (answers their number, fills at most max), and ageing a socket and its queued sends by ms.
unsigned IoSocketGetQueueForTests(NtSock* sock, unsigned* capacities, unsigned* used, unsigned max);
void IoSocketAgeForTests(NtSock* sock, uint32_t ms);
// Test seam: called as a queued send starts writing, on the thread that starts it, before the
// socket's lock is taken (so a send racing with the start can be made to land right there). Null
// removes it.
using IoSocketStartWriteProc = void (*)(NtSock* sock);
void IoSocketSetStartWriteProcForTests(IoSocketStartWriteProc proc);
