// The scheduler: one queue of contexts by due time under one lock that is never held while a
// context runs; the live context runs on every pass, on the worker that first ran it.
#include "Engine/Event/EventLocal.h"
#include "Engine/Event/EventIdle.h"

#include "Base/Os/Exe/ExeIdle.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/OsInputWait.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Lasting.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace
{

using EventSchedQueue = TPriQ<EventContext, EventDue, PriQOrderEventDue>;

// Once a context is queued a worker never sleeps longer than this: posts from other threads
// re-sort the queue but cannot wake a sleeping worker.
constexpr uint32_t EVENT_SLEEP_MAX = 16;
constexpr uint64_t EVENT_SPIN_US = 250;
// The longest an idle live context waits for input before it runs again: work that polls once a
// pass (downloads, the text cache, gamepads) goes on at this pace while nothing else happens.
constexpr uint32_t EVENT_IDLE_WAIT_MAX = 250;

CritSect s_lock = CRITSECT_STATIC_INIT;
std::atomic<uint32_t> s_sequence;
bool s_quit;
unsigned s_contextCount;
EventRenderHook s_renderHook;
uint64_t s_framePeriodUs;
bool s_idleSet; // the live context's run just asked to wait for input (EventSetIdle)
uint32_t s_idleMs;

bool s_testMode;
EventTestClock s_testClock;
unsigned s_exitRequests;

// Never destroyed: a worker may still be leaving EventSchedule while the program exits.
EventSchedQueue& IQueue()
{
    static TLasting<EventSchedQueue> s_queue(16);
    return *s_queue;
}

uint32_t INextStamp()
{
    return s_sequence.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Queues a context (lock held) with a new stamp.
void IQueueAt(EventContext* context, uint32_t due)
{
    context->SetPriority({due, INextStamp()});
    IQueue().Add(context);
}

void IRequestExit()
{
    if (s_testMode)
        ++s_exitRequests;
    else
        ExeRequestExit();
}

// Every queued context becomes due at `now` (lock held).
void IMakeAllDue(uint32_t now)
{
    EventSchedQueue& queue = IQueue();
    TArray<EventContext*> all;
    while (queue.Count())
        all.Add(queue.RemoveAt(0));
    for (EventContext* context : all)
    {
        context->SetPriority({now, context->GetPriority().stamp});
        queue.Add(context);
    }
}

// Milliseconds of the capped frame still to come (0 without a cap).
uint32_t IFrameRemainingMs(const EventContext* context)
{
    if (!s_framePeriodUs)
        return 0;
    const uint64_t spent = IEventCounterUs() - context->lastFrameUs;
    return spent < s_framePeriodUs ? (uint32_t)((s_framePeriodUs - spent) / 1000) : 0;
}

// When a context that just ran is due again (lock held).
uint32_t INextDue(EventContext* context, uint32_t now)
{
    if (context->flags & EVENT_CONTEXT_LIVE)
        return now + IFrameRemainingMs(context);
    if (s_quit)
        return now;
    if (context->flags & EVENT_CONTEXT_WAIT_TIME)
        return now + context->maxWait;
    {
        CritSectScope lock(&context->completionLock);
        if (context->awaitedCompletion &&
            !BitArrayTestBit(&context->completions, context->awaitedCompletion))
            return now + EVENT_MAX_WAIT;
    }
    if (!IEventQueueIsEmpty(&context->stream))
        return now;
    if (context->playback)
        return now + EVENT_MAX_WAIT;
    if (!IEventQueueIsEmpty(&context->queue))
        return now;
    if (EventTimer* timer = context->timers.Root())
    {
        const uint32_t wait = timer->GetPriority() - context->contextTime;
        if ((int32_t)wait < (int32_t)context->maxWait)
            return now + ((int32_t)wait > 0 ? wait : 0);
    }
    return now + context->maxWait;
}

// How long the live context that just ran and asked to wait idle for `wanted` ms may wait for
// input: not past its next timer, and not at all with events queued or quit asked (lock held).
uint32_t IIdleWait(EventContext* context, uint32_t wanted)
{
    if (s_quit || s_testMode || !IEventQueueIsEmpty(&context->queue))
        return 0;
    uint32_t wait = std::min(wanted, EVENT_IDLE_WAIT_MAX);
    if (EventTimer* timer = context->timers.Root())
    {
        const int32_t due = (int32_t)(timer->GetPriority() - context->contextTime);
        wait = std::min(wait, due > 0 ? (uint32_t)due : 0u);
    }
    return wait;
}

} // namespace

uint32_t IEventOsMs()
{
    return s_testClock.ms ? s_testClock.ms() : TimeGetOsMs();
}

uint64_t IEventCounterUs()
{
    if (s_testClock.us)
        return s_testClock.us();
    return (uint64_t)std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IEventSchedulerAddNew(EventContext* context)
{
    CritSectScope lock(&s_lock);
    if (s_quit)
        return false;
    IQueueAt(context, context->now);
    return true;
}

void IEventWake(EventContext* context, uint32_t due)
{
    CritSectScope lock(&s_lock);
    if (!context->IsLinked() || (int32_t)(due - context->GetPriority().due) > 0)
        return;
    IQueue().Remove(context);
    IQueueAt(context, due);
}

bool IEventQuitRequested()
{
    CritSectScope lock(&s_lock);
    return s_quit;
}

void IEventSchedulerContextCreated()
{
    CritSectScope lock(&s_lock);
    if (s_contextCount++)
        return;
    TimeUseContextClock();
    if (!s_testMode)
        ExeIdleProcAdd(EventSchedule);
}

void IEventSchedulerContextDestroying(EventContext* context)
{
    if (context->flags & EVENT_CONTEXT_LIVE)
    {
        EventRenderHook hook;
        {
            CritSectScope lock(&s_lock);
            hook = s_renderHook;
            s_renderHook = nullptr;
        }
        if (hook)
            hook();
    }
    CritSectScope lock(&s_lock);
    if ((context->flags & EVENT_CONTEXT_LIVE) && !s_quit)
    {
        s_quit = true;
        IMakeAllDue(IEventOsMs());
    }
    if (context->IsLinked())
        IQueue().Remove(context);
}

void IEventSchedulerContextGone()
{
    CritSectScope lock(&s_lock);
    ASSERT_TEXT(s_contextCount, "s_contextCount");
    if (--s_contextCount)
        return;
    if (!s_testMode)
        ExeIdleProcRemove(EventSchedule);
    TimeUseOsClock();
    IRequestExit();
}

void EventQuit()
{
    if (PropContextGet())
        if (EventContext* context = (EventContext*)PropGetSlot(PROP_SLOT_EVENT))
            if (context->flags & EVENT_CONTEXT_PLAYBACK)
                return;
    CritSectScope lock(&s_lock);
    s_quit = true;
    if (s_contextCount)
        IMakeAllDue(IEventOsMs());
    else
        IRequestExit();
}

void EventSetFrameRateCap(unsigned fps)
{
    CritSectScope lock(&s_lock);
    s_framePeriodUs = fps ? (uint64_t)(1000000 / fps) : 0;
}

void EventSetIdle(uint32_t ms)
{
    CritSectScope lock(&s_lock);
    s_idleSet = true;
    s_idleMs = ms;
}

void EventSetGrHook(EventRenderHook hook)
{
    CritSectScope lock(&s_lock);
    s_renderHook = hook;
}

uint32_t EventSchedule(uint32_t nowMs, unsigned worker)
{
    ASSERT_TEXT(worker, "threadId");
    const uint32_t stamp = INextStamp();
    uint32_t now = nowMs;
    uint32_t sleep = EXE_IDLE_NO_DEADLINE;
    bool haveNextDue = false;
    uint32_t nextDue = 0;
    bool interactive = false;
    uint32_t idleWait = 0;

    CritSectEnter(&s_lock);
    EventSchedQueue& queue = IQueue();
    for (;;)
    {
        EventContext* head = queue.Root();
        if (!head)
            break;
        const bool live = (head->flags & EVENT_CONTEXT_LIVE) != 0;
        if (live)
        {
            if (head->ownerWorker && head->ownerWorker != worker)
            {
                sleep = 1;
                break;
            }
            head->ownerWorker = worker;
            interactive = true;
            sleep = 0;
        }
        else
            now = IEventOsMs();

        const EventDue due = head->GetPriority();
        if ((int32_t)(due.stamp - stamp) >= 0 || (int32_t)(now - due.due) < 0)
        {
            if ((int32_t)(now - due.due) < 0)
                sleep = (interactive && !s_framePeriodUs) ? 0 : due.due - now;
            else
                sleep = 0;
            break;
        }

        if (interactive && s_framePeriodUs)
        {
            uint64_t counter = IEventCounterUs();
            const uint64_t spent = counter - head->lastFrameUs;
            if (spent < s_framePeriodUs)
            {
                if (s_framePeriodUs - spent > EVENT_SPIN_US)
                {
                    sleep = 1;
                    break;
                }
                while (counter - head->lastFrameUs < s_framePeriodUs)
                    counter = IEventCounterUs();
            }
            head->lastFrameUs = counter;
        }

        queue.Remove(head);
        if (live)
            s_idleSet = false;
        CritSectLeave(&s_lock);
        IEventCrashContextSet(head);
        const int alive = IEventContextRun(head, now);
        IEventCrashContextSet(nullptr);
        CritSectEnter(&s_lock);
        if (live && alive && s_idleSet)
            idleWait = IIdleWait(head, s_idleMs);

        if (alive)
            IQueueAt(head, INextDue(head, now));
        if (!interactive)
        {
            if (EventContext* next = queue.Root())
            {
                haveNextDue = true;
                nextDue = next->GetPriority().due;
            }
        }
        else if (s_framePeriodUs && alive)
            sleep = IFrameRemainingMs(head);
    }
    const bool waiting = queue.Count() != 0;
    CritSectLeave(&s_lock);
    PropContextSet(nullptr);

    // An idle interface waits for input (or a post), at most until its next timer.
    if (interactive && idleWait)
    {
        OsInputWait(idleWait);
        return 0;
    }
    if (interactive && sleep && sleep != EXE_IDLE_NO_DEADLINE)
    {
        ExeSleep(sleep == 1 ? 0 : 1);
        return 0;
    }
    if (haveNextDue)
        sleep = (int32_t)(now - nextDue) >= 0 ? 0 : std::min(sleep, nextDue - now);
    if (waiting)
        sleep = std::min(sleep, EVENT_SLEEP_MAX);
    ASSERT_TEXT(!interactive || !sleep, "!isInteractive || !sleep");
    return sleep;
}

void EventSetTestModeForTests(const EventTestClock* clock)
{
    CritSectScope lock(&s_lock);
    s_testMode = clock != nullptr;
    s_testClock = clock ? *clock : EventTestClock{};
}

unsigned EventGetExitRequestsForTests()
{
    CritSectScope lock(&s_lock);
    return s_exitRequests;
}

void EventResetForTests()
{
    {
        CritSectScope lock(&s_lock);
        ASSERT_TEXT(!s_contextCount, "!s_contextCount");
        s_quit = false;
        s_framePeriodUs = 0;
        s_renderHook = nullptr;
        s_exitRequests = 0;
    }
    IEventInputResetForTests();
}
