// The assertion entry and the staged report sections. The report written here is the short
// form: the "Crash" section ("Assertion: <expression>", "<path>(<line>)") and the staged sections,
// appended to the crash log and echoed to standard error; the machine, thread, log and minidump
// parts and the crash dialog join it with the full crash reporter.
#include "Base/Os/Exe/ErrDump/ErrDump.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

CritSect s_errLock = CRITSECT_STATIC_INIT;
char16_t s_logFolder[260];
int s_logFolderSet;

TArray<char>& IErrText()
{
    static TArray<char> s_errText;
    return s_errText;
}

void IErrProgramDir(char* dst, size_t dstBytes)
{
    ssize_t n = readlink("/proc/self/exe", dst, dstBytes - 1);
    if (n <= 0)
    {
        snprintf(dst, dstBytes, ".");
        return;
    }
    dst[n] = 0;
    if (char* slash = strrchr(dst, '/'))
        *slash = 0;
}

void IErrLogPath(char* dst, size_t dstBytes)
{
    char folder[1024];
    if (s_logFolderSet)
        StrToUtf8(folder, s_logFolder, sizeof(folder));
    else
        IErrProgramDir(folder, sizeof(folder));
    snprintf(dst, dstBytes, "%s/Tessaryn.log", folder);
}

} // namespace

void ErrSetLogFolder(const char16_t* path)
{
    CritSectScope scope(&s_errLock);
    if (s_logFolderSet)
        return;
    StrCopy(s_logFolder, path, arrsize(s_logFolder));
    s_logFolderSet = 1;
    char folder[1024];
    StrToUtf8(folder, s_logFolder, sizeof(folder));
    mkdir(folder, 0700);
}

void ErrGetLogFolder(char16_t* dst, unsigned dstChars)
{
    CritSectScope scope(&s_errLock);
    if (s_logFolderSet)
    {
        StrCopy(dst, s_logFolder, dstChars);
        return;
    }
    char folder[1024];
    IErrProgramDir(folder, sizeof(folder));
    StrFromUtf8(dst, folder, dstChars);
}

void ErrResetForTests()
{
    CritSectScope scope(&s_errLock);
    IErrText().Clear();
    s_logFolderSet = 0;
    s_logFolder[0] = 0;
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

void OsHideTopmostPopup()
{
    // Nothing to hide until the X11 window layer exists: this process opens no windows yet.
}

void ErrAssertFail(const char* expression, const char* path, int line)
{
    if (!path)
        path = __FILE__;

    // Each report has a buffer of its own, taken from the OS rather than from the heap (which may
    // be what failed), so simultaneous failures on several threads never share one.
    constexpr size_t ERR_REPORT_BYTES = 0x80000 + 1;
    char fallback[1024];
    char* report = (char*)mmap(nullptr, ERR_REPORT_BYTES, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    unsigned capacity = ERR_REPORT_BYTES;
    if (report == MAP_FAILED)
    {
        report = fallback;
        capacity = sizeof(fallback);
    }
    unsigned used = StrPrintfAnsi(report, capacity, "*--> %s <--*\r\n%s: %s\r\n%s(%d)\r\n\r\n", "Crash",
                                  "Assertion", expression ? expression : "", path, line);
    {
        // The sections other modules staged, as far as they fit.
        CritSectScope scope(&s_errLock);
        StrCopyAnsi(report + used, ErrGetStagedText(), capacity - used);
    }

    fputs(report, stderr);
    fflush(stderr);

    char logPath[1100];
    IErrLogPath(logPath, sizeof(logPath));
    if (FILE* file = fopen(logPath, "ab"))
    {
        fputs(report, file);
        fclose(file);
    }
    OsHideTopmostPopup();
    MemSkipLeakReport();
    _exit(1);
}
