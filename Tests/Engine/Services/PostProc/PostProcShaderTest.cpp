// Every built-in pass material: its block passes the back ends' checks and every program in it
// translates to GLSL that both the reference compiler and Mesa accept.
#include "Engine/Services/PostProc/PostProcShaders.h"

#include "Tests/Engine/Gr/Ddi/Dx9sCheck.h"

#include <gtest/gtest.h>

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
        ExpectMaterialFileCompiles(b.bytes, b.size);
    }
}
