/*
 * Turns orders for a gadget into sequences on its model, timed triggers and projectiles. Host
 * calls come in through AvGadgetHostCall, which checks them and passes them to the AvGadget
 * functions, and those look up the agent's view and call its method. Open and Launch read the
 * execute time of the sequence they play and create a trigger with that delay; OnTrigger does the
 * delayed work when the trigger fires. Queued projectiles and callbacks are actions hung on such a
 * trigger, so Launch has to come before the projectiles meant to wait for its execute point. The
 * pending-drop table is shared by all gadgets and lives until AvGadgetShutdown.
 */
#include "Vy/AgentView/AvGadget.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/MdlCluster.h"
#include "Engine/Model/Model.h"
#include "Engine/Map/MapData.h"
#include "Vy/AgentView/AvItem.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/AgentView/AvProj.h"
#include "Vy/AgentView/AvSeq.h"
#include "Vy/AgentView/AvWorld.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Gadget/GadgetCli.h"
#include "Vy/Mission/MissionCliMatch.h"

#include <cmath>
#include <cstring>

using CTrigger = IAgentView::CTrigger;
using ActionChar = IAgentView::ActionChar;

namespace
{

constexpr uint32_t AV_GADGET_MODEL_FLAGS = 2;
constexpr int32_t AV_GADGET_MODEL_LAYER = 3;
// Equals AV_GADGET_PLAY_ONCE | AV_GADGET_PLAY_AT_ONCE (4 | 3): the resting sequence is set without
// a blend or a loop.
constexpr uint32_t AV_GADGET_PLAY_FLAGS = 7;
constexpr uint32_t AV_GADGET_PLAY_ONCE = 4;
constexpr uint32_t AV_GADGET_PLAY_AT_ONCE = 3;

struct PendingDrop
{
    uint32_t item, source;
};
// Null until the first drop is added and again after AvGadgetShutdown, so every user tests it
// first.
TArray<PendingDrop>* s_pendingDrops;

CAvGadget* IGadgetFind(uint32_t agent)
{
    // The cast is unchecked: it relies on ManagerFindGadget returning gadget views or null.
    return static_cast<CAvGadget*>(ManagerFindGadget(agent));
}

CAvGadget* IGadgetRequire(uint32_t agent)
{
    CAvGadget* view = IGadgetFind(agent);
    ASSERT_TEXT(view, "ptr");
    return view;
}

// The play flags of an open or close: once unless looping, at once unless blended.
uint32_t IPlayFlags(uint32_t flags, uint32_t blendBit)
{
    // With blendBit 0x2, flags 0 give 4 | 3 = 7, flags 0x8 (loop) give 3, and flags 0xA (loop and
    // blend) give 0.
    return ((flags & 0x8) ? 0 : AV_GADGET_PLAY_ONCE) | ((flags & blendBit) ? 0 : AV_GADGET_PLAY_AT_ONCE);
}

// The open sequence reached its execute point: the items held back for the gadget drop.
void IReleaseDrops(uint32_t source)
{
    if (!s_pendingDrops)
        return;
    TArray<PendingDrop>& drops = *s_pendingDrops;
    // The index moves on only past entries that stay, because a removal puts the untested last
    // entry into slot i. Releasing source 5 from sources 5, 7, 5 tests slot 0 twice and leaves
    // just 7. The order of the table is not kept.
    for (unsigned i = 0; i < drops.Count();)
    {
        if (drops[i].source != source)
        {
            ++i;
            continue;
        }
        // An item whose view went meanwhile just leaves the table.
        const uint32_t item = drops[i].item;
        // Overwrites the entry, which is why its item was copied out first. The table is whole
        // again before Reveal runs.
        drops[i] = drops[drops.Count() - 1];
        drops.SetCount(drops.Count() - 1);
        if (auto* view = dynamic_cast<CAvItem*>(ManagerFindItem(item)))
            view->Reveal(true);
    }
}

} // namespace

// An unknown kind yields model file 0, which the constructor takes as "no model", and a scale of
// 100, which means unscaled. A known kind's scale is the low byte of its value, so 0 to 255
// percent.
AvGadgetData AvGadgetGetData(uint32_t gadgetId)
{
    if (gadgetId >= GadgetCliGetKindCount())
    {
        LogMsg(LOG_ERROR, "Gadget view: unknown gadget kind %u", gadgetId);
        return {0, 0, 100};
    }
    const GadgetKind* kind = GadgetCliGetKind(gadgetId);
    return {kind->value, kind->flags, kind->byteValue & 0xFF};
}

// ---- The view ----

CAvGadget::CAvGadget(uint32_t agentId, uint32_t gadgetId) : CAvAgent(agentId, AV_VIEW_TYPE_GADGET), m_gadgetId(gadgetId)
{
    const AvGadgetData data = AvGadgetGetData(gadgetId);
    m_gadgetFlags = data.flags;
    SetFlag(AV_VIEW_FLAG_GADGET_OPEN | AV_VIEW_FLAG_GADGET_CLEARED, false);
    // Both early returns leave a valid view with a null m_model, so the other methods test m_model
    // before using it.
    if (!data.modelFileId)
        return;
    char16_t name[8];
    FileMakeArchivePath(data.modelFileId, name);
    HModel model = ModelCreateFromFile(name, m_position, AV_GADGET_MODEL_FLAGS, nullptr);
    if (!model)
    {
        LogMsg(LOG_ERROR, "Gadget view: no model of file %u", data.modelFileId);
        return;
    }
    SetModel(model);
    ModelSetLayer(m_model, AV_GADGET_MODEL_LAYER);
    // Only the local handle is given up here; the view goes on through m_model, which SetModel has
    // set.
    HandleClose(model);
    // Percent becomes a factor: 150 gives 1.5. At 100 the call is skipped.
    if (data.scale != 100)
        SetScale((float)data.scale * 0.01f, true);
    ModelPlaySequenceById(m_model, MdlSeqId{AV_GADGET_SEQ_CLOSED}, AV_GADGET_PLAY_FLAGS);
}

// Only unlinks what is still listed. Firing, removing and freeing pending entries is the work of
// Flush.
CAvGadget::~CAvGadget()
{
    m_actionList.UnlinkAll();
    m_triggerList.UnlinkAll();
}

void CAvGadget::GetSelectStyle(bool highlighted, AvSelectStyle* style)
{
    *style = {highlighted ? 0xFF00FF00u : 0x6000FF00u, 1};
}

// Either pointer may be null. A gadget has one label, so the second is marked empty through its
// null text and its other fields are left as they were.
void CAvGadget::GetLabels(AvLabel* first, AvLabel* second)
{
    if (first)
        *first = {GadgetCliGetName(m_agentId), 0, 0xFFFFFF00u, 0xC0FFFF00u, 0};
    if (second)
        second->text = nullptr;
}

void CAvGadget::Flush()
{
    // Launches and impacts still pending happen now; the triggers they add are dropped with the rest.
    if (CTrigger* last = m_triggerList.Tail())
    {
        // Handles the triggers listed on entry, up to the one that was last then. A launch fired
        // here appends new impacts behind that mark, and they stay unfired for the last loop. The
        // loop takes the head each time, so firing or removing a trigger must take it off the
        // list.
        while (CTrigger* trigger = m_triggerList.Head())
        {
            // Compared before the trigger is fired or removed, since it may no longer exist
            // afterwards.
            const bool done = trigger == last;
            if (trigger->type == AV_GADGET_TRIGGER_IMPACT || trigger->type == AV_GADGET_TRIGGER_LAUNCH)
                AvTriggerFire(trigger);
            else
                AvTriggerRemove(trigger);
            if (done)
                break;
        }
    }
    // Frees the actions no fired trigger has used up, such as projectiles or callbacks on triggers
    // that are about to be removed.
    while (ActionChar* action = m_actionList.Head())
        AvActionFree(action);
    while (CTrigger* trigger = m_triggerList.Head())
        AvTriggerRemove(trigger);
}

// Returns whether the model was submitted. A culled, fully transparent or model-less view skips
// ModelUpdate, so that frame's seconds do not reach its model. Alpha is brought up to date before
// it is tested, so a view can fade back in from zero.
bool CAvGadget::Draw(bool culled, float seconds, TArray<HGrModel>* models)
{
    if (culled || !m_model)
        return false;
    UpdateAlpha();
    if (!m_alpha)
        return false;
    ModelUpdate(m_model, seconds, models, 0);
    SetFlag(AV_VIEW_FLAG_MODEL_PICK, true);
    return true;
}

// The penalty is set to 0 even when the result is false. A match needs the gadget bit in the
// query, bit 0x2 or 0x4 in the kind's flags, and no no-target flag on the view.
bool CAvGadget::MatchQuery(uint32_t query, float* penalty)
{
    if (penalty)
        *penalty = 0;
    return (query & AV_GADGET_QUERY) && (m_gadgetFlags & 0x6) && !(m_flags & AV_VIEW_FLAG_NO_TARGET);
}

// The loops over a trigger's actions end only because AvActionFree also takes the action off the
// trigger's list.
void CAvGadget::OnTrigger(CTrigger* trigger)
{
    switch (trigger->type)
    {
    case AV_GADGET_TRIGGER_IMPACT:
        // The callbacks that waited for the impact have their moment.
        while (ActionChar* action = trigger->Actions().Head())
            AvActionFree(action);
        break;
    case AV_GADGET_TRIGGER_LAUNCH:
        // Each projectile waiting for the launch leaves now and lands after its flight time.
        while (ActionChar* action = trigger->Actions().Head())
        {
            float flight = 0;
            memcpy(&flight, &action->payload[0], sizeof(flight));
            LaunchProjectile(*action, flight);
            // Each projectile gets an impact trigger of its own, since flight times differ;
            // FindOrAddTrigger would merge them. The impact is added even when LaunchProjectile
            // refuses the effect.
            AddTrigger(AV_GADGET_TRIGGER_IMPACT, flight);
            // Freed last, because LaunchProjectile reads the payload by reference.
            AvActionFree(action);
        }
        break;
    case AV_GADGET_TRIGGER_OPENED:
        // Open stores the sequence id as the trigger's data, and only that value releases drops.
        if (trigger->data == AV_GADGET_SEQ_OPEN)
            IReleaseDrops(m_agentId);
        break;
    default:
        break;
    }
}

void CAvGadget::LaunchProjectile(const ActionChar& action, float flightTime)
{
    // The effect id comes from the server: one the constants do not hold flies nothing.
    const uint32_t effect = action.payload[5];
    if (effect >= EFFECTS)
    {
        LogMsg(LOG_ERROR, "Gadget view: projectile of unknown effect %u", effect);
        return;
    }
    const uint32_t fileId = ConstEffectGetModelFileId(effect);
    if (!fileId)
        return;
    // The path starts at the model's launch point and ends at the queued x and y, with the height
    // taken from the ground on the queued plane.
    Vec3 start;
    GetActionPoint(AV_GADGET_LAUNCH_POINT, &start);
    MapPoint target = {};
    memcpy(&target.x, &action.payload[2], sizeof(float));
    memcpy(&target.y, &action.payload[3], sizeof(float));
    target.plane = action.payload[4];
    const Vec3 end = {target.x, target.y, AvWorldGet().getAltitude(target, 5)};
    char16_t name[8];
    FileMakeArchivePath(fileId, name);
    AvProjCreate(name, &start, &end, flightTime, 0);
}

CTrigger* CAvGadget::AddTrigger(uint32_t type, float delay)
{
    CTrigger* trigger = AvTriggerCreateForAgent(type, delay, 0, this, m_agentId);
    m_triggerList.Link(trigger, LIST_LINK_BEFORE);
    return trigger;
}

// When several triggers of the type are pending, the one added first is taken, whatever its delay.
// A new one has no delay, so an action queued with nothing pending does not wait for a later
// Launch.
CTrigger* CAvGadget::FindOrAddTrigger(uint32_t type)
{
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->type == type)
            return t;
    return AddTrigger(type, 0);
}

void CAvGadget::Open(uint32_t flags)
{
    float delay = 0;
    // A missing model or open sequence still goes on to the trigger and the open flag, with delay
    // 0, so held-back drops are released either way.
    const int32_t index = m_model ? AvSeqFindIndex(m_model, AV_GADGET_SEQ_OPEN, 0) : SEQ_INDEX_UNDEFINED;
    if (index != SEQ_INDEX_UNDEFINED)
    {
        ModelPlaySequence(m_model, (uint32_t)index, IPlayFlags(flags, 0x2));
        // Without an execute trigger the drops appear at once.
        const float execute = AvSeqGetTriggerTime(m_model, index, SEQ_TRIGGER_EXECUTE);
        delay = std::isinf(execute) ? 0 : execute;
    }
    // Not linked into m_triggerList as AddTrigger does, so neither FindOrAddTrigger nor the loops
    // of Flush see this trigger.
    AvTriggerCreateForAgent(AV_GADGET_TRIGGER_OPENED, delay, AV_GADGET_SEQ_OPEN, this, m_agentId);
    SetFlag(AV_VIEW_FLAG_GADGET_OPEN, true);
}

// Falls back to a lookup with id 0 when the model has no closed sequence; Open has no such
// fallback. An opened trigger still pending is left alone, so closing early does not hold back the
// drops.
void CAvGadget::Close(uint32_t flags)
{
    int32_t index = SEQ_INDEX_UNDEFINED;
    if (m_model)
    {
        index = AvSeqFindIndex(m_model, AV_GADGET_SEQ_CLOSED, 0);
        if (index == SEQ_INDEX_UNDEFINED)
            index = AvSeqFindIndex(m_model, 0, 0);
    }
    if (index != SEQ_INDEX_UNDEFINED)
        ModelPlaySequence(m_model, (uint32_t)index, IPlayFlags(flags, 0x4));
    SetFlag(AV_VIEW_FLAG_GADGET_OPEN, false);
}

void CAvGadget::Launch()
{
    // Without its own launch sequence the model plays its first one, with no execute point.
    const int32_t index = m_model ? AvSeqFindIndex(m_model, AV_GADGET_SEQ_LAUNCH, 0) : SEQ_INDEX_UNDEFINED;
    if (index == SEQ_INDEX_UNDEFINED)
        LogMsg(LOG_ERROR, "Gadget lacks launch animation");
    // Infinity stands for "no execute point", so a view without a model takes the same path as a
    // sequence without the trigger: it logs and launches with delay 0.
    float delay = INFINITY;
    if (m_model)
    {
        // Played once but without the at-once bits, so the launch blends in from the current pose.
        ModelPlaySequence(m_model, index == SEQ_INDEX_UNDEFINED ? 0 : (uint32_t)index, AV_GADGET_PLAY_ONCE);
        delay = AvSeqGetTriggerTime(m_model, index, SEQ_TRIGGER_EXECUTE);
    }
    if (std::isinf(delay))
    {
        LogMsg(LOG_ERROR, "Gadget launch animation lacks execute trigger");
        delay = 0;
    }
    AddTrigger(AV_GADGET_TRIGGER_LAUNCH, delay);
}

void CAvGadget::QueueProjectile(float x, float y, uint32_t plane, float flightTime, uint32_t effectId, uint32_t word)
{
    // The server's flight time times the impact: a broken one flies nothing.
    if (!(flightTime > 0 && flightTime <= AV_PROJ_MAX_FLIGHT))
    {
        LogMsg(LOG_ERROR, "Gadget view: projectile with a flight time of %g s refused", (double)flightTime);
        return;
    }
    CTrigger* trigger = FindOrAddTrigger(AV_GADGET_TRIGGER_LAUNCH);
    ActionChar* action = AvActionAlloc();
    action->code = AV_GADGET_ACTION_PROJECTILE;
    action->agentId = m_agentId;
    action->time = AvTriggerGetTime();
    // Payload words: 0 flight time, 1 the caller's word, 2 and 3 the aim point, 4 the plane, 5 the
    // effect. Floats are stored as raw bits, and OnTrigger and LaunchProjectile must read them
    // back the same way.
    memcpy(&action->payload[0], &flightTime, sizeof(float));
    action->payload[1] = word;
    action->payload[5] = effectId;
    memcpy(&action->payload[2], &x, sizeof(float));
    memcpy(&action->payload[3], &y, sizeof(float));
    action->payload[4] = plane;
    // The action sits on two lists: the view's, so that Flush can free it, and the trigger's, so
    // that OnTrigger finds it.
    m_actionList.Link(action, LIST_LINK_BEFORE);
    trigger->Actions().Link(action, LIST_LINK_BEFORE);
    // The launch flies only a model that is loaded by then: start reading it now.
    if (effectId < EFFECTS)
        if (const uint32_t fileId = ConstEffectGetModelFileId(effectId))
        {
            char16_t name[8];
            FileMakeArchivePath(fileId, name);
            ModelPreload(name);
        }
}

void CAvGadget::QueueCallback(uintptr_t callback, uint32_t word)
{
    // Joins the first impact listed. With flights of 3 s and then 1 s launched together, the
    // callback goes with the 3 s one. With no impact pending it gets a trigger of its own with
    // delay 0.
    CTrigger* trigger = FindOrAddTrigger(AV_GADGET_TRIGGER_IMPACT);
    ActionChar* action = AvActionAlloc();
    action->code = AV_GADGET_ACTION_CALLBACK;
    action->agentId = m_agentId;
    action->time = AvTriggerGetTime();
    action->callback = callback;
    action->payload[1] = word;
    m_actionList.Link(action, LIST_LINK_BEFORE);
    trigger->Actions().Link(action, LIST_LINK_BEFORE);
}

void CAvGadget::SetTeamColor(uint32_t colorId)
{
    if (!m_model)
        return;
    // Slot 2 is preferred and slot 1 is the fallback; a model with neither keeps its look.
    unsigned slot = 2;
    HGrTexture tex = {};
    ModelGetTexture(m_model, slot, &tex, nullptr);
    if (!tex)
    {
        slot = 1;
        ModelGetTexture(m_model, slot, &tex, nullptr);
    }
    if (!tex)
        return;
    // The reset comes before any adjustment, and with color 0 it is the only step.
    ModelResetBlitTexture(m_model, slot);
    if (colorId)
    {
        const ConstDyeRecord* c = ConstColorGetInfo(colorId);
        GrTextureAdjust(tex, c->brightness, c->contrast, c->hue, c->saturation, c->lightness);
    }
    HandleClose(tex);
}

// The token must resolve to a party, which AvGadgetHostCall checks beforehand. Only a texture in
// slot 2 can take the guild emblem; without one the team's color goes through SetTeamColor, which
// can still use slot 1.
void CAvGadget::SetTeam(uint32_t teamToken)
{
    const uint32_t party = MissionCliTeamGetTokenValue(teamToken, 0);
    ASSERT_TEXT(party, "partyId");
    const uint32_t color = MissionCliTeamGetColor(party);
    HGrTexture tex = {};
    if (m_model)
        ModelGetTexture(m_model, 2, &tex, nullptr);
    if (!tex)
    {
        SetTeamColor(color);
        return;
    }
    ModelResetBlitTexture(m_model, 2);
    if (const uint32_t* emblem = MissionCliTeamGetGuildEmblem(party))
    {
        // The memcpy below takes a whole CompositeTabard from the emblem's words, so the two
        // layouts must stay the same size of 7 words.
        static_assert(sizeof(CompositeTabard) == 7 * sizeof(uint32_t));
        CompositeTabard tabard;
        memcpy(&tabard, emblem, sizeof(tabard));
        CompositeRenderTabard(tex, 0, &tabard, color);
    }
    else if (color)
    {
        const ConstDyeRecord* c = ConstColorGetInfo(color);
        GrTextureAdjust(tex, c->brightness, c->contrast, c->hue, c->saturation, c->lightness);
    }
    HandleClose(tex);
}

// ---- Entry points ----

void AvGadgetCreate(uint32_t agent, uint32_t gadgetId)
{
    ASSERT_TEXT(!ManagerFindAgent(agent), "!ManagerFindAgent(agent)");
    ManagerAddAgent(new CAvGadget(agent, gadgetId));
}

void AvGadgetDestroy(uint32_t agent)
{
    ManagerDestroyAgent(IGadgetRequire(agent));
}

void AvGadgetOpen(uint32_t agent, uint32_t flags)
{
    IGadgetRequire(agent)->Open(flags);
}

void AvGadgetClose(uint32_t agent, uint32_t flags)
{
    IGadgetRequire(agent)->Close(flags);
}

void AvGadgetLaunch(uint32_t agent)
{
    if (CAvGadget* view = IGadgetFind(agent))
        view->Launch();
}

void AvGadgetQueueProjectile(uint32_t agent, float x, float y, uint32_t plane, float flightTime, uint32_t effectId,
                             uint32_t word)
{
    if (CAvGadget* view = IGadgetFind(agent))
        view->QueueProjectile(x, y, plane, flightTime, effectId, word);
}

void AvGadgetQueueCallback(uint32_t agent, uintptr_t callback, uint32_t word)
{
    if (CAvGadget* view = IGadgetFind(agent))
        view->QueueCallback(callback, word);
}

uint32_t AvGadgetGetFlags(uint32_t agent)
{
    // Reads the kind's flags afresh instead of the copy the view took at construction.
    return AvGadgetGetData(IGadgetRequire(agent)->m_gadgetId).flags;
}

void AvGadgetSetTeamColor(uint32_t agent, uint32_t colorId)
{
    IGadgetRequire(agent)->SetTeamColor(colorId);
}

void AvGadgetSetTeam(uint32_t agent, uint32_t teamToken)
{
    IGadgetRequire(agent)->SetTeam(teamToken);
}

void AvGadgetSetNoTarget(uint32_t agent, bool on)
{
    CAvGadget* view = IGadgetRequire(agent);
    view->SetFlag(AV_VIEW_FLAG_NO_TARGET, on);
    // The flag only keeps MatchQuery from matching, so a targeting already in place is cleared
    // here. Switching the flag off does not bring it back.
    if (on)
    {
        view->SetTargeted(false);
        view->SetAutoTargeted(false);
    }
}

// Duplicates are not filtered: an item added twice is counted twice. An entry added after the
// gadget's opened trigger has fired waits for the next opening.
void AvGadgetAddPendingDrop(uint32_t item, uint32_t source)
{
    if (!s_pendingDrops)
        s_pendingDrops = new TArray<PendingDrop>;
    s_pendingDrops->Add({item, source});
}

unsigned AvGadgetCountPendingDrops(uint32_t source)
{
    unsigned count = 0;
    if (s_pendingDrops)
        for (const PendingDrop& drop : *s_pendingDrops)
            count += drop.source == source;
    return count;
}

void AvGadgetShutdown()
{
    delete s_pendingDrops;
    // Nulled so that a later add starts a new table. Items still held back are forgotten without
    // being revealed.
    s_pendingDrops = nullptr;
}

void AvGadgetHostCall(const GadgetCall& call)
{
    if (!ManagerIsStarted())
        return;
    const uint32_t agent = call.id;
    if (call.op == GADGET_VIEW_CREATE)
    {
        // Looks for a view of any type, matching the assert in AvGadgetCreate.
        if (ManagerFindAgent(agent))
            LogMsg(LOG_ERROR, "Gadget view: agent %u already has a view", agent);
        else
            AvGadgetCreate(agent, call.args[0]);
        return;
    }
    // Create is handled above because it is the one call that expects no view. Past this point the
    // view exists, so the asserts in the functions called below hold.
    if (!IGadgetFind(agent))
        return;
    switch (call.op)
    {
    case GADGET_VIEW_REMOVE:
        AvGadgetDestroy(agent);
        break;
    case GADGET_VIEW_TRIGGER:
        AvGadgetLaunch(agent);
        break;
    case GADGET_VIEW_TEAM:
        // Tested here because SetTeam asserts on a token without a party, and a bad token should
        // only be logged.
        if (MissionCliTeamGetTokenValue(call.args[0], 0))
            AvGadgetSetTeam(agent, call.args[0]);
        else
            LogMsg(LOG_ERROR, "Gadget view: team token 0x%x names no party", call.args[0]);
        break;
    case GADGET_VIEW_STATE_ON:
        AvGadgetOpen(agent, call.args[0]);
        break;
    case GADGET_VIEW_STATE_OFF:
        AvGadgetClose(agent, call.args[0]);
        break;
    case GADGET_VIEW_BIT5:
        AvGadgetSetNoTarget(agent, call.args[0] != 0);
        break;
    default:
        break;
    }
}
