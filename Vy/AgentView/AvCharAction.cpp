/*
 * Queues timestamped actions for characters and plays them in order, in step with animation
 * triggers. The Queue methods go through QueueAction, which links an action both to the
 * character's own queue and to one global list shared by all characters. ProcessActions judges by
 * the age of the queue head whether to wait, dispatch or catch up; DispatchActions then plays the
 * head or hangs it on a trigger and sidelines it. An action holds its place in the global list
 * until it is freed or sidelined with leaveGlobal, and that place is what holds back callbacks
 * from AvCharQueueDeferred.
 */
#include "Vy/AgentView/AvChar.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Map/MapData.h"
#include "Engine/Model/MdlCluster.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/AgentView/AvCharLocal.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/AgentView/AvProj.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/AgentView/AvSeq.h"
#include "Vy/AgentView/AvUtil.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Const/ConstSkill.h"

#include <cmath>

using ActionChar = IAgentView::ActionChar;
using CTrigger = IAgentView::CTrigger;

namespace
{

enum : uint8_t
{
    kWaitHit = 0x1,    // sidelined on the hit (trigger 6)
    kWaitEnd = 0x2,    // sidelined on the end (trigger 7)
    kWaitReact = 0x4,  // with kWaitHit: on the hit reaction (trigger 8) first
};

// Tells DispatchActions whether an action must wait for a trigger. Zero means it is handled by the
// switch there; a melee or skill hit yields 0x1 | 0x4 = 0x5, so it counts as a hit wait and
// WaitOnHit picks the reaction trigger.
uint8_t IWaitFlags(uint32_t code)
{
    switch (code)
    {
    case ACTION_CHAR_MELEE_HIT:
    case ACTION_CHAR_SKILL_HIT:
        return kWaitHit | kWaitReact;
    case ACTION_CHAR_PROJECTILE:
    case ACTION_CHAR_SKILL_EFFECT:
        return kWaitHit;
    case ACTION_CHAR_ATTACK_END:
    case ACTION_CHAR_SKILL_END:
        return kWaitEnd;
    default:
        return 0;
    }
}

// Remembers the newest hit, end, projectile, effect or callback as a code and agent pair. Most
// other Queue methods zero the agent to end the pairing, while the stop, interrupt and skill time
// ones leave it as it was.
void IMark(uint32_t code, uint32_t agent)
{
    AvCharS().lastActionCode = code;
    AvCharS().lastActionAgent = agent;
}

// Runs deferred callbacks from the head of the global list and stops at the first ordinary action,
// so a callback never overtakes an action queued before it. Call it whenever an action leaves the
// global list, or the callbacks behind it stay stuck.
void IRunDeferred()
{
    AvCharStatics& s = AvCharS();
    while (ActionChar* head = s.actionGlobalList.Head())
    {
        if (head->code != ACTION_CHAR_DEFERRED)
            return;
        s.actionGlobalList.Unlink(head);
        // Both values are copied out because the action is freed before the call. The callback
        // thus meets a list without its own entry and may queue more; the loop reads the head
        // afresh each time.
        const auto callback = (AvCharCallback)head->callback;
        const uint32_t argument = head->value;
        AvActionFree(head);
        callback(argument);
    }
}

} // namespace

// Nothing plays here: the caller fills the payload of the returned action, and a later dispatch
// reads it. The time stamp is what ProcessActions and AvCharSequenceCongested measure delay by.
ActionChar* CAvChar::QueueAction(uint32_t code)
{
    ActionChar* action = AvActionAlloc();
    action->code = code;
    action->agentId = m_agentId;
    action->time = AvTriggerGetTime();
    m_actionQueue.Link(action, LIST_LINK_BEFORE);
    AvCharS().actionGlobalList.Link(action, LIST_LINK_BEFORE);
    return action;
}

void CAvChar::QueueMeleeHit()
{
    QueueAction(ACTION_CHAR_MELEE_HIT);
    IMark(ACTION_CHAR_MELEE_HIT, m_agentId);
}

void CAvChar::QueueAttackEnd()
{
    QueueAction(ACTION_CHAR_ATTACK_END);
    IMark(ACTION_CHAR_ATTACK_END, m_agentId);
}

void CAvChar::QueueAttackStop()
{
    QueueAction(ACTION_CHAR_ATTACK_STOP);
}

void CAvChar::QueueAttack(uint32_t target, uint32_t offHand)
{
    ActionChar* action = QueueAction(ACTION_CHAR_ATTACK);
    action->payload[0] = target;
    action->payload[1] = 0;
    action->payload[2] = offHand;
    // Takes the mark left by AvCharMarkNextAction and clears it, so it applies to one action. The
    // mark is shared by all characters: the next attack or skill to be queued gets it.
    action->payload[3] = AvCharS().actionMarkNext;
    AvCharS().actionMarkNext = 0;
    AvCharS().lastActionAgent = 0;
}

void CAvChar::QueueEmote(uint32_t sequence, uint32_t flags, uint32_t variant)
{
    ActionChar* action = QueueAction(ACTION_CHAR_EMOTE);
    action->payload[0] = sequence;
    action->payload[1] = flags;
    action->payload[2] = variant;
    AvCharS().lastActionAgent = 0;
}

void CAvChar::QueueClassEmote(uint32_t word, uint32_t effect)
{
    ActionChar* action = QueueAction(ACTION_CHAR_CLASS_EMOTE);
    action->payload[0] = word;
    action->payload[1] = effect;
    AvCharS().lastActionAgent = 0;
}

void CAvChar::QueueEmoteRanked(uint32_t sequence, uint32_t rank)
{
    ActionChar* action = QueueAction(ACTION_CHAR_EMOTE_RANKED);
    action->payload[0] = sequence;
    action->payload[1] = rank;
    AvCharS().lastActionAgent = 0;
}

void CAvChar::QueueEmoteCounted(uint32_t sequence, uint32_t count)
{
    ActionChar* action = QueueAction(ACTION_CHAR_EMOTE_COUNTED);
    action->payload[0] = sequence;
    action->payload[1] = count;
    AvCharS().lastActionAgent = 0;
}

void CAvChar::QueueEquip(uint32_t slot, uint32_t item)
{
    ActionChar* action = QueueAction(ACTION_CHAR_EQUIP);
    action->payload[0] = slot;
    action->payload[1] = item;
    AvCharS().lastActionAgent = 0;
}

void CAvChar::QueueUnequip(uint32_t slot)
{
    QueueAction(ACTION_CHAR_UNEQUIP)->payload[0] = slot;
    AvCharS().lastActionAgent = 0;
}

// Payload words are integers, so the flight time and aim are stored as float bits through
// AvCharFloatWord. An aim that is not finite is only logged and is stored as it came.
void CAvChar::QueueProjectile(uint32_t key, float flightTime, uint32_t effect, const MapPoint& aim)
{
    // The flight time is the server's. A broken one flies nothing, but the action keeps its place,
    // so that what is tied to it still shows at the hit.
    if (!(flightTime > 0 && flightTime <= AV_PROJ_MAX_FLIGHT))
    {
        AvLog(2, u"Shot of agent %u with a flight time of %g s flies nothing", m_agentId, (double)flightTime);
        flightTime = 0;
    }
    if (!std::isfinite(aim.x) || !std::isfinite(aim.y))
        AvLog(2, u"Shot of agent %u aimed at no point: it lands unseen", m_agentId);
    ActionChar* action = QueueAction(ACTION_CHAR_PROJECTILE);
    action->payload[0] = key;
    action->payload[1] = AvCharFloatWord(flightTime);
    action->payload[2] = effect;
    action->payload[3] = AvCharFloatWord(aim.x);
    action->payload[4] = AvCharFloatWord(aim.y);
    action->payload[5] = aim.plane;
    IMark(ACTION_CHAR_PROJECTILE, m_agentId);
    // A zero flight time, given or set above, launches nothing, so no model needs loading.
    if (!flightTime)
        return;
    // A projectile flies only a model that is loaded by its launch: the read starts now.
    if (const uint32_t file = GetShotFile(effect))
    {
        char16_t name[8];
        FileMakeArchivePath(file, name);
        ModelPreload(name);
    }
    else if (effect >= EFFECTS)
    {
        // Reached only when the effect has no file. An effect below EFFECTS without one is valid
        // and passes silently.
        AvLog(2, u"Shot of agent %u: unknown effect %u", m_agentId, effect);
    }
}

void CAvChar::QueueCallback(uintptr_t key, uint32_t argument)
{
    ActionChar* action = QueueAction(ACTION_CHAR_CALLBACK);
    // The key is matched against the data of arrival triggers in DispatchActions. For world
    // callbacks it is the function pointer itself.
    action->callback = key;
    action->value = argument;
    IMark(ACTION_CHAR_CALLBACK, m_agentId);
}

void CAvChar::QueuePickUp(uint32_t word)
{
    QueueAction(ACTION_CHAR_PICK_UP)->payload[0] = word;
    AvCharS().lastActionAgent = 0;
}

void CAvChar::QueueRefreshParts()
{
    QueueAction(ACTION_CHAR_REFRESH_PARTS);
    AvCharS().lastActionAgent = 0;
}

void CAvChar::QueueSkillHit()
{
    QueueAction(ACTION_CHAR_SKILL_HIT);
    IMark(ACTION_CHAR_SKILL_HIT, m_agentId);
}

void CAvChar::QueueSkillEnd()
{
    QueueAction(ACTION_CHAR_SKILL_END);
    IMark(ACTION_CHAR_SKILL_END, m_agentId);
}

void CAvChar::QueueSkillStop()
{
    QueueAction(ACTION_CHAR_SKILL_STOP);
}

void CAvChar::QueueSkill(uint32_t target, uint32_t skill)
{
    ActionChar* action = QueueAction(ACTION_CHAR_SKILL);
    action->payload[0] = target;
    action->payload[1] = 0;
    action->payload[2] = skill;
    action->payload[3] = AvCharS().actionMarkNext;
    AvCharS().actionMarkNext = 0;
    AvCharS().lastActionAgent = 0;
}

void CAvChar::QueueSkillEffect()
{
    QueueAction(ACTION_CHAR_SKILL_EFFECT);
    IMark(ACTION_CHAR_SKILL_EFFECT, m_agentId);
}

void CAvChar::QueueSkillInterrupt()
{
    QueueAction(ACTION_CHAR_SKILL_INTERRUPT);
}

void CAvChar::QueueSkillTime(float seconds)
{
    // Stored as float bits; DispatchActions turns them back with AvCharWordFloat.
    QueueAction(ACTION_CHAR_SKILL_TIME)->payload[0] = AvCharFloatWord(seconds);
}

void CAvChar::QueueSkillFinish(uint32_t target, uint32_t skill)
{
    ActionChar* action = QueueAction(ACTION_CHAR_SKILL_FINISH);
    action->payload[0] = target;
    // The skill sits in word 1 here, but in word 2 for QueueSkill, so the two payloads cannot be
    // read by the same code.
    action->payload[1] = skill;
    AvCharS().lastActionAgent = 0;
}

// Moves an action from the play queue to the sideline queue, where it stays owned by the character
// until it is freed. With leaveGlobal false it keeps its global place, so deferred callbacks go on
// waiting for it; with true it gives that place up and they may run at once, inside this call.
void CAvChar::SidelineAction(ActionChar* action, bool leaveGlobal)
{
    ASSERT_TEXT(action->link0.IsLinked(), "action->queueLink.IsLinked()");
    m_actionSidelineQueue.Link(action, LIST_LINK_BEFORE);
    if (leaveGlobal)
    {
        ASSERT_TEXT(action->link1.IsLinked(), "action->sequenceLink.IsLinked()");
        action->link1.Unlink();
        IRunDeferred();
    }
}

void CAvChar::FreeAction(ActionChar* action)
{
    // Effects outlive the action they were tied to, so their back pointers are cleared first;
    // otherwise they would point at freed memory.
    while (IAgentView::EffectChar* effect = action->effects.Head())
    {
        action->effects.Unlink(effect);
        effect->action = nullptr;
    }
    AvActionFree(action); // unlinks the queue, trigger and global links
    // The freed action may have been the global head that deferred callbacks were waiting behind.
    IRunDeferred();
}

// Lets several actions share one pending trigger of a type. If none is pending there is no moment
// to wait for, so one is added with a time of 0.
static CTrigger* IFindOrAdd(CAvChar* view, uint32_t type)
{
    if (CTrigger* t = view->FindTrigger(type))
        return t;
    return view->AddTrigger(0, type, 0, 0);
}

// Hangs the action on the hit or hit reaction trigger and keeps it in the sideline queue
// meanwhile. The waiting flag makes ProcessActions hold back the rest of the queue, so later
// actions do not start before the hit shows.
void CAvChar::WaitOnHit(ActionChar* action)
{
    const uint32_t type = (IWaitFlags(action->code) & kWaitReact) ? AV_CHAR_TRIGGER_HIT_REACTION : AV_CHAR_TRIGGER_HIT;
    IFindOrAdd(this, type)->Actions().Link(action, LIST_LINK_BEFORE);
    EnterAlert();
    SidelineAction(action, false);
    m_animFlags |= AV_CHAR_ANIM_WAITING;
}

void CAvChar::WaitOnEnd(ActionChar* action)
{
    IFindOrAdd(this, AV_CHAR_TRIGGER_END)->Actions().Link(action, LIST_LINK_BEFORE);
    EnterAlert();
    SidelineAction(action, false);
    m_animFlags |= AV_CHAR_ANIM_WAITING;
}

// Drops what is still pending from an attack or skill: the linked hit item, the announced
// activation time and the triggers from launch to end. The late attack trigger is cancelled only
// when its flag says one is pending.
void CAvChar::EndAttackOrSkill()
{
    DetachLinkObject(AV_CHAR_LINK_HIT_ITEM, 0);
    AvCharS().nextSkillActivateTime = AV_CHAR_FOREVER;
    if (m_animFlags & AV_CHAR_ANIM_LATE_HIT_PENDING)
        CancelTriggers(AV_CHAR_TRIGGER_LATE_ATTACK);
    for (uint32_t type : {AV_CHAR_TRIGGER_LAUNCH, AV_CHAR_TRIGGER_SWING, AV_CHAR_TRIGGER_HIT_REACTION,
                          AV_CHAR_TRIGGER_HIT, AV_CHAR_TRIGGER_END})
        CancelTriggers(type);
}

// Plays actions from the head until the queue is empty, something sets the waiting flag or the
// limit is reached. Each branch has to take its action off the queue by freeing or sidelining it,
// or the same head would be played again. The waiting flag is not tested on entry; that is up to
// the caller.
void CAvChar::DispatchActions()
{
    for (unsigned loop = 0;; ++loop)
    {
        ActionChar* action = m_actionQueue.Head();
        if (!action)
            return;
        if (loop == AV_CHAR_DISPATCH_LIMIT)
        {
            // More than the server could mean in one frame: the rest plays next frame.
            AvLog(2, u"ActionChar queue congestion");
            return;
        }
        const uint8_t wait = IWaitFlags(action->code);
        if (wait & kWaitHit)
        {
            WaitOnHit(action);
        }
        else if (wait & kWaitEnd)
        {
            WaitOnEnd(action);
        }
        else
        {
            switch (action->code)
            {
            case ACTION_CHAR_ATTACK_STOP:
                EndAttackOrSkill();
                // Only these animations are cut short to rest; whatever else is playing carries
                // on.
                if (m_animation == 41 || m_animation == 42 || m_animation == 43 || m_animation == 44 ||
                    m_animation == 35)
                    PlayAnimation(GetRestAnimation());
                FreeAction(action);
                m_skillId = 0;
                m_attackStreak = 0;
                break;
            case ACTION_CHAR_EMOTE_RANKED:
            case ACTION_CHAR_EMOTE_COUNTED:
                if (m_model)
                {
                    // A model without this sequence skips the animation, but the effect below is
                    // still spawned. Its file depends on the action code as well as on the rank or
                    // count in word 1.
                    const int32_t index = AvSeqFindIndex(m_model, action->payload[0], 0);
                    if (index != SEQ_INDEX_UNDEFINED)
                        SetAnimation(12, action->payload[0], index, AV_CHAR_FOREVER);
                }
                SpawnEffectModelById(AvCharEmoteEffectFile(action->code, action->payload[1]), 0);
                FreeAction(action);
                break;
            case ACTION_CHAR_EQUIP:
                EquipItem(action->payload[0], action->payload[1]);
                FreeAction(action);
                break;
            case ACTION_CHAR_UNEQUIP:
                UnequipItem(action->payload[0]);
                FreeAction(action);
                break;
            case ACTION_CHAR_REFRESH_PARTS:
                // The model's geometry parts from the agent's composite ids, as they are now.
                if (m_composite && m_agentId)
                    CompositeSetAgentParts(m_composite, m_agentId);
                FreeAction(action);
                break;
            case ACTION_CHAR_CALLBACK: {
                // Gives up its global place right away, because the arrival may be far off and
                // deferred callbacks should not wait for it. The waiting flag is not set either,
                // so the character's queue moves on.
                SidelineAction(action, true);
                CTrigger* t = nullptr;
                for (CTrigger* o = m_triggerList.Head(); o; o = m_triggerList.Next(o))
                    if (o->type == AV_CHAR_TRIGGER_ARRIVAL && o->data == action->callback)
                    {
                        t = o;
                        break;
                    }
                // No arrival with this key is pending, so the action hangs on a new trigger with a
                // time of 0.
                if (!t)
                    t = AddTrigger(0, AV_CHAR_TRIGGER_ARRIVAL, action->callback, 0);
                t->Actions().Link(action, LIST_LINK_BEFORE);
                break;
            }
            case ACTION_CHAR_PICK_UP: {
                // An animation of equal or higher priority is not interrupted; the delay below is
                // then taken from the sequence already playing.
                if (Priority() < AvCharGetAnimRow(33).priority)
                    PlayAnimation(33);
                float t = 0;
                if (m_model && m_seqIndex != SEQ_INDEX_UNDEFINED)
                {
                    // The trigger time is in unscaled sequence time, so it is divided by the
                    // animation scale: 0.6 at a scale of 1.5 gives 0.4. An infinite time is not
                    // used and leaves the delay at 0.
                    const float e = AvSeqGetTriggerTime(m_model, m_seqIndex, SEQ_TRIGGER_EXECUTE);
                    if (!std::isinf(e))
                        t = e / m_animScale;
                }
                AddTrigger(t, AV_CHAR_TRIGGER_PICK_UP, 0, 0);
                FreeAction(action);
                break;
            }
            case ACTION_CHAR_SKILL_TIME:
                AvCharS().nextSkillActivateTime = AvCharWordFloat(action->payload[0]);
                FreeAction(action);
                break;
            case ACTION_CHAR_ATTACK:
                DoAttack(action);
                break;
            case ACTION_CHAR_EMOTE:
                DoEmote(action);
                break;
            case ACTION_CHAR_CLASS_EMOTE:
                DoClassEmote(action);
                break;
            case ACTION_CHAR_SKILL_STOP:
                DoSkillStop(action);
                break;
            case ACTION_CHAR_SKILL:
                DoSkill(action);
                break;
            case ACTION_CHAR_SKILL_INTERRUPT:
                DoSkillInterrupt(action);
                break;
            case ACTION_CHAR_SKILL_FINISH:
                DoSkillFinish(action);
                break;
            default:
                ASSERT_FAIL("No valid case for switch variable 'action->code'");
                FreeAction(action);
                break;
            }
        }
        // The flag may come from the waits above or from a handler such as DoAttack.
        if (m_animFlags & AV_CHAR_ANIM_WAITING)
        {
            // The queue waits; hits and ends behind the head hang on their triggers now.
            while (ActionChar* head = m_actionQueue.Head())
            {
                // The first action of another kind ends the sweep. With hit, end, attack queued,
                // the hit sets the flag, the end is hung on its own trigger here, and the attack
                // stays at the head until the wait is over.
                const uint8_t w = IWaitFlags(head->code);
                if (w & kWaitHit)
                    WaitOnHit(head);
                else if (w & kWaitEnd)
                    WaitOnEnd(head);
                else
                    break;
            }
            return;
        }
    }
}

// Runs the queue according to how late its head is. Under 2 seconds it dispatches normally; from 2
// seconds on it fires triggers early to catch up. A waiting queue is left alone up to 6 seconds,
// so a head 3 seconds old returns at once while waiting but triggers catching up when not.
void CAvChar::ProcessActions()
{
    if (m_charFlags & AV_CHAR_FLAG_DYING)
    {
        // With the waiting flag cleared, DrainQueues starts by dispatching. The queues are emptied
        // before animation 62 starts, so that drained actions cannot replace it.
        m_animFlags &= ~AV_CHAR_ANIM_WAITING;
        m_charFlags &= ~AV_CHAR_FLAG_DYING;
        LeaveAlert(false);
        m_charFlags |= AV_CHAR_FLAG_DEAD;
        ManagerRefreshHighlight(this);
        DrainQueues();
        SetGroundAligned(true);
        PlayAnimation(62);
        RefreshLabel(m_flags, m_flags, true);
        AvSelectRefreshAgent(m_agentId);
        return;
    }
    ActionChar* head = m_actionQueue.Head();
    if (!head)
        return;
    const double now = AvTriggerGetTime();
    if (m_animFlags & AV_CHAR_ANIM_WAITING)
    {
        if (now - head->time <= 6.0)
            return;
        AvLogChar(2, CharCliAgentGetName(m_agentId), u"ActionChar queue congestion");
        // The wait has lasted too long and is given up. The head is older than 6 seconds here, so
        // the catch-up loop below follows.
        m_animFlags &= ~AV_CHAR_ANIM_WAITING;
    }
    if (now - head->time < 2.0)
    {
        DispatchActions();
        return;
    }
    for (unsigned pass = 0; pass < AV_CHAR_FLUSH_LIMIT; ++pass)
    {
        head = m_actionQueue.Head();
        // Ages are measured against the one time read above. Catching up stops once the head is
        // less than 0.05 seconds old, or after AV_CHAR_FLUSH_LIMIT passes, with the rest left for
        // the next call.
        if (!head || now - head->time < 0.05)
            return;
        // Firing comes first, so that hits and ends already hanging on triggers show before newer
        // actions are dispatched.
        FireAllTriggers();
        DispatchActions();
    }
}

// Plays out everything the character still has pending, without regard to timing, and leaves both
// queues and the trigger list empty. Firing and dispatching alternate because a dispatched action
// may add triggers, and the next pass has to fire those.
void CAvChar::DrainQueues()
{
    if (!(m_animFlags & AV_CHAR_ANIM_WAITING))
        DispatchActions();
    unsigned loop = 0;
    while (!m_triggerList.IsEmpty() || !m_actionQueue.IsEmpty())
    {
        if (++loop > AV_CHAR_FLUSH_LIMIT)
        {
            AvLog(2, u"ActionChar queue congestion");
            break;
        }
        FireAllTriggers();
        DispatchActions();
    }
    // Has work only after the limit was hit; otherwise the trigger list is already empty.
    FireAllTriggers();
    // What is left after the limit goes unplayed.
    while (ActionChar* action = m_actionQueue.Head())
        FreeAction(action);
    // Actions are freed before the triggers they hang on. FreeAction also lets deferred callbacks
    // through, so these still run when the actions ahead of them go unplayed.
    while (ActionChar* action = m_actionSidelineQueue.Head())
        FreeAction(action);
    while (CTrigger* t = m_triggerList.Head())
        AvTriggerRemove(t);
}

// Starts the alert state or prolongs it by replacing its end trigger. Hits at 0 and 3 seconds thus
// end the alert at 7 seconds, not at 4.
void CAvChar::EnterAlert()
{
    if (m_charFlags & AV_CHAR_FLAG_ALERT)
    {
        if (CTrigger* t = FindPendingTrigger(AV_CHAR_TRIGGER_ALERT_END))
            AvTriggerRemove(t);
    }
    else
    {
        // Taken only on first entry and released once in LeaveAlert, which keeps the manager's
        // count balanced. The own-side flag must therefore not change while the alert lasts.
        if (m_charFlags & AV_CHAR_FLAG_OWN_SIDE)
            ManagerAddAlertRef();
        if (m_animation == 2 || m_animation == 6)
            PlayAnimation(3);
        m_charFlags |= AV_CHAR_FLAG_ALERT;
    }
    AddTrigger(4.0f, AV_CHAR_TRIGGER_ALERT_END, 0, 0);
}

// Pass true when the end trigger itself is the caller, since the trigger is then not looked up or
// removed here. A call without an alert does nothing, so the manager's reference is not released
// twice.
void CAvChar::LeaveAlert(bool fromTrigger)
{
    if (!(m_charFlags & AV_CHAR_FLAG_ALERT))
        return;
    m_charFlags &= ~AV_CHAR_FLAG_ALERT;
    if (!fromTrigger)
        if (CTrigger* t = FindPendingTrigger(AV_CHAR_TRIGGER_ALERT_END))
            AvTriggerRemove(t);
    if (m_charFlags & AV_CHAR_FLAG_OWN_SIDE)
        ManagerReleaseAlertRef();
    if (m_animation == 3 || m_animation == 7)
        PlayAnimation(2);
}

// Reports whether the oldest entry in the global list has been there for more than 5 seconds. It
// stays false until the trigger clock passes 30 seconds, so an old head during that early stretch
// does not count.
bool AvCharSequenceCongested()
{
    const ActionChar* head = AvCharS().actionGlobalList.Head();
    const double now = AvTriggerGetTime();
    return head && now - head->time > 5.0 && now > 30.0;
}

// Queues a callback that belongs to no agent on the placeholder character. Without a placeholder
// the callback is dropped, not called. The mark set by QueueCallback is cleared again, so it does
// not remain the last action's agent.
void AvCharQueueWorldCallback(AvCharCallback callback, uint32_t argument)
{
    if (CAvChar* placeholder = AvCharPlaceholder())
    {
        placeholder->QueueCallback((uintptr_t)callback, argument);
        AvCharS().lastActionAgent = 0;
    }
}

// Removes the first queued action with this callback without calling it. Only the play queue is
// searched, so one already sidelined for its arrival is not found.
void AvCharCancelWorldCallback(AvCharCallback callback)
{
    CAvChar* placeholder = AvCharPlaceholder();
    if (!placeholder)
        return;
    for (ActionChar* a = placeholder->m_actionQueue.Head(); a; a = placeholder->m_actionQueue.Next(a))
        if (a->code == ACTION_CHAR_CALLBACK && a->callback == (uintptr_t)callback)
        {
            // Effects tied to the action are played before it goes, because FreeAction would
            // merely detach them.
            placeholder->PlayActionEffects(a);
            placeholder->FreeAction(a);
            return;
        }
}

// Calls back once the actions now in the global list have left it, whichever characters they
// belong to. With an empty list the callback runs at once, inside this call, so callers must be
// ready for that.
void AvCharQueueDeferred(AvCharCallback callback, uint32_t argument)
{
    AvCharStatics& s = AvCharS();
    if (s.actionGlobalList.IsEmpty())
    {
        callback(argument);
        return;
    }
    ActionChar* action = AvActionAlloc();
    action->code = ACTION_CHAR_DEFERRED;
    action->time = AvTriggerGetTime();
    action->callback = (uintptr_t)callback;
    action->value = argument;
    // Linked to the global list alone: no character owns this action, and IRunDeferred is what
    // frees it.
    s.actionGlobalList.Link(action, LIST_LINK_BEFORE);
}

// The agent is only checked to have a character here; the mark itself does not record which agent
// it was meant for.
void AvCharMarkNextAction(uint32_t agent)
{
    if (ManagerFindChar(agent))
        AvCharS().actionMarkNext = 1;
}

// Walks the whole list, so the cost grows with its length. Deferred callbacks are counted too,
// while actions sidelined with leaveGlobal are not.
unsigned AvCharGetGlobalActionCount()
{
    unsigned n = 0;
    for (const ActionChar* a = AvCharS().actionGlobalList.Head(); a; a = AvCharS().actionGlobalList.Next(a))
        ++n;
    return n;
}
