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

namespace
{

struct IBuiltInProgram
{
    const char* name;
    const uint32_t* words;
    unsigned count;
    const char* const* names;
    unsigned constCount;
};

template <size_t N>
IBuiltInProgram IProgram(const char* name, const uint32_t (&words)[N], const char* const* names, unsigned constCount)
{
    return {name, words, (unsigned)N, names, constCount};
}

#define VY_PROGRAM(name) IProgram(#name, g_shader##name, g_shader##name##Consts, g_shader##name##ConstCount)

} // namespace

TEST(GrBuiltInShaders, TranslateAndCompile)
{
    const IBuiltInProgram programs[] = {
        VY_PROGRAM(TrnNearVs),           VY_PROGRAM(TrnFarVs),           VY_PROGRAM(TrnNearShineVs),
        VY_PROGRAM(TrnFarShineVs),       VY_PROGRAM(TrnNearLitPs),       VY_PROGRAM(TrnNearUnlitPs),
        VY_PROGRAM(TrnFarLitPs),         VY_PROGRAM(TrnFarUnlitPs),      VY_PROGRAM(TrnNearReflectivePs),
        VY_PROGRAM(TrnFarReflectivePs),  VY_PROGRAM(TrnNearShinyPs),     VY_PROGRAM(TrnFarShinyPs),
    };
    for (const IBuiltInProgram& p : programs)
    {
        // Register-ordered names: a name followed by empty slots spans them.
        std::vector<const char*> names;
        std::vector<uint32_t> registers;
        for (unsigned r = 0; r < p.constCount; ++r)
        {
            if (!*p.names[r])
                continue;
            unsigned count = 1;
            while (r + count < p.constCount && !*p.names[r + count])
                ++count;
            names.push_back(p.names[r]);
            registers.push_back(r | count << 16);
        }
        const bool fragment = (p.words[0] >> 16) == 0xFFFF;
        const DdiGlslRequest request = {p.words, p.count, (unsigned)names.size(), names.data(), registers.data(),
                                        0x109, 0, 0, false};
        CDdiText text;
        ASSERT_TRUE(GlShaderGlslText(request, &text)) << p.name;
        std::string messages;
        EXPECT_TRUE(GlslCompiles(text.Str(), fragment, &messages)) << p.name << "\n" << text.Str() << messages;
    }
}

TEST(GrBuiltInShaders, MaterialFilesHoldOneHighTechnique)
{
    const struct
    {
        const uint8_t* file;
        size_t bytes;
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
        EXPECT_EQ(f.cubeMask, (unsigned)(header[6] | header[7] << 8));
        const uint8_t* chunk = header + 24;
        const size_t bytes = f.bytes - (size_t)(chunk - f.file);
        DdiDx9sBlock block;
        ASSERT_TRUE(DdiDx9sValidate(chunk, bytes, 1, &block));
        ASSERT_EQ(1u, block.techniqueCount);
        EXPECT_STREQ("high", DdiDx9sTechniqueName(DdiDx9sTechnique(block, 0)));
    }
}
