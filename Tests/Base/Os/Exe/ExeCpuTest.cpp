#include "Base/Os/Exe/ExeCpu.h"

#include <gtest/gtest.h>

// The compiler's own runtime reads the same leaves; clang of this era does not name the set.
TEST(ExeCpuHasX86V3, AgreesWithTheCompilerRuntime)
{
#if defined(__clang__)
    GTEST_SKIP() << "no x86-64-v3 test in this compiler's runtime";
#else
    __builtin_cpu_init();
    EXPECT_EQ(ExeCpuHasX86V3(), __builtin_cpu_supports("x86-64-v3") != 0);
#endif
}
