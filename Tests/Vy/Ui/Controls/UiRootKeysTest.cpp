// The root frame's keys: the network graph on Shift+F10, the interface hidden by Ctrl+Shift+H,
// and the screenshot action that a physical key reaches through the remap table; and its window
// buttons' restore, which must leave the user a usable window.
#include "Tests/Vy/Ui/Controls/UiRootTestSupport.h"

#include "Base/Os/Install/Install.h"
#include "Base/Os/Path.h"
#include "Base/Os/Window/OsWindow.h"
#include "Tests/Support/TestSupport.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Gr/GrDevice.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Ui/UiScreenshot.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace
{

using namespace uitest;

constexpr uint32_t KEY_CTRL = 1, KEY_SHIFT = 2, KEY_F10 = 41, KEY_F11 = 42, KEY_H = 72;

class UiRootKeysTest : public UiRootFixture
{
protected:
    // The key pressed and released while the modifier keys are held.
    void KeyWith(std::initializer_list<uint32_t> modifiers, uint32_t key)
    {
        for (uint32_t m : modifiers)
            KeyDown(m);
        Step();
        Key(key);
        for (uint32_t m : modifiers)
            KeyUp(m);
        Step();
    }
};

TEST_F(UiRootKeysTest, ShiftF10TogglesTheNetworkGraphMadeOnce)
{
    KeyWith({}, KEY_F10);
    KeyWith({KEY_CTRL}, KEY_F10);
    EXPECT_FALSE(UiNetGraphExists());
    const struct
    {
        bool on;
        unsigned debugMode;
    } presses[] = {{true, 1}, {false, 0}, {true, 1}};
    for (const auto& p : presses)
    {
        KeyWith({KEY_SHIFT}, KEY_F10);
        EXPECT_EQ(UiNetGraphIsOn(), p.on);
        EXPECT_TRUE(UiNetGraphExists());
        EXPECT_EQ(GrDeviceGetDebugMode(HGrDevice()), p.debugMode);
        Steps(70); // sampled every second, on or off
    }
    FrameDestroy(m_root);
    Step();
    EXPECT_FALSE(UiNetGraphExists());
    EXPECT_FALSE(UiNetGraphIsOn());
}

// The server graph shows what the game server last reported (message 410, kept by the
// authentication client): its load as a percentage and its tick rate.
TEST(UiNetGraph, TheServerGraphShowsTheLastReportedLoadAndTickRate)
{
    const struct
    {
        float load;
        uint32_t rate;
        float shown[2];
    } cases[] = {{0, 0, {0, 0}}, {0.37f, 55, {37, 55}}, {1.0f, 20, {100, 20}}};
    for (const auto& c : cases)
    {
        NetGameClientSetServerPerf(c.load, c.rate);
        float sample[2] = {-1, -1};
        UiNetGraphServerSample(sample);
        EXPECT_FLOAT_EQ(sample[0], c.shown[0]) << c.load;
        EXPECT_FLOAT_EQ(sample[1], c.shown[1]) << c.rate;
    }
    NetGameClientSetServerPerf(0, 0);
}

TEST_F(UiRootKeysTest, CtrlShiftHAloneHidesAndShowsTheInterface)
{
    KeyWith({KEY_SHIFT}, KEY_H);
    KeyWith({KEY_CTRL}, KEY_H);
    EXPECT_TRUE(FrameIsInterfaceShown());
    KeyWith({KEY_CTRL, KEY_SHIFT}, KEY_H);
    EXPECT_FALSE(FrameIsInterfaceShown());
    KeyWith({KEY_CTRL, KEY_SHIFT}, KEY_H);
    EXPECT_TRUE(FrameIsInterfaceShown());
    // A root that goes while the interface is hidden shows it again.
    KeyWith({KEY_CTRL, KEY_SHIFT}, KEY_H);
    FrameDestroy(m_root);
    Step();
    EXPECT_TRUE(FrameIsInterfaceShown());
}

TEST_F(UiRootKeysTest, TheScreenshotActionTakesAShotAfterTheNextDrawnFrame)
{
    TempDir documents;
    ScopedEnv env("XDG_DOCUMENTS_DIR", documents.Path());
    char16_t folder[MAX_PATH], path[MAX_PATH];
    InGetUserDataPath(folder, MAX_PATH);
    ASSERT_EQ(UiScreenshotMakePath(folder, MAX_PATH, path), 1);
    const std::string name = INarrow(std::u16string(path).substr(std::u16string(path).find_last_of(u"\\/") + 1));

    uint32_t table[KEYS];
    FrameGetKeyRemapTable(KEYS, table);
    table[KEY_F11] = UI_ROOT_KEY_SCREENSHOT;
    FrameSetKeyRemapTable(KEYS, table);
    KeyWith({KEY_SHIFT}, KEY_F11);
    Steps(2);
    EXPECT_FALSE(UiScreenshotIsWaiting());
    EXPECT_TRUE(FrameIsInterfaceShown());
    // The file layer writes in the background: waited for, 5 s at most.
    bool written = false;
    for (int tries = 0; tries < 500 && !written; ++tries)
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(documents.Path()))
            written = written || (entry.path().filename() == name && std::filesystem::file_size(entry.path()) > 2);
        if (!written)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(written) << name;
}

} // namespace

namespace
{

using UiRootButtons = UiRootKeysTest;

// Preference rows of the window's state.
enum : unsigned
{
    T_PREF_WINDOW_SIZE_X = 32,
    T_PREF_WINDOW_SIZE_Y = 33,
    T_PREF_BORDERLESS = 38,
    T_PREF_FLAG_WINDOWED = 46,
};

// Restore turns a window that fills the screen into a framed window of three quarters of the
// screen, centred, and a framed window back to full screen; the three buttons stay on screen
// throughout (without a window manager they are the only way out), and the preferences keep
// the framed window for the next start.
TEST_F(UiRootButtons, RestoreGivesACentredFramedWindowAndTheButtonsStay)
{
    OsWindowOffscreenBegin(1600, 1200, 96);
    const HGrDevice device;
    const struct
    {
        const char* what;
        uint32_t mode, style;
        uint32_t wantMode, wantStyle;
    } cases[] = {
        {"full screen", GR_MODE_FULLSCREEN, GR_WINDOW_STYLE_FRAMED, GR_MODE_WINDOWED, GR_WINDOW_STYLE_FRAMED},
        {"borderless", GR_MODE_WINDOWED, GR_WINDOW_STYLE_MONITOR, GR_MODE_WINDOWED, GR_WINDOW_STYLE_FRAMED},
        {"framed", GR_MODE_WINDOWED, GR_WINDOW_STYLE_FRAMED, GR_MODE_FULLSCREEN, GR_WINDOW_STYLE_FRAMED},
    };
    for (const auto& c : cases)
    {
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_STYLE, c.style);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 1600);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 1200);
        GrDeviceSetMode(device, c.mode);
        GrDeviceValidate(device);
        Step();
        FrameNotifyParent(FrameGetChild(m_root, UI_ROOT_CHILD_RESTORE), CTLBTN_NOTIFY_CLICK, 0, 0);
        Step();
        EXPECT_EQ(GrDeviceGetMode(device), c.wantMode) << c.what;
        for (uint32_t code : {UI_ROOT_CHILD_EXIT, UI_ROOT_CHILD_RESTORE, UI_ROOT_CHILD_MINIMIZE})
            EXPECT_TRUE(FrameIsShown(FrameGetChild(m_root, code))) << c.what << " button " << code;
        if (c.wantMode != GR_MODE_WINDOWED)
            continue;
        EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_STYLE), c.wantStyle)
            << c.what;
        EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH), 1200u) << c.what;
        EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT), 900u) << c.what;
        EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X), 200u) << c.what;
        EXPECT_EQ(GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y), 150u) << c.what;
        // What the next start reads: a framed window of that size.
        evtest::IRunInContext([&] {
            EXPECT_TRUE(PrefGetFlag(T_PREF_FLAG_WINDOWED)) << c.what;
            EXPECT_EQ(PrefGetValue(T_PREF_BORDERLESS), 0u) << c.what;
            EXPECT_EQ(PrefGetValue(T_PREF_WINDOW_SIZE_X), 1200u) << c.what;
            EXPECT_EQ(PrefGetValue(T_PREF_WINDOW_SIZE_Y), 900u) << c.what;
        });
    }
    OsWindowOffscreenEnd();
}

} // namespace
