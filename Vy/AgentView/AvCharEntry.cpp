/*
 * Routes requests made by agent id to the matching character view, looked up through the manager
 * at the time of the call, so no view pointer is kept between calls. Character client
 * notifications enter at AvCharOnCharCli, which decodes the raw argument words and hands most of
 * them to the same per-agent functions that other callers use. Setters of lasting state such as
 * level, stats, status and professions write the agent's record when there is no view, while
 * queued actions and model work are dropped. Creation therefore has to come before an action that
 * should be seen. Level, flags, stat bars and professions are read from the view first and from
 * the record otherwise.
 */
#include "Vy/AgentView/AvCharEntry.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/MapData.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvGadget.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/AgentView/AvUtil.h"
#include "Vy/Char/CharCli.h"

#include <cstring>

namespace
{

// The cast is unchecked and relies on ManagerFindChar yielding nothing but character views. A null
// result stays null, which is how callers learn that there is no view.
CAvChar* IFind(uint32_t agent)
{
    return static_cast<CAvChar*>(ManagerFindChar(agent));
}

CAvChar* IFindChecked(uint32_t agent)
{
    // Only the id is asserted. A valid id without a view still gives null, so callers have to test
    // the result just as with IFind.
    ASSERT_TEXT(agent, "agent");
    return IFind(agent);
}

void ICreate(uint32_t agent, uint32_t classId, uint32_t playerId, uint32_t allegiance)
{
    // Id 0 and ids from CHAR_AGENT_LIMIT upwards are turned away before anything is allocated,
    // selected or broadcast.
    if (!agent || agent >= CHAR_AGENT_LIMIT)
    {
        AvLog(2, u"Character view for agent %u refused", agent);
        return;
    }
    // The search covers views of other kinds too, not just characters, so an id never gets a
    // second view here. A duplicate request leaves the present view as it is: the new class,
    // player and allegiance are ignored and no message is sent.
    if (ManagerFindAgent(agent))
    {
        AvLog(2, u"Agent %u already has a view", agent);
        return;
    }
    // Allegiance is cut to its low 8 bits, so 0x107 would arrive as 7.
    auto* view = new CAvChar(agent, AV_VIEW_TYPE_CHAR, classId, (uint8_t)allegiance, playerId);
    // The manager has to know the view before the selection and the broadcast run, since whoever
    // reacts to them may look the agent up by id. The pointer is not kept here; AvCharDestroy
    // later hands the view back to the manager to end it.
    ManagerAddAgent(view);
    AvSelectOnAgentAdded(agent);
    FrameBroadcastMsg(UI_MSG_AGENT_ADDED, agent, 0);
}

} // namespace

// Passes player id 0, so AvIsPlayer is false for a view that still has the id it was created with.
// The allegiance is asked of the character client, whereas CHAR_AV_CREATE brings its own.
void AvCharCreate(uint32_t agent, uint32_t classId)
{
    ICreate(agent, classId, 0, CharCliAgentGetAllegiance(agent));
}

void AvCharCreatePlayer(uint32_t agent, uint32_t classId, uint32_t playerId)
{
    ICreate(agent, classId, playerId, CharCliAgentGetAllegiance(agent));
}

void AvCharDestroy(uint32_t agent)
{
    if (CAvChar* view = IFind(agent))
        ManagerDestroyAgent(view);
    // Sent after the destroy call, so a listener must not count on the view still being there. The
    // record is not reset by this function; that is a separate step, AvCharResetData, which
    // CHAR_AV_FORGET asks for.
    FrameBroadcastMsg(UI_MSG_AGENT_REMOVED, agent, 0);
}

void AvCharResetData(uint32_t agent)
{
    AvCharDataReset(agent);
}

namespace
{

// Reinterprets the word's bits as a float instead of converting its number: 0x3F800000 gives 1.0f,
// where a plain cast would give about 1.065e9. Copying with memcpy keeps clear of the language's
// aliasing rules.
float IAvEntryBitsFloat(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

// The energy and health the server keeps of an agent reach its record as agent events (41 and 42:
// the maximum points of energy and health; 32: health whole again), float events (33 and 34: the
// energy and health fractions, 43 and 44 their rates, 52 and 53 a change of energy, 55 and 56 a
// change of health by a source agent, of the kind stashed by the agent event before it) and
// message 157 (the energy's cap fraction and its rate). Stat 0 is energy, stat 1 health.
void IAvEntryStatEvent(uint32_t agent, uint32_t type, uint32_t value)
{
    switch (type)
    {
    case 32:
        // The rate goes to 0 along with the refill, so that an earlier gain or loss does not go on
        // moving a bar that was just set to whole.
        AvCharSetStatRate(agent, AV_CHAR_STAT_HEALTH, 0);
        AvCharSetStatValue(agent, AV_CHAR_STAT_HEALTH, 1.0f);
        break;
    // The maximum is a plain integer count of points, unlike the float events, whose value comes
    // as float bits.
    case 41: AvCharSetStatMax(agent, AV_CHAR_STAT_ENERGY, value); break;
    case 42: AvCharSetStatMax(agent, AV_CHAR_STAT_HEALTH, value); break;
    default: break;
    }
}

// An attack (agent event 4 with its target) and a skill used on a target (50, with the skill)
// swing as the char's attack speed times them; the hit that follows is queued with them, so that
// the damage the server reports next shows at the swing's hit. Agent event 20 is told on an
// attack's target and names the attacker and the attack's outcome (0 a hit, 1 to 5 the others):
// it plays at that attack's hit too. Agent event 35 knocks the char down for the short standard
// time (float channel 63 gives the time).
constexpr float kShortKnockdown = 0.4f;
constexpr uint32_t kEventAttackResult = 20;
void IAvEntryCombatEvent(uint32_t agent, uint32_t type, uint32_t other, uint32_t value)
{
    switch (type)
    {
    case 35:
        AvCharQueueKnockdown(agent, kShortKnockdown);
        break;
    case kEventAttackResult:
        // The event is told on the attacked agent, so here agent is the one attacked and other the
        // attacker, the reverse of event 4 below.
        AvCharQueueAttackResult(agent, other, value);
        break;
    case 4:
        AvCharQueueAttack(agent, other, 0);
        // Queued straight after the attack so that the hit follows its own swing; the skill case
        // keeps the same order.
        AvCharQueueMeleeHit(agent);
        break;
    case 50:
        AvCharQueueSkill(agent, other, value);
        AvCharQueueSkillHit(agent);
        break;
    default:
        break;
    }
}

// A character of the server's own carries a prop in its arms: agent event 11 names the prop's
// index (its row in the carried-prop table), agent event 12 takes it away.
constexpr uint32_t kEventCarryProp = 11, kEventDropProp = 12;
// The index is passed on as it came, with 0 as good as any other value; taking the prop away has
// an event type of its own and is not signalled by an index.
void IAvEntryBundleEvent(uint32_t agent, uint32_t type, uint32_t value)
{
    if (type == kEventCarryProp)
        AvCharAttachBundle(agent, value);
    else if (type == kEventDropProp)
        AvCharRemoveBundle(agent);
}

void IAvEntryStatFloat(uint32_t agent, uint32_t channel, uint32_t source, uint32_t stash, float x)
{
    switch (channel)
    {
    case 33: AvCharSetStatValue(agent, AV_CHAR_STAT_ENERGY, x); break;
    case 34: AvCharSetStatValue(agent, AV_CHAR_STAT_HEALTH, x); break;
    case 43: AvCharSetStatRate(agent, AV_CHAR_STAT_ENERGY, x); break;
    case 44: AvCharSetStatRate(agent, AV_CHAR_STAT_HEALTH, x); break;
    // Channels 52 and 53 are treated alike; which of the two it was is not passed on.
    case 52:
    case 53: AvCharChangeEnergy(agent, AV_CHAR_STAT_ENERGY, x); break;
    case 55:
    // Channel 55 gives flags 0 and channel 56 gives flags 1. The stash becomes the kind of the
    // change, which matters only when the agent has a view, since the record's version takes no
    // kind.
    case 56: AvCharChangeHealth(agent, source, x, stash, channel - 55); break;
    case 63: AvCharQueueKnockdown(agent, x); break; // the knock-down's time in seconds
    default: break;
    }
}

} // namespace

// The meaning of the argument words depends on the operation, and a word may be an integer or the
// bits of a float. Cases that end in a function using IFindChecked test the agent first, because
// an id of 0 would trip its assertion.
void AvCharOnCharCli(const CharAgentViewCall& call)
{
    const uint32_t agent = call.agent;
    const uint32_t* a = call.args;
    switch (call.op)
    {
    case CHAR_AV_CREATE:
        // The words are the class, the player id (0 for a character that is no player) and the
        // allegiance.
        ICreate(agent, a[0], a[1], a[2]);
        break;
    case CHAR_AV_AGENT_GONE:
        AvCharDestroy(agent);
        break;
    case CHAR_AV_ALLEGIANCE:
        AvCharQueueAllegiance(agent, a[0]);
        break;
    case CHAR_AV_CONTROLLED:
        // Gaining control goes through the manager, which tells the views that lose and gain it.
        if (a[0])
            AvSetControlledAgent(agent);
        else if (CAvChar* view = IFind(agent))
            view->SetControlled(false);
        break;
    // Observing an agent takes the same route as gaining control of it, so the manager handles
    // both as one kind of change.
    case CHAR_AV_OBSERVE_AGENT:
        AvSetControlledAgent(agent);
        break;
    case CHAR_AV_OBSERVE_MARKER:
        AvObserveMarker(a[0]);
        break;
    // The target is a[0]; the call's own agent is not used. A target of 0 passes the test and goes
    // on to AvSelectSetTarget.
    case CHAR_AV_SELECT:
        // The server's observed agent is selected only when it has a view to select.
        if (a[0] && !ManagerFindAgent(a[0]))
            AvLog(2, u"Selection of agent %u without a view refused", a[0]);
        else
            AvSelectSetTarget(a[0]);
        break;
    case CHAR_AV_AURA:
        AvCharQueueAura(agent, a[0], a[1]);
        break;
    case CHAR_AV_HELD_ITEM:
        // AvCharQueueEquip and AvCharQueueUnequip assert a nonzero id, so a call without an agent
        // stops here.
        if (!agent)
            break;
        // a[0] is the slot and a[1] the item. Item 0 stands for an empty slot and turns the call
        // into an unequip.
        if (a[1])
            AvCharQueueEquip(agent, a[0], a[1]);
        else
            AvCharQueueUnequip(agent, a[0]);
        break;
    case CHAR_AV_FLAGS_A:
    case CHAR_AV_FLAGS_B:
        // Both flag operations carry a status word in a[0] and are handled alike.
        if (agent)
            AvCharChangeStatus(agent, a[0]);
        break;
    case CHAR_AV_COMPOSITE:
        // A composite record arrives one entry at a time: the model is built again once, at the
        // view's next update.
        if (CAvChar* view = IFind(agent))
            view->m_rebuildPending = true;
        break;
    case CHAR_AV_APPEARANCE:
        if (CAvChar* view = IFind(agent))
        {
            // Class 0 means a return to the character's own appearance. AvCharTransform makes no
            // such distinction, so the choice has to be made here.
            if (a[0])
                view->Transform(a[0]);
            else
                view->Untransform();
        }
        break;
    case CHAR_AV_PROFESSIONS:
        if (agent)
            AvCharSetProfessions(agent, (uint8_t)a[0], (uint8_t)a[1]);
        break;
    case CHAR_AV_FORGET:
        if (agent)
            AvCharResetData(agent);
        break;
    case CHAR_AV_EVENT:
        if (agent)
        {
            // The event is offered to three handlers, each ignoring types it does not know. Their
            // numbers do not overlap (4, 20, 35 and 50; 32, 41 and 42; 11 and 12), so one event
            // has an effect in one handler at most. A number added to two of them would act twice.
            IAvEntryCombatEvent(agent, a[0], a[1], a[2]);
            IAvEntryStatEvent(agent, a[0], a[1]);
            IAvEntryBundleEvent(agent, a[0], a[1]);
        }
        break;
    case CHAR_AV_FLOAT_EVENT:
        // The words are the channel, the source agent, the stashed kind and the bits of the float
        // value.
        if (agent)
            IAvEntryStatFloat(agent, a[0], a[1], a[2], IAvEntryBitsFloat(a[3]));
        break;
    case CHAR_AV_SHOT: {
        // The first two words are float bits, but the plane in a[2] is an integer and must not be
        // decoded as a float.
        const MapPoint aim = {IAvEntryBitsFloat(a[0]), IAvEntryBitsFloat(a[1]), a[2], 0};
        const float flight = IAvEntryBitsFloat(a[3]);
        // extra[0] is the effect and extra[1] the key. The character view takes the key first
        // while the gadget function takes it last; both are 32-bit words, so the compiler would
        // not notice a swap.
        if (CAvChar* view = IFind(agent))
            view->QueueProjectile(call.extra[1], flight, call.extra[0], aim);
        else
            AvGadgetQueueProjectile(agent, aim.x, aim.y, aim.plane, flight, call.extra[0], call.extra[1]);
        break;
    }
    case CHAR_AV_LANDING:
        // The lookup is the same as for the shot, so a landing reaches the kind of view that
        // queued the shot as long as the agent's view has not changed in between. a[0] is the key
        // that ties the two together, a[1] the argument.
        if (CAvChar* view = IFind(agent))
            view->QueueCallback(a[0], a[1]);
        else
            AvGadgetQueueCallback(agent, a[0], a[1]);
        break;
    case CHAR_AV_MESSAGE:
        // The two floats are in a[2] and a[3], the same places as for message 53 below; a[1] is
        // not used for either message.
        if (agent && a[0] == 157)
            AvCharSetStatLimit(agent, AV_CHAR_STAT_ENERGY, IAvEntryBitsFloat(a[2]), IAvEntryBitsFloat(a[3]));
        // Message 53: the char's attack speed, its swing interval and the modifier on it.
        if (agent && a[0] == 53)
            AvCharSetAttackSpeed(agent, IAvEntryBitsFloat(a[2]), IAvEntryBitsFloat(a[3]));
        break;
    default:
        // The other agent events and messages show nothing of the agent's record.
        break;
    }
}

uint8_t AvGetLevel(uint32_t agent)
{
    // Reads the view's m_dataVisible and turns to the record only when there is no view, so
    // callers get the level as the view shows it.
    if (CAvChar* view = IFind(agent))
        return view->m_dataVisible.level;
    return AvCharDataGetLevel(agent);
}

uint32_t AvGetFlags(uint32_t agent)
{
    if (CAvChar* view = IFind(agent))
        return view->m_dataVisible.status;
    return AvCharDataGetStatus(agent);
}

uint32_t AvGetAllegiance(uint32_t agent)
{
    // Allegiance has no fallback to the record, unlike level and flags.
    CAvChar* view = IFind(agent);
    return view ? view->m_allegiance : 7;
}

// Fills the bar for both energy and health. The caller's bar must not be null, with or without a
// view.
static void IVisibleBar(uint32_t agent, unsigned stat, AvCharStatBar* bar)
{
    ASSERT_TEXT(bar, "stat");
    CAvChar* view = IFind(agent);
    if (!view)
    {
        AvCharDataGetStat(agent, stat, bar);
        return;
    }
    AvCharDataFillBar(view->m_dataVisible, stat, bar);
    // Has to follow the fill, which sets the limit itself. For a dead character a cap of, say, 0.8
    // is reported as 1, for energy and health alike. The record's path above returns before this
    // and makes no such correction.
    if (view->m_dataVisible.status & CHAR_STATUS_DEAD)
        bar->limit = 1;
}

void AvGetEnergy(uint32_t agent, AvCharStatBar* bar)
{
    IVisibleBar(agent, AV_CHAR_STAT_ENERGY, bar);
}

// Reports health only, despite the general name; AvGetEnergy is its counterpart.
void AvGetStat(uint32_t agent, AvCharStatBar* bar)
{
    IVisibleBar(agent, AV_CHAR_STAT_HEALTH, bar);
}

// A result of 0 can mean either a character that is no player or an agent without a view.
uint32_t AvCharGetPlayerId(uint32_t agent)
{
    CAvChar* view = IFind(agent);
    return view ? view->m_playerId : 0;
}

void AvGetProfessions(uint32_t agent, uint8_t* primary, uint8_t* secondary)
{
    // Index 0 is the primary profession and index 1 the secondary, in the view and in the record.
    // Both pointers are written on either path, so neither may be null.
    if (CAvChar* view = IFind(agent))
    {
        *primary = (uint8_t)view->GetProfession(0);
        *secondary = (uint8_t)view->GetProfession(1);
        return;
    }
    *primary = AvCharDataGetProfession(agent, 0);
    *secondary = AvCharDataGetProfession(agent, 1);
}

uint32_t AvGetNameColor(uint32_t agent, bool alternate)
{
    if (CAvChar* view = IFindChecked(agent))
        return view->GetNameColor(alternate);
    return 0;
}

uint8_t AvGetTeamColor(uint32_t agent)
{
    CAvChar* view = IFindChecked(agent);
    // A view can be without m_data, so both are tested before the colour is read; the && binds
    // tighter than the conditional, so either one missing gives 0.
    return view && view->m_data ? view->m_data->teamColor : 0;
}

bool AvCharHasBundle(uint32_t agent)
{
    CAvChar* view = IFind(agent);
    return view && (view->m_charFlags & AV_CHAR_FLAG_BUNDLE);
}

bool AvCharHasClassFlag(uint32_t agent)
{
    CAvChar* view = IFind(agent);
    return view && (view->ClassFlags() & 0x10);
}

bool AvIsPlayer(uint32_t agent)
{
    CAvChar* view = IFind(agent);
    return view && view->m_playerId;
}

uint8_t AvGetComboStage(uint32_t agent)
{
    if (CAvChar* view = IFindChecked(agent))
        return view->m_marker;
    return 0;
}

void AvCharSetMarker(uint32_t agent, uint32_t value)
{
    if (CAvChar* view = IFind(agent))
        view->SetMarker(value);
}

// A known record is enough, so true does not promise a view: a queued action for such an agent can
// still come to nothing.
bool AvCharExists(uint32_t agent)
{
    return IFind(agent) || AvCharDataIsKnown(agent);
}

void AvCharFadeTo(uint32_t agent, float opacity, uint32_t milliseconds)
{
    if (CAvChar* view = IFind(agent))
        view->FadeTo(opacity, milliseconds);
}

void AvCharSetAttackSpeed(uint32_t agent, float interval, float modifier)
{
    if (CAvChar* view = IFind(agent))
        view->SetAttackSpeed(interval, modifier);
}

// As with the other queue functions here, a call without a view is dropped and not remembered, so
// a view created later does not catch up on it.
void AvCharQueueAttack(uint32_t agent, uint32_t target, uint32_t offHand)
{
    if (CAvChar* view = IFind(agent))
        view->QueueAttack(target, offHand);
}

// The parameters are in another order than the view's: the key comes last here and first there,
// with the effect between flight time and aim.
void AvCharQueueProjectile(uint32_t agent, const MapPoint& aim, float flightTime, uint32_t effect, uint32_t key)
{
    if (CAvChar* view = IFind(agent))
        view->QueueProjectile(key, flightTime, effect, aim);
}

void AvCharQueueCallback(uint32_t agent, uint32_t key, uint32_t argument)
{
    if (CAvChar* view = IFind(agent))
        view->QueueCallback(key, argument);
}

void AvCharQueueMeleeHit(uint32_t agent)
{
    if (CAvChar* view = IFind(agent))
        view->QueueMeleeHit();
}

void AvCharQueueAttackEnd(uint32_t agent)
{
    if (CAvChar* view = IFind(agent))
        view->QueueAttackEnd();
}

void AvCharQueueAttackStop(uint32_t agent)
{
    if (CAvChar* view = IFind(agent))
        view->QueueAttackStop();
}

void AvCharQueueSkill(uint32_t agent, uint32_t target, uint32_t skill)
{
    if (CAvChar* view = IFind(agent))
        view->QueueSkill(target, skill);
}

void AvCharQueueSkillFinish(uint32_t agent, uint32_t target, uint32_t skill)
{
    if (CAvChar* view = IFind(agent))
        view->QueueSkillFinish(target, skill);
}

void AvCharQueueSkillStop(uint32_t agent)
{
    if (CAvChar* view = IFind(agent))
        view->QueueSkillStop();
}

void AvCharQueueSkillInterrupt(uint32_t agent)
{
    if (CAvChar* view = IFind(agent))
        view->QueueSkillInterrupt();
}

// Equipping and unequipping are the queue functions that assert a nonzero id; the others simply
// find no view and return.
void AvCharQueueEquip(uint32_t agent, uint32_t slot, uint32_t item)
{
    if (CAvChar* view = IFindChecked(agent))
        view->QueueEquip(slot, item);
}

void AvCharQueueUnequip(uint32_t agent, uint32_t slot)
{
    if (CAvChar* view = IFindChecked(agent))
        view->QueueUnequip(slot);
}

void AvCharQueueKnockdown(uint32_t agent, float seconds)
{
    if (CAvChar* view = IFind(agent))
        view->QueueKnockdown(seconds);
}

void AvCharQueueAllegiance(uint32_t agent, uint32_t allegiance)
{
    if (CAvChar* view = IFind(agent))
        view->QueueAllegiance(allegiance);
}

void AvCharQueueEmote(uint32_t agent, uint32_t sequence, uint32_t flags, uint32_t variant)
{
    if (CAvChar* view = IFind(agent))
        view->QueueEmote(sequence, flags, variant);
}

void AvCharQueueClassEmote(uint32_t agent, uint32_t word, uint32_t effect)
{
    if (CAvChar* view = IFind(agent))
        view->QueueClassEmote(word, effect);
}

void AvCharQueueEmoteRanked(uint32_t agent, uint32_t sequence, uint32_t rank)
{
    if (CAvChar* view = IFind(agent))
        view->QueueEmoteRanked(sequence, rank);
}

void AvCharQueueEmoteCounted(uint32_t agent, uint32_t sequence, uint32_t count)
{
    if (CAvChar* view = IFind(agent))
        view->QueueEmoteCounted(sequence, count);
}

void AvCharQueuePickUp(uint32_t agent, uint32_t word)
{
    if (CAvChar* view = IFind(agent))
        view->QueuePickUp(word);
}

void AvCharQueueRefreshParts(uint32_t agent)
{
    if (CAvChar* view = IFind(agent))
        view->QueueRefreshParts();
}

void AvCharQueueSkillHit(uint32_t agent)
{
    if (CAvChar* view = IFind(agent))
        view->QueueSkillHit();
}

void AvCharQueueSkillEnd(uint32_t agent)
{
    if (CAvChar* view = IFind(agent))
        view->QueueSkillEnd();
}

void AvCharQueueSkillEffect(uint32_t agent)
{
    if (CAvChar* view = IFind(agent))
        view->QueueSkillEffect();
}

void AvCharQueueSkillTime(uint32_t agent, float seconds)
{
    if (CAvChar* view = IFind(agent))
        view->QueueSkillTime(seconds);
}

void AvCharQueueAura(uint32_t agent, uint32_t aura, uint32_t on)
{
    if (CAvChar* view = IFind(agent))
        view->QueueAura(aura, on);
}

void AvCharQueueNotify(uint32_t agent)
{
    if (CAvChar* view = IFind(agent))
        view->QueueNotify();
}

void AvCharQueueTextCount(uint32_t agent, uint32_t number)
{
    if (CAvChar* view = IFind(agent))
        view->QueueTextCount(number);
}

void AvCharQueueTextValue(uint32_t agent, uint32_t colorKind, uint32_t number)
{
    if (CAvChar* view = IFind(agent))
        view->QueueTextValue(colorKind, number);
}

void AvCharQueueAttackResult(uint32_t agent, uint32_t other, uint32_t outcome)
{
    if (CAvChar* view = IFind(agent))
        view->QueueAttackResult(other, outcome);
}

void AvCharQueueEffectModel(uint32_t agent, uint32_t value, uint32_t effect)
{
    if (CAvChar* view = IFind(agent))
        view->QueueEffectModel(value, effect);
}

void AvCharQueueNumber(uint32_t agent, uint32_t word, uint32_t number)
{
    if (CAvChar* view = IFind(agent))
        view->QueueNumber(word, number);
}

void AvCharRefreshWeapons(uint32_t agent, bool hide)
{
    CAvChar* view = IFind(agent);
    if (!view)
        return;
    // Slots 0 and 1 are the two hands. Hiding needs nothing from the character client, so it is
    // settled before the agent's definition is looked up.
    if (hide)
    {
        view->QueueUnequip(0);
        view->QueueUnequip(1);
        return;
    }
    uint32_t def = 0;
    void* object = nullptr;
    // The lookup has to succeed, name a character and give an object before the client is asked
    // for items; otherwise nothing is queued.
    if (!AgentGetDef(agent, &def, &object) || def != VY_AGENTDEF_CHAR || !object)
        return; // the character client has no character behind the view
    // An item of 0 queues nothing for that slot; it does not queue an unequip.
    for (uint32_t slot = 0; slot < 2; ++slot)
        if (const uint32_t item = CharCliAgentGetProp(agent, slot))
            view->QueueEquip(slot, item);
}

// The view or the record gets the change here, not both: with a view present, keeping the record
// in step is left to the view. The setters with the same two branches follow this rule.
void AvCharSetProfessions(uint32_t agent, uint8_t primary, uint8_t secondary)
{
    if (CAvChar* view = IFindChecked(agent))
        view->SetProfessions(primary, secondary);
    else
        AvCharDataSetProfessions(agent, primary, secondary);
}

void AvCharSetLevel(uint32_t agent, uint8_t level)
{
    if (CAvChar* view = IFind(agent))
        view->SetLevel(level);
    else
        AvCharDataSetLevel(agent, level);
}

// Differs from AvCharSetLevel only when there is a view. Without one, both just store the level.
void AvCharLevelUp(uint32_t agent, uint8_t level)
{
    if (CAvChar* view = IFind(agent))
        view->LevelUp(level);
    else
        AvCharDataSetLevel(agent, level);
}

// The kind reaches the view alone; without a view only the source, the amount and the flags are
// passed to the record.
void AvCharChangeHealth(uint32_t agent, uint32_t source, float delta, uint32_t kind, uint32_t flags)
{
    if (CAvChar* view = IFindChecked(agent))
        view->ChangeHealth(source, delta, kind, flags);
    else
        AvCharDataChangeHealth(agent, source, delta, flags);
}

// The general form of AvCharChangeHealth, with the stat chosen by the caller; the kind is again
// dropped when there is no view.
void AvCharChangeStat(uint32_t agent, uint32_t source, unsigned stat, float delta, uint32_t kind, uint32_t flags)
{
    if (CAvChar* view = IFindChecked(agent))
        view->ChangeStat(source, stat, delta, kind, flags);
    else
        AvCharDataChangeStat(agent, source, stat, delta, flags);
}

void AvCharChangeEnergy(uint32_t agent, unsigned stat, float delta)
{
    if (CAvChar* view = IFind(agent))
        view->ChangeEnergy(stat, delta);
    else
        AvCharDataChangeEnergy(agent, stat, delta);
}

void AvCharSetStatLimit(uint32_t agent, unsigned stat, float limit, float limitRate)
{
    if (CAvChar* view = IFindChecked(agent))
        view->SetStatLimit(stat, limit, limitRate);
    else
        AvCharDataSetStatLimit(agent, stat, limit, limitRate);
}

// The value is a fraction of the maximum, not points: 0.5 with a maximum of 100 stands for 50
// points. AvCharSetStatMax takes the points.
void AvCharSetStatValue(uint32_t agent, unsigned stat, float value)
{
    if (CAvChar* view = IFindChecked(agent))
        view->SetStatValue(stat, value);
    else
        AvCharDataSetStatValue(agent, stat, value);
}

void AvCharSetStatMax(uint32_t agent, unsigned stat, uint32_t maximum)
{
    if (CAvChar* view = IFindChecked(agent))
        view->SetStatMax(stat, maximum);
    else
        AvCharDataSetStatMax(agent, stat, maximum);
}

void AvCharSetStatRate(uint32_t agent, unsigned stat, float rate)
{
    if (CAvChar* view = IFindChecked(agent))
        view->SetStatRate(stat, rate);
    else
        AvCharDataSetStatRate(agent, stat, rate);
}

void AvCharSetStatus(uint32_t agent, uint32_t status)
{
    if (CAvChar* view = IFindChecked(agent))
        view->SetStatus(status);
    else
        AvCharDataSetStatus(agent, status);
}

// The client's flag notifications come this way rather than through AvCharSetStatus, which calls a
// different function on both the view and the record.
void AvCharChangeStatus(uint32_t agent, uint32_t status)
{
    if (CAvChar* view = IFindChecked(agent))
        view->ChangeStatus(status);
    else
        AvCharDataChangeStatus(agent, status);
}

void AvCharShowCape(uint32_t agent, bool show)
{
    if (CAvChar* view = IFind(agent))
        view->ShowCape(show);
}

void AvCharCloneModel(uint32_t agent, HModel* model, HComposite* composite)
{
    *model = {};
    *composite = {};
    // Both outs have already been written by now, so the pointers must be valid even for an agent
    // without a view.
    if (CAvChar* view = IFind(agent))
        view->CloneModel(model, composite);
}

void AvCharPlayModelSequence(uint32_t agent, uint32_t id, bool loop)
{
    if (CAvChar* view = IFind(agent))
        view->PlayModelSequence(id, loop);
}

void AvCharStopModelSequence(uint32_t agent, uint32_t id)
{
    if (CAvChar* view = IFind(agent))
        view->StopModelSequence(id);
}

void AvCharSetModelSequenceParam(uint32_t agent, uint32_t id, float value)
{
    if (CAvChar* view = IFind(agent))
        view->SetModelSequenceParam(id, value);
}

// Goes to the view's RebuildModel on each call. CHAR_AV_COMPOSITE only sets a flag instead, so
// that a run of entries costs a single rebuild.
void AvCharRebuildModel(uint32_t agent)
{
    if (CAvChar* view = IFind(agent))
        view->RebuildModel();
}

void AvCharReloadModel(uint32_t agent, uint32_t)
{
    AvCharRebuildModel(agent);
}

void AvCharTransform(uint32_t agent, uint32_t classId)
{
    if (CAvChar* view = IFindChecked(agent))
        view->Transform(classId);
}

void AvCharUntransform(uint32_t agent)
{
    if (CAvChar* view = IFindChecked(agent))
        view->Untransform();
}

void AvCharSetGlow(uint32_t agent, uint32_t glow)
{
    if (CAvChar* view = IFind(agent))
        view->SetGlow(glow);
}

void AvCharSetGuild(uint32_t agent, uint16_t guild)
{
    CAvChar* view = IFind(agent);
    if (!view)
    {
        AvCharDataGet(agent)->guild = guild;
        return;
    }
    // Setting the guild the view already has does nothing, which spares the cape a refresh. A view
    // without m_data has nothing to compare with and is always updated.
    if (!view->m_data || view->m_data->guild != guild)
        view->SetGuild(guild);
}

// Skips the comparison in AvCharSetGuild, and without a view the guild is not stored either.
void AvCharApplyGuild(uint32_t agent, uint16_t guild)
{
    if (CAvChar* view = IFind(agent))
        view->SetGuild(guild);
}

// Without a view the colour goes into the record, but AvGetTeamColor still reports 0 until the
// agent has a view.
void AvCharSetTeamColor(uint32_t agent, uint8_t color)
{
    if (CAvChar* view = IFindChecked(agent))
        view->SetTeamColor(color);
    else
        AvCharDataGet(agent)->teamColor = color;
}

void AvCharSetPose(uint32_t agent, uint8_t pose)
{
    if (CAvChar* view = IFindChecked(agent))
        view->SetPose(pose);
    else
        AvCharDataSetPose(agent, pose);
}

void AvCharRefreshSide(uint32_t agent)
{
    // A map kind of 0 ends the call before any lookup; AvCharRefreshSideAll has the same test.
    if (!AvMapGetKind())
        return;
    if (CAvChar* view = IFind(agent))
        view->RefreshSide();
}

void AvCharRefreshSideAll()
{
    if (!AvMapGetKind())
        return;
    TArray<uint32_t> chars;
    // Ids are collected first and each is looked up again in the loop, so the walk does not depend
    // on the manager's own list while views are refreshed, and an id whose view has gone is passed
    // over.
    ManagerCollectAgents(AV_VIEW_TYPE_CHAR, &chars);
    for (uint32_t agent : chars)
        if (CAvChar* view = IFind(agent))
            view->RefreshSide();
}

void AvCharAttachBundle(uint32_t agent, uint32_t propIndex)
{
    if (CAvChar* view = IFind(agent))
        view->AttachBundle(propIndex);
}

void AvCharRemoveBundle(uint32_t agent)
{
    if (CAvChar* view = IFind(agent))
        view->RemoveBundle();
}

// 0 is what an agent without a view gives; otherwise the result is whatever the view returns.
int32_t AvCharPlayNamedSequence(uint32_t agent, uint32_t id, bool loop, uint32_t variant)
{
    CAvChar* view = IFind(agent);
    return view ? view->PlayNamedSequence(id, loop, variant) : 0;
}

void AvCharStopNamedSequence(uint32_t agent)
{
    if (CAvChar* view = IFind(agent))
        view->StopNamedSequence();
}

HSound AvCharPlayVoice(uint32_t agent, const char16_t* sound, uint32_t flags)
{
    CAvChar* view = IFind(agent);
    return view ? view->PlayVoice(sound, flags) : HSound{};
}

// The sound is the caller's to supply: AvCharPlayVoice returns a handle of this type, but that
// function makes no lip sync call of its own.
void AvCharStartLipSync(uint32_t agent, HSound sound)
{
    if (CAvChar* view = IFind(agent))
        view->StartLipSync(sound);
}

void AvCharStopLipSync(uint32_t agent)
{
    if (CAvChar* view = IFind(agent))
        view->StopLipSync();
}
