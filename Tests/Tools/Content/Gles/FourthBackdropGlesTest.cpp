// The pregame's default scene (the fourth backdrop) from the realm's store through the OpenGL ES 3
// back end on Mesa (a pbuffer): every model the scene loads is in the store, so none draws as the
// model layer's stand-in (a white box 72 high where a file is missing, which stood round the
// character and the camera), and its floor faces the sky in its stone tiles.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Model/MdlBloat.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/Gr/GrGlesModels.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/Content/Content.h"
#include "Tools/Content/ContentIds.h"
#include "Vy/Ui/UiPregameBackdrop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr unsigned kSceneWidth = 200, kSceneHeight = 150;
constexpr uint32_t kFourthScene = 3; // the preference value of the fourth chapter

class FourthBackdropGlesTest : public GrGlesModelTest
{
protected:
    void SetUp() override
    {
        GrGlesCoreTest::SetUp();
        OpenPicture(kSceneWidth, kSceneHeight, m_dir.File("Vy.dat"));
    }
    void TearDown() override
    {
        PostProcResetForTests(); // the bloom's plain quad the scene's frames drew
        GrGlesModelTest::TearDown();
    }

    TempDir m_dir;
};

} // namespace

TEST_F(FourthBackdropGlesTest, TheSceneFromTheStoreShowsNoStandInAndItsFloorFacesTheSky)
{
    // The store's backdrop models, expanded as a download is, and its model textures, under the
    // ids the table gives them.
    std::vector<ContentRow> rows;
    std::string error;
    ASSERT_TRUE(ContentReadIds(std::string(VY_CONTENT_DIR) + "/ids.tsv", &rows, &error)) << error;
    unsigned models = 0;
    for (const ContentRow& row : rows)
    {
        std::vector<uint8_t> bytes;
        if (row.name.rfind("model.backdrop.", 0) == 0)
        {
            ASSERT_TRUE(ContentWriteModel({}, row, &bytes, &error)) << error;
            ASSERT_TRUE(MdlBloat(row.base, (unsigned)bytes.size(), bytes.data(), nullptr)) << row.name;
            ++models;
        }
        else if (row.name.rfind("picture.texture.", 0) == 0)
        {
            ASSERT_TRUE(ContentWritePicture({}, row, &bytes, &error)) << error;
            m_archive->Put(row.base, bytes);
        }
    }
    ASSERT_GT(models, 4u);

    // The selection's view: in front of the stand at a character's chest height, looking at it
    // (smaller z is higher).
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.2f, 20000, (float)kSceneWidth / kSceneHeight,
                              GR_PERSPECTIVE_HORIZONTAL);
    PreEnvironment* scene = PreEnvironmentCreate(kFourthScene);
    scene->Load();
    scene->Start();
    std::vector<uint32_t> pixels(kSceneWidth * kSceneHeight);
    for (int frame = 0; frame < 4; ++frame)
    {
        scene->Render(0.05f, {0, -260, -90}, {0, 0, -50});
        if (frame == 3)
        {
            EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, kSceneWidth, kSceneHeight, pixels.data()), 1);
        }
        GrDevicePresent(m_device);
    }
    scene->Release();
    PngWrite(TestOutputFile("FourthBackdrop.png"), ImageFromArgb(kSceneWidth, kSceneHeight, pixels.data()));

    unsigned white = 0, stone = 0;
    for (unsigned y = 0; y < kSceneHeight; ++y)
        for (unsigned x = 0; x < kSceneWidth; ++x)
        {
            const uint32_t p = pixels[(size_t)y * kSceneWidth + x];
            const int r = (int)(p >> 16 & 255), g = (int)(p >> 8 & 255), b = (int)(p & 255);
            white += r > 240 && g > 240 && b > 240;
            // The floor below the horizon: blue-grey stone.
            stone += y > kSceneHeight * 3 / 4 && b > r && r > 40;
        }
    EXPECT_EQ(white, 0u) << "a stand-in box (a model missing from the store) or a washed-out model";
    EXPECT_GT(stone, kSceneWidth * kSceneHeight / 8);
}
