// Materials: how a surface is drawn. A material binds a texture set (its textures in layer
// order, known to back ends as a DDI_ID_MATERIAL id), a shader (GrShader.h), material flags and a
// sort order. Made from layers (the common way), explicit passes of stages, shader programs, or
// material files (binary, checked when first used). Identical materials, texture sets, programs
// and constant lists are one shared object each, so back ends build each once and draws compare
// ids.
//
// Everything is made, resolved and released on the interactive thread; the back ends read
// texture sets and programs through the callbacks inside a flush. Missing required arguments and
// bad ops assert; sort orders that do not suit the material's translucency are logged and
// replaced; problems of material files are logged and leave the material disabled.
#pragma once

#include "Engine/Gr/GrShader.h"

#include "Base/Rtl/Handle.h"

#include <string>

class CIGrTexture;

class CGrMaterialTextures final : public CGrIdObject
{
public:
    CGrMaterialTextures();
    ~CGrMaterialTextures() override;

    TArray<CIGrTexture*> m_texture; // references held
    TArray<uint32_t> m_ids;
    uint32_t m_cubeMask = 0;
    uint32_t m_duplicateCount = 0;
    uint32_t m_allReady = 0;
    std::string* m_key = nullptr;
};

class CGrMaterialProgram final : public CGrIdObject
{
public:
    ~CGrMaterialProgram() override;

    TArray<uint8_t> m_bytes;
    uint32_t m_kind = 0;
    CRefObject* m_constants = nullptr; // reference held, or none
    std::string* m_key = nullptr;
};

class CGrMaterial final : public CRefObject
{
public:
    ~CGrMaterial() override;

    CGrMaterialTextures* m_textures = nullptr; // reference held
    uint32_t m_flags = 0;
    uint32_t m_resolved = 1;
    CGrShader* m_shader = nullptr; // reference held
    uint32_t m_sortOrder = 0;
    uint32_t m_enabled = 1;
    std::string* m_key = nullptr;
};

// ---- Creation (interactive thread; each returns a new handle) --------------------------------

// texFlags, texArray, texTransform may be null (0; 0; 0 with GR_TEXFLAG_TRANSFORM, else -1).
// Layers below the highest later GR_TEXOP_LOAD layer are dropped (it overwrites them).
HGrMaterial GrMaterialCreate(unsigned layerCount, const HGrTexture* texture, const int32_t* texOp,
                             const uint32_t* texFlags, const int32_t* texArray,
                             const int32_t* texTransform, uint32_t materialFlags,
                             uint32_t sortOrder);
// Explicit passes; a stage's texture may be null (no texture, no slot in the set).
HGrMaterial GrMaterialCreatePasses(unsigned passCount, const int32_t* bufferOp,
                                   const uint32_t* stageCount, unsigned stageTotalCount,
                                   const uint32_t* stageArgs, const HGrTexture* texture,
                                   const int32_t* texColorOp, const int32_t* texAlphaOp,
                                   const uint32_t* texFlags, const int32_t* texArray,
                                   const int32_t* texTransform, uint32_t materialFlags,
                                   uint32_t sortOrder);
// One pixel program per pass (vertexProgram may be null, or hold nulls); textureCount[p]
// textures for pass p, listed pass by pass.
HGrMaterial GrMaterialCreateProgram(unsigned passCount, const HGrMaterialProgram* pixelProgram,
                                    const HGrMaterialProgram* vertexProgram,
                                    const uint32_t* textureCount, const HGrTexture* texture,
                                    const uint32_t* texFlags, const int32_t* texArray,
                                    const int32_t* texTransform, const int32_t* frameBlend,
                                    uint32_t materialFlags, uint32_t sortOrder);
// Kind 0 pixel, any other vertex; the names of the constants it reads (ANSI).
HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, unsigned size, const void* data,
                                           unsigned constantCount, const char* const* constants);
// From material file contents in memory, or from a material file loaded asynchronously.
HGrMaterial GrMaterialCreateFromData(unsigned bytes, const void* data, unsigned textureCount,
                                     const HGrTexture* texture, unsigned texTransformCount,
                                     const uint32_t* texTransform, uint32_t materialFlags);
HGrMaterial GrMaterialCreateFromFile(const char16_t* filename, unsigned textureCount,
                                     const HGrTexture* texture, unsigned texTransformCount,
                                     const uint32_t* texTransform, uint32_t materialFlags);
// Non-blocking poll of every pending material file (once per present).
void GrMaterialPollFiles();
// Material files still being read (tests and diagnostics).
unsigned GrMaterialGetPendingFileCount();
int GrMaterialIsReady(HGrMaterial material);

// ---- Inside the core -------------------------------------------------------------------------

CGrMaterial* IGrMaterialFromHandle(HGrMaterial material); // asserts on a bad handle
// Layered creation on texture objects, without checks or dropped layers; one reference held.
CGrMaterial* IGrMaterialCreate(unsigned layerCount, CIGrTexture* const* texture,
                               const int32_t* texOp, const uint32_t* texFlags,
                               const int32_t* texArray, const int32_t* texTransform,
                               uint32_t materialFlags, uint32_t sortOrder);
void IGrMaterialGetInfo(CGrMaterial* material, uint32_t* shaderId, uint32_t* shaderFlags,
                        uint32_t* textureSetId, uint32_t* materialFlags, uint32_t* sortOrder);
int IGrMaterialIsEnabled(CGrMaterial* material);
uint32_t IGrMaterialGetTexArrayRange(CGrMaterial* material);
uint32_t IGrMaterialGetTexTransformRange(CGrMaterial* material);
int IGrMaterialIsReady(CGrMaterial* material);
// Marks the textures the shader needs at `level` as used by the device at that depth.
void IGrMaterialMarkTexturesUsed(CGrMaterial* material, uint32_t device, uint32_t level, float depth);

// Shared pieces for the material-file module.
CGrMaterialTextures* IGrMaterialMakeTextures(unsigned count, CIGrTexture* const* texture);
void IGrMaterialResolveTextures(unsigned count, const HGrTexture* texture,
                                TArray<CIGrTexture*>* objects, uint32_t* renderTargetMask);
// Applies the sort-order rules, interns; takes over the caller's references on both.
CGrMaterial* IGrMaterialMake(CGrMaterialTextures* textures, CGrShader* shader,
                             uint32_t materialFlags, uint32_t sortOrder);
HGrMaterial IGrMaterialHandle(CGrMaterial* material); // drops the caller's reference
// Resolves an unresolved binary material (material files).
void IGrMaterialResolve(CGrMaterial* material);

// Slot 26: a binary shader's flags, render-target mask and transform map, and the chunk of its
// file with the id (four characters as stored, read as a little-endian word), or null.
const void* DdiShaderGetBinary(uint32_t shaderId, uint32_t chunkId, uint32_t* shaderFlags,
                               uint32_t* renderTargetMask, uint32_t* texTransformCount,
                               const uint32_t** texTransformMap);

// ---- Back-end callbacks (slots 0, 27, 28) -----------------------------------------------------

void DdiMaterialGetTextures(uint32_t textureSetId, uint32_t* count, const uint32_t** textureIds);
void DdiPixelProgramGet(uint32_t programId, uint32_t* size, const void** bytes,
                        uint32_t* constantCount, const char* const** constantNames);
void DdiVertexProgramGet(uint32_t programId, uint32_t* size, const void** bytes,
                         uint32_t* constantCount, const char* const** constantNames);

// Sharing tables empty (tests; nothing may be alive).
void GrMaterialResetForTests();
void GrMaterialFileResetForTests();
