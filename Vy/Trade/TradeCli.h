// The trade client's share of a property context: one trade-client context per property context,
// in slot PROP_SLOT_TRADE, made when the property context is made and destroyed with it. The
// client's state and messages come with the trade client itself; until then the context holds
// nothing the rest of the program reads.
//
// TradeCliContextRegister runs once at start-up, before any property context exists.
#pragma once

struct TradeCliContext;

// A zero-filled context; never null (the allocator ends the process on exhaustion).
TradeCliContext* TradeCliContextCreate();
// A null context is ignored.
void TradeCliContextDestroy(TradeCliContext* context);
// The trade context of the current property context (null in a context without slots).
TradeCliContext* TradeCliContextGet();
// Binds the slot to the create and destroy functions; returns the slot index.
unsigned TradeCliContextRegister();
