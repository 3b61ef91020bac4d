// Trades between two players in the vale. A player asks another to trade (73 {agent}); when both
// are free, the asker's client is told the trade is open (trade message 5 {partner's player id})
// and the other is invited (0 {asker's player id}), which its client acknowledges (0 {value}).
//
// Each side then sends one request at a time and gets its result (1 {0 done, 1 refused, 2 closed}):
// - view (7): the side opened the offers;
// - offer an item (2 {item, quantity}) or take one back (5 {item, quantity}) while its offer is not
//   submitted: an item of its bags (not one in use as a bag, nor worn) the realm can describe to the
//   other client, at most its stack, at most seven; the partner hears the offer's item count (2 {0,
//   count});
// - submit (3 {gold}, at most the side's gold): the partner gets the offer's gold (2 {1, gold}),
//   each item's record (0x161, unless it holds an item of that id) and the item (4 {item,
//   quantity}), and its own flags (3 {flags}), which tell its client the partner's offer stands;
// - withdraw (6): the partner's view of the offer is emptied (7) and neither side has accepted any
//   more;
// - accept (4) once both offers stand and the side viewed them. Its client clears its submitted and
//   viewing flags on the result, so the realm gives them back (3) while the partner has not
//   accepted yet. The second accept hands both offers over, the items from the giver's bags to the
//   taker's backpack (under the id it was offered by, or a new one when the taker holds that id) and
//   the gold, and ends the trade for both (9); when an offer no longer holds or a backpack lacks
//   the room, the trade is closed for both (1 {2}) and nothing moves;
// - cancel (1): done for the side (1 {0}, its window closes), then closed for both (1 {2}), which
//   also empties the side's client of the trade.
// A player leaving ends its partner's trade (1 {2}). Requests without a trade, or that the state
// does not allow, are refused and change nothing.
#include "Tools/Realm/RealmPlay.h"

#include <algorithm>
#include <string>

namespace Realm
{
namespace
{

enum : uint16_t
{
    // Client to server.
    kTradeRequest = 73, // {agent}
    kTradeAck = 0,      // {value}
    kTradeCancel = 1,
    kTradeOffer = 2,  // {item, quantity}
    kTradeSubmit = 3, // {gold}
    kTradeAccept = 4,
    kTradeTakeBack = 5, // {item, quantity}
    kTradeWithdraw = 6,
    kTradeView = 7,
    // Server to client.
    kTradeInvited = 0,        // {the asker's player id}
    kTradeResult = 1,         // {result}
    kTradeStatus = 2,         // {status, value}
    kTradeFlags = 3,          // {the client's trade flags}
    kTradePartnerItem = 4,    // {item, quantity}
    kTradeOpened = 5,         // {the partner's player id}
    kTradePartnerChanged = 7, // the partner's offer is gone from view
    kTradeCompleted = 9,
    // Items and gold (the bags' and the purse's messages).
    kTradeItemQuantity = 0x139, // {item, quantity}
    kTradeItemPlace = 0x13e,    // {inventory, item, bag, slot}
    kTradeItemRemove = 0x14d,   // {inventory, item}
    kTradeItemDetailed = 0x161,
    kTradeGoldAdd = 0x140,  // {inventory, gold}
    kTradeGoldTake = 0x14f, // {inventory, gold}
};

constexpr uint32_t kResultDone = 0, kResultRefused = 1, kResultClosed = 2;
constexpr uint32_t kStatusOfferCount = 0, kStatusPartnerGold = 1;
// The client's trade flags: a trade is open, its offer is submitted, it viewed the offers.
constexpr uint32_t kFlagOpen = 0x1, kFlagSubmitted = 0x2, kFlagViewing = 0x4;
constexpr size_t kCartSlots = 7; // what a trade cart shows

// The backpack's free slots, in order: neither an item of the bags lies there nor one the player
// carries (what the merchant sold it is kept with the carried items only).
template <class Items>
std::vector<uint32_t> IFreeSlots(const Items& items, const std::vector<uint32_t>& carried)
{
    std::vector<uint32_t> free;
    for (uint32_t slot = 0; slot < kPlayBackpackCapacity; ++slot)
    {
        bool taken = slot < carried.size() && carried[slot];
        for (const auto& [id, it] : items)
            taken |= it.bag == kPlayBackpack && it.slot == slot && !it.formsBag;
        if (!taken)
            free.push_back(slot);
    }
    return free;
}

uint32_t IWord(const Message& msg, unsigned at)
{
    return at < msg.values.size() && !msg.values[at].words.empty() ? msg.values[at].words[0] : 0u;
}

} // namespace

bool PlayInstance::OnTradeMessage(unsigned conn, const Message& msg, std::string* note)
{
    if (msg.id > kTradeView && msg.id != kTradeRequest)
        return false;
    const auto self = m_players.find(conn);
    if (self == m_players.end())
        return false;
    Player& p = self->second;
    const std::string who = "player " + std::to_string(p.playerId);
    if (msg.id == kTradeRequest)
    {
        const Agent* asked = FindAgent(IWord(msg, 0));
        const auto other = asked && asked->conn ? m_players.find(asked->conn) : m_players.end();
        if (other == m_players.end() || other->first == conn || !other->second.entered || !p.entered ||
            p.trade.partner || other->second.trade.partner)
        {
            *note = who + " asks to trade: refused (no free player of that agent here, or " + who + " trades)";
            return true;
        }
        p.trade = {};
        other->second.trade = {};
        p.trade.partner = other->first;
        other->second.trade.partner = conn;
        m_send(conn, kTradeOpened, {W(other->second.playerId)});
        m_send(other->first, kTradeInvited, {W(p.playerId)});
        *note = who + " opens a trade with player " + std::to_string(other->second.playerId);
        return true;
    }
    if (msg.id == kTradeAck)
    {
        *note = who + " acknowledges the trade invitation (" + std::to_string(IWord(msg, 0)) + ")";
        return true;
    }
    const auto partnerAt = m_players.find(p.trade.partner);
    if (!p.trade.partner || partnerAt == m_players.end())
    {
        m_send(conn, kTradeResult, {W(kResultRefused)});
        *note = who + ": trade message " + std::to_string(msg.id) + " refused, no trade is open";
        return true;
    }
    const unsigned partnerConn = partnerAt->first;
    Player& partner = partnerAt->second;
    const auto answer = [&](bool done, const std::string& what)
    {
        m_send(conn, kTradeResult, {W(done ? kResultDone : kResultRefused)});
        *note = who + (done ? " " : ": refused, ") + what;
        return true;
    };
    // The flags a client holds for its side while the trade is open.
    const auto flagsOf = [](const Player& of)
    {
        return kFlagOpen | (of.trade.submitted ? kFlagSubmitted : 0) | (of.trade.viewing ? kFlagViewing : 0);
    };
    const auto offerCount = [&]()
    { m_send(partnerConn, kTradeStatus, {W(kStatusOfferCount), W((uint32_t)p.trade.items.size())}); };
    std::vector<std::pair<uint32_t, uint32_t>>& items = p.trade.items;
    switch (msg.id)
    {
        case kTradeView:
            p.trade.viewing = true;
            return answer(true, "views the trade");
        case kTradeOffer:
        {
            const uint32_t item = IWord(msg, 0), quantity = IWord(msg, 1);
            const Bags& bags = m_bags[conn];
            const auto owned = bags.items.find(item);
            const bool offered = std::any_of(items.begin(), items.end(), [&](const auto& i) { return i.first == item; });
            if (p.trade.submitted || owned == bags.items.end() || owned->second.formsBag ||
                owned->second.bag == kPlayEquipment || owned->second.name.empty() || !quantity ||
                quantity > owned->second.quantity || offered || items.size() >= kCartSlots)
                return answer(false, "offers item " + std::to_string(item) + " it cannot offer");
            items.push_back({item, quantity});
            offerCount();
            return answer(true, "offers " + std::to_string(quantity) + " of item " + std::to_string(item));
        }
        case kTradeTakeBack:
        {
            const uint32_t item = IWord(msg, 0);
            const auto at = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.first == item; });
            if (p.trade.submitted || at == items.end())
                return answer(false, "takes back item " + std::to_string(item) + ", which its offer lacks");
            items.erase(at);
            offerCount();
            return answer(true, "takes back item " + std::to_string(item));
        }
        case kTradeSubmit:
        {
            const uint32_t gold = IWord(msg, 0);
            if (p.trade.submitted || gold > p.gold)
                return answer(false, "submits " + std::to_string(gold) + " gold it cannot submit");
            p.trade.submitted = true;
            p.trade.gold = gold;
            answer(true, "submits its offer of " + std::to_string(items.size()) + " items and " +
                             std::to_string(gold) + " gold");
            m_send(partnerConn, kTradeStatus, {W(kStatusPartnerGold), W(gold)});
            const Bags& mine = m_bags[conn];
            const Bags& theirs = m_bags[partnerConn];
            for (const auto& [item, quantity] : items)
            {
                // The partner's client learns the item (its picture and name in the cart and the
                // trade's chat line), unless an item of its own has that id.
                if (!theirs.items.count(item) && mine.items.count(item))
                {
                    BagItem shown = mine.items.at(item);
                    shown.quantity = quantity;
                    m_send(partnerConn, kTradeItemDetailed, ItemDetailed(item, shown));
                }
                m_send(partnerConn, kTradePartnerItem, {W(item), W(quantity)});
            }
            m_send(partnerConn, kTradeFlags, {W(flagsOf(partner))});
            return true;
        }
        case kTradeWithdraw:
            if (!p.trade.submitted)
                return answer(false, "withdraws an offer it did not submit");
            p.trade.submitted = p.trade.accepted = false;
            partner.trade.accepted = false;
            answer(true, "withdraws its offer");
            m_send(partnerConn, kTradePartnerChanged, {});
            return true;
        case kTradeAccept:
        {
            if (!p.trade.viewing || !p.trade.submitted || !partner.trade.submitted || p.trade.accepted)
                return answer(false, "accepts before both offers stand");
            p.trade.accepted = true;
            answer(true, "accepts the trade");
            if (!partner.trade.accepted)
            {
                m_send(conn, kTradeFlags, {W(flagsOf(p))});
                return true;
            }
            if (!TradeCheck(conn, partnerConn) || !TradeCheck(partnerConn, conn))
            {
                *note += "; an offer no longer holds, or a backpack lacks the room: the trade is closed";
                TradeEnd(conn);
                m_send(conn, kTradeResult, {W(kResultClosed)});
                return true;
            }
            TradeHand(conn, partnerConn);
            TradeHand(partnerConn, conn);
            partner.trade = {};
            p.trade = {};
            m_send(conn, kTradeCompleted, {});
            m_send(partnerConn, kTradeCompleted, {});
            *note += "; the offers change hands";
            return true;
        }
        case kTradeCancel:
            answer(true, "cancels the trade");
            TradeEnd(conn);
            m_send(conn, kTradeResult, {W(kResultClosed)});
            return true;
        default: return false;
    }
}

void PlayInstance::TradeEnd(unsigned conn)
{
    const auto self = m_players.find(conn);
    if (self == m_players.end() || !self->second.trade.partner)
        return;
    const unsigned partner = self->second.trade.partner;
    self->second.trade = {};
    const auto other = m_players.find(partner);
    if (other == m_players.end())
        return;
    other->second.trade = {};
    m_send(partner, kTradeResult, {W(kResultClosed)});
}

bool PlayInstance::TradeCheck(unsigned giver, unsigned taker) const
{
    const Player& p = m_players.at(giver);
    const Bags& from = m_bags.at(giver);
    for (const auto& [item, quantity] : p.trade.items)
    {
        const auto owned = from.items.find(item);
        if (owned == from.items.end() || owned->second.formsBag || owned->second.bag == kPlayEquipment ||
            owned->second.quantity < quantity)
            return false;
    }
    if (p.trade.gold > p.gold)
        return false;
    // The taker's backpack has a free slot for every item it gets.
    return IFreeSlots(m_bags.at(taker).items, m_players.at(taker).carried).size() >= p.trade.items.size();
}

void PlayInstance::TradeHand(unsigned giver, unsigned taker)
{
    Player& p = m_players.at(giver);
    Player& q = m_players.at(taker);
    Bags& from = m_bags[giver];
    for (const auto& [item, quantity] : p.trade.items)
    {
        BagItem given = from.items.at(item);
        // The taker holds it under the id its partner offered it by, unless an item of its own
        // has that id.
        const uint32_t id = m_bags[taker].items.count(item) ? m_nextItem++ : item;
        if (quantity < given.quantity)
        {
            from.items[item].quantity -= quantity;
            m_send(giver, kTradeItemQuantity, {W(item), W(from.items[item].quantity)});
            given.quantity = quantity;
        }
        else
        {
            from.items.erase(item);
            std::replace(p.carried.begin(), p.carried.end(), item, 0u);
            m_send(giver, kTradeItemRemove, {W(kPlayInventory), W(item)});
        }
        const std::vector<uint32_t> free = IFreeSlots(m_bags[taker].items, q.carried);
        if (free.empty())
            return; // TradeCheck found the room
        const uint32_t slot = free.front();
        given.bag = kPlayBackpack;
        given.slot = slot;
        m_bags[taker].items[id] = given;
        if (q.carried.size() <= slot)
            q.carried.resize(slot + 1);
        q.carried[slot] = id;
        m_send(taker, kTradeItemDetailed, ItemDetailed(id, given));
        m_send(taker, kTradeItemPlace, {W(kPlayInventory), W(id), W(kPlayBackpack), W(slot)});
    }
    if (p.trade.gold)
    {
        p.gold -= p.trade.gold;
        q.gold += p.trade.gold;
        m_send(giver, kTradeGoldTake, {W(kPlayInventory), W(p.trade.gold)});
        m_send(taker, kTradeGoldAdd, {W(kPlayInventory), W(p.trade.gold)});
    }
}

} // namespace Realm
