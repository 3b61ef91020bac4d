// Harness of the frame tests on the main window under the private X server: a live event context
// whose start opens a device of the OpenGL ES 3 back end on the X11 window (drawing through EGL)
// and starts the frame system on it. Include it before anything that includes Xlib, whose macros
// (None, Bool) clash with GoogleTest's names.
#pragma once

#include <gtest/gtest.h>

#include "Tests/Engine/Event/EventTestSupport.h"

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrCmd.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Gles3/Gles3.h"

#include "Base/Os/Ime/OsIme.h"
#include "Base/Os/OsInput.h"
#include "Base/Os/OsX11.h"
#include "Base/Rtl/Handle.h"
#include "Platform/Ime/ImeBackend.h"
#include "Platform/Ime/ImeXim.h"
#include "Tests/Support/Xvfb.h"

#include <chrono>
#include <functional>
#include <thread>

namespace frwin
{

inline HGrDevice s_device;
inline uint32_t s_width, s_height;
// Runs inside the context once the frame system started on the window.
inline std::function<void()> s_started;

inline void IStartOnWindow(const EventHandlerHdr* hdr, const void* data)
{
    evtest::ICreateHandler(hdr, data);
    s_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    ASSERT_TRUE(s_device);
    GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, s_width);
    GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, s_height);
    GrDeviceSetMode(s_device, GR_MODE_WINDOWED);
    FrameInitialize(s_device);
    if (s_started)
        s_started();
}

// The back end as on an adapter without a hardware cursor: its identifier lacks capability 0x40,
// so the frame system draws the software cursor.
inline unsigned IGlesWithoutHardwareCursor(uint32_t deviceIndex, uint32_t bytes,
                                           const void* records)
{
    const unsigned result = GlDdiExecute(deviceIndex, bytes, records);
    const DdiCmd* cmd = (const DdiCmd*)records;
    if (bytes == cmd->size && cmd->type == DDI_CMD_ADAPTER_IDENTIFIER)
        if (uint32_t* flags = ((const DdiCmdAdapterIdentifier*)cmd)->flags)
            *flags &= ~0x40u;
    return result;
}

class FrameWindowFixture : public evtest::EventFixture
{
protected:
    void SetUp() override
    {
        VY_REQUIRE_XVFB();
        // Earlier tests may have found no display before the private server ran.
        OsX11CloseDisplay();
        EventFixture::SetUp();
        GrDeviceResetForTests();
        GrIdResetForTests();
        GrPerfResetForTests();
        GrTransformResetForTests();
        GlDdiSetSurfaceSeam(GlSurfaceSeamWindow());
        m_started = true;
    }

    // A window of width x height pixels; `started` runs inside the context after the frame
    // system started.
    void Start(uint32_t width, uint32_t height, bool hardwareCursor,
               std::function<void()> started = nullptr)
    {
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3,
                           hardwareCursor ? GlDdiExecute : IGlesWithoutHardwareCursor);
        s_width = width;
        s_height = height;
        s_started = std::move(started);
        evtest::s_context = EventCreateContext(IStartOnWindow, 0, nullptr, nullptr);
        Schedule();
        ASSERT_TRUE(s_device);
    }

    void TearDown() override
    {
        if (!m_started)
            return;
        FrameShutdown();
        const unsigned exits = EventGetExitRequestsForTests();
        EventQuit();
        for (int i = 0; i < 10 && EventGetExitRequestsForTests() == exits; ++i)
            Schedule();
        EventResetForTests();
        if (s_device)
            HandleClose(s_device);
        s_device = HGrDevice();
        s_started = nullptr;
        // The window object goes when its destruction arrives through the display.
        for (int i = 0; i < 20; ++i)
        {
            XSync(OsX11GetDisplay(), False);
            int quit = 0;
            while (OsInputPumpMessage(&quit))
            {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
        GrTransformResetForTests();
        EventFixture::TearDown();
        // The input method's connection goes with the display.
        if (ImeBackend* backend = ImeBackendGetActive())
        {
            ImeBackendSetActive(nullptr, nullptr);
            ImeXimDestroy(backend);
        }
        OsImeResetForTests();
        OsX11CloseDisplay();
    }

    bool m_started = false;
};

} // namespace frwin
