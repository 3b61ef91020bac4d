// The water's built-in programs (with their 25-name constant table, one register each) and its
// material translate to GLSL that both compilers accept.
#include "Engine/Map/Water/MapWaterShaders.h"

#include "Tests/Engine/Gr/Ddi/Dx9sCheck.h"

#include <gtest/gtest.h>
#include <vector>

// Walks a table of two vertex and pixel program pairs, checking each one's constant names before
// handing its tokens, names and registers to the shared compile check, then checks the material by
// itself.
TEST(MapWaterShaders, ProgramsAndMaterialCompile)
{
    const struct
    {
        const uint32_t* tokens;
        size_t count;
        const char* const* names;
        unsigned constCount;
    } programs[] = {
        {g_shaderWaterVs1, std::size(g_shaderWaterVs1), g_shaderWaterVs1Consts, g_shaderWaterVs1ConstCount},
        {g_shaderWaterPs1, std::size(g_shaderWaterPs1), g_shaderWaterPs1Consts, g_shaderWaterPs1ConstCount},
        {g_shaderWaterVs2, std::size(g_shaderWaterVs2), g_shaderWaterVs2Consts, g_shaderWaterVs2ConstCount},
        {g_shaderWaterPs2, std::size(g_shaderWaterPs2), g_shaderWaterPs2Consts, g_shaderWaterPs2ConstCount},
    };
    for (const auto& p : programs)
    {
        // Fatal on purpose: names[24] below is only in range with 25 entries. A mismatch ends the
        // whole test, so later programs and the material go unchecked.
        ASSERT_EQ(p.constCount, 25u);
        EXPECT_STREQ(p.names[0], "grWorldViewProjT0");
        EXPECT_STREQ(p.names[24], "waterSpecularColor");
        std::vector<const char*> names(p.names, p.names + p.constCount);
        std::vector<uint32_t> registers;
        // Packs the register index in the low 16 bits and a count of one above it: constant 24
        // becomes 0x10018.
        for (uint32_t i = 0; i < p.constCount; ++i)
            registers.push_back(i | 1u << 16);
        ExpectProgramCompiles(std::vector<uint32_t>(p.tokens, p.tokens + p.count), names, registers);
    }
    // sizeof gives the size in bytes only while the material is declared as an array; a pointer
    // would yield the pointer's size.
    ExpectMaterialFileCompiles(g_shaderWaterMaterial, sizeof(g_shaderWaterMaterial));
}
