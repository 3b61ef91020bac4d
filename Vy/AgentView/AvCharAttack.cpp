/*
 * Times a character's attacks, skills and emotes and plays them out as animation, sound, streaks
 * and effects. Incoming actions go to the Do methods, which pick a sequence, work out when its
 * blow should land, queue triggers for those moments and free the action. When the triggers fire,
 * the On methods take over: the hit reaction comes just before the hit and hands its waiting
 * actions on to it, the hit plays and frees them, and the end closes the attack. These steps share
 * m_skillId and m_attackStreak, which have to stay set until the effects that need them have been
 * played.
 */
#include "Vy/AgentView/AvChar.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Random.h"
#include "Engine/Map/MapData.h"
#include "Engine/Model/Model.h"
#include "Vy/AgentView/AvAnimSet.h"
#include "Vy/AgentView/AvCharLocal.h"
#include "Vy/AgentView/AvGhost.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/AgentView/AvProj.h"
#include "Vy/AgentView/AvSeq.h"
#include "Vy/AgentView/AvSound.h"
#include "Vy/AgentView/AvStreak.h"
#include "Vy/AgentView/AvTrigger.h"
#include "Vy/AgentView/AvUtil.h"
#include "Vy/AgentView/AvWorld.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Item/ItemCli.h"

#include <algorithm>
#include <cmath>

using ActionChar = IAgentView::ActionChar;
using EffectChar = IAgentView::EffectChar;
using CTrigger = IAgentView::CTrigger;

namespace
{

constexpr uint32_t kSkillEndFile = 22223;
// The effect models of a class emote with effect index 1 and with 2 or more.
constexpr uint32_t kClassEmoteEffectFiles[2] = {352171, 352174};
constexpr uint32_t kAttackSkillEffect = 620;
// What the caster of a skill of type 27 shows: below 1.5 s of activation, and longer.
constexpr uint32_t kLongCastEffects[2] = {1587, 1588};
constexpr uint32_t kClassFlagHenchman = 0x10, kClassFlagHero = 0x20;

// Null stands for an unknown skill. DoSkill and DoSkillFinish carry on with it, starting from an
// activation of 0 and showing no skill effects.
const ConstSkillData* ISkill(uint32_t skill)
{
    if (skill < SKILLS)
        return ConstSkillGetData(skill);
    AvLog(2, u"Skill %u unknown", skill);
    return nullptr;
}

// An infinite result means there is no sequence or no such moment in it. Callers test for that
// with isinf, and adding a delay or scaling leaves it infinite.
float IEventTime(HModel model, int32_t index, uint32_t kind)
{
    if (!model || index == SEQ_INDEX_UNDEFINED)
        return AV_CHAR_FOREVER;
    return AvSeqGetTriggerTime(model, index, kind);
}

// The explicit sequence of a skill's animation id, when the set has it.
bool IExplicit(CAvChar* view, uint32_t id, uint32_t* outId, int32_t* outIndex)
{
    CAvCharAnimSet* set = view->AnimSet();
    if (!id || !set || !set->FindEntry(id) || !view->m_model)
        return false;
    *outId = id;
    *outIndex = AvSeqFindIndex(view->m_model, id, 0);
    // Both outputs are already written here, even when the sequence is missing from the model.
    // After a false result callers have to overwrite them, as the skill methods do with
    // AvCharAnimLookup.
    return *outIndex != SEQ_INDEX_UNDEFINED;
}

void IBroadcastSkill(uint32_t message, uint32_t agent, uint32_t skill)
{
    const uint32_t words[2] = {agent, skill};
    AvCharBroadcast(message, words);
}

// The two times travel as words made from floats. They are equal for a cast, while an attack skill
// passes the moment of its hit as toEffect.
void IBroadcastActivate(uint32_t agent, uint32_t skill, float toEffect, float activation)
{
    const uint32_t words[4] = {agent, skill, AvCharFloatWord(toEffect), AvCharFloatWord(activation)};
    AvCharBroadcast(UI_MSG_AGENT_SKILL_ACTIVATE, words);
}

} // namespace

// The tests are written as !(v > 0) because NaN fails every comparison and would slip past v <= 0.
// A rejected pair leaves both earlier values in place, so interval and modifier change together or
// not at all.
void CAvChar::SetAttackSpeed(float interval, float modifier)
{
    // A speed of 0 (or a broken number) from the server is ignored.
    if (!(interval > 0) || !(modifier > 0) || std::isinf(interval) || std::isinf(modifier))
    {
        AvLog(2, u"Attack speed of agent %u ignored", m_agentId);
        return;
    }
    m_attackInterval = interval;
    m_attackModifier = modifier;
}

// Fits a swing to the attack speed. x is the whole interval in seconds, and the blow lands at the
// fraction k of it, the moment H. If the sequence would reach its own hit moment too early, its
// start is put off; otherwise its length is scaled so that the hit moment falls on H. The triggers
// are then queued around the same H, so the visible blow and its effects stay together.
void CAvChar::TimeAttack(unsigned a, uint32_t id, int32_t index, bool marked, float x, uint32_t streak, uint32_t launch,
                         float* outDuration, float* outHit, uint32_t* actionWord)
{
    float hit = IEventTime(m_model, index, SEQ_TRIGGER_EXECUTE);
    // Must not be 0, since H is divided by it below.
    if (std::isinf(hit))
        hit = 0.001f;
    float launchAt = AV_CHAR_FOREVER;
    // For these two weapon types launch replaces the action's word. Both callers copy that word
    // into m_attackStreak afterwards, so here it decides the streak of the shot and not that of
    // the swing.
    if ((m_weaponType == 5 || m_weaponType == 28) && actionWord)
        *actionWord = launch;
    if (m_weaponType == 5)
        launchAt = IEventTime(m_model, index, 19);
    // The smaller fraction cancels the 1.25 by which callers lengthen a marked swing. With an
    // interval of 1.75 s a plain swing hits at 1.75 * 0.5 = 0.875 s, and a marked one at 2.1875 *
    // 0.4 = 0.875 s as well; just its recovery is longer.
    const float k = marked ? 0.4f : 0.5f;
    if (!(x > 0)) // no attack speed yet: the animation's own timing
        x = hit / k;
    const float T = x * k - 0.1f, H = x * k;
    float end = IEventTime(m_model, index, 21);
    // A marked swing gets an end even if its sequence names none: with x = 2.1875 that is 0.65625
    // + 0.875 = 1.53 s. A plain one without that moment queues no end, and OnHit then closes the
    // attack.
    if (std::isinf(end) && marked)
        end = 0.3f * x + H;
    float played = x;
    // With H = 0.875 and a hit moment at 0.5 the sequence starts 0.375 s late, and animation 35
    // fills the gap. Differences up to 0.05 s are absorbed by scaling instead.
    if (H > hit + 0.05f)
    {
        const float delay = H - hit;
        // The launch moment counts from the start of the sequence, so it shifts along with it. A
        // missing one stays infinite and queues no trigger.
        launchAt += delay;
        end += delay;
        PlayAnimation(35);
        // Bits 24 to 31 hold the animation, bit 23 the transformed state, bits 16 to 22 the streak
        // class and the low 16 the sequence index. OnDeferredAnimation unpacks the same layout, so
        // the two must change together; the late cast packs its word differently.
        const uint32_t packed = (a << 24) | ((m_transformed ? 1u : 0u) << 23) | ((streak & 0x7F) << 16) |
                                ((uint32_t)index & 0xFFFF);
        AddTrigger(delay, AV_CHAR_TRIGGER_LATE_ATTACK, id, packed);
    }
    else
    {
        // With a hit moment at 1.25 and H = 0.875 the scale is 0.7, so a sequence of 2 s is played
        // in 1.4 s. The launch and end moments shrink by the same factor to stay on their frames.
        const float scale = H / hit;
        const float length = m_model && index != SEQ_INDEX_UNDEFINED ? AvSeqGetLength(m_model, index) : 1.0f;
        SetAnimation(a, id, index, length * scale);
        played = length * scale;
        launchAt *= scale;
        end *= scale;
        if (streak && m_alpha)
            DrawWeaponStreak(streak, H);
    }
    // The swing trigger comes 0.1 s before the hit and the reaction 0.05 s before it. The reaction
    // has to fire first because OnHitReaction moves its actions onto the pending hit trigger.
    AddTrigger(T, AV_CHAR_TRIGGER_SWING, 0, 0);
    AddTrigger(T + 0.05f, AV_CHAR_TRIGGER_HIT_REACTION, 0, 0);
    AddTrigger(H, AV_CHAR_TRIGGER_HIT, 0, 0);
    if (!std::isinf(launchAt))
        AddTrigger(launchAt, AV_CHAR_TRIGGER_LAUNCH, 0, 0);
    if (!std::isinf(end))
    {
        // A second swing trigger goes just ahead of the end, where OnEnd may play another blow.
        // The clamp keeps an end below 0.05 s from giving a negative delay.
        AddTrigger(std::max(end - 0.05f, 0.0f), AV_CHAR_TRIGGER_SWING, 0, 0);
        AddTrigger(end, AV_CHAR_TRIGGER_END, 0, 0);
    }
    if (outDuration)
        *outDuration = played;
    if (outHit)
        *outHit = H;
}

// Turns an attack action into a timed swing. The order of the tests ranks the animations:
// payload[3] wins over payload[2], and that wins over following a swing already under way. The
// action can be freed at the end because what later steps need is by then in triggers and
// m_attackStreak.
void CAvChar::DoAttack(ActionChar* action)
{
    const bool marked = action->payload[3] != 0;
    unsigned a = 41;
    if (marked)
        a = 42;
    else if (action->payload[2])
        a = 43;
    else if (m_animFlags & AV_CHAR_ANIM_ATTACKING)
        a = 44;
    uint32_t id;
    int32_t index;
    AvCharAnimLookup(AnimSet(), m_model, m_stance, a, &id, &index);
    // Before an attack speed is known this may be 0, and TimeAttack then uses the timing of the
    // sequence itself.
    float x = m_attackModifier * m_attackInterval * (marked ? 1.25f : 1.0f);
    uint32_t streak = 1, launch = 2;
    const uint32_t form = (m_dataVisible.status >> 16) & 0xFF;
    // A form in this range overrides what the weapon would choose. Forms 6 to 14 map to streak
    // classes 13 to 21, while form 15 goes to 12 rather than continuing to 22.
    if (form >= 6 && form <= 15)
    {
        streak = form == 15 ? 12 : form + 7;
        action->payload[1] = streak;
    }
    else if (((m_dataVisible.status >> 24) & 0x7F) == 2)
    {
        switch (m_weaponType)
        {
        case 27: streak = 10; break;
        case 36: streak = 10; launch = 10; action->payload[1] = 10; break;
        case 35: streak = 9; break;
        case 15: streak = 11; break;
        default: break;
        }
    }
    TimeAttack(a, id, index, marked, x, streak, launch, nullptr, nullptr, &action->payload[1]);
    // Read after TimeAttack, which may have replaced the word with the launch value.
    m_attackStreak = (uint8_t)action->payload[1];
    if (CAvChar* target = static_cast<CAvChar*>(ManagerFindChar(action->payload[0])))
        target->EnterAlert();
    FreeAction(action);
}

// Draws the trail of a swing for the given seconds. Without a weapon it hangs on the character's
// own model; otherwise it hangs on the model in the main hand slot, and a double weapon gets a
// second one from link 1. The linked model's handle is closed again after each streak is made.
void CAvChar::DrawWeaponStreak(unsigned streakClass, float seconds)
{
    if (!(m_flags & AV_VIEW_FLAG_MODEL_PICK) || !(seconds > 0))
        return;
    if (streakClass >= STREAK_CLASSES)
    {
        AvLog(2, u"Swing of agent %u: unknown streak class %u", m_agentId, streakClass);
        return;
    }
    if (m_weaponType == AV_CHAR_NO_ITEM_TYPE)
    {
        AvStreakCreate(streakClass, m_model, seconds, AV_STREAK_FLAG_LIST_ONLY, true);
        return;
    }
    if (!m_composite)
        return;
    for (int second = 0; second < (m_weaponType == AV_CHAR_DOUBLE_WEAPON ? 2 : 1); ++second)
    {
        HModel hand = CompositeGetSlotLinkModel(m_composite, AV_CHAR_SLOT_MAIN_HAND, second);
        AvStreakCreate(streakClass, hand, seconds, AV_STREAK_FLAG_LIST_ONLY, true);
        HandleCloseSafe(hand);
    }
}

// Shows a blow on the target: sound, spark and flinch. In flags, 0x40000 silences the sound,
// 0x80000 takes the hit class from kind instead of the weapon, 0x1 makes the blow heavy and
// 0x10000 leaves out the flinch. False means just that the target was not found, not that some
// part was skipped.
bool CAvChar::PlayHitOn(uint32_t targetAgent, uint32_t flags, uint32_t kind)
{
    CAvChar* target = static_cast<CAvChar*>(ManagerFindChar(targetAgent));
    if (!target)
        return false;
    if (!(flags & 0x40000) && m_model)
    {
        const uint32_t armor = target->GetStruckArmorFlags();
        const unsigned hitClass = (flags & 0x80000) ? AvSoundHitClass(kind) : m_weaponSound;
        // Current health is the lower of limit and value, so either one at or below 0 makes the
        // blow fatal.
        const bool fatal = target->m_data && std::min(target->m_data->stats[AV_CHAR_STAT_HEALTH].limit,
                                                      target->m_data->stats[AV_CHAR_STAT_HEALTH].value) <= 0;
        const uint32_t extra = IsControlled() && (m_stance == 4 || m_stance == 7 || m_stance == 8) ? 2000 : 0;
        AvSoundPlayHit(m_model, hitClass, armor, &target->m_position, extra, (flags & 0x1) != 0, fatal,
                       IsControlled() || target->IsControlled());
    }
    target->SpawnHitSpark(m_agentId, 0);
    // A target that is down or dead keeps its pose, since a flinch blended over it would make it
    // twitch.
    if (!(flags & 0x10000) && !(target->m_animFlags & AV_CHAR_ANIM_KNOCKED_DOWN) && !target->IsDead() &&
        target->m_model)
    {
        uint32_t id;
        int32_t index;
        const unsigned flinch = (target->m_dataVisible.status & 0x4000) ? 54 : 53;
        // Blended over what the target plays; a heavy blow shakes it longer and harder.
        const bool heavy = flags & 0x1;
        if (AvCharAnimLookup(target->AnimSet(), target->m_model, target->m_stance, flinch, &id, &index))
            ModelPlayBlendSequence(target->m_model, (uint32_t)index, heavy ? 0.4f : 0.25f, heavy ? 0.1f : 0.05f,
                                   heavy ? 0.3f : 0.2f, heavy ? 0.65f : 0.5f);
    }
    return true;
}

void CAvChar::PlaySwingSound()
{
    if (!(m_flags & AV_VIEW_FLAG_MODEL_PICK))
        return;
    if (m_weaponType == AV_CHAR_NO_ITEM_TYPE)
    {
        AvSoundPlayModelKey(m_model, AV_CHAR_SWING_SOUND_KEY, &m_position, IsControlled());
        return;
    }
    if (!m_composite)
        return;
    HModel hand = CompositeGetSlotLinkModel(m_composite, AV_CHAR_SLOT_MAIN_HAND, 0);
    AvSoundPlayModelKey(hand, AV_CHAR_SWING_SOUND_KEY, &m_position, IsControlled());
    HandleCloseSafe(hand);
}

// Shows the blow slightly ahead of the hit, then passes the waiting actions on. Effects are
// scanned across the whole list first, because a death or knockdown may sit in a different action
// than the damage and has to suppress the flinch. If several damage effects wait, the last one
// found is played.
void CAvChar::OnHitReaction(CTrigger* trigger)
{
    if (m_flags & AV_VIEW_FLAG_MODEL_PICK)
    {
        EffectChar* damage = nullptr;
        bool death = false;
        for (ActionChar* a = trigger->Actions().Head(); a; a = trigger->Actions().Next(a))
            for (EffectChar* e = a->effects.Head(); e; e = a->effects.Next(e))
            {
                if (e->code == EFFECT_CHAR_DAMAGE)
                    damage = e;
                else if (e->code == EFFECT_CHAR_KNOCKDOWN ||
                         (e->code == EFFECT_CHAR_STATUS_CHANGE && (e->payload[0] & CHAR_STATUS_DEAD)))
                    death = true;
            }
        if (damage)
        {
            if (death)
                damage->payload[4] |= 0x10000;
            PlayHitOn(damage->agentId, damage->payload[4], 0);
            // A pending end trigger is told whom to strike, which makes OnEnd play a second blow
            // on the same target, without a flinch.
            if (CTrigger* end = FindPendingTrigger(AV_CHAR_TRIGGER_END))
            {
                end->data = damage->agentId;
                end->SetOwner(nullptr);
            }
            // Set after the blow has been played, to mark this damage as shown before the hit
            // trigger gets it.
            damage->payload[4] |= 0x20000;
        }
    }
    // The actions need a hit trigger to wait on. If none is pending, one with no delay takes them,
    // so they are still played and freed.
    CTrigger* hit = FindPendingTrigger(AV_CHAR_TRIGGER_HIT);
    if (!hit)
        hit = AddTrigger(0, AV_CHAR_TRIGGER_HIT, 0, 0);
    // Link moves an action off this trigger's list, and that is what lets the loop end.
    while (ActionChar* a = trigger->Actions().Head())
        hit->Actions().Link(a, LIST_LINK_BEFORE);
}

// Plays and frees what waited for the blow. Projectiles and skill messages read m_attackStreak and
// m_skillId, so these are cleared after the loop, and not at all while an end trigger is pending:
// OnEnd may still have effects to play. A hit without actions leaves them untouched too.
void CAvChar::OnHit(CTrigger* trigger)
{
    m_animFlags &= ~AV_CHAR_ANIM_WAITING;
    bool any = false;
    while (ActionChar* a = trigger->Actions().Head())
    {
        any = true;
        if (a->code == ACTION_CHAR_MELEE_HIT)
            DetachLinkObject(AV_CHAR_LINK_HIT_ITEM, 0);
        if (a->code == ACTION_CHAR_PROJECTILE)
            LaunchProjectile(a);
        if (a->code == ACTION_CHAR_SKILL_HIT || a->code == ACTION_CHAR_SKILL_EFFECT)
            IBroadcastSkill(UI_MSG_AGENT_SKILL_HIT, m_agentId, m_skillId);
        PlayActionEffects(a);
        FreeAction(a);
    }
    if (any && !FindPendingTrigger(AV_CHAR_TRIGGER_END))
    {
        m_skillId = 0;
        m_attackStreak = 0;
    }
}

// A thrown weapon flies as its own item model. Zero, as for an item that is no longer valid, makes
// LaunchProjectile create no shot, though the landing is still queued.
uint32_t CAvChar::GetShotFile(uint32_t effect) const
{
    if (m_weaponType == AV_CHAR_THROWN_WEAPON && effect == AV_CHAR_THROWN_EFFECT)
    {
        const ItemCliData* item = ItemCliValidate(m_weaponItem) ? ItemCliGetData(m_weaponItem) : nullptr;
        return item ? item->fileId : 0;
    }
    return AvCharEffectFile(effect);
}

void CAvChar::LaunchProjectile(const ActionChar* action)
{
    const uint32_t key = action->payload[0];
    const float flight = AvCharWordFloat(action->payload[1]);
    // Written as a negated range so that NaN is refused as well.
    if (!(flight > 0 && flight <= AV_PROJ_MAX_FLIGHT))
        return; // logged when it was queued
    const AvWorld& world = AvWorldGet();

    // From the launch bone (the main hand without one), never from under the ground (z grows down).
    Vec3 start;
    const CAvCharAnimSet* set = AnimSet();
    GetActionPoint(set && set->HasBone(AV_CHAR_BONE_LAUNCH) ? AV_CHAR_BONE_LAUNCH : AV_CHAR_BONE_MAIN_HAND, &start);
    const float ground = world.getAltitude({start.x, start.y, m_plane, 0}, 5);
    // A larger z is lower. With the ground at -100 and the bone at -90 the start becomes -101,
    // just above the surface.
    if (start.z > ground)
        start.z = ground - 1;
    DetachLinkObject(AV_CHAR_LINK_HIT_ITEM, 0);

    const MapPoint aim = {AvCharWordFloat(action->payload[3]), AvCharWordFloat(action->payload[4]), action->payload[5], 0};
    // The shot ends 24 units above the ground at the aim point.
    const Vec3 end = {aim.x, aim.y, world.getAltitude(aim, 5) - 24};
    // An aim at no point (logged when it was queued) flies and sounds nothing; it still lands.
    const bool aimed = std::isfinite(end.x) && std::isfinite(end.y) && std::isfinite(end.z);
    if (const uint32_t file = aimed ? GetShotFile(action->payload[2]) : 0)
    {
        char16_t name[8];
        FileMakeArchivePath(file, name);
        if (Projectile* proj = AvProjCreate(name, &start, &end, flight, 0))
        {
            if (m_attackStreak < STREAK_CLASSES)
                AvProjSetStreak(proj, m_attackStreak); // 0: none
            else
                AvLog(2, u"Shot of agent %u: unknown streak class %u", m_agentId, (unsigned)m_attackStreak);
        }
    }
    if (aimed && m_stance == AV_CHAR_STANCE_BOW && flight > AV_PROJ_GROUND_TIME)
        AvSoundPlayFlight(flight, &start, &end, IsControlled());
    // The landing: what waits for this key (QueueCallback) shows then.
    AddTrigger(flight, AV_CHAR_TRIGGER_ARRIVAL, key, 0);
}

// Closes an attack. Its trigger is queued with data 0, so the extra blow is played just when
// OnHitReaction has stored a target there. Skill and streak are cleared after the actions have
// been played, and stay set if there were none.
void CAvChar::OnEnd(CTrigger* trigger)
{
    if (trigger->data)
        PlayHitOn((uint32_t)trigger->data, 0x10000, 0);
    m_animFlags &= ~AV_CHAR_ANIM_WAITING;
    bool any = false;
    while (ActionChar* a = trigger->Actions().Head())
    {
        any = true;
        PlayActionEffects(a);
        FreeAction(a);
    }
    if (any)
    {
        m_skillId = 0;
        m_attackStreak = 0;
    }
}

// Starts the animation that TimeAttack or DoSkillFinish put off. Both send the sequence id as data
// and the packed word in place of an owner, so Owner() must not be used as a pointer here.
void CAvChar::OnDeferredAnimation(CTrigger* trigger)
{
    const uint32_t packed = (uint32_t)(uintptr_t)trigger->Owner();
    unsigned a;
    bool transformed;
    if (trigger->type == AV_CHAR_TRIGGER_LATE_ATTACK)
    {
        a = packed >> 24;
        transformed = (packed >> 23) & 1;
    }
    else
    {
        // A late cast has no streak: the animation takes bits 16 to 23 and the transformed state
        // bit 24.
        a = (packed >> 16) & 0xFF;
        transformed = (packed >> 24) & 1;
    }
    if (a >= CHAR_ANIMATIONS)
        return;
    // The stored id and index were looked up for the form the character had when the action came.
    // If that has changed since, they are dropped and the animation is chosen afresh.
    if (transformed != m_transformed)
    {
        PlayAnimation(a);
    }
    else
    {
        const uint32_t id = (uint32_t)trigger->data;
        SetAnimation(a, id, id ? (int32_t)(packed & 0xFFFF) : -1, AV_CHAR_FOREVER);
    }
    // The late swing streaks until its hit.
    const unsigned streak = trigger->type == AV_CHAR_TRIGGER_LATE_ATTACK ? (packed >> 16) & 0x7F : 0;
    // The streak lasts for the time left until the pending hit. If that was cancelled or is
    // already due, none is drawn.
    if (streak && m_alpha)
        if (const CTrigger* hit = FindPendingTrigger(AV_CHAR_TRIGGER_HIT))
        {
            const float left = (float)(hit->FireTime() - AvTriggerGetTime());
            if (left > 0)
                DrawWeaponStreak(streak, left);
        }
}

// Plays an emote unless something of higher priority is running. In the flags, 0x10 picks
// animation 13 over 12, 0x8 continues what is already shown, 0x1 asks for a prop, and 0x2 and 0x4
// are the dance kinds that StartDance checks.
void CAvChar::DoEmote(ActionChar* action)
{
    if (Priority() > AvCharGetAnimRow(12).priority)
    {
        FreeAction(action);
        return;
    }
    const uint32_t flags = action->payload[1];
    const unsigned a = (flags & 0x10) ? 13 : 12;
    uint32_t sequence = action->payload[0];
    // Continuing a sequence that is already playing must not restart it from the beginning.
    if ((flags & 0x10) && (flags & 0x8) && m_seqId == sequence)
    {
        FreeAction(action);
        return;
    }
    if ((flags & 0x10) && !(flags & 0x8))
        m_charFlags |= AV_CHAR_FLAG_SEQ_CHANGED;
    // Has to come before StartDance, which keeps an existing dancer while this flag is set; a
    // fresh dance would otherwise not get a new one.
    if (!(flags & 0x8) && (m_charFlags & AV_CHAR_FLAG_DANCER))
    {
        AvCharRemoveDancer(m_agentId);
        m_charFlags &= ~AV_CHAR_FLAG_DANCER;
    }
    const bool transformed = m_transformComposite != HComposite{};
    // The fallback is also taken when the matching dance flag is missing or the dancer can't be
    // created. The replaced sequence may then receive a prop below.
    if (sequence == kDanceSequence && !StartDance(flags, transformed))
        sequence = 0x31939CBB; // the professions without a dance of their own shrug
    if ((flags & 0x1) && sequence != kDanceSequence && !transformed && !(m_charFlags & AV_CHAR_FLAG_PROP))
    {
        const uint32_t* data = CompositeGetClassData(m_classId);
        AttachLinkObject(AV_CHAR_LINK_PROP_PAIR, 0, AvCharEmotePropFile(data ? data[CHAR_CLASS_WORD_PROFESSION] : 0),
                         1.0f, AV_CHAR_LINK_ATTACH_UNLOADED);
        m_charFlags |= AV_CHAR_FLAG_PROP;
    }
    const int32_t index = m_model ? AvSeqFindIndex(m_model, sequence, action->payload[2]) : SEQ_INDEX_UNDEFINED;
    // A sequence the model lacks falls back to the rest animation, so an earlier emote does not
    // linger.
    if (index == SEQ_INDEX_UNDEFINED)
        PlayAnimation(GetRestAnimation());
    else
        SetAnimation(a, sequence, index, AV_CHAR_FOREVER);
    FreeAction(action);
}

// Professions 7 and 8 dance with a separate ghost, 9 and 10 with an aura on their own model. True
// lets DoEmote play the dance sequence, even if no new object was made: the dancer may exist
// already, or a transformed character may go without its aura.
bool CAvChar::StartDance(uint32_t flags, bool transformed)
{
    const unsigned profession = GetProfession(0);
    if ((flags & 0x2) && (profession == 7 || profession == 8) && !transformed)
    {
        if (m_charFlags & AV_CHAR_FLAG_DANCER)
            return true;
        char16_t name[8];
        FileMakeArchivePath(AvCharDanceFile(profession, (m_charFlags & AV_CHAR_FLAG_APPEARANCE6) != 0), name);
        // The infinite duration means the ghost doesn't run out by itself. It is registered under
        // the agent id, by which DoEmote removes it later.
        AvGhost* ghost = AvGhostCreateFromFile(name, kDanceSequence, INFINITY, &m_position, GHOST_FLAG_NO_PRELOAD);
        if (!ghost)
        {
            AvLog(2, u"Dance of agent %u not made", m_agentId);
            return false;
        }
        AvGhostSetDirection(ghost, m_facing);
        AvCharAddDancer(m_agentId, ghost);
        m_charFlags |= AV_CHAR_FLAG_DANCER;
        return true;
    }
    if ((flags & 0x4) && (profession == 9 || profession == 10))
    {
        if (!transformed && !(m_charFlags & AV_CHAR_FLAG_PROP))
        {
            // The aura shares its flag with the emote prop, so a character holding one isn't given
            // the other.
            AttachLinkObject(AV_CHAR_LINK_AURA, 0, profession == 9 ? 272500 : 272495, 1.0f, AV_CHAR_LINK_ATTACH_UNLOADED);
            m_charFlags |= AV_CHAR_FLAG_PROP;
        }
        return true;
    }
    return false;
}

uint32_t AvCharDanceFile(unsigned profession, bool appearance6)
{
    if (profession == 7)
        return appearance6 ? 193192 : 193187;
    if (profession == 8)
        return appearance6 ? 193194 : 193193;
    return 0;
}

// Professions outside 1 to 10, such as the 0 passed when there is no class data, get the same file
// as profession 3.
uint32_t AvCharEmotePropFile(uint32_t classProfession)
{
    static const uint32_t s_props[10] = {144781, 144782, 144780, 144779, 144776,
                                         175338, 175337, 175343, 275022, 275021};
    return classProfession >= 1 && classProfession <= 10 ? s_props[classProfession - 1] : 144780;
}

// Unlike DoEmote, this checks no priority, and a sequence missing from the model leaves the
// current animation running. The effect is spawned either way; index 0 means none.
void CAvChar::DoClassEmote(ActionChar* action)
{
    const uint32_t* data = CompositeGetClassData(m_classId);
    const uint32_t sequence = AvCharClassEmoteSequence(data ? data[CHAR_CLASS_WORD_PROFESSION] : 0,
                                                       (m_charFlags & AV_CHAR_FLAG_APPEARANCE6) != 0);
    const int32_t index = m_model ? AvSeqFindIndex(m_model, sequence, 0) : SEQ_INDEX_UNDEFINED;
    if (index != SEQ_INDEX_UNDEFINED)
        SetAnimation(12, sequence, index, AV_CHAR_FOREVER);
    if (const uint32_t effect = action->payload[1])
        SpawnEffectModelById(effect <= 1 ? kClassEmoteEffectFiles[0] : kClassEmoteEffectFiles[1], 0);
    FreeAction(action);
}

uint32_t AvCharClassEmoteSequence(uint32_t profession, bool appearance6)
{
    static const uint32_t s_sequences[2][10] = {
        {0x3730E023, 0x3730E013, 0x51A96BA6, 0x3730E013, 0x352AB742, 0x3730E013, 0x352AB742, 0x3730E015,
         0xD18C4B3A, 0xD559E6F2},
        {0x3730E013, 0x3730E013, 0x4EF90442, 0x352AB742, 0x4FA342D5, 0x51A96BB6, 0x3730E015, 0x3730E015,
         0xD18C4B39, 0xD559E6F2},
    };
    if (profession < 1 || profession > 10)
        return 0x3730E023;
    return s_sequences[appearance6 ? 1 : 0][profession - 1];
}

uint32_t AvCharEmoteEffectFile(uint32_t code, uint32_t value)
{
    static const uint32_t s_ranked[5] = {143808, 143811, 151825, 157995, 345363};
    static const uint32_t s_counted[12] = {344776, 344787, 344798, 344801, 344804, 344807,
                                           344810, 344813, 344816, 344819, 344822, 344825};
    if (code == ACTION_CHAR_EMOTE_RANKED)
    {
        // One step for every three ranks from rank 3 on; below rank 3 the first.
        const int64_t step = ((int64_t)value - 3) / 3;
        return s_ranked[std::clamp<int64_t>(step, 0, 4)];
    }
    // Counts start at 1 and stop at the twelfth entry, so 40 shows the same file as 12. A count of
    // 0 shows nothing.
    if (code == ACTION_CHAR_EMOTE_COUNTED && value != 0)
        return s_counted[std::min<uint32_t>(value, 12) - 1];
    return 0;
}

// The three tests are independent, so one skill can show several effects. Index 0 and indices from
// EFFECTS up are skipped.
void CAvChar::SpawnSkillEffects(const ConstSkillData* skill, float activation)
{
    if (!skill)
        return;
    if (skill->type == 27 && (m_playerId || (ClassFlags() & (kClassFlagHenchman | kClassFlagHero))))
        SpawnEffectModelById(AvCharEffectFile(activation < 1.5f ? kLongCastEffects[0] : kLongCastEffects[1]), 0);
    if (skill->effects[0] >= 1 && skill->effects[0] < EFFECTS)
        SpawnEffectModelById(AvCharEffectFile(skill->effects[0]), 0);
    if (skill->type == 14)
        SpawnEffectModelById(AvCharEffectFile(kAttackSkillEffect), 0);
}

// Starts a skill. Type 14 is timed like a weapon swing and queues its own triggers; other types
// here just show their effects and announce the activation.
void CAvChar::DoSkill(ActionChar* action)
{
    const uint32_t skillId = action->payload[2];
    m_skillId = (uint16_t)skillId;
    const ConstSkillData* skill = ISkill(skillId);
    AvCharPreloadSkillEffects(skillId);
    const float t = skill ? skill->activation : 0;
    float shown = t;
    SpawnSkillEffects(skill, t);
    if (skill && skill->type == 14)
    {
        const bool marked = action->payload[3] != 0;
        uint32_t id;
        int32_t index;
        if (!IExplicit(this, skill->animation1, &id, &index) && !IExplicit(this, skill->animation2, &id, &index))
            AvCharAnimLookup(AnimSet(), m_model, m_stance, marked ? 42 : 41, &id, &index);
        // A skill without an activation time swings at the weapon's speed: an interval of 1.75
        // with modifier 1 lands the hit at 0.875 s.
        const float x = (t != 0 ? t : m_attackInterval) * m_attackModifier * (marked ? 1.25f : 1.0f);
        float duration, hit;
        // The skill's attack style is the swing's streak class and what a bow or a spear launches.
        const uint32_t style = skill->animStyle;
        TimeAttack(45, id, index, marked, x, style, style ? style : 2, &duration, &hit, &action->payload[1]);
        m_attackStreak = (uint8_t)action->payload[1];
        shown = hit;
        if (CAvChar* target = static_cast<CAvChar*>(ManagerFindChar(action->payload[0])))
            target->EnterAlert();
    }
    IBroadcastActivate(m_agentId, skillId, shown, t);
    FreeAction(action);
}

// Plays a cast so that the hit moment of its sequence falls on the activation time t. Animation,
// hit trigger and message are all derived from the same t.
void CAvChar::DoSkillFinish(ActionChar* action)
{
    const uint32_t skillId = action->payload[1];
    m_skillId = (uint16_t)skillId;
    const ConstSkillData* skill = ISkill(skillId);
    AvCharPreloadSkillEffects(skillId);
    float t = skill ? skill->activation : 0;
    AvCharStatics& s = AvCharS();
    // This time replaces the skill's own for a single cast. It is shared by all characters and put
    // back to forever once taken, or the next cast would use it too.
    if (!std::isinf(s.nextSkillActivateTime))
    {
        t = s.nextSkillActivateTime;
        s.nextSkillActivateTime = AV_CHAR_FOREVER;
    }
    SpawnSkillEffects(skill, t);
    // Too short for a cast animation: the hit is queued at once, with negative times raised to 0.
    if (t < 0.1f)
    {
        AddTrigger(std::max(t, 0.0f), AV_CHAR_TRIGGER_HIT, 0, 0);
        IBroadcastActivate(m_agentId, skillId, t, t);
        FreeAction(action);
        return;
    }
    unsigned cast, endAnim;
    const uint32_t target = action->payload[0];
    if (skill && (skill->flags & 0x100))
    {
        cast = skill->type == 22 ? 46 : 47;
        endAnim = skill->type == 22 ? 38 : 39;
    }
    else if (!target || target == m_agentId)
    {
        // Short casts share animation 52; above 0.667 s and again above 1.5 s the choice depends
        // on whether the caster targets itself. A cast of 1 s plays 50 on oneself and 51 on
        // another.
        cast = t <= 0.667f ? 52 : t <= 1.5f ? 50 : 48;
        endAnim = 36;
    }
    else
    {
        cast = t <= 0.667f ? 52 : t <= 1.5f ? 51 : 49;
        endAnim = 37;
    }
    uint32_t id;
    int32_t index;
    if (!skill || (!IExplicit(this, skill->animation1, &id, &index) && !IExplicit(this, skill->animation2, &id, &index)))
        AvCharAnimLookup(AnimSet(), m_model, m_stance, cast, &id, &index);
    float e = IEventTime(m_model, index, SEQ_TRIGGER_EXECUTE);
    if (std::isinf(e))
        e = 0;
    // With t = 2 and the hit moment at 0.75 the sequence starts after 1.25 s, and endAnim fills
    // the wait. A sequence without a hit moment has e = 0, so its lead is the whole of t.
    const float lead = t - e;
    if (lead > 0.1f)
    {
        PlayAnimation(endAnim);
        const uint32_t packed = ((m_transformed ? 1u : 0u) << 24) | (cast << 16) | ((uint32_t)index & 0xFFFF);
        AddTrigger(lead, AV_CHAR_TRIGGER_LATE_CAST, id, packed);
    }
    else if (e > 0 && m_model && index != SEQ_INDEX_UNDEFINED)
    {
        // Squeezes a sequence that would hit too late: with t = 0.5, e = 1 and a length of 2 s it
        // plays in 1 s and hits at 0.5.
        SetAnimation(cast, id, index, AvSeqGetLength(m_model, index) * t / e);
    }
    else
    {
        SetAnimation(cast, id, index, AV_CHAR_FOREVER); // no hit moment: its natural length
    }
    AddTrigger(t, AV_CHAR_TRIGGER_HIT, 0, 0);
    IBroadcastActivate(m_agentId, skillId, t, t);
    FreeAction(action);
}

// Ends a skill early. Animation 45 is the one DoSkill uses for attack skills. The message carries
// m_skillId, so it has to go out before that is cleared.
void CAvChar::DoSkillStop(ActionChar* action)
{
    EndAttackOrSkill();
    if (m_animation == 45)
        PlayAnimation(GetRestAnimation());
    SpawnEffectModelById(kSkillEndFile, 0);
    IBroadcastSkill(UI_MSG_AGENT_SKILL_END, m_agentId, m_skillId);
    FreeAction(action);
    m_skillId = 0;
    m_attackStreak = 0;
}

// Breaks off a cast before its hit. The shared activation time is dropped so that it can't reach
// the next cast, and the late animation and the hit are cancelled before the rest pose is chosen,
// or they would fire into it.
void CAvChar::DoSkillInterrupt(ActionChar* action)
{
    AvCharS().nextSkillActivateTime = AV_CHAR_FOREVER;
    if (m_animFlags & AV_CHAR_ANIM_CAST_LEAD_PENDING)
        CancelTriggers(AV_CHAR_TRIGGER_LATE_CAST);
    CancelTriggers(AV_CHAR_TRIGGER_HIT);
    if (m_animFlags & AV_CHAR_ANIM_ATTACK_CAST)
        PlayAnimation(GetRestAnimation());
    SpawnEffectModelById(kSkillEndFile, 0);
    AvSoundPlayEffect(0, &m_position, IsControlled());
    IBroadcastSkill(UI_MSG_AGENT_SKILL_END, m_agentId, m_skillId);
    FreeAction(action);
    m_skillId = 0;
    m_attackStreak = 0;
}
