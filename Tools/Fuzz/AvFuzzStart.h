// The agent view's start and end as the fuzz targets of the agent view make them: a render device
// that takes every command and draws nothing, the world's table the target gives, and a map start
// without a loaded map (so the selection circles, which lie on the map, go without their art, as
// in the agent view's tests); and the visibility bits of a world where every cell is lit.
// Header-only; the target registers the back end once (FuzzAcceptAllBackEnd).
#pragma once

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/AgentView/AvWorld.h"

#include <cstdint>
#include <cstdlib>

// Every bit of the visibility bitmap set.
inline const uint32_t* AvFuzzAllVisible()
{
    static uint32_t s_bits[4096];
    static const bool s_filled = [] {
        for (uint32_t& w : s_bits)
            w = 0xFFFFFFFFu;
        return true;
    }();
    (void)s_filled;
    return s_bits;
}

// Starts the agent view over the world, the camera at eye looking at target; returns the device.
inline HGrDevice AvFuzzStart(const AvWorld* world, const Vec3& eye, const Vec3& target)
{
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    if (!device)
        abort();
    AvWorldSetForTests(world);
    AvSetCamera(&eye, &target);
    AvInitialize();
    AvSelectShutdown();
    return device;
}

inline void AvFuzzEnd(HGrDevice device)
{
    AvShutdown();
    AvWorldSetForTests(nullptr);
    HandleClose(device);
}
