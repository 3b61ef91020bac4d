// The "ExeLookup" thread: host names resolved one at a time from a queue of requests.
#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Base/Os/Exe/Nt/NtLocal.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Lasting.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>

namespace
{

// Resolves host names on a single thread, started by the first request, and reports each result
// through the request's procedure. ExeAddrLookup appends a record to a locked queue and wakes the
// thread, which resolves the head without the lock, unlinks it and calls the procedure. Cancelling
// only marks records, so a cancelled request is still answered, with no addresses. Shutdown makes
// the thread answer what is left in the same way and then waits for it.
constexpr unsigned LOOKUP_NAME_CHARS = 128;
// Addresses taken from one answer; more are dropped.
constexpr unsigned LOOKUP_MAX_ADDRS = 64;

struct ILookupRec
{
    TLink link;
    unsigned cancelId = 0;
    unsigned cancelled = 0;
    ExeAddrLookupProc proc = nullptr;
    unsigned port = 0; // host order
    void* param = nullptr;
    // The name as asked for, port included, which is handed back to the procedure; ansiName is cut
    // at the colon and is what gets resolved.
    char16_t name[LOOKUP_NAME_CHARS] = {};
    char ansiName[LOOKUP_NAME_CHARS] = {};
};

struct ILookupState
{
    CritSect lock = CRITSECT_STATIC_INIT;
    TList<ILookupRec> list{LinkOffsetOf(&ILookupRec::link)};
    // Stays odd: it starts at 1 and grows by 2, so even after wrapping it is never 0, which
    // ExeAddrCancelLookup takes as "all". The first id handed out is 3.
    unsigned nextCancelId = 1;
    ExeEvent wake = EXE_EVENT_STATIC_INIT(0);
    ExeThread* thread = nullptr;
    bool quit = false;
};

ILookupState& IState()
{
    static TLasting<ILookupState> s_state;
    return *s_state;
}

// Null selects ISystemResolve. A replacement must likewise fill in at most maxAddrs IPv4 addresses
// in network order and return their count.
std::atomic<ExeAddrResolveProc> s_resolveProc{nullptr};

unsigned ISystemResolve(const char* name, uint32_t* addrs, unsigned maxAddrs)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &result) != 0)
        return 0;
    unsigned count = 0;
    for (addrinfo* ai = result; ai && count < maxAddrs; ai = ai->ai_next)
        if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in))
            addrs[count++] = ((const sockaddr_in*)ai->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return count;
}

// Calls the procedure with what was found and frees the record; no lock is held.
void IComplete(ILookupRec* rec, const uint32_t* hosts, unsigned count)
{
    ExeNetAddr addrs[LOOKUP_MAX_ADDRS];
    for (unsigned i = 0; i < count; ++i)
    {
        MemZero(&addrs[i], sizeof(addrs[i]));
        addrs[i].family = EXE_NET_AF_INET;
        addrs[i].port = htons((uint16_t)rec->port);
        addrs[i].addr = hosts[i];
    }
    // Runs on the lookup thread. Since no lock is held, the procedure may itself start or cancel
    // lookups. A failed or cancelled request gets count 0 and a null array.
    rec->proc(rec->param, rec->name, count, count ? addrs : nullptr);
    ASSERT_TEXT(!rec->link.IsLinked(), "!lookup->link.IsLinked()");
    delete rec;
    IoPerfAdd(IOPERF_LOOKUPS_PENDING, -1);
}

uint32_t ILookupThread(ExeThreadRec*)
{
    ILookupState& s = IState();
    for (;;)
    {
        CritSectEnter(&s.lock);
        if (s.quit)
        {
            CritSectLeave(&s.lock);
            break;
        }
        ILookupRec* rec = s.list.Head();
        if (!rec)
        {
            CritSectLeave(&s.lock);
            ExeEventWait(&s.wake, EXE_WAIT_INFINITE);
            continue;
        }
        if (rec->cancelled)
        {
            s.list.Unlink(rec);
            CritSectLeave(&s.lock);
            IComplete(rec, nullptr, 0);
            continue;
        }
        // The record stays queued while it is resolved, so a cancel can still find and mark it. It
        // remains valid without the lock because only this thread unlinks and frees records.
        CritSectLeave(&s.lock);

        ExeAddrResolveProc resolve = s_resolveProc.load();
        uint32_t hosts[LOOKUP_MAX_ADDRS];
        unsigned count = (resolve ? resolve : ISystemResolve)(rec->ansiName, hosts, LOOKUP_MAX_ADDRS);

        CritSectEnter(&s.lock);
        // A cancel that came during the resolve discards the addresses found; the procedure is
        // still called.
        if (rec->cancelled)
            count = 0;
        s.list.Unlink(rec);
        CritSectLeave(&s.lock);
        IComplete(rec, hosts, count);
    }

    // Whatever is still asked for is answered as failed.
    for (;;)
    {
        // Unlinks one record per turn, so the lock is free again while its procedure runs.
        CritSectEnter(&s.lock);
        ILookupRec* rec = s.list.Head();
        if (rec)
            s.list.Unlink(rec);
        CritSectLeave(&s.lock);
        if (!rec)
            break;
        IComplete(rec, nullptr, 0);
    }
    return 0;
}

} // namespace

void ExeAddrSetResolveProcForTests(ExeAddrResolveProc proc)
{
    s_resolveProc.store(proc);
}

int ExeAddrIsStoppingForTests()
{
    ILookupState& s = IState();
    CritSectEnter(&s.lock);
    const bool stopping = s.quit;
    CritSectLeave(&s.lock);
    return stopping;
}

void ExeAddrLookup(unsigned* cancelId, ExeAddrLookupProc proc, const char16_t* name,
                   unsigned defaultPort, void* param)
{
    ASSERT_TEXT(proc, "lookupProc");
    ASSERT_TEXT(name, "name");
    ExeIoInitialize();
    IoPerfAdd(IOPERF_LOOKUPS_PENDING, 1);
    IoPerfAdd(IOPERF_LOOKUPS_STARTED, 1);

    ILookupRec* rec = new ILookupRec;
    rec->proc = proc;
    rec->param = param;
    rec->port = defaultPort;
    StrCopy(rec->name, name, LOOKUP_NAME_CHARS);
    StrToAnsi(rec->ansiName, name, LOOKUP_NAME_CHARS);
    // "host:6112" resolves "host" with port 6112; "host:" or "host:0" parses as 0 and keeps the
    // default port.
    if (char* colon = strchr(rec->ansiName, ':'))
    {
        *colon = 0;
        if (const unsigned port = StrToUnsignedAnsi(colon + 1, nullptr, 0))
            rec->port = port;
    }

    ILookupState& s = IState();
    CritSectEnter(&s.lock);
    if (!s.thread)
    {
        // Cleared so that a lookup after a shutdown gets a working thread, which waits for this
        // lock before it looks at the queue.
        s.quit = false;
        s.thread = ExeThreadCreate(ILookupThread, nullptr, u"ExeLookup");
    }
    s.list.Link(rec, LIST_LINK_BEFORE);
    ASSERT_TEXT(s.nextCancelId & 1, "s_nextLookupCancelId & 1");
    s.nextCancelId += 2;
    // The caller's id is written before the lock is released, so it is set before the procedure
    // can run. After the release the thread may free the record at any time.
    rec->cancelId = *cancelId = s.nextCancelId;
    CritSectLeave(&s.lock);
    ExeEventSet(&s.wake);
}

// An id of 0 cancels every queued lookup of this procedure. A record already unlinked is not
// found, and its real result is delivered.
void ExeAddrCancelLookup(ExeAddrLookupProc proc, unsigned cancelId)
{
    ILookupState& s = IState();
    CritSectEnter(&s.lock);
    for (ILookupRec* rec = s.list.Head(); rec; rec = s.list.Next(rec))
        if (rec->proc == proc && (!cancelId || rec->cancelId == cancelId))
            rec->cancelled = 1;
    CritSectLeave(&s.lock);
    ExeEventSet(&s.wake);
}

void ExeAddrShutdown(unsigned waitMs)
{
    ILookupState& s = IState();
    CritSectEnter(&s.lock);
    ExeThread* thread = s.thread;
    s.thread = nullptr;
    s.quit = true;
    CritSectLeave(&s.lock);
    if (!thread)
        return;
    ExeEventSet(&s.wake);
    // Waits without the lock, which the thread needs to see quit and empty the queue. A resolve in
    // progress has to return first.
    ExeThreadWaitClose(thread);
}
