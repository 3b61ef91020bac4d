// The character records the authentication server sends, from the server's side and with its own
// codec: the character summary of version 7 (the look, chapter, level, professions and last place
// the selection screen shows), the appearance word packed from its eight fields, and the account
// information's list of feature counts (the extra character slots and the paid renames bought).
//
// Summary of version 7, little-endian, 37 + 5 x items bytes (at most 5 items, 62 bytes):
//   0 version (u16, 7), 2 mission (u16), 4 mission value (u32), 8 appearance word (u32),
//   12 hall id (16 bytes), 28 a word of bits: chapter 0-3, level 4-8, PvP 9, secondary profession
//   10-13, stats-visibility flag 14, badge bits 15 and 16; 32 item count (u8), 33-36 unused,
//   37 items: composite id (u16), colour (u16), flags (u8).
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace Realm
{

struct SummaryItem
{
    uint16_t compositeId = 0;
    uint16_t color = 0;
    uint8_t flags = 0;
};

struct CharacterSummary
{
    uint16_t mission = 0;
    uint32_t missionValue = 0x6E657762; // "bwen", the value of no mission
    uint32_t appearance = 0;
    std::array<uint8_t, 16> hallId{};
    unsigned chapter = 1; // 0 to 15
    unsigned level = 0;   // 0 to 31
    bool pvp = false;
    unsigned secondary = 0; // 0 to 15
    bool statsVisible = false;
    bool badge0 = false, badge1 = false;
    std::vector<SummaryItem> items; // at most kSummaryItems
};

constexpr unsigned kSummaryVersion = 7;
constexpr unsigned kSummaryItems = 5;
constexpr unsigned kSummaryHeadBytes = 37;

// The record of version 7; false (nothing written) when a field does not fit its bits or there are
// more than five items.
bool PackSummary(const CharacterSummary& summary, std::vector<uint8_t>* out);

// The appearance word's eight fields, each within its width: face (5 bits), hair colour (5), hair
// style (6), profession (4), race (2), height (4), sex (1), skin colour (5).
struct Appearance
{
    unsigned face = 0, hairColor = 0, hairStyle = 0, profession = 0, race = 0, height = 0, sex = 0,
             skin = 0;
};
uint32_t AppearanceWord(const Appearance& a);

// Feature ids of the account information's counts.
enum : uint16_t
{
    kFeatureCharacterSlots = 1, // slots beyond the account's two
    kFeaturePaidRenames = 89,   // paid renames bought
};
// The play-error code of a character whose name must change before it may play.
constexpr uint32_t kPlayErrorRename = 107;

// The counts as the account information carries them: {id (u16), count (u16)} each.
std::vector<uint8_t> FeatureCounts(const std::vector<std::pair<uint16_t, uint16_t>>& counts);

} // namespace Realm
