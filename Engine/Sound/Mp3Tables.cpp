// Tables of the Layer III decoder: the published code words, scale-factor bands, pretab, alias
// coefficients and synthesis window, and the structures built from them at start-up.
#include "Engine/Sound/Mp3Local.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

#include <cmath>
#include <cstring>

// Turns the constant Layer III data into the run-time tables kept in the global s_mp3.
// Mp3BuildTables inserts each set of code words into a binary tree, flattens the trees into lookup
// arrays that resolve a code word and, where they fit, its sign bits in one or two steps, and then
// computes the power, window, transform, alias and synthesis tables. The trees must exist before
// the lookups, which are made by walking them. Mp3FreeTables releases the three heap blocks, so
// decoding may only run between the two calls.
Mp3Tables s_mp3;

namespace
{

// Huffman code words and lengths (sign bits not included), x-major.
static const uint16_t s_mp3Code1[4] = {
    1,
    1,
    1,
    0,
};

// Entry x * 2 + y belongs to the pair (x, y), and the code value is right-aligned in that many
// bits. Here (0,0) is 1, (0,1) is 001, (1,0) is 01 and (1,1) is 000.
static const uint8_t s_mp3Len1[4] = {
    1,
    3,
    2,
    3,
};

static const uint16_t s_mp3Code2[9] = {
    1, 2, 1, 3, 1, 1, 3, 2, 0,
};

// The length is part of the word, because leading zeros count. Code value 1 occurs four times in
// this table, as 1 for (0,0), 000001 for (0,2), 001 for (1,1) and 00001 for (1,2).
static const uint8_t s_mp3Len2[9] = {
    1, 3, 6, 3, 3, 5, 5, 5, 6,
};

static const uint16_t s_mp3Code3[9] = {
    3, 2, 1, 1, 1, 1, 3, 2, 0,
};

static const uint8_t s_mp3Len3[9] = {
    2, 2, 6, 3, 2, 5, 5, 5, 6,
};

static const uint16_t s_mp3Code5[16] = {
    1, 2, 6, 5, 3, 1, 4, 4, 7, 5, 7, 1, 6, 1, 1, 0,
};

static const uint8_t s_mp3Len5[16] = {
    1, 3, 6, 7, 3, 3, 6, 7, 6, 6, 7, 8, 7, 6, 7, 8,
};

static const uint16_t s_mp3Code6[16] = {
    7, 3, 5, 1, 6, 2, 3, 2, 5, 4, 4, 1, 3, 3, 2, 0,
};

static const uint8_t s_mp3Len6[16] = {
    3, 3, 5, 7, 3, 2, 4, 5, 4, 4, 5, 6, 6, 5, 6, 7,
};

static const uint16_t s_mp3Code7[36] = {
    1,  2,  10, 19, 16, 10, 3, 3, 7, 10, 5, 3, 11, 4, 13, 17, 8, 4,
    12, 11, 18, 15, 11, 2,  7, 6, 9, 14, 3, 1, 6,  4, 5,  3,  2, 0,
};

static const uint8_t s_mp3Len7[36] = {
    1, 3, 6, 8, 8, 9, 3, 4, 6, 7, 7, 8,  6, 5, 7, 8,  8,  9,
    7, 7, 8, 9, 9, 9, 7, 7, 8, 9, 9, 10, 8, 8, 9, 10, 10, 10,
};

static const uint16_t s_mp3Code8[36] = {
    3,  4,  6,  18, 12, 5, 5,  1, 2, 16, 9, 3, 7,  3, 5, 14, 7, 3,
    19, 17, 15, 13, 10, 4, 13, 5, 8, 11, 5, 1, 12, 4, 4, 1,  1, 0,
};

static const uint8_t s_mp3Len8[36] = {
    2, 3, 6, 8, 8, 9,  3, 2, 4, 8, 8,  8,  6, 4, 6, 8, 8,  9,
    8, 8, 8, 9, 9, 10, 8, 7, 8, 9, 10, 10, 9, 8, 9, 9, 11, 11,
};

static const uint16_t s_mp3Code9[36] = {
    7,  5, 9, 14, 15, 7, 6,  4, 5, 5, 6, 7, 7,  6, 8, 8, 8, 5,
    15, 6, 9, 10, 5,  1, 11, 7, 9, 6, 4, 1, 14, 4, 6, 2, 6, 0,
};

static const uint8_t s_mp3Len9[36] = {
    3, 3, 5, 6, 8, 9, 3, 3, 4, 5, 6, 8, 4, 4, 5, 6, 7, 8,
    6, 5, 6, 7, 7, 8, 7, 6, 7, 7, 8, 9, 8, 7, 8, 8, 9, 9,
};

static const uint16_t s_mp3Code10[64] = {
    1,  2,  10, 23, 35, 30, 12, 17, 3,  3, 8,  12, 18, 21, 12, 7,  11, 9, 15, 21, 32, 40,
    19, 6,  14, 13, 22, 34, 46, 23, 18, 7, 20, 19, 33, 47, 27, 22, 9,  3, 31, 22, 41, 26,
    21, 20, 5,  3,  14, 13, 10, 11, 16, 6, 5,  1,  9,  8,  7,  8,  4,  4, 2,  0,
};

static const uint8_t s_mp3Len10[64] = {
    1,  3,  6,  8,  9, 9, 9,  10, 3,  4,  6,  7,  8, 9,  8,  8,  6,  6,  7,  8,  9,  10,
    9,  9,  7,  7,  8, 9, 10, 10, 9,  10, 8,  8,  9, 10, 10, 10, 10, 10, 9,  9,  10, 10,
    11, 11, 10, 11, 8, 8, 9,  10, 10, 10, 11, 11, 9, 8,  9,  10, 10, 11, 11, 11,
};

static const uint16_t s_mp3Code11[64] = {
    3,  4,  10, 24, 34, 33, 21, 15, 5,  3, 4,  10, 32, 17, 11, 10, 11, 7, 13, 18, 30, 31,
    20, 5,  25, 11, 19, 59, 27, 18, 12, 5, 35, 33, 31, 58, 30, 16, 7,  5, 28, 26, 32, 19,
    17, 15, 8,  14, 14, 12, 9,  13, 14, 9, 4,  1,  11, 4,  6,  6,  6,  3, 2,  0,
};

static const uint8_t s_mp3Len11[64] = {
    2,  3,  5,  7,  8, 9, 8, 9,  3, 3,  4,  6,  8, 8, 7, 8,  5,  5,  6,  7,  8, 9,
    8,  8,  7,  6,  7, 9, 8, 10, 8, 9,  8,  8,  8, 9, 9, 10, 9,  10, 8,  8,  9, 10,
    10, 11, 10, 11, 8, 7, 7, 8,  9, 10, 10, 10, 8, 7, 8, 9,  10, 10, 10, 10,
};

static const uint16_t s_mp3Code12[64] = {
    9,  6,  16, 33, 41, 39, 38, 26, 7,  5, 6,  9,  23, 16, 26, 11, 17, 7, 11, 14, 21, 30,
    10, 7,  17, 10, 15, 12, 18, 28, 14, 5, 32, 13, 22, 19, 18, 16, 9,  5, 40, 17, 31, 29,
    17, 13, 4,  2,  27, 12, 11, 15, 10, 7, 4,  1,  27, 12, 8,  12, 6,  3, 1,  0,
};

static const uint8_t s_mp3Len12[64] = {
    4, 3, 5, 7, 8, 9, 9, 9, 3, 3, 4, 5,  7, 7, 8, 8, 5, 4, 5, 6,  7, 8,
    7, 8, 6, 5, 6, 6, 7, 8, 8, 8, 7, 6,  7, 7, 8, 8, 8, 9, 8, 7,  8, 8,
    8, 9, 8, 9, 8, 7, 7, 8, 8, 9, 9, 10, 9, 8, 8, 9, 9, 9, 9, 10,
};

static const uint16_t s_mp3Code13[256] = {
    1,  5,  14, 21, 34,  51, 46, 71, 42, 52, 68, 52, 67,  44, 43, 19, 3,  4,  12, 19, 31, 26,
    44, 33, 31, 24, 32,  24, 31, 35, 22, 14, 15, 13, 23,  36, 59, 49, 77, 65, 29, 40, 30, 40,
    27, 33, 42, 16, 22,  20, 37, 61, 56, 79, 73, 64, 43,  76, 56, 37, 26, 31, 25, 14, 35, 16,
    60, 57, 97, 75, 114, 91, 54, 73, 55, 41, 48, 53, 23,  24, 58, 27, 50, 96, 76, 70, 93, 84,
    77, 58, 79, 29, 74,  49, 41, 17, 47, 45, 78, 74, 115, 94, 90, 79, 69, 83, 71, 50, 59, 38,
    36, 15, 72, 34, 56,  95, 92, 85, 91, 90, 86, 73, 77,  65, 51, 44, 43, 42, 43, 20, 30, 44,
    55, 78, 72, 87, 78,  61, 46, 54, 37, 30, 20, 16, 53,  25, 41, 37, 44, 59, 54, 81, 66, 76,
    57, 54, 37, 18, 39,  11, 35, 33, 31, 57, 42, 82, 72,  80, 47, 58, 55, 21, 22, 26, 38, 22,
    53, 25, 23, 38, 70,  60, 51, 36, 55, 26, 34, 23, 27,  14, 9,  7,  34, 32, 28, 39, 49, 75,
    30, 52, 48, 40, 52,  28, 18, 17, 9,  5,  45, 21, 34,  64, 56, 50, 49, 45, 31, 19, 12, 15,
    10, 7,  6,  3,  48,  23, 20, 39, 36, 35, 53, 21, 16,  23, 13, 10, 6,  1,  4,  2,  16, 15,
    17, 27, 25, 20, 29,  11, 17, 12, 16, 8,  1,  1,  0,   1,
};

// The longest words are 19 bits, at (15,12) and (15,14). Their values still fit the 16-bit code
// array because the leading bits are all zero.
static const uint8_t s_mp3Len13[256] = {
    1,  4,  6,  7,  8,  9,  9,  10, 9,  10, 11, 11, 12, 12, 13, 13, 3,  4,  6,  7,  8,  8,  9,  9,
    9,  9,  10, 10, 11, 12, 12, 12, 6,  6,  7,  8,  9,  9,  10, 10, 9,  10, 10, 11, 11, 12, 13, 13,
    7,  7,  8,  9,  9,  10, 10, 10, 10, 11, 11, 11, 11, 12, 13, 13, 8,  7,  9,  9,  10, 10, 11, 11,
    10, 11, 11, 12, 12, 13, 13, 14, 9,  8,  9,  10, 10, 10, 11, 11, 11, 11, 12, 11, 13, 13, 14, 14,
    9,  9,  10, 10, 11, 11, 11, 11, 11, 12, 12, 12, 13, 13, 14, 14, 10, 9,  10, 11, 11, 11, 12, 12,
    12, 12, 13, 13, 13, 14, 16, 16, 9,  8,  9,  10, 10, 11, 11, 12, 12, 12, 12, 13, 13, 14, 15, 15,
    10, 9,  10, 10, 11, 11, 11, 13, 12, 13, 13, 14, 14, 14, 16, 15, 10, 10, 10, 11, 11, 12, 12, 13,
    12, 13, 14, 13, 14, 15, 16, 17, 11, 10, 10, 11, 12, 12, 12, 12, 13, 13, 13, 14, 15, 15, 15, 16,
    11, 11, 11, 12, 12, 13, 12, 13, 14, 14, 15, 15, 15, 16, 16, 16, 12, 11, 12, 13, 13, 13, 14, 14,
    14, 14, 14, 15, 16, 15, 16, 16, 13, 12, 12, 13, 13, 13, 15, 14, 14, 17, 15, 15, 15, 17, 16, 16,
    12, 12, 13, 14, 14, 14, 15, 14, 15, 15, 16, 16, 19, 18, 19, 16,
};

static const uint16_t s_mp3Code15[256] = {
    7,   12, 18, 53, 47,  76, 124, 108, 89, 123, 108, 119, 107, 81,  122, 63, 13,  5,  16, 27,
    46,  36, 61, 51, 42,  70, 52,  83,  65, 41,  59,  36,  19,  17,  15,  24, 41,  34, 59, 48,
    40,  64, 50, 78, 62,  80, 56,  33,  29, 28,  25,  43,  39,  63,  55,  93, 76,  59, 93, 72,
    54,  75, 50, 29, 52,  22, 42,  40,  67, 57,  95,  79,  72,  57,  89,  69, 49,  66, 46, 27,
    77,  37, 35, 66, 58,  52, 91,  74,  62, 48,  79,  63,  90,  62,  40,  38, 125, 32, 60, 56,
    50,  92, 78, 65, 55,  87, 71,  51,  73, 51,  70,  30,  109, 53,  49,  94, 88,  75, 66, 122,
    91,  73, 56, 42, 64,  44, 21,  25,  90, 43,  41,  77,  73,  63,  56,  92, 77,  66, 47, 67,
    48,  53, 36, 20, 71,  34, 67,  60,  58, 49,  88,  76,  67,  106, 71,  54, 38,  39, 23, 15,
    109, 53, 51, 47, 90,  82, 58,  57,  48, 72,  57,  41,  23,  27,  62,  9,  86,  42, 40, 37,
    70,  64, 52, 43, 70,  55, 42,  25,  29, 18,  11,  11,  118, 68,  30,  55, 50,  46, 74, 65,
    49,  39, 24, 16, 22,  13, 14,  7,   91, 44,  39,  38,  34,  63,  52,  45, 31,  52, 28, 19,
    14,  8,  9,  3,  123, 60, 58,  53,  47, 43,  32,  22,  37,  24,  17,  12, 15,  10, 2,  1,
    71,  37, 34, 30, 28,  20, 17,  26,  21, 16,  10,  6,   8,   6,   2,   0,
};

static const uint8_t s_mp3Len15[256] = {
    3,  4,  5,  7,  7,  8,  9,  9,  9,  10, 10, 11, 11, 11, 12, 13, 4,  3,  5,  6,  7,  7,  8,  8,
    8,  9,  9,  10, 10, 10, 11, 11, 5,  5,  5,  6,  7,  7,  8,  8,  8,  9,  9,  10, 10, 11, 11, 11,
    6,  6,  6,  7,  7,  8,  8,  9,  9,  9,  10, 10, 10, 11, 11, 11, 7,  6,  7,  7,  8,  8,  9,  9,
    9,  9,  10, 10, 10, 11, 11, 11, 8,  7,  7,  8,  8,  8,  9,  9,  9,  9,  10, 10, 11, 11, 11, 12,
    9,  7,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 11, 11, 12, 12, 9,  8,  8,  9,  9,  9,  9,  10,
    10, 10, 10, 10, 11, 11, 11, 12, 9,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10, 11, 11, 12, 12, 12,
    9,  8,  9,  9,  9,  9,  10, 10, 10, 11, 11, 11, 11, 12, 12, 12, 10, 9,  9,  9,  10, 10, 10, 10,
    10, 11, 11, 11, 11, 12, 13, 12, 10, 9,  9,  9,  10, 10, 10, 10, 11, 11, 11, 11, 12, 12, 12, 13,
    11, 10, 9,  10, 10, 10, 11, 11, 11, 11, 11, 11, 12, 12, 13, 13, 11, 10, 10, 10, 10, 11, 11, 11,
    11, 12, 12, 12, 12, 12, 13, 13, 12, 11, 11, 11, 11, 11, 11, 11, 12, 12, 12, 12, 13, 13, 12, 13,
    12, 11, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12, 13, 13, 13, 13,
};

// In the tables built from this set the value 15 is an escape: linbits extra bits follow and are
// added to it. That is why row and column 15 have short words: (0,15) takes 9 bits while (0,14)
// takes 13.
static const uint16_t s_mp3Code16[256] = {
    1,    5,    14,   44,  74,  63,   110, 93,  172,  149, 138, 242, 225, 195, 376, 17,  3,   4,
    12,   20,   35,   62,  53,  47,   83,  75,  68,   119, 201, 107, 207, 9,   15,  13,  23,  38,
    67,   58,   103,  90,  161, 72,   127, 117, 110,  209, 206, 16,  45,  21,  39,  69,  64,  114,
    99,   87,   158,  140, 252, 212,  199, 387, 365,  26,  75,  36,  68,  65,  115, 101, 179, 164,
    155,  264,  246,  226, 395, 382,  362, 9,   66,   30,  59,  56,  102, 185, 173, 265, 142, 253,
    232,  400,  388,  378, 445, 16,   111, 54,  52,   100, 184, 178, 160, 133, 257, 244, 228, 217,
    385,  366,  715,  10,  98,  48,   91,  88,  165,  157, 148, 261, 248, 407, 397, 372, 380, 889,
    884,  8,    85,   84,  81,  159,  156, 143, 260,  249, 427, 401, 392, 383, 727, 713, 708, 7,
    154,  76,   73,   141, 131, 256,  245, 426, 406,  394, 384, 735, 359, 710, 352, 11,  139, 129,
    67,   125,  247,  233, 229, 219,  393, 743, 737,  720, 885, 882, 439, 4,   243, 120, 118, 115,
    227,  223,  396,  746, 742, 736,  721, 712, 706,  223, 436, 6,   202, 224, 222, 218, 216, 389,
    386,  381,  364,  888, 443, 707,  440, 437, 1728, 4,   747, 211, 210, 208, 370, 379, 734, 723,
    714,  1735, 883,  877, 876, 3459, 865, 2,   377,  369, 102, 187, 726, 722, 358, 711, 709, 866,
    1734, 871,  3458, 870, 434, 0,    12,  10,  7,    11,  10,  17,  11,  9,   13,  12,  10,  7,
    5,    3,    1,    3,
};

static const uint8_t s_mp3Len16[256] = {
    1,  4,  6,  8,  9,  9,  10, 10, 11, 11, 11, 12, 12, 12, 13, 9,  3,  4,  6,  7,  8,  9,  9,  9,
    10, 10, 10, 11, 12, 11, 12, 8,  6,  6,  7,  8,  9,  9,  10, 10, 11, 10, 11, 11, 11, 12, 12, 9,
    8,  7,  8,  9,  9,  10, 10, 10, 11, 11, 12, 12, 12, 13, 13, 10, 9,  8,  9,  9,  10, 10, 11, 11,
    11, 12, 12, 12, 13, 13, 13, 9,  9,  8,  9,  9,  10, 11, 11, 12, 11, 12, 12, 13, 13, 13, 14, 10,
    10, 9,  9,  10, 11, 11, 11, 11, 12, 12, 12, 12, 13, 13, 14, 10, 10, 9,  10, 10, 11, 11, 11, 12,
    12, 13, 13, 13, 13, 15, 15, 10, 10, 10, 10, 11, 11, 11, 12, 12, 13, 13, 13, 13, 14, 14, 14, 10,
    11, 10, 10, 11, 11, 12, 12, 13, 13, 13, 13, 14, 13, 14, 13, 11, 11, 11, 10, 11, 12, 12, 12, 12,
    13, 14, 14, 14, 15, 15, 14, 10, 12, 11, 11, 11, 12, 12, 13, 14, 14, 14, 14, 14, 14, 13, 14, 11,
    12, 12, 12, 12, 12, 13, 13, 13, 13, 15, 14, 14, 14, 14, 16, 11, 14, 12, 12, 12, 13, 13, 14, 14,
    14, 16, 15, 15, 15, 17, 15, 11, 13, 13, 11, 12, 14, 14, 13, 14, 14, 15, 16, 15, 17, 15, 14, 11,
    9,  8,  8,  9,  9,  10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 8,
};

// The second escape set favours large values: (15,15) takes 4 bits, the same as (0,0), whereas the
// set for tables 16 to 23 spends 8 bits on (15,15) and 1 on (0,0).
static const uint16_t s_mp3Code24[256] = {
    15,  13,  46,  80,  146, 262, 248, 434, 426, 669, 653, 649, 621, 517, 1032, 88,   14,  12,  21,
    38,  71,  130, 122, 216, 209, 198, 327, 345, 319, 297, 279, 42,  47,  22,   41,   74,  68,  128,
    120, 221, 207, 194, 182, 340, 315, 295, 541, 18,  81,  39,  75,  70,  134,  125,  116, 220, 204,
    190, 178, 325, 311, 293, 271, 16,  147, 72,  69,  135, 127, 118, 112, 210,  200,  188, 352, 323,
    306, 285, 540, 14,  263, 66,  129, 126, 119, 114, 214, 202, 192, 180, 341,  317,  301, 281, 262,
    12,  249, 123, 121, 117, 113, 215, 206, 195, 185, 347, 330, 308, 291, 272,  520,  10,  435, 115,
    111, 109, 211, 203, 196, 187, 353, 332, 313, 298, 283, 531, 381, 17,  427,  212,  208, 205, 201,
    193, 186, 177, 169, 320, 303, 286, 268, 514, 377, 16,  335, 199, 197, 191,  189,  181, 174, 333,
    321, 305, 289, 275, 521, 379, 371, 11,  668, 184, 183, 179, 175, 344, 331,  314,  304, 290, 277,
    530, 383, 373, 366, 10,  652, 346, 171, 168, 164, 318, 309, 299, 287, 276,  263,  513, 375, 368,
    362, 6,   648, 322, 316, 312, 307, 302, 292, 284, 269, 261, 512, 376, 370,  364,  359, 4,   620,
    300, 296, 294, 288, 282, 273, 266, 515, 380, 374, 369, 365, 361, 357, 2,    1033, 280, 278, 274,
    267, 264, 259, 382, 378, 372, 367, 363, 360, 358, 356, 0,   43,  20,  19,   17,   15,  13,  11,
    9,   7,   6,   4,   7,   5,   3,   1,   3,
};

static const uint8_t s_mp3Len24[256] = {
    4,  4,  6,  7,  8,  9,  9,  10, 10, 11, 11, 11, 11, 11, 12, 9,  4,  4,  5,  6,  7,  8,  8,  9,
    9,  9,  10, 10, 10, 10, 10, 8,  6,  5,  6,  7,  7,  8,  8,  9,  9,  9,  9,  10, 10, 10, 11, 7,
    7,  6,  7,  7,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10, 7,  8,  7,  7,  8,  8,  8,  8,  9,
    9,  9,  10, 10, 10, 10, 11, 7,  9,  7,  8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10, 10, 7,
    9,  8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10, 10, 11, 7,  10, 8,  8,  8,  9,  9,  9,  9,
    10, 10, 10, 10, 10, 11, 11, 8,  10, 9,  9,  9,  9,  9,  9,  9,  9,  10, 10, 10, 10, 11, 11, 8,
    10, 9,  9,  9,  9,  9,  9,  10, 10, 10, 10, 10, 11, 11, 11, 8,  11, 9,  9,  9,  9,  10, 10, 10,
    10, 10, 10, 11, 11, 11, 11, 8,  11, 10, 9,  9,  9,  10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 8,
    11, 10, 10, 10, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 8,  11, 10, 10, 10, 10, 10, 10, 10,
    11, 11, 11, 11, 11, 11, 11, 8,  12, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 11, 8,
    8,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  8,  8,  8,  8,  4,
};

// Quadruple table A, indexed by v w x y (bits 3..0); table B is the 4-bit code 15 - index.
static const uint16_t s_mp3CodeA[16] = {1, 5, 4, 5, 6, 5, 4, 4, 7, 3, 6, 0, 7, 2, 3, 1};
// Index 5 is v=0 w=1 x=0 y=1, code value 5 in 6 bits, so the stream holds 000101 and then one sign
// bit each for w and y.
static const uint8_t s_mp3LenA[16] = {1, 4, 4, 5, 4, 6, 5, 6, 4, 5, 5, 6, 5, 6, 6, 6};

struct IHuffSource
{
    // Both arrays hold size * size entries in x-major order and must stay in step. The pointer
    // itself also serves as identity: sources with the same code pointer can share one lookup
    // array.
    const uint16_t* code;
    const uint8_t* len;
    uint8_t size; // x and y run 0..size-1
    // Extra bits read for a value of 15; zero means that 15 is an ordinary value with no escape.
    uint8_t linbits;
};

// Pair tables 0..31. Numbers 4 and 14 are unused by the standard; they take the code words of
// 5 and 15 so that a corrupt stream naming them still decodes within bounds.
static const IHuffSource s_mp3HuffSources[32] = {
    {nullptr, nullptr, 0, 0},          {s_mp3Code1, s_mp3Len1, 2, 0},
    {s_mp3Code2, s_mp3Len2, 3, 0},     {s_mp3Code3, s_mp3Len3, 3, 0},
    {s_mp3Code5, s_mp3Len5, 4, 0},     {s_mp3Code5, s_mp3Len5, 4, 0},
    {s_mp3Code6, s_mp3Len6, 4, 0},     {s_mp3Code7, s_mp3Len7, 6, 0},
    {s_mp3Code8, s_mp3Len8, 6, 0},     {s_mp3Code9, s_mp3Len9, 6, 0},
    {s_mp3Code10, s_mp3Len10, 8, 0},   {s_mp3Code11, s_mp3Len11, 8, 0},
    {s_mp3Code12, s_mp3Len12, 8, 0},   {s_mp3Code13, s_mp3Len13, 16, 0},
    {s_mp3Code15, s_mp3Len15, 16, 0},  {s_mp3Code15, s_mp3Len15, 16, 0},
    {s_mp3Code16, s_mp3Len16, 16, 1},  {s_mp3Code16, s_mp3Len16, 16, 2},
    {s_mp3Code16, s_mp3Len16, 16, 3},  {s_mp3Code16, s_mp3Len16, 16, 4},
    {s_mp3Code16, s_mp3Len16, 16, 6},  {s_mp3Code16, s_mp3Len16, 16, 8},
    {s_mp3Code16, s_mp3Len16, 16, 10}, {s_mp3Code16, s_mp3Len16, 16, 13},
    {s_mp3Code24, s_mp3Len24, 16, 4},  {s_mp3Code24, s_mp3Len24, 16, 5},
    {s_mp3Code24, s_mp3Len24, 16, 6},  {s_mp3Code24, s_mp3Len24, 16, 7},
    {s_mp3Code24, s_mp3Len24, 16, 8},  {s_mp3Code24, s_mp3Len24, 16, 9},
    {s_mp3Code24, s_mp3Len24, 16, 11}, {s_mp3Code24, s_mp3Len24, 16, 13},
};

// The synthesis window D[0..256] of the standard times 65536; the rest follows by symmetry:
// D[512 - i] = -D[i], except D[512 - i] = D[i] where i is a multiple of 64.
static const int32_t s_mp3SynthWindowHalf[257] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,
    -3,     -4,     -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,
    -13,    -14,    -16,    -17,    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,
    -41,    -45,    -49,    -53,    -58,    -63,    -68,    -73,    -79,    -85,    -91,    -97,
    -104,   -111,   -117,   -125,   -132,   -139,   -147,   -154,   -161,   -169,   -176,   -183,
    -190,   -196,   -202,   -208,   213,    218,    222,    225,    227,    228,    228,    227,
    224,    221,    215,    208,    200,    189,    177,    163,    146,    127,    106,    83,
    57,     29,     -2,     -36,    -72,    -111,   -153,   -197,   -244,   -294,   -347,   -401,
    -459,   -519,   -581,   -645,   -711,   -779,   -848,   -919,   -991,   -1064,  -1137,  -1210,
    -1283,  -1356,  -1428,  -1498,  -1567,  -1634,  -1698,  -1759,  -1817,  -1870,  -1919,  -1962,
    -2001,  -2032,  -2057,  -2075,  -2085,  -2087,  -2080,  -2063,  2037,   2000,   1952,   1893,
    1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,    794,    605,    402,    185,
    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,  -3004,  -3351,
    -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,
    -7910,  -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,
    -9966,  -9935,  -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,
    6574,   5959,   5288,   4561,   3776,   2935,   2037,   1082,   70,     -998,   -2122,  -3300,
    -4533,  -5818,  -7154,  -8540,  -9975,  -11455, -12980, -14548, -16155, -17799, -19478, -21189,
    -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640, -37489, -39336, -41176, -43006,
    -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908,
    -74313, -74630, -74856, -74992, 75038,
};

// The raw coefficients c, not yet usable as butterfly factors; Mp3BuildTables turns each into a
// cosine and sine pair.
static const float s_mp3AliasC[8] = {-0.6f,   -0.535f, -0.33f,   -0.185f,
                                     -0.095f, -0.041f, -0.0142f, -0.0037f};

} // namespace

// Scale-factor bands by version bit x 3 + frequency index (MPEG-2 rows 0..2, MPEG-1 rows 3..5),
// then MPEG-2.5 (11025, 12000, 8000 Hz) as rows 6..8.
const Mp3Bands s_mp3Bands[9] = {
    // 22050
    {{0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
      116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},
    // 24000
    {{0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
      114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},
    // 16000
    {{0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
      116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    // 44100
    {{0,  4,  8,   12,  16,  20,  24,  30,  36,  44,  52, 62,
      74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},
    // 48000
    {{0,  4,  8,   12,  16,  20,  24,  30,  36,  42,  50, 60,
      72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},
    // 32000
    {{0,  4,   8,   12,  16,  20,  24,  30,  36,  44,  54, 66,
      82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},
    // 11025
    {{0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
      116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    // 12000
    {{0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
      116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    // 8000
    {{0,   12,  24,  36,  48,  60,  72,  88,  108, 132, 160, 192,
      232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
     {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}},
};

// One entry for each of the 22 long bands, added to that band's scale factor when the granule's
// preflag is set. It lifts only bands 11 to 20; the last band carries no scale factor of its own,
// hence the final 0.
const uint8_t s_mp3Pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

namespace
{

// Adds one code word to a tree whose nodes start at `nodes`; returns the new node count.
int IHuffInsert(Mp3HuffNode* nodes, int count, unsigned code, unsigned len, int x, int y)
{
    // Walks from the root, most significant code bit first, creating nodes that are not there yet,
    // so words with a common prefix share their path. The words must be prefix-free: a word ending
    // on another word's path would turn an inner node into a leaf and hide what lies below it.
    int node = 0;
    for (unsigned b = len; b-- > 0;)
    {
        unsigned bit = (code >> b) & 1;
        // Child index 0 can stand for "no child" because node 0 is the root and is never anyone's
        // child.
        if (nodes[node].child[bit] == 0)
        {
            // Each table owns exactly MP3_HUFF_MAX_NODES slots, and one node more would run into
            // the next table's tree. A complete tree over 256 words needs 2 * 256 - 1 = 511 nodes,
            // so larger code sets need a larger limit.
            ASSERT(count < (int)MP3_HUFF_MAX_NODES);
            Mp3HuffNode& n = nodes[count];
            n.child[0] = n.child[1] = 0;
            // A negative x marks an inner node; the walks test x to know when a word is complete.
            n.x = n.y = -1;
            nodes[node].child[bit] = (int16_t)count++;
        }
        node = nodes[node].child[bit];
    }
    nodes[node].x = (int16_t)x;
    nodes[node].y = (int16_t)y;
    return count;
}

// Builds one tree in the caller's node array and records it in the table. The code and length
// arrays are read only during the call, so temporary ones will do. For quadruples, size is unused
// and may be 0.
void IHuffBuild(Mp3HuffTable* t, Mp3HuffNode* nodes, const uint16_t* code, const uint8_t* len,
                unsigned entries, unsigned size, bool quad)
{
    nodes[0].child[0] = nodes[0].child[1] = 0;
    nodes[0].x = nodes[0].y = -1;
    int count = 1;
    for (unsigned i = 0; i < entries; ++i)
    {
        // A quadruple keeps its whole 4-bit index in x and leaves y at 0. The conditional also
        // keeps the division by size from running when size is 0.
        int x = quad ? (int)i : (int)(i / size);
        int y = quad ? 0 : (int)(i % size);
        count = IHuffInsert(nodes, count, code[i], len[i], x, y);
    }
    t->tree = nodes;
}

// Where the walk down the tree along a bit pattern (the first bit in bit 31) stops.
struct IHuffWalk
{
    // Counts the bit that found no child too, so a pattern that matches no word still consumes at
    // least one bit.
    unsigned bits; // taken, including the one that left the tree
    unsigned node;
    bool ended;    // at a leaf or off the tree
};

// Follows the pattern until a leaf, a missing child or maxBits, whichever comes first. With ended
// false the walk ran out of bits at an inner node, and the caller has to continue from there with
// more of them.
IHuffWalk IHuffFollow(const Mp3HuffNode* tree, uint32_t pattern, unsigned maxBits)
{
    IHuffWalk w{0, 0, false};
    while (tree[w.node].x < 0)
    {
        // This test comes after the leaf test in the loop condition, so a word of exactly maxBits
        // bits still counts as ended. It also keeps the shift below from going negative when
        // maxBits is 32.
        if (w.bits == maxBits)
            return w;
        unsigned child = (unsigned)tree[w.node].child[(pattern >> (31 - w.bits)) & 1];
        ++w.bits;
        if (!child)
        {
            // The node stays at the last inner node, whose negative x later tells IHuffResult that
            // no word matched.
            w.ended = true;
            return w;
        }
        w.node = child;
    }
    w.ended = true;
    return w;
}

// Bits the longest walk below `node` takes (a missing child takes one).
unsigned IHuffDepth(const Mp3HuffNode* tree, unsigned node)
{
    if (tree[node].x >= 0)
        return 0;
    unsigned deepest = 0;
    for (unsigned bit = 0; bit < 2; ++bit)
    {
        unsigned child = (unsigned)tree[node].child[bit];
        // A missing child adds no depth of its own, but the + 1 below still counts the bit that
        // discovers it. A sub-table sized by this result therefore settles dead ends as well as
        // words.
        unsigned d = child ? IHuffDepth(tree, child) : 0;
        deepest = d > deepest ? d : deepest;
    }
    return deepest + 1;
}

// The lookup result of a walk along `pattern`, of which the first `known` bits are looked up.
uint32_t IHuffResult(const Mp3HuffNode* tree, const IHuffWalk& w, uint32_t pattern,
                     unsigned known, bool quad, bool escapes)
{
    // Packs the value in bits 0 to 7, the bits consumed from bit 8 and, when MP3_HUFF_SIGNED is
    // set, the signs from bit 16. Table 1 with the stream 000 1 0 gives the pair (1,1): value
    // 0x11, 3 code bits and 2 sign bits, so MP3_HUFF_SIGNED | 0x10511, with sign bit 0 set because
    // x is negative.
    const Mp3HuffNode& n = tree[w.node];
    unsigned value = 0;
    unsigned count = quad ? 4 : 2;
    unsigned parts[4] = {};
    // Off the tree x is negative, so the value stays 0 with no signs to read. The entry then comes
    // out as all zeros plus the bits taken, and the reader still moves forward on a corrupt
    // stream.
    if (n.x >= 0)
    {
        // A pair has x in the low and y in the high nibble, so the parts come out as x, y. A
        // quadruple has v in bit 3, so the shift runs downwards to give v, w, x, y, the order in
        // which their signs follow in the stream.
        value = quad ? (unsigned)n.x : (unsigned)(n.x | (n.y << 4));
        for (unsigned k = 0; k < count; ++k)
            parts[k] = quad ? (value >> (3 - k)) & 1 : (value >> (4 * k)) & 15;
    }
    uint32_t result = (w.bits << 8) | value;
    // Without MP3_HUFF_SIGNED the count covers the code word alone, and linbits and signs are left
    // to be read separately. This applies to the whole pair even if only one value is 15, since
    // the x escape comes before the x sign and the y part follows both.
    if (escapes && (parts[0] == 15 || parts[1] == 15))
        return result; // the linbits come before the signs
    unsigned bits = w.bits;
    uint32_t signs = 0;
    for (unsigned k = 0; k < count; ++k)
    {
        // A zero has no sign bit in the stream, so it must not consume one.
        if (!parts[k])
            continue;
        // The next sign lies beyond the bits this entry was indexed by, so it can't be known here.
        // Signs already gathered are dropped and the unsigned form is returned; in the example
        // above, with only 4 known bits, that is 0x311.
        if (bits == known)
            return result;
        signs |= ((pattern >> (31 - bits)) & 1) << k;
        ++bits;
    }
    return MP3_HUFF_SIGNED | (signs << 16) | (bits << 8) | value;
}

// Fills the lookups of a table into `look` (null to count them); returns the entries used.
unsigned IHuffLookups(const Mp3HuffNode* tree, bool quad, bool escapes, uint32_t* look)
{
    // The first 2^root entries are indexed by the next root bits of the stream; sub-tables for
    // longer words are appended after them. Sizes depend on the tree alone, so a counting pass
    // with a null look returns exactly what the filling pass will use.
    constexpr unsigned root = MP3_HUFF_ROOT_BITS;
    unsigned used = 1u << root;
    for (uint32_t i = 0; i < (1u << root); ++i)
    {
        uint32_t pattern = i << (32 - root);
        // Bits below the root window are zero here, but the walk is limited to root bits and never
        // looks at them. A short word is found for every index that begins with it: the 1-bit word
        // of table 1 fills the upper half of the root entries.
        IHuffWalk w = IHuffFollow(tree, pattern, root);
        if (w.ended)
        {
            if (look)
                look[i] = IHuffResult(tree, w, pattern, root, quad, escapes);
            continue;
        }
        // The walk stopped at an inner node, so at least one more bit is needed and sub is 1 or
        // more.
        unsigned sub = IHuffDepth(tree, w.node);
        // The sub-table offset has only the low 16 bits of a link entry, and sub sits directly
        // above it. The index bits of both levels together must also fit the 32-bit pattern.
        ASSERT(sub + root <= 32 && used + (1u << sub) <= 0xFFFF);
        if (look)
        {
            // The offset is relative to the start of this table's lookup, not to the shared block,
            // so tables can point at the same array without adjustment.
            look[i] = MP3_HUFF_LINK | (sub << 16) | used;
            for (uint32_t k = 0; k < (1u << sub); ++k)
            {
                // Puts the sub-table index directly below the root bits. The sub-table is as deep
                // as the longest walk under this node, so the second walk ends within root + sub
                // bits although it is allowed 32. No room is added for signs, so the longest words
                // may come out unsigned.
                uint32_t full = pattern | (k << (32 - root - sub));
                look[used + k] =
                    IHuffResult(tree, IHuffFollow(tree, full, 32), full, root + sub, quad, escapes);
            }
        }
        used += 1u << sub;
    }
    return used;
}

} // namespace

void Mp3BuildTables()
{
    // Clears the old pointers without freeing them, so Mp3FreeTables must run before the tables
    // are built a second time. It also leaves tree and look null for table 0, which has no code
    // words.
    memset(&s_mp3, 0, sizeof(s_mp3));
    // One block with a fixed stride: table t starts at t * MP3_HUFF_MAX_NODES. MP3_HUFF_TABLES has
    // to cover the 32 pair tables and the two quadruple tables at 32 and 33.
    s_mp3.trees = (Mp3HuffNode*)ALLOC(sizeof(Mp3HuffNode) * MP3_HUFF_MAX_NODES * MP3_HUFF_TABLES);
    for (unsigned t = 0; t < 32; ++t)
    {
        const IHuffSource& src = s_mp3HuffSources[t];
        s_mp3.huff[t].linbits = src.linbits;
        if (!src.code)
            continue;
        IHuffBuild(&s_mp3.huff[t], s_mp3.trees + t * MP3_HUFF_MAX_NODES, src.code, src.len,
                   src.size * src.size, src.size, false);
    }
    IHuffBuild(&s_mp3.huff[32], s_mp3.trees + 32 * MP3_HUFF_MAX_NODES, s_mp3CodeA, s_mp3LenA, 16, 0,
               true);
    uint16_t codeB[16];
    uint8_t lenB[16];
    for (unsigned i = 0; i < 16; ++i)
    {
        // Index 0 becomes 1111 and index 15 becomes 0000. With all words 4 bits long and
        // different, the set is prefix-free.
        codeB[i] = (uint16_t)(15 - i);
        lenB[i] = 4;
    }
    IHuffBuild(&s_mp3.huff[33], s_mp3.trees + 33 * MP3_HUFF_MAX_NODES, codeB, lenB, 16, 0, true);

    // Lookups, shared by the tables that share code words (they differ in linbits only).
    auto sharesWith = [](unsigned t) -> unsigned
    {
        // Returns the lowest table with the same code words, or t itself. Escaping must match too,
        // since a value of 15 is packed differently when linbits follow. So 5 maps to 4, 15 to 14,
        // 17 to 23 map to 16, and 25 to 31 to 24. The test t < 32 comes before the sources are
        // read, as the quadruple tables have no entry there.
        for (unsigned e = 0; e < t && t < 32; ++e)
            if (s_mp3HuffSources[e].code == s_mp3HuffSources[t].code &&
                (s_mp3HuffSources[e].linbits != 0) == (s_mp3HuffSources[t].linbits != 0))
                return e;
        return t;
    };
    size_t total = 0;
    // Counts first so that all lookups fit one exact allocation. The filling loop below must pick
    // the same tables with the same flags, or it would write past the block.
    for (unsigned t = 0; t < MP3_HUFF_TABLES; ++t)
        if (s_mp3.huff[t].tree && sharesWith(t) == t)
            total += IHuffLookups(s_mp3.huff[t].tree, t >= 32, s_mp3.huff[t].linbits, nullptr);
    s_mp3.looks = (uint32_t*)ALLOC(sizeof(uint32_t) * total);
    uint32_t* next = s_mp3.looks;
    for (unsigned t = 0; t < MP3_HUFF_TABLES; ++t)
    {
        if (!s_mp3.huff[t].tree)
            continue;
        unsigned e = sharesWith(t);
        if (e != t)
        {
            // The table e is lower than t, so its look was set earlier in this same loop.
            s_mp3.huff[t].look = s_mp3.huff[e].look;
            continue;
        }
        s_mp3.huff[t].look = next;
        next += IHuffLookups(s_mp3.huff[t].tree, t >= 32, s_mp3.huff[t].linbits, next);
    }

    s_mp3.pow43 = (float*)ALLOC(sizeof(float) * MP3_POW_ENTRIES);
    // Magnitudes only: entry 8 is 16 and entry 27 is 81. The sign has to be applied by the user of
    // the table.
    for (unsigned i = 0; i < MP3_POW_ENTRIES; ++i)
        s_mp3.pow43[i] = (float)pow((double)i, 4.0 / 3.0);
    for (unsigned k = 0; k < 256; ++k)
    {
        // Both are pure attenuations starting at 1 for k = 0: gainHalf[3] is 2^-1.5, about 0.354,
        // and gainQuad[3] is 2^-6. From k = 75 on, gainQuad is too small for a float and becomes
        // 0.
        s_mp3.gainHalf[k] = (float)pow(2.0, -0.5 * k);
        s_mp3.gainQuad[k] = (float)pow(2.0, -2.0 * k);
    }

    const double pi = 3.14159265358979323846;
    for (unsigned i = 0; i < 36; ++i)
    {
        double normal = sin((i + 0.5) * pi / 36);
        s_mp3.win[0][i] = (float)normal;
        // Start window: the long rising half, six ones, the falling half of a 12-point sine and
        // six zeros. The short slope runs from sin(6.5 pi / 12), about 0.99, at 24 down to
        // sin(11.5 pi / 12), about 0.13, at 29, to overlap with a following short block.
        s_mp3.win[1][i] = (float)(i < 18   ? normal
                                  : i < 24 ? 1.0
                                  : i < 30 ? sin((i - 18 + 0.5) * pi / 12)
                                           : 0.0);
        // Stop window, the mirror image of the start window: win[3][i] equals win[1][35 - i].
        s_mp3.win[3][i] = (float)(i < 6    ? 0.0
                                  : i < 12 ? sin((i - 6 + 0.5) * pi / 12)
                                  : i < 18 ? 1.0
                                           : normal);
        // Short blocks proper use winShort. Row 2 holds the normal window because in a mixed block
        // the lowest subbands are still transformed as long ones.
        s_mp3.win[2][i] = (float)normal;
    }
    for (unsigned i = 0; i < 12; ++i)
        s_mp3.winShort[i] = (float)sin((i + 0.5) * pi / 12);
    // Inverse MDCT rows of the unique outputs: 36-point y[0..8] and y[18..26], 12-point y[0..2]
    // and y[6..8]; the others follow by the transform's symmetry.
    for (unsigned r = 0; r < 18; ++r)
    {
        // Rows 0 to 8 are outputs 0 to 8 and rows 9 to 17 are outputs 18 to 26. The rest follow
        // from y[17 - i] = -y[i] in the first half and y[53 - i] = y[i] in the second, so y[35] is
        // y[18].
        unsigned i = r < 9 ? r : r + 9;
        for (unsigned k = 0; k < 18; ++k)
        {
            s_mp3.imdct36[r][k] = (float)cos(pi / 72 * (2 * i + 19) * (2 * k + 1));
        }
    }
    for (unsigned n = 0; n < 32; ++n)
        for (unsigned k = 0; k < 32; ++k)
            s_mp3.dct32T[n][k] = (float)cos(pi * (2 * n + 1) * k / 64);
    for (unsigned r = 0; r < 6; ++r)
    {
        // The same folding at 12 points: rows 3 to 5 are outputs 6 to 8, with y[5 - i] = -y[i] and
        // y[17 - i] = y[i].
        unsigned i = r < 3 ? r : r + 3;
        for (unsigned k = 0; k < 6; ++k)
            s_mp3.imdct12[r][k] = (float)cos(pi / 24 * (2 * i + 7) * (2 * k + 1));
    }
    // Factors for a DCT that halves its length at each step: level 0 has 16 entries for n = 32,
    // and level 4 has one for n = 2, 0.5 / cos(pi / 4), about 0.707. The angle stays below pi / 2,
    // so the cosine never reaches 0.
    for (unsigned level = 0, n = 32; n >= 2; ++level, n /= 2)
        for (unsigned i = 0; i < n / 2; ++i)
            s_mp3.dctScale[level][i] = (float)(0.5 / cos(pi * (2 * i + 1) / (2.0 * n)));
    for (unsigned i = 0; i < 8; ++i)
    {
        // Normalises c so that aliasCs^2 + aliasCa^2 = 1, which makes each butterfly a rotation
        // that keeps the energy. For c = -0.6, d is about 1.166, giving about 0.857 and -0.514.
        double c = s_mp3AliasC[i];
        double d = sqrt(1.0 + c * c);
        s_mp3.aliasCs[i] = (float)(1.0 / d);
        s_mp3.aliasCa[i] = (float)(c / d);
    }
    for (unsigned i = 0; i < 512; ++i)
    {
        // Indices past 256 are mirrored from 512 - i: entry 257 takes -(-74992) from entry 255,
        // while entry 320, a multiple of 64, keeps the sign of entry 192 and takes 6574.
        int32_t d;
        if (i <= 256)
            d = s_mp3SynthWindowHalf[i];
        else
            d = (i % 64) == 0 ? s_mp3SynthWindowHalf[512 - i] : -s_mp3SynthWindowHalf[512 - i];
        // The stored values are D times 65536, so halving them gives D times 32768 and puts the
        // synthesis output on the 16-bit sample scale. The centre entry 75038 becomes 37519.
        s_mp3.synthWin[i] = (float)d * 0.5f;
    }
}

void Mp3FreeTables()
{
    // The huff[t].tree and huff[t].look pointers lead into the first two blocks, so no decoding
    // may be in progress now or start again before Mp3BuildTables has run. The tables stored
    // inside s_mp3 itself need no release.
    FREE(s_mp3.trees);
    FREE(s_mp3.looks);
    FREE(s_mp3.pow43);
    s_mp3.trees = nullptr;
    s_mp3.looks = nullptr;
    s_mp3.pow43 = nullptr;
}
