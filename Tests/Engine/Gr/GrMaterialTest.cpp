/*
 * Creates materials from layer operations, explicit passes and pixel programs, then reads the
 * result back through the calls a back end uses. The tests compare a shader's passes as lists of
 * stage records, or check flags, sort order and texture set on the material object. A pass is
 * fetched with a budget of records that comes back as the count it settled at. Those counts must
 * be kept while later passes are fetched, because the core replays the earlier ones against them.
 * Two further tests cover the constant registry and a material that waits for a texture loaded
 * from a file.
 */
#include "Engine/Gr/Ddi/DdiPass.h"
#include "Engine/Gr/GrCmd.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrMaterial.h"

#include "Tests/Engine/Gr/GrTextureTestUtil.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Stands in the texArray word of compiled records that have no texture, beside a texLayer of -1.
// The default pass differs: both words are -1 there.
constexpr int32_t NONE = 0x7FFFFFFF;
using Record = std::vector<int64_t>; // the nine words of a stage record

// Widening to 64 bits keeps unsigned words and the -1 of signed ones apart in one vector, so
// records compare with a plain ==. The order here is the order in which the tables below spell
// their records.
Record Words(const DdiStageDef& def)
{
    return {def.args, def.colorOp, def.alphaOp, def.texFlags, def.texLayer,
            def.texArray, def.texTransform, def.pixelProgram, def.vertexProgram};
}

// Owns the textures the tests use, while each test closes the materials it creates. Texture
// handles given out are copies of those in m_textures, so a test must not close them itself.
class GrMaterialTest : public GrTextureCoreTest
{
protected:
    void TearDown() override
    {
        // The textures go back before the base fixture is torn down, in reverse of the order in
        // which things were set up.
        for (HGrTexture t : m_textures)
            HandleClose(t);
        GrTextureCoreTest::TearDown();
    }

    HGrTexture Texture()
    {
        // A 4 x 4 DXT1 image is a single 8-byte block, so with GR_TEXTURE_NO_MIPMAP one level
        // pointer describes the whole texture.
        uint8_t block[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
        void* levels[1] = {block};
        m_textures.push_back(GrTextureCreate(levels, GR_FORMAT_DXT1, {4, 4}, 1, GR_TEXTURE_NO_MIPMAP));
        return m_textures.back();
    }
    std::vector<HGrTexture> Textures(unsigned n)
    {
        // A separate vector gives the caller contiguous handles for the array parameters of the
        // create calls; m_textures stays the owner.
        std::vector<HGrTexture> list;
        for (unsigned i = 0; i < n; ++i)
            list.push_back(Texture());
        return list;
    }

    // Every pass of the material's shader for one budget, as the back end reads them.
    std::vector<std::vector<Record>> Passes(HGrMaterial material, uint32_t budget, uint32_t* flags = nullptr)
    {
        CGrMaterial* ptr = IGrMaterialFromHandle(material);
        std::vector<std::vector<Record>> passes;
        // Lives outside the loop because fetching pass n replays passes 0 to n-1 with the counts
        // written here. Resetting an earlier entry to the budget would break the replay, as
        // ReplayingAnEarlierPassWithAnotherCountAsserts shows.
        uint32_t counts[16] = {};
        uint32_t last = 0;
        // Runs until the core reports the last pass; the bound of 16 matches the size of counts.
        for (uint32_t pass = 0; !last && pass < 16; ++pass)
        {
            DdiStageDef defs[16];
            // In goes the budget, out comes the settled count. In the wireframe case 8 becomes 3
            // for pass 0 and, set afresh for the next entry, 8 becomes 2 for pass 1. The budget
            // may not exceed the 16 records of defs.
            counts[pass] = budget;
            uint32_t shaderFlags, rtMask;
            DdiShaderGetPass(ptr->m_shader->m_id, pass, counts, defs, &shaderFlags, &rtMask, &last);
            if (flags)
                *flags = shaderFlags;
            std::vector<Record> records;
            for (uint32_t s = 0; s < counts[pass]; ++s)
                records.push_back(Words(defs[s]));
            passes.push_back(records);
        }
        return passes;
    }

    HGrMaterial Layered(std::vector<int32_t> ops, std::vector<uint32_t> flags = {}, uint32_t sort = 0)
    {
        // One new texture per operation, so the number of operations is the number of layers, and
        // texLayer in a record can be traced back to the position in ops.
        const std::vector<HGrTexture> textures = Textures((unsigned)ops.size());
        // An empty flags list is passed as null; a filled one needs an entry for each layer. The
        // caller closes the material returned.
        return GrMaterialCreate((unsigned)ops.size(), textures.data(), ops.data(),
                                flags.empty() ? nullptr : flags.data(), nullptr, nullptr, 0, sort);
    }

    // Handles that TearDown closes. A test that creates a texture by another route, such as from a
    // file, can push it here to have it closed too.
    std::vector<HGrTexture> m_textures;
};

// Compiles each layer stack at a chosen budget and expects an exact list of passes, so a stage
// that moves, merges or splits shows up as a difference.
TEST_F(GrMaterialTest, StageCompilerPacksLayersIntoPasses)
{
    // Closes a pass whose frame operation is LOAD: it has no texture, and GR_TEXOPS in the alpha
    // word marks it as the end. Passes that combine with the frame close with a record naming
    // their own operation, such as BLEND or ADD.
    const Record end0 = {0, GR_TEXOP_LOAD, GR_TEXOPS, 0, -1, NONE, -1, -1, -1};
    // The first two cases show stages changing places. Layer 1 with its constant takes the first
    // stage and layer 0 is applied after it. MODULATE gives the same product either way round, but
    // BLEND has to become BLEND_REVERSED, and the first stage then loads an alpha for it.
    const struct Case
    {
        const char* name;
        std::vector<int32_t> ops;
        // Empty means no flags; otherwise one entry per layer.
        std::vector<uint32_t> flags;
        // Includes the end record: 3 leaves room for two stages, 2 for one. At 2 the layers LOAD,
        // ADD, ADD turn into three passes of one stage, the later two ending in ADD so that the
        // frame does the sum.
        uint32_t budget;
        // Outer list by pass, inner list by stage, the end record last.
        std::vector<std::vector<Record>> passes;
    } cases[] = {
        {"constant op argument folds into the load",
         {GR_TEXOP_LOAD, GR_TEXOP_MODULATE},
         {0, GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_CONSTANT},
         3,
         {{{0x101, GR_TEXOP_MODULATE, GR_TEXOP_KEEP, 0xA, 1, 0, -1, -1, -1},
           {0x1, GR_TEXOP_MODULATE, GR_TEXOP_KEEP, 0, 0, 0, -1, -1, -1},
           end0}}},
        {"an op argument of another op opens the pass and computes alpha",
         {GR_TEXOP_LOAD, GR_TEXOP_BLEND},
         {0, GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_CONSTANT},
         3,
         {{{0x103, GR_TEXOP_MODULATE, GR_TEXOP_LOAD, 0xA, 1, 0, -1, -1, -1},
           {0x1, GR_TEXOP_BLEND_REVERSED, GR_TEXOP_KEEP, 0, 0, 0, -1, -1, -1},
           end0}}},
        {"a second group shares the pass",
         {GR_TEXOP_LOAD, GR_TEXOP_MODULATE, GR_TEXOP_BLEND},
         {},
         4,
         {{{0x1, GR_TEXOP_LOAD, GR_TEXOP_KEEP, 0, 0, 0, -1, -1, -1},
           {0x1, GR_TEXOP_MODULATE, GR_TEXOP_KEEP, 0, 1, 0, -1, -1, -1},
           {0x1, GR_TEXOP_BLEND, GR_TEXOP_KEEP, 0, 2, 0, -1, -1, -1},
           end0}}},
        {"a budget of one stage splits the additions into passes",
         {GR_TEXOP_LOAD, GR_TEXOP_ADD, GR_TEXOP_ADD},
         {},
         2,
         {{{0x1, GR_TEXOP_LOAD, GR_TEXOP_KEEP, 0, 0, 0, -1, -1, -1}, end0},
          {{0x1, GR_TEXOP_LOAD, GR_TEXOP_KEEP, 0, 1, 0, -1, -1, -1},
           {0, GR_TEXOP_ADD, GR_TEXOPS, 0, -1, NONE, -1, -1, -1}},
          {{0x1, GR_TEXOP_LOAD, GR_TEXOP_KEEP, 0, 2, 0, -1, -1, -1},
           {0, GR_TEXOP_ADD, GR_TEXOPS, 0, -1, NONE, -1, -1, -1}}}},
        {"a single blended layer",
         {GR_TEXOP_BLEND},
         {},
         4,
         {{{0x3, GR_TEXOP_LOAD, GR_TEXOP_LOAD, 0, 0, 0, -1, -1, -1},
           {0, GR_TEXOP_BLEND, GR_TEXOPS, 0, -1, NONE, -1, -1, -1}}}},
        {"a wireframe layer starts a group and ends its pass",
         {GR_TEXOP_LOAD, GR_TEXOP_MODULATE, GR_TEXOP_MODULATE},
         {0, 0, GR_TEXFLAG_WIREFRAME},
         8,
         {{{0x1, GR_TEXOP_LOAD, GR_TEXOP_KEEP, 0, 0, 0, -1, -1, -1},
           {0x1, GR_TEXOP_MODULATE, GR_TEXOP_KEEP, 0, 1, 0, -1, -1, -1},
           end0},
          {{0x1, GR_TEXOP_LOAD, GR_TEXOP_KEEP, GR_TEXFLAG_WIREFRAME, 2, 0, -1, -1, -1},
           {0, GR_TEXOP_MODULATE, GR_TEXOPS, GR_TEXFLAG_WIREFRAME, -1, NONE, -1, -1, -1}}}},
        {"a stage without texture or colour argument keeps the colour",
         {GR_TEXOP_MODULATE},
         {GR_TEXFLAG_TEXTURE_IDENTITY | GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_ALPHA_CONSTANT},
         4,
         {{{0x0, GR_TEXOP_KEEP, GR_TEXOP_KEEP, 0x200012, -1, NONE, -1, -1, -1},
           {0, GR_TEXOP_MODULATE, GR_TEXOPS, 0, -1, NONE, -1, -1, -1}}}},
    };
    for (const Case& c : cases)
    {
        HGrMaterial material = Layered(c.ops, c.flags);
        // Comparing the nested vectors checks the number of passes, the number of records in each
        // and all nine words at once.
        EXPECT_EQ(Passes(material, c.budget), c.passes) << c.name;
        HandleClose(material);
    }
}

// A back end compiles a layered shader pass by pass through the core, which replays the passes
// before the one asked for with the record counts they settled at: a shader of several passes
// yields them all, each with its own layer.
TEST_F(GrMaterialTest, ABackEndCompilesEveryPassOfALayeredShader)
{
    const struct
    {
        const char* name;
        std::vector<int32_t> ops;
        uint32_t budget, textureStages;
        std::vector<uint32_t> stageCounts, firstLayers;
    } cases[] = {
        {"two blends cannot share a pass", {GR_TEXOP_BLEND, GR_TEXOP_BLEND}, 7, 7, {2, 2}, {0, 1}},
        {"one texture stage: a pass for each addition",
         {GR_TEXOP_LOAD, GR_TEXOP_ADD, GR_TEXOP_ADD}, 2, 1, {2, 2, 2}, {0, 1, 2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HGrMaterial material = Layered(c.ops);
        // The callbacks and the shader id are what DdiPassCoreStages needs to fetch records from
        // the core; DdiPassCompile receives them as an argument to hand on.
        DdiPassCore core = {DdiGetCallbacks(), IGrMaterialFromHandle(material)->m_shader->m_id};
        DdiStagePasses passes;
        DdiPassCompile({0, 0, 0, 0, nullptr, 0}, c.budget, c.textureStages, DdiPassCoreStages, &core, &passes);
        // Must hold before the loop, which indexes the expected lists by pass.
        ASSERT_EQ(passes.passCount, c.stageCounts.size());
        for (uint32_t pass = 0; pass < passes.passCount; ++pass)
        {
            const DdiPassView view = DdiPassGet(passes, pass);
            // The count includes the end record, so 2 means one texture stage.
            EXPECT_EQ(view.stageCount, c.stageCounts[pass]) << "pass " << pass;
            // Pass 1 has to start at layer 1: seeing layer 0 again would mean the replay had not
            // moved past the first pass.
            EXPECT_EQ(view.layers[0], c.firstLayers[pass]) << "pass " << pass;
        }
        HandleClose(material);
    }
}

TEST_F(GrMaterialTest, ReplayingAnEarlierPassWithAnotherCountAsserts)
{
    // Two blends cannot share a pass: pass 0 settles at one stage and its end.
    HGrMaterial material = Layered({GR_TEXOP_BLEND, GR_TEXOP_BLEND});
    const uint32_t shaderId = IGrMaterialFromHandle(material)->m_shader->m_id;
    DdiStageDef defs[8];
    uint32_t flags, mask, last;
    // Both entries start as a budget of 4. The first call turns entry 0 into 2, and the second
    // call relies on finding that 2 there.
    uint32_t counts[2] = {4, 4};
    ASSERT_EQ(DdiShaderGetPass(shaderId, 0, counts, defs, &flags, &mask, &last), 1);
    EXPECT_EQ(counts[0], 2u);
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(DdiShaderGetPass(shaderId, 1, counts, defs, &flags, &mask, &last), 1);
    EXPECT_EQ(defs[0].texLayer, 1);
    EXPECT_EQ(last, 1u);
    // Pass 0 really ends at 2 records, so a count of 3 contradicts the replay when pass 1 is asked
    // for.
    counts[0] = 3;
    EXPECT_ASSERT(DdiShaderGetPass(shaderId, 1, counts, defs, &flags, &mask, &last),
                  "(state.currentPass == state.pass) || (state.currentStage == stageCount[state.currentPass])");
    HandleClose(material);
}

// Derives the expected flags from what the layers do to the frame. Sums alone are translucent but
// can be drawn in any order; blending, or mixing MODULATE with ADD, depends on order; a load
// anywhere in these stacks, or alpha test on both blended layers, leaves neither flag.
TEST_F(GrMaterialTest, TranslucencyAndOrderDependence)
{
    const uint32_t T = DDI_SHADER_TRANSLUCENT, O = DDI_SHADER_ORDER_DEPENDENT;
    const uint32_t AT = GR_TEXFLAG_ALPHA_TEST;
    const struct
    {
        std::vector<int32_t> ops;
        std::vector<uint32_t> flags;
        uint32_t expected;
    } layered[] = {
        {{GR_TEXOP_BLEND}, {}, T | O},
        {{GR_TEXOP_ADD, GR_TEXOP_ADD, GR_TEXOP_ADD}, {}, T},
        {{GR_TEXOP_MODULATE, GR_TEXOP_ADD}, {}, T | O},
        {{GR_TEXOP_LOAD, GR_TEXOP_BLEND, GR_TEXOP_ADD}, {}, 0},
        {{GR_TEXOP_BLEND, GR_TEXOP_BLEND}, {AT, AT}, 0},
        {{GR_TEXOP_BLEND, GR_TEXOP_BLEND}, {AT, 0}, T | O},
        {{GR_TEXOP_ADD, GR_TEXOP_LOAD_CUTOUT}, {}, 0},
    };
    for (const auto& c : layered)
    {
        HGrMaterial material = Layered(c.ops, c.flags);
        // The mask drops the other shader flags, which this table does not describe.
        EXPECT_EQ(IGrMaterialFromHandle(material)->m_shader->m_flags & (T | O), c.expected)
            << c.ops.size() << " layers, first op " << c.ops[0];
        HandleClose(material);
    }

    // Passes: a pass blending with LOAD makes the material opaque whatever came before.
    const struct
    {
        std::vector<int32_t> frameOps;
        uint32_t expected;
    } passes[] = {
        {{GR_TEXOP_BLEND, GR_TEXOP_LOAD}, 0},
        {{GR_TEXOP_ADD, GR_TEXOP_ADD}, T},
        {{GR_TEXOP_ADD, GR_TEXOP_MODULATE}, T | O},
        {{GR_TEXOP_LOAD_CUTOUT, GR_TEXOP_LOAD_CUTOUT_INV}, 0},
    };
    for (const auto& c : passes)
    {
        const unsigned n = (unsigned)c.frameOps.size();
        // n passes of one stage each. 0x3 is the args word the compiler itself writes for the
        // single blended layer above, whose stage loads colour and alpha, so the passes differ
        // just in their frame operation.
        std::vector<uint32_t> stageCount(n, 1), args(n, 0x3);
        std::vector<HGrTexture> textures = Textures(n);
        std::vector<int32_t> color(n, GR_TEXOP_LOAD), alpha(n, GR_TEXOP_LOAD);
        HGrMaterial material =
            GrMaterialCreatePasses(n, c.frameOps.data(), stageCount.data(), n, args.data(),
                                   textures.data(), color.data(), alpha.data(), nullptr, nullptr,
                                   nullptr, 0, 0);
        EXPECT_EQ(IGrMaterialFromHandle(material)->m_shader->m_flags & (T | O), c.expected)
            << c.frameOps[0] << "," << c.frameOps[1];
        HandleClose(material);
    }
}

TEST_F(GrMaterialTest, LayersSortOrdersAndSharing)
{
    // {A: add, B: load, C: modulate} keeps B and C.
    std::vector<HGrTexture> t = Textures(3);
    // The load replaces what A added, so A's texture is left out of the set and B moves to index
    // 0.
    const int32_t ops[3] = {GR_TEXOP_ADD, GR_TEXOP_LOAD, GR_TEXOP_MODULATE};
    HGrMaterial dropped = GrMaterialCreate(3, t.data(), ops, nullptr, nullptr, nullptr, 0, 0);
    CGrMaterial* ptr = IGrMaterialFromHandle(dropped);
    ASSERT_EQ(ptr->m_textures->m_texture.Count(), 2u);
    EXPECT_EQ(ptr->m_textures->m_texture[0], IGrTextureFromHandle(t[1]));
    HGrMaterial again = GrMaterialCreate(3, t.data(), ops, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(IGrMaterialFromHandle(again), ptr) << "identical materials are one object";
    // Both handles refer to one object; the second keeps it alive for the queries below.
    HandleClose(dropped);
    uint32_t shaderId, shaderFlags, setId, flags, sort;
    IGrMaterialGetInfo(IGrMaterialFromHandle(again), &shaderId, &shaderFlags, &setId, &flags, &sort);
    EXPECT_EQ(sort, 2u);
    uint32_t count;
    const uint32_t* ids;
    DdiMaterialGetTextures(setId, &count, &ids);
    ASSERT_EQ(count, 2u);
    // Index 1 of the set is C, the third texture passed in, now that A is gone.
    EXPECT_EQ(ids[1], Id(t[2]));
    HandleClose(again);

    // Sort order 0 picks a default, 2 for opaque and 11 for translucent. An order that does not
    // suit the kind of material falls back to that default with a log message, while 13 is taken
    // for both kinds.
    const struct
    {
        int32_t op;
        uint32_t sort, expected;
        // Null where no message is looked for.
        const char16_t* log;
    } sorts[] = {
        {GR_TEXOP_BLEND, 0, 11, nullptr},
        {GR_TEXOP_LOAD, 0, 2, nullptr},
        {GR_TEXOP_LOAD, 5, 2, u"Sort order 5 not valid for opaque material"},
        {GR_TEXOP_BLEND, 3, 11, u"Sort order 3 not valid for translucent material"},
        {GR_TEXOP_LOAD, 13, 13, nullptr},
        {GR_TEXOP_BLEND, 13, 13, nullptr},
    };
    for (const auto& c : sorts)
    {
        HGrMaterial material = Layered({c.op}, {}, c.sort);
        EXPECT_EQ(IGrMaterialFromHandle(material)->m_sortOrder, c.expected) << c.op << " " << c.sort;
        if (c.log)
        {
            EXPECT_TRUE(Logged(c.log));
        }
        HandleClose(material);
    }

    // A null stage texture takes no slot in the set.
    HGrTexture stageTextures[3] = {t[0], HGrTexture(), t[2]};
    const int32_t frame[1] = {GR_TEXOP_LOAD};
    // One pass of three stages; the middle one is given the null texture and its own args word.
    const uint32_t stages[1] = {3}, args[3] = {0x1, 0x4, 0x1};
    const int32_t color[3] = {0, 13, 13}, alpha[3] = {16, 16, 16};
    HGrMaterial passes = GrMaterialCreatePasses(1, frame, stages, 3, args, stageTextures, color,
                                                alpha, nullptr, nullptr, nullptr, 0, 0);
    CGrMaterial* p = IGrMaterialFromHandle(passes);
    ASSERT_EQ(p->m_textures->m_texture.Count(), 2u);
    EXPECT_EQ(p->m_textures->m_texture[1], IGrTextureFromHandle(t[2]));
    const auto records = Passes(passes, 8);
    // Pass 0, stage 1, word 4 is the texLayer of the stage without a texture. Stage 2 then refers
    // to slot 1, not 2, because slots count textures rather than stages.
    EXPECT_EQ(records[0][1][4], -1);
    EXPECT_EQ(records[0][2][4], 1);
    HandleClose(passes);
}

TEST_F(GrMaterialTest, ProgramsAndTheDefaultPass)
{
    const uint8_t code[4] = {1, 2, 3, 4};
    const char* names[2] = {"grWorld", "znConst1"};
    HGrMaterialProgram pixel = GrMaterialProgramCreate(0, 4, code, 2, names);
    // The same bytes with no constant names still find the first program, and the query further
    // down still sees the two names given at first.
    HGrMaterialProgram same = GrMaterialProgramCreate(0, 4, code, 0, nullptr);
    EXPECT_EQ(HandleGetObject(pixel), HandleGetObject(same)) << "programs share by bytes";
    std::vector<HGrTexture> t = Textures(2);
    const uint32_t textureCount[1] = {2};
    const int32_t blend[1] = {GR_TEXOP_BLEND};
    HGrMaterial material = GrMaterialCreateProgram(1, &pixel, nullptr, textureCount, t.data(),
                                                   nullptr, nullptr, nullptr, blend, 0, 0);
    CGrMaterial* ptr = IGrMaterialFromHandle(material);
    const uint32_t pixelId = static_cast<CGrIdObject*>(HandleGetObject(pixel))->m_id;
    // The program's two textures become two stages. The end record then carries the frame
    // operation, the pixel program's id and -1 for the absent vertex program.
    EXPECT_EQ(Passes(material, 8),
              (std::vector<std::vector<Record>>{{{0x3, 0, 16, 0, 0, 0, -1, -1, -1},
                                                 {0x3, 0, 16, 0, 1, 0, -1, -1, -1},
                                                 {0x7FFFFFFF, GR_TEXOP_BLEND, GR_TEXOPS, 0, -1, NONE,
                                                  NONE, (int32_t)pixelId, -1}}}));
    EXPECT_EQ(ptr->m_shader->m_flags & (DDI_SHADER_PROGRAM | DDI_SHADER_VERTEX_PROGRAM | DDI_SHADER_TRANSLUCENT),
              DDI_SHADER_PROGRAM | DDI_SHADER_TRANSLUCENT);

    // Too small a budget: the default pass.
    DdiStageDef defs[4];
    // The program pass needs three records, two textures and the end, so a budget of 2 cannot hold
    // it. The call then returns 0 and fills one plain stage and an end record instead.
    uint32_t counts[1] = {2}, flags, mask, last;
    EXPECT_EQ(DdiShaderGetPass(ptr->m_shader->m_id, 0, counts, defs, &flags, &mask, &last), 0);
    EXPECT_EQ(counts[0], 2u);
    EXPECT_EQ(Words(defs[0]), (Record{0x10, 0, 16, 0, -1, -1, -1, -1, -1}));
    EXPECT_EQ(defs[1].alphaOp, GR_TEXOPS);

    uint32_t size, constantCount;
    const void* bytes;
    const char* const* constantNames;
    DdiPixelProgramGet(pixelId, &size, &bytes, &constantCount, &constantNames);
    EXPECT_EQ(size, 4u);
    ASSERT_EQ(constantCount, 2u);
    EXPECT_STREQ(constantNames[1], "znConst1");
    HandleClose(material);
    HandleClose(same);
    HandleClose(pixel);
}

TEST_F(GrMaterialTest, ConstantRegistry)
{
    const uint32_t a = GrMatConstGetId("waterFresnel");
    EXPECT_EQ(GrMatConstGetId("waterFresnel"), a);
    // Ids are handed out in sequence, so the next new name gets the following number.
    EXPECT_EQ(GrMatConstGetId("other"), a + 1);
    const uint32_t world = GrMatConstRegister("grWorld", 1);
    // A second registration with another size returns the same id and leaves the first register
    // count in place; the difference is just logged.
    EXPECT_EQ(GrMatConstRegister("grWorld", 3), world);
    EXPECT_TRUE(Logged(u"Constant grWorld already specified as 1 registers not 3."));
    EXPECT_EQ(GrMatConstGetRegisters(world), 1u);
    EXPECT_STREQ(GrMatConstGetName(world), "grWorld");
    // An id that was not handed out yields an empty string, not null.
    EXPECT_STREQ(GrMatConstGetName(999), "");
}

TEST_F(GrMaterialTest, WaitForTexturesReadiness)
{
    const std::u16string name = Write("late.tga", TestTga32({4, 4}, TestPixels({4, 4}, 1)));
    HGrTexture late = GrTextureCreateFromFile(name.c_str(), 0);
    // Gives the file texture to the fixture to close.
    m_textures.push_back(late);
    const int32_t op = GR_TEXOP_LOAD;
    HGrMaterial material =
        GrMaterialCreate(1, &late, &op, nullptr, nullptr, nullptr, GR_MATERIAL_WAIT_FOR_TEXTURES, 0);
    // Ready exactly when the texture is (the file may already be read at creation).
    EXPECT_TRUE(WaitUntil([&] {
        const int textureReady = IGrTextureIsReady(IGrTextureFromHandle(late));
        EXPECT_EQ(GrMaterialIsReady(material), textureReady);
        Present();
        return textureReady != 0;
    }));
    EXPECT_EQ(GrMaterialIsReady(material), 1);
    HandleClose(material);
}

} // namespace
