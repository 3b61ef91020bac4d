// Technique materials through the command stream: a "DX9S" block from the test-side writer whose
// techniques draw in colours of their own, chosen by first letter and shader quality; the low
// technique samples the material's texture times a material constant, compared with the
// reference program's picture; a bad block falls back to the stage shader with its log line.
#include "Tests/Engine/Gr/Gles3/GlesFixture.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/Ddi/DdiConst.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Tests/Support/Gles/GlesScenes.h"
#include "Tests/Support/Gr/D3dTokens.h"
#include "Tests/Support/Gr/Dx9sWriter.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

using namespace d3dtok;

constexpr uint32_t kTechGeoset = 5;
constexpr uint32_t kTechTextureSet = 2;
constexpr uint32_t kTechTexture = 1;

// vs_2_0: oPos = v0 x grWorldViewProj, oT0 = v1 x uvScale (a constant of the device).
const std::vector<uint32_t> s_techVs = Cat({{0xFFFE0200},
                                           Dcl(0, 0, D(INPUT, 0)),
                                           Dcl(5, 0, D(INPUT, 1)),
                                           {I2(20, 3), D(RASTOUT, 0), S(INPUT, 0), S(CONST, 0)},
                                           {I2(5, 3), D(OUTPUT, 0), S(INPUT, 1), S(CONST, 4)},
                                           {END}});

// ps_2_0: one colour.
std::vector<uint32_t> ISolidPs(float r, float g, float b)
{
    return {0xFFFF0200, I2(81, 5), D(CONST, 0), F(r), F(g), F(b), F(1.0f),
            I2(1, 2),   D(COLOROUT, 0), S(CONST, 0), END};
}

// ps_2_0: the texture of stage 0 times the constant "tint".
const std::vector<uint32_t> s_techTintPs = Cat({{0xFFFF0200},
                                               {I2(31, 2), 0x80000000u, D(TEX, 0)},
                                               DclSampler(2, 0),
                                               {I2(66, 3), D(TEMP, 0), S(TEX, 0), S(SAMPLER, 0)},
                                               {I2(5, 3), D(TEMP, 0), S(TEMP, 0), S(CONST, 0)},
                                               {I2(1, 2), D(COLOROUT, 0), S(TEMP, 0)},
                                               {END}});

// Techniques of the given names: "h..." red, "m..." green, "l..." the tinted texture, others blue.
// Every pass also asks for a depth state GL does not translate (D3DRS_ZENABLE, state 7).
Dx9sDesc ITechniques(std::vector<std::string> names)
{
    Dx9sDesc desc;
    desc.stateLists = {{1u << 5 | 1u << 6, 2, 2}}; // bilinear magnification and minification
    desc.shaders = {{s_techVs, {0 | 4u << 16, 4 | 1u << 16}, {"grWorldViewProj", "uvScale"}},
                    {ISolidPs(1, 0, 0), {}, {}},
                    {ISolidPs(0, 1, 0), {}, {}},
                    {ISolidPs(0, 0, 1), {}, {}},
                    {s_techTintPs, {0 | 1u << 16}, {"tint"}}};
    for (const std::string& name : names)
    {
        Dx9sTechniqueDesc technique;
        technique.name = name;
        Dx9sPassDesc pass;
        pass.renderStates = {1u << 7, 0, 2};
        pass.vertexShader = 0;
        pass.pixelShader = name[0] == 'h' ? 1 : name[0] == 'm' ? 2 : name[0] == 'l' ? 4 : 3;
        if (name[0] == 'l')
        {
            pass.samplerLists = {0};
            pass.stages = {{0}};
            pass.stageTextures = {0};
        }
        technique.passes = {pass};
        desc.techniques.push_back(technique);
    }
    return desc;
}

std::u16string IText(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The lines logged since the queue was made, read once.
std::u16string ILines(LogQueue* log)
{
    int severity = 0;
    std::u16string lines;
    while (const char16_t* line = LogQueueRead(log, &severity))
        lines += std::u16string(line) + u"\n";
    return lines;
}

} // namespace

class GlTechniqueTest : public GlesDeviceTest
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(Open(), DDI_OK);
        GlesFakeSceneTexture(kTechTexture);
        GlesFakeTextureSet(kTechTextureSet) = {kTechTexture};
        FakeGeoset& geoset = GlesFakeGeoset(kTechGeoset);
        geoset.fvf = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
        geoset.vertices = GlesSceneVertices();
        geoset.vertexCount = 4;
        geoset.indices = GlesSceneIndices();
    }

    // A material of a material file carrying this block (stage passes of its own as given).
    void Material(uint32_t id, const std::vector<uint8_t>& block, std::vector<FakeShaderPass> stagePasses = {})
    {
        FakeShader& shader = GlesFakeShader(id);
        shader.binary = true;
        shader.dx9s = block;
        shader.slots = {0};
        shader.passes = std::move(stagePasses);
    }

    // The quality metric, applied.
    void Quality(uint32_t quality)
    {
        GlesFakeSetShaderQuality(quality);
        CDdiWriter writer;
        writer.Add<DdiCmdApplyChanges>(DDI_CMD_APPLY_CHANGES)->dirty = 0x1000;
        ASSERT_EQ(Run(writer), DDI_OK);
    }

    // Clears, draws the quad with the material (and the "tint" constant when given) and reads back.
    GlesPixels Draw(uint32_t material, const float* tint)
    {
        DdiMatConst constant = {GlesFakeMatConst("tint"), {}};
        if (tint)
            memcpy(constant.value, tint, 16);
        EXPECT_EQ(Clear(3, GLES_SCENE_CLEAR), DDI_OK);
        CDdiWriter writer;
        writer.BeginBatch();
        writer.Add<DdiCmdSetShader>(DDI_CMD_SET_SHADER)->shaderId = material;
        writer.Add<DdiCmdSetMaterial>(DDI_CMD_SET_MATERIAL)->textureSetId = kTechTextureSet;
        DdiDrawRecord& draw = writer.Add<DdiCmdDraw>(DDI_CMD_DRAW_GEOSET)->draw;
        draw.geometryId = kTechGeoset;
        draw.color = 0xFFFFFFFF;
        draw.constants = tint ? &constant : nullptr;
        draw.constantCount = tint ? 1 : 0;
        writer.EndBatch();
        EXPECT_EQ(Run(writer), DDI_OK);
        GlesPixels pixels;
        EXPECT_TRUE(ReadPixels(&pixels));
        return pixels;
    }

    // The pixel in the middle of the quad, and one outside it (the clear colour there).
    static uint32_t Middle(const GlesPixels& p) { return Rgb(p, p.width / 2, p.height / 2); }
    static uint32_t Outside(const GlesPixels& p) { return Rgb(p, 1, 1); }
    static uint32_t Rgb(const GlesPixels& p, uint32_t x, uint32_t y)
    {
        const uint8_t* at = &p.bytes[(size_t)y * p.pitch + 4 * x];
        return (uint32_t)at[0] << 16 | at[1] << 8 | at[2];
    }
};

TEST_F(GlTechniqueTest, TechniqueIsChosenByFirstLetterAndQuality)
{
    constexpr uint32_t kClear = GLES_SCENE_CLEAR & 0xFFFFFF;
    const struct
    {
        std::vector<std::string> names;
        uint32_t quality;
        uint32_t middle;
        bool loggedName;
    } cases[] = {
        {{"high", "med", "low"}, 3, 0xFF0000, false},
        {{"high", "med", "low"}, 2, 0x00FF00, false},
        {{"high", "med"}, 1, 0x00FF00, false}, // none suits: the last examined
        {{"high", "x", "low"}, 2, 0x0000FF, true},
        {{"high", "med", "low"}, 0, kClear, false}, // no technique: the stage shader, which has no pass
    };
    uint32_t material = 40;
    for (const auto& c : cases)
    {
        Quality(c.quality);
        Material(++material, CDx9sWriter().Write(ITechniques(c.names)));
        LogQueue* log = LogQueueCreate(0);
        const GlesPixels pixels = Draw(material, nullptr);
        EXPECT_EQ(Middle(pixels), c.middle) << c.names[1] << " q" << c.quality;
        EXPECT_EQ(Outside(pixels), kClear);
        const std::u16string lines = ILines(log);
        const std::u16string name = u"Invalid shader technique name for " + IText(std::to_string(material) + ".");
        EXPECT_EQ(lines.find(name) != std::u16string::npos, c.loggedName) << c.quality;
        // The technique asks for a state GL does not translate: left out, logged.
        EXPECT_EQ(lines.find(u"states GL does not translate left out") != std::u16string::npos, c.quality != 0);
        LogQueueDestroy(log);
    }
}

TEST_F(GlTechniqueTest, LowTechniqueSamplesTheLayerTimesItsMaterialConstant)
{
    Quality(1);
    Material(50, CDx9sWriter().Write(ITechniques({"high", "med", "low"})));
    const float one[4] = {1, 1, 1, 1};
    // The device has no "uvScale" yet: the vertex shader's constant is not sent and reads 0, so
    // the whole quad takes the texel at (0, 0).
    const GlesPixels unscaled = Draw(50, one);
    EXPECT_EQ(Middle(unscaled), Rgb(unscaled, unscaled.width / 4, unscaled.height / 2));
    EXPECT_NE(Middle(unscaled), Outside(unscaled));
    std::vector<float>& device = GlesFakeDeviceConstants();
    const uint32_t scale = GlesFakeMatConst("uvScale");
    device.assign(4 * (scale + 1), 0.0f);
    std::fill(device.begin() + 4 * scale, device.end(), 1.0f);
    GlesExpectGolden(Draw(50, one), GlesSceneFile(GLES_SCENE_TEXTURED_LINEAR));
    // Without the draw's "tint" the pixel shader reads zeros: the quad is black.
    EXPECT_EQ(Middle(Draw(50, nullptr)), 0u);
    // Command 32 answers for the technique shader.
    CDdiWriter writer;
    writer.Add<DdiCmdCreateShader>(DDI_CMD_CREATE_SHADER)->shaderId = 50;
    EXPECT_EQ(Run(writer), DDI_OK);
}

TEST_F(GlTechniqueTest, BadBlockIsLoggedAndTheStageShaderDraws)
{
    Quality(3);
    CDx9sWriter writer;
    std::vector<uint8_t> block = writer.Write(ITechniques({"high"}));
    CDx9sWriter::Put(&block, writer.passChunks[0] + 32, 8); // eight stages
    Material(60, block, {{{s_textured, s_blend}, 0x4, 0}});
    LogQueue* log = LogQueueCreate(0);
    GlesExpectGolden(Draw(60, nullptr), GlesSceneFile(GLES_SCENE_TEXTURED_LINEAR));
    EXPECT_NE(ILines(log).find(u"Invalid shader data for 60."), std::u16string::npos);
    LogQueueDestroy(log);
}
