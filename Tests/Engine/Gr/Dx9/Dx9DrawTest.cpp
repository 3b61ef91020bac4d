// Draw batches on the layer, counted call by call: state shadows that send nothing the device
// already has, buffers placed and retired by the shared allocator, the texture budget lowering a
// level, eight lights of a kind drawn with seven, and technique materials whose precompiled vertex
// shader the device refuses drawn in magenta.
#include "Tests/Engine/Gr/Dx9/Dx9Fixture.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrId.h"
#include "Tests/Engine/Gr/Gles3/GlesSceneBuffer.h"
#include "Tests/Support/Gles/GlesScenes.h"
#include "Tests/Support/Gr/D3dTokens.h"
#include "Tests/Support/Gr/Dx9sWriter.h"

#include <string>

namespace
{

using namespace d3dtok;

constexpr uint32_t kQuad = 5, kTextured = 9, kSet = 2; // of GlesSceneBuffer.cpp

uint64_t IStateCalls()
{
    return D3d9LayerCallCount(D3D9_CALL_SET_RENDER_STATE) +
           D3d9LayerCallCount(D3D9_CALL_SET_SAMPLER_STATE) +
           D3d9LayerCallCount(D3D9_CALL_SET_TEXTURE_STAGE_STATE);
}

// One batch: the material with a texture set over the geoset (or dynaset), lit by the mask.
void IBatch(CDdiWriter* w, uint32_t material, uint32_t textureSet, uint32_t geoset,
            uint32_t shaderFlags = 0, uint32_t lightMask = 0, uint32_t type = DDI_CMD_DRAW_GEOSET)
{
    w->BeginBatch();
    DdiCmdSetShader* shader = w->Add<DdiCmdSetShader>(DDI_CMD_SET_SHADER);
    shader->shaderId = material;
    shader->shaderFlags = shaderFlags;
    w->Add<DdiCmdSetMaterial>(DDI_CMD_SET_MATERIAL)->textureSetId = textureSet;
    DdiDrawRecord& draw = w->Add<DdiCmdDraw>(type)->draw;
    draw.geometryId = geoset;
    draw.color = 0xFFFFFFFF;
    draw.lightMask = lightMask;
    w->EndBatch();
}

uint32_t IRgb(const GlesPixels& p, uint32_t x, uint32_t y)
{
    const uint8_t* at = &p.bytes[(size_t)y * p.pitch + 4 * x]; // B, G, R, A
    return (uint32_t)at[2] << 16 | at[1] << 8 | at[0];
}

} // namespace

class Dx9DrawTest : public Dx9DeviceTest
{
protected:
    void SetUp() override
    {
        Dx9DeviceTest::SetUp();
        GlesSceneBufferSetUp();
    }
    unsigned Present()
    {
        CDdiWriter w;
        w.Add<DdiCmdPresent>(DDI_CMD_PRESENT);
        return Run(w);
    }
};

TEST_F(Dx9DrawTest, ASecondIdenticalFrameSendsNoStateTheDeviceHas)
{
    ASSERT_EQ(Open(), DDI_OK);
    CDdiWriter frame;
    GlesSceneBufferDrawTextured(&frame);
    ASSERT_EQ(Run(frame), DDI_OK);
    ASSERT_EQ(Present(), DDI_OK);
    const uint64_t states = IStateCalls();
    const uint64_t draws = D3d9LayerCallCount(D3D9_CALL_DRAW);
    ASSERT_EQ(Run(frame), DDI_OK);
    EXPECT_EQ(D3d9LayerCallCount(D3D9_CALL_DRAW), draws + 1);
    EXPECT_EQ(IStateCalls(), states);
    // The same picture all the same.
    GlesPixels pixels;
    ASSERT_TRUE(ReadPixels(&pixels));
    GlesExpectGolden(pixels, GlesSceneFile(GLES_SCENE_TEXTURED_LINEAR));
}

TEST_F(Dx9DrawTest, AGeosetDrawsTheVerticesItUsesNotAllItHolds)
{
    // Six vertices of the quad's layout (five floats each): its four and two spare ones with its
    // indices, or its two triangles' six without indices.
    struct Case
    {
        const char* what;
        bool indexed;
        uint32_t used, drawn;
    };
    const Case cases[] = {
        {"indexed, four of six used", true, 4, 4},
        {"no indices, one triangle of two used", false, 3, 3},
        {"no indices, all used", false, 0, 6},
    };
    ASSERT_EQ(Open(), DDI_OK);
    uint32_t id = 60;
    for (const Case& c : cases)
    {
        const FakeGeoset& quad = GlesFakeGeoset(kQuad);
        FakeGeoset& g = GlesFakeGeoset(id);
        g.fvf = quad.fvf;
        g.vertices.clear();
        g.indices.clear();
        if (c.indexed)
        {
            g.vertices = quad.vertices;
            g.vertices.insert(g.vertices.end(), quad.vertices.begin(), quad.vertices.begin() + 10);
            g.indices = quad.indices;
        }
        else
            for (uint16_t index : quad.indices)
                g.vertices.insert(g.vertices.end(), quad.vertices.begin() + 5 * index,
                                  quad.vertices.begin() + 5 * index + 5);
        ASSERT_EQ(g.vertices.size(), 30u) << c.what;
        g.vertexCount = 6;
        g.usedVertexCount = c.used;
        CDdiWriter w;
        GlesSceneBufferDrawTextured(&w);
        IBatch(&w, kTextured, kSet, id++);
        ASSERT_EQ(Run(w), DDI_OK) << c.what;
        EXPECT_EQ(D3d9LayerLastDrawVertices(), c.drawn) << c.what;
        ASSERT_EQ(Present(), DDI_OK);
    }
}

TEST_F(Dx9DrawTest, GeosetsShareAVertexBufferThatIsRetiredAfter600IdleFrames)
{
    ASSERT_EQ(Open(), DDI_OK);
    // A second quad of its own id.
    FakeGeoset& copy = GlesFakeGeoset(40);
    copy = GlesFakeGeoset(kQuad);
    CDdiWriter w;
    GlesSceneBufferDrawTextured(&w);
    IBatch(&w, kTextured, kSet, 40);
    ASSERT_EQ(Run(w), DDI_OK);
    // One shared buffer for both quads' vertices, one for their indices.
    EXPECT_EQ(D3d9LayerCallCount(D3D9_CALL_CREATE_VERTEX_BUFFER), 1u);
    EXPECT_EQ(D3d9LayerCallCount(D3D9_CALL_CREATE_INDEX_BUFFER), 1u);
    // The second frame finds them uploaded.
    ASSERT_EQ(Present(), DDI_OK);
    const unsigned fetched = GlesFakeGeoset(40).fetched;
    ASSERT_EQ(Run(w), DDI_OK);
    EXPECT_EQ(GlesFakeGeoset(40).fetched, fetched);
    // The end of the frame that bound them, then 600 idle frames: they survive; one more goes.
    const unsigned live = D3d9LayerLiveObjects();
    for (int frame = 0; frame < 601; ++frame)
        ASSERT_EQ(Present(), DDI_OK);
    EXPECT_EQ(D3d9LayerLiveObjects(), live);
    ASSERT_EQ(Present(), DDI_OK);
    EXPECT_EQ(D3d9LayerLiveObjects(), live - 2);
    // Drawn again, they are uploaded again.
    ASSERT_EQ(Run(w), DDI_OK);
    EXPECT_GT(GlesFakeGeoset(40).fetched, fetched);
    GlesPixels pixels;
    ASSERT_TRUE(ReadPixels(&pixels));
    GlesExpectGolden(pixels, GlesSceneFile(GLES_SCENE_TEXTURED_LINEAR));
}

TEST_F(Dx9DrawTest, TextureBudgetLowersALevelOfTheTextureThatDoesNotFit)
{
    // A desktop of the back buffer's size: the device's own surfaces are 3 x 12,288 bytes. The
    // video memory holds them and half of a 256 x 256 texture with its levels (349,525 bytes).
    D3d9LayerAdapter adapter;
    D3d9LayerDefaultAdapter(&adapter);
    adapter.desktop = {kWidth, kHeight, 60, D3DFMT_X8R8G8B8};
    adapter.followsScreen = 0; // this desktop, not the display's the test may run under
    adapter.dedicatedMemory = 3 * 12288 + 349525 / 2;
    D3d9LayerSetAdapters(&adapter, 1);
    FakeTexture& big = GlesFakeTexture(50);
    big.width = big.height = 256;
    big.levels = 9;
    GlesFakeTextureFill(&big, 3);
    GlesFakeTextureSet(51) = {50};
    ASSERT_EQ(Open(), DDI_OK);
    for (int frame = 0; frame < 5; ++frame)
    {
        CDdiWriter w;
        IBatch(&w, kTextured, 51, kQuad);
        ASSERT_EQ(Run(w), DDI_OK);
        ASSERT_EQ(Present(), DDI_OK);
        // A texture is not charged in the frame that made it. The first frame over budget takes
        // one level away; a quarter of the size then fits and nothing changes any more.
        EXPECT_EQ(D3d9LayerCallCount(D3D9_CALL_SET_LOD), frame ? 1u : 0u) << frame;
    }
}

TEST_F(Dx9DrawTest, EightLightsOfAKindDrawWithSeven)
{
    ASSERT_EQ(Open(), DDI_OK);
    CDdiWriter w;
    for (uint32_t slot = 0; slot < 8; ++slot)
    {
        DdiCmdSetLight* light = w.Add<DdiCmdSetLight>(DDI_CMD_SET_LIGHT);
        light->slot = slot;
        light->lightType = 1; // point
        light->color[0] = light->color[1] = light->color[2] = 0.1f;
        light->position[2] = -1.0f;
        light->farDist = 40.0f;
    }
    w.Add<DdiCmdClear>(DDI_CMD_CLEAR)->flags = 3;
    IBatch(&w, 11, kSet, 6, 0x80000, 0xFF); // the lit material over the quad with normals
    ASSERT_EQ(Run(w), DDI_OK);
    EXPECT_EQ(D3d9LayerCallCount(D3D9_CALL_DRAW), 1u);
    EXPECT_EQ(D3d9LayerCallCount(D3D9_CALL_CREATE_VERTEX_SHADER), 1u);
}

namespace
{

// vs_2_0: oPos = v0 x grWorldViewProj; ps_2_0: red.
const std::vector<uint32_t> s_vs = Cat({{0xFFFE0200},
                                        Dcl(0, 0, D(INPUT, 0)),
                                        {I2(20, 3), D(RASTOUT, 0), S(INPUT, 0), S(CONST, 0)},
                                        {END}});
const std::vector<uint32_t> s_redPs = {0xFFFF0200,     I2(81, 5),   D(CONST, 0), F(1),
                                       F(0),           F(0),        F(1),        I2(1, 2),
                                       D(COLOROUT, 0), S(CONST, 0), END};

bool IRefuseVs20(const uint32_t* tokens, unsigned)
{
    return tokens[0] == 0xFFFE0200;
}

} // namespace

TEST_F(Dx9DrawTest, APrecompiledVertexShaderTheDeviceRefusesDrawsInMagentaWithALogLine)
{
    ASSERT_EQ(Open(), DDI_OK);
    Dx9sDesc desc;
    desc.shaders = {{s_vs, {0 | 4u << 16}, {"grWorldViewProj"}}, {s_redPs, {}, {}}};
    Dx9sTechniqueDesc technique;
    technique.name = "high";
    Dx9sPassDesc pass;
    pass.vertexShader = 0;
    pass.pixelShader = 1;
    technique.passes = {pass};
    desc.techniques = {technique};
    FakeShader& shader = GlesFakeShader(70);
    shader.binary = true;
    shader.dx9s = CDx9sWriter().Write(desc);
    shader.slots = {0};
    GlesFakeSetShaderQuality(3);
    const auto draw = [this](uint32_t material)
    {
        CDdiWriter w;
        w.Add<DdiCmdApplyChanges>(DDI_CMD_APPLY_CHANGES)->dirty = 0x1000;
        DdiCmdClear* clear = w.Add<DdiCmdClear>(DDI_CMD_CLEAR);
        clear->flags = 3;
        clear->color = GLES_SCENE_CLEAR;
        IBatch(&w, material, kSet, kQuad);
        EXPECT_EQ(Run(w), DDI_OK);
        GlesPixels pixels;
        EXPECT_TRUE(ReadPixels(&pixels));
        return IRgb(pixels, kWidth / 2, kHeight / 2);
    };
    D3d9LayerRefuseVertexShaders(IRefuseVs20);
    LogQueue* log = LogQueueCreate(0);
    EXPECT_EQ(draw(70), 0xFF00FFu);
    EXPECT_EQ(draw(70), 0xFF00FFu); // asked again, the default stands in at once
    bool logged = false;
    int severity = 0;
    while (const char16_t* line = LogQueueRead(log, &severity))
        logged |= std::u16string(line).find(u"Failed to create precompiled vertex shader") == 0;
    EXPECT_TRUE(logged);
    LogQueueDestroy(log);
}
