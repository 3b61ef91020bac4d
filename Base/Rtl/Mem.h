// The single allocation interface of the program.
//
// Every heap block, including those of the global operator new, comes from MemAlloc and friends,
// which carry the requesting source path and line. Allocation never fails: an exhausted heap ends
// in MemOutOfMemory, which writes one crash report naming the caller. Requests of MAX_ALLOC bytes
// or more are assertion failures. Any thread may call everything here.
#pragma once

#include "Base/Rtl/Types.h"

enum : unsigned
{
    MEM_FLAG_INPLACE = 1, // reallocation only: resize where it is, or return null
    MEM_FLAG_ZERO = 2,    // allocation: zero-fill the new block
};

constexpr size_t MAX_ALLOC = 0x7FFFFFFF;

void* MemAlloc(size_t bytes, unsigned flags, const char* path, int line);
void* MemDup(const void* source, size_t bytes, unsigned flags, const char* path, int line);
void* MemRealloc(void* block, size_t bytes, unsigned flags, const char* path, int line);
void MemFree(void* block);
size_t MemSize(const void* block);
[[noreturn]] void MemOutOfMemory(const char* path, int line);
void MemSkipLeakReport();

// Allocation with the caller's source position.
#define ALLOC(bytes) MemAlloc((bytes), 0, __FILE__, __LINE__)
#define ALLOCZERO(bytes) MemAlloc((bytes), MEM_FLAG_ZERO, __FILE__, __LINE__)
#define REALLOC(block, bytes) MemRealloc((block), (bytes), 0, __FILE__, __LINE__)
#define FREE(block) MemFree(block)

// Heap walk report record ("MemErr.log" on exhaustion, "MemLeak.log" at exit).
struct MemReport
{
    intptr_t file; // 0 = not yet opened; -1 after a failed open
    unsigned askUser;
    const char* name;
};
int MemReportBlock(MemReport* report, int line, const char* path, size_t size, const void* address);

struct MemStatus
{
    uint32_t totalPhys;     // MiB
    uint32_t availPhys;     // MiB
    uint32_t totalPageFile; // MiB
    uint32_t availPageFile; // MiB
    uint32_t totalVirtual;  // MiB
    uint32_t availVirtual;  // MiB
    uint32_t memoryLoad;    // percent
};
void MemGetStatus(MemStatus* status);

// Byte primitives: no allocation, no failure. MemCopy ranges must not overlap.
void MemCopy(void* dest, const void* source, size_t bytes);
void MemMove(void* dest, const void* source, size_t bytes);
void MemSet(void* dest, int value, size_t bytes);
void MemZero(void* dest, size_t bytes);
// Clears a buffer one byte at a time, in a way the compiler keeps (buffers that held credentials).
void MemZeroBytes(void* buffer, size_t bytes);
// -1, 0 or 1; the first differing byte decides, as unsigned values.
int MemCmp(const void* a, const void* b, size_t bytes);
