/*
 * Checks the sky's embedded shader data without drawing anything. The first test pairs each
 * program with its constant table and passes it through translation and compilation. The second
 * steps through the material files by fixed offsets to the effect data inside, validates that, and
 * reads the technique name from it.
 */
#include "Engine/Map/Environment/EnvSkyShaders.h"

#include "Engine/Gr/Ddi/DdiDx9s.h"
#include "Engine/Gr/Ddi/DdiGlsl.h"
#include "Tests/Engine/Gr/Ddi/GlslCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The sky's programs go through the back end's translator and compile with the reference
// compiler and with Mesa, each reading its constants by the names the sky sets.
TEST(EnvSkyShaders, TranslateAndCompile)
{
    // Each entry needs the code, constants and count of the same program, since the constants are
    // looked up by the names in that table.
    const AssembledProgram programs[] = {
        MakeAssembledProgram("SkyDomeVs", g_shaderSkyDomeVs, g_shaderSkyDomeVsConsts, g_shaderSkyDomeVsConstCount),
        MakeAssembledProgram("SkyOuterVs", g_shaderSkyOuterVs, g_shaderSkyOuterVsConsts, g_shaderSkyOuterVsConstCount),
        MakeAssembledProgram("SkyDome1Ps", g_shaderSkyDome1Ps, g_shaderSkyDome1PsConsts, g_shaderSkyDome1PsConstCount),
        MakeAssembledProgram("SkyDome2Ps", g_shaderSkyDome2Ps, g_shaderSkyDome2PsConsts, g_shaderSkyDome2PsConstCount),
        MakeAssembledProgram("SkyOuter1Ps", g_shaderSkyOuter1Ps, g_shaderSkyOuter1PsConsts, g_shaderSkyOuter1PsConstCount),
        MakeAssembledProgram("SkyOuter2Ps", g_shaderSkyOuter2Ps, g_shaderSkyOuter2PsConsts, g_shaderSkyOuter2PsConstCount),
        MakeAssembledProgram("SkyDomeMatVs", g_shaderSkyDomeMatVs, g_shaderSkyDomeMatVsConsts, g_shaderSkyDomeMatVsConstCount),
        MakeAssembledProgram("SkyOuterMatVs", g_shaderSkyOuterMatVs, g_shaderSkyOuterMatVsConsts, g_shaderSkyOuterMatVsConstCount),
    };
    for (const AssembledProgram& p : programs)
        ExpectAssembledProgramCompiles(p);
}

TEST(EnvSkyShaders, MaterialFilesHoldOneHighTechnique)
{
    const struct
    {
        const uint8_t* file;
        size_t bytes;
        // The expected number of textures. The files marked 2 have twice as many as those marked
        // 1: 4 against 2 for the dome, 2 against 1 for the outer sky.
        unsigned textures;
    } files[] = {{g_shaderSkyDome1Material, sizeof g_shaderSkyDome1Material, 2},
                 {g_shaderSkyDome2Material, sizeof g_shaderSkyDome2Material, 4},
                 {g_shaderSkyOuter1Material, sizeof g_shaderSkyOuter1Material, 1},
                 {g_shaderSkyOuter2Material, sizeof g_shaderSkyOuter2Material, 2}};
    for (const auto& f : files)
    {
        // The header starts at byte 16 and keeps its texture count in its second byte. The effect
        // data follows 24 bytes later, at byte 40.
        const uint8_t* header = f.file + 16;
        EXPECT_EQ(f.textures, header[1]);
        const uint8_t* chunk = header + 24;
        // What is left after those 40 bytes, so the validator's limit is the real end of the
        // array.
        const size_t bytes = f.bytes - (size_t)(chunk - f.file);
        DdiDx9sBlock block;
        // Validation fills the block that the next lines read, so a failure has to stop the test.
        // The count is asserted for the same reason, before technique 0 is used.
        ASSERT_TRUE(DdiDx9sValidate(chunk, bytes, 1, &block));
        ASSERT_EQ(1u, block.techniqueCount);
        EXPECT_STREQ("high", DdiDx9sTechniqueName(DdiDx9sTechnique(block, 0)));
    }
}
