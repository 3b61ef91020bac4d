// The private X server of window tests ends with its test process, also when that process is
// killed and runs no exit routine.
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Xvfb.h"

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// The fields of /proc/<pid>/stat after the command name: state first, then the parent.
std::string StatAfterName(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? "" : line.substr(close + 2);
}

// True while the process exists and is not a zombie waiting to be reaped.
bool IsRunning(pid_t pid)
{
    const std::string rest = StatAfterName(pid);
    return !rest.empty() && rest[0] != 'Z';
}

// A child process of this one, 0 when there is none.
pid_t FindChild()
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc"))
    {
        const pid_t pid = (pid_t)atol(entry.path().filename().c_str());
        const std::string rest = StatAfterName(pid);
        if (pid > 0 && rest.size() > 2 && atol(rest.c_str() + 2) == getpid())
            return pid;
    }
    return 0;
}

TEST(XvfbServer, EndsWhenItsTestProcessIsKilled)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0); // the server must not hold the write end
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The child's only thread starts the server, reports the server's process and dies at
        // once.
        close(fds[0]);
        const std::string server = XvfbStart() ? std::to_string(FindChild()) : "";
        const ssize_t n = write(fds[1], server.data(), server.size());
        (void)n;
        raise(SIGKILL);
    }
    close(fds[1]);
    std::string reported;
    char buffer[64];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) > 0;)
        reported.append(buffer, (size_t)n);
    close(fds[0]);
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    if (reported.empty())
        GTEST_SKIP() << "no X server could start";
    const pid_t server = (pid_t)atol(reported.c_str());
    ASSERT_GT(server, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsRunning(server); }, 10000));
    if (IsRunning(server))
        kill(server, SIGKILL);
}

} // namespace
