#include "Base/Os/Exe/ExeCpu.h"

#include <cpuid.h>
#include <cstring>
#include <sys/utsname.h>
#include <unistd.h>

int ExeCpuHasId()
{
    uint64_t before, after;
    // The pushes stay clear of the red zone below the stack pointer.
    asm volatile("sub $128, %%rsp\n\t"
                 "pushfq\n\t"
                 "pop %0\n\t"
                 "mov %0, %1\n\t"
                 "xor $0x200000, %1\n\t"
                 "push %1\n\t"
                 "popfq\n\t"
                 "pushfq\n\t"
                 "pop %1\n\t"
                 "push %0\n\t"
                 "popfq\n\t"
                 "add $128, %%rsp"
                 : "=&r"(before), "=&r"(after)
                 :
                 : "cc");
    return ((before ^ after) & 0x200000) != 0;
}

void ExeCpuId(uint32_t leaf, uint32_t subLeaf, uint32_t regs[4])
{
    __cpuid_count(leaf, subLeaf, regs[0], regs[1], regs[2], regs[3]);
}

void ExeCpuGetVendor(char vendor[12])
{
    memset(vendor, 0, 12);
    if (!ExeCpuHasId())
        return;
    uint32_t regs[4];
    ExeCpuId(0, 0, regs);
    memcpy(vendor, &regs[1], 4);
    memcpy(vendor + 4, &regs[3], 4);
    memcpy(vendor + 8, &regs[2], 4);
}

uint32_t ExeCpuGetSignature()
{
    if (!ExeCpuHasId())
        return 0;
    uint32_t regs[4];
    ExeCpuId(0, 0, regs);
    if (regs[0] < 1)
        return 0;
    ExeCpuId(1, 0, regs);
    return regs[0] & 0xFFF;
}

unsigned ExeCpuGetCount()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (unsigned)n : 1;
}

void ExeParseOsRelease(const char* release, uint32_t* major, uint32_t* minor, uint32_t* build)
{
    uint32_t parts[3] = {};
    const char* p = release;
    for (unsigned i = 0; i < 3; ++i)
    {
        if (*p < '0' || *p > '9')
            break;
        while (*p >= '0' && *p <= '9')
            parts[i] = parts[i] * 10 + (uint32_t)(*p++ - '0');
        if (*p != '.')
            break;
        ++p;
    }
    *major = parts[0];
    *minor = parts[1];
    *build = parts[2];
}

void ExeGetOsVersion(uint32_t* major, uint32_t* minor, uint32_t* build)
{
    utsname name;
    if (uname(&name))
    {
        *major = *minor = *build = 0;
        return;
    }
    ExeParseOsRelease(name.release, major, minor, build);
}
