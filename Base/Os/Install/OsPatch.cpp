// The self-update hand-over.
#include "Base/Os/Install/OsPatch.h"

#include "Base/Os/Exe/ExeError.h"
#include "Base/Os/Exe/ExeFd.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Os/Exe/OsProcess.h"
#include "Base/Os/Install/InLocal.h"
#include "Base/Os/Os.h"
#include "Base/Os/OsSys.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace
{

constexpr unsigned PATCH_NAMES = 1000;    // ".tmp" and then ".000" to ".998" for the image
constexpr unsigned PATCH_ASIDE_NAMES = 100; // ".000" to ".099" for a file moved out of the way
constexpr unsigned PATCH_STEP_MS = 50;

int s_mutex = -1; // the hand-over lock, held from acquisition until OsPatchFinish releases it
// Stays empty unless OsPatchSetProgramPathForTests fills it, and IInGetProgramPath then looks up
// the real path.
char16_t s_programPath[MAX_PATH];
OsPatchLaunchProc s_launchProc;

void ISleepMs(unsigned ms)
{
    // The remainder goes into nanoseconds, so 1050 ms becomes 1 s and 50000000 ns. nanosleep
    // writes the time left back into ts, so a signal does not restart the full wait.
    timespec ts{(time_t)(ms / 1000), (long)(ms % 1000) * 1000000};
    while (nanosleep(&ts, &ts) < 0 && errno == EINTR)
        ;
}

void IPatchLockPath(char* path, size_t bytes)
{
    // An empty variable counts as unset. /tmp is shared by all users, so the fallback name carries
    // the user id to keep their locks apart.
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        snprintf(path, bytes, "%s/TS-Mutex-OsPatch.lock", runtime);
    else
        snprintf(path, bytes, "/tmp/TS-Mutex-OsPatch-%u.lock", (unsigned)getuid());
}

// Takes the hand-over lock, waiting without limit for the process that holds it. The system
// releases a lock whose holder ended, however it ended.
void IPatchAcquire()
{
    // flock belongs to the open file description: opening the file a second time while the lock is
    // held would make this process wait for itself.
    if (s_mutex >= 0)
        return;
    char path[EXE_NATIVE_PATH_BYTES];
    IPatchLockPath(path, sizeof(path));
    // O_CLOEXEC keeps the descriptor out of programs started from here. An inherited copy would
    // keep the lock alive after this process ends, and the new program would wait for a lock that
    // it holds itself.
    s_mutex = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_TEXT(s_mutex >= 0, "s_mutex");
    while (flock(s_mutex, LOCK_EX) && errno == EINTR)
        ;
}

// The lock file stays on disk. If it were unlinked, a waiting process could get the lock on the
// removed file while another locks a new one of the same name. Resetting s_mutex lets a later
// IPatchAcquire take the lock again.
void IPatchRelease()
{
    const int result = flock(s_mutex, LOCK_UN) == 0;
    ASSERT(result);
    close(s_mutex);
    s_mutex = -1;
}

bool IPatchLaunchSystem(const char16_t* path, int withImageSwitch)
{
    InArgs args;
    if (!args.AddPath(path))
        return false;
    // The running program's arguments: its command line without the program itself.
    const char16_t* cursor = OsCmdGetLine();
    StrTokenize(&cursor, nullptr, 0, u" \t\"\r\n");
    args.AddCommandLine(cursor);
    if (withImageSwitch)
        args.AddUtf8("-image");
    if (!IInSpawn(args, nullptr, nullptr))
    {
        LogMsg(LOG_ERROR, "CreateProcess(%S) failed [%u]", path, ExeGetLastError());
        return false;
    }
    return true;
}

bool IPatchReadAll(const char16_t* path, TArray<uint8_t>* bytes)
{
    const int fd = OsPatchOpenFile(path, 0, 0);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = !fstat(fd, &st);
    if (ok)
    {
        bytes->SetCount((unsigned)st.st_size);
        // A short read counts as failure, so OsPatchFinish does not copy a partly read image over
        // the program.
        ok = ExeFdReadAll(fd, bytes->Ptr(), (size_t)st.st_size) == (size_t)st.st_size;
    }
    close(fd);
    return ok;
}

} // namespace

void IInGetProgramPath(char16_t* dst, unsigned chars)
{
    if (s_programPath[0])
        StrCopy(dst, s_programPath, chars);
    else
        PathGetProgramName(dst, chars);
}

void OsPatchGetProgramPath(char16_t* dst, unsigned chars)
{
    IInGetProgramPath(dst, chars);
}

int OsPatchIsProgramName(const char16_t* path)
{
    return !StrCmpI(PathFindExtension(path), OS_PROGRAM_EXTENSION);
}

// Replaces the extension instead of adding to it: "game.tmp" with number 7 gives "game.007".
void IInNumberedName(char16_t* dst, const char16_t* path, unsigned number)
{
    char16_t ext[8];
    StrPrintf(ext, arrsize(ext), u".%03u", number);
    PathSetExtension(dst, path, ext, MAX_PATH);
}

void IInMoveAside(const char16_t* path)
{
    for (unsigned i = 0; i < PATCH_ASIDE_NAMES; ++i)
    {
        char16_t aside[MAX_PATH];
        IInNumberedName(aside, path, i);
        // OsMoveFile fails when the destination exists, so an old leftover of that name has to go
        // first. If it cannot be deleted, the move fails too and the next number is tried.
        OsDeleteFile(aside);
        if (OsMoveFile(path, aside))
            return;
    }
}

int OsPatchOpenFile(const char16_t* path, int forWrite, unsigned waitMs)
{
    // There is no O_TRUNC, so an existing file keeps its length on opening; OsPatchWriteFile cuts
    // it to size after writing.
    const int flags = forWrite ? O_WRONLY | O_CREAT | O_CLOEXEC : O_RDONLY | O_CLOEXEC;
    int fd = OsCreateFile(path, flags, 0755);
    if (fd >= 0)
        return fd;
    // Move the file out of the way and try once more.
    IInMoveAside(path);
    for (;;)
    {
        fd = OsCreateFile(path, flags, 0755);
        if (fd >= 0)
            return fd;
        // Only a sharing violation is worth waiting for; other errors return at once. With waitMs
        // 120 the loop sleeps 50, 50 and 20 ms, and the fourth failed try returns -1.
        if (ExeGetLastError() != EXE_ERROR_SHARING_VIOLATION || !waitMs)
            return -1;
        const unsigned step = waitMs < PATCH_STEP_MS ? waitMs : PATCH_STEP_MS;
        ISleepMs(step);
        waitMs -= step;
    }
}

bool OsPatchWriteFile(const char16_t* path, const void* data, unsigned bytes, unsigned waitMs)
{
    const uint32_t attributes = OsGetFileAttributes(path);
    // The invalid value has all its bits set, the read-only bit included, so it must be ruled out
    // before the bit is tested.
    if (attributes != OS_INVALID_ATTRIBUTES && (attributes & OS_ATTR_READONLY))
        OsSetFileAttributes(path, attributes & ~OS_ATTR_READONLY);
    const int fd = OsPatchOpenFile(path, 1, waitMs);
    if (fd < 0)
        return false;
    if (!ExeFdWriteAll(fd, data, bytes))
    {
        LogMsg(LOG_ERROR, "OsPatch: write failed [%u]", ExeErrorFromErrno(errno));
        close(fd);
        return false;
    }
    // Cuts off what a longer old file had beyond the new data: 5 MB written over 8 MB would
    // otherwise keep 3 MB of the old tail. With bytes 0 this is what empties the file.
    bool ok = !ftruncate(fd, (off_t)bytes);
    if (close(fd))
        LogMsg(LOG_ERROR, "OsPatch: close failed [%u]", ExeErrorFromErrno(errno));
    OsFileGrantAll(path);
    return ok;
}

bool OsPatchLaunch(const char16_t* path, int withImageSwitch)
{
    return (s_launchProc ? s_launchProc : IPatchLaunchSystem)(path, withImageSwitch);
}

int OsPatchInstall(const void* image, unsigned bytes, const char16_t* exePath, int withImageSwitch)
{
    // The lock is still held on return. The program started below waits for it in OsPatchFinish
    // until this process has ended, and only then replaces the executable.
    IPatchAcquire();
    char16_t target[MAX_PATH];
    if (exePath && PathIsFile(exePath))
        StrCopy(target, exePath, arrsize(target));
    else
        IInGetProgramPath(target, arrsize(target));

    char16_t name[MAX_PATH];
    StrCopy(name, target, arrsize(name));
    if (bytes)
    {
        PathSetExtension(name, target, u".tmp", arrsize(name));
        // The first failure moves from ".tmp" to ".000", the second to ".001", and so on. Another
        // name is tried only if the failed one exists as a file; if it could not even be created,
        // the loop gives up at once.
        for (unsigned tried = 1; !OsPatchWriteFile(name, image, bytes, 0); ++tried)
        {
            if (!PathIsFile(name) || tried >= PATCH_NAMES)
            {
                char16_t shown[MAX_PATH];
                ExePathToDisplay(name, shown, arrsize(shown));
                ExeFatal("Unable to write patch file '%S'", shown);
            }
            IInNumberedName(name, target, tried - 1);
        }
    }
    if (!OsPatchLaunch(name, withImageSwitch))
    {
        char16_t shown[MAX_PATH];
        ExePathToDisplay(name, shown, arrsize(shown));
        ExeFatal("Unable to execute patch file '%S'", shown);
    }
    return 1;
}

int OsPatchFinish()
{
    IPatchAcquire();
    char16_t self[MAX_PATH];
    IInGetProgramPath(self, arrsize(self));
    if (!OsPatchIsProgramName(self))
    {
        // A temporary copy: put it in place under the proper name and start that.
        char16_t proper[MAX_PATH];
        PathSetExtension(proper, self, OS_PROGRAM_EXTENSION, arrsize(proper));
        TArray<uint8_t> image;
        // On success the lock is kept, so the program started here waits in its own OsPatchFinish
        // until this copy has ended, and then removes the ".tmp" file. If reading, writing or
        // starting fails, this process releases the lock and carries on from the temporary copy.
        if (IPatchReadAll(self, &image) && OsPatchWriteFile(proper, image.Ptr(), image.Count(), 2000) &&
            OsPatchLaunch(proper, 0))
            return 0;
    }
    else
    {
        // The temporary copy of an earlier hand-over is not needed any more: it goes (emptied
        // instead when it cannot be removed), and nothing is left beside the program.
        char16_t temp[MAX_PATH];
        PathSetExtension(temp, self, u".tmp", arrsize(temp));
        if (PathIsFile(temp) && !OsDeleteFile(temp))
            OsPatchWriteFile(temp, nullptr, 0, 0);
        for (unsigned i = 0; i < PATCH_ASIDE_NAMES; ++i)
        {
            char16_t leftover[MAX_PATH];
            IInNumberedName(leftover, self, i);
            // IInMoveAside hands out numbers from ".000" upwards, so the sweep ends at the first
            // name that cannot be deleted, which includes one that does not exist.
            if (!OsDeleteFile(leftover))
                break;
        }
    }
    IPatchRelease();
    return 1;
}

bool OsPatchRestart()
{
    char16_t self[MAX_PATH];
    IInGetProgramPath(self, arrsize(self));
    // Takes no hand-over lock itself, unlike OsPatchInstall.
    return OsPatchLaunch(self, 0);
}

void OsPatchSetProgramPathForTests(const char16_t* path)
{
    StrCopy(s_programPath, path ? path : u"", arrsize(s_programPath));
}

void OsPatchSetLaunchProcForTests(OsPatchLaunchProc proc)
{
    s_launchProc = proc;
}
