// What a player enters the vale with: its own inventory (0x144) with a backpack (a basic bag in
// bag slot 0, 0x13f) and an equipment bag (kind 2), and a kit of four items: a weapon (type 2, the
// main hand) and an off-hand item (type 12) in the equipment bag's two weapon positions, which
// make weapon set 0; a second weapon in the backpack's first slot, set 1 with an empty off hand;
// and a stack of 250 of a material (type 11) in the backpack's second slot, sent with its details
// so that its quantity stands (0x161). Every one of the four weapon sets is sent (0x147, sets 2
// and 3 empty) and set 0 is the active one (0x148). The items are the player's own ids,
// KitItem(player, 0..3); the items it picks up follow in the backpack.
//
// A weapon-set switch (50 {set}) is served as the client's records expect: the realm first takes
// the active set to be what the hands hold (the client rewrites the active set whenever an item
// enters or leaves a weapon position), makes the set asked for active (0x148), then puts each of
// its items that the player still has into its hand, changing places with what the hand held
// (0x152), or moves it there (0x14b); a hand the set leaves empty puts its item into the first
// free slot of a carried bag (the backpack first). A set of 4 or more, the active set, or too
// little room in the carried bags for what the hands give up is refused (0x13c kind 3), and
// nothing moves.
#include "Tools/Realm/RealmPlay.h"
#include "Tools/Realm/RealmGameMsgs.h"

#include <algorithm>
#include <cstring>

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
    kKitSetRefused = 0x13c,   // {kind 3: a weapon-set switch refused, value}
    kKitItemMove = 0x14b,     // {inventory, item, bag, slot}
    kKitItemsSwap = 0x152,    // {inventory, item, item}
    kKitSwitchSet = 50,       // client: {set}
    kKitItemDetailed = 0x161, // the general update's fields, then {aux value, quantity, name, codes}
};

constexpr uint32_t kBagKindBasic = 1, kBagKindEquipment = 2;
constexpr uint32_t kEquipmentBagSlot = 21, kEquipmentBagCapacity = 9; // one slot an equip slot
constexpr uint32_t kTypeWeapon = kItemTypeWeapon, kTypeOffHand = kItemTypeOffHand, kTypeMaterial = 11;
constexpr uint32_t kRefusedSetSwitch = 3;
constexpr uint32_t kBasicBagSlots = 5; // the carried bags' slots, 0 the backpack's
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
                                      W(0), W(ItemFlagsOf(row.type)), W(0)};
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
    const uint32_t sets[kPlayWeaponSets][2] = {{KitItem(playerId, 0), KitItem(playerId, 1)}, {KitItem(playerId, 2), 0}};
    for (uint32_t set = 0; set < kPlayWeaponSets; ++set)
        send(kKitEquipSet, {W(kPlayInventory), W(set), W(sets[set][0]), W(sets[set][1])});
    send(kKitActiveSet, {W(kPlayInventory), W(0)});
    // What the player carries in its backpack, by slot: the kit's, then what it picks up.
    if (m_players.count(conn))
    {
        Player& p = m_players[conn];
        p.carried = {KitItem(playerId, 2), KitItem(playerId, 3)};
        p.gold = kPlayStartGold;
        memcpy(p.weaponSets, sets, sizeof(sets));
        p.activeSet = 0;
    }
}

bool PlayInstance::OnWeaponSetMessage(unsigned conn, const Message& msg, std::string* note)
{
    const auto player = m_players.find(conn);
    if (msg.id != kKitSwitchSet || player == m_players.end())
        return false;
    Player& p = player->second;
    Bags& bags = m_bags[conn];
    const auto send = [&](uint16_t id, const std::vector<Value>& values)
    {
        if (m_players.count(conn))
            m_send(conn, id, values);
    };
    const uint32_t set = !msg.values.empty() && !msg.values[0].words.empty() ? msg.values[0].words[0] : kPlayWeaponSets;
    const auto refuse = [&](const char* why)
    {
        send(kKitSetRefused, {W(kRefusedSetSwitch), W(0)});
        *note = "a switch to weapon set " + std::to_string(set) + " refused: " + why;
        return true;
    };
    if (set >= kPlayWeaponSets)
        return refuse("there is no such set");
    const auto itemAt = [&](uint32_t bag, uint32_t slot) -> uint32_t
    {
        for (const auto& [id, it] : bags.items)
            if (it.bag == bag && it.slot == slot && !it.formsBag)
                return id;
        return 0;
    };
    uint32_t held[2], want[2];
    for (uint32_t hand = 0; hand < 2; ++hand)
        p.weaponSets[p.activeSet][hand] = held[hand] = itemAt(kPlayEquipment, hand);
    if (set == p.activeSet)
        return refuse("it is the active set");
    // The set's items the player still has, each for the hand its type is held in.
    for (uint32_t hand = 0; hand < 2; ++hand)
    {
        const auto found = bags.items.find(p.weaponSets[set][hand]);
        const bool has = found != bags.items.end() && !found->second.formsBag && ItemHandOf(found->second.type) == hand;
        p.weaponSets[set][hand] = want[hand] = has ? found->first : 0;
    }
    // Room in the carried bags, in bag-slot order, for what a hand gives up without a set item.
    std::vector<std::pair<uint32_t, uint32_t>> room;
    for (uint32_t bagSlot = 0; bagSlot < kBasicBagSlots; ++bagSlot)
        for (const auto& [bag, slotOfBag] : bags.bagSlot)
            if (slotOfBag == bagSlot && bags.capacity.count(bag))
                for (uint32_t slot = 0; slot < bags.capacity[bag]; ++slot)
                    if (!itemAt(bag, slot))
                        room.push_back({bag, slot});
    const size_t needed = (held[0] && !want[0]) + (held[1] && !want[1]);
    if (needed > room.size())
        return refuse("the carried bags have no room for what the hands hold");
    // The merchant's record of the backpack follows the items it sees move.
    const auto carry = [&](uint32_t item, uint32_t bag, uint32_t slot)
    {
        std::replace(p.carried.begin(), p.carried.end(), item, 0u);
        if (bag != kPlayBackpack)
            return;
        if (p.carried.size() <= slot)
            p.carried.resize(slot + 1);
        p.carried[slot] = item;
    };
    p.activeSet = set;
    send(kKitActiveSet, {W(kPlayInventory), W(set)});
    size_t used = 0;
    for (uint32_t hand = 0; hand < 2; ++hand)
    {
        if (held[hand] == want[hand])
            continue;
        if (want[hand])
        {
            BagItem& coming = bags.items[want[hand]];
            const uint32_t bag = coming.bag, slot = coming.slot;
            coming.bag = kPlayEquipment;
            coming.slot = hand;
            carry(want[hand], kPlayEquipment, hand);
            if (held[hand])
            {
                BagItem& going = bags.items[held[hand]];
                going.bag = bag;
                going.slot = slot;
                carry(held[hand], bag, slot);
                send(kKitItemsSwap, {W(kPlayInventory), W(held[hand]), W(want[hand])});
            }
            else
                send(kKitItemMove, {W(kPlayInventory), W(want[hand]), W(kPlayEquipment), W(hand)});
            continue;
        }
        BagItem& going = bags.items[held[hand]];
        going.bag = room[used].first;
        going.slot = room[used].second;
        ++used;
        carry(held[hand], going.bag, going.slot);
        send(kKitItemMove, {W(kPlayInventory), W(held[hand]), W(going.bag), W(going.slot)});
    }
    *note = "weapon set " + std::to_string(set) + " is active: the hands hold item " + std::to_string(want[0]) +
            " and item " + std::to_string(want[1]);
    return true;
}

} // namespace Realm
