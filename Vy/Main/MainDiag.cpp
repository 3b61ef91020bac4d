// The network diagnostic that the command line asks for, its report in the client's data folder.
#include "Base/Os/Path.h"
#include "Net/Diag/Diag.h"
#include "Vy/Main/MainLocal.h"

void NetDiagRun(const char16_t* reportFolder)
{
    char16_t path[MAX_PATH];
    PathAddFilename(path, reportFolder, DiagGetReportName(), arrsize(path));
    DiagRun(path);
}
