// Salvage. A kit dropped on an item (0x77 {inventory, kit, item}) is answered with the salvage's
// proposal (0x163 {0, item, no components}) when the player carries both, the kit is a salvage kit
// and the item, in a bag, has a formula (the journey's blade: iron ore). Going on (0x7a, or the
// confirmation 0x79) takes the item (0x14d), puts the ore into the backpack's first free slot
// (0x161, 0x13e) and ends the salvage (0x164); with no place for the ore (the backpack full, the
// item not in it) the item stays and the salvage ends. A cancel (0x78) ends it with nothing
// taken. The kit is not used up. The realm's items have no components, so a component chosen
// (0x7b) is refused.
#include "Tools/Realm/RealmPlay.h"

namespace Realm
{
namespace
{

enum : uint16_t
{
    kSvUseKit = 0x77,      // client: {inventory, kit, item}
    kSvCancel = 0x78,      // client
    kSvConfirm = 0x79,     // client
    kSvProceed = 0x7a,     // client
    kSvChoose = 0x7b,      // client: {component}
    kSvItemPlace = 0x13e,  // {inventory, item, bag, slot}
    kSvItemRemove = 0x14d, // {inventory, item}
    kSvItemDetailed = 0x161,
    kSvOffer = 0x163,      // {word, item, components}
    kSvClose = 0x164,
};

constexpr uint32_t kSvOreType = 11, kSvUndyed = 57400;

} // namespace

bool PlayInstance::OnSalvageMessage(unsigned conn, const Message& msg, std::string* note)
{
    switch (msg.id)
    {
        case kSvUseKit:
        case kSvCancel:
        case kSvConfirm:
        case kSvProceed:
        case kSvChoose: break;
        default: return false;
    }
    if (!m_players.count(conn))
        return false;
    Bags& bags = m_bags[conn];
    const auto word = [&](unsigned at) { return at < msg.values.size() && !msg.values[at].words.empty() ? msg.values[at].words[0] : 0u; };
    switch (msg.id)
    {
        case kSvUseKit:
        {
            const uint32_t kit = word(1), item = word(2);
            const auto k = bags.items.find(kit), it = bags.items.find(item);
            if (word(0) != kPlayInventory || k == bags.items.end() || k->second.type != kPlayTypeKit || it == bags.items.end() ||
                it->second.formsBag || it->second.bag == kPlayEquipment || !it->second.formula || bags.salvaged)
            {
                *note = "a kit used on item " + std::to_string(item) + " the realm cannot salvage; ignored";
                return true;
            }
            bags.salvaged = item;
            bags.kit = kit;
            m_send(conn, kSvOffer, {W(0), W(item), WS({})});
            *note = "the realm proposes to salvage item " + std::to_string(item);
            return true;
        }
        case kSvCancel:
            if (bags.salvaged)
                m_send(conn, kSvClose, {});
            bags.salvaged = bags.kit = 0;
            *note = "the salvage is cancelled";
            return true;
        case kSvChoose:
            *note = "a component chosen for a salvage that has none; refused";
            return true;
        default: break;
    }
    const uint32_t item = bags.salvaged;
    const auto it = bags.items.find(item);
    bags.salvaged = bags.kit = 0;
    if (it == bags.items.end())
    {
        *note = "a salvage gone on without a proposal; ignored";
        return true;
    }
    // The item's own place frees up for the ore; with no place for it the item stays.
    const BagItem salvaged = it->second;
    bags.items.erase(it);
    const uint32_t ore = m_nextItem;
    const uint32_t slot = PlaceInBackpack(conn, ore);
    if (slot >= kPlayBackpackCapacity)
    {
        bags.items[item] = salvaged;
        m_send(conn, kSvClose, {});
        *note = "item " + std::to_string(item) + " is not salvaged: the backpack is full";
        return true;
    }
    ++m_nextItem;
    m_send(conn, kSvItemRemove, {W(kPlayInventory), W(item)});
    {
        BagItem& made = bags.items[ore];
        made.quantity = kPlaySalvageOre;
        const std::vector<uint16_t> name = PlayCodedLiteral(u"Iron Ore");
        m_send(conn, kSvItemDetailed, {W(ore), W(made.file), W(kSvOreType), W(0), W(kSvUndyed), W(0), W(0), W(0), W(0), W(0),
                                       W(kPlaySalvageOre), T(std::u16string(name.begin(), name.end())), W(0)});
        m_send(conn, kSvItemPlace, {W(kPlayInventory), W(ore), W(kPlayBackpack), W(slot)});
    }
    m_send(conn, kSvClose, {});
    *note = "item " + std::to_string(item) + " is salvaged into ore";
    return true;
}

} // namespace Realm
