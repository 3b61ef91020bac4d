/*
 * Runs the life of a character's view from construction through the per-frame update and draw to
 * teardown, and starts and ends the module these views share. A view reads two copies of its
 * state: the agent's record, which takes changes at once, and the shown copy, which queued effects
 * bring up to date and which drawing uses. Update must come before Draw in a frame, because it
 * plays the effects and actions that pick the sequence Draw then applies and steps. Module start
 * creates a placeholder for agent 0 and registers the manager's hooks. Module end destroys the
 * views before the pools and tables they hold records of.
 */
#include "Vy/AgentView/AvChar.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Model/Model.h"
#include "Vy/AgentView/AvAnimSet.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/AgentView/AvCharLocal.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvFootprint.h"
#include "Vy/AgentView/AvGhost.h"
#include "Vy/AgentView/AvItem.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/AgentView/AvMusic.h"
#include "Vy/AgentView/AvShadow.h"
#include "Vy/AgentView/AvUtil.h"
#include "Vy/AgentView/AvWorld.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Mission/MissionCli.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using ActionChar = IAgentView::ActionChar;
using EffectChar = IAgentView::EffectChar;
using CTrigger = IAgentView::CTrigger;

AvCharStatics& AvCharS()
{
    // Built at the first call, so the state exists whichever module asks for it first.
    static AvCharStatics s_statics;
    return s_statics;
}

void AvCharBroadcast(uint32_t message, const uint32_t* words)
{
    // The payload travels as a bare address in the first message parameter, so receivers must cast
    // it back to words.
    FrameBroadcastMsg(message, (uintptr_t)words, 0);
}

// Copies the bits rather than converting the value: the word 0x3F800000 gives 1.0f, not
// 1065353216.0f. Message payloads are arrays of 32-bit words, so floats cross them this way;
// memcpy avoids the undefined behaviour of a pointer cast.
float AvCharWordFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

uint32_t AvCharFloatWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

// The order matters: the shown copy gets defaults before the placeholder's early return, which
// leaves m_data null and builds no composite. For a real agent the record is fetched and completed
// before it is copied, and the status bits in that copy then choose the pose, the links and the
// dead flag.
CAvChar::CAvChar(uint32_t agentId, uint32_t viewType, uint32_t classId, uint8_t allegiance, uint32_t playerId)
    : CAvAgent(agentId, viewType),
      m_actionQueue(LinkOffsetOf(&ActionChar::link0)),
      m_actionSidelineQueue(LinkOffsetOf(&ActionChar::link0)),
      m_classId(classId),
      m_effectQueue(LinkOffsetOf(&EffectChar::link0)),
      m_linkObjects(LinkOffsetOf(&AvCharLinkObject::link)),
      m_playerId(playerId),
      m_allegiance(allegiance)
{
    AvCharDataInit(&m_dataVisible);
    if (!agentId)
        return; // the placeholder
    // The test for a non-zero id keeps a non-player character from matching while the client's own
    // player id is still 0.
    if (playerId && playerId == MissionCliGetPlayerId())
        m_charFlags |= AV_CHAR_FLAG_PLAYER_SELF;
    BuildComposite();
    AvCharOverheadCreate(&m_overhead);
    const uint32_t* classData = CompositeGetClassData(classId);
    if (classData && CharCliAppearanceGet(6, classData[CHAR_CLASS_WORD_APPEARANCE]) == 1)
        m_charFlags |= AV_CHAR_FLAG_APPEARANCE6;
    m_data = AvCharDataGet(agentId);
    // The class's level goes into the shared record before the copy below, so both copies start
    // with the same level. Without class data the level stays unknown.
    if (m_data->level == AV_CHAR_LEVEL_UNKNOWN && classData)
        m_data->level = (uint8_t)(classData[CHAR_CLASS_WORD_LEVEL] & 0xFF);
    m_dataVisible = *m_data;
    ArmIdleTimer();
    if (m_dataVisible.status & CHAR_STATUS_DEAD)
    {
        m_charFlags |= AV_CHAR_FLAG_DEAD;
        SetGroundAligned(true);
    }
    // The same status bit that StepShadow refuses a shadow for.
    if (m_dataVisible.status & 0x1000)
        TakeSeatedPose();
    else
        PlayAnimationTimed(GetIdleAnimation(), AV_CHAR_FOREVER);
    if (m_dataVisible.status & CHAR_STATUS_LINKED_MODEL)
        AttachLinkObject(AV_CHAR_LINK_STATUS, 0, AV_CHAR_STATUS_LINK_FILE, 1.0f,
                         AV_CHAR_LINK_ATTACH_REUSE | AV_CHAR_LINK_ATTACH_UNLOADED);
    RefreshSide();
}

// Also runs for the placeholder, hence the null tests. Queues are emptied before the model's links
// and animation sets go, and triggers are removed last because the alert step still looks one up.
CAvChar::~CAvChar()
{
    StopLipSync();
    if (m_voiceSound)
        HandleClose(m_voiceSound);
    CloseShadow();
    AvCharOverheadClose(&m_overhead);
    // The record outlives the view. For a char not on the own side it returns to defaults, keeping
    // just the reserved byte and the pose; an own-side char's record stays as it is for a later
    // view of the same agent.
    if (m_data && !(m_charFlags & AV_CHAR_FLAG_OWN_SIDE))
    {
        const uint8_t reserved = m_data->reserved, pose = m_data->pose;
        AvCharDataInit(m_data);
        m_data->reserved = reserved;
        m_data->pose = pose;
    }
    // Each of these loops takes the head until the list is empty, so it ends only because freeing
    // an entry also unlinks it.
    while (EffectChar* effect = m_effectQueue.Head())
        FreeEffect(effect);
    while (ActionChar* action = m_actionQueue.Head())
        FreeAction(action);
    while (ActionChar* action = m_actionSidelineQueue.Head())
        FreeAction(action);
    AvCharForgetEffectModels(this);
    if (m_playerId && (m_animFlags & AV_CHAR_ANIM_EMOTE))
        AvMusicForgetEvent(m_agentId);
    if (m_charFlags & AV_CHAR_FLAG_ALERT)
    {
        m_charFlags &= ~AV_CHAR_FLAG_ALERT;
        if (CTrigger* trigger = FindPendingTrigger(AV_CHAR_TRIGGER_ALERT_END))
            AvTriggerFire(trigger);
        // The manager counts one alert reference for a char that is both alert and on the own
        // side, the pairing RefreshSide keeps up, so the reference is given back under the same
        // condition.
        if (m_charFlags & AV_CHAR_FLAG_OWN_SIDE)
            ManagerReleaseAlertRef();
    }
    if (m_charFlags & AV_CHAR_FLAG_DANCER)
        AvCharRemoveDancer(m_agentId);
    // What the char dropped shows when it dies or when its view goes, dead or not: an item held
    // back for a view that no longer exists would stay hidden for good.
    ReleaseHeldDrops();
    // The links hold bones of the model and the animation set says which bones there are.
    DetachAllLinkObjects(true, AV_CHAR_LINK_NONE);
    if (m_animSet)
        AvCharAnimSetRelease(m_animSet);
    if (m_animSetOverride)
        AvCharAnimSetRelease(m_animSetOverride);
    HandleCloseSafe(m_composite);
    HandleCloseSafe(m_transformComposite);
    while (CTrigger* trigger = m_triggerList.Head())
        AvTriggerRemove(trigger);
}

uint32_t CAvChar::ClassFlags() const
{
    // A class the character client does not know (the server's value) has no flags.
    const uint32_t* data = CompositeGetClassData(m_classId);
    return data ? data[CHAR_CLASS_WORD_FLAGS] : 0;
}

// A null model is allowed: the old links and set are dropped and m_animSet stays null. The new set
// must be in place before the animation is replayed, since sequence indices belong to one model's
// set.
void CAvChar::AttachModel(HModel model, bool wantIdleEmotes)
{
    DetachAllLinkObjects(true, AV_CHAR_LINK_NONE); // they hang on the old model's bones
    // Releasing first does not force a rebuild when the new model has the same file name: the set
    // goes idle in the cache and the get below takes it back.
    if (m_animSet)
        AvCharAnimSetRelease(m_animSet);
    m_animSet = nullptr;
    SetModel(model);
    if (model)
        m_animSet = AvCharAnimSetGetOrCreate(model, wantIdleEmotes);
    // The sequence now playing is looked up again in the new set.
    if (m_animation < CHAR_ANIMATIONS)
        PlayAnimation(m_animation);
    // The detach at the top removed the status model too, so it is hung on the new model while the
    // status lasts.
    if (model && (m_dataVisible.status & CHAR_STATUS_LINKED_MODEL))
        AttachLinkObject(AV_CHAR_LINK_STATUS, 0, AV_CHAR_STATUS_LINK_FILE, 1.0f,
                         AV_CHAR_LINK_ATTACH_REUSE | AV_CHAR_LINK_ATTACH_UNLOADED);
}

// Under map kind 1 the side is worked out afresh from the player's own flag or the allegiance;
// under other kinds a player or a class with flag 0x10 gains it.
void CAvChar::RefreshSide()
{
    const bool was = m_charFlags & AV_CHAR_FLAG_OWN_SIDE;
    if (AvMapGetKind() == 1)
    {
        m_charFlags &= ~AV_CHAR_FLAG_OWN_SIDE;
        if ((m_playerId && (m_charFlags & AV_CHAR_FLAG_PLAYER_SELF)) || m_allegiance == CHAR_ALLEGIANCE_OWN)
            m_charFlags |= AV_CHAR_FLAG_OWN_SIDE;
    }
    else if (m_playerId || (ClassFlags() & 0x10))
    {
        m_charFlags |= AV_CHAR_FLAG_OWN_SIDE;
    }
    const bool now = m_charFlags & AV_CHAR_FLAG_OWN_SIDE;
    // The alert reference moves only when the side really changed, so repeated calls do not count
    // an alert char twice.
    if ((m_charFlags & AV_CHAR_FLAG_ALERT) && was != now)
    {
        if (now)
            ManagerAddAlertRef();
        else
            ManagerReleaseAlertRef();
    }
}

// Order matters: a pending rebuild comes first so the rest of the frame works on the new model,
// the water flag is settled before the wake is looked up, and effects tied to no action show
// before the actions are dispatched. Movement is chosen last, against the priority of whatever
// animation the actions started.
void CAvChar::Update(float seconds)
{
    if (m_rebuildPending)
    {
        // Cleared before the rebuild, so a request raised during it survives to the next update.
        m_rebuildPending = false;
        RebuildModel();
    }
    UpdateDetail();
    CAvAgent::Update(seconds);
    if (m_charFlags & AV_CHAR_FLAG_CONTROLLED)
        ManagerSetReferencePoint(m_position);
    UpdateWater();

    PlayFreeEffects();
    ProcessActions();
    UpdateSounds();

    AvGhost* wake = (m_charFlags & AV_CHAR_FLAG_IN_WATER) ? AvGhostFindByAgent(m_agentId) : nullptr;
    const unsigned move = GetMoveAnimation();
    // The value one past the last animation means the char is not moving.
    if (move == CHAR_ANIMATIONS)
    {
        // Idle replaces only a movement animation; without this test a standing char's attack or
        // emote would be cut off every frame.
        if (m_animFlags & AV_CHAR_ANIM_MOVING)
        {
            if (m_playerId)
                ArmIdleTimer();
            PlayAnimation(GetIdleAnimation());
        }
        if (wake)
            AvGhostPlaySequence(wake, kWakeStill);
    }
    else
    {
        // An equal priority is enough to take over. The inequality with the current animation
        // keeps a walk from restarting each frame.
        if (move != m_animation && AvCharGetAnimRow(move).priority >= Priority())
        {
            PlayAnimation(move);
            if (wake)
                AvGhostPlaySequence(wake, kWakeMoving);
        }
        // The player's own walk leaves travel marks, unless the player watches another agent.
        if ((m_charFlags & AV_CHAR_FLAG_PLAYER_SELF) && !ManagerTestFlags(AV_MANAGER_FLAG_FOREIGN_CONTROL))
        {
            const float point[2] = {m_position.x, m_position.y};
            AvMarkTravel(point);
        }
    }
    UpdateMouth();

    if (m_fadeTarget != m_fade && m_fadeRate != 0)
    {
        m_fade += m_fadeRate * seconds;
        // A step may overshoot, so the value is set exactly to the target, which also makes the
        // outer test fail and ends the fade.
        if ((m_fadeRate > 0 && m_fade > m_fadeTarget) || (m_fadeRate < 0 && m_fade < m_fadeTarget))
            m_fade = m_fadeTarget;
        const uint8_t opacity = (uint8_t)(std::clamp(m_fade, 0.0f, 1.0f) * 255.0f);
        SetOpacity(opacity);
        SetKeepOpacity(opacity < 255);
    }

    // Emote props and the dance end with the emote animation.
    if ((m_charFlags & (AV_CHAR_FLAG_PROP | AV_CHAR_FLAG_DANCER)) && m_animation != 12 && m_animation != 13)
    {
        if (m_charFlags & AV_CHAR_FLAG_PROP)
        {
            // The flag does not tell whether the emote's prop was single or two-handed, so both
            // link types are detached.
            DetachLinkObject(AV_CHAR_LINK_PROP_PAIR, 0);
            DetachLinkObject(AV_CHAR_LINK_AURA, 0);
        }
        if (m_charFlags & AV_CHAR_FLAG_DANCER)
            AvCharRemoveDancer(m_agentId);
        m_charFlags &= ~(AV_CHAR_FLAG_PROP | AV_CHAR_FLAG_DANCER);
    }

    // The dead keep their last stat values: no regeneration and no bar update.
    if (m_charFlags & AV_CHAR_FLAG_DEAD)
        return;
    AvCharStatTick(&m_dataVisible.stats[AV_CHAR_STAT_ENERGY], seconds);
    AvCharStatTick(&m_dataVisible.stats[AV_CHAR_STAT_HEALTH], seconds);

    const AvCharStat& health = m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
    float shown = std::min(health.limit, health.value);
    // An unmarked char at full health has no bar in Draw, so its quads need not be rewritten.
    if (!(m_flags & 0x190) && shown >= 1)
        return;
    shown = std::clamp(shown, 0.0f, 1.0f);
    // Changes under half a percent are skipped to spare rewrites, except the last one to empty:
    // from 0.004 to 0 the difference is too small, yet the bar must not keep a sliver.
    if (std::fabs(shown - m_barFill) >= 0.005f || (shown == 0 && m_barFill != 0))
    {
        m_barFill = shown;
        RebuildBar();
    }
}

// Acts on crossing the surface, not on being below it, so splash and wake start once per entry.
// Deep water begins more than 24 units down: with the surface at 0, z = 24 is in water but not
// deep, z = 25 is both.
void CAvChar::UpdateWater()
{
    // Heights grow downward: below the surface is a greater z.
    const float surface = AvWorldGet().waterLevel();
    const bool inWater = m_position.z > surface;
    if (m_position.z > surface + 24)
        m_charFlags |= AV_CHAR_FLAG_DEEP_WATER;
    else
        m_charFlags &= ~AV_CHAR_FLAG_DEEP_WATER;
    if (inWater)
    {
        if (!(m_charFlags & AV_CHAR_FLAG_IN_WATER))
        {
            m_charFlags |= AV_CHAR_FLAG_IN_WATER;
            if (IsControlled())
                StartWaterEffects();
        }
    }
    else if (m_charFlags & AV_CHAR_FLAG_IN_WATER)
    {
        m_charFlags &= ~AV_CHAR_FLAG_IN_WATER;
        if (AvGhost* wake = AvGhostFindByAgent(m_agentId))
            AvGhostDestroyAfter(wake, 0);
        // A wake still waiting for its file would otherwise follow the char over dry land for good.
        AvCharForgetWake(this);
    }
}

void CAvChar::StartWaterEffects()
{
    // By the map's kind of water; a kind the tables do not know has no effects.
    static constexpr uint32_t kSplash[4] = {0, 43043, 74047, 0};
    static constexpr uint32_t kWake[4] = {0, 42631, 74046, 143790};
    const uint32_t kind = AvWorldGet().waterKind();
    if (kind >= 4)
        return;
    SpawnEffectModelById(kSplash[kind], m_agentId);
    if (!kWake[kind])
        return;
    // Only the starting sequence; Update switches it when the char starts or stops moving.
    const uint32_t sequence = (m_animFlags & AV_CHAR_ANIM_MOVING) ? kWakeMoving : kWakeStill;
    // The endless duration leaves the wake's end to UpdateWater, which destroys it when the char
    // comes out.
    AvCharPendingGhost* r = AvCharEffectModelNew(this, kWake[kind], sequence, INFINITY, 0);
    r->modelFlags = IsControlled() ? 10 : 2;
    r->ghostFlags = GHOST_FLAG_WATER_EFFECT;
    r->target = m_agentId;
    AvCharEffectModelStart(r);
}

// Returns true only when the model was gathered for drawing. A culled model is still stepped, with
// no list to add to, so its animation keeps time while out of view.
bool CAvChar::Draw(bool culled, float seconds, TArray<HGrModel>* models)
{
    UpdateAlpha();
    const float scale = m_animScale != 0 ? m_animScale : 1.0f;
    float step = scale * seconds;
    // Written as a negated range so that a NaN, which fails every comparison, lands here too; it
    // and negative steps become 0, while an oversized step becomes the largest float below the
    // limit.
    if (!(step >= 0 && step < AV_CHAR_STEP_LIMIT))
    {
        // A stall or a clock jump: the model steps as far as it may, and the log says so once.
        if (!AvCharS().stepLogged)
            AvLog(2, u"scale=%g elapsed=%g", (double)scale, (double)seconds);
        AvCharS().stepLogged = true;
        step = step >= AV_CHAR_STEP_LIMIT ? std::nextafter(AV_CHAR_STEP_LIMIT, 0.0f) : 0.0f;
    }
    // Must precede the step, or this frame's time would advance the old sequence.
    if (m_charFlags & (AV_CHAR_FLAG_SEQ_CHANGED | AV_CHAR_FLAG_SEQ_STARTED))
        ApplySequence();
    if (!m_model)
    {
        CloseShadow();
        return false;
    }
    if (culled)
        CloseShadow();
    else if (StepShadow(seconds, scale))
        step = 0; // the shadow's silhouette render advanced the model already
    ModelUpdate(m_model, step, culled ? nullptr : models, 0);
    if (culled)
        return false;
    // The bar over the others' living chars that are hurt, hovered or targeted, not in a town.
    const uint32_t marks = m_flags & (AV_VIEW_FLAG_TARGET | AV_VIEW_FLAG_HOVER | AV_VIEW_FLAG_AUTO_TARGET);
    if (!(m_charFlags & AV_CHAR_FLAG_PLAYER_SELF) && !IsDead() && AvMapGetKind() != 0)
    {
        // The bar needs a distance in range and either a mark or missing health. Subtracting the
        // pick height gives the top of the char, as z grows downward.
        const float d = AvGetEyeDistance(&m_position);
        if (d >= AV_CHAR_BAR_NEAREST && d <= AV_CHAR_BAR_FARTHEST && (marks || GetVisibleHealth() < 1) &&
            AvSelectionIsEnabled())
            DrawOverhead({m_position.x, m_position.y, m_position.z - PickHeight()}, marks, models);
    }
    if (!(m_flags & AV_VIEW_FLAG_MODEL_PICK))
    {
        // The cape, tabard or team tint and the layer of a status the char already had waited for a
        // model ready to take them (the model drops texture layers until it is loaded).
        SetFlag(AV_VIEW_FLAG_MODEL_PICK, true);
        RefreshCape();
        if (m_dataVisible.status & AV_CHAR_STATUS_LAYERED)
            ModelAddTexId(m_model, AV_CHAR_STATUS_TEX_LAYER);
    }
    return true;
}

// False tells Draw to step the model itself, which covers each case without a shadow, including a
// failed creation. The negated distance test treats NaN as too far.
bool CAvChar::StepShadow(float seconds, float scale)
{
    const float distance = AvGetEyeDistance(&m_position);
    if ((ModelGetDataFlags(m_model) & AV_CHAR_MODEL_NO_SHADOW) || !m_modelCount ||
        !(distance <= AvShadowDistanceMax()) || (m_dataVisible.status & AV_CHAR_STATUS_NO_SHADOW))
    {
        CloseShadow();
        return false;
    }
    if (!m_shadow)
        m_shadow = AvShadowCreate(m_model, &m_position, m_agentId == AvGetControlledAgent());
    return m_shadow && AvShadowUpdate(m_shadow, m_model, &m_position, m_plane, seconds, scale, distance);
}

void CAvChar::CloseShadow()
{
    if (m_shadow)
        HandleClose(m_shadow);
    // The handle is reset so that repeated calls, such as one per culled frame, close it just
    // once.
    m_shadow = {};
}

// Sets the target and a signed rate per second for Update to follow. From 1 to 0 over 500 ms the
// rate is -1 / 0.5 = -2, so a 0.1 s frame takes off 0.2. Zero milliseconds jumps there and clears
// the rate, which also stops a fade under way.
void CAvChar::FadeTo(float opacity, uint32_t milliseconds)
{
    m_fadeTarget = opacity;
    if (milliseconds)
    {
        m_fadeRate = (opacity - m_fade) / ((float)milliseconds / 1000.0f);
    }
    else
    {
        m_fade = opacity;
        m_fadeRate = 0;
    }
    // The product is truncated: 0.5 gives 127. Anything under 255 also sets the keep-opacity
    // state.
    const uint8_t alpha = (uint8_t)(std::clamp(m_fade, 0.0f, 1.0f) * 255.0f);
    SetOpacity(alpha);
    SetKeepOpacity(alpha < 255);
}

// Effects are played without waiting for the action they may be tied to, and before the action
// queues are drained.
void CAvChar::Flush()
{
    while (EffectChar* effect = m_effectQueue.Head())
        PlayEffect(effect);
    DrainQueues();
}

CAvChar* AvCharPlaceholder()
{
    return AvCharS().placeholder;
}

// Null when the agent has no view, and for agent 0 outside the span between module start and end.
CAvChar* AvCharFind(uint32_t agent)
{
    if (!agent)
        return AvCharS().placeholder;
    return static_cast<CAvChar*>(ManagerFindChar(agent));
}

// On false the outputs are left untouched, so the caller must test the result first.
static bool IMusicChar(uint32_t agent, uint32_t* level, uint32_t* charFlags)
{
    const CAvChar* view = static_cast<const CAvChar*>(ManagerFindChar(agent));
    if (!view)
        return false;
    *level = view->m_dataVisible.level;
    *charFlags = view->m_charFlags;
    return true;
}

static void ISetControlledProc(CAvAgent* view, bool controlled)
{
    static_cast<CAvChar*>(view)->SetControlled(controlled);
}

// At the end of a cinematic: the named sequence stops and the hand items come back.
static void ICinematicEndProc(CAvAgent* agentView)
{
    CAvChar* view = static_cast<CAvChar*>(agentView);
    view->StopNamedSequence();
    AvCharRefreshWeapons(view->m_agentId, false);
}

// The frame's character steps, run by the manager.
static const AvManagerViewProcs s_charViewProcs = {
    AvCharDataTickAll,         AvCharSequenceCongested,   AvCharFlushPlaceholder,
    ISetControlledProc,        AvCharAdvancePointerPhase, ICinematicEndProc,
};

void AvCharInit()
{
    AvCharStatics& s = AvCharS();
    ASSERT_TEXT(!s.placeholder, "!s_material");
    s.lastActionAgent = 0;
    s.nextSkillActivateTime = AV_CHAR_FOREVER;
    s.stepLogged = false;
    AvCharOverheadInit();
    // Agent 0 makes the constructor return early, so the placeholder has queues but no record or
    // composite.
    s.placeholder = new CAvChar(0, AV_VIEW_TYPE_CHAR, 0, 1, 0);
    AvMusicSetCharProc(IMusicChar);
    ManagerSetViewProcs(&s_charViewProcs);
    AvItemSetCharHeldDropProc(AvCharAddHeldDrop);
}

void AvCharShutdown()
{
    AvCharStatics& s = AvCharS();
    AvMusicSetCharProc(nullptr);
    // Another module's table, if one has been registered since, is left in place.
    if (ManagerGetViewProcs() == &s_charViewProcs)
        ManagerSetViewProcs(nullptr);
    AvItemSetCharHeldDropProc(nullptr);
    // The ghost module may have ended first and freed the dance ghosts with the rest.
    s.dancers.SetCount(0);
    // The char views go first: they hold records of the pools and the table ended here.
    // Every one by id: a query would pass over the dead.
    for (uint32_t agent = ManagerGetCount(); agent-- > 1;)
        if (CAvAgent* view = ManagerFindChar(agent))
            ManagerDestroyAgent(view);
    delete s.placeholder;
    s.placeholder = nullptr;
    AvCharOverheadShutdown();
    // Takes the actions still on the global list once all views are gone. Each is unlinked before
    // it is freed, so the list never points at a freed entry.
    while (ActionChar* action = s.actionGlobalList.Head())
    {
        s.actionGlobalList.Unlink(action);
        AvActionFree(action);
    }
    AvCharDataShutdown();
    AvCharGhostShutdown();
    AvCharLinkShutdown();
    s.actionMarkNext = 0;
    s.lastActionAgent = 0;
}

void AvCharFlushPlaceholder()
{
    // The manager may call this when no placeholder exists, hence the test.
    if (AvCharS().placeholder)
        AvCharS().placeholder->Flush();
}
