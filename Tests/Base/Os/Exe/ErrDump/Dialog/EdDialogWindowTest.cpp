// gtest comes before the X11 headers, whose macros clash with its names.
#include <gtest/gtest.h>

#include "Base/Os/Exe/ErrDump/Dialog/ErrDialog.h"
#include "Base/Os/OsX11.h"
#include "Tests/Base/Os/Exe/ErrDump/Dialog/SmtpFake.h"
#include "Tests/Support/Xvfb.h"
#include "Tests/Support/XvfbUser.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Shown = XvfbUser::Shown;

// Button centres in the window's pixels (96 DPI): the layout units of the dialog, turned.
constexpr int DETAILS_X = 64, SEND_X = 408, DONT_X = 561, BUTTON_Y = 91, NOTES_X = 300, NOTES_Y = 160;
// The dialog and the result message share the title "Vy", so the tests tell the windows and their
// states apart by height.
constexpr int HEIGHT = 198, HEIGHT_WITH_DETAILS = 409, MESSAGE_HEIGHT = 136;

// Tears down after each test, so that neither dialog settings nor the display connection carry
// over to the next.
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
    // ErrShowDialog holds the test's thread until the dialog closes, so a second thread plays the
    // user.
    std::thread user([&heights] {
        XvfbUser screen;
        ASSERT_TRUE(screen.Ok());
        Shown dialog;
        ASSERT_TRUE(screen.WaitFor("Vy", &dialog, 20000, HEIGHT));
        heights.push_back(dialog.height);
        screen.Click(dialog, DETAILS_X, BUTTON_Y);
        // Waiting for the new height proves that the click took effect, and refills dialog before
        // the next click is aimed with it.
        ASSERT_TRUE(screen.WaitFor("Vy", &dialog, 20000, HEIGHT_WITH_DETAILS));
        heights.push_back(dialog.height);
        screen.Click(dialog, DONT_X, BUTTON_Y);
    });
    // The size passed on is that of the whole buffer and not of the text, and the buffer must be
    // writable: the mail record is put at its end.
    char text[4096] = "*--> Crash <--*\r\nAssertion: x\r\n";
    EXPECT_EQ(ErrShowDialog(u"Vy", "Assertion", "A.cpp", 1, sizeof(text), text), 0);
    // The vector has no lock; joining first makes it safe to read here.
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
        XvfbUser screen;
        ASSERT_TRUE(screen.Ok());
        Shown dialog;
        ASSERT_TRUE(screen.WaitFor("Vy", &dialog, 20000, HEIGHT));
        screen.Click(dialog, NOTES_X, NOTES_Y); // keys go to the window under the pointer
        // These two keys become the notes "hi", which the received message must show both as
        // "(notes)" in the subject and in its body.
        for (KeySym symbol : {XK_h, XK_i})
            screen.Key(symbol);
        screen.Click(dialog, SEND_X, BUTTON_Y);
        Shown message;
        // The result message is a window of its own and waits for the user too; Return dismisses
        // it so that ErrShowDialog can come back.
        sawResult = screen.WaitFor("Vy", &message, 20000, MESSAGE_HEIGHT);
        screen.Key(XK_Return);
    });
    char text[4096] = "report";
    EXPECT_EQ(ErrShowDialog(u"Vy", "Exception", "B.cpp", 2, sizeof(text), text), 0);
    user.join();
    EXPECT_TRUE(sawResult);
    // Received waits for the conversation to end, for at most 1000 * 10 ms, before it hands out
    // the text.
    const std::string received = server.Received();
    EXPECT_NE(received.find("Subject: Error:Exception Vy (B.cpp:2) (notes)\r\n"), std::string::npos) << received;
    EXPECT_NE(received.find("User notes:\r\nhi\r\n"), std::string::npos) << received;
}

// Pressing the send button again during the countdown closes the dialog without a result.
TEST_F(ErrDialogWindowTest, SecondPressDuringTheCountdownCloses)
{
    VY_REQUIRE_XVFB();
    ASSERT_NE(OsX11GetDisplay(), nullptr);
    // Connections succeed but no greeting ever comes, which keeps the send pending while the
    // second press arrives.
    SilentServer server;
    const std::string relay = RelayAddress(server.Port());
    ErrSetMailConfig(relay.c_str(), nullptr, nullptr, nullptr);
    // Starts as true so that the final check also fails if the user thread gives up before it has
    // looked for the message.
    bool sawMessage = true;
    std::thread user([&sawMessage] {
        XvfbUser screen;
        ASSERT_TRUE(screen.Ok());
        Shown dialog;
        ASSERT_TRUE(screen.WaitFor("Vy", &dialog, 20000, HEIGHT));
        screen.Click(dialog, SEND_X, BUTTON_Y);
        screen.Click(dialog, SEND_X, BUTTON_Y);
        Shown message;
        // A much shorter limit than elsewhere, because a passing run uses all of it: the message
        // must not appear.
        sawMessage = screen.WaitFor("Vy", &message, 1000, MESSAGE_HEIGHT);
    });
    char text[4096] = "report";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrShowDialog(u"Vy", "Exception", "B.cpp", 2, sizeof(text), text), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    user.join();
    EXPECT_FALSE(sawMessage);
}
