// The alert box: its layout, colours and focus, its answers by keyboard and mouse, the link that
// opens its page and leaves it open, a box closed from outside; in the offscreen window backend,
// and once on the tests' private X server as a user sees and answers it.
#include <gtest/gtest.h>

#include "Base/Os/OsInput.h"
#include "Base/Os/OsX11.h"
#include "Base/Os/Url.h"
#include "Base/Os/Window/OsWindow.h"
#include "Tests/Support/Xvfb.h"
#include "Tests/Support/XvfbUser.h"
#include "Vy/Alert/Alert.h"
#include "Vy/Download/DnDlg.h"

#include <string>
#include <thread>
#include <vector>

namespace
{
OsMsg IKey(uint32_t type, uint32_t code)
{
    OsMsg m = {};
    m.type = type;
    m.code = code;
    return m;
}

OsMsg IMouse(uint32_t type, int32_t x, int32_t y)
{
    OsMsg m = {};
    m.type = type;
    m.x = x;
    m.y = y;
    m.code = OS_BUTTON_LEFT;
    return m;
}

// Events for the box a modal call is about to make (a null window: the current one).
void IPress(uint32_t key)
{
    OsWindowOffscreenPost(nullptr, IKey(OS_MSG_KEY_DOWN, key));
    OsWindowOffscreenPost(nullptr, IKey(OS_MSG_KEY_UP, key));
}

void IClick(int32_t x, int32_t y)
{
    OsWindowOffscreenPost(nullptr, IMouse(OS_MSG_BUTTON_DOWN, x, y));
    OsWindowOffscreenPost(nullptr, IMouse(OS_MSG_BUTTON_UP, x, y));
}

std::vector<std::string> s_opened;
struct Shown
{
    uint32_t focused = 0, highlighted = 0;
    unsigned width = 0, height = 0;
    std::vector<uint8_t> pixels;
};
Shown s_shown;

void IOnShown(DnDlg* dlg)
{
    s_shown = {};
    if (DnCtl* c = DnDlgFindByState(dlg, DN_STATE_FOCUSED))
        s_shown.focused = c->m_id;
    if (DnCtl* c = DnDlgFindByState(dlg, DN_STATE_HIGHLIGHTED))
        s_shown.highlighted = c->m_id;
    const uint8_t* p = OsWindowGetPixels(dlg, &s_shown.width, &s_shown.height);
    if (p)
        s_shown.pixels.assign(p, p + s_shown.width * s_shown.height * 3);
}

// Blue, green, red of a pixel.
uint32_t IPixel(const Shown& s, unsigned x, unsigned y)
{
    const uint8_t* p = &s.pixels[(y * s.width + x) * 3];
    return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

class AlertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OsWindowOffscreenBegin(1920, 1080, 96);
        UrlSetLanguage(0);
        UrlSetOpenProc([](const char* url) { s_opened.push_back(url); });
        AlertSetShownProc(IOnShown);
        s_opened.clear();
    }
    void TearDown() override
    {
        AlertSetShownProc(nullptr);
        UrlResetForTests();
        OsWindowOffscreenEnd();
    }
};
} // namespace

TEST_F(AlertTest, TheOkBoxIsLaidOutInItsColoursWithOkFocused)
{
    IPress(OS_KEY_ENTER); // Enter at once answers OK
    AlertRunModal("The graphics driver stopped.", 2);
    ASSERT_EQ(s_shown.width, 600u);
    ASSERT_EQ(s_shown.height, 200u);
    EXPECT_EQ(s_shown.focused, (uint32_t)ALERT_ID_OK);
    EXPECT_EQ(s_shown.highlighted, (uint32_t)ALERT_ID_OK);
    // The face everywhere outside the elements; the default button's black frame.
    EXPECT_EQ(IPixel(s_shown, 0, 0), 0xECE9D8u);
    EXPECT_EQ(IPixel(s_shown, 599, 199), 0xECE9D8u);
    EXPECT_EQ(IPixel(s_shown, 300, 160), 0xECE9D8u);
    EXPECT_EQ(IPixel(s_shown, 262, 178), 0x000000u);
    EXPECT_EQ(IPixel(s_shown, 300, 167), 0x000000u);
    // Text in the message's area and the link's, nothing of the face colour's own there only.
    unsigned message = 0, link = 0;
    for (unsigned y = 16; y < 128; ++y)
        for (unsigned x = 16; x < 584; ++x)
            message += IPixel(s_shown, x, y) != 0xECE9D8u;
    for (unsigned y = 128; y < 144; ++y)
        for (unsigned x = 16; x < 584; ++x)
            link += (IPixel(s_shown, x, y) & 0xFF) > (IPixel(s_shown, x, y) >> 16); // blue ink
    EXPECT_GT(message, 50u);
    EXPECT_GT(link, 20u);
    EXPECT_TRUE(s_opened.empty());
}

TEST_F(AlertTest, YesNoAnswers)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> keys;
        int answer;
    } cases[] = {
        {"Enter at once chooses Yes", {OS_KEY_ENTER}, 1},
        {"Tab to No, Enter", {OS_KEY_TAB, OS_KEY_ENTER}, 0},
        {"Tab to the link, Tab wraps to Yes, Space", {OS_KEY_TAB, OS_KEY_TAB, OS_KEY_TAB, OS_KEY_SPACE}, 1},
    };
    for (const Case& c : cases)
    {
        for (uint32_t key : c.keys)
            IPress(key);
        EXPECT_EQ(AlertAskYesNo("Old video settings.", "Try them again?", 6), c.answer) << c.what;
        EXPECT_EQ(s_shown.focused, (uint32_t)ALERT_ID_YES) << c.what;
    }
    // Pressed on Yes, released on No: nothing; then a click on No.
    OsWindowOffscreenPost(nullptr, IMouse(OS_MSG_BUTTON_DOWN, 250, 178));
    OsWindowOffscreenPost(nullptr, IMouse(OS_MSG_BUTTON_UP, 340, 178));
    IClick(340, 178);
    EXPECT_EQ(AlertAskYesNo("Old video settings.", "Try them again?", 6), 0);
    EXPECT_TRUE(s_opened.empty());
}

TEST_F(AlertTest, TheLinkOpensItsPageAndTheBoxStays)
{
    IClick(40, 136);
    IPress(OS_KEY_ENTER);
    AlertRunModal("Direct3D could not start.", 1);
    ASSERT_EQ(s_opened.size(), 1u);
    char url[260];
    UrlBuild(1, "", sizeof(url), url);
    EXPECT_EQ(s_opened[0], url);
}

TEST_F(AlertTest, ABoxClosedFromOutsideAnswersNo)
{
    // The close box of the window the call makes.
    AlertSetShownProc([](DnDlg* dlg) { OsWindowOffscreenCloseBox(dlg); });
    EXPECT_EQ(AlertAskYesNo("Closed.", "Really?", 0), 0);
}

namespace
{
// The default button's black frame around Yes in a picture of the box.
bool IYesFramed(const RgbImage& shot)
{
    const uint8_t* frame = &shot.rgb[(178 * shot.width + 220) * 3];
    return frame[0] + frame[1] + frame[2] == 0;
}
} // namespace

TEST(AlertScreen, AUserSeesTheBoxAndAnswersNo)
{
    VY_REQUIRE_XVFB();
    UrlSetLanguage(0);
    OsX11CloseDisplay();
    ASSERT_NE(OsX11GetDisplay(), nullptr);
    RgbImage got;
    bool seen = false;
    std::thread user(
        [&]
        {
            XvfbUser screen;
            XvfbUser::Shown box;
            if (!screen.WaitFor("Orrendel", &box, 60000, 200))
                return;
            // Painted after mapping: the user looks until the whole first frame shows, the face
            // colour and the default button's black frame around Yes (the limit only ends a hang).
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!seen && std::chrono::steady_clock::now() < deadline)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (!screen.Shot(box, &got))
                    break;
                seen = got.width == 600 && got.height >= 200 && got.rgb[0] == 0xEC &&
                       got.rgb[1] == 0xE9 && got.rgb[2] == 0xD8 && IYesFramed(got);
            }
            screen.Point(box, 300, 60);
            screen.Key(XK_Tab);
            screen.Key(XK_Return);
        });
    const int answer = AlertAskYesNo("The old video settings could not be restored.", "Use the defaults?", 0);
    user.join();
    OsInputResetForTests();
    UrlResetForTests();
    // The box showed with the focus on Yes, and the Tab moved it to No.
    EXPECT_TRUE(seen) << "the box never showed its face with the default frame around Yes";
    EXPECT_EQ(answer, 0);
}
