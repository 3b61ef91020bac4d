// The terrain's data codecs: the height codec of stripped terrain data, the run-length codec of
// shadow masks and the packed byte lists.
//
// Heights: for every 32 x 32 chunk in row-major chunk order, a header (DC base and escape base as
// signed 16-bit values, each with a 4-bit width - 1), a byte boundary, a Huffman description
// (alphabet 1024, lengths 1..18, first field 8 bits), 64 blocks of 4 x 4 samples (8 rows of 8
// blocks) and a byte boundary. A block is its DC coefficient (DC width bits plus the DC base)
// and 15 Huffman symbols s: 1023 escapes to a field of escape width bits plus the escape base,
// any other s is the coefficient s - 512. The block's samples are the two-level integer Haar
// inverse of the 4 x 4 coefficient matrix (columns, then rows): (a, b, c, d) becomes
// (a - b - c, a - b + c, a + b - d, a + b + d). The output is the chunk tiles, 4096 bytes each
// (32 x 32 little-endian floats, row by row), chunk after chunk.
//
// Shadow masks: rows of bits, each row a sequence of run bytes alternating 0-runs and 1-runs from
// a 0-run: n (0..254) is n bits then a flip, 255 is 254 bits without one; a row's runs add up to
// its length exactly. Decoding writes a row only within its (bits + 7) / 8 bytes: a run past the
// row's end fails the record.
//
// Packed byte lists: 8 bits count c, then (c > 0) a 3-bit width w of 1..7 and c values of w bits,
// then a byte boundary.
//
// Failures are values: truncated data, a refused Huffman description, a width of 0 or runs that
// do not add up are logged (where the cause is worth a line) and answered false; nothing is
// written or read past the caller's buffers. Stateless; any thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr unsigned TRN_CHUNK_SAMPLES = 32;
constexpr unsigned TRN_HEIGHT_ALPHABET = 1024;
constexpr unsigned TRN_HEIGHT_MAX_LENGTH = 18;
constexpr unsigned TRN_HEIGHT_FIRST_WIDTH = 8;
constexpr unsigned TRN_HEIGHT_ESCAPE = 1023;
constexpr int TRN_HEIGHT_SYMBOL_ZERO = 512;
constexpr unsigned TRN_HEIGHT_TILE_BYTES = TRN_CHUNK_SAMPLES * TRN_CHUNK_SAMPLES * 4;

// Decodes the heights of a terrain of width x height samples (multiples of 32, at most 4096) at
// *cursor, appending width x height x 4 bytes to `out`; the cursor moves past the bytes consumed
// (rounded up to a whole byte). False on truncated or refused data (out then holds what was
// decoded so far).
bool TrnCodecHeightDecode(uint32_t width, uint32_t height, const uint8_t** cursor, const uint8_t* end,
                          TArray<uint8_t>* out);

// Encodes `rows` rows of rowBits bits (inputStride bytes apart); writes at most `capacity` bytes.
// False when the output could not hold everything (*length = the bytes written).
bool TrnCodecShadowEncode(const uint8_t* input, unsigned rowBits, unsigned inputStride, unsigned rows,
                          uint8_t* output, size_t capacity, size_t* length);
// Decodes `rows` rows from the encodedBytes bytes at *cursor into rows outputStride bytes apart;
// the cursor moves past what was read. False when a row's runs overshoot or end early.
bool TrnCodecShadowDecode(size_t encodedBytes, const uint8_t** cursor, uint8_t* output, unsigned rowBits,
                          unsigned outputStride, unsigned rows);

constexpr unsigned TRN_PACKED_LIST_MAX = 255;
// Reads one packed byte list into values (up to 255 of them); false (logged) on a width of 0 or
// on data that ends inside the list. The cursor moves past the list's last byte.
bool TrnPackedListRead(const uint8_t** cursor, const uint8_t* end, uint8_t* values, unsigned* count);
