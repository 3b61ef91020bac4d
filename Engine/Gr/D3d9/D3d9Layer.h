// What the Direct3D 9 layer (D3d9.h) reports about the machine, what it can be told to do wrong,
// and what it has seen: the adapters with their identities, capabilities, display modes and the
// memory descriptions that the system's adapter queries would give, the operating-system version
// word, the faults a test injects (a lost device, a refused depth format, video memory running
// out, refused shaders, a call failing with a chosen result), and the misuse and call counters.
//
// By default there is one hardware adapter that describes the Mesa renderer: shader models 3.0,
// no multisampling, the display modes of the X11 screen (or a fixed list without one). Settings
// take effect for the next Direct3DCreate9 (adapters, version word) or at once (faults). Calls
// from the thread that drives the layer; tests reset it all with D3d9LayerResetForTests.
#pragma once

#include "Engine/Gr/D3d9/D3d9.h"

constexpr unsigned D3D9_LAYER_MAX_MODES = 32;

struct D3d9LayerAdapter
{
    D3DADAPTER_IDENTIFIER9 identifier;
    D3DCAPS9 caps;
    // Bit n (2 to 16): n samples are offered with one quality level.
    uint32_t multiSampleMask;
    // Quality levels of D3DMULTISAMPLE_NONMASKABLE; 0 when not offered.
    uint32_t nonMaskableQualities;
    D3DDISPLAYMODE desktop;
    // 1 for the default adapter: on an X11 screen its desktop is the screen as it is now, and the
    // screen's size is always one of its modes (D3d9LayerFollowScreen).
    uint32_t followsScreen;
    unsigned modeCount;
    D3DDISPLAYMODE modes[D3D9_LAYER_MAX_MODES];
    // What the adapter's memory description gives (dedicated, shared system memory; both 0 when
    // the description is not available) and the available video memory of the older query (0
    // when not available).
    uint64_t dedicatedMemory, sharedMemory;
    uint32_t availableVideoMemory;
    char memoryDescription[128];
};

// The adapter the layer offers by default.
void D3d9LayerDefaultAdapter(D3d9LayerAdapter* out);
// An adapter that follows the screen takes its size as it is now (it may have been resized since)
// as the desktop's, and lists it among its modes: the display mode never changes here, so full
// screen is the screen at its own size. Others are left alone.
void D3d9LayerFollowScreen(D3d9LayerAdapter* adapter);
// Replaces the adapters (at most 8); count 0 offers none.
void D3d9LayerSetAdapters(const D3d9LayerAdapter* adapters, unsigned count);
unsigned D3d9LayerAdapterCount();
const D3d9LayerAdapter* D3d9LayerGetAdapter(unsigned ordinal);

// The operating-system version word (the low word of the version query: major version in the low
// byte, minor in the high byte); 0x0106 by default.
uint16_t D3d9LayerVersionWord();
void D3d9LayerSetVersionWord(uint16_t word);

// Whether the layer draws into device windows (the OpenGL ES 3 back end's window seam) or off
// screen into a pbuffer, where a device needs no window.
bool D3d9LayerDrawsToWindows();

// ---- Faults ------------------------------------------------------------------------------------

// The calls the layer counts and can be told to fail.
enum D3d9Call : unsigned
{
    D3D9_CALL_CREATE_DEVICE,
    D3D9_CALL_RESET,
    D3D9_CALL_PRESENT,
    D3D9_CALL_TEST_COOPERATIVE_LEVEL,
    D3D9_CALL_BEGIN_SCENE,
    D3D9_CALL_END_SCENE,
    D3D9_CALL_CLEAR,
    D3D9_CALL_CREATE_TEXTURE,
    D3D9_CALL_CREATE_CUBE_TEXTURE,
    D3D9_CALL_CREATE_VERTEX_BUFFER,
    D3D9_CALL_CREATE_INDEX_BUFFER,
    D3D9_CALL_CREATE_RENDER_TARGET,
    D3D9_CALL_CREATE_DEPTH_STENCIL,
    D3D9_CALL_CREATE_OFFSCREEN_PLAIN,
    D3D9_CALL_LOCK,
    D3D9_CALL_UPDATE_TEXTURE,
    D3D9_CALL_GET_RENDER_TARGET_DATA,
    D3D9_CALL_STRETCH_RECT,
    D3D9_CALL_SET_RENDER_TARGET,
    D3D9_CALL_SET_DEPTH_STENCIL,
    D3D9_CALL_SET_VIEWPORT,
    D3D9_CALL_SET_RENDER_STATE,
    D3D9_CALL_SET_SAMPLER_STATE,
    D3D9_CALL_SET_TEXTURE_STAGE_STATE,
    D3D9_CALL_SET_TEXTURE,
    D3D9_CALL_SET_VERTEX_SHADER_CONSTANT,
    D3D9_CALL_SET_PIXEL_SHADER_CONSTANT,
    D3D9_CALL_SET_VERTEX_SHADER,
    D3D9_CALL_SET_PIXEL_SHADER,
    D3D9_CALL_SET_FVF,
    D3D9_CALL_SET_VERTEX_DECLARATION,
    D3D9_CALL_SET_STREAM_SOURCE,
    D3D9_CALL_SET_INDICES,
    D3D9_CALL_CREATE_VERTEX_SHADER,
    D3D9_CALL_CREATE_PIXEL_SHADER,
    D3D9_CALL_CREATE_VERTEX_DECLARATION,
    D3D9_CALL_DRAW,
    D3D9_CALL_SET_LOD, // of textures; counted, never failed
    D3D9_CALL_OTHER,   // every other device call
    D3D9_CALL_COUNT
};

// Direct3DCreate9 answers null while set.
void D3d9LayerSetAbsent(bool absent);
// Every device is lost: Present answers D3DERR_DEVICELOST and TestCooperativeLevel
// D3DERR_DEVICENOTRESET until a Reset. The device is not yet resettable for the first `lostTests`
// calls of TestCooperativeLevel and Reset together: those answer D3DERR_DEVICELOST.
void D3d9LayerLoseDevices(unsigned lostTests = 0);
// Depth formats that device creation, reset and the format checks refuse (D3DERR_NOTAVAILABLE);
// 0 refuses none.
void D3d9LayerRefuseDepthFormat(uint32_t format);
// Bytes of default-pool resources (textures, surfaces, buffers) the devices may hold together;
// a creation beyond answers D3DERR_OUTOFVIDEOMEMORY. 0: no limit.
void D3d9LayerSetVideoMemoryLimit(uint64_t bytes);
uint64_t D3d9LayerVideoMemoryUsed();
// The next `count` calls of this kind answer `result` (and do nothing else).
void D3d9LayerFailNext(D3d9Call call, HRESULT result, unsigned count = 1);
// Vertex shaders the device refuses (CreateVertexShader answers D3DERR_INVALIDCALL without a
// misuse report): those for which the test returns true. Null refuses none.
using D3d9ShaderRefusal = bool (*)(const uint32_t* tokens, unsigned tokenCount);
void D3d9LayerRefuseVertexShaders(D3d9ShaderRefusal refuse);

// ---- Counters ----------------------------------------------------------------------------------

// Misuse reports since the last reset.
unsigned D3d9LayerMisuseCount();
// Device calls of a kind, and of every kind together.
uint64_t D3d9LayerCallCount(D3d9Call call);
uint64_t D3d9LayerCallTotal();
// Objects of the layer alive (devices, resources, shaders, declarations).
unsigned D3d9LayerLiveObjects();
// The vertices the last accepted draw from a vertex buffer named: DrawIndexedPrimitive's vertex
// count, or the vertices DrawPrimitive read; 0 before any.
uint32_t D3d9LayerLastDrawVertices();

// Back to the defaults: one default adapter, version word 0x0106, no faults, counters zero.
void D3d9LayerResetForTests();
