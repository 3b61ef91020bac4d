// File-server connections: host lookups, connects, the choice of the current server, the
// server timer, and each connection's packets through CFcProtoConn.
//
// Host name n (1-12) is "File<n>" on base domain 0 (DnsName.h); the twelve names belong to three
// data centers. Each resolved address is one server record, kept until shutdown and keyed by its
// IPv4 address alone. Every record's connection reports to it (it is the protocol's sink); the
// server lock guards everything here and is released around every call into the request layer,
// which may take its own lock and call back in.
#include "Base/Os/DnsName.h"
#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/Exe/ExeTimer.h"
#include "Base/Os/Exe/IoSocket.h"
#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Random.h"
#include "Net/FileCli/FcChoose.h"
#include "Net/FileCli/FcLocal.h"
#include "Net/FileCli/FileCli.h"

namespace
{

constexpr unsigned FCSRV_HOSTS = 12;
constexpr uint8_t FCSRV_RESOLVED = 3; // a host that resolved is never looked up again
// Indexed from 0 while the host names count from 1. FcSrvStart copies it to s_dnsToDc, where
// entries change as hosts resolve.
constexpr uint8_t FCSRV_DNS_TO_DC[FCSRV_HOSTS] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};
constexpr int FCSRV_TIMER_MS = 300;
constexpr uint32_t FCSRV_LOOKUP_ROUND_MS = 30000;
constexpr unsigned FCSRV_MAX_CONNECTS = 5;      // connects in flight, all data centers
constexpr unsigned FCSRV_DC_MAX_CONNECTIONS = 2; // per data center, connecting or connected
constexpr uint32_t FCSRV_DC_ATTEMPT_MS = 5000;   // a data center's servers rest this long after an attempt
constexpr uint32_t FCSRV_RETRY_MS = 10000;       // ... and each server this long
constexpr uint32_t FCSRV_KEEPALIVE_MS = 300000;
constexpr uint32_t FCSRV_BUSY_SILENCE_MS = 30000;  // nothing received while requests are out
constexpr uint32_t FCSRV_IDLE_SILENCE_MS = 360000; // nothing received while idle
// 17 ticks of 300 ms put the save about 5.1 seconds after the port changed.
constexpr unsigned FCSRV_PORT_SAVE_TICKS = 17;
constexpr unsigned FCSRV_DEFAULT_PORT = 6112;
constexpr unsigned FCSRV_OTHER_PORT = 80;
constexpr unsigned FCSRV_SOCKET_BUFFER = 0xFFFF;
constexpr unsigned FCSRV_SHUTDOWN_STEP_MS = 10;

struct FileSrv;
int FcSrvOnSocket(NtSock* sock, unsigned code, void* notice, void** userSlot);

CritSect s_serverLock = CRITSECT_STATIC_INIT;
unsigned s_lockDepth; // the server lock is released around calls out only when entered once

// The depth changes only while the lock is held: raised after entering, lowered before leaving.
class SrvLock
{
public:
    SrvLock()
    {
        CritSectEnter(&s_serverLock);
        ++s_lockDepth;
    }
    ~SrvLock()
    {
        --s_lockDepth;
        CritSectLeave(&s_serverLock);
    }
    SrvLock(const SrvLock&) = delete;
    SrvLock& operator=(const SrvLock&) = delete;
};

// Runs call with the server lock released (it must be held exactly once).
template <typename Call> auto IServerUnlocked(Call call)
{
    // At a depth of 2 a single leave would keep the lock held during the call out, and a callback
    // on another thread would be shut out.
    ASSERT_TEXT(s_lockDepth == 1, "s_lockDepth == 1");
    --s_lockDepth;
    CritSectLeave(&s_serverLock);
    // Its destructor takes the lock again after the call's result is formed. Other threads may
    // have run in between, so callers have to test again whatever server state they read before.
    struct Relock
    {
        ~Relock()
        {
            CritSectEnter(&s_serverLock);
            ++s_lockDepth;
        }
    } relock;
    return call();
}

// One address and its connection, if there is one. A nonzero pendingConnect means a connect in
// flight, a non-null sock a connection whose close is not finished; while either holds,
// FcSrvShutdown does not free the record.
struct FileSrv final : IFcProtoSink
{
    ExeNetAddr addr{};
    // The place in the data center's list, whose order is the order of connect attempts.
    TLink dcLink;
    unsigned dc = 0;
    // Set by the server's info packet and cleared by IDrop; only then are the three file ids below
    // of use.
    bool ready = false;
    bool closing = false; // its socket is being closed by us: it is of no use meanwhile
    // Set when a connect fails or the server closes before its info packet; the next attempt then
    // changes between ports 6112 and 80.
    bool switchPort = false;
    unsigned pendingConnect = 0;
    // Milliseconds from the start of the connect to the info packet, so it includes the connect
    // itself.
    uint32_t ping = 0;
    // Also stamped when a connection is dropped, which makes the server rest as after an attempt.
    uint32_t lastAttempt = 0;
    NtSock* sock = nullptr;
    bool sockDeleted = false; // the socket is deleted while its record is still being dropped
    uint32_t lastReceive = 0;
    // Unlike lastReceive, this is also renewed by a keep-alive, so sending one does not hide a
    // silent server.
    uint32_t lastActivity = 0;
    uint32_t programFileId = 0;
    uint32_t dependFileId = 0;
    uint32_t thirdId = 0;
    CFcProtoConn conn{this};

    void OnInfo(uint32_t program, uint32_t depend, uint32_t third) override;
    int OnFile(uint32_t fileId, uint32_t checksum, uint32_t uncompressedBytes, TArray<uint8_t>* data) override;
    void OnQueueCleared(uint32_t fileId) override;
    void OnDamagedFile(uint32_t fileId) override;
    bool IsBusy() override;
    void Send(const uint8_t* bytes, unsigned count) override
    {
        // Without a usable socket the bytes are dropped without notice to the connection.
        if (sock && !sockDeleted)
            IoSocketSend(sock, bytes, count);
    }
};

// Owns the records; the lists of the data centers only link them.
TArray<FileSrv*> s_servers;
TList<FileSrv>& IDcList(unsigned dc)
{
    static TList<FileSrv> s_lists[FC_DATA_CENTERS] = {TList<FileSrv>(LinkOffsetOf(&FileSrv::dcLink)),
                                                       TList<FileSrv>(LinkOffsetOf(&FileSrv::dcLink)),
                                                       TList<FileSrv>(LinkOffsetOf(&FileSrv::dcLink))};
    return s_lists[dc];
}

FileSrv* s_current;
bool s_shutdown;
unsigned s_dnsFlags;
unsigned s_clientPort = FCSRV_DEFAULT_PORT;
uint32_t s_pendingLookups; // bit n: host n's lookup is in flight
uint32_t s_lastLookupMs;
// Falls as soon as a connect succeeds or fails, while a place in s_dcConnections is kept until the
// connect fails or the socket closes.
unsigned s_connectsPending;
unsigned s_dcConnections[FC_DATA_CENTERS];
// Counted down by the timer; 0 means that no save is due.
unsigned s_portSaveTicks;
unsigned s_speed;
bool s_busy;
// File bytes from all connections of the run, counted without packet headers.
uint64_t s_totalReceived;
uint8_t s_dnsToDc[FCSRV_HOSTS];
ExeTimer* s_serverTimer;

void IChoose();

// Three zeros tell the request layer that there is no current server. The lock is released here,
// so callers finish their own changes first.
void INotifyChanged(uint32_t program, uint32_t depend, uint32_t third)
{
    IServerUnlocked([&] { FileCliOnServerChanged(program, depend, third); });
}

// The server is no longer of use on this connection (the socket is not closed here).
void IDrop(FileSrv* srv)
{
    srv->ready = false;
    // Keeps this server from a new connect for 10 seconds and its whole data center for 5.
    srv->lastAttempt = FcNowMs();
    if (srv != s_current)
        return;
    // Cleared before the notice, during which another thread may already look for the next server.
    s_current = nullptr;
    srv->conn.ForgetIncoming();
    INotifyChanged(0, 0, 0);
}

// The current server goes while requests are out and nothing of a file is arriving: it went
// silent or closed the connection instead of sending the next file. The request layer counts
// that against the file it waits for.
void ILostWhileWaiting(FileSrv* srv)
{
    // Has to run before IDrop, which clears both s_current and the incoming file tested here.
    if (srv != s_current || !s_busy || srv->conn.Incoming().fileId)
        return;
    // Read while the lock is still held, as the list may grow during the call.
    const unsigned servers = s_servers.Count();
    IServerUnlocked([&] { FileCliOnServerLost(servers); });
}

void IDisconnect(FileSrv* srv)
{
    if (!srv->sock || srv->sockDeleted || srv->closing)
        return;
    // Makes repeated calls harmless and takes the server out of the choice. The closed notice ends
    // this state.
    srv->closing = true;
    IoSocketDisconnect(srv->sock);
}

void IConnectData(uint8_t* out)
{
    FcProtoConnectData(out);
}

// Starts at most one connect per data center and call. FC_DATA_CENTERS as the argument means all
// of them. Once there is a current server no further connects are made.
void IConnectNext(unsigned dataCenter)
{
    if (s_current || s_shutdown)
        return;
    const uint32_t now = FcNowMs();
    for (unsigned dc = 0; dc < FC_DATA_CENTERS; ++dc)
    {
        if (dataCenter < FC_DATA_CENTERS && dc != dataCenter)
            continue;
        // The total limit ends the whole pass, while a full data center is only skipped.
        if (s_connectsPending >= FCSRV_MAX_CONNECTS)
            return;
        if (s_dcConnections[dc] >= FCSRV_DC_MAX_CONNECTIONS)
            continue;
        TList<FileSrv>& list = IDcList(dc);
        bool resting = false;
        FileSrv* chosen = nullptr;
        // Walks the list to its end even after a choice, because an attempt under 5 seconds old on
        // a later record still makes the data center rest. The unsigned differences hold when the
        // clock wraps.
        for (FileSrv* srv = list.Head(); srv; srv = list.Next(srv))
        {
            if (now - srv->lastAttempt < FCSRV_DC_ATTEMPT_MS)
                resting = true;
            if (!chosen && !srv->pendingConnect && !srv->sock && now - srv->lastAttempt >= FCSRV_RETRY_MS)
                chosen = srv;
        }
        if (resting || !chosen)
            continue;
        list.Link(chosen, LIST_LINK_BEFORE); // to the tail: round-robin
        chosen->lastAttempt = now;
        if (chosen->switchPort)
        {
            chosen->switchPort = false;
            ExeAddrSetPort(&chosen->addr, ExeAddrGetPort(&chosen->addr) == FCSRV_OTHER_PORT ? FCSRV_DEFAULT_PORT
                                                                                             : FCSRV_OTHER_PORT);
        }
        // Raised before the connect starts, so that its notice finds the counts to lower however
        // soon it comes.
        ++s_connectsPending;
        ++s_dcConnections[dc];
        uint8_t connectData[FCPROTO_CONNECT_BYTES];
        IConnectData(connectData);
        IoSocketConnect(&chosen->pendingConnect, &chosen->addr, FcSrvOnSocket, 0, chosen, connectData,
                        sizeof(connectData), 0, 0, FCSRV_SOCKET_BUFFER, FCSRV_SOCKET_BUFFER);
    }
}

FileSrv* IFindByAddress(uint32_t address)
{
    for (FileSrv* srv : s_servers)
        if (srv->addr.addr == address)
            return srv;
    return nullptr;
}

void IAddServer(const ExeNetAddr& addr, unsigned dc)
{
    // An address found under two host names stays with the data center that brought it first.
    if (IFindByAddress(addr.addr))
        return;
    FileSrv* srv = new FileSrv();
    srv->addr = addr;
    srv->dc = dc;
    // Dates the last attempt 10001 ms back: past the 10-second rest of the server and the 5-second
    // rest of its data center, so a new address can be tried at once.
    srv->lastAttempt = FcNowMs() - (FCSRV_RETRY_MS + 1);
    IDcList(dc).Link(srv, LIST_LINK_BEFORE);
    s_servers.Add(srv);
}

void IOnLookup(void* param, const char16_t* name, unsigned count, const ExeNetAddr* addrs)
{
    const unsigned host = (unsigned)(uintptr_t)param;
    SrvLock lock;
    // Cleared even during shutdown, since FcSrvShutdown waits for all of these bits to go.
    s_pendingLookups &= ~(1u << host);
    if (s_shutdown)
        return;
    const unsigned dc = s_dnsToDc[host];
    if (dc >= FC_DATA_CENTERS)
        return;
    // The host keeps its data center entry and is asked again in a later round.
    if (!count)
    {
        LogMsg(LOG_DEBUG, "FcSrv: %S did not resolve", name);
        return;
    }
    for (unsigned i = 0; i < count; ++i)
        IAddServer(addrs[i], dc);
    // Set once the addresses are stored; ILookupHosts then leaves this host out until the next
    // FcSrvStart.
    s_dnsToDc[host] = FCSRV_RESOLVED;
    IConnectNext(dc);
}

// The timer calls this every 300 ms while there is no current server, but a round starts only 30
// seconds after the last. The force argument lets FcSrvStart skip that wait.
void ILookupHosts(bool force)
{
    const uint32_t now = FcNowMs();
    if (!force && now - s_lastLookupMs < FCSRV_LOOKUP_ROUND_MS)
        return;
    s_lastLookupMs = now;
    unsigned hosts[FCSRV_HOSTS];
    unsigned k = 0;
    for (unsigned host = 0; host < FCSRV_HOSTS; ++host)
        if (s_dnsToDc[host] != FCSRV_RESOLVED)
            hosts[k++] = host;
    if (!k)
        return;
    RandomGen gen;
    RandomGenSeed(&gen, ExeTimeGetMs());
    // Swaps random pairs, twice as many as there are hosts, so that the order of the lookups
    // varies.
    for (unsigned i = 0; i < 2 * k; ++i)
    {
        const unsigned a = RandomGenUnsigned(&gen) % k;
        const unsigned b = RandomGenUnsigned(&gen) % k;
        if (a != b)
        {
            const unsigned t = hosts[a];
            hosts[a] = hosts[b];
            hosts[b] = t;
        }
    }
    for (unsigned i = 0; i < k; ++i)
    {
        const unsigned host = hosts[i];
        // A lookup from an earlier round may still be running; a second one would share its bit,
        // and the first answer would clear it for both.
        if (s_pendingLookups & (1u << host))
            continue;
        s_pendingLookups |= 1u << host;
        char16_t name[256];
        DnsNameFormat(0, u"File", host + 1, (int)ProductGetId(), arrsize(name), name,
                      (s_dnsFlags & 1) ? (unsigned)DNS_NAME_FINAL_DOT : 0u);
        unsigned cancelId;
        ExeAddrLookup(&cancelId, IOnLookup, name, s_clientPort, (void*)(uintptr_t)host);
    }
}

void ISendWindow(FileSrv* srv)
{
    srv->conn.SendWindow(s_speed);
}

// Makes the best ready server current and closes the other connections. It may release the lock,
// so callers hold it exactly once and count on nothing read before. The loop starts over when the
// choice no longer holds after such a release.
void IChoose()
{
    for (;;)
    {
        if (s_shutdown)
            return;
        const uint32_t now = FcNowMs();
        TArray<FcServerView> views;
        TArray<FileSrv*> order;
        // Stays -1 without a current server; otherwise its index in the two arrays, which are
        // filled in step so that an index into views also finds the record in order.
        int current = -1;
        for (unsigned dc = 0; dc < FC_DATA_CENTERS; ++dc)
        {
            TList<FileSrv>& list = IDcList(dc);
            for (FileSrv* srv = list.Head(); srv; srv = list.Next(srv))
            {
                if (srv == s_current)
                    current = (int)order.Count();
                views.Add({dc, srv->ready && !srv->closing, srv->ping, now - srv->lastAttempt});
                order.Add(srv);
            }
        }
        const int best = FcChooseServer(views.Ptr(), views.Count(), current);
        if (best < 0)
            return;
        FileSrv* chosen = order[(unsigned)best];
        if (s_current)
        {
            // Another server is faster by the margin: let the current one go first.
            FileSrv* old = s_current;
            // Disconnect first: IDrop releases the lock, and with closing already set no other
            // thread can choose the old server again meanwhile.
            IDisconnect(old);
            IDrop(old);
            if (s_shutdown)
                return;
            // While the lock was free the chosen server may have closed, or another call may have
            // made a server current.
            if (!chosen->ready || chosen->closing || !chosen->sock || chosen->sockDeleted || s_current)
                continue; // things moved while the request layer heard of it
        }
        // Includes servers that are still waiting for their info packet. Connects still in flight
        // have no socket yet and are not touched.
        for (FileSrv* srv : s_servers)
            if (srv != chosen)
                IDisconnect(srv);
        s_current = chosen;
        // Restarts both clocks, so time spent as a mere candidate does not count as silence.
        chosen->lastReceive = chosen->lastActivity = now;
        ISendWindow(chosen);
        const unsigned port = ExeAddrGetPort(&chosen->addr);
        if (port != s_clientPort)
        {
            s_clientPort = port;
            // A countdown already running is not restarted; it saves whatever port is set when it
            // ends.
            if (!s_portSaveTicks)
                s_portSaveTicks = FCSRV_PORT_SAVE_TICKS;
        }
        LogMsg(LOG_DEBUG, "FcSrv: current server %u.%u.%u.%u:%u (ping %u ms)", chosen->addr.addr & 0xFF,
               (chosen->addr.addr >> 8) & 0xFF, (chosen->addr.addr >> 16) & 0xFF, chosen->addr.addr >> 24, port,
               chosen->ping);
        // Comes last because it releases the lock; by now the server is current and its window is
        // sent.
        INotifyChanged(chosen->programFileId, chosen->dependFileId, chosen->thirdId);
        return;
    }
}

void FileSrv::OnInfo(uint32_t program, uint32_t depend, uint32_t third)
{
    programFileId = program;
    dependFileId = depend;
    thirdId = third;
    ready = true;
    // Measured before IChoose, which compares the servers by it.
    ping = FcNowMs() - lastAttempt;
    IChoose();
}

int FileSrv::OnFile(uint32_t fileId, uint32_t checksum, uint32_t uncompressedBytes, TArray<uint8_t>* data)
{
    // Read before the call, since the request layer may swap the array out.
    const uint32_t compressed = data->Count();
    return IServerUnlocked([&] { return FileCliOnFileReceived(fileId, checksum, uncompressedBytes, compressed, data); });
}

void FileSrv::OnDamagedFile(uint32_t fileId)
{
    IServerUnlocked([&] { FileCliOnDamagedFile(fileId); });
}

void FileSrv::OnQueueCleared(uint32_t fileId)
{
    IServerUnlocked([&] { FileCliOnQueueCleared(fileId); });
}

bool FileSrv::IsBusy()
{
    return s_busy;
}

void ISaveClientPort()
{
    HProfile profile = ProfileCreate();
    ProfileSetUnsigned(profile, u"File", u"ClientPort", s_clientPort, 0);
    char16_t name[8];
    FileMakeArchivePath(1, name);
    if (!ProfileSave(profile, name))
        LogMsg(LOG_ERROR, "FcSrv: cannot save the client port");
    HandleClose(profile);
}

unsigned ILoadClientPort()
{
    HProfile profile = ProfileCreate();
    char16_t name[8];
    FileMakeArchivePath(1, name);
    unsigned port = FCSRV_DEFAULT_PORT;
    if (ProfileLoadFile(profile, name))
        port = ProfileGetUnsigned(profile, u"File", u"ClientPort", FCSRV_DEFAULT_PORT, 0);
    HandleClose(profile);
    // A stored value of 0 or above 65535 is no port and gives way to the default, 6112.
    if (!port || port > 0xFFFF)
        port = FCSRV_DEFAULT_PORT;
    return port;
}

int ITimer(void*)
{
    SrvLock lock;
    if (s_shutdown)
        return EXE_TIMER_NONE;
    // Saves only on the tick that brings the count to 0, so several port changes within the delay
    // cost one write.
    if (s_portSaveTicks && !--s_portSaveTicks)
        ISaveClientPort();
    if (!s_current)
    {
        // With no current server each tick tries all three steps; the first two limit themselves
        // by their own rest times.
        ILookupHosts(false);
        IConnectNext(FC_DATA_CENTERS);
        IChoose();
        return FCSRV_TIMER_MS;
    }
    FileSrv* srv = s_current;
    const uint32_t now = FcNowMs();
    // An idle connection sends a keep-alive after 300 seconds without activity. Since lastReceive
    // is not renewed by it, the server has about 60 seconds to send something before the
    // 360-second limit drops it.
    if (now - srv->lastActivity >= FCSRV_KEEPALIVE_MS)
    {
        srv->conn.SendKeepAlive();
        srv->lastActivity = now;
    }
    if (now - srv->lastReceive >= (s_busy ? FCSRV_BUSY_SILENCE_MS : FCSRV_IDLE_SILENCE_MS))
    {
        LogMsg(LOG_ERROR, "FcSrv: the current server went silent");
        // The record outlives the release of the lock in here: only FcSrvShutdown frees records,
        // and it first waits for this timer to end.
        ILostWhileWaiting(srv);
        IDisconnect(srv);
        IDrop(srv);
        IChoose();
    }
    return FCSRV_TIMER_MS;
}

int IOnReceive(NtSock* sock, FileSrv* srv, IoSocketReadNotice* read)
{
    const uint32_t now = FcNowMs();
    srv->lastReceive = srv->lastActivity = now;
    // The connection's total is not reset when it connects again, so only the difference made by
    // this call is added.
    const uint64_t before = srv->conn.TotalReceived();
    const int consumed = srv->conn.Receive(read->data, read->bytes, now, srv == s_current, s_speed);
    s_totalReceived += srv->conn.TotalReceived() - before;
    if (consumed < 0)
    {
        // Logged by the connection; this server is of no further use on it.
        IDrop(srv);
        IChoose();
        return 0;
    }
    read->consumed = (uint32_t)consumed;
    // The callbacks may have released the lock, and the socket may have been closed meanwhile;
    // then the record no longer holds it.
    return srv->sock == sock;
}

// Takes the lock once for every notice, which leaves the depth at the 1 that the calls into the
// request layer need. The connect notices carry the record as their parameter; later ones find it
// in the user slot.
int FcSrvOnSocket(NtSock* sock, unsigned code, void* notice, void** userSlot)
{
    SrvLock lock;
    switch (code)
    {
    case IO_SOCKET_NOTIFY_CONNECT_FAILED:
    {
        FileSrv* srv = (FileSrv*)((IoSocketConnectNotice*)notice)->param;
        --s_connectsPending;
        --s_dcConnections[srv->dc];
        srv->switchPort = true;
        srv->pendingConnect = 0;
        // Starts a new connect here only if no server of the data center was tried in the last 5
        // seconds; otherwise the timer does it later.
        IConnectNext(srv->dc);
        IChoose();
        return 0;
    }
    case IO_SOCKET_NOTIFY_CONNECTED:
    {
        FileSrv* srv = (FileSrv*)((IoSocketConnectNotice*)notice)->param;
        --s_connectsPending;
        *userSlot = srv;
        // Set even when shutdown has begun, so FcSrvShutdown keeps the record until the closed
        // notice clears it. The place in s_dcConnections now stands for the open connection.
        srv->sock = sock;
        srv->sockDeleted = false;
        srv->pendingConnect = 0;
        srv->ready = false;
        srv->closing = false;
        const uint32_t now = FcNowMs();
        srv->conn.Connected(now);
        srv->lastReceive = srv->lastActivity = now;
        // 0 during shutdown, when the connection is not wanted any more.
        return !s_shutdown;
    }
    case IO_SOCKET_NOTIFY_CLOSED:
    {
        FileSrv* srv = (FileSrv*)*userSlot;
        IoSocketDelete(sock);
        if (!srv)
            return 0;
        // The drop below lets the lock go; meanwhile nothing may send on the deleted socket.
        srv->sockDeleted = true;
        // Tested before IDrop, which may forget the incoming file.
        if (srv->conn.Incoming().fileId)
            LogMsg(LOG_ERROR, "FcSrv: the connection closed in the middle of file %#x", srv->conn.Incoming().fileId);
        // Closed by the other side before any info packet: the next attempt uses the other port.
        if (!srv->ready && !srv->closing)
            srv->switchPort = true;
        // A close that the client asked for is not counted against the awaited file.
        if (!srv->closing)
            ILostWhileWaiting(srv);
        const unsigned dc = srv->dc;
        IDrop(srv);
        // Only now may shutdown free the record (the drop let the lock go).
        srv->sock = nullptr;
        srv->closing = false;
        // Frees the place before IConnectNext looks at the limit.
        --s_dcConnections[dc];
        IConnectNext(dc);
        IChoose();
        return 0;
    }
    case IO_SOCKET_NOTIFY_READ:
    {
        FileSrv* srv = (FileSrv*)*userSlot;
        // A notice from a socket that the record no longer holds must not feed its present
        // connection.
        if (!srv || srv->sock != sock || s_shutdown)
            return 0;
        return IOnReceive(sock, srv, (IoSocketReadNotice*)notice);
    }
    default:
        return 1;
    }
}

} // namespace

void FcSrvStart(unsigned dnsFlags)
{
    // Reads the profile before taking the lock, so no other thread waits for the disk.
    const unsigned port = ILoadClientPort();
    SrvLock lock;
    s_shutdown = false;
    s_dnsFlags = dnsFlags;
    s_clientPort = port;
    // Undoes the resolved marks of an earlier run, whose server records are gone.
    for (unsigned host = 0; host < FCSRV_HOSTS; ++host)
        s_dnsToDc[host] = FCSRV_DNS_TO_DC[host];
    // Needs the flags and the port set above. The connects follow from IOnLookup as answers
    // arrive, or from the timer.
    ILookupHosts(true);
    ExeTimerCreate(&s_serverTimer, ITimer, FCSRV_TIMER_MS, nullptr, FileCliGetPropContext());
}

// Stops the timer, then asks every connection to close, cancels connects and lookups, and waits
// until the notices have come in. The caller must not hold the server lock, which those callbacks
// need.
void FcSrvShutdown()
{
    if (s_serverTimer)
    {
        // Waits for a running ITimer, which takes the server lock; doing this under the lock would
        // block both.
        ExeTimerDelete(s_serverTimer, EXE_TIMER_DELETE_WAIT);
        s_serverTimer = nullptr;
    }
    {
        SrvLock lock;
        // Set before the cancels, so that late answers add no servers and start no connects.
        s_shutdown = true;
        for (FileSrv* srv : s_servers)
            IDisconnect(srv);
    }
    IoSocketConnectCancel(FcSrvOnSocket, 0);
    ExeAddrCancelLookup(IOnLookup, 0);
    for (;;)
    {
        {
            SrvLock lock;
            // No record is freed while a lookup is out. The walk runs backward because a deletion
            // may move the last record into the gap, and that one has been looked at already.
            if (!s_pendingLookups)
                for (unsigned i = s_servers.Count(); i-- > 0;)
                {
                    FileSrv* srv = s_servers[i];
                    if (srv->pendingConnect || srv->sock)
                        continue;
                    // The closed notice clears s_current through IDrop before it clears sock, so a
                    // record that gets here cannot be current.
                    ASSERT_TEXT(srv != s_current, "srv != s_currSrv");
                    s_servers.DeleteUnordered(i);
                    delete srv;
                }
            if (!s_servers.Count() && !s_pendingLookups)
                break;
        }
        // Sleeps with the lock released; the notices this loop waits for could not run otherwise.
        ExeSleepMs(FCSRV_SHUTDOWN_STEP_MS);
    }
    SrvLock lock;
    s_servers.Clear();
    s_current = nullptr;
    s_connectsPending = 0;
    for (unsigned& count : s_dcConnections)
        count = 0;
    s_portSaveTicks = 0;
    s_busy = false;
    s_speed = 0;
    s_totalReceived = 0;
    s_lastLookupMs = 0;
}

unsigned FcSrvGetState()
{
    SrvLock lock;
    if (s_current)
        return FILECLI_STATE_CONNECTED;
    // A failure here is not final: the timer starts another lookup round after 30 seconds, and the
    // state goes back to lookup.
    if (!s_servers.Count())
        return s_pendingLookups ? FILECLI_STATE_LOOKUP : FILECLI_STATE_CONNECT_FAILURE;
    return FILECLI_STATE_CONNECT;
}

void FcSrvGetProgress(FileCliProgress* progress)
{
    SrvLock lock;
    progress->arrivingBytes = 0;
    progress->arrivingSize = 0;
    if (s_current && s_current->conn.Incoming().fileId)
    {
        progress->arrivingBytes = s_current->conn.IncomingReceived();
        progress->arrivingSize = s_current->conn.Incoming().compressedBytes;
    }
    // The record has 32 bits for this, so the shown total starts again at 0 after 4 GiB.
    progress->totalBytes = (uint32_t)s_totalReceived;
}

void FcSrvSetBusy(bool busy)
{
    SrvLock lock;
    s_busy = busy;
    // Going from idle to busy shortens the allowed silence from 360 to 30 seconds. A server quiet
    // for 100 seconds would be dropped at the next tick if the clock did not restart here.
    if (busy && s_current)
        s_current->lastReceive = s_current->lastActivity = FcNowMs();
}

void FcSrvSendRequests(unsigned count, const FcRequestPair* pairs)
{
    SrvLock lock;
    // Without a current server the requests are not kept; FileCliOnServerChanged tells the request
    // layer when there is one again.
    if (s_current)
        s_current->conn.SendRequests(count, pairs, FcNowMs());
}

void FcSrvSendClearQueue()
{
    SrvLock lock;
    if (s_current)
        s_current->conn.SendClearQueue();
}

void FcSrvSetSpeed(unsigned index)
{
    ASSERT(index < 2);
    SrvLock lock;
    // Kept without a current server too; IChoose sends the matching window to the next one.
    s_speed = index;
    if (s_current)
        ISendWindow(s_current);
}

void FcSrvDropCurrent()
{
    SrvLock lock;
    if (!s_current)
        return;
    LogMsg(LOG_ERROR, "FcSrv: dropping the current server");
    FileSrv* srv = s_current;
    // Closes and drops without ILostWhileWaiting, so this loss is not counted against the file
    // being waited for. IDrop releases the lock, so the caller must not hold it.
    IDisconnect(srv);
    IDrop(srv);
    IChoose();
}

unsigned FcSrvGetClientPort()
{
    SrvLock lock;
    return s_clientPort;
}
