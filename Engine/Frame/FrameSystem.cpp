// Frame system start-up, the tick and update events that drive it, and shutdown.
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameIdle.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/FrameText.h"

#include "Engine/Event/Event.h"
#include "Engine/Event/EventIdle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrPending.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgFile.h"
#include "Engine/Gr/Img/ImgMem.h"

#include "Base/Os/Path.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cmath>

void IFrameIdsResetForShutdown();

namespace
{

// Frames captured during playback: read back at this size, written as numbered bitmaps into
// the capture folder.
constexpr uint32_t FRAME_CAPTURE_WIDTH = 640;
constexpr uint32_t FRAME_CAPTURE_HEIGHT = 480;
constexpr const char16_t* FRAME_CAPTURE_FOLDER = u"Capture";

// The time since the last draw, and a drawn update's time, count no further than this.
constexpr float FRAME_DRAW_LONGEST_WAIT = 60;

struct IFrameSystem
{
    bool initialized = false;
    float smoothed = 0;
    float raw = 0;
    float average = 0;
    float residual = 0;
    bool screenKnown = false;
    float accumulated = 0;
    bool screenChanged = false;
    HGrDevice device; // none in tests that run without drawing
    // Playback with a capture folder: the read-back image (ARGB 8888) and the one written
    // (RGB 888), image memory; null otherwise.
    void** captureBits = nullptr;
    void** bufferBits = nullptr;
    uint32_t captureCounter = 0;
    // Drawing only on change (FrameSetDrawOnChange): the dispatch count at the last look, the
    // settling time left, a draw asked for and not yet drawn.
    bool drawOnChange = false;
    uint32_t seenDispatches = 0;
    float settle = 0;
    bool drawRequested = false;
    // The pace of asked draws (FrameIdle.h): seconds since the last drawn update began, what
    // that update took (the step of the update after it) and whether the last update drew.
    float sinceDraw = FRAME_DRAW_LONGEST_WAIT;
    float drawCost = 0;
    bool drewLast = false;
};

IFrameSystem& ISystem()
{
    static IFrameSystem s_system;
    return s_system;
}

uint32_t IReadU32(const void* data, unsigned index)
{
    uint32_t value;
    MemCopy(&value, (const uint8_t*)data + 4 * index, sizeof(value));
    return value;
}

// The tick: smooths short steps so that the sum of smoothed steps follows the raw ones.
void ITick(const EventHandlerHdr* hdr, const void* data)
{
    ASSERT_TEXT(hdr->bytes == sizeof(uint32_t), "hdr.bytes == sizeof(*data)");
    IFrameSystem& s = ISystem();
    s.raw = (float)IReadU32(data, 0) / 1000.0f;
    if (s.raw < 0.25f)
    {
        s.average += (s.raw - s.average) * 0.125f;
        s.smoothed = s.average + s.residual * 0.125f;
        s.residual += s.raw - s.smoothed;
    }
    else
    {
        s.smoothed = s.raw + s.residual;
        s.residual = 0;
    }
    // A residual owed by earlier short steps can outweigh this step. A time step never goes
    // below an eighth of the real one; what is left of the debt is paid by later steps.
    const float floor = s.raw * 0.125f;
    if (s.smoothed < floor)
    {
        s.residual += s.smoothed - floor;
        s.smoothed = floor;
    }
    if (s.smoothed <= 0)
        return;
    IFrameIdRecycle();
    FrameMsgUpdateTick msg = {s.smoothed, s.raw};
    IFrameBroadcast(FRAME_MSG_UPDATE_TICK, (uintptr_t)&msg, 0);
}

bool ICaptureFolderExists()
{
    TArray<PathFoundFile> found;
    PathFindFiles(&found, FRAME_CAPTURE_FOLDER, PATH_FIND_DIRECTORIES);
    return found.Count() != 0;
}

// A replay into a capture folder draws at the capture size and keeps the images it needs.
void ICaptureStart(IFrameSystem& s, HGrDevice device)
{
    if (!ICaptureFolderExists())
        return;
    uint32_t mode = GrDeviceGetMode(device);
    if (mode >= GR_MODES)
        mode = GR_MODE_WINDOWED; // none chosen yet: the capture runs in a window
    GrDeviceSetModeMetric(device, mode, GR_METRIC_WIDTH, FRAME_CAPTURE_WIDTH);
    GrDeviceSetModeMetric(device, mode, GR_METRIC_HEIGHT, FRAME_CAPTURE_HEIGHT);
    GrDeviceSetMode(device, mode);
    ASSERT_TEXT(!s.captureBits, "!s_captureBits");
    ASSERT_TEXT(!s.bufferBits, "!s_bufferBits");
    const Coord2u dims = {FRAME_CAPTURE_WIDTH, FRAME_CAPTURE_HEIGHT};
    s.captureBits = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    s.bufferBits = ImgMemAlloc(GR_FORMAT_RGB888, dims, 1, nullptr);
    ASSERT_TEXT(s.captureBits && s.bufferBits, "s_captureBits && s_bufferBits");
}

// Writes the frame just drawn as the next numbered bitmap of the capture folder.
void ICaptureFrame(IFrameSystem& s)
{
    char16_t name[16];
    StrPrintf(name, arrsize(name), u"%08u.bmp", s.captureCounter++);
    char16_t path[MAX_PATH];
    PathAddFilename(path, FRAME_CAPTURE_FOLDER, name, arrsize(path));

    const Coord2u dims = {FRAME_CAPTURE_WIDTH, FRAME_CAPTURE_HEIGHT};
    GrDeviceReadPixels(s.device, GR_FORMAT_ARGB8888, dims.x, dims.y, s.captureBits[0]);
    ImgBltLevels(s.bufferBits, nullptr, GR_FORMAT_RGB888, nullptr, s.captureBits, nullptr,
                 GR_FORMAT_ARGB8888, nullptr, dims, 1, 0, nullptr);
    TArray<uint8_t> bitmap;
    HFile file;
    if (ImgBmpWrite(s.bufferBits, nullptr, GR_FORMAT_RGB888, dims, 1, &bitmap))
        file = FileOpen(path, FILE_OPEN_WRITE, nullptr);
    if (!file)
    {
        LogMsg(LOG_ERROR, "Frame capture '%S' could not be written", path);
        return;
    }
    FileWrite(file, bitmap.Ptr(), bitmap.Count());
    HandleClose(file);
}

void ICaptureFree(IFrameSystem& s)
{
    if (!s.captureBits)
        return;
    ASSERT_TEXT(s.bufferBits, "s_bufferBits");
    MemFree(s.captureBits);
    MemFree(s.bufferBits);
    s.captureBits = nullptr;
    s.bufferBits = nullptr;
}

// Seconds until a draw that only a request wants is due (FrameIdle.h): one every
// FRAME_ASKED_DRAW_PERIOD at most, and after a slow drawn update not before twice its time has
// passed since it began.
float IAskedDrawWait(const IFrameSystem& s)
{
    const float share = s.drawCost >= FRAME_SLOW_DRAW_SECONDS ? 2 * s.drawCost : 0;
    return std::max(FRAME_ASKED_DRAW_PERIOD, share) - s.sinceDraw;
}

// Whether this update draws (FrameSetDrawOnChange); an update that does not tells the live
// context how long it may wait for input.
bool IDrawWanted(IFrameSystem& s, bool changed, bool blinked)
{
    if (!s.drawOnChange)
        return true;
    s.sinceDraw = std::min(s.sinceDraw + s.raw, FRAME_DRAW_LONGEST_WAIT);
    if (s.drewLast)
    {
        // Nothing waited for input after a drawn update: this step is what it took.
        s.drawCost = std::min(s.raw, FRAME_DRAW_LONGEST_WAIT);
        s.drewLast = false;
    }
    const uint32_t dispatches = EventGetDispatchCount();
    changed = changed || s.screenChanged || s.captureBits || dispatches != s.seenDispatches ||
              GrHasPendingLoads();
    s.seenDispatches = dispatches;
    bool draw = false;
    if (changed)
    {
        s.settle = FRAME_DRAW_SETTLE_SECONDS;
        draw = true;
    }
    else if (s.settle > 0)
    {
        s.settle -= s.raw;
        draw = true;
    }
    // A caret blink shows in the one frame it needs: settling after each would keep a window
    // with a blinking caret drawing for ever, as the blink comes every settling period.
    else if (blinked)
        draw = true;
    else if (s.drawRequested && IAskedDrawWait(s) <= 0)
        draw = true;
    if (draw)
    {
        s.drawRequested = false;
        s.sinceDraw = 0;
        s.drewLast = true;
        return true;
    }
    float wait = 1.0f;
    if (s.drawRequested)
        wait = std::min(wait, IAskedDrawWait(s));
    const float timer = IFrameTimersNextDue();
    if (timer >= 0)
        wait = std::min(wait, timer);
    const float caret = IFrameContentCaretWait();
    if (caret >= 0)
        wait = std::min(wait, caret);
    // Rounded up: a wait cut short to the millisecond below would find the asked draw not due.
    EventSetIdle((uint32_t)std::ceil(wait * 1000.0f));
    return false;
}

// One interface frame.
void IUpdate(const EventHandlerHdr* hdr, const void* data)
{
    ASSERT_TEXT(hdr->extra, "param");
    ASSERT_TEXT(hdr->bytes == sizeof(uint32_t), "hdr.bytes == sizeof(*data)");
    IFrameSystem& s = ISystem();
    if (s.smoothed <= 0)
        return;
    FrameMsgRenderTick tick = {s.smoothed, s.raw, hdr->extra};
    IFrameBroadcast(FRAME_MSG_RENDER_TICK, (uintptr_t)&tick, 0);
    IFrameTimersUpdate(s.raw);
    if (!s.screenKnown)
    {
        s.accumulated += s.smoothed;
        return;
    }
    float render = s.smoothed;
    if (s.accumulated != 0)
    {
        render = s.accumulated;
        s.accumulated = 0;
    }
    ASSERT_TEXT(render >= 0, "renderElapsed >= 0");
    render = std::min(render, 1.0f);
    bool changed = IFrameLayoutPass();
    // Input: the mouse finds what is under it after the changes, the gamepad moves its cursor and
    // times its held buttons.
    FrameMouseTick();
    FrameGamepadTick(IReadU32(data, 0));
    if (s.device)
        GrDeviceValidate(s.device);
    // The device cursor changes only while no sub-frame is open, as here after validation: the
    // frames may draw or clear while preparing, and the frame's sub-frame then stays open until
    // the present. A cursor changed while preparing reaches the device in the next frame.
    FrameCursorUpdateDevice();
    float prepare = render;
    IFrameBroadcast(FRAME_MSG_PREPARE, (uintptr_t)&prepare, 0);
    // Content is made of the graphics core's models: without a device (tests of the frame core)
    // nothing is painted or drawn.
    if (s.device && IFrameContentUpdate(render))
        changed = true;
    const bool blinked = IFrameContentTakeBlink();
    if (!IDrawWanted(s, changed, blinked))
        return;
    if (s.screenChanged)
    {
        s.screenChanged = false;
        if (s.device)
        {
            const uint32_t zero = 0;
            GrDeviceClear(s.device, GR_CLEAR_DEPTH, &zero);
        }
    }
    // The software cursor draws over the interface tree.
    if (s.device)
        FrameCacheDraw(render);
    FrameCursorDraw();
    if (s.captureBits && s.device)
        ICaptureFrame(s);
    IFrameBroadcast(FRAME_MSG_RENDER_DONE, 0, 0);
    if (s.device)
        GrDevicePresent(s.device);
}

void IApplyScreen(uint32_t width, uint32_t height, EventPair dpi)
{
    FrameSetScreenMetrics(width, height, dpi.x, dpi.y);
    FrameRelayoutAll();
    IFrameCursorScreenChanged();
    ISystem().screenChanged = true;
}

void IDpiChanged(const EventHandlerHdr* hdr, const void* data)
{
    ASSERT_TEXT(hdr->bytes == 8, "hdr.bytes == sizeof(*data)");
    if (!ISystem().screenKnown)
        return;
    const EventPair size = EventGetClientSize();
    IApplyScreen(size.x, size.y, {IReadU32(data, 0), IReadU32(data, 1)});
}

void IClientSize(const EventHandlerHdr* hdr, const void* data)
{
    ASSERT_TEXT(hdr->bytes == 8, "hdr.bytes == sizeof(*data)");
    IFrameSystem& s = ISystem();
    const uint32_t width = IReadU32(data, 0);
    const uint32_t height = IReadU32(data, 1);
    const bool valid = width && height;
    if (!s.screenKnown || valid)
    {
        s.screenKnown = valid;
        if (valid)
            IApplyScreen(width, height, EventGetDpi());
    }
    else
    {
        s.accumulated = 0;
        s.screenKnown = false;
    }
}

void IImeMode(const EventHandlerHdr* hdr, const void* data)
{
    ASSERT_TEXT(hdr->bytes == 12, "hdr.bytes == sizeof(*data)");
    IFrameSystem& s = ISystem();
    const uint32_t state = IReadU32(data, 2);
    // A full-screen input method needs the dialog mode of the full-screen mode.
    if (s.device && state == 3 && IReadU32(data, 0) == 0 &&
        GrDeviceGetModeMetric(s.device, GR_MODE_FULLSCREEN, GR_METRIC_DIALOG_MODE) == 0)
    {
        GrDeviceSetModeMetric(s.device, GR_MODE_FULLSCREEN, GR_METRIC_DIALOG_MODE, 1);
        GrDeviceSetModeMetric(s.device, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE, 0);
    }
    const uint32_t previous = FrameKeyGetImeState();
    IFrameKeyImeMode(IReadU32(data, 0), IReadU32(data, 1), state);
    if (state == previous)
        return;
    FrameMsgPair msg = {previous, state};
    IFrameBroadcast(FRAME_MSG_IME_STATE, (uintptr_t)&msg, 0);
}

void IPosted(const EventHandlerHdr* hdr, const void* data)
{
    ASSERT_TEXT(hdr->bytes >= sizeof(EventPostMsg), "hdr.bytes >= sizeof(*data)");
    FrameMsgNetEvent msg = {IReadU32(data, 0), IReadU32(data, 1), IReadU32(data, 2),
                            (const uint8_t*)data + sizeof(EventPostMsg)};
    IFrameBroadcast(FRAME_MSG_NET_EVENT, (uintptr_t)&msg, 0);
}

void IImeEvent(const EventHandlerHdr*, const void*)
{
    IFrameBroadcast(FRAME_MSG_IME_EVENT, 0, 0);
}

void IRegisterHandlers()
{
    EventRegisterHandler(EVENT_TICK, ITick, 0);
    EventRegisterHandler(EVENT_UPDATE, IUpdate, 0);
    IFrameCursorRegisterHandlers();
    EventRegisterHandler(EVENT_DPI, IDpiChanged, 0);
    EventRegisterHandler(EVENT_IME_MODE, IImeMode, 0);
    IFrameKeyRegisterHandlers();
    IFrameMouseRegisterHandlers();
    EventRegisterHandler(EVENT_POST, IPosted, 0);
    EventRegisterHandler(EVENT_IME_NOTIFY, IImeEvent, 0);
    EventRegisterHandler(EVENT_CLIENT_SIZE, IClientSize, 0);
    IFrameGamepadRegisterHandlers();
    IFrameTouchRegisterHandlers();
}

void IStart(uint32_t width, uint32_t height, EventPair dpi)
{
    IFrameSystem& s = ISystem();
    if (width && height && dpi.x && dpi.y)
    {
        FrameSetScreenMetrics(width, height, dpi.x, dpi.y);
        s.screenKnown = true;
    }
    else
    {
        FrameSetScreenMetrics(1024, 768, 96, 96);
        s.screenKnown = false;
    }
    FrameCreateObject(nullptr, 0, 0, nullptr, 0, nullptr);
    s.initialized = true;
}

} // namespace

void FrameSetDrawOnChange(bool on)
{
    ISystem().drawOnChange = on;
}

void FrameRequestDraw()
{
    ISystem().drawRequested = true;
}

void FrameInitialize(HGrDevice device)
{
    IFrameSystem& s = ISystem();
    ASSERT_TEXT(!s.initialized, "!s_initialized");
    ASSERT_TEXT(device, "device");
    s = IFrameSystem();
    if (EventIsPlayback())
        ICaptureStart(s, device);
    EventSetGrDevice(device);
    s.device = device;
    IRegisterHandlers();
    IStart(EventGetClientSize().x, EventGetClientSize().y, EventGetDpi());
    if (EventIsPlayback())
        FrameShowCursor(false); // a replay draws no cursor
}

void FrameDeliverNetEventForTests(const FrameMsgNetEvent& event)
{
    FrameMsgNetEvent msg = event;
    IFrameBroadcast(FRAME_MSG_NET_EVENT, (uintptr_t)&msg, 0);
}

void FrameAdvanceForTests(float seconds)
{
    if (!(seconds > 0))
        return;
    FrameMsgUpdateTick msg = {seconds, seconds};
    IFrameBroadcast(FRAME_MSG_UPDATE_TICK, (uintptr_t)&msg, 0);
    IFrameTimersUpdate(seconds);
}

void FrameInitializeForTests(uint32_t width, uint32_t height)
{
    IFrameSystem& s = ISystem();
    ASSERT_TEXT(!s.initialized, "!s_initialized");
    s = IFrameSystem();
    if (PropContextGet() && PropGetSlot(PROP_SLOT_EVENT))
        IRegisterHandlers();
    IStart(width, height, {96, 96});
}

void FrameShutdown()
{
    IFrameSystem& s = ISystem();
    if (!s.initialized)
        return;
    if (FrameObject* root = IFrameRoot())
        FrameDestroy(IFrameId(root));
    IFrameGamepadShutdown();
    IFrameKeyShutdown();
    IFrameMouseShutdown();
    IFrameTouchShutdown();
    IFrameNonclientShutdown();
    IFrameCursorShutdown();
    IFrameIdsResetForShutdown();
    ICaptureFree(s);
    FrameFlushArtTextures();
    FrameFontShutdown();
    IFrameContentResetForShutdown();
    s.initialized = false;
}

bool FrameGetButtonState(unsigned button)
{
    ASSERT_TEXT(button < BUTTONS, "button < BUTTONS");
    // The OS input numbers the middle button 1 and the right button 2.
    return EventIsMouseButtonDown(button == 1 ? 2 : button == 2 ? 1 : button);
}

HGrDevice IFrameGetDevice()
{
    return ISystem().device;
}

bool FrameGetKeyState(unsigned key)
{
    return EventIsKeyDown(key);
}
