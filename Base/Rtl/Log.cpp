// The message log: formatting, the sink table, the queue of retained messages with its readers,
// the once-list and the log files. One lock guards everything but the sink table's reads.
#include "Base/Rtl/Log.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Lasting.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

// A node of the message list: a message (severity 0..3, its text right after the node) or a
// reader's marker (severity LOG_MARKER).
struct LogQueue
{
    TLink link;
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
bool s_fileFailReported; // under the log lock
static_assert(arrsize(s_types) == LOG_NUM_LOGTYPES);

// A remembered once-message; its text follows the record.
struct ILogOnce
{
    TLink link;
    const char* path;
    int line;
    uint32_t time;
};

// The lists and the file array are built on first use and never destroyed, so that logging works
// from any static initialiser and from exit routines and threads still running at exit.
TList<LogQueue>& ILogMessages()
{
    static TLasting<TList<LogQueue>> s_messages(offsetof(LogQueue, link));
    return *s_messages;
}

TList<ILogOnce>& ILogOnceList()
{
    static TLasting<TList<ILogOnce>> s_once(offsetof(ILogOnce, link));
    return *s_once;
}

TArray<FILE*>& ILogFiles()
{
    static TLasting<TArray<FILE*>> s_files(64u);
    return *s_files;
}

// Unlinks and frees every element of a list of MemAlloc blocks.
template <typename T> void ILogFreeAll(TList<T>& list)
{
    while (T* node = list.Head())
    {
        list.Unlink(node);
        MemFree(node);
    }
}

CritSect s_logLock = CRITSECT_STATIC_INIT;
std::atomic<LogSink> s_sinks[LOG_SINKS];
unsigned s_readers;
std::atomic<LogClockProc> s_clock;

char16_t* ILogMessageText(LogQueue* node)
{
    return (char16_t*)(node + 1);
}

// A queue node, linked nowhere yet, with room for textBytes of text after it; `tagLine` tags the
// allocation.
LogQueue* ILogNewNode(int severity, size_t textBytes, int tagLine)
{
    LogQueue* node = (LogQueue*)MemAlloc(sizeof(LogQueue) + textBytes, 0, "Base/Rtl/Log", tagLine);
    new (&node->link) TLink();
    node->severity = severity;
    node->spare = 0;
    node->returned = 0;
    return node;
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
    TList<LogQueue>& messages = ILogMessages();
    while (LogQueue* node = messages.Head())
    {
        if (node->severity == LOG_MARKER)
            break;
        messages.Unlink(node);
        MemFree(node);
    }
}

// At exit the remembered once-messages are freed. The message list and the open files stay: a
// later exit routine or another thread may still log, and the C runtime closes the streams.
void ILogExit()
{
    CritSectScope scope(&s_logLock);
    ILogFreeAll(ILogOnceList());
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
    TList<ILogOnce>& once = ILogOnceList();
    while (ILogOnce* oldest = once.Head())
    {
        if (now - oldest->time < LOG_ONCE_MS)
            break;
        once.Unlink(oldest);
        MemFree(oldest);
    }
    for (ILogOnce* entry = once.Head(); entry; entry = once.Next(entry))
        if (entry->path == path && entry->line == line && !StrCmp(ILogOnceText(entry), text))
            return true;

    const size_t textBytes = StrBytes(text);
    ILogOnce* entry = (ILogOnce*)MemAlloc(sizeof(ILogOnce) + textBytes, 0, "Base/Rtl/Log", 180);
    new (&entry->link) TLink();
    entry->path = path;
    entry->line = line;
    entry->time = now;
    MemCopy(ILogOnceText(entry), text, textBytes);
    once.Link(entry, LIST_LINK_BEFORE);
    ILogRegisterExit();
    return false;
}

void ILogFormat(char16_t* text, const char16_t* format, va_list args)
{
    StrPrintfV(text, LOG_TEXT_CHARS, format, args);
}

void ILogFormat(char16_t* text, const char* format, va_list args)
{
    char ansi[LOG_TEXT_CHARS];
    StrPrintfVAnsi(ansi, arrsize(ansi), format, args);
    StrFromAnsi(text, ansi, LOG_TEXT_CHARS);
}

// Formats a message and hands it to the sinks; `once`, only when the place (path, line) has not
// logged the same text lately.
template <typename Ch>
void ILogPost(int severity, bool once, const char* path, int line, const Ch* format, va_list args)
{
    ILogCheck(severity, format);
    char16_t text[LOG_TEXT_CHARS];
    ILogFormat(text, format, args);
    if (!once || !ILogOnceSeen(path, line, text))
        ILogToSinks(severity, text);
}

} // namespace

void LogMsg(int severity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ILogPost(severity, false, nullptr, 0, format, args);
    va_end(args);
}

void LogMsgW(int severity, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    ILogPost(severity, false, nullptr, 0, format, args);
    va_end(args);
}

void LogMsgV(int severity, const char16_t* format, va_list args)
{
    ILogPost(severity, false, nullptr, 0, format, args);
}

void LogMsgOnce(int severity, const char* path, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ILogPost(severity, true, path, line, format, args);
    va_end(args);
}

void LogMsgOnceW(int severity, const char* path, int line, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    ILogPost(severity, true, path, line, format, args);
    va_end(args);
}

void LogSinkQueue(int severity, const char16_t* text)
{
    const size_t textBytes = StrBytes(text);
    LogQueue* node = ILogNewNode(severity, textBytes, 107);
    MemCopy(ILogMessageText(node), text, textBytes);

    CritSectScope scope(&s_logLock);
    // A logger that read the sink table just before the last reader left finds nobody to keep
    // the message for.
    if (!s_readers)
    {
        MemFree(node);
        return;
    }
    ILogMessages().Link(node, LIST_LINK_BEFORE);
}

LogQueue* LogQueueCreate(unsigned flags)
{
    LogQueue* marker = ILogNewNode(LOG_MARKER, 0, 367);

    CritSectScope scope(&s_logLock);
    ILogMessages().Link(marker, (flags & 1) ? LIST_LINK_AFTER : LIST_LINK_BEFORE);
    if (!s_readers++)
        ILogSinkAdd(LogSinkQueue);
    return marker;
}

const char16_t* LogQueueRead(LogQueue* reader, int* severity)
{
    ASSERT_TEXT(reader, "node");
    CritSectScope scope(&s_logLock);

    TList<LogQueue>& messages = ILogMessages();
    bool skip = reader->returned != 0;
    LogQueue* node = messages.Next(reader);
    for (; node; node = messages.Next(node))
    {
        if (node->severity == LOG_MARKER)
            continue;
        if (!skip)
            break;
        skip = false;
    }

    // The marker moves to just before the message handed out (or to the tail), which keeps that
    // message alive until this reader's next read.
    messages.Link(reader, LIST_LINK_BEFORE, node);
    ILogPrune();

    if (!node)
    {
        reader->returned = 0;
        *severity = LOG_MARKER;
        return nullptr;
    }
    reader->returned = 1;
    *severity = node->severity;
    return ILogMessageText(node);
}

void LogQueueDestroy(LogQueue* reader)
{
    ASSERT_TEXT(reader, "logQ");
    CritSectScope scope(&s_logLock);
    ILogMessages().Unlink(reader);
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
    // Owner-only, like everything else the client writes: the log names the user's folders and
    // servers. A file left by an older run with wider rights is narrowed.
    const int fd = open(native, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    struct stat st;
    const bool narrowed = fstat(fd, &st) == 0 && (!S_ISREG(st.st_mode) || fchmod(fd, 0600) == 0);
    FILE* file = narrowed ? fdopen(fd, "w") : nullptr;
    if (!file)
    {
        close(fd);
        return 0;
    }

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
        if ((fwrite(line, 1, length, file) != length || fflush(file) != 0) && !s_fileFailReported)
        {
            // Said once, where someone may see it: the log itself cannot carry it.
            s_fileFailReported = true;
            fprintf(stderr, "Log: the log file cannot be written (%s); later messages may be lost\n",
                    strerror(errno));
        }
        clearerr(file);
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
    ILogFreeAll(ILogMessages());
    s_readers = 0;
    ILogFreeAll(ILogOnceList());
    for (FILE* file : ILogFiles())
        fclose(file);
    ILogFiles().Clear();
    s_fileFailReported = false;
    s_clock.store(nullptr, std::memory_order_relaxed);
}
