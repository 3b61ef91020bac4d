// Processor features that the hot paths choose their code by (the processor's identity for
// reports is Base/Os/Exe/ExeCpu.h). Each fast path is picked once at run time (through a function
// pointer, so the program runs under every sanitizer) from these flags; the portable code stays
// as the fallback and as the reference the tests hold the fast paths to.
//
// A build configured with VY_PORTABLE reports no features at all, so every chooser takes its
// fallback (the tests run whole on that build too). Cheap after the first call; any thread.
#pragma once

#include "Base/Rtl/Types.h"

enum ECpuFeature : uint32_t
{
    CPU_PCLMUL = 1u << 0,      // SSE4.1 with 128-bit carry-less multiplication
    CPU_AVX2 = 1u << 1,        // AVX2 with BMI2
    CPU_VPCLMUL256 = 1u << 2,  // carry-less multiplication on 256-bit vectors (with CPU_AVX2)
    CPU_AVX512 = 1u << 3,      // AVX-512 F, BW and VL
    CPU_VPCLMUL512 = 1u << 4,  // carry-less multiplication on 512-bit vectors (with CPU_AVX512)
    CPU_X86V3 = 1u << 5,       // the whole x86-64-v3 set (AVX2, BMI1/2, FMA, F16C, LZCNT, MOVBE)
    CPU_ADX = 1u << 6,         // BMI2 and ADX: mulx, adcx and adox for long integer products
};

uint32_t CpuGetFeatures();
inline bool CpuHas(uint32_t features)
{
    return (CpuGetFeatures() & features) == features;
}
