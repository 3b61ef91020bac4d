// The "DX9S" block: a block from the test-side writer reads back through the accessors, technique
// choice by first letter and quality, and a table of broken blocks each refused with its log line.
#include "Engine/Gr/Ddi/DdiDx9s.h"

#include "Base/Rtl/Log.h"
#include "Tests/Support/Gr/Dx9sWriter.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace
{

// The valid block that the tests below start from and alter. Each technique gets two passes, so
// the default three give six pass chunks in the writer's records: number 3 is the second pass of
// "med" and number 5 the last pass of "low".
Dx9sDesc GoodDesc(std::vector<std::string> names = {"high", "med", "low"})
{
    Dx9sDesc desc;
    // A list is a mask word followed by one value for each set bit: 0x60 has two bits set and
    // carries two values, and a mask of 0 carries none.
    desc.stateLists = {{0x60, 2, 2}, {0}};
    // Shader 0 starts with a Direct3D 9 pixel shader version token and shader 1 with a vertex
    // shader one. The passes have to name them by the matching kind, or validation refuses the
    // block.
    desc.shaders = {{{0xFFFF0200, 0x0000FFFF}, {0x00010000, 0x00020004}, {"fogParams", "half"}},
                    {{0xFFFE0200, 0x0000FFFF}, {}, {}}};
    for (const std::string& name : names)
    {
        Dx9sTechniqueDesc technique;
        technique.name = name;
        Dx9sPassDesc pass;
        // Two mask words, then one value for the single bit set in them: three words in all.
        pass.renderStates = {1u << 27, 0, 1};
        // Indices into stateLists, so with two lists 2 is the first invalid one.
        pass.samplerLists = {0, 1};
        pass.pixelShader = 0;
        pass.vertexShader = 1;
        pass.stages = {{0x6, 4, 2}, {0}};
        pass.stageTextures = {0x100, 0xFFFFFFFF};
        technique.passes = {pass, pass};
        desc.techniques.push_back(technique);
    }
    return desc;
}

// Reads the queue until it is empty, even after a match, so a queue can be searched just once; the
// tests create a new one for each check.
bool LogHas(LogQueue* log, const char16_t* text)
{
    int severity = 0;
    bool found = false;
    while (const char16_t* line = LogQueueRead(log, &severity))
        found = found || std::u16string(line) == text;
    return found;
}

} // namespace

TEST(DdiDx9s, WrittenBlockValidatesAndReadsBack)
{
    CDx9sWriter writer;
    // Writing also fills the writer's position records, which the checks below compare with where
    // the accessors lead.
    const std::vector<uint8_t> bytes = writer.Write(GoodDesc());
    DdiDx9sBlock block;
    ASSERT_TRUE(DdiDx9sValidate(bytes.data(), bytes.size(), 5, &block));
    EXPECT_EQ(block.stateListCount, 2u);
    EXPECT_EQ(block.shaderCount, 2u);
    EXPECT_EQ(block.techniqueCount, 3u);
    EXPECT_STREQ(DdiDx9sTechniqueName(DdiDx9sTechnique(block, 1)), "med");
    EXPECT_EQ(DdiDx9sPassCount(DdiDx9sTechnique(block, 2)), 2u);
    const uint8_t* pass = DdiDx9sPass(DdiDx9sTechnique(block, 0), 1);
    EXPECT_EQ(pass - bytes.data(), (ptrdiff_t)writer.passChunks[1]);
    const uint8_t* shader = DdiDx9sShader(block, 0);
    // Offset fields count from their own position, not from the start of the block, so the address
    // of the field is what has to be passed.
    EXPECT_EQ(DdiDx9sFollow(shader + 12) - bytes.data(), (ptrdiff_t)writer.tokenStarts[0]);
    const DdiDx9sShaderRecord record = DdiDx9sShaderRecordGet(block, 0);
    EXPECT_EQ(record.tokens - bytes.data(), (ptrdiff_t)writer.tokenStarts[0]);
    EXPECT_EQ(record.tokenCount, 2u);
    // Told apart by the first token, since both shaders are kept in one table.
    EXPECT_TRUE(record.isPixelShader);
    EXPECT_FALSE(DdiDx9sShaderRecordGet(block, 1).isPixelShader);
    EXPECT_EQ(DdiDx9sToken(record, 1), 0x0000FFFFu);
    EXPECT_EQ(record.constCount, 2u);
    EXPECT_EQ(DdiDx9sConstRegisters(record, 1), 0x00020004u);
    EXPECT_STREQ(DdiDx9sConstName(record, 1), "half");
    // The second word of a state-list entry is its length in words: one mask and two values make
    // 3.
    EXPECT_EQ(CDx9sWriter::Get(bytes, DdiDx9sStateList(block, 0) - bytes.data() + 4), 3u);
}

TEST(DdiDx9s, TechniqueByFirstLetterAndQuality)
{
    struct Case
    {
        std::vector<std::string> names;
        uint32_t quality;
        uint32_t chosen;
        bool logged;
    };
    // Techniques are tried in table order, and the first whose letter asks for no more than the
    // quality is taken: l needs 1, m needs 2, h needs 3. That is why "low" before "high" wins at
    // quality 3. An unknown letter is logged and, in the case here, its own index is the answer
    // although "low" follows. Quality 0 chooses nothing and logs nothing.
    const Case cases[] = {
        {{"high", "med", "low"}, 0, DDI_DX9S_NONE, false},
        {{"high", "med", "low"}, 1, 2, false},
        {{"high", "med", "low"}, 2, 1, false},
        {{"high", "med", "low"}, 3, 0, false},
        {{"high", "med"}, 1, 1, false}, // none suits: the last examined
        {{"high", "x", "low"}, 2, 1, true},
        {{"low", "high"}, 3, 0, false},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> bytes = CDx9sWriter().Write(GoodDesc(c.names));
        DdiDx9sBlock block;
        ASSERT_TRUE(DdiDx9sValidate(bytes.data(), bytes.size(), 9, &block));
        // Created after validation, so it holds just what choosing a technique logs.
        LogQueue* log = LogQueueCreate(0);
        EXPECT_EQ(DdiDx9sChooseTechnique(block, c.quality, nullptr, 9), c.chosen) << c.names[0] << " q" << c.quality;
        EXPECT_EQ(LogHas(log, u"Invalid shader technique name for 9."), c.logged) << c.quality;
        LogQueueDestroy(log);
    }

    // Minimum capability levels: a technique the device does not reach is not examined.
    Dx9sDesc desc = GoodDesc();
    // Raises the first minimum level of "high" to 3, which the device levels in low miss and those
    // in high just reach.
    desc.techniques[0].minLevels[0] = 3;
    const std::vector<uint8_t> bytes = CDx9sWriter().Write(desc);
    DdiDx9sBlock block;
    ASSERT_TRUE(DdiDx9sValidate(bytes.data(), bytes.size(), 9, &block));
    const uint16_t low[2] = {2, 2}, high[2] = {3, 0};
    EXPECT_EQ(DdiDx9sChooseTechnique(block, 3, low, 9), 1u); // "high" not reached; "med" suits q 3
    EXPECT_EQ(DdiDx9sChooseTechnique(block, 3, high, 9), 0u);
}

// Each case damages one field of an otherwise valid block, so a refusal can be traced to the check
// for that field.
TEST(DdiDx9s, BadBlocksAreRefusedWithALogLine)
{
    struct Case
    {
        const char* name;
        // A std::function because most of the lambdas capture put, which a plain function pointer
        // would not allow. The writer is passed along for the positions that are known only after
        // writing.
        std::function<void(std::vector<uint8_t>*, const CDx9sWriter&)> breakIt;
    };
    auto put = [](std::vector<uint8_t>* b, size_t at, uint32_t v) { CDx9sWriter::Put(b, at, v); };
    const Case cases[] = {
        {"technique table offset past the end", [&](auto* b, auto&) { put(b, 28, (uint32_t)b->size()); }},
        {"offset before the block", [&](auto* b, auto&) { put(b, 12, 0xFFFFFF00); }},
        {"stage count 8", [&](auto* b, auto& w) { put(b, w.passChunks[0] + 32, 8); }},
        {"constant word below 0x10000",
         [&](auto* b, auto& w) {
             // Follows the shader record's self-relative offset to its first constant word, which
             // is then set to one below the smallest value accepted.
             const size_t values = w.shaderRecords[0] + 20 + CDx9sWriter::Get(*b, w.shaderRecords[0] + 20);
             put(b, values, 0xFFFF);
         }},
        {"state-list extent past the end", [&](auto* b, auto&) {
             // Two offsets lead to the list: the header field at 12 to the table, and the first
             // table entry to the list itself. The length written there, 0x40000000 words, is 2^32
             // bytes and would wrap to 0 in 32-bit arithmetic, so the extent check must not
             // overflow.
             const size_t table = 12 + CDx9sWriter::Get(*b, 12);
             const size_t list = table + CDx9sWriter::Get(*b, table);
             put(b, list + 4, 0x40000000);
         }},
        {"shader count past its table", [&](auto* b, auto&) { put(b, 16, 0x20000000); }},
        {"size beyond the bytes", [&](auto* b, auto&) { put(b, 4, (uint32_t)b->size()); }},
        {"not DX9S", [&](auto* b, auto&) { put(b, 0, 0x53395845); }},
        {"technique chunk id", [&](auto* b, auto& w) { put(b, w.techniqueChunks[1], 0x48434555); }},
        {"pass chunk id", [&](auto* b, auto& w) { put(b, w.passChunks[3], 0); }},
        {"render-state count not matching its masks", [&](auto* b, auto& w) { put(b, w.passChunks[0] + 8, 2); }},
        {"sampler list index out of range", [&](auto* b, auto& w) {
             // Changes the first sampler entry to 2, one past the two state lists.
             const size_t table = w.passChunks[0] + 20 + CDx9sWriter::Get(*b, w.passChunks[0] + 20);
             put(b, table, 2);
         }},
        {"pixel shader out of range", [&](auto* b, auto& w) { put(b, w.passChunks[2] + 24, 2); }},
        {"pass count past its table", [&](auto* b, auto& w) { put(b, w.techniqueChunks[0] + 16, 1000); }},
        {"stage list mask past the end", [&](auto* b, auto& w) {
             // The first stage list takes three words, so 12 bytes on is the mask of the second.
             // All 32 bits set ask for 32 values, more than are left in the last pass of the
             // block.
             const size_t stages = w.passChunks[5] + 36 + CDx9sWriter::Get(*b, w.passChunks[5] + 36);
             put(b, stages + 12, 0xFFFFFFFF);
         }},
        {"token count past the end", [&](auto* b, auto& w) { put(b, w.shaderRecords[1] + 8, 0x1000); }},
        {"no tokens", [&](auto* b, auto& w) { put(b, w.shaderRecords[0] + 8, 0); }},
        {"pixel shader index naming a vertex shader", [&](auto* b, auto& w) { put(b, w.passChunks[1] + 24, 1); }},
        {"vertex shader index naming a pixel shader", [&](auto* b, auto& w) { put(b, w.passChunks[1] + 28, 0); }},
        {"truncated", [&](auto* b, auto&) {
             // The size field leaves out the first 8 bytes, so after the cut it is set to agree
             // with the shorter block. The refusal then has to come from something inside that
             // reaches past the new end.
             b->resize(b->size() - 8);
             put(b, 4, (uint32_t)b->size() - 8);
         }},
    };
    for (const Case& c : cases)
    {
        CDx9sWriter writer;
        std::vector<uint8_t> bytes = writer.Write(GoodDesc());
        c.breakIt(&bytes, writer);
        LogQueue* log = LogQueueCreate(0);
        DdiDx9sBlock block;
        EXPECT_FALSE(DdiDx9sValidate(bytes.data(), bytes.size(), 77, &block)) << c.name;
        EXPECT_TRUE(LogHas(log, u"Invalid shader data for 77.")) << c.name;
        // A refused block is left without data, so a caller that ignores the result holds no
        // pointer into bad bytes.
        EXPECT_EQ(block.data, nullptr) << c.name;
        LogQueueDestroy(log);
    }
    DdiDx9sBlock block;
    EXPECT_FALSE(DdiDx9sValidate(nullptr, 0, 1, &block));
    // The size field of 4 agrees with 12 bytes, and the refusal comes from the header being cut
    // short: it has fields at least as far as offset 28.
    const uint8_t shortBlock[12] = {'D', 'X', '9', 'S', 4};
    EXPECT_FALSE(DdiDx9sValidate(shortBlock, sizeof(shortBlock), 1, &block));
}

TEST(DdiDx9s, PassRecordCarriesCullMappingsFlagsAndRaisedSamplers)
{
    Dx9sDesc desc = GoodDesc({"low"});
    desc.stateLists = {{0}, {1u << 6, 1}}; // no states; point minification
    // A reference into desc, so the later change to the vertex shader index goes into the second
    // block written from it.
    Dx9sPassDesc& pass = desc.techniques[0].passes[0];
    pass.samplerLists = {0, 1};
    pass.stages = {{0x6, 4, 2}, {0}, {1u << 11, 1}};
    // In the first entry the low part is material slot 1 and 0x100 is a flag to be kept. The
    // second names slot 5, and the third has no texture.
    pass.stageTextures = {0x100 | 1, 5, 0xFFFFFFFF};
    pass.flags = 0x80;
    pass.cull = 2;
    const std::vector<uint8_t> bytes = CDx9sWriter().Write(desc);
    DdiDx9sBlock block;
    ASSERT_TRUE(DdiDx9sValidate(bytes.data(), bytes.size(), 5, &block));
    const uint32_t slots[] = {7, 9};
    // Two slots, so slot 1 stands for 9, and an anisotropy level of 16, which is the last value in
    // the raised sampler list checked below.
    const DdiDx9sMaterial material = {0x1000, 2, slots, 16};
    DdiDx9sPassRecord record;
    DdiDx9sBuildPass(block, DdiDx9sPass(DdiDx9sTechnique(block, 0), 0), material, &record);
    EXPECT_EQ(record.cullMode, 2u);
    EXPECT_EQ(record.pixelShader, 0u);
    EXPECT_EQ(record.vertexShader, 1u);
    // The pass itself sets just 0x80; 0x10 is added while the record is built.
    EXPECT_EQ(record.passFlags, 0x80u | 0x10u);
    EXPECT_EQ(record.stageCount, 3u);
    // Slot 1 stands for 9, projected kept; slot 5 is beyond the material's two.
    EXPECT_EQ(record.stageMap[0], 9u | 0x100u);
    EXPECT_EQ(record.stageMap[1], DDI_DX9S_NONE);
    EXPECT_EQ(record.stageMap[2], DDI_DX9S_NONE);
    EXPECT_EQ(std::vector<uint32_t>(record.renderStates.begin(), record.renderStates.end()),
              (std::vector<uint32_t>{1u << 27, 0, 1}));
    // The three stage lists end to end, each with its own mask, so a reader finds the next list by
    // counting the set bits of the current one.
    EXPECT_EQ(std::vector<uint32_t>(record.stageData.begin(), record.stageData.end()),
              (std::vector<uint32_t>{0x6, 4, 2, 0, 1u << 11, 1}));
    // The empty list is raised to anisotropic filtering; the point-filtered one is left.
    EXPECT_EQ(std::vector<uint32_t>(record.samplerWords.begin(), record.samplerWords.end()),
              (std::vector<uint32_t>{2, 0x4C0, 3, 2, 16, 1u << 6, 1}));
    // A vertex shader index past the records: none.
    pass.vertexShader = 7;
    // The bytes written earlier do not follow changes to desc, so the block has to be written
    // again.
    const std::vector<uint8_t> noVertex = CDx9sWriter().Write(desc);
    // Passes validation, unlike a pixel shader index past the records, which is refused. From here
    // block refers to the new bytes.
    ASSERT_TRUE(DdiDx9sValidate(noVertex.data(), noVertex.size(), 5, &block));
    DdiDx9sBuildPass(block, DdiDx9sPass(DdiDx9sTechnique(block, 0), 0), material, &record);
    EXPECT_EQ(record.vertexShader, DDI_DX9S_NONE);
}

TEST(DdiDx9s, CullFogAndAnisotropyRules)
{
    // Material flags 0x4, 0x8 and 0x10 decide the mode whatever the pass asks for. With none of
    // them set, the pass's 1, 2 and 0 give modes 3, 2 and 1.
    const struct
    {
        uint32_t materialFlags, cullFlags, mode;
    } culls[] = {{0x4, 2, 3}, {0x8, 1, 2}, {0x10, 1, 1}, {0, 1, 3}, {0, 2, 2}, {0, 0, 1}};
    for (const auto& c : culls)
        EXPECT_EQ(DdiDx9sCullMode(c.materialFlags, c.cullFlags), c.mode) << c.materialFlags << " " << c.cullFlags;

    // Three pass flags replace the fog colour with black, mid grey or white. 0x40 is not one of
    // them, so the given colour is returned.
    EXPECT_EQ(DdiDx9sPassFogColor(0x80, 0xFF112233), 0xFF000000u);
    EXPECT_EQ(DdiDx9sPassFogColor(0x100, 0xFF112233), 0xFF7F7F7Fu);
    EXPECT_EQ(DdiDx9sPassFogColor(0x200, 0xFF112233), 0xFFFFFFFFu);
    EXPECT_EQ(DdiDx9sPassFogColor(0x40, 0xFF112233), 0xFF112233u);

    // Bits 8, 4 and 2 of the second argument allow levels 16, 8 and 4, and the highest one set
    // wins. 0x07B3C1F1 has many bits set but none of these three, so it gives 0, as does a first
    // argument of 0.
    EXPECT_EQ(DdiDx9sAnisotropyLevel(1, 8 | 4), 16u);
    EXPECT_EQ(DdiDx9sAnisotropyLevel(1, 4), 8u);
    EXPECT_EQ(DdiDx9sAnisotropyLevel(1, 2), 4u);
    EXPECT_EQ(DdiDx9sAnisotropyLevel(1, 0x07B3C1F1), 0u);
    EXPECT_EQ(DdiDx9sAnisotropyLevel(0, 8), 0u);

    // Raising sets bits 6, 7 and 10, together 0x4C0, to 3, 2 and the level, with values stored in
    // ascending bit order. In the second case bit 1 keeps its 3, and the old 8 for bit 10 becomes
    // 16. A list is left alone when bit 6 is 1, when bit 7 is 0 or 1, or when bit 10 already
    // exceeds the level.
    const struct
    {
        std::vector<uint32_t> list;
        uint32_t level;
        std::vector<uint32_t> raised; // empty: left as it is
    } samplers[] = {
        {{0}, 8, {0x4C0, 3, 2, 8}},
        {{1u << 1 | 1u << 10, 3, 8}, 16, {1u << 1 | 0x4C0, 3, 3, 2, 16}}, // its own level is kept below
        {{1u << 6 | 1u << 7, 2, 2}, 4, {0x4C0, 3, 2, 4}},
        {{1u << 6, 1}, 16, {}},  // point minification
        {{1u << 7, 1}, 16, {}},  // point mip filter
        {{1u << 7, 0}, 16, {}},  // no mip filter
        {{1u << 10, 32}, 16, {}}, // more anisotropy than the level
        {{0}, 0, {}},             // option off
    };
    for (const auto& c : samplers)
    {
        TArray<uint32_t> out{8};
        EXPECT_EQ(DdiDx9sRaiseAnisotropy(c.list.data(), c.level, &out), !c.raised.empty()) << c.list[0];
        // When nothing is raised the output has to be empty, not a copy of the list, so callers
        // must fall back to the original.
        EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.end()), c.raised) << c.list[0];
    }
}
