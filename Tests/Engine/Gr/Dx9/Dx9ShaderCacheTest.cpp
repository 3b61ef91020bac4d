// The shader cache on a device of the layer: a generated vertex shader the device refuses is made
// again with one step less (a point light, a directional light, the haze) until one is taken, and
// a request answered once is answered from the cache.
#include "Engine/Gr/Dx9/Dx9ShaderCache.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/D3d9/D3d9Layer.h"
#include "Engine/Gr/Ddi/DdiShaderGen.h"
#include "Engine/Gr/Gles3/Gles3.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

std::vector<unsigned> s_attempts; // token counts of the programs offered to the device
unsigned s_largestTaken = 0;      // programs longer than this are refused

bool IRefuseLong(const uint32_t*, unsigned tokenCount)
{
    s_attempts.push_back(tokenCount);
    return tokenCount > s_largestTaken;
}

unsigned ITokenCount(uint32_t flags, uint32_t fvf)
{
    TArray<uint32_t> tokens, map;
    EXPECT_TRUE(Dx9ShaderGenVertexShader(&tokens, &map, flags, fvf, 0, nullptr, 0));
    return tokens.Count();
}

// Lit into the diffuse colour by two directional and two point lights, haze mode 1.
constexpr uint32_t kFlags = DDI_VS_DIFFUSE | 2 | 2u << 3 | 1u << 6;
// The requests the reduction walks through.
constexpr uint32_t kSteps[] = {kFlags,
                               kFlags - 0x8,
                               kFlags - 0x10,
                               DDI_VS_DIFFUSE | 1u << 6 | 1,
                               DDI_VS_DIFFUSE | 1u << 6,
                               DDI_VS_DIFFUSE | 0x80};
constexpr uint32_t kFvf = 0x012; // position and normal

} // namespace

class Dx9ShaderCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        D3d9LayerResetForTests();
        GlDdiSetSurfaceSeam(GlSurfaceSeamPbuffer());
        m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_d3d, nullptr);
        D3DPRESENT_PARAMETERS p = {};
        p.BackBufferWidth = 16;
        p.BackBufferHeight = 16;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = 1;
        ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                      &m_device),
                  D3D_OK);
        m_cache = Dx9ShaderCacheCreate(m_device, nullptr);
        s_attempts.clear();
        D3d9LayerRefuseVertexShaders(IRefuseLong);
    }
    void TearDown() override
    {
        Dx9ShaderCacheDestroy(m_cache);
        EXPECT_EQ(m_device->Release(), 0u);
        EXPECT_EQ(m_d3d->Release(), 0u);
        EXPECT_EQ(D3d9LayerMisuseCount(), 0u);
        EXPECT_EQ(D3d9LayerLiveObjects(), 0u);
        D3d9LayerResetForTests();
    }
    IDirect3DVertexShader9* Get(const TArray<uint32_t>** map)
    {
        return Dx9ShaderCacheGetVertexShader(m_cache, map, 0xFFFFFFFF, kFlags, kFvf, 0, nullptr, 0);
    }

    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    Dx9ShaderCache* m_cache = nullptr;
};

TEST_F(Dx9ShaderCacheTest, ARefusedProgramLosesAPointLightThenADirectionalOneThenTheHaze)
{
    std::vector<unsigned> lengths;
    for (uint32_t flags : kSteps)
        lengths.push_back(ITokenCount(flags, kFvf));

    // Taken with one point light left: two attempts, one log line.
    s_largestTaken = lengths[1];
    LogQueue* log = LogQueueCreate(0);
    const TArray<uint32_t>* map = nullptr;
    IDirect3DVertexShader9* shader = Get(&map);
    EXPECT_NE(shader, nullptr);
    EXPECT_EQ(s_attempts, std::vector<unsigned>(lengths.begin(), lengths.begin() + 2));
    // The layer says why it refused; the cache says what it does about it.
    unsigned reductions = 0;
    int severity = 0;
    while (const char16_t* line = LogQueueRead(log, &severity))
        if (std::u16string(line) == u"Failed to create vertex shader, reducing complexity.\n")
        {
            ++reductions;
            EXPECT_EQ(severity, LOG_ERROR);
        }
    EXPECT_EQ(reductions, 1u);
    // The same request again: the reduced shader at once.
    s_attempts.clear();
    EXPECT_EQ(Get(&map), shader);
    EXPECT_TRUE(s_attempts.empty());
    LogQueueDestroy(log);
}

TEST_F(Dx9ShaderCacheTest, WhenEvenTheHazeFreeProgramIsRefusedTheRequestAnswersNullForGood)
{
    std::vector<unsigned> lengths;
    for (uint32_t flags : kSteps)
        lengths.push_back(ITokenCount(flags, kFvf));
    s_largestTaken = 0;
    const TArray<uint32_t>* map = nullptr;
    EXPECT_EQ(Get(&map), nullptr);
    EXPECT_EQ(s_attempts, lengths);
    ASSERT_NE(map, nullptr);
    EXPECT_GT(map->Count(), 0u); // the map of the last attempt
    s_attempts.clear();
    EXPECT_EQ(Get(&map), nullptr);
    EXPECT_TRUE(s_attempts.empty());
    EXPECT_EQ(Dx9ShaderCacheEntryCount(m_cache), 1u);
}
