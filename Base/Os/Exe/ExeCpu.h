// The processor's identity and the kernel's version.
//
// Plain reads without locks or allocation, so that the crash reporter may use them from a signal
// handler as well as the system-information record (Base/Os/OsSys.h). Any thread.
#pragma once

#include "Base/Rtl/Types.h"

// 1 when the CPUID instruction exists (the ID bit of the flags register can be toggled).
int ExeCpuHasId();
// CPUID of a leaf and sub-leaf: regs = {eax, ebx, ecx, edx}.
void ExeCpuId(uint32_t leaf, uint32_t subLeaf, uint32_t regs[4]);
// The 12-character vendor text of leaf 0 (EBX, EDX, ECX), not terminated; zeros without CPUID.
void ExeCpuGetVendor(char vendor[12]);
// Leaf 1 EAX & 0xFFF (family in bits 8-11, model 4-7, stepping 0-3); 0 without the leaf.
uint32_t ExeCpuGetSignature();
// True when the processor and the kernel support the x86-64-v3 instruction set (AVX2, FMA, BMI1,
// BMI2, F16C, LZCNT, MOVBE, and the YMM registers saved by the kernel).
bool ExeCpuHasX86V3();
// Processors online (at least 1).
unsigned ExeCpuGetCount();

// The kernel's release "a.b.c..." as major a, minor b and build c (0 for a missing part).
void ExeGetOsVersion(uint32_t* major, uint32_t* minor, uint32_t* build);
// The numbers of a release text (tests).
void ExeParseOsRelease(const char* release, uint32_t* major, uint32_t* minor, uint32_t* build);
