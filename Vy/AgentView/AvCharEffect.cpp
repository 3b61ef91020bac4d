/*
 * Delays what is shown of a character until the action that caused it plays. Most updates write
 * the agent's record at once and queue an effect carrying the same change; PlayEffect later
 * applies it to m_dataVisible and adds the texts, sounds, models and interface messages.
 * QueueEffect ties an effect to the action named by lastActionAgent and lastActionCode.
 * PlayActionEffects plays what an action holds, and PlayFreeEffects plays effects without an
 * action from the head of the queue. An effect still waiting for its action holds back the free
 * ones behind it, which keeps a character's changes in order.
 */
#include "Vy/AgentView/AvChar.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Random.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Map/MapData.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"
#include "Vy/AgentView/AvAnimSet.h"
#include "Vy/AgentView/AvCharLocal.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvGhost.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/AgentView/AvMusic.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/AgentView/AvSeq.h"
#include "Vy/AgentView/AvShadow.h"
#include "Vy/AgentView/AvSound.h"
#include "Vy/AgentView/AvUtil.h"
#include "Vy/AgentView/AvWorld.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"

#include <algorithm>
#include <cmath>

using ActionChar = IAgentView::ActionChar;
using EffectChar = IAgentView::EffectChar;

namespace
{

constexpr uint32_t kUiMsgAgentResurrected = 0x1000008E;
constexpr uint32_t kLevelUpFile = 9190;
// The outcome of the player's attack, told over its target: the text by outcome (0 to 4, then any
// other), in yellow, text style 9, floater kind 2.
constexpr uint32_t kAttackResultTexts[6] = {471, 473, 475, 476, 478, 480};
constexpr uint32_t kAttackResultColour = 0xFFFFFF00, kAttackResultStyle = 9, kAttackResultKind = 2;
// The effect models of a stat change on the char: energy changed or health gained, health lost.
constexpr uint32_t kStatGainFile = 9185, kStatLossFile = 9182;
// Ghost flags of a stat change's model when the controlled char is its target or its source.
constexpr uint32_t kStatEffectGhostControlled = 4;

// For effects being played: a stat index out of range gives null, and the caller skips the change
// while PlayEffect still frees the effect.
AvCharStat* IVisibleStat(CAvChar* view, uint32_t stat)
{
    return stat < AV_CHAR_STATS ? &view->m_dataVisible.stats[stat] : nullptr;
}

// For updates arriving now: besides the index it needs the record, and logs what it drops. Callers
// that get null return before queuing, so the shown copy gets no change that the record missed.
AvCharStat* IDataStat(CAvChar* view, unsigned stat)
{
    if (stat >= AV_CHAR_STATS || !view->m_data)
    {
        AvLog(2, u"Character stat %u of agent %u ignored", stat, view->m_agentId);
        return nullptr;
    }
    return &view->m_data->stats[stat];
}

// The flag is the guard: a second hit within the 0.15 s neither adds the texture layer again nor
// starts another trigger. It is set even without a model, so the trigger runs in that case too.
void IHitFlash(CAvChar* view)
{
    if (AvSelectionIsEnabled() && !(view->m_charFlags & AV_CHAR_FLAG_HIT_FLASH))
    {
        view->m_charFlags |= AV_CHAR_FLAG_HIT_FLASH;
        if (view->m_model)
            ModelAddTexId(view->m_model, AV_CHAR_HIT_FLASH_TEX_LAYER);
        view->AddTrigger(0.15f, AV_CHAR_TRIGGER_HIT_FLASH, 0, 0);
    }
}

} // namespace

// Answers the queued effect with its payload still to be filled by the caller. Nothing plays here,
// so the caller may write the payload after the effect is linked.
EffectChar* CAvChar::QueueEffect(uint32_t code)
{
    EffectChar* effect = AvEffectAlloc();
    effect->code = code;
    effect->agentId = m_agentId;
    m_effectQueue.Link(effect, LIST_LINK_BEFORE);
    const AvCharStatics& s = AvCharS();
    // The search runs from the tail, so when the owner has several actions with the same code the
    // effect joins the one nearest the tail. If the owner or the action is gone, the effect stays
    // free and PlayFreeEffects can play it.
    if (s.lastActionAgent)
        if (CAvChar* owner = AvCharFind(s.lastActionAgent))
            for (ActionChar* a = owner->m_actionQueue.Tail(); a; a = owner->m_actionQueue.Prev(a))
                if (a->code == s.lastActionCode)
                {
                    effect->action = a;
                    a->effects.Link(effect, LIST_LINK_BEFORE);
                    break;
                }
    return effect;
}

void CAvChar::FreeEffect(EffectChar* effect)
{
    // An effect with an action sits in two lists, the character's queue and the action's. Freeing
    // takes it out of both, and PlayActionEffects relies on that to reach the end of the action's
    // list.
    if (effect->action)
        ASSERT_TEXT(effect->link1.IsLinked(), "effect->effectLink.IsLinked()");
    ASSERT_TEXT(effect->link0.IsLinked(), "effect->queueLink.IsLinked()");
    AvEffectFree(effect); // its links unlink themselves
}

// Stops at the first effect that belongs to an action, even if free ones follow, because playing
// those early would show changes out of order.
void CAvChar::PlayFreeEffects()
{
    while (EffectChar* head = m_effectQueue.Head())
    {
        if (head->action)
            return;
        PlayEffect(head);
    }
    // Reached only with an empty queue, when nothing shown is still owed. The shown value then
    // takes the record's shown fraction, e.g. limit 0.8 and value 0.6 give 0.6, which removes
    // drift between the two. While effects wait, the early return above keeps the record from
    // being revealed too soon.
    if (m_data)
    {
        for (unsigned i = 0; i < AV_CHAR_STATS; ++i)
        {
            const AvCharStat& latest = m_data->stats[i];
            m_dataVisible.stats[i].value = std::min(latest.limit, latest.value);
        }
    }
}

// The action's effects may lie on several characters. For each one, the receiver's queue is played
// from its head up to and including that effect, so older effects go first even if they belong to
// other actions.
void CAvChar::PlayActionEffects(ActionChar* action)
{
    while (EffectChar* q = action->effects.Head())
    {
        CAvChar* r = AvCharFind(q->agentId);
        // The receiver has no view any more, so there is nothing to show; the effect is still
        // freed, or the loop would meet the same head again.
        if (!r)
        {
            FreeEffect(q);
            continue;
        }
        EffectChar* damage = nullptr;
        bool death = false;
        // Looks only at the effects ahead of q, before any of them plays and is freed. A damage
        // effect followed or preceded there by a death or knock-down gets bit 0x10000, which
        // AvCharPlayDamage hands on to PlayHitOn.
        for (EffectChar* e = r->m_effectQueue.Head(); e && e != q; e = r->m_effectQueue.Next(e))
        {
            if (e->code == EFFECT_CHAR_DAMAGE)
                damage = e;
            else if ((e->code == EFFECT_CHAR_STATUS_CHANGE && (e->payload[0] & CHAR_STATUS_DEAD)) ||
                     e->code == EFFECT_CHAR_KNOCKDOWN)
                death = true;
        }
        if (damage && death)
            damage->payload[4] |= 0x10000;
        for (;;)
        {
            EffectChar* head = r->m_effectQueue.Head();
            // Compared before playing, because PlayEffect frees the head and q must not be looked
            // at afterwards.
            const bool last = head == q;
            r->PlayEffect(head);
            if (last)
                break;
        }
        // The effects behind q may have waited only for it, so the free ones now at the head can
        // follow.
        r->PlayFreeEffects();
    }
}

// Plays one effect and frees it at the end. Cases must leave by break, not return: an effect left
// in the queue would be played again and again by PlayFreeEffects. The payload p is valid only
// until FreeEffect.
void CAvChar::PlayEffect(EffectChar* e)
{
    const uint32_t* p = e->payload;
    switch (e->code)
    {
    case EFFECT_CHAR_NOTIFY: {
        const uint32_t words[3] = {AvCharFloatWord(16.0f), AvCharFloatWord(0.25f), m_agentId};
        AvCharBroadcast(UI_MSG_AGENT_NOTIFY, words);
        break;
    }
    case EFFECT_CHAR_DAMAGE:
        AvCharPlayDamage(this, e);
        break;
    case EFFECT_CHAR_MARKER: {
        m_marker = (uint8_t)p[0];
        const uint32_t words[2] = {m_agentId, p[0]};
        AvCharBroadcast(UI_MSG_AGENT_MARKER, words);
        break;
    }
    case EFFECT_CHAR_TEXT_COUNT: {
        const uint32_t green = 0xFF00FF00u;
        PostFloatingText(2, (const char16_t*)TextEncodeStringArgs(1149, 1u, p[0], 0u), &green, 8, 0);
        break;
    }
    case EFFECT_CHAR_TEXT_VALUE: {
        static const uint32_t s_colors[4] = {0xFF0000FFu, 0xFFFF0000u, 0xFFFADC46u, 0xFF7D6E96u};
        // A colour kind of 4 or more is outside the table and is shown in white.
        const uint32_t color = p[0] < 4 ? s_colors[p[0]] : 0xFFFFFFFFu;
        PostFloatingText(2, (const char16_t*)TextEncodeStringArgs(1150, 1u, p[1], 0u), &color, 8, 0);
        break;
    }
    case EFFECT_CHAR_LEVEL_UP: {
        // LevelUp wrote the record when the update came; the shown level and the interface message
        // wait until here, so they coincide with the effect model.
        m_dataVisible.level = (uint8_t)p[0];
        AvCharPendingGhost* r = AvCharEffectModelNew(this, kLevelUpFile, 0, 0, 0);
        r->ghostFlags = IsControlled() ? 5 : 1;
        AvCharEffectModelStart(r);
        AvCharDataBroadcastLevel(m_agentId, (uint8_t)p[0]);
        break;
    }
    case EFFECT_CHAR_ATTACK_RESULT: {
        // The attacker is known only through the linked action. Without one, or when the char
        // struck itself, there is no weapon sound or spark, but the text below may still appear.
        CAvChar* a = e->action ? AvCharFind(e->action->agentId) : nullptr;
        EnterAlert();
        if (a && a != this)
        {
            a->EnterAlert();
            AvSoundPlayKeyed(a->m_weaponSound, GetStruckArmorFlags(), p[1], &m_position,
                             IsControlled() || a->IsControlled());
            if (p[1] == 0)
                SpawnHitSpark(p[0], 1);
        }
        // Agent 0 never counts as the controlled one. Outcomes past the table use its last text:
        // outcome 2 gives 475, outcome 7 gives 480.
        if (p[0] && p[0] == ManagerGetControlledAgent())
            PostFloatingEvent(TextEncodeString(kAttackResultTexts[std::min<uint32_t>(p[1], 5)]), kAttackResultColour,
                              kAttackResultStyle, kAttackResultKind);
        break;
    }
    case EFFECT_CHAR_AURA:
        // Only attaching needs the range check, because it reads the aura's table entry. The model
        // is scaled by the pick radius over 14, so a radius of 21 gives 1.5.
        if (p[1] == 0)
            DetachLinkObject(AV_CHAR_LINK_AURA, p[0]);
        else if (p[0] < CONST_AURAS)
            AttachLinkObject(AV_CHAR_LINK_AURA, p[0], ConstAuraGetData(p[0])->modelFileId, PickRadius() / 14.0f, 0);
        break;
    case EFFECT_CHAR_EFFECT_MODEL:
        SpawnEffectModelById(AvCharEffectFile(p[1]), p[0]);
        break;
    case EFFECT_CHAR_GROUND_EFFECT:
        // An effect without a model file shows nothing. Otherwise the words packed by
        // AvCharQueueGroundEffect are taken apart here: plane in the low 16 bits, seconds in the
        // next 8, colour in the top 8.
        if (const uint32_t file = AvCharEffectFile(p[1]))
        {
            const MapPoint ground = {AvCharWordFloat(p[2]), AvCharWordFloat(p[3]), p[4] & 0xFFFF, 0};
            const uint32_t seconds = (p[4] >> 16) & 0xFF;
            AvCharPendingGhost* r = AvCharEffectModelNew(this, file, 0, (float)seconds, AV_CHAR_GHOST_MODE_POINT);
            r->point[0] = ground.x;
            r->point[1] = ground.y;
            r->point[2] = AvWorldGet().getAltitude(ground, 5.0f);
            r->colorId = p[4] >> 24;
            AvCharEffectModelStart(r);
        }
        break;
    case EFFECT_CHAR_ALLEGIANCE:
        // Stored before the refresh, so that the selection is refreshed with the new allegiance in
        // place.
        m_allegiance = (uint8_t)p[0];
        AvSelectRefreshAgent(m_agentId);
        break;
    case EFFECT_CHAR_STAT_CHANGE:
        AvCharPlayStatChange(this, e);
        break;
    case EFFECT_CHAR_STAT_LIMIT:
        if (AvCharStat* s = IVisibleStat(this, p[0]))
        {
            s->limit = AvCharWordFloat(p[1]);
            s->limitRate = AvCharWordFloat(p[2]);
        }
        break;
    case EFFECT_CHAR_NUMBER:
        PostFloatingNumber(p[1], m_agentId, 1);
        break;
    case EFFECT_CHAR_STAT_MAX:
        if (AvCharStat* s = IVisibleStat(this, p[0]))
        {
            // The same rules as SetStatMax applied to the record, now on the shown copy; the two
            // must stay alike or the bars drift from the record. A dead character only gets the
            // number, so its zeroed value is not moved.
            if (m_dataVisible.status & CHAR_STATUS_DEAD)
                s->maximum = p[1];
            else
                AvCharStatSetMax(s, p[1]);
            if (AvMapGetKind() == 0)
                s->value = 1.0f;
        }
        break;
    case EFFECT_CHAR_STAT_RATE:
        if (AvCharStat* s = IVisibleStat(this, p[0]))
            s->valueRate = AvCharWordFloat(p[1]);
        break;
    case EFFECT_CHAR_ENERGY_CHANGE:
        if (AvCharStat* s = IVisibleStat(this, p[0]))
            AvCharStatChange(s, AvCharWordFloat(p[1]));
        break;
    case EFFECT_CHAR_STATUS_SET:
    case EFFECT_CHAR_STATUS_CHANGE:
        PlayStatus(p[0], e->code == EFFECT_CHAR_STATUS_SET);
        break;
    case EFFECT_CHAR_KNOCKDOWN:
        PlayKnockdown(AvCharWordFloat(p[0]));
        break;
    default:
        break; // auras, texts and effect models are drawn by their own modules
    }
    FreeEffect(e);
}

// Drops the pending marker nearest the tail before queuing the new one. Clearing takes effect at
// once instead of being queued; without the removal, the waiting marker would play later and bring
// the mark back.
void CAvChar::SetMarker(uint32_t value)
{
    for (EffectChar* e = m_effectQueue.Tail(); e; e = m_effectQueue.Prev(e))
        if (e->code == EFFECT_CHAR_MARKER)
        {
            FreeEffect(e);
            break;
        }
    if (value == 0)
    {
        m_marker = 0;
        const uint32_t words[2] = {m_agentId, 0};
        AvCharBroadcast(UI_MSG_AGENT_MARKER, words);
        return;
    }
    QueueEffect(EFFECT_CHAR_MARKER)->payload[0] = value;
}

void CAvChar::QueueAura(uint32_t aura, uint32_t on)
{
    EffectChar* e = QueueEffect(EFFECT_CHAR_AURA);
    e->payload[0] = aura;
    e->payload[1] = on;
}

void CAvChar::QueueNotify()
{
    QueueEffect(EFFECT_CHAR_NOTIFY);
}

void CAvChar::QueueTextCount(uint32_t number)
{
    QueueEffect(EFFECT_CHAR_TEXT_COUNT)->payload[0] = number;
}

void CAvChar::QueueTextValue(uint32_t colorKind, uint32_t number)
{
    EffectChar* e = QueueEffect(EFFECT_CHAR_TEXT_VALUE);
    e->payload[0] = colorKind;
    e->payload[1] = number;
}

void CAvChar::QueueAttackResult(uint32_t agent, uint32_t outcome)
{
    EffectChar* e = QueueEffect(EFFECT_CHAR_ATTACK_RESULT);
    e->payload[0] = agent;
    e->payload[1] = outcome;
}

void CAvChar::QueueAllegiance(uint32_t allegiance)
{
    QueueEffect(EFFECT_CHAR_ALLEGIANCE)->payload[0] = allegiance;
}

void CAvChar::QueueEffectModel(uint32_t target, uint32_t effect)
{
    EffectChar* e = QueueEffect(EFFECT_CHAR_EFFECT_MODEL);
    e->payload[0] = target;
    e->payload[1] = effect;
}

void CAvChar::QueueNumber(uint32_t word, uint32_t number)
{
    EffectChar* e = QueueEffect(EFFECT_CHAR_NUMBER);
    e->payload[0] = word;
    e->payload[1] = number;
}

void CAvChar::QueueKnockdown(float seconds)
{
    QueueEffect(EFFECT_CHAR_KNOCKDOWN)->payload[0] = AvCharFloatWord(seconds);
}

// Ground effects have no character of their own, so they go through the placeholder's queue;
// without a placeholder they are dropped.
void AvCharQueueGroundEffect(const float point[2], uint32_t plane, uint32_t word, uint32_t effect, uint32_t duration,
                             uint8_t color)
{
    CAvChar* placeholder = AvCharPlaceholder();
    if (!placeholder)
        return;
    EffectChar* e = placeholder->QueueEffect(EFFECT_CHAR_GROUND_EFFECT);
    e->payload[0] = word;
    e->payload[1] = effect;
    e->payload[2] = AvCharFloatWord(point[0]);
    e->payload[3] = AvCharFloatWord(point[1]);
    // Three values share one word, and the duration is capped at 255 so it cannot spill into the
    // colour. Plane 3, duration 10 and colour 2 give 0x020A0003.
    e->payload[4] = (plane & 0xFFFF) | (std::min(duration, 255u) << 16) | ((uint32_t)color << 24);
    // With no action to wait for it plays at once, ahead of anything still queued on the
    // placeholder. PlayEffect frees e, so it must not be used after this.
    if (!e->action)
        placeholder->PlayEffect(e);
}

// The number shown comes from delta, the bar moves by applied. The two differ when the change was
// cut off: at a shown fraction of 0.1, a delta of -0.3 applies only -0.1. Numbers appear only when
// the player is the target or the source, or when observing the controlled char; the bar is moved
// in any case unless the char is shown dead.
void CAvChar::ShowStatChange(uint32_t source, float delta, float applied, uint32_t skill, uint32_t style)
{
    const bool observed = IsControlled() && MissionCliIsObserver();
    bool shown = (m_charFlags & AV_CHAR_FLAG_PLAYER_SELF) || observed;
    if (!shown && source)
        if (CAvChar* s = AvCharFind(source))
            shown = (s->m_charFlags & AV_CHAR_FLAG_PLAYER_SELF) != 0;
    if (shown)
    {
        // Turns the fraction into units of the shown maximum: -0.25 of 480 gives -120. A maximum
        // of 0 would make each amount 0, which is why SetStatMax fills an empty shown maximum
        // early.
        const int32_t amount = (int32_t)std::lround(delta * (float)m_dataVisible.stats[AV_CHAR_STAT_HEALTH].maximum);
        uint32_t color = 0xFFFF8080u;
        if (style & 0x2)
            color = 0xFF00FFFFu;
        else if (!observed && m_allegiance == CHAR_ALLEGIANCE_HOSTILE)
            color = 0xFFFFFF00u;
        // A heal that rounds to 0 still counts as a gain because of its style bit, so it is not
        // reported as damage taken.
        const bool gain = amount > 0 || (amount == 0 && (style & 0x2));
        if (!gain && (observed || color == 0xFFFF8080u))
        {
            const uint32_t words[2] = {(uint32_t)-amount, skill};
            AvCharBroadcast(UI_MSG_DAMAGE_TAKEN, words);
        }
        // An invisible char gets no floating number; a loss in the default colour is then reported
        // by its own message, except when observing.
        if (m_alpha)
        {
            if (skill == 0)
                PostFloatingNumber((uint32_t)amount, source, 0);
            else
                PostFloatingSkill(skill, (uint32_t)amount, source, 0);
        }
        else if (!observed && color == 0xFFFF8080u)
        {
            const uint32_t words[2] = {0xFFFF8080u, 1};
            AvCharBroadcast(UI_MSG_DAMAGE_UNSEEN, words);
        }
    }
    if (!(m_dataVisible.status & CHAR_STATUS_DEAD))
    {
        AvCharStat& health = m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
        float ignored;
        // Starts from the shown fraction, not the raw value: with limit 0.5 and value 0.9, a loss
        // of 0.1 gives 0.4.
        AvCharStatAdd(std::min(health.limit, health.value), applied, &health.value, &ignored);
    }
}

// Shows one damage effect: number and bar, flash, sound, alert, and the attacker's hit. It may
// return early, since PlayEffect frees the effect either way.
void AvCharPlayDamage(CAvChar* view, EffectChar* e)
{
    const float delta = AvCharWordFloat(e->payload[1]);
    if (delta > 0)
    {
        // A damage report that heals is the server's fault: it is dropped.
        AvLog(2, u"Damage with a positive amount on agent %u dropped", view->m_agentId);
        return;
    }
    const uint32_t flags = e->payload[4];
    // Bit 0x2 means ChangeHealth left the record alone, so the number and the bar are skipped too;
    // flash, sound and alert still follow.
    if (!(flags & 0x2))
        view->ShowStatChange(e->payload[0], delta, AvCharWordFloat(e->payload[2]), e->payload[3], 0);
    IHitFlash(view);
    CAvChar* a = e->action ? AvCharFind(e->action->agentId) : nullptr;
    view->EnterAlert();
    // Bigger hits are more likely to be heard: -0.1 compares the random number with 0.2, -0.5 with
    // 1.0. The size also picks the sound: -0.1 gives index 2, -0.3 gives 3, -0.6 gives 4.
    if (delta != 0 && RandomFloat() < -2 * delta)
    {
        const unsigned index = delta <= -0.5f ? 4 : delta <= -0.25f ? 3 : 2;
        if (view->m_model)
            AvSoundPlayModelKey(view->m_model, index, &view->m_position, view->IsControlled());
    }
    if (!a || a == view)
        return;
    a->EnterAlert();
    // The exclusive or leaves the bit set only when exactly one of the two is on the own side, so
    // only fights between sides reset the combat timer.
    if (((a->m_charFlags ^ view->m_charFlags) & AV_CHAR_FLAG_OWN_SIDE) != 0)
        AvMusicResetCombatTimer();
    uint32_t hitFlags = flags, kind = 0;
    // Tells PlayHitOn what kind of action struck; only a callback action also passes its value on.
    if (e->action->code == ACTION_CHAR_SKILL_EFFECT)
        hitFlags |= 0x40000;
    else if (e->action->code == ACTION_CHAR_CALLBACK)
    {
        hitFlags |= 0x80000;
        kind = e->action->value;
    }
    if (!(flags & 0x20000))
        a->PlayHitOn(view->m_agentId, hitFlags, kind);
}

// The effect model of a stat change, scaled to the char and following it; seen by the controlled
// char's own ghost flags when it is concerned.
static void IStatChangeEffect(CAvChar* view, uint32_t file, bool controlled)
{
    AvCharPendingGhost* r =
        AvCharEffectModelNew(view, file, 0, 0, AV_CHAR_GHOST_MODE_SCALE | AV_CHAR_GHOST_MODE_FOLLOW);
    r->ghostFlags = controlled ? kStatEffectGhostControlled : 0;
    AvCharEffectModelStart(r);
}

// For energy and health alike, bit 0x1 of the flags holds back the change of the shown copy, while
// the effect model still appears.
void AvCharPlayStatChange(CAvChar* view, EffectChar* e)
{
    const uint32_t* p = e->payload;
    const uint32_t stat = p[1];
    if (stat == AV_CHAR_STAT_ENERGY)
    {
        // Uses the applied amount, not the requested one, so the shown energy moves by what the
        // record really moved.
        if (!(p[5] & 0x1))
            AvCharStatChange(&view->m_dataVisible.stats[AV_CHAR_STAT_ENERGY], AvCharWordFloat(p[3]));
        IStatChangeEffect(view, kStatGainFile, view->IsControlled());
        return;
    }
    if (stat != AV_CHAR_STAT_HEALTH)
        return;
    const float delta = AvCharWordFloat(p[2]);
    uint32_t style = 0, file = 0;
    // A delta of exactly 0 leaves file at 0, so there is no model, flash or alert.
    if (delta > 0)
    {
        style = 0x2;
        file = kStatGainFile;
    }
    else if (delta < 0)
    {
        file = kStatLossFile;
        view->EnterAlert();
        IHitFlash(view);
    }
    if (!(p[5] & 0x1))
        view->ShowStatChange(p[0], delta, AvCharWordFloat(p[3]), p[4], style);
    if (file)
    {
        // The source counts as well: a controlled healer gets the controlled ghost flags on the
        // target's effect.
        const CAvChar* source = p[0] ? AvCharFind(p[0]) : nullptr;
        IStatChangeEffect(view, file, view->IsControlled() || (source && source->IsControlled()));
    }
}

// Record updates with a view.

void CAvChar::SetGuild(uint16_t guild)
{
    if (m_data)
        m_data->guild = guild;
    RefreshCape();
}

void CAvChar::SetProfessions(uint8_t primary, uint8_t secondary)
{
    if (m_data)
    {
        m_data->primary = primary;
        m_data->secondary = secondary;
    }
    // Professions, like SetLevel and SetPose, go to the shown copy at once; nothing is queued, so
    // the interface hears of them immediately.
    m_dataVisible.primary = primary;
    m_dataVisible.secondary = secondary;
    AvCharDataBroadcastProfessions(m_agentId, primary, secondary);
}

void CAvChar::SetLevel(uint8_t level)
{
    if (m_data)
        m_data->level = level;
    m_dataVisible.level = level;
    AvCharDataBroadcastLevel(m_agentId, level);
}

void CAvChar::LevelUp(uint8_t level)
{
    if (m_data)
        m_data->level = level;
    QueueEffect(EFFECT_CHAR_LEVEL_UP)->payload[0] = level;
}

void CAvChar::SetTeamColor(uint8_t color)
{
    // Repeating the same colour does not refresh the cape again.
    if (m_data && m_data->teamColor != color)
    {
        m_data->teamColor = color;
        RefreshCape();
    }
}

void CAvChar::SetPose(uint8_t pose)
{
    if (m_data)
        m_data->pose = pose;
    m_dataVisible.pose = pose;
}

void CAvChar::ChangeHealth(uint32_t source, float delta, uint32_t kind, uint32_t flags)
{
    float applied = 0;
    // With bit 0x2 or without a record, applied stays 0, yet the effect is queued so that the hit
    // itself can still be shown.
    if (!(flags & 0x2) && m_data)
        applied = AvCharStatChange(&m_data->stats[AV_CHAR_STAT_HEALTH], delta);
    EffectChar* e = QueueEffect(EFFECT_CHAR_DAMAGE);
    e->payload[0] = source;
    e->payload[1] = AvCharFloatWord(delta);
    e->payload[2] = AvCharFloatWord(applied);
    e->payload[3] = kind;
    e->payload[4] = flags;
}

void CAvChar::ChangeStat(uint32_t source, unsigned stat, float delta, uint32_t kind, uint32_t flags)
{
    AvCharStat* s = IDataStat(this, stat);
    if (!s)
        return;
    const float applied = AvCharStatChange(s, delta);
    EffectChar* e = QueueEffect(EFFECT_CHAR_STAT_CHANGE);
    e->payload[0] = source;
    e->payload[1] = stat;
    e->payload[2] = AvCharFloatWord(delta);
    e->payload[3] = AvCharFloatWord(applied);
    e->payload[4] = kind;
    e->payload[5] = flags;
}

void CAvChar::ChangeEnergy(unsigned stat, float delta)
{
    ASSERT_TEXT(stat == AV_CHAR_STAT_ENERGY, "stat == AV_CHAR_STAT_ENERGY");
    if (m_data)
        AvCharStatChange(&m_data->stats[AV_CHAR_STAT_ENERGY], delta);
    // Carries the requested delta, not the applied one; playing it lets AvCharStatChange limit the
    // change again, from the shown fraction.
    EffectChar* e = QueueEffect(EFFECT_CHAR_ENERGY_CHANGE);
    e->payload[0] = stat;
    e->payload[1] = AvCharFloatWord(delta);
}

void CAvChar::SetStatLimit(unsigned stat, float limit, float limitRate)
{
    AvCharStat* s = IDataStat(this, stat);
    if (!s)
        return;
    s->limit = limit;
    s->limitRate = limitRate;
    EffectChar* e = QueueEffect(EFFECT_CHAR_STAT_LIMIT);
    e->payload[0] = stat;
    e->payload[1] = AvCharFloatWord(limit);
    e->payload[2] = AvCharFloatWord(limitRate);
}

void CAvChar::SetStatValue(unsigned stat, float value)
{
    AvCharStat* s = IDataStat(this, stat);
    if (!s)
        return;
    s->value = value;
    // Written to both copies with no effect queued, so it shows ahead of changes still waiting.
    // IDataStat has already checked the index.
    m_dataVisible.stats[stat].value = value;
}

void CAvChar::SetStatMax(unsigned stat, uint32_t maximum)
{
    AvCharStat* s = IDataStat(this, stat);
    if (!s)
        return;
    // Rescaling would move the fractions, and a maximum of 0 would fill the stat; a dead character
    // must keep its zeroed values, so only the number is stored.
    if (m_data->status & CHAR_STATUS_DEAD)
        s->maximum = maximum;
    else
        AvCharStatSetMax(s, maximum);
    // A first maximum is shown at once, because damage played before this effect needs it to
    // compute its number. Later maximums wait for the effect.
    if (m_dataVisible.stats[stat].maximum == 0)
        m_dataVisible.stats[stat].maximum = maximum;
    if (AvMapGetKind() == 0)
        s->value = 1.0f;
    EffectChar* e = QueueEffect(EFFECT_CHAR_STAT_MAX);
    e->payload[0] = stat;
    e->payload[1] = maximum;
}

void CAvChar::SetStatRate(unsigned stat, float rate)
{
    AvCharStat* s = IDataStat(this, stat);
    if (!s)
        return;
    s->valueRate = rate;
    EffectChar* e = QueueEffect(EFFECT_CHAR_STAT_RATE);
    e->payload[0] = stat;
    e->payload[1] = AvCharFloatWord(rate);
}

// The dead flag and the ground alignment change now, while the rest of the status waits for
// PlayStatus. ChangeStatus leaves both alone until its effect plays.
void CAvChar::SetStatus(uint32_t status)
{
    if (m_data)
        AvCharDataApplyStatus(m_data, status);
    QueueEffect(EFFECT_CHAR_STATUS_SET)->payload[0] = status;
    if (status & CHAR_STATUS_DEAD)
        m_charFlags |= AV_CHAR_FLAG_DEAD;
    else
        m_charFlags &= ~AV_CHAR_FLAG_DEAD;
    SetGroundAligned((status & CHAR_STATUS_DEAD) != 0);
}

void CAvChar::ChangeStatus(uint32_t status)
{
    if (m_data)
        AvCharDataApplyStatusChange(m_data, status);
    QueueEffect(EFFECT_CHAR_STATUS_CHANGE)->payload[0] = status;
}

// Status, death and knock-down.

void CAvChar::PlayStatus(uint32_t f, bool)
{
    const uint32_t old = m_dataVisible.status;
    if (f == old)
        return;
    // Two differences: diff drives what is seen, while changed keeps only the bits the interface
    // is told about. Going from 0x10 to 0x1000 gives diff 0x1010 but changed 0x10; a change of
    // 0x1000 alone plays an animation and sends no message.
    const uint32_t changed = (f ^ old) & AV_CHAR_STATUS_MASK;
    const uint32_t diff = f ^ old;
    if (diff & CHAR_STATUS_DEAD)
    {
        if (f & CHAR_STATUS_DEAD)
        {
            for (AvCharStat& stat : m_dataVisible.stats)
                stat.value = stat.valueRate = 0;
            if (m_allegiance != CHAR_ALLEGIANCE_OWN)
                AvSelectOnAgentRemoved(m_agentId, false);
            DetachAllLinkObjects(false, AV_CHAR_LINK_AURA);
            // Layer and flag go together: IHitFlash adds the layer whenever the flag is clear, so
            // a layer left behind here could be added a second time.
            if ((m_charFlags & AV_CHAR_FLAG_HIT_FLASH) && m_model)
                ModelRemoveTexId(m_model, AV_CHAR_HIT_FLASH_TEX_LAYER);
            m_charFlags &= ~AV_CHAR_FLAG_HIT_FLASH;
            // A monster or other non-player character lets go of what it holds, unless a costume
            // keeps showing it.
            if (!m_playerId)
            {
                if (m_weaponType != AV_CHAR_NO_ITEM_TYPE)
                    UnequipItem(0);
                if (m_offhandType != AV_CHAR_NO_ITEM_TYPE)
                    UnequipItem(1);
            }
            ReleaseHeldDrops();
            m_animFlags &= ~AV_CHAR_ANIM_WAITING;
            m_charFlags |= AV_CHAR_FLAG_DYING;
            if (AvGhost* wake = AvGhostFindByAgent(m_agentId))
                AvGhostDestroyAfter(wake, 0);
            ApplyCostume();
        }
        else
        {
            const AvCharStat& health = m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
            // Death zeroed the shown value, so anything else means health moved while the char was
            // still shown dead. It is only logged; the resurrection goes on.
            if (std::min(health.limit, health.value) != 0)
                AvLogChar(2, CharCliAgentGetName(m_agentId), u"Health non-zero on resurrect");
            // A non-player character takes back what the character client says it holds.
            uint32_t def = 0;
            void* object = nullptr;
            // Only a character definition with an object behind it is asked for its items, and a
            // slot answering 0 stays empty.
            if (!m_playerId && AgentGetDef(m_agentId, &def, &object) && def == VY_AGENTDEF_CHAR && object)
                for (uint32_t slot = 0; slot < 2; ++slot)
                    if (const uint32_t item = CharCliAgentGetProp(m_agentId, slot))
                        EquipItem(slot, item);
            m_charFlags &= ~(AV_CHAR_FLAG_DYING | AV_CHAR_FLAG_DEAD);
            if (m_playerId && (AvMapGetMissionType() == 3 || AvMapGetMissionType() == 19))
                AttachLinkObject(AV_CHAR_LINK_MISSION, 0, AV_CHAR_MISSION_LINK_FILE, 1.0f,
                                 AV_CHAR_LINK_ATTACH_REUSE | AV_CHAR_LINK_ATTACH_UNLOADED);
            SetGroundAligned(false);
            ManagerRefreshHighlight(this);
            if (m_shadow)
                AvShadowFadeOut(m_shadow, 0);
            m_dataVisible.status = f; // the rest animation reads the shown status
            PlayAnimation(34);
            if (IsControlled())
                AvCharBroadcast(kUiMsgAgentResurrected, nullptr);
            RefreshLabel(m_flags, m_flags, true);
            AvSelectRefreshAgent(m_agentId);
            ApplyCostume();
        }
    }
    if ((diff & AV_CHAR_STATUS_LAYERED) && m_model)
    {
        if (f & AV_CHAR_STATUS_LAYERED)
            ModelAddTexId(m_model, AV_CHAR_STATUS_TEX_LAYER);
        else
            ModelRemoveTexId(m_model, AV_CHAR_STATUS_TEX_LAYER);
    }
    if (diff & CHAR_STATUS_LINKED_MODEL)
    {
        if (f & CHAR_STATUS_LINKED_MODEL)
            AttachLinkObject(AV_CHAR_LINK_STATUS, 0, AV_CHAR_STATUS_LINK_FILE, 1.0f,
                             AV_CHAR_LINK_ATTACH_REUSE | AV_CHAR_LINK_ATTACH_UNLOADED);
        else
            DetachLinkObject(AV_CHAR_LINK_STATUS, 0);
    }
    if (diff & 0x1000)
    {
        // Leaving this status while seated plays nothing, so the seated animation is not
        // interrupted.
        if (f & 0x1000)
            PlayAnimation(14);
        else if (!(m_charFlags & AV_CHAR_FLAG_SEATED))
            PlayAnimation(16);
    }
    if (diff & 0x2000)
        PlayAnimation((f & 0x2000) ? 10 : 11);
    if (diff & 0x4000)
        PlayAnimation((f & 0x4000) ? 8 : 9);
    if (diff & (AV_CHAR_STATUS_COSTUME | AV_CHAR_STATUS_WEAPON_COSTUME))
    {
        // The costumes read the shown status.
        m_dataVisible.status = f;
        if (diff & AV_CHAR_STATUS_COSTUME)
            ApplyCostume();
        ApplyWeaponCostume();
    }
    // Committed before the broadcast, so a listener that reads the view during the message finds
    // the new status.
    m_dataVisible.status = f;
    if (changed)
        AvCharDataBroadcastStatus(m_agentId, f, changed);
}

// Fits a fall, a time on the ground and a rise into the given seconds.
void CAvChar::PlayKnockdown(float seconds)
{
    // The negated test also rejects NaN, which a plain comparison with 0 would let through;
    // infinity is caught by the second.
    if (!(seconds > 0) || !std::isfinite(seconds))
    {
        AvLog(2, u"Knock-down of %g s ignored", (double)seconds);
        return;
    }
    // An animation of higher priority is not interrupted; one of equal priority is.
    if (Priority() > AvCharGetAnimRow(56).priority)
        return;
    uint32_t fallId, riseId;
    int32_t fallIndex, riseIndex;
    const bool fall = AvCharAnimLookup(AnimSet(), m_model, m_stance, 56, &fallId, &fallIndex);
    const bool rise = AvCharAnimLookup(AnimSet(), m_model, m_stance, 58, &riseId, &riseIndex);
    if (!fall || !rise || !m_model)
    {
        SetAnimation(58, riseId, riseIndex, seconds);
        return;
    }
    float f = AvSeqGetLength(m_model, fallIndex), r = AvSeqGetLength(m_model, riseIndex);
    // Both parts shrink by the same factor when they do not fit: 1.2 s and 0.8 s in 1.5 s become
    // 0.9 s and 0.6 s.
    if (f + r > seconds && f + r > 0)
    {
        const float scale = seconds / (f + r);
        f *= scale;
        r *= scale;
    }
    // Already falling or lying: the fall is not restarted, only the old rise is cancelled so that
    // the new one replaces it.
    if ((m_animFlags & AV_CHAR_ANIM_KNOCKED_DOWN) && (m_animation == 56 || m_animation == 57))
        CancelTrigger(AV_CHAR_TRIGGER_RISE);
    else
        SetAnimation(56, fallId, fallIndex, f);
    // The rise starts so that it ends exactly at the given time: 3 s with a rise of 0.8 s triggers
    // at 2.2 s. The trigger carries the rise's length, which may have been shortened above.
    AddTrigger(seconds - r, AV_CHAR_TRIGGER_RISE, AvCharFloatWord(r), 0);
}
