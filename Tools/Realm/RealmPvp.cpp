// PvP item creation for PvP characters (flag 11 in their player info; they play the vale as an
// outpost, where the client offers the creation window). On entering, such a player's account
// gets its PvP upgrade unlocks: every upgrade row but each fourth one, staged in ascending order
// (26 {unlock, no values}) and committed (27). The client asks for an inventory's equipment
// equipment record (0x85 {inventory}), which the realm answers (0x15c) with one entry per equip slot
// 0 to 6: the PvP item, upgrades and colour the player last made for that slot, or none. A
// creation request (134 {inventory, PvP item, upgrade ids, colour, equip slot, final byte}) makes
// a PvP item (item flag 0x10000000, its catalogue row in code 630) named after its slot, places it
// in the first free slot of the backpack (0x161, 0x13e), remembers it for its slot (an equip slot
// below 9) and answers with the new equipment record. Requests naming another inventory, rows or
// upgrades past the catalogue, more than three upgrades or a slot past 9 are noted and answered
// with the equipment record alone, so the client's create button returns.
#include "Tools/Realm/RealmGameMsgs.h"
#include "Tools/Realm/RealmPlay.h"

namespace Realm
{
namespace
{

enum : uint16_t
{
    kPvpStage = 26,         // {unlock, values}
    kPvpCommit = 27,        // {}
    kPvpAskSpec = 0x85,     // client: {inventory}
    kPvpCreate = 0x86,      // client: {inventory, PvP item, upgrade ids (u16 array), colour, equip slot, final byte}
    kPvpSpec = 0x15c,       // {inventory, 7 of {slot, PvP item, upgrade count, 3 upgrades, colour}}
    kPvpItemDetailed = 0x161,
};

constexpr uint32_t kPvpItems = 340, kPvpUnlocks = 390, kPvpUpgradesMax = 3, kPvpSpecSlots = 7, kPvpNoSlot = 9;
constexpr uint32_t kPvpLockedEvery = 4; // every fourth upgrade row stays locked
constexpr uint32_t kPvpItemFlag = 0x10000000, kPvpIndexCode = 630;
constexpr uint32_t kPvpUndyed = 57400;

struct IPvpSlot
{
    uint32_t type;
    const char16_t* name;
};
// By equip slot 0 to 6; what the realm makes for slot 9 (the bag) is named as the generic piece.
const IPvpSlot kPvpSlots[kPvpSpecSlots] = {
    {2, u"Arena Blade"}, {12, u"Arena Focus"},  {7, u"Arena Hauberk"}, {19, u"Arena Greaves"},
    {16, u"Arena Helm"}, {4, u"Arena Boots"}, {13, u"Arena Gauntlets"},
};
const IPvpSlot kPvpBagPiece = {2, u"Arena Piece"};

uint32_t IPvpWord(const Message& msg, unsigned at)
{
    return at < msg.values.size() && !msg.values[at].words.empty() ? msg.values[at].words[0] : 0;
}

} // namespace

void PlayInstance::SendPvpUnlocks(unsigned conn)
{
    const auto it = m_players.find(conn);
    if (it == m_players.end() || !it->second.character.pvp)
        return;
    for (uint32_t unlock = 1; unlock < kPvpUnlocks; ++unlock)
        if (unlock % kPvpLockedEvery)
            m_send(conn, kPvpStage, {W(unlock), W(0)});
    m_send(conn, kPvpCommit, {});
}

bool PlayInstance::OnPvpMessage(unsigned conn, const Message& msg, std::string* note)
{
    const auto it = m_players.find(conn);
    if (it == m_players.end() || (msg.id != kPvpAskSpec && msg.id != kPvpCreate))
        return false;
    Player& p = it->second;
    const uint32_t inventory = IPvpWord(msg, 0);
    const auto sendSpec = [&]
    {
        std::vector<Value> spec = {W(kPlayInventory), W(kPvpSpecSlots)};
        for (uint32_t slot = 0; slot < kPvpSpecSlots; ++slot)
        {
            const auto made = p.pvp.find(slot);
            const Player::PvpPiece piece = made == p.pvp.end() ? Player::PvpPiece() : made->second;
            spec.insert(spec.end(), {W(slot), W(piece.item), W((uint32_t)piece.upgrades.size())});
            for (uint32_t k = 0; k < kPvpUpgradesMax; ++k)
                spec.push_back(W(k < piece.upgrades.size() ? piece.upgrades[k] : 0));
            spec.push_back(W(piece.color));
        }
        m_send(conn, kPvpSpec, spec);
    };
    if (inventory != kPlayInventory)
    {
        *note = "a PvP request for inventory " + std::to_string(inventory) + ", not the player's; ignored";
        return true;
    }
    if (msg.id == kPvpAskSpec)
    {
        sendSpec();
        *note = "the equipment record is sent";
        return true;
    }
    const uint32_t index = IPvpWord(msg, 1), color = IPvpWord(msg, 3), slot = IPvpWord(msg, 4);
    const std::vector<uint8_t> bytes = msg.values.size() > 2 ? msg.values[2].bytes : std::vector<uint8_t>();
    std::vector<uint32_t> upgrades;
    bool valid = index < kPvpItems && slot <= kPvpNoSlot && bytes.size() / 2 <= kPvpUpgradesMax;
    for (size_t at = 0; valid && at + 1 < bytes.size(); at += 2)
    {
        upgrades.push_back((uint32_t)(bytes[at] | bytes[at + 1] << 8));
        valid = upgrades.back() < kPvpUnlocks;
    }
    if (!valid)
    {
        sendSpec();
        *note = "a PvP item request past the catalogue; refused";
        return true;
    }
    if (index == 0)
    {
        // The slot keeps its item: only its upgrades and colour change.
        if (slot < kPvpSpecSlots)
        {
            p.pvp[slot].upgrades = upgrades;
            p.pvp[slot].color = color;
        }
        sendSpec();
        *note = "the upgrades of slot " + std::to_string(slot) + " change";
        return true;
    }
    const uint32_t item = m_nextItem++;
    const uint32_t backpackSlot = PlaceInBackpack(conn, item);
    if (backpackSlot >= kPlayBackpackCapacity)
    {
        sendSpec();
        *note = "PvP item " + std::to_string(index) + " has no room in the backpack; refused";
        return true;
    }
    const IPvpSlot& made = slot < kPvpSpecSlots ? kPvpSlots[slot] : kPvpBagPiece;
    BagItem& record = m_bags[conn].items[item];
    record.type = made.type;
    record.file = slot == 0 && m_content.itemModels[4] ? m_content.itemModels[4] : m_content.dropModel;
    const std::vector<uint16_t> name = PlayCodedLiteral(made.name);
    m_send(conn, kPvpItemDetailed, {W(item), W(record.file), W(made.type), W(0), W(kPvpUndyed), W(0), W(0), W(kPvpItemFlag),
                                    W(0), W(0), W(1), T(std::u16string(name.begin(), name.end())), W(1),
                                    W(kPvpIndexCode << 20 | index)});
    m_send(conn, kItemToBag, {W(kPlayInventory), W(item), W(kPlayBackpack), W(backpackSlot)});
    if (slot < kPvpSpecSlots)
        p.pvp[slot] = {index, upgrades, color};
    sendSpec();
    *note = "PvP item " + std::to_string(index) + " with " + std::to_string(upgrades.size()) +
            " upgrades is made as item " + std::to_string(item) + " in backpack slot " + std::to_string(backpackSlot);
    return true;
}

} // namespace Realm
