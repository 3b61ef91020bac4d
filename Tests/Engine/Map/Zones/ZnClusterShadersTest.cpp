#include "Engine/Map/Zones/ZnClusterShaders.h"

#include "Engine/Gr/Ddi/DdiDx9s.h"
#include "Tests/Engine/Gr/Ddi/GlslCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{

uint32_t ILe32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

} // namespace

// Every cluster program goes through the back end's translator and compiles with Mesa.
TEST(ZnClusterShaders, ProgramsTranslateAndCompile)
{
    const AssembledProgram programs[] = {
        MakeAssembledProgram("ZnClusterPs", g_shaderZnClusterPs, g_shaderZnClusterPsConsts, g_shaderZnClusterPsConstCount),
        MakeAssembledProgram("ZnClusterTintPs", g_shaderZnClusterTintPs, g_shaderZnClusterTintPsConsts,
              g_shaderZnClusterTintPsConstCount),
        MakeAssembledProgram("ZnClusterSwayVs", g_shaderZnClusterSwayVs, g_shaderZnClusterSwayVsConsts,
              g_shaderZnClusterSwayVsConstCount),
        MakeAssembledProgram("ZnClusterStillMatVs", g_shaderZnClusterStillMatVs, g_shaderZnClusterStillMatVsConsts,
              g_shaderZnClusterStillMatVsConstCount),
        MakeAssembledProgram("ZnClusterSwayMatVs", g_shaderZnClusterSwayMatVs, g_shaderZnClusterSwayMatVsConsts,
              g_shaderZnClusterSwayMatVsConstCount),
    };
    for (const AssembledProgram& p : programs)
        ExpectAssembledProgramCompiles(p);
}

// The swaying cards' program of devices without the material files reads the 17 constants the
// cluster code sets, the sway and sine-series ones among them.
TEST(ZnClusterShaders, SwayProgramReadsItsConstantTable)
{
    ASSERT_EQ(g_shaderZnClusterSwayVsConstCount, 17u);
    const std::set<std::string> names(g_shaderZnClusterSwayVsConsts,
                                      g_shaderZnClusterSwayVsConsts + g_shaderZnClusterSwayVsConstCount);
    for (const char* n : {"grConstColor", "znAfs", "znConst1", "znConst2", "znConst3", "grViewProjT0",
                          "grViewProjT1", "grViewProjT2", "grViewProjT3"})
        EXPECT_EQ(names.count(n), 1u) << n;
}

// Each material file: two textures sampled atlas first, then the terrain's light texture; one
// "high" technique of one pass whose programs read exactly the constants the engine sets for it.
TEST(ZnClusterShaders, MaterialFilesConstantsAndTextureOrder)
{
    const std::set<std::string> still = {"grModelColor",    "lightAmbient", "lightDiffusePlusAmbient",
                                         "grWorldViewProj", "grWorldView",  "grTexTrans0",
                                         "grHazeHeight",    "grHazeParams"};
    std::set<std::string> swaying = still;
    swaying.insert("znAfs");
    const struct
    {
        const char* name;
        const uint8_t* file;
        size_t bytes;
        const std::set<std::string>* constants;
    } files[] = {
        {"still", g_shaderZnClusterStillMaterial, sizeof g_shaderZnClusterStillMaterial, &still},
        {"still tinted", g_shaderZnClusterStillTintMaterial, sizeof g_shaderZnClusterStillTintMaterial, &still},
        {"swaying", g_shaderZnClusterSwayMaterial, sizeof g_shaderZnClusterSwayMaterial, &swaying},
        {"swaying tinted", g_shaderZnClusterSwayTintMaterial, sizeof g_shaderZnClusterSwayTintMaterial, &swaying},
    };
    for (const auto& f : files)
    {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(memcmp(f.file, "AMAT", 4), 0);
        ASSERT_EQ(memcmp(f.file + 8, "GRMT", 4), 0);
        const uint8_t* header = f.file + 16;
        EXPECT_EQ(header[1], 2);  // textures
        EXPECT_EQ(header[3], 7);  // sort code 7: sort order 10, with the other ground cover
        const uint8_t* chunk = header + ILe32(f.file + 12);
        ASSERT_EQ(memcmp(chunk, "DX9S", 4), 0);
        const size_t bytes = f.bytes - (size_t)(chunk - f.file);
        DdiDx9sBlock block;
        ASSERT_TRUE(DdiDx9sValidate(chunk, bytes, 1, &block));
        ASSERT_EQ(block.techniqueCount, 1u);
        ASSERT_EQ(block.shaderCount, 2u);
        const uint8_t* high = DdiDx9sTechnique(block, 0);
        EXPECT_STREQ(DdiDx9sTechniqueName(high), "high");
        ASSERT_EQ(DdiDx9sPassCount(high), 1u);

        // Material slots 7 (the atlas) and 9 (the light texture): stage 0 samples the atlas.
        const uint32_t slots[2] = {7, 9};
        const DdiDx9sMaterial material = {0, 2, slots, 0};
        DdiDx9sPassRecord pass;
        DdiDx9sBuildPass(block, DdiDx9sPass(high, 0), material, &pass);
        ASSERT_EQ(pass.stageCount, 2u);
        EXPECT_EQ(pass.stageMap[0], 7u);
        EXPECT_EQ(pass.stageMap[1], 9u);

        std::set<std::string> constants;
        for (uint32_t s = 0; s < block.shaderCount; ++s)
        {
            const DdiDx9sShaderRecord record = DdiDx9sShaderRecordGet(block, s);
            for (uint32_t c = 0; c < record.constCount; ++c)
                constants.insert(DdiDx9sConstName(record, c));
        }
        EXPECT_EQ(constants, *f.constants);
    }
}
