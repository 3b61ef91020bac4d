// The predicted world's tracking: the predicted clock's rate, the recorded history of movements,
// the replay of the server's movements on the predicted twins, and the check of the local
// player's prediction against the server's version of its agent.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Engine/Agent/AgentLocal.h"
#include "Engine/Agent/AgentMsg.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float TRACK_MATCH_SQ = 625.0f; // 25 units
// Must stay the square root of TRACK_MATCH_SQ: one limits the search through the history, the
// other the distance from the point it finds.
constexpr float TRACK_MATCH = 25.0f;
constexpr uint32_t TRACK_REFRESH_MS = 3333;
constexpr uint32_t TRACK_REUSE_MS = 2500;
constexpr uint32_t TRACK_RECYCLE_MS = 5000;
constexpr float TRACK_CHECK_DISTANCE = 100.0f;
constexpr float TRACK_FALLBACK_DISTANCE = 300.0f;

bool ISameTrackPoint(const AgentPoint& a, const AgentPoint& b)
{
    return a.position.x == b.position.x && a.position.y == b.position.y && a.plane == b.plane;
}

float IDistSq(const Vec2& a, const Vec2& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

AgentTrackState* IState(AgentContext* context, uint32_t agent)
{
    std::vector<AgentTrackState>& states = context->track.states;
    // The pointer holds only until the states are resized, as happens when an agent with a higher
    // id is added. An unknown id gives null.
    return agent < states.size() ? &states[agent] : nullptr;
}

bool INodeIn(const AgentHistoryBlock* block, const AgentHistoryNode* node)
{
    return node >= block->nodes && node < block->nodes + AGENT_HISTORY_BLOCK_NODES;
}

// Nodes of all agents share the blocks. The front block is the newest and the only one being
// filled. When it is full, the oldest block is used again if its last node is more than
// TRACK_RECYCLE_MS old; otherwise a new block is allocated.
AgentHistoryNode* INewNode(AgentTrack* track, uint32_t time)
{
    if (track->blocks.empty() || track->blocks.front()->count >= AGENT_HISTORY_BLOCK_NODES)
    {
        AgentHistoryBlock* oldest = track->blocks.empty() ? nullptr : track->blocks.back();
        // An empty block is tested for first, because count - 1 would otherwise run out of range.
        if (oldest && (!oldest->count ||
                       (int32_t)(time - oldest->nodes[oldest->count - 1].time) > (int32_t)TRACK_RECYCLE_MS))
        {
            // Whatever still points into the oldest block forgets it.
            for (AgentHistoryBlock* block : track->blocks)
                for (uint32_t i = 0; i < block->count; ++i)
                    if (block->nodes[i].older && INodeIn(oldest, block->nodes[i].older))
                        block->nodes[i].older = nullptr;
            // The caller's own history may be among those cleared, so it must be read again after
            // this function.
            for (AgentTrackState& state : track->states)
                if (state.history && INodeIn(oldest, state.history))
                    state.history = nullptr;
            track->blocks.pop_back();
            oldest->count = 0;
            track->blocks.insert(track->blocks.begin(), oldest);
        }
        else
            track->blocks.insert(track->blocks.begin(), new AgentHistoryBlock);
    }
    AgentHistoryBlock* block = track->blocks.front();
    AgentHistoryNode* node = &block->nodes[block->count++];
    *node = {};
    node->time = time;
    return node;
}

// A node stores where a movement starts. Its end is the start of the next newer node, and for the
// newest node it is lastSegmentPoint and lastSegmentTime. These two must therefore be updated
// together with the history.
void IRecord(AgentContext* context, AgentTrackState* state, CAgent* agent)
{
    if (!AgentPointIsValid(agent->m_point))
        return;
    const uint32_t t = agent->Time();
    const bool moving = agent->IsMoving();
    const AgentPoint end = moving ? agent->m_segmentPoint : agent->m_point;
    const uint32_t endTime = moving ? agent->m_timeStopMovement : t;
    const AgentHistoryNode* newest = state->history;
    // An unchanged movement recorded again within TRACK_REUSE_MS adds no node, which saves space
    // in the blocks.
    if (newest && (int32_t)(t - newest->time) <= (int32_t)TRACK_REUSE_MS &&
        ISameTrackPoint(state->lastSegmentPoint, end) && newest->velocity.x == agent->m_velocity.x &&
        newest->velocity.y == agent->m_velocity.y && newest->maxSpeed == agent->m_maxSpeed &&
        newest->moveSpeed == agent->m_moveSpeed && newest->facingMode == agent->m_facingMode)
    {
        // A standing agent has no end time, so the time is carried forward: first recorded at 1000
        // and again at 2000, it keeps its one node, which now lasts until 2000.
        if (!moving)
        {
            state->lastSegmentPoint = end;
            state->lastSegmentTime = t;
        }
        return;
    }
    state->lastSegmentPoint = end;
    state->lastSegmentTime = endTime;
    AgentHistoryNode* node = INewNode(&context->track, t);
    // Read only after INewNode, which may have reused the block this history pointed into and set
    // it to null.
    node->older = state->history;
    node->point = agent->m_point;
    node->velocity = agent->m_velocity;
    node->maxSpeed = agent->m_maxSpeed;
    node->moveSpeed = agent->m_moveSpeed;
    node->facingMode = agent->m_facingMode;
    state->history = node;
}

bool INearSegment(const AgentPoint& point, const AgentPoint& a, const AgentPoint& b, float tolerance)
{
    const float tol2 = tolerance * tolerance;
    if (a.position.x == b.position.x && a.position.y == b.position.y)
        return IDistSq(point.position, a.position) < tol2;
    float t = 0;
    // The straight distance is tested first, and the map is asked only for points that pass. Being
    // negated, the test also turns down a NaN.
    if (!(MathDistSqPointSegment2dT(point.position, a.position, b.position, &t) < tol2))
        return false;
    AgentPoint closest = b;
    // From 99 percent of the way on, the end itself is used, with its own plane. Before that the
    // plane of the start applies.
    if (t < 0.99f)
        closest = {{a.position.x + (b.position.x - a.position.x) * t, a.position.y + (b.position.y - a.position.y) * t},
                   a.plane, nullptr};
    return AgentMapPathDistance(closest, point, tolerance, false) <= tolerance;
}

// Returns true if the server's version of the agent agrees with the prediction. It does if it lies
// near a segment of the recorded history, or failing that if it is close enough to the predicted
// twin and can reach the start of a path to it.
bool IServerCheck(AgentContext* context, AgentTrackState* state, CAgent* sync)
{
    ASSERT_TEXT(state->clientControlled, "state->clientControlled");
    ASSERT_TEXT(sync->World() == WORLD_SYNC, "source.GetWorld() == WORLD_SYNC");
    if ((sync->IsMoving() && sync->m_facingMode == 9) || !AgentPointIsValid(sync->m_point))
        return true;
    AgentHistoryNode* match = nullptr;
    // The walk goes from new to old, so each node's end is the start of the node visited before
    // it.
    AgentPoint newer = state->lastSegmentPoint;
    for (AgentHistoryNode* node = state->history; node; node = node->older)
    {
        const AgentPoint end = AgentPointIsValid(newer) ? newer : node->point;
        // The search does not stop at the first match, so the oldest segment that fits is the one
        // kept.
        if (INearSegment(sync->m_point, node->point, end, TRACK_CHECK_DISTANCE))
            match = node;
        newer = node->point;
    }
    if (match)
    {
        // Nodes older than the match are cut off and take no part in later checks.
        match->older = nullptr;
        return true;
    }
    CAgent* predicted = AgentFind(context, WORLD_PREDICTED, sync->Id());
    ASSERT_TEXT(predicted, "asyncPtr");
    const AgentPoint p = sync->GetPoint(sync->Time());
    const AgentPoint a = predicted->GetPoint(predicted->Time());
    if (AgentMapPathDistance(p, a, TRACK_FALLBACK_DISTANCE, true) > TRACK_FALLBACK_DISTANCE)
        return false;
    AgentPoint nodes[4];
    uint32_t count = 0;
    if (!AgentMapFindPath(p, a, TRACK_FALLBACK_DISTANCE, 4, &count, nodes))
        return false;
    return sync->CanReach(p, nodes[0]);
}

// The point of a history node at time w: along its velocity, or its next point once that is due.
AgentPoint ISegmentPoint(const AgentHistoryNode* node, uint32_t w, const AgentPoint& next, uint32_t nextTime)
{
    // Without a next point the agent stood at the node.
    if (!AgentPointIsValid(next))
        return node->point;
    if (!AgentTimeBefore(w, nextTime))
        return next;
    // At a velocity of 200 units per second, 250 ms after the node gives an offset of 50 units.
    const float s = (float)(int32_t)(w - node->time) * 0.001f;
    return {{node->point.position.x + node->velocity.x * s, node->point.position.y + node->velocity.y * s},
            node->point.plane, nullptr};
}

// q is where the twin should be and segEnd where it should head, invalid if it should stand. node
// supplies the speed and facing for that movement, and is null if the time lies outside the
// recorded history.
struct IHistoryHit
{
    AgentPoint q;
    AgentPoint segEnd;
    const AgentHistoryNode* node;
};

// Finds the recorded point that best fits the twin at cur. It may lie up to AGENT_TOLERANCE_TIME
// before or after t, so a twin slightly early or late on the right line is not corrected.
// state->history must not be null.
IHistoryHit IHistoryPoint(uint32_t t, const AgentPoint& cur, const Vec2& velocity, AgentTrackState* state)
{
    // The last recorded movement ended too long ago, so the agent rests at its end.
    if ((int32_t)(t - state->lastSegmentTime) > (int32_t)AGENT_TOLERANCE_TIME)
    {
        const AgentPoint q = AgentPointIsValid(state->lastSegmentPoint) ? state->lastSegmentPoint : state->history->point;
        return {q, AGENT_INVALID_POSITION, nullptr};
    }
    AgentHistoryNode* node = state->history;
    AgentPoint next = state->lastSegmentPoint;
    uint32_t nextTime = state->lastSegmentTime;
    AgentHistoryNode* last = node;
    // Passes over movements that start too far in the future. If there are no others, the start of
    // the earliest one is the answer.
    while (node && (int32_t)(node->time - t) > (int32_t)AGENT_TOLERANCE_TIME)
    {
        next = node->point;
        nextTime = node->time;
        last = node;
        node = node->older;
    }
    if (!node)
        return {last->point, AGENT_INVALID_POSITION, nullptr};
    float best = TRACK_MATCH_SQ;
    IHistoryHit hit = {AGENT_INVALID_POSITION, AGENT_INVALID_POSITION, nullptr};
    const bool standing = velocity.x == 0 && velocity.y == 0;
    for (bool first = true; node; first = false)
    {
        // t limited to the time this segment covers.
        uint32_t w = t;
        if (AgentTimeBefore(t, node->time))
            w = node->time;
        else if (AgentTimeBefore(nextTime, t))
            w = nextTime;
        const bool moving = node->velocity.x != 0 || node->velocity.y != 0;
        // Until a point close to cur turns up, the answer is where the history puts the agent at
        // t. The newest segment looked at always supplies one; an older one replaces it only if it
        // reaches up to t.
        if (best == TRACK_MATCH_SQ && (first || !AgentTimeBefore(w, t)))
            hit = {ISegmentPoint(node, w, next, nextTime), moving ? next : AGENT_INVALID_POSITION, node};
        if (moving && AgentPointIsValid(next))
        {
            const Vec2 a = node->point.position, b = next.position;
            float s = 0;
            // A segment shorter than one unit keeps s at 0 and counts from its start.
            if (IDistSq(a, b) >= 1.0f)
                MathDistSqPointSegment2dT(cur.position, a, b, &s);
            // The fraction along the segment is turned into a time: a quarter of the way from 1000
            // to 2000 gives 1250. That time is then limited to the tolerance around t.
            int64_t l = (int64_t)node->time + (int64_t)std::lround(s * (float)(int32_t)(nextTime - node->time));
            const uint32_t lo = t - AGENT_TOLERANCE_TIME;
            uint32_t match = (uint32_t)l;
            if (AgentTimeBefore(match, lo))
                match = lo;
            if (AgentTimeBefore(t + AGENT_TOLERANCE_TIME, match))
                match = t + AGENT_TOLERANCE_TIME;
            // Limiting the time may have moved it off this segment, in which case another segment
            // has to supply the match.
            if (!AgentTimeBefore(match, node->time) && !AgentTimeBefore(nextTime, match))
            {
                const AgentPoint at = ISegmentPoint(node, match, next, nextTime);
                const float d2 = IDistSq(at.position, cur.position);
                // Equal distances count too, so of two equally good matches the older one is kept.
                if (d2 <= best)
                {
                    hit = {at, next, node};
                    best = d2;
                }
            }
        }
        else if (!moving)
        {
            const float d2 = IDistSq(node->point.position, cur.position);
            if (d2 <= best)
            {
                hit = {node->point, AGENT_INVALID_POSITION, node};
                best = d2;
            }
        }
        // A standing twin takes the first close match. Otherwise the walk ends at a node that
        // began more than the tolerance before t, because the segments before it ended earlier
        // still.
        if ((standing && best < TRACK_MATCH_SQ) || (int32_t)(t - node->time) > (int32_t)AGENT_TOLERANCE_TIME ||
            !node->older)
            break;
        next = node->point;
        nextTime = node->time;
        node = node->older;
    }
    ASSERT_TEXT(hit.node, "returnedSegment");
    // Nodes before the match are cut off, so a later call cannot put the twin back on an earlier
    // movement.
    const_cast<AgentHistoryNode*>(hit.node)->older = nullptr;
    return hit;
}

} // namespace

void AgentTrackAddAgent(AgentContext* context, uint32_t agent)
{
    AgentTrack& track = context->track;
    if (track.states.size() <= agent)
        track.states.resize(agent + 1);
    // Called from the constructor of each twin, so an agent present in both worlds counts twice.
    ++track.agentCount;
    if (agent == track.controlledAgent)
        track.controlledAgent = 0;
}

void AgentTrackFree(AgentTrack* track)
{
    for (AgentHistoryBlock* block : track->blocks)
        delete block;
    // The states are cleared along with the blocks, because their history pointers lead into them.
    track->blocks.clear();
    track->states.clear();
    track->states.shrink_to_fit();
}

void AgentTrackRemoveAgent(AgentContext* context, uint32_t agent)
{
    AgentTrack& track = context->track;
    if (agent < track.states.size())
        track.states[agent] = {};
    ASSERT_TEXT(track.agentCount, "m_agentCount");
    // With the last agent gone, the clock remainder, the controlled agent, the lag and the blocks
    // are reset, so the next agent starts from a clean record.
    if (--track.agentCount)
        return;
    track.rateRemainder = 0;
    track.controlledAgent = 0;
    track.previousLag = 0;
    AgentTrackFree(&track);
}

void AgentTrackTakeControl(AgentContext* context, uint32_t agent)
{
    AgentTrackState* state = IState(context, agent);
    if (!state || state->clientControlled)
        return;
    // The state is emptied before the flag is set, so that nodes recorded from the server's twin
    // do not mix with those of the prediction.
    context->track.controlledAgent = agent;
    *state = {};
    state->clientControlled = true;
}

void AgentTrackDropControl(AgentContext* context, uint32_t agent)
{
    AgentTrackState* state = IState(context, agent);
    if (!state || !state->clientControlled)
        return;
    // controlledAgent is left as it is, so AgentTrackIsFree still returns false for that agent and
    // AgentResync does not overwrite its turn.
    state->clientControlled = false;
    state->history = nullptr;
}

bool AgentTrackIsFree(AgentContext* context, uint32_t agent)
{
    const AgentTrackState* state = IState(context, agent);
    return !(state && state->clientControlled) && agent != context->track.controlledAgent;
}

// Puts the predicted twins where their server versions are. An agent is skipped if either twin is
// missing, the predicted one is being destroyed or the server's one has no position.
void AgentResync(AgentContext* context)
{
    std::vector<CAgent*>& agents = context->world[WORLD_PREDICTED].agents;
    for (size_t id = 0; id < agents.size(); ++id)
    {
        CAgent* predicted = agents[id];
        CAgent* sync = AgentFind(context, WORLD_SYNC, (uint32_t)id);
        if (!predicted || predicted->IsDestroying() || !sync || !AgentPointIsValid(sync->m_point))
            continue;
        // Control is dropped before the copy, since the movement that CopyFrom starts would
        // otherwise be recorded as a prediction.
        AgentTrackDropControl(context, (uint32_t)id);
        predicted->CopyFrom(sync, id != context->track.controlledAgent);
    }
}

void AgentTrackOnChange(CAgent* agent)
{
    AgentContext* context = agent->m_context;
    AgentTrackState* state = IState(context, agent->Id());
    if (!state)
        return;
    // The history comes from one world only: the server's for ordinary agents, the predicted one
    // for an agent under client control. For the latter a change in the server's world is checked
    // instead of recorded.
    if (!state->clientControlled)
    {
        if (agent->World() == WORLD_SYNC)
            IRecord(context, state, agent);
        return;
    }
    if (agent->World() == WORLD_PREDICTED)
    {
        IRecord(context, state, agent);
        return;
    }
    if (IServerCheck(context, state, agent))
        return;
    // Dropping control empties the history, so the record that follows starts a new chain from the
    // server's version. AgentResync then finds control already dropped and leaves that chain
    // alone.
    AgentTrackDropControl(context, agent->Id());
    IRecord(context, state, agent);
    AgentResync(context);
}

void AgentTrackApply(AgentContext* context)
{
    const uint32_t t = context->world[WORLD_PREDICTED].timerQueue.GetTime();
    std::vector<AgentTrackState>& states = context->track.states;
    for (size_t id = 0; id < states.size(); ++id)
    {
        if (!states[id].history)
            continue;
        if (!states[id].clientControlled)
        {
            CAgent* p = AgentFind(context, WORLD_PREDICTED, (uint32_t)id);
            if (!p || p->IsDestroying() || !AgentPointIsValid(p->m_point))
                continue;
            const AgentPoint cur = p->GetPoint(t);
            const IHistoryHit hit = IHistoryPoint(t, cur, p->m_velocity, &states[id]);
            ASSERT_TEXT(AgentPointIsValid(hit.q), "historyPoint.position != AGENT_INVALID_POSITION");
            // A twin close to the recorded point is not moved to it. It needs a new movement only
            // if the recorded one leads somewhere it is neither standing nor already heading.
            if (AgentMapPathDistance(hit.q, cur, TRACK_MATCH, false) <= TRACK_MATCH)
            {
                if (!AgentPointIsValid(hit.segEnd) || ISameTrackPoint(hit.segEnd, cur) ||
                    (hit.segEnd.position.x == cur.position.x && hit.segEnd.position.y == cur.position.y) ||
                    (AgentPointIsValid(p->m_targetPoint) && hit.segEnd.position.x == p->m_targetPoint.position.x &&
                     hit.segEnd.position.y == p->m_targetPoint.position.y))
                    continue;
            }
            else
            {
                // Too far off to correct by walking, so the twin is placed on the recorded point
                // and then sent on if the movement continues.
                p->Teleport(hit.q);
                if (!AgentPointIsValid(hit.segEnd) ||
                    (hit.segEnd.position.x == hit.q.position.x && hit.segEnd.position.y == hit.q.position.y))
                    continue;
            }
            if (!hit.node || !p->IsInWorld() || !AgentInsideWorld(context, hit.segEnd.position))
                continue;
            // SetMoveSpeed only stores the speed and marks the movement stale, and MoveTo then
            // uses it and clears the mark. The change is not recorded, as this is the predicted
            // twin of an agent without client control.
            p->SetMoveSpeed(hit.node->moveSpeed, hit.node->facingMode);
            p->MoveTo(hit.segEnd, 0, -1);
        }
        // A history that no change has refreshed for a while is recorded anew.
        if (id < states.size() && states[id].history &&
            (int32_t)(t - states[id].history->time) > (int32_t)TRACK_REFRESH_MS)
        {
            // The source is the world that AgentTrackOnChange records from. Since TRACK_REFRESH_MS
            // is longer than TRACK_REUSE_MS, IRecord adds a new node here and does not keep the
            // old one.
            CAgent* source = AgentFind(context, states[id].clientControlled ? WORLD_PREDICTED : WORLD_SYNC, (uint32_t)id);
            if (source)
                IRecord(context, &states[id], source);
        }
    }
}

// Scales the elapsed time in place, in parts of 32. The lag grows by the unscaled time.
void AgentTrackRate(AgentContext* context, uint32_t* elapsed)
{
    AgentTrack& track = context->track;
    context->lag += *elapsed;
    const uint32_t lag = context->lag;
    uint32_t rate;
    // A large lag stops the clock and a smaller one slows it in steps. Taking 32 parts, the
    // formula removes nothing at a lag of 1250 and 16 parts, half the speed, at 2250. The
    // subtraction is unsigned, so this branch must not see a lag below 1250. Otherwise drift
    // speeds the clock up or slows it down by a single part.
    if (lag >= AGENT_LAG_STOP)
        rate = 0;
    else if (lag >= AGENT_LAG_SLOW)
        rate = AGENT_RATE_DENOM - (lag * AGENT_RATE_DENOM - 40000) / 2000;
    else if (context->drift > 250)
        rate = AGENT_RATE_DENOM + 1;
    else if (context->drift < -50)
        rate = AGENT_RATE_DENOM - 1;
    else
        rate = AGENT_RATE_DENOM;
    ASSERT_TEXT(rate <= AGENT_RATE_DENOM + 1, "rate <= RATE_DENOM + 1");
    // The remainder of the division by 32 is carried to the next call, so no time is lost to
    // rounding. At rate 33, four calls with 10 ms each give 10, 10, 10 and 11. The product is 64
    // bits wide to keep it from overflowing.
    const uint64_t total = (uint64_t)*elapsed * rate + track.rateRemainder;
    *elapsed = (uint32_t)(total >> 5);
    track.rateRemainder = (uint32_t)(total & 31);
    // The server is told only when the lag crosses the limit, in either direction, which is what
    // previousLag is kept for.
    if (lag >= AGENT_LAG_SLOW && track.previousLag < AGENT_LAG_SLOW)
        AgentSend(context, AGENT_MSG_TICKS_STOPPED);
    else if (lag < AGENT_LAG_SLOW && track.previousLag >= AGENT_LAG_SLOW)
        AgentSend(context, AGENT_MSG_TICKS_BACK);
    track.previousLag = lag;
}
