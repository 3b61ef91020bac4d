// The vale's gadgets: the chest and the launcher, their kinds, agents and the chest's open state,
// and the player's choice of target (RealmPlay.h).
#include "Tools/Realm/RealmGameMsgs.h"
#include "Tools/Realm/RealmPlay.h"

namespace Realm
{
namespace
{

enum : uint16_t
{
    kActGadget = 81,    // client to server: {agent, flag}
    kGadgetKind = 263,  // {kind, model file, flags, size in percent, name}
    kGadgetLaunch = 269, // {agent}: it plays its launch
    kGadgetState = 277, // {agent, state bits}
    kChooseTarget = 193, // client to server: {target, marker}
};

// The kinds' flags: bits 0x2 and 0x4 let the player target them (bit 0x1 would hide them).
constexpr uint32_t kGadgetKindFlags = 0x6;
constexpr uint32_t kGadgetScale = 100;
constexpr uint32_t kStateOpen = 1;

} // namespace

void PlayInstance::SendGadgets(const std::function<void(uint16_t, const std::vector<Value>&)>& send) const
{
    const struct
    {
        uint32_t kind, model;
        const char16_t* name;
    } kinds[] = {{kPlayChestKind, m_content.chestModel, u"Chest"}, {kPlayLauncherKind, m_content.launcherModel, u"Launcher"}};
    for (const auto& k : kinds)
        if (k.model)
        {
            const std::vector<uint16_t> name = PlayCodedLiteral(k.name);
            send(kGadgetKind, {W(k.kind), W(k.model), W(kGadgetKindFlags), W(kGadgetScale),
                               T(std::u16string(name.begin(), name.end()))});
        }
    for (const auto& [id, a] : m_agents)
        if (a.def == kPlayGadgetDef)
        {
            send(kAgentCreate, Create(a));
            if (a.state)
                send(kGadgetState, {W(a.id), W(a.state)});
        }
}

bool PlayInstance::OnGadgetMessage(unsigned conn, const Message& msg, std::string* note)
{
    if (msg.id == kChooseTarget)
    {
        const uint32_t target = msg.values[0].words[0];
        const auto player = m_players.find(conn);
        if (player == m_players.end())
            return true;
        if (target && !m_agents.count(target))
        {
            *note = "a target choice of agent " + std::to_string(target) + ", which is not here; ignored";
            return true;
        }
        player->second.target = target;
        *note = "agent " + std::to_string(player->second.agent) +
                (target ? " targets agent " + std::to_string(target) : std::string(" targets nothing"));
        return true;
    }
    if (msg.id != kActGadget)
        return false;
    const uint32_t id = msg.values[0].words[0];
    const auto it = m_agents.find(id);
    if (it == m_agents.end() || it->second.def != kPlayGadgetDef)
    {
        *note = "an act on agent " + std::to_string(id) + ", which is no gadget here; ignored";
        return true;
    }
    Agent& gadget = it->second;
    if (gadget.classId == kPlayLauncherKind)
    {
        // It shoots at the player's target, or at the player when none other is chosen; the shot
        // leaves at the launch's execute point.
        SendToAll(kGadgetLaunch, {W(gadget.id)});
        const auto player = m_players.find(conn);
        const Agent* aim = player != m_players.end() ? FindAgent(player->second.target) : nullptr;
        if (!aim || aim->id == gadget.id)
            aim = FindAgent(AgentOf(conn));
        if (aim)
            Shoot(gadget, aim->x, aim->y);
        *note = "agent " + std::to_string(AgentOf(conn)) + " fires the launcher (agent " + std::to_string(gadget.id) + ")" +
                (aim ? " at agent " + std::to_string(aim->id) : std::string());
        return true;
    }
    gadget.state ^= kStateOpen;
    SendToAll(kGadgetState, {W(gadget.id), W(gadget.state)});
    if (gadget.state & kStateOpen)
        SendFeatBoard(conn, gadget.id);
    *note = "agent " + std::to_string(AgentOf(conn)) + (gadget.state & kStateOpen ? " opens" : " closes") +
            " the chest (agent " + std::to_string(gadget.id) + ")";
    return true;
}

} // namespace Realm
