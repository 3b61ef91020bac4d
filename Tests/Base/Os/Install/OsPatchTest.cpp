#include "Tests/Base/Os/Install/InTestEnv.h"

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{

struct Launch
{
    std::u16string path;
    int withImageSwitch;
};
std::vector<Launch> s_launches;

bool RecordLaunch(const char16_t* path, int withImageSwitch)
{
    s_launches.push_back({path, withImageSwitch});
    return true;
}

class OsPatchTest : public InTestEnv
{
protected:
    void SetUp() override
    {
        InTestEnv::SetUp();
        mkdir(Path("game").c_str(), 0755);
        s_launches.clear();
        OsPatchSetLaunchProcForTests(RecordLaunch);
    }

    // Starts a copy of a short-lived program under that name; its file is then busy.
    pid_t RunBusy(const std::string& path)
    {
        WriteFileBytes(path, ReadFileBytes("/bin/sleep"));
        chmod(path.c_str(), 0755);
        char* argv[] = {(char*)path.c_str(), (char*)"30", nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
        usleep(100000);
        return pid;
    }
    static void Stop(pid_t pid)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST_F(OsPatchTest, InstallWritesTheTemporaryCopyAndStartsIt)
{
    const std::u16string target = WPath("game/Vy");
    WriteFileBytes(Path("game/Vy"), "old");
    EXPECT_EQ(OsPatchInstall("new image", 9, target.c_str(), 1), 1);
    EXPECT_EQ(ReadFileBytes(Path("game/Vy.tmp")), "new image");
    EXPECT_EQ(Mode(Path("game/Vy.tmp")), 0755u);
    EXPECT_EQ(ReadFileBytes(Path("game/Vy")), "old");

    // Nothing to write: the target itself starts.
    EXPECT_EQ(OsPatchInstall(nullptr, 0, target.c_str(), 0), 1);
    // A target that does not exist gives way to the running program.
    OsPatchSetProgramPathForTests(WPath("game/Vy").c_str());
    EXPECT_EQ(OsPatchInstall(nullptr, 0, WPath("game/Missing").c_str(), 0), 1);

    ASSERT_EQ(s_launches.size(), 3u);
    EXPECT_EQ(s_launches[0].path, ProgramPath("game/Vy.tmp"));
    EXPECT_EQ(s_launches[0].withImageSwitch, 1);
    EXPECT_EQ(s_launches[1].path, target);
    EXPECT_EQ(s_launches[1].withImageSwitch, 0);
    EXPECT_EQ(s_launches[2].path, target);

    // A temporary copy that still runs is moved aside and a fresh one written.
    const pid_t busy = RunBusy(Path("game/Vy.tmp"));
    EXPECT_EQ(OsPatchInstall("newer", 5, target.c_str(), 1), 1);
    Stop(busy);
    EXPECT_EQ(ReadFileBytes(Path("game/Vy.tmp")), "newer");
    EXPECT_EQ(ReadFileBytes(Path("game/Vy.000")), ReadFileBytes("/bin/sleep"));
}

TEST_F(OsPatchTest, FinishHandsACopyOverAndCleansUpAfterIt)
{
    // Running as a numbered copy: it puts itself in place under the proper name and starts that.
    WriteFileBytes(Path("game/Vy.003"), "image 3");
    OsPatchSetProgramPathForTests(WPath("game/Vy.003").c_str());
    EXPECT_EQ(OsPatchFinish(), 0);
    EXPECT_EQ(ReadFileBytes(Path("game/Vy")), "image 3");
    EXPECT_EQ(Mode(Path("game/Vy")) & 022, 0u);
    ASSERT_EQ(s_launches.size(), 1u);
    EXPECT_EQ(s_launches[0].path, ProgramPath("game/Vy"));
    EXPECT_EQ(s_launches[0].withImageSwitch, 0);

    // Running under the proper name: the temporary copy and the numbered leftovers go, up to the
    // first number that is missing.
    WriteFileBytes(Path("game/Vy.tmp"), "leftover");
    WriteFileBytes(Path("game/Vy.000"), "0");
    WriteFileBytes(Path("game/Vy.001"), "1");
    OsPatchSetProgramPathForTests(WPath("game/Vy").c_str());
    EXPECT_EQ(OsPatchFinish(), 1);
    EXPECT_FALSE(Exists(Path("game/Vy.tmp")));
    EXPECT_FALSE(Exists(Path("game/Vy.000")));
    EXPECT_FALSE(Exists(Path("game/Vy.001")));
    EXPECT_TRUE(Exists(Path("game/Vy.003")));
    EXPECT_EQ(s_launches.size(), 1u);
    // An ordinary start leaves nothing beside the program.
    EXPECT_EQ(OsPatchFinish(), 1);
    EXPECT_FALSE(Exists(Path("game/Vy.tmp")));
}

TEST_F(OsPatchTest, WritingABusyFileMovesItAside)
{
    const pid_t busy = RunBusy(Path("game/Busy"));
    EXPECT_TRUE(OsPatchWriteFile(WPath("game/Busy").c_str(), "fresh", 5, 0));
    Stop(busy);
    EXPECT_EQ(ReadFileBytes(Path("game/Busy")), "fresh");
    EXPECT_EQ(ReadFileBytes(Path("game/Busy.000")), ReadFileBytes("/bin/sleep"));
    EXPECT_EQ(Mode(Path("game/Busy")), 0755u);
}

// The whole hand-over between real processes: the running program writes the new image as
// ".tmp" and starts it with "-image"; the copy waits for it to end, puts itself in place and starts
// the program under its proper name, which removes the leftovers.
TEST_F(OsPatchTest, HandOverBetweenProcesses)
{
    OsPatchSetLaunchProcForTests(nullptr);
    const std::string probe = ReadFileBytes(VY_PATCH_PROBE);
    ASSERT_FALSE(probe.empty());
    const std::string program = Path("game/Vy");
    WriteFileBytes(program, probe);
    chmod(program.c_str(), 0755);
    const std::string image = probe + "NEW IMAGE MARK";
    WriteFileBytes(Path("image"), image);
    const std::string log = Path("log");
    const std::string imageFile = Path("image");

    char* argv[] = {(char*)program.c_str(), (char*)log.c_str(), (char*)"install", (char*)imageFile.c_str(), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    waitpid(pid, nullptr, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ReadFileBytes(log).find("done") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    std::vector<std::string> finishes;
    std::vector<std::string> starts;
    for (const std::string& line : Lines(ReadFileBytes(log)))
    {
        if (line.rfind("finish", 0) == 0)
            finishes.push_back(line);
        if (line.rfind("start", 0) == 0)
            starts.push_back(line);
    }
    const std::string args = " install " + imageFile;
    EXPECT_EQ(finishes, (std::vector<std::string>{"finish 1", "finish 0", "finish 1"}));
    EXPECT_EQ(starts, (std::vector<std::string>{"start Vy" + args, "start Vy.tmp" + args + " -image",
                                                "start Vy" + args + " -image"}))
        << ReadFileBytes(log);
    EXPECT_NE(ReadFileBytes(log).find("installed"), std::string::npos);
    EXPECT_NE(ReadFileBytes(log).find("done"), std::string::npos);

    EXPECT_EQ(ReadFileBytes(program), image);
    EXPECT_EQ(Mode(program), 0755u);
    EXPECT_FALSE(Exists(Path("game/Vy.tmp")));
    EXPECT_FALSE(Exists(Path("game/Vy.000")));
}
