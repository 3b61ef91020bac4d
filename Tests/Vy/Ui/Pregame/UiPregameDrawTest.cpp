// The pregame's scene moves without painting (the camera's springs and turn, the characters' idle
// animations): an interface that draws only on change keeps drawing while the pregame is shown,
// with no input at all, so the camera reaches its place and the characters move; the frame system
// paces those pictures.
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

TEST_F(UiPregameDrawTest, ThePregameKeepsDrawingWithoutInput)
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
    Presents();
    // A second of quick interface frames: the asked-for pictures come paced, at most 30 a second.
    Steps(50, 20);
    const long pictures = Presents();
    EXPECT_GE(pictures, 20) << "the scene stopped moving";
    EXPECT_LE(pictures, 31);
    evtest::IRunInContext([&] { FrameDestroy(pregame); });
    Step();
}

} // namespace
