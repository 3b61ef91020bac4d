#include "Base/Rtl/Cpu.h"

#include "Base/Os/Exe/ExeCpu.h"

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
