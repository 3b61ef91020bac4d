// The account storage, behind the vendor's "storage" answer. The first time it opens in a visit it
// gives the player two storage panes (bag slots 7 and 8, 20 slots each) and the material storage
// (bag slot 5), and tells the storage gold (0x141); then it opens the storage window (131 kind 0
// on the vendor agent, the materials shown). Items move into and out of the panes as any bag's
// (RealmBags.cpp). A gold request (0x7c) names the new carried and stored amounts: the realm takes
// it when the sum is what the player has, the carried gold stays within what a character may hold
// and the storage within its own limit, and moves the difference (0x140/0x150 or 0x14f/0x141).
#include "Tools/Realm/RealmPlay.h"

namespace Realm
{
namespace
{

enum : uint16_t
{
    kStMsgSetGold = 0x7c,    // client: {carried gold, storage gold}
    kStAgentValue = 131,     // {agent, kind (u8), value}: kind 0 opens the storage
    kStBagCreate = 0x13f,    // {inventory, kind, bag slot, bag, capacity, bag item}
    kStGoldAdd = 0x140,      // {inventory, gold}
    kStStorageAdd = 0x141,   // {inventory, gold}
    kStGoldTake = 0x14f,     // {inventory, gold}
    kStStorageTake = 0x150,  // {inventory, gold}
};

constexpr uint32_t kStBagKindStorage = 4, kStBagKindMaterials = 5;
constexpr uint32_t kStPaneSlots[] = {7, 8};
constexpr uint32_t kStPaneCapacity = 20, kStMaterialSlot = 5, kStMaterialCapacity = 10;
constexpr uint32_t kStCarriedLimit = 100000, kStStorageLimit = 1000000;
constexpr uint32_t kStShowMaterials = 1;

} // namespace

void PlayInstance::OpenStorage(unsigned conn)
{
    const auto player = m_players.find(conn);
    if (player == m_players.end())
        return;
    Bags& bags = m_bags[conn];
    if (!bags.storage)
    {
        bags.storage = true;
        const auto make = [&](uint32_t kind, uint32_t bagSlot, uint32_t capacity)
        {
            const uint32_t bag = bags.nextBag++;
            bags.capacity[bag] = capacity;
            bags.bagSlot[bag] = bagSlot;
            m_send(conn, kStBagCreate, {W(kPlayInventory), W(kind), W(bagSlot), W(bag), W(capacity), W(0)});
        };
        for (uint32_t bagSlot : kStPaneSlots)
            make(kStBagKindStorage, bagSlot, kStPaneCapacity);
        make(kStBagKindMaterials, kStMaterialSlot, kStMaterialCapacity);
        if (player->second.storageGold)
            m_send(conn, kStStorageAdd, {W(kPlayInventory), W(player->second.storageGold)});
    }
    m_send(conn, kStAgentValue, {W(kPlayVendorAgent), W(0), W(kStShowMaterials)});
}

bool PlayInstance::OnStorageMessage(unsigned conn, const Message& msg, std::string* note)
{
    if (msg.id != kStMsgSetGold)
        return false;
    const auto player = m_players.find(conn);
    if (player == m_players.end())
        return false;
    Player& p = player->second;
    const auto word = [&](unsigned at) { return at < msg.values.size() && !msg.values[at].words.empty() ? msg.values[at].words[0] : 0u; };
    const uint32_t carried = word(0), stored = word(1);
    if (!m_bags[conn].storage || (uint64_t)carried + stored != (uint64_t)p.gold + p.storageGold ||
        carried > kStCarriedLimit || stored > kStStorageLimit)
    {
        *note = "a gold request of " + std::to_string(carried) + " carried and " + std::to_string(stored) +
                " stored the realm refuses";
        return true;
    }
    if (carried > p.gold)
    {
        const uint32_t amount = carried - p.gold;
        m_send(conn, kStGoldAdd, {W(kPlayInventory), W(amount)});
        m_send(conn, kStStorageTake, {W(kPlayInventory), W(amount)});
        *note = "the player withdraws " + std::to_string(amount) + " gold";
    }
    else if (carried < p.gold)
    {
        const uint32_t amount = p.gold - carried;
        m_send(conn, kStGoldTake, {W(kPlayInventory), W(amount)});
        m_send(conn, kStStorageAdd, {W(kPlayInventory), W(amount)});
        *note = "the player deposits " + std::to_string(amount) + " gold";
    }
    else
        *note = "a gold request that moves nothing";
    p.gold = carried;
    p.storageGold = stored;
    return true;
}

} // namespace Realm
