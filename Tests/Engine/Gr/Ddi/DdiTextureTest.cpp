// The shared texture rules: format choice, memory charge, per-level modification rectangles and
// the budget's decisions over a few frames.
#include "Engine/Gr/Ddi/DdiTexture.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{

std::vector<std::pair<uint32_t, uint32_t>> s_candidates; // format, bits

int ICandidates(uint32_t, uint32_t attempt, uint32_t* format, uint32_t* bits)
{
    if (attempt >= s_candidates.size())
    {
        *format = DDI_GR_FORMATS;
        *bits = 0;
        return 0;
    }
    *format = s_candidates[attempt].first;
    *bits = s_candidates[attempt].second;
    return 1;
}

DdiBudgetTexture Texture(uint32_t size, uint32_t levels, float minDepth, uint32_t flags = 0)
{
    DdiBudgetTexture t = {size, size, 32, levels, 0, flags, 1, minDepth, 0};
    t.memSize = DdiTextureMemSize(size, size, 32, levels, 0);
    return t;
}

} // namespace

TEST(DdiTexture, FormatIsTheFirstCandidateTheDeviceTakes)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> candidates;
        bool renderTarget;
        DdiFormatRules rules;
        uint32_t format;
    };
    const uint32_t glTextures = (1u << 7) | (1u << 23) | (1u << 24) | (1u << 25) | (1u << 26);
    const uint32_t glTargets = (1u << 23) | (1u << 24) | (1u << 25);
    const Case cases[] = {
        {"DXT5 falls through to ABGR", {{19, 8}, {24, 32}}, false, {glTextures, glTargets}, 24},
        {"nothing supported", {{13, 8}, {15, 4}}, false, {glTextures, glTargets}, DDI_GR_FORMATS},
        {"texture mask for textures", {{23, 32}, {24, 32}}, false, {1u << 24, 1u << 23}, 24},
        {"target mask for targets", {{24, 32}, {23, 32}}, true, {1u << 24, 1u << 23}, 23},
        {"DXT1 avoided", {{15, 4}, {19, 8}}, false, {(1u << 15) | (1u << 19), 0, true}, 19},
        {"16-bit target skipped", {{5, 16}, {0, 32}}, true, {0, 0x21, false, true}, 0},
        {"16-bit texture kept", {{5, 16}, {0, 32}}, false, {0x21, 0, false, true}, 5},
    };
    for (const Case& c : cases)
    {
        s_candidates = c.candidates;
        const DdiFormatChoice choice = DdiTextureChooseFormat(ICandidates, 1, c.renderTarget, c.rules);
        EXPECT_EQ(choice.format, c.format) << c.name;
    }
}

TEST(DdiTexture, MemoryChargeAndBiasedLevels)
{
    EXPECT_EQ(DdiTextureMemSize(256, 256, 32, 9, 0), 262144u * 4 / 3);
    EXPECT_EQ(DdiTextureMemSize(256, 256, 32, 9, 1), 65536u * 4 / 3);
    EXPECT_EQ(DdiTextureMemSize(256, 128, 16, 1, 3), 65536u); // one level: the lod does not apply
    EXPECT_EQ(DdiTextureMemSize(4, 4, 4, 3, 5), 0u);          // 1 x 1 at 4 bits
    EXPECT_EQ(DdiTextureBiasedLod(2, 0, 9), 2u);
    EXPECT_EQ(DdiTextureBiasedLod(2, DDI_TEXTURE_REDUCE_LESS, 9), 1u);
    EXPECT_EQ(DdiTextureBiasedLod(0, DDI_TEXTURE_REDUCE_LESS, 9), 0u);
    EXPECT_EQ(DdiTextureBiasedLod(5, 0, 3), 2u);
}

TEST(DdiTexture, LevelRectanglesCoverEveryTexelAnUnalignedChangeReaches)
{
    struct Case
    {
        uint32_t x0, y0, x1, y1, level;
        DdiLevelRect rect;
    };
    const Case cases[] = {
        {3, 3, 5, 5, 0, {3, 3, 2, 2}},
        {3, 3, 5, 5, 1, {1, 1, 2, 2}}, // texels 1 (from 2-3) and 2 (from 4-5)
        {3, 3, 5, 5, 2, {0, 0, 2, 2}},
        {3, 3, 5, 5, 3, {0, 0, 1, 1}},
        {5, 5, 6, 6, 4, {0, 0, 1, 1}},
        {0, 0, 64, 32, 6, {0, 0, 1, 1}},
        {4, 0, 8, 1, 2, {1, 0, 1, 1}},
    };
    for (const Case& c : cases)
    {
        DdiLevelRect rect = {};
        ASSERT_TRUE(DdiTextureLevelRect(c.x0, c.y0, c.x1, c.y1, c.level, &rect));
        EXPECT_EQ(rect.x, c.rect.x) << c.x0 << " level " << c.level;
        EXPECT_EQ(rect.y, c.rect.y) << c.y0 << " level " << c.level;
        EXPECT_EQ(rect.width, c.rect.width) << c.x1 << " level " << c.level;
        EXPECT_EQ(rect.height, c.rect.height) << c.y1 << " level " << c.level;
    }
    DdiLevelRect rect;
    EXPECT_FALSE(DdiTextureLevelRect(5, 5, 5, 9, 0, &rect));
    EXPECT_FALSE(DdiTextureLevelRect(5, 5, 9, 4, 0, &rect));
}

TEST(DdiTextureBudget, ReducesFarthestLowestDetailFirstThenRestoresOneAfterTheQuietFrames)
{
    DdiBudgetTexture nearTex = Texture(256, 9, 10.0f);
    DdiBudgetTexture farTex = Texture(256, 9, 50.0f);
    DdiBudgetTexture pinned = Texture(256, 9, 90.0f, DDI_TEXTURE_NO_REDUCE);
    DdiBudgetTexture tiny = Texture(4, 3, 99.0f);
    DdiBudgetTexture* used[] = {&nearTex, &farTex, &pinned, &tiny};
    const uint32_t full = nearTex.memSize; // 349,525

    DdiBudgetState state;
    state.budget = 4u << 20;
    const uint64_t surfaces = 1u << 20;
    const uint64_t fits = state.budget - surfaces; // texture bytes that just fit

    // Frame 10: over by half a texture; the farther texture loses one level and that is enough.
    EXPECT_EQ(DdiTextureManageBudget(&state, used, 4, surfaces, fits + full / 2, 10), 1u);
    EXPECT_EQ(farTex.lod, 1u);
    EXPECT_EQ(nearTex.lod, 0u);
    EXPECT_EQ(farTex.memSize, 65536u * 4 / 3);
    EXPECT_EQ(state.reducedCount, 1u);
    EXPECT_EQ(state.lastReduceFrame, 10u);

    // When the device's own surfaces take seven eighths, the budget does nothing.
    EXPECT_EQ(DdiTextureManageBudget(&state, used, 4, state.budget * 7 / 8, fits * 2, 11), 0u);
    EXPECT_EQ(state.lastReduceFrame, 10u);

    // Far over: each candidate steps once, lowest lod first; the pinned and the 4 x 4 never.
    EXPECT_EQ(DdiTextureManageBudget(&state, used, 4, surfaces, fits + 8 * full, 12), 2u);
    EXPECT_EQ(nearTex.lod, 1u);
    EXPECT_EQ(farTex.lod, 2u);
    EXPECT_EQ(pinned.lod, 0u);
    EXPECT_EQ(tiny.lod, 0u);
    EXPECT_EQ(state.reducedCount, 2u);

    // Well under budget: nothing until more than 600 frames passed, then one level back on the
    // most reduced texture.
    EXPECT_EQ(DdiTextureManageBudget(&state, used, 4, surfaces, full, 12 + 600), 0u);
    EXPECT_EQ(DdiTextureManageBudget(&state, used, 4, surfaces, full, 12 + 601), 1u);
    EXPECT_EQ(farTex.lod, 1u);
    EXPECT_EQ(nearTex.lod, 1u);
    // Not under the margin: nothing comes back.
    EXPECT_EQ(DdiTextureManageBudget(&state, used, 4, surfaces, fits - 1000, 12 + 602), 0u);
}
