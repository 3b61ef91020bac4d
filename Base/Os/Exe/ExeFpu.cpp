/*
 * Reads and replaces the two precision bits of the x87 control word, held in the processor on x86
 * and in a per-thread variable elsewhere. The setter returns the old field, ready to be passed
 * back later.
 */
#include "Base/Os/Exe/ExeFpu.h"

namespace
{

#if defined(__x86_64__) || defined(__i386__)
uint16_t IReadControlWord()
{
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}
void ILoadControlWord(uint16_t word)
{
    __asm__ volatile("fldcw %0" : : "m"(word));
}
#else
// The power-on x87 control word: 64-bit precision, every exception masked.
thread_local uint16_t t_controlWord = 0x037F;
uint16_t IReadControlWord()
{
    return t_controlWord;
}
void ILoadControlWord(uint16_t word)
{
    t_controlWord = word;
}
#endif

} // namespace

unsigned FpuGetPrecision()
{
    return IReadControlWord() & FPU_PRECISION_MASK;
}

unsigned FpuSetPrecision(unsigned pc)
{
    const uint16_t word = IReadControlWord();
    const unsigned previous = word & FPU_PRECISION_MASK;
    if (previous == (pc & FPU_PRECISION_MASK))
        return previous;
    // With word 0x037F and pc 0, the mask 0xFCFF leaves 0x007F: the exception masks stay as they
    // were.
    ILoadControlWord((uint16_t)((word & 0xFCFF) | (pc & FPU_PRECISION_MASK)));
    return previous;
}
