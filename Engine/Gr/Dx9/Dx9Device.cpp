// The device: open and close, the device window and its events, creation and reset of the
// Direct3D device with the depth and behaviour fallbacks, the lost-device protocol, applying
// device changes, gamma, scenes and the present with the frame-rate limit.
#include "Engine/Gr/Dx9/Dx9Local.h"

#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/OsInput.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/D3d9/D3d9Layer.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/Window/X11/GrWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{

// Takes a context from window to device to presented frame. Opening finds the adapter and makes
// the window; the device itself comes with the first IDx9DeviceUpdate whose bits include a window
// change, which places the window, creates or resets the device and moves the window to match the
// back buffer. A present that finds the device lost sets devLost, and the next
// IDx9DeviceBeginScene tries to repair it through an update. Window events write metrics or start
// updates; s_updating, shared by all contexts, keeps events raised during an update from being
// taken for the user's.
uint32_t s_updating = 0;
uint32_t s_infoLogged = 0;

constexpr uint32_t DX9_CHANGE_FRAME_RATE = 0x10;
constexpr uint32_t DX9_CHANGES_DESKTOP = 0x880;
constexpr uint32_t DX9_CHANGE_SHADERS = 0x1000;
// Any of these bits makes IDx9DeviceUpdate create or reset the device, unless the window is
// minimised. Bit 0x80, which the callers here pass for a rebuild, is also in the desktop, clip,
// cursor, gamma and viewport masks, so those settings are applied again too. The move bit 0x400 is
// in none of them, so a mere move keeps the device.
constexpr uint32_t DX9_CHANGES_WINDOW = 0x2B8D;
constexpr uint32_t DX9_CHANGE_MOVE = 0x400;
constexpr uint32_t DX9_CHANGES_CLIP = 0x2082;
constexpr uint32_t DX9_CHANGES_CURSOR = 0x2080;
constexpr uint32_t DX9_CHANGES_GAMMA = 0x20A0;
constexpr uint32_t DX9_CHANGES_VIEWPORT = 0x42080;
constexpr uint32_t DX9_CHANGES_FILTER = 0x24000;
constexpr uint32_t DX9_CHANGE_TEXTURE_DETAIL = 0x8000;
constexpr uint32_t DX9_CHANGE_FIT = 0x80000;
// All three bits lie within DX9_CHANGES_WINDOW, so a display change resets the device; its 0x2000
// also brings back clip planes, cursor, gamma and viewport.
constexpr uint32_t DX9_CHANGES_DISPLAY = 0x2005;
constexpr uint32_t DX9_METRIC_FAMILY_A = 20, DX9_METRIC_FAMILY_B = 21, DX9_METRIC_DEVICE_ID = 17,
                   DX9_METRIC_VENDOR_ID = 18, DX9_METRIC_VIDEO_MEMORY = 25;

// Decides 16 or 32 bits for the colour depth, dithering and memory estimate. The 24-bit R8G8B8
// counts as 32, and any format not listed counts as 16.
bool IIs32Bit(uint32_t format)
{
    return format == D3DFMT_R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

// Drops the references IDx9DeviceFetchSurfaces took. With all set, the device goes too, after the
// performance display and the surfaces that belong to it.
void IReleaseSurfaces(Dx9DeviceContext* context, bool all)
{
    IDx9Release(&context->backBuffer);
    IDx9Release(&context->deviceDepth);
    IDx9Release(&context->readBack);
    if (!all)
        return;
    IDx9PerfDestroy(context);
    if (context->device)
        context->device->Release();
    context->device = nullptr;
}

// Runs before a reset with all false, which keeps the shaders, and at close with all true. The
// vertex-format cache is destroyed and the current format forgotten together, so that no draw
// relies on a declaration that is gone.
void IReleaseResources(Dx9DeviceContext* context, bool all)
{
    if (all)
        IDxShaderDestroyAll(context);
    IDx9FvfDestroyCache(&context->fvfCache, &context->link);
    IDxDrawForgetVertexFormat(context);
    IDxBufferDestroyAll(context);
    IDxTextureReleaseAll(context, all);
    IDx9Release(&context->largeDepth);
    context->largeDepthWidth = context->largeDepthHeight = 0;
}

// Works out the client rectangle in screen coordinates, starting from the window's present one. In
// windowed mode the position metrics override it and FitRect may then adjust the result. The
// rectangle goes to windowRect, from which IDx9DeviceCreate takes the back buffer's size, and back
// into the metrics, which IMoveWindow reads; this must therefore run before both.
void IPlaceWindow(Dx9DeviceContext* context, uint32_t bits)
{
    const uint32_t mode = context->devMode;
    Win32WindowRect rect = {0, 0, 0, 0};
    if (context->devWindow)
        context->devWindow->GetClientScreenRect(&rect);
    int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (mode == GR_MODE_WINDOWED)
    {
        rect.left = (int32_t)IDx9MetricOr(context, GR_METRIC_WINDOW_X, (uint32_t)rect.left);
        rect.top = (int32_t)IDx9MetricOr(context, GR_METRIC_WINDOW_Y, (uint32_t)rect.top);
    }
    if (mode == GR_MODE_FULLSCREEN && context->desktopMode.Width && context->desktopMode.Height)
    {
        // The display mode never changes on this platform: full screen covers the desktop at its
        // own size, whatever size the mode's metrics ask for (they learn it below).
        width = (int32_t)context->desktopMode.Width;
        height = (int32_t)context->desktopMode.Height;
    }
    else
    {
        width = (int32_t)IDx9MetricOr(context, GR_METRIC_WIDTH, (uint32_t)width);
        height = (int32_t)IDx9MetricOr(context, GR_METRIC_HEIGHT, (uint32_t)height);
    }
    Win32WindowRect placed = {rect.left, rect.top, rect.left + width, rect.top + height};
    if (context->devWindow)
    {
        context->monitor = context->devWindow->GetMonitor();
        if (mode == GR_MODE_WINDOWED)
            context->devWindow->FitRect(&placed, placed, (bits & DX9_CHANGE_FIT) != 0);
    }
    context->windowRect[0] = placed.left;
    context->windowRect[1] = placed.top;
    context->windowRect[2] = placed.right;
    context->windowRect[3] = placed.bottom;
    IDx9SetMetric(context, mode, GR_METRIC_WINDOW_X, (uint32_t)placed.left, 0);
    IDx9SetMetric(context, mode, GR_METRIC_WINDOW_Y, (uint32_t)placed.top, 0);
    IDx9SetMetric(context, mode, GR_METRIC_WIDTH, (uint32_t)(placed.right - placed.left), 0);
    IDx9SetMetric(context, mode, GR_METRIC_HEIGHT, (uint32_t)(placed.bottom - placed.top), 0);
}

// Moves the window to the metrics rather than to windowRect, because IDx9DeviceUpdate has by then
// replaced the width and height with those of the real back buffer. Full screen expects the
// origin.
void IMoveWindow(Dx9DeviceContext* context)
{
    if (context->devMode == GR_MODE_HIDDEN || !context->devWindow)
        return;
    const int32_t x = (int32_t)IDx9MetricOr(context, GR_METRIC_WINDOW_X, 0);
    const int32_t y = (int32_t)IDx9MetricOr(context, GR_METRIC_WINDOW_Y, 0);
    if (context->devMode == GR_MODE_FULLSCREEN)
    {
        ASSERT(!x);
        ASSERT(!y);
    }
    context->devWindow->MoveClient(x, y, (int32_t)IDx9MetricOr(context, GR_METRIC_WIDTH, 0),
                                   (int32_t)IDx9MetricOr(context, GR_METRIC_HEIGHT, 0));
}

void ISetGamma(Dx9DeviceContext* context)
{
    uint32_t metric = 0;
    if (!(context->adapter.caps & 0x20) || !IDx9Metric(context, GR_METRIC_GAMMA, &metric) ||
        !context->device)
        return;
    // The metric is fixed point with 16 fraction bits: 65536 is 1.0 and 131072 is 2.0. Zero counts
    // as 1.0, which also keeps the exponent below from dividing by zero.
    const double gamma = metric ? metric / 65536.0 : 1.0;
    D3DGAMMARAMP current = {}, ramp = {};
    context->device->GetGammaRamp(0, &current);
    for (int i = 0; i < 256; ++i)
    {
        // With gamma 2.0, entry 64 is the square root of 64/255, about 0.501, times 65535, so
        // 32831. Entry 0 stays 0 and entry 255 stays 65535 for every gamma.
        const uint16_t v = (uint16_t)std::floor(std::pow(i / 255.0, 1.0 / gamma) * 65535.0);
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = v;
    }
    if (!memcmp(&current, &ramp, sizeof(ramp)))
    {
        // The same ramp again: one bit of the last entries changes, so that the driver sees it.
        ramp.red[255] ^= 1;
        ramp.green[255] ^= 1;
        ramp.blue[255] ^= 1;
    }
    context->device->SetGammaRamp(0, 0, &ramp);
}

void ILogDeviceInfo(Dx9DeviceContext* context)
{
    if (s_infoLogged)
        return;
    // Shared by the whole process, so a second context or a later device creation logs nothing.
    s_infoLogged = 1;
    D3DADAPTER_IDENTIFIER9 id = {};
    DX9_CHECK(IDx9BindGetD3D()->GetAdapterIdentifier(context->adapter.ordinal, 0, &id));
    char text[1024];
    const uint64_t v = id.DriverVersion;
    // The driver version packs four 16-bit parts, the highest first: 0x0008000F000B0001 prints as
    // 8.15.0011.0001. Video memory is kept in bytes, and the shift by 20 gives megabytes.
    snprintf(text, sizeof(text),
             "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = "
             "%u.%u.%04u.%04u\r\nDescription = %s\r\n"
             "Compat      = 0x%08x\r\nVidMem      = %u MB\r\n",
             id.VendorId, id.DeviceId, (unsigned)(v >> 48), (unsigned)(v >> 32) & 0xFFFF,
             (unsigned)(v >> 16) & 0xFFFF, (unsigned)v & 0xFFFF, id.Description,
             context->adapter.compatFlags, context->adapter.videoMemory >> 20);
    ErrLogSection("DirectX Device Info", text);
}

// One creation attempt; an exception of the driver counts as a failure (this layer throws none).
HRESULT IDx9DeviceCreateGuarded(Dx9DeviceContext* context, uint32_t behavior,
                                D3DPRESENT_PARAMETERS* params)
{
    IDirect3D9* d3d = IDx9BindGetD3D();
    const uintptr_t window = context->devWindow ? context->devWindow->GetHandle() : 0;
    return d3d->CreateDevice(context->adapter.ordinal, context->adapter.deviceType, window,
                             behavior, params, &context->device);
}

// Creates or resets the device; false (the device lost) when neither depth format works.
bool IDx9DeviceCreate(Dx9DeviceContext* context)
{
    if (context->device && !context->resetFailed)
    {
        // The device lets go of a render-target texture it still draws into: a reset needs every
        // default-pool resource released. (After a failed reset the device has no surfaces.)
        IDx9DeviceFetchSurfaces(context);
        DX9_CHECK(context->device->SetRenderTarget(0, context->backBuffer));
        DX9_CHECK(context->device->SetDepthStencilSurface(context->deviceDepth));
        context->devRenderTarget = DDI_INVALID_ID;
        context->depthDisabled = 0;
    }
    // Runs for creation as well as for a reset, and after the render target was put back to the
    // back buffer, so that no released texture is still bound.
    IReleaseResources(context, false);
    const bool desktop32 = IIs32Bit(context->desktopMode.Format);
    const bool fullScreen = context->devMode == GR_MODE_FULLSCREEN;
    uint32_t colorBits = 0, refresh = 0, format = context->desktopMode.Format;
    if (fullScreen)
    {
        colorBits = IDx9MetricOr(context, GR_METRIC_COLOR_BITS, desktop32 ? 32 : 16);
        // Full screen knows two depths only: a metric of 24 becomes 32, and anything up to 16
        // becomes 16. The rounded value is written back so that the metric shows what was really
        // asked for.
        colorBits = colorBits <= 16 ? 16 : 32;
        IDx9SetMetric(context, context->devMode, GR_METRIC_COLOR_BITS, colorBits, 0);
        format = colorBits == 32 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
        refresh = IDx9MetricOr(context, GR_METRIC_REFRESH_RATE, 0);
    }
    // Three cases: without the metric Direct3D's default interval stands, zero presents at once
    // and any other value waits for one vertical blank.
    uint32_t vsync = 0, interval = D3DPRESENT_INTERVAL_DEFAULT;
    if (IDx9Metric(context, GR_METRIC_VSYNC, &vsync))
        interval = vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;

    uint32_t msType = 0, msQuality = 0;
    uint32_t level = 0;
    if (!(context->adapter.compatFlags & 0x200) &&
        IDx9Metric(context, GR_METRIC_MULTISAMPLE, &level) && level)
    {
        // A level the tables do not hold, or one the adapter does not offer, creates without.
        if (level > 4 || !(context->adapter.caps & (0x200u << level)))
            LogMsg(LOG_ERROR,
                   "Direct3D 9: anti-aliasing level %u is not offered by the adapter; none used",
                   level);
        else if (context->adapter.nonMaskable)
        {
            msType = D3DMULTISAMPLE_NONMASKABLE;
            msQuality = context->adapter.qualityTable[level];
        }
        else
        {
            // Indexed by level, giving the number of samples: level 3 asks for 4 and level 4 for
            // 8. Entry 0 is not reached, since level 0 skips this block.
            static const uint32_t s_types[5] = {0, 2, 3, 4, 8};
            msType = s_types[level];
        }
    }
    const uint32_t dialogMode = IDx9MetricOr(context, GR_METRIC_DIALOG_MODE, 0);

    D3DPRESENT_PARAMETERS p = {};
    // An empty or inverted rectangle still gives a size of 1: zero would make a windowed device
    // take the window's own size, and a negative one would turn into a huge unsigned number.
    p.BackBufferWidth = (uint32_t)std::max(context->windowRect[2] - context->windowRect[0], 1);
    p.BackBufferHeight = (uint32_t)std::max(context->windowRect[3] - context->windowRect[1], 1);
    p.BackBufferFormat = format;
    p.BackBufferCount = 0;
    p.MultiSampleType = msType;
    p.MultiSampleQuality = msQuality;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = context->devWindow ? context->devWindow->GetHandle() : 0;
    p.Windowed = fullScreen ? 0 : 1;
    // Direct3D makes the depth surface together with the back buffer and in the same size;
    // IDx9DeviceFetchSurfaces picks it up later as deviceDepth.
    p.EnableAutoDepthStencil = 1;
    // Dialog mode needs a lockable back buffer, so the flag has to be chosen here, ahead of the
    // SetDialogBoxMode call that follows a successful creation.
    p.Flags = dialogMode ? (uint32_t)D3DPRESENTFLAG_LOCKABLE_BACKBUFFER : 0u;
    // A windowed device must ask for 0, since it runs at the desktop's rate.
    p.FullScreen_RefreshRateInHz = fullScreen ? refresh : 0;
    p.PresentationInterval = interval;

    // Counts down over the depth formats: 1 is D24S8 with stencil, 0 is D16 without. A windowed
    // device with compatibility flag 0x4000 starts at 0 and so gets D16 only. Both loops leave by
    // break before the decrement, because the value that worked decides stencilAvailable below.
    int tries = (!fullScreen && (context->adapter.compatFlags & 0x4000)) ? 0 : 1;
    const bool reset = context->device != nullptr;
    if (reset)
    {
        // Reset fails while references to the old swap chain's surfaces are held, among them those
        // fetched at the top of this function.
        IDx9Release(&context->backBuffer);
        IDx9Release(&context->deviceDepth);
        IDx9Release(&context->readBack);
        HRESULT result = E_FAIL;
        for (; tries >= 0; --tries)
        {
            p.AutoDepthStencilFormat = tries ? D3DFMT_D24S8 : D3DFMT_D16;
            // The call may write to the parameters it is given, so each try works on a copy. Only
            // a successful copy replaces p, whose final formats are stored in the context below.
            D3DPRESENT_PARAMETERS attempt = p;
            context->device->TestCooperativeLevel();
            result = context->device->Reset(&attempt);
            if (!D3dFailed(result))
            {
                p = attempt;
                break;
            }
        }
        if (D3dFailed(result))
        {
            // The device object is kept. devLost makes the next IDx9DeviceBeginScene try again,
            // and resetFailed makes that try skip fetching surfaces the device no longer has.
            context->devLost = 1;
            context->resetFailed = 1;
            return false;
        }
    }
    else
    {
        // Decided at creation only, since Reset cannot change the behaviour flags of an existing
        // device.
        context->softwareVertexProcessing =
            (context->adapter.compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING) ||
            !(context->adapter.caps & DX9_CAPS_VERTEX_SHADERS);
        const uint32_t behavior = context->softwareVertexProcessing
                                      ? D3DCREATE_SOFTWARE_VERTEXPROCESSING
                                      : D3DCREATE_HARDWARE_VERTEXPROCESSING;
        bool created = false;
        for (; tries >= 0 && !created; --tries)
        {
            p.AutoDepthStencilFormat = tries ? D3DFMT_D24S8 : D3DFMT_D16;
            // Each depth format goes through all behaviours before the next format is tried. A
            // hardware adapter thus gets up to six attempts in all: pure, plain and software with
            // D24S8, then the same three with D16. Other device types get one attempt per format.
            uint32_t attempts[3];
            unsigned count = 0;
            if (context->adapter.deviceType == D3DDEVTYPE_HAL)
            {
                // The pure device comes first also with software processing, which Direct3D
                // refuses at once; the next attempt then takes the behaviour alone.
                attempts[count++] = behavior | D3DCREATE_PUREDEVICE;
                attempts[count++] = behavior;
            }
            attempts[count++] = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
            for (unsigned i = 0; i < count && !created; ++i)
            {
                D3DPRESENT_PARAMETERS attempt = p;
                if (!D3dFailed(IDx9DeviceCreateGuarded(context, attempts[i], &attempt)))
                {
                    created = true;
                    p = attempt;
                    // The last attempt may succeed after hardware processing was refused, so the
                    // flag has to follow what was really created.
                    if (attempts[i] == D3DCREATE_SOFTWARE_VERTEXPROCESSING)
                        context->softwareVertexProcessing = 1;
                }
            }
            if (created)
                break;
        }
        if (!created)
        {
            // With no device the next update comes back to this creation branch.
            // IDx9DeviceBeginScene does not retry in this state; it reports the device lost until
            // an update has created one.
            context->device = nullptr;
            context->devLost = 1;
            return false;
        }
        ILogDeviceInfo(context);
        // These facts belong to the adapter and not to a mode, so all three modes get them, and a
        // reset has no need to write them again.
        for (uint32_t mode = 0; mode < 3; ++mode)
        {
            IDx9SetMetric(context, mode, DX9_METRIC_VIDEO_MEMORY, context->adapter.videoMemory, 0);
            IDx9SetMetric(context, mode, DX9_METRIC_FAMILY_A, context->adapter.familyA, 0);
            IDx9SetMetric(context, mode, DX9_METRIC_FAMILY_B, context->adapter.familyB, 0);
            IDx9SetMetric(context, mode, DX9_METRIC_DEVICE_ID, context->adapter.deviceId, 0);
            IDx9SetMetric(context, mode, DX9_METRIC_VENDOR_ID, context->adapter.vendorId, 0);
        }
    }
    IDirect3DDevice9* device = context->device;
    // True only when D24S8 was the format that worked; D16 has no stencil bits.
    context->stencilAvailable = tries == 1;
    context->devLost = 0;
    context->resetFailed = 0;
    context->depthBound = 1; // the device's own depth surface with its back buffer
    if (fullScreen)
        DX9_CHECK(device->SetDialogBoxMode(dialogMode ? 1 : 0));
    DX9_CHECK(device->GetDisplayMode(0, &context->displayMode));
    context->depthFormat = p.AutoDepthStencilFormat;
    context->multiSampleType = p.MultiSampleType;
    context->multiSampleQuality = p.MultiSampleQuality;
    context->videoMemory = context->adapter.videoMemory;
    context->budget.budget = context->videoMemory;

    // Dithering is for 16-bit targets: full screen goes by the depth chosen above, a window by the
    // desktop's. A window on an X8R8G8B8 desktop therefore gets none.
    const bool dither = fullScreen ? colorBits == 16 : !desktop32;
    DX9_CHECK(
        device->SetRenderState(D3DRS_NORMALIZENORMALS, (context->adapter.caps & 0x100) ? 1 : 0));
    DX9_CHECK(device->SetRenderState(D3DRS_DITHERENABLE, dither ? 1 : 0));
    DX9_CHECK(device->SetRenderState(D3DRS_LOCALVIEWER, 0));
    D3DMATERIAL9 material = {};
    material.Diffuse = material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    DX9_CHECK(device->SetMaterial(&material));

    // A new or reset device starts with default states and without the resources released above,
    // so the drawing, shader and texture code must rebuild theirs before anything is drawn. The
    // gamma ramp is set again for the same reason.
    IDxDrawResetState(context);
    IDxShaderResetStatesOf(context);
    IDxTextureRecreate(context);
    ISetGamma(context);
    // The stencil bit is added to the reported value only. It depends on the depth format of this
    // creation, while adapter.caps describes the adapter.
    IDx9SetMetric(context, context->devMode, GR_METRIC_CAPS,
                  context->adapter.caps | (context->stencilAvailable ? DX9_CAPS_STENCIL : 0), 0);
    // Only a reset is announced; a first creation is not. The callback comes last, when the device
    // is usable again and devLost is clear.
    if (reset)
    {
        OsInputPostWindowMessage(context->devWindow ? context->devWindow->GetHandle() : 0,
                                 OS_WM_APP1, 0, 0);
        if (IDx9Callbacks().deviceNotifyReset)
            IDx9Callbacks().deviceNotifyReset(context->deviceIndex);
    }
    return true;
}

// An update started by a window event clears s_updating when it ends, also after a failure.
void IUpdateFromEvent(Dx9DeviceContext* context, uint32_t bits)
{
    IDx9DeviceUpdate(context, bits);
}

} // namespace

// Refreshes desktopMode, on which the full-screen size, the windowed format and the dithering
// depend. Without Direct3D, or with the device lost, it assumes 1024 by 768 in 32 bits with
// refresh rate 0, so that callers still have a size to place a window with. Other failures reach
// the check.
void IDx9DeviceReadDesktopMode(Dx9DeviceContext* context)
{
    IDirect3D9* d3d = IDx9BindGetD3D();
    HRESULT result =
        d3d ? d3d->GetAdapterDisplayMode(context->adapter.ordinal, &context->desktopMode) : E_FAIL;
    if (result == D3DERR_DEVICELOST || !d3d)
    {
        context->desktopMode = {1024, 768, 0, D3DFMT_X8R8G8B8};
        result = D3D_OK;
    }
    DX9_CHECK(result);
    if (context->devWindow)
        context->devWindow->SetModeSize((int32_t)context->desktopMode.Width,
                                        (int32_t)context->desktopMode.Height);
    IDx9SetMetric(context, context->devMode, GR_METRIC_DESKTOP_REFRESH_RATE,
                  context->desktopMode.RefreshRate, 0);
}

// Only leaves a note: IDx9DevicePresent clears it and posts OS_WM_APP0 to the window, so the
// request is passed on between frames.
void IDx9DeviceSetResetRequested(Dx9DeviceContext* context)
{
    context->resetRequested = 1;
}

// Fetches on demand whatever is not held yet. Each getter adds a reference, which must be released
// before a reset. IDx9DevicePresent drops both, so users of these pointers call this again in the
// next frame; backBufferDesc keeps its values in between.
void IDx9DeviceFetchSurfaces(Dx9DeviceContext* context)
{
    if (!context->device)
        return;
    if (!context->backBuffer)
    {
        DX9_CHECK(
            context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &context->backBuffer));
        DX9_CHECK(context->backBuffer->GetDesc(&context->backBufferDesc));
    }
    if (!context->deviceDepth)
        context->device->GetDepthStencilSurface(&context->deviceDepth);
}

// Prepares everything except the device. The mode stays hidden until the end, so that events
// during window creation do not act on a windowed context. A windowless context gets no create
// event and therefore reads the desktop mode itself.
unsigned IDx9DeviceOpen(Dx9DeviceContext* context, const DdiCmdOpen& cmd)
{
    context->devMode = GR_MODE_HIDDEN;
    if (!IDx9BindAcquire())
        return DDI_NO_API;
    if (!IDx9AdapterGet(cmd.adapter, &context->adapter))
        return DDI_NO_DEVICE;
    context->windowless = !D3d9LayerDrawsToWindows();
    if (!context->windowless)
    {
        const DdiCallbacks& callbacks = IDx9Callbacks();
        const char* title =
            callbacks.deviceGetTitle ? callbacks.deviceGetTitle(context->deviceIndex) : "Untitled";
        context->devWindow = Win32WindowCreate(
            title, (context->adapter.compatFlags & 0x2) ? (uint32_t)GR_WINDOW_FLAG_OWN_CURSOR : 0u,
            IDx9DeviceWindowEvent, context);
        if (!context->devWindow)
            return DDI_NO_DEVICE;
    }
    else
        IDx9DeviceReadDesktopMode(context);
    context->viewport[0] = context->viewport[1] = 0.0f;
    context->viewport[2] = context->viewport[3] = 1.0f;
    context->frameCounter = 1;
    context->frustumId = context->cursorTextureId = context->devRenderTarget = DDI_INVALID_ID;
    context->devMode = GR_MODE_WINDOWED;
    // Every matrix takes three constants of what is left after 53, rounded down: 256 constants
    // give 203 / 3 = 67 matrices.
    if (context->adapter.caps & DX9_CAPS_VERTEX_SHADERS)
        context->maxSkinningMatrices = (context->adapter.vsConstants - 53) / 3;
    return DDI_OK;
}

// Brings window and device in line with the mode and the changed metrics named by bits. Returns 1
// when done, and 0 when there is no window to work on or the device could not be created or reset.
// The steps depend on each other: mode, desktop, window placement, device, then the settings that
// need a working device.
int IDx9DeviceUpdate(Dx9DeviceContext* context, uint32_t bits)
{
    if (!context->devWindow && !context->windowless)
        return 0;
    // Takes in the display change that arrived during an earlier update, when the event could not
    // start one of its own.
    bits |= context->pendingChanges;
    context->pendingChanges = 0;
    // A reset must not happen inside a scene.
    IDx9DeviceEndScene(context);
    ASSERT_TEXT(!s_updating, "!s_updating");
    s_updating = 1;

    const DdiCallbacks& callbacks = IDx9Callbacks();
    uint32_t mode = context->devMode;
    if (callbacks.deviceGetMode)
        callbacks.deviceGetMode(context->deviceIndex, &mode);
    // Compatibility flag 0x40000 turns windowed into full screen. The final mode goes back through
    // deviceSetMode, so that the owner of the setting sees what is really used.
    if ((context->adapter.compatFlags & 0x40000) && mode == GR_MODE_WINDOWED)
        mode = GR_MODE_FULLSCREEN;
    context->devMode = mode;
    if (callbacks.deviceSetMode)
        callbacks.deviceSetMode(context->deviceIndex, mode, 0);

    // Must come before the placement and the creation, which read the size and the format from
    // desktopMode.
    if (mode == GR_MODE_WINDOWED || mode == GR_MODE_FULLSCREEN || (bits & DX9_CHANGES_DESKTOP))
        IDx9DeviceReadDesktopMode(context);
    if (bits & DX9_CHANGE_SHADERS)
        IDxShaderDestroyAll(context);
    if ((bits & GR_DIRTY_TITLE) && context->devWindow && callbacks.deviceGetTitle)
        context->devWindow->SetTitle(callbacks.deviceGetTitle(context->deviceIndex));
    if (bits & DX9_CHANGE_FRAME_RATE)
    {
        const uint32_t rate = IDx9MetricOr(context, GR_METRIC_FRAME_RATE, 0);
        // Whole milliseconds, rounded down: a rate of 60 gives 16. Rate 0 gives 0, which turns the
        // limit off, and so does any rate above 1000.
        context->frameIntervalMs = rate ? 1000 / rate : 0;
    }

    Win32Window* window = context->devWindow;
    const bool minimised = window && window->IsMinimized();
    // The device takes its size from the window, so a minimised window does not reset it; the
    // branch below then only places and moves the window.
    if ((bits & DX9_CHANGES_WINDOW) && !minimised)
    {
        if (window)
        {
            const uintptr_t parent = callbacks.deviceGetParentWindow
                                         ? callbacks.deviceGetParentWindow(context->deviceIndex)
                                         : 0;
            window->SetStyle(mode, IDx9MetricOr(context, GR_METRIC_WINDOW_STYLE, 0), parent);
        }
        IPlaceWindow(context, bits);
        // Without a device, or after a failed reset, the back buffer's size is not known: metrics
        // 10 and 11 stay as they are for the next attempt.
        if (!IDx9DeviceCreate(context))
        {
            // The early way out must clear the flag as well, or the next update would assert and
            // window events would go on being ignored.
            s_updating = 0;
            return 0;
        }
        IDx9DeviceFetchSurfaces(context);
        // The back buffer's real size replaces the one asked for, and IMoveWindow then gives the
        // client area that same size.
        IDx9SetMetric(context, mode, GR_METRIC_WIDTH, context->backBufferDesc.Width, 0);
        IDx9SetMetric(context, mode, GR_METRIC_HEIGHT, context->backBufferDesc.Height, 0);
        IMoveWindow(context);
        if (window)
            window->Show();
    }
    else if ((bits & DX9_CHANGES_WINDOW) || (bits & DX9_CHANGE_MOVE))
    {
        IPlaceWindow(context, bits);
        IMoveWindow(context);
    }

    // Skipped without a working device. Nothing is lost by that, since the 0x80 update that later
    // repairs the device carries all four of these masks.
    if (!context->devLost && context->device)
    {
        if (bits & DX9_CHANGES_CLIP)
            IDx9DeviceApplyClipPlanes(context, nullptr);
        if (bits & DX9_CHANGES_CURSOR)
            IDx9DeviceApplyCursor(context);
        if (bits & DX9_CHANGES_GAMMA)
            ISetGamma(context);
        if (bits & DX9_CHANGES_VIEWPORT)
            IDx9DeviceApplyViewport(context);
    }
    if (bits & DX9_CHANGES_FILTER)
    {
        // Needs both the setting and the adapter's capability bit 0x10. The shaders are destroyed
        // afterwards so that none made under the old setting stays in use.
        context->trilinear = IDx9MetricOr(context, 14, 0) && (context->adapter.caps & 0x10);
        IDxShaderDestroyAll(context);
        if (context->device && !context->devLost)
            IDxShaderResetStatesOf(context);
    }
    if (bits & DX9_CHANGE_SHADERS)
    {
        context->shaderDetail = 3;
        context->shaderDetail = IDx9MetricOr(context, GR_METRIC_MATERIAL_LEVEL, 3);
        // Left out when the filter block above has already reset the states in this same update.
        if (context->device && !context->devLost && !(bits & DX9_CHANGES_FILTER))
            IDxShaderResetStatesOf(context);
    }
    if (bits & DX9_CHANGE_TEXTURE_DETAIL)
        IDxTextureSetLodBias(context, IDx9MetricOr(context, 13, 0));
    s_updating = 0;
    return 1;
}

// A context without its window counts as success with nothing done; only an update that ran and
// failed gives DDI_NOT_APPLIED.
unsigned IDx9DeviceApplyChanges(Dx9DeviceContext* context, uint32_t bits)
{
    if (!IDx9BindGetD3D())
    {
        ASSERT_FAIL("d3d");
        return DDI_NO_API;
    }
    if (!context->devWindow && !context->windowless)
        return DDI_OK;
    return IDx9DeviceUpdate(context, bits) ? DDI_OK : DDI_NOT_APPLIED;
}

// May be called again inside an open scene. A lost device is repaired here by a 0x80 update, which
// resets it; while that fails, each call tries again and returns DDI_DEVICE_LOST, and the caller
// should draw nothing.
unsigned IDx9DeviceBeginScene(Dx9DeviceContext* context)
{
    if (context->inScene)
        return DDI_OK;
    if (context->devLost)
    {
        if (!context->device || !IDx9DeviceUpdate(context, 0x80))
            return DDI_DEVICE_LOST;
    }
    if (!context->device || D3dFailed(context->device->BeginScene()))
        return DDI_DEVICE_LOST;
    context->inScene = 1;
    return DDI_OK;
}

// Does nothing outside a scene, so the update, present, reset and close paths call it without
// asking first.
void IDx9DeviceEndScene(Dx9DeviceContext* context)
{
    if (!context->inScene)
        return;
    context->inScene = 0;
    if (context->device)
        context->device->EndScene();
}

unsigned IDx9DevicePresent(Dx9DeviceContext* context, const DdiCmdPresent& cmd)
{
    if (!context->device)
    {
        ASSERT_FAIL("context->device");
        return DDI_NO_DEVICE;
    }
    if (!context->devWindow && !context->windowless)
        return DDI_OK;
    IDx9DeviceEndScene(context);
    const uint32_t pixel = IIs32Bit(context->displayMode.Format) ? 4 : 2;
    // Estimates the memory held by the screen: 1920 by 1080 at 4 bytes is 8294400. The cast comes
    // first so that the product is computed in 64 bits. The surfaces held at this moment are added
    // below, which is why they are released only after the count.
    uint64_t surfaceBytes =
        (uint64_t)context->displayMode.Width * context->displayMode.Height * pixel;
    for (IDirect3DSurface9* surface :
         {context->backBuffer, context->deviceDepth, context->largeDepth})
        if (surface)
        {
            D3DSURFACE_DESC desc = {};
            surface->GetDesc(&desc);
            surfaceBytes += IDxSurfaceCalcSize(desc);
        }
    const DdiCallbacks& callbacks = IDx9Callbacks();
    if (callbacks.perfAddCount)
    {
        callbacks.perfAddCount(GR_COUNTER_VIDMEM_RESOURCES, context->bytesThisFrame);
        callbacks.perfAddCount(GR_COUNTER_VIDMEM_TOTAL,
                               (uint32_t)(context->bytesThisFrame + surfaceBytes));
    }
    // The sizes have been read, so the references can go before the present;
    // IDx9DeviceFetchSurfaces takes new ones when they are needed.
    IDx9Release(&context->backBuffer);
    IDx9Release(&context->deviceDepth);
    if (context->perfDisplay && !context->devLost)
    {
        // The overlay needs plain 2D states. It also draws with a vertex format of its own, so the
        // remembered one is dropped afterwards and the next draw sets its own again.
        IDxShaderSet2dStatesOf(context);
        IDx9PerfDraw(context);
        IDxDrawForgetVertexFormat(context);
    }
    // With resetNotified set nothing is shown and no time is waited, but the end-of-frame work
    // below still runs.
    if (!cmd.resetNotified)
    {
        // The loss is only noted here; the next IDx9DeviceBeginScene deals with it.
        if (context->device->Present(nullptr, nullptr, 0, nullptr) == D3DERR_DEVICELOST)
            context->devLost = 1;
        if (context->frameIntervalMs)
        {
            const uint64_t now = ExeTimeGetFileTime();
            // The clock counts in units of 100 nanoseconds, so 10000 of them make a millisecond.
            // With an interval of 16 and 5 elapsed, the thread sleeps for 11.
            const uint64_t elapsed = (now - context->lastPresentTime) / 10000;
            if (elapsed < context->frameIntervalMs)
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(context->frameIntervalMs - elapsed));
            context->lastPresentTime = now;
        }
    }
    IDxBufferFrameEnd(context);
    IDxTextureManageBudget(context, surfaceBytes);
    // Zero is skipped when the counter wraps, so a frame number is never 0; IDx9DeviceOpen starts
    // it at 1 likewise.
    if (!++context->frameCounter)
        context->frameCounter = 1;
    // Cleared only after the counters above have reported it.
    context->bytesThisFrame = 0;
    const uintptr_t window = context->devWindow ? context->devWindow->GetHandle() : 0;
    OsInputCompactQueue(window);
    if (context->resetRequested)
    {
        context->resetRequested = 0;
        OsInputPostWindowMessage(window, OS_WM_APP0, 0, 0);
    }
    return DDI_OK;
}

// Resets a working device with the present settings. A lost one is left to IDx9DeviceBeginScene,
// and compatibility flag 0x2000 turns the reset off. The result is DDI_OK also when the reset
// fails; the failure then shows through devLost at the next scene.
unsigned IDx9DeviceReset(Dx9DeviceContext* context)
{
    if (!context->device)
    {
        ASSERT_FAIL("context->device");
        return DDI_NO_DEVICE;
    }
    IDx9DeviceEndScene(context);
    if (!context->devLost && !(context->adapter.compatFlags & 0x2000))
        IDx9DeviceCreate(context);
    return DDI_OK;
}

// Takes things down in the reverse order of their making: resources, surfaces and device, then the
// window the device draws to, and last the hold on Direct3D itself. s_updating stays set
// meanwhile, so that events arriving on the way start no update.
unsigned IDx9DeviceClose(Dx9DeviceContext* context)
{
    ASSERT_TEXT(!s_updating, "!s_updating");
    s_updating = 1;
    IDx9DeviceEndScene(context);
    IReleaseResources(context, true);
    IReleaseSurfaces(context, true);
    if (context->devWindow)
    {
        // Events still queued for the window must not reach the context that goes now.
        context->devWindow->m_callback = nullptr;
        context->devWindow->Destroy();
        context->devWindow = nullptr;
        context->devMode = GR_MODE_HIDDEN;
    }
    else
        ASSERT_TEXT(context->devMode == GR_MODE_HIDDEN || context->windowless,
                    "context->devMode == GR_MODE_HIDDEN");
    s_updating = 0;
    IDx9BindRelease();
    return DDI_OK;
}

// Removes the window but leaves the device alone. The callback is still attached, unlike at close,
// so the destroy event may reach IDx9DeviceWindowEvent. Afterwards updates return 0 for a context
// that is not windowless, and presents return without showing anything.
unsigned IDx9DeviceDestroyWindow(Dx9DeviceContext* context)
{
    if (context->devWindow)
    {
        context->devWindow->Destroy();
        context->devWindow = nullptr; // the destroyed event may already have cleared it
        context->monitor = 0;
        context->devMode = GR_MODE_HIDDEN;
    }
    ASSERT_TEXT(!context->devWindow, "!context->devWindow");
    return DDI_OK;
}

// Takes capabilities away from the adapter's set; nothing here gives them back. At least one bit
// of allowDisable must be in the mask. Dropping vertex shaders also drops 0x1000000, and the
// published metric is rewritten to match.
unsigned IDx9DeviceDisableCaps(Dx9DeviceContext* context, const DdiCmdDisableCaps& cmd)
{
    const uint32_t allowDisable = 0x3008000;
    ASSERT_TEXT(cmd.mask & allowDisable, "cmd.disabledDevCaps & allowDisable");
    uint32_t mask = cmd.mask;
    if (mask & DX9_CAPS_VERTEX_SHADERS)
        mask |= 0x1000000;
    context->adapter.caps &= ~mask;
    IDx9SetMetric(context, context->devMode, GR_METRIC_CAPS,
                  context->adapter.caps | (context->stencilAvailable ? DX9_CAPS_STENCIL : 0), 0);
    return DDI_OK;
}

unsigned IDx9DeviceGetInfo(Dx9DeviceContext* context, const DdiCmdGetInfo& cmd)
{
    if (cmd.answer)
        *cmd.answer = (context->adapter.compatFlags & 0x400000) ? 0 : 1;
    if (cmd.text && cmd.textChars)
    {
        unsigned n = 0;
        // Copies at most textChars - 1 characters, which leaves room for the terminator: with
        // textChars 4, a name of six characters is cut to its first three. With textChars 1 the
        // text is empty.
        for (; context->adapter.vendorName[n] && n + 1 < cmd.textChars; ++n)
            cmd.text[n] = context->adapter.vendorName[n];
        cmd.text[n] = 0;
    }
    return DDI_OK;
}

// Gives the window handle, or 0 for a context that has no window.
unsigned IDx9DeviceGetWindow(Dx9DeviceContext* context, const DdiCmdGetWindow& cmd)
{
    if (!IDx9BindGetD3D())
    {
        ASSERT_FAIL("d3d");
        return DDI_NO_API;
    }
    if (cmd.window)
        *cmd.window = context->devWindow ? context->devWindow->GetHandle() : 0;
    return DDI_OK;
}

// The context arrives as the userData given to Win32WindowCreate. The mode is read once at the
// start, so that the maximise and restore cases can return to it after updates have changed
// devMode.
void IDx9DeviceWindowEvent(const Win32WindowEvent& event, void* userData)
{
    Dx9DeviceContext* context = (Dx9DeviceContext*)userData;
    const uint32_t mode = context->devMode;
    switch (event.event)
    {
        case GR_WINDOW_EVENT_CREATE:
            IDx9DeviceReadDesktopMode(context);
            break;
        case GR_WINDOW_EVENT_DESTROY:
            context->devWindow = nullptr;
            context->monitor = 0;
            context->devMode = GR_MODE_HIDDEN;
            break;
        case GR_WINDOW_EVENT_MOVE:
            if (!s_updating && context->devWindow && !context->devWindow->IsMinimized())
            {
                // Positions are signed 16-bit values, since a monitor left of or above the main
                // one has negative coordinates: 0xFFF6 must become -10 and not 65526.
                IDx9SetMetric(context, mode, GR_METRIC_WINDOW_X,
                              (uint32_t)(int32_t)(int16_t)event.a, 1);
                IDx9SetMetric(context, mode, GR_METRIC_WINDOW_Y,
                              (uint32_t)(int32_t)(int16_t)event.b, 1);
                // On another monitor the width is written again with its own value, in the same
                // way a size event writes it, although the size has not changed.
                if (mode == GR_MODE_WINDOWED &&
                    context->devWindow->GetMonitor() != context->monitor)
                    IDx9SetMetric(context, mode, GR_METRIC_WIDTH,
                                  IDx9MetricOr(context, GR_METRIC_WIDTH, 0), 1);
            }
            break;
        case GR_WINDOW_EVENT_SIZE:
            if (!s_updating)
            {
                // Ignored during an update, whose own resizing would otherwise come back as a size
                // the user had chosen.
                IDx9SetMetric(context, mode, GR_METRIC_WIDTH, (uint32_t)event.a, 1);
                IDx9SetMetric(context, mode, GR_METRIC_HEIGHT, (uint32_t)event.b, 1);
            }
            break;
        case GR_WINDOW_EVENT_DISPLAY_CHANGE:
            // Full screen follows the screen's new size as a window does its work area.
            if (mode == GR_MODE_FULLSCREEN || mode == GR_MODE_WINDOWED)
            {
                // Updates do not nest, so the change is kept for the next one, which merges it
                // into its bits.
                if (s_updating)
                    context->pendingChanges = DX9_CHANGES_DISPLAY;
                else
                    IUpdateFromEvent(context, DX9_CHANGES_DISPLAY);
            }
            break;
        case GR_WINDOW_EVENT_MAXIMIZE:
        {
            if (s_updating || mode == GR_MODE_FULLSCREEN)
                break;
            const DdiCallbacks& callbacks = IDx9Callbacks();
            if (!callbacks.deviceSetMode)
                break;
            // The mode goes through the callback because the update asks deviceGetMode for it and
            // would otherwise return to the old one.
            callbacks.deviceSetMode(context->deviceIndex, GR_MODE_FULLSCREEN, 0);
            if (IDx9DeviceUpdate(context, 0x80))
                break;
            // Second try with refresh rate 0, which leaves the choice to Direct3D, in case the
            // rate was what the reset refused. If it works, the rate stays 0; if not, rate and
            // mode are put back and a last update rebuilds the old state.
            const uint32_t refresh = IDx9MetricOr(context, GR_METRIC_REFRESH_RATE, 0);
            IDx9SetMetric(context, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 0, 0);
            if (IDx9DeviceUpdate(context, 0x80))
                break;
            IDx9SetMetric(context, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, refresh, 0);
            callbacks.deviceSetMode(context->deviceIndex, mode, 0);
            IDx9DeviceUpdate(context, 0x80);
            break;
        }
        case GR_WINDOW_EVENT_RESTORE:
        {
            if (s_updating)
                break;
            const DdiCallbacks& callbacks = IDx9Callbacks();
            if (!callbacks.deviceSetMode)
                break;
            callbacks.deviceSetMode(context->deviceIndex, GR_MODE_WINDOWED, 0);
            // When windowed mode cannot be set up, the earlier mode is restored and rebuilt.
            if (!IDx9DeviceUpdate(context, 0x80))
            {
                callbacks.deviceSetMode(context->deviceIndex, mode, 0);
                IDx9DeviceUpdate(context, 0x80);
            }
            break;
        }
        case GR_WINDOW_EVENT_TAB:
            IDx9PerfSelectGraph(context, event.a != 0);
            break;
        case GR_WINDOW_EVENT_SYSCHAR:
            IDx9PerfKey(context, (uint32_t)event.a);
            break;
        default:
            break;
    }
}
