// The render command stream: what the graphics core hands to a render back end, and the table of
// callbacks through which the back end asks the core for everything else.
//
// A command is a DdiCmd record: a 32-bit size of the whole record, a 32-bit type and a payload.
// Records follow one another with no padding and every record is a multiple of 4 bytes, so
// records are aligned to 4 bytes only: the record structs below are packed to 4, and a pointer in
// a payload (a full 64-bit address in this process) may sit at an address that is not a multiple
// of 8. Ids in payloads are the DDI ids of GrId.h; DDI_INVALID_ID stands for none. "Apply now"
// words are 1 when the device was inside a frame when the command was recorded, else 0 (the
// state then reaches the back end again through DDI_CMD_APPLY_CHANGES).
//
// A back end is one function (DdiExecuteProc) registered per interface id (GrCmd.h). It executes
// a buffer of records in order on its one thread, advancing by each record's size (by the batch
// bytes for a draw batch), carries on after a failing record and returns the result of the last
// one. The core never looks inside a back end; back ends never see the core's objects, only ids,
// and fetch contents through the callbacks, which are answered on the flushing thread.
#pragma once

#include "Base/Rtl/Types.h"

// Result codes of a back end. The core tells only success (0) from failure.
enum : unsigned
{
    DDI_RESULT_OK = 0,
    DDI_RESULT_NO_DEVICE = 4,       // no device, or index out of range
    DDI_RESULT_NO_DRIVER = 5,       // no driver object
    DDI_RESULT_BAD_MODE = 6,        // mode index out of range
    DDI_RESULT_NOT_SUPPORTED = 7,   // the null back end's answer to everything
    DDI_RESULT_UNKNOWN_COMMAND = 9, // unrecognised command type
};

enum DdiCmdType : uint32_t
{
    DDI_CMD_CLEAR = 0,
    DDI_CMD_SET_CLIP_PLANES = 1,
    DDI_CMD_DESTROY_WINDOW = 2,
    DDI_CMD_COPY_TO_TEXTURE = 3,
    DDI_CMD_SET_CURSOR = 4,
    DDI_CMD_CLOSE = 5,
    DDI_CMD_DISABLE_CAPS = 6,
    DDI_CMD_GET_INFO = 7,
    DDI_CMD_GET_WINDOW = 8,
    DDI_CMD_SET_FOG = 9,
    DDI_CMD_SET_DEPTH_RANGE = 10,
    DDI_CMD_WINDOW_COMMAND = 11,
    DDI_CMD_OPEN = 12,
    DDI_CMD_RESET = 13,
    DDI_CMD_DEBUG = 14,
    DDI_CMD_PRESENT = 15,
    DDI_CMD_READ_PIXELS = 16,
    DDI_CMD_APPLY_CHANGES = 17,
    DDI_CMD_SET_RENDER_TARGET = 18,
    DDI_CMD_SET_VIEWPORT = 20,
    DDI_CMD_DRAW_BATCH = 21,
    DDI_CMD_SET_MATERIAL = 22,
    DDI_CMD_DRAW_DYNAMIC = 23,
    DDI_CMD_DRAW_GEOSET = 24,
    DDI_CMD_SET_SHADER = 25,
    DDI_CMD_ADAPTER_IDENTIFIER = 26,
    DDI_CMD_DISPLAY_MODE = 27,
    DDI_CMD_DESTROY_OBJECT = 28,
    DDI_CMD_SET_LIGHT = 29,
    DDI_CMD_PERF_GRAPH = 30,
    DDI_CMD_CREATE_SHADER = 32,
    DDI_CMD_TEXTURES_USED = 33,
    DDI_CMD_TEXTURE_DIRTY_RECT = 34,
};

// Texture kinds (DdiTextureGetType).
enum : uint32_t
{
    DDI_TEXTURE_2D = 0,
    DDI_TEXTURE_CUBE = 2,
};

// Texture flags the back end acts on; the others of the 32-bit flags word are GrTexture.h's.
constexpr uint32_t DDI_TEXTURE_RENDER_TARGET = 0x10000;   // never has system bits
constexpr uint32_t DDI_TEXTURE_TRANSFER_DEVICE = 0x20000; // the back end may release the bits it took

// Adapter flag of DDI_CMD_ADAPTER_IDENTIFIER: the adapter is unsuitable.
constexpr uint32_t DDI_ADAPTER_UNSUITABLE = 0x80000;

struct DdiCallbacks;

// The copy routine of DDI_CMD_READ_PIXELS: the back end hands over its pixels (null when it has
// none) and the routine converts them into the caller's destination.
using DdiReadPixelsCopyProc = void (*)(void* destBits, uint32_t destFormat, uint32_t destWidth,
                                       uint32_t destHeight, const void* sourceBits,
                                       uint32_t sourceFormat, uint32_t sourceWidth,
                                       uint32_t sourceHeight, uint32_t sourcePitch);

#pragma pack(push, 4)

struct DdiCmd
{
    uint32_t size; // bytes of the whole record
    uint32_t type; // DdiCmdType
};

struct DdiCmdClear
{
    DdiCmd hdr;
    uint32_t flags; // bit 0 colour, bit 1 depth, bit 2 stencil
    uint32_t color; // ARGB
};

// Followed by `count` planes of four floats (a, b, c, d).
struct DdiCmdSetClipPlanes
{
    DdiCmd hdr;
    uint32_t applyNow;
    uint32_t count;
};

struct DdiCmdCopyToTexture
{
    DdiCmd hdr;
    uint32_t textureId; // a render-target texture receiving the back buffer
};

struct DdiCmdSetCursor
{
    DdiCmd hdr;
    uint32_t textureId; // or DDI_INVALID_ID
    int32_t hotSpotX;
    int32_t hotSpotY;
};

struct DdiCmdDisableCaps
{
    DdiCmd hdr;
    uint32_t mask;
};

struct DdiCmdGetInfo
{
    DdiCmd hdr;
    uint32_t* answer;
    uint32_t textChars;
    char16_t* text;
};

struct DdiCmdGetWindow
{
    DdiCmd hdr;
    uintptr_t* window; // receives the device window, 0 when there is none
};

// Fog is off when far is 0 or below near.
struct DdiCmdSetFog
{
    DdiCmd hdr;
    uint32_t color;
    float nearDist;
    float farDist;
    uint32_t applyNow;
};

// Off unless far > near.
struct DdiCmdSetDepthRange
{
    DdiCmd hdr;
    float nearDist;
    float farDist;
    uint32_t applyNow;
};

struct DdiCmdWindowCommand
{
    DdiCmd hdr;
    uint32_t command; // 0 to 6, the back end's own
    uint32_t value0;
    uint32_t value1;
};

struct DdiCmdOpen
{
    DdiCmd hdr;
    uint32_t adapter;
    const DdiCallbacks* callbacks; // the back end copies the table
};

struct DdiCmdDebug
{
    DdiCmd hdr;
    uint32_t on; // the back end's own performance display
};

struct DdiCmdPresent
{
    DdiCmd hdr;
    uint32_t resetNotified; // the back end reported a device reset since the previous present
};

struct DdiCmdReadPixels
{
    DdiCmd hdr;
    DdiReadPixelsCopyProc copy;
    uint32_t format; // GrFormat of the destination
    uint32_t width;
    uint32_t height;
    void* bits;
};

struct DdiCmdApplyChanges
{
    DdiCmd hdr;
    uint32_t dirty; // pending-change bits (GrDevice.h)
};

struct DdiCmdSetRenderTarget
{
    DdiCmd hdr;
    uint32_t colorTextureId; // or DDI_INVALID_ID for the back buffer
    uint32_t depthTextureId; // or DDI_INVALID_ID
    uint32_t useDepthBuffer;
};

struct DdiCmdSetViewport
{
    DdiCmd hdr;
    float x0, y0, x1, y1; // 0..1 of the target
    uint32_t applyNow;
};

// A draw batch: this header and, within batchBytes, nested records of types 22 to 25 only.
struct DdiCmdDrawBatch
{
    DdiCmd hdr;
    uint32_t ambient;    // ARGB; the core writes 0
    uint32_t batchBytes; // this header plus every nested record
};

struct DdiCmdSetMaterial
{
    DdiCmd hdr;
    uint32_t textureSetId; // DDI_ID_MATERIAL
    float groupDepth;
};

struct DdiDrawRecord
{
    uint32_t modelId;
    uint32_t part;
    uint32_t geometryId; // dynamic geometry or geoset id
    uint32_t frustumId;
    uint32_t materialFlags;
    uint32_t color;      // ARGB
    uint32_t drawOrder;  // consecutive draws of one value may be regrouped
    uint32_t lightMask;  // bit k: device light slot k lights the part
    const void* constants; // 20-byte records {u32 key, four floats}
    uint32_t constantCount;
};

// DDI_CMD_DRAW_DYNAMIC and DDI_CMD_DRAW_GEOSET.
struct DdiCmdDraw
{
    DdiCmd hdr;
    DdiDrawRecord draw;
};

struct DdiCmdSetShader
{
    DdiCmd hdr;
    uint32_t shaderId;
    uint32_t shaderFlags;
};

struct DdiCmdAdapterIdentifier
{
    DdiCmd hdr;
    uint32_t adapter;
    uint32_t nameChars; // 0: no name wanted
    char16_t* name;
    uint32_t* flags;    // DDI_ADAPTER_UNSUITABLE and the back end's own bits
    uint32_t* value;
};

struct DdiCmdDisplayMode
{
    DdiCmd hdr;
    uint32_t adapter;
    uint32_t index;
    uint32_t* width;
    uint32_t* height;
    uint32_t* colorBits;
    uint32_t* refreshRate;
};

struct DdiCmdDestroyObject
{
    DdiCmd hdr;
    uint32_t idType;
    uint32_t id;
};

struct DdiCmdSetLight
{
    DdiCmd hdr;
    uint32_t slot; // 0 to 31
    uint32_t lightType;
    float color[3];
    float secondaryColor[3];
    float position[3];
    float nearDist;
    float farDist;
};

struct DdiCmdPerfGraph
{
    DdiCmd hdr;
    uint32_t graphId;
    const float* samples; // read when the queue is executed
};

struct DdiCmdCreateShader
{
    DdiCmd hdr;
    uint32_t shaderId;
};

// Followed by `count` words: bit k of word w set when texture id 32w + k was used.
struct DdiCmdTexturesUsed
{
    DdiCmd hdr;
    uint32_t count;
};

struct DdiCmdTextureDirtyRect
{
    DdiCmd hdr;
    uint32_t textureId;
    uint32_t x0, y0, x1, y1;
};

#pragma pack(pop)

static_assert(sizeof(DdiCmd) == 8);
static_assert(sizeof(DdiCmdClear) == 16);
static_assert(sizeof(DdiCmdSetClipPlanes) == 16);
static_assert(sizeof(DdiCmdCopyToTexture) == 12);
static_assert(sizeof(DdiCmdSetCursor) == 20);
static_assert(sizeof(DdiCmdDisableCaps) == 12);
static_assert(sizeof(DdiCmdGetInfo) == 28);
static_assert(sizeof(DdiCmdGetWindow) == 16);
static_assert(sizeof(DdiCmdSetFog) == 24);
static_assert(sizeof(DdiCmdSetDepthRange) == 20);
static_assert(sizeof(DdiCmdWindowCommand) == 20);
static_assert(sizeof(DdiCmdOpen) == 20);
static_assert(sizeof(DdiCmdDebug) == 12);
static_assert(sizeof(DdiCmdPresent) == 12);
static_assert(sizeof(DdiCmdReadPixels) == 36);
static_assert(sizeof(DdiCmdApplyChanges) == 12);
static_assert(sizeof(DdiCmdSetRenderTarget) == 20);
static_assert(sizeof(DdiCmdSetViewport) == 28);
static_assert(sizeof(DdiCmdDrawBatch) == 16);
static_assert(sizeof(DdiCmdSetMaterial) == 16);
static_assert(sizeof(DdiDrawRecord) == 44);
static_assert(sizeof(DdiCmdDraw) == 52);
static_assert(sizeof(DdiCmdSetShader) == 16);
static_assert(sizeof(DdiCmdAdapterIdentifier) == 40);
static_assert(sizeof(DdiCmdDisplayMode) == 48);
static_assert(sizeof(DdiCmdDestroyObject) == 16);
static_assert(sizeof(DdiCmdSetLight) == 60);
static_assert(sizeof(DdiCmdPerfGraph) == 20);
static_assert(sizeof(DdiCmdCreateShader) == 12);
static_assert(sizeof(DdiCmdTexturesUsed) == 12);
static_assert(sizeof(DdiCmdTextureDirtyRect) == 28);

// Shader flags (DdiShaderGetPass, DDI_CMD_SET_SHADER).
enum : uint32_t
{
    DDI_SHADER_CULL_CCW = 0x4,
    DDI_SHADER_CULL_CW = 0x8,
    DDI_SHADER_CULL_NONE = 0x10,
    DDI_SHADER_BUMP_ENV = 0x4000,
    DDI_SHADER_USES_CONSTANT = 0x20000,
    DDI_SHADER_USES_DXTL = 0x40000,
    DDI_SHADER_USES_DIFFUSE = 0x80000, // also: the shader is lit
    DDI_SHADER_ORDER_DEPENDENT = 0x400000,
    DDI_SHADER_STENCIL_INCREMENT = 0x800000,
    DDI_SHADER_STENCIL_DECREMENT = 0x1000000,
    DDI_SHADER_STENCIL_TEST = 0x2000000,
    DDI_SHADER_TRANSLUCENT = 0x4000000,
    DDI_SHADER_BLENDS_WITH_FRAME = 0x8000000,
    DDI_SHADER_PROGRAM = 0x10000000,
    DDI_SHADER_VERTEX_PROGRAM = 0x20000000,
    DDI_SHADER_WIREFRAME = 0x40000000,
};

// One stage of a shader pass; a pass is a run of stages closed by its pass end (alphaOp 24),
// whose colorOp blends the pass with the frame.
struct DdiStageDef
{
    uint32_t args;        // operand bits: 0x1/0x2 texture, 0x4/0x8 constant, 0x10/0x20 diffuse (A side)
    int32_t colorOp;      // GrTexOp
    int32_t alphaOp;      // GrTexOp; 16 keeps alpha, 24 marks the pass end
    uint32_t texFlags;
    int32_t texLayer;     // texture of the material's set, -1 none
    int32_t texArray;     // coordinate set, negative generated, 0x7FFFFFFF none
    int32_t texTransform; // -1 none
    int32_t pixelProgram; // pass end: DDI_ID_PIXEL_PROGRAM id or -1
    int32_t vertexProgram;
};
static_assert(sizeof(DdiStageDef) == 36);

// A stage's texFlags bit: its generated coordinates are three-dimensional.
constexpr uint32_t DDI_TEXFLAG_PROCEDURAL_3D = 0x1000000;

// A back end: executes `bytes` of records for the device with this index; returns the result of
// the last record (0 success).
using DdiExecuteProc = unsigned (*)(uint32_t deviceIndex, uint32_t bytes, const void* records);

// ---- Callbacks --------------------------------------------------------------------------------
// Answered by the core on the flushing thread. A callback that takes an id asserts on an empty or
// wrongly typed id unless its line says it tolerates ids released meanwhile. The slots of parts of
// the core that do not exist yet are null.

class CRefObject;
struct GrMatrix;
struct Coord2u; // Engine/Gr/Img/ImgFmt.h
struct ImgRect;

using DdiProc = void (*)();
using DdiDeviceGetShaderConstantsProc = void (*)(uint32_t device, uint32_t* count, const float** constants);
using DdiDeviceGetMetricProc = int (*)(uint32_t device, uint32_t metric, uint32_t* value);
using DdiDeviceGetModeProc = int (*)(uint32_t device, uint32_t* mode);
using DdiDeviceGetParentWindowProc = uintptr_t (*)(uint32_t device);
using DdiDeviceGetTitleProc = const char* (*)(uint32_t device);
using DdiDeviceSetModeMetricProc = void (*)(uint32_t device, uint32_t mode, uint32_t metric, uint32_t value, int raiseBits);
using DdiDeviceSetModeProc = void (*)(uint32_t device, uint32_t mode, int markAll);
using DdiDeviceNotifyResetProc = void (*)(uint32_t device);
using DdiFvfPlaneDistancesProc = void (*)(float* out, const void* vertices, uint32_t fvf, unsigned count, const float* planes);
using DdiConvertFvfProc = void (*)(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf, unsigned count, const GrMatrix* matrices);
using DdiMarkUsedProc = void (*)(uint32_t device, uint32_t idType, uint32_t id);
using DdiPerfAddCountProc = uint32_t (*)(uint32_t counter, uint32_t value);
using DdiPerfGraphGetInfoProc = void (*)(uint32_t graphId, const char16_t** title, uint32_t* seriesCount,
                                         const char16_t* const** seriesNames, const uint32_t** seriesColors,
                                         float range[2], uint32_t* toggleCount,
                                         const char16_t* const** toggleNames, uint32_t* toggleBits);
using DdiPerfGraphSetTogglesProc = void (*)(uint32_t graphId, uint32_t bits);
// View and projection as row-major 4x4 for row vectors, and the eye position.
using DdiFrustumGetMatricesProc = void (*)(uint32_t frustumId, float view[16], float projection[16], float eye[3]);

// Textures. Levels are read in the back end's own format and pitch; a texture still loading reads
// as the 4 x 4 DXT1 placeholder. BltRect converts sourceRect of the first `levels` levels into
// the level table destLevels (pitches per level, null for packed rows) at destPos.
using DdiTextureReleaseBitsProc = void (*)(uint32_t textureId);
using DdiTextureBltProc = void (*)(uint32_t textureId, void* destBits, uint32_t destFormat,
                                   uint32_t destPitch, uint32_t level);
using DdiTextureBltRectProc = void (*)(uint32_t textureId, void* const* destLevels,
                                       uint32_t destFormat, Coord2u destPos, Coord2u destDims,
                                       const uint32_t* destPitches, ImgRect sourceRect,
                                       uint32_t levels);
using DdiTextureCubeBltProc = void (*)(uint32_t textureId, uint32_t face, void* destBits,
                                       uint32_t destFormat, uint32_t destPitch, uint32_t level);
using DdiTextureGetInfoProc = void (*)(uint32_t textureId, Coord2u* dims, uint32_t* levels,
                                       uint32_t* flags);
// 1 and the format (with its bits per texel) of the attempt, or 0 and bits 0 past the last.
using DdiTextureGetDeviceFormatProc = int (*)(uint32_t textureId, uint32_t attempt,
                                              uint32_t* format, uint32_t* bitCount);
using DdiTextureGetTypeProc = uint32_t (*)(uint32_t textureId);
using DdiTextureIsValidProc = int (*)(uint32_t textureId);

// Geometry (the DdiProc slots 10 to 13, 16 and 17 hold these).
using DdiDynamicGetFvfProc = uint32_t (*)(uint32_t dynamicId);
using DdiDynamicGetCountProc = uint32_t (*)(uint32_t dynamicId);
// Writes the dynamic geometry's vertices (in its own format) and indices; *transformed non-zero
// when the vertices already include the transforms.
using DdiDynamicFillProc = void (*)(uint32_t vertexCount, void* dest, uint32_t destFvf,
                                    uint32_t indexCount, uint16_t* destIndices, uint32_t dynamicId,
                                    uint32_t frustumId, const GrMatrix* matrices, int* transformed,
                                    uint32_t flags);
using DdiGeosetGetCountsProc = void (*)(uint32_t geosetId, uint32_t* indexCount,
                                        const uint16_t** indices, uint32_t* usedVertexCount);
using DdiGeosetGetDataProc = void (*)(uint32_t geosetId, uint32_t* vertexCount,
                                      const void** vertices, uint32_t* vertexFvf);

// Materials and shaders (the DdiProc slots 0, 23 to 29 hold these).
using DdiMaterialGetTexturesProc = void (*)(uint32_t textureSetId, uint32_t* count,
                                            const uint32_t** textureIds);
// Pass `pass` with at most stageCount[pass] records (earlier entries: what earlier calls gave);
// 0 with the two-record default pass when the shader cannot supply it.
using DdiShaderGetPassProc = int (*)(uint32_t shaderId, uint32_t pass, uint32_t* stageCount,
                                     DdiStageDef* stageDefs, uint32_t* shaderFlags,
                                     uint32_t* renderTargetMask, uint32_t* lastPass);
using DdiMatConstRegisterProc = uint32_t (*)(const char* name, uint32_t registers);
using DdiMatConstGetNameProc = const char* (*)(uint32_t id);
using DdiShaderGetBinaryProc = const void* (*)(uint32_t shaderId, uint32_t chunkId,
                                               uint32_t* shaderFlags, uint32_t* renderTargetMask,
                                               uint32_t* texTransformCount,
                                               const uint32_t** texTransformMap);
using DdiProgramGetProc = void (*)(uint32_t programId, uint32_t* size, const void** bytes,
                                   uint32_t* constantCount, const char* const** constantNames);
using DdiShaderIsBinaryProc = int (*)(uint32_t shaderId);
// The debug id of a model (slot 19).
using DdiModelGetDebugIdProc = uint32_t (*)(uint32_t modelId);
// Model transforms (slots 39 to 43); the buffers handed out are the core's own.
using DdiFrustumGetDepthRowsProc = void (*)(uint32_t frustumId, uint32_t modelId, uint32_t part,
                                            const float** rows);
using DdiModelGetPartTransformProc = void (*)(uint32_t modelId, uint32_t part, const GrMatrix** records);
using DdiModelGetPartMatricesProc = void (*)(uint32_t modelId, uint32_t part, uint32_t* count,
                                             const float** matrices);
using DdiModelGetPerturbationProc = void (*)(uint32_t modelId, uint32_t count, const int32_t* indices,
                                             const float** out);
using DdiModelGetTextureTransformsProc = void (*)(uint32_t modelId, uint32_t count,
                                                  const int32_t* indices, const uint32_t* coords3d,
                                                  const float** out);

struct DdiCallbacks
{
    DdiProc materialGetTextures;                              // 0
    void (*empty)();                                          // 1: does nothing
    DdiDeviceGetShaderConstantsProc deviceGetShaderConstants; // 2
    DdiDeviceGetMetricProc deviceGetMetric;                   // 3
    DdiDeviceGetModeProc deviceGetMode;                       // 4
    DdiDeviceGetParentWindowProc deviceGetParentWindow;       // 5
    DdiDeviceGetTitleProc deviceGetTitle;                     // 6
    DdiDeviceSetModeMetricProc deviceSetModeMetric;           // 7
    DdiDeviceSetModeProc deviceSetMode;                       // 8
    DdiDeviceNotifyResetProc deviceNotifyReset;               // 9
    DdiProc dynamicGetFvf;                                    // 10
    DdiProc dynamicGetIndexCount;                             // 11
    DdiProc dynamicGetVertexCount;                            // 12
    DdiProc dynamicFill;                                      // 13
    DdiFvfPlaneDistancesProc fvfPlaneDistances;               // 14
    DdiConvertFvfProc convertFvf;                             // 15
    DdiProc geosetGetCounts;                                  // 16
    DdiProc geosetGetData;                                    // 17
    DdiMarkUsedProc markUsed;                                 // 18
    DdiProc modelGetDebugIdById;                              // 19
    DdiPerfAddCountProc perfAddCount;                         // 20
    DdiPerfGraphGetInfoProc perfGraphGetInfo;                 // 21: tolerates released ids
    DdiPerfGraphSetTogglesProc perfGraphSetToggles;           // 22
    DdiProc shaderGetPass;                                    // 23
    DdiProc matConstRegister;                                 // 24
    DdiProc matConstGetName;                                  // 25
    DdiProc shaderGetBinary;                                  // 26
    DdiProc pixelProgramGet;                                  // 27
    DdiProc vertexProgramGet;                                 // 28
    DdiProc shaderIsBinary;                                   // 29
    DdiTextureReleaseBitsProc textureReleaseBits;             // 30
    DdiTextureBltProc textureBlt;                             // 31
    DdiTextureBltRectProc textureBltRect;                     // 32: tolerates released ids
    DdiTextureCubeBltProc textureCubeBlt;                     // 33
    DdiTextureGetInfoProc textureGetInfo;                     // 34
    DdiTextureGetDeviceFormatProc textureGetDeviceFormat;     // 35
    DdiTextureGetTypeProc textureGetType;                     // 36
    DdiTextureIsValidProc textureIsValid;                     // 37: tolerates any id
    DdiFrustumGetMatricesProc frustumGetMatrices;             // 38
    DdiProc frustumGetDepthRows;                              // 39
    DdiProc modelGetPartTransform;                            // 40
    DdiProc modelGetPartMatrices;                             // 41
    DdiProc modelGetPerturbation;                             // 42
    DdiProc modelGetTextureTransforms;                        // 43
};
static_assert(sizeof(DdiCallbacks) == 44 * sizeof(void*));

// The table handed to back ends with DDI_CMD_OPEN.
const DdiCallbacks* DdiGetCallbacks();
