// The program's message log.
//
// Any thread may log a printf-style message with a severity. The text is formatted once (1024
// characters at most) and handed to up to four sinks: the file sink writes "<Severity>: <text>\n"
// to every open log file and flushes it; the queue sink keeps messages in memory for log queue
// readers (the client keeps one for its life; the crash reporter reads the retained messages).
// The "once" forms drop a message logged from the same source position with the same text less
// than 10 seconds before. Formats follow the string module's rules: in an ANSI format "%S" is a
// UTF-16 string, in a UTF-16 format "%s" is UTF-16 and "%S" ANSI.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdarg>

enum LogSeverity : int
{
    LOG_DEBUG = 0,
    LOG_PERF = 1,
    LOG_ERROR = 2,
    LOG_FATAL = 3,
    LOG_NUM_LOGTYPES = 4,
};

struct LogQueue;
using LogSink = void (*)(int severity, const char16_t* text);

void LogMsg(int severity, const char* format, ...);
void LogMsgW(int severity, const char16_t* format, ...);
void LogMsgV(int severity, const char16_t* format, va_list args);
void LogMsgOnce(int severity, const char* path, int line, const char* format, ...);
void LogMsgOnceW(int severity, const char* path, int line, const char16_t* format, ...);

// Flag bit 0: read from the oldest retained message; otherwise from messages logged after now.
LogQueue* LogQueueCreate(unsigned flags);
// Next message's text (valid until the next read or the reader's destruction), or null with
// severity 4 when there is none.
const char16_t* LogQueueRead(LogQueue* reader, int* severity);
void LogQueueDestroy(LogQueue* reader);

// Opens (truncating) a log file, readable and writable by its owner only; returns its number 1,
// 2, ... or 0 when it cannot be created. The first write that fails is said once on standard error.
unsigned LogFileOpen(const char16_t* path);
// Closes file n; the last open file takes number n.
void LogFileClose(unsigned n);

void LogSinkRemove(LogSink sink);
void LogSinkQueue(int severity, const char16_t* text);
void LogSinkFiles(int severity, const char16_t* text);

// Restores the log's start-up state (no readers, no files, empty lists, the real clock). Tests
// only; readers created before are gone.
void LogResetForTests();
// Replaces the millisecond clock of the once-list (null: the real clock). Tests only.
using LogClockProc = uint32_t (*)();
void LogSetClockForTests(LogClockProc clock);

#define LOG_ONCE(severity, ...) LogMsgOnce((severity), __FILE__, __LINE__, __VA_ARGS__)
