/*
 * Runs a char's delayed events, kept as triggers in m_triggerList. AddTrigger queues one and
 * raises the m_animFlags bits tied to its type, so other code can see that such an event is
 * pending without walking the list. The cancel methods and OnTrigger lower those bits again only
 * when no other trigger of the type still needs them. OnTrigger carries out the event by type,
 * mostly by handing over to another CAvChar method, while FireAllTriggers empties the queue early,
 * firing some types and dropping the rest.
 */
#include "Vy/AgentView/AvChar.h"

#include "Base/Rtl/Err.h"
#include "Vy/AgentView/AvCharLocal.h"
#include "Engine/Model/Model.h"
#include "Vy/AgentView/AvItem.h"

using CTrigger = IAgentView::CTrigger;

namespace
{

struct ITriggerType
{
    uint32_t animBits;
    // False suits events that mean nothing when forced early: the flush then removes the trigger
    // without running its effect.
    bool fireOnFlush;
};

// By trigger type: the m_animFlags bits a pending trigger holds, and whether a flush fires it
// (else it is only removed).
const ITriggerType s_triggerTypes[AV_CHAR_TRIGGER_TYPES] = {
    {0, false},     {0, true},      {0, true},  {0x40, true}, {0x100, true}, {0x200, true},
    {0, true},      {0, true},      {0, true},  {0, false},   {0x80, false}, {0, false},
    {0, false},     {0, true},      {0, true},  {0, true},    {0, true},     {0, false},
    {0, true},      {0, true},      {0, false}, {0, true},
};

// Types outside the table, or without bits, give 0, so setting or clearing the result changes
// nothing. Type 3 gives 0x40 and type 10 gives 0x80.
uint32_t IBits(uint32_t type)
{
    return type < AV_CHAR_TRIGGER_TYPES ? s_triggerTypes[type].animBits : 0;
}

} // namespace

// The first test is written as a negation so that NaN, which fails every comparison, becomes 0
// along with negative delays.
CTrigger* CAvChar::AddTrigger(float delay, uint32_t type, uintptr_t first, uintptr_t second)
{
    // Times come from the server's numbers (durations, activation times): one that is broken
    // must not upset the trigger queue's order.
    if (!(delay >= 0))
        delay = 0;
    else if (delay > AV_CHAR_DELAY_LIMIT)
        delay = AV_CHAR_DELAY_LIMIT;
    // Raised when the trigger is queued, not when it fires. Two triggers of one type share the
    // bits and nothing counts them, which is why each clearing place first looks for others.
    m_animFlags |= IBits(type);
    CTrigger* trigger = AvTriggerCreateForAgent(type, delay, first, (void*)second, m_agentId);
    m_triggerList.Link(trigger, LIST_LINK_BEFORE);
    return trigger;
}

// May return a trigger that has already fired; use FindPendingTrigger where only a waiting one
// will do.
CTrigger* CAvChar::FindTrigger(uint32_t type) const
{
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->type == type)
            return t;
    return nullptr;
}

CTrigger* CAvChar::FindPendingTrigger(uint32_t type) const
{
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->type == type && !t->fired)
            return t;
    return nullptr;
}

// Removes each waiting trigger of the type that has no actions attached. Those with actions stay,
// and so do the type's bits.
void CAvChar::CancelTriggers(uint32_t type)
{
    bool kept = false;
    for (CTrigger* t = m_triggerList.Head(); t;)
    {
        // Taken before the removal, after which t can no longer be followed.
        CTrigger* next = m_triggerList.Next(t);
        if (t->type == type)
        {
            if (!t->fired && t->Actions().IsEmpty())
                AvTriggerRemove(t);
            else if (!t->Actions().IsEmpty())
                kept = true;
        }
        t = next;
    }
    if (!kept)
        m_animFlags &= ~IBits(type);
}

// Unlike CancelTriggers, takes away at most one trigger, the first waiting one without actions.
// With two such triggers queued, the first goes, the second sets kept, and the bits stay up.
void CAvChar::CancelTrigger(uint32_t type)
{
    bool removed = false, kept = false;
    for (CTrigger* t = m_triggerList.Head(); t;)
    {
        CTrigger* next = m_triggerList.Next(t);
        if (t->type == type)
        {
            if (!removed && !t->fired && t->Actions().IsEmpty())
            {
                AvTriggerRemove(t);
                removed = true;
            }
            else if (!t->fired || !t->Actions().IsEmpty())
            {
                kept = true;
            }
        }
        t = next;
    }
    if (!kept)
        m_animFlags &= ~IBits(type);
}

void CAvChar::FireAllTriggers()
{
    CTrigger* last = m_triggerList.Tail();
    unsigned count = 0;
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        ++count;
    // Up to the one that was last; a firing that removed it ends the pass after as many triggers
    // as there were, so triggers added meanwhile wait.
    for (unsigned i = 0; i < count; ++i)
    {
        // The head is read afresh each round because firing can change the list.
        CTrigger* t = m_triggerList.Head();
        if (!t || t->fired) // empty, or being fired further up the stack
            return;
        // Compared before firing or removing, since t may be gone afterwards.
        const bool end = t == last;
        if (t->type < AV_CHAR_TRIGGER_TYPES && s_triggerTypes[t->type].fireOnFlush)
            AvTriggerFire(t);
        else
            AvTriggerRemove(t);
        if (end)
            return;
    }
}

// Carries out a trigger's event. The bits are settled before the switch, so a handler that queues
// the same type again through AddTrigger keeps the bits it raises.
void CAvChar::OnTrigger(CTrigger* t)
{
    bool another = false;
    // t itself is left out, and fired ones do not count: only another waiting trigger of the type
    // keeps the bits up.
    for (CTrigger* o = m_triggerList.Head(); o; o = m_triggerList.Next(o))
        if (o != t && o->type == t->type && !o->fired)
            another = true;
    if (!another)
        m_animFlags &= ~IBits(t->type);

    switch (t->type)
    {
    case AV_CHAR_TRIGGER_ALERT_END:
        LeaveAlert(true);
        break;
    case AV_CHAR_TRIGGER_LAUNCH:
        AttachLinkObject(AV_CHAR_LINK_HIT_ITEM, 0, AV_CHAR_HIT_ITEM_FILE, 1.0f, AV_CHAR_LINK_ATTACH_REUSE);
        break;
    case AV_CHAR_TRIGGER_STEP:
        OnFootstep((unsigned)t->data);
        break;
    case AV_CHAR_TRIGGER_PICK_UP:
        AvItemPickUpDone(m_agentId);
        break;
    case AV_CHAR_TRIGGER_LINK_FADE:
        OnLinkFaded((uint32_t)t->data, (uint32_t)(uintptr_t)t->Owner());
        break;
    case AV_CHAR_TRIGGER_SEQ_END:
        OnSequenceEnd((unsigned)t->data);
        break;
    // Both late kinds share one handler, which gets the whole trigger and so can tell them apart
    // by type.
    case AV_CHAR_TRIGGER_LATE_ATTACK:
    case AV_CHAR_TRIGGER_LATE_CAST:
        OnDeferredAnimation(t);
        break;
    case AV_CHAR_TRIGGER_HIT:
        OnHit(t);
        break;
    case AV_CHAR_TRIGGER_END:
        OnEnd(t);
        break;
    case AV_CHAR_TRIGGER_HIT_REACTION:
        OnHitReaction(t);
        break;
    case AV_CHAR_TRIGGER_IDLE:
        OnIdleTimer();
        break;
    case AV_CHAR_TRIGGER_HIT_FLASH:
        // The flag is cleared even without a model; only the texture layer needs one.
        m_charFlags &= ~AV_CHAR_FLAG_HIT_FLASH;
        if (m_model)
            ModelRemoveTexId(m_model, AV_CHAR_HIT_FLASH_TEX_LAYER);
        break;
    case AV_CHAR_TRIGGER_SWING:
        PlaySwingSound();
        break;
    case AV_CHAR_TRIGGER_ARRIVAL:
        // Takes the head until none is left, so it relies on FreeAction unlinking the action. The
        // effects come first because they still read it.
        while (IAgentView::ActionChar* action = t->Actions().Head())
        {
            PlayActionEffects(action);
            FreeAction(action);
        }
        break;
    case AV_CHAR_TRIGGER_RISE:
        // The char rises only if it is still knocked down and nothing of higher priority than
        // animation 58 is playing; otherwise the trigger passes without effect.
        if ((m_animFlags & AV_CHAR_ANIM_KNOCKED_DOWN) && Priority() <= AvCharGetAnimRow(58).priority)
        {
            uint32_t id;
            int32_t index;
            // When the lookup finds no animation 58 for this set, model and stance, the char goes
            // to its idle animation, so it does not stay in the knocked-down pose.
            if (AvCharAnimLookup(AnimSet(), m_model, m_stance, 58, &id, &index))
                SetAnimation(58, id, index, AvCharWordFloat((uint32_t)t->data));
            else
                PlayAnimation(GetIdleAnimation());
        }
        break;
    default:
        break;
    }
}
