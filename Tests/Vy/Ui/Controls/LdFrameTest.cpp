// The loading screen: its status line by download phase (the kilobyte form up to 999 KB, the
// megabyte form from 1000 KB), its background art by region, and its life as a frame: one at a
// time, a fade once loading finished.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Loading/LdFrame.h"

#include "Base/Os/Exe/IoSocket.h"
#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Gr/GrDevice.h"
#include "Net/Gc/GcCmd.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using namespace uitest;

// The kilobyte form carries size and rate, the megabyte form whole megabytes, tenths and rate.
// Tenths are cut, not rounded: 1000 KB is 0.976 MB and gives 0 and 9, 2560 KB gives 2 and 5. The
// rate rounds at the half: 1535 bytes per second gives 1, 1536 gives 2. The size is cut too, so
// 1023 bytes over 999 KB still reads 999.
TEST(LdFrame, StatusLinesByPhase)
{
    const struct
    {
        const char* what;
        uint32_t phase, bytes, rate;
        LdStatusText status;
    } cases[] = {
        {"waiting", 0, 0, 0, {680, {}, 0}},
        // Received KB = bytes / 1024, the rate rounded to whole KB/s.
        {"999 KB", 2, 999 * 1024 + 1023, 1535, {681, {999, 1, 0}, 2}},
        {"exactly 1000 KB", 2, 1000 * 1024, 1536, {682, {0, 9, 2}, 3}},
        {"2.5 MB", 2, 2560 * 1024, 0, {682, {2, 5, 0}, 3}},
        {"expanding", 3, 0, 0, {683, {}, 0}},
        {"done", 4, 0, 0, {684, {}, 0}},
        {"tracking finished", 5, 0, 0, {685, {}, 0}},
        {"no such phase", 1, 0, 0, {0, {}, 0}},
    };
    for (const auto& c : cases)
    {
        const LdStatusText got = LdGetStatusText(c.phase, c.bytes, c.rate);
        EXPECT_EQ(got.text, c.status.text) << c.what;
        EXPECT_EQ(got.count, c.status.count) << c.what;
        // Only the parameters the text uses are compared; what the others hold does not matter.
        for (unsigned i = 0; i < got.count; ++i)
            EXPECT_EQ(got.params[i], c.status.params[i]) << c.what << " parameter " << i;
    }
}

// Region 26 still has art of its own, while 27 and 0xFFFFFFFF fall back to the art of region 0.
TEST(LdFrame, BackgroundArtByRegion)
{
    const struct
    {
        uint32_t region, art;
    } cases[] = {{0, 134761}, {1, 134767}, {8, 164522}, {26, 369352}, {27, 134761}, {0xFFFFFFFF, 134761}};
    for (const auto& c : cases)
        EXPECT_EQ(LdGetBackgroundArt(c.region), c.art) << c.region;
}

// Empty, but needed under its own name: googletest does not let TEST and TEST_F share one suite
// name, and LdFrame is already used by plain tests.
class LdFrameTest : public UiFixture
{
};

TEST_F(LdFrameTest, OneScreenFadesOutOnceLoadingFinished)
{
    const LdFrameParam param = {12, 0, 0};
    const unsigned loading = At(LdFrameProc, {0, 0, 1280, 960}, 0, (uintptr_t)&param, 0);
    ASSERT_TRUE(FrameIsValid(loading));
    for (uint32_t code : {LD_CHILD_BANNER, LD_CHILD_SERVER_IP, LD_CHILD_PROGRESS, LD_CHILD_MISSION, LD_CHILD_STATUS,
                          LD_CHILD_FILES, LD_CHILD_BACKGROUND})
        EXPECT_NE(FrameGetChild(loading, code), 0u) << code;
    // The address line exists from the start but stays hidden while no server address is known.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(loading, LD_CHILD_SERVER_IP)));
    Steps(5);
    // Full opacity after five steps shows that the passing of time alone does not start the fade.
    EXPECT_FLOAT_EQ(FrameGetOpacity(loading), 1);
    FrameSendMsg(loading, LD_MSG_LOAD_FINISHED, 0, 0);
    // 100 steps of 20 ms give the fade two seconds to run out.
    Steps(100, 20);
    EXPECT_LT(FrameGetOpacity(loading), 0.01f);
    EXPECT_TRUE(FrameIsValid(loading)) << "the screen stays until the next stage change";
    // The old screen has to go first, since only one may exist at a time.
    FrameDestroy(loading);
    // A new screen may come after the last one went.
    const unsigned next = At(LdFrameProc, {0, 0, 1280, 960}, 0, (uintptr_t)&param, 2);
    EXPECT_TRUE(FrameIsValid(next));
}


// Each later row changes one condition of the first, so every condition is shown to be enough by
// itself to refuse the picture.
TEST(LdFrame, MapPictureOnlyForATravelWithinTheLoadedMap)
{
    const struct
    {
        const char* what;
        uint32_t mission;
        bool sameMap, mapCreated;
        uint32_t caps;
        bool picture;
    } cases[] = {
        {"same map, drawable", 12, true, true, GR_CAPS_RENDER_TARGETS, true},
        {"another map", 12, false, true, GR_CAPS_RENDER_TARGETS, false},
        {"mission 855 always takes the art", 855, true, true, GR_CAPS_RENDER_TARGETS, false},
        {"no render targets", 12, true, true, GR_CAPS_RENDER_TARGET_ALPHA, false},
        {"same map but none loaded (logged)", 12, true, false, GR_CAPS_RENDER_TARGETS, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LdUsesMapPicture(c.mission, c.sameMap, c.mapCreated, c.caps), c.picture) << c.what;

    // Each side drops to the largest power of two that fits, capped at 1024: 960 becomes 512, 1024
    // stays, and 3000 becomes 1024 although 2048 would fit. A side of 1 stays 1.
    const struct
    {
        Coord2u screen, dims;
    } sizes[] = {{{1280, 960}, {1024, 512}}, {{800, 600}, {512, 512}}, {{1024, 768}, {1024, 512}},
                 {{640, 480}, {512, 256}}, {{1, 3000}, {1, 1024}}};
    for (const auto& s : sizes)
    {
        const Coord2u dims = LdPictureDims(s.screen);
        EXPECT_EQ(dims.x, s.dims.x) << s.screen.x << "x" << s.screen.y;
        EXPECT_EQ(dims.y, s.dims.y) << s.screen.x << "x" << s.screen.y;
    }
}

// The screen read back becomes the picture: four quadrants of a 1280 x 960 screen land in the
// same quadrants of the 1024 x 512 texture, rows and columns kept in order; away from the seams
// every texel keeps its quadrant's colour.
TEST(LdFrame, TheMapPictureKeepsTheScreensLayoutAtItsTextureSize)
{
    const uint32_t colors[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFFFF}}; // [row half][column half]
    const struct
    {
        Coord2u screen, dims;
    } sizes[] = {{{1280, 960}, {1024, 512}}, {{640, 480}, {512, 256}}};
    for (const auto& size : sizes)
    {
        const Coord2u screen = size.screen;
        std::vector<uint32_t> shot((size_t)screen.x * screen.y);
        // Doubling the coordinate and dividing by the size gives the half: with 960 rows, row 479
        // gives 0 and row 480 gives 1.
        for (unsigned y = 0; y < screen.y; ++y)
            for (unsigned x = 0; x < screen.x; ++x)
                shot[(size_t)y * screen.x + x] = colors[y * 2 / screen.y][x * 2 / screen.x];
        std::vector<uint32_t> texels;
        const Coord2u dims = LdPictureFromScreen(shot.data(), screen, &texels);
        // These checks stop the test on a mismatch, because the loops below index the texels by
        // these dimensions.
        ASSERT_EQ(dims.x, size.dims.x);
        ASSERT_EQ(dims.y, size.dims.y);
        ASSERT_EQ(texels.size(), (size_t)dims.x * dims.y);
        // Mismatches are counted and reported once; a check per texel could print over half a
        // million failures for the larger picture.
        unsigned off = 0;
        for (unsigned y = 0; y < dims.y; ++y)
            for (unsigned x = 0; x < dims.x; ++x)
            {
                // Texels more than 4 away from the seams.
                const int dx = (int)x - (int)dims.x / 2, dy = (int)y - (int)dims.y / 2;
                // Scaling may blend colours where quadrants meet. At 1024 x 512 this skips columns
                // 508 to 516 and rows 252 to 260. The casts to int above matter: unsigned
                // subtraction would wrap for texels left of or above the middle.
                if (std::abs(dx) <= 4 || std::abs(dy) <= 4)
                    continue;
                off += texels[(size_t)y * dims.x + x] != colors[y * 2 / dims.y][x * 2 / dims.x];
            }
        EXPECT_EQ(off, 0u) << screen.x << "x" << screen.y;
    }
}

TEST_F(LdFrameTest, TheServerAddressAppearsOnceTheMissionClientKnowsIt)
{
    const LdFrameParam param = {12, 0, 0};
    const unsigned loading = At(LdFrameProc, {0, 0, 1280, 960}, 0, (uintptr_t)&param, 0);
    const unsigned ip = FrameGetChild(loading, LD_CHILD_SERVER_IP);
    Steps(3);
    EXPECT_FALSE(FrameIsShown(ip));

    ExeNetAddr address = {};
    ExeAddrFromString(&address, u"203.0.113.7:6112", 6112);
    // The screen was created before the address was known, so it has to pick the address up during
    // the steps that follow.
    GcGameCmdSetServerAddressForTests(&address);
    Steps(3);
    // Taken back before the checks, so the pointer to this local does not outlive the test and
    // later tests start without an address.
    GcGameCmdSetServerAddressForTests(nullptr);
    EXPECT_TRUE(FrameIsShown(ip));
    TArray<char16_t> text;
    CtlTextGetDecodedText(ip, &text);
    EXPECT_EQ(std::u16string(text.Ptr()), u"203.0.113.7") << "the host without its port";
    uint32_t color = 0;
    // The text control writes its colour through the pointer in the last argument.
    FrameSendMsg(ip, CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&color);
    EXPECT_EQ(color, 0xFF7F7F7Fu);
    FrameDestroy(loading);
}

} // namespace
