// The inventory slots' art, drawn test-side for the interface kit's content (UiContent.h): the
// slot backgrounds and the cursors of targeting. Header-only, without GoogleTest.
#pragma once

#include "Tests/Support/Ui/UiArtPaint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace uicontent
{

// The slot backgrounds: twenty 52 x 64 cells, nine to a row of a 512 x 256 art (clear past them).
// Each a dark plate
// in a bronze rim; the empty equip slots' show what goes there in a muted silhouette (0 helm,
// 1 chest, 2 gloves, 3 legs, 5 boots, 6 a sword, 7 a shield, 9 a hat, 14 a robe, 17 and 18 a
// cape), the bag buttons' a bag (10 a backpack, 11 a pouch, 12 a satchel); 13, the open bag's
// button, is lit with a gold rim.
constexpr uint32_t INV_SLOT_BACKGROUNDS_ART = 919780;
constexpr unsigned INV_SLOT_BACKGROUND_W = 52, INV_SLOT_BACKGROUND_H = 64,
                   INV_SLOT_BACKGROUNDS = 20;
constexpr uint32_t INV_SLOT_RIM = 0xFF6A5C40, INV_SLOT_PLATE = 0xFF2A241C,
                   INV_SLOT_SHAPE = 0xFF6E6454;
constexpr uint32_t INV_SLOT_LIT_RIM = 0xFFE0B040, INV_SLOT_LIT_PLATE = 0xFF4A3C24;
// The targeting cursors (32 x 32, clear round their shapes): the arrow with a red ring at its
// upper right (any targeting), with a brown kit box, and with the kit box marked "!" (the kit
// would ask first); and the pictures laid over the lower right: a hammer, a key and a pale drop of
// dye.
constexpr uint32_t INV_CURSOR_TOOL1_ART = 919781, INV_CURSOR_TOOL2_ART = 919782,
                   INV_CURSOR_DYE_ART = 919783;
constexpr uint32_t INV_CURSOR_TARGET_ART = 919784, INV_CURSOR_KIT1_ART = 919785,
                   INV_CURSOR_KIT2_ART = 919786;

inline bool InvSlotShape(unsigned cell, float x, float y)
{
    auto inRect = [&](float x0, float y0, float x1, float y1)
    { return x >= x0 && x < x1 && y >= y0 && y < y1; };
    auto inDisc = [&](float cx, float cy, float r) { return std::hypot(x - cx, y - cy) <= r; };
    switch (cell)
    {
        case 0:
            return (inDisc(26, 32, 14) && y < 34) || inRect(10, 34, 42, 39);
        case 1:
            return InsidePolygon(
                {{14, 16}, {38, 16}, {45, 25}, {39, 29}, {38, 48}, {14, 48}, {13, 29}, {7, 25}}, x,
                y);
        case 2:
            return InsidePolygon({{18, 46},
                                  {18, 24},
                                  {22, 18},
                                  {26, 18},
                                  {28, 22},
                                  {30, 18},
                                  {34, 20},
                                  {34, 30},
                                  {38, 26},
                                  {41, 28},
                                  {34, 40},
                                  {34, 46}},
                                 x, y);
        case 3:
            return InsidePolygon(
                {{15, 14}, {37, 14}, {37, 50}, {29, 50}, {26, 28}, {23, 50}, {15, 50}}, x, y);
        case 5:
            return InsidePolygon({{18, 14}, {30, 14}, {30, 38}, {42, 42}, {42, 50}, {18, 50}}, x,
                                 y);
        case 6:
            return NearSegment(x, y, 26, 8, 26, 42, 3) || NearSegment(x, y, 16, 42, 36, 42, 2.5f) ||
                   NearSegment(x, y, 26, 44, 26, 55, 2);
        case 7:
            return InsidePolygon({{12, 14}, {40, 14}, {40, 32}, {26, 52}, {12, 32}}, x, y);
        case 9:
            return inRect(8, 38, 44, 43) || inRect(16, 18, 36, 38);
        case 14:
            return InsidePolygon({{20, 12}, {32, 12}, {44, 52}, {8, 52}}, x, y);
        case 10:
            return inRect(14, 20, 38, 50) || NearSegment(x, y, 18, 20, 26, 13, 2) ||
                   NearSegment(x, y, 34, 20, 26, 13, 2);
        case 11:
            return inDisc(26, 36, 14) || inRect(21, 15, 31, 23);
        case 12:
            return inRect(10, 26, 42, 48) || NearSegment(x, y, 14, 26, 26, 12, 2) ||
                   NearSegment(x, y, 38, 26, 26, 12, 2);
        case 17:
        case 18:
            return InsidePolygon({{16, 12}, {36, 12}, {42, 52}, {10, 52}}, x, y);
        default:
            return false;
    }
}

inline void PaintInvSlotBackgrounds(std::vector<uint32_t>* px, unsigned width)
{
    std::fill(px->begin(), px->end(), 0u);
    const unsigned columns = width / INV_SLOT_BACKGROUND_W;
    for (unsigned cell = 0; cell < INV_SLOT_BACKGROUNDS; ++cell)
    {
        const bool lit = cell == 13 || cell == 18;
        const float w = INV_SLOT_BACKGROUND_W, h = INV_SLOT_BACKGROUND_H;
        PaintSampledRect(px, width, cell % columns * INV_SLOT_BACKGROUND_W,
                         cell / columns * INV_SLOT_BACKGROUND_H, INV_SLOT_BACKGROUND_W,
                         INV_SLOT_BACKGROUND_H,
                         {lit ? INV_SLOT_LIT_RIM : INV_SLOT_RIM,
                          lit ? INV_SLOT_LIT_PLATE : INV_SLOT_PLATE, INV_SLOT_SHAPE},
                         [&](float x, float y)
                         {
                             if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2)
                                 return 0;
                             return InvSlotShape(cell, x, y) ? 2 : 1;
                         });
    }
}

// The arrow of the targeting and kit cursors (its tip at the top-left texel) with a mark: 0 a
// ring at the upper right, 1 a kit box at the lower right, 2 that box marked "!".
inline void PaintInvTargetCursor(std::vector<uint32_t>* px, unsigned mark)
{
    const Polygon arrow = {{1, 1},      {1, 20},       {5.5f, 15.5f}, {9, 23},
                           {12, 21.6f}, {8.6f, 14.3f}, {14.5f, 14.3f}};
    const uint32_t dark = Color565(2, 4, 2), fill = Color565(31, 63, 31), ring = Color565(28, 8, 4),
                   box = Color565(18, 30, 8), bang = Color565(31, 63, 31);
    PaintSampled(px, 32, 0, 0, 32, {dark, fill, ring, box, bang},
                 [&](float x, float y)
                 {
                     if (mark == 0)
                     {
                         const float d = std::hypot(x - 25, y - 7);
                         if (std::fabs(d - 4.5f) <= 1.2f ||
                             (d <= 6.5f && (std::fabs(x - 25) <= 0.7f || std::fabs(y - 7) <= 0.7f)))
                             return 2;
                     }
                     else if (x >= 15 && x < 31 && y >= 17 && y < 30)
                     {
                         if (x < 16 || y < 18 || x >= 30 || y >= 29)
                             return 0;
                         if (mark == 2 && std::fabs(x - 23) <= 1.2f &&
                             ((y >= 19.5f && y < 25) || (y >= 26 && y < 28)))
                             return 4;
                         return 3;
                     }
                     if (InsidePolygon(arrow, x, y))
                         return 1;
                     return PolygonEdgeDistance(arrow, x, y) <= 1.25f ? 0 : -1;
                 });
}

// The pictures of a used tool or dye, at the lower right of a 32 x 32 art: 0 a hammer, 1 a key,
// 2 a drop (pale, so that a dye's colour shows on it).
inline void PaintInvCursorPicture(std::vector<uint32_t>* px, unsigned picture)
{
    const uint32_t dark = Color565(2, 4, 2), metal = Color565(22, 44, 24),
                   wood = Color565(20, 28, 8), pale = Color565(28, 58, 28);
    PaintSampled(px, 32, 0, 0, 32, {dark, metal, wood, pale},
                 [&](float x, float y)
                 {
                     if (picture == 0)
                     {
                         if (x >= 17 && x < 31 && y >= 15 && y < 22)
                             return x < 18 || y < 16 || x >= 30 || y >= 21 ? 0 : 1;
                         return NearSegment(x, y, 24, 22, 24, 31, 2.2f)
                                    ? (NearSegment(x, y, 24, 22, 24, 31, 1.2f) ? 2 : 0)
                                    : -1;
                     }
                     if (picture == 1)
                     {
                         const float d = std::hypot(x - 20, y - 20);
                         if (d <= 5.5f)
                             return d >= 2.5f ? (d > 4.5f ? 0 : 1) : -1;
                         if (NearSegment(x, y, 24, 24, 30, 30, 1.6f) ||
                             NearSegment(x, y, 27, 27, 29.5f, 24.5f, 1.2f))
                             return 1;
                         return -1;
                     }
                     const float d = std::hypot(x - 23, y - 24);
                     const Polygon tip = {{23, 12}, {28.2f, 22}, {17.8f, 22}};
                     if (d <= 5.5f || InsidePolygon(tip, x, y))
                         return 3;
                     return d <= 6.7f || PolygonEdgeDistance(tip, x, y) <= 1.2f ? 0 : -1;
                 });
}

} // namespace uicontent
