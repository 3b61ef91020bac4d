// The "DX9S" shader data block of material files, free of any graphics API: validation and
// technique choice, shared by both back ends. The block holds state lists, shader records,
// techniques and their passes; every offset is relative to the field that holds it.
//
// Blocks come from the data archive, so validation checks the extent of everything a back end
// later reads (each field, table, list, chunk, name and shader record lands inside the block, a
// shader record's token stream of its token count (at least one) too, chunk ids are "TECH" and
// "PASS", counts agree with masks, indices are in range and name a pixel shader (vertex shader)
// where a pass wants one, a pass has at most 7 stages whose data
// are that many packed stage-state lists back to back, a constant's register count is at least
// 1, names end inside the block) and refuses a bad block with "Invalid shader data for %u."
// logged; nothing here asserts on content or reads outside the block. After validation the
// accessors below read without further checks.
//
// A technique's pass is turned into a pass record that both back ends apply the same way: the
// cull mode, the stage-to-texture mappings, the pass flags and the state lists copied out as
// native words, samplers raised to anisotropic filtering when the device asks for it. Any thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <cstddef>

constexpr uint32_t DDI_DX9S_CODE = 0x53395844;           // "DX9S"
constexpr uint32_t AMAT_DATA_CHUNK_TECHNIQUE = 0x48434554; // "TECH"
constexpr uint32_t AMAT_DATA_CHUNK_PASS = 0x53534150;      // "PASS"
constexpr uint32_t DDI_DX9S_MAX_STAGES = 7;
constexpr uint32_t DDI_DX9S_NONE = 0xFFFFFFFF;

// Byte sizes of the fixed parts.
constexpr uint32_t DDI_DX9S_HEADER = 32;
constexpr uint32_t DDI_DX9S_TECHNIQUE = 28;
constexpr uint32_t DDI_DX9S_PASS = 52;
constexpr uint32_t DDI_DX9S_SHADER = 28;
constexpr uint32_t DDI_DX9S_STATE_LIST = 12;

struct DdiDx9sBlock
{
    const uint8_t* data = nullptr;
    const uint8_t* end = nullptr;
    uint32_t stateListCount = 0;
    uint32_t shaderCount = 0;
    uint32_t techniqueCount = 0;
};

// Validates `bytes` bytes at `data`; false (logged with the shader id) when the block is bad.
bool DdiDx9sValidate(const void* data, size_t bytes, uint32_t shaderId, DdiDx9sBlock* out);

// The address an offset field leads to.
const uint8_t* DdiDx9sFollow(const uint8_t* field);
const uint8_t* DdiDx9sTechnique(const DdiDx9sBlock& block, uint32_t index);
const char* DdiDx9sTechniqueName(const uint8_t* technique);
uint32_t DdiDx9sPassCount(const uint8_t* technique);
const uint8_t* DdiDx9sPass(const uint8_t* technique, uint32_t index);
const uint8_t* DdiDx9sStateList(const DdiDx9sBlock& block, uint32_t index); // the list record
const uint8_t* DdiDx9sShader(const DdiDx9sBlock& block, uint32_t index);

// A shader record: its token stream and constant table (the block's little-endian words).
struct DdiDx9sShaderRecord
{
    const uint8_t* tokens;
    uint32_t tokenCount;
    uint32_t constCount;
    const uint8_t* registers; // per constant: first register | register count << 16
    const uint8_t* names;     // per constant: the offset field of its zero-terminated name
    bool isPixelShader;       // the version token's high half is 0xFFFF
};
DdiDx9sShaderRecord DdiDx9sShaderRecordGet(const DdiDx9sBlock& block, uint32_t index);
uint32_t DdiDx9sToken(const DdiDx9sShaderRecord& record, uint32_t index);
uint32_t DdiDx9sConstRegisters(const DdiDx9sShaderRecord& record, uint32_t index);
const char* DdiDx9sConstName(const DdiDx9sShaderRecord& record, uint32_t index);

// The technique for a shader quality 0-3: names starting 'h' need 3, 'm' 2, 'l' 1; another first
// letter is taken at once (logged "Invalid shader technique name for %u."); when none is taken
// the last examined is. `levels` (the device's two capability levels, Direct3D 9) skips
// techniques whose minimum levels it does not reach; null examines all. DDI_DX9S_NONE for
// quality 0 or no technique.
uint32_t DdiDx9sChooseTechnique(const DdiDx9sBlock& block, uint32_t quality, const uint16_t* levels, uint32_t shaderId);

// ---- Passes ------------------------------------------------------------------------------------

// What the core returns with the block, and the device's anisotropy option.
struct DdiDx9sMaterial
{
    uint32_t flags;             // material flags
    uint32_t slotCount;         // the material's texture slots
    const uint32_t* slotValues; // what each slot stands for (a layer of the material's set)
    uint32_t anisotropy;        // 0 off, else the level samplers are raised to
};

constexpr uint32_t DDI_DX9S_PROJECTED = 0x100; // stage mapping: coordinates divided by w

struct DdiDx9sPassRecord
{
    uint32_t cullMode;     // 1 none, 2 clockwise, 3 counter-clockwise
    uint32_t pixelShader;  // index of the block's shader record
    uint32_t vertexShader; // index, or DDI_DX9S_NONE
    uint32_t passFlags;    // the chunk's, 0x10 added with material flag 0x1000
    uint32_t cullFlags;
    uint32_t stageCount;
    // Per stage: the slot's value with DDI_DX9S_PROJECTED kept, or DDI_DX9S_NONE.
    uint32_t stageMap[DDI_DX9S_MAX_STAGES];
    TArray<uint32_t> renderStates{16}; // the packed render-state list (two masks)
    TArray<uint32_t> samplerWords{16}; // the sampler count, then each sampler's packed list
    TArray<uint32_t> stageData{16};    // one packed stage-state list per stage
};

// Cull mode: material flag 0x4 -> 3, 0x8 -> 2, 0x10 -> 1, else the pass's bit 0 -> 3, bit 1 -> 2,
// else 1.
uint32_t DdiDx9sCullMode(uint32_t materialFlags, uint32_t cullFlags);
// The anisotropy level of the device option: filter metric 1 with caps flag 8, 4 or 2 gives 16,
// 8 or 4; else 0.
uint32_t DdiDx9sAnisotropyLevel(uint32_t filterMetric, uint32_t capsMetric);
// The fog colour a pass wants: black for pass flag 0x80, 0xFF7F7F7F for 0x100, white for 0x200,
// else the device's.
uint32_t DdiDx9sPassFogColor(uint32_t passFlags, uint32_t deviceFogColor);
// A sampler's packed list raised to anisotropic filtering at `level` (minification 3, mip filter
// 2, the level), unless it asks for point minification, no or point mip filtering, or more
// anisotropy than the level; false (out untouched) when it is left as it is. Each sampler is
// decided on its own.
bool DdiDx9sRaiseAnisotropy(const uint32_t* list, uint32_t level, TArray<uint32_t>* out);
// The pass record of a validated block's pass chunk.
void DdiDx9sBuildPass(const DdiDx9sBlock& block, const uint8_t* pass, const DdiDx9sMaterial& material,
                      DdiDx9sPassRecord* out);
