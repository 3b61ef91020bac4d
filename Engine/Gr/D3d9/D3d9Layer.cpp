// The layer's own state: configuration, faults, counters, misuse reports and the registry of live
// objects with the kept shells of released ones.
#include "Engine/Gr/D3d9/D3d9Local.h"

#include "Base/Os/OsX11.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/Window/X11/GrWindow.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <unordered_set>

namespace
{

// Shells of released objects kept before they are freed: a use of one is reported, not a crash.
constexpr size_t D3D_KEPT_SHELLS = 65536;
// D3d9LayerSetAdapters drops adapters beyond this number.
constexpr unsigned D3D_MAX_ADAPTERS = 8;

// A failure armed by D3d9LayerFailNext: the next count calls return result, and a count of zero
// means nothing is armed.
struct ID3dFailure
{
    HRESULT result = D3D_OK;
    unsigned count = 0;
};

// One instance serves the whole process. It ties the objects together: live finds them by
// interface address, released remembers addresses whose shells are still held, and shells owns
// those shells.
struct ID3dLayerState
{
    // False makes the next D3d9LayerAdapterCount build the default adapter.
    bool configured = false;
    std::vector<D3d9LayerAdapter> adapters;
    uint16_t versionWord = 0x0106;
    bool absent = false;
    // Raised by each D3d9LayerLoseDevices and left alone by D3d9LayerResetForTests, so the number
    // does not go back to an earlier value.
    uint32_t lostSerial = 0;
    unsigned lostTests = 0;
    uint32_t refusedDepth = 0;
    // Zero means no limit; use is still counted then.
    uint64_t videoMemoryLimit = 0;
    uint64_t videoMemoryUsed = 0;
    ID3dFailure failures[D3D9_CALL_COUNT];
    D3d9ShaderRefusal refuseVertexShader = nullptr;
    unsigned misuse = 0;
    uint64_t calls[D3D9_CALL_COUNT] = {};
    uint64_t callTotal = 0;
    uint32_t lastDrawVertices = 0;
    // These pointers do not own. Kill takes an object out before its shell can be freed.
    std::unordered_map<const void*, CD3dObject*> live;
    std::unordered_set<const void*> released;
    // Oldest release first, so trimming takes from the front.
    std::deque<std::unique_ptr<CD3dObject>> shells;
    std::vector<std::unique_ptr<CD3d9>> d3dShells;
};

// Being a local static, the state is built on first use, so a caller that runs during static
// initialisation still finds it ready.
ID3dLayerState& ILayer()
{
    static ID3dLayerState s_state;
    return s_state;
}

// Text that is too long is cut and still ends in a zero: "DISPLAY1" into 4 bytes gives "DIS". The
// size must be at least 1, because size - 1 would wrap at zero.
void ICopyText(char* dest, size_t size, const char* text)
{
    const size_t n = strnlen(text, size - 1);
    memcpy(dest, text, n);
    dest[n] = 0;
}

} // namespace

// ---- Configuration -----------------------------------------------------------------------------

void D3d9LayerFollowScreen(D3d9LayerAdapter* adapter)
{
    // Without followsScreen or an open display the adapter keeps the desktop mode it has.
    Display* display = adapter->followsScreen ? OsX11GetDisplay() : nullptr;
    if (!display)
        return;
    D3DDISPLAYMODE& desktop = adapter->desktop;
    const int screen = DefaultScreen(display);
    desktop.Width = (uint32_t)DisplayWidth(display, screen);
    desktop.Height = (uint32_t)DisplayHeight(display, screen);
    desktop.Format = DefaultDepth(display, screen) <= 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    // A mode already listed ends the work here, so repeated calls on an unchanged screen do not
    // grow the list. The refresh rate takes no part in the comparison.
    for (unsigned i = 0; i < adapter->modeCount; ++i)
    {
        const D3DDISPLAYMODE& m = adapter->modes[i];
        if (m.Width == desktop.Width && m.Height == desktop.Height && m.Format == desktop.Format)
            return;
    }
    // A full list gives up its last entry for the desktop mode: at becomes the last index and the
    // count stays at the maximum. Otherwise the mode is appended.
    const unsigned at = std::min(adapter->modeCount, D3D9_LAYER_MAX_MODES - 1);
    adapter->modes[at] = desktop;
    adapter->modeCount = at + 1;
}

void D3d9LayerDefaultAdapter(D3d9LayerAdapter* out)
{
    // Clearing comes first because modeCount must start at zero for the loop below, and caps not
    // set here read as absent.
    memset(out, 0, sizeof(*out));
    D3DADAPTER_IDENTIFIER9& id = out->identifier;
    ICopyText(id.Driver, sizeof(id.Driver), "d3d9 layer over OpenGL ES 3");
    ICopyText(id.Description, sizeof(id.Description), "Direct3D 9 over OpenGL ES 3 (Mesa)");
    ICopyText(id.DeviceName, sizeof(id.DeviceName), "DISPLAY1");
    id.DriverVersion = (uint64_t)9 << 48 | (uint64_t)18 << 32 | (uint64_t)13 << 16 | 1;
    D3DCAPS9& caps = out->caps;
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.DevCaps =
        D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    caps.TextureCaps = 0; // textures of any size
    caps.TextureFilterCaps =
        D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR;
    caps.CubeTextureFilterCaps = D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR;
    caps.MaxTextureWidth = caps.MaxTextureHeight = 8192;
    caps.MaxAnisotropy = 16;
    caps.MaxTextureBlendStages = caps.MaxSimultaneousTextures = D3D_MAX_TEXTURE_STAGES;
    caps.MaxUserClipPlanes = 0; // clip planes are folded into the projection by the program
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.MaxVertexShaderConst = D3D_MAX_VS_CONSTANTS;
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);

    // The screen may open after the adapter is made (a probe at start): it is read when asked.
    out->desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    out->followsScreen = 1;
    GrDisplayMode mode;
    // Enumeration ends at the first index without a mode or when the array is full.
    for (unsigned i = 0; out->modeCount < D3D9_LAYER_MAX_MODES && GrDisplayModeGet(0, i, &mode);
         ++i)
        out->modes[out->modeCount++] = {mode.width, mode.height, mode.refreshRate,
                                        mode.colorBits > 16 ? (uint32_t)D3DFMT_X8R8G8B8
                                                            : (uint32_t)D3DFMT_R5G6B5};
    // This runs after followsScreen is set, or it would return at once, and after the list is
    // filled, so that the desktop mode is looked for among the enumerated ones.
    D3d9LayerFollowScreen(out);
    out->dedicatedMemory = (uint64_t)256 << 20;
    ICopyText(out->memoryDescription, sizeof(out->memoryDescription), id.Description);
}

void D3d9LayerSetAdapters(const D3d9LayerAdapter* adapters, unsigned count)
{
    ID3dLayerState& layer = ILayer();
    // The adapters are copied, so the caller's array may go away. It must not lie inside the
    // layer's own list, which assign overwrites. A count of zero leaves the layer configured with
    // no adapters.
    layer.adapters.assign(adapters, adapters + std::min(count, D3D_MAX_ADAPTERS));
    layer.configured = true;
}

unsigned D3d9LayerAdapterCount()
{
    ID3dLayerState& layer = ILayer();
    if (!layer.configured)
    {
        layer.adapters.resize(1);
        D3d9LayerDefaultAdapter(&layer.adapters[0]);
        layer.configured = true;
    }
    return (unsigned)layer.adapters.size();
}

// Asking for the count first builds the default adapter if needed. The pointer holds until the
// adapters are set again or reset.
const D3d9LayerAdapter* D3d9LayerGetAdapter(unsigned ordinal)
{
    return ordinal < D3d9LayerAdapterCount() ? &ILayer().adapters[ordinal] : nullptr;
}

uint16_t D3d9LayerVersionWord()
{
    return ILayer().versionWord;
}
void D3d9LayerSetVersionWord(uint16_t word)
{
    ILayer().versionWord = word;
}

bool D3d9LayerDrawsToWindows()
{
    return GlEglSeam()->usesWindow;
}

// ---- Faults ------------------------------------------------------------------------------------

void D3d9LayerSetAbsent(bool absent)
{
    ILayer().absent = absent;
}
bool ID3dAbsent()
{
    return ILayer().absent;
}

void D3d9LayerLoseDevices(unsigned lostTests)
{
    // Both values change together: the serial marks a new loss, and lostTests replaces what was
    // left from an earlier one.
    ++ILayer().lostSerial;
    ILayer().lostTests = lostTests;
}

void D3d9LayerRefuseDepthFormat(uint32_t format)
{
    ILayer().refusedDepth = format;
}
void D3d9LayerSetVideoMemoryLimit(uint64_t bytes)
{
    ILayer().videoMemoryLimit = bytes;
}
uint64_t D3d9LayerVideoMemoryUsed()
{
    return ILayer().videoMemoryUsed;
}

void D3d9LayerFailNext(D3d9Call call, HRESULT result, unsigned count)
{
    // This replaces whatever was still armed for the same call, and a count of zero disarms it.
    ILayer().failures[call] = {result, count};
}

void D3d9LayerRefuseVertexShaders(D3d9ShaderRefusal refuse)
{
    ILayer().refuseVertexShader = refuse;
}

// True tells the caller to give up with *result; on false, *result is not written. The call is
// counted either way. After D3d9LayerFailNext with count 2, two calls return true and the third
// returns false.
bool ID3dCall(D3d9Call call, HRESULT* result)
{
    ID3dLayerState& layer = ILayer();
    ++layer.calls[call];
    ++layer.callTotal;
    ID3dFailure& failure = layer.failures[call];
    if (!failure.count)
        return false;
    --failure.count;
    *result = failure.result;
    return true;
}

bool ID3dDepthRefused(uint32_t format)
{
    // Zero stands for no refused format, so the first test keeps format 0 from matching it.
    return format && format == ILayer().refusedDepth;
}

bool ID3dVertexShaderRefused(const uint32_t* tokens, unsigned count)
{
    const D3d9ShaderRefusal refuse = ILayer().refuseVertexShader;
    return refuse && refuse(tokens, count);
}

bool ID3dVideoMemoryTake(uint64_t bytes)
{
    ID3dLayerState& layer = ILayer();
    // Reaching the limit exactly is allowed: with a limit of 100 and 60 in use, 40 more is granted
    // and 41 refused. A refusal leaves the total unchanged, so only granted bytes are to be given
    // back.
    if (layer.videoMemoryLimit && layer.videoMemoryUsed + bytes > layer.videoMemoryLimit)
        return false;
    layer.videoMemoryUsed += bytes;
    return true;
}

void ID3dVideoMemoryGive(uint64_t bytes)
{
    ID3dLayerState& layer = ILayer();
    // The clamp stops the unsigned total from wrapping: giving back 50 with 30 in use leaves 0.
    layer.videoMemoryUsed -= std::min(bytes, layer.videoMemoryUsed);
}

void ID3dKeepShell(CD3d9* d3d)
{
    // The layer takes ownership, so the object must come from new and the caller must not delete
    // it.
    ILayer().d3dShells.emplace_back(d3d);
}

uint32_t ID3dLostSerial()
{
    return ILayer().lostSerial;
}
unsigned* ID3dLostTests()
{
    // Callers get the counter itself, so a write through the pointer changes the layer's state.
    return &ILayer().lostTests;
}

// ---- Counters ----------------------------------------------------------------------------------

HRESULT ID3dMisuse(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 511 characters and a zero.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    LogMsg(LOG_ERROR, "Direct3D 9 misuse: %s", text);
    ++ILayer().misuse;
    // The fixed result lets a caller report and fail in one return statement.
    return D3DERR_INVALIDCALL;
}

HRESULT ID3dUnsupported(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    LogMsg(LOG_ERROR, "Direct3D 9 layer: %s is not offered", text);
    // Unlike ID3dMisuse, this leaves the misuse count alone, since the program asked for something
    // valid that the layer lacks.
    return D3DERR_NOTAVAILABLE;
}

unsigned D3d9LayerMisuseCount()
{
    return ILayer().misuse;
}
uint64_t D3d9LayerCallCount(D3d9Call call)
{
    return ILayer().calls[call];
}
uint64_t D3d9LayerCallTotal()
{
    return ILayer().callTotal;
}
unsigned D3d9LayerLiveObjects()
{
    return (unsigned)ILayer().live.size();
}
uint32_t D3d9LayerLastDrawVertices()
{
    return ILayer().lastDrawVertices;
}
void ID3dNoteDrawVertices(uint32_t vertices)
{
    ILayer().lastDrawVertices = vertices;
}

void D3d9LayerResetForTests()
{
    // Configuration, faults and counters go back to their defaults. Live objects, shells, the
    // memory in use and the lost serial stay, because objects may outlive the reset and still have
    // memory to give back.
    ID3dLayerState& layer = ILayer();
    layer.configured = false;
    layer.adapters.clear();
    layer.versionWord = 0x0106;
    layer.absent = false;
    layer.lostTests = 0;
    layer.refusedDepth = 0;
    layer.videoMemoryLimit = 0;
    for (ID3dFailure& failure : layer.failures)
        failure = ID3dFailure();
    layer.refuseVertexShader = nullptr;
    layer.misuse = 0;
    memset(layer.calls, 0, sizeof(layer.calls));
    layer.callTotal = 0;
    layer.lastDrawVertices = 0;
}

// ---- Objects -----------------------------------------------------------------------------------

CD3dObject::CD3dObject(CD3dDevice* device, const char* what, const void* iface)
    : m_what(what), m_device(device), m_iface(iface)
{
    ID3dLayerState& layer = ILayer();
    layer.live[iface] = this;
    // A new object may get an address that was noted as released; erasing it keeps an address out
    // of both sets at once.
    layer.released.erase(iface);
}

// The registry is not touched here; Kill has already done that by the time a shell is destroyed.
CD3dObject::~CD3dObject() = default;

uint32_t CD3dObject::Ref()
{
    if (m_dead)
    {
        UsedDead("AddRef");
        return 0;
    }
    return ++m_refs;
}

uint32_t CD3dObject::Unref()
{
    if (m_dead)
    {
        UsedDead("Release");
        return 0;
    }
    // Without this test the decrement would pass zero and miss the step to Kill.
    if (!m_refs)
    {
        ID3dMisuse("%s released more often than referenced", m_what);
        return 0;
    }
    if (--m_refs)
        return m_refs;
    Kill();
    return 0;
}

void CD3dObject::Kill()
{
    if (m_dead)
        return;
    // Set before Free, so that a Kill or Unref that comes back to this object during Free stops at
    // the dead check and does not free twice.
    m_dead = true;
    Free();
    ID3dLayerState& layer = ILayer();
    auto found = layer.live.find(m_iface);
    if (found == layer.live.end())
        return;
    layer.live.erase(found);
    layer.released.insert(m_iface);
    // Ownership passes to the queue here, so a registered object must be allocated with new and
    // not deleted elsewhere. Its memory stays readable, which lets Ref and Unref still find
    // m_dead.
    layer.shells.emplace_back(this);
    while (layer.shells.size() > D3D_KEPT_SHELLS)
    {
        // The address is erased before the pop, which destroys the object it is read from. From
        // then on ID3dLookup reports that address as unknown, not as released.
        layer.released.erase(layer.shells.front()->m_iface);
        layer.shells.pop_front();
    }
}

HRESULT CD3dObject::UsedDead(const char* call) const
{
    return ID3dMisuse("%s: %s used after its last release", call, m_what);
}

// The list is a copy, so a caller can kill objects while walking it without upsetting the map. The
// device itself is left out, the order is unspecified, and no references are taken.
std::vector<CD3dObject*> ID3dLiveOf(const CD3dDevice* device)
{
    std::vector<CD3dObject*> out;
    for (const auto& entry : ILayer().live)
        if (entry.second->m_device == device &&
            entry.second != static_cast<const CD3dObject*>(device))
            out.push_back(entry.second);
    return out;
}

CD3dObject* ID3dLookup(const void* iface, CD3dDevice* device, const char* call, HRESULT* error)
{
    *error = D3D_OK;
    // Null is a valid argument here: the result is null with D3D_OK, so callers must check error
    // to tell it from a failure.
    if (!iface)
        return nullptr;
    ID3dLayerState& layer = ILayer();
    // The address is only compared, not followed, so even a stray pointer can be looked up.
    auto found = layer.live.find(iface);
    if (found == layer.live.end())
    {
        *error = layer.released.count(iface)
                     ? ID3dMisuse("%s: an object used after its last release", call)
                     : ID3dMisuse("%s: not an object of this layer", call);
        return nullptr;
    }
    CD3dObject* object = found->second;
    // A null device skips the ownership check.
    if (device && object->m_device != device)
    {
        *error = ID3dMisuse("%s: %s of another device", call, object->m_what);
        return nullptr;
    }
    return object;
}
