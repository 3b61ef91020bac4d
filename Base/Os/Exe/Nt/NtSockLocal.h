// Shared by the socket and listener files of the completion-queue back end (NtSock*.cpp,
// NtListen.cpp) only.
#pragma once

#include "Base/Os/Exe/Nt/NtLocal.h"

constexpr unsigned SOCK_RECV_BYTES = 1460;
constexpr unsigned SOCK_SEND_MIN_CAPACITY = 4096;
constexpr unsigned SOCK_CONNECT_DEFAULT_MS = 10000;
constexpr uint32_t SOCK_BACKLOG_WAIT_MS = 120000; // a queued send waited this long ...
constexpr uint32_t SOCK_BACKLOG_AGE_MS = 180000;  // ... on a socket this old: drop it
constexpr unsigned SOCK_CONN_HEADER_MIN = 12;

struct NtSock;

// The socket's one read operation, embedded in its record.
struct NtSockReadOp : NtOp
{
    IoSocketReadNotice read = {};
};

struct NtSock
{
    NtConn conn; // first: the completion queue's key
    TLink idleLink;
    uint32_t protocol = 0;
    IoSocketNotifyProc notify = nullptr;
    uint32_t recvCount = 0; // bytes held in buffer
    NtSockReadOp opRead;
    uint32_t sendBufferMin = 0;
    uint32_t createTime = 0;
    int fd = -1;    // the socket; also the read direction under epoll
    int fdOut = -1; // a duplicate of it: the write direction under epoll
    uint8_t buffer[SOCK_RECV_BYTES] = {};
};

struct NtSockConnectOp : NtOp
{
    unsigned cancelId = 0;
    ExeNetAddr remote = {};
    IoSocketNotifyProc notify = nullptr;
    void* param = nullptr;
    uint32_t deadline = 0;
    uint32_t firstBytes = 0;
    uint32_t firstSent = 0; // of the first data, sent so far
    uint32_t connected = 0; // the system reported the connection made
    NtSock* sock = nullptr;
    uint8_t* FirstData() { return (uint8_t*)(this + 1); }
};

struct NtSockSendOp : NtOp
{
    uint32_t queuedTime = 0;
    uint32_t capacity = 0;
    IoSocketWriteNotice notice = {}; // data and bytes used
    uint32_t sent = 0;               // of the used bytes, sent so far
    uint8_t* Data() { return (uint8_t*)(this + 1); }
};

inline NtSock* NtSockOf(NtConn* conn)
{
    return (NtSock*)conn;
}

inline NtSock* NtSockOfRead(NtOp* op)
{
    return (NtSock*)((char*)op - LinkOffsetOf(&NtSock::opRead));
}

// The listener lock guards the connect list, the list of listening ports and the listener's
// state; it is taken before a socket's lock, never after.
extern CritSect g_listenLock;
// Pending connects ordered by deadline, linked through NtOp::link.
TList<NtSockConnectOp>& NtConnectList();
// The idle lock guards the idle-socket list: accepted sockets without a port notify procedure
// whose protocol is still open, oldest first.
extern CritSect g_idleSockLock;
TList<NtSock>& NtIdleSockList();

// A record for fd (may be -1) with the creator's reference, counted in IOPERF_SOCKETS_ALIVE.
NtSock* NtSockAlloc(int fd);
// Duplicates the descriptor and registers both directions; 1 on success.
int NtSockAttach(NtSock* sock);
// Marks the handle closed and aborts the connection (operations waiting on it fail); the
// descriptors stay until the record goes. Takes the socket lock.
void NtSockCloseHandle(NtSock* sock);
void NtSockIssueRead(NtSock* sock);
// Checks a connect's outcome and sends its first data; completes it or waits again.
void NtSockConnectProgress(NtSockConnectOp* op, uint32_t events, bool onWorker);
void NtSockSetBuffers(int fd, unsigned sendBuffer, unsigned recvBuffer);
// Binds fd to the local IPv4 address and port (host order); a failure is logged as "<what>
// bind(port=N) failed" and answers false.
bool NtSockBind(int fd, uint32_t localAddr, unsigned port, const char* what);
void NtSockAddrFromSystem(ExeNetAddr* addr, const void* sockaddrIn);
void NtSockAddrToSystem(void* sockaddrIn, const ExeNetAddr* addr);

// Starts the listener thread if it does not run; the listener lock is held.
void NtSockStartListener();
// Delivers the first data of an accepted socket that has no notify procedure yet; answers as
// a notify procedure's code 4 and leaves in notice->consumed the bytes used from the buffer.
int NtSockDeliverFirstData(NtSock* sock, IoSocketReadNotice* notice);
