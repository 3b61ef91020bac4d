// Impostor captures drawn for real: the box of the impostor scene captured from its eight angles
// into the rectangles of a 256 x 256 sheet through the OpenGL ES 3 back end on Mesa, against the
// picture the reference program draws from the same scene (scripts/make-impostor-golden).
#include "Tests/Engine/Model/EngineModelSupport.h"

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Model/Impostor.h"
#include "Engine/Model/ModelLocal.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/ImpostorScene.h"
#include "Tests/Support/Png.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{

using namespace emtest;
namespace scene = impostorscene;

constexpr uint32_t kCaptureCaps = 0x200000; // the device renders into textures

// The box: one geoset of the six faces (each in both windings) on transform 0, the unlit
// texture showing each face's texel.
mdlfile::Model CaptureBoxModel()
{
    mdlfile::Geoset g;
    std::vector<float> normals, uv;
    for (unsigned face = 0; face < scene::FACES; ++face)
    {
        const auto first = (uint16_t)(g.positions.size() / 3);
        float u, v;
        scene::FaceTexCoord(face, &u, &v);
        for (const auto& corner : scene::CORNERS[face])
        {
            g.positions.insert(g.positions.end(), {corner[0], corner[1], corner[2]});
            normals.insert(normals.end(), {0, 0, -1});
            uv.insert(uv.end(), {u, v});
        }
        for (uint16_t i : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2})
            g.indices.push_back((uint16_t)(first + i));
    }
    g.normals = mdlfile::PackDirections(normals);
    mdlfile::SetTexCoords(&g, 1, uv);
    g.groupVertexCounts = {(uint16_t)(g.positions.size() / 3)};
    g.groupTransformCounts = {1};
    g.transforms = {0};

    mdlfile::Model m;
    mdlfile::Geometry geometry;
    geometry.layered = {mdlfile::OneTextureMtl()};
    geometry.geosets = {g};
    m.geometry = geometry;
    mdlfile::Skeleton k;
    k.tracks.resize(1);
    k.cylinders = {{0, scene::RADIUS, scene::TOP, scene::BOTTOM}};
    k.visDistance = scene::VIS_DISTANCE;
    mdlfile::Sequence q;
    q.id = 1;
    k.sequences = {q};
    m.skeleton = k;
    m.texturePaths = {u"box.dds"};
    return m;
}

// The scene's texture as a DDS image of one level, 32-bit ARGB, rows from the top.
Bytes CaptureBoxDds()
{
    return ddsfile::Argb(scene::TEXTURE, scene::TEXTURE, [](unsigned x, unsigned y) { return scene::Texel(x, y); });
}

class ImpostorCaptureTest : public EngineModelTest
{
protected:
    static constexpr unsigned kSheet = IMPOSTOR_SHEET_SIZE;

    void SetUp() override
    {
        EngineModelTest::SetUp();
        m_recorder.reset();
        GlDdiSetSurfaceSeam(GlSurfaceSeamPbuffer());
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, GlDdiExecute);
        m_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        ASSERT_TRUE(m_device);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 64);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 64);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS,
                              GrDeviceGetMetric(m_device, GR_METRIC_CAPS) | kCaptureCaps);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        ImpostorStartup();
        ASSERT_TRUE(ImpostorIsEnabled());
    }
    void TearDown() override
    {
        if (m_impostor)
            ImpostorRelease(m_impostor);
        if (m_model)
            HandleClose(m_model);
        ImpostorShutdown();
        if (m_device)
            HandleClose(m_device);
        GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
        EngineModelTest::TearDown();
    }

    // The sheet behind a rectangle's texture, read back: row 0 is the texture's last GL row.
    std::vector<uint32_t> ReadSheet(HGrTexture rect)
    {
        std::vector<uint32_t> pixels((size_t)kSheet * kSheet);
        GrDeviceSetRenderTarget(m_device, rect, 0, HGrTexture());
        EXPECT_EQ(1, GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, kSheet, kSheet, pixels.data()));
        GrDeviceSetRenderTarget(m_device, HGrTexture(), 1, HGrTexture());
        return pixels;
    }

    HGrDevice m_device;
    HModel m_model;
    uint32_t m_impostor = 0;
};

// Every angle's rectangle, copied out of its sheet with the rectangle's GL rows bottom-up (the
// picture's up at the top), against the reference: every channel within 2, at most 0.5 % of the
// pixels beyond (the standard picture tolerance; only pixels whose centres lie on a face's edge
// may differ). A capture from the wrong angle shows other faces, a mirrored one swaps the faces'
// sides, a wrong window moves or scales the box by many pixels.
TEST_F(ImpostorCaptureTest, TheEightAnglesMatchTheReferencePicture)
{
    WriteFileBytes(m_dir.File("box.mdl"), mdlfile::Expanded(CaptureBoxModel()));
    WriteFileBytes(m_dir.File("box.dds"), CaptureBoxDds());
    const Vec3 centre = {scene::CENTRE[0], scene::CENTRE[1], scene::CENTRE[2]};
    m_model = ModelCreateFromFile(FromUtf8(m_dir.File("box.mdl")).c_str(), centre, MODEL_FLAG_SHOWN, nullptr);
    ASSERT_TRUE(ModelIsLoaded(m_model));
    CModel* model = IModelFromHandle(m_model);
    m_impostor = ImpostorCreate(model->m_geom, model->m_skel, centre, {0, 1, 0}, {0, 0, -1}, MODEL_IMPOSTOR_ANGLES, 0);
    ASSERT_TRUE(m_impostor);
    const uint32_t set = ImpostorGetTargetSetId(m_impostor);

    RgbImage got;
    got.width = scene::WIDTH;
    got.height = scene::HEIGHT_PX;
    got.rgb.resize((size_t)got.width * got.height * 3);
    for (unsigned angle = 0; angle < scene::ANGLES; ++angle)
    {
        SCOPED_TRACE(angle);
        ASSERT_TRUE(ImpostorTargetAlloc(set, angle));
        ImpostorCapture(set, angle, 0);
        ImpostorTargetInfo info{};
        ASSERT_TRUE(ImpostorGetTargetInfo(m_impostor, angle, &info));
        ASSERT_EQ(info.width, scene::CELL);
        ASSERT_EQ(info.height, scene::CELL);
        const unsigned x0 = (unsigned)std::lround(info.rect[0] * kSheet);
        const unsigned y0 = (unsigned)std::lround(info.rect[1] * kSheet);
        ASSERT_EQ((unsigned)std::lround(info.rect[2] * kSheet), x0 + scene::CELL);
        ASSERT_EQ((unsigned)std::lround(info.rect[3] * kSheet), y0 + scene::CELL);
        const std::vector<uint32_t> sheet = ReadSheet(info.renderTarget);
        for (unsigned y = 0; y < scene::CELL; ++y)
            for (unsigned x = 0; x < scene::CELL; ++x)
            {
                const uint32_t p = sheet[(size_t)(kSheet - 1 - (y0 + scene::CELL - 1 - y)) * kSheet + x0 + x];
                uint8_t* out = &got.rgb[((size_t)y * got.width + angle * scene::CELL + x) * 3];
                out[0] = (uint8_t)(p >> 16);
                out[1] = (uint8_t)(p >> 8);
                out[2] = (uint8_t)p;
            }
    }
    EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_CAPTURES), scene::ANGLES);
    EXPECT_TRUE(ImageMatchesGolden(got, std::string(VY_MODEL_GOLDEN_DIR) + "/ImpostorBox.png",
                                   TestOutputFile("ImpostorBox-failed.png")));
    PngWrite(TestOutputFile("ImpostorBox.png"), got);
}

} // namespace
