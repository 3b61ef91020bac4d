// The assertion entry, the staged report sections and the report folders.
#include "Base/Os/Exe/ErrDump/EdLocal.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{

CritSect s_errLock = CRITSECT_STATIC_INIT;
char16_t s_logFolder[MAX_PATH];
int s_logFolderSet;
char16_t s_dumpFolder[MAX_PATH];
int s_dumpFolderSet;
ErrDialogProc s_dialogProc;
// Read by reports on their own thread, also from a signal handler: plain thread-locals of the
// executable need no allocation to reach.
thread_local ErrThreadReportProc s_tlsReportProc;
thread_local void* s_tlsReportParam;

TArray<char>& IErrText()
{
    static TArray<char> s_errText;
    return s_errText;
}

bool IErrIsAbsolute(const char16_t* path)
{
    if (path[0] == u'\\' || path[0] == u'/')
        return true;
    return path[0] && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/');
}

// The program's folder with a trailing separator.
void IErrProgramDir(char16_t* dst, unsigned dstChars)
{
    char native[EXE_NATIVE_PATH_BYTES];
    const ssize_t n = readlink("/proc/self/exe", native, sizeof(native) - 1);
    dst[0] = 0;
    if (n <= 0)
        return;
    native[n] = 0;
    if (char* slash = strrchr(native, '/'))
        slash[1] = 0;
    ExePathFromNative(native, dst, dstChars);
}

// Where reports go until the start sets their folders: the client's folder in the user's data
// folder, else (no home to name it) the program's folder; never the current directory.
void IErrDefaultFolder(char16_t* dst, unsigned dstChars)
{
    char native[EXE_NATIVE_PATH_BYTES];
    if (ExePathUserData(native, sizeof(native)) && ExePathFromNative(native, dst, dstChars))
        return;
    IErrProgramDir(dst, dstChars);
}

void IErrJoin(char16_t* dst, unsigned dstChars, const char16_t* folder, const char16_t* name)
{
    StrCopy(dst, folder, dstChars);
    const unsigned n = StrLen(dst);
    if (n && dst[n - 1] != u'\\' && dst[n - 1] != u'/')
        StrCat(dst, u"\\", dstChars);
    StrCat(dst, name, dstChars);
}

// Creates a native folder with every missing parent, owner-only.
void IErrCreateNativeFolder(const char* native)
{
    char path[EXE_NATIVE_PATH_BYTES];
    StrCopyAnsi(path, native, sizeof(path));
    for (char* p = path + 1; *p; ++p)
    {
        if (*p != '/')
            continue;
        *p = 0;
        mkdir(path, 0700);
        *p = '/';
    }
    mkdir(path, 0700);
}

void IErrCreateFolder(const char16_t* folder)
{
    char native[EXE_NATIVE_PATH_BYTES];
    if (folder[0] && ExePathToNative(folder, native, sizeof(native)))
        IErrCreateNativeFolder(native);
}

} // namespace

void IErrFolderFile(const char16_t* folder, const char16_t* fileName, char* native, unsigned nativeBytes)
{
    native[0] = 0;
    char16_t path[MAX_PATH];
    if (folder[0])
    {
        IErrCreateFolder(folder);
        IErrJoin(path, arrsize(path), folder, fileName);
    }
    else
        StrCopy(path, fileName, arrsize(path));
    if (!ExePathToNative(path, native, nativeBytes))
        native[0] = 0;
}

void ErrSetLogFolder(const char16_t* path)
{
    CritSectScope scope(&s_errLock);
    if (s_logFolderSet)
        return;
    StrCopy(s_logFolder, path, arrsize(s_logFolder));
    s_logFolderSet = 1;
    IErrCreateFolder(s_logFolder);
}

void ErrGetLogFolder(char16_t* dst, unsigned dstChars)
{
    CritSectScope scope(&s_errLock);
    if (!s_logFolderSet)
    {
        IErrDefaultFolder(s_logFolder, arrsize(s_logFolder));
        s_logFolderSet = 1;
        IErrCreateFolder(s_logFolder);
    }
    IErrJoin(dst, dstChars, s_logFolder, u"");
}

void ErrSetDumpFolder(const char16_t* path)
{
    CritSectScope scope(&s_errLock);
    if (s_dumpFolderSet)
        return;
    if (IErrIsAbsolute(path))
        StrCopy(s_dumpFolder, path, arrsize(s_dumpFolder));
    else
    {
        char16_t program[MAX_PATH];
        IErrProgramDir(program, arrsize(program));
        IErrJoin(s_dumpFolder, arrsize(s_dumpFolder), program, path);
    }
    s_dumpFolderSet = 1;
    IErrCreateFolder(s_dumpFolder);
}

void IErrReportSetPaths(ErrReport* report)
{
    char16_t folder[MAX_PATH];
    ErrGetLogFolder(folder, arrsize(folder));
    IErrJoin(report->logPath, arrsize(report->logPath), folder, u"Tessaryn.log");
    if (!ExePathToNative(report->logPath, report->logNative, sizeof(report->logNative)))
        report->logNative[0] = 0;

    {
        CritSectScope scope(&s_errLock);
        if (s_dumpFolderSet)
            StrCopy(folder, s_dumpFolder, arrsize(folder));
        else
            IErrDefaultFolder(folder, arrsize(folder));
    }
    StrCopy(report->dumpName, u"Crash.dmp", arrsize(report->dumpName));
    IErrFolderFile(folder, report->dumpName, report->dumpNative, sizeof(report->dumpNative));
}

void ErrSetDialogProc(ErrDialogProc proc)
{
    CritSectScope scope(&s_errLock);
    s_dialogProc = proc;
}

int IErrShowDialog(const char* kind, const char* path, int line, ErrReport* report)
{
    ErrDialogProc proc;
    {
        CritSectScope scope(&s_errLock);
        proc = s_dialogProc;
    }
    if (!proc)
        return 0;
    char native[EXE_NATIVE_PATH_BYTES];
    char16_t title[MAX_PATH];
    title[0] = 0;
    const ssize_t n = readlink("/proc/self/exe", native, sizeof(native) - 1);
    if (n > 0)
    {
        native[n] = 0;
        const char* slash = strrchr(native, '/');
        ExePathFromNative(slash ? slash + 1 : native, title, arrsize(title));
    }
    OsHideTopmostPopup();
    return proc(title, kind, path, line, sizeof(report->text), report->text);
}

void ErrResetForTests()
{
    CritSectScope scope(&s_errLock);
    IErrText().Clear();
    s_logFolderSet = 0;
    s_logFolder[0] = 0;
    s_dumpFolderSet = 0;
    s_dumpFolder[0] = 0;
    s_dialogProc = nullptr;
}

void ErrLogSection(const char* title, const char* text)
{
    CritSectScope scope(&s_errLock);
    StrAppendfAnsi(&IErrText(), "*--> %s <--*\r\n", title);
    StrAppendfAnsi(&IErrText(), "%s\r\n", text);
}

const char* ErrGetStagedText()
{
    TArray<char>& text = IErrText();
    return text.Count() ? text.Ptr() : "";
}

void IErrWriteStaged(ErrReport* report)
{
    {
        CritSectScope scope(&s_errLock);
        IErrAppendRaw(report, ErrGetStagedText());
    }
    if (s_tlsReportProc)
        s_tlsReportProc(report, s_tlsReportParam);
}

void ErrSetThreadReportProc(ErrThreadReportProc proc, void* param)
{
    s_tlsReportProc = proc;
    s_tlsReportParam = param;
}

void ErrReportSection(ErrReport* report, const char* title, const char* text)
{
    ErrPrintf(report, "*--> %s <--*\r\n", title);
    ErrPrintf(report, "%s\r\n", text);
}

void OsHideTopmostPopup()
{
    // Nothing to hide: the program's windows are ordinary top-level windows that the window
    // manager stacks; the crash dialog asks to be kept above them itself.
}

namespace
{

struct IErrAssertParams
{
    const char* expression;
    const char* path;
    int line;
    mcontext_t* context;
    ErrTrace* trace;
};

// The calling thread's registers (getcontext returns twice; keeping it out of ErrAssertFail keeps
// that function's variables out of its reach).
[[gnu::noinline]] void IErrGetContext(ucontext_t* uc)
{
    memset(uc, 0, sizeof(*uc));
    getcontext(uc);
    // getcontext keeps neither the flags nor the segment registers; they are read here.
    uint64_t flags;
    uint16_t cs, ss, fs, gs;
    asm volatile("sub $128, %%rsp\n\tpushfq\n\tpop %0\n\tadd $128, %%rsp" : "=r"(flags));
    asm volatile("mov %%cs, %0" : "=r"(cs));
    asm volatile("mov %%ss, %0" : "=r"(ss));
    asm volatile("mov %%fs, %0" : "=r"(fs));
    asm volatile("mov %%gs, %0" : "=r"(gs));
    uc->uc_mcontext.gregs[REG_EFL] = (greg_t)flags;
    uc->uc_mcontext.gregs[REG_CSGSFS] =
        (greg_t)((uint64_t)cs | ((uint64_t)gs << 16) | ((uint64_t)fs << 32) | ((uint64_t)ss << 48));
}

void IErrReportAssert(const IErrAssertParams& params)
{
    ErrReport* report = IErrReportAlloc();
    IErrReportSetPaths(report);
    ErrPrintf(report, "*--> %s <--*\r\n", "Crash");
    ErrPrintf(report, "%s: %s\r\n%s(%d)\r\n", "Assertion", params.expression, params.path, params.line);

    ErrWriteMachine(report);
    const uint32_t tid = IErrGetTid();
    ErrWriteThread(report, tid, u"", *params.context, 1, params.trace);
    ErrWriteErrorLogs(report);
    IErrWriteStaged(report);

    ErrThreadState state = {};
    state.tid = tid;
    state.valid = 1;
    state.context = *params.context;
    ErrWriteDump(report, &state, 1, nullptr);
    ErrWriteLogFile(report);
    IErrEchoReport(report);
    IErrShowDialog("Assertion", params.path, params.line, report);
    IErrReportFree(report);
}

} // namespace

void ErrAssertFail(const char* expression, const char* path, int line)
{
    if (!path)
        path = __FILE__;
    if (!expression)
        expression = "";
    if (IErrInReport())
    {
        // A failure while this thread already writes a report: say what it was and stop.
        static const char PREFIX[] = "Assertion inside the crash report: ";
        [[maybe_unused]] ssize_t rc = write(2, PREFIX, sizeof(PREFIX) - 1);
        rc = write(2, expression, strlen(expression));
        rc = write(2, "\r\n", 2);
        _exit(1);
    }
    IErrSetInReport(true);

    // The caller's registers: its instruction (our return address), its stack pointer as it will
    // be after the return, and its frame pointer, over the rest of this thread's context.
    ucontext_t uc;
    IErrGetContext(&uc);
    void* const frame = __builtin_frame_address(0);
    uc.uc_mcontext.gregs[REG_RIP] = (greg_t)__builtin_return_address(0);
    uc.uc_mcontext.gregs[REG_RSP] = (greg_t)((char*)frame + 16);
    uc.uc_mcontext.gregs[REG_RBP] = (greg_t) * (void**)frame;

    ErrTrace trace;
    IErrCaptureTrace(&trace, (uint64_t)uc.uc_mcontext.gregs[REG_RIP]);
    IErrReportAssert({expression, path, line, &uc.uc_mcontext, &trace});

    MemSkipLeakReport();
    _exit(1);
}
