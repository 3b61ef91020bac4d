// Fragment shaders from texture-stage blocks: the statement of every operation, the argument
// forms, the lookup coordinate, the stage list's end, and the cache's comparison of whole keys.
// Every text is also compiled with the reference compiler.
#include "Engine/Gr/Ddi/DdiTss.h"

#include "Tests/Engine/Gr/Ddi/GlslCheck.h"

#include <gtest/gtest.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

// A stage's texture-stage block from (state, value) pairs, then an empty sampler block.
void IStage(std::vector<uint32_t>* words, std::vector<std::pair<uint32_t, uint32_t>> states)
{
    // One bit per state number. Listing a state twice would set one bit but push two values, so a
    // caller names each state once.
    uint32_t mask = 0;
    for (auto& s : states)
        mask |= 1u << s.first;
    words->push_back(mask);
    // Walking the bits, not the pairs, puts the values in ascending state order whatever order the
    // caller wrote. {{1, 4}, {2, 2}} becomes 0x6, 4, 2 and then the 0 below for the sampler block.
    for (uint32_t bit = 0; bit < 32; ++bit)
        for (auto& s : states)
            if (s.first == bit)
                words->push_back(s.second);
    words->push_back(0);
}

std::string IText(const std::vector<uint32_t>& words, uint32_t lighting = 0, uint32_t layer = 0,
                  uint32_t projected = 0, uint32_t passFlags = 0)
{
    // The request points at the caller's words, so the vector must outlive its use. Its fields run
    // layer, projected, lighting, while this helper takes lighting first.
    DdiTssRequest request = {layer, projected, lighting, passFlags, (unsigned)words.size(), words.data()};
    CDdiText text;
    GlShaderGenTssText(request, &text);
    return text.Str();
}

class CFakeCompiler final : public IDdiShaderCompiler
{
public:
    unsigned calls = 0;
    bool fail = false;
    // Handles run 101, 102 and so on, so two successful compiles differ from each other and from
    // the cache's default 7. A failed compile is counted too.
    uint32_t Compile(uint32_t, const char*, unsigned) override
    {
        ++calls;
        return fail ? 0 : 100 + calls;
    }
};

} // namespace

TEST(DdiTss, OneStageModulatingTextureAndDiffuse)
{
    std::vector<uint32_t> words;
    IStage(&words, {{1, 4}, {2, 2}, {3, 0}, {4, 4}, {5, 2}, {6, 0}});
    const std::string text = IText(words, 1);
    // s0 starts as the texture sample and then serves as argument 1 of its own statements. Colour
    // is written before alpha, and each statement reads components that still hold the sample.
    EXPECT_NE(text.find("uniform sampler2D s_tex0;\nin vec4 v_fog;\nin vec4 v_output0;\nin vec4 v_texcoord0;\n"
                        "out vec4 fragColor;\nvoid main() {\n"
                        "    vec4 s0 = texture(s_tex0, v_texcoord0.xy);\n"
                        "    s0.rgb = (s0.rgb) * (v_output0.rgb);\n"
                        "    s0.a = (s0.a) * (v_output0.a);\n"
                        "    fragColor = s0;\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("    // Handle fog shading\n"), std::string::npos);
    std::string messages;
    EXPECT_TRUE(GlslCompiles(text, true, &messages)) << messages << text;

    // Without vertex colour the diffuse argument is white.
    const std::string white = IText(words, 0);
    EXPECT_NE(white.find("    s0.rgb = (s0.rgb) * (vec4(1.0).rgb);\n"), std::string::npos) << white;
    EXPECT_EQ(white.find("v_output0"), std::string::npos);
    EXPECT_TRUE(GlslCompiles(white, true, &messages)) << messages << white;
}

TEST(DdiTss, EveryOperationAsAStatement)
{
    struct Case
    {
        uint32_t op;
        const char* color; // stage 1: argument 1 its texture, argument 2 current
    };
    // Lighting is off here, so the diffuse alpha of operation 12 is the constant 1.0, while 13 and
    // 15 take the texture's alpha and 16 the current one. Operations 14, 17 and 22 come out as
    // argument 1 alone, like 2.
    const Case cases[] = {
        {2, "(s1.rgb)"},
        {3, "(s0.rgb)"},
        {4, "(s1.rgb) * (s0.rgb)"},
        {5, "2.0 * (s1.rgb) * (s0.rgb)"},
        {6, "4.0 * (s1.rgb) * (s0.rgb)"},
        {7, "(s1.rgb) + (s0.rgb)"},
        {8, "(s1.rgb) + (s0.rgb) - 0.5"},
        {9, "2.0 * ((s1.rgb) + (s0.rgb) - 0.5)"},
        {10, "(s1.rgb) - (s0.rgb)"},
        {11, "(s1.rgb) + (s0.rgb) * (1.0 - (s1.rgb))"},
        {12, "mix((s0.rgb), (s1.rgb), 1.0)"},
        {13, "mix((s0.rgb), (s1.rgb), s1.a)"},
        {14, "(s1.rgb)"},
        {15, "(s1.rgb) + (s0.rgb) * (1.0 - s1.a)"},
        {16, "mix((s0.rgb), (s1.rgb), s0.a)"},
        {17, "(s1.rgb)"},
        {18, "(s1.rgb) + (s1.aaa) * (s0.rgb)"},
        {22, "(s1.rgb)"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint32_t> words;
        // The empty stage 0 runs on its defaults and makes s0 the current colour that stage 1
        // reads.
        IStage(&words, {});
        IStage(&words, {{1, c.op}, {2, 2}, {3, 1}, {4, 2}, {5, 2}});
        const std::string text = IText(words);
        EXPECT_NE(text.find(std::string("    s1.rgb = ") + c.color + ";\n"), std::string::npos) << c.op << "\n" << text;
        std::string messages;
        EXPECT_TRUE(GlslCompiles(text, true, &messages)) << c.op << messages << text;
    }
}

TEST(DdiTss, ArgumentsAndStageDefaults)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<std::pair<uint32_t, uint32_t>>> stages;
        uint32_t lighting;
        const char* expected;
    };
    // Adding 0x20 to an argument replicates its alpha and adding 0x10 complements it, so 0x22
    // reads the texture as s0.aaa and 0x12 as 1.0 - s1.rgb. The plain values are 0 diffuse, 1
    // current, 2 texture, 3 texture factor and 6 constant.
    const Case cases[] = {
        {"alpha replicate in a colour argument", {{{1, 2}, {2, 0x22}}}, 0, "    s0.rgb = (s0.aaa);\n"},
        {"complemented argument in add-smooth", {{}, {{1, 11}, {2, 0x12}, {3, 1}, {4, 2}}}, 0,
         "    s1.rgb = (1.0 - s1.rgb) + (s0.rgb) * (1.0 - (1.0 - s1.rgb));\n"},
        {"texture factor and constant", {{{1, 4}, {2, 3}, {3, 6}}}, 0,
         "    s0.rgb = (gr_fragmentRenderState.textureFactor.rgb) * (vec4(1.000000, 1.000000, 1.000000, 1.000000).rgb);\n"},
        {"current in stage 0 is the diffuse colour", {{{1, 16}, {2, 2}, {3, 1}}}, 1,
         "    s0.rgb = mix((v_output0.rgb), (s0.rgb), v_output0.a);\n"},
        {"stage 0 alpha defaults to select argument 1", {{{1, 4}}}, 0, "    s0.a = (s0.a);\n"},
        {"a later stage without alpha operation carries the alpha on", {{}, {{1, 4}}}, 0,
         "    s1.a = (s0.a);\n"},
        {"an unsupported argument reads white", {{{1, 2}, {2, 4}}}, 0, "    s0.rgb = (vec4(1.0).rgb);\n"},
        {"a disabled first stage is its own sample", {{{1, 1}}}, 0, "    s0.rgb = (s0.rgb);\n"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint32_t> words;
        for (const auto& stage : c.stages)
            IStage(&words, stage);
        const std::string text = IText(words, c.lighting);
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << "\n" << text;
        std::string messages;
        EXPECT_TRUE(GlslCompiles(text, true, &messages)) << c.name << messages << text;
    }
}

TEST(DdiTss, StageListEndsAtADisabledStage)
{
    std::vector<uint32_t> words;
    IStage(&words, {{1, 4}});
    IStage(&words, {{1, 1}});
    IStage(&words, {{1, 4}});
    const std::string text = IText(words);
    // Stage 2 asks for modulation but is not reached, and the disabled stage 1 leaves no sampler
    // or coordinate input behind, so s0 is the final colour.
    EXPECT_EQ(text.find("s_tex1"), std::string::npos) << text;
    EXPECT_NE(text.find("    fragColor = s0;\n"), std::string::npos);
    EXPECT_NE(text.find("in vec4 v_texcoord0;\nout"), std::string::npos);

    // A block that claims more values than the words hold ends the reading.
    const std::vector<uint32_t> cut = {0x7E, 4, 2};
    // 0x7E has bits 1 to 6 and so claims six values where only two follow.
    EXPECT_NE(IText(cut).find("    fragColor = s0;\n"), std::string::npos);
}

TEST(DdiTss, LookupCoordinateFlipsProjectsAndShifts)
{
    std::vector<uint32_t> words;
    IStage(&words, {});
    IStage(&words, {{1, 4}, {11, 1}});
    // Bit 1 of the layer and projected masks picks stage 1, which is flipped in y and divided by
    // w. The shift comes from the pass flags and reaches both stages. It is subtracted after the
    // division, so it stays half a texel whatever w is.
    const std::string text = IText(words, 0, 0x2, 0x2, 0x1000);
    EXPECT_NE(text.find("    vec4 s1 = texture(s_tex1, vec2(v_texcoord1.x, 1.0 - v_texcoord1.y) / v_texcoord1.w"
                        " - vec2(0.5, 0.5) / vec2(textureSize(s_tex1, 0)));\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("    vec4 s0 = texture(s_tex0, v_texcoord0.xy - vec2(0.5, 0.5) / vec2(textureSize(s_tex0, 0)));\n"),
              std::string::npos);
    std::string messages;
    EXPECT_TRUE(GlslCompiles(text, true, &messages)) << messages << text;
}

TEST(DdiTss, CacheComparesWholeKeys)
{
    std::vector<uint32_t> words;
    IStage(&words, {{1, 4}});
    // Two layer masks whose keys hash alike (found by search: the hash is 32 bits).
    std::unordered_map<uint32_t, uint32_t> seen;
    uint32_t maskA = 0, maskB = 0;
    // Mask 0 always inserts, so maskB is nonzero once a pair is found and can end the loop. With a
    // well-spread 32-bit hash, about 80,000 masks already give even odds of a pair, far below the
    // limit.
    for (uint32_t mask = 0; mask < 2000000 && !maskB; ++mask)
    {
        DdiTssRequest r = {mask, 0, 0, 0, (unsigned)words.size(), words.data()};
        auto [it, inserted] = seen.emplace(DdiTssHash(r), mask);
        if (!inserted)
        {
            maskA = it->second;
            maskB = mask;
        }
    }
    ASSERT_NE(maskB, 0u);

    CFakeCompiler compiler;
    CDdiTssCache cache(&compiler, 7);
    DdiTssRequest a = {maskA, 0, 0, 0, (unsigned)words.size(), words.data()};
    DdiTssRequest b = {maskB, 0, 0, 0, (unsigned)words.size(), words.data()};
    // Without equal hashes the checks below would pass even for a cache that compared hashes
    // alone.
    ASSERT_EQ(DdiTssHash(a), DdiTssHash(b));
    const uint32_t shaderA = cache.Get(a), shaderB = cache.Get(b);
    EXPECT_NE(shaderA, shaderB);
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_EQ(cache.Get(a), shaderA);
    // Both entries live under one hash, and fetching the first again after the second compiled
    // nothing.
    EXPECT_EQ(compiler.calls, 2u);

    // The same words copied elsewhere hit the entry; a failed compile stores the default.
    std::vector<uint32_t> copy = words;
    DdiTssRequest c = {maskA, 0, 0, 0, (unsigned)copy.size(), copy.data()};
    EXPECT_EQ(cache.Get(c), shaderA);
    // The variant with the depth comparison is a request of its own.
    DdiTssRequest compared = a;
    // A key that left this field out would return shaderA below.
    compared.depthCompare = 1;
    EXPECT_NE(cache.Get(compared), shaderA);
    EXPECT_EQ(compiler.calls, 3u);
    compiler.fail = true;
    // The projected mask of 1 makes this a new key, so the compiler is asked once and fails. The
    // second Get answers 7 from the stored entry, which is why the count stops at 4: a failed
    // request is not retried.
    DdiTssRequest d = {maskA, 1, 0, 0, (unsigned)words.size(), words.data()};
    EXPECT_EQ(cache.Get(d), 7u);
    EXPECT_EQ(cache.Get(d), 7u);
    EXPECT_EQ(compiler.calls, 4u);
}

TEST(DdiTss, StageThatReadsNoTextureSamplesNone)
{
    // Stage 1 modulates the vertex colour with the current colour and keeps the current alpha.
    std::vector<uint32_t> words;
    IStage(&words, {});
    IStage(&words, {{1, 4}, {2, 0}, {3, 1}});
    const std::string text = IText(words, 1);
    EXPECT_NE(text.find("    vec4 s0 = texture(s_tex0, v_texcoord0.xy);\n"), std::string::npos) << text;
    // Neither argument names the texture, so s1 starts as a constant and no lookup is made. The
    // alpha statement copies s0.a because the stage gives no alpha operation.
    EXPECT_NE(text.find("    vec4 s1 = vec4(0.0);\n"
                        "    s1.rgb = (v_output0.rgb) * (s0.rgb);\n"
                        "    s1.a = (s0.a);\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("texture(s_tex1"), std::string::npos);
    EXPECT_EQ(text.find("s_fragmentDepth, vec3"), std::string::npos); // the comparison is a variant
    std::string messages;
    EXPECT_TRUE(GlslCompiles(text, true, &messages)) << messages << text;
}
