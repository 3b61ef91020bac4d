// Server connections: the connection manager that opens the TCP connections to the
// authentication server and to game servers (retries, host lookup, the remembered address), and
// the dispatcher that carries every socket notification over to the client's event context,
// where the protocol callbacks (authentication, game) run. Everything above the sockets therefore
// runs on the client's context thread.
//
// Threads: GcConn* calls may come from any thread (one lock); the socket notifications run on I/O
// threads and only post. GcSrv* and the protocol callbacks run on the client's context.
//
// Failure: connects are retried (once for authentication, twice for a game server) and then
// reported to the protocol as code 0; posts refused by a closing context drop the record.
//
// The notices travel as EVENT_POST codes 4-9, posted under the manager's lock (the portal's
// notifications, from the "GcWeb" worker, as code 3). The handshake, deciphering and decoding,
// every message handler, the transactions and all senders then run on the client's context; a
// MsgConn has no lock. The client queue is flushed on every frame (EVENT_TICK) once its 16 ms
// delay is over.
#pragma once

#include "Base/Os/Exe/IoSocket.h"
#include "Base/Rtl/Types.h"

struct EventContext;

// Protocol callback codes.
enum : unsigned
{
    GC_CONN_FAILED = 0,
    GC_CONN_CONNECTED = 1,
    GC_CONN_CLOSED = 2,
    GC_CONN_GONE = 3,
    GC_CONN_DATA = 4,
};

// The 60-byte connected record handed to a protocol with GC_CONN_CONNECTED.
struct GcConnConnected
{
    NtSock* socket;
    void* record;
    ExeNetAddr address;
    uint32_t protocol;
    uint32_t connId;
    uint8_t seed[20];
};

using GcProtocolCallback = int (*)(unsigned code, NtSock* socket, unsigned bytes, const void* data,
                                   void** conn);

enum : unsigned
{
    GC_DEFAULT_AUTH_PORT = 6112,
    GC_REMEMBERED_ADDR_MAX_AGE = 43199,
};

void GcConnInit(EventContext* context, unsigned defaultPort);
void GcConnSetFqdn(bool fqdn);
// host[:port]; 1 when it parsed (the list is then fixed to it).
int GcConnSetAuthServer(const char16_t* host);
// preferred may be null. Answers whether the DNS index changed.
int GcConnAuthConnect(unsigned dnsIndex, const ExeNetAddr* preferred);
void GcConnGameConnect(const ExeNetAddr* address, const void* connectRecord, unsigned bytes);
void GcConnDisconnect(unsigned protocol);
// -1 lookup or attempt in progress, 58 addresses known, 26 none.
int GcConnQueryAuthState();
void GcConnShutdown();
// Waits until every connection and lookup has ended, at most GC_CONN_IDLE_WAIT_MS.
constexpr uint32_t GC_CONN_IDLE_WAIT_MS = 5000;
void GcConnWaitIdle();

void GcSrvRegister();
void GcSrvUnregister();
void GcSrvDisconnectAll();
void GcSrvCloseAll();

// The remembered authentication address (zeroes when none or older than 43,199 s).
void GcAuthCmdLoadServerAddr(ExeNetAddr* out);
void GcAuthCmdSaveServerAddr(const ExeNetAddr* addr);
// Test seam: the clock of the remembered address (null: the real one).
void GcConnSetUnixTimeForTests(uint32_t (*clock)());
