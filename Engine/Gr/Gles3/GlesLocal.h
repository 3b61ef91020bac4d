// Internals of the OpenGL ES 3 back end: the device context and the routines of its commands.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Ddi/DdiConst.h"
#include "Engine/Gr/Ddi/DdiDispatch.h"
#include "Engine/Gr/Ddi/DdiDraw.h"
#include "Engine/Gr/Ddi/DdiDx9s.h"
#include "Engine/Gr/Ddi/DdiPass.h"
#include "Engine/Gr/Gles3/GlBuffer.h"
#include "Engine/Gr/Gles3/GlShaderCache.h"
#include "Engine/Gr/Gles3/GlState.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/GrId.h"

#include <GLES3/gl3.h>
#include <vector>

class Win32Window;

constexpr uint32_t GL_DEVICE_CAPS = 0x07B3C1F1;
constexpr uint32_t GL_MAX_SKINNING_MATRICES = 67;
constexpr uint32_t GL_VIDEO_MEMORY = 0x4000000;

struct GlClipPlane
{
    float plane[4];
};

struct GlDeviceContext;

// A depth-stencil texture shared by the render targets of one size.
struct GlDepthTexture
{
    uint32_t width, height;
    uint32_t refCount;
    uint32_t name;
};

struct GlTexture
{
    uint32_t texture; // GL name, 0 when none
    uint8_t* m_buffer; // system copy of every level of a modifiable texture
    GlDeviceContext* m_context;
    float minDepth;
    GlDepthTexture* depth;
    uint32_t width, height;
    uint32_t flags;
    uint32_t m_format;
    uint32_t bitsPerPixel;
    uint32_t lastUsedFrame;
    uint32_t levels;
    uint32_t lod;
    uint32_t m_textureId;
    uint32_t m_type;
    uint32_t memSize;
    TLink listLink;
};

constexpr unsigned SHADER_MAX_STAGES = 8;

// What an applied pass hands the draw: its textures, vertex inputs, fragment shader and the
// constants of its precompiled shaders.
struct GlPassDraw
{
    uint32_t passFlags;
    uint32_t lightingInputs;
    unsigned stageCount;             // stages whose textures are bound
    const uint32_t* layers;          // per stage: a layer of the material's set, or 0xFFFFFFFF
    unsigned texCoordCount;
    const uint32_t* texCoordSources; // the generator's coordinate sources
    const uint32_t* transforms;      // per coordinate: the transform word (stage passes), else null
    uint32_t fragmentShader;         // drawn while the depth-compare switch is off
    uint32_t fragmentCompare;        // drawn while it is on; 0 until a draw needs it
    DdiTssRequest stageRequest;      // stage passes: what makes their fragment shader
    uint32_t pixelShaderId;          // technique passes: the precompiled pixel shader, else NONE
    uint32_t flipMask, projectedMask;
    uint32_t vertexShaderId;         // a precompiled vertex shader of the cache, or DDI_DX9S_NONE
    const GlConstList* pixelConsts;  // the precompiled pixel shader's constants, or null
};

// A shader object of one material id: the stage shader (passes compiled from the core's stage
// records) or the technique shader (passes of a "DX9S" technique).
struct GlShaderObject
{
    uint32_t shaderId = 0;
    virtual ~GlShaderObject() = default;
    virtual uint32_t PassCount() const = 0;
    // Makes pass `pass` current; fills what the draw needs.
    virtual void ApplyPass(GlDeviceContext* context, uint32_t pass, GlPassDraw* out) = 0;
};

struct GlStageShader final : GlShaderObject
{
    DdiStagePasses passes;
    uint32_t PassCount() const override { return passes.passCount; }
    void ApplyPass(GlDeviceContext* context, uint32_t pass, GlPassDraw* out) override;
};

struct GlTechniquePass
{
    DdiDx9sPassRecord record;    // render states and sampler lists kept to those GL translates
    uint32_t pixelShader;        // cache ids
    uint32_t vertexShader;       // or DDI_DX9S_NONE
    uint32_t layers[DDI_DX9S_MAX_STAGES];
    uint32_t texCoordSources[DDI_DX9S_MAX_STAGES];
    uint32_t flipMask;           // stages sampling a layer of the material's marked type
    uint32_t projectedMask;      // stages whose coordinates are divided by w
};

struct GlTechniqueShader final : GlShaderObject
{
    CGlShaderCache* cache = nullptr;
    uint32_t technique = DDI_DX9S_NONE;
    std::vector<GlTechniquePass> passes;
    ~GlTechniqueShader() override;
    uint32_t PassCount() const override { return (uint32_t)passes.size(); }
    void ApplyPass(GlDeviceContext* context, uint32_t pass, GlPassDraw* out) override;
};

struct GlDeviceContext : DdiContext, DdiFogState
{
    uint32_t clipPlanes = 0;
    uint32_t depthDisabled = 0;
    uint32_t caps = 0;
    uint32_t frameCounter = 0;
    uint32_t bytesThisFrame = 0;

    DdiLight lights[DDI_LIGHT_SLOTS] = {};

    uint32_t maxSkinningMatrices = 0;
    uint32_t shaderDetail = 3;
    uint32_t trilinear = 0;
    float maxAnisotropy = 1.0f;
    TArray<GlClipPlane> storedClipPlanes{16};
    uint32_t frustumId = 0;
    int32_t cursorHotSpot[2] = {};
    uint32_t cursorTextureId = 0;
    uint32_t framebuffer = 0;
    uint32_t boundFramebuffer = 0;
    uint32_t rtDepthTexture = 0;
    uint32_t rtDepthWidth = 0;
    uint32_t rtDepthHeight = 0;
    uint32_t devMode = 0;
    uint32_t devRenderTarget = 0;
    float viewport[4] = {};
    Win32Window* devWindow = nullptr;
    uint32_t pendingChanges = 0;
    uint32_t textureDetail = 0;

    // Buffers and vertex arrays.
    DdiBufferAllocator* bufferAllocator = nullptr;
    CGlBufferDevice bufferDevice;
    TArray<GlGeosetArray> geosetArrays{8};
    TArray<GlGeosetArray> dynasetArrays{8};
    uint32_t drawInBatch = 0;
    // Shadows of the GL states draws set (GL's defaults; the colour mask unknown).
    uint32_t drawColorMask = 0xFFFFFFFF;
    uint32_t drawDepthFunc = GL_LESS;
    uint32_t drawDepthWrite = 1;
    uint32_t drawDepthTest = 0;
    int32_t drawDepthBias = 0;
    uint32_t drawProgram = 0; // the program in use

    CGlState state;
    CGlShaderCache* shaderCache = nullptr; // made by the first state reset
    TArray<GlShaderObject*> shaderArray{64}; // by material id; null until used

    // Textures.
    TArray<GlTexture*> texArray{64};
    TList<GlTexture> texList{LinkOffsetOf(&GlTexture::listLink)};
    uint32_t texSupportedFormats = 0;
    uint32_t texSupportedRenderTargets = 0;
    uint32_t texLodBias = 0;
    uint32_t texReducedCount = 0;
    uint32_t texBytesThisFrame = 0;
    uint32_t boundCount = 0;
    uint32_t boundId[SHADER_MAX_STAGES] = {};
    TArray<GlDepthTexture*> depthTextures{8};
    uint32_t activeUnit = 0;

    EGLConfig config = nullptr;
    EGLSurface devSurface = EGL_NO_SURFACE;
    EGLint surfaceWidth = 0;
    EGLint surfaceHeight = 0;
    EGLContext devContext = EGL_NO_CONTEXT;
};

// ---- EGL binding (one display per process) -----------------------------------------------------
int IGlBindAcquire();
void IGlBindRelease();
EGLDisplay IGlBindGetDisplay();
const GlSurfaceSeam* IGlBindSeam();

// ---- Device --------------------------------------------------------------------------------------
const DdiCallbacks& IGlCallbacks();
unsigned IGlDeviceOpen(GlDeviceContext* context, const DdiCmdOpen& cmd);
unsigned IGlDeviceClose(GlDeviceContext* context);
unsigned IGlDeviceUpdate(GlDeviceContext* context, uint32_t bits);
unsigned IGlDeviceReset(GlDeviceContext* context);
unsigned IGlDevicePresent(GlDeviceContext* context, const DdiCmdPresent& cmd);
unsigned IGlDeviceGetWindow(GlDeviceContext* context, const DdiCmdGetWindow& cmd);
unsigned IGlDeviceDestroyWindow(GlDeviceContext* context);
// Whether the context can draw now: it has a surface that is current. Logs nothing.
bool IGlDeviceReady(const GlDeviceContext* context);

// ---- Buffers ------------------------------------------------------------------------------------
void IGlBufferFrameEnd(GlDeviceContext* context);
void IGlBufferDestroyAll(GlDeviceContext* context);
void IGlBufferDestroyGeoset(GlDeviceContext* context, uint32_t geosetId);

// ---- Shader objects -----------------------------------------------------------------------------
// The shader of a material id, made and compiled on first use: the technique shader when the
// material carries techniques and one of them has passes, else the stage shader.
GlShaderObject* IGlShaderGet(GlDeviceContext* context, uint32_t shaderId);
// The technique shader of a material with "DX9S" data, or null when it has none or no technique
// gives a pass.
GlTechniqueShader* IGlShaderBinaryCreate(GlDeviceContext* context, uint32_t shaderId);
// Command 32: DDI_OK when the material's shader can draw, else DDI_UNSUPPORTED.
unsigned IGlShaderCreateCommand(GlDeviceContext* context, const DdiCmdCreateShader& cmd);
// Ids beyond the table or never used are ignored.
void IGlShaderDestroy(GlDeviceContext* context, uint32_t shaderId);
void IGlShaderDestroyAll(GlDeviceContext* context);

// ---- Draw batches -------------------------------------------------------------------------------
unsigned IGlDrawBatch(GlDeviceContext* context, const DdiCmdDrawBatch& batch);

// ---- Textures -----------------------------------------------------------------------------------
void IGlTextureDetectFormats(GlDeviceContext* context);
GlTexture* IGlTextureCreate(GlDeviceContext* context, uint32_t textureId);
GlTexture* IGlTextureFind(const GlDeviceContext* context, uint32_t textureId);
void IGlTextureBind(GlDeviceContext* context, unsigned count, const uint32_t* ids, float depth);
void IGlTextureUnbindAll(GlDeviceContext* context);
void IGlTextureMarkUsed(GlDeviceContext* context, const DdiCmdTexturesUsed& cmd);
void IGlTextureModify(GlDeviceContext* context, const DdiCmdTextureDirtyRect& cmd);
void IGlTextureDestroy(GlDeviceContext* context, uint32_t textureId);
void IGlTextureDestroyAll(GlDeviceContext* context);
// A render target's GL texture (and with `depth` its shared depth texture): DDI_OK, 7 when the
// texture is not a render target, 8 when it has no GL texture.
unsigned IGlTextureGetSurface(GlDeviceContext* context, uint32_t textureId, bool depth, GlTexture** texture,
                              uint32_t* depthName);

// ---- Frame commands -----------------------------------------------------------------------------
unsigned IGlDeviceClear(GlDeviceContext* context, const DdiCmdClear& cmd);
unsigned IGlDeviceSetClipPlanes(GlDeviceContext* context, const DdiCmdSetClipPlanes& cmd);
unsigned IGlDeviceSetCursor(GlDeviceContext* context, const DdiCmdSetCursor& cmd);
// Builds the window's cursor from the cursor texture (none for DDI_INVALID_ID).
void IGlDeviceApplyCursor(GlDeviceContext* context);
unsigned IGlDeviceSetFog(GlDeviceContext* context, const DdiCmdSetFog& cmd);
unsigned IGlDeviceSetHeightHaze(GlDeviceContext* context, const DdiCmdSetDepthRange& cmd);
unsigned IGlDeviceReadPixels(GlDeviceContext* context, const DdiCmdReadPixels& cmd);
unsigned IGlDeviceSetRenderTarget(GlDeviceContext* context, const DdiCmdSetRenderTarget& cmd);
unsigned IGlDeviceSetViewport(GlDeviceContext* context, const DdiCmdSetViewport& cmd);
void IGlDeviceApplyViewport(GlDeviceContext* context);
// The size of the current target: the render-target texture's, else the surface's.
void IGlDeviceTargetSize(const GlDeviceContext* context, int32_t* width, int32_t* height);
