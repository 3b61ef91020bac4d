// The built-in materials' programs go through the back end's translator and compile with the
// reference compiler and with Mesa; each material file carries one high technique and marks its
// environment cube as the cube texture it is.
#include "Engine/Gr/GrBuiltInShaders.h"

#include "Engine/Gr/Ddi/DdiDx9s.h"
#include "Engine/Gr/Ddi/DdiGlsl.h"
#include "Tests/Engine/Gr/Ddi/GlslCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Builds one program record from a bare name by pasting: TrnNearVs gives the text "TrnNearVs" and
// the symbols g_shaderTrnNearVs, g_shaderTrnNearVsConsts and g_shaderTrnNearVsConstCount, so all
// three must exist under that pattern.
#define VY_PROGRAM(name) MakeAssembledProgram(#name, g_shader##name, g_shader##name##Consts, g_shader##name##ConstCount)

TEST(GrBuiltInShaders, TranslateAndCompile)
{
    const AssembledProgram programs[] = {
        VY_PROGRAM(TrnNearVs),           VY_PROGRAM(TrnFarVs),           VY_PROGRAM(TrnNearShineVs),
        VY_PROGRAM(TrnFarShineVs),       VY_PROGRAM(TrnNearLitPs),       VY_PROGRAM(TrnNearUnlitPs),
        VY_PROGRAM(TrnFarLitPs),         VY_PROGRAM(TrnFarUnlitPs),      VY_PROGRAM(TrnNearReflectivePs),
        VY_PROGRAM(TrnFarReflectivePs),  VY_PROGRAM(TrnNearShinyPs),     VY_PROGRAM(TrnFarShinyPs),
    };
    for (const AssembledProgram& p : programs)
        ExpectAssembledProgramCompiles(p);
}

TEST(GrBuiltInShaders, MaterialFilesHoldOneHighTechnique)
{
    const struct
    {
        const uint8_t* file;
        // Taken with sizeof on the array itself in the table, since the pointer beside it no
        // longer knows its length.
        size_t bytes;
        // Bit n of cubeMask stands for texture n: 0x10 with five textures marks the last one,
        // index 4.
        unsigned textures, cubeMask;
    } files[] = {{g_shaderTrnNearLit, sizeof g_shaderTrnNearLit, 4, 0},
                 {g_shaderTrnNearUnlit, sizeof g_shaderTrnNearUnlit, 4, 0},
                 {g_shaderTrnFarLit, sizeof g_shaderTrnFarLit, 2, 0},
                 {g_shaderTrnFarUnlit, sizeof g_shaderTrnFarUnlit, 2, 0},
                 {g_shaderTrnNearReflective, sizeof g_shaderTrnNearReflective, 5, 0x10},
                 {g_shaderTrnFarReflective, sizeof g_shaderTrnFarReflective, 3, 0x4},
                 {g_shaderTrnNearShiny, sizeof g_shaderTrnNearShiny, 6, 0x20},
                 {g_shaderTrnFarShiny, sizeof g_shaderTrnFarShiny, 4, 0x8}};
    for (const auto& f : files)
    {
        const uint8_t* header = f.file + 16;
        EXPECT_EQ(f.textures, header[1]);
        // The mask is stored low byte first, so bytes 0x20, 0x00 read as 0x20.
        EXPECT_EQ(f.cubeMask, (unsigned)(header[6] | header[7] << 8));
        const uint8_t* chunk = header + 24;
        // The chunk starts 16 + 24 = 40 bytes into the file, and the validator gets only what
        // remains after that.
        const size_t bytes = f.bytes - (size_t)(chunk - f.file);
        DdiDx9sBlock block;
        // Fatal on failure, because the technique lookups below read the block this call fills in.
        ASSERT_TRUE(DdiDx9sValidate(chunk, bytes, 1, &block));
        ASSERT_EQ(1u, block.techniqueCount);
        EXPECT_STREQ("high", DdiDx9sTechniqueName(DdiDx9sTechnique(block, 0)));
    }
}
