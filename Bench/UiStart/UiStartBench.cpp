// The game window's start and its idle frame, on the X display the program runs under (DISPLAY;
// without one the benchmark is skipped). The interface's content is the kit's art and forms in a
// data archive, as the local realm serves them.
//
// The start: what the client does once patching has ended, from UiInitialize (an empty start
// record; the OpenGL ES back end chosen by its start flag, a 1280 x 800 window by the preferences)
// and UiCreateRoot, in a live event context on this thread, up to the first frame the device
// presents, the interface's first state in the window. The network's and the sound layer's start
// between the two are not part of it. Printed as
//   UiStart first frame: <ms> ms
// and kept as the counter first_frame_ms of the pair below. The interface starts once per program
// and lives until it ends.
//
// "UiStart": one idle frame of the root frame (an event-context frame: input, layout, content,
// draw and present) against an empty GLES frame of the same window (clear and swap on the back
// end's own surface), the two alternating (Bench/Support/BenchPair.h); frames per second.
#include "Base/Os/OsGamepad.h"
#include "Base/Os/OsX11.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Bench/Support/BenchEventContext.h"
#include "Bench/Support/BenchKitArchive.h"
#include "Bench/Support/BenchPair.h"
#include "Engine/Event/Event.h"
#include "Engine/Gr/Ddi.h"
#include "Engine/Gr/GrCmd.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Param/Param.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/UiStart.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t BENCH_WIDTH = 1280;
constexpr uint32_t BENCH_HEIGHT = 800;
// The start flag that selects the OpenGL ES back end.
constexpr unsigned BENCH_PARAM_FLAG_GLES = 11;
// Preference rows of the window.
constexpr unsigned BENCH_PREF_WINDOW_X = 32;
constexpr unsigned BENCH_PREF_WINDOW_Y = 33;
constexpr unsigned BENCH_PREF_FLAG_WINDOWED = 46;
// A start or a frame that takes longer has failed.
constexpr std::chrono::seconds BENCH_LIMIT{20};

using Clock = std::chrono::steady_clock;

unsigned s_presents;
Clock::time_point s_started, s_firstPresent;
bool s_startedOk;

// The OpenGL ES back end, counting the presents it is sent.
unsigned ICountingBackEnd(uint32_t deviceIndex, uint32_t bytes, const void* records)
{
    for (uint32_t at = 0; at + sizeof(DdiCmd) <= bytes;)
    {
        const DdiCmd* cmd = (const DdiCmd*)((const uint8_t*)records + at);
        if (cmd->type == DDI_CMD_PRESENT && !s_presents++)
            s_firstPresent = Clock::now();
        if (!cmd->size)
            break;
        at += cmd->size;
    }
    return GlDdiExecute(deviceIndex, bytes, records);
}

// The interface ends with the context, as in the client.
void IOnQuit(const EventHandlerHdr*, const void*)
{
    UiShutdown();
}

// The client's start once patching has ended, from the start record on.
void IOnCreate(const EventHandlerHdr*, const void*)
{
    s_started = Clock::now();
    EventRegisterHandler(EVENT_QUIT, IOnQuit, 0);
    UiStartRecord record = {};
    if (!UiInitialize(&record))
        return;
    UiCreateRoot();
    s_startedOk = true;
}

class INoPads : public OsGamepadSource
{
public:
    bool Read(unsigned, OsGamepadRaw*) override { return false; }
};

// The started interface: the event context scheduled on this thread with the real clocks, no
// pads, the window's device on the counting back end.
struct IBenchWindow
{
    INoPads noPads;
    BenchKitArchive content;
    double firstFrameMs = -1;

    IBenchWindow()
    {
        if (!OsX11GetDisplay() || !content.archive.IsOpen())
            return;
        // The mission client's context, which the interface reads from its start on.
        MissionCliRegister();
        static const EventTestClock realClocks = {nullptr, nullptr};
        EventSetTestModeForTests(&realClocks);
        EventResetForTests();
        OsGamepadSetSource(&noPads);
        PrefResetForTests();
        PrefSetValueRaw(BENCH_PREF_WINDOW_X, BENCH_WIDTH, 0);
        PrefSetValueRaw(BENCH_PREF_WINDOW_Y, BENCH_HEIGHT, 0);
        PrefSetFlagRaw(BENCH_PREF_FLAG_WINDOWED, 1, 0);
        ParamSetFlag(BENCH_PARAM_FLAG_GLES, 1);
        GlDdiSetSurfaceSeam(GlSurfaceSeamWindow());
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, ICountingBackEnd);
        s_presents = 0;
        if (!EventCreateContext(IOnCreate, 0, nullptr, nullptr))
            return;
        const Clock::time_point limit = Clock::now() + BENCH_LIMIT;
        while (!s_presents && Clock::now() < limit)
            EventSchedule(TimeGetOsMs(), 1);
        if (s_startedOk && s_presents)
            firstFrameMs =
                std::chrono::duration<double, std::milli>(s_firstPresent - s_started).count();
    }
    // One more frame of the event context; false at the time limit.
    bool Frame()
    {
        const unsigned before = s_presents;
        const Clock::time_point limit = Clock::now() + BENCH_LIMIT;
        while (s_presents == before)
        {
            EventSchedule(TimeGetOsMs(), 1);
            if (Clock::now() > limit)
                return false;
        }
        return true;
    }
};

IBenchWindow* s_window;

// At the program's exit: the context quits (and the interface with it), then the window's
// remains and the content go; before the graphics core's own statics are destroyed.
void IShutdown()
{
    BenchEventContextEnd();
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
    delete s_window;
    s_window = nullptr;
    OsX11CloseDisplay();
}

// The window, started at the first call; null when it could not start.
IBenchWindow* IWindow()
{
    static const bool s_tried = []
    {
        s_window = new IBenchWindow;
        atexit(IShutdown);
        if (s_window->firstFrameMs < 0)
            return false;
        printf("UiStart first frame: %.1f ms\n", s_window->firstFrameMs);
        fflush(stdout);
        return true;
    }();
    return s_tried ? s_window : nullptr;
}

void UiStartIdleFrame(benchmark::State& state)
{
    IBenchWindow* window = IWindow();
    if (!window)
    {
        state.SkipWithError(OsX11GetDisplay() ? "the interface did not start"
                                              : "no X display (DISPLAY)");
        return;
    }
    // The back end drew the first frames on this thread: its context and window surface are
    // current here.
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    // The back end's clear colour is put back after each empty frame.
    GLfloat clearColor[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    bool ok = true;
    BenchInterleaved(
        state, 1, BenchUnit::ITEMS, [&] { ok = window->Frame() && ok; },
        [&]
        {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            eglSwapBuffers(display, surface);
            glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
        });
    if (!ok)
        state.SkipWithError("a frame of the interface was not presented in time");
    state.counters["first_frame_ms"] = window->firstFrameMs;
}

} // namespace

BENCHMARK(UiStartIdleFrame)->Name("UiStart")->UseManualTime()->Unit(benchmark::kMicrosecond);
