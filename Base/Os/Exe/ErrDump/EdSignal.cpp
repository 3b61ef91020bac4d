// Fatal signals: the handlers, the alternate stacks they run on, the failure report and the two
// filters that let a caller step over a breakpoint or survive a caught stack overflow.
#include "Base/Os/Exe/ErrDump/EdLocal.h"

#include "Base/Rtl/Mem.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{

constexpr int ERR_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
// The handler's own frames and the switch to the report stack fit well inside this.
constexpr size_t ERR_ALT_STACK_BYTES = 64 * 1024;
// How far below the stack's lowest address a fault still counts as running off its end.
constexpr uint64_t ERR_OVERFLOW_REACH = 1024 * 1024;

thread_local bool s_tlsInReport;
thread_local void* s_tlsAltStack; // the alternate stack this thread made, if any
thread_local stack_t s_tlsOldAltStack;
thread_local uint64_t s_tlsStackLow; // the lowest address of the thread's stack; 0 when unknown

thread_local void (*s_tlsStackProc)(void*);
thread_local void* s_tlsStackParam;

uint64_t IErrStackLow()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr))
        return 0;
    void* address = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attr, &address, &size);
    pthread_attr_destroy(&attr);
    return (uint64_t)address;
}

void IErrExceptionFromSignal(ErrException* ex, int sig, const siginfo_t* info, ucontext_t* uc)
{
    const greg_t* r = uc->uc_mcontext.gregs;
    memset(ex, 0, sizeof(*ex));
    ex->signal = sig;
    ex->context = uc;
    ex->address = (uint64_t)r[REG_RIP];
    switch (sig)
    {
    case SIGSEGV:
    {
        ex->code = ERR_EXCEPTION_ACCESS_VIOLATION;
        ex->dataAddress = (uint64_t)info->si_addr;
        ex->write = (r[REG_ERR] & 2) != 0;
        const uint64_t sp = (uint64_t)r[REG_RSP];
        const uint64_t low = s_tlsStackLow;
        const uint64_t at = ex->dataAddress;
        const bool overflow = low ? at < low + 4096 && at + ERR_OVERFLOW_REACH >= low
                                  : at <= sp + 4096 && at + 65536 >= sp;
        if (overflow)
            ex->code = ERR_EXCEPTION_STACK_OVERFLOW;
        break;
    }
    case SIGBUS:
        ex->code = ERR_EXCEPTION_IN_PAGE_ERROR;
        ex->dataAddress = (uint64_t)info->si_addr;
        break;
    case SIGILL:
        ex->code = ERR_EXCEPTION_ILLEGAL_INSTRUCTION;
        break;
    case SIGFPE:
        ex->code = info->si_code == FPE_INTDIV ? ERR_EXCEPTION_INT_DIVIDE_BY_ZERO : ERR_EXCEPTION_FLT_INVALID;
        break;
    case SIGABRT:
        ex->code = ERR_EXCEPTION_ABORT;
        break;
    case SIGTRAP:
        // The kernel reports a breakpoint instruction with the instruction pointer already past
        // it; the breakpoint itself is the byte before.
        ex->code = ERR_EXCEPTION_BREAKPOINT;
        if (info->si_code == SI_KERNEL || info->si_code == TRAP_BRKPT)
            ex->address -= 1;
        break;
    }
}

// Ends the process by the signal's default action, so the parent sees what happened.
[[noreturn]] void IErrDie(int sig)
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void IErrSignalHandler(int sig, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    ErrException ex;
    IErrExceptionFromSignal(&ex, sig, info, (ucontext_t*)context);
    if (ErrHandleException(&ex) == ERR_FILTER_CONTINUE_EXECUTION)
    {
        errno = savedErrno;
        return;
    }
    MemSkipLeakReport();
    IErrDie(sig);
}

struct IErrExceptionParams
{
    const ErrException* exception;
    const ErrTrace* trace;
};

void IErrReportException(void* param)
{
    const IErrExceptionParams* params = (const IErrExceptionParams*)param;
    const ErrException* ex = params->exception;
    ErrReport* report = IErrReportAlloc();
    IErrReportSetPaths(report);
    ErrPrintf(report, "*--> %s <--*\r\n", "Crash");
    ErrPrintf(report, "%s: %08x %s\r\n", "Exception", ex->code, "");
    if (ex->code == ERR_EXCEPTION_ACCESS_VIOLATION)
        ErrPrintf(report, "Memory at address %016llx could not be %s\r\n", ex->dataAddress,
                  ex->write ? "written" : "read");

    ErrWriteMachine(report);
    ErrThreadState state = {};
    state.tid = IErrGetTid();
    state.valid = 1;
    state.context = ex->context->uc_mcontext;
    ErrWriteThread(report, state.tid, u"", state.context, ex->code != ERR_EXCEPTION_STACK_OVERFLOW,
                   params->trace);
    ErrWriteErrorLogs(report);
    IErrWriteStaged(report);

    ErrWriteDump(report, &state, 1, ex);
    ErrWriteLogFile(report);
    IErrEchoReport(report);
    IErrShowDialog("Exception", __FILE__, __LINE__, report);
    IErrReportFree(report);
}

void IErrStackEntry()
{
    s_tlsStackProc(s_tlsStackParam);
}

int IErrInstallSignals()
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_sigaction = IErrSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : ERR_SIGNALS)
        sigaction(sig, &action, nullptr);

    action.sa_sigaction = IErrSuspendHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigaction(IErrSuspendSignal(), &action, nullptr);

    ErrThreadAttach();
    // The unwinder's first walk sets up its tables; let that happen now, not inside a handler.
    ErrTrace trace;
    IErrCaptureTrace(&trace, 0);
    return 1;
}

// The handlers are in place from the start, before anything can fail.
[[maybe_unused]] const int s_signalsInstalled = IErrInstallSignals();

} // namespace

bool IErrInReport()
{
    return s_tlsInReport;
}

void IErrSetInReport(bool on)
{
    s_tlsInReport = on;
}

void ErrThreadAttach()
{
    s_tlsStackLow = IErrStackLow();
    stack_t current;
    if (sigaltstack(nullptr, &current))
        return;
    if (!(current.ss_flags & SS_DISABLE) && current.ss_size >= ERR_ALT_STACK_BYTES / 2)
        return; // one is in place already (the sanitizer's runtime makes its own)
    void* block = mmap(nullptr, ERR_ALT_STACK_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return;
    stack_t stack;
    stack.ss_sp = block;
    stack.ss_size = ERR_ALT_STACK_BYTES;
    stack.ss_flags = 0;
    if (sigaltstack(&stack, &s_tlsOldAltStack))
    {
        munmap(block, ERR_ALT_STACK_BYTES);
        return;
    }
    s_tlsAltStack = block;
}

void ErrThreadDetach()
{
    if (!s_tlsAltStack)
        return;
    if (s_tlsOldAltStack.ss_flags & SS_DISABLE)
    {
        stack_t off;
        memset(&off, 0, sizeof(off));
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    else
        sigaltstack(&s_tlsOldAltStack, nullptr);
    munmap(s_tlsAltStack, ERR_ALT_STACK_BYTES);
    s_tlsAltStack = nullptr;
}

void IErrRunOnReportStack(void (*proc)(void*), void* param)
{
    constexpr size_t GUARD = 4096;
    char* block = (char*)mmap(nullptr, ERR_REPORT_STACK_BYTES + GUARD, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == (char*)MAP_FAILED)
    {
        proc(param);
        return;
    }
    mprotect(block, GUARD, PROT_NONE);
    s_tlsStackProc = proc;
    s_tlsStackParam = param;
    ucontext_t back, run;
    getcontext(&run);
    run.uc_stack.ss_sp = block + GUARD;
    run.uc_stack.ss_size = ERR_REPORT_STACK_BYTES;
    run.uc_stack.ss_flags = 0;
    run.uc_link = &back;
    makecontext(&run, IErrStackEntry, 0);
    swapcontext(&back, &run);
    munmap(block, ERR_REPORT_STACK_BYTES + GUARD);
}

int ErrHandleException(const ErrException* exception)
{
    if (exception->code == ERR_EXCEPTION_BREAKPOINT)
    {
        // A breakpoint left in the program is stepped over (the instruction pointer is already
        // past it); one inside the report itself ends the process without another report.
        return IErrInReport() ? ERR_FILTER_EXECUTE_HANDLER : ERR_FILTER_CONTINUE_EXECUTION;
    }
    if (IErrInReport())
        return ERR_FILTER_EXECUTE_HANDLER;
    IErrSetInReport(true);
    // The trace is taken here, where the failing frames are still below us on this stack.
    ErrTrace trace;
    IErrCaptureTrace(&trace, (uint64_t)exception->context->uc_mcontext.gregs[REG_RIP]);
    IErrExceptionParams params = {exception, &trace};
    IErrRunOnReportStack(IErrReportException, &params);
    IErrSetInReport(false);
    return ERR_FILTER_EXECUTE_HANDLER;
}

int ErrFilterBreakpoint(const ErrException* exception)
{
    if (exception->code != ERR_EXCEPTION_BREAKPOINT)
        return ERR_FILTER_EXECUTE_HANDLER;
    uint8_t bytes[2];
    if (IErrReadMemory(bytes, exception->address, sizeof(bytes)) && bytes[0] == 0xCC &&
        (bytes[1] == 0xC3 || bytes[1] == 0xCC))
        return ERR_FILTER_EXECUTE_HANDLER; // a debug-break routine or a run of breakpoints
    // Resume after the one-byte breakpoint. The kernel has already moved the instruction pointer
    // there for a breakpoint it reported, so this only matters for a record built by hand.
    if (exception->context)
        exception->context->uc_mcontext.gregs[REG_RIP] = (greg_t)(exception->address + 1);
    return ERR_FILTER_CONTINUE_EXECUTION;
}

int ErrResetStackOverflow(uint32_t code)
{
    if (code != ERR_EXCEPTION_STACK_OVERFLOW)
        return 0;
    const uint64_t sp = (uint64_t)__builtin_frame_address(0);
    const uint64_t low = IErrStackLow();
    if (!low)
        return 0;
    const uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE);
    const uint64_t size = 2 * page;
    const uint64_t start = (sp & ~(page - 1)) - size;
    if (start < low + page)
        return 0;
    // The guard region below a thread's stack is a mapping of its own that a fault does not use
    // up; with the handlers on their alternate stacks the next overflow is caught like this one.
    return 1;
}
