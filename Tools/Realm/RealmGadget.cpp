// The vale's chest: its gadget kind, the gadget agent and its open state (RealmPlay.h).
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
    kGadgetState = 277, // {agent, state bits}
};

// The kind's flags: bits 0x2 and 0x4 let the player target it (bit 0x1 would hide it).
constexpr uint32_t kChestKindFlags = 0x6;
constexpr uint32_t kChestScale = 100;
constexpr uint32_t kStateOpen = 1;

} // namespace

void PlayInstance::SendGadgets(const std::function<void(uint16_t, const std::vector<Value>&)>& send) const
{
    if (!m_content.chestModel)
        return;
    const std::vector<uint16_t> name = PlayCodedLiteral(u"Chest");
    send(kGadgetKind, {W(kPlayChestKind), W(m_content.chestModel), W(kChestKindFlags), W(kChestScale),
                       T(std::u16string(name.begin(), name.end()))});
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
    gadget.state ^= kStateOpen;
    SendToAll(kGadgetState, {W(gadget.id), W(gadget.state)});
    if (gadget.state & kStateOpen)
        SendFeatBoard(conn, gadget.id);
    *note = "agent " + std::to_string(AgentOf(conn)) + (gadget.state & kStateOpen ? " opens" : " closes") +
            " the chest (agent " + std::to_string(gadget.id) + ")";
    return true;
}

} // namespace Realm
