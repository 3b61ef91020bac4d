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
// Trigger records come from blocks of their own, action and effect records from typed pools;
// creation, firing and removal are O(log n). A firing trigger may be removed by its own callback
// (it is then freed once, after the callback). Pushing a queued trigger again is an assertion
// ("!priority->IsLinked()").
//
// Threads: the agent view's frame thread only; no locks.
#pragma once

#include "Base/Rtl/List.h"
#include "Base/Rtl/PriQ.h"
#include "Base/Rtl/Types.h"

#include <cstddef>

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


    // A trigger record. Its hot part (this object, under a cache line) is what the queue and a
    // firing read: the fire time, the callback, the value, the agent and the type. The cold part,
    // the owner's list link, the action list and the owner's word, lies at a fixed distance
    // from it (AvTrigger.cpp lays records out in blocks of hot parts followed by their cold
    // parts) and comes to life on first use through Link(), Actions() or SetOwner(), so that
    // triggers which never use it never touch its memory.
    struct CTrigger : CPriQElem<float>
    {
        ~CTrigger() override;

        // Out of the queue (when queued) and out of the owner's list (when linked).
        void Unlink();

        float FireTime() const { return GetPriority(); }

        // The link in the owner's trigger list (TriggerList).
        TLink& Link() { return Cold().link; }
        TList<ActionChar>& Actions() { return Cold().actions; }
        void* Owner() const { return m_coldLive ? ColdAt()->owner : nullptr; }
        void SetOwner(void* owner)
        {
            if (owner || m_coldLive)
                Cold().owner = owner;
        }

        TriggerCallback callback = nullptr;
        uintptr_t data = 0; // the owner's value (a pointer for ghosts)
        uint32_t agentId = 0;
        uint32_t type = 0;
        bool fired = false;

        struct ColdPart
        {
            TLink link;
            TList<ActionChar> actions{LinkOffsetOf(&ActionChar::link2)};
            void* owner = nullptr;
        };
        // Records per block, and the distance from a hot part to its cold part.
        static constexpr size_t BLOCK_RECORDS = 256;
        static constexpr size_t STRIDE = 64;
        static constexpr size_t COLD_OFFSET = BLOCK_RECORDS * STRIDE;

    private:
        ColdPart* ColdAt() const { return (ColdPart*)((uintptr_t)this + COLD_OFFSET); }
        ColdPart& Cold();
        void ReleaseCold();
        bool m_coldLive = false;
    };

    // An owner's list of its triggers, linked through their cold parts (linking brings a
    // trigger's cold part to life first).
    struct TriggerList : TList<CTrigger>
    {
        TriggerList() : TList<CTrigger>(CTrigger::COLD_OFFSET + offsetof(CTrigger::ColdPart, link)) {}
        void Link(CTrigger* trigger, unsigned linkType, CTrigger* existing = nullptr)
        {
            trigger->Link(); // brings the cold part to life
            TList<CTrigger>::Link(trigger, linkType, existing);
        }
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
