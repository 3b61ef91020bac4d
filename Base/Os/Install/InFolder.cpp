// The install folder: the proposal, the check that a folder can be used, and the folder chooser.
//
// Checking a folder makes it (with a file in it) and takes it away again. Only folders the check
// itself made are taken away: a folder that was there before stays, even when empty.
#include "Base/Os/Install/InLocal.h"

#include "Base/Os/Exe/ExeError.h"
#include "Base/Os/Exe/ExeFd.h"
#include "Base/Os/Os.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this. The chooser gets the whole environment, which it
// needs to find the user's display.
extern char** environ;

namespace
{

// Space is counted in units of 1000000 bytes, so the 3600 units needed are 3.6 billion bytes.
constexpr uint64_t SPACE_UNIT = 1000000;
constexpr unsigned SPACE_NEEDED_UNITS = 3600;

// The setup program's file names, by which the program knows that it runs as the installer.
const char16_t* const SETUP_NAMES[] = {u"OrrendelSetup", u"OrrendelSetupFull"};

std::atomic<InDiskFreeProc> s_diskFreeProc{nullptr};
std::atomic<InFolderChooserProc> s_chooserProc{nullptr};

// The highest folder of path's full form that does not exist yet.
void IInMissingOf(const char16_t* path, char16_t* made)
{
    // The full form is needed because IInHighestMissing climbs by cutting at separators. An empty
    // path, or one that cannot be resolved, leaves made empty, and the callers then remove
    // nothing.
    char16_t full[MAX_PATH];
    made[0] = 0;
    if (path[0] && PathFromString(full, path, MAX_PATH))
        IInHighestMissing(full, made);
}

// Runs a program and reads what it prints: 1 and its exit status, or 0 when it cannot be started.
int IInRunCapture(InArgs& args, char* out, size_t outBytes, int* status)
{
    int fds[2];
    // Both ends close by themselves in the started program. The copy that adddup2 puts on
    // descriptor 1 does not carry the flag, so it stays open as the program's output.
    if (pipe2(fds, O_CLOEXEC))
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t child;
    const int rc = posix_spawnp(&child, args[0], &actions, nullptr, args.Argv(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's writing end must be closed before reading, or the read would never see the end
    // of the output.
    close(fds[1]);
    if (rc)
    {
        close(fds[0]);
        return 0;
    }
    // The output is read before the wait, since a program blocked on a full pipe would never end.
    // One byte is held back for the terminator.
    const size_t used = ExeFdReadAll(fds[0], out, outBytes - 1);
    out[used] = 0;
    close(fds[0]);
    // A signal can interrupt the wait, which is then repeated; the wait also frees the child's
    // process entry.
    while (waitpid(child, status, 0) < 0 && errno == EINTR)
        ;
    return 1;
}

// The desktop's folder chooser (zenity, else kdialog): 1 and the folder, 0 when the user
// cancelled, -1 when neither is installed.
int IInSystemChooser(const char16_t* start, unsigned chars, char16_t* chosen)
{
    char native[EXE_NATIVE_PATH_BYTES];
    // An empty start means the current folder. A start that has no native form is left out, and
    // the chooser opens where it likes.
    if (!ExePathToNative(start[0] ? start : u".", native, sizeof(native)))
        native[0] = 0;
    char16_t caption[MAX_PATH];
    InStrGetWide(3, MAX_PATH, caption);
    char out[EXE_NATIVE_PATH_BYTES];
    int status = 0;
    InArgs zenity;
    zenity.AddUtf8("zenity");
    zenity.AddUtf8("--file-selection");
    zenity.AddUtf8("--directory");
    zenity.AddUtf8("--title");
    zenity.Add(caption);
    if (native[0])
    {
        char filename[EXE_NATIVE_PATH_BYTES + 2];
        // The slash at the end makes zenity open inside the folder instead of selecting it in its
        // parent; the two extra bytes hold the slash and the terminator.
        StrPrintfAnsi(filename, sizeof(filename), "%s/", native);
        zenity.AddUtf8("--filename");
        zenity.AddUtf8(filename);
    }
    bool ran = IInRunCapture(zenity, out, sizeof(out), &status);
    if (!ran)
    {
        InArgs kdialog;
        kdialog.AddUtf8("kdialog");
        kdialog.AddUtf8("--title");
        kdialog.Add(caption);
        kdialog.AddUtf8("--getexistingdirectory");
        kdialog.AddUtf8(native[0] ? native : ".");
        ran = IInRunCapture(kdialog, out, sizeof(out), &status);
    }
    if (!ran)
        return -1;
    // Both choosers report a cancelled dialog by a non-zero exit status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 0;
    char* end = out + StrLenAnsi(out);
    // The folder is printed with a line break after it, which is not part of the name.
    while (end > out && (end[-1] == '\n' || end[-1] == '\r'))
        *--end = 0;
    return out[0] && ExePathFromNative(out, chosen, chars) ? 1 : 0;
}

} // namespace

// Leaves the folder in place for the caller to look at and remove. createdOut needs room for
// MAX_PATH characters and is filled before the folder is made, so a caller can clean up after a
// failure too. On success path is replaced by the full form.
uint32_t InFolderTestWritable(unsigned chars, char16_t* path, char16_t* createdOut)
{
    createdOut[0] = 0;
    if (chars && !path[0])
        return EXE_ERROR_PATH_NOT_FOUND;
    if (!PathFromString(createdOut, path, MAX_PATH))
    {
        createdOut[0] = 0;
        const uint32_t error = ExeGetLastError();
        // The fallback keeps a failure from being returned as 0, which means success.
        return error ? error : EXE_ERROR_PATH_NOT_FOUND;
    }
    IInTrimSeparators(createdOut);
    if (const unsigned error = PathCreateDirectory(createdOut, PATH_CREATE_PARENTS | PATH_CREATE_OS_ERROR))
        return error;
    char16_t probe[MAX_PATH];
    PathAddFilename(probe, createdOut, u"_temp$.dat", MAX_PATH);
    // O_EXCL makes the call fail when the file exists already, so the deletion below can only hit
    // the file made here.
    const int fd = OsCreateFile(probe, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return ExeGetLastError();
    close(fd);
    OsDeleteFile(probe);
    StrCopy(path, createdOut, chars);
    return 0;
}

// Appends the game's name to path in place, and path keeps it even when the candidate is refused.
// What is missing is noted before the test makes folders, so that exactly those can be removed
// again.
int InFolderTryCandidate(unsigned chars, char16_t* path)
{
    if (!path[0])
        return 0;
    PathAddFilename(path, path, IInStrGetLocalizedGameName(), chars);
    char16_t made[MAX_PATH];
    IInMissingOf(path, made);
    char16_t created[MAX_PATH];
    const uint32_t error = InFolderTestWritable(chars, path, created);
    if (made[0])
        IInRemoveFolders(created[0] ? created : path, made, u"");
    return error == 0;
}

int InFolderValidate(uintptr_t owner, unsigned chars, char16_t* path)
{
    char16_t made[MAX_PATH];
    IInMissingOf(path, made);
    char16_t created[MAX_PATH];
    const uint32_t error = InFolderTestWritable(chars, path, created);
    char message[1024];
    message[0] = 0;
    if (error)
    {
        char16_t text[256];
        OsFormatError(error, arrsize(text), text);
        StrPrintfAnsi(message, sizeof(message), "%s %S (%u)", InStrGet(error == EXE_ERROR_PATH_NOT_FOUND ? 4 : 5), text,
                      error);
    }
    else
    {
        // The space is asked for while the tested folder still exists; it is removed only further
        // down.
        InDiskFreeProc proc = s_diskFreeProc.load();
        const uint64_t freeBytes = proc ? proc(created) : OsGetDiskFreeBytes(created);
        // The division rounds down: 3599999999 bytes count as 3599 units and are refused.
        const unsigned freeUnits = (unsigned)(freeBytes / SPACE_UNIT);
        if (freeUnits < SPACE_NEEDED_UNITS)
            StrPrintfAnsi(message, sizeof(message), InStrGet(13), SPACE_NEEDED_UNITS, freeUnits);
    }
    if (created[0] && made[0])
        IInRemoveFolders(created, made, u"");
    // An empty message is the sign that neither the folder test nor the space check objected.
    if (!message[0])
        return 1;
    InMessageBox(owner, message, InStrGet(4), IN_MB_OK);
    return 0;
}

// Tries the sources in order: the registered installation, the folder of a program that is not the
// setup, then the system's folders. The setup itself usually runs from a place that is no install
// folder, so its own folder is not proposed.
void InFolderGetDefault(unsigned chars, char16_t* directory)
{
    ASSERT(chars);
    ASSERT(directory);
    ASSERT_TEXT(*IInStrGetLocalizedGameName(), "*IInStrGetLocalizedGameName()");
    char16_t path[MAX_PATH];
    if (InGetInstallPath(MAX_PATH, path))
    {
        PathRemoveFilename(directory, path, chars);
        IInTrimSeparators(directory);
        return;
    }

    char16_t self[MAX_PATH];
    IInGetProgramPath(self, MAX_PATH);
    const char16_t* file = PathFindFilename(self);
    bool setup = false;
    for (const char16_t* name : SETUP_NAMES)
        setup |= !StrCmp(file, name);
    if (!setup)
    {
        PathRemoveFilename(directory, self, chars);
        IInTrimSeparators(directory);
        return;
    }

    // The first usable folder wins. The candidate check has already added the game's name to path,
    // so path is copied as it is.
    for (unsigned folderId : {(unsigned)IN_CSIDL_PROGRAM_FILES, (unsigned)IN_CSIDL_PERSONAL})
        if (InGetFolderPath(folderId, MAX_PATH, path) && InFolderTryCandidate(MAX_PATH, path))
        {
            StrCopy(directory, path, chars);
            return;
        }

    RegKey* key = OsRegOpenKey(RegGetRootKey(REG_ROOT_LOCAL_MACHINE), u"Software\\Microsoft\\Windows\\CurrentVersion",
                               REG_KEY_READ);
    OsRegGetString(key, u"ProgramFilesDir", MAX_PATH, path);
    OsRegCloseKey(key);
    if (InFolderTryCandidate(MAX_PATH, path))
    {
        StrCopy(directory, path, chars);
        return;
    }
    // The last resort is proposed without a test; InFolderValidate can still refuse it.
    PathAddFilename(directory, u"C:\\", IInStrGetLocalizedGameName(), chars);
}

// path is the starting folder on entry and changes only when a folder was chosen, so cancelling
// keeps the old choice.
int InFolderBrowse(char16_t* path, unsigned chars)
{
    InFolderChooserProc proc = s_chooserProc.load();
    char16_t chosen[MAX_PATH];
    const int result = (proc ? proc : IInSystemChooser)(path, MAX_PATH, chosen);
    if (result > 0)
    {
        StrCopy(path, chosen, chars);
        return 1;
    }
    if (result < 0)
        LogMsg(LOG_ERROR, "No folder chooser: install zenity or kdialog to choose the install folder");
    return 0;
}

void InSetDiskFreeProc(InDiskFreeProc proc)
{
    s_diskFreeProc.store(proc);
}

void InSetFolderChooserProc(InFolderChooserProc proc)
{
    s_chooserProc.store(proc);
}

void IInResetFolderForTests()
{
    s_diskFreeProc.store(nullptr);
    s_chooserProc.store(nullptr);
}

void InResetForTests()
{
    IInResetContextForTests();
    IInResetInstallForTests();
    IInResetElevationForTests();
    IInResetFolderForTests();
}
