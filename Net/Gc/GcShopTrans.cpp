// Store transactions: open, catalog, checkout, close and promotion bits.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Gc/GcLogin.h"

#include <cstdlib>
#include <cstring>

namespace
{
using Gc::GcTrans;

enum : unsigned
{
    SHOP_MAX_ITEMS = 128,
    // The three kinds are the low bits of the types given to the constructors below, such as 0x1D
    // in 0x8000001D. They must stay equal, because the replies find their transaction by kind and
    // then cast it.
    KIND_SHOP_CATALOG = 0x1D,
    KIND_SHOP_CHECKOUT = 0x1E,
    KIND_SHOP_PROMOTION = 0x22,
    ERROR_TOO_MANY_ITEMS = 10,
    SHOP_CURRENCIES = 4,
};

// The last catalogue the server sent without an error: the checkout reply's currency and amounts
// come from it, since the server answers a checkout with its order number only.
struct ShopPriceList
{
    // The start value is one past the last valid row and means that there is no catalogue yet.
    uint32_t currency = SHOP_CURRENCIES;
    unsigned count = 0;
    uint32_t itemIds[SHOP_MAX_ITEMS] = {};
    float prices[SHOP_CURRENCIES][SHOP_MAX_ITEMS] = {};
};
// Shared by the transactions: a good catalogue fills it, a checkout reads it and
// NetGameClientShopInit resets it.
ShopPriceList s_priceList;

// The cost of an order in the catalogue's currency: each line's price times its quantity; lines
// the catalogue does not price cost nothing.
float IOrderCost(unsigned count, const uint32_t* itemIds, const uint32_t* quantities)
{
    // Covers both the empty list and a currency from the server that has no price row, which would
    // otherwise index past the table.
    if (s_priceList.currency >= SHOP_CURRENCIES)
        return 0.0f;
    float cost = 0.0f;
    for (unsigned line = 0; line < count; ++line)
        for (unsigned at = 0; at < s_priceList.count; ++at)
            if (s_priceList.itemIds[at] == itemIds[line])
            {
                // With prices 2.5 and 1.0, an order of 3 and 2 pieces costs 7.5 + 2.0 = 9.5.
                cost += s_priceList.prices[s_priceList.currency][at] * (float)quantities[line];
                // Only the first match counts, so an item that the catalogue lists twice is not
                // charged twice.
                break;
            }
    return cost;
}

class GcTransShopInit : public GcTrans
{
public:
    GcTransShopInit() : GcTrans(0x8000001C, 3) {}
    void OnSendTrans() override { GcAuthCmdSendShopInit(m_transId); }
    void OnPostEvent() override
    {
        if (m_error)
            LogMsgW(LOG_ERROR, u"%s error = %u", u"Gc::GcTransShopInit::OnPostEvent", m_error);
        const uint32_t error = m_error;
        // The event is posted on success as well, with 0, so the client gets an answer either way.
        GcPostEvent(55, &error, sizeof(error));
    }
};

class GcTransShopEnd : public GcTrans
{
public:
    GcTransShopEnd() : GcTrans(0x80000021, 3) {}
    void OnSendTrans() override { GcAuthCmdSendShopEnd(m_transId); }
    void OnPostEvent() override
    {
        LogMsgW(LOG_DEBUG, u"%s error = %u", u"Gc::GcTransShopEnd::OnPostEvent", m_error);
        const uint32_t error = m_error;
        GcPostEvent(62, &error, sizeof(error));
    }
};
} // namespace

// Collects the catalogue over several messages: IGcApiAuth_RecvShopItem adds a row each time, and
// IGcApiAuth_RecvShopGenCatalog sets the currency and marks the transaction answered. OnPostEvent
// then saves the prices and sends the whole record.
class GcTransShopCatalog : public GcTrans
{
public:
    GcTransShopCatalog() : GcTrans(0x8000001D, 3) { memset(&m_event, 0, sizeof(m_event)); }
    void OnSendTrans() override { GcAuthCmdSendShopCatalog(m_transId); }
    void OnPostEvent() override
    {
        if (m_error)
            LogMsgW(LOG_ERROR, u"%s error = %u", u"Gc::GcTransShopCatalog::OnPostEvent", m_error);
        m_event.error = m_error;
        // A failed request leaves the prices of the last good catalogue in place.
        if (!m_error)
        {
            s_priceList.currency = m_event.currency;
            s_priceList.count = m_event.count;
            memcpy(s_priceList.itemIds, m_event.itemIds, sizeof(s_priceList.itemIds));
            // The size is that of the smaller table, so just the first 4 of the 12 value rows are
            // copied: one price row per currency, from the first block of each item.
            memcpy(s_priceList.prices, m_event.values, sizeof(s_priceList.prices));
        }
        GcPostEvent(56, &m_event, sizeof(m_event));
    }
    struct Event
    {
        uint32_t error, currency, discount, count;
        uint32_t itemIds[SHOP_MAX_ITEMS];
        float values[12][SHOP_MAX_ITEMS];
        char16_t names[SHOP_MAX_ITEMS][16];
    } m_event;
    // Header 16, ids 512, values 12 * 512 = 6144 and names 128 * 32 = 4096 make 10768 bytes. The
    // two offsets below follow from the same sums.
    static_assert(sizeof(Event) == 10768);
    static_assert(offsetof(Event, values) == 528);
    static_assert(offsetof(Event, names) == 6672);
};

class GcTransShopCheckout : public GcTrans
{
public:
    GcTransShopCheckout() : GcTrans(0x8000001E, 3) {}
    void OnSendTrans() override
    {
        LogMsgW(LOG_DEBUG, u"%s transId = %u", u"Gc::GcTransShopCheckout::OnSendTrans", m_transId);
        // Cleared on sending, so that no status of an earlier attempt is taken for this order's
        // number.
        memset(&m_event, 0, sizeof(m_event));
        GcAuthCmdSendShopCheckout(m_transId, m_platformUser, m_value, m_count, m_itemIds, m_seconds);
    }
    void OnPostEvent() override
    {
        LogMsgW(LOG_DEBUG, u"%s transId = %u error = %u", u"Gc::GcTransShopCheckout::OnPostEvent",
                m_transId, m_error);
        m_event.error = m_error;
        if (!m_error)
        {
            // The status the server answers is the order's number.
            m_event.order = m_event.status;
            // A currency without a price row is reported as 0; the cost is then 0 as well, since
            // IOrderCost makes the same test.
            m_event.currency = s_priceList.currency < SHOP_CURRENCIES ? s_priceList.currency : 0;
            // The numbers in m_seconds serve as the quantities of the lines.
            const float cost = IOrderCost(m_count, m_itemIds, m_seconds);
            m_event.amounts[0] = cost; // subtotal
            m_event.amounts[4] = cost; // total
        }
        // After an error the currency, order number and amounts are still 0 from the clearing in
        // OnSendTrans. On success amounts 1 to 3 stay 0.
        GcPostEvent(59, &m_event, sizeof(m_event));
    }
    unsigned m_count = 0;
    uint32_t m_itemIds[SHOP_MAX_ITEMS] = {};
    uint32_t m_seconds[SHOP_MAX_ITEMS] = {};
    uint32_t m_value = 0;
    uint64_t m_platformUser = 0;
    struct Event
    {
        uint32_t error, status, currency, order;
        float amounts[5];
    } m_event{};
    static_assert(sizeof(Event) == 36);
    static_assert(offsetof(Event, amounts) == 16);
};

class GcTransShopPromotionBits : public GcTrans
{
public:
    GcTransShopPromotionBits() : GcTrans(0x80000022, 3) {}
    void OnSendTrans() override
    {
        // A request that never receives its bits reports 0 and not those of an earlier send.
        m_event = {};
        GcAuthCmdSendShopPromotionBits(m_transId);
    }
    void OnPostEvent() override
    {
        if (m_error)
            LogMsgW(LOG_ERROR, u"%s error = %u", u"Gc::GcTransShopPromotionBits::OnPostEvent", m_error);
        m_event.error = m_error;
        GcPostEvent(193, &m_event, sizeof(m_event));
    }
    struct
    {
        uint32_t error, bits;
    } m_event{};
};

void IGcApiAuth_RecvShopStatus(uint32_t trans, uint32_t status)
{
    LogMsgW(LOG_DEBUG, u"%s trans %u statusNum %u", u"Gc::IGcApiAuth_RecvShopStatus", trans, status);
    // Just the status is kept and the transaction goes on waiting; a result reply such as
    // IGcApiAuth_RecvTransResult marks it answered.
    if (GcTrans* t = GcTransFindAwaiting(trans, KIND_SHOP_CHECKOUT))
        static_cast<GcTransShopCheckout*>(t)->m_event.status = status;
}

void IGcApiAuth_RecvShopGenCatalog(uint32_t trans, uint32_t currency, uint32_t discount)
{
    LogMsgW(LOG_DEBUG, u"%s transId %u currency = %u; discount flag = %u",
            u"Gc::IGcApiAuth_RecvShopGenCatalog", trans, currency, discount);
    GcTrans* t = GcTransFindAwaiting(trans, KIND_SHOP_CATALOG);
    if (!t)
        return;
    GcTransShopCatalog* catalog = static_cast<GcTransShopCatalog*>(t);
    catalog->m_event.currency = currency;
    catalog->m_event.discount = discount;
    // This message closes the catalogue, so the items have to come before it. The error is left as
    // it was.
    catalog->m_state = Gc::TRANS_STATE_ANSWERED;
}

void IGcApiAuth_RecvShopItem(uint32_t trans, uint32_t itemId, const uint8_t values[3][16],
                             const char16_t* name)
{
    GcTrans* t = GcTransFindAwaiting(trans, KIND_SHOP_CATALOG);
    if (!t)
        return;
    GcTransShopCatalog* catalog = static_cast<GcTransShopCatalog*>(t);
    auto& e = catalog->m_event;
    // The 129th item ends the transaction with error 10 instead of writing past the arrays. The
    // saved price list is then left alone too.
    if (e.count >= SHOP_MAX_ITEMS)
    {
        catalog->m_error = ERROR_TOO_MANY_ITEMS;
        catalog->m_state = Gc::TRANS_STATE_ANSWERED;
        return;
    }
    const unsigned at = e.count++;
    e.itemIds[at] = itemId;
    // An item brings 3 blocks of 4 values, and row 4 * v + c takes one of them: block 2, value 1
    // goes to row 9. The bytes are copied as they are, since the source need not be aligned for a
    // float.
    for (unsigned v = 0; v < 3; ++v)
        for (unsigned c = 0; c < 4; ++c)
            memcpy(&e.values[4 * v + c][at], values[v] + 4 * c, 4);
    StrCopy(e.names[at], name, 16);
}

void IGcApiAuth_RecvShopPromotionBits(uint32_t trans, uint32_t bits)
{
    if (GcTrans* t = GcTransFindAwaiting(trans, KIND_SHOP_PROMOTION))
        static_cast<GcTransShopPromotionBits*>(t)->m_event.bits = bits;
}

void NetGameClientShopInit()
{
    // Assigning {} brings back the default currency as well, so a checkout before the next
    // catalogue costs 0 and uses no old prices.
    s_priceList = {};
    // The pointer is not kept here: replies find the object by its transaction id.
    new GcTransShopInit;
    GcTransPump();
}

void NetGameClientShopCatalog()
{
    LogMsgW(LOG_DEBUG, u"%s", u"NetGameClientShopCatalog");
    new GcTransShopCatalog;
    GcTransPump();
}

void NetGameClientShopCheckout(unsigned count, const uint32_t* itemIds, const uint32_t* seconds,
                               uint32_t value)
{
    LogMsgW(LOG_DEBUG, u"%s", u"NetGameClientShopCheckout");
    // The arrays of the transaction hold 128 lines, so the count has to be checked before the
    // copies below.
    ASSERT(count <= SHOP_MAX_ITEMS);
    GcTransShopCheckout* t = new GcTransShopCheckout;
    // The user id is decimal text; strtoull gives 0 when it does not start with a number.
    t->m_platformUser = strtoull(GcPlatformGetUserId(), nullptr, 10);
    t->m_count = count;
    memcpy(t->m_itemIds, itemIds, 4 * count);
    memcpy(t->m_seconds, seconds, 4 * count);
    t->m_value = value;
    // Pumped last, so that OnSendTrans finds the order complete.
    GcTransPump();
}

void NetGameClientShopEnd()
{
    LogMsgW(LOG_DEBUG, u"%s", u"NetGameClientShopEnd");
    new GcTransShopEnd;
    GcTransPump();
}

void NetGameClientShopPromotionBits()
{
    new GcTransShopPromotionBits;
    GcTransPump();
}
