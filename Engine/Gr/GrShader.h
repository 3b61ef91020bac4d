// Material shaders: the compiled drawing recipe of a material. Passes of stage records
// (DdiStageDef), each pass closed by a pass end that blends it with the frame, and a word of
// shader flags (culling, stencil, translucency, which inputs are read). Four kinds, one per way
// of making a material: layered (packed into passes by the stage compiler at each request),
// explicit passes, program passes and binary (material files). Shaders are shared: making one
// equal to a living one returns the living one; each has a DDI_ID_SHADER id so the back ends
// build it once.
//
// Shaders are made on the interactive thread; back ends read them through DdiShaderGetPass
// inside a flush, which only reads immutable shader data and writes the caller's buffers.
#pragma once

#include "Engine/Gr/Ddi.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrMaterialVocab.h"

#include "Base/Rtl/Array.h"

enum : uint32_t
{
    GR_SHADER_DATA_BINARY = 0,
    GR_SHADER_DATA_PASSES = 1,
    GR_SHADER_DATA_NORMAL = 2,
};

// The bits of the shader flags that creation takes from the material flags.
constexpr uint32_t GR_SHADER_CREATION_MASK = 0xB381B9FE;
constexpr int32_t GR_STAGE_NONE = 0x7FFFFFFF;

struct GrShaderLayer
{
    int32_t op;
    int32_t texArray;
    int32_t texTransform;
    uint32_t texFlags;
};

struct GrShaderData : CRefObject
{
    uint32_t kind = GR_SHADER_DATA_BINARY;
    TArray<uint8_t> bytes;          // binary: the file
    TArray<uint32_t> passCount;     // passes: records per pass (stages + pass end)
    TArray<DdiStageDef> stages;     // passes: all records, pass after pass
    TArray<GrShaderLayer> normal;   // layered: one entry per layer
};

class CGrShader : public CGrIdObject
{
public:
    CGrShader() = default;
    ~CGrShader() override;

    // 1 when pass `pass` was written (stageCount[pass] then holds its record count).
    virtual int GetPass(uint32_t pass, uint32_t* stageCount, DdiStageDef* stageDefs,
                        uint32_t* lastPass) = 0;
    // Textures the material needs at a material level: all, except for binary shaders.
    virtual uint32_t GetLevelMask(uint32_t level) { return 0xFFFFFFFF; }
    virtual int IsBinary() { return 0; }

    GrShaderData* m_data = nullptr; // reference held
    uint32_t m_flags = 0;
    uint32_t m_renderTargetMask = 0;
    uint32_t m_texArrayRange = 0;
    uint32_t m_texTransformRange = 0;
};

uint32_t IGrMaterialFlagsToShaderFlags(uint32_t materialFlags, uint32_t sortOrder);

// Each returns the shared shader with one reference for the caller. Null texFlags, texArray or
// texTransform arrays read as 0, 0 and 0 (layered: transforms count only with
// GR_TEXFLAG_TRANSFORM).
CGrShader* IGrShaderCreateLayers(unsigned layerCount, uint32_t renderTargetMask,
                                 const int32_t* texOp, const uint32_t* texFlags,
                                 const int32_t* texArray, const int32_t* texTransform,
                                 uint32_t shaderFlags);
CGrShader* IGrShaderCreatePasses(unsigned passCount, const int32_t* bufferOp,
                                 const uint32_t* stageCount, unsigned stageTotalCount,
                                 const int32_t* texLayer, const uint32_t* stageArgs,
                                 const int32_t* texColorOp, const int32_t* texAlphaOp,
                                 const uint32_t* texFlags, const int32_t* texArray,
                                 const int32_t* texTransform, uint32_t shaderFlags,
                                 uint32_t renderTargetMask);
// pixelProgram/vertexProgram are DDI program ids (vertexProgram null or entries -1: none).
CGrShader* IGrShaderCreateProgram(unsigned passCount, const uint32_t* pixelProgram,
                                  const uint32_t* vertexProgram, const uint32_t* textureCount,
                                  const uint32_t* texFlags, const int32_t* texArray,
                                  const int32_t* texTransform, const int32_t* frameBlend,
                                  uint32_t shaderFlags, uint32_t renderTargetMask,
                                  CRefObject* const* programs, unsigned programCount);

// Completes compiled layer records: args from the layers' argument flags, texture arrays and
// transforms of textured records from their layers, programs -1.
void IGrShaderCompleteLayered(DdiStageDef* defs, unsigned count, const GrShaderLayer* layers,
                              unsigned layerCount);
// Registers a shader made by a kind outside this module (binary shaders): its id, then the
// flags derived from what it holds.
void IGrShaderRegister(CGrShader* shader);

// ---- Stage compiler ---------------------------------------------------------------------------

// Packs n layers into passes for the budgets of stageCount (earlier entries settled, entry
// `pass` the budget in records) and writes pass `pass` only: colorOp, alphaOp, texFlags,
// texLayer, pixelProgram; sets stageCount[pass] and lastPass (1 when it is the last).
void GrStageBuildPass(unsigned layerCount, const int32_t* texOp, const uint32_t* texFlags,
                      uint32_t pass, uint32_t* stageCount, DdiStageDef* stageDefs,
                      uint32_t* lastPass);
// The largest layer group the compiler would form (groups share 32-bit masks, so more than 32
// cannot be compiled).
unsigned GrStageLargestGroup(unsigned layerCount, const int32_t* texOp, const uint32_t* texFlags);

// ---- Back-end callbacks (slots 23 and 29) -----------------------------------------------------

int DdiShaderGetPass(uint32_t shaderId, uint32_t pass, uint32_t* stageCount, DdiStageDef* stageDefs,
                     uint32_t* shaderFlags, uint32_t* renderTargetMask, uint32_t* lastPass);
int DdiShaderIsBinary(uint32_t shaderId);

// Empties the sharing tables (tests; no shader may be alive).
void GrShaderResetForTests();
