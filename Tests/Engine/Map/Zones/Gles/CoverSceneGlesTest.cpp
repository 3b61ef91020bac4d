// A thousand props in a meadow of ground cover through the OpenGL ES 3 back end on Mesa (a
// pbuffer): the scene of Tests/Support/CoverScene.h from a props chunk, a model file, a zones
// payload and the population, its clusters and the props' models drawn as the map draws them,
// against the picture the reference program draws from the same scene
// (scripts/make-cover-golden): every channel within 8, at most 1 % of the pixels beyond (the two
// match byte for byte on Mesa's software rasteriser; cards turned the other way differ in about
// 2,700 pixels, a generator draw skipped per card in about 2,650). The CPU time of a frame's
// visible lists, fades and animation is reported.
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Props/Props.h"
#include "Engine/Map/Zones/Zones.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/CoverScene.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/Gr/GrGlesModels.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/PropsChunkWriter.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/ZonesChunkWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace
{

using namespace coverscene;

// The box: four sides and a top around its base centre (model z as the world's: smaller is
// higher), both faces of each, unlit, on one transform.
mdlfile::Model IBoxModel(const std::u16string& texture)
{
    const float s = BOX_SIDE / 2, h = -BOX_HEIGHT;
    const float corners[4][2] = {{-s, -s}, {s, -s}, {s, s}, {-s, s}};
    mdlfile::Geoset g;
    std::vector<float> normals, uv;
    for (unsigned i = 0; i < 4; ++i)
    {
        const float* a = corners[i];
        const float* b = corners[(i + 1) % 4];
        const float nx = b[1] - a[1], ny = a[0] - b[0];
        for (const float* p : {a, b})
            for (float z : {0.0f, h})
            {
                g.positions.insert(g.positions.end(), {p[0], p[1], z});
                normals.insert(normals.end(), {nx / BOX_SIDE, ny / BOX_SIDE, 0});
                uv.insert(uv.end(), {0, 0});
            }
        const uint16_t v = (uint16_t)(4 * i);
        g.indices.insert(g.indices.end(), {v, (uint16_t)(v + 2), (uint16_t)(v + 1), (uint16_t)(v + 1),
                                           (uint16_t)(v + 2), (uint16_t)(v + 3)});
        g.indices.insert(g.indices.end(), {v, (uint16_t)(v + 1), (uint16_t)(v + 2), (uint16_t)(v + 1),
                                           (uint16_t)(v + 3), (uint16_t)(v + 2)});
    }
    for (unsigned i = 0; i < 4; ++i)
    {
        g.positions.insert(g.positions.end(), {corners[i][0], corners[i][1], h});
        normals.insert(normals.end(), {0, 0, -1});
        uv.insert(uv.end(), {0, 0});
    }
    g.indices.insert(g.indices.end(), {16, 17, 18, 16, 18, 19, 16, 18, 17, 16, 19, 18});
    g.normals = mdlfile::PackDirections(normals);
    mdlfile::SetTexCoords(&g, 1, uv);
    g.groupVertexCounts = {20};
    g.groupTransformCounts = {1};
    g.transforms = {0};
    mdlfile::Model m;
    mdlfile::Geometry geometry;
    geometry.layered = {mdlfile::OneTextureMtl(0, 0)};
    geometry.geosets = {g};
    m.geometry = geometry;
    mdlfile::Skeleton k;
    k.tracks.resize(1);
    k.tracks[0].rotTimes = {0};
    k.tracks[0].rotations = {{32768, 32768, 32768}};
    mdlfile::Sequence q;
    q.id = 3;
    q.end = 100000;
    k.sequences = {q};
    m.skeleton = k;
    m.texturePaths = {texture};
    return m;
}

class CoverSceneGlesTest : public GrGlesModelTest
{
protected:
    void SetUp() override
    {
        GrGlesCoreTest::SetUp();
        OpenPicture(WIDTH, HEIGHT);
        if (HasFatalFailure())
            return;
        MapVisSetAllVisible();
    }
    void TearDown() override
    {
        if (m_props)
            PropsDestroy(m_props);
        if (m_zones)
            ZnDestroy(m_zones);
        GrGlesModelTest::TearDown();
    }

    Props* m_props = nullptr;
    Zones* m_zones = nullptr;
};

double ICpuSeconds()
{
    return (double)std::clock() / CLOCKS_PER_SEC;
}

} // namespace

TEST_F(CoverSceneGlesTest, AThousandPropsInAMeadowMatchTheReferencePicture)
{
    const Rect map = {0, 0, MAP_SIDE, MAP_SIDE};
    TempDir dir;
    WriteFileBytes(dir.File("box.dds"), ddsfile::OneColour(BOX_ARGB));
    WriteFileBytes(dir.File("box.mdl"), mdlfile::Expanded(IBoxModel(FromUtf8(dir.File("box.dds")))));

    // The props: a bloated chunk of the grid, every prop the box.
    propschunk::Chunk props;
    for (unsigned i = 0; i < COLUMNS * ROWS; ++i)
    {
        propschunk::BloatedProp p;
        BoxCentre(i, &p.position[0], &p.position[1]);
        p.radius = BOX_SIDE;
        props.bloated.push_back(p);
    }
    const mapfile::Bytes propBytes = propschunk::Write(props, mapfile::STAGE_BLOATED);
    const std::u16string propNames = FromUtf8(dir.File("box.mdl")) + u'\0' + u'\0';
    m_props = PropsImport(map, (unsigned)propBytes.size(), propBytes.data(), propNames.c_str(), false);
    ASSERT_TRUE(m_props);
    ASSERT_EQ(COLUMNS * ROWS, PropsGetCount(m_props));

    // The meadow.
    zoneschunk::Chunk cover;
    zoneschunk::Def def;
    zoneschunk::Layer grass;
    grass.radius = CARD_RADIUS;
    grass.pattern = 4;
    grass.density = 1;
    grass.flags = {ZN_FILE_NO_WATER_TEST};
    def.layers = {grass};
    cover.defs = {def};
    cover.textureNames = {0};
    cover.textureCodes = {6};
    zoneschunk::Zone zone;
    zone.seed = ZONE_SEED;
    zone.vertices = zoneschunk::Box(ZONE[0], ZONE[1], ZONE[2], ZONE[3]);
    cover.zones = {zone};
    const mapfile::Bytes stripped = zoneschunk::WriteStripped(cover);
    TArray<uint8_t> bloated(4096);
    ASSERT_TRUE(ZnBloat(map, 0, (unsigned)stripped.size(), stripped.data(), &bloated));
    const std::u16string coverNames = std::u16string(u"Cover\\Grass.mdl") + u'\0' + u'\0';
    m_zones = ZnImport(map, 0, bloated.Count(), bloated.Ptr(), coverNames.c_str());
    ASSERT_TRUE(m_zones);

    const Vec3 eye = {EYE[0], EYE[1], EYE[2]}, target = {TARGET[0], TARGET[1], TARGET[2]};
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, FOV, FAR, (float)WIDTH / HEIGHT, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {UP[0], UP[1], UP[2]});

    // Forty frames of a sixtieth of a second: past the models' fade-in, short of the props'
    // occlusion fade.
    constexpr unsigned FRAMES = 40;
    constexpr float DT = 1.0f / 60;
    std::vector<uint32_t> pixels(WIDTH * HEIGHT);
    TArray<HGrModel> models(4096);
    double cpu = 0;
    unsigned drawnProps = 0;
    for (unsigned frame = 1; frame <= FRAMES; ++frame)
    {
        const double start = ICpuSeconds();
        models.SetCount(0);
        ModelFrameUpdate(DT);
        PropsSetView(m_props, eye, target, 20000);
        PropsUpdate(m_props, 0, DT, frame, &models, nullptr);
        drawnProps = models.Count();
        ZnSetView(m_zones, eye, target);
        ZnUpdate(m_zones, 0, DT, 1, frame, &models);
        GrModelUpdateFrustums(models.Count(), models.Ptr());
        cpu += ICpuSeconds() - start;
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
        GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
        if (frame == FRAMES)
        {
            EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, WIDTH, HEIGHT, pixels.data()), 1);
        }
        GrDevicePresent(m_device);
    }
    EXPECT_EQ(COLUMNS * ROWS, drawnProps);
    EXPECT_GT(models.Count(), drawnProps) << "the clusters of the meadow";
    const double perFrameMs = 1000 * cpu / FRAMES;
    RecordProperty("cpu_ms_per_frame", std::to_string(perFrameMs));
    std::printf("props and ground cover: %u models, %.3f ms CPU a frame\n", models.Count(), perFrameMs);

    RgbImage got;
    got.width = WIDTH;
    got.height = HEIGHT;
    for (uint32_t p : pixels)
        for (int shift : {16, 8, 0})
            got.rgb.push_back((uint8_t)(p >> shift));
    PngWrite(TestOutputFile("CoverScene.png"), got);
    RgbImage golden;
    ASSERT_TRUE(PngRead(std::string(VY_ZONES_GOLDEN_DIR) + "/CoverScene.png", &golden));
    const size_t differing = ImageCountDiffering(got, golden, 8);
    EXPECT_LE(differing, (size_t)WIDTH * HEIGHT / 100) << "pixels differing by more than 8";
    if (HasFailure())
        PngWrite(TestOutputFile("CoverScene-failed.png"), got);
}
