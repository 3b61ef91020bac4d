#include "Base/Os/Exe/ExeIdle.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Tests/Support/ProgramPath.h"
#include "Vy/Download/DnArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Main/Main.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{

std::atomic<int> s_idleCalls;

// Counts its first call and leaves: the run step stops the I/O layer, which wants no procedure left.
uint32_t CountingIdle(uint32_t, unsigned)
{
    ++s_idleCalls;
    ExeIdleProcRemove(CountingIdle);
    return 10;
}

unsigned IRunResolveNothing(const char*, uint32_t*, unsigned)
{
    return 0;
}

// The whole life of the process: start, run until exit is asked for, shut down, and before the
// run step returns the I/O layer stops every thread it started. The archive lives in `folder`; no
// file server answers, so the run ends as a failed patch does, with status 1.
void RunProcess(const std::string& folder)
{
    ExeAddrSetResolveProcForTests(IRunResolveNothing);
    DownloadSetFolderForTests(ProgramPathOf(folder).c_str());
    ExeIdleProcAdd(CountingIdle);
    const int result = MainRun();
    // The workers ran the idle procedures from the run step's wake-up on.
    const bool ran = s_idleCalls > 0;
    const uint32_t left = IoPerfGetCounter(IOPERF_THREADS_RUNNING);
    fprintf(stderr, "result %d idle %s threads left %u\n", result, ran ? "ran" : "never ran", left);
    exit(result == 1 && ran && left == 0 ? 0 : 2);
}

TEST(MainRun, StartsRunsTheWorkersAndShutsDownCleanly)
{
    TempDir folder;
    ScopedEnv runtime("XDG_RUNTIME_DIR", folder.Path());
    ScopedEnv display("DISPLAY");
    unsetenv("DISPLAY"); // the terminal's road: no window waits for a user
    EXPECT_EXIT(RunProcess(folder.Path()), ::testing::ExitedWithCode(0), "result 1 idle ran threads left 0");
}

} // namespace
