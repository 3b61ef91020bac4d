// The vale's merchant, behind the vendor's "wares" answer: it opens the vendor window with its
// goods to buy (service 1, price factor 1.0) and the player's own items to sell (service 11), and
// trades (message 77) after checking every field: the goods and counts asked, the gold given or
// asked against its own prices, the player's gold and backpack room. A purchase puts new items
// into the backpack (0x161 with their value, 0x13e) and takes the gold (0x14f); a sale takes the
// item (0x14d, or a smaller stack) and pays (0x140). The answer is done (204) or an error (198).
#include "Tools/Realm/RealmGameMsgs.h"
#include "Tools/Realm/RealmPlay.h"

#include <algorithm>
#include <cstring>

namespace Realm
{
namespace
{

enum : uint16_t
{
    kTransaction = 77,      // client: {kind, given gold, given items, given counts, asked gold, asked items, asked counts}
    kListAppend = 132,      // {values}: list 0
    kServiceList = 202,     // {kind, value}: list 0 goes with it
    kItemToBag = 0x13e,     // {inventory, item, bag, slot}
    kGoldAdd = 0x140,       // {inventory, gold}
    kItemRemove = 0x14d,    // {inventory, item}
    kItemDetailed = 0x161,
};

constexpr uint32_t kServiceBuy = 1, kServiceSell = 11;
constexpr uint32_t kErrorPrice = 3, kErrorGold = 5, kErrorRoom = 6, kErrorItem = 8;
constexpr uint32_t kStackable = 0x80000, kStackMax = 250, kSingleMax = 10;
constexpr uint32_t kGoodsBase = 0x30000; // the merchant's own items, below the client's id limit

struct Good
{
    const char16_t* name;
    uint32_t type;
    uint32_t value;
    uint32_t flags;
};
constexpr Good kGoods[] = {
    {u"Iron Dagger", 2, 25, 0},
    {u"Healing Salve", 11, 5, kStackable},
    {u"Pine Torch", 12, 10, 0},
};
constexpr unsigned kGoodCount = sizeof(kGoods) / sizeof(kGoods[0]);

uint32_t GoodId(unsigned n)
{
    return kGoodsBase + n;
}

std::vector<uint32_t> WordsOf(const Value& v)
{
    std::vector<uint32_t> words(v.bytes.size() / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = (uint32_t)v.bytes[4 * i] | (uint32_t)v.bytes[4 * i + 1] << 8 | (uint32_t)v.bytes[4 * i + 2] << 16 |
                   (uint32_t)v.bytes[4 * i + 3] << 24;
    return words;
}

} // namespace

uint32_t PlayInstance::FreeSlot(const Player& p)
{
    for (uint32_t slot = 0; slot < p.carried.size(); ++slot)
        if (!p.carried[slot])
            return slot;
    return (uint32_t)std::min<size_t>(p.carried.size(), kPlayBackpackCapacity);
}

uint32_t PlayInstance::PutCarried(Player& p, uint32_t item)
{
    const uint32_t slot = FreeSlot(p);
    if (slot < p.carried.size())
        p.carried[slot] = item;
    else
        p.carried.push_back(item);
    return slot;
}

void PlayInstance::OpenMerchant(unsigned conn)
{
    const auto send = [&](uint16_t id, const std::vector<Value>& values)
    {
        if (m_players.count(conn))
            m_send(conn, id, values);
    };
    send(kDialogAgent, {W(kPlayVendorAgent)});
    std::vector<uint32_t> ids;
    for (unsigned n = 0; n < kGoodCount; ++n)
    {
        const Good& g = kGoods[n];
        const std::vector<uint16_t> name = PlayCodedLiteral(g.name);
        send(kItemDetailed, {W(GoodId(n)), W(m_content.dropModel), W(g.type), W(0), W(0), W(0), W(0), W(g.flags), W(g.value),
                             W(0), W(1), T(std::u16string(name.begin(), name.end())), W(0)});
        ids.push_back(GoodId(n));
    }
    send(kListAppend, {BW(ids)});
    const float factor = 1.0f;
    uint32_t bits;
    memcpy(&bits, &factor, 4);
    send(kServiceList, {W(kServiceBuy), W(bits)});
    send(kServiceOpen, {W(kServiceSell), W(0)});
}

bool PlayInstance::OnMerchantMessage(unsigned conn, const Message& msg, std::string* note)
{
    if (msg.id != kTransaction)
        return false;
    const auto it = m_players.find(conn);
    if (it == m_players.end())
        return false;
    Player& p = it->second;
    const std::vector<Value>& v = msg.values;
    const uint32_t kind = v[0].words[0];
    const uint32_t givenGold = v[1].words[0], askedGold = v[4].words[0];
    const std::vector<uint32_t> given = WordsOf(v[2]), asked = WordsOf(v[5]);
    const std::vector<uint8_t>& givenCounts = v[3].bytes;
    const std::vector<uint8_t>& askedCounts = v[6].bytes;
    const auto fail = [&](uint32_t error, const std::string& why)
    {
        m_send(conn, kTransactionFailed, {W(kind), W(error)});
        *note = "the merchant refuses: " + why;
        return true;
    };
    if (kind == kServiceBuy)
    {
        if (asked.size() != 1 || !given.empty() || askedGold)
            return fail(kErrorItem, "a purchase of " + std::to_string(asked.size()) + " goods");
        const uint32_t id = asked[0];
        if (id < kGoodsBase || id >= kGoodsBase + kGoodCount)
            return fail(kErrorItem, "item " + std::to_string(id) + " is not for sale");
        const Good& g = kGoods[id - kGoodsBase];
        const uint32_t quantity = askedCounts.empty() ? 1 : askedCounts[0];
        if (!quantity || quantity > ((g.flags & kStackable) ? kStackMax : kSingleMax))
            return fail(kErrorItem, std::to_string(quantity) + " at once");
        const uint32_t price = g.value * 2 * quantity;
        if (givenGold != price)
            return fail(kErrorPrice, std::to_string(givenGold) + " gold offered for " + std::to_string(price));
        if (p.gold < price)
            return fail(kErrorGold, "the player has " + std::to_string(p.gold) + " gold");
        const uint32_t stacks = (g.flags & kStackable) ? 1 : quantity;
        const uint32_t used = (uint32_t)std::count_if(p.carried.begin(), p.carried.end(), [](uint32_t i) { return i != 0; });
        if (used + stacks > kPlayBackpackCapacity)
            return fail(kErrorRoom, "no room in the backpack");
        const std::vector<uint16_t> name = PlayCodedLiteral(g.name);
        for (uint32_t n = 0; n < stacks; ++n)
        {
            const uint32_t item = m_nextItem++;
            const uint32_t count = (g.flags & kStackable) ? quantity : 1;
            p.wares[item] = {id - kGoodsBase, count};
            const uint32_t slot = PutCarried(p, item);
            m_send(conn, kItemDetailed, {W(item), W(m_content.dropModel), W(g.type), W(0), W(0), W(0), W(0), W(g.flags),
                                         W(g.value), W(0), W(count), T(std::u16string(name.begin(), name.end())), W(0)});
            m_send(conn, kItemToBag, {W(kPlayInventory), W(item), W(kPlayBackpack), W(slot)});
        }
        p.gold -= price;
        m_send(conn, kGoldTake, {W(kPlayInventory), W(price)});
        m_send(conn, kTransactionDone, {W(kind)});
        *note = "the merchant sells " + std::to_string(quantity) + " of item " + std::to_string(id) + " for " +
                std::to_string(price) + " gold";
        return true;
    }
    if (kind == kServiceSell)
    {
        if (given.size() != 1 || !asked.empty() || givenGold)
            return fail(kErrorItem, "a sale of " + std::to_string(given.size()) + " items");
        const uint32_t item = given[0];
        const auto ware = p.wares.find(item);
        const auto slot = std::find(p.carried.begin(), p.carried.end(), item);
        if (!item || ware == p.wares.end() || slot == p.carried.end())
            return fail(kErrorItem, "item " + std::to_string(item) + " is none the merchant buys");
        const uint32_t quantity = givenCounts.empty() ? ware->second.quantity : givenCounts[0];
        if (!quantity || quantity > ware->second.quantity)
            return fail(kErrorItem, std::to_string(quantity) + " of a stack of " + std::to_string(ware->second.quantity));
        const Good& g = kGoods[ware->second.good];
        const uint32_t pay = g.value * quantity;
        if (askedGold != pay)
            return fail(kErrorPrice, std::to_string(askedGold) + " gold asked for " + std::to_string(pay));
        if (quantity == ware->second.quantity)
        {
            *slot = 0;
            p.wares.erase(ware);
            m_send(conn, kItemRemove, {W(kPlayInventory), W(item)});
        }
        else
        {
            ware->second.quantity -= quantity;
            const std::vector<uint16_t> name = PlayCodedLiteral(g.name);
            m_send(conn, kItemDetailed, {W(item), W(m_content.dropModel), W(g.type), W(0), W(0), W(0), W(0), W(g.flags),
                                         W(g.value), W(0), W(ware->second.quantity), T(std::u16string(name.begin(), name.end())),
                                         W(0)});
        }
        p.gold += pay;
        m_send(conn, kGoldAdd, {W(kPlayInventory), W(pay)});
        m_send(conn, kTransactionDone, {W(kind)});
        *note = "the merchant buys " + std::to_string(quantity) + " of item " + std::to_string(item) + " for " +
                std::to_string(pay) + " gold";
        return true;
    }
    return fail(kErrorItem, "service " + std::to_string(kind));
}

} // namespace Realm
