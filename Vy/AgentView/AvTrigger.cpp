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
    // The trigger blocks: BLOCK_RECORDS hot parts, one cache line each, then their cold parts.
    TArray<void*> blocks;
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

static_assert(sizeof(CTrigger) < CTrigger::STRIDE, "a trigger's hot part fits a cache line");
static_assert(sizeof(CTrigger::ColdPart) <= CTrigger::STRIDE, "cold parts lie at the hot parts' stride");

CTrigger::ColdPart& CTrigger::Cold()
{
    if (!m_coldLive)
    {
        new (ColdAt()) ColdPart;
        m_coldLive = true;
    }
    return *ColdAt();
}

// The cold part's lists unlink their records and the owner's link leaves its list.
void CTrigger::ReleaseCold()
{
    if (!m_coldLive)
        return;
    ColdAt()->~ColdPart();
    m_coldLive = false;
}

CTrigger::~CTrigger()
{
    ReleaseCold();
}

void CTrigger::Unlink()
{
    if (IsLinked())
        s_triggers->queue.Remove(this);
    if (m_coldLive)
        ColdAt()->link.Unlink();
}

// A new block's records go to the spare array, the block's first record on top.
static void IAddBlock(ITriggerQueue* triggers)
{
    constexpr size_t bytes = 2 * CTrigger::COLD_OFFSET;
    void* block = ::operator new(bytes, std::align_val_t(CTrigger::STRIDE));
    triggers->blocks.Add(block);
    for (size_t i = CTrigger::BLOCK_RECORDS; i-- > 0;)
        triggers->spare.Add((uint8_t*)block + i * CTrigger::STRIDE);
}

static CTrigger* ICreate(uint32_t type, float delay, uintptr_t data, void* owner, uint32_t agentId,
                         IAgentView::TriggerCallback callback)
{
    ITriggerQueue* triggers = ITriggers();
    if (!triggers->spare.Count())
        IAddBlock(triggers);
    // The record a few creations ahead is fetched now, so that its writes do not wait.
    const unsigned spare = triggers->spare.Count();
    if (spare > SPARE_PREFETCH)
        __builtin_prefetch(triggers->spare[spare - 1 - SPARE_PREFETCH], 1);
    CTrigger* trigger = new (triggers->spare.Pop()) CTrigger;
    trigger->SetPriority((float)(s_time + delay));
    trigger->agentId = agentId;
    trigger->type = type;
    trigger->callback = callback;
    trigger->data = data;
    trigger->SetOwner(owner);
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
        for (void* block : s_triggers->blocks)
            ::operator delete(block, std::align_val_t(CTrigger::STRIDE));
        delete s_triggers;
        s_triggers = nullptr;
    }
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
