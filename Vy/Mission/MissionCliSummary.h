// The character summary record: a compact, versioned byte record that every character carries
// (header words, bit fields and up to five entries). The game server returns it when a character
// is created and the character lists carry it; the character screens pack and read it here.
//
// Pack writes the current version, 7. Unpack reads versions 3 to 7 from untrusted bytes, upgrading
// older records one version at a time; it never asserts on the bytes and fails with 0 on any
// record that is too short, too new, too old or holds more than five entries. Pure functions; any
// thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

constexpr unsigned MISSION_SUMMARY_VERSION = 7;
constexpr unsigned MISSION_SUMMARY_ENTRIES = 5;
// Header bytes of versions 4 to 7; entries follow.
constexpr unsigned MISSION_SUMMARY_HEADER_BYTES = 37;
// The largest record: 37 + 5 entries of 5 bytes.
constexpr unsigned MISSION_SUMMARY_MAX_BYTES =
    MISSION_SUMMARY_HEADER_BYTES + 5 * MISSION_SUMMARY_ENTRIES;

struct MissionCliSummary
{
    uint32_t w0;
    uint32_t bits0; // 4 bits
    uint32_t w2;
    uint32_t w3;
    uint32_t w4;
    uint32_t w5;
    uint32_t count;                           // 0 to 5
    uint32_t entryA[MISSION_SUMMARY_ENTRIES]; // 16-bit values
    uint32_t entryB[MISSION_SUMMARY_ENTRIES]; // 16-bit values
    uint32_t entryC[MISSION_SUMMARY_ENTRIES]; // byte values
    uint32_t bits4;                           // 5 bits
    uint32_t head2;                           // 16 bits
    uint32_t head4;
    uint32_t bit9;
    uint32_t bits10; // 4 bits
    uint32_t bit14;
    uint32_t bit16;
    uint32_t bit15;
};
static_assert(sizeof(MissionCliSummary) == 30 * 4);

// Appends a version-7 record of 37 + 5 * count bytes; asserts count <= 5. Fields wider than their
// place in the record are cut to it.
void MissionCliSummaryPack(const MissionCliSummary* summary, TArray<uint8_t>* out);
// 1 and the summary on success, 0 on failure (the summary is then zeroed). `upgraded` (may be null)
// becomes 1 when the record was older than version 4, else 0.
int MissionCliSummaryUnpack(unsigned bytes, const uint8_t* record, MissionCliSummary* summary,
                            int* upgraded);
