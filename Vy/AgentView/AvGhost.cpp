/*
 * Runs ghosts from creation to recycling. The create functions hand IConstruct a model handle that
 * the ghost will own; it fills a record, starts the sequence and schedules the end trigger.
 * AvGhostUpdateAll then places, turns and updates the live ghosts, going by the flags the setters
 * leave behind. When the end trigger fires, ITriggerCallback releases the ghost or keeps it live
 * until its particles are gone. Released records pass through the ended list to the free list,
 * where IConstruct picks them up again. The lists and the agent table sit in one state, made on
 * first use.
 */
#include "Vy/AgentView/AvGhost.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/MdlCluster.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Model/Model.h"
#include "Vy/AgentView/AvAgent.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/AgentView/AvUtil.h"
#include "Vy/AgentView/AvWorld.h"
#include "Vy/Const/ConstColor.h"

#include <cmath>
#include <new>

namespace
{

// Lookup entry for AvGhostFindByAgent. Only water-effect ghosts get one, added by
// AvGhostFollowAgent, and it must be gone before the record is reused.
struct AvGhostAgent
{
    uint32_t agent;
    AvGhost* ghost;
};

struct AvGhostState
{
    // The three lists share the one link in AvGhost, so a record is in one of them at a time and
    // linking it into another moves it.
    TList<AvGhost> live{LinkOffsetOf(&AvGhost::link)};
    TList<AvGhost> ended{LinkOffsetOf(&AvGhost::link)};
    TList<AvGhost> free{LinkOffsetOf(&AvGhost::link)};
    TArray<AvGhostAgent> agents;
};

AvGhostState* s_ghosts;

AvGhostState& IGhosts()
{
    if (!s_ghosts)
        s_ghosts = new AvGhostState;
    return *s_ghosts;
}

// Fills the gap with the last entry, so the table keeps no order. If no entry matches, nothing
// changes, which lets AvGhostDestroyAfter and a later AvGhostRelease both call it.
void IForgetAgent(AvGhost* ghost)
{
    TArray<AvGhostAgent>& agents = IGhosts().agents;
    for (unsigned i = 0; i < agents.Count(); ++i)
    {
        if (agents[i].ghost == ghost)
        {
            agents[i] = agents[agents.Count() - 1];
            agents.SetCount(agents.Count() - 1);
            return;
        }
    }
}

void ITriggerCallback(IAgentView::CTrigger* trigger);

void IScheduleEnd(AvGhost* ghost, uint32_t type, float delay)
{
    // The ghost travels as the trigger's data and the trigger is also linked to the ghost, so
    // AvGhostRelease can remove it before it fires on a recycled record.
    IAgentView::CTrigger* t = AvTriggerCreate(type, delay, (uintptr_t)ghost, nullptr, ITriggerCallback);
    ghost->triggers.Link(t, LIST_LINK_BEFORE);
}

void ITriggerCallback(IAgentView::CTrigger* trigger)
{
    const uint32_t type = trigger->type;
    ASSERT_TEXT(type == IAgentView::TRIGGER_TYPE_GHOST_DESTROY_START ||
                    type == IAgentView::TRIGGER_TYPE_GHOST_DESTROY_FINAL ||
                    type == IAgentView::TRIGGER_TYPE_SEQUENCE_CHANGE,
                "trigger->GetType() == TRIGGER_TYPE_GHOST_DESTROY_START || trigger->GetType() == "
                "TRIGGER_TYPE_GHOST_DESTROY_FINAL || trigger->GetType() == TRIGGER_TYPE_SEQUENCE_CHANGE");
    AvGhost* ghost = (AvGhost*)trigger->data;
    // Off the ghost's list first: AvGhostRelease below empties that list and must not come across
    // the trigger that is firing.
    trigger->Link().Unlink();
    if (type == IAgentView::TRIGGER_TYPE_GHOST_DESTROY_START)
    {
        // Runs before the model is touched, so the callback still sees the ghost with its model.
        if (ghost->endCallback)
            ghost->endCallback(ghost);
        const float life = ModelGetCloudLife(ghost->model, 1); // stops the emitters
        if (life == 0)
        {
            AvGhostRelease(ghost);
            return;
        }
        // The ghost stays in the live list while it ends, so it is still updated and drawn. With a
        // remaining life of 2 seconds, the final trigger releases it 2 seconds from now.
        ghost->flags |= GHOST_FLAG_ENDING;
        IScheduleEnd(ghost, IAgentView::TRIGGER_TYPE_GHOST_DESTROY_FINAL, life);
    }
    else if (type == IAgentView::TRIGGER_TYPE_GHOST_DESTROY_FINAL)
    {
        AvGhostRelease(ghost);
    }
    else
    {
        while (IAgentView::ActionChar* action = trigger->Actions().Head())
        {
            ASSERT_TEXT(action->code == ACTION_GHOST_CHANGE_SEQUENCE, "ptr->code == ACTION_GHOST_CHANGE_SEQUENCE");
            ModelPlaySequenceById(ghost->model, MdlSeqId{action->value}, 0);
            AvActionFree(action);
        }
    }
}

// Takes over the model handle: the caller must not close it, and AvGhostRelease does. A duration
// of 0 means the length of the sequence, and INFINITY schedules no end at all.
AvGhost* IConstruct(HModel model, uint32_t sequenceId, float duration, const Vec3& position, uint32_t flags)
{
    // Both flags decide the ghost's height, and IPlaceOnAgent would let the water level overwrite
    // the body's middle.
    ASSERT_TEXT(!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT),
                "!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT)");
    AvGhostState& s = IGhosts();
    AvGhost* ghost = s.free.Head();
    if (ghost)
    {
        // Unlinked before it is rebuilt, since the constructor resets the link too. Destroying and
        // constructing in place gives a reused record the same defaults as a new one, with no
        // flags, callback or agents left over.
        s.free.Unlink(ghost);
        ghost->~AvGhost();
        new (ghost) AvGhost;
    }
    else
    {
        ghost = new AvGhost;
    }
    ghost->flags = flags;
    ghost->position = position;
    ghost->model = model;
    uint32_t count = 0, first = 0;
    ModelGetSequenceRange(model, sequenceId, &count, &first);
    // A sequence id the model doesn't have gives a count of 0 and falls back to index 0.
    const uint32_t index = count ? first : 0;
    uint32_t playFlags = 2;
    if (duration == 0)
    {
        // For a sequence 1.5 seconds long, a duration of 0 becomes 1.5 and the end trigger below
        // is set for that time.
        MdlSeqInfo info;
        ModelGetSequenceInfo(model, index, &info);
        duration = info.duration;
        playFlags = 6;
    }
    ModelPlaySequence(model, index, playFlags);
    if (duration != INFINITY)
        IScheduleEnd(ghost, IAgentView::TRIGGER_TYPE_GHOST_DESTROY_START, duration);
    s.live.Link(ghost, LIST_LINK_BEFORE);
    return ghost;
}

// The view's middle: its position less half its height (z grows downward).
Vec3 IMiddle(const CAvAgent* view)
{
    return {view->m_position.x, view->m_position.y, view->m_position.z - view->PickHeight() * 0.5f};
}

// Works out only the position; AvGhostUpdateAll passes it to the model. If the followed agent has
// no view any more, the ghost stays where it was last placed.
void IPlaceOnAgent(AvGhost* ghost)
{
    ASSERT_TEXT(ghost->flags & GHOST_FLAG_FOLLOW_AGENT, "m_flags & GHOST_FLAG_FOLLOW_AGENT");
    CAvAgent* followed = ManagerFindAgent(ghost->followedAgent);
    if (!followed)
        return;
    ghost->flags |= GHOST_FLAG_PLACE;
    const bool animated = (followed->m_flags & AV_VIEW_FLAG_MODEL_PICK) && followed->m_model;
    bool placed = false;
    if (ghost->actionKey && animated)
    {
        CAvAgent* second = ManagerFindAgent(ghost->secondAgent);
        if ((ghost->flags & GHOST_FLAG_BEAM) && second && (second->m_flags & AV_VIEW_FLAG_MODEL_PICK) && second->m_model)
        {
            Vec3 a, b;
            // Each end of the beam falls back by itself to the middle of its view when the model
            // has no such action point. The ends reach the model as parameters 1 and 2, while the
            // ghost's own position is just that of the followed agent.
            if (!AvUtilGetActionPoint(followed->m_model, ghost->actionKey, &a))
                a = IMiddle(followed);
            if (!AvUtilGetActionPoint(second->m_model, ghost->actionKey, &b))
                b = IMiddle(second);
            const float pa[4] = {a.x, a.y, a.z, 0}, pb[4] = {b.x, b.y, b.z, 0};
            ModelSetParam(ghost->model, 1, pa);
            ModelSetParam(ghost->model, 2, pb);
            ghost->position = followed->m_position;
            placed = true;
        }
        else
        {
            placed = AvUtilGetActionPoint(followed->m_model, ghost->actionKey, &ghost->position);
        }
    }
    // Reached without an action key, without a usable model on the followed view, or when the
    // action point isn't found.
    if (!placed)
    {
        ghost->position = followed->m_position;
        if (ghost->flags & GHOST_FLAG_CENTER_ON_BODY)
            ghost->position = IMiddle(followed);
    }
    // Last, so that it replaces whatever height was chosen above while x and y stay. As z grows
    // downward, a water level of 10 gives 9.5, half a unit above the surface.
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        ghost->position.z = AvWorldGet().waterLevel() - 0.5f;
}

} // namespace

AvGhost* AvGhostCreate(HModel model, uint32_t sequenceId, float duration, const Vec3* position, uint32_t flags)
{
    // The ghost gets a handle of its own, so the caller keeps and closes the one passed in.
    return IConstruct(HandleDuplicate(model), sequenceId, duration, *position, flags);
}

// Uses the agent's position once, at creation; AvGhostFollowAgent is what keeps a ghost attached.
// An agent without a view puts the ghost at the origin.
AvGhost* AvGhostCreateOnAgent(HModel model, uint32_t sequenceId, float duration, uint32_t agent, uint32_t flags)
{
    Vec3 position = {0, 0, 0};
    if (CAvAgent* view = ManagerFindAgent(agent))
        position = (flags & GHOST_FLAG_CENTER_ON_BODY) ? IMiddle(view) : view->m_position;
    HModel own = HandleDuplicate(model);
    ModelMoveTo(own, position);
    return IConstruct(own, sequenceId, duration, position, flags);
}

AvGhost* AvGhostCreateFromFile(const char16_t* fileName, uint32_t sequenceId, float duration, const Vec3* position,
                               uint32_t flags)
{
    if (!(flags & GHOST_FLAG_NO_PRELOAD) && !ModelPreload(fileName))
        return nullptr;
    HModel model = ModelCreateFromFile(fileName, *position, (flags & GHOST_FLAG_MODEL_FLAG8) ? 10 : 2, nullptr);
    if (!model)
        return nullptr;
    ModelSetLayer(model, 2);
    // The handle made here goes straight to the ghost, so unlike the other two create functions
    // this one needs no duplicate.
    return IConstruct(model, sequenceId, duration, *position, flags);
}

void AvGhostFollowAgent(AvGhost* ghost, uint32_t agent)
{
    ghost->followedAgent = agent;
    // Read only here. If the model isn't loaded yet the key stays 0, and the ghost is placed by
    // the agent's position or middle instead of an action point.
    ghost->actionKey = ModelIsLoaded(ghost->model) ? ModelGetLinkKey(ghost->model) : 0;
    ghost->flags |= GHOST_FLAG_FOLLOW_AGENT | GHOST_FLAG_PLACE;
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        IGhosts().agents.Add({agent, ghost});
}

void AvGhostSetBeamTarget(AvGhost* ghost, uint32_t agent)
{
    // The beam target and the agent to face share this field, so the later of the two calls
    // decides both.
    ghost->secondAgent = agent;
    ghost->flags |= GHOST_FLAG_BEAM | GHOST_FLAG_PLACE;
}

void AvGhostFaceAgent(AvGhost* ghost, uint32_t agent)
{
    ghost->secondAgent = agent;
    ghost->flags |= GHOST_FLAG_FACE_AGENT | GHOST_FLAG_PLACE;
}

void AvGhostSetDirection(AvGhost* ghost, const Vec2& direction)
{
    ghost->direction = direction;
    // Without clearing the face flag, the next update would turn the ghost back to its second
    // agent. A ghost that follows an agent still takes that agent's facing on each update.
    ghost->flags = (ghost->flags & ~GHOST_FLAG_FACE_AGENT) | GHOST_FLAG_PLACE;
}

void AvGhostSetScale(AvGhost* ghost, float scale)
{
    if (scale != 0)
        ModelSetScale(ghost->model, scale);
}

void AvGhostSetColor(AvGhost* ghost, uint32_t colorId)
{
    HGrTexture tex;
    ModelGetTexture(ghost->model, 0, &tex, nullptr);
    if (!tex)
        return;
    const ConstDyeRecord* c = ConstColorGetInfo(colorId);
    GrTextureAdjust(tex, c->brightness, c->contrast, c->hue, c->saturation, c->lightness);
    HandleClose(tex);
}

void AvGhostPlaySequence(AvGhost* ghost, uint32_t sequenceId)
{
    ModelPlaySequenceById(ghost->model, MdlSeqId{sequenceId}, 0);
}

// Adds an end trigger without removing one set by the ghost's duration, so it can bring that end
// forward but not put it off.
void AvGhostDestroyAfter(AvGhost* ghost, float seconds)
{
    // From now on AvGhostFindByAgent no longer returns this ghost, although it stays visible until
    // its end.
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        IForgetAgent(ghost);
    IScheduleEnd(ghost, IAgentView::TRIGGER_TYPE_GHOST_DESTROY_START, seconds);
}

void AvGhostSetEndCallback(AvGhost* ghost, AvGhostEndCallback callback)
{
    ghost->endCallback = callback;
}

// Frees what the ghost holds, but not the record: that stays allocated in the ended list, so a
// pointer still in use this frame doesn't meet a new ghost.
void AvGhostRelease(AvGhost* ghost)
{
    HandleCloseSafe(ghost->model);
    ghost->model = {};
    while (IAgentView::CTrigger* t = ghost->triggers.Head())
    {
        while (IAgentView::ActionChar* action = t->Actions().Head())
            AvActionFree(action);
        AvTriggerRemove(t); // a firing trigger is unlinked here and freed by its firing
    }
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        IForgetAgent(ghost);
    IGhosts().ended.Link(ghost, LIST_LINK_BEFORE);
}

AvGhost* AvGhostFindByAgent(uint32_t agent)
{
    for (const AvGhostAgent& a : IGhosts().agents)
        if (a.agent == agent)
            return a.ghost;
    return nullptr;
}

bool AvGhostUpdateAll(float seconds, TArray<HGrModel>* drawList)
{
    AvGhostState& s = IGhosts();
    // Only records that ended before this call become reusable. The loop ends because linking a
    // record into the free list takes it out of the ended list.
    while (AvGhost* ghost = s.ended.Head())
        s.free.Link(ghost, LIST_LINK_BEFORE);
    const unsigned before = drawList ? drawList->Count() : 0;
    for (AvGhost* ghost = s.live.Head(); ghost; ghost = s.live.Next(ghost))
    {
        // Position before direction, because facing the second agent is measured from the ghost's
        // new position.
        if (ghost->flags & GHOST_FLAG_FOLLOW_AGENT)
            IPlaceOnAgent(ghost);
        CAvAgent* second = ManagerFindAgent(ghost->secondAgent);
        if ((ghost->flags & GHOST_FLAG_FACE_AGENT) && second)
        {
            Vec2 d = {second->m_position.x - ghost->position.x, second->m_position.y - ghost->position.y};
            const float length = std::sqrt(d.x * d.x + d.y * d.y);
            // With the second agent 3 along x and 4 along y away, the length is 5 and the
            // direction (0.6, 0.8). At the same spot the length is 0, and (1, 0) avoids the
            // division.
            ghost->direction = length > 0 ? Vec2{d.x / length, d.y / length} : Vec2{1, 0};
            ghost->flags |= GHOST_FLAG_PLACE;
        }
        else if (ghost->flags & GHOST_FLAG_FOLLOW_AGENT)
        {
            if (CAvAgent* followed = ManagerFindAgent(ghost->followedAgent))
            {
                ghost->direction = followed->m_facing;
                ghost->flags |= GHOST_FLAG_PLACE;
            }
        }
        if (ghost->direction.x == 0 && ghost->direction.y == 0)
            ghost->direction = {1, 0};
        if (ghost->flags & GHOST_FLAG_PLACE)
            ModelSetPosition(ghost->model, ghost->position, {ghost->direction.x, ghost->direction.y, 0});
        ModelUpdate(ghost->model, seconds, drawList, ghost->flags & GHOST_FLAG_ENDING);
        // Placement is asked for anew each frame; a ghost that neither follows nor faces keeps its
        // model where it is until a setter raises the flag again.
        ghost->flags &= ~GHOST_FLAG_PLACE;
    }
    return drawList && drawList->Count() > before;
}

void AvGhostShutdown()
{
    if (!s_ghosts)
        return;
    // Releasing moves the live ghosts to the ended list, so the loop below meets every record. The
    // state must outlive this step because AvGhostRelease uses it.
    while (AvGhost* ghost = s_ghosts->live.Head())
        AvGhostRelease(ghost);
    for (TList<AvGhost>* list : {&s_ghosts->ended, &s_ghosts->free})
        while (AvGhost* ghost = list->Head())
            delete ghost;
    delete s_ghosts;
    s_ghosts = nullptr;
}

// Counts ghosts that are ending as well, since they leave the live list only on release. Doesn't
// create the state just to count.
unsigned AvGhostGetLiveCount()
{
    unsigned n = 0;
    if (s_ghosts)
        for (AvGhost* g = s_ghosts->live.Head(); g; g = s_ghosts->live.Next(g))
            ++n;
    return n;
}

AvGhost* AvGhostGetNewest()
{
    return s_ghosts ? s_ghosts->live.Tail() : nullptr;
}
