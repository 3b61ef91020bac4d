// State blocks applied against the shadow, checked by the device calls a recording sink receives.
// Defaults and values are Direct3D 9's published ones.
#include "Engine/Gr/Ddi/DdiState.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Stands in for the device with a sink that writes each call down as text, such as rs19=5 for a
// render state or ts2.1=4 for state 1 of stage 2, and compares that text with what a block should
// send. The fixture starts each test from a zeroed shadow bound to that sink. Take hands over the
// calls made since the previous Take, while the shadow carries state from one step to the next, so
// the order of steps within a test matters. The block filter and the table defaults are checked by
// their results alone.
class CRecordingSink final : public IDdiStateSink
{
public:
    std::string calls;
    // Returned by the three state setters only; the constant uploads answer 0 whatever it holds.
    DdiResult failWith = 0;

    DdiResult SetRenderState(uint32_t state, uint32_t value) override
    {
        calls += "rs" + std::to_string(state) + "=" + std::to_string(value) + " ";
        return failWith;
    }
    DdiResult SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override
    {
        calls += "ss" + std::to_string(sampler) + "." + std::to_string(state) + "=" + std::to_string(value) + " ";
        return failWith;
    }
    DdiResult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override
    {
        calls += "ts" + std::to_string(stage) + "." + std::to_string(state) + "=" + std::to_string(value) + " ";
        return failWith;
    }
    DdiResult SetVertexShaderConstants(unsigned first, const float*, unsigned count) override
    {
        calls += "vs" + std::to_string(first) + "x" + std::to_string(count) + " ";
        return 0;
    }
    DdiResult SetPixelShaderConstants(unsigned first, const float*, unsigned count) override
    {
        calls += "ps" + std::to_string(first) + "x" + std::to_string(count) + " ";
        return 0;
    }
    std::string Take()
    {
        std::string out = calls;
        calls.clear();
        return out;
    }
};

class DdiState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A zeroed shadow marks no state as set, so a block has nothing to reset yet. The sink is
        // assigned afterwards because the memset would clear the pointer.
        memset(&m_shadow, 0, sizeof(m_shadow));
        m_shadow.sink = &m_sink;
    }
    CRecordingSink m_sink;
    DdiStateShadow m_shadow;
};

using DdiStateDeathTest = DdiState;

} // namespace

TEST_F(DdiState, RenderBlocksSendOnlyChangesAndResetWhatTheyOmit)
{
    // Blending on: source alpha, inverse source alpha.
    const uint32_t blend[] = {0x08180000, 0, 5, 6, 1};
    // Two mask words come first, for states 0 to 31 and 32 to 63, then one value per set bit in
    // ascending order. 0x08180000 has bits 19, 20 and 27, so the count is 2 + 3 = 5.
    IDxShaderApplyRenderStates(&m_shadow, 5, blend);
    EXPECT_EQ(m_sink.Take(), "rs19=5 rs20=6 rs27=1 ");
    IDxShaderApplyRenderStates(&m_shadow, 5, blend);
    EXPECT_EQ(m_sink.Take(), "");

    // No culling and the stencil replace: the pass's typical block.
    const uint32_t cull[] = {0x400000, 0x800000, 1, 3};
    IDxShaderApplyRenderStates(&m_shadow, 4, cull);
    // States 19, 20 and 27 are missing from this block and go back to their defaults before state
    // 22 is sent. Bit 23 of the second word is state 32 + 23 = 55.
    EXPECT_EQ(m_sink.Take(), "rs19=2 rs20=1 rs27=0 rs22=1 rs55=3 ");
    EXPECT_EQ(m_shadow.renderStateSet[0], 0x400000u);
    EXPECT_EQ(m_shadow.renderStateSet[1], 0x800000u);

    const uint32_t none[] = {0, 0};
    IDxShaderApplyRenderStates(&m_shadow, 2, none);
    EXPECT_EQ(m_sink.Take(), "rs22=3 rs55=1 ");
    EXPECT_EQ(m_shadow.renderStateSet[0] | m_shadow.renderStateSet[1], 0u);
}

TEST_F(DdiState, SingleRenderStateToItsDefaultClearsTheBit)
{
    IDxShaderSetRenderState(&m_shadow, D3DRS_CULLMODE, D3DCULL_NONE);
    EXPECT_EQ(m_sink.Take(), "rs22=1 ");
    IDxShaderSetRenderState(&m_shadow, D3DRS_CULLMODE, D3DCULL_NONE);
    EXPECT_EQ(m_sink.Take(), "");
    // Going back to the default is still a change and is sent, but it drops bit 22, so the empty
    // block below finds nothing to reset.
    IDxShaderSetRenderState(&m_shadow, D3DRS_CULLMODE, D3DCULL_CCW);
    EXPECT_EQ(m_sink.Take(), "rs22=3 ");
    EXPECT_EQ(m_shadow.renderStateSet[0], 0u);
    // A block that omits culling now sends nothing for it.
    const uint32_t none[] = {0, 0};
    IDxShaderApplyRenderStates(&m_shadow, 2, none);
    EXPECT_EQ(m_sink.Take(), "");
}

TEST_F(DdiState, OwnedStatesLiveOutsideBlocks)
{
    // Fog colour is state 34, bit 2 of the second word. Its repeated value is sent once, so owned
    // states are compared with the shadow too, although renderStateSet stays 0 for them.
    m_shadow.renderStateOwned[1] = 1u << (D3DRS_FOGCOLOR - 32) | 1u << (60 - 32);
    IDxShaderSetRenderState(&m_shadow, D3DRS_FOGCOLOR, 0xFF00FF00);
    IDxShaderSetRenderState(&m_shadow, D3DRS_FOGCOLOR, 0xFF00FF00);
    IDxShaderSetRenderState(&m_shadow, 60, 0xFFFFFFFF); // no default, owned
    EXPECT_EQ(m_sink.Take(), "rs34=4278255360 rs60=4294967295 ");
    EXPECT_EQ(DdiShaderGetRenderState(&m_shadow, 60), 0xFFFFFFFFu);
    EXPECT_EQ(DdiShaderGetRenderState(&m_shadow, D3DRS_CULLMODE), D3DCULL_CCW);
    // A block never resets them.
    const uint32_t none[] = {0, 0};
    IDxShaderApplyRenderStates(&m_shadow, 2, none);
    EXPECT_EQ(m_sink.Take(), "");
    EXPECT_EQ(m_shadow.renderStateSet[1], 0u);
}

TEST_F(DdiState, StageAndSamplerBlocksFallBackToPerStageDefaults)
{
    // Stage 2 modulating; then an empty block disables it again (the default beyond stage 0).
    const uint32_t modulate[] = {0x2, 4};
    const uint32_t empty[] = {0};
    // A stage block has a single mask word, and the return value points just past the words read,
    // here one mask and one value.
    EXPECT_EQ(IDxShaderApplyStageStates(&m_shadow, 2, 2, modulate), modulate + 2);
    EXPECT_EQ(m_sink.Take(), "ts2.1=4 ");
    IDxShaderApplyStageStates(&m_shadow, 2, 1, empty);
    EXPECT_EQ(m_sink.Take(), "ts2.1=1 ");
    // Stage 0's default colour operation is modulate, its alpha operation select-argument-1.
    const uint32_t select[] = {0x12, 2, 3};
    IDxShaderApplyStageStates(&m_shadow, 0, 3, select);
    IDxShaderApplyStageStates(&m_shadow, 0, 1, empty);
    EXPECT_EQ(m_sink.Take(), "ts0.1=2 ts0.4=3 ts0.1=4 ts0.4=2 ");

    const uint32_t clamp[] = {0x66, 3, 3, 2, 2};
    IDxShaderApplySamplerStates(&m_shadow, 1, 5, clamp);
    IDxShaderApplySamplerStates(&m_shadow, 1, 5, clamp);
    EXPECT_EQ(m_sink.Take(), "ss1.1=3 ss1.2=3 ss1.5=2 ss1.6=2 ");
    const uint32_t mag[] = {0x20, 2};
    IDxShaderApplySamplerStates(&m_shadow, 1, 2, mag);
    // State 5 already holds 2 and is not sent again, while 1, 2 and 6 are omitted and return to
    // their default 1.
    EXPECT_EQ(m_sink.Take(), "ss1.1=1 ss1.2=1 ss1.6=1 ");
}

TEST_F(DdiState, FullResetSendsEveryDefaultAndUploadsTheConstantShadows)
{
    // Marks states as set without any device call, to show that the reset clears the bits as well
    // as sending the defaults.
    m_shadow.renderStateSet[0] = 0xFFFFFFFF;
    m_shadow.stageStateSet[3] = 0x2;
    IDxShaderResetStates(&m_shadow);
    std::string expected = "rs8=3 rs15=0 rs19=2 rs20=1 rs22=3 rs24=0 rs25=8 rs27=0 rs34=0 rs55=1 rs56=8 ";
    for (int i = 0; i < 8; ++i)
    {
        const std::string s = std::to_string(i);
        expected += "ss" + s + ".1=1 ss" + s + ".2=1 ss" + s + ".5=1 ss" + s + ".6=1 ss" + s +
                    ".7=0 ss" + s + ".8=0 ss" + s + ".10=1 ";
        expected += i == 0 ? "ts0.1=4 ts0.2=2 ts0.3=1 ts0.4=2 ts0.5=2 ts0.6=1 "
                           : "ts" + s + ".1=1 ts" + s + ".2=2 ts" + s + ".3=1 ts" + s + ".4=1 ts" + s +
                                 ".5=2 ts" + s + ".6=1 ";
        for (int k = 7; k <= 10; ++k)
            expected += "ts" + s + "." + std::to_string(k) + "=0 ";
        // Only stage 0 gets state 11 in the reset, although the default for the other stages is
        // not 0 but the stage's own number.
        if (i == 0)
            expected += "ts0.11=0 ";
        expected += "ts" + s + ".24=0 ";
    }
    expected += "ps0x8 vs0x53 ";
    EXPECT_EQ(m_sink.Take(), expected);
    EXPECT_EQ(m_shadow.renderStateSet[0], 0u);
    EXPECT_EQ(m_shadow.stageStateSet[3], 0u);
}

TEST_F(DdiState, OverlayStateIsAlphaBlendedPointSampledTextureTimesDiffuse)
{
    IDxShaderSet2dStates(&m_shadow);
    // Sampler states 5 and 6 receive 1, which is also their default, yet a fresh shadow still
    // sends them. Only the repeated call is silent.
    EXPECT_EQ(m_sink.Take(), "rs19=5 rs20=6 rs27=1 ss0.5=1 ss0.6=1 ts0.1=4 ts0.2=2 ts0.3=0 ts0.4=4 ts0.5=2 ");
    IDxShaderSet2dStates(&m_shadow);
    EXPECT_EQ(m_sink.Take(), "");
}

TEST_F(DdiState, DefaultsOfTheTables)
{
    EXPECT_EQ(IDxShaderDefaultRenderState(D3DRS_ALPHAFUNC), D3DCMP_ALWAYS);
    EXPECT_EQ(IDxShaderDefaultSamplerState(D3DSAMP_MAXANISOTROPY), 1u);
    EXPECT_EQ(IDxShaderDefaultStageState(0, D3DTSS_ALPHAOP), D3DTOP_SELECTARG1);
    EXPECT_EQ(IDxShaderDefaultStageState(3, D3DTSS_ALPHAOP), D3DTOP_DISABLE);
    EXPECT_EQ(IDxShaderDefaultStageState(5, D3DTSS_TEXCOORDINDEX), 5u);
}

TEST(DdiStateFilter, KeepsOnlyTheStatesAskedForInTheirOrder)
{
    // States 7, 22 and 27 of the first mask, 60 of the second; 22, 27 and 60 kept.
    const uint32_t block[] = {1u << 7 | 1u << 22 | 1u << 27, 1u << (60 - 32), 1, 3, 1, 0xFF102030};
    // State 8 is asked for but absent from the block, so it gets neither bit nor value. State 7 is
    // present but not asked for, so its value 1 is skipped and the next value, 3, still goes with
    // state 22.
    const uint32_t keep[] = {1u << 22 | 1u << 27 | 1u << 8, 1u << (60 - 32)};
    TArray<uint32_t> out{8};
    out.Add(99); // appended after what is there
    EXPECT_EQ(DdiStateBlockFilter(block, 2, keep, &out), 1u);
    EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.end()),
              (std::vector<uint32_t>{99, 1u << 22 | 1u << 27, 1u << (60 - 32), 3, 1, 0xFF102030}));
    const uint32_t sampler[] = {1u << 4 | 1u << 6, 7, 2};
    const uint32_t keepSampler = 1u << 6;
    out.SetCount(0);
    EXPECT_EQ(DdiStateBlockFilter(sampler, 1, &keepSampler, &out), 1u);
    EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.end()), (std::vector<uint32_t>{1u << 6, 2}));
}

TEST_F(DdiStateDeathTest, BrokenBlocksAndMissingDefaultsAssert)
{
    // Bits 19 and 32 are set, so a whole block needs 2 + 2 = 4 words. A count of 1 cannot even
    // hold both masks.
    const uint32_t shortBlock[] = {0x80000, 0x1, 5};
    EXPECT_DEATH(IDxShaderApplyRenderStates(&m_shadow, 3, shortBlock), "count == 2 \\+ bits");
    EXPECT_DEATH(IDxShaderApplyRenderStates(&m_shadow, 1, shortBlock), "count >= 2");
    EXPECT_DEATH(IDxShaderDefaultRenderState(0), "result != NODEF");
    EXPECT_DEATH(IDxShaderDefaultRenderState(64), "index < SHADER_RS_COUNT");
    const uint32_t lit[] = {0x1, 1};
    // Stays set to the end of the test, so the last call below also gets a failing result and must
    // still return. Each death statement runs in a child process, so nothing it does to the shadow
    // reaches the calls after it.
    m_sink.failWith = (DdiResult)0x8876086C;
    EXPECT_DEATH(IDxShaderApplyStageStates(&m_shadow, 1, 2, lit), "!FAILED\\(result\\), result = 0x8876086c");
    EXPECT_DEATH(IGlCheckResult(0x502, "x.cpp", 1), "result != GL_NO_ERROR, result = 0x0502");
    IGlCheckResult(0, "x.cpp", 1);
    // The single set ignores the result.
    IDxShaderSetRenderState(&m_shadow, D3DRS_FILLMODE, D3DFILL_WIREFRAME);
}
