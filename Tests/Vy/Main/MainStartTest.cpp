#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Tests/Support/ProgramPath.h"
#include "Vy/Download/DnArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Main/Main.h"
#include "Vy/Param/Param.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

std::string StartReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

unsigned IStartResolveNothing(const char*, uint32_t*, unsigned)
{
    return 0;
}

// The whole process with a given command line, its archive in `folder` and no file server
// anywhere; exits 0 when the steps returned 0.
void RunWith(const char16_t* commandLine, const std::string& folder)
{
    ExeAddrSetResolveProcForTests(IStartResolveNothing);
    DownloadSetFolderForTests(ProgramPathOf(folder).c_str());
    ParamParseTextForTests(commandLine);
    const int result = MainRun();
    fprintf(stderr, "result %d\n", result);
    exit(result);
}

struct StartRun
{
    const char16_t* commandLine;
    bool logFile;
    const char* stderrText; // what the run says on the terminal
    const char* logText;    // a line the log holds
    int status = 0;
};

// Every start ends cleanly with no server: -exit right after the log is open, -diag once its
// report is written (saying where), and an ordinary start once it finds it cannot reach the file
// servers, with status 1: the patch failed. Only -log writes the log, and it goes to the data folder; a bad option is said on the
// terminal and in the log.
TEST(MainStartup, EndsCleanlyAndWritesOnlyBelowTheDataFolder)
{
    const StartRun runs[] = {
        {u"-exit -log", true, "result 0", "Vy: started"},
        {u"-exit", false, "result 0", nullptr},
        {u"-log", true, "Unable To Connect.*unable to connect to the Tessaryn network.*result 1",
         "cannot reach the file servers", 1},
        {u"", false, "Unable To Connect.*result 1", nullptr, 1},
        {u"-log -exit -bogus", true, "Vy: command line: Invalid argument: bogus.*result 0",
         "Error: Command line: Invalid argument: bogus"},
        {u"-log -diag", true, "Network diagnostic: the report is in /.*/Orrendel/NetworkDiag.log\n.*result 0",
         "Network diagnostic: the report is in /"},
    };
    for (const StartRun& run : runs)
    {
        TempDir data;
        TempDir cwd;
        TempDir program;
        ScopedEnv xdg("XDG_DATA_HOME", data.Path());
        ScopedEnv runtime("XDG_RUNTIME_DIR", program.Path());
        ScopedEnv display("DISPLAY");
        unsetenv("DISPLAY"); // the failure on the terminal, not in a window
        char old[4096];
        ASSERT_TRUE(getcwd(old, sizeof(old)));
        ASSERT_EQ(chdir(cwd.Path().c_str()), 0);
        EXPECT_EXIT(RunWith(run.commandLine, program.Path()), ::testing::ExitedWithCode(run.status), run.stderrText);
        ASSERT_EQ(chdir(old), 0);
        const std::string log = data.File("Orrendel/Vy.log");
        EXPECT_TRUE(Exists(data.File("Orrendel")));
        EXPECT_EQ(Exists(log), run.logFile);
        if (run.logFile)
        {
            EXPECT_NE(StartReadText(log).find("Vy: started"), std::string::npos);
            EXPECT_NE(StartReadText(log).find(run.logText), std::string::npos) << StartReadText(log);
            struct stat st;
            ASSERT_EQ(stat(log.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            // The archive is made on the first start without an error (its empty file is
            // repaired: logged, but nothing was lost).
            EXPECT_EQ(StartReadText(log).find("No valid archive"), std::string::npos) << StartReadText(log);
        }
        EXPECT_FALSE(Exists(cwd.File("Vy.log")));
    }
}

// A log that cannot be written (a folder stands where the file goes) is said once on the terminal,
// with its path and the reason, and the start goes on without it.
TEST(MainStartup, ALogThatCannotBeWrittenIsSaidOnceOnTheTerminal)
{
    TempDir data;
    TempDir program;
    ASSERT_EQ(mkdir(data.File("Orrendel").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(data.File("Orrendel/Vy.log").c_str(), 0700), 0);
    ScopedEnv xdg("XDG_DATA_HOME", data.Path());
    ScopedEnv runtime("XDG_RUNTIME_DIR", program.Path());
    EXPECT_EXIT(RunWith(u"-exit -log", program.Path()), ::testing::ExitedWithCode(0),
                "^Vy: cannot write the log file /.*/Orrendel/Vy.log \\(Is a directory\\)\n"
                "result 0\n$");
}

} // namespace
