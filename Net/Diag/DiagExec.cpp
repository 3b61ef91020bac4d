// Child processes of the network diagnostic: posix_spawn with three pipes, two reader threads,
// and an end that leaves nothing running and nothing unreaped.
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Net/Diag/DiagLocal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

constexpr unsigned DIAG_EXEC_POLL_MS = 20;
constexpr unsigned DIAG_READ_BYTES = 4096;
constexpr int DIAG_EXIT_TERMINATED = 1; // the exit code of a child ended on cancel

struct IDiagReader
{
    int fd;
    DiagText* output;
};

uint32_t IDiagReaderProc(ExeThreadRec* rec)
{
    IDiagReader* reader = (IDiagReader*)rec->param;
    char buffer[DIAG_READ_BYTES];
    for (;;)
    {
        const ssize_t n = read(reader->fd, buffer, sizeof(buffer));
        if (n > 0)
            DiagTextAppend(reader->output, buffer, (size_t)n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    return 0;
}

struct IDiagExecArgs
{
    char* commandLine;
    DiagText* output;
    ExeEvent* cancelEvent;
};

uint32_t IDiagExecProc(ExeThreadRec* rec)
{
    IDiagExecArgs* args = (IDiagExecArgs*)rec->param;
    DiagExecRun(args->commandLine, args->output, args->cancelEvent);
    MemFree(args->commandLine);
    delete args;
    return 0;
}

void IDiagFailed(DiagText* output, const char* what, int error)
{
    DiagTextPrintf(output, "%s() failed %u\n%s\n", what, (unsigned)error, strerror(error));
}

void IDiagClosePair(int fds[2])
{
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0)
            close(fds[i]);
}

// Waits until the child has ended, without reaping it (so that its process group stays its
// own); ends it on cancel. False when the wait itself failed.
bool IDiagAwaitChild(pid_t pid, ExeEvent* cancelEvent, bool* terminated)
{
    for (;;)
    {
        siginfo_t info;
        info.si_pid = 0;
        if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0)
        {
            if (info.si_pid == pid)
                return true;
        }
        else if (errno != EINTR)
            return false;
        if (cancelEvent && ExeEventWait(cancelEvent, DIAG_EXEC_POLL_MS))
        {
            kill(-pid, SIGKILL);
            *terminated = true;
        }
    }
}

} // namespace

void DiagExecRun(const char* commandLine, DiagText* output, ExeEvent* cancelEvent)
{
    DiagTextPrintf(output, "*--> %s <--*\n", commandLine);

    // The words of the command line.
    const size_t length = strlen(commandLine);
    char* words = (char*)ALLOC(length + 1);
    memcpy(words, commandLine, length + 1);
    TArray<char*> argv{8};
    for (char* p = words; *p;)
    {
        while (*p == ' ')
            *p++ = 0;
        if (!*p)
            break;
        argv.Add(p);
        while (*p && *p != ' ')
            ++p;
    }
    argv.Add(nullptr);
    if (argv.Count() == 1)
    {
        MemFree(words);
        return;
    }

    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    {
        IDiagFailed(output, "pipe", errno);
        IDiagClosePair(in);
        IDiagClosePair(out);
        IDiagClosePair(err);
        MemFree(words);
        return;
    }

    // The child: the pipes as its standard handles, a process group of its own (so that an end
    // reaches whatever it starts), default signal handling and no blocked signals.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attr, argv.Ptr(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    MemFree(words);
    close(in[0]);
    close(in[1]); // the child reads an empty input
    close(out[1]);
    close(err[1]);
    if (spawned)
    {
        IDiagFailed(output, "Exec", spawned);
        close(out[0]);
        close(err[0]);
        return;
    }

    IDiagReader readOut = {out[0], output}, readErr = {err[0], output};
    ExeThread* readers[2] = {ExeThreadCreate(IDiagReaderProc, &readOut, u"Reader"),
                             ExeThreadCreate(IDiagReaderProc, &readErr, u"Reader")};

    bool terminated = false;
    if (!IDiagAwaitChild(pid, cancelEvent, &terminated))
    {
        DiagTextPrintf(output, "'%s' failed to end\n", commandLine);
        kill(-pid, SIGKILL);
        terminated = true;
    }
    // Whatever the command left running in its group ends with it, so that the readers see the
    // end of their pipes; then the child is reaped.
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    for (ExeThread* reader : readers)
        ExeThreadWaitClose(reader);
    close(out[0]);
    close(err[0]);

    int code = 0;
    if (terminated)
        code = DIAG_EXIT_TERMINATED;
    else if (WIFEXITED(status))
        code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        code = 128 + WTERMSIG(status);
    if (code)
        DiagTextPrintf(output, "'%s' exit code %d\n", commandLine, code);
}

ExeThread* DiagExecStart(const char* commandLine, DiagText* output, ExeEvent* cancelEvent)
{
    const size_t length = strlen(commandLine);
    IDiagExecArgs* args = new IDiagExecArgs{(char*)ALLOC(length + 1), output, cancelEvent};
    memcpy(args->commandLine, commandLine, length + 1);
    return ExeThreadCreate(IDiagExecProc, args, u"Exec");
}
