// Engine shader constants and lights: the fixed vocabulary of constants that vertex and pixel
// shaders of both back ends read (ids 0-53, by name in constant tables and GLSL uniforms), the
// light records of DDI_CMD_SET_LIGHT and the per-draw light selection, the matrices of a draw
// (with the user clip plane folded into the projection and the GL depth fix-up), and the uploads
// through shadows (Direct3D 9 registers) or per-program value caches (GL uniforms).
//
// Matrices here are 4x4 for row vectors (a point is a row vector multiplied on the left), as the
// core hands them over; the shaders read them transposed, one register per row. Plain functions
// on caller-owned records: run on the back end's thread; nothing allocates.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Ddi.h"
#include "Engine/Gr/Ddi/DdiState.h"

#include <cstring>

constexpr uint32_t DDI_CONST_NONE = DDI_CONST_COUNT; // a name that is not an engine constant
constexpr uint32_t DDI_REG_UNSET = 0xFFFFFFFF;       // register map entry of an unread constant

enum : uint32_t
{
    DDI_CONST_PROJECTION = 0,
    DDI_CONST_VIEW = 1,
    DDI_CONST_VIEW_PROJ = 2,
    DDI_CONST_WORLD = 3,
    DDI_CONST_WORLD_VIEW = 4,
    DDI_CONST_WORLD_VIEW_PROJ = 5,
    DDI_CONST_LIGHT_AMBIENT = 6,
    DDI_CONST_LIGHT_DIR_DIFFUSE0 = 7,
    DDI_CONST_LIGHT_DIR_DIR0 = 15,
    DDI_CONST_LIGHT_PT_DIFFUSE0 = 23,
    DDI_CONST_LIGHT_PT_POS0 = 31,
    DDI_CONST_TEX_TRANS0 = 39,
    DDI_CONST_CAMERA_POSITION = 47,
    DDI_CONST_MODEL_COLOR = 48,
    DDI_CONST_TIME = 49,
    DDI_CONST_HAZE_COLOR = 50,
    DDI_CONST_HAZE_HEIGHT = 51,
    DDI_CONST_HAZE_PARAMS = 52,
    DDI_CONST_BONES = 53,
};

// Name to id: only names beginning "gr" are looked up (exact, case-sensitive); else 54.
uint32_t IDdiShaderConstGetId(const char* name);
// Id to name, or null.
const char* IDdiShaderConstGetName(uint32_t id);
inline uint32_t IDxShaderConstGetId(const char* name) { return IDdiShaderConstGetId(name); }
inline uint32_t IGlShaderConstGetId(const char* name) { return IDdiShaderConstGetId(name); }
inline const char* IGlShaderConstGetName(uint32_t id) { return IDdiShaderConstGetName(id); }

// One constant of a precompiled shader's constant map.
struct DdiConstMapEntry
{
    uint32_t id;        // engine id, or 54 + the material constant id
    uint32_t registers; // first register | register count << 16, as in the shader's table
    uint32_t index;     // the constant's position in the shader's table
};

// The constant map of a precompiled shader's constant table: a "gr" name of the engine's gives
// its id, any other name 54 + the id the core's material-constant registry gives for it and its
// register count (without a registry such constants are left out). Sorted by id, table order
// kept among equal ids.
void DdiConstMapBuild(unsigned count, const char* const* names, const uint32_t* registers,
                      DdiMatConstRegisterProc registerName, TArray<DdiConstMapEntry>* out);

// ---- Lights ------------------------------------------------------------------------------------

enum : uint32_t
{
    GR_LIGHT_DIRECTIONAL = 0,
    GR_LIGHT_OMNI = 1,
};

constexpr unsigned DDI_LIGHT_SLOTS = 32;
// Lights of each kind a draw uses: the shader request keeps three bits per count.
constexpr unsigned DDI_MAX_LIGHTS_PER_KIND = 7;

struct DdiLight
{
    uint32_t type;
    float position[3]; // world position (omni) or direction (directional)
    float color[4];    // R, G, B, 0
    float secondary[4];
    float rangeFactor; // 32 / range
    float range;       // clamped to 1e19
};

// Stores the light of a DDI_CMD_SET_LIGHT record (colours arrive blue, green, red); DDI_OK.
// Asserts "lightIndex < arrsize(context->lights)".
unsigned IDdiDrawSetLight(DdiLight* lights, const DdiCmdSetLight& cmd);
inline unsigned IDxDrawSetLight(DdiLight* lights, const DdiCmdSetLight& cmd) { return IDdiDrawSetLight(lights, cmd); }
inline unsigned IGlDrawSetLight(DdiLight* lights, const DdiCmdSetLight& cmd) { return IDdiDrawSetLight(lights, cmd); }

struct DdiLightSelection
{
    unsigned dirCount;
    unsigned pointCount;
    uint8_t dir[DDI_MAX_LIGHTS_PER_KIND];   // slots, highest first
    uint8_t point[DDI_MAX_LIGHTS_PER_KIND];
    float ambient[4]; // secondary colours of every light of the mask; w 0
};

// The lights of a draw: with `useLights` (shader flag 0x80000 and no vertex colour) the mask is
// walked from the highest slot down; directional lights are skipped with draw flag 0x1000.
void DdiSelectLights(const DdiLight* lights, uint32_t lightMask, uint32_t drawFlags, int useLights,
                     DdiLightSelection* selection);

// Receives engine constant values: `rows` registers of four floats for constant `id`.
using DdiConstPut = void (*)(void* param, uint32_t id, unsigned rows, const float* values);

// The light constants of a selection, each put only when the register map holds its id.
void DdiPutLightConstants(const DdiLight* lights, const DdiLightSelection& selection,
                          const uint32_t* regMap, DdiConstPut put, void* param);

// ---- Matrices ----------------------------------------------------------------------------------

struct DdiMat4
{
    float m[4][4];
};

void DdiMat4Identity(DdiMat4* out);
// out = a x b; out may not alias a or b. Inline: the draw code multiplies a few per draw.
inline void DdiMat4Multiply(DdiMat4* __restrict out, const DdiMat4& __restrict a, const DdiMat4& __restrict b)
{
    // Row r of the product is a[r][0] b0 + a[r][1] b1 + a[r][2] b2 + a[r][3] b3 over the rows bk
    // of b, in four-wide vector operations of the compiler.
    typedef float V4 __attribute__((vector_size(16)));
    V4 b0, b1, b2, b3;
    memcpy(&b0, b.m[0], 16);
    memcpy(&b1, b.m[1], 16);
    memcpy(&b2, b.m[2], 16);
    memcpy(&b3, b.m[3], 16);
    for (int r = 0; r < 4; ++r)
    {
        const V4 row = a.m[r][0] * b0 + a.m[r][1] * b1 + a.m[r][2] * b2 + a.m[r][3] * b3;
        memcpy(out->m[r], &row, 16);
    }
}
// Inverse by cofactors; a determinant not above 1e-8 gives the zero matrix.
void DdiMat4Inverse(DdiMat4* out, const DdiMat4& a);
void DdiMat4Transpose(DdiMat4* m);

// The matrices of a frustum, computed when a draw's frustum id differs from the last.
struct DdiFrameMatrices
{
    DdiMat4 view;
    DdiMat4 projection; // with the clip plane folded in and the GL fix-up, when asked
    DdiMat4 viewProj;
    float eye[4];       // (eye, 1)
};

// clipPlane (a, b, c, d) or null: the near plane of the projection is moved onto it. glDepth:
// depth 0..1 is mapped to -1..1.
void DdiComputeFrameMatrices(const float view[16], const float projection[16], const float eye[3],
                             const float* clipPlane, int glDepth, DdiFrameMatrices* out);

struct DdiWorldMatrices
{
    DdiMat4 world;
    DdiMat4 worldView;
    DdiMat4 worldViewProj;
};

// group3x4: the first group matrix (three rows x', y', z' with the translation in column 3), or
// null for geometry transformed on the CPU (identity world).
void DdiComputeWorldMatrices(const DdiFrameMatrices& frame, const float* group3x4, DdiWorldMatrices* out);

// The registers of a matrix as the shaders read them (its transpose, row by row).
void DdiMat4Rows(const DdiMat4& m, float rows[16]);

// ---- Other constants ---------------------------------------------------------------------------

// grModelColor from an ARGB word: (R, G, B, A) / 255.
void DdiModelColor(uint32_t argb, float out[4]);
// grTime from the 100-ns clock: seconds modulo eight hours.
float DdiTimeSeconds(uint64_t fileTime);

// A material constant of a draw record: {u32 id, four floats}, sorted by id.
struct DdiMatConst
{
    uint32_t id;
    float value[4];
};
static_assert(sizeof(DdiMatConst) == 20);

// The value of material or device constant `id` (an id of 54 or more, less 54): the draw's
// record by bisection, else the device's value, else null.
const float* DdiFindMatConst(uint32_t id, const DdiMatConst* draw, unsigned drawCount,
                             const float* device, unsigned deviceCount);

// What a technique pass's pixel constants read: ids 6 (ambient), 7 (first directional colour),
// 15 (first directional direction, w 0), 48 (model colour) and 50 (haze colour); the
// directional ones are zero without directional lights or with draw flag 0x1000.
struct DdiPixelConstSource
{
    const DdiLight* lights;
    const DdiLightSelection* selection;
    uint32_t drawFlags;
    float modelColor[4];
    float hazeColor[4];
    const DdiMatConst* draw;
    unsigned drawCount;
    const float* device;
    unsigned deviceCount;
};

// The value of pixel constant `id` into out; false for an engine id that pixel constants do not
// supply (nothing is sent). Material and device ids missing from both read as zeros.
bool DdiPixelConstValue(const DdiPixelConstSource& source, uint32_t id, float out[4]);

// ---- Uploads -----------------------------------------------------------------------------------

// One vertex register through the shadow.
void IDxDrawSetVsConst(DdiStateShadow* shadow, unsigned reg, const float* values);
// Registers packed as register | rows << 16; above c52 (the bone palette) sent without shadow.
void IDxDrawSetVsConstRows(DdiStateShadow* shadow, uint32_t packed, const float* values);
void IDxDrawSetPsConst(DdiStateShadow* shadow, unsigned reg, const float* values);

// The uniform side of the GL back end.
class IDdiUniformSink
{
public:
    virtual void Uniform4f(int location, const float* value) = 0;
    virtual void Uniform4fv(int location, unsigned count, const float* values) = 0;

protected:
    ~IDdiUniformSink() = default;
};

constexpr unsigned DDI_UNIFORM_CACHE = 256;

// The last value sent per location 0-255, kept per GL program.
struct DdiUniformCache
{
    float value[DDI_UNIFORM_CACHE][4];
    uint8_t valid[DDI_UNIFORM_CACHE];
};

void IGlDrawSetUniform(DdiUniformCache* cache, IDdiUniformSink* sink, int location, const float* value);
// location | rows << 16.
void IGlDrawSetUniformRows(DdiUniformCache* cache, IDdiUniformSink* sink, uint32_t packed, const float* values);
