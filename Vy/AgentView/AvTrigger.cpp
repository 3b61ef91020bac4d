#include "Vy/AgentView/AvTrigger.h"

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
static TPriQ<CTrigger, float, PriQOrderLess>* s_queue;

static TPriQ<CTrigger, float, PriQOrderLess>* IQueue()
{
    if (!s_queue)
        s_queue = new TPriQ<CTrigger, float, PriQOrderLess>;
    return s_queue;
}

CTrigger::~CTrigger()
{
    actions.UnlinkAll();
    link.Unlink();
}

void CTrigger::Unlink()
{
    if (IsLinked())
        s_queue->Remove(this);
    link.Unlink();
}

static CTrigger* ICreate(uint32_t type, float delay, uintptr_t data, void* owner, uint32_t agentId,
                         IAgentView::TriggerCallback callback)
{
    CTrigger* trigger = new (PoolAlloc(&s_triggerPool, sizeof(CTrigger), "IAgentView::CTrigger")) CTrigger;
    trigger->SetPriority((float)(s_time + delay));
    trigger->agentId = agentId;
    trigger->type = type;
    trigger->callback = callback;
    trigger->data = data;
    trigger->owner = owner;
    IQueue()->Add(trigger);
    return trigger;
}

static void IFree(CTrigger* trigger)
{
    trigger->Unlink();
    trigger->~CTrigger();
    PoolFree(&s_triggerPool, trigger);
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
    {
        trigger->~CTrigger();
        PoolFree(&s_triggerPool, trigger);
    }
}

void AvTriggerUpdate(float seconds)
{
    s_time += seconds;
    TPriQ<CTrigger, float, PriQOrderLess>* queue = IQueue();
    // A firing trigger stays on top until its firing ends; one its callback removed is no longer
    // the root, so the next root is taken each time.
    while (CTrigger* top = queue->Root())
    {
        if ((double)top->FireTime() > s_time)
            break;
        AvTriggerFire(top);
    }
}

double AvTriggerGetTime()
{
    return s_time;
}

unsigned AvTriggerGetQueuedCount()
{
    return s_queue ? s_queue->Count() : 0;
}

void AvTriggerResetClock()
{
    s_time = 0;
}

void AvTriggerShutdown()
{
    if (s_queue)
    {
        while (CTrigger* top = s_queue->Root())
            IFree(top);
        delete s_queue;
        s_queue = nullptr;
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
