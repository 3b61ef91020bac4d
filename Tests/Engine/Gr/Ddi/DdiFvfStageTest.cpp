// Vertex format mapping and the translation of stage records into state blocks. Offsets follow
// the graphics core's vertex layout (GrFvfGetStride gives the same strides); Direct3D codes and
// state values are the published ones.
#include "Engine/Gr/Ddi/DdiFvf.h"
#include "Engine/Gr/Ddi/DdiStage.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// One vertex format with the results expected from each mapping: its Direct3D code, its stride,
// and its field offsets as GL attributes and as declaration elements. The declaration lists leave
// out the closing element, which the test checks apart.
struct FvfCase
{
    GrFvf grFvf;
    uint32_t code;
    unsigned stride;
    std::vector<uint32_t> glOffsets; // by attribute index
    std::vector<uint16_t> declOffsets;
    std::vector<uint8_t> declUsages;
};

// Builds one stage and copies the words into a std::vector, so that EXPECT_EQ can compare them
// with a literal and print both sides on failure. The array starts empty, so the returned words
// are the builder's alone and a refused stage that appended nothing comes back as an empty vector.
std::vector<uint32_t> IStages(const DdiStageDef& def, unsigned stage, const DdiStageTarget& target,
                              int* ok, int* alphaRef)
{
    TArray<uint32_t> data;
    *ok = IDdiShaderStageBuildStage(target, stage, def, &data, alphaRef);
    return std::vector<uint32_t>(data.begin(), data.end());
}

// The last three fields stay at -1, 0 and 0 for the stage tests. The render-state test fills its
// definitions itself, because that builder refuses one whose eighth field is 0.
DdiStageDef IStage(uint32_t flags, int32_t colorOp, int32_t alphaOp, uint32_t texFlags = 0,
                   int32_t texture = 0, int32_t texArray = 0)
{
    return {flags, colorOp, alphaOp, texFlags, texture, texArray, -1, 0, 0};
}

uint32_t s_metric12 = 0;
int s_metricSet = 0;
// Answers metric 12 alone, and only while s_metricSet is on. In other cases it returns 0 and
// leaves *value unwritten, so the return value has to be looked at first.
int IGetMetric(uint32_t, uint32_t metric, uint32_t* value)
{
    if (metric != 12 || !s_metricSet)
        return 0;
    *value = s_metric12;
    return 1;
}

// Copies the bits with memcpy because reading a float through an integer pointer breaks the
// aliasing rules. -0.5f gives 0xBF000000, the form in which a sampler block carries the mip bias.
uint32_t IFloatBits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

} // namespace

TEST(DdiFvf, CodesDeclarationsAndAttributes)
{
    // Each offset is the sum of the field sizes before it. For 0x0107 the position takes 12 bytes,
    // the blend indices 4, the normal 12 and the texture set 8, which gives 0, 12, 16, 28 and a
    // stride of 36. In 0x0401 the single high texture bit stands for three sets, at 12, 20 and 28.
    const FvfCase cases[] = {
        {0x0107, 0x8116, 36, {0, 12, 16, 28}, {0, 12, 16, 28}, {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_BLENDINDICES, D3DDECLUSAGE_NORMAL, D3DDECLUSAGE_TEXCOORD}},
        {0x0341, 0x40202, 40, {0, 12, 16, 20, 24, 32}, {0, 12, 16, 20, 24, 32},
         {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_NORMAL, D3DDECLUSAGE_TANGENT, D3DDECLUSAGE_BINORMAL, D3DDECLUSAGE_TEXCOORD, D3DDECLUSAGE_TEXCOORD}},
        // Diffuse sits before the tangent, as the core writes it.
        {0x0119, 0x10142, 36, {0, 12, 16, 28}, {0, 12, 16, 28}, {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_COLOR, D3DDECLUSAGE_TANGENT, D3DDECLUSAGE_TEXCOORD}},
        // Sets from the highest texture bit.
        {0x0401, 0x0302, 36, {0, 12, 20, 28}, {0, 12, 20, 28}, {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_TEXCOORD, D3DDECLUSAGE_TEXCOORD, D3DDECLUSAGE_TEXCOORD}},
        {0x003D, 0x30052, 52, {0, 12, 24, 28, 40}, {0, 12, 24, 28, 40}, {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_NORMAL, D3DDECLUSAGE_COLOR, D3DDECLUSAGE_TANGENT, D3DDECLUSAGE_BINORMAL}},
    };
    for (const FvfCase& c : cases)
    {
        EXPECT_EQ(IDx9FvfFromGrFvf(c.grFvf), c.code) << std::hex << c.grFvf;
        if (c.grFvf != 0x0401) // the core keeps texture sets contiguous
        {
            EXPECT_EQ(GrFvfGetStride(c.grFvf), c.stride) << std::hex << c.grFvf;
        }

        DdiGlAttrib attribs[DDI_MAX_GL_ATTRIBS];
        unsigned stride = 0;
        const unsigned count = IGlFvfAttribs(c.grFvf, attribs, &stride);
        EXPECT_EQ(stride, c.stride);
        // The count must match before the loop runs, since the loop indexes glOffsets by
        // attribute; ASSERT ends the test here where EXPECT would read past the vector.
        ASSERT_EQ(count, c.glOffsets.size()) << std::hex << c.grFvf;
        for (unsigned i = 0; i < count; ++i)
        {
            EXPECT_EQ(attribs[i].index, i);
            EXPECT_EQ(attribs[i].offset, c.glOffsets[i]) << std::hex << c.grFvf << " attribute " << i;
        }

        D3dVertexElement elements[DDI_MAX_DECL_ELEMENTS];
        // The declaration is built from the expected Direct3D code and not from the engine's
        // format, so this step still tests the right input when the mapping above has failed.
        const unsigned n = IDx9FvfBuildDeclaration(c.code, elements);
        ASSERT_EQ(n, c.declOffsets.size() + 1) << std::hex << c.grFvf;
        for (unsigned i = 0; i + 1 < n; ++i)
        {
            EXPECT_EQ(elements[i].offset, c.declOffsets[i]) << std::hex << c.grFvf << " element " << i;
            EXPECT_EQ(elements[i].usage, c.declUsages[i]) << std::hex << c.grFvf << " element " << i;
        }
        // Direct3D finds the end of a declaration by this element, stream 0xFF with the unused
        // type. It accounts for the extra one in the count above.
        EXPECT_EQ(elements[n - 1].stream, 0xFF);
        EXPECT_EQ(elements[n - 1].type, D3DDECLTYPE_UNUSED);
    }
    // Attribute indices of single fields, the frame counting three.
    EXPECT_EQ(IGlFvfAttribIndex(0x0341, GR_FVF_TEXCOORD0), 4u);
    // In 0x0341 the position is attribute 0 and the frame's three vectors are 1 to 3, so the first
    // texture set is 4 and the set one bit higher is 5.
    EXPECT_EQ(IGlFvfAttribIndex(0x0341, GR_FVF_TEXCOORD0 << 1), 5u);
    EXPECT_EQ(IGlFvfAttribIndex(0x0119, GR_FVF_DIFFUSE), 1u);
    EXPECT_EQ(IGlFvfAttribIndex(0x0119, GR_FVF_TANGENT), 2u);
    EXPECT_EQ(IGlFvfAttribIndex(0x0107, GR_FVF_GROUP), 1u);
}

TEST(DdiFvf, FormatsBecomeCurrentThroughTheDevice)
{
    // Stands in for both the Direct3D device and the GL attribute sink, and writes each call as a
    // short word into one string. Comparing that string checks the arguments, the order and the
    // absence of further calls at once.
    struct CDevice final : IDx9FvfDevice, IGlAttribSink
    {
        std::string calls;
        int declarations = 0;
        bool failCreate = false;
        DdiResult SetFvf(uint32_t code) override
        {
            calls += "fvf" + std::to_string(code) + " ";
            return 0;
        }
        // Logs the usage of the second element, enough to tell which format was asked for, and
        // returns 1, 2, 3 and so on as handles. They are never dereferenced, only printed again
        // when set or released.
        void* CreateVertexDeclaration(const D3dVertexElement* elements) override
        {
            // Fails before anything is logged, so a refused creation leaves no trace and no handle
            // number is used up.
            if (failCreate)
                return nullptr;
            calls += "create" + std::to_string(elements[1].usage) + " ";
            return (void*)(uintptr_t)++declarations;
        }
        DdiResult SetVertexDeclaration(void* d) override
        {
            calls += "decl" + std::to_string((uintptr_t)d) + " ";
            return 0;
        }
        void ReleaseVertexDeclaration(void* d) override { calls += "release" + std::to_string((uintptr_t)d) + " "; }
        void EnableVertexAttribArray(uint32_t index) override { calls += "on" + std::to_string(index) + " "; }
        // Writes index, size, an "n" if normalized, stride and pointer: "at1:4n/36@1012" is
        // attribute 1 with four normalized components, stride 36, at 1012. The component type is
        // not recorded.
        void VertexAttribPointer(uint32_t index, uint32_t size, uint32_t, uint32_t normalized, uint32_t stride,
                                 uintptr_t pointer) override
        {
            calls += "at" + std::to_string(index) + ":" + std::to_string(size) + (normalized ? "n" : "") + "/" +
                     std::to_string(stride) + "@" + std::to_string(pointer) + " ";
        }
    } device;
    Dx9FvfCache cache;
    // 0x0112 (274) can be set as a plain format code, while 0x10142 needs a declaration. The log
    // shows it created once, with usage 10 (color) in its second element, and set twice.
    IDx9FvfSet(&cache, &device, 0x0112);
    IDx9FvfSet(&cache, &device, 0x10142);
    IDx9FvfSet(&cache, &device, 0x10142); // one declaration for both draws
    EXPECT_EQ(device.calls, "fvf274 create10 decl1 decl1 ");
    device.calls.clear();
    device.failCreate = true;
    // When creation fails, no declaration may be made current, and the cache must not keep a null
    // entry that the destroy call would then release.
    IDx9FvfSet(&cache, &device, 0x40202);
    EXPECT_EQ(device.calls, "");
    IDx9FvfDestroyCache(&cache, &device);
    EXPECT_EQ(device.calls, "release1 ");

    device.calls.clear();
    // The last argument is the start of the vertices and is added to each field offset: 1000 + 12
    // puts the blend group at 1012, 1000 + 28 the texture set at 1028.
    IGlFvfSet(&device, 0x0107, 1000);
    EXPECT_EQ(device.calls, "on0 at0:3/36@1000 on1 at1:4n/36@1012 on2 at2:3/36@1016 on3 at3:2/36@1028 ");
}

TEST(DdiFvfDeathTest, FrameBesideSeparateTangentDataAsserts)
{
    // EXPECT_DEATH runs the call in a child process and matches the second argument against its
    // error output, so the test depends on the text of the asserted condition.
    EXPECT_DEATH(IDx9FvfFromGrFvf(0x0045), "GR_FVF_TANGENT");
    EXPECT_DEATH(IDx9FvfFromGrFvf(0x0080), "currFlag");
}

TEST(DdiStage, StageBlocks)
{
    struct Case
    {
        const char* name;
        unsigned stage;
        DdiStageDef def;
        DdiStageTarget target;
        std::vector<uint32_t> blocks; // texture-stage block, then sampler block
    };
    // The first field selects the API, 0 for GL and 1 for Direct3D.
    const DdiStageTarget gl = {0, 0, 0, 0, nullptr, 0};
    const DdiStageTarget dx = {1, 0x2 | 0x4, 0, 0, nullptr, 0};
    // A block is a mask followed by one value for each set bit, from the lowest up, where bit n is
    // Direct3D state n. 0x12 is color op (1) and alpha op (4), here 2 and 3; 0xE0 is the magnify,
    // minify and mip filters, here linear, linear, point. States at their default are dropped:
    // modulate (4) is the default color op of stage 0 only, so stage 1 writes it and stage 0 does
    // not.
    const Case cases[] = {
        {"select texture, alpha from argument 2", 0, IStage(0x1, 0, 16), gl, {0x12, 2, 3, 0xE0, 2, 2, 1}},
        {"modulate texture by diffuse in stage 1", 1, IStage(0x1 | 0x400 | 0x2 | 0x800, 13, 13), gl,
         {0x5A, 4, 0, 4, 0, 0xE0, 2, 2, 1}},
        {"op 15 complements argument 1 unless its flag is set", 1, IStage(0x1, 15, 16), gl,
         {0x16, 4, 0x12, 3, 0xE0, 2, 2, 1}},
        {"op 15 with flag 0x40 leaves it plain", 1, IStage(0x1 | 0x40, 15, 16), gl, {0x12, 4, 3, 0xE0, 2, 2, 1}},
        {"swapped op 19 with complemented argument 2", 1, IStage(0x4 | 0x1000, 19, 16), gl,
         {0x1E, 18, 0x11, 3, 3, 0xE0, 2, 2, 1}},
        {"anisotropy asked for: level from the adapter", 0, IStage(0x1, 13, 16, 0x2000), dx,
         {0x10, 3, 0x4E0, 2, 3, 1, 8}},
        {"anisotropy on GL is 4", 0, IStage(0x1, 13, 16, 0x2000), gl, {0x10, 3, 0x4E0, 2, 3, 1, 4}},
        {"mip bias, linear mip filter and clamping", 0, IStage(0x1, 13, 16, 0x8000 | 0x20000 | 0x80 | 0x100), gl,
         {0x10, 3, 0x1E6, 3, 3, 2, 2, 2, IFloatBits(-0.5f)}},
        {"no texture: no clamping and no projection", 0,
         IStage(0x1, 13, 16, 0x80 | 0x100 | 0x1000 | DDI_TEXFLAG_PROCEDURAL_3D, -1, -1), gl, {0x10, 3, 0xE0, 2, 2, 1}},
        {"procedural 3-D coordinates are projected", 0,
         IStage(0x1, 13, 16, 0x1000 | DDI_TEXFLAG_PROCEDURAL_3D, 0, -2), gl,
         {0x1000010, 3, 256, 0xE0, 2, 2, 1}},
    };
    for (const Case& c : cases)
    {
        int ok = 0, alphaRef = 0;
        EXPECT_EQ(IStages(c.def, c.stage, c.target, &ok, &alphaRef), c.blocks) << c.name;
        EXPECT_EQ(ok, 1) << c.name;
    }
}

TEST(DdiStage, StagesWithoutFixedFunctionFormFail)
{
    // Starts at 1 so that the first refusal has to change it.
    int ok = 1, alphaRef = 0;
    EXPECT_TRUE(IStages(IStage(0x1, 8, 16), 0, {0, 0, 0, 0, nullptr, 0}, &ok, &alphaRef).empty());
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(IStages(IStage(0x1, 13, 8), 0, {0, 0, 0, 0, nullptr, 0}, &ok, &alphaRef).empty());
    EXPECT_EQ(ok, 0);
    // Bump mapping is refused only by a Direct3D adapter with compatibility bit 0x400.
    EXPECT_TRUE(IStages(IStage(0x1, 23, 16), 0, {1, 0, 0x400, 0, nullptr, 0}, &ok, &alphaRef).empty());
    EXPECT_EQ(ok, 0);
    IStages(IStage(0x1, 23, 16), 0, {0, 0, 0x400, 0, nullptr, 0}, &ok, &alphaRef);
    EXPECT_EQ(ok, 1);
}

TEST(DdiStage, DeviceMetricAndTrilinearChooseTheMipFilter)
{
    DdiCallbacks callbacks = {};
    callbacks.deviceGetMetric = IGetMetric;
    DdiStageTarget target = {0, 0, 0, 0, &callbacks, 0};
    int ok = 0, alphaRef = 0;
    s_metricSet = 0;
    EXPECT_EQ(IStages(IStage(0x1, 13, 16), 0, target, &ok, &alphaRef), (std::vector<uint32_t>{0x10, 3, 0xE0, 2, 2, 1}));
    s_metricSet = 1;
    s_metric12 = 1; // anisotropic and trilinear
    EXPECT_EQ(IStages(IStage(0x1, 13, 16), 0, target, &ok, &alphaRef),
              (std::vector<uint32_t>{0x10, 3, 0x4E0, 2, 3, 2, 4}));
    // With metric value 2 the minify filter stays linear and the target's trilinear switch decides
    // the mip filter: texture flag 0x10000 holds it at point (1), without the flag it becomes
    // linear (2).
    s_metric12 = 2;
    target.trilinear = 1;
    EXPECT_EQ(IStages(IStage(0x1, 13, 16, 0x10000), 0, target, &ok, &alphaRef),
              (std::vector<uint32_t>{0x10, 3, 0xE0, 2, 2, 1}));
    EXPECT_EQ(IStages(IStage(0x1, 13, 16), 0, target, &ok, &alphaRef),
              (std::vector<uint32_t>{0x10, 3, 0xE0, 2, 2, 2}));
    // The metric variables are shared by the whole file, so the switch is turned off again for
    // whatever test runs next.
    s_metricSet = 0;
}

TEST(DdiStage, RenderStateBlocks)
{
    struct Case
    {
        uint32_t bufferOp;
        uint32_t materialFlags;
        uint32_t texFlags;
        int alphaRef;
        std::vector<uint32_t> blocks;
    };
    // The first two words are 0 in each row, then come two masks and their values. In the third
    // word bit n is render state n: 0xB008000 sets bits 15, 24, 25 and 27, so 1, 63, 4, 1 are
    // alpha test on, reference 63, less-equal and blending on. The last value belongs to the
    // fourth word. Bit 22 is the cull mode, which material flag 0x4 leaves at its default and so
    // out of the mask.
    const Case cases[] = {
        {0, 0, 0, 0, {0, 0, 0x400000, 0x800000, 1, 3}},
        {0, 0x4, 0, 0, {0, 0, 0, 0x800000, 3}},
        {0, 0x8 | 0x800000, 0, 0, {0, 0, 0x400000, 0x800000, 2, 4}},
        {0, 0x4 | 0x1000000, 0x400000, 0, {0, 0, 0x100, 0x800000, 2, 5}},
        {0, 0x4 | 0x2000000, 0, 0, {0, 0, 0, 0x1000000, 2}},
        // Alpha blending with the inverted test: less-equal 255 - 192, or 255 - 128.
        {2, 0x4, 0, 1, {0, 0, 0xB008000, 0x800000, 1, 63, 4, 1, 3}},
        {2, 0x4, 0, 0, {0, 0, 0xB008000, 0x800000, 1, 127, 4, 1, 3}},
        // Op 5 tests greater-equal 0 (the reference is the default, so dropped).
        {5, 0x4, 0, 1, {0, 0, 0xA108000, 0x800000, 1, 5, 7, 1, 3}},
        // Op 7 tests greater-equal 1; blending source alpha, inverse source alpha.
        {7, 0x4, 0, 0, {0, 0, 0xB188000, 0x800000, 1, 5, 6, 1, 7, 1, 3}},
        {3, 0x4, 0, 0, {0, 0, 0x08100000, 0x800000, 2, 1, 3}},
    };
    for (const Case& c : cases)
    {
        DdiStageDef last = {0, (int32_t)c.bufferOp, 0, c.texFlags, -1, -1, -1, -1, -1};
        TArray<uint32_t> data;
        EXPECT_EQ(IDdiShaderStageBuildRenderStates(last, c.materialFlags, &data, c.alphaRef), 1);
        EXPECT_EQ(std::vector<uint32_t>(data.begin(), data.end()), c.blocks)
            << "op " << c.bufferOp << " flags " << std::hex << c.materialFlags;
    }
    // Differs from the first accepted row only in the eighth field, 0 in place of -1, which is
    // enough for the builder to refuse it.
    DdiStageDef bad = {0, 0, 0, 0, -1, -1, -1, 0, -1};
    TArray<uint32_t> data;
    EXPECT_EQ(IDdiShaderStageBuildRenderStates(bad, 0, &data, 0), 0);
    // A refusal must append nothing, not even the empty masks.
    EXPECT_EQ(data.Count(), 0u);
}
