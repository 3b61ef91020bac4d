/*
 * Tests the packed form of the mission summary in both directions. Random summaries are packed and
 * unpacked and must come back byte for byte, which covers the current version 7. Records of
 * versions 3 to 6 built by SummaryRecordWriter show what each upgrade step keeps, makes or drops.
 * The remaining tests feed records with a wrong version, too many entries or missing bytes, and
 * expect a return of 0.
 */
#include "Vy/Mission/MissionCliSummary.h"

#include "Tests/Support/SummaryRecordWriter.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// The fixed numbers are those SummaryRecordWriter puts in its records; only w0 differs from case
// to case, because the upgrade from version 3 reads it.
void IExpectHeader(const MissionCliSummary& s, uint32_t w0)
{
    EXPECT_EQ(s.head2, 0xBEEFu);
    EXPECT_EQ(s.head4, 0x11223344u);
    EXPECT_EQ(s.w0, w0);
    EXPECT_EQ(s.w2, 2u);
    EXPECT_EQ(s.w3, 3u);
    EXPECT_EQ(s.w4, 4u);
    EXPECT_EQ(s.w5, 5u);
}

// Masks each field to the width it has in the record, so that packing loses nothing and the result
// can be compared whole. The caller keeps count within MISSION_SUMMARY_ENTRIES.
MissionCliSummary IRandomSummary(TestRng& rng, unsigned count)
{
    // Entries from count upwards stay zero, and the round trip compares them too.
    MissionCliSummary s = {};
    s.w0 = rng.Next();
    s.bits0 = rng.Next() & 0xF;
    s.w2 = rng.Next();
    s.w3 = rng.Next();
    s.w4 = rng.Next();
    s.w5 = rng.Next();
    s.count = count;
    for (unsigned i = 0; i < count; ++i)
    {
        s.entryA[i] = rng.Next() & 0xFFFF;
        s.entryB[i] = rng.Next() & 0xFFFF;
        s.entryC[i] = rng.Next() & 0xFF;
    }
    s.bits4 = rng.Next() & 0x1F;
    s.head2 = rng.Next() & 0xFFFF;
    s.head4 = rng.Next();
    s.bit9 = rng.Next() & 1;
    s.bits10 = rng.Next() & 0xF;
    s.bit14 = rng.Next() & 1;
    s.bit16 = rng.Next() & 1;
    s.bit15 = rng.Next() & 1;
    return s;
}

TEST(MissionCliSummary, PackThenUnpackKeepsEveryField)
{
    TestRng rng(0x5EED);
    for (unsigned count = 0; count <= MISSION_SUMMARY_ENTRIES; ++count)
    {
        for (int round = 0; round < 20; ++round)
        {
            const MissionCliSummary in = IRandomSummary(rng, count);
            TArray<uint8_t> bytes;
            MissionCliSummaryPack(&in, &bytes);
            // 37 fixed bytes and 5 for each entry (two of 16 bits, one of 8): 2 entries make 47
            // bytes.
            ASSERT_EQ(bytes.Count(), 37 + 5 * count);
            EXPECT_EQ(bytes[0], 7);
            EXPECT_EQ(bytes[1], 0);
            EXPECT_EQ(bytes[32], count);
            EXPECT_EQ(bytes[33] | bytes[34] | bytes[35] | bytes[36], 0) << "carried word";
            MissionCliSummary out;
            // Starts at a value that is neither answer, so the check below also shows that it was
            // written.
            int upgraded = -1;
            ASSERT_EQ(MissionCliSummaryUnpack(bytes.Count(), bytes.Ptr(), &out, &upgraded), 1);
            EXPECT_EQ(upgraded, 0);
            // Compares the unused entries as well: out starts uninitialised, so the unpack has to
            // fill the whole struct.
            EXPECT_EQ(std::memcmp(&in, &out, sizeof(in)), 0) << "count " << count;
        }
    }
}

TEST(MissionCliSummary, PackPlacesTheBitFields)
{
    MissionCliSummary s = {};
    s.bits0 = 0xA;
    s.bits4 = 0x15;
    s.bit9 = 1;
    s.bits10 = 0x9;
    s.bit14 = 1;
    s.bit15 = 1;
    s.bit16 = 1;
    TArray<uint8_t> bytes;
    MissionCliSummaryPack(&s, &bytes);
    // The top byte is widened to unsigned first, since as an int its high bit would be shifted
    // into the sign. The word here is 0x1E75A.
    const uint32_t bits = bytes[28] | bytes[29] << 8 | bytes[30] << 16 | (uint32_t)bytes[31] << 24;
    EXPECT_EQ(bits, 0xAu | 0x15u << 4 | 1u << 9 | 0x9u << 10 | 1u << 14 | 1u << 15 | 1u << 16);
}

TEST(MissionCliSummary, OlderVersionsUpgrade)
{
    struct Case
    {
        unsigned version;
        uint32_t w0;
        uint32_t bits;
        unsigned count;
        // Set to 1 for version 3 only; versions 4 to 6 are converted too but report 0.
        int upgraded;
        uint32_t bits0, bits4, bit9, bits10, bit14, bit15, bit16;
    };
    // Bit 14 is clear in the version 4 row and comes out set, while the version 5 row holding just
    // 0x2 keeps it clear.
    const Case cases[] = {
        // Version 3: bits 0-13 made afresh from w0's bits 20-23 (7 or 8 give 2), bit 14 set by
        // the 4 -> 5 step; bits 15 and 16 dropped by the 6 -> 7 step.
        {3, 7u << 20, 0xFFFFFFFF, 0, 1, 2, 0, 0, 0, 1, 0, 0},
        {3, 8u << 20, 0, 2, 1, 2, 0, 0, 0, 1, 0, 0},
        {3, 5u << 20, 0, 3, 1, 1, 0, 0, 0, 1, 0, 0},
        {4, 0, 0x1 | 0x3 << 4 | 1 << 9 | 0x5 << 10 | 1 << 15, 2, 0, 1, 3, 1, 5, 1, 0, 0},
        {5, 0, 0x2 | 1 << 14 | 1 << 16, 1, 0, 2, 0, 0, 0, 1, 0, 0},
        {5, 0, 0x2, 5, 0, 2, 0, 0, 0, 0, 0, 0},
        {6, 0, 0xF | 1 << 14 | 1 << 15 | 1 << 16, 4, 0, 15, 0, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " count " << c.count);
        const Bytes record = SummaryRecordWriter::Record(c.version, c.w0, c.bits, c.count);
        MissionCliSummary s;
        int upgraded = -1;
        ASSERT_EQ(MissionCliSummaryUnpack((unsigned)record.size(), record.data(), &s, &upgraded), 1);
        EXPECT_EQ(upgraded, c.upgraded);
        IExpectHeader(s, c.w0);
        EXPECT_EQ(s.count, c.count);
        for (unsigned i = 0; i < c.count; ++i)
        {
            EXPECT_EQ(s.entryA[i], 100 + i);
            EXPECT_EQ(s.entryB[i], 200 + i);
            // Entries before version 6 take 4 bytes and have no entryC, so it reads as 0.
            EXPECT_EQ(s.entryC[i], c.version >= 6 ? 30 + i : 0);
        }
        EXPECT_EQ(s.bits0, c.bits0);
        EXPECT_EQ(s.bits4, c.bits4);
        EXPECT_EQ(s.bit9, c.bit9);
        EXPECT_EQ(s.bits10, c.bits10);
        EXPECT_EQ(s.bit14, c.bit14);
        EXPECT_EQ(s.bit15, c.bit15);
        EXPECT_EQ(s.bit16, c.bit16);
    }
}

TEST(MissionCliSummary, BadRecordsFail)
{
    // Writes as many entry bytes as count promises, so that a refusal comes from the version or
    // the count and not from a short record.
    auto record = [](unsigned version, unsigned count, unsigned entryBytes)
    {
        SummaryRecordWriter r;
        r.Header(version, 0, 0, count);
        if (version >= 4)
            r.U32(0);
        for (unsigned i = 0; i < count * entryBytes; ++i)
            r.U8(i);
        return r.bytes;
    };
    const Bytes cases[] = {
        record(8, 0, 5), record(2, 0, 4), record(0, 0, 4), record(0xFFFF, 0, 5),
        record(7, 6, 5), record(6, 6, 5), record(5, 6, 4), record(4, 6, 4),
        record(3, 6, 4), Bytes{7},        Bytes{},
    };
    for (const Bytes& bytes : cases)
    {
        MissionCliSummary s;
        // A non-zero start shows that a failed unpack still clears the output.
        s.w0 = 1;
        EXPECT_EQ(MissionCliSummaryUnpack((unsigned)bytes.size(), bytes.data(), &s, nullptr), 0)
            << "bytes " << bytes.size();
        EXPECT_EQ(s.w0, 0u);
    }
}

TEST(MissionCliSummary, EveryTruncationFails)
{
    struct Case
    {
        unsigned version;
        unsigned entryBytes;
    };
    for (const Case c : {Case{3, 4}, Case{4, 4}, Case{5, 4}, Case{6, 5}, Case{7, 5}})
    {
        for (unsigned count = 0; count <= MISSION_SUMMARY_ENTRIES; ++count)
        {
            SummaryRecordWriter r;
            r.Header(c.version, 0, 0, count);
            if (c.version >= 4)
                r.U32(0);
            for (unsigned i = 0; i < count * c.entryBytes; ++i)
                r.U8(i);
            MissionCliSummary s;
            // The full record has to be accepted first, or the refusals below could have some
            // cause other than the missing bytes.
            ASSERT_EQ(
                MissionCliSummaryUnpack((unsigned)r.bytes.size(), r.bytes.data(), &s, nullptr), 1)
                << "version " << c.version << " count " << count;
            // Each shorter prefix, down to nothing, is refused without reading past its end (the
            // copy on the heap lets the address sanitizer see any overread).
            for (size_t n = 0; n < r.bytes.size(); ++n)
            {
                std::vector<uint8_t> prefix(r.bytes.begin(), r.bytes.begin() + n);
                EXPECT_EQ(MissionCliSummaryUnpack((unsigned)n, prefix.data(), &s, nullptr), 0)
                    << "version " << c.version << " count " << count << " bytes " << n;
            }
        }
    }
}

} // namespace
