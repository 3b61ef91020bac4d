// A private X server for tests that need a display.
//
// XvfbStart starts one Xvfb per test process on a display number the server picks itself (so
// parallel test processes never collide), waits until it accepts connections and points DISPLAY
// at it; the server is stopped when the process exits, and ends with it however it ends (it is
// told to by a parent-death signal tied to the starting thread, so start it from the test's main
// thread). Tests that cannot get one skip:
//
//   TEST(MyWindow, Draws) { VY_REQUIRE_XVFB(); ... }
#pragma once

#include <string>

// Starts the server (the first call only; later calls report the first outcome). Returns false
// with the reason in *why when no server can start (Xvfb missing, or it failed).
bool XvfbStart(std::string* why = nullptr);
// The display name (":<n>"), empty before a successful start.
const std::string& XvfbDisplayName();

// A server of a test's own, which the test may take away (Kill) while a program uses it. It ends
// with the object, and with the process however it ends. DISPLAY is left alone.
class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer() { Kill(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    // False with the reason in *why when it cannot start. The screen is "<width>x<height>x<depth>".
    bool Start(std::string* why, const char* screen = "1280x1024x24");
    // Ends the server at once (SIGKILL), as a crash or a lost connection would, and reaps it.
    void Kill();
    const std::string& Display() const { return m_display; }

private:
    int m_pid = 0;
    std::string m_display;
};

#define VY_REQUIRE_XVFB()                                                                          \
    do                                                                                             \
    {                                                                                              \
        std::string xvfbWhy_;                                                                      \
        if (!XvfbStart(&xvfbWhy_))                                                                 \
            GTEST_SKIP() << "no X server for this test: " << xvfbWhy_;                             \
    } while (0)
