// The signals that ask the program to end, and the thread that starts its orderly exit.
#include "Base/Os/Exe/ExeQuit.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Rtl/Log.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <semaphore.h>

namespace
{

constexpr int QUIT_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int QUIT_STATUS_BASE = 128;

std::atomic<int> s_signal{0};
// The signal once the quit thread has logged it: loops that end on a signal read this one, so that
// the program never closes its log before the line that says why it ends.
std::atomic<int> s_logged{0};
std::atomic<ExeQuitProc> s_proc{nullptr};
std::atomic<int> s_installed{0};
sem_t s_wake;

// Only async-signal-safe work: an atomic, a semaphore post, and for a second signal the default
// action.
void IExeQuitHandler(int sig)
{
    const int savedErrno = errno;
    int none = 0;
    if (s_signal.compare_exchange_strong(none, sig))
    {
        ExeSetExitStatus(QUIT_STATUS_BASE + sig);
        sem_post(&s_wake);
    }
    else
    {
        signal(sig, SIG_DFL);
        raise(sig);
    }
    errno = savedErrno;
}

void* IExeQuitMain(void*)
{
    while (sem_wait(&s_wake) && errno == EINTR)
        ;
    const int sig = s_signal.load();
    LogMsg(LOG_ERROR, "Signal %d (%s): ending", sig, sigabbrev_np(sig) ? sigabbrev_np(sig) : "?");
    s_logged.store(sig);
    if (ExeQuitProc proc = s_proc.load())
        proc(sig);
    else
        ExeRequestExit();
    return nullptr;
}

} // namespace

void ExeQuitInstall(ExeQuitProc proc)
{
    s_proc.store(proc);
    if (s_installed.exchange(1))
        return;
    if (sem_init(&s_wake, 0, 0))
        ExeFatal("sem_init %#x", (unsigned)errno);
    // The thread ends with the process; it is not on the thread list the shutdown checks.
    pthread_t thread;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    const int rc = pthread_create(&thread, &attributes, IExeQuitMain, nullptr);
    pthread_attr_destroy(&attributes);
    if (rc)
        ExeFatal("pthread_create %#x", (unsigned)rc);
    pthread_setname_np(thread, "ExeQuit");

    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = IExeQuitHandler;
    action.sa_flags = SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : QUIT_SIGNALS)
        sigaddset(&action.sa_mask, sig);
    for (int sig : QUIT_SIGNALS)
        sigaction(sig, &action, nullptr);
}

int ExeQuitGetSignal()
{
    return s_logged.load();
}
