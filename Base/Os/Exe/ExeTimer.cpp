// The "ExeTimer" thread and its queue of timers.
#include "Base/Os/Exe/ExeTimer.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeEvent.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExeIoLocal.h"
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Lasting.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/PriQ.h"
#include "Base/Rtl/Prop.h"

#include <atomic>

// The inherited queue link tells whether the timer is armed; deleteLink is separate, so a timer
// can be armed and waiting to be freed at once.
struct ExeTimer : CPriQElem<uint32_t>
{
    ExeTimerProc proc = nullptr;
    void* param = nullptr;
    PropContext* context = nullptr;
    TLink deleteLink;
    int warned = 0;
};

namespace
{

constexpr int NEGATIVE_SLEEP_MS = 120000;

struct ITimerState
{
    CritSect lock = CRITSECT_STATIC_INIT;
    TPriQ<ExeTimer, uint32_t, PriQOrderTick> queue{64};
    TList<ExeTimer> deleteList{LinkOffsetOf(&ExeTimer::deleteLink)};
    ExeEvent wake = EXE_EVENT_STATIC_INIT(0);
    ExeThread* thread = nullptr;
    std::atomic<bool> running{false};
    // Null between calls. Holds the procedure, not the timer, so ExeTimerDelete can compare it
    // after the timer has been freed.
    std::atomic<ExeTimerProc> runningProc{nullptr};
};

ITimerState& IState()
{
    static TLasting<ITimerState> s_state;
    return *s_state;
}

thread_local bool t_onTimerThread;

// Applies the rule for negative answers other than EXE_TIMER_NONE.
int ICheckDelay(ExeTimer* timer, int delayMs)
{
    if (delayMs >= 0 || delayMs == EXE_TIMER_NONE)
        return delayMs;
    if (!timer->warned)
    {
        timer->warned = 1;
        LogMsg(LOG_ERROR, "ExeTimer: negative sleep from %p", (void*)timer->proc);
    }
    return NEGATIVE_SLEEP_MS;
}

// Moves a timer to a new due time (queued or not); the lock is held.
void IQueueAt(ITimerState& s, ExeTimer* timer, uint32_t due)
{
    if (timer->IsLinked())
    {
        if (timer->GetPriority() == due)
            return;
        // Taken out before SetPriority, because the queue is ordered by that value.
        s.queue.Remove(timer);
    }
    timer->SetPriority(due);
    s.queue.Add(timer);
}

// Called with the lock held, by the timer thread or by ExeTimerShutdown once that thread is gone.
// A procedure may therefore delete its own timer, and the loop can still use the record when it
// returns.
void IFreeDeleted(ITimerState& s)
{
    while (ExeTimer* timer = s.deleteList.Head())
    {
        s.deleteList.Unlink(timer);
        if (timer->IsLinked())
            s.queue.Remove(timer);
        delete timer;
    }
}

uint32_t ITimerThread(ExeThreadRec*)
{
    ITimerState& s = IState();
    t_onTimerThread = true;
    while (s.running.load())
    {
        CritSectEnter(&s.lock);
        uint32_t now = ExeTimeGetMs();
        unsigned wait = EXE_WAIT_INFINITE;
        for (;;)
        {
            IFreeDeleted(s);
            ExeTimer* root = s.queue.Root();
            if (!root)
                break;
            // The signed difference survives the wrap: due 0x00000010 at now 0xFFFFFFF0 leaves 32
            // ms.
            const int32_t left = (int32_t)(root->GetPriority() - now);
            if (left > 0)
            {
                wait = (unsigned)left;
                break;
            }
            // Unlinked before the call, so a link found afterwards means the timer was re-armed
            // meanwhile. runningProc is set under the same hold of the lock that freed the deleted
            // timers: a deleter either gets its timer freed before it starts or sees the procedure
            // running.
            s.queue.Remove(root);
            s.runningProc.store(root->proc);
            CritSectLeave(&s.lock);

            PropContextSet(root->context);
            int delay = root->proc(root->param);
            s.runningProc.store(nullptr);
            PropContextSet(nullptr);

            CritSectEnter(&s.lock);
            now = ExeTimeGetMs();
            delay = ICheckDelay(root, delay);
            // The lock stays held for the next pass, and a re-arming done during the call stands.
            if (delay == EXE_TIMER_NONE)
                continue;
            // Counted from the procedure's return: an answer of 100 after a 30 ms run means 130 ms
            // after the start.
            const uint32_t due = now + (uint32_t)delay;
            // Re-armed by its own procedure: keep the earlier of the two times.
            if (!root->IsLinked() || (int32_t)(due - root->GetPriority()) <= 0)
                IQueueAt(s, root, due);
        }
        CritSectLeave(&s.lock);
        if (!s.running.load())
            break;
        ExeEventWait(&s.wake, wait);
    }
    return 0;
}

} // namespace

void ExeTimerCreate(ExeTimer** timer, ExeTimerProc proc, int delayMs, void* param,
                    PropContext* context)
{
    ITimerState& s = IState();
    ExeTimer* t = new ExeTimer;
    t->proc = proc;
    t->param = param;
    t->context = context;
    t->SetPriority(ExeTimeGetMs() + (uint32_t)delayMs);
    *timer = t;

    bool root = false;
    CritSectEnter(&s.lock);
    if (!s.thread)
    {
        // Must be true before the thread starts, since its loop ends at once otherwise.
        s.running.store(true);
        ExeEventReset(&s.wake);
        s.thread = ExeThreadCreate(ITimerThread, nullptr, u"ExeTimer");
    }
    if (delayMs != EXE_TIMER_NONE)
    {
        s.queue.Add(t);
        // Only a new earliest timer needs a wake; otherwise the thread already wakes in time.
        root = s.queue.Root() == t;
    }
    CritSectLeave(&s.lock);
    if (root)
        ExeEventSet(&s.wake);
}

void ExeTimerSet(ExeTimer* timer, int delayMs, unsigned flags)
{
    ITimerState& s = IState();
    bool root = false;
    CritSectEnter(&s.lock);
    if (delayMs == EXE_TIMER_NONE)
    {
        // Needs no wake: at worst the thread wakes at the old due time and computes a new wait.
        if (!(flags & EXE_TIMER_SET_EARLIER_ONLY) && timer->IsLinked())
            s.queue.Remove(timer);
        CritSectLeave(&s.lock);
        return;
    }
    delayMs = ICheckDelay(timer, delayMs);
    const uint32_t due = ExeTimeGetMs() + (uint32_t)delayMs;
    // With the flag, a timer due at 5000 and asked for 6000 stays put, as 5000 - 6000 is negative.
    if (!timer->IsLinked() || !(flags & EXE_TIMER_SET_EARLIER_ONLY) ||
        (int32_t)(timer->GetPriority() - due) >= 0)
        IQueueAt(s, timer, due);
    root = s.queue.Root() == timer;
    CritSectLeave(&s.lock);
    if (root)
        ExeEventSet(&s.wake);
}

void ExeTimerDelete(ExeTimer* timer, unsigned flags)
{
    ITimerState& s = IState();
    ASSERT_TEXT(!timer->deleteLink.IsLinked(), "!timer->deleteLink.IsLinked()");
    // Copied now, because the timer thread may free the timer as soon as the lock below is
    // released.
    const ExeTimerProc proc = timer->proc;
    CritSectEnter(&s.lock);
    s.deleteList.Link(timer, LIST_LINK_BEFORE);
    CritSectLeave(&s.lock);
    if (!(flags & EXE_TIMER_DELETE_WAIT))
        return;
    ExeAssertCanWait();
    // A procedure deleting its own timer must not wait for itself to return.
    if (t_onTimerThread)
        return;
    while (s.runningProc.load() == proc)
        ExeSleep(1);
}

void ExeTimerShutdown(unsigned waitMs)
{
    ITimerState& s = IState();
    s.running.store(false);
    CritSectEnter(&s.lock);
    ExeThread* thread = s.thread;
    CritSectLeave(&s.lock);
    if (thread)
    {
        ExeEventSet(&s.wake);
        // Waits without the lock, which the timer thread needs to finish its pass.
        ExeThreadWaitClose(thread);
        CritSectEnter(&s.lock);
        s.thread = nullptr;
        CritSectLeave(&s.lock);
    }
    CritSectEnter(&s.lock);
    // Takes deleted timers that are still armed out of the queue, so the check below meets only
    // timers that were never deleted.
    IFreeDeleted(s);
    ASSERT_TEXT(!s.queue.Root(), "!s_timerProcs.Root()");
    CritSectLeave(&s.lock);
    ASSERT_TEXT(!IExeIdleProcCount(), "!s_idleProcs.Count()");
}
