// The character summary as the interface keeps it: how a character looks (its appearance word
// and up to five visible equipment items with their colours), its chapter, level, professions,
// whether it plays against players, and where it was last. The selection screens decode the
// summary blob that the authentication server keeps with each character; the Game frame updates
// the summary of the character being played and, when it changed, packs it and sends it back
// (UiGameUploadCharacterSummary).
//
// The blob is the mission client's summary record (MissionCliSummaryPack and Unpack, version 7,
// at most 62 bytes): appearance in w0, the hall id in w2-w5, the mission in head2 and its value
// in head4, chapter, level, PvP flag, secondary profession, visibility flag 3 and the two badge
// bits in the bit field, the items as its entries {composite id, colour, flags}.
//
// Blobs come from servers: a decode never asserts; a blob that fails leaves the defaults.
// Pure functions on the caller's record; any thread.
#pragma once

#include "Base/Rtl/Types.h"

#include <vector>

constexpr unsigned UI_CH_SUMMARY_ITEMS = 5;
constexpr uint32_t UI_CH_SUMMARY_MISSION_VALUE = 0x6E657762; // the bytes "bwen"
constexpr uint32_t UI_CH_SUMMARY_PROFESSIONS = 11;              // 11: none

struct UiChSummaryItem
{
    uint32_t compositeId;
    uint32_t color;
    uint32_t flags;
};

struct UiChSummary
{
    uint32_t appearance = 0;
    uint32_t chapter = 1;
    uint32_t hallId[4] = {};
    std::vector<UiChSummaryItem> items;
    uint32_t level = 0;
    uint32_t mission = 0;
    uint32_t missionValue = UI_CH_SUMMARY_MISSION_VALUE;
    uint32_t isPvp = 0;
    uint32_t profSecondary = 0;
    uint32_t visFlag3 = 0;
    uint32_t badge0 = 0;
    uint32_t badge1 = 0;
};

// The state of the character being played, as UiChSummaryUpdate takes it.
struct UiChSummaryState
{
    uint32_t isPvp;
    bool location; // the location fields below count
    uint32_t mission;
    uint32_t missionValue;
    uint32_t hallId[4];
    uint32_t appearance;
    uint32_t chapter;
    unsigned itemCount; // at most UI_CH_SUMMARY_ITEMS
    UiChSummaryItem items[UI_CH_SUMMARY_ITEMS];
    uint32_t profSecondary;
    uint32_t level;
    uint32_t visFlag3;
    uint32_t badge0;
    uint32_t badge1;
};

// On a summary that holds the defaults. 8 bytes: the first word is the appearance, the location
// goes back to its defaults and the rest stays; 1 zero byte: the same with appearance 0. Any other
// blob is unpacked: true with every field taken from it, or false with the appearance, chapter,
// level, location and secondary profession back at their defaults. `upgraded` (may be null) is
// set when the blob was older than the summary record's version 4.
bool UiChSummaryDecode(UiChSummary* summary, unsigned bytes, const uint8_t* blob, bool* upgraded);
// False with three zeros beyond the item count.
bool UiChSummaryGetItem(const UiChSummary& summary, unsigned index, uint32_t* compositeId, uint32_t* color,
                        uint32_t* flags);
// The primary profession: field 3 of the appearance word.
uint32_t UiChSummaryGetProfession(const UiChSummary& summary);
bool UiChSummaryHasHallId(const UiChSummary& summary);
// Takes the state of the character being played; true when the summary changed. The visibility
// flag takes no part in the comparison; a location on a mission below 877 whose client data
// carries MISSION_FLAG_VIEW keeps the previous location; a PvP character of chapter 1 is kept with
// chapter 0, and compared in that form.
bool UiChSummaryUpdate(UiChSummary* summary, const UiChSummaryState& state);
// The version-7 blob.
std::vector<uint8_t> UiChSummaryPack(const UiChSummary& summary);
