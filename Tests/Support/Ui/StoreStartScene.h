// The store window on its start page, as the window picture test shows it: its size, the texts
// it reads and the plain art in its archive, shared by the test (Tests/Vy/Ui/Store/Gles) and the
// reference program that draws the golden picture from these values with raw OpenGL ES
// (Tools/UiGolden/MakeStoreGolden). Coordinates are screen pixels with y up, one frame unit a
// pixel.
#pragma once

#include "Tests/Support/Ui/SceneBox.h"

#include <cstdint>

namespace storestartscene
{

using uiscene::Box;

constexpr unsigned WIDTH = 1024;
constexpr unsigned HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF181818;

// The store fills the screen. It opens with no opener flags, so the banner is number 12 and the
// section's candidates are items 61, 58, 49, 87, 89 and 19; the catalogue prices products 1, 2, 3,
// 24 and 37, of which only item 61 stands in the player's region: one tile.
constexpr uint32_t TILE_ITEM = 61;

// The art in the archive, each 32 x 32 of one colour: the header strip's art (also the section
// header's), the banner's picture (number 12) and the banner's side art. No other art is there.
struct Art
{
    uint32_t id;
    uint32_t color;
};
constexpr Art STRIP = {296979, 0xFF2F5F8F};
constexpr Art BANNER = {369093, 0xFF8F4F2F};
constexpr Art SIDE = {296965, 0xFF3F6F3F};
constexpr Art ARTS[] = {STRIP, BANNER, SIDE};

// The texts, by id, as the string files hold them; every other text is empty. The tile's name is
// the text of its store item's row (TILE_NAME).
struct Text
{
    uint32_t id;
    const char16_t* text;
};
// The strip's hidden text is empty: the strip is one text line high, and the section fits its
// scrolling view, which then shows no scroll bar.
constexpr uint32_t TEXT_INTRO = 73491, TEXT_BANNER = 94066;
constexpr uint32_t TEXT_SECTION = 73495, TEXT_LINK = 73492;
constexpr Text TEXTS[] = {
    {TEXT_INTRO, u"Welcome to the store"},
    {TEXT_BANNER, u"Spring sale"},
    {TEXT_SECTION, u"Featured"},
    {TEXT_LINK, u"See all"},
};
constexpr const char16_t* TILE_NAME = u"Cloak";

} // namespace storestartscene
