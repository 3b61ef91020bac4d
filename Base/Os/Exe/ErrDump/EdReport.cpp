// The report buffer, its formatter, the "Error Logs" section and the crash log.
#include "Base/Os/Exe/ErrDump/EdLocal.h"

#include "Base/Os/Exe/ExeFd.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cstdarg>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

ErrReport* IErrReportAlloc()
{
    void* block = mmap(nullptr, sizeof(ErrReport), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
    {
        // Without a report buffer there is nothing to write into: say so and stop.
        static const char TEXT[] = "Crash report: out of memory\r\n";
        [[maybe_unused]] ssize_t rc = write(2, TEXT, sizeof(TEXT) - 1);
        _exit(1);
    }
    return (ErrReport*)block; // zero-filled by the OS
}

void IErrReportFree(ErrReport* report)
{
    munmap(report, sizeof(ErrReport));
}

unsigned ErrPrintf(ErrReport* report, const char* format, ...)
{
    const unsigned room = ERR_REPORT_TEXT_BYTES - report->used;
    if (room <= 1)
        return 0;
    char* const start = report->text + report->used;
    va_list args;
    va_start(args, format);
    const unsigned added = StrPrintfVAnsi(start, room, format, args);
    va_end(args);
    for (unsigned i = 0; i < added; ++i)
    {
        if (start[i] != '\n')
            continue;
        const char before = i ? start[i - 1] : (report->used ? report->text[report->used - 1] : 0);
        if (before != '\r')
            start[i] = ' ';
    }
    report->used += added;
    return added;
}

void IErrAppendRaw(ErrReport* report, const char* text)
{
    while (*text && report->used < ERR_REPORT_TEXT_BYTES - 1)
        report->text[report->used++] = *text++;
    report->text[report->used] = 0;
}

void ErrWriteErrorLogs(ErrReport* report)
{
    ErrPrintf(report, "*--> %s <--*\r\n", "Error Logs");
    // A message repeated within the last four written is left out, so a burst of one message
    // shows once.
    constexpr unsigned RING = 4;
    constexpr unsigned RING_CHARS = 1024;
    char16_t ring[RING][RING_CHARS];
    for (unsigned i = 0; i < RING; ++i)
        ring[i][0] = 0;
    unsigned next = 0;

    LogQueue* reader = LogQueueCreate(1);
    int severity;
    while (const char16_t* text = LogQueueRead(reader, &severity))
    {
        bool repeated = false;
        for (unsigned i = 0; i < RING && !repeated; ++i)
            repeated = !StrCmp(ring[i], text, RING_CHARS - 1);
        if (repeated)
            continue;
        ErrPrintf(report, "(%u) %S\r\n", (unsigned)severity, text);
        StrCopy(ring[next], text, RING_CHARS);
        next = (next + 1) % RING;
    }
    LogQueueDestroy(reader);
    ErrPrintf(report, "\r\n");
}

void ErrWriteLogFile(ErrReport* report)
{
    if (!report->logNative[0])
        return;
    // Every report ever written in this folder collects here, one after the other.
    const int fd = open(report->logNative, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ExeFdWriteAll(fd, report->text, report->used);
    close(fd);
}

void IErrEchoReport(const ErrReport* report)
{
    ExeFdWriteAll(2, report->text, report->used);
}
