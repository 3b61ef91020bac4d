// The pregame's scene moves without painting (the camera's turn and springs, the backdrop, the
// characters' animations): an interface that draws only on change keeps drawing while the pregame
// is shown, with no input at all, at the pace the frame loop gives pictures a frame asks for, and
// stops once the pregame is gone.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Engine/Frame/FrameIdle.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Ui/UiPregame.h"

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

TEST_F(UiPregameDrawTest, ThePregameKeepsDrawingWithoutInputAtTheAskedPace)
{
    evtest::IRunInContext([] { FrameSetDrawOnChange(true); });
    Step();
    // Settled without the pregame: nothing is drawn.
    Steps(20, 100);
    Presents();
    Steps(5, 100);
    ASSERT_EQ(Presents(), 0);

    static const uint32_t loginParam = 1;
    unsigned pregame = 0;
    evtest::IRunInContext([&] {
        const unsigned game = FrameCreate(0, 0, 0x7EEE0005, FrameDefProc, 0, nullptr);
        pregame = FrameCreate(game, 0, 5, UiPregameFrameProc, (uintptr_t)&loginParam, nullptr);
        FrameSetRect(game, {0, 0}, {640, 480});
    });
    Step();
    ASSERT_TRUE(pregame);
    Steps(20, 100);
    Steps(30, 10);
    Presents();
    // A second of 10 ms passes: a picture every asked period (whole passes: every 40 ms), not
    // one every pass.
    Steps(100, 10);
    const long drawn = Presents();
    EXPECT_GE(drawn, 20);
    EXPECT_LE(drawn, (long)(1 / FRAME_ASKED_DRAW_PERIOD) + 1);

    evtest::IRunInContext([&] { FrameDestroy(pregame); });
    Step();
    Steps(20, 100);
    Presents();
    Steps(5, 100);
    EXPECT_EQ(Presents(), 0);
}

} // namespace
