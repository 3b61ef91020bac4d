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

// Readiness events one worker takes from epoll at a time: one, so that a worker never takes
// several doorbells' wake-ups (each meant for a worker of its own), and the sockets' events
// spread over the workers that epoll wakes for them.
constexpr int PORT_BATCH = 1;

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
    pthread_mutex_t lock = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
    IFifo fifo;
    unsigned empties = 0;           // empty packets (wake-ups)
    std::atomic<int> count{0};      // packets of both kinds
};

constinit IGlobalQueue s_global;
int s_epoll = -1;
std::atomic<int> s_sleepers{0};

// Doorbells: eventfds under epoll, edge-triggered, each one event. A ring is pending from its
// write until a worker takes its event; rings made while one doorbell is pending would reach
// epoll as that one event and wake one worker, so each ring takes a doorbell that is not pending,
// and as many rings as are pending wake as many workers. A post rings only when no ring is pending,
// since the woken worker passes the wake-up on while packets remain: a burst of posts costs the
// posting thread one write, not one each. A worker a doorbell woke makes sure that up to
// PORT_SPREAD + 1 rings are pending for the packets behind the one it takes, before it takes it
// (a thread that rings may lose the processor to the worker it wakes, and a packet it held would
// wait with it), so that a burst spreads over the pool in a few steps.
constexpr int PORT_DOORBELLS = 8;
constexpr int PORT_SPREAD = 3;
struct IDoorbell
{
    int fd = -1;
    std::atomic<bool> pending{false};
};
IDoorbell s_doorbells[PORT_DOORBELLS];
std::atomic<int> s_ringsPending{0};
std::atomic<unsigned> s_ringNext{0};

struct IWorkerState
{
    bool isWorker = false;
    // The worker retires a packet it took from the port (and keeps the completions that this
    // produces for itself); between packets it runs the idle procedures, which may block.
    bool retiring = false;
    IFifo local;
    epoll_event batch[PORT_BATCH];
    int batchCount = 0;
    int batchIndex = 0;
};
thread_local IWorkerState t_worker;

// Rings a doorbell that is not pending; false when all are.
bool IRing()
{
    const unsigned start = s_ringNext.fetch_add(1, std::memory_order_relaxed);
    for (int k = 0; k < PORT_DOORBELLS; ++k)
    {
        IDoorbell& bell = s_doorbells[(start + k) % PORT_DOORBELLS];
        if (bell.pending.load() || bell.pending.exchange(true))
            continue;
        s_ringsPending.fetch_add(1);
        const uint64_t one = 1;
        // A full counter cannot happen in practice; a failed write only loses a spurious wake-up.
        (void)!write(bell.fd, &one, sizeof(one));
        return true;
    }
    return false;
}

// Makes sure that `wanted` rings, at most one per sleeping worker, are pending.
void IWakeSleepers(int wanted)
{
    // Counted once: a worker that takes a ring at once and finds nothing must not keep the
    // caller ringing.
    for (int rings = std::min(wanted, s_sleepers.load()) - s_ringsPending.load(); rings > 0; --rings)
        if (!IRing())
            return;
}

// Takes a doorbell's event: its ring is no longer pending.
void ITakeRing(IDoorbell* bell)
{
    bell->pending.store(false);
    s_ringsPending.fetch_sub(1);
}

bool IIsDoorbell(const epoll_event& ev)
{
    return ev.data.ptr >= (void*)s_doorbells && ev.data.ptr < (void*)(s_doorbells + PORT_DOORBELLS);
}

// Pops a global packet; 1 when there was one (op null for an empty packet). woken: the caller
// was woken by the doorbell for it.
int IPopGlobal(NtPortItem* item, bool woken = false)
{
    const int queued = s_global.count.load();
    if (queued <= 0)
        return 0;
    // Pass the wake-up on while packets remain (a worker a doorbell woke spreads it) before
    // taking one.
    if (queued > 1)
        IWakeSleepers(woken ? std::min(queued - 1, PORT_SPREAD + 1) : 1);
    pthread_mutex_lock(&s_global.lock);
    NtOp* op = s_global.fifo.Pop();
    int got = 1;
    if (!op)
    {
        if (s_global.empties)
            --s_global.empties;
        else
            got = 0;
    }
    if (got)
        s_global.count.fetch_sub(1);
    pthread_mutex_unlock(&s_global.lock);
    if (!got)
        return 0;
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
        if (IIsDoorbell(ev))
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
    for (IDoorbell& bell : s_doorbells)
    {
        bell.fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (bell.fd < 0)
            ExeFatal("CreateIoCompletionPort %#x", errno);
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLET;
        ev.data.ptr = &bell;
        if (epoll_ctl(s_epoll, EPOLL_CTL_ADD, bell.fd, &ev) < 0)
            ExeFatal("CreateIoCompletionPort %#x", errno);
    }
}

void NtPortDestroy()
{
    for (IDoorbell& bell : s_doorbells)
    {
        close(bell.fd);
        bell.fd = -1;
        bell.pending.store(false);
    }
    close(s_epoll);
    s_epoll = -1;
    pthread_mutex_lock(&s_global.lock);
    s_global.fifo = IFifo();
    s_global.empties = 0;
    s_global.count.store(0);
    pthread_mutex_unlock(&s_global.lock);
    s_ringsPending.store(0);
}

void NtPortEnterWorker()
{
    t_worker.isWorker = true;
}

void NtPortLeaveWorker()
{
    // A doorbell wakes one sleeper: a worker that leaves with a wake-up it did not act on would
    // otherwise strand every packet behind it.
    IWorkerState& w = t_worker;
    w.isWorker = w.retiring = false;
    w.batchCount = w.batchIndex = 0;
    if (s_global.count.load() > 0 && s_sleepers.load() > 0)
        IRing();
}

void NtPortPost(NtOp* op, uint32_t bytes, uint32_t kind)
{
    op->portBytes = bytes;
    op->portKind = kind;
    // A completion produced on a worker while it retires a packet is retired next by that
    // worker. Work that may take long (disk transfers), packets from other threads and those of
    // a worker's idle procedures go to the shared queue: an idle procedure may block (the event
    // scheduler runs the program's contexts there, and a shutdown waits there for the very
    // completions it started), and a packet held for it would wait as long.
    if (t_worker.isWorker && t_worker.retiring && kind == NT_PACKET_COMPLETE)
    {
        t_worker.local.Push(op);
        return;
    }
    pthread_mutex_lock(&s_global.lock);
    s_global.fifo.Push(op);
    s_global.count.fetch_add(1);
    pthread_mutex_unlock(&s_global.lock);
    IWakeSleepers(1);
}

void NtPortPostEmpty(unsigned count)
{
    if (!count)
        return;
    pthread_mutex_lock(&s_global.lock);
    s_global.empties += count;
    s_global.count.fetch_add((int)count);
    pthread_mutex_unlock(&s_global.lock);
    IWakeSleepers(1);
}

namespace
{

void IGet(IWorkerState& w, NtPortItem* item, unsigned waitMs)
{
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
        // This worker now carries the wake-up, so later posts may ring again.
        for (int k = 0; k < n; ++k)
            if (IIsDoorbell(w.batch[k]))
                ITakeRing((IDoorbell*)w.batch[k].data.ptr);
        w.batchCount = n;
        w.batchIndex = 0;
        if (!n)
            return; // time-out
    }
}

} // namespace

void NtPortGet(NtPortItem* item, unsigned waitMs)
{
    IWorkerState& w = t_worker;
    w.retiring = false;
    IGet(w, item, waitMs);
    w.retiring = item->op != nullptr;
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
