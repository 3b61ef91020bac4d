/*
 * Moves bit fields between integers and bytes through a 64-bit rack whose bit 0 is the next bit of
 * the stream. The reader tops the rack up a byte at a time until it holds the requested field; the
 * writer puts a field above the bits still waiting and hands every full byte to the target array.
 * A writer needs BitWriterInitArray before its first write and BitWriterFlush after its last, or
 * up to 7 bits stay behind in the rack.
 */
#include "Base/Services/BitIo.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"

void BitReaderInit(BitReader* reader)
{
    MemZero(reader, sizeof(*reader));
}

void BitReaderInitArray(BitReader* reader, const TArray<uint8_t>* array)
{
    BitReaderInitData(reader, array->Ptr(), array->Count());
}

void BitReaderInitData(BitReader* reader, const void* data, unsigned bytes)
{
    ASSERT(data || !bytes);
    BitReaderInit(reader);
    reader->m_start = reader->m_cursor = (const uint8_t*)data;
    reader->m_end = reader->m_start + bytes;
}

uint32_t BitReaderRead(BitReader* reader, unsigned bitCount)
{
    ASSERT_TEXT(bitCount <= 32, "bitCount <= 32");
    if (!reader->m_rackBitCount && reader->m_cursor == reader->m_end)
    {
        if (bitCount)
            reader->m_error = 1;
        return 0;
    }
    // A byte is added only while fewer than 32 bits are held, so the rack peaks at 39. Reading 3
    // then 7 bits from AD 01 gives 5 and leaves 10101; the second byte lands at bit 5, making
    // 0x35.
    while (reader->m_rackBitCount < bitCount)
    {
        if (reader->m_cursor == reader->m_end)
        {
            // The missing high bits read as 0.
            reader->m_error = 1;
            // Counting the missing bits as present keeps the subtraction below from wrapping and
            // leaves the rack empty, so later reads take the early exit.
            reader->m_rackBitCount = bitCount;
            break;
        }
        reader->m_rackData |= (uint64_t)*reader->m_cursor++ << reader->m_rackBitCount;
        reader->m_rackBitCount += 8;
    }
    const uint32_t value = (uint32_t)(reader->m_rackData & MathBitMaskCreate(bitCount));
    reader->m_rackData >>= bitCount;
    reader->m_rackBitCount -= bitCount;
    return value;
}

unsigned BitReaderBytesUsed(const BitReader* reader)
{
    return (unsigned)(reader->m_cursor - reader->m_start);
}

int BitReaderIsComplete(const BitReader* reader)
{
    // Bits left in the rack are ignored, so the padding of a flushed last byte does not count as
    // unread.
    return !reader->m_error && reader->m_cursor == reader->m_end;
}

void BitWriterInit(BitWriter* writer)
{
    writer->m_rackBitCount = 0;
    writer->m_rackData = 0;
    writer->m_targetArray = nullptr;
}

void BitWriterInitArray(BitWriter* writer, TArray<uint8_t>* target)
{
    BitWriterInit(writer);
    writer->m_targetArray = target;
}

void BitWriterWrite(BitWriter* writer, unsigned bitCount, uint32_t value)
{
    ASSERT_TEXT(bitCount <= 32, "bitCount <= 32");
    ASSERT_TEXT(!(value & ~MathBitMaskCreate(bitCount)), "!(value & ~MathBitMaskCreate(bitCount))");
    ASSERT_TEXT(writer->m_targetArray, "m_targetArray");
    ASSERT_TEXT(writer->m_rackBitCount + bitCount <= 8 * sizeof(writer->m_rackData),
                "m_rackBitCount + bitCount <= 8 * sizeof(m_rackData)");
    writer->m_rackData |= (uint64_t)value << writer->m_rackBitCount;
    writer->m_rackBitCount += bitCount;
    while (writer->m_rackBitCount >= 8)
    {
        writer->m_targetArray->Add((uint8_t)writer->m_rackData);
        writer->m_rackData >>= 8;
        writer->m_rackBitCount -= 8;
    }
}

void BitWriterFlush(BitWriter* writer)
{
    ASSERT_TEXT(writer->m_targetArray, "m_targetArray");
    ASSERT_TEXT(writer->m_rackBitCount < 8, "m_rackBitCount < 8");
    if (writer->m_rackBitCount)
        writer->m_targetArray->Add((uint8_t)writer->m_rackData);
    writer->m_rackData = 0;
    writer->m_rackBitCount = 0;
}
