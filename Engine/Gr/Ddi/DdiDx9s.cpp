#include "Engine/Gr/Ddi/DdiDx9s.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Log.h"

#include <bit>

namespace
{

// Bounds of one block during validation.
struct CDx9sCheck
{
    const uint8_t* data;
    const uint8_t* end;

    bool Has(const uint8_t* at, uint64_t bytes) const
    {
        return at >= data && at <= end && bytes <= (uint64_t)(end - at);
    }
    // The target of the offset field at `field`, which must hold `need` bytes; null when not.
    const uint8_t* Follow(const uint8_t* field, uint64_t need) const
    {
        if (!Has(field, 4))
            return nullptr;
        const int64_t offset = (int32_t)LeLoad32(field);
        const int64_t at = (int64_t)(field - data) + offset;
        if (at < 0 || at > end - data)
            return nullptr;
        const uint8_t* target = data + at;
        return Has(target, need) ? target : nullptr;
    }
    bool Word(const uint8_t* field, uint32_t* value) const
    {
        if (!Has(field, 4))
            return false;
        *value = LeLoad32(field);
        return true;
    }
    bool Name(const uint8_t* field) const
    {
        const uint8_t* name = Follow(field, 1);
        if (!name)
            return false;
        for (const uint8_t* p = name; p < end; ++p)
            if (!*p)
                return true;
        return false;
    }
    // A packed state list of `words` words with `maskWords` masks: the values match the masks.
    bool PackedList(const uint8_t* list, uint32_t words, unsigned maskWords) const
    {
        if (words < maskWords || !Has(list, (uint64_t)words * 4))
            return false;
        uint32_t bits = 0;
        for (unsigned i = 0; i < maskWords; ++i)
            bits += (uint32_t)std::popcount(LeLoad32(list + 4 * i));
        return words == maskWords + bits;
    }
};

bool IDx9sStateList(const CDx9sCheck& check, const uint8_t* list)
{
    uint32_t count = 0;
    if (!check.Word(list + 4, &count))
        return false;
    const uint8_t* words = check.Follow(list + 8, (uint64_t)count * 4);
    return words && check.PackedList(words, count, 1);
}

bool IDx9sShader(const CDx9sCheck& check, const uint8_t* shader)
{
    uint32_t entries = 0;
    if (!check.Follow(shader + 12, 4) || !check.Word(shader + 16, &entries))
        return false;
    const uint8_t* values = check.Follow(shader + 20, (uint64_t)entries * 4);
    const uint8_t* names = check.Follow(shader + 24, (uint64_t)entries * 4);
    if (!values || !names)
        return false;
    for (uint32_t i = 0; i < entries; ++i)
    {
        if (LeLoad32(values + 4 * i) < 0x10000)
            return false; // a constant of no registers
        if (!check.Name(names + 4 * i))
            return false;
    }
    return true;
}

bool IDx9sPass(const CDx9sCheck& check, const DdiDx9sBlock& block, const uint8_t* pass)
{
    if (LeLoad32(pass) != AMAT_DATA_CHUNK_PASS)
        return false;
    const uint32_t renderWords = LeLoad32(pass + 8);
    const uint8_t* renderList = check.Follow(pass + 12, (uint64_t)renderWords * 4);
    if (!renderList || !check.PackedList(renderList, renderWords, 2))
        return false;
    const uint32_t samplers = LeLoad32(pass + 16);
    const uint8_t* samplerTable = check.Follow(pass + 20, (uint64_t)samplers * 4);
    if (!samplerTable)
        return false;
    for (uint32_t i = 0; i < samplers; ++i)
        if (LeLoad32(samplerTable + 4 * i) >= block.stateListCount)
            return false;
    if (LeLoad32(pass + 24) >= block.shaderCount)
        return false;
    const uint32_t stages = LeLoad32(pass + 32);
    if (stages > DDI_DX9S_MAX_STAGES)
        return false;
    if (!stages)
        return true;
    if (!check.Follow(pass + 40, (uint64_t)stages * 4))
        return false;
    // The stage data: one packed stage-state list per stage, back to back.
    const uint8_t* list = check.Follow(pass + 36, 4);
    for (uint32_t i = 0; i < stages; ++i)
    {
        if (!list || !check.Has(list, 4))
            return false;
        const uint32_t words = 1 + (uint32_t)std::popcount(LeLoad32(list));
        if (!check.PackedList(list, words, 1))
            return false;
        list += 4 * words;
    }
    return true;
}

bool IDx9sValidate(const CDx9sCheck& check, DdiDx9sBlock* block)
{
    const uint8_t* data = check.data;
    block->stateListCount = LeLoad32(data + 8);
    block->shaderCount = LeLoad32(data + 16);
    block->techniqueCount = LeLoad32(data + 24);

    const uint8_t* lists = check.Follow(data + 12, (uint64_t)block->stateListCount * 4);
    if (!lists)
        return false;
    for (uint32_t i = 0; i < block->stateListCount; ++i)
    {
        const uint8_t* list = check.Follow(lists + 4 * i, DDI_DX9S_STATE_LIST);
        if (!list || !IDx9sStateList(check, list))
            return false;
    }
    const uint8_t* shaders = check.Follow(data + 20, (uint64_t)block->shaderCount * 4);
    if (!shaders)
        return false;
    for (uint32_t i = 0; i < block->shaderCount; ++i)
    {
        const uint8_t* shader = check.Follow(shaders + 4 * i, DDI_DX9S_SHADER);
        if (!shader || !IDx9sShader(check, shader))
            return false;
    }
    const uint8_t* techniques = check.Follow(data + 28, (uint64_t)block->techniqueCount * 4);
    if (!techniques)
        return false;
    for (uint32_t t = 0; t < block->techniqueCount; ++t)
    {
        const uint8_t* technique = check.Follow(techniques + 4 * t, DDI_DX9S_TECHNIQUE);
        if (!technique || LeLoad32(technique) != AMAT_DATA_CHUNK_TECHNIQUE || !check.Name(technique + 8))
            return false;
        const uint32_t passes = LeLoad32(technique + 16);
        const uint8_t* passTable = check.Follow(technique + 20, (uint64_t)passes * 4);
        if (!passTable)
            return false;
        for (uint32_t p = 0; p < passes; ++p)
        {
            const uint8_t* pass = check.Follow(passTable + 4 * p, DDI_DX9S_PASS);
            if (!pass || !IDx9sPass(check, *block, pass))
                return false;
        }
    }
    return true;
}

} // namespace

bool DdiDx9sValidate(const void* data, size_t bytes, uint32_t shaderId, DdiDx9sBlock* out)
{
    *out = DdiDx9sBlock();
    const uint8_t* bytesAt = (const uint8_t*)data;
    bool ok = data && bytes >= DDI_DX9S_HEADER && LeLoad32(bytesAt) == DDI_DX9S_CODE;
    if (ok)
    {
        const uint64_t size = LeLoad32(bytesAt + 4);
        ok = size + 8 <= bytes && size + 8 >= DDI_DX9S_HEADER;
        if (ok)
        {
            const CDx9sCheck check = {bytesAt, bytesAt + 8 + size};
            DdiDx9sBlock block;
            block.data = check.data;
            block.end = check.end;
            ok = IDx9sValidate(check, &block);
            if (ok)
                *out = block;
        }
    }
    if (!ok)
        LogMsg(LOG_ERROR, "Invalid shader data for %u.", shaderId);
    return ok;
}

const uint8_t* DdiDx9sFollow(const uint8_t* field) { return field + (int32_t)LeLoad32(field); }

const uint8_t* DdiDx9sTechnique(const DdiDx9sBlock& block, uint32_t index)
{
    return DdiDx9sFollow(DdiDx9sFollow(block.data + 28) + 4 * index);
}

const char* DdiDx9sTechniqueName(const uint8_t* technique) { return (const char*)DdiDx9sFollow(technique + 8); }

uint32_t DdiDx9sPassCount(const uint8_t* technique) { return LeLoad32(technique + 16); }

const uint8_t* DdiDx9sPass(const uint8_t* technique, uint32_t index)
{
    return DdiDx9sFollow(DdiDx9sFollow(technique + 20) + 4 * index);
}

const uint8_t* DdiDx9sStateList(const DdiDx9sBlock& block, uint32_t index)
{
    return DdiDx9sFollow(DdiDx9sFollow(block.data + 12) + 4 * index);
}

const uint8_t* DdiDx9sShader(const DdiDx9sBlock& block, uint32_t index)
{
    return DdiDx9sFollow(DdiDx9sFollow(block.data + 20) + 4 * index);
}

uint32_t DdiDx9sShaderWords(const DdiDx9sBlock& block, const uint8_t* shader)
{
    return (uint32_t)((block.end - DdiDx9sFollow(shader + 12)) / 4);
}

uint32_t DdiDx9sChooseTechnique(const DdiDx9sBlock& block, uint32_t quality, const uint16_t* levels, uint32_t shaderId)
{
    if (!quality || !block.techniqueCount)
        return DDI_DX9S_NONE;
    uint32_t last = DDI_DX9S_NONE;
    for (uint32_t t = 0; t < block.techniqueCount; ++t)
    {
        const uint8_t* technique = DdiDx9sTechnique(block, t);
        if (levels && (LeLoad16(technique + 24) > levels[0] || LeLoad16(technique + 26) > levels[1]))
            continue;
        last = t;
        switch (DdiDx9sTechniqueName(technique)[0])
        {
        case 'h':
            if (quality >= 3)
                return t;
            break;
        case 'm':
            if (quality >= 2)
                return t;
            break;
        case 'l':
            if (quality >= 1)
                return t;
            break;
        default:
            LogMsg(LOG_ERROR, "Invalid shader technique name for %u.", shaderId);
            return t;
        }
    }
    return last;
}
