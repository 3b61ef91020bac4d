// Draw batches through the command stream: a geoset uploaded once from the fake core, drawn with
// the stage shader of its material (the generated vertex shader and the pass's fragment shader),
// read back through command 16 and compared with the reference program's picture of the same
// scene: each channel within 2, at most 0.5% of the pixels beyond.
#include "Tests/Engine/Gr/Gles3/GlesFixture.h"

#include "Engine/Gr/Ddi/DdiDispatch.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrId.h"
#include "Tests/Support/Gles/GlesScenes.h"

#include <GLES3/gl3.h>
#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

constexpr uint32_t kGeoset = 5;
constexpr uint32_t kMaterial = 9;
constexpr uint32_t kTextureSet = 2;
constexpr uint32_t kTexture = 1;

constexpr uint32_t kCutout = 10;
constexpr uint32_t kLit = 11;
constexpr uint32_t kLitGeoset = 6;
constexpr uint32_t kShaderLit = 0x80000; // shader flag: the draw's lights light it

// The texture, colour and alpha, then the cutout blend (drawn where alpha is at least 128).
const DdiStageDef s_texturedAlpha = {0x3, 0, 0, 0, 0, 0, -1, 0, 0};
const DdiStageDef s_cutoutBlend = {0, 1, 0, 0, -1, -1, -1, -1, -1};
// No texture: the lit vertex colour times the colour so far, alpha kept.
const DdiStageDef s_modulateDiffuse = {0x10, 13, 16, 0, -1, 0x7FFFFFFF, -1, 0, 0};

} // namespace

class GlDrawTest : public GlesDeviceTest
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(Open(), DDI_OK);
        GlesFakeSceneTexture(kTexture);
        GlesFakeTextureSet(kTextureSet) = {kTexture};
        FakeGeoset& geoset = GlesFakeGeoset(kGeoset);
        geoset.fvf = GR_FVF_POSITION | 0x100;
        geoset.vertices = GlesSceneVertices();
        geoset.vertexCount = 4;
        geoset.indices = GlesSceneIndices();
        GlesFakeShader(kMaterial).passes = {{{s_textured, s_blend}, 0x4, 0}};
        GlesFakeShader(kCutout).passes = {{{s_texturedAlpha, s_cutoutBlend}, 0x4, 0}};
        GlesFakeShader(kLit).passes = {{{s_texturedAlpha, s_modulateDiffuse, s_blend}, 0x4, 0}};

        // The quad again with its normal after each position.
        FakeGeoset& lit = GlesFakeGeoset(kLitGeoset);
        lit.fvf = GR_FVF_POSITION | GR_FVF_NORMAL | 0x100;
        lit.vertexCount = 4;
        lit.indices = GlesSceneIndices();
        for (unsigned v = 0; v < 4; ++v)
        {
            lit.vertices.insert(lit.vertices.end(), geoset.vertices.begin() + v * 5,
                                geoset.vertices.begin() + v * 5 + 3);
            lit.vertices.insert(lit.vertices.end(), GLES_SCENE_NORMAL, GLES_SCENE_NORMAL + 3);
            lit.vertices.insert(lit.vertices.end(), geoset.vertices.begin() + v * 5 + 3,
                                geoset.vertices.begin() + v * 5 + 5);
        }

        // Slot 3: the scene's directional light (colours arrive blue first).
        CDdiWriter writer;
        DdiCmdSetLight* light = writer.Add<DdiCmdSetLight>(DDI_CMD_SET_LIGHT);
        light->slot = 3;
        light->lightType = 0;
        for (int i = 0; i < 3; ++i)
        {
            light->color[i] = GLES_SCENE_LIGHT_COLOR[2 - i];
            light->secondaryColor[i] = GLES_SCENE_LIGHT_AMBIENT[2 - i];
            light->position[i] = GLES_SCENE_LIGHT_DIRECTION[i];
        }
        light->farDist = 1000.0f;
        ASSERT_EQ(Run(writer), DDI_OK);
    }

    // One batch: the shader record, the layer set and `draws` draws of the geoset.
    unsigned DrawBatch(unsigned draws, uint32_t shaderId = kMaterial,
                       uint32_t drawType = DDI_CMD_DRAW_GEOSET, uint32_t shaderFlags = 0)
    {
        const bool lit = shaderId == kLit;
        CDdiWriter writer;
        writer.BeginBatch();
        DdiCmdSetShader* shader = writer.Add<DdiCmdSetShader>(DDI_CMD_SET_SHADER);
        shader->shaderId = shaderId;
        shader->shaderFlags = (lit ? kShaderLit : 0) | shaderFlags;
        writer.Add<DdiCmdSetMaterial>(DDI_CMD_SET_MATERIAL)->textureSetId = kTextureSet;
        for (unsigned i = 0; i < draws; ++i)
        {
            DdiDrawRecord& draw = writer.Add<DdiCmdDraw>(drawType)->draw;
            draw.geometryId = lit ? kLitGeoset : kGeoset;
            draw.color = 0xFFFFFFFF;
            draw.lightMask = 1u << 3;
        }
        writer.EndBatch();
        return Run(writer);
    }
};

TEST_F(GlDrawTest, StageShaderBatchesDrawTheScenesOfTheReference)
{
    const struct
    {
        uint32_t material;
        unsigned scene;
    } cases[] = {{kMaterial, GLES_SCENE_TEXTURED_LINEAR},
                 {kCutout, GLES_SCENE_ALPHA_TEST_LINEAR},
                 {kMaterial, GLES_SCENE_FOG_LINEAR},
                 {kLit, GLES_SCENE_LIT_LINEAR}};
    for (const auto& c : cases)
    {
        // Fog on for the fogged scene, off (far distance 0) for the others.
        CDdiWriter fog;
        DdiCmdSetFog* setFog = fog.Add<DdiCmdSetFog>(DDI_CMD_SET_FOG);
        setFog->color = GLES_SCENE_FOG_COLOR;
        setFog->nearDist = GlesSceneFog(c.scene) ? GLES_SCENE_FOG_NEAR : 0.0f;
        setFog->farDist = GlesSceneFog(c.scene) ? GLES_SCENE_FOG_FAR : 0.0f;
        ASSERT_EQ(Run(fog), DDI_OK);
        ASSERT_EQ(Clear(1, GLES_SCENE_CLEAR), DDI_OK);
        ASSERT_EQ(DrawBatch(1, c.material), DDI_OK);
        ExpectGolden(GlesSceneFile(c.scene));
    }
}

TEST_F(GlDrawTest, GeosetIsUploadedOnceAndDrawsAgainFromItsCache)
{
    ASSERT_EQ(Clear(1, GLES_SCENE_CLEAR), DDI_OK);
    ASSERT_EQ(DrawBatch(3), DDI_OK);
    ASSERT_EQ(Clear(1, GLES_SCENE_CLEAR), DDI_OK);
    ASSERT_EQ(DrawBatch(1), DDI_OK);
    EXPECT_EQ(GlesFakeGeoset(kGeoset).fetched, 1u);
    ExpectGolden(GlesSceneFile(GLES_SCENE_TEXTURED_LINEAR));
}

TEST_F(GlDrawTest, DynasetIsFilledForEveryDrawAndDrawsLikeTheGeoset)
{
    ASSERT_EQ(Clear(1, GLES_SCENE_CLEAR), DDI_OK);
    ASSERT_EQ(DrawBatch(2, kMaterial, DDI_CMD_DRAW_DYNAMIC), DDI_OK);
    EXPECT_EQ(GlesFakeGeoset(kGeoset).fetched, 2u);
    ExpectGolden(GlesSceneFile(GLES_SCENE_TEXTURED_LINEAR));
}

// A wireframe shader draws the edges of each triangle as lines (GL ES has no fill mode): of the
// scene's quad its four sides and its diagonal, nothing inside. The line list is made with the
// geometry, so the geoset drawn solid again afterwards fills the quad as before.
TEST_F(GlDrawTest, WireframeDrawsEachTrianglesEdgesAndTheGeosetStillFillsAfterwards)
{
    const uint8_t clear[4] = {0x20, 0x30, 0x40, 0xFF};
    // Whether a pixel within one of (x, y), in clip space, is drawn.
    const auto drawnNear = [&](const GlesPixels& p, float x, float y)
    {
        const int px = (int)((x + 1) / 2 * (float)p.width), py = (int)((1 - y) / 2 * (float)p.height);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const int cx = std::clamp(px + dx, 0, (int)p.width - 1), cy = std::clamp(py + dy, 0, (int)p.height - 1);
                if (memcmp(&p.bytes[(size_t)cy * p.pitch + 4 * (size_t)cx], clear, 4) != 0)
                    return true;
            }
        return false;
    };
    for (const uint32_t drawType : {DDI_CMD_DRAW_GEOSET, DDI_CMD_DRAW_DYNAMIC})
    {
        // Two frames: the second draws from what the first made.
        for (int frame = 0; frame < 2; ++frame)
        {
            ASSERT_EQ(Clear(1, GLES_SCENE_CLEAR), DDI_OK);
            ASSERT_EQ(DrawBatch(1, kMaterial, drawType, DDI_SHADER_WIREFRAME), DDI_OK);
            GlesPixels pixels;
            ASSERT_TRUE(ReadPixels(&pixels));
            // The sides' midpoints (left, right, bottom, top) and the diagonal's.
            const float edges[5][2] = {{-0.75f, 0.125f}, {0.75f, 0.125f}, {0, -0.5f}, {0, 0.75f}, {0, 0.125f}};
            for (const auto& e : edges)
                EXPECT_TRUE(drawnNear(pixels, e[0], e[1])) << drawType << " frame " << frame << " at " << e[0] << ", " << e[1];
            // Inside either triangle, off the lines.
            EXPECT_FALSE(drawnNear(pixels, -0.4f, -0.2f)) << drawType << " frame " << frame;
            EXPECT_FALSE(drawnNear(pixels, 0.4f, 0.45f)) << drawType << " frame " << frame;
        }
        ASSERT_EQ(Clear(1, GLES_SCENE_CLEAR), DDI_OK);
        ASSERT_EQ(DrawBatch(1, kMaterial, drawType), DDI_OK);
        ExpectGolden(GlesSceneFile(GLES_SCENE_TEXTURED_LINEAR));
    }
}

TEST_F(GlDrawTest, MaterialWithoutPassesDrawsNothing)
{
    GlesFakeShader(kMaterial + 1).passes = {};
    ASSERT_EQ(Clear(1, GLES_SCENE_CLEAR), DDI_OK);
    ASSERT_EQ(DrawBatch(1, kMaterial + 1), DDI_OK);
    GlesPixels pixels;
    ASSERT_TRUE(ReadPixels(&pixels));
    const uint8_t clear[4] = {0x20, 0x30, 0x40, 0xFF};
    for (size_t i = 0; i < pixels.bytes.size(); i += 4)
        ASSERT_EQ(memcmp(&pixels.bytes[i], clear, 4), 0) << "pixel " << i / 4;
}

TEST_F(GlDrawTest, CullModesDropTheFacesTheyNameAsSeenOnTheScreen)
{
    // The scene's quad runs clockwise as seen; the same quad wound the other way runs
    // counter-clockwise. Material flag 0x4 culls counter-clockwise (the default), 0x8 clockwise,
    // 0x10 nothing.
    constexpr uint32_t kReversed = 40, kCullCcw = 41, kCullCw = 42, kCullNone = 43;
    FakeGeoset& reversed = GlesFakeGeoset(kReversed);
    reversed = GlesFakeGeoset(kGeoset);
    reversed.indices = {0, 1, 2, 2, 1, 3};
    GlesFakeShader(kCullCcw).passes = {{{s_textured, s_blend}, 0x4, 0}};
    GlesFakeShader(kCullCw).passes = {{{s_textured, s_blend}, 0x8, 0}};
    GlesFakeShader(kCullNone).passes = {{{s_textured, s_blend}, 0x10, 0}};
    const struct
    {
        uint32_t material, geoset;
        bool shows;
    } cases[] = {{kCullCcw, kGeoset, true},   {kCullCcw, kReversed, false}, {kCullCw, kGeoset, false},
                 {kCullCw, kReversed, true},  {kCullNone, kGeoset, true},   {kCullNone, kReversed, true}};
    const uint8_t clear[4] = {0x20, 0x30, 0x40, 0xFF};
    for (const auto& c : cases)
    {
        ASSERT_EQ(Clear(1, GLES_SCENE_CLEAR), DDI_OK);
        CDdiWriter writer;
        writer.BeginBatch();
        writer.Add<DdiCmdSetShader>(DDI_CMD_SET_SHADER)->shaderId = c.material;
        writer.Add<DdiCmdSetMaterial>(DDI_CMD_SET_MATERIAL)->textureSetId = kTextureSet;
        writer.Add<DdiCmdDraw>(DDI_CMD_DRAW_GEOSET)->draw.geometryId = c.geoset;
        writer.EndBatch();
        ASSERT_EQ(Run(writer), DDI_OK);
        GlesPixels pixels;
        ASSERT_TRUE(ReadPixels(&pixels));
        const uint8_t* centre = &pixels.bytes[(size_t)(pixels.height / 2) * pixels.pitch + 4 * (pixels.width / 2)];
        EXPECT_EQ(memcmp(centre, clear, 4) != 0, c.shows) << "material " << c.material << ", geoset " << c.geoset;
    }
}

TEST_F(GlDrawTest, PassesSetDepthOffsetAndColourWritesOfTheirFlags)
{
    // Material flag 0x40: alpha-only writes; 0x40000000 on the shader: later passes offset by
    // -pass units; shader flag 0x100: no depth writes; 0x80: no depth test.
    constexpr uint32_t kTwoPass = 20, kAlphaOnly = 21;
    GlesFakeShader(kTwoPass).passes = {{{s_textured, s_blend}, 0x4, 0},
                                       {{s_textured, s_blend}, 0x4, 0}};
    GlesFakeShader(kAlphaOnly).passes = {{{s_textured, s_blend}, 0x4 | 0x40, 0}};
    struct Case
    {
        uint32_t material, shaderFlags;
        bool offset;
        float units;
        GLboolean colorWrites[4];
        GLboolean depthWrite, depthTest;
    };
    const Case cases[] = {
        {kTwoPass, 0x40000000, true, -1.0f, {1, 1, 1, 1}, 1, 1},
        {kMaterial, 0, false, 0.0f, {1, 1, 1, 1}, 1, 1},
        {kAlphaOnly, 0, false, 0.0f, {0, 0, 0, 1}, 1, 1},
        {kMaterial, 0x100, false, 0.0f, {1, 1, 1, 1}, 0, 1},
        {kMaterial, 0x80, false, 0.0f, {1, 1, 1, 1}, 1, 0},
    };
    for (const Case& c : cases)
    {
        CDdiWriter writer;
        writer.BeginBatch();
        DdiCmdSetShader* shader = writer.Add<DdiCmdSetShader>(DDI_CMD_SET_SHADER);
        shader->shaderId = c.material;
        shader->shaderFlags = c.shaderFlags;
        writer.Add<DdiCmdSetMaterial>(DDI_CMD_SET_MATERIAL)->textureSetId = kTextureSet;
        writer.Add<DdiCmdDraw>(DDI_CMD_DRAW_GEOSET)->draw.geometryId = kGeoset;
        writer.EndBatch();
        ASSERT_EQ(Run(writer), DDI_OK) << c.material;

        EXPECT_EQ(glIsEnabled(GL_POLYGON_OFFSET_FILL), (GLboolean)c.offset) << c.material;
        if (c.offset)
        {
            GLfloat units = 0;
            glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
            EXPECT_EQ(units, c.units);
        }
        GLboolean writes[4] = {};
        glGetBooleanv(GL_COLOR_WRITEMASK, writes);
        EXPECT_EQ(std::vector<GLboolean>(writes, writes + 4),
                  std::vector<GLboolean>(c.colorWrites, c.colorWrites + 4))
            << c.material;
        GLboolean depthWrite = 0;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
        EXPECT_EQ(depthWrite, c.depthWrite) << c.material << " " << c.shaderFlags;
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), c.depthTest) << c.material << " " << c.shaderFlags;
    }
}

TEST_F(GlDrawTest, ClipPlaneCutsAlongItsPlaneUntilItIsCleared)
{
    // Only x >= 0 stays: the left half of the quad shows the clear colour.
    CDdiWriter writer;
    DdiCmdSetClipPlanes* planes = writer.Add<DdiCmdSetClipPlanes>(DDI_CMD_SET_CLIP_PLANES, 16);
    planes->applyNow = 1;
    planes->count = 1;
    const float plane[4] = {1, 0, 0, 0};
    memcpy(planes + 1, plane, sizeof(plane));
    ASSERT_EQ(Run(writer), DDI_OK);
    ASSERT_EQ(Clear(3, GLES_SCENE_CLEAR), DDI_OK);
    ASSERT_EQ(DrawBatch(1), DDI_OK);
    GlesPixels pixels;
    ASSERT_TRUE(ReadPixels(&pixels));
    const uint8_t clear[4] = {0x20, 0x30, 0x40, 0xFF};
    auto at = [&](unsigned x, unsigned y) { return &pixels.bytes[(size_t)y * pixels.pitch + 4 * x]; };
    for (unsigned y = 0; y < pixels.height; ++y)
        for (unsigned x = 0; x < pixels.width / 2 - 1; ++x)
            ASSERT_EQ(memcmp(at(x, y), clear, 4), 0) << x << ", " << y;
    EXPECT_NE(memcmp(at(pixels.width / 2 + 8, pixels.height / 2), clear, 4), 0);

    writer.Clear();
    writer.Add<DdiCmdSetClipPlanes>(DDI_CMD_SET_CLIP_PLANES)->applyNow = 1;
    ASSERT_EQ(Run(writer), DDI_OK);
    ASSERT_EQ(Clear(3, GLES_SCENE_CLEAR), DDI_OK);
    ASSERT_EQ(DrawBatch(1), DDI_OK);
    ExpectGolden(GlesSceneFile(GLES_SCENE_TEXTURED_LINEAR));
}

TEST_F(GlDrawTest, DepthOfARenderTargetDiscardsFragmentsBehindItOnTheWindow)
{
    // A render target of the window's size with depth: the quad drawn into it at depth 0 leaves
    // its depth texture; back on the window a full quad at depth 0.5 is discarded where the
    // target's depth is nearer, and the texture sits on unit 8 while it is compared.
    constexpr uint32_t kTarget = 30, kFull = 31;
    FakeTexture& target = GlesFakeTexture(kTarget);
    target.width = kWidth;
    target.height = kHeight;
    target.flags = DDI_TEXTURE_RENDER_TARGET;
    FakeGeoset& full = GlesFakeGeoset(kFull);
    full = GlesFakeGeoset(kGeoset);
    full.vertices = {-1, -1, 0.5f, 0, 0, 1, -1, 0.5f, 1, 0, -1, 1, 0.5f, 0, 1, 1, 1, 0.5f, 1, 1};
    auto unit8 = [] {
        GLint active = 0, bound = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        glActiveTexture(GL_TEXTURE8);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glActiveTexture((GLenum)active);
        return bound;
    };
    auto setTarget = [&](uint32_t id) {
        CDdiWriter writer;
        DdiCmdSetRenderTarget* set = writer.Add<DdiCmdSetRenderTarget>(DDI_CMD_SET_RENDER_TARGET);
        set->colorTextureId = id;
        set->depthTextureId = DDI_INVALID_ID;
        set->useDepthBuffer = 1;
        return Run(writer);
    };
    auto drawFull = [&] {
        GlesFakeGeoset(kGeoset).vertices.swap(full.vertices);
        const unsigned result = DrawBatch(1, kMaterial, DDI_CMD_DRAW_DYNAMIC);
        GlesFakeGeoset(kGeoset).vertices.swap(full.vertices);
        return result;
    };

    ASSERT_EQ(Clear(3, GLES_SCENE_CLEAR), DDI_OK);
    ASSERT_EQ(setTarget(kTarget), DDI_OK);
    ASSERT_EQ(Clear(3, 0xFF000000), DDI_OK);
    ASSERT_EQ(DrawBatch(1), DDI_OK);
    EXPECT_EQ(unit8(), 0); // drawing into a render texture compares nothing
    ASSERT_EQ(setTarget(DDI_INVALID_ID), DDI_OK);
    ASSERT_EQ(drawFull(), DDI_OK);
    EXPECT_NE(unit8(), 0);

    GlesPixels pixels;
    ASSERT_TRUE(ReadPixels(&pixels));
    const uint8_t clear[4] = {0x20, 0x30, 0x40, 0xFF};
    auto at = [&](unsigned x, unsigned y) { return &pixels.bytes[(size_t)y * pixels.pitch + 4 * x]; };
    EXPECT_EQ(memcmp(at(kWidth / 2, kHeight / 2), clear, 4), 0); // behind the target's quad
    EXPECT_NE(memcmp(at(2, 2), clear, 4), 0);                     // outside it

    // Into the render texture again: the switch goes off and unit 8 is emptied.
    ASSERT_EQ(setTarget(kTarget), DDI_OK);
    ASSERT_EQ(DrawBatch(1), DDI_OK);
    EXPECT_EQ(unit8(), 0);
    ASSERT_EQ(setTarget(DDI_INVALID_ID), DDI_OK);
}

TEST_F(GlDrawTest, BumpMatricesOfTheModelReachTheFragmentBlock)
{
    // A stage with transform 1 marked for bump mapping: the model's perturbation matrix 1 goes to
    // the block's bumpEnvMat of coordinate 0 (entries held within +-1).
    constexpr uint32_t kBumped = 32, kModel = 33;
    const DdiStageDef bumped = {0x1, 0, 16, 0x800000, 0, 0, 1, 0, 0};
    GlesFakeShader(kBumped).passes = {{{bumped, s_blend}, 0x4, 0}};
    FakeModel& model = GlesFakeModel(kModel);
    model.textureTransforms = {{}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    model.perturbations = {{}, {0.5f, -0.25f, 0.125f, 1.5f}};
    CDdiWriter writer;
    writer.BeginBatch();
    writer.Add<DdiCmdSetShader>(DDI_CMD_SET_SHADER)->shaderId = kBumped;
    writer.Add<DdiCmdSetMaterial>(DDI_CMD_SET_MATERIAL)->textureSetId = kTextureSet;
    DdiDrawRecord& draw = writer.Add<DdiCmdDraw>(DDI_CMD_DRAW_GEOSET)->draw;
    draw.geometryId = kGeoset;
    draw.modelId = kModel;
    writer.EndBatch();
    ASSERT_EQ(Run(writer), DDI_OK);

    GLint buffer = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &buffer);
    ASSERT_NE(buffer, 0);
    glBindBuffer(GL_UNIFORM_BUFFER, (GLuint)buffer);
    const float* block = (const float*)glMapBufferRange(GL_UNIFORM_BUFFER, 0, 208, GL_MAP_READ_BIT);
    ASSERT_NE(block, nullptr);
    const std::vector<float> bump(block + 16, block + 20); // bumpEnvMat[0] at byte 64
    glUnmapBuffer(GL_UNIFORM_BUFFER);
    EXPECT_EQ(bump, (std::vector<float>{0.5f, -0.25f, 0.125f, 1.0f}));
}
