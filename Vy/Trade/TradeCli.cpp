// The trade client's property-context slot.
#include "Vy/Trade/TradeCli.h"

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Types.h"

struct TradeCliContext
{
    uint32_t reserved; // the trade client's state comes with the trade client itself
};

namespace
{

// The slot table calls a factory without arguments and a destroyer with an untyped pointer.
void* IFactory()
{
    return TradeCliContextCreate();
}

void IDestroySlot(void* context)
{
    TradeCliContextDestroy(static_cast<TradeCliContext*>(context));
}

} // namespace

TradeCliContext* TradeCliContextCreate()
{
    return static_cast<TradeCliContext*>(ALLOCZERO(sizeof(TradeCliContext)));
}

void TradeCliContextDestroy(TradeCliContext* context)
{
    if (context)
        FREE(context);
}

TradeCliContext* TradeCliContextGet()
{
    return static_cast<TradeCliContext*>(PropGetSlot(PROP_SLOT_TRADE));
}

unsigned TradeCliContextRegister()
{
    PropRegisterFactory(PROP_SLOT_TRADE, IFactory);
    return PropRegisterDestroy(PROP_SLOT_TRADE, IDestroySlot);
}
