// The system-information record, the names of the machine and the user, and file rights.
#include "Base/Os/OsSys.h"

#include "Base/Os/Exe/ExeCpu.h"
#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/OsLocal.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Platform/MediaShell/MediaShell.h"

#include <cstdlib>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <x86intrin.h>

namespace
{

// Gathers the system-information record from the processor, the operating system and the reports
// that the video and sound code left earlier. The setters store those reports in the variables
// below, and OsGetSystemInfo copies them out, all under this lock; a report not yet made reads as
// zeros. The slow clock measurement runs before the lock is taken, so it does not hold up a
// setter. The name, file-mode and media-shell functions stand apart and share no state with the
// record.
CritSect s_infoLock = CRITSECT_STATIC_INIT;
OsVideoInfo s_video;
char s_soundName[24];
char s_soundName2[16];
uint32_t s_soundInfo;

void IOsCpuId(uint32_t leaf, uint32_t regs[4])
{
    ExeCpuId(leaf, 0, regs);
}

// Clock of the time-stamp counter over at least 100 ms of the millisecond clock, at the highest
// priority the process may take.
uint16_t IOsMeasureMhz()
{
    int policy;
    sched_param saved;
    // The old scheduling is put back only if it could be read here.
    const bool restore = !pthread_getschedparam(pthread_self(), &policy, &saved);
    sched_param high;
    high.sched_priority = sched_get_priority_max(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &high); // refused without the right: fine

    const uint32_t first = ExeTimeGetMs();
    uint32_t start;
    // Waits for the millisecond clock to step, so that the interval starts on a tick and not
    // somewhere inside one.
    while ((start = ExeTimeGetMs()) == first)
        ;
    const uint64_t counterStart = __rdtsc();
    uint32_t now;
    // The unsigned difference survives a wrap of the clock: from 0xFFFFFFF0 to 0x54 is still 100.
    while ((now = ExeTimeGetMs()) - start < 100)
        ;
    const uint64_t cycles = __rdtsc() - counterStart;
    if (restore)
        pthread_setschedparam(pthread_self(), policy, &saved);
    // The real interval may exceed 100 ms if the thread was held up, so the measured length is
    // used; it is at least 100, never a zero divisor.
    const uint64_t ms = now - start;
    // Cycles per 1000 * ms are MHz, and the added 100 * ms lifts the result by 0.1 before
    // truncation. Over 100 ms, 299,995,000 cycles give 3000 instead of 2999.
    return (uint16_t)((cycles + 100 * ms) / (1000 * ms));
}

void IOsWiden(char16_t* dest, unsigned chars, const char* text)
{
    // With no room even for a terminator, nothing is written.
    if (!chars)
        return;
    if (!text)
    {
        dest[0] = 0;
        return;
    }
    StrFromUtf8(dest, text, chars);
}

} // namespace

void OsSystemInfoFillCpu(OsSystemInfo* info, OsCpuIdProc cpuid, int measureClock)
{
    // The count does not come from CPUID, so it is filled in even when cpuid is null.
    info->processors = (uint16_t)ExeCpuGetCount();
    info->cpuFeatures = 0;
    info->cpuMhz = 0;
    info->cpuSignature = 0;
    MemZero(info->cpuVendor, sizeof(info->cpuVendor));
    if (!cpuid)
        return;
    uint32_t regs[4];
    cpuid(0, regs);
    // Leaf 1 may be asked for only if the processor reports it.
    const uint32_t maxLeaf = regs[0];
    // The vendor text lies in EBX, EDX, ECX order, while regs holds EAX, EBX, ECX, EDX; hence the
    // indices 1, 3, 2.
    MemCopy(info->cpuVendor, &regs[1], 4);
    MemCopy(info->cpuVendor + 4, &regs[3], 4);
    MemCopy(info->cpuVendor + 8, &regs[2], 4);
    if (maxLeaf >= 1)
    {
        cpuid(1, regs);
        // Keeps stepping, model and family without their extended parts: 0x000306A9 becomes 0x6A9.
        info->cpuSignature = (uint16_t)(regs[0] & 0xFFF);
        const uint32_t ecx = regs[2], edx = regs[3];
        uint16_t features = 0;
        features |= (edx >> 15 & 1) ? OS_CPU_CMOV : 0;
        features |= (ecx >> 7 & 1) ? OS_CPU_LEAF1_ECX7 : 0;
        features |= (edx >> 28 & 1) ? OS_CPU_HTT : 0;
        features |= (edx >> 23 & 1) ? OS_CPU_MMX : 0;
        features |= (edx >> 18 & 1) ? OS_CPU_PSN : 0;
        features |= (edx >> 25 & 1) ? OS_CPU_SSE : 0;
        features |= (edx >> 26 & 1) ? OS_CPU_SSE2 : 0;
        features |= (ecx & 1) ? OS_CPU_SSE3 : 0;
        features |= (edx >> 4 & 1) ? OS_CPU_TSC : 0;
        info->cpuFeatures = features;
    }
    if (!MemCmp(info->cpuVendor, "AuthenticAMD", 12))
    {
        // 3DNow! is reported in an extended leaf, whose presence must be checked first through the
        // highest extended leaf number.
        cpuid(0x80000000, regs);
        if (regs[0] >= 0x80000001)
        {
            cpuid(0x80000001, regs);
            if (regs[3] >> 31)
                info->cpuFeatures |= OS_CPU_3DNOW;
        }
    }
    // Must follow the feature bits, since it relies on the TSC bit just read.
    if (measureClock && (info->cpuFeatures & OS_CPU_TSC))
        info->cpuMhz = IOsMeasureMhz();
}

uint16_t OsDirectXLevel(uint64_t d3d9, uint64_t d3d8, uint64_t ddraw)
{
    if (d3d9)
        return 0x9020;
    // "At least" and "newer than" compare within the same major version only.
    auto atLeast = [](uint64_t version, uint64_t bound) { return version >> 48 == bound >> 48 && version >= bound; };
    auto newer = [](uint64_t version, uint64_t bound) { return version >> 48 == bound >> 48 && version > bound; };
    // The highest level is tested first, because a newer library also meets the lower bounds.
    // Version 5.1.2600.1106 fails here but passes the 5.1.2600.881 bound below, giving 0x8120. A
    // missing library, version 0, matches no major version.
    if (newer(d3d8, OsFileVersion(4, 8, 1, 900)) || newer(d3d8, OsFileVersion(5, 1, 2600, 1156)))
        return 0x8161;
    if (newer(d3d8, OsFileVersion(4, 8, 1, 880)) || atLeast(d3d8, OsFileVersion(5, 1, 2600, 881)))
        return 0x8120;
    if (atLeast(ddraw, OsFileVersion(4, 8, 0, 400)) || atLeast(ddraw, OsFileVersion(5, 1, 2258, 400)))
        return 0x8020;
    return 0;
}

void OsGetSystemInfo(OsSystemInfo* info)
{
    // Also clears the padding and the reserved byte, and the tail of videoName2 that the shorter
    // text2 does not reach.
    MemZero(info, sizeof(*info));
    info->version = 3;
    info->size = sizeof(OsSystemInfo);
    OsSystemInfoFillCpu(info, ExeCpuHasId() ? IOsCpuId : nullptr, 1);

    uint32_t major, minor, build;
    ExeGetOsVersion(&major, &minor, &build);
    info->osMajor = (uint8_t)major;
    info->osMinor = (uint8_t)minor;
    info->osBuild = build;
    MemStatus memory;
    MemGetStatus(&memory);
    info->memoryMb = memory.totalPhys;
    // The Direct3D 9 interface is always there: it is a layer of the program's own.
    info->directXLevel = OsDirectXLevel(OsFileVersion(9, 0, 0, 0), 0, 0);

    // Held to the end of the function, so that a report is never copied half updated.
    CritSectScope scope(&s_infoLock);
    info->videoId2 = s_video.id2;
    info->videoId1 = s_video.id1;
    info->videoMemoryMb = s_video.memoryMb;
    MemCopy(info->videoName, s_video.description, sizeof(s_video.description));
    MemCopy(info->videoName2, s_video.text2, sizeof(s_video.text2));
    MemCopy(info->soundName, s_soundName, sizeof(s_soundName));
    MemCopy(info->soundName2, s_soundName2, sizeof(s_soundName2));
    info->soundInfo = s_soundInfo;
}

void OsSetSoundInfo(const char* name, const char* name2, unsigned a, unsigned b, unsigned c)
{
    CritSectScope scope(&s_infoLock);
    // A null name is stored as an empty one.
    StrCopyAnsi(s_soundName, name ? name : "", sizeof(s_soundName));
    StrCopyAnsi(s_soundName2, name2 ? name2 : "", sizeof(s_soundName2));
    // Each value is masked to its width so it cannot spill into its neighbour: a 0x123, b 0x4567
    // and c 8 give 0x45671238.
    s_soundInfo = (c & 0xF) | (a & 0xFFF) << 4 | (b & 0xFFFF) << 16;
}

void OsSetVideoInfo(const OsVideoInfo* report)
{
    CritSectScope scope(&s_infoLock);
    s_video = *report;
    // The caller's arrays may be full to the last byte, so both texts are terminated here, at the
    // cost of that byte.
    s_video.description[sizeof(s_video.description) - 1] = 0;
    s_video.text2[sizeof(s_video.text2) - 1] = 0;
}

void OsGetComputerName(char16_t* dest, unsigned chars)
{
    char name[16];
    if (gethostname(name, sizeof(name)))
        name[0] = 0;
    // A truncated host name may come back without a terminator.
    name[sizeof(name) - 1] = 0;
    IOsWiden(dest, chars, name);
}

void OsGetUserName(char16_t* dest, unsigned chars)
{
    char name[257] = {};
    passwd entry;
    passwd* found = nullptr;
    char buffer[1024];
    // A user without an entry is not an error: the call returns 0 with found null, so both are
    // tested. The strings of the entry live in buffer, so the name is copied out. If the lookup
    // fails, USER is tried, and without that the name stays empty.
    if (!getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) && found)
        StrCopyAnsi(name, found->pw_name, sizeof(name));
    else if (const char* user = getenv("USER"))
        StrCopyAnsi(name, user, sizeof(name));
    IOsWiden(dest, chars, name);
}

int OsFileGrantAll(const char16_t* path)
{
    char native[EXE_NATIVE_PATH_BYTES];
    struct stat st;
    if (!IOsToNative(path, native, sizeof(native)) || stat(native, &st))
        return 0;
    // Execute bits are kept as they are: 0775 becomes 0755, and 0600 becomes 0644.
    const mode_t mode = (st.st_mode & 07777 & ~(mode_t)(S_IWGRP | S_IWOTH)) | S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;
    return !chmod(native, mode);
}

void OsLaunchMediaCenter()
{
    // Does nothing on a machine without the media shell.
    if (MediaShellIsPresent())
        MediaShellOpen();
}
