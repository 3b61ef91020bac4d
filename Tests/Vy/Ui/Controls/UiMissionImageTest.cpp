// The mission picture window: its square measure, its children by style, and which picture file
// a mission shows.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Controls/UiCtlMissionImage.h"

#include "Vy/Const/Const.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Ui/UiGame.h"

namespace
{

using namespace uitest;

// Adds nothing of its own; it gives these tests a suite name on top of the shared fixture.
class UiMissionImageTest : public UiFixture
{
};

} // namespace

TEST_F(UiMissionImageTest, ASquareOfTheSmallerSideWithItsCaptionUnlessLeftOut)
{
    const unsigned full = At(UiCtlMissionImageProc, {0, 0, 300, 200}, 0, UI_MISSION_NONE, 1);
    const unsigned bare = At(UiCtlMissionImageProc, {0, 0, 300, 200},
                             UI_MISSION_IMAGE_STYLE_NO_CAPTION | UI_MISSION_IMAGE_STYLE_NO_PANEL, 0, 2);
    ASSERT_NE(full, 0u);
    ASSERT_NE(bare, 0u);
    Vec2 size = {0, 0};
    // Offered 300 by 200, the window takes the smaller side for both: 200 by 200.
    evtest::IRunInContext([&] { size = FrameMeasure(full, {300, 200}); });
    Step();
    EXPECT_EQ(size.x, 200);
    EXPECT_EQ(size.y, 200);
    EXPECT_NE(FrameGetChild(full, UI_MISSION_IMAGE_CHILD_PICTURE), 0u);
    EXPECT_NE(FrameGetChild(full, UI_MISSION_IMAGE_CHILD_CAPTION), 0u);
    // The two styles take away the caption but leave the picture, which both windows must have.
    EXPECT_NE(FrameGetChild(bare, UI_MISSION_IMAGE_CHILD_PICTURE), 0u);
    EXPECT_EQ(FrameGetChild(bare, UI_MISSION_IMAGE_CHILD_CAPTION), 0u);
    // A new mission later, and one the tables do not know, are taken without harm.
    evtest::IRunInContext([&] {
        FrameSendMsg(full, UI_MISSION_IMAGE_MSG_SET, 0, 0);
        FrameSendMsg(full, UI_MISSION_IMAGE_MSG_SET, 5000, 0);
    });
    Step();
    EXPECT_TRUE(FrameIsValid(full));
}

TEST(UiMissionImage, ThePictureFileOfAMission)
{
    // The constants are started first because the last check reads its expected values from the
    // mission table.
    ConstStartup();
    // Mission 0 has a picture, the default one, while UI_MISSION_NONE and 0xFFFFFFFF give file 0.
    // A caller must therefore not treat mission 0 as no mission.
    EXPECT_EQ(UiMissionImageGetFileId(0), UI_MISSION_IMAGE_DEFAULT_FILE);
    EXPECT_EQ(UiMissionImageGetFileId(UI_MISSION_NONE), 0u);
    EXPECT_EQ(UiMissionImageGetFileId(0xFFFFFFFF), 0u);
    // For these missions the file id must be the one in the mission's own table entry.
    for (uint32_t mission : {1u, 100u, 876u})
        EXPECT_EQ(UiMissionImageGetFileId(mission), ConstMissionGetClientData(mission)->imageFileId);
}
