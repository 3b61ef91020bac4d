// The message log: formatting, the sink table, the queue of retained messages with its readers,
// the once-list and the log files. One lock guards everything but the sink table's reads.
#include "Base/Rtl/Log.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

// Link of the log's intrusive lists: circular and doubly linked through a sentinel link that
// belongs to no node, so walks stop when they come back to it. The sentinels are constant-
// initialised: logging works from the first static initialiser on.
struct ILogLink
{
    ILogLink* prev;
    ILogLink* next;
};

// A node of the message list: a message (severity 0..3, its text right after the node) or a
// reader's marker (severity LOG_MARKER).
struct LogQueue
{
    ILogLink link;
    int severity;
    uint32_t spare;
    uint32_t returned; // markers: the message right after the marker was handed out
};

namespace
{

constexpr int LOG_MARKER = LOG_NUM_LOGTYPES;
constexpr unsigned LOG_SINKS = 4;
constexpr unsigned LOG_TEXT_CHARS = 1024;
constexpr uint32_t LOG_ONCE_MS = 10000;

const char* const s_types[] = {"Debug", "Perf", "Error", "Fatal"};
static_assert(arrsize(s_types) == LOG_NUM_LOGTYPES);

// A remembered once-message; its text follows the record.
struct ILogOnce
{
    ILogLink link;
    const char* path;
    int line;
    uint32_t time;
};

void ILogInsertBefore(ILogLink* link, ILogLink* before)
{
    link->next = before;
    link->prev = before->prev;
    before->prev->next = link;
    before->prev = link;
}

void ILogUnlink(ILogLink* link)
{
    link->prev->next = link->next;
    link->next->prev = link->prev;
    link->prev = link->next = link;
}

// The link is the first member of both node kinds.
LogQueue* ILogNode(ILogLink* link)
{
    return (LogQueue*)link;
}

ILogOnce* ILogOnceEntry(ILogLink* link)
{
    return (ILogOnce*)link;
}

CritSect s_logLock = CRITSECT_STATIC_INIT;
std::atomic<LogSink> s_sinks[LOG_SINKS];
ILogLink s_messages = {&s_messages, &s_messages};
ILogLink s_once = {&s_once, &s_once};
unsigned s_readers;
std::atomic<LogClockProc> s_clock;

TArray<FILE*>& ILogFiles()
{
    static TArray<FILE*> s_files(64);
    return s_files;
}

char16_t* ILogMessageText(LogQueue* node)
{
    return (char16_t*)(node + 1);
}

char16_t* ILogOnceText(ILogOnce* entry)
{
    return (char16_t*)(entry + 1);
}

uint32_t ILogNow()
{
    const LogClockProc clock = s_clock.load(std::memory_order_relaxed);
    return clock ? clock() : TimeGetMs();
}

// Sink registration; the caller holds the lock.
void ILogSinkAdd(LogSink sink)
{
    for (std::atomic<LogSink>& slot : s_sinks)
        if (!slot.load(std::memory_order_relaxed))
        {
            slot.store(sink, std::memory_order_release);
            return;
        }
    ASSERT_FAIL("free sink slot");
}

void ILogSinkRemove(LogSink sink)
{
    for (std::atomic<LogSink>& slot : s_sinks)
        if (slot.load(std::memory_order_relaxed) == sink)
        {
            slot.store(nullptr, std::memory_order_release);
            return;
        }
}

void ILogToSinks(int severity, const char16_t* text)
{
    for (std::atomic<LogSink>& slot : s_sinks)
        if (LogSink sink = slot.load(std::memory_order_acquire))
            sink(severity, text);
}

void ILogCheck(int severity, const void* format)
{
    ASSERT_TEXT(format, "format");
    ASSERT_TEXT(severity >= 0 && severity < LOG_NUM_LOGTYPES,
                "severity >= 0 && severity < LOG_NUM_LOGTYPES");
}

// Frees messages from the head of the list up to the first marker: every reader has passed them.
// The caller holds the lock.
void ILogPrune()
{
    while (s_messages.next != &s_messages)
    {
        LogQueue* node = ILogNode(s_messages.next);
        if (node->severity == LOG_MARKER)
            break;
        ILogUnlink(&node->link);
        MemFree(node);
    }
}

void ILogFreeList(ILogLink* list)
{
    while (list->next != list)
    {
        ILogLink* link = list->next;
        ILogUnlink(link);
        MemFree(link);
    }
}

// At exit the remembered once-messages are freed. The message list and the open files stay: a
// later exit routine or another thread may still log, and the C runtime closes the streams.
void ILogExit()
{
    CritSectScope scope(&s_logLock);
    ILogFreeList(&s_once);
}

void ILogRegisterExit()
{
    static std::once_flag s_registered;
    std::call_once(s_registered, [] { atexit(ILogExit); });
}

// True when (path, line, text) was logged through the once-list less than LOG_ONCE_MS ago;
// otherwise remembers it.
bool ILogOnceSeen(const char* path, int line, const char16_t* text)
{
    const uint32_t now = ILogNow();
    CritSectScope scope(&s_logLock);
    while (s_once.next != &s_once && now - ILogOnceEntry(s_once.next)->time >= LOG_ONCE_MS)
    {
        ILogLink* oldest = s_once.next;
        ILogUnlink(oldest);
        MemFree(oldest);
    }
    for (ILogLink* link = s_once.next; link != &s_once; link = link->next)
    {
        ILogOnce* entry = ILogOnceEntry(link);
        if (entry->path == path && entry->line == line && !StrCmp(ILogOnceText(entry), text))
            return true;
    }

    const size_t textBytes = StrBytes(text);
    ILogOnce* entry = (ILogOnce*)MemAlloc(sizeof(ILogOnce) + textBytes, 0, "Base/Rtl/Log", 180);
    entry->path = path;
    entry->line = line;
    entry->time = now;
    MemCopy(ILogOnceText(entry), text, textBytes);
    ILogInsertBefore(&entry->link, &s_once);
    ILogRegisterExit();
    return false;
}

} // namespace

void LogMsg(int severity, const char* format, ...)
{
    ILogCheck(severity, format);
    char ansi[LOG_TEXT_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfVAnsi(ansi, arrsize(ansi), format, args);
    va_end(args);
    char16_t text[LOG_TEXT_CHARS];
    StrFromAnsi(text, ansi, arrsize(text));
    ILogToSinks(severity, text);
}

void LogMsgW(int severity, const char16_t* format, ...)
{
    ILogCheck(severity, format);
    char16_t text[LOG_TEXT_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, arrsize(text), format, args);
    va_end(args);
    ILogToSinks(severity, text);
}

void LogMsgV(int severity, const char16_t* format, va_list args)
{
    ILogCheck(severity, format);
    char16_t text[LOG_TEXT_CHARS];
    StrPrintfV(text, arrsize(text), format, args);
    ILogToSinks(severity, text);
}

void LogMsgOnce(int severity, const char* path, int line, const char* format, ...)
{
    ILogCheck(severity, format);
    char ansi[LOG_TEXT_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfVAnsi(ansi, arrsize(ansi), format, args);
    va_end(args);
    char16_t text[LOG_TEXT_CHARS];
    StrFromAnsi(text, ansi, arrsize(text));
    if (!ILogOnceSeen(path, line, text))
        ILogToSinks(severity, text);
}

void LogMsgOnceW(int severity, const char* path, int line, const char16_t* format, ...)
{
    ILogCheck(severity, format);
    char16_t text[LOG_TEXT_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, arrsize(text), format, args);
    va_end(args);
    if (!ILogOnceSeen(path, line, text))
        ILogToSinks(severity, text);
}

void LogSinkQueue(int severity, const char16_t* text)
{
    const size_t textBytes = StrBytes(text);
    LogQueue* node = (LogQueue*)MemAlloc(sizeof(LogQueue) + textBytes, 0, "Base/Rtl/Log", 107);
    node->severity = severity;
    node->spare = 0;
    node->returned = 0;
    MemCopy(ILogMessageText(node), text, textBytes);

    CritSectScope scope(&s_logLock);
    // A logger that read the sink table just before the last reader left finds nobody to keep
    // the message for.
    if (!s_readers)
    {
        MemFree(node);
        return;
    }
    ILogInsertBefore(&node->link, &s_messages);
}

LogQueue* LogQueueCreate(unsigned flags)
{
    LogQueue* marker = (LogQueue*)MemAlloc(sizeof(LogQueue), 0, "Base/Rtl/Log", 367);
    marker->severity = LOG_MARKER;
    marker->spare = 0;
    marker->returned = 0;

    CritSectScope scope(&s_logLock);
    ILogInsertBefore(&marker->link, (flags & 1) ? s_messages.next : &s_messages);
    if (!s_readers++)
        ILogSinkAdd(LogSinkQueue);
    return marker;
}

const char16_t* LogQueueRead(LogQueue* reader, int* severity)
{
    ASSERT_TEXT(reader, "node");
    CritSectScope scope(&s_logLock);

    bool skip = reader->returned != 0;
    ILogLink* link = reader->link.next;
    for (; link != &s_messages; link = link->next)
    {
        if (ILogNode(link)->severity == LOG_MARKER)
            continue;
        if (!skip)
            break;
        skip = false;
    }

    // The marker moves to just before the message handed out (or to the tail), which keeps that
    // message alive until this reader's next read.
    ILogUnlink(&reader->link);
    ILogInsertBefore(&reader->link, link);
    ILogPrune();

    if (link == &s_messages)
    {
        reader->returned = 0;
        *severity = LOG_MARKER;
        return nullptr;
    }
    LogQueue* node = ILogNode(link);
    reader->returned = 1;
    *severity = node->severity;
    return ILogMessageText(node);
}

void LogQueueDestroy(LogQueue* reader)
{
    ASSERT_TEXT(reader, "logQ");
    CritSectScope scope(&s_logLock);
    ILogUnlink(&reader->link);
    MemFree(reader);
    ILogPrune();
    if (!--s_readers)
        ILogSinkRemove(LogSinkQueue);
}

unsigned LogFileOpen(const char16_t* path)
{
    char native[4096];
    if (!ExePathToNative(path, native, sizeof(native)))
        return 0;
    FILE* file = fopen(native, "w");
    if (!file)
        return 0;

    CritSectScope scope(&s_logLock);
    TArray<FILE*>& files = ILogFiles();
    if (!files.Count())
        ILogSinkAdd(LogSinkFiles);
    files.Add(file);
    ILogRegisterExit();
    return files.Count();
}

void LogFileClose(unsigned n)
{
    CritSectScope scope(&s_logLock);
    TArray<FILE*>& files = ILogFiles();
    if (n < 1 || n > files.Count())
        return;
    FILE* file = files[n - 1];
    files.DeleteUnordered(n - 1);
    fclose(file);
    if (!files.Count())
        ILogSinkRemove(LogSinkFiles);
}

void LogSinkFiles(int severity, const char16_t* text)
{
    ASSERT_TEXT(severity >= 0 && (unsigned)severity < arrsize(s_types),
                "severity < arrsize(s_types)");
    // Severity name, ": ", up to a full message and the line end.
    char line[16 + LOG_TEXT_CHARS];
    const unsigned length = StrPrintfAnsi(line, arrsize(line), "%s: %S\n", s_types[severity], text);
    if (length && line[length - 1] != '\n')
        line[length - 1] = '\n';

    CritSectScope scope(&s_logLock);
    for (FILE* file : ILogFiles())
    {
        fwrite(line, 1, length, file);
        fflush(file);
    }
}

void LogSinkRemove(LogSink sink)
{
    CritSectScope scope(&s_logLock);
    ILogSinkRemove(sink);
}

void LogSetClockForTests(LogClockProc clock)
{
    s_clock.store(clock, std::memory_order_relaxed);
}

void LogResetForTests()
{
    CritSectScope scope(&s_logLock);
    for (std::atomic<LogSink>& slot : s_sinks)
        slot.store(nullptr, std::memory_order_release);
    ILogFreeList(&s_messages);
    s_readers = 0;
    ILogFreeList(&s_once);
    for (FILE* file : ILogFiles())
        fclose(file);
    ILogFiles().Clear();
    s_clock.store(nullptr, std::memory_order_relaxed);
}
