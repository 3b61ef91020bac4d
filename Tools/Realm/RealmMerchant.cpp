// The vale's merchant, behind the vendor's "wares" answer: it opens the vendor window with its
// goods to buy (service 1, price factor 1.0) and the player's own items to sell (service 11), and
// trades (message 77) after checking every field: the goods and counts asked, the gold given or
// asked against its own prices, the player's gold and backpack room. A purchase puts new items
// into the backpack (0x161 with their value, 0x13e) and takes the gold (0x14f); a sale takes the
// item (0x14d, or a smaller stack) and pays (0x140). The answer is done (204) or an error (198).
//
// The same agent trades ore in batches of ten (services 12 and 13, trader kind 11): it lists its
// goods with their last prices (132 and 216, then 134), quotes on request (message 76, answer 247),
// forgets a quote on 75, and deals (77) only at the price it quoted last.
//
// As a collector (service 2) it takes twenty iron ore, from the stacks and in the counts the
// player gives, for one of two rewards.
//
// As a customiser (service 4) it marks a dagger it sold as its owner's for 100 gold: the item then
// carries the player's name as its custom text (0x13a).
#include "Tools/Realm/RealmGameMsgs.h"
#include "Tools/Realm/RealmPlay.h"

#include <algorithm>
#include <cstring>

namespace Realm
{
namespace
{

// kServiceList, kCollectOffer and kListPairs carry no item ids of their own. Each sender here
// fills list 0 with kListAppend first (and list 1 with kListPrices for the pairs), so moving one
// of them ahead of its lists would send it without its items.
enum : uint16_t
{
    // The item fields hold packed 32-bit ids, unpacked with WordsOf, while the counts take one
    // byte an item, so a count can never pass 255.
    kTransaction = 77,      // client: {kind, given gold, given items, given counts, asked gold, asked items, asked counts}
    kListAppend = 132,      // {values}: list 0
    kCollectOffer = 197,    // {kind, coded description}: list 0 (the sample, then the rewards) goes with it
    kServiceList = 202,     // {kind, value}: list 0 goes with it
    kGoldAdd = 0x140,       // {inventory, gold}
    kItemRemove = 0x14d,    // {inventory, item}
    kItemDetailed = 0x161,
    kItemCustomText = 0x13a, // {item, text}
    kQuoteCancel = 75,      // client: {kind}
    // The given items stand at index 3 here but at index 2 in kTransaction, so the two messages
    // cannot share their field indexes.
    kQuoteRequest = 76,     // client: {kind, price list, given gold, given items, asked gold, asked items}
    kListPrices = 216,      // {values}: list 1, four at a time
    kListPairs = 134,       // {kind}: lists 0 and 1 as (item, price)
    kTraderOpen = 205,      // {kind, trader kind, unit quantity, 0}
    kQuote = 247,           // {item, price}
};
constexpr uint32_t kServiceTradeBuy = 12, kServiceTradeSell = 13;
constexpr uint32_t kTraderKindOre = 11, kTraderUnit = 10;
constexpr uint32_t kErrorGone = 10;
constexpr uint32_t kOreFlags = 0x20 | 0x80000; // a material the trader takes, stackable

constexpr uint32_t kServiceBuy = 1, kServiceSell = 11;
// The code tells the client which check failed: the gold named is not the price, the player has
// too little of it, the backpack is full, or the items themselves do not fit the request.
constexpr uint32_t kErrorPrice = 3, kErrorGold = 5, kErrorRoom = 6, kErrorItem = 8;
constexpr uint32_t kStackable = 0x80000, kStackMax = 250, kSingleMax = 10;
constexpr uint32_t kCustomizable = 0x2000000; // a kind of item that may be marked as its owner's
constexpr uint32_t kServiceCustomize = 4, kCustomizePrice = 100;
// Each table has its own range of shelf ids: goods from 0x30000, ores from 0x30100, products from
// 0x30200, the collector's sample at 0x30600 and the rewards from 0x30610. An id minus its base is
// the table index, so a table must stay shorter than the gap to the next base. What a player
// receives gets a new id from m_nextItem.
constexpr uint32_t kGoodsBase = 0x30000; // the merchant's own items, below the client's id limit

// One row of the goods, ore or reward tables. The row's index goes into Ware::good, offset by
// table, and is how a carried item finds its row again.
struct Good
{
    const char16_t* name;
    uint32_t type;
    // For goods this is the worth of one item: the merchant charges twice that and pays it once.
    // For ores it is the price of a whole batch of ten.
    uint32_t value;
    uint32_t flags;
};
constexpr Good kGoods[] = {
    {u"Iron Dagger", 2, 25, kCustomizable},
    {u"Healing Salve", 11, 5, kStackable},
    {u"Pine Torch", 12, 10, 0},
};
constexpr unsigned kGoodCount = sizeof(kGoods) / sizeof(kGoods[0]);

// The trader's ore: what a batch of ten costs (it pays half), and the crafting element it is.
constexpr Good kOres[] = {
    {u"Iron Ore", 11, 60, kOreFlags},
    {u"Copper Ore", 11, 90, kOreFlags},
};
// Runs parallel to kOres: entry n is the element of ore n, so a new ore needs an entry here at the
// same index.
constexpr uint32_t kOreElements[] = {24, 39};
// The ores' item definitions (what a collector matches its trophies by).
constexpr uint32_t kOreDefinitions = 1100;
constexpr uint32_t kCodeElement = 592;

// The crafter's goods: each made of one element, so many units per item (the formula row's count
// times the item's multiplier) and one gold each. The formula numbers are the tables' rows plus 1.
struct Product
{
    const char16_t* name;
    // The element must be one of kOreElements, or no ore can pay for the product. units and gold
    // are per item made: four Iron Nails take 4 * 5 = 20 units and 4 gold.
    uint32_t formula, multiplier, element, units, gold;
};
constexpr Product kProducts[] = {
    {u"Iron Nails", 870, 5, 24, 5, 1},
    {u"Copper Rivets", 1475, 1, 39, 9, 1},
};
constexpr unsigned kProductCount = sizeof(kProducts) / sizeof(kProducts[0]);
// kStacksMax limits how many stacks one craft or one collector's trade may name.
constexpr uint32_t kProductsBase = 0x30200, kServiceCraft = 3, kStacksMax = 16;

// The collector (service 2): twenty iron ore for one of its rewards. The sample stands for the
// ore wanted (its value is iron ore's, its quantity the number wanted).
constexpr uint32_t kServiceCollect = 2, kCollectSample = 0x30600, kCollectWanted = 20, kRewardsBase = 0x30610;
constexpr unsigned kCollectOre = 0;
constexpr Good kRewards[] = {
    {u"Smith's Hammer", 2, 40, 0},
    {u"Miner's Lamp", 12, 30, 0},
};
constexpr unsigned kRewardCount = sizeof(kRewards) / sizeof(kRewards[0]);
constexpr unsigned kOreCount = sizeof(kOres) / sizeof(kOres[0]);
constexpr uint32_t kOresBase = 0x30100;

// Packs the element into one code word, the kind in the high bits and the element from bit 8:
// element 24 gives 592 << 20 | 24 << 8 = 0x25001800.
uint32_t ElementCode(uint32_t element)
{
    return kCodeElement << 20 | element << 8;
}

uint32_t GoodId(unsigned n)
{
    return kGoodsBase + n;
}

// Reads a byte field as little-endian 32-bit words, whatever the host's byte order: the bytes 01
// 00 03 00 become 0x30001. One to three bytes left over at the end are dropped, and an empty field
// gives an empty vector.
std::vector<uint32_t> WordsOf(const Value& v)
{
    std::vector<uint32_t> words(v.bytes.size() / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = (uint32_t)v.bytes[4 * i] | (uint32_t)v.bytes[4 * i + 1] << 8 | (uint32_t)v.bytes[4 * i + 2] << 16 |
                   (uint32_t)v.bytes[4 * i + 3] << 24;
    return words;
}

} // namespace

// The index in carried is the backpack slot and 0 marks an empty one. A gap is reused before the
// vector grows: {7, 0, 9} gives 1 and {7, 9} gives 2. With no gap and carried at full length the
// result is kPlayBackpackCapacity, which is no slot and means the backpack is full.
uint32_t PlayInstance::FreeSlot(const Player& p)
{
    for (uint32_t slot = 0; slot < p.carried.size(); ++slot)
        if (!p.carried[slot])
            return slot;
    return (uint32_t)std::min<size_t>(p.carried.size(), kPlayBackpackCapacity);
}

// Records the item in its slot and returns the slot for the kItemToBag message. It does not check
// for room, so that has to be settled before the call; on a full backpack it would append past the
// last slot.
uint32_t PlayInstance::PutCarried(Player& p, uint32_t item)
{
    const uint32_t slot = FreeSlot(p);
    if (slot < p.carried.size())
        p.carried[slot] = item;
    else
        p.carried.push_back(item);
    return slot;
}

// Describes every good under its shelf id first, then lists those ids, then opens the two
// services. Nothing is kept on the player, because a purchase is checked against kGoods again when
// it comes.
void PlayInstance::OpenMerchant(unsigned conn)
{
    // Looks the player up before every message, so the rest is skipped once the connection has
    // left m_players.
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
    // The price factor travels as the bit pattern of a float in an integer field; 1.0 is
    // 0x3F800000. memcpy copies the bits, where a cast would send the integer 1.
    memcpy(&bits, &factor, 4);
    send(kServiceList, {W(kServiceBuy), W(bits)});
    send(kServiceOpen, {W(kServiceSell), W(0)});
}

// Serves buying, selling and customising. False means the message belongs to another handler; true
// means it was dealt with, which includes a refusal. In each branch all checks come before the
// first change, so a refused deal leaves gold, slots and wares as they were.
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
    // These kinds share message 77 but have handlers of their own. Without this test they would
    // reach the end of the function and be refused as unknown services.
    if (kind == kServiceTradeBuy || kind == kServiceTradeSell || kind == kServiceCraft || kind == kServiceCollect)
        return false; // the trader's or the crafter's
    const uint32_t givenGold = v[1].words[0], askedGold = v[4].words[0];
    const std::vector<uint32_t> given = WordsOf(v[2]), asked = WordsOf(v[5]);
    // No counts: every stack is given whole.
    std::vector<uint32_t> givenCounts(v[3].bytes.begin(), v[3].bytes.end());
    // The count() test keeps operator[] from creating an empty ware for an id the player does not
    // have; such an id gets the count 0.
    if (givenCounts.empty())
        for (const uint32_t item : given)
            givenCounts.push_back(p.wares.count(item) ? p.wares[item].quantity : 0);
    const std::vector<uint8_t>& askedCounts = v[6].bytes;
    // Sends the error, writes the note and returns true, so that "return fail(...)" both refuses
    // the deal and marks the message as handled.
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
        // A missing count means one item. Stackable goods go up to 250 at once, the others up to
        // 10.
        const uint32_t quantity = askedCounts.empty() ? 1 : askedCounts[0];
        if (!quantity || quantity > ((g.flags & kStackable) ? kStackMax : kSingleMax))
            return fail(kErrorItem, std::to_string(quantity) + " at once");
        // The merchant sells at twice the value: 3 daggers cost 25 * 2 * 3 = 150 gold. The client
        // has to name exactly this sum, so a window showing an outdated price cannot buy at it.
        const uint32_t price = g.value * 2 * quantity;
        if (givenGold != price)
            return fail(kErrorPrice, std::to_string(givenGold) + " gold offered for " + std::to_string(price));
        // Tested before the subtraction further down, because gold is unsigned and would wrap
        // round to a huge sum.
        if (p.gold < price)
            return fail(kErrorGold, "the player has " + std::to_string(p.gold) + " gold");
        // Salves bought together share one slot as a single stack, while 3 daggers become 3 items
        // and need 3 slots.
        const uint32_t stacks = (g.flags & kStackable) ? 1 : quantity;
        // Counts the filled slots instead of using carried.size(), since sold items leave zeros in
        // the vector.
        const uint32_t used = (uint32_t)std::count_if(p.carried.begin(), p.carried.end(), [](uint32_t i) { return i != 0; });
        if (used + stacks > kPlayBackpackCapacity)
            return fail(kErrorRoom, "no room in the backpack");
        const std::vector<uint16_t> name = PlayCodedLiteral(g.name);
        for (uint32_t n = 0; n < stacks; ++n)
        {
            const uint32_t item = m_nextItem++;
            const uint32_t count = (g.flags & kStackable) ? quantity : 1;
            // Ware::good tells the tables apart by range: the merchant's goods start at 0, ores at
            // 100, crafted products at 200 and the collector's rewards at 300. The other handlers
            // rely on these offsets.
            p.wares[item] = {id - kGoodsBase, count};
            const uint32_t slot = PutCarried(p, item);
            // The item is described before it is put into the bag, so the bag message names an id
            // the client has already been told about.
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
        // An empty slot is 0 too, so a search for item 0 could find one; the next test therefore
        // turns item 0 away explicitly. It also turns away ores, products and rewards, whose good
        // numbers lie above the merchant's table.
        const auto slot = std::find(p.carried.begin(), p.carried.end(), item);
        if (!item || ware == p.wares.end() || slot == p.carried.end() || ware->second.good >= kGoodCount)
            return fail(kErrorItem, "item " + std::to_string(item) + " is none the merchant buys");
        const uint32_t quantity = givenCounts.empty() ? ware->second.quantity : givenCounts[0];
        if (!quantity || quantity > ware->second.quantity)
            return fail(kErrorItem, std::to_string(quantity) + " of a stack of " + std::to_string(ware->second.quantity));
        const Good& g = kGoods[ware->second.good];
        // The sale pays the plain value, half the purchase price: a salve bought for 10 gold sells
        // for 5.
        const uint32_t pay = g.value * quantity;
        if (askedGold != pay)
            return fail(kErrorPrice, std::to_string(askedGold) + " gold asked for " + std::to_string(pay));
        // A whole stack leaves a 0 in its slot. Erasing the element instead would shift every
        // later item to another slot than the one the client shows.
        if (quantity == ware->second.quantity)
        {
            *slot = 0;
            p.wares.erase(ware);
            m_send(conn, kItemRemove, {W(kPlayInventory), W(item)});
        }
        else
        {
            // A partial sale keeps the item's id and slot and only describes it again with the new
            // quantity: 30 salves sold from 100 leave the same item with 70.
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
    if (kind == kServiceCustomize)
    {
        if (given.size() != 1 || !asked.empty() || askedGold)
            return fail(kErrorItem, "a customisation of " + std::to_string(given.size()) + " items");
        const uint32_t item = given[0];
        const auto ware = p.wares.find(item);
        // The item must be both a known ware and in the backpack, of a kind that can be
        // customised, single and not yet marked. The last test keeps a player from paying twice
        // for the same dagger.
        if (ware == p.wares.end() || std::find(p.carried.begin(), p.carried.end(), item) == p.carried.end() ||
            ware->second.good >= kGoodCount || !(kGoods[ware->second.good].flags & kCustomizable) || ware->second.quantity != 1 ||
            ware->second.customized)
            return fail(kErrorItem, "item " + std::to_string(item) + " cannot be customised");
        if (givenGold != kCustomizePrice)
            return fail(kErrorPrice, std::to_string(givenGold) + " gold offered for " + std::to_string(kCustomizePrice));
        if (p.gold < kCustomizePrice)
            return fail(kErrorGold, "the player has " + std::to_string(p.gold) + " gold");
        ware->second.customized = true;
        p.gold -= kCustomizePrice;
        m_send(conn, kGoldTake, {W(kPlayInventory), W(kCustomizePrice)});
        // The name is cut to its first 31 characters; a shorter one goes out whole.
        m_send(conn, kItemCustomText, {W(item), T(p.character.name.substr(0, 31))});
        m_send(conn, kTransactionDone, {W(kind)});
        *note = "item " + std::to_string(item) + " is customised";
        return true;
    }
    // A kind that no branch knows is still answered with an error, so the client is not left
    // waiting for the end of its transaction.
    return fail(kErrorItem, "service " + std::to_string(kind));
}

// The price goes out with the service itself. No item list is needed, as the player chooses among
// its own items.
void PlayInstance::OpenCustomizer(unsigned conn)
{
    if (!m_players.count(conn))
        return;
    m_send(conn, kDialogAgent, {W(kPlayVendorAgent)});
    m_send(conn, kServiceOpen, {W(kServiceCustomize), W(kCustomizePrice)});
}

// Sends each ore as a sample batch of ten, opens both trading directions, then sends the ids and
// prices as two lists that are paired by position. ids and prices must therefore be filled in the
// same order.
void PlayInstance::OpenTrader(unsigned conn)
{
    const auto it = m_players.find(conn);
    if (it == m_players.end())
        return;
    // Quotes from an earlier visit end here, so a new window always starts with a fresh request.
    it->second.quotes.clear();
    m_send(conn, kDialogAgent, {W(kPlayVendorAgent)});
    std::vector<uint32_t> ids, prices;
    for (unsigned n = 0; n < kOreCount; ++n)
    {
        SendOre(conn, kOresBase + n, n, kTraderUnit);
        ids.push_back(kOresBase + n);
        prices.push_back(kOres[n].value);
    }
    m_send(conn, kTraderOpen, {W(kServiceTradeBuy), W(kTraderKindOre), W(kTraderUnit), W(0)});
    m_send(conn, kTraderOpen, {W(kServiceTradeSell), W(kTraderKindOre), W(kTraderUnit), W(0)});
    m_send(conn, kListAppend, {BW(ids)});
    // Sends the prices in groups of four, with the end held to the vector's size: two prices make
    // one message, six would make a group of four and one of two.
    for (size_t at = 0; at < prices.size(); at += 4)
        m_send(conn, kListPrices, {BW(std::vector<uint32_t>(prices.begin() + (ptrdiff_t)at,
                                                          prices.begin() + (ptrdiff_t)std::min(prices.size(), at + 4)))});
    m_send(conn, kListPairs, {W(kServiceTradeBuy)});
}

// A trade takes two messages: a quote request stores the price in p.quotes, and the transaction
// must then name that same price. A completed deal clears the quote, so each batch needs a new
// one.
bool PlayInstance::OnTraderMessage(unsigned conn, const Message& msg, std::string* note)
{
    if (msg.id != kQuoteRequest && msg.id != kQuoteCancel && msg.id != kTransaction)
        return false;
    const auto it = m_players.find(conn);
    if (it == m_players.end())
        return false;
    Player& p = it->second;
    const std::vector<Value>& v = msg.values;
    const uint32_t kind = v[0].words[0];
    if (kind != kServiceTradeBuy && kind != kServiceTradeSell)
        return false;
    // An ore the player carries: which one, or kOreCount.
    const auto oreOf = [&](uint32_t item) {
        // Wares from other tables also come out as no ore: a crafted product with good 200 gives
        // 100, which is not below kOreCount. Callers must therefore test for "< kOreCount", not
        // for equality.
        const auto ware = p.wares.find(item);
        return ware != p.wares.end() && ware->second.good >= 100 ? ware->second.good - 100 : kOreCount;
    };
    if (msg.id == kQuoteCancel)
    {
        p.quotes.clear();
        *note = "the trader drops its quote";
        return true;
    }
    if (msg.id == kQuoteRequest)
    {
        const uint32_t priceList = v[1].words[0];
        const std::vector<uint32_t> given = WordsOf(v[3]), asked = WordsOf(v[5]);
        if (kind == kServiceTradeBuy)
        {
            // Falls back to 0 when nothing was asked for, so that asked[0] is not read from an
            // empty vector and the note still has an id to name.
            const uint32_t id = asked.empty() ? 0 : asked[0];
            if (asked.size() != 1 || id < kOresBase || id >= kOresBase + kOreCount)
            {
                m_send(conn, kTransactionFailed, {W(kind), W(kErrorGone)});
                *note = "the trader has no item " + std::to_string(id);
                return true;
            }
            // Assigning the whole map drops any earlier quote, so only the latest one can be dealt
            // on.
            p.quotes = {{id, kOres[id - kOresBase].value}};
            m_send(conn, kQuote, {W(id), W(kOres[id - kOresBase].value)});
            *note = "the trader quotes " + std::to_string(kOres[id - kOresBase].value) + " for item " + std::to_string(id);
            return true;
        }
        std::vector<uint32_t> items, prices;
        for (uint32_t item : given)
            if (oreOf(item) < kOreCount)
            {
                items.push_back(item);
                // The trader pays half of what it charges for a batch: 30 gold for ten Iron Ore
                // and 45 for ten Copper Ore.
                prices.push_back(kOres[oreOf(item)].value / 2);
            }
        // A price list only informs. Items that are no ore are left out without an error, and no
        // quote is stored, so a sale still needs a request for its one item.
        if (priceList)
        {
            m_send(conn, kListAppend, {BW(items)});
            for (size_t at = 0; at < prices.size(); at += 4)
                m_send(conn, kListPrices, {BW(std::vector<uint32_t>(prices.begin() + (ptrdiff_t)at,
                                                                  prices.begin() + (ptrdiff_t)std::min(prices.size(), at + 4)))});
            m_send(conn, kListPairs, {W(kServiceTradeSell)});
            *note = "the trader prices " + std::to_string(items.size()) + " of the player's items";
            return true;
        }
        // Both sizes matter: one item must have been offered, and it must have passed the ore
        // filter above.
        if (given.size() != 1 || items.size() != 1)
        {
            m_send(conn, kTransactionFailed, {W(kind), W(kErrorItem)});
            *note = "the trader will not quote that";
            return true;
        }
        // The quote is kept under the player's own item id, not under the ore, so it holds for
        // this stack alone.
        p.quotes = {{items[0], prices[0]}};
        m_send(conn, kQuote, {W(items[0]), W(prices[0])});
        *note = "the trader offers " + std::to_string(prices[0]) + " for item " + std::to_string(items[0]);
        return true;
    }
    // The deal at the quote.
    const uint32_t givenGold = v[1].words[0], askedGold = v[4].words[0];
    const std::vector<uint32_t> given = WordsOf(v[2]), asked = WordsOf(v[5]);
    const auto fail = [&](uint32_t error, const std::string& why) {
        m_send(conn, kTransactionFailed, {W(kind), W(error)});
        *note = "the trader refuses: " + why;
        return true;
    };
    if (kind == kServiceTradeBuy)
    {
        const uint32_t id = asked.size() == 1 ? asked[0] : 0;
        const auto quote = p.quotes.find(id);
        if (!given.empty() || askedGold || quote == p.quotes.end())
            return fail(kErrorItem, "no quote for item " + std::to_string(id));
        if (givenGold != quote->second)
            return fail(kErrorPrice, std::to_string(givenGold) + " gold offered for " + std::to_string(quote->second));
        if (p.gold < givenGold)
            return fail(kErrorGold, "the player has " + std::to_string(p.gold) + " gold");
        // Each batch is placed as a stack of its own and never merged with ore already carried, so
        // a free slot is needed even when the player holds the same ore.
        if (std::count_if(p.carried.begin(), p.carried.end(), [](uint32_t i) { return i != 0; }) >= (ptrdiff_t)kPlayBackpackCapacity)
            return fail(kErrorRoom, "no room in the backpack");
        const uint32_t item = m_nextItem++;
        p.wares[item] = {100 + (id - kOresBase), kTraderUnit};
        const uint32_t slot = PutCarried(p, item);
        SendOre(conn, item, id - kOresBase, kTraderUnit);
        m_send(conn, kItemToBag, {W(kPlayInventory), W(item), W(kPlayBackpack), W(slot)});
        p.gold -= givenGold;
        m_send(conn, kGoldTake, {W(kPlayInventory), W(givenGold)});
        p.quotes.clear();
        m_send(conn, kTransactionDone, {W(kind)});
        *note = "the trader sells a batch of item " + std::to_string(id) + " for " + std::to_string(givenGold) + " gold";
        return true;
    }
    // Anything but exactly one given item becomes 0, and the quote lookup below then refuses it.
    const uint32_t item = given.size() == 1 ? given[0] : 0;
    const auto quote = p.quotes.find(item);
    if (givenGold || !asked.empty() || quote == p.quotes.end())
        return fail(kErrorItem, "no quote for item " + std::to_string(item));
    if (askedGold != quote->second)
        return fail(kErrorPrice, std::to_string(askedGold) + " gold asked for " + std::to_string(quote->second));
    const auto ware = p.wares.find(item);
    // The stack is looked up again because it may have shrunk or gone since the quote. A stack of
    // 7 can be quoted, but it is refused here.
    if (ware == p.wares.end() || ware->second.quantity < kTraderUnit ||
        std::find(p.carried.begin(), p.carried.end(), item) == p.carried.end())
        return fail(kErrorItem, "less than a batch");
    // May erase the ware when the batch was all it held, so the iterator ware must not be used
    // after this call. A stack of 25 stays as 15.
    TakeOre(conn, p, item, kTraderUnit);
    p.gold += askedGold;
    m_send(conn, kGoldAdd, {W(kPlayInventory), W(askedGold)});
    p.quotes.clear();
    m_send(conn, kTransactionDone, {W(kind)});
    *note = "the trader buys a batch of item " + std::to_string(item) + " for " + std::to_string(askedGold) + " gold";
    return true;
}

// Describes an ore under any id: the trader's shelf, the collector's sample or a stack the player
// carries. The value sent is for one unit, so Iron Ore goes out as 60 / 10 = 6. The closing 1 and
// element code replace the single 0 that items without codes end with.
void PlayInstance::SendOre(unsigned conn, uint32_t item, unsigned ore, uint32_t quantity)
{
    const Good& g = kOres[ore];
    const std::vector<uint16_t> name = PlayCodedLiteral(g.name);
    m_send(conn, kItemDetailed, {W(item), W(m_content.dropModel), W(g.type), W(0), W(0), W(0), W(0), W(g.flags),
                                 W(g.value / kTraderUnit), W(kOreDefinitions + ore), W(quantity),
                                 T(std::u16string(name.begin(), name.end())), W(1), W(ElementCode(kOreElements[ore]))});
}

// Shared entry test of the collector and the crafter. It returns null when the message is not a
// transaction of this kind or the player is gone, and the callers then return false. The pointer
// leads into m_players, so changes made through it are kept, and it holds only as long as that
// entry exists.
PlayInstance::Player* PlayInstance::TransactionPlayer(unsigned conn, const Message& msg, uint32_t kind)
{
    if (msg.id != kTransaction || msg.values[0].words[0] != kind)
        return nullptr;
    const auto it = m_players.find(conn);
    return it == m_players.end() ? nullptr : &it->second;
}

// Takes units from one stack and tells the client. The item must be an ore in p.wares with at
// least that many units and must stand in p.carried: the quantity is unsigned, and the result of
// the search is used without a test.
void PlayInstance::TakeOre(unsigned conn, Player& p, uint32_t item, uint32_t units)
{
    // The crafter calls this for every stack given, including those left over once it has enough.
    // Taking nothing must not send the client a needless update.
    if (!units)
        return;
    Player::Ware& ware = p.wares[item];
    ware.quantity -= units;
    if (!ware.quantity)
    {
        *std::find(p.carried.begin(), p.carried.end(), item) = 0;
        p.wares.erase(item);
        m_send(conn, kItemRemove, {W(kPlayInventory), W(item)});
    }
    else
        SendOre(conn, item, ware.good - 100, ware.quantity);
}

// The sample has to come first in the list, ahead of the rewards, as kCollectOffer reads list 0 in
// that order.
void PlayInstance::OpenCollector(unsigned conn)
{
    if (!m_players.count(conn))
        return;
    m_send(conn, kDialogAgent, {W(kPlayVendorAgent)});
    // The sample: the ore wanted, as many as wanted; then the rewards.
    SendOre(conn, kCollectSample, kCollectOre, kCollectWanted);
    std::vector<uint32_t> ids = {kCollectSample};
    for (unsigned n = 0; n < kRewardCount; ++n)
    {
        SendReward(conn, kRewardsBase + n, n);
        ids.push_back(kRewardsBase + n);
    }
    m_send(conn, kListAppend, {BW(ids)});
    const std::vector<uint16_t> text = PlayCodedLiteral(u"The smithy pays well for iron ore: bring me twenty and take your pick.");
    m_send(conn, kCollectOffer, {W(kServiceCollect), T(std::u16string(text.begin(), text.end()))});
}

// Serves both the shelf display and the item the player finally receives; only the id differs.
void PlayInstance::SendReward(unsigned conn, uint32_t item, unsigned reward)
{
    const Good& g = kRewards[reward];
    const std::vector<uint16_t> name = PlayCodedLiteral(g.name);
    m_send(conn, kItemDetailed, {W(item), W(m_content.dropModel), W(g.type), W(0), W(0), W(0), W(0), W(g.flags), W(g.value),
                                 W(0), W(1), T(std::u16string(name.begin(), name.end())), W(0)});
}

// Checks the reward, the stacks, their total and the room in that order before it takes anything,
// so a refusal costs the player no ore.
bool PlayInstance::OnCollectorMessage(unsigned conn, const Message& msg, std::string* note)
{
    Player* const player = TransactionPlayer(conn, msg, kServiceCollect);
    if (!player)
        return false;
    Player& p = *player;
    const std::vector<Value>& v = msg.values;
    const std::vector<uint32_t> given = WordsOf(v[2]), asked = WordsOf(v[5]);
    // No counts: every stack is given whole.
    std::vector<uint32_t> givenCounts(v[3].bytes.begin(), v[3].bytes.end());
    if (givenCounts.empty())
        for (const uint32_t item : given)
            givenCounts.push_back(p.wares.count(item) ? p.wares[item].quantity : 0);
    const auto fail = [&](uint32_t error, const std::string& why) {
        m_send(conn, kTransactionFailed, {W(kServiceCollect), W(error)});
        *note = "the collector refuses: " + why;
        return true;
    };
    const uint32_t id = asked.size() == 1 ? asked[0] : 0;
    if (id < kRewardsBase || id >= kRewardsBase + kRewardCount || v[1].words[0] || v[4].words[0])
        return fail(kErrorItem, "a reward of item " + std::to_string(id));
    if (given.empty() || given.size() > kStacksMax || givenCounts.size() != given.size())
        return fail(kErrorItem, std::to_string(given.size()) + " stacks with " + std::to_string(givenCounts.size()) + " counts");
    // Each stack the player's own ore of the wanted kind, given no more than it holds, once.
    uint32_t total = 0;
    for (size_t n = 0; n < given.size(); ++n)
    {
        const auto ware = p.wares.find(given[n]);
        // The duplicate test is needed because each entry is checked against the full stack:
        // without it one stack of 10 listed twice would count as 20.
        if (ware == p.wares.end() || ware->second.good != 100 + kCollectOre || !givenCounts[n] ||
            givenCounts[n] > ware->second.quantity || std::count(given.begin(), given.end(), given[n]) != 1 ||
            std::find(p.carried.begin(), p.carried.end(), given[n]) == p.carried.end())
            return fail(kErrorItem, "item " + std::to_string(given[n]) + " is not the player's iron ore");
        total += givenCounts[n];
    }
    // The sum must match exactly. Stacks of 15 and 12 can pay with the counts 15 and 5, which
    // leaves 7 in the second.
    if (total != kCollectWanted)
        return fail(kErrorItem, std::to_string(total) + " ore for " + std::to_string(kCollectWanted));
    // The reward needs a slot: a free one, or one a stack given up whole leaves.
    bool emptied = false;
    for (size_t n = 0; n < given.size(); ++n)
        emptied = emptied || p.wares[given[n]].quantity == givenCounts[n];
    // With a full backpack, a stack of exactly 20 frees its own slot for the reward. Giving 20 out
    // of a stack of 25 frees none and is refused.
    if (FreeSlot(p) >= kPlayBackpackCapacity && !emptied)
        return fail(kErrorRoom, "no room in the backpack");
    // The ore goes first, so that PutCarried below can find the slot a used-up stack leaves.
    for (size_t n = 0; n < given.size(); ++n)
        TakeOre(conn, p, given[n], givenCounts[n]);
    const uint32_t item = m_nextItem++;
    p.wares[item] = {300 + (id - kRewardsBase), 1};
    const uint32_t slot = PutCarried(p, item);
    SendReward(conn, item, id - kRewardsBase);
    m_send(conn, kItemToBag, {W(kPlayInventory), W(item), W(kPlayBackpack), W(slot)});
    m_send(conn, kTransactionDone, {W(kServiceCollect)});
    *note = "the collector takes " + std::to_string(total) + " ore for item " + std::to_string(id);
    return true;
}

// Shows each product as a single item with its formula and multiplier. The service value is 0
// here, where the merchant sends its price factor.
void PlayInstance::OpenCrafter(unsigned conn)
{
    if (!m_players.count(conn))
        return;
    m_send(conn, kDialogAgent, {W(kPlayVendorAgent)});
    std::vector<uint32_t> ids;
    for (unsigned n = 0; n < kProductCount; ++n)
    {
        const Product& p = kProducts[n];
        const std::vector<uint16_t> name = PlayCodedLiteral(p.name);
        m_send(conn, kItemDetailed, {W(kProductsBase + n), W(m_content.dropModel), W(12), W(0), W(0), W(p.formula),
                                     W(p.multiplier), W(kStackable), W(2), W(0), W(1),
                                     T(std::u16string(name.begin(), name.end())), W(0)});
        ids.push_back(kProductsBase + n);
    }
    m_send(conn, kListAppend, {BW(ids)});
    m_send(conn, kServiceList, {W(kServiceCraft), W(0)});
}

// Pays with ore and gold together. The client names the stacks but not how much to take from each:
// the counts given are not read, and the split is worked out below.
bool PlayInstance::OnCrafterMessage(unsigned conn, const Message& msg, std::string* note)
{
    Player* const player = TransactionPlayer(conn, msg, kServiceCraft);
    if (!player)
        return false;
    Player& p = *player;
    const std::vector<Value>& v = msg.values;
    const uint32_t givenGold = v[1].words[0], askedGold = v[4].words[0];
    const std::vector<uint32_t> given = WordsOf(v[2]), asked = WordsOf(v[5]);
    const std::vector<uint8_t>& askedCounts = v[6].bytes;
    const auto fail = [&](uint32_t error, const std::string& why) {
        m_send(conn, kTransactionFailed, {W(kServiceCraft), W(error)});
        *note = "the crafter refuses: " + why;
        return true;
    };
    const uint32_t id = asked.size() == 1 ? asked[0] : 0;
    if (id < kProductsBase || id >= kProductsBase + kProductCount || askedGold || given.size() > kStacksMax)
        return fail(kErrorItem, "a craft of item " + std::to_string(id));
    const Product& product = kProducts[id - kProductsBase];
    const uint32_t quantity = askedCounts.empty() ? 1 : askedCounts[0];
    if (!quantity || quantity > kStackMax)
        return fail(kErrorItem, std::to_string(quantity) + " at once");
    // The gold must match the quantity exactly; 4 Iron Nails cost 4 gold.
    if (givenGold != product.gold * quantity)
        return fail(kErrorPrice, std::to_string(givenGold) + " gold for " + std::to_string(product.gold * quantity));
    if (p.gold < givenGold)
        return fail(kErrorGold, "the player has " + std::to_string(p.gold) + " gold");
    // The stacks must be the player's ore of the product's element and hold enough.
    uint32_t held = 0;
    std::vector<std::pair<uint32_t, uint32_t>> stacks; // (quantity, item)
    for (uint32_t item : given)
    {
        const auto ware = p.wares.find(item);
        // The order of these tests matters. good must be known to be at least 100 before 100 is
        // subtracted, as it is unsigned, and the result must be below kOreCount before it indexes
        // kOreElements.
        if (ware == p.wares.end() || ware->second.good < 100 || ware->second.good - 100 >= kOreCount ||
            kOreElements[ware->second.good - 100] != product.element ||
            std::find(p.carried.begin(), p.carried.end(), item) == p.carried.end())
            return fail(kErrorItem, "item " + std::to_string(item) + " is no " + std::to_string(product.element));
        held += ware->second.quantity;
        stacks.emplace_back(ware->second.quantity, item);
    }
    // At most 9 * 250 = 2250 units, far from any overflow. It is never 0, so a request that gives
    // no stacks at all is refused by the next test.
    uint32_t needed = product.units * quantity;
    if (held < needed)
        return fail(kErrorItem, std::to_string(held) + " units for " + std::to_string(needed));
    // Pairs sort by quantity first, so the smallest stacks are used up before larger ones are
    // touched. For 20 units from stacks of 30 and 8, the 8 go entirely and free a slot, and 12
    // come from the 30, leaving 18. Starting with the 30 would leave both stacks in place.
    std::sort(stacks.begin(), stacks.end());
    for (const auto& [count, item] : stacks)
    {
        // Once the need is met, needed is 0 and the remaining stacks are passed on with nothing to
        // take.
        const uint32_t take = std::min(needed, count);
        TakeOre(conn, p, item, take);
        needed -= take;
    }
    const std::vector<uint16_t> name = PlayCodedLiteral(product.name);
    const uint32_t item = m_nextItem++;
    // The whole quantity becomes one stack, since products are stackable and at most 250 are made
    // at once.
    p.wares[item] = {200 + (id - kProductsBase), quantity};
    const uint32_t slot = PutCarried(p, item);
    m_send(conn, kItemDetailed, {W(item), W(m_content.dropModel), W(12), W(0), W(0), W(product.formula),
                                 W(product.multiplier), W(kStackable), W(2), W(0), W(quantity),
                                 T(std::u16string(name.begin(), name.end())), W(0)});
    m_send(conn, kItemToBag, {W(kPlayInventory), W(item), W(kPlayBackpack), W(slot)});
    p.gold -= givenGold;
    m_send(conn, kGoldTake, {W(kPlayInventory), W(givenGold)});
    m_send(conn, kTransactionDone, {W(kServiceCraft)});
    *note = "the crafter makes " + std::to_string(quantity) + " of item " + std::to_string(id);
    return true;
}

} // namespace Realm
