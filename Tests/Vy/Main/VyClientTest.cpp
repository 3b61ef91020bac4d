// The client program itself, as scripts/run starts it with no file server to reach: it says so,
// on the terminal without an X display and in its patch window on one (where it waits until the
// user acknowledges it), then exits 0 and writes no crash report.
#include <gtest/gtest.h>

#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Xvfb.h"
#include "Tests/Support/XvfbUser.h"

#include <X11/keysym.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace
{

// Every file below a folder, by path relative to it.
std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            files.push_back(std::filesystem::relative(entry.path(), folder).string());
    return files;
}

// A run that does not end within this fails (the program is killed).
constexpr unsigned kRunLimitMs = 30000;

// terminal: the failure is reported on the terminal (no display), else in the window.
void ExpectCleanRun(const std::vector<std::string>& env, bool terminal)
{
    TempDir root;
    const std::string cwd = root.File("cwd");
    std::filesystem::create_directories(cwd);
    // The program in a folder of its own, where it keeps its archive; its locks in the runtime
    // folder of this run; host lookups that fail fast where no name server answers.
    const std::string program = root.File("Vy");
    std::error_code linked;
    std::filesystem::create_hard_link(VY_CLIENT, program, linked);
    if (linked)
        std::filesystem::copy_file(VY_CLIENT, program);
    std::vector<std::string> all = {"HOME=" + root.File("home"), "XDG_DATA_HOME=" + root.File("data"),
                                    "XDG_CONFIG_HOME=" + root.File("config"),
                                    "XDG_CACHE_HOME=" + root.File("cache"), "XDG_RUNTIME_DIR=" + root.Path(),
                                    "RES_OPTIONS=timeout:1 attempts:1"};
    all.insert(all.end(), env.begin(), env.end());
    std::string output;
    const int status = RunProgram({program}, all, cwd, &output, kRunLimitMs);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << " (killed at the time limit?)\n"
                                   << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_EQ(output.find("Crash"), std::string::npos) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    for (const std::string& file : FilesBelow(root.Path()))
    {
        const std::string name = std::filesystem::path(file).filename().string();
        EXPECT_TRUE(name != "Tessaryn.log" && name != "Crash.dmp") << file << "\n" << output;
    }
    EXPECT_TRUE(std::filesystem::is_empty(cwd));
    EXPECT_EQ(output.find("Unable To Connect") != std::string::npos, terminal) << output;
}

TEST(VyClient, StartsAndExitsCleanlyWithoutADisplay)
{
    ExpectCleanRun({"DISPLAY"}, true);
}

TEST(VyClient, StartsAndExitsCleanlyOnAnXDisplayOnceTheUserAcknowledgesTheFailure)
{
    VY_REQUIRE_XVFB();
    // The user finds the patch window and presses Enter until the program has gone: Enter does
    // nothing while the window connects, and the program ends only when the failure view's OK
    // is pressed.
    std::atomic<bool> ended{false};
    std::atomic<bool> found{false};
    std::thread user(
        [&]
        {
            XvfbUser screen;
            XvfbUser::Shown window;
            while (screen.Ok() && !ended && !found)
                found = screen.WaitFor("Orrendel Quenmar", &window, 100);
            if (!found)
                return;
            screen.Point(window, window.width / 2, window.height / 2);
            while (!ended)
            {
                screen.Key(XK_Return);
                std::this_thread::sleep_for(std::chrono::milliseconds(70));
            }
        });
    ExpectCleanRun({"DISPLAY=" + XvfbDisplayName()}, false);
    ended = true;
    user.join();
    EXPECT_TRUE(found) << "the patch window never showed";
}

} // namespace
