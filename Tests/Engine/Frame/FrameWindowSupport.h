// Harness of the frame tests on the main window under the private X server: a live event context
// whose start opens a device of a render back end (the OpenGL ES 3 one unless the test names
// another) on the X11 window (drawing through EGL) and starts the frame system on it, and the
// window's picture read back for screenshot tests.
// Include it before anything that includes Xlib, whose macros (None, Bool) clash with
// GoogleTest's names.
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
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"

#include "Base/Os/Ime/OsIme.h"
#include "Base/Os/OsInput.h"
#include "Base/Os/OsX11.h"
#include "Base/Rtl/Handle.h"
#include "Platform/Ime/ImeBackend.h"
#include "Platform/Ime/ImeXim.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/Xvfb.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace frwin
{

inline HGrDevice s_device;
inline uint32_t s_width, s_height;
// The back end the device opens on, and its entry.
inline int s_interface = GR_INTERFACE_GLES3;
inline DdiExecuteProc s_execute = GlDdiExecute;
// Runs inside the context once the frame system started on the window.
inline std::function<void()> s_started;

// ---- Pictures ---------------------------------------------------------------------------------

// Every colour channel of a and b within the tolerance (alpha ignored). The picture tests allow
// 2; colours drawn through solid-colour textures hold only their 5-6-5 values.
inline bool ColorNear(uint32_t a, uint32_t b, int tolerance = 2)
{
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int d = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

// "RRGGBB".
inline std::string ColorHex(uint32_t argb)
{
    char text[16];
    snprintf(text, sizeof(text), "%06X", argb & 0xFFFFFF);
    return text;
}

// Whether the pixel whose lower-left corner is (x, y) lies in the rect (x0 and y0 inclusive).
inline bool RectHolds(const Rect& r, float x, float y)
{
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

// The window as drawn: Read runs in FRAME_MSG_RENDER_DONE of the frame to capture.
struct WindowPicture
{
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb; // the top row first

    void Read(uint32_t w, uint32_t h)
    {
        width = w;
        height = h;
        argb.assign((size_t)w * h, 0);
        GrDeviceReadPixels(HGrDevice(), GR_FORMAT_ARGB8888, w, h, argb.data());
    }

    bool Empty() const { return argb.empty(); }

    // RGB of the pixel whose lower-left corner is the frame point (x, y), one unit a pixel, y up.
    uint32_t At(float x, float y) const
    {
        return argb[(size_t)(height - 1 - (uint32_t)y) * width + (uint32_t)x] & 0xFFFFFF;
    }

    // Whether the pixel at the frame point (x, y) is within the picture tolerance of the same
    // pixel of the golden PNG `name` in `dir`: thin parts change fewer pixels than the
    // allowance, so tests probe them one by one.
    ::testing::AssertionResult PixelMatchesGolden(const std::string& dir, const std::string& name, float x,
                                                  float y) const
    {
        RgbImage golden;
        if (!PngRead(dir + "/" + name, &golden) || golden.width != width || golden.height != height)
            return ::testing::AssertionFailure() << "cannot read " << name << " at the window's size";
        const size_t at = ((size_t)(height - 1 - (uint32_t)y) * width + (uint32_t)x) * 3;
        const uint32_t want = (uint32_t)golden.rgb[at] << 16 | (uint32_t)golden.rgb[at + 1] << 8 | golden.rgb[at + 2];
        const uint32_t got = At(x, y);
        if (ColorNear(got, want))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << x << ", " << y << "): " << ColorHex(got) << " against "
                                             << ColorHex(want);
    }

    RgbImage Rgb() const
    {
        RgbImage image;
        image.width = width;
        image.height = height;
        image.rgb.reserve(argb.size() * 3);
        for (uint32_t p : argb)
            image.rgb.insert(image.rgb.end(), {(uint8_t)(p >> 16), (uint8_t)(p >> 8), (uint8_t)p});
        return image;
    }

    // Against the golden PNG `name` in `dir` within the picture tolerance; with the environment
    // variable `remakeVariable` set the picture is written there instead.
    ::testing::AssertionResult MatchesGolden(const std::string& dir, const std::string& name,
                                             const char* remakeVariable) const
    {
        const std::string golden = dir + "/" + name;
        if (!getenv(remakeVariable))
            return ImageMatchesGolden(Rgb(), golden, name);
        if (!PngWrite(golden, Rgb()))
            return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess();
    }
};

// The ground under a window picture test's frames: a top-level frame of the window's size that
// clears the window to its colour before each frame is drawn and, while `capture` is set, reads the
// window's picture once the frame is done. Notifications its children send reach `onNotify`.
struct GroundFrame
{
    uint32_t clear = 0;
    bool capture = false;
    WindowPicture picture;
    unsigned frame = 0;
    std::function<void(const FrameNotifyMsg&)> onNotify;

    void Create(uint32_t width, uint32_t height)
    {
        frame = FrameCreate(0, 0, 1000, Proc, 0, nullptr);
        FrameSetUserData(frame, (uintptr_t)this);
        FrameSetRect(frame, {0, 0}, {(float)width, (float)height});
        FrameRegisterMsg(frame, FRAME_MSG_PREPARE);
        FrameRegisterMsg(frame, FRAME_MSG_RENDER_DONE);
    }

    static uintptr_t Proc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_CLASS_CREATE:
            case FRAME_MSG_CLASS_INIT:
            case FRAME_MSG_CLASS_SHUTDOWN:
                return 0;
            default:
                break;
        }
        GroundFrame* ground = (GroundFrame*)FrameGetUserData(hdr.frameId);
        if (!ground)
            return FrameDefProc(hdr, wparam, lparam);
        switch (hdr.msgId)
        {
            case FRAME_MSG_PREPARE:
                GrDeviceClear(HGrDevice(), GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &ground->clear);
                return 0;
            case FRAME_MSG_RENDER_DONE:
                if (ground->capture)
                    ground->picture.Read(s_width, s_height);
                return 0;
            case FRAME_MSG_NOTIFY:
                if (ground->onNotify)
                    ground->onNotify(*(const FrameNotifyMsg*)wparam);
                return 0;
            default:
                return FrameDefProc(hdr, wparam, lparam);
        }
    }
};

inline void IStartOnWindow(const EventHandlerHdr* hdr, const void* data)
{
    evtest::ICreateHandler(hdr, data);
    s_device = GrDeviceCreate(s_interface, 0, HGrDevice());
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
inline unsigned IWithoutHardwareCursor(uint32_t deviceIndex, uint32_t bytes, const void* records)
{
    const unsigned result = s_execute(deviceIndex, bytes, records);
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

    // A window of width x height pixels drawn by the back end of this interface and entry;
    // `started` runs inside the context after the frame system started.
    void Start(uint32_t width, uint32_t height, bool hardwareCursor,
               std::function<void()> started = nullptr, int interfaceId = GR_INTERFACE_GLES3,
               DdiExecuteProc execute = GlDdiExecute)
    {
        s_interface = interfaceId;
        s_execute = execute;
        GrDeviceSetBackEnd(interfaceId, hardwareCursor ? execute : IWithoutHardwareCursor);
        s_width = width;
        s_height = height;
        s_started = std::move(started);
        evtest::s_context = EventCreateContext(IStartOnWindow, 0, nullptr, nullptr);
        Schedule();
        ASSERT_TRUE(s_device);
    }

    // The window of the size with the scene built inside the context on `ground` (a GroundFrame
    // the scene makes): frames drawn until the screen has its size, then twenty more, the last
    // read back into the ground's picture.
    void ShowAndCapture(GroundFrame* ground, unsigned width, unsigned height, std::function<void()> build)
    {
        Start(width, height, true, std::move(build));
        for (int i = 0; i < 100 && FrameGetScreenDims().x != (float)width; ++i)
            ScheduleAfter(16);
        ASSERT_FLOAT_EQ(FrameGetScale(), 1);
        for (int i = 0; i < 20; ++i)
            ScheduleAfter(16);
        ground->capture = true;
        ScheduleAfter(16);
        ground->capture = false;
        ASSERT_FALSE(ground->picture.Empty());
    }

    // As ShowAndCapture, with the scene's texts decoded: frames drawn, the text cache updated
    // before each, for at least 120 (the art files load within their per-frame budget) and until
    // no decode waits, the next read back.
    void ShowAndCaptureDecoded(GroundFrame* ground, unsigned width, unsigned height, std::function<void()> build)
    {
        Start(width, height, true, std::move(build));
        for (int i = 0; i < 100 && FrameGetScreenDims().x != (float)width; ++i)
            ScheduleAfter(16);
        ASSERT_FLOAT_EQ(FrameGetScale(), 1);
        unsigned waiting = 1;
        for (int i = 0; i < 300 && (i < 120 || waiting); ++i)
        {
            evtest::IRunInContext([&] { TextUpdate(16); waiting = TextGetDecodeCounts(nullptr, nullptr); });
            ScheduleAfter(16);
        }
        ASSERT_EQ(waiting, 0u) << "decodes still waiting";
        ground->capture = true;
        ScheduleAfter(16);
        ground->capture = false;
        ASSERT_FALSE(ground->picture.Empty());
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
        GrDeviceSetBackEnd(s_interface, nullptr);
        s_interface = GR_INTERFACE_GLES3;
        s_execute = GlDdiExecute;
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
