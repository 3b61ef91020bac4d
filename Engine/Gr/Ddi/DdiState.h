// State blocks: the compact encoding of render, sampler and texture-stage states that compiled
// material passes carry, applied against a shadow so that only states that really change reach
// the device, and states the previous pass set but this one omits fall back to their defaults.
//
// States use Direct3D 9's numbering (D3d9Defs.h) on both back ends. A render-state block is two
// mask words (states 0-31, then 32-63) followed by one value per set bit, word 0's bits first,
// each in ascending order; a sampler or texture-stage block is one mask word and its values. A
// block never holds a value equal to its default (the builders drop them), and {0} (or {0, 0})
// sets nothing.
//
// The device side is an IDdiStateSink that each back end implements: the Direct3D 9 back end
// forwards to the device, the OpenGL ES back end translates into GL state. Invariant of the
// shadow: a state whose mask bit is clear holds its default on the device. While a block is
// applied, each state's value and mask bit are updated before the sink sees it (a reset state's
// bit is cleared first), so a sink that translates states together (GL's alpha test, its filter
// pair) reads the others' current values through the shadow. Every call here runs
// on the back end's thread; nothing allocates. Misuse (bad lengths, indices, a reset to a state
// without default) is an assertion; a sink call failing during a block application asserts
// "!FAILED(result), result = 0x%x", during a single set or the full reset it is ignored.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Ddi/D3d9Defs.h"
#include "Engine/Gr/Ddi/DdiTables.h"

constexpr unsigned SHADER_RS_COUNT = DDI_RS_COUNT;
constexpr unsigned SHADER_SAMPLER_STATE_COUNT = DDI_SAMPLER_STATE_COUNT;
constexpr unsigned SHADER_TSS_COUNT = DDI_TSS_COUNT;
constexpr unsigned DDI_SHADOW_STAGES = 7;    // stages and samplers 0-6 have a shadow
constexpr unsigned DDI_RESET_STAGES = 8;     // the full reset touches 8
constexpr unsigned DDI_PS_CONST_SHADOW = 8;  // c0-c7
constexpr unsigned DDI_VS_CONST_SHADOW = 53; // c0-c52; the bone palette starts at c53

// Device results are Direct3D's: negative is failure.
using DdiResult = int32_t;
constexpr bool DdiFailed(DdiResult r) { return r < 0; }

// Fails the assertion "!FAILED(result), result = 0x%x" when result is a failure.
void IDx9CheckResult(DdiResult result, const char* file, int line);
#define DDI_CHECK_RESULT(r) IDx9CheckResult((r), __FILE__, __LINE__)
// The OpenGL ES form: fails "result != GL_NO_ERROR, result = 0x%04x" for any error but 0.
void IGlCheckResult(uint32_t result, const char* file, int line);

class IDdiStateSink
{
public:
    virtual DdiResult SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual DdiResult SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) = 0;
    virtual DdiResult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
    // `count` registers of four floats from register `first`.
    virtual DdiResult SetVertexShaderConstants(unsigned first, const float* values, unsigned count) = 0;
    virtual DdiResult SetPixelShaderConstants(unsigned first, const float* values, unsigned count) = 0;

protected:
    ~IDdiStateSink() = default;
};

// The shadow, kept in the device context.
struct DdiStateShadow
{
    IDdiStateSink* sink;
    uint32_t renderStateSet[2];
    uint32_t renderStateValue[SHADER_RS_COUNT];
    // Render states kept outside blocks (the fog colour, the GL back end's fog enable and texture
    // factor): set only one at a time, never reset by a block, their value always the shadow's.
    uint32_t renderStateOwned[2];
    uint32_t samplerStateSet[DDI_SHADOW_STAGES];
    uint32_t samplerStateValue[DDI_SHADOW_STAGES][SHADER_SAMPLER_STATE_COUNT];
    uint32_t stageStateSet[DDI_SHADOW_STAGES];
    uint32_t stageStateValue[DDI_SHADOW_STAGES][SHADER_TSS_COUNT];
    float psConstShadow[DDI_PS_CONST_SHADOW][4];
    float vsConstShadow[DDI_VS_CONST_SHADOW][4];
};

// Defaults; a state without one asserts "result != NODEF" (render states log "index %u" first).
uint32_t IDxShaderDefaultRenderState(uint32_t index);
uint32_t IDxShaderDefaultSamplerState(uint32_t index);
uint32_t IDxShaderDefaultStageState(uint32_t stage, uint32_t index);
// Whether the state has a default (the builders test this before dropping a value).
bool IDxShaderHasDefaultStageState(uint32_t stage, uint32_t index);

// The value the device holds: the shadow's when set by a block or owned, else the default.
uint32_t DdiShaderGetRenderState(const DdiStateShadow* shadow, uint32_t renderState);
// One render state through the shadow: sent only when it differs from what the device holds.
void IDxShaderSetRenderState(DdiStateShadow* shadow, uint32_t renderState, uint32_t value);
void IDxShaderApplyRenderStates(DdiStateShadow* shadow, unsigned count, const uint32_t* block);
void IDxShaderApplySamplerStates(DdiStateShadow* shadow, uint32_t sampler, unsigned count,
                                 const uint32_t* block);
// Returns the word past the block.
const uint32_t* IDxShaderApplyStageStates(DdiStateShadow* shadow, uint32_t stage, unsigned count,
                                          const uint32_t* block);
// After device creation or reset: masks cleared (owned states stay owned), every defaulted state of the render states and
// of samplers and stages 0-7 sent, then both constant shadows uploaded. (Creating the shader
// cache is the back end's part of the reset.)
void IDxShaderResetStates(DdiStateShadow* shadow);
// The fixed overlay state: alpha blending, point sampling, texture times diffuse. The caller
// first drops a current pixel shader.
void IDxShaderSet2dStates(DdiStateShadow* shadow);

// Length in words of the block at `block` with this many mask words (2 for render states).
unsigned DdiStateBlockLength(const uint32_t* block, unsigned maskWords);
// Appends to *out a copy of the block keeping only the states whose bits `keep` holds (one word
// per mask); returns how many states were dropped. Blocks from content pass through here before
// a back end applies them, so that no state outside its translations reaches it.
unsigned DdiStateBlockFilter(const uint32_t* block, unsigned maskWords, const uint32_t* keep, TArray<uint32_t>* out);
