/*
 * Runs the client's connections to the auth and game servers, from name lookup and connect to
 * close. Two halves meet in the event queue: socket and lookup callbacks work on reference-counted
 * GcConnRecords under s_lock and post notices, and IGcSrvOnPost takes these on the client's
 * context, where a GcSrvConn stands for the connection and leads to the protocol's callback. The
 * connection id joins the halves. GcConnInit must come before connecting, and GcConnShutdown
 * before GcConnWaitIdle. The last functions keep a server address and its time in an archive file.
 */
#include "Net/Gc/GcConn.h"

#include "Base/Os/DnsName.h"
#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Gc/GcLocal.h"
#include "Net/Gc/GcTables.h"
#include "Net/Gm/Gm.h"

#include <atomic>
#include <cstring>

namespace
{
enum : unsigned
{
    POST_CONNECT_FAILED = 4,
    POST_CONNECTED = 5,
    POST_CLOSED = 6,
    POST_GONE = 7,
    POST_DATA = 8,
    POST_LOOKUP = 9,
    AUTH_CONNECT_RECORD_BYTES = 16,
    SOCKET_BUFFER_BYTES = 65535,
    MAX_AUTH_ADDRS = 16,
};

// A connection as the socket side sees it. The first reference belongs to the socket layer and
// ends with the final failed notice or the closed one. A queued connected notice adds a second,
// which passes to the GcSrvConn and ends in IFreeSrvConn.
struct GcConnRecord
{
    std::atomic<int> refs{1};
    TLink link;
    uint32_t connId = 0;
    unsigned protocol = 0;
    unsigned dnsIndex = 0;
    unsigned cancelId = 0;
    // Null until the connect succeeds; IDisconnectRecords uses this to choose between closing a
    // socket and cancelling a connect.
    NtSock* socket = nullptr;
    unsigned retries = 0;
    ExeNetAddr address{};
    uint8_t* connectRecord = nullptr;
    unsigned connectBytes = 0;
    bool connectPosted = false; // the queued connected notice holds a reference until handled
};

// The client context's view of a connection, found by connId. During playback socket and record
// are null, so code must test them before closing or releasing.
struct GcSrvConn
{
    TLink link;
    uint32_t connId;
    NtSock* socket;
    GcConnRecord* record;
    void* protocolConn;
    GcProtocolCallback callback;
};

// Must allow re-entry by the thread that holds it: IGcConnNotify holds it while IRelease takes it
// again.
CritSect s_lock = CRITSECT_STATIC_INIT;
EventContext* s_context;
unsigned s_defaultPort;
// 1 stands for no server chosen yet; GcConnAuthConnect starts no lookup for it.
unsigned s_dnsIndex = 1;
unsigned s_lookupBits;
// Stays set while the auth connection is up, not just while it connects, so IAuthStart opens no
// second one. It is cleared on failure, on close or when GcConnAuthConnect switches servers.
GcConnRecord* s_authAttempt;
ExeNetAddr s_authAddrs[MAX_AUTH_ADDRS];
unsigned s_authAddrCount;
bool s_addrsFixed;
bool s_fqdn;
ExeNetAddr s_preferred;
RandomGen s_random;
// Counts records plus running lookups; GcConnWaitIdle waits for it to reach zero.
std::atomic<int> s_live;
uint32_t s_nextConnId;
uint32_t (*s_unixClock)();
TList<GcConnRecord> s_records(LinkOffsetOf(&GcConnRecord::link));
// Used without s_lock, so code that touches this list must stay on the client's context.
TList<GcSrvConn> s_srvConns(LinkOffsetOf(&GcSrvConn::link));

int IGcConnNotify(NtSock* sock, unsigned code, void* notice, void** userSlot);

void IRelease(GcConnRecord* record)
{
    // fetch_sub gives the count before the decrement, so 1 marks the last holder, who does the
    // cleanup.
    if (record->refs.fetch_sub(1) != 1)
        return;
    CritSectScope lock(&s_lock);
    if (record->socket)
        IoSocketDelete(record->socket);
    record->link.Unlink();
    MemFree(record->connectRecord);
    delete record;
    --s_live;
}

// Counts up from the last id, leaves out 0 and passes over ids still in use: after 0xFFFFFFFF
// comes 1, or 2 if a record still has 1. The caller holds s_lock.
uint32_t INewConnId()
{
    for (;;)
    {
        s_nextConnId = s_nextConnId == 0xFFFFFFFF ? 1 : s_nextConnId + 1;
        bool used = false;
        for (GcConnRecord* r = s_records.Head(); r; r = s_records.Next(r))
            used = used || r->connId == s_nextConnId;
        if (!used)
            return s_nextConnId;
    }
}

GcConnRecord* ICreateRecord(unsigned protocol, unsigned retries, const ExeNetAddr* addr,
                            const void* connectRecord, unsigned bytes)
{
    GcConnRecord* record = new GcConnRecord;
    record->connId = INewConnId();
    record->protocol = protocol;
    record->dnsIndex = protocol == GC_PROTOCOL_AUTH ? s_dnsIndex : 1;
    record->retries = retries;
    record->address = *addr;
    // A copy is kept because a retry sends it again, when the caller's buffer may be gone; the one
    // in IAuthStart is on its stack.
    record->connectRecord = (uint8_t*)MemAlloc(bytes, 0, __FILE__, __LINE__);
    memcpy(record->connectRecord, connectRecord, bytes);
    record->connectBytes = bytes;
    s_records.Link(record, LIST_LINK_BEFORE);
    ++s_live;
    return record;
}

void IConnect(GcConnRecord* record)
{
    IoSocketConnect(&record->cancelId, &record->address, IGcConnNotify, 0, record,
                    record->connectRecord, record->connectBytes, 0, 0, SOCKET_BUFFER_BYTES,
                    SOCKET_BUFFER_BYTES);
}

// Under the lock.
void IAuthStart()
{
    if (s_authAttempt || !s_authAddrCount || !s_context)
        return;
    uint8_t connectRecord[AUTH_CONNECT_RECORD_BYTES];
    LeStore32(connectRecord, 0x000C0400);
    LeStore32(connectRecord + 4, BuildGetId());
    LeStore32(connectRecord + 8, ProductGetId());
    LeStore32(connectRecord + 12, 4);
    // The count serves as the not-found mark, since valid indexes end one below it. Without a
    // match a random address is taken; the count was checked above, so the modulo cannot divide by
    // zero.
    unsigned pick = s_authAddrCount;
    for (unsigned at = 0; at < s_authAddrCount; ++at)
        if (!ExeAddrCompare(&s_authAddrs[at], &s_preferred))
            pick = at;
    if (pick == s_authAddrCount)
        pick = RandomGenUnsigned(&s_random) % s_authAddrCount;
    GcConnRecord* record =
        ICreateRecord(GC_PROTOCOL_AUTH, 1, &s_authAddrs[pick], connectRecord, sizeof(connectRecord));
    // Set before connecting, so that a failure reported from within the connect call would still
    // clear it.
    s_authAttempt = record;
    IConnect(record);
}

void ILookupDone(void* param, const char16_t*, unsigned count, const ExeNetAddr* addrs)
{
    const unsigned dnsIndex = (unsigned)(uintptr_t)param;
    CritSectScope lock(&s_lock);
    s_lookupBits &= ~(1u << dnsIndex);
    --s_live;
    if (dnsIndex != s_dnsIndex || !s_context)
        return;
    // Excess addresses are cut: 20 results leave the first 16.
    s_authAddrCount = count < MAX_AUTH_ADDRS ? count : MAX_AUTH_ADDRS;
    if (s_authAddrCount) // a failed lookup brings no array
        memcpy(s_authAddrs, addrs, sizeof(ExeNetAddr) * s_authAddrCount);
    IAuthStart();
    // Posted even when no address came. IGcSrvOnPost does nothing for the code itself but then
    // runs GcTransPump, so the pump runs once the lookup has ended.
    EventPost(s_context, 0, POST_LOOKUP, nullptr, 0);
}

bool IPost(unsigned code, const void* data, unsigned bytes)
{
    return s_context && EventPost(s_context, 0, code, data, bytes);
}

int IGcConnNotify(NtSock* sock, unsigned code, void* notice, void** userSlot)
{
    CritSectScope lock(&s_lock);
    switch (code)
    {
    case IO_SOCKET_NOTIFY_CONNECT_FAILED:
    {
        GcConnRecord* record = (GcConnRecord*)((IoSocketConnectNotice*)notice)->param;
        if (s_authAttempt == record)
            s_authAttempt = nullptr;
        // A retry reuses the record with its id, address and connect data. Without a context
        // nothing is retried, which lets a shutdown finish.
        if (s_context && record->retries)
        {
            --record->retries;
            LogMsg(LOG_ERROR, "Retrying %s server connection",
                   record->protocol == GC_PROTOCOL_AUTH ? "auth" : "game");
            if (record->protocol == GC_PROTOCOL_AUTH)
                s_authAttempt = record;
            IConnect(record);
            return 0;
        }
        const uint32_t protocol = record->protocol;
        IPost(POST_CONNECT_FAILED, &protocol, sizeof(protocol));
        memset(&s_preferred, 0, sizeof(s_preferred));
        IRelease(record);
        return 0;
    }
    case IO_SOCKET_NOTIFY_CONNECTED:
    {
        GcConnRecord* record = (GcConnRecord*)((IoSocketConnectNotice*)notice)->param;
        record->socket = sock;
        *userSlot = record;
        GcConnConnected connected{};
        connected.socket = sock;
        connected.record = record;
        connected.address = record->address;
        connected.protocol = record->protocol;
        connected.connId = record->connId;
        GmEntropyFill(sizeof(connected.seed), connected.seed);
        if (!IPost(POST_CONNECTED, &connected, sizeof(connected)))
            return 0;
        // Adding the reference after the post works because the handler of the notice needs
        // s_lock, still held here, before it looks at the record.
        ++record->refs;
        record->connectPosted = true;
        return 1;
    }
    case IO_SOCKET_NOTIFY_CLOSED:
    {
        GcConnRecord* record = (GcConnRecord*)*userSlot;
        if (!record)
            return 0;
        if (s_authAttempt == record)
            s_authAttempt = nullptr;
        const uint32_t connId = record->connId;
        IPost(POST_CLOSED, &connId, sizeof(connId));
        IRelease(record);
        return 0;
    }
    case IO_SOCKET_NOTIFY_READ:
    {
        IoSocketReadNotice* read = (IoSocketReadNotice*)notice;
        GcConnRecord* record = (GcConnRecord*)*userSlot;
        read->consumed = read->bytes;
        if (!record || !s_context)
            return 0;
        // The connection id, then the bytes.
        uint8_t stack[4 + 1460];
        // Up to 1460 bytes fit the stack block together with the id, 1464 in total; from 1461 on
        // the block comes from the heap.
        uint8_t* block = read->bytes <= 1460 ? stack : (uint8_t*)MemAlloc(4 + read->bytes, 0, __FILE__, __LINE__);
        LeStore32(block, record->connId);
        memcpy(block + 4, read->data, read->bytes);
        const bool posted = IPost(POST_DATA, block, 4 + read->bytes);
        if (block != stack)
            MemFree(block);
        return posted;
    }
    default:
        return 1;
    }
}

// Null is an ordinary result: after GcSrvCloseAll, notices still queued can name ids that are no
// longer listed.
GcSrvConn* ISrvFind(uint32_t connId)
{
    for (GcSrvConn* conn = s_srvConns.Head(); conn; conn = s_srvConns.Next(conn))
        if (conn->connId == connId)
            return conn;
    return nullptr;
}

GcProtocolCallback ICallbackOf(unsigned protocol)
{
    switch (protocol)
    {
    case GC_PROTOCOL_GAME:
        return GcGameCmdConnCallback;
    case GC_PROTOCOL_AUTH:
        return GcAuthCmdConnCallback;
    default:
        ASSERT_FAIL("No valid case for switch variable 'protocol'");
    }
}

void IFreeSrvConn(GcSrvConn* conn)
{
    void* slot = conn->protocolConn;
    // The callback runs first, while the record's reference still keeps the socket from being
    // deleted. It gets a copy of the protocol pointer, so a change it makes to the slot is not
    // written back to conn.
    conn->callback(GC_CONN_GONE, conn->socket, 0, nullptr, &slot);
    if (conn->record)
        IRelease(conn->record);
    conn->link.Unlink();
    delete conn;
}

// Known codes stop the event and run GcTransPump, even when their connection is no longer listed;
// other codes return early and leave the event to other handlers.
void IGcSrvOnPost(const EventHandlerHdr* hdr, const void* data)
{
    const EventPostMsg* post = (const EventPostMsg*)data;
    const uint8_t* payload = (const uint8_t*)(post + 1);
    switch (post->code)
    {
    case POST_CONNECT_FAILED:
    {
        void* slot = nullptr;
        ICallbackOf(LeLoad32(payload))(GC_CONN_FAILED, nullptr, 0, nullptr, &slot);
        break;
    }
    case POST_CONNECTED:
    {
        GcConnConnected connected;
        memcpy(&connected, payload, sizeof(connected));
        if (!EventIsPlayback())
        {
            // A shutdown since the post took its reference back: the connection is gone.
            CritSectScope lock(&s_lock);
            // connected.record may already be freed, so its address is searched for in the list
            // and not followed until found there.
            GcConnRecord* record = s_records.Head();
            while (record && record != connected.record)
                record = s_records.Next(record);
            if (!record || !record->connectPosted)
                break;
            record->connectPosted = false;
        }
        GcSrvConn* conn = new GcSrvConn;
        conn->connId = connected.connId;
        conn->socket = EventIsPlayback() ? nullptr : connected.socket;
        // Takes over the reference that the notice held, so the count does not change.
        conn->record = EventIsPlayback() ? nullptr : (GcConnRecord*)connected.record;
        conn->protocolConn = nullptr;
        conn->callback = ICallbackOf(connected.protocol);
        s_srvConns.Link(conn, LIST_LINK_BEFORE);
        if (!conn->callback(GC_CONN_CONNECTED, conn->socket, sizeof(connected), &connected,
                            &conn->protocolConn) &&
            conn->socket)
            IoSocketDisconnect(conn->socket);
        break;
    }
    case POST_CLOSED:
    {
        const uint32_t connId = LeLoad32(payload);
        if (GcSrvConn* conn = ISrvFind(connId))
            conn->callback(GC_CONN_CLOSED, conn->socket, 0, nullptr, &conn->protocolConn);
        // The record goes after any data posted before the close (this handler runs on the
        // client's context, the one the manager posts to).
        EventPost(EventContextGetActive(), 0, POST_GONE, &connId, sizeof(connId));
        break;
    }
    case POST_GONE:
        if (GcSrvConn* conn = ISrvFind(LeLoad32(payload)))
            IFreeSrvConn(conn);
        break;
    case POST_DATA:
    {
        GcSrvConn* conn = ISrvFind(LeLoad32(payload));
        // The first 4 payload bytes are the id, so a post of 104 bytes hands 100 on. A zero result
        // from the protocol closes the connection.
        if (conn && !conn->callback(GC_CONN_DATA, conn->socket, post->bytes - 4, payload + 4,
                                    &conn->protocolConn) &&
            conn->socket)
            IoSocketDisconnect(conn->socket);
        break;
    }
    case POST_LOOKUP:
        break;
    default:
        return;
    }
    *hdr->stop = 1;
    GcTransPump();
}

void IStartLookup()
{
    if (s_lookupBits & (1u << s_dnsIndex))
        return;
    if (s_dnsIndex != 0)
        ASSERT_FAIL("No valid case for switch variable 'dns'");
    char16_t host[256];
    // A final dot makes a DNS name absolute, so the resolver adds no search suffix.
    DnsNameFormat(0, u"Auth", 1, ProductGetId(), 256, host, s_fqdn ? (unsigned)DNS_NAME_FINAL_DOT : 0u);
    s_lookupBits |= 1u << s_dnsIndex;
    ++s_live;
    unsigned cancelId;
    ExeAddrLookup(&cancelId, ILookupDone, host, s_defaultPort, (void*)(uintptr_t)s_dnsIndex);
}

// The caller holds s_lock. Nothing is released here; that is left to the failed or closed notice.
// With all set, protocol is ignored.
void IDisconnectRecords(unsigned protocol, bool all)
{
    for (GcConnRecord* r = s_records.Head(); r; r = s_records.Next(r))
    {
        if (!all && r->protocol != protocol)
            continue;
        if (r->socket)
            IoSocketDisconnect(r->socket);
        else
            IoSocketConnectCancel(IGcConnNotify, r->cancelId);
    }
}
} // namespace

void GcConnInit(EventContext* context, unsigned defaultPort)
{
    CritSectScope lock(&s_lock);
    s_context = context;
    s_defaultPort = defaultPort;
    uint32_t seed = 0;
    GmEntropyGetUnsigned(&seed);
    RandomGenSeed(&s_random, seed);
    s_dnsIndex = 1;
}

void GcConnSetFqdn(bool fqdn)
{
    s_fqdn = fqdn;
}

// Pins the auth address, so GcConnAuthConnect needs no lookup and ignores a preferred address.
// Text that does not parse ends the pinning but leaves the address list as it was.
int GcConnSetAuthServer(const char16_t* host)
{
    CritSectScope lock(&s_lock);
    ExeNetAddr addr;
    if (!ExeAddrFromString(&addr, host, GC_DEFAULT_AUTH_PORT))
    {
        s_addrsFixed = false;
        return 0;
    }
    LogMsgW(LOG_PERF, u"AuthSrv (%s)", host);
    s_authAddrs[0] = addr;
    s_authAddrCount = 1;
    s_addrsFixed = true;
    return 1;
}

// Index 1 keeps the current server. From the initial state with no pinned address, a call with 0
// starts a lookup and returns 1; a later call with 0 returns 0 and connects if addresses have
// arrived and no attempt stands.
int GcConnAuthConnect(unsigned dnsIndex, const ExeNetAddr* preferred)
{
    CritSectScope lock(&s_lock);
    int changed = 0;
    if (dnsIndex != s_dnsIndex && dnsIndex != 1)
    {
        s_dnsIndex = dnsIndex;
        // Forgotten at once, so that a connect to the new server need not wait for the old one to
        // close.
        s_authAttempt = nullptr;
        IDisconnectRecords(GC_PROTOCOL_AUTH, false);
        if (!s_addrsFixed)
            s_authAddrCount = 0;
        changed = 1;
    }
    if (!s_addrsFixed && preferred)
        s_preferred = *preferred;
    if (s_authAddrCount)
        IAuthStart();
    else if (s_dnsIndex != 1)
        IStartLookup();
    return changed;
}

// Keeps the address but replaces its port with the default one. Two retries allow up to three
// attempts; during playback nothing is opened.
void GcConnGameConnect(const ExeNetAddr* address, const void* connectRecord, unsigned bytes)
{
    if (EventIsPlayback())
        return;
    CritSectScope lock(&s_lock);
    ExeNetAddr addr = *address;
    ExeAddrSetPort(&addr, s_defaultPort);
    IConnect(ICreateRecord(GC_PROTOCOL_GAME, 2, &addr, connectRecord, bytes));
}

void GcConnDisconnect(unsigned protocol)
{
    CritSectScope lock(&s_lock);
    IDisconnectRecords(protocol, false);
}

// Gives -1 while a lookup runs or an auth attempt or connection stands; otherwise 58 with
// addresses known and 26 without.
int GcConnQueryAuthState()
{
    CritSectScope lock(&s_lock);
    if (s_lookupBits || s_authAttempt)
        return -1;
    return s_authAddrCount ? 58 : 26;
}

void GcConnShutdown()
{
    IoSocketConnectCancel(IGcConnNotify, 0);
    ExeAddrCancelLookup(ILookupDone, 0);
    CritSectScope lock(&s_lock);
    // Cleared before disconnecting, so the notices that follow neither retry nor post.
    s_context = nullptr;
    IDisconnectRecords(0, true);
}

void GcConnWaitIdle()
{
    ASSERT(!s_context);
    // A connection that completed while the context was shutting down still has its connected
    // notice queued there; the context will never take it, so its reference is dropped here.
    TArray<GcConnRecord*> untaken;
    {
        CritSectScope lock(&s_lock);
        for (GcConnRecord* r = s_records.Head(); r; r = s_records.Next(r))
            if (r->connectPosted)
            {
                r->connectPosted = false;
                // Gathered first, because IRelease can unlink and delete a record, which would
                // break this walk.
                untaken.Add(r);
            }
    }
    for (GcConnRecord* record : untaken)
        IRelease(record);
    // Every connection was told to end and normally reports so within moments. A connect that
    // never reports (seen when the servers went at the moment the program was asked to end) must
    // not hold the shutdown forever: after the limit its record is left behind, and a late report
    // still frees it.
    const uint32_t start = ExeTimeGetMs();
    // Waits without s_lock, which late notices need in order to release their records.
    while (s_live.load() && ExeTimeGetMs() - start < GC_CONN_IDLE_WAIT_MS)
        ExeSleep(10);
    if (const int live = s_live.load())
        LogMsg(LOG_ERROR, "Network: %d connection(s) did not end within %u ms; going on without them", live,
               (unsigned)GC_CONN_IDLE_WAIT_MS);
    CritSectScope lock(&s_lock);
    s_authAttempt = nullptr;
    s_authAddrCount = 0;
    s_addrsFixed = false;
    s_dnsIndex = 1;
    memset(&s_preferred, 0, sizeof(s_preferred));
}

void GcSrvRegister()
{
    EventRegisterHandler(EVENT_POST, IGcSrvOnPost, 0);
}

void GcSrvUnregister()
{
    EventUnregisterHandler(EVENT_POST, IGcSrvOnPost);
}

void GcSrvDisconnectAll()
{
    for (GcSrvConn* conn = s_srvConns.Head(); conn; conn = s_srvConns.Next(conn))
        if (conn->socket)
            IoSocketDisconnect(conn->socket);
}

// Frees at once, so a protocol can get GC_CONN_GONE with no GC_CONN_CLOSED before it. Each pass
// takes the new head, as IFreeSrvConn unlinks the old one.
void GcSrvCloseAll()
{
    while (GcSrvConn* conn = s_srvConns.Head())
        IFreeSrvConn(conn);
}

// Leaves out zeroed unless the file holds a 28-byte record, 24 address bytes and a little-endian
// time, that is recent enough.
void GcAuthCmdLoadServerAddr(ExeNetAddr* out)
{
    memset(out, 0, sizeof(*out));
    HFile file = FileOpenArchiveId({}, 2, 2, FILE_OPEN_READ, nullptr);
    if (!file)
        return;
    unsigned bytes = 0;
    const uint8_t* data = (const uint8_t*)FileLockData(file, &bytes);
    if (data && bytes == 28)
    {
        const uint32_t stored = LeLoad32(data + 24);
        const uint32_t now = s_unixClock ? s_unixClock() : TimeGetUnixTime();
        // The subtraction is unsigned: a stored time 10 seconds ahead of now gives 4294967286 and
        // so counts as very old.
        if (now - stored <= GC_REMEMBERED_ADDR_MAX_AGE)
            memcpy(out, data, sizeof(*out));
    }
    FileUnlockData(file, data);
    HandleClose(file);
}

void GcAuthCmdSaveServerAddr(const ExeNetAddr* addr)
{
    ExeNetAddr old;
    GcAuthCmdLoadServerAddr(&old);
    // An unexpired record with the same address is left as it is, time included. An expired one
    // loads as zeros, so the address is written anew.
    if (!memcmp(&old, addr, sizeof(old)))
        return;
    uint8_t record[28];
    memcpy(record, addr, 24);
    LeStore32(record + 24, s_unixClock ? s_unixClock() : TimeGetUnixTime());
    HFile file = FileOpenArchiveId({}, 2, 2, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return;
    FileWrite(file, record, sizeof(record));
    HandleClose(file);
}

void GcConnSetUnixTimeForTests(uint32_t (*clock)())
{
    // Serves both loading and saving; null goes back to TimeGetUnixTime.
    s_unixClock = clock;
}
