// Fuzz target of the shader translator: arbitrary token streams, vertex and pixel, of shader
// models 1.1 to 3.0, translated to GLSL with a fixed set of constant names (one of them a GLSL
// reserved word, one relative palette); also the same words read as texture-stage blocks by the
// fragment shader builder. Nothing may read past the input or assert.
//
// Input: byte 0 picks the version (vs or ps; 1.1, 1.4, 2.0, 3.0), byte 1 the vertex format,
// bytes 2-3 the flip and projected masks; the rest are the tokens after the version token,
// little-endian. With FUZZ_DDI_SEEDS=<dir> set, the program instead writes the generator's
// programs for a few requests there as seeds and exits.
#include "Engine/Gr/Ddi/DdiConst.h"
#include "Engine/Gr/Ddi/DdiGlsl.h"
#include "Engine/Gr/Ddi/DdiShaderGen.h"
#include "Engine/Gr/Ddi/DdiTss.h"

#include "Base/Rtl/Endian.h"
#include "Tests/Support/FileBytes.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

const uint32_t s_versions[8] = {0xFFFE0101, 0xFFFE0200, 0xFFFE0300, 0xFFFF0101,
                                0xFFFF0104, 0xFFFF0200, 0xFFFF0300, 0xFFFE0201};

const char* const s_names[] = {"grWorldViewProj", "grBones", "half", "palette.rows", "grModelColor", "x y"};
const uint32_t s_registers[] = {0 | 4 << 16, 53 | 60 << 16, 4 | 1 << 16, 5 | 8 << 16, 13 | 1 << 16, 14 | 2 << 16};

void WriteSeeds(const char* dir)
{
    struct Request
    {
        uint32_t flags;
        GrFvf fvf;
        std::vector<uint32_t> texGen;
        unsigned bones;
    };
    const Request requests[] = {
        {0, 0x001, {}, 0},
        {0x101, 0x105, {0x0}, 0},
        {0x33F | 0x400, 0x105, {0x0, 0x2B}, 0},
        {0x109, 0x141, {0x0, 0x18, 0x19, 0x2038}, 0},
        {0x10B | 0x40, 0x107, {0x0, 0x10100, 0xD}, 20},
    };
    unsigned n = 0;
    for (const Request& r : requests)
    {
        TArray<uint32_t> tokens, map;
        GlShaderGenVertexShader(&tokens, &map, r.flags, r.fvf, (unsigned)r.texGen.size(), r.texGen.data(), r.bones);
        std::vector<uint8_t> bytes = {0, (uint8_t)r.fvf, 0, 0};
        for (unsigned i = 1; i < tokens.Count(); ++i)
        {
            uint8_t le[4];
            LeStore32(le, tokens[i]);
            bytes.insert(bytes.end(), le, le + 4);
        }
        SaveFileBytes(std::string(dir) + "/gen" + std::to_string(n++), bytes.data(), bytes.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* seeds = getenv("FUZZ_DDI_SEEDS"))
    {
        WriteSeeds(seeds);
        exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    std::vector<uint32_t> tokens;
    tokens.push_back(s_versions[data[0] & 7]);
    for (size_t at = 4; at + 4 <= size; at += 4)
        tokens.push_back(LeLoad32(data + at));
    // The fvf byte spreads over the field bits and the texture sets.
    const uint32_t fvf = (data[1] & 0x7F) | ((uint32_t)(data[1] & 0x80) << 3) | 0x100;
    const DdiGlslRequest request = {tokens.data(), (unsigned)tokens.size(), 6, s_names, s_registers,
                                    (fvf & 0x40) ? (fvf & ~0x34u) : fvf, data[2], data[3]};
    CDdiText text;
    GlShaderGlslText(request, &text);

    const DdiTssRequest tss = {data[2], data[3], data[1] & 1u, (data[1] & 2u) << 11,
                               (unsigned)tokens.size() - 1, tokens.data() + 1};
    GlShaderGenTssText(tss, &text);
    return 0;
}
