// The quest log's reference scene: the log window alone on a window of one clear colour, with no
// quest and no mission objective (so no page and no abandon button), its headings in a font of
// 5 x 24 blocks. The window test draws it through the log (the frame system, the kit's controls,
// the graphics core, the OpenGL ES 3 back end); the reference program
// Tools/UiGolden/MakeUiGolden draws the same nine-grid and texts with raw OpenGL ES from the log's
// and the kit's published rules, worked out on its own. Coordinates are window pixels, y up, one
// frame unit a pixel. Header-only, standard C++ alone.
#pragma once

#include <cstdint>

namespace questlogscene
{

constexpr unsigned WIDTH = 1024, HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF203040;

// The log's frame.
constexpr float LOG_X = 100, LOG_Y = 120, LOG_WIDTH = 600, LOG_HEIGHT = 400;

// The headings' texts (string ids 1120 and 1128 of the test's string file) and colour.
constexpr uint32_t LIST_HEADING_TEXT = 1120, PAGE_HEADING_TEXT = 1128;
constexpr const char16_t* LIST_HEADING = u"Quests";
constexpr const char16_t* PAGE_HEADING = u"Details";
constexpr uint32_t HEADING_COLOR = 0xFFFFEAB8;

// The list's panel art: 32 x 32, drawn as a nine-grid over the list view's rect.
constexpr uint32_t PANEL_ART = 134698;

} // namespace questlogscene
