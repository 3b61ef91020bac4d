// The graphics-core fixture with the real OpenGL ES 3 back end, on a Mesa pbuffer, in place of
// the recording one: for tests that draw pictures through the whole core and read them back.
// Header-only; the test links EngineGrGles3.
#pragma once

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Tests/Support/Gr/GrTestCore.h"

class GrGlesCoreTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        m_recorder.reset();
        GlDdiSetSurfaceSeam(GlSurfaceSeamPbuffer());
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, GlDdiExecute);
    }
    void TearDown() override
    {
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
        GrCoreTest::TearDown();
    }

public:
    // A device of the given size in the windowed mode (also for fixtures built on other bases).
    static HGrDevice OpenDevice(uint32_t width, uint32_t height)
    {
        const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        if (!device)
            return device;
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        return device;
    }
};
