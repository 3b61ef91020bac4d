// The Direct3D binding: the Direct3D object for the process, the adapters that pass the checks
// with their capability and compatibility flags and video memory, and the two probes without a
// device (adapter identifier, display mode). A probe binds once and keeps the binding: it goes
// when the last device context releases it, or at the process's end.
#include "Engine/Gr/Dx9/Dx9Local.h"

#include "Base/Os/OsSys.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/D3d9/D3d9Layer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// One byte short of 3.5 GB, which keeps the 64-bit sum of memory sizes within the 32-bit
// videoMemory field.
constexpr uint32_t DX9_VIDEO_MEMORY_MAX = 0xDFFFFFFF;
constexpr uint32_t DX9_VIDEO_MEMORY_UNKNOWN = 0x20000000;
// Indexed by level; an entry is the quality that level needs and must lie below the count the
// driver reports. Adapters keep a pointer to one of these two tables, and IExamine tells the
// vendors apart by comparing that pointer, so the tables must remain distinct objects.
const uint32_t s_nvidiaQualities[5] = {0, 0, 1, 2, 2};
const uint32_t s_otherQualities[5] = {0, 0, 0, 1, 1};

// Process-wide state shared by probes and device contexts. A non-null d3d means bound; refCount
// counts only the holds of IDx9BindAcquire, not those of probes. The adapter list is filled right
// after d3d is created and emptied together with it, so it has entries only while bound.
struct IDx9Binding
{
    IDirect3D9* d3d = nullptr;
    uint32_t refCount = 0;
    TArray<Dx9Adapter> adapters{4};
};

IDx9Binding& IBinding()
{
    static IDx9Binding s_binding;
    return s_binding;
}

// Text into a fixed field, always terminated.
void IToWide(char16_t* dest, unsigned chars, const char* text)
{
    unsigned n = 0;
    // Stops one short of the field to leave room for the terminator, so chars must be at least 1.
    // The cast through uint8_t stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (; text[n] && n + 1 < chars; ++n)
        dest[n] = (char16_t)(uint8_t)text[n];
    dest[n] = 0;
}

// Appends one adapter to the binding, or none when a check fails. List positions can therefore
// differ from Direct3D ordinals: if ordinal 0 is rejected, ordinal 1 lands at index 0. The
// compatibility flags have to be known before the capability flags are worked out, since they
// switch several of them on or off.
void IExamine(IDirect3D9* d3d, uint32_t ordinal, uint32_t type)
{
    D3DCAPS9 caps = {};
    if (D3dFailed(d3d->GetDeviceCaps(ordinal, type, &caps)))
        return;
    const bool hardware = type == D3DDEVTYPE_HAL;
    // A HAL device must rasterise in hardware and another type must not; a mismatch drops the
    // adapter.
    if (((caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0) != hardware)
        return;
    Dx9Adapter a = {};
    a.ordinal = ordinal;
    a.deviceType = type;
    a.maxClipPlanes = caps.MaxUserClipPlanes;
    a.psVersion = caps.PixelShaderVersion;
    a.maxTextureStages = std::min(caps.MaxTextureBlendStages, caps.MaxSimultaneousTextures);
    a.vsVersion = caps.VertexShaderVersion;
    // Defaults for a device that is not hardware; the block below replaces them for hardware.
    a.familyA = a.familyB = 2;
    a.qualityTable = s_otherQualities;

    // Compatibility of hardware adapters.
    D3DADAPTER_IDENTIFIER9 id = {};
    if (hardware)
    {
        DX9_CHECK(d3d->GetAdapterIdentifier(ordinal, 0, &id));
        a.vendorId = id.VendorId;
        a.deviceId = id.DeviceId;
        IToWide(a.description, (unsigned)std::size(a.description), id.Description);
        const uint64_t v = id.DriverVersion;
        // Exactly large enough: four parts of at most 65535 and three dots make 23 characters,
        // plus the terminator.
        char text[24];
        snprintf(text, sizeof(text), "%u.%u.%u.%u", (unsigned)(v >> 48),
                 (unsigned)(v >> 32) & 0xFFFF, (unsigned)(v >> 16) & 0xFFFF, (unsigned)v & 0xFFFF);
        IToWide(a.driverVersion, (unsigned)std::size(a.driverVersion), text);
        const Dx9Compat compat =
            Dx9CompatCompute(id.VendorId, id.DeviceId, D3d9LayerVersionWord(), v);
        a.compatFlags = compat.flags;
        a.familyA = compat.familyA;
        a.familyB = compat.familyB;
        IToWide(a.vendorName, (unsigned)std::size(a.vendorName), compat.vendorName);
        if (id.VendorId == 0x10DE)
            a.qualityTable = s_nvidiaQualities;
    }

    // Video memory: the adapter's memory description, else the older query, else 512 MB.
    uint64_t memory = 0;
    if (const D3d9LayerAdapter* described = D3d9LayerGetAdapter(ordinal))
    {
        // Dedicated and shared memory count together. Only when that sum is not zero does the
        // layer's description replace the name taken from the identifier above.
        memory = described->dedicatedMemory + described->sharedMemory;
        if (memory)
            IToWide(a.description, (unsigned)std::size(a.description),
                    described->memoryDescription);
        else
            memory = described->availableVideoMemory;
    }
    if (!memory)
        memory = DX9_VIDEO_MEMORY_UNKNOWN;
    // The minimum is taken in 64 bits before the cast; 8 GB (0x200000000) cast first would become
    // 0.
    a.videoMemory = (uint32_t)std::min<uint64_t>(memory, DX9_VIDEO_MEMORY_MAX);

    // Only the first ordinal is reported to the system layer. This happens before the
    // compatibility flags override the memory size below, so the report carries the size found
    // above.
    if (ordinal == 0)
    {
        OsVideoInfo info = {};
        info.id1 = a.vendorId;
        info.id2 = a.deviceId;
        info.memoryMb = a.videoMemory >> 20;
        StrToAnsi(info.description, a.description, sizeof(info.description));
        StrToAnsi(info.text2, a.driverVersion, sizeof(info.text2));
        OsSetVideoInfo(&info);
    }

    if (!caps.MaxUserClipPlanes)
        a.compatFlags |= 0x1;
    // These flags set the size outright, to 16 MB or 64 MB, whatever was found; with both set the
    // first wins.
    if (a.compatFlags & 0x8000000)
        a.videoMemory = 0x1000000;
    else if (a.compatFlags & 0x10000000)
        a.videoMemory = 0x4000000;

    uint32_t flags = DX9_CAPS_ALL_ADAPTERS;
    if (hardware)
    {
        flags |= DX9_CAPS_HARDWARE_CURSOR;
        if (caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION)
            flags |= 0x80;
        if (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
            flags |= 0x100;
    }
    else if (type == D3DDEVTYPE_REF)
        flags |= 0x80000;
    if (caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA)
        flags |= 0x20;
    // The bits add up: a maximum of 8 sets 0x2 and 0x4 but not 0x8. Compatibility flag 0x10
    // withholds all three.
    if ((caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) && !(a.compatFlags & 0x10))
    {
        if (caps.MaxAnisotropy >= 4)
            flags |= 0x2;
        if (caps.MaxAnisotropy >= 8)
            flags |= 0x4;
        if (caps.MaxAnisotropy >= 16)
            flags |= 0x8;
    }
    if (caps.TextureFilterCaps & D3DPTFILTERCAPS_MIPFLINEAR)
        flags |= 0x10;
    if (caps.CubeTextureFilterCaps & D3DPTFILTERCAPS_MIPFPOINT)
        flags |= 0x1;
    const uint32_t ps[4] = {D3DPS_VERSION(1, 1), D3DPS_VERSION(1, 4), D3DPS_VERSION(2, 0),
                            D3DPS_VERSION(3, 0)};
    // Version words compare in order because the major number sits above the minor. Pixel shader
    // 2.0 passes the first three tests and sets 0x8000, 0x10000 and 0x20000.
    for (int i = 0; i < 4; ++i)
        if (a.psVersion >= ps[i])
            flags |= 0x8000u << i;
    if (a.vsVersion >= D3DVS_VERSION(1, 1))
        flags |= DX9_CAPS_VERTEX_SHADERS;
    // Full support shows as the power-of-two restriction being absent, limited support as the
    // conditional bit; either is enough.
    if ((caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) ||
        !(caps.TextureCaps & D3DPTEXTURECAPS_POW2))
        flags |= 0x4000;

    // Forces vertex shaders at version 1.1 whatever the hardware reports, and so expects hardware
    // vertex processing to be disabled by the same rules.
    if (a.compatFlags & 0x4000000)
    {
        ASSERT_TEXT(a.compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING,
                    "device->compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING");
        a.vsVersion = D3DVS_VERSION(1, 1);
        flags |= DX9_CAPS_VERTEX_SHADERS | 0x100;
    }
    // Vertex shaders are offered only along with pixel shader 1.1. This must run before
    // compatibility flag 0x800 clears bit 0x8000 below: an adapter that loses its pixel shaders
    // that way keeps its vertex shaders.
    if ((flags & DX9_CAPS_VERTEX_SHADERS) && !(flags & 0x8000))
        flags &= ~DX9_CAPS_VERTEX_SHADERS;
    if (a.compatFlags & 0x800)
        flags &= ~0x8000u;
    if (a.compatFlags & 0x10000)
        flags &= ~DX9_CAPS_VERTEX_SHADERS;
    if (flags & DX9_CAPS_VERTEX_SHADERS)
    {
        flags |= 0x1000000;
        a.vsConstantLimit = 128;
        // Held between 96 and 256: a report of 0 gives 96, one of 8192 gives 256.
        a.vsConstants = std::clamp<uint32_t>(caps.MaxVertexShaderConst, 96, 256);
    }

    if (!(a.compatFlags & 0x200))
    {
        // Sample counts 2, 3, 4 and 8 map to bits 0x400, 0x800, 0x1000 and 0x2000.
        const uint32_t samples[4] = {2, 3, 4, 8};
        bool some = false;
        for (int i = 0; i < 4; ++i)
            if (!D3dFailed(d3d->CheckDeviceMultiSampleType(ordinal, type, D3DFMT_X8R8G8B8, 0,
                                                           samples[i], nullptr)))
            {
                flags |= 0x400u << i;
                // Eight samples do not count here, so an adapter that supports only those still
                // gets the non-maskable test below.
                some |= i < 3;
            }
        uint32_t q = 0;
        if (!some && !D3dFailed(d3d->CheckDeviceMultiSampleType(ordinal, type, D3DFMT_X8R8G8B8, 0,
                                                                D3DMULTISAMPLE_NONMASKABLE, &q)))
        {
            // A level is offered only when its quality from the table lies below the levels;
            // other vendors than NVIDIA are never offered level 2.
            a.nonMaskable = 1;
            flags |= 0x400;
            // With q = 2 an NVIDIA adapter gets level 2 (1 < 2, bit 0x800) but not level 3 (2 < 2
            // fails); another vendor gets level 3 (1 < 2, bit 0x1000). Level 1 was granted above
            // without a look at the table.
            for (uint32_t level = a.qualityTable == s_nvidiaQualities ? 2 : 3; level <= 3; ++level)
                if (a.qualityTable[level] < q)
                    flags |= 0x400u << (level - 1);
        }
    }
    a.caps = flags;
    IBinding().adapters.Add(a);
}

void IEnumerate(IDirect3D9* d3d)
{
    ASSERT_TEXT(d3d, "d3d");
    IDx9Binding& binding = IBinding();
    // Starts from an empty list, so binding again does not leave entries of the earlier Direct3D
    // object.
    binding.adapters.SetCount(0);
    const uint32_t count = d3d->GetAdapterCount();
    for (uint32_t ordinal = 0; ordinal < count; ++ordinal)
        IExamine(d3d, ordinal, D3DDEVTYPE_HAL);
}

void IDx9BindTeardown()
{
    // Leaves the binding as it was before the first use, so the next IDx9BindInit creates Direct3D
    // and lists the adapters again. With nothing bound it does no harm.
    IDx9Binding& binding = IBinding();
    binding.adapters.SetCount(0);
    if (binding.d3d)
        binding.d3d->Release();
    binding.d3d = nullptr;
}

// Probes alone keep the binding until the process ends. A device context still open then (an
// exit without its close, as after a lost display) keeps it too: the process ending frees it, and
// an exit is never turned into an assertion.
void IDx9BindExit()
{
    if (!IBinding().refCount)
        IDx9BindTeardown();
}

int IDx9BindInit()
{
    IDx9Binding& binding = IBinding();
    if (binding.d3d)
        return 1;
    binding.d3d = Direct3DCreate9(D3D_SDK_VERSION);
    // d3d stays null after a failure, so the next probe or acquire tries again.
    if (!binding.d3d)
        return 0;
    // Registered once the layer's own state exists, so that the exit routine runs before it goes.
    static bool s_exitRegistered = false;
    // The flag outlives a teardown, so binding again does not register the exit routine twice.
    if (!s_exitRegistered)
    {
        s_exitRegistered = true;
        atexit(IDx9BindExit);
    }
    IEnumerate(binding.d3d);
    return 1;
}

} // namespace

int IDx9BindAcquire()
{
    const int ok = IDx9BindInit();
    // Counted even when Direct3D could not be created, so every acquire needs its release whatever
    // it returned.
    ++IBinding().refCount;
    return ok;
}

void IDx9BindRelease()
{
    IDx9Binding& binding = IBinding();
    ASSERT_TEXT(binding.refCount, "m_refCount");
    // The last release also drops a binding that a probe had made; later probes bind afresh.
    if (!--binding.refCount)
        IDx9BindTeardown();
}

// Binds on demand but adds no reference: the pointer is borrowed and ends with the binding.
IDirect3D9* IDx9BindGetD3D()
{
    IDx9BindInit();
    return IBinding().d3d;
}

void Dx9ResetBindingForTests()
{
    if (!IBinding().refCount)
        IDx9BindTeardown();
}

int IDx9AdapterGet(uint32_t index, Dx9Adapter* out)
{
    // Looks only at the list as it stands and does not bind, so callers must have bound first. On
    // failure *out is untouched.
    const IDx9Binding& binding = IBinding();
    if (index >= binding.adapters.Count())
        return 0;
    *out = binding.adapters[index];
    return 1;
}

unsigned IDx9AdapterIdentify(const DdiCmdAdapterIdentifier& cmd)
{
    // Must come before IDx9AdapterGet, because binding is what fills the adapter list.
    IDirect3D9* d3d = IDx9BindGetD3D();
    if (!d3d)
        return DDI_NO_API;
    Dx9Adapter adapter;
    if (!IDx9AdapterGet(cmd.adapter, &adapter))
        return DDI_NO_DEVICE;
    D3DADAPTER_IDENTIFIER9 id = {};
    DX9_CHECK(d3d->GetAdapterIdentifier(adapter.ordinal, 0, &id));
    // The name comes from a fresh identifier, as adapter.description may hold the layer's memory
    // description instead. The outputs are optional, each written only when its pointer is set.
    if (cmd.name && cmd.nameChars)
        IToWide(cmd.name, cmd.nameChars, id.Description);
    if (cmd.flags)
        *cmd.flags = adapter.caps;
    if (cmd.value)
        *cmd.value = adapter.videoMemory;
    return DDI_OK;
}

unsigned IDx9AdapterEnumMode(const DdiCmdDisplayMode& cmd)
{
    IDirect3D9* d3d = IDx9BindGetD3D();
    if (!d3d)
        return DDI_NO_API;
    Dx9Adapter adapter;
    if (!IDx9AdapterGet(cmd.adapter, &adapter))
        return DDI_NO_DEVICE;
    // The end of the list shows as DDI_NO_MODE, so a caller can count index up from 0 until it
    // gets that result.
    if (cmd.index >= d3d->GetAdapterModeCount(adapter.ordinal, D3DFMT_X8R8G8B8))
        return DDI_NO_MODE;
    D3DDISPLAYMODE mode = {};
    DX9_CHECK(d3d->EnumAdapterModes(adapter.ordinal, D3DFMT_X8R8G8B8, cmd.index, &mode));
    // Only colour bits are counted: a 32-bit X8R8G8B8 mode reports 24, and a format outside these
    // three reports 16.
    const bool wide = mode.Format == D3DFMT_R8G8B8 || mode.Format == D3DFMT_A8R8G8B8 ||
                      mode.Format == D3DFMT_X8R8G8B8;
    if (cmd.width)
        *cmd.width = mode.Width;
    if (cmd.height)
        *cmd.height = mode.Height;
    if (cmd.colorBits)
        *cmd.colorBits = wide ? 24 : 16;
    if (cmd.refreshRate)
        *cmd.refreshRate = mode.RefreshRate;
    return DDI_OK;
}
