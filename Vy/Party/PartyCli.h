// The party client's share of a property context: one party-client context per property context,
// in slot PROP_SLOT_PARTY, made when the property context is made and destroyed with it. The
// client's state and messages come with the social clients; until then the context holds nothing
// the rest of the program reads.
//
// PartyCliContextRegister runs once at start-up, before any property context exists.
#pragma once

struct PartyCliContext;

// A zero-filled context; never null (the allocator ends the process on exhaustion).
PartyCliContext* PartyCliContextCreate();
// A null context is ignored.
void PartyCliContextDestroy(PartyCliContext* context);
// The party context of the current property context (null in a context without slots).
PartyCliContext* PartyCliContextGet();
// Binds the slot to the create and destroy functions; returns the slot index.
unsigned PartyCliContextRegister();
