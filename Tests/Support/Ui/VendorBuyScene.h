// The merchant's buy page of the vendor window picture test (Tests/Vy/Ui/GameWindows/Gles): where
// the window lies, the goods it lists and the plain art in the archive, shared by the test and the
// reference program that draws the golden picture from these values with raw OpenGL ES
// (Tools/UiGolden/MakeVendorGolden). Coordinates are screen pixels with y up, one frame unit a
// pixel.
#pragma once

#include "Tests/Support/Ui/SceneBox.h"

#include <cstdint>

namespace vendorbuyscene
{

using uiscene::Box;

constexpr unsigned WIDTH = 1024;
constexpr unsigned HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF181818;

// The window: plain (no dialog skin), its rect on the screen, showing one service, the
// merchant's, whose goods are GOODS in that order at a price factor of one. The item client knows
// none of them, so each is worth nothing and costs 0, and the player carries no gold: every price
// is affordable. The list selects its first good as it fills, so the detail panel shows it and
// Buy is enabled.
constexpr Box WINDOW = {200, 100, 640, 600};
constexpr uint32_t GOODS[] = {701, 702, 703};

// The art in the archive, each 32 x 32 of one colour: the button faces (normal and disabled) and
// the item image's waiting placeholder, which covers every good's icon while its picture is not
// in the archive. No other art is there.
struct Art
{
    uint32_t id;
    uint32_t color;
};
constexpr Art BUTTON_NORMAL = {134705, 0xFF305070};
constexpr Art BUTTON_DISABLED = {134703, 0xFF484848};
constexpr Art ITEM_WAIT = {257172, 0xFF20A040};
constexpr Art ARTS[] = {BUTTON_NORMAL, BUTTON_DISABLED, ITEM_WAIT};

// The texts, by id, as the string files hold them; every other text is empty.
struct Text
{
    uint32_t id;
    const char16_t* text;
};
constexpr uint32_t TEXT_NUMBER = 4, TEXT_BUY = 964, TEXT_EXIT = 967, TEXT_GOLD = 1043;
// The quantity the detail's edit starts at, as it shows it.
constexpr const char16_t* QUANTITY = u"1";
constexpr Text TEXTS[] = {
    {TEXT_NUMBER, u"%num1%"},
    {TEXT_BUY, u"Buy"},
    {TEXT_EXIT, u"Exit"},
    {TEXT_GOLD, u"Gold"},
};

} // namespace vendorbuyscene
