// Property contexts: the per-task world of the program's modules.
//
// A context is a record of PROP_SLOTS slots, one per module that registered its index, made
// current on a thread while that thread works for the task (the event scheduler and the timer
// thread run each piece of work with its context current). Without a current context the default
// context is in effect for the slot accessors. Modules register a factory and a destroyer for
// their slot during start-up (PropStartup registers the runtime's own: random state and time
// state); a new context calls every factory in slot order with itself current, and destroying it
// calls the destroyers from the last slot down.
//
// The current context is per thread; a context is used by one thread at a time. Registration
// happens during start-up only. Misuse is an assertion; nothing here fails otherwise.
#pragma once

#include "Base/Rtl/Types.h"

struct PropContext;

// Slots of the program's modules.
enum PropSlot : unsigned
{
    PROP_SLOT_RANDOM = 0,
    PROP_SLOT_TIME = 1,
    PROP_SLOT_AGENT = 2,
    PROP_SLOT_EVENT = 3,
    PROP_SLOT_MAP = 5, // set and cleared by the map code; no factory
    PROP_SLOT_TEXT = 6,
    PROP_SLOT_FILE_CLIENT = 8, // destroyer only; filled on demand
    PROP_SLOT_MESSAGE = 9,
    PROP_SLOT_ACCOUNT = 10,
    PROP_SLOT_CHARACTER = 11,
    PROP_SLOT_CINEMATIC = 12,
    PROP_SLOT_GADGET = 14,
    PROP_SLOT_GUILD = 15,
    PROP_SLOT_ITEM = 16,
    PROP_SLOT_MISSION = 17,
    PROP_SLOT_PARTY = 19,
    PROP_SLOT_TRADE = 22,
    PROP_SLOTS = 24,
};

enum : unsigned
{
    PROP_FLAG_INTERACTIVE = 1, // the context may create interface and graphics objects
    PROP_FLAG_NO_SLOTS = 2,    // leave every slot empty (no factory runs)
};

using PropFactory = void* (*)();
using PropDestroyer = void (*)(void* slot);

// A value a thread may make current to say "no context at all": slot reads give null and slot
// writes assert.
inline PropContext* const PROP_CONTEXT_RESERVED = reinterpret_cast<PropContext*>(~(uintptr_t)0);

// Registers the runtime's slots and the exit routine that destroys the default context's slots.
// Runs once; every entry point below that needs it calls it, and the process start calls it
// first thing.
void PropStartup();

PropContext* PropContextGet();               // the thread's current context or null
void PropContextSet(PropContext* context);    // null = the default context is in effect
PropContext* GetContextSafe();               // the current context or the default one
bool PropIsDefault();                        // no context (or the default one) is current
PropContext* PropContextCreate(unsigned flags);
// The context must not be the one in effect afterwards (assertion "context != GetContextSafe()");
// destroying the current context leaves the thread with none.
void PropContextDestroy(PropContext* context);

void* PropGetSlot(unsigned index);
unsigned PropSetSlot(unsigned index, void* pointer); // returns index
int PropIsInteractive();

unsigned PropRegisterFactory(unsigned index, PropFactory factory);      // returns index
unsigned PropRegisterDestroy(unsigned index, PropDestroyer destroyer);  // returns index
