// Private to the maths module: the tables of the fast float functions (MathTables.cpp).
#pragma once

#include "Base/Rtl/Types.h"

// Entry i: the 23-bit fraction of the float nearest to 1 / (1 + (i + 0.5) / 256).
extern const uint32_t s_mathRecTable[256];
// Index bit 7 is the lowest exponent bit e0, bits 0-6 the top 7 fraction bits m. Entries hold
// the fraction of sqrt((2 - e0) (1 + (m + 1) / 128)), bit 23 set where e0 = 1; each lies just
// below the exact value, so the e0 = 0 half ends at 0x7FFFFF.
extern const uint32_t s_mathSqrtTable[256];
// Same index; entries hold 1 / sqrt((2 - e0) (1 + (m + 1) / 128)) as a 24-bit mantissa (the
// e0 = 0 half, implicit bit included) or its fraction (the e0 = 1 half), rounded a little above
// the exact value.
extern const uint32_t s_mathInvSqrtTable[256];
