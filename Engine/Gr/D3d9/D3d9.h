// A Direct3D 9 layer of our own: the IDirect3D9 and IDirect3DDevice9 surface that the program's
// Direct3D 9 back end calls, with the published numbers of the interface, drawing for real through
// OpenGL ES 3 on Mesa.
//
// What it offers: one Direct3D object (Direct3DCreate9) with the adapters of its configuration
// (D3d9Layer.h), their capabilities, display modes and format checks; devices that own an EGL
// context on the display the OpenGL ES 3 back end chose (the device window's surface on the X11
// connection, or a pbuffer of the surfaceless platform) with textures, cube textures, surfaces,
// render targets, depth surfaces, vertex and index buffers, vertex declarations, and vertex and
// pixel shaders given as Direct3D 9 token streams. Shaders become GLSL ES through the back-end
// core's translator (Engine/Gr/Ddi/DdiGlsl.h); without a pixel shader the texture stages become a
// fragment shader through the core's stage-shader builder (DdiTss.h). Without a vertex shader only
// pre-transformed vertices (D3DFVF_XYZRHW) are drawn. Surfaces are kept with their top row first,
// as Direct3D addresses them; the back buffer reaches the window at Present.
//
// Like the interface's debug runtime, every call is checked: an object used after its last
// release, a lock that was not unlocked (or an unlock without a lock), a draw outside
// BeginScene/EndScene, a state or value out of range, a resource of another device, a reset while
// default-pool resources live. Each such misuse is answered D3DERR_INVALIDCALL with an error line
// in the log ("Direct3D 9 misuse: ...") and counted (D3d9LayerMisuseCount). A refusal that the
// interface allows (a format the adapter lacks, a shader it cannot run) is not misuse.
//
// Threads: a device and its objects are used from the thread that created the device; nothing is
// locked. Between BeginScene and EndScene no other code may make another GL context current on
// that thread: the device checks its context once per scene. Reference counts follow the interface:
// every call that hands out an object adds a reference, binding an object to the device holds one
// until it is unbound.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/Ddi/D3d9Defs.h"

using HRESULT = int32_t;

constexpr bool D3dFailed(HRESULT result)
{
    return result < 0;
}

// ---- Results -----------------------------------------------------------------------------------
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT E_FAIL = (HRESULT)0x80004005u;
constexpr HRESULT E_OUTOFMEMORY = (HRESULT)0x8007000Eu;
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = (HRESULT)0x88760818u;
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = (HRESULT)0x88760827u;
constexpr HRESULT D3DERR_NOTFOUND = (HRESULT)0x88760866u;
constexpr HRESULT D3DERR_MOREDATA = (HRESULT)0x88760867u;
constexpr HRESULT D3DERR_DEVICELOST = (HRESULT)0x88760868u;
constexpr HRESULT D3DERR_DEVICENOTRESET = (HRESULT)0x88760869u;
constexpr HRESULT D3DERR_NOTAVAILABLE = (HRESULT)0x8876086Au;
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = (HRESULT)0x8876017Cu;
constexpr HRESULT D3DERR_INVALIDCALL = (HRESULT)0x8876086Cu;

constexpr uint32_t D3D_SDK_VERSION = 32;
constexpr uint32_t D3DADAPTER_DEFAULT = 0;

// ---- Enumerations ------------------------------------------------------------------------------
constexpr uint32_t D3dFourCc(char a, char b, char c, char d)
{
    return (uint32_t)(uint8_t)a | (uint32_t)(uint8_t)b << 8 | (uint32_t)(uint8_t)c << 16 |
           (uint32_t)(uint8_t)d << 24;
}

// D3DFORMAT
enum : uint32_t
{
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_G16R16 = 34,
    D3DFMT_A8P8 = 40,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_A4L4 = 52,
    D3DFMT_V8U8 = 60,
    D3DFMT_V16U16 = 64,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D16 = 80,
    D3DFMT_VERTEXDATA = 100,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_R32F = 114,
    D3DFMT_DXT1 = D3dFourCc('D', 'X', 'T', '1'),
    D3DFMT_DXT2 = D3dFourCc('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = D3dFourCc('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = D3dFourCc('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = D3dFourCc('D', 'X', 'T', '5'),
    D3DFMT_INTZ = D3dFourCc('I', 'N', 'T', 'Z'),
};

enum : uint32_t
{
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
};

// D3DPOOL
enum : uint32_t
{
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

// D3DRESOURCETYPE
enum : uint32_t
{
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

// Usage flags.
enum : uint32_t
{
    D3DUSAGE_RENDERTARGET = 0x1,
    D3DUSAGE_DEPTHSTENCIL = 0x2,
    D3DUSAGE_WRITEONLY = 0x8,
    D3DUSAGE_SOFTWAREPROCESSING = 0x10,
    D3DUSAGE_DYNAMIC = 0x200,
};

// Lock flags.
enum : uint32_t
{
    D3DLOCK_READONLY = 0x10,
    D3DLOCK_NOSYSLOCK = 0x800,
    D3DLOCK_NOOVERWRITE = 0x1000,
    D3DLOCK_DISCARD = 0x2000,
    D3DLOCK_NO_DIRTY_UPDATE = 0x8000,
};

// Behaviour flags of CreateDevice.
enum : uint32_t
{
    D3DCREATE_PUREDEVICE = 0x10,
    D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
    D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40,
    D3DCREATE_MIXED_VERTEXPROCESSING = 0x80,
};

enum : uint32_t
{
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
    D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 1,
    D3DPRESENT_INTERVAL_DEFAULT = 0,
    D3DPRESENT_INTERVAL_ONE = 1,
    D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u,
    D3DBACKBUFFER_TYPE_MONO = 0,
};

// D3DMULTISAMPLE_TYPE: 0 none, 1 non-maskable, 2 to 16 samples.
enum : uint32_t
{
    D3DMULTISAMPLE_NONE = 0,
    D3DMULTISAMPLE_NONMASKABLE = 1,
};

// Clear flags.
enum : uint32_t
{
    D3DCLEAR_TARGET = 1,
    D3DCLEAR_ZBUFFER = 2,
    D3DCLEAR_STENCIL = 4,
};

// D3DPRIMITIVETYPE
enum : uint32_t
{
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// D3DCUBEMAP_FACES: +x, -x, +y, -y, +z, -z.
constexpr uint32_t D3D_CUBE_FACES = 6;

// Vertex formats beyond D3d9Defs.h.
enum : uint32_t
{
    D3DFVF_XYZRHW = 0x004,
    D3DFVF_TEX1 = 0x100,
};

// Capability bits.
enum : uint32_t
{
    D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000,
    D3DDEVCAPS_HWRASTERIZATION = 0x00080000,
    D3DDEVCAPS_PUREDEVICE = 0x00100000,
    D3DCAPS2_FULLSCREENGAMMA = 0x00020000,
    D3DPTEXTURECAPS_POW2 = 0x00000002,
    D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x00000100,
    D3DPTFILTERCAPS_MINFANISOTROPIC = 0x00000400,
    D3DPTFILTERCAPS_MIPFPOINT = 0x00010000,
    D3DPTFILTERCAPS_MIPFLINEAR = 0x00020000,
};

// Render states beyond D3d9Defs.h (D3DRENDERSTATETYPE).
enum : uint32_t
{
    D3DRS_ZENABLE = 7,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_LASTPIXEL = 16,
    D3DRS_ZFUNC = 23,
    D3DRS_DITHERENABLE = 26,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGTABLEMODE = 35,
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_WRAP0 = 128,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_VERTEXBLEND = 151,
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_POINTSIZE = 154,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_MULTISAMPLEMASK = 162,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_SLOPESCALEDEPTHBIAS = 175,
    D3DRS_TWOSIDEDSTENCILMODE = 185,
    D3DRS_BLENDFACTOR = 193,
    D3DRS_SRGBWRITEENABLE = 194,
    D3DRS_DEPTHBIAS = 195,
    D3DRS_WRAP8 = 198,
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_BLENDOPALPHA = 209,
    D3DRS_COUNT = 210,
};

// Sampler states beyond D3d9Defs.h.
enum : uint32_t
{
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_SRGBTEXTURE = 11,
    D3DSAMP_ELEMENTINDEX = 12,
    D3DSAMP_DMAPOFFSET = 13,
    D3DSAMP_COUNT = 14,
};

// Texture-stage states beyond D3d9Defs.h.
enum : uint32_t
{
    D3DTSS_BUMPENVLSCALE = 22,
    D3DTSS_BUMPENVLOFFSET = 23,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
    D3DTSS_COUNT = 33,
};

constexpr uint32_t D3D_MAX_SAMPLERS = 16;      // pixel shader samplers s0-s15
constexpr uint32_t D3D_MAX_TEXTURE_STAGES = 8; // fixed-function stages
constexpr uint32_t D3D_MAX_VS_CONSTANTS = 256; // c0-c255
constexpr uint32_t D3D_MAX_PS_CONSTANTS = 224; // c0-c223
constexpr uint32_t D3D_MAX_CLIP_PLANES = 6;

// ---- Records -----------------------------------------------------------------------------------
struct D3DCOLORVALUE
{
    float r, g, b, a;
};

struct D3DMATERIAL9
{
    D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
    float Power;
};

struct D3DVIEWPORT9
{
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
};

struct D3DGAMMARAMP
{
    uint16_t red[256], green[256], blue[256];
};

struct D3DSURFACE_DESC
{
    uint32_t Format, Type, Usage, Pool, MultiSampleType, MultiSampleQuality, Width, Height;
};

struct D3DLOCKED_RECT
{
    int32_t Pitch;
    void* pBits;
};

struct RECT
{
    int32_t left, top, right, bottom;
};

struct D3DRECT
{
    int32_t x1, y1, x2, y2;
};

struct D3DDISPLAYMODE
{
    uint32_t Width, Height, RefreshRate, Format;
};

struct D3DPRESENT_PARAMETERS
{
    uint32_t BackBufferWidth, BackBufferHeight, BackBufferFormat, BackBufferCount;
    uint32_t MultiSampleType, MultiSampleQuality, SwapEffect;
    uintptr_t hDeviceWindow;
    int32_t Windowed, EnableAutoDepthStencil;
    uint32_t AutoDepthStencilFormat, Flags, FullScreen_RefreshRateInHz, PresentationInterval;
};

struct D3DADAPTER_IDENTIFIER9
{
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    uint64_t DriverVersion; // four 16-bit parts, highest first
    uint32_t VendorId, DeviceId, SubSysId, Revision;
};

struct D3DCAPS9
{
    uint32_t DeviceType, AdapterOrdinal, Caps2, DevCaps, TextureCaps, TextureFilterCaps,
        CubeTextureFilterCaps;
    uint32_t MaxTextureWidth, MaxTextureHeight, MaxAnisotropy, MaxTextureBlendStages,
        MaxSimultaneousTextures;
    uint32_t MaxUserClipPlanes, VertexShaderVersion, MaxVertexShaderConst, PixelShaderVersion;
};

// ---- Interfaces --------------------------------------------------------------------------------
class IDirect3DDevice9;

class IDirect3DResource9
{
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    // Managed resources only; returns the previous priority.
    virtual uint32_t SetPriority(uint32_t priority) = 0;
    virtual void PreLoad() = 0;
    virtual uint32_t GetType() = 0;

protected:
    ~IDirect3DResource9() = default;
};

class IDirect3DSurface9 : public IDirect3DResource9
{
public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect() = 0;

protected:
    ~IDirect3DSurface9() = default;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9
{
public:
    // Managed textures: the first level sampled; returns the previous one.
    virtual uint32_t SetLOD(uint32_t lod) = 0;
    virtual uint32_t GetLOD() = 0;
    virtual uint32_t GetLevelCount() = 0;

protected:
    ~IDirect3DBaseTexture9() = default;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9
{
public:
    virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                             uint32_t flags) = 0;
    virtual HRESULT UnlockRect(uint32_t level) = 0;
    // Null: the whole texture.
    virtual HRESULT AddDirtyRect(const RECT* rect) = 0;

protected:
    ~IDirect3DTexture9() = default;
};

class IDirect3DCubeTexture9 : public IDirect3DBaseTexture9
{
public:
    virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetCubeMapSurface(uint32_t face, uint32_t level,
                                      IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(uint32_t face, uint32_t level, D3DLOCKED_RECT* locked,
                             const RECT* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect(uint32_t face, uint32_t level) = 0;

protected:
    ~IDirect3DCubeTexture9() = default;
};

class IDirect3DVertexBuffer9 : public IDirect3DResource9
{
public:
    // size 0 with offset 0: the whole buffer.
    virtual HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;

protected:
    ~IDirect3DVertexBuffer9() = default;
};

class IDirect3DIndexBuffer9 : public IDirect3DResource9
{
public:
    virtual HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;

protected:
    ~IDirect3DIndexBuffer9() = default;
};

class IDirect3DVertexDeclaration9
{
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IDirect3DVertexDeclaration9() = default;
};

class IDirect3DVertexShader9
{
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IDirect3DVertexShader9() = default;
};

class IDirect3DPixelShader9
{
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IDirect3DPixelShader9() = default;
};

class IDirect3DDevice9
{
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

    // D3D_OK, D3DERR_DEVICELOST (not yet resettable) or D3DERR_DEVICENOTRESET.
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT EvictManagedResources() = 0;
    virtual HRESULT GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode) = 0;
    // Needs a lockable back buffer.
    virtual HRESULT SetDialogBoxMode(int32_t enable) = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    // Every argument null: the whole back buffer to the whole window.
    virtual HRESULT Present(const RECT* source, const RECT* dest, uintptr_t window,
                            const void* dirty) = 0;
    virtual HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type,
                                  IDirect3DSurface9** surface) = 0;
    virtual void SetGammaRamp(uint32_t swapChain, uint32_t flags, const D3DGAMMARAMP* ramp) = 0;
    virtual void GetGammaRamp(uint32_t swapChain, D3DGAMMARAMP* ramp) = 0;

    virtual HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                  uint32_t format, uint32_t pool, IDirect3DTexture9** texture,
                                  void* shared) = 0;
    virtual HRESULT CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage,
                                      uint32_t format, uint32_t pool,
                                      IDirect3DCubeTexture9** texture, void* shared) = 0;
    virtual HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                       IDirect3DVertexBuffer9** buffer, void* shared) = 0;
    virtual HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format,
                                      uint32_t pool, IDirect3DIndexBuffer9** buffer,
                                      void* shared) = 0;
    virtual HRESULT CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                       uint32_t multiSample, uint32_t quality, int32_t lockable,
                                       IDirect3DSurface9** surface, void* shared) = 0;
    virtual HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                              uint32_t multiSample, uint32_t quality,
                                              int32_t discard, IDirect3DSurface9** surface,
                                              void* shared) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                                uint32_t pool, IDirect3DSurface9** surface,
                                                void* shared) = 0;
    // A system-memory texture into a default-pool one of the same format and level count.
    virtual HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) = 0;
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                        IDirect3DSurface9* dest) = 0;
    virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                IDirect3DSurface9* dest, const RECT* destRect, uint32_t filter) = 0;

    virtual HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, uint32_t color,
                          float z, uint32_t stencil) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT SetClipPlane(uint32_t index, const float* plane) = 0;
    virtual HRESULT SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual HRESULT GetRenderState(uint32_t state, uint32_t* value) = 0;
    virtual HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
    virtual HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) = 0;

    virtual HRESULT DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual HRESULT DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                         uint32_t vertexCount, uint32_t startIndex,
                                         uint32_t primitiveCount) = 0;
    virtual HRESULT DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                                    uint32_t stride) = 0;

    virtual HRESULT CreateVertexDeclaration(const D3dVertexElement* elements,
                                            IDirect3DVertexDeclaration9** declaration) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
    virtual HRESULT SetFVF(uint32_t fvf) = 0;
    // The token stream runs to its end token.
    virtual HRESULT CreateVertexShader(const uint32_t* tokens, IDirect3DVertexShader9** shader) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT SetVertexShaderConstantF(uint32_t start, const float* values,
                                             uint32_t count) = 0;
    virtual HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer,
                                    uint32_t offset, uint32_t stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
    virtual HRESULT CreatePixelShader(const uint32_t* tokens, IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT SetPixelShaderConstantF(uint32_t start, const float* values,
                                            uint32_t count) = 0;

protected:
    ~IDirect3DDevice9() = default;
};

class IDirect3D9
{
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual uint32_t GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags,
                                         D3DADAPTER_IDENTIFIER9* identifier) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) = 0;
    virtual HRESULT EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode,
                                     D3DDISPLAYMODE* out) = 0;
    virtual HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                      uint32_t usage, uint32_t resourceType,
                                      uint32_t checkFormat) = 0;
    // *qualityLevels (when given) receives the quality levels of the type.
    virtual HRESULT CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType,
                                               uint32_t surfaceFormat, int32_t windowed,
                                               uint32_t type, uint32_t* qualityLevels) = 0;
    virtual HRESULT CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType,
                                           uint32_t adapterFormat, uint32_t renderTargetFormat,
                                           uint32_t depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(uint32_t adapter, uint32_t deviceType, D3DCAPS9* caps) = 0;
    virtual HRESULT CreateDevice(uint32_t adapter, uint32_t deviceType, uintptr_t focusWindow,
                                 uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* params,
                                 IDirect3DDevice9** device) = 0;

protected:
    ~IDirect3D9() = default;
};

// The Direct3D object for SDK version 32; null for another version, or when the layer is told
// to be absent (D3d9Layer.h).
IDirect3D9* Direct3DCreate9(uint32_t sdkVersion);
