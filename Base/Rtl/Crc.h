// CRC-32 of IEEE 802.3 in its reflected form (polynomial 0xEDB88320): the running value is
// inverted on entry and on return, so 0 starts a standard CRC-32 and results chain over
// consecutive pieces: CrcCompute(CrcCompute(0, a, n), b, m) is the CRC of a followed by b.
//
// Buffers of 64 bytes and more are folded with the widest carry-less multiplication the processor
// has (128-, 256- or 512-bit vectors, chosen once at run time, see Cpu.h); otherwise, and for
// short tails, eight bytes per step from eight tables.
// Reentrant; any thread.
#pragma once

#include "Base/Rtl/Types.h"

// Asserts "data || !bytes".
uint32_t CrcCompute(uint32_t crc, const void* data, size_t bytes);

// Forces the table path even where carry-less multiplication is available, so that tests can
// check both. Not for concurrent use with CrcCompute.
void CrcSetPortableForTests(bool portable);
// Uses the widest path at most `bits` wide (0: the tables) that the processor has, and returns
// the width taken. Not for concurrent use with CrcCompute.
unsigned CrcSetWidthForTests(unsigned bits);
