// The network diagnostic that the command line asks for, its report in the client's data folder.
// Where the report went is said on the terminal and in the log: the run may have no window.
#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Net/Diag/Diag.h"
#include "Vy/Main/MainLocal.h"

#include <cstdio>

void NetDiagRun(const char16_t* reportFolder)
{
    char16_t path[MAX_PATH];
    PathAddFilename(path, reportFolder, DiagGetReportName(), arrsize(path));
    DiagRun(path);
    char16_t shown[MAX_PATH];
    ExePathToDisplay(path, shown, arrsize(shown));
    char utf8[4 * MAX_PATH];
    StrToUtf8(utf8, shown, sizeof(utf8));
    if (PathIsFile(path))
    {
        fprintf(stderr, "Network diagnostic: the report is in %s\n", utf8);
        LogMsg(LOG_DEBUG, "Network diagnostic: the report is in %S", shown);
    }
    else
    {
        fprintf(stderr, "Network diagnostic: the report could not be written to %s\n", utf8);
        LogMsg(LOG_ERROR, "Network diagnostic: the report could not be written to %S", shown);
    }
    fflush(stderr);
}
