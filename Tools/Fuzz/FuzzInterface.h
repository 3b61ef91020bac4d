// The frame system of the fuzz targets that drive windows: a device on FuzzAcceptAllBackEnd, a
// 1024 x 768 screen, the controls, font 0 and the text style "Body", started in the current
// property context; FuzzInterfaceStop undoes it with the device FuzzInterfaceStart gave. Between
// steps FuzzInterfacePump decodes pending texts, lays the frames out and recycles the text
// buffers. Header-only.
#pragma once

#include "Tools/Fuzz/FuzzDevice.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"

#include <cstdlib>

inline HGrDevice FuzzInterfaceStart()
{
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, FuzzAcceptAllBackEnd);
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    if (!device)
        abort();
    FrameInitializeForTests(1024, 768);
    CtlStartup();
    const uint32_t white = 0xFFFFFFFF;
    const FrameFontExtents extents = {0, 14};
    FrameFontRegister(0, 0, 0, 0, &extents, 0, nullptr, nullptr, 0);
    FrameTextStyleRegister(0, 0, 0, &white, u"Body");
    // The graphics core's frustum cache is made now, before the target registers its exit
    // routine, so that it is destroyed after that routine has closed the device (which empties
    // the cache): models a run released leave their frustums in it until then.
    GrTransformResetForTests();
    return device;
}

// The event layer's slot in the property contexts made after it (the preferences schedule their
// saving there): making one context registers it; that context itself is never run, only kept
// for the process's life (volatile: the store stays, so what it holds is reachable). The event
// layer runs in its test mode, on a clock of its own, so that it leaves no idle procedure behind.
// Once per process, before the target's property context is made.
inline void FuzzInterfaceEventSlot()
{
    static const EventTestClock clock = {[] { return 1000u; }, [] { return (uint64_t)1000000; }};
    EventSetTestModeForTests(&clock);
    const EventCreateRecord unused = {EVENT_CONTEXT_LIVE, [](const EventHandlerHdr*, const void*) {}, 0, nullptr,
                                      nullptr, nullptr};
    static EventContext* volatile s_unused = EventContextCreateImpl(unused);
    (void)s_unused;
}

inline void FuzzInterfaceStop(HGrDevice device)
{
    CtlShutdown();
    FrameShutdown();
    FrameFontResetForTests();
    HandleClose(device);
    GrTransformResetForTests();
}

inline void FuzzInterfacePump()
{
    for (int i = 0; i < 50 && TextGetDecodeCounts(nullptr, nullptr); ++i)
        TextUpdate(16);
    FrameLayoutPass();
    TextRecycleBuffers();
}
