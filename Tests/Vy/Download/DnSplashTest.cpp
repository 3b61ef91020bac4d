// The patcher's windows shown the figures of the real progress tracker fed with a fake file
// client's counters: the patch window's bar follows the tracker's fraction and never goes back,
// its full and halved layouts, its texts, the failure view; the install and install-choice
// windows, also through the windows' table; and a screenshot under a private X server against
// its reference picture.
#include <gtest/gtest.h>

#include "Base/Os/OsInput.h"
#include "Base/Os/OsX11.h"
#include "Base/Os/Window/OsWindow.h"
#include "Base/Rtl/Str.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Xvfb.h"
#include "Tests/Support/XvfbUser.h"
#include "Vy/Const/ConstText.h"
#include "Vy/Download/DnError.h"
#include "Vy/Download/DnSplash.h"
#include "Vy/Download/DnTrack.h"
#include "Vy/Download/DnUi.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A file client fetching files one after the other, each expanded as soon as it arrived.
struct FetchingClient
{
    // Sizes must be declared before progress, because the constructor body takes the total file
    // count from the list after it was moved in; the parameter s is no longer usable there.
    std::vector<uint32_t> sizes;
    FileCliProgress progress{};
    unsigned file = 0;

    explicit FetchingClient(std::vector<uint32_t> s) : sizes(std::move(s)) { progress.totalFileCount = (uint32_t)sizes.size(); }
    bool Done() const { return file == sizes.size(); }
    // One call can span several files. With sizes {100, 50}, Receive(120) takes 100 and finishes
    // the first file, then takes 20 of the second, leaving arrivingBytes at 20 and arrivingSize at
    // 50. Bytes left over after the last file are dropped.
    void Receive(uint32_t bytes)
    {
        while (bytes && !Done())
        {
            progress.arrivingSize = sizes[file];
            // Never takes more than the current file still lacks, so arrivingBytes lands exactly
            // on the file's size and the equality test below can rely on it.
            const uint32_t take = std::min(bytes, sizes[file] - progress.arrivingBytes);
            progress.arrivingBytes += take;
            progress.totalBytes += take;
            bytes -= take;
            if (progress.arrivingBytes == sizes[file])
            {
                ++file;
                // Both indexes move together, since a file counts as expanded at the moment it
                // arrives. The arriving pair goes back to zero, and the finished file's bytes live
                // on in totalBytes alone.
                ++progress.downloadIndex;
                ++progress.bloatIndex;
                progress.arrivingBytes = progress.arrivingSize = 0;
            }
        }
    }
};

// Returns the first control with the id, or null if the dialog has none at the moment. The windows
// swap controls as their state changes, so a pointer from here should not be kept across an
// Update.
const DnCtl* Find(DnDlg* dlg, uint32_t id)
{
    for (unsigned i = 0; i < dlg->m_count; ++i)
        if (dlg->m_controls[i]->m_id == id)
            return dlg->m_controls[i];
    return nullptr;
}

std::string Text(DnDlg* dlg, uint32_t id)
{
    // A missing control and one without data both give the empty string, so an expected "" does
    // not prove that the control exists.
    const DnCtl* ctl = Find(dlg, id);
    return ctl && ctl->m_data ? (const char*)ctl->m_data : "";
}

uint32_t Value(DnDlg* dlg, uint32_t id)
{
    // Zero stands for a missing control as well as for data that is not exactly four bytes long.
    // The copy avoids reading a byte buffer through a uint32_t pointer.
    const DnCtl* ctl = Find(dlg, id);
    uint32_t v = 0;
    if (ctl && ctl->m_dataBytes == 4)
        memcpy(&v, ctl->m_data, 4);
    return v;
}

uint32_t PixelAt(DnDlg* dlg, unsigned x, unsigned y)
{
    unsigned width, height;
    const uint8_t* p = OsWindowGetPixels(dlg, &width, &height) + ((size_t)y * width + x) * 3;
    // The window's pixels lie blue, green, red in memory; the result is 0xRRGGBB, so it can be
    // compared with constants such as kBarBackground.
    return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

OsMsg PostedKey(uint32_t type, uint32_t code)
{
    OsMsg m = {};
    m.type = type;
    m.code = code;
    return m;
}

// This only queues the two events. Nothing reacts until the window takes them in a later Update or
// OsWindowPumpMessage, which is why the tests run several rounds after a key.
void PressKey(DnDlg* dlg, uint32_t key)
{
    OsWindowOffscreenPost(dlg, PostedKey(OS_MSG_KEY_DOWN, key));
    OsWindowOffscreenPost(dlg, PostedKey(OS_MSG_KEY_UP, key));
}

void PressEnter(DnDlg* dlg)
{
    PressKey(dlg, OS_KEY_ENTER);
}

// The tracker's figures for the counters now, as the patcher hands them to its window.
DownloadTrackInfo Figures(unsigned state, const FileCliProgress& progress = {})
{
    DownloadTrackInfo info;
    // The tracker keeps its state between calls, so DownloadTrackBegin has to come first in a
    // test. The time is the window clock, which the tests move with OsWindowOffscreenAdvance.
    DownloadTrackGet(state, progress, true, OsWindowGetTimeMs(), &info);
    return info;
}

class SplashTest : public ::testing::Test
{
protected:
    // Runs even when a failed ASSERT leaves a test early, so the off-screen mode does not leak
    // into the next test. Tests that begin a screen for every case also end it themselves.
    void TearDown() override { OsWindowOffscreenEnd(); }
};

// The colour of the bar where it is not filled. The filled width is counted up to the first pixel
// of this colour, so the fill picture must not contain it in the probed row.
constexpr uint32_t kBarBackground = 0x1F2433;

TEST_F(SplashTest, ThePatchBarFollowsTheTrackersFractionAndNeverGoesBack)
{
    OsWindowOffscreenBegin(1920, 1080, 96);
    std::vector<uint32_t> sizes;
    // Uneven but repeatable sizes from 3000 to 92999 bytes: file 0 has 3000, file 1 has 10919,
    // file 12 has 8028. Together they make 5601660 bytes.
    for (unsigned i = 0; i < 120; ++i)
        sizes.push_back(3000 + (i * 7919) % 90000);
    FetchingClient client(sizes);
    DownloadTrackBegin(client.progress, false, false, OsWindowGetTimeMs());
    unsigned flushes = 0;
    DnPatchWindow window;
    DnPatchCreate(&window);
    EXPECT_EQ(window.Update(FILECLI_STATE_CONNECTED, Figures(FILECLI_STATE_CONNECTED, client.progress)), 1);
    EXPECT_TRUE(window.IsReadyForExecutable());

    // The bar spans (60, 715)-(1225, 740); its filled part is the fill picture.
    constexpr unsigned left = 60, width = 1165, row = 727;
    unsigned last = 0, probes = 0;
    while (!client.Done())
    {
        // With 100000 bytes a round the loop runs 57 times, which is 14.25 s on the window clock:
        // long enough for the flush expected at the end. Each round finishes at least one file, as
        // no file is as large as a round's bytes.
        OsWindowOffscreenAdvance(250);
        client.Receive(100000);
        const DownloadTrackInfo info = Figures(FILECLI_STATE_CONNECTED, client.progress);
        flushes += info.flushArchive;
        EXPECT_EQ(window.Update(FILECLI_STATE_CONNECTED, info), 1);
        unsigned filled = 0;
        // The width is tested before the pixel is read, so a full bar stops at its right end
        // instead of running on into the window behind it.
        while (filled < width && PixelAt(&window, left + filled, row) != kBarBackground)
            ++filled;
        // Rounded to the nearest pixel: at 50 percent, 1165 * 50 + 50 = 58300, and dividing by 100
        // gives 583 for the exact 582.5.
        EXPECT_EQ(filled, (width * info.percent + 50) / 100) << "at " << client.progress.totalBytes << " bytes";
        EXPECT_GE(filled, last);
        last = filled;
        ++probes;
    }
    EXPECT_GT(probes, 10u);
    EXPECT_EQ(last, width);
    EXPECT_EQ(Text(&window, 3), "Loading");
    EXPECT_EQ(Text(&window, 4), "0 files remaining");
    EXPECT_GE(flushes, 1u); // five seconds of tracking ask the patcher for a flush
}

TEST_F(SplashTest, ThePatchWindowIsHalvedWhenTheScreenCannotHoldItAtItsScale)
{
    const struct
    {
        // Cases one and two differ in room to spare: 1280 x 800 at 96 dpi fits the window exactly
        // and must still count as holding it, as must 2560 x 1600 at 192 dpi, where the scale is
        // two.
        unsigned screenWidth, screenHeight, dpi;
        bool halved;
    } cases[] = {
        {1920, 1080, 96, false},
        {1280, 800, 96, false},
        {1280, 720, 96, true},  // too short
        {1920, 1080, 144, true}, // 1280 x 800 at 150 % needs 1920 x 1200
        {2560, 1600, 192, false},
    };
    for (const auto& k : cases)
    {
        OsWindowOffscreenBegin(k.screenWidth, k.screenHeight, k.dpi);
        DownloadTrackBegin({}, false, false, 0);
        DnPatchWindow window;
        DnPatchCreate(&window);
        window.Update(FILECLI_STATE_LOOKUP, Figures(FILECLI_STATE_LOOKUP));
        EXPECT_EQ(window.m_halved, k.halved) << k.screenWidth << "x" << k.screenHeight << " at " << k.dpi;
        unsigned width, height;
        OsWindowGetPixelSize(&window, &width, &height);
        // Halving is a shift, so odd coordinates round down: 645 becomes 322, 715 becomes 357 and
        // 1225 becomes 612.
        const unsigned shift = k.halved ? 1 : 0;
        // The pixel size carries the scale on top of the halving: at 144 dpi the halved window is
        // 640 * 144 / 96 = 960 wide and 600 high. The control rectangles below are compared
        // without the dpi, because they stay in unscaled units.
        EXPECT_EQ(width, (1280u >> shift) * k.dpi / 96);
        EXPECT_EQ(height, (800u >> shift) * k.dpi / 96);
        const DnCtl* status = Find(&window, 3);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->m_rect.left, 60 >> shift);
        EXPECT_EQ(status->m_rect.top, 645 >> shift);
        EXPECT_EQ(status->m_rect.right, 1225 >> shift);
        EXPECT_EQ(status->m_rect.bottom, 715 >> shift);
        const DnCtl* bar = Find(&window, 2);
        EXPECT_EQ(bar->m_rect.top, 715 >> shift);
        EXPECT_EQ(bar->m_rect.bottom, 740 >> shift);
        EXPECT_EQ(Find(&window, 1)->m_rect.right, 740 >> shift);
        EXPECT_EQ(Text(&window, 3), "Connecting to Tessaryn");
        // The next case needs a screen of another size and dpi, so this one ends inside the loop.
        OsWindowOffscreenEnd();
    }
}

// The rows of the status line that hold white text.
unsigned TextHeight(DnDlg* dlg, unsigned left, unsigned top, unsigned right, unsigned bottom)
{
    // The range starts inside out, so that any white pixel sets both ends. If there is none, last
    // stays below first and the height is 0. White in rows 650 and 675 only would give 26, since
    // gaps between the two are not looked at.
    unsigned first = bottom, last = top;
    for (unsigned y = top; y < bottom; ++y)
        for (unsigned x = left; x < right; ++x)
            if (PixelAt(dlg, x, y) == 0xFFFFFF)
            {
                first = std::min(first, y);
                last = std::max(last, y);
            }
    return last >= first ? last - first + 1 : 0;
}

TEST_F(SplashTest, TheHalvedWindowUsesTheSmallerFont)
{
    unsigned heights[2];
    for (int halved = 0; halved < 2; ++halved)
    {
        // A screen 720 high cannot hold the 800 of the full window, which forces the halved layout
        // at the same dpi, so the text height changes through the font alone.
        OsWindowOffscreenBegin(1920, halved ? 720 : 1080, 96);
        DownloadTrackBegin({}, false, false, 0);
        DnPatchWindow window;
        DnPatchCreate(&window);
        window.Update(FILECLI_STATE_LOOKUP, Figures(FILECLI_STATE_LOOKUP));
        const unsigned s = halved ? 1 : 0;
        heights[halved] = TextHeight(&window, 60 >> s, 645 >> s, 1225 >> s, 715 >> s);
        OsWindowOffscreenEnd();
    }
    // Character heights 36 and 18.
    EXPECT_GE(heights[1], 12u);
    EXPECT_LE(heights[1], 24u);
    // At least 1.7 times as tall, written in whole numbers: heights 26 and 13 give 260 against
    // 221. The slack below 2 leaves room for rounding in the glyphs.
    EXPECT_GE(heights[0] * 10, heights[1] * 17);
}

TEST_F(SplashTest, TheStatusLineNamesThePhaseBytesAndFilesLeft)
{
    OsWindowOffscreenBegin(1920, 1080, 96);
    const struct
    {
        const char* name;
        unsigned state;
        // KB are 1024 bytes cut down, and MB begin at 1000 of them: 1023999 bytes still read
        // 999KB, 1024000 read 1.0MB, and 2560000 / 1024000 gives 2.5MB. In the decompressing row
        // the third figure is already 10 while the fifth is 9, and the files left follow the
        // fifth: 10 - 9 = 1. A nonzero last figure leaves the files line empty.
        FileCliProgress progress;
        const char* status; // prefix
        const char* files;
    } cases[] = {
        {"looking up", FILECLI_STATE_LOOKUP, {0, 0, 0, 0, 0, 10, 0, 0}, "Connecting to Tessaryn", ""},
        {"999 KB", FILECLI_STATE_CONNECTED, {0, 0, 0, 0, 0, 10, 1023999, 0}, "Downloading 999KB (", "10 files remaining"},
        {"1.0 MB", FILECLI_STATE_CONNECTED, {0, 0, 0, 0, 0, 10, 1024000, 0}, "Downloading 1.0MB (", "10 files remaining"},
        {"2.5 MB", FILECLI_STATE_CONNECTED, {0, 0, 5, 0, 5, 10, 2560000, 0}, "Downloading 2.5MB (", "5 files remaining"},
        {"unknown files", FILECLI_STATE_CONNECTED, {0, 0, 0, 0, 0, 10, 1000, 1}, "Downloading 0KB (", ""},
        {"decompressing", FILECLI_STATE_COMPLETE, {0, 0, 10, 0, 9, 10, 5000, 0}, "Decompressing", "1 file remaining"},
        {"failed", FILECLI_STATE_CONNECT_FAILURE, {0, 0, 0, 0, 0, 10, 0, 0}, "Download failed!", ""},
    };
    for (const auto& k : cases)
    {
        // Each case starts the tracker afresh, so the figures of one row do not carry over into
        // the next.
        DownloadTrackBegin({}, false, false, OsWindowGetTimeMs());
        DnPatchWindow window;
        DnPatchCreate(&window);
        window.Update(k.state, Figures(k.state, k.progress));
        // Searching backwards from position 0 can only match at the start, so this tests the
        // prefix. The text after the opening bracket is left unchecked.
        EXPECT_EQ(Text(&window, 3).rfind(k.status, 0), 0u) << k.name << ": " << Text(&window, 3);
        EXPECT_EQ(Text(&window, 4), k.files) << k.name;
    }
}

TEST_F(SplashTest, AcknowledgingTheConnectionFailureEndsThePatchersLoop)
{
    OsWindowOffscreenBegin(1920, 1080, 96);
    DownloadTrackBegin({}, false, false, 0);
    DnPatchWindow window;
    DnPatchCreate(&window);
    EXPECT_EQ(window.Update(FILECLI_STATE_CONNECT, Figures(FILECLI_STATE_CONNECT)), 1);
    // Control 6 belongs to the failure view alone: absent while connecting, there once the failure
    // is shown, and focused so that Enter reaches it.
    EXPECT_EQ(Find(&window, 6), nullptr);
    const DownloadTrackInfo failed = Figures(FILECLI_STATE_CONNECT_FAILURE);
    EXPECT_EQ(window.Update(FILECLI_STATE_CONNECT_FAILURE, failed), 1);
    EXPECT_FALSE(window.IsReadyForExecutable());
    ASSERT_NE(Find(&window, 6), nullptr);
    EXPECT_TRUE(Find(&window, 6)->m_state & DN_STATE_FOCUSED);
    // A second round without input still returns 1: the failure stays on screen, and the patcher's
    // loop goes on, until the user acknowledges it.
    EXPECT_EQ(window.Update(FILECLI_STATE_CONNECT_FAILURE, failed), 1);
    PressEnter(&window);
    // Enter is two messages, and the window needs rounds to take them in and move on to its final
    // state. After that Update returns 0, which is the sign to leave the loop.
    for (int i = 0; i < 4; ++i)
        window.Update(FILECLI_STATE_CONNECT_FAILURE, failed);
    EXPECT_EQ(window.m_state, (unsigned)DN_PATCH_DONE);
    EXPECT_EQ(window.Update(FILECLI_STATE_CONNECT_FAILURE, failed), 0);
}

// The install host of the tests: a registered path or none, a folder check that fails a number
// of times first, a chooser that picks a folder.
struct FakeInstall
{
    // The window gets plain functions without a context pointer, so their state has to be static.
    // It outlives each test, and a test that depends on a value must set it first.
    static inline const char16_t* registered = nullptr;
    static inline int failChecks = 0;
    static inline int checks = 0;
    static int GetPath(unsigned chars, char16_t* path)
    {
        if (!registered)
            return 0;
        StrCopy(path, registered, chars);
        return 1;
    }
    static int Check(char16_t*, unsigned)
    {
        ++checks;
        // Counts down past zero: with failChecks at 1 the first call returns 0 and the second
        // returns 1, leaving -1. From then on every check passes until a test sets the count
        // again.
        return failChecks-- > 0 ? 0 : 1;
    }
    static int Browse(char16_t* folder, unsigned chars)
    {
        // The folder is written with backslashes, as the window passes paths about; the folder
        // view test expects it shown with forward slashes.
        StrCopy(folder, u"\\opt\\games\\Orrendel", chars);
        return 1;
    }
};

// Runs install-window rounds every 50 ms until the state is reached (or 200 rounds went by);
// the states passed through are noted.
std::vector<unsigned> RunUntil(DnInstallWindow* window, unsigned state, unsigned fileCliState)
{
    std::vector<unsigned> seen;
    for (int i = 0; i < 200 && window->m_state != state; ++i)
    {
        window->Update(fileCliState, Figures(fileCliState));
        // A state is noted once per stay, after the round that led to it or kept it. A state
        // entered and left within a single Update is not seen.
        if (seen.empty() || seen.back() != window->m_state)
            seen.push_back(window->m_state);
        // The clock stands still once the state is reached, so a caller's own waiting starts from
        // that moment. Otherwise 200 rounds of 50 ms give up after 10 s, and the caller has to
        // check m_state itself.
        if (window->m_state != state)
            OsWindowOffscreenAdvance(50);
    }
    return seen;
}

std::string Ansi(const char16_t* text)
{
    char out[260];
    StrToAnsi(out, text, sizeof(out));
    return out;
}

TEST_F(SplashTest, TheInstallWindowSkipsTheFolderViewWhenAnInstallPathIsRegistered)
{
    OsWindowOffscreenBegin(1920, 1080, 96);
    DownloadTrackBegin({}, false, false, 0);
    // The registered path is the installed program's; the patcher's default install folder is
    // its folder, and the reinstall goes there.
    FakeInstall::registered = u"\\home\\player\\Orrendel\\Vy";
    FakeInstall::failChecks = 0;
    char16_t folder[260] = u"\\home\\player\\Orrendel";
    DnInstallWindow window;
    DnInstallCreate(&window, folder, arrsize(folder), {FakeInstall::GetPath, FakeInstall::Check, FakeInstall::Browse});
    const std::vector<unsigned> seen = RunUntil(&window, DN_INSTALL_DOWNLOADING, FILECLI_STATE_CONNECTED);
    // The whole sequence is compared, so a folder view shown for even one round would fail the
    // test.
    EXPECT_EQ(seen, (std::vector<unsigned>{DN_INSTALL_CONNECTING, DN_INSTALL_ACCEPTED, DN_INSTALL_DOWNLOADING}));
    EXPECT_TRUE(window.IsReadyForExecutable());
    EXPECT_EQ(Ansi(folder), "\\home\\player\\Orrendel");
}

TEST_F(SplashTest, TheConnectingBarSlowsThenFillsOnceConnected)
{
    OsWindowOffscreenBegin(1920, 1080, 96);
    DownloadTrackBegin({}, false, false, 0);
    FakeInstall::registered = nullptr;
    char16_t folder[260] = u"\\home\\player\\Default";
    DnInstallWindow window;
    DnInstallCreate(&window, folder, arrsize(folder), {FakeInstall::GetPath, FakeInstall::Check, FakeInstall::Browse});
    // The step counts of the slowing fill after 0.5, 1, 5 and 20 s, and full after 45 s.
    const struct
    {
        // The marks are times since the start, and the steps run to 4096. The fill gains about 530
        // in the first half second but only about 390 in the next, and is still short of full at
        // 20 s.
        unsigned ms;
        uint32_t lowest, highest;
    } marks[] = {{500, 525, 535}, {1000, 915, 925}, {5000, 2060, 2075}, {20000, 3300, 3315}, {45000, 4085, 4096}};
    window.Update(FILECLI_STATE_CONNECT, Figures(FILECLI_STATE_CONNECT));
    unsigned elapsed = 0;
    for (const auto& mark : marks)
    {
        // Advances by the difference to the last mark: from 500 to 1000 ms it moves the clock 500.
        OsWindowOffscreenAdvance(mark.ms - elapsed);
        elapsed = mark.ms;
        window.Update(FILECLI_STATE_CONNECT, Figures(FILECLI_STATE_CONNECT));
        EXPECT_GE(Value(&window, 5), mark.lowest) << mark.ms;
        EXPECT_LE(Value(&window, 5), mark.highest) << mark.ms;
    }
    // Control 1 is the highlight, which does not exist before the connection stands.
    EXPECT_EQ(Find(&window, 1), nullptr);
    // Connected: full, the highlight runs over the picture for 500 ms, then the folder view.
    window.Update(FILECLI_STATE_CONNECTED, Figures(FILECLI_STATE_CONNECTED));
    EXPECT_EQ(Value(&window, 5), 4096u);
    ASSERT_NE(Find(&window, 1), nullptr);
    OsWindowOffscreenAdvance(300);
    window.Update(FILECLI_STATE_CONNECTED, Figures(FILECLI_STATE_CONNECTED));
    EXPECT_EQ(Value(&window, 1), 150u);
    EXPECT_EQ(window.m_state, (unsigned)DN_INSTALL_CONNECTING);
    // 300 + 200 ms reaches the 500 ms exactly, and this round must already leave the connecting
    // view; at 300 ms it had to stay.
    OsWindowOffscreenAdvance(200);
    window.Update(FILECLI_STATE_CONNECTED, Figures(FILECLI_STATE_CONNECTED));
    EXPECT_EQ(window.m_state, (unsigned)DN_INSTALL_FOLDER);
}

TEST_F(SplashTest, TheFolderViewChangesAndAcceptsTheFolderUntilItCanBeUsed)
{
    OsWindowOffscreenBegin(1920, 1080, 96);
    DownloadTrackBegin({}, false, false, 0);
    FakeInstall::registered = nullptr;
    FakeInstall::failChecks = 1;
    // The count is shared with the other tests, which may have run checks before, so it starts
    // again here for the exact comparison at the end.
    FakeInstall::checks = 0;
    // The window works on this buffer: it is the default shown first, and the accepted folder is
    // written back into it. It is therefore declared before the window and outlives it.
    char16_t folder[260] = u"\\home\\player\\Default";
    DnInstallWindow window;
    DnInstallCreate(&window, folder, arrsize(folder), {FakeInstall::GetPath, FakeInstall::Check, FakeInstall::Browse});
    RunUntil(&window, DN_INSTALL_FOLDER, FILECLI_STATE_CONNECTED);
    // An ASSERT, because RunUntil may give up, and the buttons looked up next exist only in the
    // folder view.
    ASSERT_EQ(window.m_state, (unsigned)DN_INSTALL_FOLDER);
    // OK is the default button and, first in the list, has the focus.
    EXPECT_TRUE(Find(&window, 3)->m_state & DN_STATE_DEFAULT);
    EXPECT_TRUE(Find(&window, 3)->m_state & DN_STATE_FOCUSED);

    // "Change...": the chooser's folder shows. The folder view waits for each message.
    OsMsg down = {}, up = {};
    down.type = OS_MSG_BUTTON_DOWN;
    up.type = OS_MSG_BUTTON_UP;
    // Press and release share one point on the button, so the pair counts as a click.
    down.x = up.x = 450;
    down.y = up.y = 242;
    OsWindowOffscreenPost(&window, down);
    OsWindowOffscreenPost(&window, up);
    window.Update(FILECLI_STATE_CONNECTED, Figures(FILECLI_STATE_CONNECTED));
    window.Update(FILECLI_STATE_CONNECTED, Figures(FILECLI_STATE_CONNECTED));
    bool shown = false;
    for (unsigned i = 0; i < window.m_count; ++i)
    {
        const DnCtl* ctl = window.m_controls[i];
        // The data counts as text only if it is not empty and its last byte is zero. That keeps
        // the string from being read past the end of controls that hold plain figures.
        shown = shown || (ctl->m_dataBytes && !ctl->m_data[ctl->m_dataBytes - 1] &&
                          std::string((const char*)ctl->m_data) == "/opt/games/Orrendel"); // shown as the file system names it
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(window.m_state, (unsigned)DN_INSTALL_FOLDER);
    EXPECT_EQ(Ansi(folder), "\\home\\player\\Default"); // not yet accepted

    // OK: the check fails once (back to the folder view), then passes.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // On the second pass this shows that the refused folder brought the user back to the
        // folder view instead of ending the installation.
        ASSERT_EQ(window.m_state, (unsigned)DN_INSTALL_FOLDER);
        PressEnter(&window);
        // Three rounds take in the key down, the key up and the folder check that follows from
        // them.
        for (int i = 0; i < 3; ++i)
            window.Update(FILECLI_STATE_CONNECTED, Figures(FILECLI_STATE_CONNECTED));
    }
    EXPECT_EQ(FakeInstall::checks, 2);
    EXPECT_EQ(window.m_state, (unsigned)DN_INSTALL_DOWNLOADING);
    // The patcher installs into the folder the user accepted.
    EXPECT_EQ(Ansi(folder), "\\opt\\games\\Orrendel");
}

TEST_F(SplashTest, TheInstallWindowsFailureViewEndsTheLoopWhenAcknowledged)
{
    OsWindowOffscreenBegin(1920, 1080, 96);
    DownloadTrackBegin({}, false, false, 0);
    char16_t folder[260] = u"\\x";
    DnInstallWindow window;
    DnInstallCreate(&window, folder, arrsize(folder), {FakeInstall::GetPath, FakeInstall::Check, FakeInstall::Browse});
    EXPECT_EQ(window.Update(FILECLI_STATE_CONNECT_FAILURE, Figures(FILECLI_STATE_CONNECT_FAILURE)), 1);
    EXPECT_EQ(window.m_state, (unsigned)DN_INSTALL_CONNECT_FAILED);
    PressEnter(&window);
    window.Update(FILECLI_STATE_CONNECT_FAILURE, Figures(FILECLI_STATE_CONNECT_FAILURE));
    window.Update(FILECLI_STATE_CONNECT_FAILURE, Figures(FILECLI_STATE_CONNECT_FAILURE));
    EXPECT_EQ(window.Update(FILECLI_STATE_CONNECT_FAILURE, Figures(FILECLI_STATE_CONNECT_FAILURE)), 0);
    // The install failure can still be shown after Update has returned 0, when the patcher has
    // already left its loop.
    window.ShowInstallFailure();
    EXPECT_EQ(window.m_state, (unsigned)DN_INSTALL_FAILED);
    EXPECT_NE(Find(&window, 4), nullptr);
}

TEST_F(SplashTest, TheInstallChoiceAnswersByLinkAndHidesRunWhenUninstalling)
{
    OsWindowOffscreenBegin(1920, 1080, 96);
    for (bool uninstall : {false, true})
    {
        DnInstallChoiceWindow window;
        DnInstallChoiceCreate(&window, "\\games\\Orrendel", uninstall);
        EXPECT_EQ(Find(&window, 1) != nullptr, !uninstall);
        // -1 means that nothing has been chosen yet, which keeps it apart from answer 0 of the
        // first link.
        EXPECT_EQ(window.m_answer, -1);
        // The first link has the focus; Enter takes it.
        PressEnter(&window);
        // This window is driven by messages alone here, with no Update; the rounds cover the key
        // down and key up and whatever they set off.
        for (int i = 0; i < 4; ++i)
            OsWindowPumpMessage(0);
        // Answers belong to the link, not to its place in the list: without the run link,
        // reinstall comes first but still answers 1.
        EXPECT_EQ(window.m_answer, uninstall ? 1 : 0);
    }
}

TEST_F(SplashTest, TheWindowsTableWaitsForTheInstallChoiceAndAnswersThreeWhenClosed)
{
    OsWindowOffscreenBegin(1920, 1080, 96);
    const struct
    {
        // The Up case also fixes the number of links: going back once from the first lands on
        // answer 2, the last of three. It is taken with Space, which works like Enter.
        const char* name;
        bool uninstall;
        std::vector<uint32_t> keys; // pressed in turn
        bool closeBox;
        int answer;
    } cases[] = {
        {"Enter on the first link", false, {OS_KEY_ENTER}, false, 0},
        {"Tab to the second", false, {OS_KEY_TAB, OS_KEY_ENTER}, false, 1},
        {"Up wraps round to the last", false, {OS_KEY_UP, OS_KEY_SPACE}, false, 2},
        {"uninstalling starts at reinstall", true, {OS_KEY_ENTER}, false, 1},
        {"close box", false, {}, true, 3},
    };
    for (const auto& k : cases)
    {
        // The window does not exist yet: the events go to the window the table opens.
        for (uint32_t key : k.keys)
            PressKey(nullptr, key);
        if (k.closeBox)
            OsWindowOffscreenCloseBox(nullptr);
        // The call returns only when the choice is made, so all input has to be queued before it.
        // It also closes its window, hence no current window afterwards.
        EXPECT_EQ(DownloadWindowUi()->installChoice(u"\\games\\Orrendel", k.uninstall), k.answer) << k.name;
        EXPECT_EQ(OsWindowGetCurrent(), 0u) << k.name;
    }
}

// ---- Screenshot ----------------------------------------------------------------------------

uint32_t BlendOver(uint32_t old, uint32_t argb)
{
    // Alpha 255 gives the new colour and 0 the old one; adding 128 rounds the division. For old
    // red 0xA3 under 0xF0804040: (163 * 15 + 128 * 240 + 128) / 255 = 130. The result has no alpha
    // byte, so it compares directly with RgbAt.
    const unsigned a = argb >> 24;
    uint32_t out = 0;
    for (int shift : {0, 8, 16})
        out |= ((((old >> shift) & 0xFF) * (255 - a) + ((argb >> shift) & 0xFF) * a + 128) / 255) << shift;
    return out;
}

uint32_t RgbAt(const RgbImage& image, unsigned x, unsigned y)
{
    // Here red comes first, the other way round from the window's own pixels in PixelAt; both
    // return 0xRRGGBB.
    const uint8_t* p = &image.rgb[((size_t)y * image.width + x) * 3];
    return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
}

// Lets the server map the window, then paints it whole.
void ShowPainted(Display* display, DnDlg* dlg)
{
    for (int i = 0; i < 20; ++i)
    {
        // XSync waits until the server has worked through all requests, so the events they cause
        // are in the queue. Handling those can cause further requests, hence the repeated rounds.
        XSync(display, False);
        while (XPending(display))
            OsWindowPumpMessage(0);
    }
    // X discards what is drawn into a window that is not yet mapped, so the whole window is marked
    // for painting again now that it is.
    dlg->m_dirty = true;
    dlg->RepaintIfDirty();
    // The drawing must have reached the server before a picture is taken, above all when another
    // connection takes it.
    XSync(display, False);
}

// The plain parts of the install window's connection-failure view, from the drawing rules:
// stripes one pixel wide, the failure fill blended over them, the two-pixel black frame, and the
// OK button focused and highlighted (black ring, face inset by one, light edge +64, dark -64).
void ExpectPlainParts(const RgbImage& image, const char* what)
{
    // The pattern repeats every four pixels from the window's left edge, so x % 4 picks the
    // colour: column 6 has 0xA3A6AB, column 500 as well.
    const uint32_t stripes[4] = {0xA3A6AB, 0x9DA0A5, 0xA3A6AB, 0x979A9F};
    for (unsigned x : {3u, 4u, 5u, 6u, 500u})
        EXPECT_EQ(RgbAt(image, x, 320), stripes[x % 4]) << what << " stripe " << x;
    for (unsigned x : {40u, 41u, 42u, 43u})
        EXPECT_EQ(RgbAt(image, x, 287), BlendOver(stripes[x % 4], 0xF0804040)) << what << " fill " << x;
    // The frame's outer columns are 32 and 479, which leaves 34 to 477 as the box's inside.
    for (unsigned x : {32u, 33u, 478u, 479u})
        EXPECT_EQ(RgbAt(image, x, 230), 0x000000u) << what << " frame " << x;
    EXPECT_EQ(RgbAt(image, 388, 270), 0x000000u) << what << " ring";
    EXPECT_EQ(RgbAt(image, 400, 259), 0xFFFFFFu) << what << " light edge";
    // The face 0xD4D0C8 less 0x40 in each channel is 0x949088. Adding 0x40 for the light edge
    // overflows every channel, so it is clipped to white.
    EXPECT_EQ(RgbAt(image, 400, 280), 0x949088u) << what << " dark edge";
    EXPECT_EQ(RgbAt(image, 391, 262), 0xD4D0C8u) << what << " face";
    EXPECT_EQ(RgbAt(image, 392, 262), 0x000000u) << what << " focus dot";
    EXPECT_EQ(RgbAt(image, 393, 262), 0xD4D0C8u) << what << " between dots";
}

TEST(SplashScreenshot, TheInstallFailureViewMatchesItsReference)
{
    VY_REQUIRE_XVFB();
    setenv("LANG", "en_US.UTF-8", 1);
    OsX11CloseDisplay(); // forgets an earlier attempt made before the server ran
    Display* display = OsX11GetDisplay();
    ASSERT_NE(display, nullptr);
    DownloadTrackBegin({}, false, false, 0);
    RgbImage got;
    {
        // The inner scope destroys the window before the display it lives on is closed below.
        char16_t folder[260] = u"\\x";
        DnInstallWindow window;
        DnInstallCreate(&window, folder, arrsize(folder), {FakeInstall::GetPath, FakeInstall::Check, FakeInstall::Browse});
        window.Update(FILECLI_STATE_CONNECT_FAILURE, Figures(FILECLI_STATE_CONNECT_FAILURE));
        ShowPainted(display, &window);
        const Window handle = (Window)OsWindowGetHandle(&window);
        XImage* shot = XGetImage(display, handle, 0, 0, 512, 360, AllPlanes, ZPixmap);
        ASSERT_NE(shot, nullptr);
        got.width = 512;
        got.height = 360;
        got.rgb.resize(512 * 360 * 3);
        for (unsigned y = 0; y < 360; ++y)
            for (unsigned x = 0; x < 512; ++x)
            {
                // The shifts expect a visual with eight bits a channel and red highest.
                const unsigned long pixel = XGetPixel(shot, (int)x, (int)y);
                uint8_t* out = &got.rgb[(y * 512 + x) * 3];
                out[0] = (pixel >> 16) & 0xFF;
                out[1] = (pixel >> 8) & 0xFF;
                out[2] = pixel & 0xFF;
            }
        XDestroyImage(shot);
    }
    OsInputResetForTests();
    OsX11CloseDisplay();
    // Written before any comparison, so a failing run leaves its picture behind to look at.
    const std::string written = TestOutputFile("InstallFailure.png");
    ASSERT_TRUE(PngWrite(written, got)) << written;
    const std::string reference = std::string(VY_TEST_DATA_DIR) + "/InstallFailure.png";
    if (getenv("VY_UPDATE_REFERENCES"))
    {
        // The run goes on from here: the new reference is read back and still has to pass the
        // checks of the plain parts.
        ASSERT_TRUE(PngWrite(reference, got));
    }
    RgbImage expected;
    ASSERT_TRUE(PngRead(reference, &expected)) << reference;
    // The reference is checked against the drawing rules too, so a wrong drawing cannot become
    // right merely by being saved as the reference.
    ExpectPlainParts(expected, "reference");
    ExpectPlainParts(got, "screenshot");
    // Glyph edges may move a little between FreeType builds.
    EXPECT_LT(ImageCountDiffering(got, expected, 48), 300u)
        << "the screenshot is " << written;
}

// Bands of rows holding text ink (light pixels) in columns [left, right), leaving out a
// rectangle (the button): (first row, rows) each.
std::vector<std::pair<unsigned, unsigned>> TextBands(const RgbImage& image, unsigned left, unsigned right, unsigned top,
                                                     unsigned bottom, const DnRect& skip)
{
    std::vector<std::pair<unsigned, unsigned>> bands;
    bool inBand = false;
    for (unsigned y = top; y < bottom; ++y)
    {
        bool ink = false;
        for (unsigned x = left; x < right && !ink; ++x)
        {
            // The rectangle excludes its right and bottom edges, so an empty one skips nothing.
            // The button has to be left out because its face 0xD4D0C8 is above 0xC0 in every
            // channel and would count as ink.
            if ((int32_t)x >= skip.left && (int32_t)x < skip.right && (int32_t)y >= skip.top && (int32_t)y < skip.bottom)
                continue;
            const uint32_t rgb = RgbAt(image, x, y);
            // The background stripes stay below the limit, with 0xAB as their brightest channel,
            // so they never pass for text.
            ink = (rgb >> 16 & 0xFF) > 0xC0 && (rgb >> 8 & 0xFF) > 0xC0 && (rgb & 0xFF) > 0xC0;
        }
        // A band opens with no rows and the same row is counted just below: ink in rows 10 to 12
        // gives {10, 3}. A row without ink closes the band, so letters that touch the next line's
        // would merge the two.
        if (ink && !inBand)
            bands.push_back({y, 0});
        if (ink)
            ++bands.back().second;
        inBand = ink;
    }
    return bands;
}

// The box telling that another copy runs: every line of its message shows, none reaches the OK
// button, and the box lies below the banner. The message's lines are counted from the same text
// drawn in a column of the same width with no bottom.
TEST(SplashScreenshot, TheAlreadyRunningBoxShowsEveryLineClearOfItsButtonAndBelowTheBanner)
{
    VY_REQUIRE_XVFB();
    setenv("LANG", "en_US.UTF-8", 1);
    OsX11CloseDisplay();
    Display* display = OsX11GetDisplay();
    ASSERT_NE(display, nullptr);
    const char* message = ConstTxtEmbGet(11);
    // Makes sure that entry 11 is the message meant, with its heading and blank line, before the
    // line count rests on it.
    ASSERT_EQ(std::string(message).rfind("Already Running\n\n", 0), 0u);

    // The text's column: the box's inside, as wide as the box leaves it.
    constexpr int32_t kLeft = 36, kRight = 476;
    RgbImage column;
    {
        // The reference dialog goes away with this scope, before the box opens. Its text column is
        // 580 rows high, so that no line is cut off, and the fill comes first in the list so that
        // the text lies over it.
        DnDlg reference;
        DnDlgCreate(&reference, "Reference", 512, 600, 0);
        DnDlgAddControls(&reference, {new DnCtlFill(0, {0, 0, 512, 600}, 0xFF804040),
                                      new DnCtlText(0, {kLeft, 10, kRight, 590}, 0xFFFFFFFF, DN_TEXT_LINES | DN_TEXT_BOLD, message)});
        ShowPainted(display, &reference);
        XvfbUser screen;
        XvfbUser::Shown shown;
        ASSERT_TRUE(screen.WaitFor("Reference", &shown, 5000));
        ASSERT_TRUE(screen.Shot(shown, &column));
    }
    const auto lines = TextBands(column, kLeft, kRight, 0, column.height, {});
    ASSERT_GE(lines.size(), 3u) << "a heading and a body of lines";

    // The box itself, looked at by a user who then presses Enter.
    RgbImage got;
    // Set by the user's thread and read here after the join. The picture itself has no lock, so
    // this thread must not touch it before then.
    std::atomic<bool> shot{false};
    // DownloadShowError holds this thread until the box is closed, so the looking and the key
    // press have to come from another one, started beforehand.
    std::thread user(
        [&]
        {
            XvfbUser screen;
            XvfbUser::Shown box;
            if (!screen.WaitFor("Orrendel Quenmar", &box, 10000, 360))
                return;
            // Painted after mapping, perhaps slowly: two shots alike, the button in them.
            RgbImage last;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!shot && std::chrono::steady_clock::now() < deadline)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (!screen.Shot(box, &got))
                    break;
                const uint8_t face[3] = {0xD4, 0xD0, 0xC8};
                const bool button = std::search(got.rgb.begin(), got.rgb.end(), face, face + 3) != got.rgb.end();
                // The first shot is compared with an empty picture and cannot match, so at least
                // two shots 100 ms apart are needed. The button's colour rules out two equal shots
                // of a box not yet painted.
                shot = button && got.rgb == last.rgb;
                last = got;
            }
            // Under X's default focus mode keys go to the window below the pointer, so the pointer
            // moves onto the box first.
            screen.Point(box, box.width / 2, box.height / 2);
            // Return is pressed again until the box is gone, also when no steady picture was
            // found; otherwise the main thread would stay in the call below.
            while (screen.WaitFor("Orrendel Quenmar", &box, 100, 360))
                screen.Key(XK_Return);
        });
    DownloadShowError(message);
    user.join();
    OsInputResetForTests();
    OsX11CloseDisplay();
    ASSERT_TRUE(shot) << "the box never showed";
    const std::string written = TestOutputFile("AlreadyRunning.png");
    PngWrite(written, got);

    // The button: its face's extent, with its one-pixel ring and edges around it.
    DnRect button = {512, 360, 0, 0};
    for (unsigned y = 0; y < got.height; ++y)
        for (unsigned x = 0; x < got.width; ++x)
            if (RgbAt(got, x, y) == 0xD4D0C8)
                button = {std::min(button.left, (int32_t)x), std::min(button.top, (int32_t)y),
                          std::max(button.right, (int32_t)x + 1), std::max(button.bottom, (int32_t)y + 1)};
    ASSERT_LT(button.left, button.right) << "no button in " << written;
    // Widened past the face so that the light edge, which would count as ink, falls inside the
    // skipped rectangle.
    button = {button.left - 3, button.top - 3, button.right + 3, button.bottom + 3};
    // The box: its black frame's top row runs across the whole box.
    unsigned frameTop = 0;
    for (unsigned y = 0; y < got.height && !frameTop; ++y)
    {
        bool across = true;
        // These are the columns between the frame's sides, where only a horizontal frame line is
        // black all the way. Row 0 doubles as "not found", and the search stops at the first
        // match.
        for (unsigned x = 34; x < 478 && across; ++x)
            across = RgbAt(got, x, y) == 0;
        if (across)
            frameTop = y;
    }
    ASSERT_NE(frameTop, 0u) << "no box in " << written;
    EXPECT_GE(frameTop, 186u) << "the box covers the banner's bottom; see " << written;

    // Starts two rows down, below the frame's top edge, and uses the same columns as the
    // reference, so both pictures wrap and count their lines alike.
    const auto bands = TextBands(got, kLeft, kRight, frameTop + 2, got.height, button);
    EXPECT_EQ(bands.size(), lines.size()) << "lines missing; see " << written;
    ASSERT_FALSE(bands.empty());
    // First row plus number of rows is the row just after the last line, and it must still lie
    // above the widened button.
    EXPECT_LT(bands.back().first + bands.back().second, (unsigned)button.top)
        << "the last line reaches the button's rows; see " << written;
}

} // namespace
