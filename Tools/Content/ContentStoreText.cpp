// The English texts of the store's strings: what its buttons, pages and price lines say. Price
// templates carry the amount as their first text argument (%str1%), the regular-price line the
// regular price and the price as its first and second. The promotion message's texts take the
// promotion's name, then its end or time left, as their text arguments; its closing line holds
// the link to the store.
#include "Tools/Content/Content.h"

namespace
{

struct IStoreText
{
    uint32_t id;
    const char16_t* text;
};

const IStoreText s_storeTexts[] = {
    {353, u"Skills in this pack"},
    {32943, u"Campaigns"},
    {32944, u"Upgrades"},
    {32947, u"Cart"},
    {32948, u"Add to cart"},
    {33141, u"Store"},
    {33142, u"$%str1%"},
    {34880, u"Subtotal"},
    {34881, u"Total"},
    {34883, u"Tax"},
    {34885, u"Discount"},
    {34888, u"%num1% x %str1%"},
    {34889, u"%str1% EUR"},
    {34891, u"GBP %str1%"},
    {34893, u"Savings"},
    {34894, u"Thank you. Your order number is %num1%."},
    {37711, u"Review your order. Nothing is charged on this realm."},
    {37736, u"Buy now"},
    {38393, u"Done"},
    {38394, u"Keep shopping"},
    {38536, u"Checkout"},
    {38537, u"Leave the store and empty the cart?"},
    {38551, u"Leave store"},
    {40542, u"Prices include tax where it applies."},
    {40824, u"Remove"},
    {41250, u"Placing your order..."},
    {41252, u"Leave the store without buying?"},
    {54218, u"Show skills"},
    {54242, u"The cart is full."},
    {73491, u"Welcome to the store. Unlock campaigns, slots and more for your account."},
    {73492, u"<a=1>See all upgrades</a>"},
    {73493, u"Featured"},
    {73494, u"Campaigns"},
    {73495, u"Account upgrades"},
    {78936, u"%str1% now %str2%"},
    {80950, u"New"},
    {81953, u"<c=@Quest>%str1%</c> runs until %str2% (%str3% left)."},
    {81954, u"<c=@Quest>%str1%</c> ends in %str2%."},
    {81955, u"<c=@Quest>%str1%</c> has ended."},
    {82406, u"<br>%str1%"},
    {82765, u"<br><a=1>Visit the store</a>"},
    {82798, u"The Winter Sale"},
    {87737, u"Leave the game for the store?"},
    {94066, u"New to the store? Every unlock here is free on this realm."},
};

} // namespace

const char16_t* ContentStoreText(uint32_t id)
{
    for (const IStoreText& t : s_storeTexts)
        if (t.id == id)
            return t.text;
    return nullptr;
}
