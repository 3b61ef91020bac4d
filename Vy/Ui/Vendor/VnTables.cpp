// The vendor's tables and price rules.
#include "Vy/Ui/Vendor/Vendor.h"

#include "Base/Rtl/Math.h"

#include <algorithm>

namespace
{

// By service; the pages this build has. Service 7 has a caption and never a page.
const VnPageRow s_pageTable[VN_SERVICES] = {
    {VnAcctNameProc, 58765}, // 0 account name
    {VnBuyProc, 964},   // 1 merchant buy
    {VnCollectProc, 968}, // 2 collector
    {VnCraftProc, 972}, // 3 crafter
    {VnCustomizeProc, 977}, // 4 customiser
    {VnGuildAddServiceProc, 980},    // 5 guild services
    {VnGuildAdjustFactionProc, 1008}, // 6 guild faction
    {nullptr, 100298},  // 7 none
    {VnGuildRegisterProc, 1023},     // 8 guild registration
    {VnGuildTabardProc, 1036},       // 9 guild tabard
    {VnLearnSkillProc, 1038}, // 10 skill trainer
    {VnSellProc, 1045}, // 11 merchant sell
    {VnTradeBuyProc, 1049}, // 12 trader buy
    {VnTradeSellProc, 1056}, // 13 trader sell
    {VnUnlockHeroProc, 36206}, // 14 hero unlock
    {VnUnlockItemProc, 1071}, // 15 item unlock
    {VnUnlockSkillProc, 1077}, // 16 skill unlock
};

constexpr uint32_t TEXT_ERROR_OTHER = 1084;

} // namespace

// Null means a service number out of range. Service 7 does return a row, but its proc is null, so
// a caller has to check both before it creates a page.
const VnPageRow* VnPageTableRow(uint32_t service)
{
    return service < VN_SERVICES ? &s_pageTable[service] : nullptr;
}

uint32_t VnTransactionErrorText(uint32_t service, uint32_t error)
{
    // Error 2 is the one whose text depends on the service. Codes without a case, such as 4, 13
    // and 16, get the general text.
    switch (error)
    {
        case 1: return 58771;
        case 2: return service == 0 ? 58770 : service == 8 ? 1033 : TEXT_ERROR_OTHER;
        case 3: return 1083;
        case 5: return 1085;
        case 6: return 1086;
        case 7: return 1088;
        case 8: return 1089;
        case 9: return 1087;
        case 10: return 1055;
        case 11: return 1064;
        case 12: return 1035;
        case 14: return 1034;
        case 15: return 1091;
        case 17: return 1090;
        case 18: return 1092;
        case 19: return 1093;
        default: return TEXT_ERROR_OTHER;
    }
}

uint32_t VnBuyUnitPrice(uint32_t value, float factor)
{
    // A value of 100 with factor 1.0 gives 200.
    const float price = (float)value * factor * 2;
    // A factor from the server that is negative or not a number prices nothing.
    if (!(price >= 0))
        return 0;
    // 4294967040 is the largest float below 2^32. From there on, infinity included, the price
    // saturates, so MathRoundU gets a number that fits 32 bits.
    if (price >= 4294967040.0f)
        return 0xFFFFFFFF;
    return MathRoundU(price);
}

uint32_t VnBuyMaximum(uint32_t gold, uint32_t unitPrice, uint32_t itemFlags)
{
    // At least one is offered even when the gold does not cover it: 100 gold at 30 each gives 3,
    // and 20 gold gives 1. A price of 0 sets no limit here, and avoids the division, which leaves
    // the cap of 250 or 10 below.
    const uint32_t affordable = unitPrice ? std::max(1u, gold / unitPrice) : 0xFFFFFFFF;
    return std::min(affordable, (itemFlags & 0x80000) ? 250u : 10u);
}

// With step 5 and maximum 23, 12 becomes 10, 3 becomes 5 and 30 becomes 23: the maximum itself is
// allowed though it is no multiple of the step. A step of 0 means no alignment.
uint32_t VnQuantityValue::Clamp(uint32_t v) const
{
    if (v > maximum)
        return maximum;
    if (v < step)
        return step;
    return step ? v - v % step : v;
}

// A value above the new maximum takes it unaligned. With step 5 and value 12, a maximum of 8 gives
// 8 and a maximum of 20 gives 10.
void VnQuantityValue::SetMaximum(uint32_t m)
{
    maximum = m;
    if (m < value)
        value = m;
    else if (value < step)
        value = step;
    else if (step)
        value -= value % step;
}

// Reads leading digits and stops at the first other character, so "12a3" gives 12; null or empty
// text gives 0. Capping after each digit keeps n * 10 far from the 64-bit limit however long the
// text is.
uint32_t VnQuantityValue::Parse(const char16_t* text)
{
    uint64_t n = 0;
    for (; text && *text >= u'0' && *text <= u'9'; ++text)
        n = std::min<uint64_t>(n * 10 + (uint64_t)(*text - u'0'), 0xFFFFFFFFull);
    return (uint32_t)n;
}

uint32_t VnQuantityValue::Down() const
{
    // Starting from at least one step keeps the subtraction from wrapping below 0. With step 5, a
    // value of 5 goes to 0 and Clamp brings it back to 5.
    const uint32_t from = std::max(value, step);
    return Clamp(from - step);
}

uint32_t VnQuantityValue::Up() const
{
    // Added in 64 bits so that a sum past 32 bits is seen. Clamp cannot take such a sum, so the
    // highest multiple of the step within the maximum is worked out directly.
    const uint64_t sum = (uint64_t)value + step;
    if (sum > 0xFFFFFFFFull)
        return maximum < step ? step : (step ? maximum - maximum % step : maximum);
    return Clamp((uint32_t)sum);
}

uint32_t VnQuoteFlow::Reset()
{
    // Open() has to be asked before the state is wiped; otherwise the cancel for a quote still
    // open would be lost.
    const uint32_t todo = Open() ? VN_QUOTE_DO_CANCEL | VN_QUOTE_DO_RESET : VN_QUOTE_DO_RESET;
    state = VnQuoteState::Idle;
    item = 0;
    price = 0;
    return todo;
}

uint32_t VnQuoteFlow::Request(uint32_t wanted)
{
    // A request starts only from Idle, so a second one while the first is waiting changes nothing
    // and returns 0.
    if (state != VnQuoteState::Idle || !wanted)
        return 0;
    item = wanted;
    state = VnQuoteState::Requesting;
    return VN_QUOTE_DO_REQUEST;
}

uint32_t VnQuoteFlow::Quote(uint32_t quoted, uint32_t quotedPrice)
{
    // A reply for another item, or one that comes after the request was dropped, is ignored.
    if (state != VnQuoteState::Requesting || quoted != item)
        return 0;
    price = quotedPrice;
    state = VnQuoteState::HaveQuote;
    return VN_QUOTE_DO_SHOW;
}

uint32_t VnQuoteFlow::Transact()
{
    if (state != VnQuoteState::HaveQuote || !item)
        return 0;
    state = VnQuoteState::Transacting;
    return VN_QUOTE_DO_TRANSACT;
}

// Reset clears item and price, so a caller that needs them for the row has to copy them first.
uint32_t VnQuoteFlow::Done()
{
    if (state != VnQuoteState::Transacting)
        return 0;
    return VN_QUOTE_DO_ROW_PRICE | VN_QUOTE_DO_SOUND | Reset();
}

uint32_t VnQuoteFlow::Failed(uint32_t error, bool buyPage)
{
    constexpr uint32_t ERROR_GOOD_GONE = 10;
    if (state != VnQuoteState::Transacting && state != VnQuoteState::Requesting)
        return 0;
    // On the buy page this error during a deal puts the flow back to HaveQuote and shows the quote
    // again, with item and price kept.
    if (buyPage && error == ERROR_GOOD_GONE && state == VnQuoteState::Transacting)
    {
        state = VnQuoteState::HaveQuote;
        return VN_QUOTE_DO_ERROR | VN_QUOTE_DO_SHOW;
    }
    uint32_t todo = VN_QUOTE_DO_ERROR;
    // Only a failed request can get here with this error, since the failed deal returned above.
    // The good then leaves the list.
    if (buyPage && error == ERROR_GOOD_GONE && item)
        todo |= VN_QUOTE_DO_REMOVE_ROW;
    return todo | Reset();
}

uint32_t VnQuoteFlow::ItemLeft(uint32_t left)
{
    if (!left || left != item)
        return 0;
    // When the item leaves during a deal, that counts as the deal done and plays the sound. In
    // another open state the quote is dropped without it.
    if (state == VnQuoteState::Transacting)
        return VN_QUOTE_DO_SOUND | Reset();
    return Open() ? Reset() : 0;
}

// A change matters only when less than one unit is left. With a unit of 10, a stack going from 25
// to 15 keeps the flow, while one down to 7 ends it.
uint32_t VnQuoteFlow::ItemChanged(uint32_t changed, uint32_t quantity, uint32_t unitQuantity)
{
    if (!changed || changed != item || quantity >= unitQuantity)
        return 0;
    if (state == VnQuoteState::Transacting)
        return VN_QUOTE_DO_SOUND | Reset();
    return Open() ? Reset() : 0;
}

std::vector<std::vector<uint32_t>> VnQuoteBatches(std::vector<uint32_t>* pending)
{
    std::vector<std::vector<uint32_t>> batches;
    while (!pending->empty())
    {
        // Batches are taken from the end, which makes each resize cheap, and the last one holds
        // what is left. The ids are copied before the resize drops them; the caller's list ends up
        // empty.
        const size_t count = std::min<size_t>(pending->size(), VN_TRADE_BATCH);
        batches.emplace_back(pending->end() - (ptrdiff_t)count, pending->end());
        pending->resize(pending->size() - count);
    }
    return batches;
}

bool VnTradeSellHides(const VnTradeItemFacts& item, uint32_t traderKind)
{
    // Each case names what the trader accepts and returns the opposite, as true means hidden. An
    // unknown trader kind hides everything.
    switch (traderKind)
    {
        case 10:
            return !(item.type == 10 && !(item.flags & 0x100) && item.components != 0 && item.components != 1 &&
                     item.components != 14);
        case 11: return !(item.type == 11 && !(item.flags & 0x100) && (item.flags & 0x20));
        case 14: return item.type != 14;
        case 31: return item.type != 31;
        case 257: return !(item.type == 8 && item.code603 == 0 && !(item.flags & 0x800000));
        // Shares item type 11 with kind 11, but wants bit 0x20 clear where that one wants it set,
        // so no item shows for both.
        case 258: return !(item.type == 11 && !(item.flags & (0x100 | 0x20 | 0x20000)));
        default: return true;
    }
}
