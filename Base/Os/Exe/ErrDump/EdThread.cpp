// The thread block of a report: registers, the memory around them, the code at the instruction
// pointer, the call trace and the top of the stack. Memory is read through the kernel, so an
// unmapped address only shortens the report.
#include "Base/Os/Exe/ErrDump/EdLocal.h"

#include "Base/Rtl/Endian.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>
#include <unwind.h>

namespace
{

// 0: process_vm_readv works; 1: it is refused here and a pipe carries the bytes instead.
int s_readMode = 0;

// Lets the kernel touch the address: write() on unmapped memory fails with EFAULT where a direct
// load would raise a signal. Returns 1 only when all bytes arrived; after a failure dst may
// already hold the earlier chunks.
int IErrReadThroughPipe(void* dst, uint64_t address, size_t bytes)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC))
        return 0;
    int ok = 1;
    while (ok && bytes)
    {
        // The same thread fills and drains the pipe, so a chunk has to fit into the empty pipe or
        // write() would block forever. 10000 bytes travel as 4096, 4096 and 1808.
        const size_t chunk = bytes < 4096 ? bytes : 4096;
        // The read runs only after a full write. Reading an empty pipe whose write end is still
        // open here would never return.
        ok = write(fds[1], (const void*)address, chunk) == (ssize_t)chunk &&
             read(fds[0], dst, chunk) == (ssize_t)chunk;
        dst = (char*)dst + chunk;
        address += chunk;
        bytes -= chunk;
    }
    close(fds[0]);
    close(fds[1]);
    return ok;
}

// Expects 16 readable bytes. The column is dropped whole when 16 characters no longer fit the
// report, so it is never cut in the middle.
void IErrChars(ErrReport* report, const uint8_t* bytes)
{
    if (report->used + 16 >= ERR_REPORT_TEXT_BYTES - 1)
        return;
    char text[17];
    for (unsigned i = 0; i < 16; ++i)
        text[i] = bytes[i] >= 32 && bytes[i] <= 126 ? (char)bytes[i] : '.';
    text[16] = 0;
    IErrAppendRaw(report, text);
}

// Takes the word at byte offset index * 4 as little-endian: the bytes 78 56 34 12 are printed as
// 12345678.
uint32_t IErrWord(const uint8_t* bytes, unsigned index)
{
    return LeLoad32(bytes + index * 4);
}

// An unreadable address gives 0, which the report cannot tell from a stored zero.
uint64_t IErrQword(uint64_t address)
{
    uint64_t value = 0;
    return IErrReadMemory(&value, address, sizeof(value)) ? value : 0;
}

// The Arg values are simply the four quadwords stored from args upwards. Each is read separately,
// so one that is unreadable prints as 0 and the others still appear.
void IErrTraceLine(ErrReport* report, uint64_t pc, uint64_t frame, uint64_t ret, uint64_t args)
{
    ErrPrintf(report, "Pc:%016llx Fr:%016llx Rt:%016llx Arg:%016llx %016llx %016llx %016llx \r\n", pc, frame, ret,
              IErrQword(args), IErrQword(args + 8), IErrQword(args + 16), IErrQword(args + 24));
}

struct IErrUnwind
{
    ErrTrace* trace;
    uint64_t startPc;
    bool started;
};

// Called by _Unwind_Backtrace for one frame after another, innermost first. Frames are skipped
// until one has exactly startPc, which keeps the reporting code's own frames out of the trace. If
// none matches, the trace stays empty and ErrWriteThread falls back to the frame pointers.
_Unwind_Reason_Code IErrUnwindProc(_Unwind_Context* context, void* param)
{
    IErrUnwind* walk = (IErrUnwind*)param;
    const uint64_t pc = (uint64_t)_Unwind_GetIP(context);
    if (!pc)
        return _URC_END_OF_STACK;
    if (!walk->started)
    {
        if (pc != walk->startPc)
            return _URC_NO_REASON;
        walk->started = true;
    }
    ErrTrace* trace = walk->trace;
    trace->pc[trace->count] = pc;
    trace->frame[trace->count] = (uint64_t)_Unwind_GetCFA(context);
    // The limit is tested after the store, so the last entry written has index ERR_TRACE_FRAMES -
    // 1. A code other than _URC_NO_REASON ends the walk.
    return ++trace->count < ERR_TRACE_FRAMES ? _URC_NO_REASON : _URC_END_OF_STACK;
}

} // namespace

// Succeeds only when the whole range was read. After a failure dst may be partly filled and must
// not be used.
int IErrReadMemory(void* dst, uint64_t address, size_t bytes)
{
    // Rejects null and ranges that wrap: 0xFFFFFFFFFFFFFFF8 with 16 bytes would end at 8.
    if (!address || address + bytes < address)
        return 0;
    if (s_readMode == 0)
    {
        iovec local = {dst, bytes};
        iovec remote = {(void*)address, bytes};
        const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        if (n == (ssize_t)bytes)
            return 1;
        // A short count or EFAULT is a verdict on the address, so the pipe could do no better.
        // Other errors concern the call itself and switch this and later reads to the pipe.
        if (n >= 0 || errno == EFAULT)
            return 0;
        s_readMode = 1;
    }
    return IErrReadThroughPipe(dst, address, bytes);
}

// Probes one byte per page, since access rights are the same throughout a page. For 0x300 bytes at
// 0x1F00 the first probe adds 0x100 and the second 0x1000, and the sum is cut to 0x300; with the
// page at 0x2000 unmapped the result is 0x100.
size_t IErrReadableBytes(uint64_t address, size_t bytes)
{
    size_t readable = 0;
    uint8_t probe;
    while (readable < bytes)
    {
        const uint64_t at = address + readable;
        const uint64_t pageEnd = (at | 4095) + 1;
        if (!IErrReadMemory(&probe, at, 1))
            break;
        readable += (size_t)(pageEnd - at);
    }
    return readable < bytes ? readable : bytes;
}

uint32_t IErrGetTid()
{
    return (uint32_t)syscall(SYS_gettid);
}

// Has to run on the thread being traced, because the unwinder walks the caller's own stack.
// startPc is the instruction at which the trace is to begin.
void IErrCaptureTrace(ErrTrace* trace, uint64_t startPc)
{
    trace->count = 0;
    IErrUnwind walk = {trace, startPc, false};
    _Unwind_Backtrace(IErrUnwindProc, &walk);
}

void ErrWriteThread(ErrReport* report, uint32_t tid, const char16_t* name, const mcontext_t& context,
                    int registerMemory, const ErrTrace* trace)
{
    const greg_t* r = context.gregs;
    // Four 16-bit selectors share this value, from the low end: cs, gs, fs, ss. 0x002B000000000033
    // prints cs=0033 and ss=002b.
    const uint64_t segments = (uint64_t)r[REG_CSGSFS];
    // The saved context has no ds or es, so both come from the processor as it runs this code.
    uint16_t ds, es;
    asm volatile("mov %%ds, %0" : "=r"(ds));
    asm volatile("mov %%es, %0" : "=r"(es));
    ErrPrintf(report, "*--> %SThread %#x <--*\r\n", name, tid);
    ErrPrintf(report, "rax=%016llx rbx=%016llx rcx=%016llx rdx=%016llx rsi=%016llx rdi=%016llx\r\n", r[REG_RAX],
              r[REG_RBX], r[REG_RCX], r[REG_RDX], r[REG_RSI], r[REG_RDI]);
    ErrPrintf(report, "rip=%016llx rsp=%016llx rbp=%016llx\r\n", r[REG_RIP], r[REG_RSP], r[REG_RBP]);
    ErrPrintf(report, "cs=%04x ss=%04x ds=%04x es=%04x fs=%04x gs=%04x efl=%08x\r\n",
              (unsigned)(segments & 0xFFFF), (unsigned)((segments >> 48) & 0xFFFF), (unsigned)ds, (unsigned)es,
              (unsigned)((segments >> 32) & 0xFFFF), (unsigned)((segments >> 16) & 0xFFFF),
              (unsigned)r[REG_EFL]);
    // r8-r15 come after the three standard lines, so that tools reading those lines by position
    // find them in their places.
    ErrPrintf(report, "r8=%016llx r9=%016llx r10=%016llx r11=%016llx r12=%016llx r13=%016llx r14=%016llx r15=%016llx\r\n\r\n",
              r[REG_R8], r[REG_R9], r[REG_R10], r[REG_R11], r[REG_R12], r[REG_R13], r[REG_R14], r[REG_R15]);

    if (registerMemory)
    {
        static const struct
        {
            const char* name;
            int reg;
        } REGS[] = {{"rax", REG_RAX}, {"rbx", REG_RBX}, {"rcx", REG_RCX},
                    {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}};
        for (const auto& reg : REGS)
        {
            const uint64_t base = (uint64_t)r[reg.reg] & ~3ull;
            // Six lines per register, from 32 bytes before the base to 64 after it. With
            // rax=0x1003 the base is 0x1000 and the lines start at 0xFE0 through 0x1030. An
            // unreadable line is left out and the next one tried.
            for (int offset = -32; offset <= 48; offset += 16)
            {
                uint8_t bytes[16];
                const uint64_t address = base + (uint64_t)(int64_t)offset;
                if (!IErrReadMemory(bytes, address, sizeof(bytes)))
                    continue;
                ErrPrintf(report, "%s%+ 3d %p  %08x %08x %08x %08x ", reg.name, offset, (const void*)address,
                          IErrWord(bytes, 0), IErrWord(bytes, 1), IErrWord(bytes, 2), IErrWord(bytes, 3));
                ErrPrintf(report, "\r\n");
            }
        }
    }

    ErrPrintf(report, "\r\n");
    ErrPrintf(report, "*--> %s <--*\r\n", "Code");
    const uint64_t rip = (uint64_t)r[REG_RIP];
    for (unsigned line = 0; line < 6; ++line)
    {
        uint8_t b[16];
        // The window covers rip - 32 to rip + 63, so the failing instruction starts the third
        // line. Unreadable lines are skipped, not final: the code may begin just after an unmapped
        // page.
        const uint64_t address = rip - 32 + line * 16;
        if (!IErrReadMemory(b, address, sizeof(b)))
            continue;
        ErrPrintf(report,
                  "%p  %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x ",
                  (const void*)address, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11],
                  b[12], b[13], b[14], b[15]);
        IErrChars(report, b);
        ErrPrintf(report, "\r\n");
    }
    ErrPrintf(report, "\r\n");

    ErrPrintf(report, "*--> %s <--*\r\n", "Trace");
    if (trace && trace->count)
    {
        // A frame's return address is the pc of the next entry; the last entry has none and prints
        // 0.
        for (unsigned i = 0; i < trace->count; ++i)
            IErrTraceLine(report, trace->pc[i], trace->frame[i], i + 1 < trace->count ? trace->pc[i + 1] : 0,
                          trace->frame[i]);
    }
    else
    {
        // Frame-pointer walk: each frame holds the caller's frame pointer and the return address.
        uint64_t pc = rip;
        uint64_t frame = (uint64_t)r[REG_RBP];
        for (unsigned i = 0; i < ERR_TRACE_FRAMES && frame; ++i)
        {
            uint64_t link[2];
            // link[0] is the saved frame pointer and link[1] the return address; the caller's
            // stack data begins right above them, at frame + 16. When rbp serves as an ordinary
            // register, the alignment test and the checked read end the walk early.
            if ((frame & 7) || !IErrReadMemory(link, frame, sizeof(link)))
                break;
            IErrTraceLine(report, pc, frame, link[1], frame + 16);
            // The stack grows down, so a caller's frame must lie higher. Insisting on that keeps a
            // damaged chain from looping; the current frame has already been written.
            if (link[0] <= frame || !link[1])
                break;
            pc = link[1];
            frame = link[0];
        }
    }
    ErrPrintf(report, "\r\n");

    ErrPrintf(report, "*--> %s <--*\r\n", "Stack");
    const uint64_t rsp = (uint64_t)r[REG_RSP];
    // Up to 1024 bytes from rsp upwards. The first unreadable line ends the section, as the
    // addresses run on past the top of the stack.
    for (unsigned line = 0; line < 64; ++line)
    {
        uint8_t b[16];
        const uint64_t address = rsp + line * 16;
        if (!IErrReadMemory(b, address, sizeof(b)))
            break;
        ErrPrintf(report, "%p  %08x %08x %08x %08x ", (const void*)address, IErrWord(b, 0), IErrWord(b, 1),
                  IErrWord(b, 2), IErrWord(b, 3));
        IErrChars(report, b);
        ErrPrintf(report, "\r\n");
    }
    ErrPrintf(report, "\r\n");
}
