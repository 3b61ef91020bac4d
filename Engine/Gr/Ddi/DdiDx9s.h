// The "DX9S" shader data block of material files, free of any graphics API: validation and
// technique choice, shared by both back ends. The block holds state lists, shader records,
// techniques and their passes; every offset is relative to the field that holds it.
//
// Blocks come from the data archive, so validation checks the extent of everything a back end
// later reads (each field, table, list, chunk, name and shader record lands inside the block,
// chunk ids are "TECH" and "PASS", counts agree with masks, indices are in range, a pass has at
// most 7 stages whose data are that many packed stage-state lists back to back, a constant's
// register count is at least 1, names end inside the block) and refuses a bad block with
// "Invalid shader data for %u." logged; nothing here asserts on content or reads outside the
// block. After validation the accessors below read without further checks. Any thread.
#pragma once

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
// Words of a shader record's token stream: from its start to the block's end.
uint32_t DdiDx9sShaderWords(const DdiDx9sBlock& block, const uint8_t* shader);

// The technique for a shader quality 0-3: names starting 'h' need 3, 'm' 2, 'l' 1; another first
// letter is taken at once (logged "Invalid shader technique name for %u."); when none is taken
// the last examined is. `levels` (the device's two capability levels, Direct3D 9) skips
// techniques whose minimum levels it does not reach; null examines all. DDI_DX9S_NONE for
// quality 0 or no technique.
uint32_t DdiDx9sChooseTechnique(const DdiDx9sBlock& block, uint32_t quality, const uint16_t* levels, uint32_t shaderId);
