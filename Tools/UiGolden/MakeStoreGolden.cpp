// The reference program of the store start page's golden picture: draws the store window of
// Tests/Support/Ui/StoreStartScene.h into an off-screen framebuffer of a Mesa surfaceless context
// with raw GL calls, from the scene's values and the store's published arrangement written out
// below, and writes the picture (top row first) as a PNG file. Nothing of the engine is linked.
// The scene's archive holds only the strip's, the banner's and the banner's side art, each of one
// colour, so each shows as a box of its colour; the rest is text.
//   MakeStoreGolden <output file>
//
// The arrangement, in the picture's pixels (y up, one frame unit a pixel), beyond the text rules of
// GoldenUiDraw.h (every line of the scene one line of the block font, 24 high, n glyphs 6n wide):
// - The store clears the whole window to its backdrop colour; on the start page the backdrop is
//   model 0 (none in the scene) over the colour 77, 37, 26, and there is no overlay. Children are
//   not clipped to their parents.
// - The store's form puts the start page at {112, 84} to {912, 640}.
// - The start page takes half a text line (12) off its top and left edges, then from the top
//   down: the introduction at the left at its measured size (one line, glowing: the page gives it
//   the text effect 0x40); the header strip across
//   the rest of the width, a text line high (its hidden text is empty); the banner, as wide as
//   the screen and as high as its picture (256), centred in the rest of the width; the section's
//   scrolling view fills what remains (the section fits it: no scroll bar).
// - The strip and the section's header draw the strip's art over their rects.
// - The banner (number 12): its picture 1024 wide at the banner's left (side pictures of no
//   width); its main text in a column g = 0.35 pw wide whose right edge lies e = 0.375 pw - g left
//   of the picture's right edge, its upper edge at half the picture's height, centred in the
//   column (its style 0x4000); a centre off the pixel grid rounds half away from zero.
// - The section: its header across the view's width at the top, as high as its taller text line
//   plus 10, its title at the left 10 in and its link at the right 10 in, both centred on its
//   height; the row of tiles centred under it. The one tile (pictured, style 0x2000): half a line
//   in from its left, right and top, its picture 128 high and, for item 61's 256 x 256 extent,
//   128 wide, centred at the top (no file server delivers it: it draws nothing), half a line, the
//   name centred; the tile is 2 half lines plus the wider of picture and name wide.
// - Texts: white (the link in the text style's colour, white in the scene).
#include "Tests/Support/Ui/StoreStartScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include <algorithm>
#include <cmath>

namespace
{

using namespace storestartscene;
using goldenui::PLAIN;

constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t BACKDROP = 0xFF000000 | 77u << 16 | 37u << 8 | 26u;
constexpr float LINE = 24, HALF = LINE / 2;
constexpr Box PAGE = {112, 84, 912, 640};
constexpr float BANNER_W = 1024, BANNER_H = 256;
constexpr float HEADER_PAD = 10;

const char16_t* ITextOf(uint32_t id)
{
    return goldenui::TextOf(TEXTS, id);
}

float IRoundHalfAway(float v)
{
    return v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f);
}

Box IClip(const Box& a, const Box& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

void IScene()
{
    const Box page = PAGE;
    const Box screen = goldenui::Screen();
    const float left = page.x0 + HALF, room = page.x1 - left;
    float top = page.y1 - HALF;

    // The introduction.
    goldenui::Text(left, top - LINE, ITextOf(TEXT_INTRO), WHITE, goldenui::GLOW);
    top -= LINE;

    // The header strip.
    goldenui::Solid({left, top - LINE, page.x1, top}, STRIP.color);
    top -= LINE;

    // The banner, centred in the rest of the width, clipped by the screen only.
    {
        const float x0 = left + (room - BANNER_W) / 2, y0 = top - BANNER_H;
        goldenui::Solid(IClip({x0, y0, x0 + BANNER_W, top}, screen), BANNER.color);
        const float g = 0.35f * BANNER_W, e = 0.375f * BANNER_W - g;
        const float column = x0 + BANNER_W - g - e;
        const char16_t* text = ITextOf(TEXT_BANNER);
        const float tx = IRoundHalfAway(column + (g - goldenui::TextWidth(text)) / 2);
        goldenui::Text(tx, y0 + 0.5f * BANNER_H - LINE, text, WHITE, PLAIN);
        top = y0;
    }

    // The section in its view {left, page.y0, page.x1, top}.
    {
        const Box view = {left, page.y0, page.x1, top};
        const float headerH = LINE + HEADER_PAD;
        const Box header = {view.x0, view.y1 - headerH, view.x1, view.y1};
        goldenui::Solid(header, STRIP.color);
        const float textY = header.y0 + (headerH - LINE) / 2;
        goldenui::Text(header.x0 + HEADER_PAD, textY, ITextOf(TEXT_SECTION), WHITE, PLAIN);
        const float linkW = goldenui::TextWidth(ITextOf(TEXT_LINK));
        goldenui::Text(header.x1 - HEADER_PAD - linkW, textY, ITextOf(TEXT_LINK), WHITE, PLAIN);
        const float pictureW = 128, pictureH = 128, nameW = goldenui::TextWidth(TILE_NAME);
        const float inner = std::max(pictureW, nameW), tileW = 2 * HALF + inner;
        const float tileX = view.x0 + ((view.x1 - view.x0) - tileW) / 2;
        const float nameTop = header.y0 - HALF - pictureH - HALF;
        const float nameX = IRoundHalfAway(tileX + HALF + (inner - nameW) / 2);
        goldenui::Text(nameX, nameTop - LINE, TILE_NAME, WHITE, PLAIN);
    }
}

} // namespace

int main(int argc, char** argv)
{
    return goldenui::Main(argc, argv, "MakeStoreGolden", WIDTH, HEIGHT, BACKDROP, IScene);
}
