// Bit streams: fields of 0 to 32 bits packed least significant bit first into bytes.
//
// The first field written occupies the lowest bits of the first byte; a byte fills from its bit 0
// upward. The reader does not own its bytes and never fails hard: reading past the end gives 0
// bits and sets an error flag that stays set. Misusing the writer (a value wider than its field,
// no target) is an assertion failure. One owner per reader or writer; no locks.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

struct BitReader
{
    int m_error;
    unsigned m_rackBitCount;
    uint64_t m_rackData; // the next bit in bit 0
    const uint8_t* m_cursor;
    const uint8_t* m_start;
    const uint8_t* m_end;
};

struct BitWriter
{
    unsigned m_rackBitCount;
    uint64_t m_rackData;
    TArray<uint8_t>* m_targetArray;
};

// An empty source.
void BitReaderInit(BitReader* reader);
// The array's current bytes (the array must outlive the reader and not change).
void BitReaderInitArray(BitReader* reader, const TArray<uint8_t>* array);
void BitReaderInitData(BitReader* reader, const void* data, unsigned bytes);
// bitCount <= 32; missing bits read as 0 and set the error flag.
uint32_t BitReaderRead(BitReader* reader, unsigned bitCount);
// Bytes taken into the rack so far.
unsigned BitReaderBytesUsed(const BitReader* reader);
// 1 when no error occurred and every source byte has been taken into the rack.
int BitReaderIsComplete(const BitReader* reader);

void BitWriterInit(BitWriter* writer);
void BitWriterInitArray(BitWriter* writer, TArray<uint8_t>* target);
// bitCount <= 32 and the value must fit in it; whole bytes go to the target at once.
void BitWriterWrite(BitWriter* writer, unsigned bitCount, uint32_t value);
// Writes the last partial byte, zero-padded, and empties the rack.
void BitWriterFlush(BitWriter* writer);
