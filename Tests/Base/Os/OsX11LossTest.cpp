// The loss of the X server's connection as other threads see it while the thread that found it
// records it.
#include <gtest/gtest.h>

#include "Base/Os/OsX11.h"
#include "Tests/Support/Xvfb.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
std::atomic<bool> s_inProc{false};
std::atomic<bool> s_release{false};

// Waits for a flag for at most 10 s; false when it never came.
bool IWaitFor(const std::atomic<bool>& flag)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag.load())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace

// The thread that finds the server gone logs the loss, then runs the loss procedure, which sets
// the program's status and asks it to end. Another thread whose loop ends when the display is
// lost must not see the loss before both are done, or the program could close its log before the
// line that says why it ended, or end with the wrong status. The procedure is held here until
// the other thread has looked.
TEST(OsX11Loss, ReadsAsLostOnlyOnceTheLossProcedureHasReturned)
{
    std::string why;
    XvfbServer server;
    if (!server.Start(&why))
        GTEST_SKIP() << "no X server for this test: " << why;
    // A process of its own (the test program run again for this test), whose connection leads to
    // this test's server.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("DISPLAY", server.Display().c_str(), 1);
            if (!OsX11GetDisplay())
                _exit(2);
            OsX11SetLostProc(
                []
                {
                    s_inProc = true;
                    IWaitFor(s_release);
                });
            server.Kill();
            std::thread finder(
                []
                {
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    while (OsX11CheckServer() && std::chrono::steady_clock::now() < deadline)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                });
            if (!IWaitFor(s_inProc))
                _exit(3);
            const bool seenInProc = OsX11IsDisplayLost();
            s_release = true;
            finder.join();
            const bool seenAfter = OsX11IsDisplayLost();
            fprintf(stderr, "lost while the procedure ran: %d, after it: %d\n", (int)seenInProc, (int)seenAfter);
            _exit(!seenInProc && seenAfter ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
