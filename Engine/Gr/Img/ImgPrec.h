// The precision table: every expansion and reduction of 4-, 5-, 6- and 8-bit channel values in
// the image code reads it. Twelve sub-tables lie back to back; IMG_PREC_<UP|DN>_<n>_<m> names the
// first entry of the one that turns an m-bit value into an n-bit one.
//
// Constant data; any thread. ImgPrecVerify (run once by ImgInitialize) checks every entry
// against its rule and stops on the first mismatch.
#pragma once

#include "Base/Rtl/Types.h"

// Expands the m-bit value a to n bits by bit replication.
#define EQ_UP(n, m, a) ((uint32_t)(((a) << ((n) - (m))) | ((a) >> (2 * (m) - (n)))))
// Reduces the m-bit value a to n bits, rounding so that reducing an expanded value is exact.
#define EQ_DN(n, m, a) ((uint32_t)(((a) - ((a) >> (n)) + (1u << ((m) - (n)-1))) >> ((m) - (n))))

enum : unsigned
{
    IMG_PREC_UP_5_4 = 0,
    IMG_PREC_UP_6_4 = 16,
    IMG_PREC_UP_8_4 = 32,
    IMG_PREC_DN_4_5 = 48,
    IMG_PREC_UP_6_5 = 80,
    IMG_PREC_UP_8_5 = 112,
    IMG_PREC_DN_4_6 = 144,
    IMG_PREC_DN_5_6 = 208,
    IMG_PREC_UP_8_6 = 272,
    IMG_PREC_DN_4_8 = 336,
    IMG_PREC_DN_5_8 = 592,
    IMG_PREC_DN_6_8 = 848,
    IMG_PREC_ENTRIES = 1104,
};

extern const uint32_t (&g_imgPrecTable)[IMG_PREC_ENTRIES];

void ImgPrecVerify();
