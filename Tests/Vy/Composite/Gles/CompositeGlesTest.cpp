// A dressed player through the OpenGL ES 3 back end on Mesa (a pbuffer): the composite builds the
// player from the composite data, blits its chest and gloves into the composite textures, renders
// its cape (a team colour and a finish) and combines the parts on its skeleton; drawn in the rest
// pose at the world's origin it matches the picture the reference program draws from
// Tests/Support/DressedScene.h (scripts/make-dressed-golden), within the picture tests' tolerance.
#include "Tests/Support/DressedScene.h"
#include "Tests/Vy/Composite/CompositeTestScene.h"

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Model/MdlLoad.h"
#include "Tests/Support/Gr/GrGlesCore.h"
#include "Tests/Support/Png.h"
#include "Vy/Const/ConstSmall.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace cpstest;

namespace
{

constexpr uint32_t kGlovesWithTextures = 0x2500;
constexpr uint32_t kFileTexture = 0x2F00; // what the parts' files name: it stands under the blits

// The archive name of the texture every part's file lists.
std::u16string IFileTexturePath()
{
    char16_t path[8] = {};
    CompositeDataMakePath(kFileTexture, path, 8);
    return path;
}

class CompositeGlesTest : public CompositeSceneOn<GrGlesCoreTest>
{
protected:
    void SetUp() override
    {
        CompositeSceneOn<GrGlesCoreTest>::SetUp();
        m_device = OpenDevice(dressedscene::WIDTH, dressedscene::HEIGHT);
        ASSERT_TRUE(m_device);
    }
    void TearDown() override
    {
        CompositeReleaseAll();
        ModelFlushUnused();
        HandleCloseSafe(m_device);
        CompositeSceneOn<GrGlesCoreTest>::TearDown();
        MdlLoadResetForTests();
    }

    // An upright quad of the scene in the plane at y whose every corner samples one point (u, v) of
    // its texture.
    static mdlfile::Geoset StandingQuad(const dressedscene::Quad& q, uint32_t material, float u,
                                        float v, float y = 0)
    {
        mdlfile::Geoset g = mdlfile::QuadGeoset(material, 0, 0, 1, 0);
        g.positions = {q.x0, y, q.bottom, q.x1, y, q.bottom, q.x1, y, q.top, q.x0, y, q.top};
        g.normals = mdlfile::PackDirections({0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0});
        mdlfile::SetTexCoords(&g, 1, {u, v, u, v, u, v, u, v});
        // The quad rises towards smaller z: turn its triangles to face -y.
        for (size_t t = 0; t + 2 < g.indices.size(); t += 3)
            std::swap(g.indices[t + 1], g.indices[t + 2]);
        return g;
    }

    // The part's model file: its quads of the scene, each material sampling its blit texture in
    // the middle of the component's first rectangle there.
    static void PutScenePart(uint32_t fileId, dressedscene::Part part, unsigned component)
    {
        mdlfile::Model m;
        mdlfile::Geometry g;
        g.modelSig = g.visSig = 1;
        g.forceGroup = true;
        g.blitWord = 1;
        for (const dressedscene::Quad& q : dressedscene::QUADS)
        {
            if (q.part != part)
                continue;
            unsigned count = 0;
            const ConstCompositeRect* r =
                ConstCompositeGetRects(PROFESSION, 0, q.blit, component, &count);
            ASSERT_GT(count, 0u) << "blit " << q.blit << " component " << component;
            const ConstCompositeDims dims = ConstCompositeGetDims(q.blit);
            mdlfile::LayeredMtl mtl = mdlfile::OneTextureMtl();
            mtl.shaders[0].blit =
                (uint8_t)(q.blit + 1); // files count blit textures from 1 (0: none)
            g.layered.push_back(mtl);
            g.geosets.push_back(
                StandingQuad(q, (uint32_t)g.layered.size() - 1,
                             ((float)r->x + (float)r->width / 2) / (float)dims.width,
                             ((float)r->y + (float)r->height / 2) / (float)dims.height));
        }
        m.geometry = g;
        m.texturePaths = {IFileTexturePath()};
        PutModel(fileId, m);
    }

    // The cape's part: its quads behind the figure, each material sampling the cape's blit texture.
    static void PutCapePart(uint32_t fileId)
    {
        mdlfile::Model m;
        mdlfile::Geometry g;
        g.modelSig = g.visSig = 1;
        g.forceGroup = true;
        g.blitWord = 1;
        for (const dressedscene::CapeQuad& q : dressedscene::CAPE_QUADS)
        {
            mdlfile::LayeredMtl mtl = mdlfile::OneTextureMtl();
            mtl.shaders[0].blit = 3; // blit texture 2
            g.layered.push_back(mtl);
            g.geosets.push_back(
                StandingQuad({q.x0, q.x1, q.top, q.bottom, dressedscene::PART_CAPE, 2, 0},
                             (uint32_t)g.layered.size() - 1, q.u, q.v, dressedscene::CAPE_Y));
        }
        m.geometry = g;
        m.texturePaths = {IFileTexturePath()};
        PutModel(fileId, m);
    }

    // A part that draws nothing the camera sees: a quad behind the eye.
    static void PutUnseenPart(uint32_t fileId)
    {
        mdlfile::Model m;
        mdlfile::Geometry g;
        g.modelSig = g.visSig = 1;
        g.forceGroup = true;
        g.layered = {mdlfile::OneTextureMtl()};
        g.geosets.push_back(StandingQuad({-1, 1, -1, 0, dressedscene::PART_CHEST, 0, 0}, 0, 0, 0));
        for (size_t v = 1; v < g.geosets[0].positions.size(); v += 3)
            g.geosets[0].positions[v] = -1000;
        m.geometry = g;
        m.texturePaths = {IFileTexturePath()};
        PutModel(fileId, m);
    }

    HGrDevice m_device;
};

} // namespace

TEST_F(CompositeGlesTest, ADressedPlayerMatchesItsGolden)
{
    using namespace dressedscene;
    // Gloves with their own texture 0 (the scene's gloves have none); the data parsed again.
    const uint16_t gloves = m_writer.AddItem(CompositeDataWriter::Header(19, PROFESSION),
                                             Files(kGlovesWithTextures, true));
    CompositeDataFree();
    const std::vector<uint8_t> bytes = m_writer.Bytes();
    ASSERT_TRUE(CompositeDataParse(bytes.data(), (unsigned)bytes.size()));

    PutTexture(kFileTexture, 4, 0xFF808080);
    for (uint32_t id : {FACE_A, HAIR, BODY4, BODY5, BODY6})
        PutUnseenPart(id);
    PutScenePart(CHEST, PART_CHEST, 3);
    PutScenePart(kGlovesWithTextures, PART_GLOVES, 1);
    PutCapePart(EMBLEM);
    const ConstGuildShape* shape = ConstGuildGetShape(0);
    ASSERT_TRUE(shape->fileId[0] && shape->fileId[1]);
    m_archive->Put(shape->fileId[0], ddsfile::Dxt5(CAPE_WIDTH, CAPE_HEIGHT, CapeBlocks(CAPE_LAYER_BASE)));
    m_archive->Put(shape->fileId[1], ddsfile::Dxt5(CAPE_WIDTH, CAPE_HEIGHT, CapeBlocks(CAPE_LAYER_FINISH)));
    m_archive->Put(ConstGuildGetPattern(0),
                   ddsfile::Dxt5(CAPE_WIDTH, CAPE_HEIGHT, CapeBlocks(CAPE_LAYER_PATTERN)));
    m_archive->Put(ConstGuildGetEmblem(0), ddsfile::Dxt5(EMBLEM_SIDE, EMBLEM_SIDE, EmblemBlocks()));
    // Each item texture with its half-resolution companion (id + 1), as content has them.
    for (const auto& [id, argb] : {std::pair<uint32_t, uint32_t>{CHEST + 0x10, CHEST_UPPER},
                                   {CHEST + 0x30, CHEST_LOWER},
                                   {kGlovesWithTextures + 0x10, dressedscene::GLOVES},
                                   {kGlovesWithTextures + 0x30, dressedscene::GLOVES}})
    {
        PutTexture(id, 512, argb);
        PutTexture(id + 1, 256, argb);
    }

    HModel model;
    float scale = 0;
    HComposite c =
        CompositeCreatePlayer(0, COMPOSITE_RES_FULL, Appearance(0, 0), {0, 0, 0}, &model, &scale);
    ASSERT_TRUE(c && model);
    ModelSetAlpha(model, 255); // shown whole, as a preview shows it once faded in
    EXPECT_NEAR(scale, SCALE, 1e-5f);
    CompositeSetSlotItem(c, 2, AddComposite(11, m_chest), 0);
    CompositeSetSlotItem(c, 5, AddComposite(13, gloves), 0);
    const CompositeTabard cape = {0, 0, 0, 0, 0, 0, FINISH};
    CompositeSetTabard(c, &cape, TEAM_COLOR);
    Pump(4);
    ASSERT_EQ(Parts(c), (std::vector<uint32_t>{FACE_A, kGlovesWithTextures, HAIR, CHEST, BODY4,
                                               BODY5, BODY6, EMBLEM}));

    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, FOV, FAR, (float)WIDTH / HEIGHT,
                              GR_PERSPECTIVE_HORIZONTAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {EYE[0], EYE[1], EYE[2]},
                      {TARGET[0], TARGET[1], TARGET[2]}, {UP[0], UP[1], UP[2]});
    std::vector<uint32_t> pixels(WIDTH * HEIGHT);
    TArray<HGrModel> models(16);
    // Frames until the item textures are in, the materials ready and the fade-in over: the
    // picture is read at the second frame that draws the model.
    unsigned drawn = 0;
    for (unsigned frame = 0; frame < 400 && drawn < 2; ++frame)
    {
        Pump(1);
        models.SetCount(0);
        ModelFrameUpdate(0.25f);
        ModelUpdate(model, 0, &models, 0);
        GrModelUpdateFrustums(models.Count(), models.Ptr());
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
        GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
        if (models.Count() && ++drawn == 2)
        {
            EXPECT_EQ(
                GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, WIDTH, HEIGHT, pixels.data()), 1);
        }
        GrDevicePresent(m_device);
    }
    ASSERT_EQ(drawn, 2u) << "the model never became ready to draw";
    HandleClose(model);
    HandleClose(c);

    const RgbImage got = ImageFromArgb(WIDTH, HEIGHT, pixels.data());
    PngWrite(TestOutputFile("Dressed.png"), got);
    EXPECT_TRUE(ImageMatchesGolden(got, std::string(VY_COMPOSITE_GOLDEN_DIR) + "/Dressed.png",
                                   TestOutputFile("Dressed-failed.png")));
}
