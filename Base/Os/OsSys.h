// Queries about the machine and the user's locale, and a few small platform services.
//
// OsGetSystemInfo fills the system-information record that the hardware report of the network
// client carries: processor (CPUID), OS version (the kernel's release), memory, and the facts the
// render back end and the sound device left here before. It measures the processor's clock for
// 100 ms, so it is costly; everything else here is cheap. The locale queries read the user's
// locale from the environment (LC_ALL, LC_MESSAGES, LANG). Any thread.
#pragma once

#include "Base/Rtl/Types.h"

// The system-information record (version 3, 180 bytes in memory; the network client copies its
// fields one by one).
struct OsSystemInfo
{
    uint8_t version;  // 3
    uint8_t reserved; // 0
    uint16_t size;    // 180
    uint16_t processors;
    uint16_t cpuFeatures;  // OS_CPU_... bits
    uint16_t cpuMhz;       // measured; 0 without a time-stamp counter
    uint16_t cpuSignature; // CPUID leaf 1 EAX & 0xFFF
    char cpuVendor[12];    // CPUID leaf 0, not terminated
    uint8_t osMajor;
    uint8_t osMinor;
    uint32_t osBuild;
    uint32_t memoryMb;
    uint16_t directXLevel;
    uint32_t videoId2;
    uint32_t videoId1;
    uint32_t videoMemoryMb;
    char videoName[64];
    char videoName2[20];
    char soundName[24];
    char soundName2[16];
    uint32_t soundInfo; // bits 0-3 c, 4-15 a, 16-31 b of OsSetSoundInfo
};
static_assert(sizeof(OsSystemInfo) == 180);

enum : uint16_t
{
    OS_CPU_3DNOW = 0x1,
    OS_CPU_CMOV = 0x2,
    OS_CPU_LEAF1_ECX7 = 0x4,
    OS_CPU_HTT = 0x8,
    OS_CPU_MMX = 0x10,
    OS_CPU_PSN = 0x20,
    OS_CPU_SSE = 0x40,
    OS_CPU_SSE2 = 0x80,
    OS_CPU_SSE3 = 0x100,
    OS_CPU_TSC = 0x200,
};

// What the render back end reports of its adapter.
struct OsVideoInfo
{
    uint32_t id1;
    uint32_t id2;
    uint32_t memoryMb;
    char description[64];
    char text2[16];
};

void OsGetSystemInfo(OsSystemInfo* info);
void OsSetSoundInfo(const char* name, const char* name2, unsigned a, unsigned b, unsigned c);
void OsSetVideoInfo(const OsVideoInfo* report);

// The processor part of the record from a CPUID source (null: a processor without CPUID):
// processors, features, signature and vendor; the clock is measured when the TSC bit is set and
// measureClock is non-zero.
using OsCpuIdProc = void (*)(uint32_t leaf, uint32_t regs[4]);
void OsSystemInfoFillCpu(OsSystemInfo* info, OsCpuIdProc cpuid, int measureClock);

// A file version a.b.c.d as (a << 48 | b << 32 | c << 16 | d); 0 for a missing library.
constexpr uint64_t OsFileVersion(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return (uint64_t)a << 48 | (uint64_t)b << 32 | (uint64_t)c << 16 | d;
}
// The DirectX level code of the three graphics libraries' versions.
uint16_t OsDirectXLevel(uint64_t d3d9, uint64_t d3d8, uint64_t ddraw);

// Locale classes.
int OsGetCodePageClass();               // of the program's ANSI code page (Windows-1252)
int OsCodePageClass(unsigned codePage); // 932 5, 936 4, 949 2, 950 3, 1250 6, 1251 7, 1252 1, else 0
int OsGetUserLanguage();                // 0-10
int OsLanguageFromLcid(uint32_t lcid);
// The locale identifier of a POSIX locale name ("ko_KR.UTF-8"); English for "C", "POSIX" and
// names it does not know.
uint32_t OsLcidFromLocale(const char* locale);
int OsGetCountryClass(); // 0 for the country codes 1 and 2, 1 for 82, -1 otherwise
// The country (telephone) code of a locale's territory, 0 when unknown.
int OsCountryCodeFromLocale(const char* locale);
// The locale name in force for one category, as the C library finds it: LC_ALL, else the
// category's own variable ("LC_MESSAGES", "LC_CTYPE"), else LANG, else "C".
const char* OsLocaleName(const char* categoryVariable);

// The machine's and the user's names, widened into dest; empty on failure.
void OsGetComputerName(char16_t* dest, unsigned chars);
void OsGetUserName(char16_t* dest, unsigned chars);

// For files the program writes next to itself (updated executables, extracted libraries): every
// user may read (and run) them, only their owner may change them. Group and world write bits are
// taken away. 1, or 0 when the file cannot be changed.
int OsFileGrantAll(const char16_t* path);

// At shutdown: on a media-centre machine, returns the user to its shell.
void OsLaunchMediaCenter();
