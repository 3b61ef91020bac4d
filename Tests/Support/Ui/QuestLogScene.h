// The quest log's reference scenes: the log window alone on a window of one clear colour, its
// texts in a font of 5 x 24 blocks; once with no quest and no mission objective (so no page and
// no abandon button), once filled (namespace filled below): two groups of three quests, one of
// them selected with its page. The window test draws it through the log (the frame system, the kit's controls,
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

// The filled log. Three quests, in this order of the character's table: Fen and Ash of the
// category Vale (heading text 1125: the category name alone) and Oak of flag 0x20 (heading text
// 1124), so the Errands group sorts before Vale and Ash before Fen. Ash is the active quest with
// a map marker, so the log opens on it: its entry selected, its page (summary, then a task line
// per step of its description, each with its bullet) beside the list and the abandon button
// (text 1117) under the list, enabled in the outpost. Names and texts are string ids of the
// test's string file; text 8 is its first literal alone.
namespace filled
{

constexpr uint32_t LITERAL_TEXT = 8, ABANDON_TEXT = 1117, GROUP1_TEXT = 1124, CATEGORY_TEXT = 1125;
constexpr const char16_t* LITERAL = u"%str1%";
constexpr const char16_t* ABANDON = u"Abandon";
constexpr const char16_t* GROUP1 = u"Errands";

constexpr uint32_t CATEGORY_NAME_TEXT = 1130;
constexpr const char16_t* CATEGORY = u"Vale";

struct Quest
{
    uint32_t id, nameText;
    const char16_t* name;
    uint32_t flags; // 0x01 its texts have come, 0x20 the Errands group
};
constexpr Quest QUESTS[3] = {{7, 1131, u"Fen", 0x01}, {5, 1132, u"Ash", 0x01}, {9, 1133, u"Oak", 0x21}};
constexpr uint32_t SELECTED = 5;

constexpr uint32_t SUMMARY_TEXT = 1134, DESCRIPTION_TEXT = 1135;
constexpr const char16_t* SUMMARY = u"Find the old ash.";
constexpr const char16_t* DESCRIPTION = u"{s}Cut wood{s}Light fire";
constexpr const char16_t* STEPS[2] = {u"Cut wood", u"Light fire"};

// The last string id the test's file holds.
constexpr uint32_t LAST_TEXT = DESCRIPTION_TEXT;

} // namespace filled

} // namespace questlogscene
