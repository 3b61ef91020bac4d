// Fuzz target of "DX9S" shader data blocks: validation of an arbitrary block, then, for a block
// that passes, technique choice at every quality and a walk over everything a back end reads
// (the pass records built from each pass with the anisotropy upgrade, their lists, stage data and
// mappings, shader records and constant names). Nothing may read past the input or assert.
//
// Input: byte 0 is the quality and byte 1 selects capability levels; the rest is the block. With
// FUZZ_DX9S_SEEDS=<dir> set, the program instead writes a few blocks from the test-side writer
// there as seeds and exits.
#include "Engine/Gr/Ddi/DdiDx9s.h"

#include "Base/Rtl/Endian.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/Gr/Dx9sWriter.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

Dx9sDesc SeedDesc(unsigned variant)
{
    Dx9sDesc desc;
    desc.stateLists = {{0x60, 2, 2}, {0}, {0x406, 3, 3, 16}};
    desc.shaders = {{{0xFFFF0200, 0x0000FFFF}, {0x00010000, 0x00020004}, {"fogParams", "half"}},
                    {{0xFFFE0200, 0x0000FFFF}, {}, {}}};
    const char* names[] = {"high", "med", "low", "x"};
    for (unsigned t = 0; t <= variant % 4; ++t)
    {
        Dx9sTechniqueDesc technique;
        technique.name = names[(t + variant) % 4];
        technique.minLevels[0] = (uint16_t)(variant & 1);
        Dx9sPassDesc pass;
        pass.renderStates = {1u << 27, 1u << 2, 1, 0xFF};
        pass.samplerLists = {0, 2};
        pass.vertexShader = 1;
        pass.stages = {{0x6, 4, 2}, {0}};
        pass.stageTextures = {0x100, 0xFFFFFFFF};
        for (unsigned p = 0; p <= variant % 3; ++p)
            technique.passes.push_back(pass);
        desc.techniques.push_back(technique);
    }
    return desc;
}

void WriteSeeds(const char* dir)
{
    for (unsigned variant = 0; variant < 6; ++variant)
    {
        std::vector<uint8_t> input = {(uint8_t)(variant % 4), (uint8_t)variant};
        const std::vector<uint8_t> block = CDx9sWriter().Write(SeedDesc(variant));
        input.insert(input.end(), block.begin(), block.end());
        SaveFileBytes(std::string(dir) + "/seed" + std::to_string(variant), input.data(), input.size());
    }
}

volatile uint32_t s_sink;

// The material parameters of a pass build: slot values and the anisotropy option from the input.
void Walk(const DdiDx9sBlock& block, const DdiDx9sMaterial& material)
{
    uint32_t sum = 0;
    for (uint32_t t = 0; t < block.techniqueCount; ++t)
    {
        const uint8_t* technique = DdiDx9sTechnique(block, t);
        sum += (uint32_t)strlen(DdiDx9sTechniqueName(technique));
        for (uint32_t p = 0; p < DdiDx9sPassCount(technique); ++p)
        {
            const uint8_t* pass = DdiDx9sPass(technique, p);
            const uint32_t renderWords = LeLoad32(pass + 8);
            const uint8_t* render = DdiDx9sFollow(pass + 12);
            for (uint32_t i = 0; i < renderWords; ++i)
                sum += LeLoad32(render + 4 * i);
            const uint8_t* samplers = DdiDx9sFollow(pass + 20);
            for (uint32_t i = 0; i < LeLoad32(pass + 16); ++i)
            {
                const uint8_t* list = DdiDx9sStateList(block, LeLoad32(samplers + 4 * i));
                const uint8_t* words = DdiDx9sFollow(list + 8);
                for (uint32_t w = 0; w < LeLoad32(list + 4); ++w)
                    sum += LeLoad32(words + 4 * w);
            }
            DdiDx9sPassRecord record;
            DdiDx9sBuildPass(block, pass, material, &record);
            sum += record.cullMode + record.passFlags + record.stageCount;
            for (uint32_t word : record.renderStates)
                sum += word;
            for (uint32_t word : record.samplerWords)
                sum += word;
            for (uint32_t word : record.stageData)
                sum += word;
            for (uint32_t shaderIndex : {record.pixelShader, record.vertexShader})
            {
                if (shaderIndex == DDI_DX9S_NONE)
                    continue;
                const DdiDx9sShaderRecord shader = DdiDx9sShaderRecordGet(block, shaderIndex);
                for (uint32_t i = 0; i < shader.tokenCount; ++i)
                    sum += DdiDx9sToken(shader, i);
                for (uint32_t i = 0; i < shader.constCount; ++i)
                    sum += DdiDx9sConstRegisters(shader, i) + (uint32_t)strlen(DdiDx9sConstName(shader, i));
            }
            const uint32_t stages = LeLoad32(pass + 32);
            if (stages)
            {
                const uint8_t* mappings = DdiDx9sFollow(pass + 40);
                const uint8_t* stage = DdiDx9sFollow(pass + 36);
                for (uint32_t s = 0; s < stages; ++s)
                {
                    sum += LeLoad32(mappings + 4 * s);
                    const uint32_t words = 1 + (uint32_t)std::popcount(LeLoad32(stage));
                    for (uint32_t w = 0; w < words; ++w)
                        sum += LeLoad32(stage + 4 * w);
                    stage += 4 * words;
                }
            }
        }
    }
    s_sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* seeds = getenv("FUZZ_DX9S_SEEDS"))
    {
        WriteSeeds(seeds);
        exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The block in memory of its own exact size, so reading past it is caught.
    std::vector<uint8_t> block(data + 2, data + size);
    DdiDx9sBlock parsed;
    if (!DdiDx9sValidate(block.data(), block.size(), 1, &parsed))
        return 0;
    const uint16_t levels[2] = {(uint16_t)(data[1] & 3), (uint16_t)(data[1] >> 2 & 3)};
    for (uint32_t quality = 0; quality < 4; ++quality)
    {
        const uint32_t t = DdiDx9sChooseTechnique(parsed, (quality + data[0]) & 3, (data[1] & 0x80) ? levels : nullptr, 1);
        if (t != DDI_DX9S_NONE && t >= parsed.techniqueCount)
            abort();
    }
    const uint32_t slots[4] = {0, 1, 2, 3};
    const DdiDx9sMaterial material = {(uint32_t)data[0] << 8 | data[1], (uint32_t)(data[1] & 7) % 5, slots,
                                      DdiDx9sAnisotropyLevel(1, data[0] >> 4)};
    Walk(parsed, material);
    return 0;
}
