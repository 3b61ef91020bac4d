#include "Vy/AgentView/AvTrigger.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Pool.h"
#include "Vy/AgentView/AvAgent.h"
#include "Vy/AgentView/AvManager.h"

#include <new>

using CTrigger = IAgentView::CTrigger;
using ActionChar = IAgentView::ActionChar;
using EffectChar = IAgentView::EffectChar;

static double s_time;
static CPool s_triggerPool;
static CPool s_actionPool;
static CPool s_effectPool;

struct ITriggerQueue
{
    TPriQ<CTrigger, float, PriQOrderLess> queue;
    // Freed records wait here for reuse before the pool's own free list: triggers fire in time
    // order, not in the order they were made, so freed blocks lie scattered through the pool, and
    // taking them from an array lets their fetches overlap, where a linked free list waits on
    // each block for the address of the next.
    TArray<void*> spare;
};
static ITriggerQueue* s_triggers;
// How many creations ahead a spare record is fetched.
constexpr unsigned SPARE_PREFETCH = 8;
// Heap slots below this whose records are fetched while the root fires (the top three levels).
constexpr unsigned FIRE_PREFETCH = 7;

static ITriggerQueue* ITriggers()
{
    if (!s_triggers)
        s_triggers = new ITriggerQueue;
    return s_triggers;
}

CTrigger::~CTrigger()
{
    actions.UnlinkAll();
    link.Unlink();
}

void CTrigger::Unlink()
{
    if (IsLinked())
        s_triggers->queue.Remove(this);
    link.Unlink();
}

static CTrigger* ICreate(uint32_t type, float delay, uintptr_t data, void* owner, uint32_t agentId,
                         IAgentView::TriggerCallback callback)
{
    ITriggerQueue* triggers = ITriggers();
    void* block;
    if (const unsigned spare = triggers->spare.Count())
    {
        // The record a few creations ahead is fetched now, so that its writes do not wait.
        if (spare > SPARE_PREFETCH)
            __builtin_prefetch(triggers->spare[spare - 1 - SPARE_PREFETCH], 1);
        block = triggers->spare.Pop();
    }
    else
        block = PoolAlloc(&s_triggerPool, sizeof(CTrigger), "IAgentView::CTrigger");
    CTrigger* trigger = new (block) CTrigger;
    trigger->SetPriority((float)(s_time + delay));
    trigger->agentId = agentId;
    trigger->type = type;
    trigger->callback = callback;
    trigger->data = data;
    trigger->owner = owner;
    triggers->queue.Add(trigger);
    return trigger;
}

static void IRelease(CTrigger* trigger)
{
    trigger->~CTrigger();
    s_triggers->spare.Add(trigger);
}

static void IFree(CTrigger* trigger)
{
    trigger->Unlink();
    IRelease(trigger);
}

CTrigger* AvTriggerCreateForAgent(uint32_t type, float delay, uintptr_t data, void* owner, uint32_t agentId)
{
    return ICreate(type, delay, data, owner, agentId, nullptr);
}

CTrigger* AvTriggerCreate(uint32_t type, float delay, uintptr_t data, void* owner,
                          IAgentView::TriggerCallback callback)
{
    return ICreate(type, delay, data, owner, 0, callback);
}

void AvTriggerFire(CTrigger* trigger)
{
    trigger->fired = true;
    if (trigger->agentId)
    {
        if (CAvAgent* view = ManagerFindAgent(trigger->agentId))
            view->OnTrigger(trigger);
    }
    else if (trigger->callback)
    {
        trigger->callback(trigger);
    }
    IFree(trigger);
}

void AvTriggerRemove(CTrigger* trigger)
{
    trigger->Unlink();
    if (!trigger->fired)
        IRelease(trigger);
}

void AvTriggerUpdate(float seconds)
{
    s_time += seconds;
    TPriQ<CTrigger, float, PriQOrderLess>& queue = ITriggers()->queue;
    // A firing trigger stays on top until its firing ends; one its callback removed is no longer
    // the root, so the next root is taken each time.
    while (CTrigger* top = queue.Root())
    {
        if ((double)top->FireTime() > s_time)
            break;
        // The records of the next triggers lie anywhere in the pool: those of the heap's top
        // levels are fetched now, overlapping this firing and the next ones.
        const unsigned ahead = queue.Count() < FIRE_PREFETCH ? queue.Count() : FIRE_PREFETCH;
        for (unsigned i = 1; i < ahead; ++i)
            __builtin_prefetch(queue.At(i));
        AvTriggerFire(top);
    }
}

double AvTriggerGetTime()
{
    return s_time;
}

unsigned AvTriggerGetQueuedCount()
{
    return s_triggers ? s_triggers->queue.Count() : 0;
}

void AvTriggerResetClock()
{
    s_time = 0;
}

void AvTriggerShutdown()
{
    if (s_triggers)
    {
        while (CTrigger* top = s_triggers->queue.Root())
            IFree(top);
        delete s_triggers;
        s_triggers = nullptr;
    }
    PoolDestroy(&s_triggerPool);
}

ActionChar* AvActionAlloc()
{
    return new (PoolAlloc(&s_actionPool, sizeof(ActionChar), "IAgentView::ActionChar")) ActionChar;
}

void AvActionFree(ActionChar* action)
{
    action->~ActionChar(); // the list unlinks its records, the links themselves
    PoolFree(&s_actionPool, action);
}

EffectChar* AvEffectAlloc()
{
    return new (PoolAlloc(&s_effectPool, sizeof(EffectChar), "IAgentView::EffectChar")) EffectChar;
}

void AvEffectFree(EffectChar* effect)
{
    effect->~EffectChar();
    PoolFree(&s_effectPool, effect);
}

void AvEffectPoolsDestroy()
{
    PoolDestroy(&s_actionPool);
    PoolDestroy(&s_effectPool);
}
