// The fixed code of table descriptions.
#include "Base/Compress/CmpLocal.h"

namespace
{

// Pair values whose code is shorter than 16 bits, by run - 1 (0-7) and code length; every other
// value has a 16-bit code.
struct IPairLength
{
    uint8_t value;
    uint8_t bits;
};
// Puts the run in the bits above the length, the layout CmpHuffBuildAndWrite uses for its index:
// run - 1 = 2 and length 11 give 2 * 32 + 11 = 75. Lengths stay below 32, so the two never
// overlap, and 7 * 32 + 31 = 255 still fits the byte.
constexpr uint8_t IPair(unsigned run, unsigned length)
{
    return (uint8_t)((run << CMP_PAIR_RUN_SHIFT) + length);
}
constexpr IPairLength s_pairLengths[] = {
    {IPair(0, 0), 4},   {IPair(0, 1), 10},  {IPair(0, 2), 10},  {IPair(0, 3), 7},
    {IPair(0, 4), 6},   {IPair(0, 5), 6},   {IPair(0, 6), 5},   {IPair(0, 7), 4},
    {IPair(0, 8), 3},   {IPair(0, 9), 3},   {IPair(0, 10), 3},  {IPair(0, 11), 4},
    {IPair(0, 12), 4},  {IPair(0, 13), 7},  {IPair(0, 14), 11}, {IPair(0, 15), 15},
    {IPair(0, 16), 15}, {IPair(0, 17), 15}, {IPair(1, 0), 6},   {IPair(1, 2), 13},
    {IPair(1, 3), 9},   {IPair(1, 4), 8},   {IPair(1, 5), 7},   {IPair(1, 6), 7},
    {IPair(1, 7), 7},   {IPair(1, 8), 6},   {IPair(1, 9), 5},   {IPair(1, 10), 5},
    {IPair(1, 11), 6},  {IPair(1, 12), 6},  {IPair(1, 13), 10}, {IPair(1, 14), 13},
    {IPair(2, 0), 6},   {IPair(2, 3), 10},  {IPair(2, 4), 10},  {IPair(2, 5), 10},
    {IPair(2, 6), 9},   {IPair(2, 7), 8},   {IPair(2, 8), 7},   {IPair(2, 9), 7},
    {IPair(2, 10), 6},  {IPair(2, 11), 8},  {IPair(2, 12), 8},  {IPair(2, 13), 11},
    {IPair(2, 14), 14}, {IPair(3, 0), 9},   {IPair(3, 3), 9},   {IPair(3, 4), 11},
    {IPair(3, 5), 10},  {IPair(3, 6), 10},  {IPair(3, 7), 9},   {IPair(3, 8), 9},
    {IPair(3, 9), 8},   {IPair(3, 10), 8},  {IPair(3, 11), 11}, {IPair(3, 12), 11},
    {IPair(3, 13), 14}, {IPair(4, 0), 10},  {IPair(4, 3), 12},  {IPair(4, 4), 11},
    {IPair(4, 5), 11},  {IPair(4, 6), 12},  {IPair(4, 7), 10},  {IPair(4, 8), 9},
    {IPair(4, 9), 9},   {IPair(4, 10), 10}, {IPair(4, 11), 11}, {IPair(4, 12), 13},
    {IPair(4, 13), 15}, {IPair(5, 0), 9},   {IPair(5, 4), 11},  {IPair(5, 5), 11},
    {IPair(5, 6), 12},  {IPair(5, 7), 12},  {IPair(5, 8), 10},  {IPair(5, 9), 10},
    {IPair(5, 10), 11}, {IPair(5, 11), 15}, {IPair(5, 12), 15}, {IPair(6, 0), 10},
    {IPair(6, 4), 13},  {IPair(6, 6), 14},  {IPair(6, 7), 12},  {IPair(6, 8), 11},
    {IPair(6, 9), 10},  {IPair(6, 10), 12}, {IPair(6, 12), 15}, {IPair(7, 0), 5},
    {IPair(7, 4), 13},  {IPair(7, 5), 11},  {IPair(7, 6), 13},  {IPair(7, 7), 12},
    {IPair(7, 8), 9},   {IPair(7, 9), 10},  {IPair(7, 10), 15}, {IPair(7, 12), 14},
};

constexpr CmpPairCode IMakePairCode()
{
    CmpPairCode t{};
    // The default must come first, as the listed values then overwrite it. IPair(1, 1) is not
    // listed and keeps 16.
    for (unsigned v = 0; v < CMP_PAIR_VALUES; ++v)
        t.bits[v] = 16;
    for (const IPairLength& p : s_pairLengths)
        t.bits[p.value] = p.bits;
    // CmpAssignCodes delivers 32-bit codes, so they are narrowed to bytes in a separate step.
    uint32_t codes[CMP_PAIR_VALUES] = {};
    // On failure the all-zero result has a Kraft sum of 256 * 65536, so the static_assert below
    // stops the build.
    if (!CmpAssignCodes(t.bits, CMP_PAIR_VALUES, codes))
        return {};
    // The 3-bit values 8, 9 and 10 get codes 7, 6 and 5; the 4-bit codes then start at 2 * 4 + 1 =
    // 9, with value 0.
    for (unsigned v = 0; v < CMP_PAIR_VALUES; ++v)
        t.code[v] = (uint8_t)codes[v];
    return t;
}

constexpr CmpPairCode s_pairCode = IMakePairCode();

// The code is complete (its Kraft sum is exactly 1) and all its values fit in 8 bits.
constexpr bool IPairCodeIsSound()
{
    uint64_t kraft = 0;
    // The codes are derived again at full width, because those in s_pairCode are already cut to 8
    // bits and could not show an overflow.
    uint32_t codes[CMP_PAIR_VALUES] = {};
    if (!CmpAssignCodes(s_pairCode.bits, CMP_PAIR_VALUES, codes))
        return false;
    for (unsigned v = 0; v < CMP_PAIR_VALUES; ++v)
    {
        // Counted in units of the longest code: a 3-bit code takes 8192 of the 65536 slots, a
        // 16-bit code one.
        kraft += (uint64_t)1 << (16 - s_pairCode.bits[v]);
        if (codes[v] > 0xFF)
            return false;
    }
    return kraft == (uint64_t)1 << 16;
}
static_assert(IPairCodeIsSound());

} // namespace

// The extern declaration in the header gives this const external linkage, so CmpHuff.cpp can link
// to it.
const CmpPairCode g_cmpPairCode = s_pairCode;
