// The single-instance lock: an exclusive lock on a file named after the window title, in the
// user's runtime folder. The system releases it when the holder ends, however it ends.
#include "Base/Os/Exe/OsProcess.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{

constexpr unsigned INSTANCE_NAME_CHARS = 256;
constexpr unsigned INSTANCE_WAIT_MS = 60000;
constexpr unsigned INSTANCE_STEP_MS = 250;
constexpr unsigned INSTANCE_POLL_MS = 10;

std::atomic<OsInstanceFindProc> s_findProc{nullptr};
constinit CritSect s_heldLock = CRITSECT_STATIC_INIT;

TArray<int>& IHeld()
{
    static TArray<int> s_held;
    return s_held;
}

// The lock file's path: the user's runtime folder, else the temporary folder with the user's id.
void ILockPath(const char* name, char* path, size_t pathBytes)
{
    char file[INSTANCE_NAME_CHARS];
    StrCopyAnsi(file, name, sizeof(file));
    for (char* c = file; *c; ++c)
        if (*c == '/')
            *c = '_';
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        snprintf(path, pathBytes, "%s/%s.lock", runtime, file);
    else
        snprintf(path, pathBytes, "/tmp/%s-%u.lock", file, (unsigned)getuid());
}

// Tries the lock for up to waitMs; 1 when this process now holds it.
int ITakeLock(int fd, unsigned waitMs)
{
    for (unsigned waited = 0;; waited += INSTANCE_POLL_MS)
    {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        {
            CritSectScope scope(&s_heldLock);
            IHeld().Add(fd);
            return 1;
        }
        if (waited >= waitMs)
            return 0;
        ExeSleepMs(INSTANCE_POLL_MS);
    }
}

} // namespace

void OsSingleInstanceSetFindProc(OsInstanceFindProc proc)
{
    s_findProc.store(proc);
}

int OsSingleInstance(const char* windowTitle, int* failed)
{
    *failed = 0;
    char name[INSTANCE_NAME_CHARS];
    StrPrintfAnsi(name, sizeof(name), "TS-Mutex-Window-%s", windowTitle);
    char path[PATH_MAX];
    ILockPath(name, path, sizeof(path));

    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        LogMsg(LOG_ERROR, "CreateMutexA() failed with GetLastError() %x", (unsigned)errno);
        fd = open(path, O_RDWR | O_CLOEXEC);
        if (fd < 0)
        {
            LogMsg(LOG_ERROR, "OpenMutexA() failed with GetLastError() %x", (unsigned)errno);
            *failed = 1;
            return 1;
        }
    }
    if (ITakeLock(fd, 0))
        return 0;

    // Another copy holds it: bring its window forward, or wait for it to let go. A lock released
    // in any way, normally or by the holder's end, is this copy's to keep.
    for (unsigned waited = 0; waited < INSTANCE_WAIT_MS; waited += INSTANCE_STEP_MS)
    {
        OsInstanceFindProc find = s_findProc.load();
        if (find && find(windowTitle))
        {
            close(fd);
            return 1;
        }
        if (ITakeLock(fd, INSTANCE_STEP_MS))
            return 0;
    }
    close(fd);
    *failed = 1;
    return 1;
}

void OsSingleInstanceResetForTests()
{
    CritSectScope scope(&s_heldLock);
    for (int fd : IHeld())
        close(fd);
    IHeld().Clear();
}
