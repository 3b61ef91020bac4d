// The Direct3D object: adapters, their identities, capabilities and display modes, the format and
// multisample checks, and device creation.
#include "Engine/Gr/D3d9/D3d9Local.h"

#include "Base/Rtl/Log.h"

#include <cstring>

namespace
{

// One flag for the whole process, not one per adapter. While it is false, CheckDeviceFormat
// answers D3DERR_NOTAVAILABLE for any format with a nonzero blockBytes.
bool s_haveS3tc = true;

// Accepts D3DFMT_A8R8G8B8 beside the three formats without alpha, because ID3dCheckPresent uses
// the same test for windowed back buffers. D3DFMT_UNKNOWN fails here, so a caller that allows it
// has to test for it first.
bool IIsDisplayFormat(uint32_t format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_A8R8G8B8 ||
           format == D3DFMT_X1R5G5B5;
}

// The formats allowed for the automatic depth buffer. D3DFMT_INTZ is not among them, although
// CheckDeviceFormat offers it as a depth texture.
bool IIsDepthFormat(uint32_t format)
{
    return format == D3DFMT_D24S8 || format == D3DFMT_D24X8 || format == D3DFMT_D16;
}

// Whether the adapter runs `samples` (1 non-maskable) and with how many quality levels.
uint32_t IQualities(const D3d9LayerAdapter& adapter, uint32_t type)
{
    if (type == D3DMULTISAMPLE_NONE)
        return 1;
    // This type can have more than one quality level. A count of 0 means the adapter does not
    // support it, and callers turn that into D3DERR_NOTAVAILABLE.
    if (type == D3DMULTISAMPLE_NONMASKABLE)
        return adapter.nonMaskableQualities;
    // Bit n of the mask stands for n samples, so type 4 tests 0x10. The bound has to be tested
    // before the shift, since shifting a 32-bit value by 32 or more is undefined.
    return type <= 16 && (adapter.multiSampleMask & (1u << type)) ? 1 : 0;
}

} // namespace

bool ID3dHaveS3tc()
{
    return s_haveS3tc;
}
void ID3dSetHaveS3tc(bool have)
{
    s_haveS3tc = have;
}

// Returns null on a version mismatch, on a failure from ID3dCall or when ID3dAbsent says so. The
// new object gets its own copy of each adapter record, and the methods below answer from those
// copies.
IDirect3D9* Direct3DCreate9(uint32_t sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
    {
        LogMsg(LOG_ERROR, "Direct3DCreate9: SDK version %u is not %u", sdkVersion, D3D_SDK_VERSION);
        return nullptr;
    }
    HRESULT failure;
    // The interface returns a pointer and no result code, so the value left in failure is dropped
    // and null is all the caller sees.
    if (ID3dCall(D3D9_CALL_OTHER, &failure) || ID3dAbsent())
        return nullptr;
    CD3d9* d3d = new CD3d9;
    for (unsigned i = 0; i < D3d9LayerAdapterCount(); ++i)
        d3d->m_adapters.push_back(*D3d9LayerGetAdapter(i));
    return d3d;
}

// A dead object is not revived: the count stays as it is and 0 is returned after the report.
uint32_t CD3d9::AddRef()
{
    if (m_dead)
    {
        ID3dMisuse("AddRef: the Direct3D object used after its last release");
        return 0;
    }
    return ++m_refs;
}

// Counts down and, at zero, marks the object dead instead of deleting it. CreateDevice adds a
// reference for each device it makes, so reaching zero while m_devices is nonzero is reported as
// misuse.
uint32_t CD3d9::Release()
{
    if (m_dead)
    {
        ID3dMisuse("Release: the Direct3D object used after its last release");
        return 0;
    }
    if (--m_refs)
        return m_refs;
    if (m_devices)
        ID3dMisuse("the Direct3D object released while %u of its devices live", m_devices);
    // The shell stays, so that a later call on it is reported.
    m_dead = true;
    // Ownership of the memory passes to ID3dKeepShell. m_dead has to stay readable, because the
    // methods test it on later calls.
    ID3dKeepShell(this);
    return 0;
}

// Returns from the enclosing method, so it fits only methods whose result is an HRESULT.
// GetAdapterCount and GetAdapterModeCount return plain counts and test m_dead themselves. The
// do-while form lets it stand as one statement before a semicolon.
#define D3D9_LIVE(call)                                                                            \
    do                                                                                             \
    {                                                                                              \
        if (m_dead)                                                                                \
            return ID3dMisuse("%s: the Direct3D object used after its last release", call);        \
    } while (0)

uint32_t CD3d9::GetAdapterCount()
{
    HRESULT failure;
    // A count has no room for an error code, so the result of the call is ignored here and in
    // GetAdapterModeCount.
    ID3dCall(D3D9_CALL_OTHER, &failure);
    return m_dead ? 0 : (uint32_t)m_adapters.size();
}

HRESULT CD3d9::GetAdapterIdentifier(uint32_t adapter, uint32_t flags,
                                    D3DADAPTER_IDENTIFIER9* identifier)
{
    D3D9_LIVE("GetAdapterIdentifier");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return failure;
    // Flags 0, 1 and 2 pass. The identifier is written after all the checks, so a refused call
    // leaves the caller's structure as it was.
    if (adapter >= m_adapters.size() || !identifier || flags > 2)
        return ID3dMisuse("GetAdapterIdentifier: adapter %u of %u", adapter,
                          (unsigned)m_adapters.size());
    *identifier = m_adapters[adapter].identifier;
    return D3D_OK;
}

// Gives the bound for the mode index of EnumAdapterModes. Both walk the same list with the same
// format filter, so the indices 0 to count - 1 are valid as long as the list does not change in
// between.
uint32_t CD3d9::GetAdapterModeCount(uint32_t adapter, uint32_t format)
{
    HRESULT failure;
    ID3dCall(D3D9_CALL_OTHER, &failure);
    if (m_dead || adapter >= m_adapters.size())
        return 0;
    uint32_t count = 0;
    D3d9LayerFollowScreen(&m_adapters[adapter]);
    const D3d9LayerAdapter& a = m_adapters[adapter];
    for (unsigned i = 0; i < a.modeCount; ++i)
        count += a.modes[i].Format == format;
    return count;
}

HRESULT CD3d9::EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode,
                                D3DDISPLAYMODE* out)
{
    D3D9_LIVE("EnumAdapterModes");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return failure;
    if (adapter >= m_adapters.size() || !out)
        return ID3dMisuse("EnumAdapterModes: adapter %u", adapter);
    D3d9LayerFollowScreen(&m_adapters[adapter]);
    const D3d9LayerAdapter& a = m_adapters[adapter];
    // The countdown runs only on modes of the wanted format, because && stops at the first false
    // operand. With formats A, B, A, format A and mode 1, the first entry lowers mode to 0, the
    // second is passed over and the third is copied.
    for (unsigned i = 0; i < a.modeCount; ++i)
        if (a.modes[i].Format == format && !mode--)
        {
            *out = a.modes[i];
            return D3D_OK;
        }
    return ID3dMisuse("EnumAdapterModes: mode index beyond the adapter's modes of format %u",
                      format);
}

HRESULT CD3d9::GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode)
{
    D3D9_LIVE("GetAdapterDisplayMode");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return failure;
    if (adapter >= m_adapters.size() || !mode)
        return ID3dMisuse("GetAdapterDisplayMode: adapter %u", adapter);
    // The adapter record is brought up to date before the desktop mode is copied out of it;
    // swapping the two steps would return the mode from before the update.
    D3d9LayerFollowScreen(&m_adapters[adapter]);
    *mode = m_adapters[adapter].desktop;
    return D3D_OK;
}

// Bad arguments are reported as misuse, while a format that is merely unsupported gives a quiet
// D3DERR_NOTAVAILABLE, so a program can probe formats freely. The display format is checked for
// validity but does not change the answer.
HRESULT CD3d9::CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                 uint32_t usage, uint32_t resourceType, uint32_t checkFormat)
{
    D3D9_LIVE("CheckDeviceFormat");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return failure;
    if (adapter >= m_adapters.size() || deviceType != D3DDEVTYPE_HAL ||
        !IIsDisplayFormat(adapterFormat))
        return ID3dMisuse("CheckDeviceFormat: adapter %u, device type %u, display format %u",
                          adapter, deviceType, adapterFormat);
    if (resourceType != D3DRTYPE_SURFACE && resourceType != D3DRTYPE_TEXTURE &&
        resourceType != D3DRTYPE_CUBETEXTURE)
        return ID3dMisuse("CheckDeviceFormat: resource type %u", resourceType);
    const D3dFormat* format = ID3dFormat(checkFormat);
    if (!format || (format->blockBytes && !s_haveS3tc))
        return D3DERR_NOTAVAILABLE;
    // Depth-stencil usage is settled entirely in this branch, so a render-target flag passed along
    // with it is not looked at.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
    {
        if (!format->depth || ID3dDepthRefused(checkFormat) || resourceType == D3DRTYPE_CUBETEXTURE)
            return D3DERR_NOTAVAILABLE;
        // Only the depth texture format can be sampled.
        return resourceType == D3DRTYPE_TEXTURE && checkFormat != D3DFMT_INTZ ? D3DERR_NOTAVAILABLE
                                                                              : D3D_OK;
    }
    // Without depth-stencil usage a depth format still passes as a plain surface, but not as a
    // texture or cube texture.
    if (format->depth && resourceType != D3DRTYPE_SURFACE)
        return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_RENDERTARGET) && !format->renderTarget)
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT CD3d9::CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType,
                                          uint32_t surfaceFormat, int32_t windowed, uint32_t type,
                                          uint32_t* qualityLevels)
{
    D3D9_LIVE("CheckDeviceMultiSampleType");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return failure;
    if (adapter >= m_adapters.size() || deviceType != D3DDEVTYPE_HAL || type > 16)
        return ID3dMisuse("CheckDeviceMultiSampleType: adapter %u, device type %u, type %u",
                          adapter, deviceType, type);
    // The level count is stored before the surface format is judged. A caller may therefore get
    // D3DERR_NOTAVAILABLE together with a nonzero count, and an unsupported sample type stores 0.
    const uint32_t qualities = IQualities(m_adapters[adapter], type);
    if (qualityLevels)
        *qualityLevels = qualities;
    const D3dFormat* format = ID3dFormat(surfaceFormat);
    if (!qualities || !format || !(format->renderTarget || format->depth))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

// Each format is judged on its own: any render-target format goes with any depth format that
// ID3dDepthRefused lets through. Their bit depths are not compared.
HRESULT CD3d9::CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                      uint32_t renderTargetFormat, uint32_t depthStencilFormat)
{
    D3D9_LIVE("CheckDepthStencilMatch");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return failure;
    if (adapter >= m_adapters.size() || deviceType != D3DDEVTYPE_HAL ||
        !IIsDisplayFormat(adapterFormat))
        return ID3dMisuse("CheckDepthStencilMatch: adapter %u", adapter);
    const D3dFormat* target = ID3dFormat(renderTargetFormat);
    const D3dFormat* depth = ID3dFormat(depthStencilFormat);
    if (!target || !target->renderTarget || !depth || !depth->depth ||
        ID3dDepthRefused(depthStencilFormat))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT CD3d9::GetDeviceCaps(uint32_t adapter, uint32_t deviceType, D3DCAPS9* caps)
{
    D3D9_LIVE("GetDeviceCaps");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return failure;
    if (adapter >= m_adapters.size() || !caps)
        return ID3dMisuse("GetDeviceCaps: adapter %u", adapter);
    if (deviceType != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    *caps = m_adapters[adapter].caps;
    // The ordinal and type the caller asked with replace whatever the stored record holds.
    caps->AdapterOrdinal = adapter;
    caps->DeviceType = deviceType;
    return D3D_OK;
}

// Checks the parameters without changing them; call is the name put into the reports. An
// impossible request is misuse, while a sample type or depth format the adapter lacks gives
// D3DERR_NOTAVAILABLE. CreateDevice runs it after refreshing the adapter, since the desktop format
// and mode list are read here.
HRESULT ID3dCheckPresent(const D3d9LayerAdapter& adapter, const D3DPRESENT_PARAMETERS& params,
                         const char* call)
{
    if (params.BackBufferCount > 3 || params.SwapEffect < D3DSWAPEFFECT_DISCARD ||
        params.SwapEffect > D3DSWAPEFFECT_COPY)
        return ID3dMisuse("%s: %u back buffers, swap effect %u", call, params.BackBufferCount,
                          params.SwapEffect);
    if (params.Flags & ~(uint32_t)D3DPRESENTFLAG_LOCKABLE_BACKBUFFER)
        return ID3dMisuse("%s: presentation flags 0x%x", call, params.Flags);
    if ((params.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) && params.MultiSampleType)
        return ID3dMisuse("%s: a lockable back buffer cannot be multisampled", call);
    if (params.MultiSampleType && params.SwapEffect != D3DSWAPEFFECT_DISCARD)
        return ID3dMisuse("%s: multisampling needs the discard swap effect", call);
    const uint32_t interval = params.PresentationInterval;
    if (interval != D3DPRESENT_INTERVAL_DEFAULT && interval != D3DPRESENT_INTERVAL_ONE &&
        interval != D3DPRESENT_INTERVAL_IMMEDIATE)
        return ID3dMisuse("%s: presentation interval 0x%x", call, interval);
    // Keeps a meaningless type apart from an unsupported one: 17 is misuse here, while 4 on an
    // adapter without it reaches the next test with 0 qualities and gives D3DERR_NOTAVAILABLE.
    if (params.MultiSampleType > 16)
        return ID3dMisuse("%s: multisample type %u", call, params.MultiSampleType);
    const uint32_t qualities = IQualities(adapter, params.MultiSampleType);
    // Qualities are numbered from 0, so with 1 level only quality 0 passes. With 0 levels every
    // quality fails. The quality field is not examined when multisampling is off.
    if (params.MultiSampleType && params.MultiSampleQuality >= qualities)
        return qualities ? ID3dMisuse("%s: multisample quality %u of %u", call,
                                      params.MultiSampleQuality, qualities)
                         : D3DERR_NOTAVAILABLE;
    if (params.Windowed)
    {
        // D3DFMT_UNKNOWN asks for the desktop's format and is accepted in a window only. The
        // back-buffer size is not checked here, since a window need not match a display mode.
        if (params.BackBufferFormat != D3DFMT_UNKNOWN &&
            params.BackBufferFormat != adapter.desktop.Format &&
            !IIsDisplayFormat(params.BackBufferFormat))
            return ID3dMisuse("%s: back-buffer format %u in a window", call,
                              params.BackBufferFormat);
        if (params.FullScreen_RefreshRateInHz)
            return ID3dMisuse("%s: a refresh rate in a window", call);
    }
    else
    {
        // Size and format must match one listed mode exactly. A refresh rate of 0 matches any
        // rate, so 1280 x 720 at 0 Hz is satisfied by a listed 60 Hz mode, while 75 Hz needs an
        // entry of its own.
        bool found = false;
        for (unsigned i = 0; i < adapter.modeCount && !found; ++i)
        {
            const D3DDISPLAYMODE& m = adapter.modes[i];
            found = m.Width == params.BackBufferWidth && m.Height == params.BackBufferHeight &&
                    m.Format == params.BackBufferFormat &&
                    (!params.FullScreen_RefreshRateInHz ||
                     m.RefreshRate == params.FullScreen_RefreshRateInHz);
        }
        if (!found)
            return ID3dMisuse(
                "%s: full-screen mode %u x %u, format %u, %u Hz is not one of the adapter's", call,
                params.BackBufferWidth, params.BackBufferHeight, params.BackBufferFormat,
                params.FullScreen_RefreshRateInHz);
    }
    if (params.EnableAutoDepthStencil)
    {
        if (!IIsDepthFormat(params.AutoDepthStencilFormat))
            return ID3dMisuse("%s: depth format %u", call, params.AutoDepthStencilFormat);
        if (ID3dDepthRefused(params.AutoDepthStencilFormat))
            return D3DERR_NOTAVAILABLE;
    }
    return D3D_OK;
}

// Validates, builds the device, and only then touches the counts and the caller's parameters. The
// checks go from the arguments through the adapter's capabilities to the presentation parameters.
HRESULT CD3d9::CreateDevice(uint32_t adapter, uint32_t deviceType, uintptr_t focusWindow,
                            uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* params,
                            IDirect3DDevice9** device)
{
    D3D9_LIVE("CreateDevice");
    if (!device || !params)
        return ID3dMisuse("CreateDevice: no parameters or no place for the device");
    *device = nullptr;
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_CREATE_DEVICE, &failure))
        return failure;
    if (adapter >= m_adapters.size())
        return ID3dMisuse("CreateDevice: adapter %u of %u", adapter, (unsigned)m_adapters.size());
    if (deviceType != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    const uint32_t processing =
        behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                         D3DCREATE_MIXED_VERTEXPROCESSING);
    // Equality with a single flag means exactly one of the three is set: software together with
    // hardware equals none of them and is refused, and so is no flag at all.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return ID3dMisuse("CreateDevice: behaviour 0x%x names no one vertex processing",
                          behaviorFlags);
    // A pure device needs hardware vertex processing: the interface refuses the request at once,
    // as it documents, so a caller may try it first (not misuse).
    if ((behaviorFlags & D3DCREATE_PUREDEVICE) && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    D3d9LayerFollowScreen(&m_adapters[adapter]);
    const D3d9LayerAdapter& a = m_adapters[adapter];
    // Mixed processing needs hardware transform as well, so only pure software processing gets
    // past an adapter without it.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        !(a.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
        return D3DERR_NOTAVAILABLE;
    if ((behaviorFlags & D3DCREATE_PUREDEVICE) && !(a.caps.DevCaps & D3DDEVCAPS_PUREDEVICE))
        return D3DERR_NOTAVAILABLE;
    const HRESULT checked = ID3dCheckPresent(a, *params, "CreateDevice");
    if (checked != D3D_OK)
        return checked;
    // Works on a copy, so a refused or failed creation leaves the caller's structure unchanged.
    // After success the structure receives the parameters the device settled on.
    D3DPRESENT_PARAMETERS p = *params;
    if (!p.hDeviceWindow)
        p.hDeviceWindow = focusWindow;
    if (D3d9LayerDrawsToWindows() && !p.hDeviceWindow)
        return ID3dMisuse("CreateDevice: no device window");

    CD3dDevice* made = new CD3dDevice(this, adapter, behaviorFlags);
    const HRESULT result = made->Create(p);
    if (result != D3D_OK)
    {
        // The reference and device counts have not been raised yet and m_counted has not been set,
        // so the failed device has nothing to take back from this object.
        made->Kill();
        return result;
    }
    ++m_refs;
    ++m_devices;
    // Records that this device is included in m_refs and m_devices. It has to be set together with
    // the two increments above.
    made->m_counted = true;
    *params = made->m_params;
    *device = made;
    return D3D_OK;
}
