// The I/O layer's exit routine, run when a program returns from main without shutting the layer
// down: it must find the layer's state whole, whatever order that state was built in.
#include "Tests/Support/TestSupport.h"

#include <sys/wait.h>

#include <filesystem>

namespace
{

TEST(ExeIoExit, ReturningFromMainShutsDownCleanly)
{
    for (const char* mode : {"initialize", "timer", "run"})
    {
        SCOPED_TRACE(mode);
        TempDir home, cwd;
        std::string output;
        const int status = RunProgram({VY_EXE_PROBE, mode},
                                      {"HOME=" + home.Path(), "XDG_DATA_HOME=" + home.Path()},
                                      cwd.Path(), &output);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << output;
        EXPECT_EQ(WEXITSTATUS(status), 0) << output;
        // No crash report, no leak report, no deadlock report.
        EXPECT_EQ(output.find("Crash"), std::string::npos) << output;
        EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
        EXPECT_TRUE(std::filesystem::is_empty(cwd.Path()));
        EXPECT_TRUE(std::filesystem::is_empty(home.Path()));
    }
}

} // namespace
