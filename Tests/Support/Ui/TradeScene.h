// The trade window of the window picture test: where it lies, the texts it reads and the plain art
// of its buttons and gold field, shared by the test (Tests/Vy/Ui/GameWindows/Gles) and the
// reference program that draws the golden picture from these values with raw OpenGL ES
// (Tools/UiGolden/MakeTradeGolden). Coordinates are screen pixels with y up, one frame unit a
// pixel.
#pragma once

#include "Tests/Support/Ui/SceneBox.h"

#include <cstdint>

namespace tradescene
{

using uiscene::Box;

constexpr unsigned WIDTH = 1024;
constexpr unsigned HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF181818;

// The window: plain (no dialog skin), its rect on the screen. The player opened the session with
// partner PARTNER, who has submitted an offer of PARTNER_GOLD (one digit) and no items; the
// player has offered nothing yet.
constexpr Box WINDOW = {100, 120, 600, 520};
constexpr uint32_t PARTNER = 2;
constexpr uint32_t PARTNER_GOLD = 7;
constexpr const char16_t* PARTNER_NAME = u"Moss";

// The art in the archive, each 32 x 32 of one colour: the button faces (normal and disabled) and
// the edit box (at rest and focused). No other art is there.
struct Art
{
    uint32_t id;
    uint32_t color;
};
constexpr Art BUTTON_NORMAL = {134705, 0xFF305070};
constexpr Art BUTTON_DISABLED = {134703, 0xFF484848};
constexpr Art EDIT = {134716, 0xFF604020};
constexpr Art EDIT_FOCUS = {134717, 0xFF806030};
constexpr Art ARTS[] = {BUTTON_NORMAL, BUTTON_DISABLED, EDIT, EDIT_FOCUS};

// The texts, by id, as the string files hold them; every other text is empty.
struct Text
{
    uint32_t id;
    const char16_t* text;
};
constexpr uint32_t TEXT_THEIRS = 1104, TEXT_MINE = 1106, TEXT_EMPTY_CART = 1;
constexpr uint32_t TEXT_SUBMIT = 1107, TEXT_CANCEL = 24, TEXT_ACCEPT = 35;
constexpr Text TEXTS[] = {
    {TEXT_EMPTY_CART, u"Empty"},
    {TEXT_CANCEL, u"No"},
    {TEXT_ACCEPT, u"Yes"},
    {TEXT_THEIRS, u"His"},
    {TEXT_MINE, u"Mine"},
    {TEXT_SUBMIT, u"Go"},
};

} // namespace tradescene
