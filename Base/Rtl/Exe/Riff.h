// RIFF-style chunk containers of the game's own content files (models, maps, terrain textures,
// sound and mission data).
//
// A container is an image in memory: a 5-byte header (the signature and a type 1..8) followed by
// chunks {32-bit id, 32-bit byte count, data}, no padding. Readers lock chunks by id; writers
// build chunks into byte arrays and save the whole container into one array. Chunks keep the
// order in which they were added; a later chunk of the same id replaces an earlier one; empty
// chunks are dropped when read ("Riff: Discarding zero byte chunk %u") and never saved.
//
// Structural errors of an opened image (short header, wrong signature, bad type) and misuse are
// assertions: callers check data from outside with RiffGetType first. Truncated trailing chunks
// are dropped silently (RiffIsWhole tells such an image). An HRiff is used by one thread at a time.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

constexpr uint32_t RIFF_SIGNATURE = 0x74736666; // the bytes 'f', 'f', 's', 't'
constexpr unsigned RIFF_HEADER_BYTES = 5;
constexpr unsigned RIFF_CHUNK_HEADER_BYTES = 8;

enum : unsigned
{
    RIFF_TYPE_INVALID = 0,
    RIFF_TYPES = 9,
};

// Flags of RiffOpen and of the container.
enum : unsigned
{
    RIFF_OPEN_NO_COPY =
        1, // keep the caller's image (alive and unchanged while the container lives)
    RIFF_CREATE_WRITE = 2,  // chunks may be written
    RIFF_CREATE_APPEND = 4, // only new chunks may be written
};

HRiff RiffOpen(unsigned flags, unsigned dataBytes, const void* data);
HRiff RiffCreate(unsigned type);
// The type of an image, or 0 when it is not a container.
unsigned RiffGetType(const void* data, unsigned bytes);
// Whether a container image's chunks fill it exactly: false for an image cut inside a chunk, or
// with bytes after its last chunk (the type is checked apart, with RiffGetType).
bool RiffIsWhole(const void* data, unsigned bytes);
// Null and 0 bytes for a missing or empty chunk (no lock taken).
const void* RiffChunkLock(HRiff riff, uint32_t id, unsigned* bytes);
void RiffChunkUnlock(HRiff riff, uint32_t id);
// The chunk's emptied byte array, to fill until RiffChunkEndWrite.
TArray<uint8_t>* RiffChunkBeginWrite(HRiff riff, uint32_t id);
void RiffChunkEndWrite(HRiff riff, uint32_t id);
// Appends the whole container to out.
void RiffSave(HRiff riff, TArray<uint8_t>* out);
