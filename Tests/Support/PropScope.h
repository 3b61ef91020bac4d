// An interactive property context made current for a scope: the setting the graphics core's
// per-frame work expects of the thread that draws. Header-only, so benchmarks use it too.
#pragma once

#include "Base/Rtl/Prop.h"

struct InteractivePropScope
{
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    InteractivePropScope() { PropContextSet(context); }
    ~InteractivePropScope()
    {
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
    InteractivePropScope(const InteractivePropScope&) = delete;
    InteractivePropScope& operator=(const InteractivePropScope&) = delete;
};
