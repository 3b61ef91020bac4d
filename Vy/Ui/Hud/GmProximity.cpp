// The proximity tracker.
#include "Vy/Ui/Hud/GmProximity.h"

#include "Vy/Ui/Hud/GmWorldAction.h"

#include "Vy/AgentView/AgentView.h"
#include "Vy/Mission/MissionCli.h"

#include "Engine/Frame/Frame.h"

namespace
{

// Keeps a process-wide list of the agents near the controlled character whose world action is in
// the mask. GmProximityUpdate first drops listed agents that are gone or too far, then adds its
// seconds to a timer that starts IRescan. The rescan queries the agent view, stamps the agents it
// still finds with the current mark, drops the unstamped ones and appends the newcomers. The list
// is changed before the matching broadcast goes out, so a listener that reads GmProximityEntries
// sees the new state. The game is reached through the table that IWorld returns.
constexpr uint32_t PROXIMITY_MASK = 0x2C; // actions 2, 3 and 5
// The mark is complemented after each rescan, so it alternates between 0x55555555 and 0xAAAAAAAA,
// and the last rescan's stamp cannot equal the current one.
constexpr uint32_t MARK_START = 0x55555555;

struct IListed
{
    uint32_t agent;
    uint32_t action;
    uint32_t mark;
};

struct ITracker
{
    std::vector<IListed> list;
    float timer = 0;
    uint32_t mark = MARK_START;
};

ITracker s_tracker;

const GmProximityWorld REAL_PROXIMITY_WORLD = {
    [](uint32_t agent) { return AvValidate(agent); },
    [](uint32_t agent, Vec3* out) { return AvValidate(agent) && AvGetPosition(out, agent); },
    [] {
        const uint32_t agent = AvGetControlledAgent();
        return agent && AvValidate(agent) ? agent : 0u;
    },
    // Where the agent view last recorded the controlled character, not its view's point now.
    [](Vec3* out) { return AvGetReferencePoint(out) != nullptr; },
    [] { return MissionCliIsObserver() != 0; },
    [](const Rect& rect, uint32_t query, std::vector<uint32_t>* out) {
        TArray<uint32_t> found;
        AvCollectAgentsInRect(rect, query, &found);
        out->assign(found.Ptr(), found.Ptr() + found.Count());
    },
    [](uint32_t agent) { return (uint32_t)GmGetWorldAction(agent); },
};

const GmProximityWorld* s_proximityWorld = nullptr;

const GmProximityWorld& IWorld()
{
    return s_proximityWorld ? *s_proximityWorld : REAL_PROXIMITY_WORLD;
}

// The squared distance of the agent from the controlled character; false without a point.
bool IDistanceSq(const GmProximityWorld& w, uint32_t agent, const Vec3& from, float* out)
{
    Vec3 p = {};
    if (!w.position(agent, &p))
        return false;
    const float dx = p.x - from.x, dy = p.y - from.y, dz = p.z - from.z;
    *out = dx * dx + dy * dy + dz * dz;
    return true;
}

void IBroadcast(uint32_t msg, const IListed& entry)
{
    const GmProximityEntry record = {entry.agent, entry.action};
    FrameBroadcastMsg(msg, (uintptr_t)&record, 0);
}

// The entry is copied first because the broadcast still needs it after the erase.
void IRemoveAt(size_t index)
{
    const IListed entry = s_tracker.list[index];
    s_tracker.list.erase(s_tracker.list.begin() + (std::ptrdiff_t)index);
    IBroadcast(GM_PROXIMITY_LEFT, entry);
}

void IRescan(const GmProximityWorld& w)
{
    // Returning before the mark flips keeps the entries one mark behind, as the next full rescan
    // expects.
    if (w.observing())
        return;
    const float leaveSq = GM_PROXIMITY_LEAVE * GM_PROXIMITY_LEAVE;
    const float enterSq = GM_PROXIMITY_ENTER * GM_PROXIMITY_ENTER;
    std::vector<uint32_t> candidates;
    Vec3 from = {};
    // Without a placed character there are no candidates, so no entry gets stamped and the whole
    // list is removed below.
    if (w.controlled() && w.controlledPosition(&from))
    {
        // The corners of this square lie about 220 from its centre, so the distance test below
        // cuts it down to 156.
        const Rect square = {from.x - GM_PROXIMITY_LEAVE, from.y - GM_PROXIMITY_LEAVE,
                             from.x + GM_PROXIMITY_LEAVE, from.y + GM_PROXIMITY_LEAVE};
        w.queryRect(square, GM_PROXIMITY_QUERY, &candidates);
    }
    std::vector<float> distances(candidates.size());
    // Going backwards keeps the unvisited indexes valid, and both vectors lose the same index so
    // they stay parallel.
    for (size_t i = candidates.size(); i-- > 0;)
        if (!IDistanceSq(w, candidates[i], from, &distances[i]) || distances[i] > leaveSq)
        {
            candidates.erase(candidates.begin() + (std::ptrdiff_t)i);
            distances.erase(distances.begin() + (std::ptrdiff_t)i);
        }
    std::vector<IListed> added;
    for (size_t i = candidates.size(); i-- > 0;)
    {
        const uint32_t agent = candidates[i];
        bool listed = false;
        for (IListed& entry : s_tracker.list)
            if (entry.agent == agent)
            {
                entry.mark = s_tracker.mark; // kept with the action it joined with
                listed = true;
            }
        // The gap between the two radii stops flicker: at 150 a listed agent has been stamped and
        // stays, while an unlisted one is refused.
        if (listed || distances[i] > enterSq)
            continue;
        const uint32_t action = w.worldAction(agent);
        if (GmIsProximityAction(action))
            added.push_back({agent, action, s_tracker.mark});
    }
    // Departures are broadcast before arrivals.
    for (size_t i = s_tracker.list.size(); i-- > 0;)
        if (s_tracker.list[i].mark != s_tracker.mark)
            IRemoveAt(i);
    for (const IListed& entry : added)
    {
        s_tracker.list.push_back(entry);
        IBroadcast(GM_PROXIMITY_ENTERED, entry);
    }
    s_tracker.mark = ~s_tracker.mark;
}

} // namespace

// The pointer is kept, not the table's contents, so the table must outlive its use.
void GmProximitySetWorld(const GmProximityWorld* world)
{
    s_proximityWorld = world;
}

bool GmIsProximityAction(uint32_t action)
{
    // The bound comes first, since shifting by 32 or more is undefined. Action 3 gives 8, which is
    // in 0x2C; action 4 gives 16, which is not.
    return action < WORLD_ACTIONS && ((1u << action) & PROXIMITY_MASK);
}

void GmProximityUpdate(float seconds)
{
    const GmProximityWorld& w = IWorld();
    const float leaveSq = GM_PROXIMITY_LEAVE * GM_PROXIMITY_LEAVE;
    Vec3 from = {};
    // While this is false, only the validity test below can remove an entry.
    const bool placed = w.controlled() && w.controlledPosition(&from);
    for (size_t i = s_tracker.list.size(); i-- > 0;)
    {
        const uint32_t agent = s_tracker.list[i].agent;
        float distanceSq = 0;
        if (!w.valid(agent) ||
            (placed && (!IDistanceSq(w, agent, from, &distanceSq) || distanceSq > leaveSq)))
            IRemoveAt(i);
    }
    s_tracker.timer += seconds;
    if (s_tracker.timer >= GM_PROXIMITY_SCAN_SECONDS)
    {
        // Subtracting keeps the remainder, and a call rescans at most once: 0.5 seconds from zero
        // scans and leaves 0.3, so the next call scans again.
        s_tracker.timer -= GM_PROXIMITY_SCAN_SECONDS;
        IRescan(w);
    }
}

void GmProximityClear()
{
    for (size_t i = s_tracker.list.size(); i-- > 0;)
        IRemoveAt(i);
}

std::vector<GmProximityEntry> GmProximityEntries()
{
    std::vector<GmProximityEntry> out;
    for (const IListed& entry : s_tracker.list)
        out.push_back({entry.agent, entry.action});
    return out;
}
