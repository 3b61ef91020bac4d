#include "Base/Os/Exe/ExeHeap.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace
{

int s_skipLeakReport;

void IExeHeapLeakReport()
{
    if (s_skipLeakReport)
        return;
    MemReport report = {0, 1, "MemLeak.log"};
    ExeHeapCliWalk(MemReportBlock, &report);
}

// Registers the leak report as the heap's exit routine (the heap object itself needs no set-up).
struct IExeHeapInit
{
    IExeHeapInit() { atexit(IExeHeapLeakReport); }
} s_exeHeapInit;

} // namespace

void* ExeHeapCliAlloc(size_t bytes, unsigned flags, const char* path, int line)
{
    ASSERT(bytes < MAX_ALLOC);
    void* block = (flags & MEM_FLAG_ZERO) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
    if (!block)
        MemOutOfMemory(path, line);
    return block;
}

void* ExeHeapCliRealloc(void* block, size_t bytes, unsigned flags, const char* path, int line)
{
    ASSERT(bytes < MAX_ALLOC);
    if (!block)
        return ExeHeapCliAlloc(bytes, flags & ~MEM_FLAG_INPLACE, path, line);
    if (flags & MEM_FLAG_INPLACE)
    {
        // The C heap cannot grow a block where it is; a block that is already large enough can
        // keep its address.
        return malloc_usable_size(block) >= bytes ? block : nullptr;
    }
    void* moved = realloc(block, bytes ? bytes : 1);
    if (!moved)
        MemOutOfMemory(path, line);
    return moved;
}

void ExeHeapCliFree(void* block)
{
    free(block);
}

size_t ExeHeapCliSize(const void* block)
{
    return block ? malloc_usable_size(const_cast<void*>(block)) : 0;
}

void ExeHeapCliWalk(ExeHeapReportProc, MemReport*)
{
    // No per-block records: nothing to visit.
}

void ExeHeapCliSkipLeakReport()
{
    s_skipLeakReport = 1;
}
