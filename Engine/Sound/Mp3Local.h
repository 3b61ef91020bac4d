// Internals of the Layer III decoder shared by its own files only.
#pragma once

#include "Engine/Sound/Mp3.h"

#include <cstdint>

enum : unsigned
{
    MP3_HUFF_TABLES = 34, // 0..31 pairs, 32 and 33 the quadruple tables A and B
    MP3_HUFF_MAX_NODES = 512,
    MP3_POW_ENTRIES = 8208,
    MP3_HUFF_ROOT_BITS = 10, // bits of the first lookup of a code word
    MP3_HUFF_LINK = 0x80000000u,
    MP3_HUFF_SIGNED = 0x40000000u,
};

struct Mp3HuffNode
{
    int16_t child[2];
    int16_t x; // -1 in inner nodes
    int16_t y;
};

// Code words are decoded by lookups: the next MP3_HUFF_ROOT_BITS bits index the root, whose
// entry is either a result or (MP3_HUFF_LINK set) a link to a second table indexed by the bits
// that follow: bits 0..15 its start in `look`, bits 16..20 its index bits. A result holds the
// value in bits 0..7 (x low nibble, y high nibble; v w x y in bits 3..0 for quadruples) and the
// bits the code took in bits 8..15. Bit patterns that are no code word take the bits up to
// the first one that leaves the code tree and give the value 0. Where the looked-up bits also
// hold the value's sign bits (and no linbits come between), the result has MP3_HUFF_SIGNED
// set, counts them in its bits and holds them in bits 16..19 (x, y; or v, w, x, y), 1 for
// negative.
struct Mp3HuffTable
{
    const Mp3HuffNode* tree; // null for table 0
    const uint32_t* look;    // null for table 0
    uint8_t linbits;
};

struct Mp3Bands
{
    uint16_t l[23]; // long-band starts, last 576
    uint16_t s[14]; // short-band starts per window, last 192
};

struct Mp3Tables
{
    Mp3HuffTable huff[MP3_HUFF_TABLES];
    Mp3HuffNode* trees;  // heap: every table's nodes
    uint32_t* looks;     // heap: every table's lookups
    float* pow43;        // heap: MP3_POW_ENTRIES
    float gainHalf[256]; // 2^(-k/2)
    float gainQuad[256]; // 2^(-2k)
    float win[4][36];    // by block type; 2 unused (short blocks use winShort)
    float winShort[12];
    float imdct36[18][18];
    float imdct12[6][6];
    float dctScale[5][16]; // 1 / (2 cos) of each recursion level of the 32-point DCT
    float aliasCs[8];
    float aliasCa[8];
    alignas(64) float synthWin[512]; // the standard's window, scaled by 32768
    // The 32-point DCT of the synthesis as a matrix, by input:
    // dct32T[n][k] = cos(pi (2n + 1) k / 64).
    alignas(64) float dct32T[32][32];
    bool hasSse;
    bool has3dNow;
};

extern Mp3Tables s_mp3;
extern const Mp3Bands s_mp3Bands[9];
extern const uint8_t s_mp3Pretab[22];

// Kernels picked at start-up.
// Synthesis of one granule of one channel: the 18 time slots of 32 subband samples through the
// DCT, the channel's ring (`*slot` is its newest vector) and the window, to the channel's 16-bit
// samples of the granule's interleaved PCM (`pcm` is its first sample).
using Mp3SynthProc = void (*)(float (*ring)[64], unsigned* slot, const float (*time)[32],
                              int16_t* pcm, unsigned channel, unsigned channels);
extern Mp3SynthProc s_mp3Synth;
// 36-point inverse MDCT of all 32 subbands of a granule of long blocks (18 lines each in `xr`),
// windowed by `blockType`, overlapped with the channel's `overlap` (which takes the next one)
// and with the odd samples of the odd subbands negated: the 18 time slots of 32 subband
// samples that the synthesis takes.
using Mp3ImdctLongProc = void (*)(const float* xr, unsigned blockType, float (*overlap)[32],
                                  float (*time)[32]);
extern Mp3ImdctLongProc s_mp3ImdctLong;

void Mp3BuildTables();
void Mp3PickKernels();
void Mp3FreeTables();

void Mp3Dct32(const float* in, float* out);
// 36-point inverse MDCT of one subband's 18 lines with the window `win` (36 values) and
// overlap-add: writes 18 samples to `out` and the next overlap (18 values).
void Mp3Imdct36(const float* in, const float* win, float* overlap, float* out);

// Decodes the current frame's audio; appends PCM to `mp->pcm`. Always 1.
int Mp3DecodeFrameL3(Mp3Decoder* mp);
