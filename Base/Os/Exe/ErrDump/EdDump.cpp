// The dump file "Crash.dmp": what a debugger needs to look at a failure after the fact, in a
// format of our own. Little-endian, written field by field:
//
//   header (48 bytes)    "VDMP", version 1, flags (1: an exception record follows), build id,
//                        FILETIME of the dump (u64), process id, thread count, module count,
//                        memory range count, 8 zero bytes
//   exception (32 bytes) code, thread id, address (u64), data address (u64), write flag, signal
//   modules              base (u64), size (u64), name bytes (u16), the name in UTF-8
//   threads (192 bytes)  thread id, flags (1: registers valid), the 23 registers of the x86-64
//                        signal context in its order (r8-r15, rdi, rsi, rbp, rbx, rdx, rax, rcx,
//                        rsp, rip, eflags, cs/gs/fs/ss, err, trapno, oldmask, cr2), each u64
//   memory ranges        address (u64), bytes (u32), the bytes
//
// The memory kept is what the threads point at: each thread's stack from its stack pointer (at
// most 64 KiB), 256 bytes around its instruction pointer and around every register value that
// leads to readable memory. Only system calls are used, so the dump may be written while other
// threads are stopped. The file is created owner-only: it holds process memory.
#include "Base/Os/Exe/ErrDump/EdLocal.h"

#include "Base/Os/Exe/ExeFd.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Product.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{

constexpr unsigned DUMP_HEADER_BYTES = 48;
constexpr unsigned DUMP_THREAD_BYTES = 192;
constexpr unsigned DUMP_STACK_BYTES = 64 * 1024;
constexpr unsigned DUMP_AROUND_BYTES = 256;
static_assert(8 + 23 * 8 == DUMP_THREAD_BYTES);
static_assert(NGREG == 23);

struct IErrDumpWriter
{
    int fd;
    uint32_t used;
    bool failed;
    uint8_t buffer[16384];

    void Flush()
    {
        if (!failed && !ExeFdWriteAll(fd, buffer, used))
            failed = true;
        used = 0;
    }
    void Bytes(const void* data, size_t bytes)
    {
        const uint8_t* p = (const uint8_t*)data;
        while (bytes)
        {
            if (used == sizeof(buffer))
                Flush();
            size_t chunk = sizeof(buffer) - used;
            chunk = chunk < bytes ? chunk : bytes;
            memcpy(buffer + used, p, chunk);
            used += (uint32_t)chunk;
            p += chunk;
            bytes -= chunk;
        }
    }
    void U16(uint16_t v)
    {
        const uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
        Bytes(b, 2);
    }
    void U32(uint32_t v)
    {
        const uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
        Bytes(b, 4);
    }
    void U64(uint64_t v)
    {
        U32((uint32_t)v);
        U32((uint32_t)(v >> 32));
    }
};

// Writes one memory range of what is readable from address on (nothing when nothing is).
void IErrDumpRange(IErrDumpWriter* out, uint64_t address, size_t bytes, uint32_t* ranges)
{
    const size_t readable = IErrReadableBytes(address, bytes);
    if (!readable)
        return;
    uint8_t chunk[4096];
    // Pages may vanish between the probe and the copy; what cannot be read is written as zeros.
    out->U64(address);
    out->U32((uint32_t)readable);
    for (size_t done = 0; done < readable;)
    {
        const size_t n = readable - done < sizeof(chunk) ? readable - done : sizeof(chunk);
        if (!IErrReadMemory(chunk, address + done, n))
            memset(chunk, 0, n);
        out->Bytes(chunk, n);
        done += n;
    }
    ++*ranges;
}

} // namespace

void ErrWriteDump(const ErrReport* report, const ErrThreadState* threads, unsigned threadCount,
                  const ErrException* exception)
{
    if (!report->dumpNative[0])
        return;
    static IErrDumpWriter s_writer; // one dump at a time is the common case; a second one waits
    static std::atomic_flag s_busy = ATOMIC_FLAG_INIT;
    while (s_busy.test_and_set())
        ExeSleepMs(1);
    IErrDumpWriter* out = &s_writer;
    out->fd = open(report->dumpNative, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    out->used = 0;
    out->failed = out->fd < 0;
    if (out->failed)
    {
        s_busy.clear();
        return;
    }

    out->Bytes("VDMP", 4);
    out->U32(1);
    out->U32(exception ? 1 : 0);
    out->U32(BuildGetId());
    out->U64(ExeTimeGetFileTime());
    out->U32((uint32_t)getpid());
    out->U32(threadCount);
    out->U32(report->moduleCount);
    out->U32(0); // memory ranges: filled in at the end
    out->U64(0);

    if (exception)
    {
        out->U32(exception->code);
        out->U32(threadCount ? threads[0].tid : 0);
        out->U64(exception->address);
        out->U64(exception->dataAddress);
        out->U32((uint32_t)exception->write);
        out->U32((uint32_t)exception->signal);
    }
    for (unsigned i = 0; i < report->moduleCount; ++i)
    {
        const ErrModule& module = report->modules[i];
        const uint16_t nameBytes = (uint16_t)strnlen(module.name, sizeof(module.name));
        out->U64(module.base);
        out->U64(module.size);
        out->U16(nameBytes);
        out->Bytes(module.name, nameBytes);
    }
    for (unsigned i = 0; i < threadCount; ++i)
    {
        out->U32(threads[i].tid);
        out->U32(threads[i].valid);
        for (unsigned reg = 0; reg < NGREG; ++reg)
            out->U64(threads[i].valid ? (uint64_t)threads[i].context.gregs[reg] : 0);
    }

    uint32_t ranges = 0;
    for (unsigned i = 0; i < threadCount; ++i)
    {
        if (!threads[i].valid)
            continue;
        const greg_t* r = threads[i].context.gregs;
        IErrDumpRange(out, (uint64_t)r[REG_RSP] & ~15ull, DUMP_STACK_BYTES, &ranges);
        for (unsigned reg = 0; reg <= REG_RIP; ++reg)
        {
            if (reg == REG_RSP)
                continue;
            const uint64_t value = (uint64_t)r[reg] & ~15ull;
            if (value < DUMP_AROUND_BYTES)
                continue;
            IErrDumpRange(out, value - DUMP_AROUND_BYTES / 2, DUMP_AROUND_BYTES, &ranges);
        }
    }
    out->Flush();

    uint8_t count[4] = {(uint8_t)ranges, (uint8_t)(ranges >> 8), (uint8_t)(ranges >> 16), (uint8_t)(ranges >> 24)};
    if (!out->failed)
    {
        [[maybe_unused]] const ssize_t rc = pwrite(out->fd, count, sizeof(count), 36);
    }
    close(out->fd);
    s_busy.clear();
}
