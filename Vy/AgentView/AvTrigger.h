// The agent view's clock, its queue of timed triggers and the pools of its action and effect
// records.
//
// The clock (AvTriggerGetTime, seconds) starts at 0 when the agent view starts
// (AvTriggerResetClock) and moves only with AvTriggerUpdate, once per frame. A trigger fires once,
// at its fire time on that clock: into the OnTrigger operation of the view of its agent (when that
// view still exists; otherwise into nothing), or into its callback when it names no agent. It is
// freed after firing. Triggers that fall due during an update, also those created by a firing
// with a due time, fire in that update, earliest first; equal times fire in the heap's order.
//
// Records come from typed pools; creation, firing and removal are O(log n). A firing trigger may
// be removed by its own callback (it is then freed once, after the callback). Pushing a queued
// trigger again is an assertion ("!priority->IsLinked()").
//
// Threads: the agent view's frame thread only; no locks.
#pragma once

#include "Base/Rtl/List.h"
#include "Base/Rtl/PriQ.h"
#include "Base/Rtl/Types.h"

struct IAgentView
{
    struct ActionChar;
    struct CTrigger;
    struct CCharData; // a character's shown state (AvCharData.h)
    using TriggerCallback = void (*)(CTrigger* trigger);

    // Trigger types of the ghosts.
    enum : uint32_t
    {
        TRIGGER_TYPE_GHOST_DESTROY_FINAL = 11,
        TRIGGER_TYPE_GHOST_DESTROY_START = 12,
        TRIGGER_TYPE_SEQUENCE_CHANGE = 17,
    };

    // An effect record of the character view: link0 in its char's effect queue, link1 in the
    // effect list of the action it is tied to.
    struct EffectChar
    {
        TLink link0;
        TLink link1;
        uint32_t code = 0;
        uint32_t agentId = 0;
        ActionChar* action = nullptr;
        uint32_t payload[6] = {};
    };

    // An action record of the character view: its own fields belong to the character view; here
    // only the links every owner uses.
    struct ActionChar
    {
        TLink link0;
        TLink link1; // in the list of the record it is listed under
        TLink link2; // in a trigger's action list
        TList<ActionChar> actions{LinkOffsetOf(&ActionChar::link1)};
        uint32_t code = 0;  // what the action does (the owner's code)
        uint32_t value = 0; // its argument (a sequence id for a ghost's sequence change)
        uint32_t agentId = 0;
        double time = 0;        // the clock when it was queued
        uint32_t payload[6] = {}; // the code's words
        uintptr_t callback = 0;   // a callback action's callback
        TList<EffectChar> effects{LinkOffsetOf(&EffectChar::link1)}; // tied to the action
    };


    struct CTrigger : CPriQElem<float>
    {
        ~CTrigger() override;

        // Out of the queue (when queued) and out of the owner's list (when linked).
        void Unlink();

        float FireTime() const { return GetPriority(); }

        TLink link; // in the owner's trigger list
        uint32_t agentId = 0;
        bool fired = false;
        uint32_t type = 0;
        TriggerCallback callback = nullptr;
        uintptr_t data = 0; // the owner's value (a pointer for ghosts)
        void* owner = nullptr;
        TList<ActionChar> actions{LinkOffsetOf(&ActionChar::link2)};
    };
};

IAgentView::CTrigger* AvTriggerCreateForAgent(uint32_t type, float delay, uintptr_t data, void* owner,
                                              uint32_t agentId);
IAgentView::CTrigger* AvTriggerCreate(uint32_t type, float delay, uintptr_t data, void* owner,
                                      IAgentView::TriggerCallback callback);
// Fires the trigger now and frees it.
void AvTriggerFire(IAgentView::CTrigger* trigger);
// Takes the trigger out; frees it unless it is firing (the firing frees it afterwards).
void AvTriggerRemove(IAgentView::CTrigger* trigger);
void AvTriggerUpdate(float seconds);
double AvTriggerGetTime();
unsigned AvTriggerGetQueuedCount();
void AvTriggerResetClock();
// Frees every queued trigger and the pool.
void AvTriggerShutdown();

IAgentView::ActionChar* AvActionAlloc();
// Unlinks the records listed under it (they are not freed) and its own links.
void AvActionFree(IAgentView::ActionChar* action);
IAgentView::EffectChar* AvEffectAlloc();
void AvEffectFree(IAgentView::EffectChar* effect);
void AvEffectPoolsDestroy();
