// libFuzzer target of the store's server replies and the cart that follows them. Byte 0 picks:
// even, the rest is a catalogue reply (event 56) of any length, read, checked, loaded into a cart
// and every item's price line formatted; odd, the rest is a checkout reply (event 59), read and
// given to the cart's receipt and the cost summary's prices. Then the remaining bytes drive cart
// operations the way the pages call them (adds only after CanAdd, removals and quantities only
// of items with a line, regional passes for any key). A reply outside its bounds must be refused,
// never asserted on; the cart must keep its limits. Nothing may read out of bounds or leak.
#include "Vy/Ui/Store/StoreCart.h"

#include "Vy/Const/Const.h"

#include "Engine/Text/Text.h"

#include "Base/Rtl/Prop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

void IQuiet(uint32_t, uintptr_t, uintptr_t) {}

[[noreturn]] void IFail(const char* what)
{
    fprintf(stderr, "StoreReplyFuzz: %s\n", what);
    abort();
}

void ICheckLimits(const CShopCart& cart)
{
    unsigned units = 0;
    for (unsigned i = 0; i < cart.LineCount(); ++i)
    {
        const StoreCartLine& line = cart.Line(i);
        if (line.quantity > StoreItemMaxQuantity(line.row))
            IFail("a line above its item's maximum");
        for (unsigned j = 0; j < i; ++j)
            if (cart.Line(j).row == line.row)
                IFail("two lines of one item");
        units += line.quantity;
    }
    if (units > STORE_CART_MAX_UNITS || cart.LineCount() > CONST_STORE_ITEMS)
        IFail("more units or lines than the cart holds");
}

void IPriceLines(const CShopCart& cart)
{
    for (unsigned item = 0; item < CONST_STORE_ITEMS; ++item)
    {
        StorePriceRecord record;
        cart.PriceOf(item, &record);
        TArray<uint16_t> text;
        StoreFormatPriceLine(&text, record);
        text.Add(0);
        if (!TextValidateCoded(text.Ptr()))
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ConstStartup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    {
        CShopCart cart(IQuiet);
        const size_t replyBytes = size - 1 < STORE_CATALOGUE_REPLY_BYTES ? size - 1 : STORE_CATALOGUE_REPLY_BYTES;
        // The reply is copied so that a read past its end is the sanitizer's to find.
        std::vector<uint8_t> reply(data + 1, data + 1 + replyBytes);
        if (data[0] % 2 == 0)
        {
            StoreCatalogueReply catalogue;
            if (StoreReadCatalogueReply(reply.data(), reply.size(), &catalogue) && !catalogue.error)
            {
                if (catalogue.currency >= NET_SHOP_CURRENCIES || catalogue.discount >= NET_SHOP_DISCOUNTS ||
                    catalogue.count > NET_SHOP_ITEMS)
                    abort();
                cart.LoadCatalogue(catalogue);
                IPriceLines(cart);
            }
        }
        else
        {
            StoreCheckoutReply checkout;
            if (StoreReadCheckoutReply(reply.data(), reply.size(), &checkout) && !checkout.error)
            {
                if (checkout.currency >= NET_SHOP_CURRENCIES)
                    abort();
                cart.SetReceipt(checkout);
                for (float amount : checkout.amounts)
                {
                    StorePriceRecord record = {{0, 0, 0, 0}, checkout.currency, 0};
                    record.prices[checkout.currency] = amount;
                    TArray<uint16_t> text;
                    StoreFormatPriceLine(&text, record);
                }
            }
        }
        // Cart operations from the bytes after the first 64 of the reply.
        const uint8_t* op = data + 1 + (replyBytes < 64 ? replyBytes : 64);
        const uint8_t* end = data + size;
        for (; op + 1 < end; op += 2)
        {
            const unsigned item = op[1] % CONST_STORE_ITEMS;
            switch (op[0] % 7)
            {
                case 0:
                case 1:
                    if (cart.CanAdd(item) == STORE_CART_CAN_ADD)
                        cart.Add(item);
                    break;
                case 2:
                    if (cart.FindLine(item) >= 0)
                        cart.Remove(item);
                    break;
                case 3:
                    if (cart.FindLine(item) >= 0)
                        cart.SetQuantity(item, op[1]);
                    break;
                case 4:
                    cart.RegionalPass(op[1] % 8);
                    break;
                case 5:
                    cart.SetFlags((uint32_t)op[1] << (op[0] % 13));
                    (void)cart.IsOnOffer(item, op[0] & 0x80);
                    break;
                default:
                    if (op[0] & 0x40)
                        cart.Empty();
                    break;
            }
            ICheckLimits(cart);
        }
        StoreCheckoutRequest request;
        cart.FillCheckoutRequest(&request);
        if (request.count != cart.LineCount())
            abort();
    }
    TextRecycleBuffers();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
