// The authentication server's store: shop init, the catalogue (a few products with prices in the
// four currencies and a discount kind), checkout (an order number; nothing is charged) and shop
// end, answered from the wire format of those requests.
#pragma once

#include "Tests/Support/Realm/RealmServer.h"

#include <cstdint>
#include <vector>

namespace Realm
{

struct ShopProduct
{
    uint32_t product;
    float prices[4];
    const char16_t* name;
};

// The catalogue the realm sells.
const std::vector<ShopProduct>& ShopCatalogue();
constexpr uint32_t kShopCurrency = 1;
constexpr uint32_t kShopDiscount = 0;

// A checkout as it came in: {product, quantity} per line.
struct ShopCheckout
{
    uint32_t trans;
    std::vector<uint32_t> products, quantities;
};

class Shop
{
public:
    // True when the message is a store request, which it answered.
    bool Answer(Server& server, Server::Conn& conn, const Message& msg);
    const std::vector<ShopCheckout>& Checkouts() const { return m_checkouts; }

private:
    std::vector<ShopCheckout> m_checkouts;
    uint32_t m_nextOrder = 41001;
};

} // namespace Realm
