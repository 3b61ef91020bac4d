// gtest comes before the X11 headers, whose macros clash with its names.
#include <gtest/gtest.h>

#include "Base/Os/Exe/ErrDump/Dialog/ErrDialog.h"
#include "Base/Os/OsX11.h"
#include "Tests/Base/Os/Exe/ErrDump/Dialog/SmtpFake.h"
#include "Tests/Support/Xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct Shown
{
    Window window;
    int x, y, width, height;
};

// A user at the screen: a connection of its own that finds the program's windows and clicks and
// types into them.
class ScreenUser
{
public:
    ScreenUser() : m_display(XOpenDisplay(XvfbDisplayName().c_str()))
    {
        // A window may go between listing and asking about it: such errors are no reason to end.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~ScreenUser()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    // Waits for a mapped top-level window titled `title` of this height.
    bool WaitFor(const char* title, int height, Shown* found, int seconds = 20)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            Window root, parent, *children = nullptr;
            unsigned count = 0;
            XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count);
            bool ok = false;
            for (unsigned i = 0; i < count && !ok; ++i)
            {
                XWindowAttributes attributes;
                char* name = nullptr;
                if (!XGetWindowAttributes(m_display, children[i], &attributes) ||
                    attributes.map_state != IsViewable || attributes.height != height ||
                    !XFetchName(m_display, children[i], &name))
                    continue;
                ok = name && !strcmp(name, title);
                if (ok)
                    *found = {children[i], attributes.x, attributes.y, attributes.width, attributes.height};
                XFree(name);
            }
            if (children)
                XFree(children);
            if (ok)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void Click(const Shown& window, int x, int y)
    {
        XTestFakeMotionEvent(m_display, -1, window.x + x, window.y + y, 0);
        XTestFakeButtonEvent(m_display, 1, True, 0);
        XTestFakeButtonEvent(m_display, 1, False, 0);
        XFlush(m_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    void Key(KeySym symbol)
    {
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        XTestFakeKeyEvent(m_display, code, True, 0);
        XTestFakeKeyEvent(m_display, code, False, 0);
        XFlush(m_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }

    bool Ok() const { return m_display != nullptr; }

private:
    Display* m_display;
};

// Button centres in the window's pixels (96 DPI): the layout units of the dialog, turned.
constexpr int DETAILS_X = 64, SEND_X = 408, DONT_X = 561, BUTTON_Y = 91, NOTES_X = 300, NOTES_Y = 160;
constexpr int HEIGHT = 198, HEIGHT_WITH_DETAILS = 409, MESSAGE_HEIGHT = 136;

class ErrDialogWindowTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ErrDialogResetForTests();
        OsX11CloseDisplay();
    }
};

} // namespace

TEST_F(ErrDialogWindowTest, DetailsGrowTheDialogAndDontSendClosesIt)
{
    VY_REQUIRE_XVFB();
    ASSERT_NE(OsX11GetDisplay(), nullptr);
    std::vector<int> heights;
    std::thread user([&heights] {
        ScreenUser screen;
        ASSERT_TRUE(screen.Ok());
        Shown dialog;
        ASSERT_TRUE(screen.WaitFor("Vy", HEIGHT, &dialog));
        heights.push_back(dialog.height);
        screen.Click(dialog, DETAILS_X, BUTTON_Y);
        ASSERT_TRUE(screen.WaitFor("Vy", HEIGHT_WITH_DETAILS, &dialog));
        heights.push_back(dialog.height);
        screen.Click(dialog, DONT_X, BUTTON_Y);
    });
    char text[4096] = "*--> Crash <--*\r\nAssertion: x\r\n";
    EXPECT_EQ(ErrShowDialog(u"Vy", "Assertion", "A.cpp", 1, sizeof(text), text), 0);
    user.join();
    EXPECT_EQ(heights, (std::vector<int>{HEIGHT, HEIGHT_WITH_DETAILS}));
}

TEST_F(ErrDialogWindowTest, SendMailsTheNotesAndReportsTheResult)
{
    VY_REQUIRE_XVFB();
    ASSERT_NE(OsX11GetDisplay(), nullptr);
    SmtpFake server;
    const std::string relay = RelayAddress(server.Port());
    ErrSetMailConfig(relay.c_str(), "test.example", "crash@test.example", "a@test.example");
    bool sawResult = false;
    std::thread user([&sawResult] {
        ScreenUser screen;
        ASSERT_TRUE(screen.Ok());
        Shown dialog;
        ASSERT_TRUE(screen.WaitFor("Vy", HEIGHT, &dialog));
        screen.Click(dialog, NOTES_X, NOTES_Y); // keys go to the window under the pointer
        for (KeySym symbol : {XK_h, XK_i})
            screen.Key(symbol);
        screen.Click(dialog, SEND_X, BUTTON_Y);
        Shown message;
        sawResult = screen.WaitFor("Vy", MESSAGE_HEIGHT, &message);
        screen.Key(XK_Return);
    });
    char text[4096] = "report";
    EXPECT_EQ(ErrShowDialog(u"Vy", "Exception", "B.cpp", 2, sizeof(text), text), 0);
    user.join();
    EXPECT_TRUE(sawResult);
    const std::string received = server.Received();
    EXPECT_NE(received.find("Subject: Error:Exception Vy (B.cpp:2) (notes)\r\n"), std::string::npos) << received;
    EXPECT_NE(received.find("User notes:\r\nhi\r\n"), std::string::npos) << received;
}

// Pressing the send button again during the countdown closes the dialog without a result.
TEST_F(ErrDialogWindowTest, SecondPressDuringTheCountdownCloses)
{
    VY_REQUIRE_XVFB();
    ASSERT_NE(OsX11GetDisplay(), nullptr);
    SilentServer server;
    const std::string relay = RelayAddress(server.Port());
    ErrSetMailConfig(relay.c_str(), nullptr, nullptr, nullptr);
    bool sawMessage = true;
    std::thread user([&sawMessage] {
        ScreenUser screen;
        ASSERT_TRUE(screen.Ok());
        Shown dialog;
        ASSERT_TRUE(screen.WaitFor("Vy", HEIGHT, &dialog));
        screen.Click(dialog, SEND_X, BUTTON_Y);
        screen.Click(dialog, SEND_X, BUTTON_Y);
        Shown message;
        sawMessage = screen.WaitFor("Vy", MESSAGE_HEIGHT, &message, 1);
    });
    char text[4096] = "report";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrShowDialog(u"Vy", "Exception", "B.cpp", 2, sizeof(text), text), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    user.join();
    EXPECT_FALSE(sawMessage);
}
