// The completion queue: posted packets and socket readiness under one epoll instance.
#include "Base/Os/Exe/Nt/NtLocal.h"

#include "Base/Os/Exe/ExeThread.h"
#include "Base/Rtl/Err.h"

#include <cerrno>
#include <algorithm>
#include <utility>
#include <climits>
#include <ctime>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{

// Readiness events one worker takes from epoll at a time.
constexpr int PORT_BATCH = 16;

struct IFifo
{
    NtOp* head = nullptr;
    NtOp* tail = nullptr;

    void Push(NtOp* op)
    {
        op->portNext = nullptr;
        if (tail)
            tail->portNext = op;
        else
            head = op;
        tail = op;
    }
    NtOp* Pop()
    {
        NtOp* op = head;
        if (op)
        {
            head = op->portNext;
            if (!head)
                tail = nullptr;
        }
        return op;
    }
};

struct IGlobalQueue
{
    CritSect lock = CRITSECT_STATIC_INIT;
    IFifo fifo;
    unsigned empties = 0;           // empty packets (wake-ups)
    std::atomic<int> count{0};      // packets of both kinds
};

constinit IGlobalQueue s_global;
int s_epoll = -1;
int s_doorbell = -1;
std::atomic<int> s_sleepers{0};
// A ring of the doorbell that no worker has taken from epoll yet. A post rings only when none is
// on its way, since the woken worker passes the wake-up on while packets remain: a burst of
// posts costs the posting thread one write, not one each. A worker the doorbell woke rings up to
// PORT_SPREAD more times for the packets behind the one it takes, so that a burst still spreads
// over the pool in a few steps. (Rings made before a worker takes the first may reach epoll as one event: the flag only
// says that one is on its way, and the worker that takes it clears it.)
std::atomic<bool> s_waking{false};
constexpr int PORT_SPREAD = 3;
char s_doorbellTag; // epoll data of the doorbell

struct IWorkerState
{
    bool isWorker = false;
    IFifo local;
    epoll_event batch[PORT_BATCH];
    int batchCount = 0;
    int batchIndex = 0;
};
thread_local IWorkerState t_worker;

void IRingDoorbell()
{
    const uint64_t one = 1;
    // A full counter cannot happen in practice; a failed write only loses a spurious wake-up.
    (void)!write(s_doorbell, &one, sizeof(one));
}

// Wakes a sleeping worker for packets of the shared queue, unless a wake-up is already on its
// way; and `spread` more regardless, as long as that many sleep.
void IWakeSleepers(int spread)
{
    if (s_sleepers.load() <= 0)
        return;
    const bool first = !s_waking.load() && !s_waking.exchange(true);
    if (first)
        IRingDoorbell();
    for (int rung = first ? 1 : 0; spread > 0 && s_sleepers.load() > rung; --spread, ++rung)
    {
        s_waking.store(true);
        IRingDoorbell();
    }
}

// Pops a global packet; 1 when there was one (op null for an empty packet). woken: the caller
// was woken by the doorbell for it.
int IPopGlobal(NtPortItem* item, bool woken = false)
{
    if (s_global.count.load() <= 0)
        return 0;
    CritSectEnter(&s_global.lock);
    NtOp* op = s_global.fifo.Pop();
    int got = 1;
    if (!op)
    {
        if (s_global.empties)
            --s_global.empties;
        else
            got = 0;
    }
    int left = 0;
    if (got)
        left = s_global.count.fetch_sub(1) - 1;
    CritSectLeave(&s_global.lock);
    if (!got)
        return 0;
    // Pass the wake-up on while packets remain; a worker the doorbell woke spreads it.
    if (left > 0)
        IWakeSleepers(woken ? std::min(left - 1, PORT_SPREAD) : 0);
    item->op = op;
    item->bytes = op ? op->portBytes : 0;
    item->kind = op ? op->portKind : NT_PACKET_COMPLETE;
    item->events = 0;
    return 1;
}

uint64_t IMonotonicMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}

// Takes the next readiness event of this worker's batch; a wake-up of the shared queue yields its
// packet, or nothing when another worker took it first.
int ITakeFromBatch(IWorkerState& w, NtPortItem* item)
{
    while (w.batchIndex < w.batchCount)
    {
        const epoll_event& ev = w.batch[w.batchIndex++];
        if (ev.data.ptr == &s_doorbellTag)
        {
            if (IPopGlobal(item, true))
                return 1;
            continue;
        }
        item->op = (NtOp*)ev.data.ptr;
        NtHandOffAcquire(item->op);
        item->bytes = 0;
        item->kind = NT_PACKET_READY;
        item->events = ev.events;
        return 1;
    }
    return 0;
}

} // namespace

void NtPortCreate()
{
    s_epoll = epoll_create1(EPOLL_CLOEXEC);
    if (s_epoll < 0)
        ExeFatal("CreateIoCompletionPort %#x", errno);
    s_doorbell = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (s_doorbell < 0)
        ExeFatal("CreateIoCompletionPort %#x", errno);
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLET;
    ev.data.ptr = &s_doorbellTag;
    if (epoll_ctl(s_epoll, EPOLL_CTL_ADD, s_doorbell, &ev) < 0)
        ExeFatal("CreateIoCompletionPort %#x", errno);
}

void NtPortDestroy()
{
    close(s_doorbell);
    close(s_epoll);
    s_doorbell = s_epoll = -1;
    CritSectEnter(&s_global.lock);
    s_global.fifo = IFifo();
    s_global.empties = 0;
    s_global.count.store(0);
    CritSectLeave(&s_global.lock);
    s_waking.store(false);
}

void NtPortEnterWorker()
{
    t_worker.isWorker = true;
}

void NtPortLeaveWorker()
{
    // The doorbell is edge-triggered and wakes one sleeper: a worker that leaves with the
    // doorbell's event unread in its batch would otherwise strand every packet behind it.
    IWorkerState& w = t_worker;
    w.isWorker = false;
    w.batchCount = w.batchIndex = 0;
    if (s_global.count.load() > 0 && s_sleepers.load() > 0)
    {
        s_waking.store(true);
        IRingDoorbell();
    }
}

void NtPortPost(NtOp* op, uint32_t bytes, uint32_t kind)
{
    op->portBytes = bytes;
    op->portKind = kind;
    // A completion produced on a worker is retired next by that worker; work that may take long
    // (disk transfers) and packets from other threads go to the shared queue.
    if (t_worker.isWorker && kind == NT_PACKET_COMPLETE)
    {
        t_worker.local.Push(op);
        return;
    }
    CritSectEnter(&s_global.lock);
    s_global.fifo.Push(op);
    s_global.count.fetch_add(1);
    CritSectLeave(&s_global.lock);
    IWakeSleepers(0);
}

void NtPortPostEmpty(unsigned count)
{
    if (!count)
        return;
    CritSectEnter(&s_global.lock);
    s_global.empties += count;
    s_global.count.fetch_add((int)count);
    CritSectLeave(&s_global.lock);
    IWakeSleepers(0);
}

void NtPortGet(NtPortItem* item, unsigned waitMs)
{
    IWorkerState& w = t_worker;
    item->op = nullptr;
    item->bytes = 0;
    item->kind = NT_PACKET_COMPLETE;
    item->events = 0;

    if (NtOp* op = w.local.Pop())
    {
        item->op = op;
        item->bytes = op->portBytes;
        item->kind = op->portKind;
        return;
    }
    if (IPopGlobal(item))
        return;
    const uint64_t deadline = IMonotonicMs() + waitMs;
    for (;;)
    {
        if (ITakeFromBatch(w, item))
            return;
        // Announce the sleep before the last look at the queue, so that a poster either sees a
        // sleeper and rings, or posted before that look.
        s_sleepers.fetch_add(1);
        if (IPopGlobal(item))
        {
            s_sleepers.fetch_sub(1);
            return;
        }
        int timeout = -1;
        if (waitMs != EXE_WAIT_INFINITE)
        {
            const uint64_t now = IMonotonicMs();
            timeout = now >= deadline ? 0 : (int)std::min<uint64_t>(deadline - now, INT_MAX);
        }
        const int n = epoll_wait(s_epoll, w.batch, PORT_BATCH, timeout);
        s_sleepers.fetch_sub(1);
        if (n < 0)
        {
            ASSERT_TEXT(errno == EINTR, "epoll_wait");
            continue;
        }
        // The doorbell goes first: this worker now carries the wake-up, so later posts may ring
        // again, and it takes a packet before it turns to the sockets' events.
        for (int k = 0; k < n; ++k)
            if (w.batch[k].data.ptr == &s_doorbellTag)
            {
                std::swap(w.batch[0], w.batch[k]);
                s_waking.store(false);
                break;
            }
        w.batchCount = n;
        w.batchIndex = 0;
        if (!n)
            return; // time-out
    }
}

int NtPortAttach(int fd)
{
    epoll_event ev{};
    ev.events = EPOLLONESHOT;
    ev.data.ptr = nullptr;
    return epoll_ctl(s_epoll, EPOLL_CTL_ADD, fd, &ev) == 0;
}

void NtPortArm(int fd, uint32_t events, NtOp* op)
{
    epoll_event ev{};
    ev.events = events | EPOLLONESHOT;
    ev.data.ptr = op;
    NtHandOffRelease(op);
    // The descriptors live until their record is freed, so this cannot fail but for lack of
    // memory in the kernel.
    if (epoll_ctl(s_epoll, EPOLL_CTL_MOD, fd, &ev) < 0)
        ExeFatal("epoll_ctl %u", errno);
}
