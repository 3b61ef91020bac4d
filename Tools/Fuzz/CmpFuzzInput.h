// The input layout of the decoder's fuzz target, shared with its seed writer:
//   u8   flags: bit 0 set when old data follows
//   u24  output size (little-endian); raised to the compressed size when smaller
//   u24  old-data size, then the old data (only with flag bit 0; cut to what the input holds)
//   ...  the compressed data, to the end of the input
#pragma once

#include <cstddef>
#include <cstdint>

enum : unsigned
{
    CMP_FUZZ_WITH_OLD = 1,
    CMP_FUZZ_MAX_OUTPUT = 1u << 20,
};
