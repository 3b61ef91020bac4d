// The frame system for fuzz targets of windows: a device on the back end that takes every command
// (FuzzDevice.h), a 1024 x 768 screen, the controls, one font 14 units high and the body text
// style. FuzzFramesStartup makes it once per process; FuzzFramesShutdown takes it down again (at
// exit). Header-only.
#pragma once

#include "Tools/Fuzz/FuzzDevice.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Rtl/Handle.h"

#include <cstdlib>

inline HGrDevice& FuzzFramesDevice()
{
    static HGrDevice s_device;
    return s_device;
}

inline void FuzzFramesStartup()
{
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, FuzzAcceptAllBackEnd);
    FuzzFramesDevice() = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    if (!FuzzFramesDevice())
        abort();
    FrameInitializeForTests(1024, 768);
    CtlStartup();
    const uint32_t white = 0xFFFFFFFF;
    const FrameFontExtents extents = {0, 14};
    FrameFontRegister(0, 0, 0, 0, &extents, 0, nullptr, nullptr, 0);
    FrameTextStyleRegister(0, 0, 0, &white, u"Body");
}

inline void FuzzFramesShutdown()
{
    CtlShutdown();
    FrameShutdown();
    FrameFontResetForTests();
    HandleClose(FuzzFramesDevice());
    GrTransformResetForTests();
}
