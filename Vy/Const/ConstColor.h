// Colours: dye records and entries, item dyes (bit fields or mixed dye colours), the hair and
// skin palettes of character creation, guild and team colours.
#pragma once

#include "Vy/Const/ConstItem.h"

constexpr unsigned COLOR_COUNT_GUILD = 16;
constexpr unsigned COLOR_COUNT_GUILD_BRIGHTNESS = 16;
constexpr unsigned CONST_COLOR_TEAMS = 8; // entry 0 and the team colours 1 to 7
constexpr unsigned CONST_COLOR_RACES = 4;
constexpr unsigned CONST_COLOR_HAIR_ENTRIES = 243;
constexpr unsigned CONST_COLOR_SKIN_ENTRIES = 161;
constexpr uint32_t ITEM_COLOR_IDENTITY = 0;            // indexed dyes: undyed
constexpr uint32_t ITEM_COLOR_PACKED_IDENTITY = 57400; // bit-field dyes: undyed (0xE038)
constexpr uint32_t ITEM_FLAG_INDEXED_DYE = 0x20000000;

// brightness, contrast, hue (radians), saturation, lightness; identity {0, 1, 0, 1, 1}.
struct ConstDyeRecord
{
    float brightness;
    float contrast;
    float hue;
    float saturation;
    float lightness;
};

struct ConstColorGuild
{
    uint32_t colorId;
    uint32_t brightness;
};

struct ConstColorPaletteInfo
{
    uint16_t first;
    uint16_t count;
};

void ConstDyeEntryToRecord(const ConstDyeEntry* entry, ConstDyeRecord* record);

const ConstDyeEntry* ConstColorHairGetPalette(unsigned race, unsigned sex, unsigned profession,
                                              unsigned* count);
const uint32_t* ConstColorHairGetFlag(unsigned index);
const ConstDyeEntry* ConstColorSkinGetPalette(unsigned race, unsigned sex, unsigned profession,
                                              unsigned* count);
const uint32_t* ConstColorSkinGetFlag(unsigned index);

void ConstColorGuildToDye(ConstColorGuild color, ConstDyeRecord* result);
void ConstColorDecodeGuild(uint32_t packed, ConstDyeRecord* result);
uint32_t ConstColorPackGuild(ConstColorGuild colorGuild);
ConstColorGuild ConstColorUnpackGuild(uint32_t packed);

// Team colours 1 to 7 (larger ids read 7); id 0 asserts, then answers entry 0.
void ConstColorGetArgb(uint32_t* out, unsigned colorId);
void ConstColorGetArgbSecondary(uint32_t* out, unsigned colorId);
uint32_t ConstColorGetName(unsigned colorId);
const ConstDyeRecord* ConstColorGetInfo(unsigned colorId);
void ConstColorDecodeTint(uint8_t hue, uint8_t a, uint8_t b, float out[3]);

// The dye record of an item's packed dye (16 bits): bit fields, or with ITEM_FLAG_INDEXED_DYE up
// to four dye colours mixed for the item's material. Bit-field scales need ConstStartup.
void ConstItemColorDecode(uint32_t packed, uint32_t flags, unsigned material, ConstDyeRecord* out);
int ConstItemColorIsDefault(uint32_t packed, uint32_t flags);
uint32_t ConstItemColorGetStarter(unsigned choice);
