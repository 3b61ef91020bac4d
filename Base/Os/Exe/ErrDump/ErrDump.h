// Crash reports: what the process writes when it breaks, and where.
//
// A failed assertion (ErrAssertFail, Base/Rtl/Err.h) and a fatal signal each write one plain-text
// report: the "Crash" section, the machine ("System", "DllList"), the failing thread (registers,
// the memory they point at, "Code", "Trace", "Stack"), "Error Logs" (recent log messages) and the
// sections staged with ErrLogSection. The report is appended to the crash log "Tessaryn.log" in
// the crash-log folder and echoed on standard error; a dump file "Crash.dmp" (registers and the
// memory around them, our own format) goes to the crash-dump folder; then the crash dialog runs
// when one is installed, and the process ends: exit code 1 after an assertion, the signal's
// default action after a signal. The deadlock report ("Check Deadlock") stops every listed thread
// while it reads its registers and stack, lets them go on, and the process continues.
//
// Signals: SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT are reported; SIGTRAP (a breakpoint
// instruction left in the code) is stepped over. Every thread started by ExeThreadCreate runs its
// handlers on an alternate stack of its own, so a stack overflow is reported too. Reports may
// start on any thread; nothing here is cheap, and none of it is meant for the normal run.
#pragma once

#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"

struct ExeThreadRec;
struct ucontext_t;

// Failure codes of the report's "Crash" section (the program's numbering of exceptions).
enum : uint32_t
{
    ERR_EXCEPTION_BREAKPOINT = 0x80000003,
    ERR_EXCEPTION_ACCESS_VIOLATION = 0xC0000005,
    ERR_EXCEPTION_IN_PAGE_ERROR = 0xC0000006,     // SIGBUS
    ERR_EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D,
    ERR_EXCEPTION_FLT_INVALID = 0xC0000090,       // SIGFPE other than integer division
    ERR_EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094,
    ERR_EXCEPTION_STACK_OVERFLOW = 0xC00000FD,
    ERR_EXCEPTION_ABORT = 0x40000015,             // SIGABRT
};

// Filter verdicts.
constexpr int ERR_FILTER_EXECUTE_HANDLER = 1;
constexpr int ERR_FILTER_CONTINUE_EXECUTION = -1;

// A failure as a filter sees it.
struct ErrException
{
    uint32_t code;
    int signal;
    uint64_t address;     // the failing instruction (for a breakpoint: the breakpoint byte)
    uint64_t dataAddress; // the address an access violation touched
    int write;            // the access was a write
    ucontext_t* context;  // the registers; execution resumes from them
};

// Until the start sets the folders below, the crash log and the dump go to the client's folder in
// the user's data folder (ExePathUserData; the program's folder when there is no home), never to
// the current directory. Folders are created with their missing parents, owner-only (0700).
//
// The crash log lives in the crash-log folder, set once by ErrSetLogFolder (later calls are
// ignored). ErrGetLogFolder returns it with a trailing separator.
void ErrSetLogFolder(const char16_t* path);
void ErrGetLogFolder(char16_t* dst, unsigned dstChars);
// The dump goes to the crash-dump folder: set once; a relative path is taken relative to the
// program's folder.
void ErrSetDumpFolder(const char16_t* path);

// The report of a failure caught by a filter of the caller's own; ERR_FILTER_EXECUTE_HANDLER
// (the process is to end), or ERR_FILTER_CONTINUE_EXECUTION for a breakpoint stepped over.
int ErrHandleException(const ErrException* exception);

// The deadlock report of every thread on the list. The caller holds the thread list's lock.
void ErrReportDeadlock(TList<ExeThreadRec>& threads);

// ERR_FILTER_CONTINUE_EXECUTION for a breakpoint that is a single stray breakpoint instruction
// (execution goes on after it); ERR_FILTER_EXECUTE_HANDLER for anything else, including a
// debug-break routine (a breakpoint followed by a return or another breakpoint).
int ErrFilterBreakpoint(const ErrException* exception);
// After a stack overflow was caught on this thread: 1 when the guard region below the stack is
// in place for the next one, 0 for another code or when the stack has no room left above it.
int ErrResetStackOverflow(uint32_t code);

// The crash dialog: shown after an assertion or a failure report with the executable's file
// name, the kind ("Assertion" or "Exception"), the source path and line, and the report text
// (with the buffer's capacity). Without one installed the report ends without a dialog.
using ErrDialogProc = int (*)(const char16_t* title, const char* kind, const char* path, int line,
                              unsigned textCapacity, char* text);
void ErrSetDialogProc(ErrDialogProc proc);

// A procedure of the calling thread that adds sections about what the thread is doing (the event
// layer names the context it runs): every assertion and failure report on this thread calls it
// once, right after the staged sections. It may run inside a signal handler while other threads
// hold locks: it must neither allocate nor lock, only read its own state and write it with
// ErrReportSection. One per thread; a null procedure removes it.
struct ErrReport;
using ErrThreadReportProc = void (*)(ErrReport* report, void* param);
void ErrSetThreadReportProc(ErrThreadReportProc proc, void* param);
// Appends "*--> title <--*\r\n" and "text\r\n" to the report (the layout of ErrLogSection),
// cut at the report's capacity. Neither allocates nor locks.
void ErrReportSection(ErrReport* report, const char* title, const char* text);

// The calling thread's alternate signal stack: ExeThreadCreate's threads call these at start and
// end; the handlers' installation does it for the thread that runs it.
void ErrThreadAttach();
void ErrThreadDetach();

// Restores the start-up state (no staged sections, folders unset, no dialog). Tests only.
void ErrResetForTests();

// Hides the active window when it is a top-most pop-up and drops its top-most state, so that an
// error window shown next is not covered by a full-screen game window.
void OsHideTopmostPopup();
