/*
 * Checks a bit writer and reader that share one layout: fields follow each other from the lowest
 * bit of each byte upwards. The writer holds back bits that don't fill a byte, so BitWriterFlush
 * must come before the array is read. The reader never fails outright; it supplies zeros past the
 * end and records that in BitReaderIsComplete.
 */
#include "Base/Services/BitIo.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <vector>

TEST(BitWriter, PacksLowBitsFirst)
{
    TArray<uint8_t> bytes;
    BitWriter writer;
    BitWriterInitArray(&writer, &bytes);
    BitWriterWrite(&writer, 3, 5);
    // The 5 takes bits 0 to 2 and the 1 lands on bit 3, so the byte is 5 + 8 = 0x0D.
    BitWriterWrite(&writer, 5, 1);
    ASSERT_EQ(bytes.Count(), 1u);
    EXPECT_EQ(bytes[0], 0x0D);

    // 32 bits on top of 7 held bits still fit the rack.
    BitWriterWrite(&writer, 7, 0x55);
    // The first of these ones fills the top of 0x55, giving 0xD5. The other 31 make three bytes of
    // 0xFF and 0x7F, whose top bit is the zero left by the flush.
    BitWriterWrite(&writer, 32, 0xFFFFFFFF);
    BitWriterWrite(&writer, 0, 0);
    BitWriterFlush(&writer);
    const uint8_t expected[] = {0x0D, 0xD5, 0xFF, 0xFF, 0xFF, 0x7F};
    ASSERT_EQ(bytes.Count(), arrsize(expected));
    for (unsigned i = 0; i < arrsize(expected); ++i)
        EXPECT_EQ(bytes[i], expected[i]) << i;
}

TEST(BitReader, ReadsBackWhatWasWritten)
{
    const uint8_t one = 0x0D;
    BitReader reader;
    BitReaderInitData(&reader, &one, 1);
    EXPECT_EQ(BitReaderRead(&reader, 3), 5u);
    // Complete means that no read has gone past the end, not that the data is used up: 5 bits are
    // still unread here.
    EXPECT_EQ(BitReaderIsComplete(&reader), 1);
    EXPECT_EQ(BitReaderRead(&reader, 5), 1u);
    EXPECT_EQ(BitReaderBytesUsed(&reader), 1u);
    EXPECT_EQ(BitReaderIsComplete(&reader), 1);

    // Random fields round-trip, checked against a plain bit list.
    TArray<uint8_t> bytes;
    BitWriter writer;
    BitWriterInitArray(&writer, &bytes);
    std::vector<std::pair<unsigned, uint32_t>> fields;
    std::vector<bool> bits;
    TestRng rng(123456789);
    for (int i = 0; i < 2000; ++i)
    {
        const uint32_t x = rng.Next();
        const unsigned count = x % 33;
        // The 32-bit case stands apart because shifting a 32-bit value by 32 is undefined.
        // Narrower values are masked since the writer asserts on bits outside the field.
        const uint32_t value = count == 32 ? x * 2654435761u : (x * 2654435761u) & ((1u << count) - 1);
        fields.push_back({count, value});
        BitWriterWrite(&writer, count, value);
        for (unsigned b = 0; b < count; ++b)
            bits.push_back((value >> b) & 1);
    }
    BitWriterFlush(&writer);
    // A partly filled last byte counts as a whole one.
    ASSERT_EQ(bytes.Count(), (bits.size() + 7) / 8);
    for (size_t b = 0; b < bits.size(); ++b)
        ASSERT_EQ((bytes[(unsigned)(b / 8)] >> (b % 8)) & 1, bits[b] ? 1 : 0) << b;

    BitReaderInitArray(&reader, &bytes);
    for (const auto& [count, value] : fields)
        ASSERT_EQ(BitReaderRead(&reader, count), value);
    EXPECT_EQ(BitReaderIsComplete(&reader), 1);
}

TEST(BitReader, FlagsReadsPastTheEnd)
{
    const uint8_t one = 0xA7;
    BitReader reader;
    BitReaderInitData(&reader, &one, 1);
    EXPECT_EQ(BitReaderRead(&reader, 8), 0xA7u);
    EXPECT_EQ(BitReaderRead(&reader, 0), 0u);
    EXPECT_EQ(BitReaderIsComplete(&reader), 1);
    EXPECT_EQ(BitReaderRead(&reader, 8), 0u);
    EXPECT_EQ(BitReaderIsComplete(&reader), 0);

    // Missing high bits read as zero.
    BitReaderInitData(&reader, &one, 1);
    EXPECT_EQ(BitReaderRead(&reader, 4), 0x7u);
    // The low half of 0xA7 is gone, so this read gets the 4 bits of 0xA and 8 zeros above them,
    // and the reader stops being complete.
    EXPECT_EQ(BitReaderRead(&reader, 12), 0xAu);
    EXPECT_EQ(BitReaderIsComplete(&reader), 0);

    // A reader without data acts like one at its end: reading 0 bits is fine, reading 1 bit clears
    // the flag.
    BitReaderInit(&reader);
    EXPECT_EQ(BitReaderRead(&reader, 0), 0u);
    EXPECT_EQ(BitReaderIsComplete(&reader), 1);
    EXPECT_EQ(BitReaderRead(&reader, 1), 0u);
    EXPECT_EQ(BitReaderIsComplete(&reader), 0);
}

TEST(BitWriterDeathTest, RejectsValuesWiderThanTheirField)
{
    TArray<uint8_t> bytes;
    BitWriter writer;
    BitWriterInitArray(&writer, &bytes);
    // The value 8 needs 4 bits and the field has 3.
    EXPECT_DEATH(BitWriterWrite(&writer, 3, 8), "MathBitMaskCreate");
    BitWriter none;
    BitWriterInit(&none);
    EXPECT_DEATH(BitWriterWrite(&none, 1, 1), "m_targetArray");
}
