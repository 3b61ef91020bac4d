/*
 * Converts the character summary between its struct and its little-endian byte record. Packing
 * appends the fields in record order, which differs from the order in the struct. Unpacking hands
 * the bytes to RecordUpgrade with a table of step functions, each of which checks its input and
 * rebuilds the whole record one version higher, and then decodes the version-7 layout alone.
 * Lengths and counts are checked before an entry is read, in each step and once more before
 * decoding.
 */
#include "Vy/Mission/MissionCliSummary.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Services/RecordUpgrade.h"

#include <cstring>

namespace
{

// Offsets shared by every version.
enum : unsigned
{
    SUMMARY_OFS_VERSION = 0,
    SUMMARY_OFS_HEAD2 = 2,
    SUMMARY_OFS_HEAD4 = 4,
    SUMMARY_OFS_W0 = 8,
    // The words w2 to w5 lie side by side at 12, 16, 20 and 24, up to the bit field at 28; the
    // decoder reaches the last three as offsets from this one.
    SUMMARY_OFS_W2 = 12,
    SUMMARY_OFS_BITS = 28,
    SUMMARY_OFS_COUNT = 32,
    SUMMARY_OFS_CARRIED = 33, // versions 4 to 7
    // Version 3 has no carried word: its entries start where the word stands in later versions.
    SUMMARY_V3_HEADER_BYTES = 33,
};

// Bits 0-3 of the bit field of an upgraded version-3 record: 2 for the classes 7 and 8 in bits
// 20-23 of w0, else 1.
uint32_t ISummaryV3Bits(uint32_t w0)
{
    // For example, w0 = 0x00700000 gives class 7 and so 2, while w0 = 0x00300000 gives class 3 and
    // so 1.
    const uint32_t cls = (w0 >> 20) & 0xF;
    return (cls == 7 || cls == 8) ? 2 : 1;
}

struct ISummaryBytes
{
    const uint8_t* data;
    unsigned bytes;
};

// Starts a record of `version` with the shared header words of `from`, the bit field given and the
// count; reserves the carried word.
void ISummaryBeginStep(TArray<uint8_t>* out, unsigned version, const uint8_t* from, uint32_t bits,
                       uint32_t carried)
{
    // The output is emptied before `from` is read, so `from` must not point into it. The caller
    // must have checked that `from` holds at least 33 bytes.
    out->Clear();
    LeAppend16(out, (uint16_t)version);
    // Copies the 26 bytes from offset 2 to 27. With the version, bit field, count and carried word
    // the header comes to 2 + 26 + 4 + 1 + 4 = 37 bytes, where the entries of the new record
    // start.
    out->Append(from + SUMMARY_OFS_HEAD2, SUMMARY_OFS_BITS - SUMMARY_OFS_HEAD2);
    LeAppend32(out, bits);
    out->Add(from[SUMMARY_OFS_COUNT]);
    LeAppend32(out, carried);
}

// The record's count when it is at most 5 and the record holds `entryBytes` per entry after a
// header of `header` bytes; else -1.
int ISummaryCheckedCount(ISummaryBytes in, unsigned header, unsigned entryBytes)
{
    // The count byte at offset 32 can be read only when there are 33 bytes.
    if (in.bytes < SUMMARY_OFS_COUNT + 1)
        return -1;
    const unsigned count = in.data[SUMMARY_OFS_COUNT];
    // The limit on the count also keeps the decoder inside its five-element arrays. A version-7
    // record with 2 entries needs 37 + 5 * 2 = 47 bytes; longer records pass and their extra bytes
    // are ignored.
    if (count > MISSION_SUMMARY_ENTRIES || in.bytes < header + entryBytes * count)
        return -1;
    return (int)count;
}

// 3 -> 4: the bit field's bits 0-13 are set afresh and the carried word appears as 0.
int ISummaryUpgrade3(unsigned bytes, const void* data, void* context, TArray<uint8_t>* out)
{
    const ISummaryBytes in = {(const uint8_t*)data, bytes};
    const int count = ISummaryCheckedCount(in, SUMMARY_V3_HEADER_BYTES, 4);
    if (count < 0)
        return 0;
    const uint32_t old = LeLoad32(in.data + SUMMARY_OFS_BITS);
    // Bits 14 and up are kept and bits 4 to 13 become 0. An old field of 0xFFFF with class 7 gives
    // 0xC000 | 2 = 0xC002.
    const uint32_t bits = (old & ~0x3FFFu) | ISummaryV3Bits(LeLoad32(in.data + SUMMARY_OFS_W0));
    // The context set just below is the `stepped` variable of MissionCliSummaryUnpack. The later
    // steps leave it alone, so it becomes 1 for version-3 records and stays 0 for the others.
    ISummaryBeginStep(out, 4, in.data, bits, 0);
    *(int*)context = 1;
    out->Append(in.data + SUMMARY_V3_HEADER_BYTES, 4 * (unsigned)count);
    return 1;
}

// 4 -> 5: bit 14 is set.
int ISummaryUpgrade4(unsigned bytes, const void* data, void* context, TArray<uint8_t>* out)
{
    const ISummaryBytes in = {(const uint8_t*)data, bytes};
    const int count = ISummaryCheckedCount(in, MISSION_SUMMARY_HEADER_BYTES, 4);
    if (count < 0)
        return 0;
    // Everything above bit 13 is dropped before bit 14 is set, so 0xFFFF becomes 0x7FFF.
    const uint32_t bits = (LeLoad32(in.data + SUMMARY_OFS_BITS) & 0x3FFFu) | 0x4000u;
    ISummaryBeginStep(out, 5, in.data, bits, LeLoad32(in.data + SUMMARY_OFS_CARRIED));
    out->Append(in.data + MISSION_SUMMARY_HEADER_BYTES, 4 * (unsigned)count);
    return 1;
}

// 5 -> 6: entries widen to 5 bytes with a zero third field.
int ISummaryUpgrade5(unsigned bytes, const void* data, void* context, TArray<uint8_t>* out)
{
    const ISummaryBytes in = {(const uint8_t*)data, bytes};
    const int count = ISummaryCheckedCount(in, MISSION_SUMMARY_HEADER_BYTES, 4);
    if (count < 0)
        return 0;
    const uint32_t bits = LeLoad32(in.data + SUMMARY_OFS_BITS) & 0x7FFFu;
    ISummaryBeginStep(out, 6, in.data, bits, LeLoad32(in.data + SUMMARY_OFS_CARRIED));
    for (int i = 0; i < count; ++i)
    {
        // The four bytes hold the two 16-bit values of the entry; the added zero is what the
        // decoder later reads as entryC.
        out->Append(in.data + MISSION_SUMMARY_HEADER_BYTES + 4 * i, 4);
        out->Add(0);
    }
    return 1;
}

// 6 -> 7: bits 15 and 16 appear as 0.
int ISummaryUpgrade6(unsigned bytes, const void* data, void* context, TArray<uint8_t>* out)
{
    const ISummaryBytes in = {(const uint8_t*)data, bytes};
    const int count = ISummaryCheckedCount(in, MISSION_SUMMARY_HEADER_BYTES, 5);
    if (count < 0)
        return 0;
    // The mask keeps bits 0 to 14, so stray higher bits of an old record cannot show up as bit 15
    // or bit 16. The entries have 5 bytes in both versions and are copied as they are.
    const uint32_t bits = LeLoad32(in.data + SUMMARY_OFS_BITS) & 0x7FFFu;
    ISummaryBeginStep(out, 7, in.data, bits, LeLoad32(in.data + SUMMARY_OFS_CARRIED));
    out->Append(in.data + MISSION_SUMMARY_HEADER_BYTES, 5 * (unsigned)count);
    return 1;
}

} // namespace

void MissionCliSummaryPack(const MissionCliSummary* summary, TArray<uint8_t>* out)
{
    // The loop below indexes the five-element entry arrays by this count. The record is added
    // after whatever `out` already holds, because the buffer is not cleared here.
    ASSERT_TEXT(summary->count <= MISSION_SUMMARY_ENTRIES, "summary->count <= 5");
    LeAppend16(out, (uint16_t)MISSION_SUMMARY_VERSION);
    LeAppend16(out, (uint16_t)summary->head2);
    LeAppend32(out, summary->head4);
    LeAppend32(out, summary->w0);
    LeAppend32(out, summary->w2);
    LeAppend32(out, summary->w3);
    LeAppend32(out, summary->w4);
    LeAppend32(out, summary->w5);
    // Each value is masked before it is shifted, so one that is too wide cannot spill into its
    // neighbour. With bits0 = 2, bits4 = 3 and bit14 = 1 and the rest 0, the field is 2 | 0x30 |
    // 0x4000 = 0x4032.
    const uint32_t bits = (summary->bits0 & 0xF) | (summary->bits4 & 0x1F) << 4 |
                          (summary->bit9 & 1) << 9 | (summary->bits10 & 0xF) << 10 |
                          (summary->bit14 & 1) << 14 | (summary->bit15 & 1) << 15 |
                          (summary->bit16 & 1) << 16;
    LeAppend32(out, bits);
    out->Add((uint8_t)summary->count);
    // The carried word is written as 0; it has no member in the struct and the decoder skips it.
    LeAppend32(out, 0);
    for (unsigned i = 0; i < summary->count; ++i)
    {
        LeAppend16(out, (uint16_t)summary->entryA[i]);
        LeAppend16(out, (uint16_t)summary->entryB[i]);
        out->Add((uint8_t)summary->entryC[i]);
    }
}

int MissionCliSummaryUnpack(unsigned bytes, const uint8_t* record, MissionCliSummary* summary,
                            int* upgraded)
{
    // Zeroed first, and filled only after the last check, so each failing return leaves an
    // all-zero summary.
    std::memset(summary, 0, sizeof(*summary));
    if (upgraded)
        *upgraded = 0;
    if (bytes < 2)
        return 0;

    constexpr unsigned firstVersion = 3;
    // Indexed by the version a step starts from: slot 3 turns version 3 into 4. Raising
    // MISSION_SUMMARY_VERSION lengthens the table, and the new last slot stays null until a step
    // is added for it.
    static constexpr RecordUpgrader s_steps[MISSION_SUMMARY_VERSION] = {
        nullptr,          nullptr,          nullptr,         ISummaryUpgrade3,
        ISummaryUpgrade4, ISummaryUpgrade5, ISummaryUpgrade6};

    const unsigned version = LeLoad16(record + SUMMARY_OFS_VERSION);
    // Versions 0 to 2 have null slots above, so they are turned away before the upgrade runs.
    if (version > MISSION_SUMMARY_VERSION || version < firstVersion)
        return 0;
    TArray<uint8_t> current(256);
    int stepped = 0;
    if (RecordUpgrade(bytes, record, version, MISSION_SUMMARY_VERSION, s_steps, &stepped,
                      &current) != MISSION_SUMMARY_VERSION)
        return 0;
    if (upgraded)
        *upgraded = stepped;
    const ISummaryBytes in = {current.Ptr(), current.Count()};
    // A record that arrives as version 7 passes through none of the steps, so its length and count
    // have to be checked here.
    const int count = ISummaryCheckedCount(in, MISSION_SUMMARY_HEADER_BYTES, 5);
    if (count < 0)
        return 0;
    const uint8_t* p = in.data;
    summary->head2 = LeLoad16(p + SUMMARY_OFS_HEAD2);
    summary->head4 = LeLoad32(p + SUMMARY_OFS_HEAD4);
    summary->w0 = LeLoad32(p + SUMMARY_OFS_W0);
    summary->w2 = LeLoad32(p + SUMMARY_OFS_W2);
    summary->w3 = LeLoad32(p + SUMMARY_OFS_W2 + 4);
    summary->w4 = LeLoad32(p + SUMMARY_OFS_W2 + 8);
    summary->w5 = LeLoad32(p + SUMMARY_OFS_W2 + 12);
    const uint32_t bits = LeLoad32(p + SUMMARY_OFS_BITS);
    summary->bits0 = bits & 0xF;
    summary->bits4 = (bits >> 4) & 0x1F;
    summary->bit9 = (bits >> 9) & 1;
    summary->bits10 = (bits >> 10) & 0xF;
    summary->bit14 = (bits >> 14) & 1;
    summary->bit15 = (bits >> 15) & 1;
    summary->bit16 = (bits >> 16) & 1;
    summary->count = (uint32_t)count;
    for (int i = 0; i < count; ++i)
    {
        // Entries are 5 bytes apart: entry 0 starts at offset 37, entry 1 at 42, entry 4 at 57.
        const uint8_t* entry = p + MISSION_SUMMARY_HEADER_BYTES + 5 * i;
        summary->entryA[i] = LeLoad16(entry);
        summary->entryB[i] = LeLoad16(entry + 2);
        summary->entryC[i] = entry[4];
    }
    return 1;
}
