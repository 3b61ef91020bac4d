// The player's bags beyond its kit and what it asks of them. On entering it gets two bags in bag
// slots 1 and 2 (a satchel of 12 slots and a pouch of 6) holding the journey's drop: a journal
// (a readable book, type 43), a stack of ore, a blade (which salvages into ore, RealmSalvage.cpp),
// an empty spare pouch and a salvage kit. The realm keeps
// where each item of the inventory lies and answers the item requests by placing items as the
// client's records expect:
// - a move (0x72) into a free slot moves the item there (0x14b), onto another item swaps the two
//   (0x152); slot 255 is the bag's first free slot;
// - a split (0x75) makes a new item of the split quantity there (0x161, 0x13e) and lowers the
//   stack (0x139);
// - an empty bag in use moved into another bag (0x7d) leaves its slot (0x153); a loose bag
//   equipped (0x6b) forms a new bag there (0x146); two bag slots swap (0x74, 0x14c);
// - equipping (48) puts an item into its equipment position, swapping with what was there;
//   unequipping (79) puts the item of a position into a bag;
// - two dyes (type 10, their colour in code word 590) lie at the satchel's end; a dye mix (0x6a) of
//   the player's dyes on an item it holds colours the item (its dye word the dyes' colours, the
//   first in the lowest four bits, and the dyed flag, 0x15e) and uses the dyes up (0x14d);
// - a skill tome (type 9, flagged usable) lies at the pouch's end: used (0x70) it opens for the
//   character's primary profession, plain skills (0x154 {tome, profession, 0}); the skill chosen
//   (0x6d {tome, skill}), one the account unlocked at the vendor and the character lacks, joins
//   the character's skills (220 {skill, 1}) and the tome is used up (0x14d).
// Requests that name what the player does not have are noted and ignored.
#include "Tools/Realm/RealmPlay.h"
#include "Tools/Realm/RealmGameMsgs.h"

#include <algorithm>

namespace Realm
{
namespace
{

enum : uint16_t
{
    kMsgMoveStack = 0x72,   // client: {item, bag, slot}
    kMsgSwapBags = 0x74,    // client: {bag slot, bag slot}
    kMsgSplit = 0x75,       // client: {item, quantity, bag, slot}
    kMsgMoveBag = 0x7d,     // client: {item, bag, slot + 1}
    kMsgEquipBag = 0x6b,    // client: {item, bag slot + 1}
    kMsgDestroy = 0x69,     // client: {item}
    kMsgDyeMix = 0x6a,      // client: {item, dyes}
    kMsgUseTome = 0x6d,     // client: {tome, skill}
    kMsgUse = 0x70,         // client: {item}
    kMsgEquip = 48,         // client: {item}
    kMsgUnequip = 79,       // client: {equip position, bag, slot}
    kItemQuantity = 0x139,  // {item, quantity}
    kItemPlace = 0x13e,     // {inventory, item, bag, slot}
    kBagCreate = 0x13f,     // {inventory, kind, bag slot, bag, capacity, bag item}
    kBagEquip = 0x146,      // {inventory, bag slot, bag, capacity, bag item}
    kItemMove = 0x14b,      // {inventory, item, bag, slot}
    kBagSlotsSwap = 0x14c,  // {inventory, bag slot, bag slot}
    kItemsSwap = 0x152,     // {inventory, item, item}
    kBagUnequip = 0x153,    // {inventory, bag item, bag, slot}
    kItemDetailed = 0x161,  // general fields, then {aux value, quantity, name, codes}
    kItemRemove = 0x14d,    // {inventory, item}
    kTomeOpen = 0x154,      // {tome, profession (1 byte), elite (1 byte)}
    kSkillAdd = 220,        // {skill, copies}
};

constexpr uint32_t kBagKindBasic = 1;
constexpr uint32_t kTypeBag = 3, kTypeWeapon = kItemTypeWeapon, kTypeOffHand = kItemTypeOffHand, kTypeMaterial = 11,
                   kTypeBook = 43, kTypeDye = 10, kTypeTome = 9;
constexpr uint32_t kCodeDyeColor = 590, kFlagDyed = 0x20000000;
constexpr uint32_t kFlagUsable = 0x1000000; // a double click in the inventory uses the item
// An item that salvages into materials: a kit dropped on it opens the salvage window, where the
// player chooses the materials (without it the client goes on at once).
constexpr uint32_t kFlagSalvageable = 0x10000;
constexpr uint32_t kFirstFree = 255;
constexpr uint32_t kUndyed = 57400; // the dye word of an item in its own colours (0 dyes it grey)
constexpr uint32_t kSatchel = 3, kPouch = 4; // bag ids
constexpr uint32_t kBagItemBase = 0x50000;   // the bags' items: + player id * 16 + n

// One of the journey's items: where it starts and what it is.
struct IStart
{
    const char16_t* name;
    uint32_t type;
    unsigned model; // its picture: PlayContent::itemModels[model]
    uint32_t bag, slot, quantity;
    uint32_t forms;    // the bag slot it forms a bag in (0 none)
    uint32_t capacity; // of that bag
    uint32_t color = 0; // a dye's colour code
    uint32_t formula = 0; // what salvaging it yields (0: nothing)
};
const IStart kStart[] = {
    {u"Satchel", kTypeBag, 0, 0, 0, 1, 1, 12},
    {u"Pouch", kTypeBag, 1, 0, 0, 1, 2, 6},
    {u"Worn Journal", kTypeBook, 2, kSatchel, 0, 1, 0, 0},
    {u"Iron Ore", kTypeMaterial, 3, kSatchel, 1, 30, 0, 0},
    {u"Rusty Blade", kTypeWeapon, 4, kSatchel, 2, 1, 0, 0, 0, kPlaySalvageFormula},
    {u"Spare Pouch", kTypeBag, 1, kSatchel, 3, 1, 0, 0},
    {u"Iron Ore", kTypeMaterial, 3, kPouch, 0, 5, 0, 0},
    {u"Amber Dye", kTypeDye, 3, kSatchel, 10, 1, 0, 0, 3},
    {u"Slate Dye", kTypeDye, 3, kSatchel, 11, 1, 0, 0, 9},
    {u"Tome of Skills", kTypeTome, 2, kPouch, 4, 1, 0, 0},
    {u"Salvage Kit", kPlayTypeKit, 3, kPouch, 5, 1, 0, 0},
};

} // namespace

std::vector<Value> PlayInstance::ItemDetailed(uint32_t item, const BagItem& record) const
{
    const std::vector<uint16_t> name = PlayCodedLiteral(record.name);
    const bool kit = record.type == kPlayTypeKit;
    std::vector<Value> detailed = {W(item), W(record.file), W(record.type), W(0), W(kUndyed), W(record.formula), W(0),
                                   W(ItemFlagsOf(record.type) | (record.type == kTypeTome ? kFlagUsable : 0) |
                                     (record.formula ? kFlagSalvageable : 0)),
                                   W(0), W(0),
                                   W(record.quantity), T(std::u16string(name.begin(), name.end())),
                                   W(record.color || kit ? 1 : 0)};
    if (record.color)
        detailed.push_back(W(kCodeDyeColor << 20 | record.color));
    if (kit)
        detailed.push_back(W(kPlayCodeToolKind << 20 | kPlayKitToolKind << 8)); // the kind is the code's argument
    return detailed;
}

void PlayInstance::SendBags(unsigned conn)
{
    const auto player = m_players.find(conn);
    if (player == m_players.end())
        return;
    const uint32_t playerId = player->second.playerId;
    Bags& bags = m_bags[conn];
    bags = Bags();
    bags.capacity[kPlayBackpack] = kPlayBackpackCapacity;
    bags.bagSlot[kPlayBackpack] = 0;
    bags.capacity[kPlayEquipment] = 9;
    // The kit as RealmKit.cpp placed it.
    const uint32_t kitTypes[kPlayKitItems] = {kTypeWeapon, kTypeOffHand, kTypeWeapon, kTypeMaterial};
    const uint32_t kitBags[kPlayKitItems] = {kPlayEquipment, kPlayEquipment, kPlayBackpack, kPlayBackpack};
    const uint32_t kitSlots[kPlayKitItems] = {0, 1, 0, 1};
    for (unsigned n = 0; n < kPlayKitItems; ++n)
        bags.items[KitItem(playerId, n)] = {kitTypes[n], kitBags[n], kitSlots[n], n == 3 ? 250u : 1u,
                                            m_content.dropModel, 0, 0, 0, n == 3 ? u"Iron Ore" : u""};
    const auto send = [&](uint16_t id, const std::vector<Value>& values)
    {
        if (m_players.count(conn))
            m_send(conn, id, values);
    };
    unsigned n = 0;
    uint32_t journal = 0;
    for (const IStart& s : kStart)
    {
        const uint32_t item = kBagItemBase + playerId * 16 + n++;
        const uint32_t picture = m_content.itemModels[s.model] ? m_content.itemModels[s.model] : m_content.dropModel;
        BagItem record = {s.type, s.bag, s.slot, s.quantity, picture, 0, s.color, s.formula, s.name};
        send(kItemDetailed, ItemDetailed(item, record));
        if (s.forms)
        {
            const uint32_t bag = bags.nextBag++;
            bags.capacity[bag] = s.capacity;
            bags.bagSlot[bag] = s.forms;
            record.formsBag = bag;
            record.bag = 0;
            send(kBagCreate, {W(kPlayInventory), W(kBagKindBasic), W(s.forms), W(bag), W(s.capacity), W(item)});
        }
        else
            send(kItemPlace, {W(kPlayInventory), W(item), W(s.bag), W(s.slot)});
        bags.items[item] = record;
        if (s.type == kTypeBook)
            journal = item;
    }
    if (journal)
        SendBooks(conn, journal);
}

bool PlayInstance::DyeMix(unsigned conn, const Message& msg, std::string* note)
{
    if (!m_players.count(conn))
        return false;
    Bags& bags = m_bags[conn];
    const uint32_t target = msg.values[0].words[0];
    const std::vector<uint8_t>& raw = msg.values[1].bytes;
    const auto found = bags.items.find(target);
    if (found == bags.items.end() || found->second.type == kTypeDye || raw.empty())
    {
        *note = "a dye mix refused: item " + std::to_string(target) + " is not the player's to dye";
        return true;
    }
    std::vector<uint32_t> dyes;
    uint32_t code = 0;
    for (size_t at = 0; at + 4 <= raw.size(); at += 4)
    {
        const uint32_t dye = raw[at] | raw[at + 1] << 8 | raw[at + 2] << 16 | (uint32_t)raw[at + 3] << 24;
        const auto d = bags.items.find(dye);
        if (d == bags.items.end() || d->second.type != kTypeDye)
        {
            *note = "a dye mix refused: item " + std::to_string(dye) + " is not one of the player's dyes";
            return true;
        }
        code |= (d->second.color & 15) << (4 * dyes.size());
        dyes.push_back(dye);
    }
    const BagItem& item = found->second;
    m_send(conn, kItemGeneral, {W(target), W(item.file), W(item.type), W(0), W(code & 0xFFFF), W(0), W(0), W(kFlagDyed), W(0)});
    for (const uint32_t dye : dyes)
        if (bags.items.erase(dye))
            m_send(conn, kItemRemove, {W(kPlayInventory), W(dye)});
    *note = "item " + std::to_string(target) + " dyed with " + std::to_string(dyes.size()) + " dyes: colour code " +
            std::to_string(code & 0xFFFF);
    return true;
}

bool PlayInstance::UseTome(unsigned conn, const Message& msg, std::string* note)
{
    const auto player = m_players.find(conn);
    if (player == m_players.end() || msg.values.empty() || msg.values[0].words.empty())
        return false;
    Bags& bags = m_bags[conn];
    const uint32_t tome = msg.values[0].words[0];
    const auto found = bags.items.find(tome);
    const bool isTome = found != bags.items.end() && found->second.type == kTypeTome;
    if (msg.id == kMsgUse)
    {
        if (!isTome)
            return false; // another item's use (a book's)
        const uint32_t profession = PlayPrimary(player->second.character);
        m_send(conn, kTomeOpen, {W(tome), W(profession), W(0)});
        *note = "the tome opens for profession " + std::to_string(profession);
        return true;
    }
    const uint32_t skill = msg.values.size() > 1 && !msg.values[1].words.empty() ? msg.values[1].words[0] : 0;
    if (!isTome)
        *note = "a tome's skill asked of item " + std::to_string(tome) + ", which is no tome; refused";
    else if (!player->second.unlocks.skills.count(skill))
        *note = "skill " + std::to_string(skill) + " from the tome is not unlocked on the account; refused";
    else if (player->second.trainer.learned.count(skill) ||
             std::any_of(std::begin(kPlaySkillBar), std::end(kPlaySkillBar), [&](const PlaySkill& s) { return s.skill == skill; }))
        *note = "skill " + std::to_string(skill) + " from the tome is the character's already; refused";
    else
    {
        player->second.trainer.learned.insert(skill);
        bags.items.erase(found);
        m_send(conn, kSkillAdd, {W(skill), W(1)});
        m_send(conn, kItemRemove, {W(kPlayInventory), W(tome)});
        *note = "skill " + std::to_string(skill) + " is learned from the tome";
    }
    return true;
}

uint32_t PlayInstance::PlaceInBackpack(unsigned conn, uint32_t item)
{
    Bags& bags = m_bags[conn];
    for (uint32_t slot = 0; slot < kPlayBackpackCapacity; ++slot)
    {
        bool taken = false;
        for (const auto& [id, it] : bags.items)
            taken |= it.bag == kPlayBackpack && it.slot == slot && !it.formsBag;
        if (!taken)
        {
            bags.items[item] = {kTypeMaterial, kPlayBackpack, slot, 1, m_content.dropModel, 0};
            return slot;
        }
    }
    return kPlayBackpackCapacity;
}

bool PlayInstance::OnBagMessage(unsigned conn, const Message& msg, std::string* note)
{
    switch (msg.id)
    {
        case kMsgMoveStack:
        case kMsgSwapBags:
        case kMsgSplit:
        case kMsgMoveBag:
        case kMsgEquipBag:
        case kMsgEquip:
        case kMsgUnequip:
        case kMsgDestroy: break;
        case kMsgDyeMix: return DyeMix(conn, msg, note);
        case kMsgUse:
        case kMsgUseTome: return UseTome(conn, msg, note);
        default: return false;
    }
    if (!m_players.count(conn))
        return false;
    Bags& bags = m_bags[conn];
    const auto word = [&](unsigned at) { return at < msg.values.size() && !msg.values[at].words.empty() ? msg.values[at].words[0] : 0u; };
    const auto send = [&](uint16_t id, const std::vector<Value>& values) { m_send(conn, id, values); };
    const auto at = [&](uint32_t bag, uint32_t slot) -> uint32_t
    {
        for (const auto& [id, it] : bags.items)
            if (it.bag == bag && it.slot == slot && !it.formsBag)
                return id;
        return 0;
    };
    const auto firstFree = [&](uint32_t bag) -> uint32_t
    {
        const uint32_t capacity = bags.capacity.count(bag) ? bags.capacity[bag] : 0;
        for (uint32_t slot = 0; slot < capacity; ++slot)
            if (!at(bag, slot))
                return slot;
        return kFirstFree;
    };
    // Where an item goes: its bag's slot, or the first free one; false when there is none.
    const auto target = [&](uint32_t bag, uint32_t slot, uint32_t* out)
    {
        if (!bags.capacity.count(bag) || bag == kPlayEquipment)
            return false;
        *out = slot == kFirstFree ? firstFree(bag) : slot;
        return *out < bags.capacity[bag];
    };
    // Moves an item to a bag slot, swapping with what lies there.
    const auto place = [&](uint32_t item, uint32_t bag, uint32_t slot)
    {
        BagItem& moved = bags.items[item];
        if (const uint32_t other = at(bag, slot); other && other != item)
        {
            BagItem& there = bags.items[other];
            std::swap(there.bag, moved.bag);
            std::swap(there.slot, moved.slot);
            send(kItemsSwap, {W(kPlayInventory), W(item), W(other)});
            *note = "item " + std::to_string(item) + " and item " + std::to_string(other) + " change places";
            return;
        }
        moved.bag = bag;
        moved.slot = slot;
        send(kItemMove, {W(kPlayInventory), W(item), W(bag), W(slot)});
        *note = "item " + std::to_string(item) + " moves to slot " + std::to_string(slot) + " of bag " + std::to_string(bag);
    };
    const uint32_t item = word(0);
    const auto owned = bags.items.find(item);
    switch (msg.id)
    {
        case kMsgMoveStack:
        case kMsgSplit:
        {
            const bool split = msg.id == kMsgSplit;
            const uint32_t quantity = split ? word(1) : 0;
            uint32_t slot = 0;
            if (owned == bags.items.end() || owned->second.formsBag ||
                !target(word(split ? 2 : 1), word(split ? 3 : 2), &slot))
            {
                *note = "a move of item " + std::to_string(item) + " the realm cannot place; ignored";
                return true;
            }
            const uint32_t bag = word(split ? 2 : 1);
            if (!split || quantity >= owned->second.quantity)
            {
                place(item, bag, slot);
                return true;
            }
            if (!quantity || at(bag, slot))
            {
                *note = "a split of item " + std::to_string(item) + " onto a taken slot; ignored";
                return true;
            }
            const uint32_t made = m_nextItem++;
            BagItem part = owned->second;
            part.bag = bag;
            part.slot = slot;
            part.quantity = quantity;
            owned->second.quantity -= quantity;
            bags.items[made] = part;
            const std::vector<uint16_t> name = PlayCodedLiteral(u"Iron Ore");
            send(kItemDetailed, {W(made), W(part.file), W(part.type), W(0), W(kUndyed), W(0), W(0), W(0), W(0), W(0),
                                 W(quantity), T(std::u16string(name.begin(), name.end())), W(0)});
            send(kItemQuantity, {W(item), W(owned->second.quantity)});
            send(kItemPlace, {W(kPlayInventory), W(made), W(bag), W(slot)});
            *note = "item " + std::to_string(item) + " splits " + std::to_string(quantity) + " off as item " +
                    std::to_string(made);
            return true;
        }
        case kMsgEquip:
        {
            const uint32_t position = owned == bags.items.end() ? kNoHand : ItemHandOf(owned->second.type);
            if (position == kNoHand || owned->second.bag == kPlayEquipment)
            {
                *note = "item " + std::to_string(item) + " cannot be equipped; ignored";
                return true;
            }
            place(item, kPlayEquipment, position);
            return true;
        }
        case kMsgUnequip:
        {
            const uint32_t worn = at(kPlayEquipment, word(0));
            uint32_t slot = 0;
            if (worn && target(word(1), word(2), &slot) && at(word(1), slot))
                slot = firstFree(word(1)); // never swap a bag's item into the position
            if (!worn || !target(word(1), slot, &slot))
            {
                *note = "an unequip of position " + std::to_string(word(0)) + " the realm cannot place; ignored";
                return true;
            }
            place(worn, word(1), slot);
            return true;
        }
        case kMsgSwapBags:
        {
            const uint32_t a = word(0), b = word(1);
            if (a == 0 || b == 0 || a > 4 || b > 4)
            {
                *note = "a bag swap of slots " + std::to_string(a) + " and " + std::to_string(b) + "; ignored";
                return true;
            }
            for (auto& [id, slot] : bags.bagSlot)
                slot = slot == a ? b : slot == b ? a : slot;
            send(kBagSlotsSwap, {W(kPlayInventory), W(a), W(b)});
            *note = "bag slots " + std::to_string(a) + " and " + std::to_string(b) + " swap";
            return true;
        }
        case kMsgMoveBag:
        {
            uint32_t slot = 0;
            const uint32_t into = word(1), wanted = word(2) ? word(2) - 1 : kFirstFree;
            bool empty = owned != bags.items.end() && owned->second.formsBag;
            for (const auto& [id, it] : bags.items)
                empty &= !(empty && it.bag == owned->second.formsBag && !it.formsBag);
            if (!empty || into == owned->second.formsBag || !target(into, wanted, &slot) || at(into, slot))
            {
                *note = "a move of bag item " + std::to_string(item) + " the realm cannot make; ignored";
                return true;
            }
            const uint32_t bag = owned->second.formsBag;
            bags.capacity.erase(bag);
            bags.bagSlot.erase(bag);
            owned->second.formsBag = 0;
            owned->second.bag = into;
            owned->second.slot = slot;
            send(kBagUnequip, {W(kPlayInventory), W(item), W(into), W(slot)});
            *note = "bag item " + std::to_string(item) + " is put away in bag " + std::to_string(into);
            return true;
        }
        case kMsgEquipBag:
        {
            uint32_t bagSlot = word(1) ? word(1) - 1 : 0;
            if (!word(1))
                for (bagSlot = 1; bagSlot <= 4; ++bagSlot)
                {
                    bool used = false;
                    for (const auto& [id, s] : bags.bagSlot)
                        used |= s == bagSlot;
                    if (!used)
                        break;
                }
            bool used = false;
            for (const auto& [id, s] : bags.bagSlot)
                used |= s == bagSlot;
            if (owned == bags.items.end() || owned->second.type != kTypeBag || owned->second.formsBag || used ||
                bagSlot == 0 || bagSlot > 4)
            {
                *note = "bag item " + std::to_string(item) + " cannot be equipped; ignored";
                return true;
            }
            const uint32_t bag = bags.nextBag++;
            const uint32_t capacity = 5;
            bags.capacity[bag] = capacity;
            bags.bagSlot[bag] = bagSlot;
            owned->second.formsBag = bag;
            send(kBagEquip, {W(kPlayInventory), W(bagSlot), W(bag), W(capacity), W(item)});
            *note = "bag item " + std::to_string(item) + " forms bag " + std::to_string(bag) + " in bag slot " +
                    std::to_string(bagSlot);
            return true;
        }
        case kMsgDestroy:
        {
            // The trash: a loose item of the player's goes; a bag in use stays.
            if (owned == bags.items.end() || owned->second.formsBag)
            {
                *note = "item " + std::to_string(item) + " cannot be destroyed; ignored";
                return true;
            }
            bags.items.erase(owned);
            send(kItemRemove, {W(kPlayInventory), W(item)});
            *note = "item " + std::to_string(item) + " is destroyed";
            return true;
        }
        default: return false;
    }
}

} // namespace Realm
