// Model texture and effect resources: the default solid-colour textures and one-layer materials
// that model materials fall back on, the glow program, the two effects tables (the effect file
// that adds layers to models' materials or replaces their binary materials), the art root that
// effect paths are relative to, the shading-quality and synchronous-loading switches, and the
// loaders that turn a path a model file lists into a texture or material.
//
// Effect file: the tag "AMET", version 1, then self-relative offsets (a u32 holding the distance
// from its own position to its target). Header (68 bytes): 8 constant values (constant count x
// four floats); 12 flags (bit 0: texture names and binary keys are archive file ids); 16 effect
// count; 20 effect keys (ascending); 24 constant count; 28 the effect table (one offset per
// effect, each to a 28-byte layer entry: flags, layer count n, then offsets of n ops, n texture
// types, n texture indices, n texture flag words and n texture-coordinate words); 32 binary key
// count; 36 binary keys (archive ids ascending, or offsets of UTF-16 paths relative to the art
// root, ascending ignoring case); 40 the binary entry table (one offset per effect, 0 for none,
// each to binary key count 32-byte entries: material id or path offset (0 none), texture count,
// offsets of the texture types and indices, parameter count, offsets of the parameter name
// indices, kinds and value indices); 44 constant names (one offset per constant, each to an
// 8-bit string); 52 texture count; 56 texture table (archive ids or offsets of UTF-16 paths);
// 60 colour count; 64 colour table (ARGB). ModelEffectsParse checks every offset, count, index
// and string against the file; a file that breaks one is refused whole.
//
// Threads: the model context; nothing locks. Resources are made on the first material-set build
// and released by ModelTexDestroy (the flush of unused data, the last model's destruction).
#pragma once

#include "Engine/Model/MdlRecord.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

constexpr uint32_t MODEL_EFFECTS_FILE_ID = 206255; // archive file id of the effects file
constexpr unsigned MODEL_EFFECT_TABLES = 2;
constexpr unsigned MODEL_EFFECT_ENTRY_BYTES = 32;
constexpr unsigned MODEL_MAX_MTL_SHADERS = 16;

enum : uint32_t
{
    MODEL_EFFECTS_ARCHIVE_IDS = 0x1,
    MODEL_EFFECT_TEX_COLOR = 0,
    MODEL_EFFECT_TEX_EFFECT = 1,
    MODEL_EFFECT_TEX_NONE = 2,
    MODEL_EFFECT_TEX_MODEL = 2, // binary entries: the model's texture of the material's stage
    MODEL_EFFECT_PARAM_CONST = 3,
    MODEL_EFFECT_PARAM_ANIMATED = 4,
};

struct ModelEffectLayer
{
    int32_t op;
    uint32_t texType, texIndex, texFlags;
    int32_t texArray;
};

struct ModelEffectParam
{
    uint32_t nameIndex, kind, valueIndex;
};

struct ModelBinaryEntry
{
    bool present;        // false: no material (0 or an empty path)
    uint32_t materialId; // with archive ids
    uint32_t pathIndex;  // into materialPaths, otherwise
    uint32_t firstTex, texCount;
    uint32_t firstParam, paramCount;
};

struct ModelEffect
{
    uint32_t key, flags;
    uint32_t firstLayer, layerCount;
    int32_t firstEntry; // binary key count entries from there, -1 none
};

// A parsed effect file (ModelEffectsParse).
struct ModelEffects
{
    uint32_t flags = 0;
    TArray<ModelEffect> effects{16}; // in key order
    TArray<ModelEffectLayer> layers{64};
    TArray<uint32_t> binaryKeyIds{16};
    MdlNames binaryKeyPaths;
    TArray<ModelBinaryEntry> entries{64};
    TArray<uint32_t> entryTexTypes{64}, entryTexIndices{64};
    TArray<ModelEffectParam> params{64};
    MdlNames materialPaths;
    TArray<char> constNameText{64};
    TArray<uint32_t> constNames{16}; // offsets into constNameText
    TArray<float> constValues{64};   // four per constant
    TArray<uint32_t> textureIds{16};
    MdlNames texturePaths;
    TArray<uint32_t> colors{16};

    unsigned BinaryKeyCount() const;
    unsigned TextureCount() const;
    const char* ConstName(unsigned i) const { return constNameText.Ptr() + constNames[i]; }
    // The effect of a key, or null.
    const ModelEffect* Find(uint32_t key) const;
};

// Parses an effect file whose layers MdlLoadConvertEffects already converted. False (nothing
// kept) when anything of it does not hold.
bool ModelEffectsParse(const uint8_t* data, unsigned bytes, ModelEffects* out);

// An effects table: the file's bytes, its parsed form and the textures it names.
struct ModelEffectTable
{
    TArray<uint8_t> bytes{1024};
    bool loaded = false;
    ModelEffects effects;
    TArray<HGrTexture> textures{16};
    TArray<HGrTexture> colorTextures{16};
};

ModelEffectTable* ModelGetEffectTable(unsigned table);
// Loads one table from a file; false (logged, table empty) when it cannot be used.
bool ModelEffectsInitialize(unsigned table, const char16_t* fileName);
void ModelEffectsDestroy(unsigned table);
// Empties both tables, then loads table 0 from the archive id (when not 0) and table 1 from the
// file (when given).
void ModelSetEffectFiles(uint32_t fileId, const char16_t* fileName);
const char16_t* ModelGetArtRoot();

// ---- Default resources -----------------------------------------------------------------------

enum : unsigned
{
    MODEL_TEX_CAPTURE_LAYER = 0,
    MODEL_TEX_MISSING = 3,
    MODEL_TEX_RED = 4,
    MODEL_TEX_GREEN = 6,
    MODEL_TEX_WHITE = 7,
    MODEL_DEFAULT_TEXTURES = 12,

    MODEL_MTL_RED = 0,
    MODEL_MTL_GREEN = 1,
    MODEL_MTL_WHITE = 2,
    MODEL_MTL_NORMALS = 3,
    MODEL_MTL_ERROR = 4,
    MODEL_MTL_TRANSLUCENT_RED = 5,
    MODEL_MTL_TRANSLUCENT_GREEN = 6,
    MODEL_MTL_TRANSLUCENT_BLUE = 7,
    MODEL_MTL_FLAT = 8,
    MODEL_DEFAULT_MATERIALS = 9,
};

void ModelTexInitialize();
void ModelTexDestroy();
bool ModelTexIsInitialized();
// The default texture or material of an index (valid while the resources exist).
HGrTexture ModelDefaultTexture(unsigned index);
HGrMaterial ModelDefaultMaterial(unsigned index);
HGrMaterialProgram ModelGlowProgram();

int ModelGetHighQualityShaders();
void ModelSetHighQualityShaders(int on);
// The low texture mode flag of the map parameters and the pre-game scenes (0 or 1); previews
// light their models at half intensity while it is on.
int ModelTexGetMode();
void ModelTexSetMode(int on);
void ModelSetSyncLoad(int enable);
int32_t ModelGetSyncLoadDepth();

// A path a model file lists, resolved against the model file's folder (archive names and
// absolute paths unchanged; joined paths made absolute and lower-cased).
void ModelResolvePath(const char16_t* modelFileName, const char16_t* path, char16_t* out, unsigned outChars);
HGrTexture ModelTexLoad(const char16_t* modelFileName, const char16_t* texturePath, int cube,
                        uint32_t textureFlags);
HGrMaterial ModelMtlLoadFile(const char16_t* modelFileName, const char16_t* materialPath, unsigned textureCount,
                             const HGrTexture* textures, unsigned transformCount, const uint32_t* transforms,
                             uint32_t materialFlags);
// The mip-level view: levels 1, 2 and 3 on of a DXT texture recoloured red, green and blue; white
// for anything else.
HGrTexture ModelTexLoadMipView(const char16_t* modelFileName, const char16_t* texturePath);
// A 4 x 4 opaque white DXT1 texture of three levels.
HGrTexture ModelTexCreatePlaceholder(uint32_t textureFlags);
// Recolours the levels below the top one of DXT1, DXT3 or DXT5 data in place as the mip view
// does; answers the number of levels walked.
unsigned ModelTexRecolorMips(void** levels, unsigned format, unsigned width, unsigned height, unsigned levelCount);

// Tests: switches and tables back to their start.
void ModelTexResetForTests();
