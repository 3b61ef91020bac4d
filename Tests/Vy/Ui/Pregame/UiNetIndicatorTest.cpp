// The network indicator: the latency levels, the amount downloaded, when the icon shows and when
// the download tracker runs; the clock following its preference at once.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Pregame/UiNetIndicator.h"

#include "Engine/Controls/CtlText.h"

#include <sstream>
#include <string>

namespace
{

using namespace uitest;

TEST(UiNetLatencyLevel, ByTheLastPing)
{
    const struct
    {
        uint32_t last, average, level;
    } cases[] = {{0, 0, 3}, {0, 300, 0}, {249, 0, 0}, {250, 0, 1}, {749, 10, 1}, {750, 10, 2}, {5000, 0, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(UiNetLatencyLevel(c.last, c.average), c.level) << c.last << " " << c.average;
}

TEST(UiNetDownloadText, KilobytesThenMegabytesWithTheirTenth)
{
    const struct
    {
        uint32_t bytes, text, whole, tenth;
    } cases[] = {
        {0, 0, 0, 0},
        {1023, 47336, 0, 0},
        {999 * 1024, 47336, 999, 0},
        {1000 * 1024, 47337, 1, 0},
        {1048576, 47337, 1, 0},
        {5720 * 1024, 47337, 5, 7},
    };
    for (const auto& c : cases)
    {
        uint32_t whole = 9, tenth = 9;
        EXPECT_EQ(UiNetDownloadText(c.bytes, &whole, &tenth), c.text) << c.bytes;
        EXPECT_EQ(whole, c.whole) << c.bytes;
        EXPECT_EQ(tenth, c.tenth) << c.bytes;
    }
}

struct IDownloads
{
    static inline bool s_busy = false;
    static inline uint32_t s_bytes = 0;
    static inline std::vector<std::string> s_calls;
    static int Busy() { return s_busy; }
    static void Start() { s_calls.push_back("start"); }
    static void Stop() { s_calls.push_back("stop"); }
    static uint32_t Bytes() { return s_bytes; }
    static void Ping(uint32_t* last, uint32_t* average) { *last = 300, *average = 200; }
};
const UiNetIndicatorSources s_downloads = {IDownloads::Busy, IDownloads::Start, IDownloads::Stop, IDownloads::Bytes,
                                           IDownloads::Ping};

class UiNetIndicatorTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        IDownloads::s_busy = false;
        IDownloads::s_bytes = 0;
        IDownloads::s_calls.clear();
        UiNetIndicatorSetSources(&s_downloads);
    }
    void TearDown() override
    {
        UiNetIndicatorEnable(false);
        UiNetIndicatorSetSources(nullptr);
        UiFixture::TearDown();
    }
};

// Downloads show the icon and start the tracker; the icon stays while bytes arrive and for 3 s
// after, then hides and stops the tracker; new downloads bring it back. Disabled, nothing shows.
TEST_F(UiNetIndicatorTest, TheIconShowsWhileDownloadsRunAndThreeSecondsAfter)
{
    const unsigned indicator = At(UiNetIndicatorProc, {0, 0, 16, 16});
    const unsigned icon = FrameGetChild(indicator, 0);
    const Vec2 measured = FrameMeasureUnbounded(indicator);
    EXPECT_TRUE(measured.x == 16 && measured.y == 16) << measured.x << " x " << measured.y;
    IDownloads::s_busy = true;
    Steps(5, 100);
    EXPECT_FALSE(FrameIsShown(icon));
    EXPECT_TRUE(IDownloads::s_calls.empty());

    UiNetIndicatorEnable(true);
    Steps(5, 100);
    EXPECT_TRUE(FrameIsShown(icon));
    EXPECT_EQ(IDownloads::s_calls, std::vector<std::string>{"start"});
    IDownloads::s_busy = false;
    IDownloads::s_bytes = 4096;
    Steps(20, 100); // 2 s after the last bytes
    EXPECT_TRUE(FrameIsShown(icon));
    Steps(20, 100);
    EXPECT_FALSE(FrameIsShown(icon));
    EXPECT_EQ(IDownloads::s_calls, (std::vector<std::string>{"start", "stop"}));

    IDownloads::s_busy = true;
    Steps(3, 100);
    EXPECT_TRUE(FrameIsShown(icon));
    EXPECT_EQ(IDownloads::s_calls.back(), "start");
    UiNetIndicatorEnable(false);
    EXPECT_EQ(IDownloads::s_calls.back(), "stop");
}

// The icon is a picture of its own: over the same number of frames the device draws one model
// more a frame while it is shown than while it is hidden (the latency cell is drawn in both).
TEST_F(UiNetIndicatorTest, TheShownIconIsDrawn)
{
    At(UiNetIndicatorProc, {0, 0, 16, 16});
    const auto draws = [this] {
        std::istringstream in(m_recorder->TakeDump());
        std::string line;
        unsigned count = 0;
        while (std::getline(in, line))
            count += line.rfind("    DRAW_GEOSET", 0) == 0;
        return count;
    };
    Steps(5, 100);
    draws();
    Steps(5, 100);
    const unsigned hidden = draws();
    UiNetIndicatorEnable(true);
    IDownloads::s_busy = true;
    Steps(5, 100);
    draws();
    Steps(5, 100);
    const unsigned shown = draws();
    EXPECT_GT(hidden, 0u);
    EXPECT_EQ(shown, 2 * hidden);
}

// Mode 0 shows nothing; a change of the preference shows the time before the next second.
TEST_F(UiNetIndicatorTest, TheClockFollowsItsPreferenceAtOnce)
{
    const unsigned clock = At(UiClockProc, {0, 0, 200, 20});
    const unsigned text = FrameGetChild(clock, 0);
    Step();
    EXPECT_FALSE(FrameIsShown(text));
    evtest::IRunInContext([] { PrefSetValue(UI_PREF_VALUE_CLOCK, 1); });
    Step();
    Step();
    EXPECT_TRUE(FrameIsShown(text));
    evtest::IRunInContext([] { PrefSetValue(UI_PREF_VALUE_CLOCK, 0); });
    Step();
    Step();
    EXPECT_FALSE(FrameIsShown(text));
}

} // namespace
