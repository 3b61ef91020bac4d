/*
 * Answers the store requests of a client from a fixed catalogue, without keeping state between
 * requests except the list of checkouts and the next order number. Shop::Answer takes the
 * transaction number from the first value of a message, picks the case by message id and repeats
 * that number in each reply so the client can match them. The two helpers convert between byte
 * blocks and little-endian 32-bit values, for prices going out and order lines coming in.
 */
#include "Tests/Support/Realm/RealmShop.h"

#include <cstdio>
#include <cstring>

namespace Realm
{
namespace
{

// Ids of the requests Answer accepts. They are separate from the reply ids below, as each
// direction has its own numbering.
enum : uint16_t
{
    kShopInit = 4,
    kShopCatalog = 39,
    kShopCheckout = 44,
    kShopEnd = 45,
    kShopPromotionBits = 53,
};
enum : uint16_t
{
    kSendResult = 3,
    kSendShopStatus = 28,
    kSendShopCatalog = 29,
    kSendShopItem = 35,
    kSendShopPromotionBits = 38,
};

std::vector<uint8_t> IFloats(const float values[4])
{
    std::vector<uint8_t> bytes;
    for (unsigned i = 0; i < 4; ++i)
    {
        // Goes through the bit pattern so the byte order does not depend on the host: 1.0f is
        // 0x3F800000 and is written as 00 00 80 3F.
        uint32_t bits;
        memcpy(&bits, &values[i], 4);
        for (unsigned b = 0; b < 4; ++b)
            bytes.push_back((uint8_t)(bits >> (8 * b)));
    }
    return bytes;
}

std::vector<uint32_t> IWords(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words;
    // Only whole words are read: 10 bytes give two words and the last 2 bytes are ignored. An
    // empty block gives no words.
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
        words.push_back((uint32_t)bytes[at] | (uint32_t)bytes[at + 1] << 8 | (uint32_t)bytes[at + 2] << 16 |
                        (uint32_t)bytes[at + 3] << 24);
    return words;
}

} // namespace

const std::vector<ShopProduct>& ShopCatalogue()
{
    // Product numbers as the store maps its items: 1 (items 0-5), 2 (7-12), 13 (14), 3 and 4
    // (19, 20), 18 (31-36), 24 to 28 (49-53), 36 (60), 37 (61), 33 (56), 35 (57).
    static const std::vector<ShopProduct> s_products = {
        {1, {9.99f, 9.99f, 8.99f, 5.99f}, u"Chapter pack"},   {2, {4.99f, 4.99f, 4.49f, 2.99f}, u"Slot"},
        {13, {9.95f, 9.95f, 8.99f, 5.99f}, u"Bundle"},       {3, {7.49f, 7.49f, 6.74f, 4.49f}, u"Storage"},
        {4, {2.99f, 2.99f, 2.49f, 1.99f}, u"Costume"},       {18, {4.99f, 4.99f, 4.49f, 2.99f}, u"Upgrade"},
        {24, {14.99f, 14.99f, 12.99f, 9.99f}, u"Skill pack"}, {25, {1.99f, 1.99f, 1.79f, 1.29f}, u"Dye"},
        {36, {19.99f, 19.99f, 17.99f, 12.99f}, u"Campaign"},  {37, {9.99f, 9.99f, 8.99f, 5.99f}, u"Rename"},
        {33, {6.99f, 6.99f, 5.99f, 4.49f}, u"Pet"},          {35, {3.99f, 3.99f, 3.49f, 2.49f}, u"Emote"},
    };
    return s_products;
}

bool Shop::Answer(Server& server, Server::Conn& conn, const Message& msg)
{
    // Without a transaction number no reply could be matched, so the message is declined whatever
    // its id.
    if (msg.values.empty() || msg.values[0].words.empty())
        return false;
    const uint32_t trans = msg.values[0].words[0];
    switch (msg.id)
    {
        case kShopInit:
        case kShopEnd:
            server.Send(conn, kSendResult, {W(trans), W(0)});
            return true;
        case kShopCatalog:
        {
            const float zero[4] = {};
            for (const ShopProduct& p : ShopCatalogue())
                server.Send(conn, kSendShopItem,
                            {W(trans), W(p.product), B(IFloats(p.prices)), B(IFloats(zero)), B(IFloats(zero)),
                             T(p.name)});
            // The catalogue record ends the transaction: discount kind, then currency.
            server.Send(conn, kSendShopCatalog, {W(trans), W(kShopDiscount), W(kShopCurrency)});
            return true;
        }
        case kShopCheckout:
        {
            // Values 3 and 4 hold the product and quantity blocks. The check comes before an order
            // number is used up, so a short message changes nothing.
            if (msg.values.size() < 5)
                return false;
            ShopCheckout checkout{trans, IWords(msg.values[3].bytes), IWords(msg.values[4].bytes)};
            const uint32_t order = m_nextOrder++;
            fprintf(stderr, "realm: shop: order %u of %zu lines, nothing charged\n", order, checkout.products.size());
            // The move empties checkout, so the line count has to be logged before it.
            m_checkouts.push_back(std::move(checkout));
            // The order number travels in the status record, ahead of the result; the first order
            // is 41001.
            server.Send(conn, kSendShopStatus, {W(trans), W(order)});
            server.Send(conn, kSendResult, {W(trans), W(0)});
            return true;
        }
        case kShopPromotionBits:
            server.Send(conn, kSendShopPromotionBits, {W(trans), W(0)});
            server.Send(conn, kSendResult, {W(trans), W(0)});
            return true;
        default:
            // Nothing has been sent at this point, so the caller can still offer the message to
            // another handler.
            return false;
    }
}

} // namespace Realm
