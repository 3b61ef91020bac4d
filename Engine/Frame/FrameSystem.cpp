// Frame system start-up, the tick and update events that drive it, and shutdown.
#include "Engine/Frame/FrameLocal.h"

#include "Engine/Event/Event.h"
#include "Engine/Gr/GrDevice.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"

#include <algorithm>

void IFrameIdsResetForShutdown();

namespace
{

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
    uint32_t imeState = 0;
    HGrDevice device; // none in tests that run without drawing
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

// One interface frame.
void IUpdate(const EventHandlerHdr* hdr, const void*)
{
    ASSERT_TEXT(hdr->extra, "param");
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
    FrameLayoutPass();
    if (s.device)
        GrDeviceValidate(s.device);
    float prepare = render;
    IFrameBroadcast(FRAME_MSG_PREPARE, (uintptr_t)&prepare, 0);
    if (s.screenChanged)
    {
        s.screenChanged = false;
        if (s.device)
        {
            const uint32_t zero = 0;
            GrDeviceClear(s.device, GR_CLEAR_DEPTH, &zero);
        }
    }
    IFrameBroadcast(FRAME_MSG_RENDER_DONE, 0, 0);
    if (s.device)
        GrDevicePresent(s.device);
}

void IApplyScreen(uint32_t width, uint32_t height, EventPair dpi)
{
    FrameSetScreenMetrics(width, height, dpi.x, dpi.y);
    FrameRelayoutAll();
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
    if (state == s.imeState)
        return;
    FrameMsgPair msg = {s.imeState, state};
    s.imeState = state;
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
    EventRegisterHandler(EVENT_DPI, IDpiChanged, 0);
    EventRegisterHandler(EVENT_IME_MODE, IImeMode, 0);
    EventRegisterHandler(EVENT_POST, IPosted, 0);
    EventRegisterHandler(EVENT_IME_NOTIFY, IImeEvent, 0);
    EventRegisterHandler(EVENT_CLIENT_SIZE, IClientSize, 0);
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

void FrameInitialize(HGrDevice device)
{
    IFrameSystem& s = ISystem();
    ASSERT_TEXT(!s.initialized, "!s_initialized");
    ASSERT_TEXT(device, "device");
    s = IFrameSystem();
    EventSetGrDevice(device);
    s.device = device;
    IRegisterHandlers();
    IStart(EventGetClientSize().x, EventGetClientSize().y, EventGetDpi());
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
    IFrameIdsResetForShutdown();
    s.initialized = false;
}

bool FrameGetButtonState(unsigned button)
{
    return EventIsMouseButtonDown(button);
}

bool FrameGetKeyState(unsigned key)
{
    return EventIsKeyDown(key);
}
