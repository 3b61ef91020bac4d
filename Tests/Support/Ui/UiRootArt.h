// The root frame's process-wide art, drawn test-side for the interface kit's content
// (UiContent.h): the native dialogs' icons and the six system cursors. Header-only, without
// GoogleTest. Outside their shapes the pictures are transparent.
#pragma once

#include "Tests/Support/Ui/UiArtPaint.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace uicontent
{

// The dialogs' icons: 64 x 64 cells side by side in a 256 x 64 art, a warning (an amber triangle
// with "!"), a question (a blue disc with "?") and a notice (a green disc with "i"); the fourth
// cell is empty.
constexpr uint32_t DIALOG_ICONS_ART = 144535;
constexpr unsigned DIALOG_ICON_CELL = 64;
constexpr unsigned DIALOG_ICONS = 3;

// The system cursors by cursor index, 32 x 32 each: the arrow (its tip at the top-left texel),
// the pointing hand (its finger tip at texel (8, 0)), and double arrows centred on texel
// (16, 16): left-right, up-down, lower-left to upper-right, upper-left to lower-right.
constexpr uint32_t CURSOR_ARTS[6] = {8957, 134682, 134688, 134690, 134692, 134694};
constexpr unsigned CURSOR_SIDE = 32;
// The world's cursors over agents, the arrow's shape: red over a foe, gold over anything else the
// player can act on (also a drop's accepting cursor).
constexpr uint32_t WORLD_CURSOR_HOSTILE_ART = 9077, WORLD_CURSOR_AGENT_ART = 9075;

// A filled polygon in a dark outline `outline` texels wide; `lines` are dark strokes inside it.
inline void PaintOutlined(std::vector<uint32_t>* px, unsigned width, unsigned x0, unsigned side,
                          const Polygon& shape, float outline, const std::vector<Polygon>& lines,
                          uint32_t dark, uint32_t fill)
{
    PaintSampled(px, width, x0, 0, side, {dark, fill},
                 [&](float x, float y)
                 {
                     if (InsidePolygon(shape, x, y))
                     {
                         for (const Polygon& line : lines)
                             if (SegmentDistance(x, y, line[0].x, line[0].y, line[1].x, line[1].y) <= 0.5f)
                                 return 0;
                         return 1;
                     }
                     return PolygonEdgeDistance(shape, x, y) <= outline ? 0 : -1;
                 });
}

constexpr float CURSOR_OUTLINE = 1.25f;

// The arrow (its tip at the top-left texel) in a fill of its own over a 32 x 32 art.
inline void PaintArrowCursor(std::vector<uint32_t>* px, uint32_t fill)
{
    const Polygon arrow = {{1, 1}, {1, 20}, {5.5f, 15.5f}, {9, 23}, {12, 21.6f}, {8.6f, 14.3f}, {14.5f, 14.3f}};
    PaintOutlined(px, CURSOR_SIDE, 0, CURSOR_SIDE, arrow, CURSOR_OUTLINE, {}, Color565(2, 4, 2), fill);
}

// The world's cursor over an agent.
inline void PaintWorldCursor(std::vector<uint32_t>* px, uint32_t art)
{
    PaintArrowCursor(px, art == WORLD_CURSOR_HOSTILE_ART ? Color565(30, 10, 6) : Color565(31, 50, 6));
}

// The cursor of `index` (0-5) over a 32 x 32 art.
inline void PaintCursor(std::vector<uint32_t>* px, unsigned index)
{
    const uint32_t dark = Color565(2, 4, 2), fill = Color565(31, 61, 27);
    constexpr float kOutline = CURSOR_OUTLINE;
    if (index == 0)
    {
        PaintArrowCursor(px, fill);
        return;
    }
    if (index == 1)
    {
        // The index finger up, the other fingers curled over the palm, the thumb at the left.
        const Polygon hand = {{6, 3},     {6.6f, 1.5f}, {8.5f, 0.9f}, {10.4f, 1.5f}, {11, 3},   {11, 10.2f},
                              {12, 9.6f}, {14, 9.6f},   {15, 10.4f},  {16, 10},     {18, 10},   {19, 10.8f},
                              {20, 11},   {22, 11.4f},  {23, 13},     {23, 20},     {21.5f, 24}, {20, 26},
                              {20, 31},   {10, 31},     {10, 26},     {7, 23},      {3, 18.5f}, {1.8f, 16},
                              {2.4f, 14.6f}, {4, 14.6f}, {6, 16.5f}};
        const std::vector<Polygon> knuckles = {{{11, 10.5f}, {11, 15}}, {{15, 11}, {15, 15}}, {{19, 11.5f}, {19, 15}}};
        PaintOutlined(px, CURSOR_SIDE, 0, CURSOR_SIDE, hand, kOutline, knuckles, dark, fill);
        return;
    }
    // A double arrow along the x axis, turned for each cursor (y grows downwards).
    const Polygon both = {{-11, 0}, {-5, -5.5f}, {-5, -1.5f}, {5, -1.5f}, {5, -5.5f},
                          {11, 0},  {5, 5.5f},   {5, 1.5f},   {-5, 1.5f}, {-5, 5.5f}};
    const float quarter = (float)M_PI / 4;
    const float angles[4] = {0, 2 * quarter, -quarter, quarter};
    PaintOutlined(px, CURSOR_SIDE, 0, CURSOR_SIDE, PlacePolygon(both, angles[index - 2], {16.5f, 16.5f}), kOutline, {},
                  dark, fill);
}

// The three dialog icons over the 256 x 64 art: a shape in a dark outline with a glyph over it.
inline void PaintDialogIcons(std::vector<uint32_t>* px, unsigned width)
{
    std::fill(px->begin(), px->end(), 0u);
    const float c = (float)DIALOG_ICON_CELL / 2;
    auto disc = [c](float x, float y) { return std::hypot(x - c, y - c) - 27; };
    auto dot = [](float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) <= r; };
    constexpr float kOutline = 2.2f;
    // Warning: "!" on an amber triangle.
    const Polygon triangle = {{c, 5}, {60, 56}, {4, 56}};
    PaintSampled(px, width, 0, 0, DIALOG_ICON_CELL, {Color565(10, 12, 2), Color565(30, 46, 4), Color565(4, 6, 2)},
                 [&](float x, float y)
                 {
                     if (!InsidePolygon(triangle, x, y))
                         return PolygonEdgeDistance(triangle, x, y) <= kOutline ? 0 : -1;
                     return NearSegment(x, y, c, 22, c, 38, 3.6f) || dot(x, y, c, 47, 3.6f) ? 2 : 1;
                 });
    // Question: "?" on a blue disc; the hook is an arc over the top and a stroke down to the stem.
    Polygon hook;
    for (int degrees = 190; degrees <= 390; degrees += 10)
    {
        const float a = (float)degrees * (float)M_PI / 180;
        hook.push_back({c + 9 * std::cos(a), 23 + 9 * std::sin(a)});
    }
    hook.push_back({c, 33});
    hook.push_back({c, 37});
    PaintSampled(px, width, DIALOG_ICON_CELL, 0, DIALOG_ICON_CELL,
                 {Color565(3, 10, 12), Color565(6, 24, 26), Color565(31, 63, 31)},
                 [&](float x, float y)
                 {
                     const float d = disc(x, y);
                     if (d > 0)
                         return d <= kOutline ? 0 : -1;
                     for (size_t i = 1; i < hook.size(); ++i)
                         if (NearSegment(x, y, hook[i - 1].x, hook[i - 1].y, hook[i].x, hook[i].y, 3.4f))
                             return 2;
                     return dot(x, y, c, 46, 3.6f) ? 2 : 1;
                 });
    // Notice: "i" on a green disc.
    PaintSampled(px, width, 2 * DIALOG_ICON_CELL, 0, DIALOG_ICON_CELL,
                 {Color565(2, 20, 8), Color565(4, 40, 16), Color565(31, 63, 31)},
                 [&](float x, float y)
                 {
                     const float d = disc(x, y);
                     if (d > 0)
                         return d <= kOutline ? 0 : -1;
                     const bool glyph = dot(x, y, c, 17, 4) || NearSegment(x, y, c, 27, c, 46, 3.6f) ||
                                        NearSegment(x, y, c - 5, 27, c, 27, 2) ||
                                        NearSegment(x, y, c - 6, 47.5f, c + 6, 47.5f, 2);
                     return glyph ? 2 : 1;
                 });
}

} // namespace uicontent
