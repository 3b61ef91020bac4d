// The "Game Context" section of crash reports: a failure on a worker while it runs the live
// context names the map, the context's flags and how long the context has been running.
#include "Engine/Event/EventLocal.h"

#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Rtl/Str.h"

namespace
{

struct IEventCrashInfo
{
    uint32_t flags;
    uint32_t mapId;
    uint32_t now;
    uint32_t start;
};

// What a context that went inside its run was, for failures after it was freed.
thread_local IEventCrashInfo s_tlsGone;

// Runs inside the crash report, possibly in a signal handler: reads and formats only.
void IEventWriteGameContext(ErrReport* report, const IEventCrashInfo& info)
{
    const uint32_t seconds = (info.now - info.start) / 1000;
    char text[160];
    StrPrintfAnsi(text, arrsize(text),
                  "MapId: %u\r\nFlags: 0x%x\r\nElapsedTime: %02u:%02u:%02u\r\n", info.mapId,
                  info.flags, seconds / 3600, seconds / 60 % 60, seconds % 60);
    ErrReportSection(report, "Game Context", text);
}

void IEventReportRunning(ErrReport* report, void* param)
{
    const EventContext* context = (const EventContext*)param;
    IEventWriteGameContext(report, {context->flags, context->mapId, context->now, context->start});
}

void IEventReportGone(ErrReport* report, void* param)
{
    IEventWriteGameContext(report, *(const IEventCrashInfo*)param);
}

} // namespace

void IEventCrashContextSet(EventContext* context)
{
    if (context && (context->flags & EVENT_CONTEXT_LIVE))
        ErrSetThreadReportProc(IEventReportRunning, context);
    else
        ErrSetThreadReportProc(nullptr, nullptr);
}

void IEventCrashContextGone(EventContext* context)
{
    if (!(context->flags & EVENT_CONTEXT_LIVE))
        return;
    s_tlsGone = {context->flags, context->mapId, context->now, context->start};
    ErrSetThreadReportProc(IEventReportGone, &s_tlsGone);
}
