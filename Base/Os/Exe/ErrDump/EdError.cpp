// The assertion entry and the staged report sections. The report written here is the short
// form: the "Crash" section and the staged sections, appended to the crash log and echoed to
// standard error.
#include "Base/Os/Exe/ErrDump/ErrDump.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <cstdio>
#include <cstring>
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

void ErrAssertFail(const char* expression, const char* path, int line)
{
    if (!path)
        path = __FILE__;
    static char s_report[0x8000];
    int used = snprintf(s_report, sizeof(s_report), "*--> Crash <--*\r\n%s: %s\r\n%s(%d)\r\n\r\n",
                        "Assertion", expression ? expression : "", path, line);
    if (used < 0 || used >= (int)sizeof(s_report))
        used = (int)sizeof(s_report) - 1;
    snprintf(s_report + used, sizeof(s_report) - used, "%s", ErrGetStagedText());

    fputs(s_report, stderr);
    fflush(stderr);

    char logPath[1100];
    IErrLogPath(logPath, sizeof(logPath));
    if (FILE* file = fopen(logPath, "ab"))
    {
        fputs(s_report, file);
        fclose(file);
    }
    MemSkipLeakReport();
    _exit(1);
}
