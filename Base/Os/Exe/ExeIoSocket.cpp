// The socket front end: the back end's table, started on first use.
#include "Base/Os/Exe/IoSocket.h"

#include "Base/Os/Exe/ExeIoApi.h"

// Starts the back end, as a connect may be the first I/O of the program. localAddr moves from
// fourth place to just before localPort in the table's order; both are integers, so the compiler
// would not report a swap.
void IoSocketConnect(unsigned* cancelId, const ExeNetAddr* remote, IoSocketNotifyProc notify,
                     uint32_t localAddr, void* param, const void* firstData, unsigned firstBytes,
                     unsigned timeLimitMs, unsigned localPort, unsigned sendBuffer,
                     unsigned recvBuffer)
{
    ExeIoInitialize();
    g_ntIoApi.sockConnect(cancelId, remote, notify, param, firstData, firstBytes, timeLimitMs,
                          localAddr, localPort, sendBuffer, recvBuffer);
}

// Takes the notify procedure as well as the id, and both go to the back end. Unlike
// IoSocketConnect it does not start the back end.
void IoSocketConnectCancel(IoSocketNotifyProc notify, unsigned cancelId)
{
    g_ntIoApi.sockConnectCancel(notify, cancelId);
}

int IoSocketSend(NtSock* sock, const void* data, unsigned bytes)
{
    return g_ntIoApi.sockSend(sock, data, bytes);
}

// Carries a param for the back end, which IoSocketSend does not have; otherwise the two take the
// same arguments.
int IoSocketWrite(NtSock* sock, const void* buffer, unsigned bytes, void* param)
{
    return g_ntIoApi.sockWrite(sock, buffer, bytes, param);
}

void IoSocketDisconnect(NtSock* sock)
{
    g_ntIoApi.sockDisconnect(sock);
}

void IoSocketDelete(NtSock* sock)
{
    g_ntIoApi.sockDelete(sock);
}

void IoSocketSetNotify(NtSock* sock, IoSocketNotifyProc notify)
{
    g_ntIoApi.sockSetNotify(sock, notify);
}

void IoSocketSetSendBufferMin(NtSock* sock, unsigned bytes)
{
    g_ntIoApi.sockSetSendBufferMin(sock, bytes);
}

void IoSocketSetNagle(NtSock* sock, int on)
{
    g_ntIoApi.sockSetNagle(sock, on);
}

// The second call here that starts the back end, since a server may listen before it does any
// other I/O. The result is the handle that the three listen calls below take.
NtListenPort* IoSocketListen(unsigned port, IoSocketNotifyProc notify, unsigned sendBuffer,
                             unsigned recvBuffer, uint32_t localAddr)
{
    ExeIoInitialize();
    return g_ntIoApi.listen(port, notify, sendBuffer, recvBuffer, localAddr);
}

unsigned IoSocketListenGetPort(const NtListenPort* port)
{
    return g_ntIoApi.listenGetPort(port);
}

void IoSocketListenStop(NtListenPort* port)
{
    g_ntIoApi.listenStop(port);
}

void IoSocketListenSetBuffers(NtListenPort* port, unsigned sendBuffer, unsigned recvBuffer)
{
    g_ntIoApi.listenSetBuffers(port, sendBuffer, recvBuffer);
}
