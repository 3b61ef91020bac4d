// The content's character through the OpenGL ES 3 back end on Mesa (a pbuffer): the body, head
// and legs of the realm's store, expanded as the client expands a download, combined on the
// body's skeleton and drawn in the rest pose at the world's origin, stand upright in the world
// (feet on the ground, head above: the map's z grows downward), as in the picture the reference
// program draws from Tests/Support/CharacterScene.h (scripts/make-character-golden), within the
// picture tests' tolerance. Dressed in its parts, the body keeps its skeleton's head points.
#include "Tests/Support/CharacterScene.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Model/MdlBloat.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/Gr/GrGlesCore.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/Content/Content.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace characterscene;

class CharacterGlesTest : public GrGlesCoreTest
{
protected:
    void SetUp() override
    {
        GrGlesCoreTest::SetUp();
        m_device = OpenDevice(WIDTH, HEIGHT);
        ASSERT_TRUE(m_device);
    }
    void TearDown() override
    {
        ModelFlushUnused();
        ModelResetForTests();
        MdlLoadResetForTests();
        HandleCloseSafe(m_device);
        m_archive.reset();
        GrGlesCoreTest::TearDown();
        ExeIoShutdown();
    }

    HGrDevice m_device;
    std::unique_ptr<CTestArchive> m_archive;

    // The packed parts as the store holds them, expanded into an archive in `dir` as a download
    // is, their skin texture (one colour) under the id the parts name it by, and the body's
    // skeleton dressed in all three parts (null on a failure, which is reported).
    HModel DressedBody(TempDir& dir)
    {
        m_archive = std::make_unique<CTestArchive>();
        if (!m_archive->Open(dir.File("Vy.dat")))
        {
            ADD_FAILURE() << "no archive";
            return HModel();
        }
        std::vector<std::u16string> names;
        uint32_t id = 0x7001;
        for (const char* part : {"model.body", "model.head", "model.legs"})
        {
            const ContentRow row = {part, id, id + 1, "model", "model"};
            id += 2;
            std::vector<uint8_t> packed;
            std::string error;
            if (!ContentWriteModel({}, row, &packed, &error) ||
                !MdlBloat(row.base, (unsigned)packed.size(), packed.data(), nullptr))
            {
                ADD_FAILURE() << part << ": " << error;
                return HModel();
            }
            names.push_back(mdlfile::ArchiveName(row.base));
        }
        m_archive->Put(kContentTextureSkin, ddsfile::OneColour(SKIN_ARGB));
        const HModel body = ModelCreateFromSkeleton(names[0].c_str(), {0, 0, 0}, MODEL_FLAG_SHOWN, nullptr);
        if (!body)
            return HModel();
        const char16_t* parts[3] = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
        ModelSetGeometryFiles(body, 3, parts);
        EXPECT_TRUE(ModelIsLoaded(body));
        return body;
    }
};

} // namespace

TEST_F(CharacterGlesTest, TheBodyStandsUprightInTheWorld)
{
    TempDir dir;
    const HModel body = DressedBody(dir);
    ASSERT_TRUE(body);

    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, FOV, FAR, (float)WIDTH / HEIGHT, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {EYE[0], EYE[1], EYE[2]}, {TARGET[0], TARGET[1], TARGET[2]},
                      {UP[0], UP[1], UP[2]});
    std::vector<uint32_t> pixels(WIDTH * HEIGHT);
    TArray<HGrModel> models(16);
    for (unsigned frame = 1; frame <= 4; ++frame)
    {
        models.SetCount(0);
        ModelFrameUpdate(0);
        ModelUpdate(body, 0, &models, 0);
        GrModelUpdateFrustums(models.Count(), models.Ptr());
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
        GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
        if (frame == 4)
        {
            EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, WIDTH, HEIGHT, pixels.data()), 1);
        }
        GrDevicePresent(m_device);
    }
    HandleClose(body);

    const RgbImage got = ImageFromArgb(WIDTH, HEIGHT, pixels.data());
    PngWrite(TestOutputFile("Character.png"), got);
    EXPECT_TRUE(ImageMatchesGolden(got, std::string(VY_CONTENT_GOLDEN_DIR) + "/Character.png",
                                   TestOutputFile("Character-failed.png")));
}

// Seen from behind, as the pregame's camera may see it, the figure shows as well: its flat parts
// have a back (one-sided, the camera behind culled every part and nothing stood on the pedestal).
TEST_F(CharacterGlesTest, TheBodyShowsFromBehindToo)
{
    TempDir dir;
    const HModel body = DressedBody(dir);
    ASSERT_TRUE(body);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, FOV, FAR, (float)WIDTH / HEIGHT, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {EYE[0], -EYE[1], EYE[2]}, {TARGET[0], TARGET[1], TARGET[2]},
                      {UP[0], UP[1], UP[2]});
    std::vector<uint32_t> pixels(WIDTH * HEIGHT);
    TArray<HGrModel> models(16);
    for (unsigned frame = 1; frame <= 4; ++frame)
    {
        models.SetCount(0);
        ModelFrameUpdate(0);
        ModelUpdate(body, 0, &models, 0);
        GrModelUpdateFrustums(models.Count(), models.Ptr());
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
        GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
        if (frame == 4)
        {
            EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, WIDTH, HEIGHT, pixels.data()), 1);
        }
        GrDevicePresent(m_device);
    }
    HandleClose(body);
    // The figure's four quads cover 16 x 78 units; at this view about a tenth of the picture.
    unsigned skin = 0;
    for (uint32_t p : pixels)
        skin += (p & 0xFFFFFF) == (SKIN_ARGB & 0xFFFFFF);
    EXPECT_GT(skin, WIDTH * HEIGHT / 20);
}

// Dressed in its parts, the body keeps its skeleton's points, each on its transform: the head
// point (where a portrait, a halo and the character doll aim) and point 9 at the neck, the head
// quad's lower edge 64 above the ground (z grows downward), not on a leg.
TEST_F(CharacterGlesTest, TheDressedBodyKeepsItsHeadPoints)
{
    TempDir dir;
    const HModel body = DressedBody(dir);
    ASSERT_TRUE(body);
    TArray<HGrModel> models(16);
    ModelFrameUpdate(0);
    ModelUpdate(body, 0, &models, 0);
    ASSERT_TRUE(ModelIsPosed(body));
    for (const uint32_t key : {0x9A20u, 9u})
    {
        SCOPED_TRACE(key);
        TArray<Vec3> positions(4), directions(4);
        ModelCollectPoints(body, key, &positions, &directions);
        ASSERT_EQ(positions.Count(), 1u);
        EXPECT_NEAR(positions[0].x, 0, 1);
        EXPECT_NEAR(positions[0].z, -64, 1);
    }
    HandleClose(body);
}
