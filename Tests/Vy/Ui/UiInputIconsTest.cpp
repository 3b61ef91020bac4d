// Input icons: which physical keys have a key cap and which cell it is; gamepad buttons past the
// last have no icon.
#include "Vy/Ui/UiRoot.h"

#include <gtest/gtest.h>

namespace
{

TEST(UiInputIcons, KeyCapCells)
{
    const struct
    {
        const char* what;
        uint32_t key;
        int cell;
    } cases[] = {
        {"F1", 32, 10},     {"F12", 43, 21},     {"1", 49, 0},          {"9", 57, 8},
        {"0", 48, 9},       {"pad 0", 95, 9},    {"pad 1", 96, 0},      {"pad 9", 104, 8},
        {"after F12", 44, -1}, {"after 9", 58, -1}, {"after pad 9", 105, -1}, {"before F1", 31, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UiInputGetKeyCell(c.key), c.cell) << c.what;
}

TEST(UiInputIcons, GamepadButtonsPastTheLastHaveNoIcon)
{
    HFrameImageList list;
    unsigned cell = 0;
    EXPECT_FALSE(UiInputGetGamepadButtonIcon(UI_GAMEPAD_BUTTON_COUNT, &list, &cell));
    EXPECT_FALSE(UiInputGetGamepadButtonIcon(0xFFFFFFFF, &list, &cell));
}

} // namespace
