// An agent's silhouette shadow through the OpenGL ES 3 back end on Mesa (a pbuffer): a box model
// standing on the ground casts its shadow (the silhouette rendered from the light into the scratch
// target, copied into the shadow's texture, laid on the ground by the map overlay), seen from
// straight above; it matches the picture the reference program draws from
// Tests/Support/ShadowScene.h (scripts/make-shadow-golden). The overlay's mesh is the flat ground
// itself (the terrain's cut of it is not under test here).
#include "Tests/Support/ShadowScene.h"
#include "Vy/AgentView/AvShadow.h"
#include "Tests/Vy/AgentView/AvShadowWorld.h"
#include "Tests/Vy/AgentView/Gles/AvGlesScene.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Map/MapData.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/Overlay/MapOverlay.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/Gr/GrGlesCore.h"
#include "Tests/Support/Gr/GrTestModels.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Pref/Pref.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace shadowscene;

namespace
{

constexpr uint32_t kBoxFile = 0x4600;

// The scene's box: four upright sides and the top over the footprint, one geoset on transform 0.
mdlfile::Geoset IBoxGeoset()
{
    float foot[4][2];
    Footprint(foot);
    mdlfile::Geoset g;
    std::vector<float> normals, uv;
    const auto vertex = [&](const float* xy, float z, float nx, float ny, float nz)
    {
        g.positions.insert(g.positions.end(), {xy[0], xy[1], z});
        normals.insert(normals.end(), {nx, ny, nz});
        uv.insert(uv.end(), {0, 0});
    };
    const auto quad = [&](uint16_t a)
    {
        // Both windings: the silhouette needs every face whatever the culling.
        g.indices.insert(g.indices.end(), {a, (uint16_t)(a + 1), (uint16_t)(a + 2), a, (uint16_t)(a + 2), (uint16_t)(a + 3),
                                           a, (uint16_t)(a + 2), (uint16_t)(a + 1), a, (uint16_t)(a + 3), (uint16_t)(a + 2)});
    };
    for (unsigned i = 0; i < 4; ++i)
    {
        const float* p = foot[i];
        const float* q = foot[(i + 1) % 4];
        const float nx = p[0] + q[0], ny = p[1] + q[1];
        const uint16_t base = (uint16_t)g.VertexCount();
        vertex(p, 0, nx, ny, 0);
        vertex(q, 0, nx, ny, 0);
        vertex(q, -BOX_HEIGHT, nx, ny, 0);
        vertex(p, -BOX_HEIGHT, nx, ny, 0);
        quad(base);
    }
    const uint16_t top = (uint16_t)g.VertexCount();
    for (const auto& p : foot)
        vertex(p, -BOX_HEIGHT, 0, 0, -1);
    quad(top);
    g.normals = mdlfile::PackDirections(normals);
    mdlfile::SetTexCoords(&g, 1, uv);
    g.groupVertexCounts = {(uint16_t)g.VertexCount()};
    g.groupTransformCounts = {1};
    g.transforms = {0};
    return g;
}

class AvShadowGlesTest : public AvGlesSceneTest
{
protected:
    void SetUp() override
    {
        GrGlesCoreTest::SetUp();
        StartScene(WIDTH, HEIGHT);
    }
    void TearDown() override { EndScene(); }

    // The scene's box as a loaded model standing at AT.
    HModel LoadBox()
    {
        mdlfile::Model m;
        mdlfile::Geometry geometry;
        geometry.layered = {mdlfile::OneTextureMtl()};
        geometry.geosets = {IBoxGeoset()};
        m.geometry = geometry;
        m.skeleton = mdlfile::Skeleton{};
        m.skeleton->tracks.resize(1);
        mdlfile::Sequence idle;
        idle.id = 100;
        idle.end = 100000;
        m.skeleton->sequences = {idle};
        m.skeleton->cylinders = {{0, BOX_HALF * 1.5f, BOX_HEIGHT, 0}, {1, BOX_HALF * 1.5f, BOX_HEIGHT, 0},
                                 {2, BOX_HALF * 1.5f, BOX_HEIGHT, 0}};
        m.texturePaths = {u"plain.dds"};
        HFile file = FileOpenArchiveId(HArchive(), kBoxFile, 2, FILE_OPEN_WRITE, nullptr);
        const mdlfile::Bytes bytes = mdlfile::Expanded(m);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
        const HModel model = ModelCreateFromFile(mdlfile::ArchiveName(kBoxFile).c_str(), {AT[0], AT[1], AT[2]},
                                                 MODEL_FLAG_SHOWN, nullptr);
        TArray<HGrModel> list(8);
        for (int i = 0; i < 100 && !ModelIsLoaded(model); ++i)
        {
            list.SetCount(0);
            ModelUpdate(model, 0, &list, 0);
        }
        return model;
    }

};

} // namespace

TEST_F(AvShadowGlesTest, ABoxCastsItsSilhouetteOnTheGround)
{
    const HModel box = LoadBox();
    ASSERT_TRUE(ModelIsLoaded(box));
    const Vec3 at = {AT[0], AT[1], AT[2]};
    // The controlled agent's shadow: it takes a silhouette texture at once.
    const HShadow shadow = AvShadowCreate(box, &at, true);
    ASSERT_TRUE(shadow);
    ASSERT_GE(AvShadowGetInfo(shadow).textureIndex, 0) << "the box is small enough for a silhouette";
    std::vector<uint32_t> pixels(WIDTH * HEIGHT);
    const HGrModel ground = GrTestSolidBox({at.x - 2 * HALF_VIEW, at.y - 2 * HALF_VIEW, 0},
                                           {at.x + 2 * HALF_VIEW, at.y + 2 * HALF_VIEW, 10}, GROUND_ARGB);
    for (unsigned frame = 1; frame <= 3; ++frame)
    {
        ASSERT_TRUE(AvShadowUpdate(shadow, box, &at, 0, 0.01f, 1, 100)) << "the silhouette is rendered";
        // From straight above: the picture's x is the world's x and its up the world's y.
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, {-HALF_VIEW, -HALF_VIEW, HALF_VIEW, HALF_VIEW}, 2000);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {at.x, at.y, -1000}, at, {0, 1, 0});
        TArray<HGrModel> models(8);
        models.Add(ground);
        const MapOverlayBuilders builders = AvFlatGroundBuilders();
        MapOverlayUpdateAll(m_map->overlays, builders, 0.01f, &models);
        ASSERT_EQ(2u, models.Count()) << "the ground and the shadow's overlay";
        GrModelUpdateFrustums(models.Count(), models.Ptr());
        const uint32_t clear = 0xFF000000;
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
        GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
        if (frame == 3)
        {
            EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, WIDTH, HEIGHT, pixels.data()), 1);
        }
        GrDevicePresent(m_device);
    }
    HandleClose(ground);
    HandleClose(shadow);
    HandleClose(box);

    const RgbImage got = ImageFromArgb(WIDTH, HEIGHT, pixels.data());
    PngWrite(TestOutputFile("Shadow.png"), got);
    RgbImage golden;
    ASSERT_TRUE(PngRead(std::string(VY_SHADOW_GOLDEN_DIR) + "/Shadow.png", &golden));
    // The silhouette passes through a 256 and a 128 texel texture and is filtered twice on the
    // way: its edge is soft over a texel or two of the shadow's texture, where the reference's
    // hull is sharp. Within 2 everywhere else; the soft rim (about 3 % of the picture, the
    // hull's perimeter of some 400 pixels a few pixels wide) may differ more.
    const size_t differing = ImageCountDiffering(got, golden, 2);
    EXPECT_LE(differing, WIDTH * HEIGHT * 3 / 100) << "differing pixels; see " << TestOutputFile("Shadow.png");
    // Well inside and well outside the shadow the picture matches within 2, so a shadow that is
    // missing, a plain rectangle or in a wrong place fails here whatever the rim.
    const auto near = [&](unsigned x, unsigned y)
    {
        for (unsigned c = 0; c < 3; ++c)
        {
            const int a = got.rgb[3 * (y * WIDTH + x) + c], b = golden.rgb[3 * (y * WIDTH + x) + c];
            if (a - b > 2 || b - a > 2)
                return false;
        }
        return true;
    };
    const unsigned cx = WIDTH / 2, cy = HEIGHT / 2;
    const double scale = WIDTH / (2 * HALF_VIEW);
    const struct
    {
        double x, y; // world units from AT, y up
        const char* what;
    } probes[] = {
        {CastLength() / 2, 0, "the middle of the shadow"},
        {BOX_HALF, 0, "under the box"},
        {-BOX_HALF * 2, 0, "on the lit side"},
        {CastLength() / 2, BOX_HALF * 2.5, "beside the shadow"},
        {CastLength() + BOX_HALF * 2.5, BOX_HALF * 1.2, "beyond the shadow's far end, inside its rectangle"},
    };
    for (const auto& p : probes)
    {
        const unsigned x = (unsigned)(cx + p.x * scale), y = (unsigned)(cy - p.y * scale);
        EXPECT_TRUE(near(x, y)) << p.what << " (" << x << ", " << y << ")";
    }
}
