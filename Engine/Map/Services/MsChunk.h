// Map chunk record streams: the tagged records every map component's payload is made of.
//
// A record is a tag byte followed, in the raw and bloated stages (0 and 2), by a u32 length and
// that many data bytes; in the stripped stage (1, and any other value) by the data alone, whose
// size the reader must know from its layout. Readers walk a caller's cursor toward an end pointer
// and never read past it: a header that does not fit answers false with the cursor unchanged, a
// record whose length runs past the end answers false after its header. Writers append to a
// caller's byte array and name positions by offset (the array may move as it grows).
//
// Stateless; any thread. Misuse (a tag of 256 or more, a length asked for or patched in the
// stripped stage, skipping in the stripped stage) is an assertion.
#pragma once

#include "Base/Rtl/Array.h"

enum : unsigned
{
    MAP_STAGE_RAW = 0,
    MAP_STAGE_STRIP = 1,
    MAP_STAGE_BLOATED = 2,
    MAP_STAGES = 3,
};

constexpr unsigned MS_CHUNK_HEADER_BYTES = 5; // tag and length, raw and bloated stages

// Reads one header and checks its tag. Bloated and raw stages: true when the tag matches and the
// data fits (the length written when asked). Stripped: `bytes` must be null.
bool MsChunkReadTag(unsigned stage, const uint8_t** cursor, const uint8_t* end, unsigned tag, uint32_t* bytes);
// The next header whatever its tag; in the stripped stage the length is not written.
bool MsChunkReadNext(unsigned stage, const uint8_t** cursor, const uint8_t* end, uint32_t* tag, uint32_t* bytes);
// Steps over one whole record (not in the stripped stage). On false the cursor may lie past the
// end and must not be read from.
bool MsChunkSkip(unsigned stage, const uint8_t** cursor, const uint8_t* end);
// Appends a header; *lengthOffset (raw and bloated stages) receives the length field's offset for
// MsChunkPatchLength.
void MsChunkWriteTag(unsigned stage, unsigned tag, uint32_t length, uint32_t* lengthOffset, TArray<uint8_t>* out);
// Sets the length field at the offset to the bytes appended after it.
void MsChunkPatchLength(unsigned stage, uint32_t lengthOffset, TArray<uint8_t>* out);

// Little-endian field readers over a bounded cursor: false (cursor unchanged) when the field
// does not fit.
bool MsReadU8(const uint8_t** cursor, const uint8_t* end, uint8_t* value);
bool MsReadU16(const uint8_t** cursor, const uint8_t* end, uint16_t* value);
bool MsReadU32(const uint8_t** cursor, const uint8_t* end, uint32_t* value);
bool MsReadF32(const uint8_t** cursor, const uint8_t* end, float* value);
// Whether `bytes` more bytes fit before the end (in 64 bits, so that no count wraps).
inline bool MsFits(const uint8_t* cursor, const uint8_t* end, uint64_t bytes)
{
    return cursor <= end && bytes <= (uint64_t)(end - cursor);
}
// A little-endian float appended (integers: LeAppend16 and LeAppend32 of Base/Rtl/Endian.h).
void MsWriteF32(TArray<uint8_t>* out, float value);
