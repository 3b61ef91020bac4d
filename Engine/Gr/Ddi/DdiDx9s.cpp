/*
 * Checks a little-endian shader data block and reads techniques, shaders, state lists and passes
 * out of it. DdiDx9sValidate comes first: it follows the offsets under bounds checks and fills a
 * DdiDx9sBlock only if the whole check succeeds. The accessors follow the same offsets without
 * checks, so they need a block that passed. DdiDx9sChooseTechnique then picks a technique, and
 * DdiDx9sBuildPass turns a pass and a material into a record of native words. The block points
 * into the caller's bytes, which must outlive it.
 */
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

    // The size is compared with the space left, not added to the pointer, and callers multiply
    // their counts in 64 bits, so a huge count cannot wrap round and seem to fit.
    bool Has(const uint8_t* at, uint64_t bytes) const
    {
        return at >= data && at <= end && bytes <= (uint64_t)(end - at);
    }
    // The target of the offset field at `field`, which must hold `need` bytes; null when not.
    const uint8_t* Follow(const uint8_t* field, uint64_t need) const
    {
        if (!Has(field, 4))
            return nullptr;
        // Offsets are signed and count from the field itself: a field at byte 28 holding 12 leads
        // to byte 40. The sum is made in 64-bit integers and checked before a pointer is formed
        // from it.
        const int64_t offset = (int32_t)LeLoad32(field);
        const int64_t at = (int64_t)(field - data) + offset;
        // A target exactly at the end passes here, so an empty table may sit there; Has below
        // refuses it as soon as a byte is needed.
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
    // The terminator must lie inside the block, since DdiDx9sTechniqueName and DdiDx9sConstName
    // hand the bytes out as plain C strings.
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
        // Each set mask bit stands for one value word. A single mask 0x5 has two bits, so its list
        // must be exactly three words long.
        uint32_t bits = 0;
        for (unsigned i = 0; i < maskWords; ++i)
            bits += (uint32_t)std::popcount(LeLoad32(list + 4 * i));
        return words == maskWords + bits;
    }
};

// A word count of 0 fails, because the mask itself must be present.
bool IDx9sStateList(const CDx9sCheck& check, const uint8_t* list)
{
    uint32_t count = 0;
    if (!check.Word(list + 4, &count))
        return false;
    const uint8_t* words = check.Follow(list + 8, (uint64_t)count * 4);
    return words && check.PackedList(words, count, 1);
}

// At least one token is required, because the version token is read later without a check. Both
// constant tables have the same number of entries, so one count bounds them both.
bool IDx9sShader(const CDx9sCheck& check, const uint8_t* shader)
{
    uint32_t tokens = 0, entries = 0;
    if (!check.Word(shader + 8, &tokens) || !tokens || !check.Follow(shader + 12, (uint64_t)tokens * 4) ||
        !check.Word(shader + 16, &entries))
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

// The high half of a checked shader record's version token.
uint32_t IDx9sShaderKind(const DdiDx9sBlock& block, uint32_t index)
{
    // A pixel shader's token such as 0xFFFF0200 gives 0xFFFF; vertex shaders give 0xFFFE. This
    // goes through the unchecked accessors, so the shader records must have been checked before.
    return LeLoad32(DdiDx9sFollow(DdiDx9sShader(block, index) + 12)) >> 16;
}

// The caller has made sure that the fixed part of the pass fits, so its fields are read directly.
// What they point to or index is checked here.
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
    // The pixel shader must be one, and a vertex shader given by index a vertex shader.
    const uint32_t pixelShader = LeLoad32(pass + 24), vertexShader = LeLoad32(pass + 28);
    if (pixelShader >= block.shaderCount || IDx9sShaderKind(block, pixelShader) != 0xFFFF)
        return false;
    // An index outside the shader table is accepted: DdiDx9sBuildPass turns it into DDI_DX9S_NONE.
    if (vertexShader < block.shaderCount && IDx9sShaderKind(block, vertexShader) != 0xFFFE)
        return false;
    const uint32_t stages = LeLoad32(pass + 32);
    if (stages > DDI_DX9S_MAX_STAGES)
        return false;
    // Without stages the two stage offsets are not followed, neither here nor in DdiDx9sBuildPass,
    // so they may hold anything.
    if (!stages)
        return true;
    if (!check.Follow(pass + 40, (uint64_t)stages * 4))
        return false;
    // The stage data: one packed stage-state list per stage, back to back.
    const uint8_t* list = check.Follow(pass + 36, 4);
    // Nothing but its mask tells how long a stage list is, so each mask is bounds-checked, read
    // and used to find the next list. A mask of 0x3 means three words, and the next list starts 12
    // bytes on.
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

// Shaders are checked before techniques because IDx9sPass looks up shader kinds through the block.
// That lookup also needs data, which the caller sets beforehand, and the counts stored here.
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

// The result is cleared first and written only on success, so a failed call leaves a default
// block. Bytes beyond the size given in the header are tolerated but lie outside the range that
// offsets may reach.
bool DdiDx9sValidate(const void* data, size_t bytes, uint32_t shaderId, DdiDx9sBlock* out)
{
    *out = DdiDx9sBlock();
    const uint8_t* bytesAt = (const uint8_t*)data;
    bool ok = data && bytes >= DDI_DX9S_HEADER && LeLoad32(bytesAt) == DDI_DX9S_CODE;
    if (ok)
    {
        // The stored size leaves out the first 8 bytes. In 64 bits, adding them back cannot
        // overflow.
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

// Two steps: the header field leads to the table, and the table's entry, again an offset from its
// own place, leads to the record. Passes, state lists and shaders are reached the same way.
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

// The record only points into the block. Its words are still little-endian, so they are read
// through DdiDx9sToken and DdiDx9sConstRegisters.
DdiDx9sShaderRecord DdiDx9sShaderRecordGet(const DdiDx9sBlock& block, uint32_t index)
{
    const uint8_t* shader = DdiDx9sShader(block, index);
    DdiDx9sShaderRecord record;
    record.tokens = DdiDx9sFollow(shader + 12);
    record.tokenCount = LeLoad32(shader + 8);
    record.constCount = LeLoad32(shader + 16);
    record.registers = DdiDx9sFollow(shader + 20);
    record.names = DdiDx9sFollow(shader + 24);
    record.isPixelShader = (LeLoad32(record.tokens) >> 16) == 0xFFFF;
    return record;
}

uint32_t DdiDx9sToken(const DdiDx9sShaderRecord& record, uint32_t index) { return LeLoad32(record.tokens + 4 * index); }

uint32_t DdiDx9sConstRegisters(const DdiDx9sShaderRecord& record, uint32_t index)
{
    return LeLoad32(record.registers + 4 * index);
}

const char* DdiDx9sConstName(const DdiDx9sShaderRecord& record, uint32_t index)
{
    return (const char*)DdiDx9sFollow(record.names + 4 * index);
}

// The first technique in block order that the quality allows wins, judged by its name's first
// letter: h needs 3, m needs 2, l needs 1. If none qualifies, the last one within the levels is
// used: with only h and m present, quality 1 gives m. Quality 0, or no technique within the
// levels, gives DDI_DX9S_NONE.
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
        // Any other first letter, an empty name included, is logged and the technique taken
        // whatever the quality.
        default:
            LogMsg(LOG_ERROR, "Invalid shader technique name for %u.", shaderId);
            return t;
        }
    }
    return last;
}

// ---- Passes ------------------------------------------------------------------------------------

namespace
{

constexpr uint32_t SAMP_MINFILTER = 6, SAMP_MIPFILTER = 7, SAMP_MAXANISOTROPY = 10;
// Bits 6, 7 and 10, together 0x4C0.
constexpr uint32_t ANISOTROPY_STATES = 1u << SAMP_MINFILTER | 1u << SAMP_MIPFILTER | 1u << SAMP_MAXANISOTROPY;

// Appends the packed list at `at` (one mask word per maskWords) as native words.
const uint8_t* ICopyList(const uint8_t* at, unsigned maskWords, TArray<uint32_t>* out)
{
    // The length comes from the masks alone, and the returned address is the word after the list,
    // which lets DdiDx9sBuildPass step through stage lists stored back to back.
    unsigned words = maskWords;
    for (unsigned i = 0; i < maskWords; ++i)
        words += (unsigned)std::popcount(LeLoad32(at + 4 * i));
    for (unsigned i = 0; i < words; ++i)
        out->Add(LeLoad32(at + 4 * i));
    return at + 4 * words;
}

} // namespace

// Material flags are tested before the pass's own cull flags, so they win. The results are
// Direct3D 9 cull modes: 1 none, 2 clockwise, 3 counterclockwise.
uint32_t DdiDx9sCullMode(uint32_t materialFlags, uint32_t cullFlags)
{
    if (materialFlags & 0x4)
        return 3;
    if (materialFlags & 0x8)
        return 2;
    if (materialFlags & 0x10)
        return 1;
    if (cullFlags & 1)
        return 3;
    if (cullFlags & 2)
        return 2;
    return 1;
}

// The highest capability bit wins: 6 has bits 4 and 2 set and gives 8. A result of 0 makes
// DdiDx9sRaiseAnisotropy leave sampler lists alone.
uint32_t DdiDx9sAnisotropyLevel(uint32_t filterMetric, uint32_t capsMetric)
{
    if (filterMetric != 1)
        return 0;
    if (capsMetric & 8)
        return 16;
    if (capsMetric & 4)
        return 8;
    if (capsMetric & 2)
        return 4;
    return 0;
}

// The lowest of the three flags wins. Black adds nothing in an additive blend, white changes
// nothing in a multiplying one, and mid grey is close to neutral when the product is doubled.
uint32_t DdiDx9sPassFogColor(uint32_t passFlags, uint32_t deviceFogColor)
{
    if (passFlags & 0x80)
        return 0xFF000000;
    if (passFlags & 0x100)
        return 0xFF7F7F7F;
    if (passFlags & 0x200)
        return 0xFFFFFFFF;
    return deviceFogColor;
}

// Rewrites a sampler list for anisotropic filtering. On false nothing has been appended, so the
// caller can add the original list instead.
bool DdiDx9sRaiseAnisotropy(const uint32_t* list, uint32_t level, TArray<uint32_t>* out)
{
    const uint32_t mask = list[0];
    const uint32_t* value = list + 1;
    // These stand in for states the list lacks; the mip filter starts as 2 so that its absence
    // does not prevent the change.
    uint32_t minFilter = 0, mipFilter = 2, anisotropy = 0;
    for (uint32_t state = 0; state < 32; ++state)
    {
        if (!(mask & (1u << state)))
            continue;
        if (state == SAMP_MINFILTER)
            minFilter = *value;
        else if (state == SAMP_MIPFILTER)
            mipFilter = *value;
        else if (state == SAMP_MAXANISOTROPY)
            anisotropy = *value;
        ++value;
    }
    // Left alone are point minification (1), no mip filter or a point one (0 or 1), and a list
    // that already asks for more than the level.
    if (!level || minFilter == 1 || mipFilter == 0 || mipFilter == 1 || anisotropy > level)
        return false;
    // With mask 0x60, values 2 and 2 and level 8, the new mask is 0x4E0 and the values are 2, 3,
    // 2, 8.
    out->Add(mask | ANISOTROPY_STATES);
    value = list + 1;
    for (uint32_t state = 0; state < 32; ++state)
    {
        const bool present = (mask & (1u << state)) != 0;
        // The old value is consumed even when it is about to be replaced; otherwise later states
        // would take the wrong words.
        uint32_t word = present ? *value : 0;
        if (present)
            ++value;
        if (state == SAMP_MINFILTER)
            word = 3;
        else if (state == SAMP_MIPFILTER)
            word = 2;
        else if (state == SAMP_MAXANISOTROPY)
            word = level;
        else if (!present)
            continue;
        out->Add(word);
    }
    return true;
}

// Needs a validated pass, as it reads without bounds checks. The arrays are emptied before they
// are filled, so one record can be used again for another pass.
void DdiDx9sBuildPass(const DdiDx9sBlock& block, const uint8_t* pass, const DdiDx9sMaterial& material,
                      DdiDx9sPassRecord* out)
{
    out->cullFlags = LeLoad32(pass + 48);
    out->cullMode = DdiDx9sCullMode(material.flags, out->cullFlags);
    out->pixelShader = LeLoad32(pass + 24);
    const uint32_t vertexShader = LeLoad32(pass + 28);
    out->vertexShader = vertexShader < block.shaderCount ? vertexShader : DDI_DX9S_NONE;
    // Material flag 0x1000 adds pass flag 0x10, the bit with which DdiDrawDepthStates keeps
    // less-equal in later passes.
    out->passFlags = LeLoad32(pass + 44) | ((material.flags & 0x1000) ? 0x10u : 0u);

    out->renderStates.SetCount(0);
    ICopyList(DdiDx9sFollow(pass + 12), 2, &out->renderStates);

    out->stageCount = LeLoad32(pass + 32);
    out->stageData.SetCount(0);
    const uint8_t* mappings = out->stageCount ? DdiDx9sFollow(pass + 40) : nullptr;
    const uint8_t* stage = out->stageCount ? DdiDx9sFollow(pass + 36) : nullptr;
    for (uint32_t s = 0; s < DDI_DX9S_MAX_STAGES; ++s)
    {
        // Every slot of the map is written, so those past the stage count do not keep values from
        // an earlier pass.
        out->stageMap[s] = DDI_DX9S_NONE;
        if (s >= out->stageCount)
            continue;
        const uint32_t entry = LeLoad32(mappings + 4 * s);
        // The low byte of the entry picks a material slot, and the projected bit is carried over
        // to the result. A slot the material lacks leaves the stage unmapped, but its state list
        // is still copied below, so stageData keeps one list per stage.
        if (entry != DDI_DX9S_NONE && (entry & 0xFF) < material.slotCount)
            out->stageMap[s] = material.slotValues[entry & 0xFF] | (entry & DDI_DX9S_PROJECTED);
        stage = ICopyList(stage, 1, &out->stageData);
    }

    const uint32_t samplers = LeLoad32(pass + 16);
    const uint8_t* table = DdiDx9sFollow(pass + 20);
    out->samplerWords.SetCount(0);
    // The sampler count comes first, followed by the lists back to back; their masks give their
    // lengths.
    out->samplerWords.Add(samplers);
    TArray<uint32_t> list{16};
    for (uint32_t i = 0; i < samplers; ++i)
    {
        const uint8_t* record = DdiDx9sStateList(block, LeLoad32(table + 4 * i));
        // The list is first copied into scratch space, since DdiDx9sRaiseAnisotropy reads native
        // words.
        list.SetCount(0);
        ICopyList(DdiDx9sFollow(record + 8), 1, &list);
        if (!DdiDx9sRaiseAnisotropy(list.Ptr(), material.anisotropy, &out->samplerWords))
            for (uint32_t word : list)
                out->samplerWords.Add(word);
    }
}
