// The reference program of the interface kit's golden picture: draws the skinned dialog of
// Tests/Support/Ui/UiSkinScene.h into an off-screen framebuffer of a Mesa surfaceless context
// with raw GL calls, from the scene's values, the art the content writer makes
// (Tests/Support/Ui/UiContent.h) and the drawing rules written out below, and writes the picture
// (top row first) as a PNG file. Nothing of the engine is linked.
// With a second file it draws the quest log of Tests/Support/Ui/QuestLogScene.h there as well.
//   MakeUiGolden <output file> [<quest log's output file>]
//
// The rules, in the picture's pixels (y up, one frame unit a pixel):
// - Art regions and nine-grids are quads over the art's texture, sampled bilinearly and clamped,
//   with texture coordinates inset by half a texel at the art's outer edges; a nine-grid's
//   corners are a third of the art's size, the same on screen and in the art.
// - An image of an image list spans its cell less half a texel at each side.
// - Text is drawn by the font of the scene, every glyph a full block of 5 x 24 advancing 6: a
//   run of n glyphs measures 6n. A line of width w placed at (x, y) shows the texels of its
//   glyph page one to a pixel over the pixels x to x + w and y to y + 23: the page's first
//   column is the spare column left of the first glyph, its rows are the 24 rows of the cell.
//   The page holds the glyphs' coverage turned into colour by the text's effect (plain, or
//   glow: a 5 x 5 neighbourhood of coverage darkening the pixel as a black shadow) through the
//   colour ramp of the font's levels (0, 255, 255, 255), in 4 bits per channel.
// - Content is drawn frame by frame, parent before child and popups last, each frame's layers
//   in order; a frame's layers 4 to 8 are clipped to its visible rect (an edit box's visible
//   rect is its client, the other frames' the screen's).
// - As the graphics core's pictures are made, a pixel's centre lies on whole units (geometry
//   half a pixel right of and below GL's), and the picture is rasterised top row first, so that
//   edges through pixel centres fall as on the window.
#include "Tests/Support/Ui/QuestLogScene.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Tests/Support/Ui/UiSkinScene.h"
#include "Tools/GlesGolden/GoldenGles.h"
#include "Tools/UiGolden/UiGoldenArt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace uiscene;

// The picture's rect as the scene has it.
constexpr Box SCREEN = {0, 0, (float)WIDTH, (float)HEIGHT};

uigolden::Area IArea(const Box& b)
{
    return {b.x0, b.y0, b.x1, b.y1};
}

void IQuad(GLuint texture, const Box& r, float uL, float vT, float uR, float vB, const Box& clip = SCREEN)
{
    uigolden::Quad(texture, IArea(r), uL, vT, uR, vB, IArea(clip));
}

void IArt(const Box& r, uint32_t id, float sourceSide = 0)
{
    uigolden::Art(IArea(r), id, sourceSide);
}

void INineGrid(const Box& r, uint32_t id)
{
    uigolden::NineGrid(IArea(r), id);
}

void IImage(const Box& r, uint32_t id, unsigned index)
{
    uigolden::Image(IArea(r), id, index);
}

// ---- Text ------------------------------------------------------------------------------------

enum Effect
{
    PLAIN,
    GLOW,
};

float ITextWidth(const char16_t* text)
{
    return 6.0f * std::char_traits<char16_t>::length(text);
}

// The colour ramp of the font's levels (0, 255, 255, 255) for a coverage v over a black shadow
// of coverage 16 r (row 0: no shadow).
uint32_t IRamp(uint32_t color, unsigned row, unsigned v)
{
    const uint32_t a = color >> 24;
    auto alpha = [a](unsigned j) { return j == 0 ? 0 : j < 255 ? a * j / 255 : a; };
    const uint32_t aT = alpha(v);
    if (row == 0)
        return aT << 24 | (color & 0xFFFFFF);
    const uint32_t aS = alpha(16 * (row - 1));
    const uint32_t total = 255 - (255 - aS) * (255 - aT) / 255;
    uint32_t out = total << 24;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const uint32_t ch = color >> shift & 0xFF;
        out |= (total ? ch * aT / total : ch) << shift;
    }
    return out;
}

// One line of text with its lower-left corner at (x, y), clipped to the box.
void IText(float x, float y, const char16_t* text, uint32_t color, Effect effect,
           const Box& clip = SCREEN)
{
    const unsigned n = (unsigned)std::char_traits<char16_t>::length(text);
    const unsigned w = 6 * n;
    // The glyph page: the band of coverage with a spare column on each side of the text and a
    // spare row below the cell, its sides powers of two (at least the band's height).
    unsigned bandW = 4;
    while (bandW < w + 2)
        bandW *= 2;
    const unsigned pageW = std::max(bandW, 32u), pageH = 32;
    std::vector<unsigned> coverage((size_t)bandW * pageH, 0);
    for (unsigned g = 0; g < n; ++g)
        for (unsigned row = 0; row < 24; ++row)
            for (unsigned c = 0; c < 5; ++c)
                coverage[(size_t)row * bandW + 1 + 6 * g + c] = 255;
    auto at = [&](int c, int row)
    {
        return c < 0 || row < 0 || c >= (int)bandW || row >= (int)pageH
                   ? 0u
                   : coverage[(size_t)row * bandW + c];
    };
    // Texels past the band stay clear.
    std::vector<uint32_t> texels((size_t)pageW * pageH, 0);
    for (unsigned row = 0; row < pageH; ++row)
        for (unsigned c = 0; c < bandW; ++c)
        {
            const unsigned v = at((int)c, (int)row);
            unsigned shadowRow = 0;
            if (effect == GLOW)
            {
                unsigned sum = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        sum += at((int)c + dx, (int)row + dy);
                const unsigned s = sum / 12;
                shadowRow = s ? std::min(s, 255u) / 16 + 1 : 0;
            }
            texels[(size_t)row * pageW + c] = GoldenKeep4Bits(IRamp(color, shadowRow, v));
        }
    // One quad w + 1 wide and a cell high, from the centre of the spare column to the centre of
    // the column after the text and from the centre of the cell's first row to that of the
    // spare row: one texel to a pixel.
    const GLuint texture = GoldenArgbTexture(pageW, pageH, texels, GL_NEAREST);
    IQuad(texture, {x, y, x + w + 1, y + 24}, 0.5f / pageW, 0.5f / pageH, (w + 1.5f) / pageW,
          24.5f / pageH, clip);
    glDeleteTextures(1, &texture);
}

// ---- The scene -------------------------------------------------------------------------------

Box IMove(const Box& b, float dx, float dy)
{
    return {b.x0 + dx, b.y0 + dy, b.x1 + dx, b.y1 + dy};
}

constexpr uint32_t TEXT_COLOR = 0xFFF0F0F0;
constexpr uint32_t TEXT_SELECTED_COLOR = 0xFFFFEAB8;
// Frame-system tooltip text and button captions: the plain style's white.
constexpr uint32_t WHITE = 0xFFFFFFFF;
// Tooltip skin: nine-grid art and margins.
constexpr uint32_t TIP_ART = 143005;
constexpr Box TIP_MARGINS = {7, 9, 7, 9};

void IScene()
{
    // Dialog: titled with a close box. Its art reaches 3 beyond its sides, 5 below and 12 above:
    // a title band of the band art's height over the body.
    const Box d = DIALOG;
    const Box art = {d.x0 - 3, d.y0 - 5, d.x1 + 3, d.y1 + 12};
    INineGrid({art.x0, art.y1 - 32, art.x1, art.y1}, 134731);
    INineGrid({art.x0, art.y0, art.x1, art.y1 - 32}, 134712);
    IImage({d.x1 - 24, d.y1 - 18, d.x1 - 8, d.y1 - 2}, 134733, 0);
    // The title at the top-left of the band's text rect.
    IText(d.x0 + 16, d.y1 - 24, DIALOG_TITLE, 0xFFDCDCDC, PLAIN);
    // The client starts inside the margins {14, 16, 14, 30}.
    const float ox = d.x0 + 14, oy = d.y0 + 16;

    // Button: framed, its face; the caption centred in the face less its margins
    // {10, 11, 10, 9}.
    const Box b = IMove(BUTTON, ox, oy);
    INineGrid(b, 134705);
    {
        const Box c = {b.x0 + 10, b.y0 + 11, b.x1 - 10, b.y1 - 9};
        const float w = ITextWidth(BUTTON_CAPTION);
        const float x = (c.x0 + c.x1) / 2 - w / 2;
        const float y = (c.y0 + c.y1) / 2 + (24 + 2 - 2) / 2.0f - 24;
        IText(x, y, BUTTON_CAPTION, WHITE, PLAIN);
    }

    // List: borders {4, 2, 4, 2}, rows of the line height 2 apart from the top, column spacing
    // 2 taken from the width; the selected row's highlight reaches 5 left, 7 right and 3 up and
    // down of the row; texts at the rows' top-left.
    const Box l = IMove(LIST, ox, oy);
    const float innerW = (l.x1 - l.x0) - 4 - 4 - 2, innerH = (l.y1 - l.y0) - 2 - 2;
    auto rowY = [&](unsigned i) { return l.y0 + 2 + innerH - 26.0f * i - 24; };
    {
        const float x = l.x0 + 4, y = rowY(LIST_SELECTED);
        INineGrid({x - 5, y - 3, x + innerW + 7, y + 24 + 3}, 122681);
    }
    for (unsigned i = 0; i < 3; ++i)
        IText(l.x0 + 4, rowY(i), LIST_ROWS[i],
              i == LIST_SELECTED ? TEXT_SELECTED_COLOR : TEXT_COLOR, PLAIN);

    // Edit box: its box art over the frame, the text at the left of the client (margins
    // {6, 3, 6, 3}), vertically centred, clipped to the client.
    const Box e = IMove(EDIT, ox, oy);
    INineGrid(e, 134716);
    {
        const Box c = {e.x0 + 6, e.y0 + 3, e.x1 - 6, e.y1 - 3};
        IText(c.x0, (c.y0 + c.y1) / 2 + 12 - 24, EDIT_TEXT, TEXT_COLOR, PLAIN, c);
    }

    // Drop menu: its button fills the menu, checked; the open list hangs below it with the
    // tooltip skin's border, an entry per line (margins 2 above and below, 2 left and right of
    // the text), each text glowing.
    const Box m = IMove(MENU, ox, oy);
    IArt(m, MENU_ART_CHECKED, MENU_ART_SOURCE);
    {
        float widest = 0;
        for (const char16_t* entry : MENU_ENTRIES)
            widest = std::max(widest, ITextWidth(entry) + 4);
        const float h = 2 * 28 + TIP_MARGINS.y0 + TIP_MARGINS.y1;
        const Box list = {m.x0, m.y0 - h, m.x0 + widest + TIP_MARGINS.x0 + TIP_MARGINS.x1, m.y0};
        INineGrid(list, TIP_ART);
        for (unsigned i = 0; i < 2; ++i)
            IText(list.x0 + TIP_MARGINS.x0 + 2, list.y1 - TIP_MARGINS.y1 - 28.0f * i - 2 - 24,
                  MENU_ENTRIES[i], TEXT_COLOR, GLOW);
    }

    // Tooltip of the edit box: the text inside the tooltip skin's margins, its lower-left corner
    // on the box's upper-right one.
    {
        const float w = ITextWidth(TIP_TEXT);
        const Box tip = {e.x1, e.y1, e.x1 + w + TIP_MARGINS.x0 + TIP_MARGINS.x1,
                         e.y1 + 24 + TIP_MARGINS.y0 + TIP_MARGINS.y1};
        INineGrid(tip, TIP_ART);
        IText(tip.x0 + TIP_MARGINS.x0, tip.y0 + TIP_MARGINS.y0, TIP_TEXT, WHITE, PLAIN);
    }
}

// The quest log of Tests/Support/Ui/QuestLogScene.h, from the log's layout: the list column 40 %
// of the width (rounded down), the page 6 units right of it; each heading at the top of its
// column, a line high; the list's view from the bottom (no abandon button) to 6 units under the
// headings, its panel a nine-grid over it; an empty page draws nothing.
void IQuestLogScene()
{
    namespace q = questlogscene;
    const float listWidth = std::floor(q::LOG_WIDTH * 0.4f), pageLeft = listWidth + 6;
    const float top = q::LOG_HEIGHT - LINE_H - 6;
    INineGrid({q::LOG_X, q::LOG_Y, q::LOG_X + listWidth, q::LOG_Y + top}, q::PANEL_ART);
    IText(q::LOG_X, q::LOG_Y + q::LOG_HEIGHT - LINE_H, q::LIST_HEADING, q::HEADING_COLOR, PLAIN);
    IText(q::LOG_X + pageLeft, q::LOG_Y + q::LOG_HEIGHT - LINE_H, q::PAGE_HEADING, q::HEADING_COLOR, PLAIN);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
    {
        fprintf(stderr, "usage: MakeUiGolden <kit picture> [<quest log picture>]\n");
        return 2;
    }
    CGlesContext gles;
    if (!GoldenContextOk(gles))
        return 1;
    {
        // Rasterised top row first: GL's row 0 is the picture's top row.
        CGoldenTarget target(WIDTH, HEIGHT, false);
        if (!uigolden::Begin(gles, WIDTH, HEIGHT, CLEAR))
            return 1;
        IScene();
        if (!GoldenWrite(argv[1], target.Read(false)))
            return 1;
    }
    if (argc == 2)
        return 0;
    CGoldenTarget target(WIDTH, HEIGHT, false);
    if (!uigolden::Begin(gles, WIDTH, HEIGHT, questlogscene::CLEAR))
        return 1;
    IQuestLogScene();
    return GoldenWrite(argv[2], target.Read(false)) ? 0 : 1;
}
