// Shared by the files of the crash reporter. Private to Base/Os/Exe/ErrDump.
//
// Everything that may run while other threads are suspended (the thread blocks, the memory
// reads, the dump file) uses only system calls and the report's own buffer: no heap, no log, no
// stdio, no loader lock.
#pragma once

#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Exe/ExePath.h"

#include <csignal>
#include <sys/ucontext.h>

// Capacity of a report's text; text beyond it is cut.
constexpr unsigned ERR_REPORT_TEXT_BYTES = 0x80000;
// Frames of a call trace.
constexpr unsigned ERR_TRACE_FRAMES = 100;
// Threads one deadlock report can hold.
constexpr unsigned ERR_SUSPEND_THREADS = 256;
// Stack on which a report runs after a signal (the signal's own stack may be small or spent).
constexpr size_t ERR_REPORT_STACK_BYTES = 512 * 1024;
static_assert(ERR_REPORT_STACK_BYTES % 4096 == 0);
// Modules listed in a report.
constexpr unsigned ERR_MODULES = 1024;

// A loaded module: its lowest loaded address, the extent of its segments and its file.
struct ErrModule
{
    uint64_t base;
    uint64_t size;
    char name[240];
};

// One report: taken from the OS (the heap may be what failed), released at the end.
struct ErrReport
{
    uint32_t used;
    char16_t logPath[MAX_PATH];
    char logNative[EXE_NATIVE_PATH_BYTES];  // the crash log, converted before anything is frozen
    char dumpNative[EXE_NATIVE_PATH_BYTES]; // the dump file; empty: no dump
    char16_t dumpName[MAX_PATH];
    char text[ERR_REPORT_TEXT_BYTES];
    char terminator; // always 0
    // Gathered with the machine block, before any thread is stopped.
    unsigned moduleCount;
    ErrModule modules[ERR_MODULES];
};

// A call trace gathered by the unwinder while the failing frames were still on the stack.
struct ErrTrace
{
    unsigned count;
    uint64_t pc[ERR_TRACE_FRAMES];
    uint64_t frame[ERR_TRACE_FRAMES];
};

// One thread as the report and the dump see it.
struct ErrThreadState
{
    uint32_t tid;
    uint32_t valid; // 0: the thread could not be stopped; no registers
    mcontext_t context;
};

// Report buffer.
ErrReport* IErrReportAlloc();
void IErrReportFree(ErrReport* report);
// Formats into the free part of the text and turns every line feed of the new text that does not
// follow a carriage return into a space. Returns the bytes added.
unsigned ErrPrintf(ErrReport* report, const char* format, ...);
// Copies text (up to its terminator) as far as it fits; line feeds stay as they are.
void IErrAppendRaw(ErrReport* report, const char* text);

// Sections.
void ErrWriteMachine(ErrReport* report);
void ErrWriteThread(ErrReport* report, uint32_t tid, const char16_t* name, const mcontext_t& context,
                    int registerMemory, const ErrTrace* trace);
void ErrWriteErrorLogs(ErrReport* report);
// The staged sections, then those of the thread's report procedure (ErrSetThreadReportProc).
void IErrWriteStaged(ErrReport* report);
void ErrWriteLogFile(ErrReport* report);
// The dump file: the threads' registers, the memory their registers and stacks point at, the
// module list and, for a failure, the exception record. Nothing happens without a dump path.
void ErrWriteDump(const ErrReport* report, const ErrThreadState* threads, unsigned threadCount,
                  const ErrException* exception);

// Fills the report's log and dump paths (and converts them) from the folders.
void IErrReportSetPaths(ErrReport* report);
// Echoes the report on standard error.
void IErrEchoReport(const ErrReport* report);
// Ends the report's life: dialog (for failures), release.
int IErrShowDialog(const char* kind, const char* path, int line, ErrReport* report);

// Reads memory that may not be mapped, without faulting: 1 when all bytes were read.
int IErrReadMemory(void* dst, uint64_t address, size_t bytes);
// Bytes readable from address on, at most `bytes` (whole pages tested).
size_t IErrReadableBytes(uint64_t address, size_t bytes);

// The unwinder's trace of the calling thread from the frame whose program counter is startPc on;
// count 0 when that frame is not found.
void IErrCaptureTrace(ErrTrace* trace, uint64_t startPc);

// The calling thread's kernel id.
uint32_t IErrGetTid();

// Non-zero while this thread writes a report (a breakpoint inside it ends the process).
bool IErrInReport();
void IErrSetInReport(bool on);

// The signal that stops a thread for the deadlock report, and its handler.
int IErrSuspendSignal();
void IErrSuspendHandler(int sig, siginfo_t* info, void* context);

// Runs proc(param) on a stack of its own; runs it in place when no stack can be had.
void IErrRunOnReportStack(void (*proc)(void*), void* param);

// The native form of a folder of the program joined with a file name; the folder is created.
void IErrFolderFile(const char16_t* folder, const char16_t* fileName, char* native, unsigned nativeBytes);
