/*
 * Keeps one current context pointer per thread and, for the whole process, a factory and a
 * destroyer per slot. The slot accessors go through IPropInEffect, which first makes sure the
 * runtime's own slots are registered and then falls back to the default context. Creating or
 * destroying a context makes it current while the callbacks run, so that they reach its slots
 * through the same accessors, and then restores the caller's context.
 */
#include "Base/Rtl/Prop.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/PropLocal.h"

#include <cstdlib>

struct PropContext
{
    void* slots[PROP_SLOTS];
    uint32_t nonInteractive; // 1 when created without PROP_FLAG_INTERACTIVE
};

namespace
{

thread_local PropContext* s_current;
PropContext s_defaultContext; // interactive; slot 0 is the static default random state
PropFactory s_factories[PROP_SLOTS];
PropDestroyer s_destroyers[PROP_SLOTS];

// Destroys the default context's slots at process exit, each destroyer once.
void IPropExit()
{
    ASSERT_TEXT(GetContextSafe() == &s_defaultContext, "context == &s_defaultContext");
    for (unsigned i = PROP_SLOTS; i--;)
    {
        // The table entry is cleared before the call, the slot only after it, so a destroyer can
        // still read its own object through PropGetSlot.
        PropDestroyer destroyer = s_destroyers[i];
        s_destroyers[i] = nullptr;
        if (destroyer && s_defaultContext.slots[i])
            destroyer(s_defaultContext.slots[i]);
        s_defaultContext.slots[i] = nullptr;
    }
}

bool IPropRegisterRuntime()
{
    s_factories[PROP_SLOT_RANDOM] = IRandomContextCreate;
    s_destroyers[PROP_SLOT_RANDOM] = IRandomContextDestroy;
    s_factories[PROP_SLOT_TIME] = ITimeContextCreate;
    s_destroyers[PROP_SLOT_TIME] = ITimeContextDestroy;
    // No factory runs for the default context: apart from this static state its slots stay null
    // until PropSetSlot fills them.
    s_defaultContext.slots[PROP_SLOT_RANDOM] = IRandomDefaultState();
    atexit(IPropExit);
    return true;
}

PropContext* IPropInEffect()
{
    PropStartup();
    return s_current ? s_current : &s_defaultContext;
}

} // namespace

void PropStartup()
{
    // The static's initialiser runs once even when threads race here. Nothing it calls may come
    // back to PropStartup, since re-entering a static's initialisation is undefined.
    static const bool s_started = IPropRegisterRuntime();
    (void)s_started;
}

PropContext* PropContextGet()
{
    return s_current;
}

void PropContextSet(PropContext* context)
{
    s_current = context;
}

PropContext* GetContextSafe()
{
    return IPropInEffect();
}

bool PropIsDefault()
{
    return !s_current || s_current == &s_defaultContext;
}

PropContext* PropContextCreate(unsigned flags)
{
    PropStartup();
    PropContext* context = (PropContext*)ALLOCZERO(sizeof(PropContext));
    // The flag is bit 0, so the subtraction inverts it: flags 3 store 0, flags 2 store 1.
    context->nonInteractive = 1 - (flags & PROP_FLAG_INTERACTIVE);
    PropContext* previous = s_current;
    // A factory may read the slots of lower index, which are already filled; the higher ones are
    // still null.
    s_current = context;
    if (!(flags & PROP_FLAG_NO_SLOTS))
        for (unsigned i = 0; i < PROP_SLOTS; ++i)
            if (s_factories[i])
                context->slots[i] = s_factories[i]();
    s_current = previous;
    return context;
}

void PropContextDestroy(PropContext* context)
{
    ASSERT_TEXT(context && context != PROP_CONTEXT_RESERVED, "context");
    PropStartup();
    PropContext* previous = s_current;
    s_current = context;
    for (unsigned i = PROP_SLOTS; i--;)
        if (s_destroyers[i] && context->slots[i])
            s_destroyers[i](context->slots[i]);
    // The pointer must not go on naming memory that is about to be freed. With null current the
    // default context is in effect, so passing that static context here trips the assertion below
    // before MemFree.
    s_current = previous == context ? nullptr : previous;
    ASSERT_TEXT(context != GetContextSafe(), "context != GetContextSafe()");
    MemFree(context);
}

void* PropGetSlot(unsigned index)
{
    ASSERT_TEXT(index < PROP_SLOTS, "index < PROP_SLOTS");
    PropContext* context = IPropInEffect();
    // The reserved value is no real address, so it is compared before anything is read through it.
    return context == PROP_CONTEXT_RESERVED ? nullptr : context->slots[index];
}

unsigned PropSetSlot(unsigned index, void* pointer)
{
    ASSERT_TEXT(index < PROP_SLOTS, "index < PROP_SLOTS");
    PropContext* context = IPropInEffect();
    ASSERT_TEXT(context != PROP_CONTEXT_RESERVED, "");
    context->slots[index] = pointer;
    return index;
}

int PropIsInteractive()
{
    PropContext* context = IPropInEffect();
    return context != PROP_CONTEXT_RESERVED && !context->nonInteractive;
}

unsigned PropRegisterFactory(unsigned index, PropFactory factory)
{
    ASSERT_TEXT(index < PROP_SLOTS, "index < PROP_SLOTS");
    PropStartup();
    s_factories[index] = factory;
    return index;
}

unsigned PropRegisterDestroy(unsigned index, PropDestroyer destroyer)
{
    ASSERT_TEXT(index < PROP_SLOTS, "index < PROP_SLOTS");
    PropStartup();
    s_destroyers[index] = destroyer;
    return index;
}
