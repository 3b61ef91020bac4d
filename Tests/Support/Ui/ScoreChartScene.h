// The score chart's reference scene: the history chart alone on a window of one clear colour,
// showing score kind 1 of three teams, the third switched off. The window test draws it through
// the chart (the frame system, the graphics core, the OpenGL ES 3 back end); the reference
// program Tools/UiGolden/MakeScoreGoldens draws the same rectangles and strips with raw OpenGL ES
// from the chart's published rules, worked out on its own.
//
// The time labels are drawn in a font of solid blocks, 5 x 7, that the test writes
// as the chart's font file. Values are chosen so that no strip edge runs through a pixel's
// centre. Header-only, standard C++ alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace scorechartscene
{

constexpr unsigned WIDTH = 1024, HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF203040;

// The chart's frame: lower-left corner and size in window pixels (one frame unit a pixel). Its
// value range (height - 12) is 256 units, so value v stands at 12 + v x 256 / 255.
constexpr float CHART_X = 200, CHART_Y = 100;
constexpr float CHART_WIDTH = 512, CHART_HEIGHT = 268;
constexpr float BASE = 12;

// What the chart draws under the lines: a rectangle over the whole chart, and dashed lines (4 on,
// 4 off, one unit high) at a quarter, half and three quarters of the value range from x = 0 to
// the width + 32.
constexpr uint32_t BACKGROUND = 0xC0101010;
constexpr uint32_t GRID = 0xFF808080;
// The ticks along the bottom, in the grid's colour: one unit wide, from 4 under the value 0 up to
// it, every 32 units from x = 0.
constexpr float TICK = 4;

// The labels: every 32 units from x = 0 while below the width + 32, the time of x x 30 / 32
// seconds as "mm:ss" (5 characters), centred on x, the cell's bottom 1 unit above the chart's,
// clipped to 64 units either side of x and to the 12 units under the value 0. The glyphs of the
// font file are blocks GLYPH_W x GLYPH_H. Digits and colons are laid out without spacing (the
// font spaces letters alone), so a label measures GLYPH_W x 5.
constexpr uint32_t FONT_FILE = 918760;
constexpr unsigned GLYPH_W = 5, GLYPH_H = 7;
constexpr unsigned LABEL_CHARS = 5;
constexpr uint32_t LABEL_COLOR = 0xFFFFEAB8;

// One slice every 32/15 units; kind KIND of team t (1 to 3): FIRST[t] + STEP[t] x slice for
// SLICES slices. The other kinds hold other values, which must not show.
constexpr unsigned KIND = 1;
constexpr unsigned TEAMS = 3;
constexpr unsigned SLICES = 120;
constexpr uint32_t FIRST[TEAMS + 1] = {0, 60, 100, 200};
constexpr uint32_t STEP[TEAMS + 1] = {0, 0, 1, 0};
constexpr unsigned TEAM_OFF = 3; // switched off through the chart's message 84
// Each team's secondary colour (the colour table's light column); lines are drawn in it with
// alpha 0xC0.
constexpr uint32_t TEAM_COLOR[TEAMS + 1] = {0, 0xFF99CCFF, 0xFFFF9999, 0xFFFFFF99};

inline std::vector<uint32_t> Values(unsigned team, unsigned kind)
{
    std::vector<uint32_t> out(SLICES);
    for (unsigned i = 0; i < SLICES; ++i)
        out[i] = kind == KIND ? FIRST[team] + STEP[team] * i : 250 - 20 * team;
    return out;
}

} // namespace scorechartscene
