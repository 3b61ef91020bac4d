// The realm's dressed character through the OpenGL ES 3 back end on Mesa (a pbuffer): the store's
// composite data, skeleton, parts and textures (the packed models expanded as a download is), a
// player composite of profession 1 built from them and dressed in the outfit's four items, its
// textures blitted and its parts combined, drawn in the rest pose at the world's origin: it stands
// upright, faces its heading and matches the picture the reference program draws from
// Tests/Support/OutfitScene.h (scripts/make-outfit-golden). Tolerance: every channel within 2 and
// at most 0.5 % of the pixels beyond, as the picture tests have it, except where the golden shows
// the marker (the face, brows and hair, coloured by the appearance), where the picture must show
// something other than the clear colour.
#include "Tests/Support/OutfitScene.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Model/MdlBloat.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/Gr/GrGlesModels.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/Content/Content.h"
#include "Vy/Char/CharData.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Composite/CompositeData.h"
#include "Vy/Const/Const.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

namespace ofs = outfitscene;

class OutfitGlesTest : public GrGlesModelTest
{
protected:
    void SetUp() override
    {
        GrGlesCoreTest::SetUp();
        ConstStartup();
        OpenPicture(ofs::WIDTH, ofs::HEIGHT);
    }
    void TearDown() override
    {
        CompositeReleaseAll();
        CompositeDataFree();
        GrGlesModelTest::TearDown();
    }

};

bool IWanted(const ContentRow& row)
{
    const std::string& n = row.name;
    const std::string suffix = "." + std::to_string(ofs::GOLDEN_PROFESSION) + ".0";
    return n == "model.body" || n == "picture.texture.skin" || row.base == COMPOSITE_CUBE_FILE_ID ||
           n.rfind("picture.outfit.", 0) == 0 ||
           (n.rfind("model.outfit.", 0) == 0 && n.size() > suffix.size() &&
            n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0);
}

} // namespace

TEST_F(OutfitGlesTest, ADressedCharacterOfTheStoreMatchesItsGolden)
{
    std::vector<ContentRow> rows;
    std::string error;
    ASSERT_TRUE(ContentReadIds(std::string(VY_CONTENT_DIR) + "/ids.tsv", &rows, &error)) << error;
    const ContentSources sources{"", &rows};
    TempDir dir;
    m_archive = std::make_unique<CTestArchive>();
    ASSERT_TRUE(m_archive->Open(dir.File("Vy.dat")));
    for (const ContentRow& row : rows)
    {
        if (!row.Stored() || (row.base != COMPOSITE_DATA_FILE_ID && !IWanted(row)))
            continue;
        SCOPED_TRACE(row.name);
        const ContentWriter* writer = ContentFindWriter(row.writer);
        ASSERT_TRUE(writer);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(writer->write(sources, row, &bytes, &error)) << error;
        if (row.base == COMPOSITE_DATA_FILE_ID)
            ASSERT_TRUE(CompositeDataParse(bytes.data(), (unsigned)bytes.size()));
        else if (row.kind == kContentKindModel)
            ASSERT_TRUE(MdlBloat(row.base, (unsigned)bytes.size(), bytes.data(), nullptr));
        else
            m_archive->Put(row.base, bytes);
    }

    const uint32_t appearance = CharDataAppearanceMake(3, ofs::GOLDEN_PROFESSION);
    HModel model;
    float scale = 0;
    HComposite c = CompositeCreatePlayer(0, COMPOSITE_RES_FULL, appearance, {0, 0, 0}, &model, &scale);
    ASSERT_TRUE(c && model);
    ModelSetAlpha(model, 255); // shown whole, as a preview shows it once faded in
    EXPECT_NEAR(scale, ofs::GOLDEN_SCALE, 1e-5f);
    for (ofs::Part part : {ofs::PART_TUNIC, ofs::PART_GLOVES, ofs::PART_TROUSERS, ofs::PART_BOOTS})
        CompositeSetItem(c, ofs::PartItemId(ofs::GOLDEN_PROFESSION, part), 0, 0);

    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, ofs::FOV, ofs::FAR, (float)ofs::WIDTH / ofs::HEIGHT, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {ofs::EYE[0], ofs::EYE[1], ofs::EYE[2]}, {ofs::TARGET[0], ofs::TARGET[1], ofs::TARGET[2]},
                      {ofs::UP[0], ofs::UP[1], ofs::UP[2]});
    // Facing its heading (+y, towards the camera), as a placed model is turned.
    ModelSetPosition(model, {0, 0, 0}, {0, 1, 0});
    std::vector<uint32_t> pixels(ofs::WIDTH * ofs::HEIGHT);
    TArray<HGrModel> models(16);
    unsigned drawn = 0;
    for (unsigned frame = 0; frame < 400 && drawn < 2; ++frame)
    {
        CompositePump();
        models.SetCount(0);
        ModelFrameUpdate(0.25f);
        ModelUpdate(model, 0, &models, 0);
        GrModelUpdateFrustums(models.Count(), models.Ptr());
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &ofs::CLEAR);
        GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
        if (models.Count() && ++drawn == 2)
        {
            EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, ofs::WIDTH, ofs::HEIGHT, pixels.data()), 1);
        }
        GrDevicePresent(m_device);
    }
    ASSERT_EQ(drawn, 2u) << "the model never became ready to draw";
    HandleClose(model);
    HandleClose(c);

    RgbImage got = ImageFromArgb(ofs::WIDTH, ofs::HEIGHT, pixels.data());
    PngWrite(TestOutputFile("Outfit.png"), got);
    RgbImage golden;
    ASSERT_TRUE(PngRead(std::string(VY_CONTENT_GOLDEN_DIR) + "/Outfit.png", &golden));
    ASSERT_EQ(golden.width, ofs::WIDTH);
    ASSERT_EQ(golden.height, ofs::HEIGHT);
    // The marked pixels: something drawn there; then they take the picture's colour, and the rest
    // is compared as any golden is.
    size_t marked = 0, empty = 0;
    for (size_t i = 0; i < (size_t)ofs::WIDTH * ofs::HEIGHT; ++i)
    {
        uint8_t* g = &golden.rgb[i * 3];
        const uint8_t* p = &got.rgb[i * 3];
        if (g[0] != (uint8_t)(ofs::MARKER >> 16) || g[1] != (uint8_t)(ofs::MARKER >> 8) || g[2] != (uint8_t)ofs::MARKER)
            continue;
        ++marked;
        if (p[0] == (uint8_t)(ofs::CLEAR >> 16) && p[1] == (uint8_t)(ofs::CLEAR >> 8) && p[2] == (uint8_t)ofs::CLEAR)
            ++empty;
        g[0] = p[0], g[1] = p[1], g[2] = p[2];
    }
    EXPECT_GT(marked, 100u) << "the head is in the golden";
    EXPECT_LE(empty, marked / 200) << "the head is drawn";
    const std::string masked = TestOutputFile("Outfit-golden-masked.png");
    ASSERT_TRUE(PngWrite(masked, golden));
    EXPECT_TRUE(ImageMatchesGolden(got, masked, TestOutputFile("Outfit-failed.png")));
}
