// A targeted character's overhead bar and pointer through the OpenGL ES 3 back end on Mesa (a
// pbuffer): the character view's overheads (their models made with plain art from the archive,
// the bar half full, placed over the character's top facing the eye, in the character's colour)
// drawn level from the side over the sand match the picture the reference program draws from
// Tests/Support/OverheadScene.h (scripts/make-overhead-golden), within the picture tests'
// tolerance.
#include "Tests/Support/OverheadScene.h"
#include "Vy/AgentView/AvChar.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Support/Gr/GrGlesModels.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Vy/AgentView/AvEye.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A namespace of its own: the shadow test of the same build takes its scene's names in.
namespace overheadglestest
{

using namespace overheadscene;

std::vector<uint8_t> IArt(unsigned width, unsigned height, uint32_t (*texel)(unsigned, unsigned))
{
    std::vector<uint32_t> pixels;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            pixels.push_back(texel(x, y));
    return uicontent::Tga32(width, height, pixels);
}

class AvCharOverheadGlesTest : public GrGlesModelTest
{
protected:
    void SetUp() override
    {
        GrGlesModelTest::SetUp();
        m_resetModelTextures = true;
        OpenPicture(WIDTH, HEIGHT, m_dir.File("Vy.dat"));
        if (HasFatalFailure())
            return;
        m_archive->Put(AV_CHAR_BAR_TEXTURE_FILE, IArt(256, 128, BarArt));
        m_archive->Put(AV_CHAR_POINTER_TEXTURE_FILE, IArt(POINTER_ART_WIDTH, POINTER_ART_HEIGHT, PointerArt));
        AvCharOverheadInit();
    }
    void TearDown() override
    {
        AvCharOverheadShutdown();
        GrGlesModelTest::TearDown();
    }

    TempDir m_dir;
};

TEST_F(AvCharOverheadGlesTest, ATargetedCharsBarAndPointerStandOverItFacingTheEye)
{
    AvCharOverhead overhead;
    AvCharOverheadCreate(&overhead);
    ASSERT_TRUE(overhead.bar && overhead.pointer);
    const Vec3 top = {TOP[0], TOP[1], TOP[2]};
    // Level, looking along +y at the middle of the picture.
    const Vec3 centre = {top.x, top.y, top.z - VIEW_UP};
    const Vec3 eye = {centre.x, centre.y - 500, centre.z};
    AvSetCamera(&eye, &centre);
    std::vector<uint32_t> pixels(WIDTH * HEIGHT);
    // The art loads from the archive over the first frames.
    for (unsigned frame = 1; frame <= 30; ++frame)
    {
        TArray<HGrModel> models(4);
        AvCharOverheadDraw(&overhead, FILL, top, AV_VIEW_FLAG_TARGET, CHAR_ARGB, &models);
        ASSERT_EQ(models.Count(), 2u) << "the bar and the pointer";
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, {-HALF_WIDTH, -HALF_HEIGHT, HALF_WIDTH, HALF_HEIGHT}, 2000);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, centre, {0, 0, -1});
        GrModelUpdateFrustums(models.Count(), models.Ptr());
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &SAND_ARGB);
        GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
        if (frame == 30)
        {
            EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, WIDTH, HEIGHT, pixels.data()), 1);
        }
        GrDevicePresent(m_device);
    }
    AvCharOverheadClose(&overhead);

    // A bar in the wrong place, the wrong way round, unscaled or untinted, or a missing pointer,
    // differs over far more than the tolerance's share of the picture.
    EXPECT_TRUE(ImageMatchesGolden(ImageFromArgb(WIDTH, HEIGHT, pixels.data()),
                                   std::string(VY_AGENT_VIEW_GOLDEN_DIR) + "/Overhead.png", "Overhead.png"));
}

} // namespace overheadglestest
