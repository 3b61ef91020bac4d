// Special folders, starting programs and documents, and the shell's "open" and "runas".
#include "Base/Os/Install/InLocal.h"

#include "Base/Os/Exe/ExeError.h"
#include "Base/Os/Exe/ExeFd.h"
#include "Base/Os/Os.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

// Put in front of the machine-wide folders by IInSystemPath; while it is empty they are the real
// system paths.
char s_systemRoot[EXE_NATIVE_PATH_BYTES] = "";
std::atomic<InShellExecuteProc> s_executeProc{nullptr};

// $XDG_DATA_HOME, else ~/.local/share.
bool IInDataHome(char* dst, size_t bytes)
{
    const char* data = getenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    int n;
    // Only an absolute XDG_DATA_HOME counts; a relative one is passed over in favour of HOME.
    if (data && *data == '/')
        n = snprintf(dst, bytes, "%s", data);
    else if (home && *home)
        n = snprintf(dst, bytes, "%s/.local/share", home);
    else
        return false;
    // snprintf returns the length it wanted to write, so a result of bytes or more means the path
    // was cut off and must not be used.
    return n > 0 && (size_t)n < bytes;
}

bool IInSystemPath(const char* path, char* dst, size_t bytes)
{
    const int n = snprintf(dst, bytes, "%s%s", s_systemRoot, path);
    return n > 0 && (size_t)n < bytes;
}

// Builds an argument list from the request and hands it to IInSpawn. The launcher, if one is
// needed, must be added before the file, because the first argument is the program that gets
// started. With "runas", a file /opt/a/b and parameters -x 1, the list is pkexec, /opt/a/b, -x, 1.
int IInSystemExecute(InShellExecuteInfo* info)
{
    char directory[EXE_NATIVE_PATH_BYTES];
    if (info->directory && info->directory[0] && !ExePathToNative(info->directory, directory, sizeof(directory)))
        return 0;
    const char* dir = info->directory && info->directory[0] ? directory : nullptr;

    InArgs args;
    char file[EXE_NATIVE_PATH_BYTES];
    if (!ExePathToNative(info->file, file, sizeof(file)))
        return 0;
    struct stat st;
    // The regular-file test matters because folders usually pass the X_OK check too, and they have
    // to go to xdg-open.
    const bool program = !stat(file, &st) && S_ISREG(st.st_mode) && !access(file, X_OK);
    if (!StrCmpI(info->verb, u"runas"))
        args.AddUtf8("pkexec");
    else if (!program)
        args.AddUtf8("xdg-open"); // a document or a folder: the desktop's choice of program
    args.AddUtf8(file);
    if (info->parameters)
        args.AddCommandLine(info->parameters);
    int pid = 0;
    // Without the mask bit the child is reaped in the background and info->process stays 0, so the
    // caller never holds an id that may already belong to another process.
    const bool keep = (info->mask & IN_SEE_MASK_NOCLOSEPROCESS) != 0;
    if (!IInSpawn(args, dir, keep ? &pid : nullptr))
        return 0;
    info->process = pid;
    return 1;
}

} // namespace

InArgs::~InArgs()
{
    // Only m_args owns its strings; m_argv holds the same pointers and must not free them.
    for (char* arg : m_args)
        MemFree(arg);
}

bool InArgs::AddPath(const char16_t* path)
{
    char native[EXE_NATIVE_PATH_BYTES];
    if (!ExePathToNative(path, native, sizeof(native)))
        return false;
    AddUtf8(native);
    return true;
}

void InArgs::Add(const char16_t* text)
{
    const unsigned bytes = StrUtf8Bytes(text) + 1;
    char* arg = (char*)MemAlloc(bytes, 0, __FILE__, __LINE__);
    StrToUtf8(arg, text, bytes);
    m_args.Add(arg);
}

void InArgs::AddUtf8(const char* text)
{
    m_args.Add(StrDupAnsi(text));
}

// The token buffer is reused for each argument, which works because Add makes its own UTF-8 copy.
void InArgs::AddCommandLine(const char16_t* line)
{
    TArray<char16_t> token;
    const char16_t* cursor = line;
    for (;;)
    {
        token.Clear();
        if (!StrTokenizeArray(&cursor, &token, u" \t\"\r\n"))
            break;
        Add(token.Ptr());
    }
}

// Rebuilt on each call, so arguments added since the last one are included. The array stays valid
// until the next call or the end of this object, and its strings still belong to m_args.
char* const* InArgs::Argv()
{
    m_argv.Clear();
    for (char* arg : m_args)
        m_argv.Add(arg);
    m_argv.Add(nullptr);
    return m_argv.Ptr();
}

namespace
{

void* IInReap(void* param)
{
    // The process id travels inside the pointer itself, so there is no memory to keep alive for
    // the thread or to free after it.
    const pid_t child = (pid_t)(intptr_t)param;
    // A signal can interrupt the wait before the child has ended; only that case is tried again.
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR)
        ;
    return nullptr;
}

// Waits for a started program that nobody else waits for, so that it leaves no zombie behind.
// The waiter is a bare detached thread, not one of the client's listed threads: it may wait for
// as long as the other program runs, and neither holds up the exit nor counts as stuck. The
// program stays this process's child (pkexec, for one, refuses a parent that has gone).
void IInReapLater(pid_t child)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nobody joins this thread, so it has to be detached for its resources to be released when it
    // ends. The small stack is enough for a thread that only calls waitpid.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, IInReap, (void*)(intptr_t)child);
    pthread_attr_destroy(&attr);
    // The program is already running by now, so a failure here is only logged and the start still
    // counts as a success.
    if (rc)
        LogMsg(LOG_ERROR, "Cannot wait for process %d [%u]", (int)child, (unsigned)rc);
}

} // namespace

int IInSpawn(InArgs& args, const char* directory, int* pid)
{
    if (!args.Count())
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The directory change takes place in the child only; this process keeps its own working
    // directory.
    if (directory)
        posix_spawn_file_actions_addchdir_np(&actions, directory);
    pid_t child;
    // The error comes back as the return value and not in errno, which is why rc is what gets
    // converted and logged below.
    const int rc = posix_spawnp(&child, args[0], &actions, nullptr, args.Argv(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc)
    {
        ExeSetLastError(ExeErrorFromErrno(rc));
        LogMsg(LOG_ERROR, "Cannot start %s [%u]", args[0], (unsigned)rc);
        return 0;
    }
    // Exactly one side waits for the child: the caller once it has the id, otherwise the
    // background thread. Two waiters would compete for the same exit status.
    if (pid)
        *pid = child;
    else
        IInReapLater(child);
    return 1;
}

// The personal and desktop folders come straight from the OS wrappers, whatever the create flag
// says. The other known ids are first built as a native path, then checked or created, and
// converted last. Every failure returns 0 and leaves dst empty.
int InGetFolderPath(unsigned folderId, unsigned chars, char16_t* dst)
{
    ASSERT(dst);
    ASSERT(chars);
    dst[0] = 0;
    const bool create = (folderId & IN_CSIDL_FLAG_CREATE) != 0;
    char native[EXE_NATIVE_PATH_BYTES];
    char base[EXE_NATIVE_PATH_BYTES];
    bool known = false;
    switch (folderId & ~IN_CSIDL_FLAG_CREATE)
    {
    case IN_CSIDL_PERSONAL:
    case IN_CSIDL_DESKTOPDIRECTORY:
    {
        // These two exist (or are made) by the OS wrappers' own rules.
        char16_t folder[MAX_PATH];
        const unsigned n = (folderId & ~IN_CSIDL_FLAG_CREATE) == IN_CSIDL_PERSONAL
                               ? OsGetPersonalFolder(arrsize(folder), folder)
                               : OsGetDesktopFolder(arrsize(folder), folder);
        // The length must leave room for the terminator: a folder of 9 characters needs chars to
        // be at least 10.
        if (!n || n >= chars)
            return 0;
        StrCopy(dst, folder, chars);
        return 1;
    }
    case IN_CSIDL_PROGRAMS:
        known = IInDataHome(base, sizeof(base)) && snprintf(native, sizeof(native), "%s/applications", base) > 0;
        break;
    case IN_CSIDL_LOCAL_APPDATA:
        known = IInDataHome(native, sizeof(native));
        break;
    case IN_CSIDL_COMMON_PROGRAMS:
    case IN_CSIDL_COMMON_STARTMENU:
        known = IInSystemPath("/usr/local/share/applications", native, sizeof(native));
        break;
    case IN_CSIDL_COMMON_APPDATA:
        known = IInSystemPath("/var/lib", native, sizeof(native));
        break;
    case IN_CSIDL_PROGRAM_FILES:
        known = IInSystemPath("/opt", native, sizeof(native));
        break;
    default: // the machine's desktop and the rest have no counterpart here
        return 0;
    }
    if (!known)
        return 0;
    struct stat st;
    // Something other than a folder at this path is treated like a missing one: without the create
    // flag the call fails.
    if (stat(native, &st) || !S_ISDIR(st.st_mode))
    {
        if (!create || ExeMakeFolders(native, 0755)) // never writable by others
            return 0;
    }
    char16_t path[MAX_PATH];
    // Checked before the copy, so a path too long for dst gives a failure and not a shortened
    // path.
    if (!ExePathFromNative(native, path, arrsize(path)) || StrLen(path) >= chars)
        return 0;
    StrCopy(dst, path, chars);
    return 1;
}

void InSetSystemRootForTests(const char* nativeRoot)
{
    StrCopyAnsi(s_systemRoot, nativeRoot ? nativeRoot : "", sizeof(s_systemRoot));
    const unsigned n = StrLenAnsi(s_systemRoot);
    // The paths appended to the root begin with '/', so one trailing slash is dropped: "/tmp/r/"
    // becomes "/tmp/r" and gives "/tmp/r/opt". A null root, or "/", ends up as the empty prefix.
    if (n && s_systemRoot[n - 1] == '/')
        s_systemRoot[n - 1] = 0;
}

int InShellExecuteEx(InShellExecuteInfo* info)
{
    ASSERT_TEXT(info, "cmd");
    ASSERT_TEXT(info->verb, "cmd->lpVerb");
    ASSERT_TEXT(info->mask & IN_SEE_MASK_UNICODE, "cmd->fMask & SEE_MASK_UNICODE");
    // Cleared before the call, so an id left over from an earlier use of info cannot pass for a
    // new process.
    info->process = 0;
    // Loaded once, so the pointer that is tested is also the one called, even if another thread
    // replaces it in between.
    InShellExecuteProc proc = s_executeProc.load();
    return (proc ? proc : IInSystemExecute)(info);
}

// Null brings back IInSystemExecute. A replacement receives the same info and its result is
// returned unchanged.
void InSetShellExecuteProc(InShellExecuteProc proc)
{
    s_executeProc.store(proc);
}
