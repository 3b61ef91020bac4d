// What a player enters the vale with: its own inventory (0x144) with a backpack (a basic bag in
// bag slot 0, 0x13f) and an equipment bag (kind 2), and a kit of four items: a weapon (type 2, the
// main hand) and an off-hand item (type 12) in the equipment bag's two weapon positions, which
// make weapon set 0; a second weapon in the backpack's first slot, set 1 with an empty off hand
// (0x147); and a stack of 250 of a material (type 11) in the backpack's second slot, sent with its
// details so that its quantity stands (0x161). Set 0 is the active one (0x148). The items are the
// player's own ids, KitItem(player, 0..3); the items it picks up follow in the backpack.
#include "Tools/Realm/RealmPlay.h"
#include "Tools/Realm/RealmGameMsgs.h"

namespace Realm
{
namespace
{

enum : uint16_t
{
    kKitItemToBag = 0x13e,    // {inventory, item, bag, slot}
    kKitBagCreate = 0x13f,    // {inventory, kind, bag slot, bag, capacity, bag item}
    kKitGold = 0x140,         // {inventory, gold added}
    kKitInventory = 0x144,    // {inventory, is another's}
    kKitEquipSet = 0x147,     // {inventory, set, item, item}
    kKitActiveSet = 0x148,    // {inventory, set}
    kKitItemDetailed = 0x161, // the general update's fields, then {aux value, quantity, name, codes}
};

constexpr uint32_t kBagKindBasic = 1, kBagKindEquipment = 2;
constexpr uint32_t kEquipmentBagSlot = 21, kEquipmentBagCapacity = 9; // one slot an equip slot
constexpr uint32_t kTypeWeapon = 2, kTypeOffHand = 12, kTypeMaterial = 11;
constexpr uint32_t kStack = 250;
constexpr uint32_t kKitItemBase = 0x40000; // below the client's item id limit (0x100000)
// Kit item n: what it is, and where it goes.
struct KitRow
{
    uint32_t type;
    uint32_t bag;
    uint32_t slot;
    uint32_t quantity; // 0: sent without details
};
constexpr KitRow kKit[kPlayKitItems] = {
    {kTypeWeapon, kPlayEquipment, 0, 0},
    {kTypeOffHand, kPlayEquipment, 1, 0},
    {kTypeWeapon, kPlayBackpack, 0, 0},
    {kTypeMaterial, kPlayBackpack, 1, kStack},
};

} // namespace

uint32_t PlayInstance::KitItem(uint32_t playerId, unsigned n)
{
    return kKitItemBase + playerId * 16 + n;
}

void PlayInstance::SendInventory(unsigned conn)
{
    const auto player = m_players.find(conn);
    if (player == m_players.end())
        return;
    const uint32_t playerId = player->second.playerId;
    const auto send = [&](uint16_t id, const std::vector<Value>& values)
    {
        if (m_players.count(conn))
            m_send(conn, id, values);
    };
    send(kKitInventory, {W(kPlayInventory), W(0)});
    send(kKitBagCreate, {W(kPlayInventory), W(kBagKindBasic), W(0), W(kPlayBackpack), W(kPlayBackpackCapacity), W(0)});
    send(kKitBagCreate,
         {W(kPlayInventory), W(kBagKindEquipment), W(kEquipmentBagSlot), W(kPlayEquipment), W(kEquipmentBagCapacity), W(0)});
    for (unsigned n = 0; n < kPlayKitItems; ++n)
    {
        const KitRow& row = kKit[n];
        std::vector<Value> general = {W(KitItem(playerId, n)), W(m_content.dropModel), W(row.type), W(0), W(0), W(0),
                                      W(0), W(0), W(0)};
        if (row.quantity)
        {
            const std::vector<uint16_t> name = PlayCodedLiteral(u"Iron Ore");
            for (const Value& v : {W(0), W(row.quantity), T(std::u16string(name.begin(), name.end())), W(0)})
                general.push_back(v);
            send(kKitItemDetailed, general);
        }
        else
            send(kItemGeneral, general);
        send(kKitItemToBag, {W(kPlayInventory), W(KitItem(playerId, n)), W(row.bag), W(row.slot)});
    }
    send(kKitGold, {W(kPlayInventory), W(kPlayStartGold)});
    send(kKitEquipSet, {W(kPlayInventory), W(1), W(KitItem(playerId, 2)), W(0)});
    send(kKitActiveSet, {W(kPlayInventory), W(0)});
    // What the player carries in its backpack, by slot: the kit's, then what it picks up.
    if (m_players.count(conn))
    {
        m_players[conn].carried = {KitItem(playerId, 2), KitItem(playerId, 3)};
        m_players[conn].gold = kPlayStartGold;
    }
}

} // namespace Realm
