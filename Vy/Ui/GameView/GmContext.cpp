/*
 * Holds the single interface context behind s_context and passes its lifetime events on to a table
 * of module procedures, where a null entry is skipped. Creation publishes the context before the
 * modules' create procedures run, while reset and destruction run the modules first, so their
 * procedures can still reach the old values through GmContextGet. Registrations are kept apart
 * from the context and outlast its destruction.
 */
#include "Vy/Ui/GameView/GmContext.h"

#include "Base/Rtl/Err.h"

namespace
{
GmContext* s_context;
GmContextModuleProcs s_modules[GM_CONTEXT_MODULES];
void (*s_resetHook)();
} // namespace

void GmContextSetModule(GmContextModule module, const GmContextModuleProcs* procs)
{
    ASSERT_TEXT(module < GM_CONTEXT_MODULES, "module < GM_CONTEXT_MODULES");
    s_modules[module] = procs ? *procs : GmContextModuleProcs{};
}

void GmContextSetResetHook(void (*hook)())
{
    s_resetHook = hook;
}

void GmContextClear(GmContext* context)
{
    for (uint32_t& entry : context->deckBuilder)
        entry = 0;
    context->commanders.clear();
    for (uint32_t& slot : context->heroCommanderSlot)
        slot = 0;
    context->mapZoom = GM_CONTEXT_MAP_ZOOM;
    context->battleGuideKind = GM_CONTEXT_BATTLE_KIND;
    context->battleGuideText1.clear();
    context->battleGuideText2.clear();
    context->partySearchTab = 0;
}

void GmContextCreate()
{
    ASSERT_TEXT(!s_context, "!s_context");
    GmContext* context = new GmContext();
    // Room for seven records up front: clearing keeps this capacity, so filling the seven slots
    // needs no reallocation.
    context->commanders.reserve(GM_COMMANDER_SLOTS);
    GmContextClear(context);
    s_context = context;
    for (const GmContextModuleProcs& module : s_modules)
        if (module.create)
            module.create();
}

void GmContextDestroy()
{
    for (const GmContextModuleProcs& module : s_modules)
        if (module.destroy)
            module.destroy();
    delete s_context;
    s_context = nullptr;
}

void GmContextReset()
{
    for (const GmContextModuleProcs& module : s_modules)
        if (module.reset)
            module.reset();
    if (s_resetHook)
        s_resetHook();
    ASSERT_TEXT(s_context, "s_context");
    GmContextClear(s_context);
}

GmContext* GmContextGet()
{
    ASSERT_TEXT(s_context, "s_context");
    return s_context;
}

bool GmContextExists()
{
    return s_context != nullptr;
}
