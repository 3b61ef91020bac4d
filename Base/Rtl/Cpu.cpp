#include "Base/Rtl/Cpu.h"

#include "Base/Os/Exe/ExeCpu.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace
{

uint32_t ICpuDetect()
{
#if defined(__x86_64__) && !defined(VY_PORTABLE)
    // libgcc's checks include the operating system's support for the vector state (XCR0).
    __builtin_cpu_init();
    uint32_t features = 0;
    if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"))
        features |= CPU_PCLMUL;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2"))
        features |= CPU_AVX2;
    if ((features & CPU_PCLMUL) && (features & CPU_AVX2) && __builtin_cpu_supports("vpclmulqdq"))
        features |= CPU_VPCLMUL256;
    if ((features & CPU_AVX2) && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
        features |= CPU_AVX512;
    if ((features & CPU_AVX512) && (features & CPU_VPCLMUL256))
        features |= CPU_VPCLMUL512;
    if (ExeCpuHasX86V3())
        features |= CPU_X86V3;
    // Asked of the processor itself: not every compiler's feature check knows ADX, and it has
    // no register state for the operating system to enable.
    unsigned a, b, c, d;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_BMI2) && (b & bit_ADX))
        features |= CPU_ADX;
    return features;
#else
    return 0;
#endif
}

} // namespace

uint32_t CpuGetFeatures()
{
    static const uint32_t s_features = ICpuDetect();
    return s_features;
}
