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
    ExeIoShutdown();
    fprintf(stderr, "result %d\n", result);
    exit(result);
}

struct StartRun
{
    const char16_t* commandLine;
    bool logFile;
    const char* stderrText; // what the run says on the terminal
};

// Every start ends cleanly with no server: -exit right after the log is open, and an ordinary
// start once it finds it cannot reach the file servers. Only -log writes the log, and it goes to
// the data folder.
TEST(MainStartup, EndsCleanlyAndWritesOnlyBelowTheDataFolder)
{
    const StartRun runs[] = {
        {u"-exit -log", true, "result 0"},
        {u"-exit", false, "result 0"},
        {u"-log", true, "Unable To Connect.*unable to connect to the Tessaryn network.*result 0"},
        {u"", false, "Unable To Connect.*result 0"},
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
        EXPECT_EXIT(RunWith(run.commandLine, program.Path()), ::testing::ExitedWithCode(0), run.stderrText);
        ASSERT_EQ(chdir(old), 0);
        const std::string log = data.File("Orrendel/Vy.log");
        EXPECT_TRUE(Exists(data.File("Orrendel")));
        EXPECT_EQ(Exists(log), run.logFile);
        if (run.logFile)
        {
            EXPECT_NE(StartReadText(log).find("Vy: started"), std::string::npos);
            if (run.commandLine[1] != u'e')
            {
                EXPECT_NE(StartReadText(log).find("cannot reach the file servers"), std::string::npos);
            }
        }
        EXPECT_FALSE(Exists(cwd.File("Vy.log")));
    }
}

} // namespace
