// The dye window's rules: the mix of the slots, the warning each mix gets (colour 0 a real colour,
// four of one colour not read as one of the next), the slots a stack may fill and the tint.
#include "Vy/Ui/GameWindows/GmDye.h"

#include "Vy/Const/ConstItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

constexpr int64_t E = -1; // an empty slot

} // namespace

TEST(GmDyeRules, WarningsByMix)
{
    struct Case
    {
        const char* name;
        bool hasItem;
        int64_t codes[GM_DYE_SLOTS];
        bool itemDyed;
        uint32_t itemCode;
        GmDyeWarning warning;
    } cases[] = {
        {"no item", false, {3, E, E, E}, false, 0, GM_DYE_NO_ITEM},
        {"no dye", true, {E, E, E, E}, false, 0, GM_DYE_NO_DYE},
        {"one dye of colour 0", true, {0, E, E, E}, false, 0, GM_DYE_OK},
        {"two of colour 0", true, {0, E, 0, E}, false, 0, GM_DYE_SAME_COLOR},
        {"two alike", true, {5, 5, E, E}, false, 0, GM_DYE_SAME_COLOR},
        {"two different", true, {5, 6, E, E}, false, 0, GM_DYE_OK},
        {"multi and single", true, {0x65, 7, E, E}, false, 0, GM_DYE_KINDS_MIXED},
        {"one multi", true, {0x65, E, E, E}, false, 0, GM_DYE_OK},
        {"already, other order", true, {5, 6, E, E}, true, 0x65, GM_DYE_ALREADY},
        {"dyed otherwise", true, {5, 6, E, E}, true, 0x75, GM_DYE_OK},
        {"same colours, not dyed", true, {5, 6, E, E}, false, 0x65, GM_DYE_OK},
        // Four of colour 3 on the item: counted in four bits, not read as one colour 4.
        {"four of a colour", true, {4, E, E, E}, true, 0x3333, GM_DYE_OK},
        {"item of colour 0", true, {0, E, E, E}, true, 0x0, GM_DYE_ALREADY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmDyeCheck(c.hasItem, c.codes, c.itemDyed, c.itemCode), c.warning) << c.name;
}

TEST(GmDyeRules, TheMixKeepsTheLastFourColours)
{
    const int64_t codes[GM_DYE_SLOTS] = {0x21, 0x43, 5, 0};
    const GmDyeMix mix = GmDyeMixCodes(codes);
    ASSERT_EQ(mix.count, 4u);
    EXPECT_EQ(std::string(mix.colors, mix.colors + 4), std::string("\x03\x04\x05\x00", 4));
    EXPECT_EQ(GmDyeMixCode(mix), 0x3450u);
    const int64_t none[GM_DYE_SLOTS] = {E, E, E, E};
    EXPECT_EQ(GmDyeMixCodes(none).count, 0u);
}

TEST(GmDyeRules, AStackFillsNoMoreSlotsThanItHasDyes)
{
    struct Case
    {
        uint32_t dyes[GM_DYE_SLOTS];
        unsigned slot;
        uint32_t dye, quantity, emptied;
    } cases[] = {
        {{9, 0, 0, 0}, 1, 9, 1, 0x1}, // a single dye moves
        {{9, 0, 0, 0}, 1, 9, 2, 0x0},
        {{9, 9, 0, 0}, 2, 9, 2, 0x2},
        {{9, 9, 9, 0}, 3, 9, 5, 0x0},
        {{9, 0, 0, 0}, 0, 9, 1, 0x0}, // already there
        {{9, 0, 0, 0}, 1, 0, 1, 0x0}, // emptying a slot
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmDyeSlotsToEmpty(c.dyes, c.slot, c.dye, c.quantity), c.emptied) << c.slot << " " << c.quantity;
}

TEST(GmDyeRules, TheTintIsGreyWithoutColoursAndAPigmentMixOtherwise)
{
    EXPECT_EQ(GmDyeTint({}, GmDyeColorRgb), 0xFF808080u);
    const auto rgb = [](unsigned color) -> uint32_t { return color == 0 ? 0xFF0000 : 0x0000FF; };
    // Red and blue as pigments: each channel 255 - floor((absorbed a + absorbed b) / 2).
    EXPECT_EQ(GmDyeTint({2, {0, 1}}, rgb), 0xFF800080u); // 255 - floor(255 / 2) = 128
    EXPECT_EQ(GmDyeTint({1, {0}}, rgb), 0xFFFF0000u); // colour 0 tints
}

// A slot's tooltip: the dye's colour names, lowest nibble first, with the separator between them;
// colour 0 is a name like any other and a colour past the table (14, 15) is left out.
TEST(GmDyeRules, TheTooltipNamesTheColoursInOrder)
{
    const auto name = [](unsigned color) { return ConstItemGetColor(color); };
    constexpr uint32_t S = GM_DYE_TEXT_SEPARATOR;
    struct Case
    {
        uint32_t code;
        std::vector<uint32_t> texts;
    } cases[] = {
        {0x5, {name(5)}},
        {0x0, {name(0)}},
        {0x65, {name(5), S, name(6)}},
        {0x10, {name(0), S, name(1)}},
        {0xD0C3, {name(3), S, name(12), S, name(0), S, name(13)}},
        {0xF5, {name(5)}},
        {0xE, {}},
        {0xFE, {}},
    };
    for (const Case& c : cases)
    {
        uint32_t texts[15];
        const unsigned count = GmDyeTipTexts(c.code, texts);
        EXPECT_EQ(std::vector<uint32_t>(texts, texts + count), c.texts) << std::hex << c.code;
    }
}
