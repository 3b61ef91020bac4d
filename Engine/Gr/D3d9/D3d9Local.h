// Internals of the Direct3D 9 layer: the layer's own state (configuration, faults, counters, the
// registry of live objects and the kept shells of released ones), the objects behind the
// interfaces, the format table and the device.
#pragma once

#include "Engine/Gr/D3d9/D3d9Layer.h"

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Ddi/DdiGlsl.h"
#include "Engine/Gr/Ddi/DdiTss.h"
#include "Engine/Gr/Gles3/GlState.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

class CD3dDevice;
class CD3dObject;
class CD3dTexture;

// ---- The layer ---------------------------------------------------------------------------------

// Logs "Direct3D 9 layer: <text> is not offered" (severity Error) and answers
// D3DERR_NOTAVAILABLE: what the interface allows but this layer does not draw. Not misuse.
HRESULT ID3dUnsupported(const char* format, ...);
// Logs "Direct3D 9 misuse: <text>" (severity Error), counts it and answers D3DERR_INVALIDCALL.
HRESULT ID3dMisuse(const char* format, ...);
// Counts a device call; true with *result when a failure was scheduled for it.
bool ID3dCall(D3d9Call call, HRESULT* result);
// Remembers what an accepted draw from a vertex buffer named (D3d9LayerLastDrawVertices).
void ID3dNoteDrawVertices(uint32_t vertices);
// Direct3DCreate9 answers null.
bool ID3dAbsent();
// The live objects of a device (device itself excluded).
std::vector<CD3dObject*> ID3dLiveOf(const CD3dDevice* device);
bool ID3dDepthRefused(uint32_t format);
bool ID3dVertexShaderRefused(const uint32_t* tokens, unsigned count);
// Default-pool memory: false when the bytes do not fit the limit.
bool ID3dVideoMemoryTake(uint64_t bytes);
void ID3dVideoMemoryGive(uint64_t bytes);
// The lost-device fault: whether it is pending for devices made before it, and the
// TestCooperativeLevel calls that still answer D3DERR_DEVICELOST.
uint32_t ID3dLostSerial();
// Keeps a released Direct3D object's shell until the process ends.
class CD3d9;
void ID3dKeepShell(CD3d9* d3d);
unsigned* ID3dLostTests();

// ---- Objects -----------------------------------------------------------------------------------

// The bookkeeping of every object handed out: its references, its device, whether it was
// released. When the last reference goes its resources are freed but its shell is kept for a
// while, so that a call on it is reported as a use after release instead of touching freed memory.
class CD3dObject
{
public:
    CD3dObject(CD3dDevice* device, const char* what, const void* iface);
    virtual ~CD3dObject();
    CD3dObject(const CD3dObject&) = delete;
    CD3dObject& operator=(const CD3dObject&) = delete;

    uint32_t Ref();
    uint32_t Unref();
    // Frees the object's resources at once (its device goes); it counts as released.
    void Kill();
    bool Dead() const { return m_dead; }
    HRESULT UsedDead(const char* call) const;

    const char* const m_what;
    CD3dDevice* m_device;
    const void* const m_iface;
    uint32_t m_refs = 1;

protected:
    // Frees GL objects and memory; the shell stays.
    virtual void Free() = 0;

private:
    bool m_dead = false;
};

// The live object behind an interface pointer an argument names: null (and *error set to a
// misuse report) when the pointer is unknown, released, of another kind or of another device.
// A null pointer is allowed and answers null with *error D3D_OK.
CD3dObject* ID3dLookup(const void* iface, CD3dDevice* device, const char* call, HRESULT* error);
template <class T>
T* ID3dArg(const void* iface, CD3dDevice* device, const char* call, HRESULT* error)
{
    CD3dObject* object = ID3dLookup(iface, device, call, error);
    if (!object)
        return nullptr;
    T* typed = dynamic_cast<T*>(object);
    if (!typed)
        *error =
            ID3dMisuse("%s: %s given where another kind of object belongs", call, object->m_what);
    return typed;
}

#define D3D_LIVE(call)                                                                             \
    do                                                                                             \
    {                                                                                              \
        if (Dead())                                                                                \
            return UsedDead(call);                                                                 \
    } while (0)

// ---- Formats -----------------------------------------------------------------------------------

enum D3dConvert : uint8_t
{
    D3D_CONVERT_NONE,       // the bytes as they are
    D3D_CONVERT_SWAP_RB,    // 32-bit BGRA <-> RGBA (render targets; their samplers see RGBA)
    D3D_CONVERT_SWAP_RB_24, // 24-bit BGR <-> RGB
    D3D_CONVERT_1555,       // A1R5G5B5 <-> R5G5B5A1
    D3D_CONVERT_4444,       // A4R4G4B4 <-> R4G4B4A4
    D3D_CONVERT_A4L4,       // A4L4 -> L8A8
};

struct D3dFormat
{
    uint32_t format;      // D3DFORMAT
    uint8_t bits;         // per texel (per block texel for compressed formats)
    uint8_t blockBytes;   // compressed: bytes of a 4 x 4 block, else 0
    uint8_t renderTarget; // can be a render target
    uint8_t depth;        // a depth format (surfaces and the depth texture)
    GLenum internalFormat;
    GLenum glFormat, glType; // of uploads
    D3dConvert convert;      // between the Direct3D bytes and the upload
    GLenum swizzle[4];       // what the texture's samplers read as r, g, b, a
    bool opaque;             // the X formats: alpha reads as one
};

// Null for a format the layer does not offer (or whose GL extension is missing).
const D3dFormat* ID3dFormat(uint32_t format);
// Bytes of one row of texels (of blocks for compressed formats) and rows of a level.
uint32_t ID3dPitch(const D3dFormat& format, uint32_t width);
uint32_t ID3dRows(const D3dFormat& format, uint32_t height);
// Direct3D bytes of a rectangle into what GL uploads (and back for read-backs); `forTarget`
// converts for a render-target texture, which is stored in GL's own channel order.
void ID3dConvertToGl(const D3dFormat& format, bool forTarget, const uint8_t* source, uint32_t pitch,
                     uint32_t width, uint32_t rows, std::vector<uint8_t>* out, uint32_t* outPitch);
void ID3dConvertFromGl(const D3dFormat& format, const uint8_t* rgba, uint32_t width, uint32_t rows,
                       uint8_t* dest, uint32_t destPitch);

// ---- Resources ---------------------------------------------------------------------------------

// One level (or cube face level) of texels in Direct3D layout.
struct D3dLevel
{
    uint32_t width, height, pitch, rows;
    std::vector<uint8_t> bits; // empty for textures that keep no system copy
    bool locked = false;
    uint32_t lockFlags = 0;
    RECT dirty = {0, 0, 0, 0}; // to upload; empty when left >= right
};

class CD3dSurface;

class CD3dTextureBase : public CD3dObject
{
public:
    CD3dTextureBase(CD3dDevice* device, const char* what, const void* iface)
        : CD3dObject(device, what, iface)
    {
    }

    bool IsRenderTarget() const { return (m_usage & D3DUSAGE_RENDERTARGET) != 0; }
    bool IsDepth() const { return (m_usage & D3DUSAGE_DEPTHSTENCIL) != 0; }
    uint32_t Faces() const { return m_cube ? D3D_CUBE_FACES : 1; }
    D3dLevel& Level(uint32_t face, uint32_t level) { return m_levels[face * m_levelCount + level]; }
    GLenum Target() const { return m_cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
    // Uploads what locks and dirty rectangles left to upload (before a draw samples it).
    void Flush();
    // Sets up the levels and the GL texture; D3D_OK or a creation result.
    HRESULT Init(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                 uint32_t pool);
    HRESULT Lock(uint32_t face, uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                 uint32_t flags, const char* call);
    HRESULT Unlock(uint32_t face, uint32_t level, const char* call);
    HRESULT Surface(uint32_t face, uint32_t level, IDirect3DSurface9** out, const char* call);
    void MarkDirty(uint32_t face, uint32_t level, const RECT& rect);
    // Uploads a rectangle of the level's bits (or of `bits` laid out like them) into the GL
    // texture.
    void Upload(uint32_t face, uint32_t level, const RECT& rect,
                const std::vector<uint8_t>* bits = nullptr);
    uint64_t Bytes() const;

    bool m_cube = false;
    uint32_t m_width = 0, m_height = 0, m_levelCount = 0, m_usage = 0, m_pool = 0;
    const D3dFormat* m_format = nullptr;
    uint32_t m_lod = 0, m_priority = 0;
    GLuint m_name = 0;
    bool m_hasDirty = false;
    bool m_rendered = false; // stored in GL's channel order (render targets)
    std::vector<D3dLevel> m_levels;
    std::vector<CD3dSurface*> m_surfaces; // by face and level, made on first need
    uint64_t m_charged = 0;               // default-pool bytes

protected:
    void Free() override;
};

class CD3dTexture final : public IDirect3DTexture9, public CD3dTextureBase
{
public:
    explicit CD3dTexture(CD3dDevice* device)
        : CD3dTextureBase(device, "texture", static_cast<IDirect3DTexture9*>(this))
    {
    }
    uint32_t AddRef() override;
    uint32_t Release() override;
    uint32_t SetPriority(uint32_t priority) override;
    void PreLoad() override;
    uint32_t GetType() override { return D3DRTYPE_TEXTURE; }
    uint32_t SetLOD(uint32_t lod) override;
    uint32_t GetLOD() override { return m_lod; }
    uint32_t GetLevelCount() override { return m_levelCount; }
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                     uint32_t flags) override;
    HRESULT UnlockRect(uint32_t level) override;
    HRESULT AddDirtyRect(const RECT* rect) override;
};

class CD3dCubeTexture final : public IDirect3DCubeTexture9, public CD3dTextureBase
{
public:
    explicit CD3dCubeTexture(CD3dDevice* device)
        : CD3dTextureBase(device, "cube texture", static_cast<IDirect3DCubeTexture9*>(this))
    {
        m_cube = true;
    }
    uint32_t AddRef() override;
    uint32_t Release() override;
    uint32_t SetPriority(uint32_t priority) override;
    void PreLoad() override;
    uint32_t GetType() override { return D3DRTYPE_CUBETEXTURE; }
    uint32_t SetLOD(uint32_t lod) override;
    uint32_t GetLOD() override { return m_lod; }
    uint32_t GetLevelCount() override { return m_levelCount; }
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(uint32_t face, uint32_t level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(uint32_t face, uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                     uint32_t flags) override;
    HRESULT UnlockRect(uint32_t face, uint32_t level) override;
};

// A texture's base from either interface pointer of a texture argument.
CD3dTextureBase* ID3dTextureArg(IDirect3DBaseTexture9* texture, CD3dDevice* device,
                                const char* call, HRESULT* error);

enum D3dSurfaceKind : uint8_t
{
    D3D_SURFACE_LEVEL,  // a level of a texture (owned by it)
    D3D_SURFACE_TARGET, // a render target: the back buffer or CreateRenderTarget
    D3D_SURFACE_DEPTH,  // a depth-stencil surface
    D3D_SURFACE_SYSTEM, // system memory only
};

class CD3dSurface final : public IDirect3DSurface9, public CD3dObject
{
public:
    CD3dSurface(CD3dDevice* device, D3dSurfaceKind kind)
        : CD3dObject(device, "surface", static_cast<IDirect3DSurface9*>(this)), m_kind(kind)
    {
    }
    uint32_t AddRef() override;
    uint32_t Release() override;
    uint32_t SetPriority(uint32_t) override { return 0; }
    void PreLoad() override {}
    uint32_t GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect() override;

    bool CanRender() const;
    D3DSURFACE_DESC Desc() const;

    D3dSurfaceKind m_kind;
    uint32_t m_width = 0, m_height = 0, m_pool = D3DPOOL_DEFAULT, m_usage = 0;
    uint32_t m_multiSample = 0, m_quality = 0;
    bool m_lockable = false;
    const D3dFormat* m_format = nullptr;
    GLuint m_renderbuffer = 0;            // targets and depth surfaces
    CD3dTextureBase* m_texture = nullptr; // levels
    uint32_t m_face = 0, m_level = 0;
    std::vector<uint8_t> m_bits; // system surfaces
    uint32_t m_pitch = 0;
    bool m_locked = false;
    uint64_t m_charged = 0;

protected:
    void Free() override;
};

class CD3dBuffer final : public IDirect3DVertexBuffer9,
                         public IDirect3DIndexBuffer9,
                         public CD3dObject
{
public:
    CD3dBuffer(CD3dDevice* device, bool vertex)
        : CD3dObject(device, vertex ? "vertex buffer" : "index buffer",
                     vertex ? (const void*)static_cast<IDirect3DVertexBuffer9*>(this)
                            : (const void*)static_cast<IDirect3DIndexBuffer9*>(this)),
          m_vertex(vertex)
    {
    }
    // Both interfaces share one object; only the one it was made as is handed out.
    uint32_t AddRef() override;
    uint32_t Release() override;
    uint32_t SetPriority(uint32_t) override { return 0; }
    void PreLoad() override {}
    uint32_t GetType() override { return m_vertex ? D3DRTYPE_VERTEXBUFFER : D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    HRESULT Unlock() override;

    bool m_vertex;
    uint32_t m_length = 0, m_usage = 0, m_pool = 0, m_fvfOrFormat = 0;
    GLuint m_name = 0;
    std::vector<uint8_t> m_bits; // the contents, uploaded at unlock
    bool m_locked = false;
    uint32_t m_lockOffset = 0, m_lockSize = 0, m_lockFlags = 0;
    uint64_t m_charged = 0;

protected:
    void Free() override;
};

class CD3dDeclaration final : public IDirect3DVertexDeclaration9, public CD3dObject
{
public:
    explicit CD3dDeclaration(CD3dDevice* device)
        : CD3dObject(device, "vertex declaration", static_cast<IDirect3DVertexDeclaration9*>(this))
    {
    }
    uint32_t AddRef() override;
    uint32_t Release() override;

    std::vector<D3dVertexElement> m_elements;
    uint32_t m_grFvf = 0; // the layout as the program's vertex formats name it

protected:
    void Free() override {}
};

class CD3dShader final : public IDirect3DVertexShader9,
                         public IDirect3DPixelShader9,
                         public CD3dObject
{
public:
    CD3dShader(CD3dDevice* device, bool vertex)
        : CD3dObject(device, vertex ? "vertex shader" : "pixel shader",
                     vertex ? (const void*)static_cast<IDirect3DVertexShader9*>(this)
                            : (const void*)static_cast<IDirect3DPixelShader9*>(this)),
          m_vertex(vertex)
    {
    }
    uint32_t AddRef() override;
    uint32_t Release() override;

    bool m_vertex;
    std::vector<uint32_t> m_tokens;
    uint32_t m_version = 0;
    // Compiled GL shaders by key (vertex: the vertex layout; pixel: the projected stages).
    std::unordered_map<uint32_t, GLuint> m_compiled;

protected:
    void Free() override;
};

// ---- The Direct3D object -----------------------------------------------------------------------

class CD3d9 final : public IDirect3D9
{
public:
    uint32_t AddRef() override;
    uint32_t Release() override;
    uint32_t GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags,
                                 D3DADAPTER_IDENTIFIER9* identifier) override;
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override;
    HRESULT EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode,
                             D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                              uint32_t usage, uint32_t resourceType, uint32_t checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType,
                                       uint32_t surfaceFormat, int32_t windowed, uint32_t type,
                                       uint32_t* qualityLevels) override;
    HRESULT CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                   uint32_t renderTargetFormat,
                                   uint32_t depthStencilFormat) override;
    HRESULT GetDeviceCaps(uint32_t adapter, uint32_t deviceType, D3DCAPS9* caps) override;
    HRESULT CreateDevice(uint32_t adapter, uint32_t deviceType, uintptr_t focusWindow,
                         uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice9** device) override;

    uint32_t m_refs = 1;
    bool m_dead = false;
    unsigned m_devices = 0;
    std::vector<D3d9LayerAdapter> m_adapters; // as configured when it was made
};

// Checks presentation parameters against an adapter (creation and reset); D3D_OK, a misuse
// report, or D3DERR_NOTAVAILABLE for what the adapter refuses.
HRESULT ID3dCheckPresent(const D3d9LayerAdapter& adapter, const D3DPRESENT_PARAMETERS& params,
                         const char* call);

// Whether the device's GL offers the compressed formats (asked when the first device is made).
bool ID3dHaveS3tc();
void ID3dSetHaveS3tc(bool have);

// ---- The device ---------------------------------------------------------------------------------

// A linked GL program of a vertex and a fragment shader with the locations of the constant arrays
// and how far their constants are up to date.
struct D3dProgram
{
    GLuint program = 0;
    GLint vsConst = -1, psConst = -1; // locations of element 0; elements follow one by one
    uint32_t vsCount = 0, psCount = 0;
    uint64_t vsSync = 0, psSync = 0; // the constant serial last uploaded
    GLint screen = -1;               // pre-transformed vertices: the target size
};

class CD3dDevice final : public IDirect3DDevice9, public CD3dObject, public IDdiShaderCompiler
{
public:
    CD3dDevice(CD3d9* d3d, uint32_t adapter, uint32_t behavior);

    // IDirect3DDevice9
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT TestCooperativeLevel() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT SetDialogBoxMode(int32_t enable) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* source, const RECT* dest, uintptr_t window,
                    const void* dirty) override;
    HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type,
                          IDirect3DSurface9** surface) override;
    void SetGammaRamp(uint32_t swapChain, uint32_t flags, const D3DGAMMARAMP* ramp) override;
    void GetGammaRamp(uint32_t swapChain, D3DGAMMARAMP* ramp) override;
    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          uint32_t format, uint32_t pool, IDirect3DTexture9** texture,
                          void* shared) override;
    HRESULT CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                              uint32_t pool, IDirect3DCubeTexture9** texture,
                              void* shared) override;
    HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                               IDirect3DVertexBuffer9** buffer, void* shared) override;
    HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                              IDirect3DIndexBuffer9** buffer, void* shared) override;
    HRESULT CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                               uint32_t multiSample, uint32_t quality, int32_t lockable,
                               IDirect3DSurface9** surface, void* shared) override;
    HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                      uint32_t multiSample, uint32_t quality, int32_t discard,
                                      IDirect3DSurface9** surface, void* shared) override;
    HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                        uint32_t pool, IDirect3DSurface9** surface,
                                        void* shared) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, uint32_t filter) override;
    HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, uint32_t color, float z,
                  uint32_t stencil) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT SetClipPlane(uint32_t index, const float* plane) override;
    HRESULT SetRenderState(uint32_t state, uint32_t value) override;
    HRESULT GetRenderState(uint32_t state, uint32_t* value) override;
    HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) override;
    HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
    HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override;
    HRESULT DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override;
    HRESULT DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                 uint32_t vertexCount, uint32_t startIndex,
                                 uint32_t primitiveCount) override;
    HRESULT DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                            uint32_t stride) override;
    HRESULT CreateVertexDeclaration(const D3dVertexElement* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT SetFVF(uint32_t fvf) override;
    HRESULT CreateVertexShader(const uint32_t* tokens, IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetVertexShaderConstantF(uint32_t start, const float* values, uint32_t count) override;
    HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset,
                            uint32_t stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT CreatePixelShader(const uint32_t* tokens, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetPixelShaderConstantF(uint32_t start, const float* values, uint32_t count) override;

    // IDdiShaderCompiler: the translated and built texts, adapted to this layer, compiled.
    uint32_t Compile(uint32_t type, const char* text, unsigned length) override;

    // Creation (CD3d9::CreateDevice): the GL context, surface and back buffer.
    HRESULT Create(const D3DPRESENT_PARAMETERS& params);
    // Makes the device's context current on this thread.
    void MakeCurrent();
    bool Lost() const { return m_lostSerial != ID3dLostSerial(); }
    const D3d9LayerAdapter& Adapter() const { return m_adapter; }
    // The FBO the device reads a surface through (blits, read-backs); false for surfaces GL
    // cannot read.
    bool AttachForRead(CD3dSurface* surface);

    CD3d9* m_d3d;
    bool m_counted = false; // holds a reference on m_d3d
    uint32_t m_adapterOrdinal;
    D3d9LayerAdapter m_adapter;
    uint32_t m_behavior;
    D3DPRESENT_PARAMETERS m_params = {};
    uint32_t m_lostSerial = 0;
    bool m_inScene = false;
    bool m_dialogBoxMode = false;
    D3DGAMMARAMP m_gamma = {};
    D3DMATERIAL9 m_material = {};
    float m_clipPlanes[D3D_MAX_CLIP_PLANES][4] = {};

    // EGL and GL objects of the device.
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLConfig m_config = nullptr;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLSurface m_surface = EGL_NO_SURFACE;
    uintptr_t m_window = 0;
    GLuint m_vao = 0, m_drawFbo = 0, m_readFbo = 0, m_blitFbo = 0, m_upBuffer = 0, m_block = 0,
           m_white = 0;
    GLuint m_samplers[D3D_MAX_SAMPLERS] = {};
    GLuint m_ffVertex = 0; // the vertex shader of pre-transformed vertices
    CD3dSurface* m_backBuffer = nullptr;
    CD3dSurface* m_autoDepth = nullptr;

protected:
    void Free() override;

private:
    struct Stream
    {
        CD3dBuffer* buffer = nullptr;
        uint32_t offset = 0, stride = 0;
    };
    enum : uint32_t
    {
        DIRTY_FRAMEBUFFER = 0x1,
        DIRTY_VIEWPORT = 0x2,
        DIRTY_STATES = 0x4,
        DIRTY_BLOCK = 0x8,
        DIRTY_FRAGMENT = 0x10, // the stage-built fragment shader
        DIRTY_PROGRAM = 0x20,
        DIRTY_ALL = 0x3F,
    };

    HRESULT MakeSurfaces();
    void ReleaseSurfaces();
    void ResetState();
    // Holds a reference on what a slot binds (a level surface's through its texture).
    template <class T> void Bind(T** slot, std::type_identity_t<T>* object)
    {
        if (*slot == object)
            return;
        T* old = *slot;
        *slot = object;
        if constexpr (std::is_same_v<T, CD3dSurface>)
        {
            if (object)
                object->AddRef();
            if (old)
                old->Release();
        }
        else
        {
            if (object)
                object->Ref();
            if (old)
                old->Unref();
        }
    }
    HRESULT CheckCommonDraw(const char* call);
    HRESULT Draw(const char* call, uint32_t type, uint32_t primitives, const uint8_t* base,
                 GLuint buffer, uint32_t stride, int32_t baseVertex, bool indexed,
                 uint32_t startIndex, uint32_t firstVertex);
    HRESULT CreateSurface(D3dSurfaceKind kind, uint32_t width, uint32_t height, uint32_t format,
                          uint32_t pool, uint32_t multiSample, uint32_t quality, bool lockable,
                          CD3dSurface** out, const char* call);
    HRESULT CreateTextureObject(CD3dTextureBase* texture, uint32_t width, uint32_t height,
                                uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                const char* call);
    void ApplyFramebuffer();
    void ApplyViewport();
    void ApplyStates();
    void ApplySamplers();
    void ApplyBlock();
    bool ApplyProgram(uint32_t grFvf, bool pretransformed);
    void UploadConstants();
    GLuint VertexShaderFor(CD3dShader* shader, uint32_t grFvf);
    GLuint PixelShaderFor(CD3dShader* shader);
    GLuint StageFragmentShader();
    D3dProgram* ProgramFor(GLuint vertex, GLuint fragment);
    uint32_t CurrentGrFvf(bool* pretransformed, const char* call, HRESULT* error);
    void TargetSize(uint32_t* width, uint32_t* height) const;

    uint32_t m_rs[D3DRS_COUNT];
    uint32_t m_samp[D3D_MAX_SAMPLERS][D3DSAMP_COUNT];
    uint32_t m_tss[D3D_MAX_TEXTURE_STAGES][D3DTSS_COUNT];
    CD3dTextureBase* m_textures[D3D_MAX_SAMPLERS] = {};
    CD3dSurface* m_target = nullptr;
    CD3dSurface* m_depth = nullptr;
    CD3dShader* m_vs = nullptr;
    CD3dShader* m_ps = nullptr;
    CD3dDeclaration* m_decl = nullptr;
    uint32_t m_fvf = 0;
    Stream m_stream;
    CD3dBuffer* m_indices = nullptr;
    D3DVIEWPORT9 m_viewport = {};
    float m_vsConst[D3D_MAX_VS_CONSTANTS][4] = {};
    float m_psConst[D3D_MAX_PS_CONSTANTS][4] = {};
    uint64_t m_vsSerial[D3D_MAX_VS_CONSTANTS] = {};
    uint64_t m_psSerial[D3D_MAX_PS_CONSTANTS] = {};
    uint64_t m_constSerial = 1;
    uint32_t m_dirty = DIRTY_ALL;
    uint32_t m_samplerDirty = 0xFFFF;
    GlFragmentRenderState m_blockData = {};

    // GL state the device last set (the shadows of ApplyStates).
    struct GlShadow
    {
        bool valid = false;
        bool depthTest, depthWrite, blend, cull, stencil, dither, scissor, polygonOffset;
        GLenum depthFunc, cullFace, blendSrc, blendDst, blendOp, stencilFunc, stencilFail,
            stencilZFail, stencilPass;
        GLint stencilRef;
        GLuint stencilMask, stencilWriteMask;
        uint32_t colorMask;
        float offsetFactor, offsetUnits;
    } m_gl;
    GLuint m_glProgram = 0;
    GLuint m_boundTextures[D3D_MAX_SAMPLERS] = {};
    GLenum m_boundTargets[D3D_MAX_SAMPLERS] = {};
    GLuint m_attribBuffer = 0;
    uintptr_t m_attribBase = ~(uintptr_t)0;
    uint32_t m_attribLayout = 0xFFFFFFFF, m_attribStride = 0;
    bool m_attribPretransformed = false;
    unsigned m_attribCount = 0;

    // Shaders and programs made for the device.
    std::unique_ptr<CDdiTssCache> m_stageShaders;
    GLuint m_stageFragment = 0;
    std::unordered_map<uint64_t, D3dProgram> m_programs;
    D3dProgram* m_program = nullptr;
    GLuint m_programVertex = 0, m_programFragment = 0;
    std::vector<uint8_t> m_scratch;
};
