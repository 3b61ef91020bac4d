// The skinned dialog of the kit's picture test: where everything lies, what it says and which
// art it shows, shared by the test (Tests/Vy/Ui/Dialog) and the reference program that draws
// the golden picture from these values with raw OpenGL ES (Tools/UiGolden). Coordinates are
// screen pixels with y up, one frame unit a pixel.
#pragma once

#include "Tests/Support/Ui/SceneBox.h"

#include <cstdint>

namespace uiscene
{

// The smallest window the frame system draws at one frame unit a pixel.
constexpr unsigned WIDTH = 1024;
constexpr unsigned HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF181818;

// The fixed font: every glyph a block of 5 x 24 pixels advancing 6, lines of 24.
constexpr float GLYPH_W = 5;
constexpr float GLYPH_ADVANCE = 6;
constexpr float LINE_H = 24;

// The dialog: titled, with a close box; its margins {14, 16, 14, 30}.
constexpr Box DIALOG = {32, 32, 512, 384};
constexpr uint32_t DIALOG_FLAGS = 0x41;
constexpr const char16_t* DIALOG_TITLE = u"Skins";

// The controls, in the dialog's client coordinates (its client starts at 30, 32).
constexpr Box BUTTON = {10, 250, 130, 282};
constexpr const char16_t* BUTTON_CAPTION = u"Accept";
constexpr Box LIST = {10, 40, 220, 230};
constexpr const char16_t* LIST_ROWS[3] = {u"Red", u"Green", u"Blue"};
constexpr unsigned LIST_SELECTED = 1;
constexpr Box EDIT = {240, 60, 440, 88};
constexpr const char16_t* EDIT_TEXT = u"typed";
constexpr Box MENU = {240, 250, 264, 274};
constexpr const char16_t* MENU_ENTRIES[2] = {u"One", u"Two"};
// The drop menu's button draws one of these art files (32 x 32) over its rect while checked (the
// menu open) and unchecked: the art's top-left square of MENU_ART_SOURCE texels.
constexpr uint32_t MENU_ART_CHECKED = 134708;
constexpr uint32_t MENU_ART_UNCHECKED = 134707;
constexpr float MENU_ART_SIDE = 32;
constexpr float MENU_ART_SOURCE = 24;
// The edit box's tooltip, shown while the pointer rests on the box.
constexpr const char16_t* TIP_TEXT = u"Tip";

} // namespace uiscene
