// The hardware self-test: a floating-point and memory workload whose results are known, run in
// slices, that ends the process when a result comes out wrong (a faulty or overheating processor
// or memory). The user interface runs it on its periodic update while the value option "stress"
// is non-zero.
//
// HwTestRun does a slice sized to the caller's budget from the rate measured so far (at least 10
// steps of 1024 iterations over a 512 KiB part of a 4 MiB buffer); the buffer is committed on
// first use and released at exit. One thread calls the self-test; a failure is final.
#pragma once

#include "Base/Rtl/Types.h"

// One slice of about budgetMs; 1 while no fault has been seen, 0 once one has (now or before).
int HwTestRun(uint32_t budgetMs);

// The application name of the failure message (256 characters at most).
void HwTestSetAppName(const char* name);

// Reports the malfunction to the user and ends the process with exit code 1.
[[noreturn]] void HwTestReportFailure();

// Releases the work buffer (run from the exit list).
void HwTestFree();

// Tests: the slice's steps given exactly (answers the steps run), the position of the next step,
// a flipped bit in the work buffer, and the start-up state again.
unsigned HwTestRunStepsForTests(unsigned steps);
struct HwTestState
{
    unsigned part;
    uint32_t pass; // 1024 or more: a fill is pending
    uint32_t totalSteps;
    uint32_t totalMs;
    int failed;
};
void HwTestGetStateForTests(HwTestState* state);
void HwTestCorruptForTests(unsigned part, unsigned value);
void HwTestResetForTests();
