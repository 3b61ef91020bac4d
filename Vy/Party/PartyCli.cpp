// The party client's property-context slot.
#include "Vy/Party/PartyCli.h"

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Types.h"

struct PartyCliContext
{
    uint32_t reserved; // the party client's state comes with the social clients
};

namespace
{

// The slot table calls a factory without arguments and a destroyer with an untyped pointer.
void* IFactory()
{
    return PartyCliContextCreate();
}

void IDestroySlot(void* context)
{
    PartyCliContextDestroy(static_cast<PartyCliContext*>(context));
}

} // namespace

PartyCliContext* PartyCliContextCreate()
{
    return static_cast<PartyCliContext*>(ALLOCZERO(sizeof(PartyCliContext)));
}

void PartyCliContextDestroy(PartyCliContext* context)
{
    if (context)
        FREE(context);
}

PartyCliContext* PartyCliContextGet()
{
    return static_cast<PartyCliContext*>(PropGetSlot(PROP_SLOT_PARTY));
}

unsigned PartyCliContextRegister()
{
    PropRegisterFactory(PROP_SLOT_PARTY, IFactory);
    return PropRegisterDestroy(PROP_SLOT_PARTY, IDestroySlot);
}
