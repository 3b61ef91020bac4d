// Internals of the Direct3D 9 back end: the adapter record, the device context with everything
// its commands keep, and the routines of each facet (binding and adapters, device, frame commands,
// performance display, buffers, textures, shader cache, shader objects, draw batches).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Engine/Gr/D3d9/D3d9.h"
#include "Engine/Gr/Ddi/DdiBuffer.h"
#include "Engine/Gr/Ddi/DdiConst.h"
#include "Engine/Gr/Ddi/DdiDispatch.h"
#include "Engine/Gr/Ddi/DdiDraw.h"
#include "Engine/Gr/Ddi/DdiDx9s.h"
#include "Engine/Gr/Ddi/DdiFvf.h"
#include "Engine/Gr/Ddi/DdiPass.h"
#include "Engine/Gr/Ddi/DdiState.h"
#include "Engine/Gr/Ddi/DdiTexture.h"
#include "Engine/Gr/Dx9/Dx9.h"
#include "Engine/Gr/Dx9/Dx9ShaderCache.h"
#include "Engine/Gr/GrId.h"

class Win32Window;
struct Win32WindowEvent;
struct Dx9DeviceContext;
struct Dx9PerfDisplay;

constexpr unsigned SHADER_MAX_STAGES = 8;
constexpr uint32_t DX9_CAPS_ALL_ADAPTERS = 0x8000000;
constexpr uint32_t DX9_CAPS_HARDWARE_CURSOR = 0x40;
constexpr uint32_t DX9_CAPS_VERTEX_SHADERS = 0x2000000;
constexpr uint32_t DX9_CAPS_STENCIL = 0x800000;
constexpr uint32_t DX9_CAPS_RENDER_TARGETS = 0x100000;
constexpr uint32_t DX9_CAPS_RENDER_TARGET_ALPHA = 0x200000;
constexpr uint32_t DX9_CAPS_DEPTH_TEXTURES = 0x400000;
constexpr uint32_t COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING = 0x40;

// ---- Binding and adapters ----------------------------------------------------------------------

struct Dx9Adapter
{
    uint32_t ordinal;
    uint32_t compatFlags;
    uint32_t deviceType;
    uint32_t caps;
    uint32_t deviceId;
    uint32_t vendorId;
    uint32_t maxClipPlanes;
    uint32_t vsConstants;
    uint32_t vsConstantLimit;
    uint32_t nonMaskable;
    const uint32_t* qualityTable;
    uint32_t familyA, familyB;
    uint32_t psVersion;
    uint32_t maxTextureStages;
    uint32_t vsVersion;
    uint32_t videoMemory;
    char16_t vendorName[32];
    char16_t description[128];
    char16_t driverVersion[24]; // four 16-bit parts: up to 23 characters and the end
};

int IDx9BindAcquire();
void IDx9BindRelease();
IDirect3D9* IDx9BindGetD3D();
int IDx9AdapterGet(uint32_t index, Dx9Adapter* out);
unsigned IDx9AdapterIdentify(const DdiCmdAdapterIdentifier& cmd);
unsigned IDx9AdapterEnumMode(const DdiCmdDisplayMode& cmd);
// Releases a held interface and forgets it.
template <typename T> void IDx9Release(T** object)
{
    if (*object)
        (*object)->Release();
    *object = nullptr;
}
// Calls that must not fail assert "!FAILED(result), result = 0x%x".
#define DX9_CHECK(expr) IDx9CheckResult((DdiResult)(expr), __FILE__, __LINE__)

// ---- Device context ----------------------------------------------------------------------------

// The Direct3D device behind the shared code's device interfaces: state sink, buffer objects and
// vertex formats.
class CDx9DeviceLink final : public IDdiStateSink, public IDdiBufferDevice, public IDx9FvfDevice
{
public:
    explicit CDx9DeviceLink(Dx9DeviceContext* context) : m_context(context) {}
    DdiResult SetRenderState(uint32_t state, uint32_t value) override;
    DdiResult SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override;
    DdiResult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override;
    DdiResult SetVertexShaderConstants(unsigned first, const float* values,
                                       unsigned count) override;
    DdiResult SetPixelShaderConstants(unsigned first, const float* values, unsigned count) override;
    void* CreateBuffer(bool isVertex, uint32_t capacity, bool dynamic) override;
    void DestroyBuffer(void* device) override;
    void PlacedInShared(DdiBuffer*) override {}
    void DiscardBuffer(DdiBuffer* buffer) override;
    DdiResult SetFvf(uint32_t code) override;
    void* CreateVertexDeclaration(const D3dVertexElement* elements) override;
    DdiResult SetVertexDeclaration(void* declaration) override;
    void ReleaseVertexDeclaration(void* declaration) override;

private:
    Dx9DeviceContext* m_context;
};

struct Dx9GeosetIb
{
    DdiBufferAlloc* index;
    uint32_t vertexCount;
};

struct Dx9GeosetVb
{
    DdiBufferAlloc* vertex;
    uint32_t fvf;
    uint32_t softwareTransformed;
};

struct Dx9Texture
{
    IDirect3DBaseTexture9* texture; // IDirect3DTexture9 or IDirect3DCubeTexture9
    IDirect3DTexture9* m_bufferStaging;
    Dx9DeviceContext* m_context;
    DdiBudgetTexture budget; // width, height, bits, levels, lod, flags, managed, minDepth, memSize
    uint32_t pool;
    uint32_t m_format;
    uint32_t lastUsedFrame;
    uint32_t m_textureId;
    uint32_t m_type;
    TLink listLink;
};

struct Dx9ClipPlane
{
    float plane[4];
};

// What a draw batch last set (draw state of the context).
struct Dx9DrawState
{
    float cameraPosition[4];
    const DdiCmdSetMaterial* layerSet;
    uint32_t colorWriteShadow;
    uint32_t textureFactorShadow;
    uint32_t depthBiasShadow;
    uint32_t depthFuncShadow, depthWriteShadow, depthTestShadow;
    uint32_t frustumId;
    uint32_t vertexFormat;
    const DdiCmdDraw* item;
    uint32_t drawFlagsShadow;
    uint32_t layerPass;
    IDirect3DPixelShader9* pixelShader;
    const DdiCmdSetShader* shader;
    uint32_t textureStageCount, texCoordCount;
    IDirect3DIndexBuffer9* indexBuffer;
    IDirect3DVertexBuffer9* vertexBuffer;
    uint32_t vertexStride;
    IDirect3DVertexShader9* vertexShader;
    uint32_t regMap[DDI_CONST_COUNT];
};

// A shader object of one material id: the stage shader or the technique shader.
struct Dx9ShaderObject
{
    uint32_t shaderId = 0;
    virtual ~Dx9ShaderObject() = default;
    virtual uint32_t PassCount() const = 0;
    // Sets the pass's states; fills what the draw needs.
    virtual void ApplyPass(Dx9DeviceContext* context, uint32_t pass, struct Dx9PassDraw* out) = 0;
};

// What an applied pass hands the draw.
struct Dx9PassDraw
{
    uint32_t passFlags;
    uint32_t lightingInputs;
    unsigned stageCount;
    const uint32_t* layers;
    unsigned texCoordCount;
    const uint32_t* texCoordSources;
    const uint32_t* transforms; // stage shaders: the transform words, else null
    uint32_t vertexShaderId;    // a precompiled vertex shader of the cache, or DDI_DX9S_NONE
    const TArray<uint32_t>* pixelConsts; // technique passes: the pixel shader's constant map
};

struct Dx9DeviceContext : DdiContext, DdiFogState
{
    Dx9DeviceContext() : link(this) {}

    uint32_t clipPlanes = 0;
    uint32_t depthDisabled = 0;
    uint32_t depthBound = 1; // the current target has a depth surface
    Dx9Adapter adapter = {};
    IDirect3DDevice9* device = nullptr;
    uint32_t devLost = 0;
    uint32_t resetFailed =
        0; // the last reset failed: the device has no surfaces until one succeeds
    uint32_t drawInBatch = 0;
    uint32_t resetRequested = 0;
    uint32_t frameCounter = 0;
    uint32_t videoMemory = 0;
    uint32_t bytesThisFrame = 0;


    uint32_t inScene = 0;
    DdiLight lights[DDI_LIGHT_SLOTS] = {};
    uint32_t maxSkinningMatrices = 0;
    uint32_t multiSampleType = 0, multiSampleQuality = 0;
    Dx9PerfDisplay* perfDisplay = nullptr;
    uint32_t shaderDetail = 3;
    uint32_t softwareVertexProcessing = 0;
    uint32_t stencilAvailable = 0;
    uint32_t trilinear = 0;
    bool windowless = false; // the layer draws off screen: no device window

    // Buffers.
    DdiBufferAllocator* bufferAllocator = nullptr;
    TArray<Dx9GeosetIb> geosetIb{32};
    TArray<Dx9GeosetVb> geosetVb{21};

    // Surfaces.
    IDirect3DSurface9* backBuffer = nullptr;
    D3DSURFACE_DESC backBufferDesc = {};
    IDirect3DSurface9* deviceDepth = nullptr;
    IDirect3DSurface9* largeDepth = nullptr;
    uint32_t largeDepthWidth = 0, largeDepthHeight = 0;
    uint32_t depthFormat = 0;
    D3DDISPLAYMODE desktopMode = {};
    D3DDISPLAYMODE displayMode = {};
    IDirect3DSurface9* readBack = nullptr;
    uint32_t readBackWidth = 0, readBackHeight = 0, readBackFormat = 0;
    uint32_t frameIntervalMs = 0;
    uint64_t lastPresentTime = 0;
    uint32_t devMode = 0;
    int32_t windowRect[4] = {};
    uint32_t devRenderTarget = 0;
    float viewport[4] = {};
    uint32_t cursorTextureId = 0;
    int32_t cursorHotSpot[2] = {};
    uint32_t frustumId = 0;
    uintptr_t monitor = 0;
    Win32Window* devWindow = nullptr;
    uint32_t pendingChanges = 0;
    TArray<Dx9ClipPlane> storedClipPlanes{16};

    // Shaders and states.
    TArray<Dx9ShaderObject*> shaderArray{64};
    Dx9ShaderCache* shaderCache = nullptr;
    DdiStateShadow shadow = {};
    uint32_t ambientShadow = 0;
    Dx9DrawState drawSelected = {};
    Dx9FvfCache fvfCache;
    CDx9DeviceLink link;

    // Textures.
    TArray<Dx9Texture*> texArray{64};
    TList<Dx9Texture> texList{LinkOffsetOf(&Dx9Texture::listLink)};
    uint32_t texSupportedFormats = 0;
    uint32_t texSupportedRenderTargets = 0;
    DdiBudgetState budget;
    uint32_t texBytesThisFrame = 0;
    uint32_t boundCount = 0;
    uint32_t boundId[SHADER_MAX_STAGES] = {};
};

const DdiCallbacks& IDx9Callbacks();
// The context of an open device (window events and tests reach it so); null when none.
Dx9DeviceContext* IDx9Context(uint32_t deviceIndex);
bool IDx9Metric(const Dx9DeviceContext* context, uint32_t metric, uint32_t* value);
uint32_t IDx9MetricOr(const Dx9DeviceContext* context, uint32_t metric, uint32_t fallback);
void IDx9SetMetric(const Dx9DeviceContext* context, uint32_t mode, uint32_t metric, uint32_t value,
                   int raise);

// ---- Device ------------------------------------------------------------------------------------
unsigned IDx9DeviceOpen(Dx9DeviceContext* context, const DdiCmdOpen& cmd);
unsigned IDx9DeviceApplyChanges(Dx9DeviceContext* context, uint32_t bits);
unsigned IDx9DeviceReset(Dx9DeviceContext* context);
unsigned IDx9DevicePresent(Dx9DeviceContext* context, const DdiCmdPresent& cmd);
unsigned IDx9DeviceClose(Dx9DeviceContext* context);
unsigned IDx9DeviceDestroyWindow(Dx9DeviceContext* context);
unsigned IDx9DeviceDisableCaps(Dx9DeviceContext* context, const DdiCmdDisableCaps& cmd);
unsigned IDx9DeviceGetInfo(Dx9DeviceContext* context, const DdiCmdGetInfo& cmd);
unsigned IDx9DeviceGetWindow(Dx9DeviceContext* context, const DdiCmdGetWindow& cmd);
int IDx9DeviceUpdate(Dx9DeviceContext* context, uint32_t bits);
unsigned IDx9DeviceBeginScene(Dx9DeviceContext* context);
void IDx9DeviceEndScene(Dx9DeviceContext* context);
void IDx9DeviceSetResetRequested(Dx9DeviceContext* context);
// The back buffer and device depth-stencil references, fetched when not held.
void IDx9DeviceFetchSurfaces(Dx9DeviceContext* context);
void IDx9DeviceWindowEvent(const Win32WindowEvent& event, void* userData);
// The window's size for off-screen devices and tests; the device window's otherwise.
void IDx9DeviceReadDesktopMode(Dx9DeviceContext* context);

// ---- Frame commands ----------------------------------------------------------------------------
unsigned IDx9DeviceClear(Dx9DeviceContext* context, const DdiCmdClear& cmd);
unsigned IDx9DeviceSetClipPlanes(Dx9DeviceContext* context, const DdiCmdSetClipPlanes& cmd);
unsigned IDx9DeviceApplyClipPlanes(Dx9DeviceContext* context, const float* matrix);
void IDx9DeviceSetClipFrustum(Dx9DeviceContext* context, const float* matrix, uint32_t frustumId);
unsigned IDx9DeviceCopyToTexture(Dx9DeviceContext* context, const DdiCmdCopyToTexture& cmd);
unsigned IDx9DeviceSetCursor(Dx9DeviceContext* context, const DdiCmdSetCursor& cmd);
void IDx9DeviceApplyCursor(Dx9DeviceContext* context);
unsigned IDx9DeviceSetFog(Dx9DeviceContext* context, const DdiCmdSetFog& cmd);
unsigned IDx9DeviceSetHeightHaze(Dx9DeviceContext* context, const DdiCmdSetDepthRange& cmd);
unsigned IDx9DeviceWindowCommand(Dx9DeviceContext* context, const DdiCmdWindowCommand& cmd);
unsigned IDx9DeviceReadPixels(Dx9DeviceContext* context, const DdiCmdReadPixels& cmd);
unsigned IDx9DeviceSetRenderTarget(Dx9DeviceContext* context, const DdiCmdSetRenderTarget& cmd);
unsigned IDx9DeviceSetViewport(Dx9DeviceContext* context, const DdiCmdSetViewport& cmd);
unsigned IDx9DeviceApplyViewport(Dx9DeviceContext* context);

// ---- Performance display -----------------------------------------------------------------------
unsigned IDx9PerfSetEnabled(Dx9DeviceContext* context, const DdiCmdDebug& cmd);
unsigned IDx9PerfAddSamples(Dx9DeviceContext* context, const DdiCmdPerfGraph& cmd);
void IDx9PerfDestroyGraph(Dx9DeviceContext* context, uint32_t graphId);
void IDx9PerfDraw(Dx9DeviceContext* context);
void IDx9PerfSelectGraph(Dx9DeviceContext* context, bool backward);
void IDx9PerfKey(Dx9DeviceContext* context, uint32_t character);
void IDx9PerfDestroy(Dx9DeviceContext* context);

// ---- Buffers -----------------------------------------------------------------------------------
// Allocations live in Direct3D buffers (DdiBuffer::device is the buffer object of Dx9Buffer.cpp).
DdiBufferAlloc* IDxBufferAlloc(Dx9DeviceContext* context, bool isVertex, uint32_t stride,
                               uint32_t count, bool dynamic);
void* IDxBufferLock(Dx9DeviceContext* context, DdiBufferAlloc* alloc);
void IDxBufferUnlock(DdiBufferAlloc* alloc);
uint32_t IDxBufferPrepareGeoset(Dx9DeviceContext* context, uint32_t drawFlags, DdiDrawItem* item);
uint32_t IDxBufferPrepareDynaset(Dx9DeviceContext* context, DdiDrawItem* item);
void IDxBufferSetStream(Dx9DeviceContext* context, DdiBufferAlloc* alloc);
void IDxBufferSetIndices(Dx9DeviceContext* context, DdiBufferAlloc* alloc);
void IDxBufferFreeGeoset(Dx9DeviceContext* context, uint32_t geosetId);
void IDxBufferFrameEnd(Dx9DeviceContext* context);
void IDxBufferDestroyAll(Dx9DeviceContext* context);

// ---- Textures ----------------------------------------------------------------------------------
void IDxTextureDetectFormats(Dx9DeviceContext* context);
Dx9Texture* IDxTextureCreate(Dx9DeviceContext* context, uint32_t textureId);
Dx9Texture* IDxTextureFind(const Dx9DeviceContext* context, uint32_t textureId);
void IDxTextureBind(Dx9DeviceContext* context, unsigned count, const uint32_t* ids, float depth);
void IDxTextureUnbindAll(Dx9DeviceContext* context);
void IDxTextureMarkUsed(Dx9DeviceContext* context, const DdiCmdTexturesUsed& cmd);
void IDxTextureModify(Dx9DeviceContext* context, const DdiCmdTextureDirtyRect& cmd);
void IDxTextureDestroy(Dx9DeviceContext* context, uint32_t textureId);
unsigned IDxTextureGetSurface(Dx9DeviceContext* context, uint32_t textureId, bool readBack,
                              bool renderTarget, uint32_t* format, uint32_t* width,
                              uint32_t* height, IDirect3DSurface9** surface);
bool IDxTextureGetDims(Dx9DeviceContext* context, uint32_t textureId, uint32_t* width,
                       uint32_t* height);
void IDxTextureSetLodBias(Dx9DeviceContext* context, uint32_t bias);
void IDxTextureManageBudget(Dx9DeviceContext* context, uint64_t surfaceBytes);
void IDxTextureReleaseAll(Dx9DeviceContext* context, bool destroy);
void IDxTextureRecreate(Dx9DeviceContext* context);
uint32_t IDxSurfaceCalcSize(const D3DSURFACE_DESC& desc);
// The GrFormat of a Direct3D format, GR_FORMATS (27) when none.
uint32_t IDxGrFormat(uint32_t d3dFormat);

// ---- Shader objects ----------------------------------------------------------------------------
Dx9ShaderObject* IDxShaderGet(Dx9DeviceContext* context, uint32_t shaderId);
unsigned IDxShaderCreateCommand(Dx9DeviceContext* context, const DdiCmdCreateShader& cmd);
void IDxShaderDestroy(Dx9DeviceContext* context, uint32_t shaderId);
// Every shader object and the shader cache.
void IDxShaderDestroyAll(Dx9DeviceContext* context);
// After device creation or reset: the shadow's full reset (and the shader cache when missing).
void IDxShaderResetStatesOf(Dx9DeviceContext* context);
void IDxShaderSet2dStatesOf(Dx9DeviceContext* context);

// ---- Draw batches ------------------------------------------------------------------------------
unsigned IDxDrawBatch(Dx9DeviceContext* context, const DdiCmdDrawBatch& batch);
void IDxDrawResetState(Dx9DeviceContext* context);
void IDxDrawForgetVertexFormat(Dx9DeviceContext* context);
