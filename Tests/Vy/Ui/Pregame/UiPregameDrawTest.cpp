// The pregame's camera moves without painting (its springs carry it to a new place): an interface
// that draws only on change keeps drawing while the camera travels, with no input at all, at the
// pace the frame loop gives pictures a frame asks for, and stops once the camera is there.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Engine/Frame/FrameIdle.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/UiPregame.h"
#include "Vy/Ui/UiPregameCamera.h"

#include <algorithm>

namespace
{

using namespace uitest;

class UiPregameDrawTest : public UiFixture
{
protected:
    void TearDown() override
    {
        UiFixture::TearDown();
        DownloadApiResetForTests(); // the music's request
    }
    long Presents()
    {
        const std::vector<std::string> records = frtest::IRecords(m_recorder->TakeDump());
        return std::count(records.begin(), records.end(), "PRESENT");
    }
};

TEST_F(UiPregameDrawTest, TheCameraTravelsInPicturesWithoutInputAndTheDrawingStopsWhenItArrives)
{
    evtest::IRunInContext([] { FrameSetDrawOnChange(true); });
    Step();
    static const uint32_t loginParam = 1;
    unsigned pregame = 0;
    evtest::IRunInContext([&] {
        PrefSetValueRaw(44, 1, 0); // "PregameScene": chapter 2, whose login has no camera path
        const unsigned game = FrameCreate(0, 0, 0x7EEE0005, FrameDefProc, 0, nullptr);
        pregame = FrameCreate(game, 0, 5, UiPregameFrameProc, (uintptr_t)&loginParam, nullptr);
        FrameSetRect(game, {0, 0}, {640, 480});
    });
    Step();
    ASSERT_TRUE(pregame);
    // The login screen settles: its slow turn alone draws nothing.
    Steps(200, 100);
    Presents();
    Steps(5, 100);
    ASSERT_EQ(Presents(), 0);

    // Selection's camera: the springs carry it over without any input.
    evtest::IRunInContext([] { UiPregameSetCameraMode(UiPregameGet(), PREGAME_CAMERA_MODE_SELECT); });
    Step(10);
    Steps(60, 10); // past the settling that follows the post itself
    Presents();
    // A second of 10 ms passes: a picture every asked period (whole passes: every 40 ms), not
    // one every pass.
    Steps(100, 10);
    const long drawn = Presents();
    EXPECT_GE(drawn, 20);
    EXPECT_LE(drawn, (long)(1 / FRAME_ASKED_DRAW_PERIOD) + 1);

    // Arrived: no more pictures.
    Steps(300, 100);
    Presents();
    Steps(5, 100);
    EXPECT_EQ(Presents(), 0);
    evtest::IRunInContext([&] { FrameDestroy(pregame); });
    Step();
}

} // namespace
