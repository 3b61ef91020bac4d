// The passes of a stage shader, shared by both back ends and free of any graphics API: each pass
// the graphics core describes (stage records under a budget) compiled into one pass record of
// the data array, with fewer stages asked for while a pass cannot be built.
//
// Pass record (words; S = the pass's stage count): buffer op; pass flags; lighting inputs; S
// texture-coordinate source words; S layer words; S transform words; per stage its texture-stage
// and sampler blocks (the last pair empty); the render-state block. Render thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Ddi/DdiStage.h"

constexpr unsigned SHADER_MAX_PASSES = 8;
constexpr unsigned DDI_PASS_MAX_RECORDS = 8;

// Pass flags.
enum : uint32_t
{
    DDI_PASS_NO_COLOR = 0x4,
    DDI_PASS_ALPHA_ONLY = 0x8,
    DDI_PASS_KEEP_LESS_EQUAL = 0x10,
    DDI_PASS_BUMP_MATRICES = 0x400,
    DDI_PASS_TEXTURE_TRANSFORMS = 0x800,
    DDI_PASS_GL_BIT31 = 0x1000,
};

// The core's stage records of one pass: stageCounts holds the settled record counts of the passes
// before `pass` (the core replays them to know where `pass` begins) and the budget of `pass`
// (records of that many entries; the core may lower it); false when it cannot produce the pass.
using DdiPassStagesProc = bool (*)(void* source, uint32_t pass, uint32_t* stageCounts, DdiStageDef* records,
                                   uint32_t* materialFlags, uint32_t* layerMask, int* lastPass);

struct DdiStagePasses
{
    uint32_t passCount = 0; // 0: the shader cannot draw
    uint32_t stageCount[SHADER_MAX_PASSES] = {};
    uint32_t stateOffset[SHADER_MAX_PASSES] = {};
    TArray<uint32_t> data{64};
    uint32_t layerMask = 0; // union of the layer masks of the passes
};

// Appends one pass record; false (the data as it was) when a stage or the blend has no form.
bool DdiPassBuild(const DdiStageTarget& target, uint32_t pass, const DdiStageDef* records, unsigned stageCount,
                  uint32_t materialFlags, TArray<uint32_t>* data);

// Compiles passes 0, 1, ... until one fails or the core names the last; `budget` is the first
// stage count asked for (7 on OpenGL ES; the Direct3D 9 adapter's texture stages + 1, at most 7)
// and `maxTextureStages` the most texture stages a pass may keep.
void DdiPassCompile(const DdiStageTarget& target, uint32_t budget, uint32_t maxTextureStages,
                    DdiPassStagesProc stages, void* source, DdiStagePasses* out);

// The graphics core as the source of a stage shader's records (its shaderGetPass callback).
struct DdiPassCore
{
    const DdiCallbacks* callbacks;
    uint32_t shaderId;
};
bool DdiPassCoreStages(void* core, uint32_t pass, uint32_t* stageCounts, DdiStageDef* records,
                       uint32_t* materialFlags, uint32_t* layerMask, int* lastPass);

// A compiled pass's words.
struct DdiPassView
{
    uint32_t bufferOp, passFlags, lightingInputs;
    unsigned stageCount;
    const uint32_t* texCoordSources;
    const uint32_t* layers;
    const uint32_t* transforms;
    const uint32_t* blocks; // the stage blocks, then the render-state block
};
DdiPassView DdiPassGet(const DdiStagePasses& passes, uint32_t pass);
