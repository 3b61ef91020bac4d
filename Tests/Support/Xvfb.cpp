#include "Tests/Support/Xvfb.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
struct XvfbState
{
    bool tried = false;
    bool ok = false;
    pid_t pid = 0;
    std::string display;
    std::string why;
};

XvfbState& IState()
{
    static XvfbState s_state;
    return s_state;
}

void IStop()
{
    XvfbState& s = IState();
    if (s.pid > 0)
    {
        kill(s.pid, SIGTERM);
        int status;
        waitpid(s.pid, &status, 0);
        s.pid = 0;
    }
}

bool ILaunch(XvfbState& s)
{
    int fds[2];
    if (pipe(fds) != 0)
    {
        s.why = "pipe failed";
        return false;
    }
    const std::string fdText = std::to_string(fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1280x1024x24",
                          "-nolisten", "tcp", "-noreset", nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, (char* const*)argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0)
    {
        close(fds[0]);
        s.why = std::string("cannot run Xvfb: ") + strerror(rc);
        return false;
    }
    s.pid = pid;

    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    while (poll(&p, 1, 15000) > 0)
    {
        char c;
        const ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty())
    {
        s.why = "Xvfb did not report a display";
        IStop();
        return false;
    }
    s.display = ":" + number;
    setenv("DISPLAY", s.display.c_str(), 1);
    atexit(IStop);
    return true;
}
} // namespace

bool XvfbStart(std::string* why)
{
    XvfbState& s = IState();
    if (!s.tried)
    {
        s.tried = true;
        s.ok = ILaunch(s);
    }
    if (!s.ok && why)
        *why = s.why;
    return s.ok;
}

const std::string& XvfbDisplayName()
{
    return IState().display;
}
