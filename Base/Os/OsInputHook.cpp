// The list of input hooks, ordered by priority (highest first).
#include "Base/Os/OsInput.h"
#include "Base/Rtl/Array.h"

namespace
{
struct HookNode
{
    OsInputHook* hook;
    int priority;
};

// A local static is built on first use, so hooks can be added even during static initialisation.
TArray<HookNode>& IHooks()
{
    static TArray<HookNode> s_hooks(8);
    return s_hooks;
}

// The list is sorted, so the first match is the available hook of highest priority.
OsInputHook* IFirstAvailable()
{
    for (const HookNode& node : IHooks())
        if (node.hook->IsAvailable())
            return node.hook;
    return nullptr;
}
} // namespace

void OsInputAddHook(OsInputHook* hook, int priority)
{
    TArray<HookNode>& hooks = IHooks();
    unsigned at = 0;
    // Passing equal priorities keeps the order of adding: into 5, 5, 3 a new 5 goes at index 2.
    while (at < hooks.Count() && hooks[at].priority >= priority)
        ++at;
    hooks.Insert(at, {hook, priority});
}

void OsInputRemoveHook(OsInputHook* hook)
{
    TArray<HookNode>& hooks = IHooks();
    for (unsigned i = 0; i < hooks.Count(); ++i)
        if (hooks[i].hook == hook)
        {
            hooks.DeleteOrdered(i);
            return;
        }
}

void OsInputPollHooks(OsInputHook::Callback callback, void* context)
{
    // A hook that removes itself while polled does not make the walk skip the next one.
    TArray<HookNode>& hooks = IHooks();
    for (unsigned i = 0; i < hooks.Count(); ++i)
    {
        OsInputHook* hook = hooks[i].hook;
        hook->Poll(callback, context);
        // A different hook at i means the list shifted down, so i is visited again. At i = 0 the
        // unsigned index wraps and ++i brings it back to 0.
        if (i < hooks.Count() && hooks[i].hook != hook)
            --i;
    }
}

bool OsInputOskShow(const float rect[4])
{
    OsInputHook* hook = IFirstAvailable();
    return hook ? hook->OskShow(rect) : false;
}

void OsInputOskHide()
{
    if (OsInputHook* hook = IFirstAvailable())
        hook->OskHide();
}
