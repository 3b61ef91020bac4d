/*
 * Routes the program's allocations, global new and delete included, to the ExeHeapCli functions,
 * passing along the source path and line that label each request. When memory runs out, one thread
 * walks the heap, writes a line for each block it is handed to a log file and then raises the
 * fatal error, while other threads arriving there are parked. The rest reads system memory figures
 * and wraps the C byte functions so that a length of zero touches no pointer.
 */
#include "Base/Rtl/Mem.h"

#include "Base/Os/Exe/ExeHeap.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace
{
// Set by the first thread to enter MemOutOfMemory and never cleared.
std::atomic<int> s_outOfMemory;
}

void EmptyProc()
{
}

void* MemAlloc(size_t bytes, unsigned flags, const char* path, int line)
{
    // Only the zero-fill flag is passed on; MEM_FLAG_INPLACE has no meaning for a new block.
    return ExeHeapCliAlloc(bytes, flags & MEM_FLAG_ZERO, path, line);
}

void* MemDup(const void* source, size_t bytes, unsigned flags, const char* path, int line)
{
    void* block = MemAlloc(bytes, flags, path, line);
    // With zero bytes, source may be null, which memcpy itself does not permit.
    if (bytes)
        memcpy(block, source, bytes);
    return block;
}

void* MemRealloc(void* block, size_t bytes, unsigned flags, const char* path, int line)
{
    return ExeHeapCliRealloc(block, bytes, flags, path, line);
}

void MemFree(void* block)
{
    ExeHeapCliFree(block);
}

size_t MemSize(const void* block)
{
    return ExeHeapCliSize(block);
}

void MemSkipLeakReport()
{
    ExeHeapCliSkipLeakReport();
}

void MemOutOfMemory(const char* path, int line)
{
    // Exactly one thread reports; any other thread that runs out meanwhile ends itself.
    if (s_outOfMemory.exchange(1))
    {
        // pause returns after a handled signal, so the loop is what keeps the thread here.
        for (;;)
            pause();
    }
    // The file starts as 0, so MemReportBlock opens it on the first block; a walk that reports
    // none creates no file.
    MemReport report = {0, 0, "MemErr.log"};
    ExeHeapCliWalk(MemReportBlock, &report);
    // Closing flushes the report before the fatal error is raised.
    if (report.file && report.file != -1)
        fclose((FILE*)report.file);
    ErrAssertFail("Out of memory", path, line);
}

int MemReportBlock(MemReport* report, int line, const char* path, size_t size, const void* address)
{
    if (!report->file)
    {
        FILE* file = fopen(report->name, "wb");
        if (!file)
        {
            LogMsg(LOG_ERROR, "Unable to create file '%s' (%u)", report->name, (unsigned)errno);
            // The -1 stays in the record, so later blocks do not try to open the file again.
            report->file = -1;
        }
        else
            report->file = (intptr_t)file;
    }
    char text[512];
    // The buffer bounds the line: a very long path is cut, losing the line number and line end
    // with it.
    snprintf(text, sizeof(text), "offset %p size %u %s:%d\r\n", address, (unsigned)size, path, line);
    if (report->file == -1)
        return 0;
    return fputs(text, (FILE*)report->file) >= 0;
}

void MemGetStatus(MemStatus* status)
{
    struct sysinfo info = {};
    sysinfo(&info);
    // sysinfo counts in units of mem_unit bytes. The record starts zeroed, so a failed call yields
    // zeros throughout.
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    const uint64_t totalPhys = info.totalram * unit;
    const uint64_t availPhys = (info.freeram + info.bufferram) * unit;
    status->totalPhys = (uint32_t)(totalPhys >> 20);
    status->availPhys = (uint32_t)(availPhys >> 20);
    // Swap plus physical memory: 16 GiB of RAM with 2 GiB of swap reports 18432.
    status->totalPageFile = (uint32_t)((info.totalswap * unit + totalPhys) >> 20);
    status->availPageFile = (uint32_t)((info.freeswap * unit + availPhys) >> 20);
    // A 64-bit process has no practical limit of address space; report the physical figures.
    status->totalVirtual = status->totalPhys;
    status->availVirtual = status->availPhys;
    // The available share is rounded down, so the load rounds up: one third available gives 100 -
    // 33 = 67. The test avoids dividing by zero.
    status->memoryLoad = totalPhys ? (uint32_t)(100 - availPhys * 100 / totalPhys) : 0;
}

void MemCopy(void* dest, const void* source, size_t bytes)
{
    if (bytes)
        memcpy(dest, source, bytes);
}

void MemMove(void* dest, const void* source, size_t bytes)
{
    if (bytes)
        memmove(dest, source, bytes);
}

void MemSet(void* dest, int value, size_t bytes)
{
    if (bytes)
        memset(dest, value & 0xFF, bytes);
}

void MemZero(void* dest, size_t bytes)
{
    if (bytes)
        memset(dest, 0, bytes);
}

void MemZeroBytes(void* buffer, size_t bytes)
{
    // Writes through volatile must be carried out even if the buffer is never read again; a plain
    // memset could be dropped.
    volatile uint8_t* p = (volatile uint8_t*)buffer;
    while (bytes--)
        *p++ = 0;
}

int MemCmp(const void* a, const void* b, size_t bytes)
{
    if (!bytes)
        return 0;
    const int r = memcmp(a, b, bytes); // compares bytes as unsigned values, in address order
    // memcmp promises only the sign of its result, so it is reduced to exactly -1, 0 or 1.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Global operator new and delete go through the allocator.
void* operator new(size_t bytes)
{
    // The label is fixed, so heap reports show blocks from new under this one position rather than
    // their caller's.
    return MemAlloc(bytes, 0, "Base/Rtl/Mem", 25);
}
void* operator new[](size_t bytes)
{
    return MemAlloc(bytes, 0, "Base/Rtl/Mem", 25);
}
void* operator new(size_t bytes, const std::nothrow_t&) noexcept
{
    return MemAlloc(bytes, 0, "Base/Rtl/Mem", 25);
}
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept
{
    return MemAlloc(bytes, 0, "Base/Rtl/Mem", 25);
}
void operator delete(void* block) noexcept
{
    MemFree(block);
}
void operator delete[](void* block) noexcept
{
    MemFree(block);
}
void operator delete(void* block, size_t) noexcept
{
    MemFree(block);
}
void operator delete[](void* block, size_t) noexcept
{
    MemFree(block);
}
