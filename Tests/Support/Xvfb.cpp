#include "Tests/Support/Xvfb.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Starts Xvfb with a screen of `screen` ("<width>x<height>x<depth>") and waits for its display
// number: the pid and ":<n>", else false and why.
bool IStartServer(int* pidOut, std::string* display, std::string* why, const char* screen = "1280x1024x24")
{
    int fds[2];
    if (pipe(fds) != 0)
    {
        *why = "pipe failed";
        return false;
    }
    const std::string fdText = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", screen,
                          "-nolisten", "tcp", "-noreset", nullptr};
    // The server ends with this process however it ends (a crash or a kill included): the
    // kernel sends it SIGTERM when the thread that started it, the test's main thread, is gone.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
    {
        // Only async-signal-safe calls from here on.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
            _exit(127); // the parent is already gone: no server to leave behind
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
        {
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp("Xvfb", (char* const*)argv);
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0)
    {
        close(fds[0]);
        *why = std::string("cannot start Xvfb: ") + strerror(errno);
        return false;
    }

    // The server writes its display number once it accepts connections. A loaded machine may take
    // long to get there: the wait ends when the number is written or the server has ended, and
    // only a server silent for two minutes counts as failed.
    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    for (unsigned silent = 0; silent < 120;)
    {
        const int ready = poll(&p, 1, 1000);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
        {
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                *why = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "cannot run Xvfb" : "Xvfb ended early";
                close(fds[0]);
                return false;
            }
            ++silent;
            continue;
        }
        char c;
        const ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty())
    {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            *why = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "cannot run Xvfb" : "Xvfb ended early";
        else
        {
            *why = "Xvfb did not report a display";
            kill(pid, SIGTERM);
            waitpid(pid, &status, 0);
        }
        return false;
    }
    *pidOut = pid;
    *display = ":" + number;
    return true;
}

bool ILaunch(XvfbState& s)
{
    int pid = 0;
    if (!IStartServer(&pid, &s.display, &s.why))
        return false;
    s.pid = pid;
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

bool XvfbServer::Start(std::string* why, const char* screen)
{
    std::string reason;
    if (!IStartServer(&m_pid, &m_display, why ? why : &reason, screen))
    {
        m_pid = 0;
        return false;
    }
    return true;
}

void XvfbServer::Kill()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    int status;
    waitpid(m_pid, &status, 0);
    m_pid = 0;
}
