// The x87 precision-control field, kept for the callers that save it around foreign code and set
// 24-bit precision around their own work.
//
// On x86-64 the compiler does float and double arithmetic in SSE registers, which this field does
// not govern: it affects only x87 arithmetic (long double), so these calls change nothing in the
// program's own float and double results. They still read and load the x87 control word of the
// calling thread, so a save-and-restore pair keeps whatever foreign code set. Values: 0 = 24-bit,
// 0x200 = 53-bit, 0x300 = 64-bit. On other processors the field is kept per thread in memory.
#pragma once

#include "Base/Rtl/Types.h"

enum : unsigned
{
    FPU_PRECISION_24 = 0x000,
    FPU_PRECISION_53 = 0x200,
    FPU_PRECISION_64 = 0x300,
    FPU_PRECISION_MASK = 0x300,
};

// The control word's precision field.
unsigned FpuGetPrecision();
// Sets the field to pc (only its precision bits count), keeping every other bit; answers the
// previous field. When it already equals pc nothing is loaded.
unsigned FpuSetPrecision(unsigned pc);
