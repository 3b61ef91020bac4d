// Stage-shader passes: records from a fake core compiled into pass records, with smaller budgets
// asked for while a pass cannot be built.
#include "Engine/Gr/Ddi/DdiPass.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Select texture in stage 0 (a form every target has).
DdiStageDef Stage(int32_t texture, int32_t texArray, uint32_t texFlags = 0, int32_t transform = -1)
{
    return {0x1, 0, 16, texFlags, texture, texArray, transform, 0, 0};
}
DdiStageDef Blend(int32_t bufferOp = 0) { return {0, bufferOp, 0, 0, -1, -1, -1, -1, -1}; }

struct FakeCore
{
    unsigned passes = 2;
    unsigned buildsFrom = 3; // budgets above this give a blend record that cannot be built
    bool fail = false;
    uint32_t materialFlags = 0;
    std::string asked;
};

bool IStages(void* source, uint32_t pass, uint32_t* stageCounts, DdiStageDef* records, uint32_t* materialFlags,
             uint32_t* layerMask, int* lastPass)
{
    FakeCore* core = (FakeCore*)source;
    // "pass:budget", the settled counts of the passes before it first ("1:3,7").
    core->asked += std::to_string(pass) + ":";
    for (uint32_t p = 0; p < pass; ++p)
        core->asked += std::to_string(stageCounts[p]) + ",";
    core->asked += std::to_string(stageCounts[pass]) + " ";
    if (core->fail)
        return false;
    const unsigned s = stageCounts[pass];
    for (unsigned i = 0; i + 1 < s; ++i)
        records[i] = i == 0 ? Stage(0, 1, 0x20) : Stage((int32_t)i, -2, 0x800000, 2);
    records[s - 1] = Blend();
    if (s > core->buildsFrom)
        records[s - 1].pixelProgram = 0;
    *materialFlags = core->materialFlags;
    *layerMask = 1u << pass;
    *lastPass = pass + 1 == core->passes;
    return true;
}

const DdiStageTarget s_gl = {0, 0, 0, 0, nullptr, 0};

} // namespace

TEST(DdiPass, BudgetShrinksUntilThePassBuildsAndRecordsCarryTheirWords)
{
    FakeCore core;
    core.materialFlags = 0x40000000 | 0x40;
    DdiStagePasses passes;
    DdiPassCompile(s_gl, 7, 7, IStages, &core, &passes);
    // Pass 1 is asked for with the three records pass 0 settled at.
    EXPECT_EQ(core.asked, "0:7 0:6 0:5 0:4 0:3 1:3,7 1:3,6 1:3,5 1:3,4 1:3,3 ");
    ASSERT_EQ(passes.passCount, 2u);
    EXPECT_EQ(passes.stageCount[0], 3u);
    EXPECT_EQ(passes.layerMask, 3u);

    const DdiPassView first = DdiPassGet(passes, 0);
    EXPECT_EQ(first.stageCount, 3u);
    EXPECT_EQ(first.lightingInputs, 1u); // texFlags 0x20 in stage 0
    EXPECT_EQ(first.passFlags & 0xFFFF, DDI_PASS_ALPHA_ONLY | DDI_PASS_TEXTURE_TRANSFORMS | DDI_PASS_BUMP_MATRICES);
    EXPECT_EQ(std::vector<uint32_t>(first.texCoordSources, first.texCoordSources + 3),
              (std::vector<uint32_t>{1, 43 | 0x8000, 0xFFFFFFFF}));
    EXPECT_EQ(std::vector<uint32_t>(first.layers, first.layers + 3), (std::vector<uint32_t>{0, 1, 0xFFFFFFFF}));
    EXPECT_EQ(std::vector<uint32_t>(first.transforms, first.transforms + 3),
              (std::vector<uint32_t>{0xFFFFFFFF, 0x102, 0xFFFFFFFF}));
    // Later passes keep the less-equal test with material flag 0x40000000.
    EXPECT_TRUE(DdiPassGet(passes, 1).passFlags & DDI_PASS_KEEP_LESS_EQUAL);
    EXPECT_FALSE(first.passFlags & DDI_PASS_KEEP_LESS_EQUAL);
}

TEST(DdiPass, PassesTheCoreOrTheAdapterCannotSupply)
{
    // The core cannot produce pass 0: no passes.
    FakeCore failing;
    failing.fail = true;
    DdiStagePasses none;
    DdiPassCompile(s_gl, 7, 7, IStages, &failing, &none);
    EXPECT_EQ(none.passCount, 0u);
    EXPECT_EQ(none.data.Count(), 0u);

    // An adapter of one texture stage keeps two records per pass.
    FakeCore core;
    core.passes = 1;
    core.buildsFrom = 7;
    DdiStagePasses passes;
    DdiPassCompile({1, 0, 0, 0, nullptr, 0}, 7, 1, IStages, &core, &passes);
    EXPECT_EQ(passes.passCount, 1u);
    EXPECT_EQ(passes.stageCount[0], 2u);

    // Records that never build: the budget runs out and the shader has no passes.
    FakeCore never;
    never.buildsFrom = 1;
    DdiStagePasses empty;
    DdiPassCompile(s_gl, 7, 7, IStages, &never, &empty);
    EXPECT_EQ(empty.passCount, 0u);
    EXPECT_EQ(never.asked, "0:7 0:6 0:5 0:4 0:3 0:2 ");
}
