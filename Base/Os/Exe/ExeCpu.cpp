/*
 * Asks the processor and the kernel what they are, keeping nothing between calls. The vendor,
 * signature and x86-64-v3 queries first check through ExeCpuHasId that CPUID exists, and the
 * latter two read the highest supported leaf before they use a higher one. ExeCpuId itself checks
 * nothing, so that order is the caller's duty.
 */
#include "Base/Os/Exe/ExeCpu.h"

#include <cpuid.h>
#include <cstring>
#include <sys/utsname.h>
#include <unistd.h>

// Flips bit 21 of the flags, reads them back and restores the original value. The bit keeps the
// change only where CPUID exists.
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
    // Keeps the low 12 bits: 0x906EA gives 0x6EA, which is family 6, model 14, stepping 10.
    return regs[0] & 0xFFF;
}

bool ExeCpuHasX86V3()
{
    if (!ExeCpuHasId())
        return false;
    uint32_t regs[4];
    ExeCpuId(0, 0, regs);
    if (regs[0] < 7)
        return false;
    // Leaf 1 ECX: FMA, MOVBE, OSXSAVE, AVX, F16C.
    const uint32_t leaf1 = 1u << 12 | 1u << 22 | 1u << 27 | 1u << 28 | 1u << 29;
    ExeCpuId(1, 0, regs);
    if ((regs[2] & leaf1) != leaf1)
        return false;
    // The kernel saves the SSE and AVX state (XCR0 bits 1 and 2).
    uint32_t xcr0, xcr0High;
    // xgetbv is an invalid instruction unless OSXSAVE is set, so it must stay behind the leaf 1
    // test.
    asm volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    if ((xcr0 & 6) != 6)
        return false;
    // Leaf 7 EBX: BMI1, AVX2, BMI2.
    const uint32_t leaf7 = 1u << 3 | 1u << 5 | 1u << 8;
    ExeCpuId(7, 0, regs);
    if ((regs[1] & leaf7) != leaf7)
        return false;
    // Leaf 0x80000001 ECX: LZCNT.
    ExeCpuId(0x80000000, 0, regs);
    // The extended leaves have a maximum of their own, returned in EAX of 0x80000000.
    if (regs[0] < 0x80000001)
        return false;
    ExeCpuId(0x80000001, 0, regs);
    return (regs[2] & 1u << 5) != 0;
}

unsigned ExeCpuGetCount()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (unsigned)n : 1;
}

// Stops at the first part that does not start with a digit or is not followed by a dot.
// "6.1.52-generic" gives 6, 1, 52 and "5.15" gives 5, 15, 0.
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
