// World clocks as timer queues, and the notification table that delivers what happened to agents
// after each step.
#include "Base/Rtl/Err.h"
#include "Engine/Agent/AgentLocal.h"

// A linked timer takes itself out, so the heap does not keep a pointer to freed memory. Its queue
// must still exist at that moment.
CAgentTimer::~CAgentTimer()
{
    if (m_queue)
        m_queue->Remove(this);
}

bool AgentTimerQueue::Before(const CAgentTimer* a, const CAgentTimer* b)
{
    // The signed difference keeps the order right across a clock wrap, so 0xFFFFFFFB comes before
    // 5. It holds while the due times lie less than 2^31 ms apart. Equal times fall back on the
    // tie break, which makes the order repeatable.
    const int32_t d = (int32_t)(a->m_due - b->m_due);
    return d < 0 || (d == 0 && a->m_tieBreak < b->m_tieBreak);
}

// A timer's heap index has to follow each move, because Remove finds the timer by it.
void AgentTimerQueue::Place(uint32_t index, CAgentTimer* timer)
{
    heap[index] = timer;
    timer->m_heapIndex = index;
}

// Later parents move down into the gap and the timer is written once at the end. From index 4 the
// path goes through 1 to 0.
void AgentTimerQueue::SiftUp(uint32_t index)
{
    CAgentTimer* timer = heap[index];
    while (index)
    {
        const uint32_t parent = (index - 1) / 2;
        if (!Before(timer, heap[parent]))
            break;
        Place(index, heap[parent]);
        index = parent;
    }
    Place(index, timer);
}

void AgentTimerQueue::SiftDown(uint32_t index)
{
    CAgentTimer* timer = heap[index];
    const uint32_t count = (uint32_t)heap.size();
    for (;;)
    {
        uint32_t child = 2 * index + 1;
        if (child >= count)
            break;
        // The earlier of the two children must move up, or it would end up below its later
        // sibling. The children of index 1 are 3 and 4, and the second may not exist.
        if (child + 1 < count && Before(heap[child + 1], heap[child]))
            ++child;
        if (!Before(heap[child], timer))
            break;
        Place(index, heap[child]);
        index = child;
    }
    Place(index, timer);
}

void AgentTimerQueue::Push(CAgentTimer* timer)
{
    ASSERT_TEXT(!timer->IsLinked(), "!priority->IsLinked()");
    timer->m_queue = this;
    heap.push_back(timer);
    // SiftUp also sets the heap index, even if the timer stays at the end.
    SiftUp((uint32_t)heap.size() - 1);
}

void AgentTimerQueue::RemoveAt(uint32_t index)
{
    ASSERT_TEXT(index < heap.size(), "this->m_count");
    heap[index]->m_queue = nullptr;
    CAgentTimer* last = heap.back();
    heap.pop_back();
    // The removed timer was the last one, so there is no gap to fill.
    if (index == heap.size())
        return;
    Place(index, last);
    // The last timer comes from another branch of the heap, so it may be earlier than its new
    // parent as well as later than its new children.
    if (index && Before(last, heap[(index - 1) / 2]))
        SiftUp(index);
    else
        SiftDown(index);
}

void AgentTimerQueue::Remove(CAgentTimer* timer)
{
    // The heap index means something only in the queue the timer is linked to.
    ASSERT(timer->m_queue == this);
    RemoveAt(timer->m_heapIndex);
}

void AgentTimerQueue::Insert(CAgentTimer* timer)
{
    Push(timer);
    // A timer may be due now but not in the past. Once the repeat flag is set, now is refused too,
    // so the assertion fires in the call that keeps setting a timer for the same moment.
    ASSERT_TEXT((int32_t)(timer->GetTargetMs() - time) >= 0, "(int)(timer->GetTargetMs() - m_time) >= 0");
    ASSERT_TEXT(!errorRepsAtTime || (int32_t)(timer->GetTargetMs() - time) > 0,
                "!m_errorRepsAtTime || ((int)(timer->GetTargetMs() - m_time) > 0)");
}

void AgentTimerQueue::Set(CAgentTimer* timer, uint32_t due)
{
    // The timer may come from the other world's queue. It has to leave its heap before m_due
    // changes, because the heap's order rests on that value.
    if (timer->m_queue)
        timer->m_queue->Remove(timer);
    timer->m_due = due;
    Insert(timer);
}

// Due times move with the clock, so the remaining delays stay the same: at 1000 with a timer due
// at 1200, setting 5000 makes it due at 5200. The heap needs no sorting because all timers shift
// alike.
void AgentTimerQueue::SetTime(uint32_t newTime)
{
    const uint32_t shift = newTime - time;
    for (CAgentTimer* timer : heap)
        timer->m_due += shift;
    time = newTime;
}

// Runs the timers that fall within elapsed, each at its own time, and returns the milliseconds
// left until the next one, or -1 if the queue ran empty. With 50 ms and timers due in 20 and 40,
// both run and the clock then moves on by the last 10.
int AgentTimerAdvance(AgentContext* context, unsigned world, uint32_t elapsed)
{
    AgentTimerQueue& q = context->world[world].timerQueue;
    ASSERT_TEXT((int32_t)elapsed >= 0, "(int)elapsedMs >= 0");
    // A timer or notification function must not advance the same world again.
    ASSERT_TEXT(!q.advancing, "!m_advancing");
    q.advancing = true;
    uint32_t reps = 0;
    bool pending = false;
    for (;;)
    {
        AgentNotifyFlush(context);
        if (!q.heap.empty())
        {
            CAgentTimer* top = q.heap[0];
            ASSERT_TEXT(top->IsLinked(), "IsLinked()");
            const uint32_t delay = top->GetTargetMs() - q.time;
            if (!delay)
            {
                // Counts the timers run without the clock moving. From the 3072nd on, Insert
                // refuses further timers for this moment, well before the assertion below ends the
                // loop at the 4096th.
                q.errorRepsAtTime = reps >= 3071;
                ++reps;
                ASSERT_TEXT(reps < 0x1000, "repsAtTime < 0x1000");
                // The timer leaves the heap before its function runs, because the function may set
                // it again, and the top may then be another timer.
                q.RemoveAt(0);
                top->OnTimer();
                continue;
            }
            ASSERT_TEXT((int32_t)delay >= 0, "(int)delay >= 0");
            // Dispatch gets its turn only when no timer is due now and before the clock moves. If
            // it did something the loop starts over, since there may now be notices to deliver or
            // earlier timers.
            if (AgentUpdateDispatch(context))
                continue;
            if (elapsed < delay)
            {
                pending = true;
                break;
            }
            q.time += delay;
            reps = 0;
            elapsed -= delay;
            q.RemoveAt(0);
            top->OnTimer();
            continue;
        }
        if (AgentUpdateDispatch(context))
            continue;
        break;
    }
    // What is left is shorter than the wait for the next timer, or the queue is empty, so the
    // clock can move without passing one.
    if (elapsed)
    {
        q.time += elapsed;
        q.errorRepsAtTime = false;
    }
    q.advancing = false;
    if (!pending || q.heap.empty())
        return -1;
    const uint32_t delay = q.heap[0]->GetTargetMs() - q.time;
    ASSERT_TEXT(delay, "delay");
    return (int)delay;
}

void AgentTimerSet(CAgentTimer* timer, uint32_t due)
{
    AgentGetContext()->world[WORLD_SYNC].timerQueue.Set(timer, due);
}

void AgentTimerSetPredicted(CAgentTimer* timer, uint32_t due)
{
    AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Set(timer, due);
}

void AgentTimerCancel(CAgentTimer* timer)
{
    // Works for a timer in either world and does nothing for one that is not linked.
    if (timer->m_queue)
        timer->m_queue->Remove(timer);
}

// ---- Notifications ----------------------------------------------------------------------------

void AgentNotifyRegister(AgentContext* context, uint32_t agent, AgentNotifyFunc func, void* object)
{
    ASSERT_TEXT(agent, "agent");
    ASSERT_TEXT(func, "func");
    std::vector<AgentNotifyEntry>& entries = context->notifyQueue.entries;
    if (entries.size() <= agent)
        entries.resize(agent + 1);
    // Registering an agent again replaces its earlier function and object.
    entries[agent] = {func, object};
}

void AgentNotifyUnregister(AgentContext* context, uint32_t agent)
{
    ASSERT_TEXT(agent, "agent");
    std::vector<AgentNotifyEntry>& entries = context->notifyQueue.entries;
    // An id without an entry is accepted. Each twin's destructor calls this, so the second call
    // finds the entry already cleared.
    if (agent < entries.size())
        entries[agent] = {};
}

static AgentNotifyEntry IEntry(AgentContext* context, uint32_t agent)
{
    const std::vector<AgentNotifyEntry>& entries = context->notifyQueue.entries;
    // Returned by value, so the result outlives a resize of the table. An id past its end gives an
    // empty entry.
    return agent < entries.size() ? entries[agent] : AgentNotifyEntry{};
}

void AgentNotifyPost(AgentContext* context, uint32_t code, const CAgent* agent, const CAgent* other, uint32_t value)
{
    ASSERT_TEXT(agent, "target");
    // Nothing is posted about an agent being destroyed, which is why RemoveFromWorld posts its
    // notice before it sets the flag.
    if (agent->IsDestroying() || (other && other->IsDestroying()))
        return;
    const AgentNotifyEntry entry = IEntry(context, agent->Id());
    ASSERT_TEXT(entry.func, "entry.func");
    // The function and object are copied into the record now, so clearing the entry later does not
    // affect a notice already waiting. The agent must be registered, while the other one need not
    // be.
    AgentNotifyRecord record = {entry.func, {code, agent->Id(), agent->Def(), entry.object, 0, 0, nullptr, value}};
    if (other)
    {
        record.data.other = other->Id();
        record.data.otherDef = other->Def();
        record.data.otherObject = IEntry(context, other->Id()).object;
    }
    context->notifyQueue.queue[context->notifyQueue.current].push_back(record);
}

static void IDeleteTwin(AgentContext* context, unsigned world, uint32_t agent)
{
    CAgent* twin = AgentFind(context, world, agent);
    ASSERT_TEXT(twin, "agentPtr");
    delete twin;
}

// Posts go to the current queue while the other one is delivered. The first pass delivers what an
// earlier flush left behind, the second what has been posted since. Notices posted during the
// second pass wait for the next flush, so functions that answer each notice with another cannot
// keep this loop running.
void AgentNotifyFlush(AgentContext* context)
{
    AgentNotifyTable& table = context->notifyQueue;
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<AgentNotifyRecord>& queue = table.queue[table.current ^ 1];
        // The functions may post into the current queue, never into this one.
        for (size_t at = 0; at < queue.size(); ++at)
        {
            // The function gets a pointer to this copy, which is valid only during the call.
            const AgentNotifyRecord record = queue[at];
            record.func(&record.data);
            // The twins are deleted after the function has returned, so it can still look them up.
            // Both must exist and both must have been removed from their worlds.
            if (record.data.code == AGENT_NOTIFY_DESTROYED)
            {
                IDeleteTwin(context, WORLD_SYNC, record.data.agent);
                IDeleteTwin(context, WORLD_PREDICTED, record.data.agent);
            }
        }
        queue.clear();
        if (table.queue[table.current].empty())
            return;
        table.current ^= 1;
    }
}
