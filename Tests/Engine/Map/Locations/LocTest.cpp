// Locations: the stripped chunk expands into the bloated one record by record, the bloated chunk
// loads into its two lists in file order, and anything cut short or mistagged is refused.
#include "Engine/Map/Locations/Loc.h"

#include "Tests/Support/MapFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using mapfile::Bytes;

Bytes LocBloated(const Bytes& stripped, bool* ok)
{
    TArray<uint8_t> out;
    *ok = LocBloat((unsigned)stripped.size(), stripped.data(), &out);
    return Bytes(out.begin(), out.end());
}

} // namespace

TEST(Locations, StrippedRecordsExpandAsTheBloatedLayout)
{
    bool ok;
    const Bytes empty = LocBloated(mapfile::LocationsStripped({}), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(empty, (Bytes{0xF8, 0x23, 0x09, 0x09, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0}));

    // Tag 1 before tag 0, two records of tag 0: accepted, file order kept within a tag.
    const std::vector<std::pair<uint8_t, std::vector<mapfile::LocPoint>>> records = {
        {1, {{3, 4, 0, 0}}}, {0, {{1, 2, 128, 65535}}}, {0, {{-7, 8, 64, 2}, {9, 10, 255, 1000}}}};
    const Bytes bloated = LocBloated(mapfile::LocationsStripped(records), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(bloated, mapfile::LocationsBloated(records));

    LocData* loc = LocLoad((unsigned)bloated.size(), bloated.data());
    ASSERT_TRUE(loc);
    ASSERT_EQ(loc->lists[0].Count(), 3u);
    ASSERT_EQ(loc->lists[1].Count(), 1u);
    EXPECT_FLOAT_EQ(loc->lists[0][0].angle, 3.14159274f);
    EXPECT_FLOAT_EQ(loc->lists[0][0].value, 65534.0f);
    EXPECT_FLOAT_EQ(loc->lists[0][1].x, -7.0f);
    EXPECT_FLOAT_EQ(loc->lists[0][2].x, 9.0f);
    EXPECT_FLOAT_EQ(loc->lists[1][0].y, 4.0f);
    LocDestroy(loc);
}

TEST(Locations, AnglesExpandInTheFormatsUnitToTheLastBit)
{
    // Bits of the floats of byte x 0.0245436933, worked out apart; the exact quotient pi / 128
    // gives other last bits for all but 128.
    struct Case
    {
        uint8_t angle;
        uint32_t bits;
    };
    const Case cases[] = {{5, 0x3dfb53d2}, {7, 0x3e2fede0}, {112, 0x402fede0}, {128, 0x40490fdb}};
    for (const Case& c : cases)
    {
        bool ok;
        const Bytes bloated =
            LocBloated(mapfile::LocationsStripped({{0, {{0, 0, c.angle, 0}}}}), &ok);
        ASSERT_TRUE(ok);
        // Header 8 bytes, record tag and length 5, count 2, then x, y and value before the angle.
        ASSERT_GE(bloated.size(), 8u + 5 + 2 + 16);
        uint32_t bits;
        memcpy(&bits, &bloated[8 + 5 + 2 + 12], 4);
        EXPECT_EQ(c.bits, bits) << (int)c.angle;
    }
}

TEST(Locations, BadPayloadsAreRefused)
{
    const std::vector<std::pair<uint8_t, std::vector<mapfile::LocPoint>>> records = {{0, {{1, 2, 3, 4}, {5, 6, 7, 8}}}};
    const Bytes stripped = mapfile::LocationsStripped(records);
    const Bytes bloated = mapfile::LocationsBloated(records);
    // Every cut short copy fails both readers.
    for (size_t n = 0; n < stripped.size(); ++n)
    {
        TArray<uint8_t> out;
        EXPECT_FALSE(LocBloat((unsigned)n, stripped.data(), &out)) << n;
    }
    for (size_t n = 0; n < bloated.size(); ++n)
        EXPECT_EQ(LocLoad((unsigned)n, bloated.data()), nullptr) << n;

    // A tag other than 0, 1 and 255, a wrong signature or version.
    Bytes tag2 = mapfile::LocationsStripped({{2, {}}});
    TArray<uint8_t> out;
    EXPECT_FALSE(LocBloat((unsigned)tag2.size(), tag2.data(), &out));
    Bytes loadTag2 = mapfile::LocationsBloated({{2, {}}});
    EXPECT_EQ(LocLoad((unsigned)loadTag2.size(), loadTag2.data()), nullptr);
    for (size_t at : {0, 4})
    {
        Bytes bad = bloated;
        bad[at] ^= 1;
        EXPECT_EQ(LocLoad((unsigned)bad.size(), bad.data()), nullptr) << at;
    }
    // A record whose declared length does not hold its points.
    Bytes shortRecord = bloated;
    shortRecord[9] = 3; // tag 0's length: 3 bytes for a count of 2 points
    EXPECT_EQ(LocLoad((unsigned)shortRecord.size(), shortRecord.data()), nullptr);
}
