// The client heap beneath MemAlloc. It takes its blocks from the C runtime's heap and keeps no
// per-block records, so its heap walk visits nothing. Flag 2 zero-fills a new block; flag 1 on
// reallocation resizes in place only (null when that is not possible; the block is unchanged).
#pragma once

#include "Base/Rtl/Types.h"

struct MemReport;

void* ExeHeapCliAlloc(size_t bytes, unsigned flags, const char* path, int line);
void* ExeHeapCliRealloc(void* block, size_t bytes, unsigned flags, const char* path, int line);
void ExeHeapCliFree(void* block);
size_t ExeHeapCliSize(const void* block);

// Calls `proc` once for every live block; the release heap keeps no records and calls it never.
using ExeHeapReportProc = int (*)(MemReport* report, int line, const char* path, size_t size,
                                  const void* address);
void ExeHeapCliWalk(ExeHeapReportProc proc, MemReport* report);

// Switches off the exit-time leak report.
void ExeHeapCliSkipLeakReport();
