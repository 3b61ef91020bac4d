// Every built-in pass material: its block passes the back ends' checks and every program in it
// translates to GLSL that both the reference compiler and Mesa accept.
#include "Engine/Services/PostProc/PostProcShaders.h"

#include "Engine/Gr/Ddi/DdiDx9s.h"
#include "Engine/Gr/Ddi/DdiGlsl.h"
#include "Tests/Engine/Gr/Ddi/GlslCheck.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

struct IBlock
{
    const char* name;
    const uint8_t* bytes;
    size_t size;
};

#define POST_BLOCK(name) {#name, g_shader##name, sizeof(g_shader##name)}
const IBlock s_blocks[] = {
    POST_BLOCK(PostProcCopy),        POST_BLOCK(PostProcDownsample4),     POST_BLOCK(PostProcBlur1),
    POST_BLOCK(PostProcBlur2),       POST_BLOCK(PostProcBloom),           POST_BLOCK(PostProcBloomSmooth),
    POST_BLOCK(PostProcBloomSaturation), POST_BLOCK(PostProcBloomTint),   POST_BLOCK(PostProcDistortion),
    POST_BLOCK(PostProcMotionBlur),  POST_BLOCK(PostProcTransfer),        POST_BLOCK(PostProcFxaa),
    POST_BLOCK(PostProcSsao),        POST_BLOCK(PostProcBloomDownFirst),  POST_BLOCK(PostProcBloomDown),
    POST_BLOCK(PostProcBloomUp),
};
#undef POST_BLOCK

} // namespace

TEST(PostProcShaders, EveryProgramTranslatesAndCompiles)
{
    for (const IBlock& b : s_blocks)
    {
        SCOPED_TRACE(b.name);
        const uint8_t* chunk = b.bytes + 8 + 8 + 24; // past the file header and "GRMT"
        ASSERT_EQ(memcmp(chunk, "DX9S", 4), 0);
        DdiDx9sBlock block;
        ASSERT_TRUE(DdiDx9sValidate(chunk, b.bytes + b.size - chunk, 1, &block));
        for (uint32_t s = 0; s < block.shaderCount; ++s)
        {
            const DdiDx9sShaderRecord record = DdiDx9sShaderRecordGet(block, s);
            std::vector<uint32_t> tokens(record.tokenCount);
            for (uint32_t i = 0; i < record.tokenCount; ++i)
                tokens[i] = DdiDx9sToken(record, i);
            std::vector<const char*> names;
            std::vector<uint32_t> registers;
            for (uint32_t c = 0; c < record.constCount; ++c)
            {
                names.push_back(DdiDx9sConstName(record, c));
                registers.push_back(DdiDx9sConstRegisters(record, c));
            }
            const DdiGlslRequest request = {tokens.data(), (unsigned)tokens.size(), (unsigned)names.size(),
                                            names.data(), registers.data(), 0x1, 0, 0, false};
            CDdiText text;
            ASSERT_TRUE(GlShaderGlslText(request, &text)) << s;
            std::string messages;
            EXPECT_TRUE(GlslCompiles(text.Str(), record.isPixelShader, &messages)) << text.Str() << messages;
        }
    }
}
