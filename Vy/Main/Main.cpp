// Start and shutdown of the client. For now the client only brings up the runtime, keeps its log
// reader for the crash report and logs that it started; parameters, log file, crash folders,
// patcher and the client's event context join as their modules arrive.
#include "Vy/Main/Main.h"

#include "Base/Os/Exe/ErrDump/Dialog/ErrDialog.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"

namespace
{

LogQueue* s_logReader;

} // namespace

void MainStart()
{
    PropStartup();
    ExeTimeGetMs(); // the tick's start value is chosen now, not at some later first use
    ErrDialogInstall();
    s_logReader = LogQueueCreate(0);
    LogMsg(LOG_DEBUG, "Vy: started");
    // Without the client's event context there is nothing to run: the run step returns at once.
    ExeRequestExit();
}

void MainShutdown()
{
    LogQueueDestroy(s_logReader);
    s_logReader = nullptr;
}
