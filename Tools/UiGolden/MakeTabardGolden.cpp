// The reference program of the tabard designer's golden picture: draws the page of
// Tests/Support/Ui/TabardScene.h with raw OpenGL ES 3 in a Mesa surfaceless context, from the
// scene's values, the content writer's art and the rules below, worked out from the page's and
// its controls' published layout, not from the page, and writes the picture (top row first) as a
// PNG file. The art is drawn by the rules of GoldenUiDraw.h.
//   MakeTabardGolden <output file>
//
// The page's layout is that of the content's forms for the page and its pickers (page units from
// its lower-left corner, y up; the forms' default size 566 x 520, the page 14 taller, which the
// doll and the pattern picker take):
// - Random, Accept and Cancel along the bottom, 110 x 30, 6 from the edges: Random at the left,
//   Cancel at the right, Accept 6 left of Cancel; each a framed button, its face the nine-grid of
//   the plain face (the disabled face for Accept: the player cannot pay).
// - The price 4 above them, 24 high over the inner width (6 in from each side): right-aligned,
//   the gold coin (image 1 of the coin art) a square of the row's height at its right end; its
//   number has no glyphs here.
// - Between 68 from the bottom and 46 from the top (the help text's two lines of 18 and 4 below
//   them): the doll at the left, 210 wide and as tall as that band, with the zoom button (image 8
//   of the image buttons' art, 21 x 21) in its lower right corner; the doll shows no character
//   here. Right of the doll, 8 away, to 6 from the right, the pickers stacked top-down: colours
//   189 high from the band's top, 4 apart the emblems (148) below, the pattern from the band's
//   bottom up to 8 below the emblems.
// - Colours: three slot buttons 110 x 24 along the top, 2 apart (the picker's width is three of
//   them); the brightness slider 20 high 4 below them over the width; the 16 swatches in two rows of 8
//   below, square cells of the smaller of a row's share of the width and the height, from the
//   top-left. Slot buttons are check boxes: client inset 4, an 18 x 18 check mark (images 0
//   unchecked, 2 checked, of the check art's 21 x 21 cells) at the client's left, vertically
//   centred; the emblem slot is current (checked). A swatch is cell 0 of the swatch art (a ring 2
//   of its 32 texels wide, rounded to whole units) with the swatch's colour filling the inside of
//   the ring, a square of 0.85 of the cell (rounded) half the rest (rounded down) in from the
//   cell's lower left corner; the swatch of the current slot's colour id fills its cell and has
//   cell 2 instead. A swatch's colour is the
//   dyes' base colour (0xB43C3C) turned by the dye of the guild colour {swatch, the current
//   slot's brightness}: the constant tables' dye record through the engine's colour adjustment.
// - The slider: the track's nine-grid 16 high through its middle over the width, the thumb's art
//   32 x 32 centred on the same middle, moved along by value / 15 of the width less 32.
// - Emblems: 148 high (two rows of 64 and the scroll bar's 16 with 4 above it), a view scrolling
//   sideways over a list of 64 x 64 cells: emblems 0-85 side by side in the top row, 86-171 in
//   the row under it, from the view's left, the rows filling the 128 above the bar. The view is
//   scrolled so that the selected emblem's column starts at its left edge; cells are cut at its
//   right edge. Each cell shows one 64 x 64 picture of two layers, each drawn as an art image
//   (half a texel in at each side), the second blended over the first: the entry art's background
//   (image 2) with the emblem's second level over it, tinted by the dye of the guild colour
//   {15, 15} through the engine's colour adjustment, its alpha unpacked from the lower half; then
//   the entry art's frame (image 0) with the highlight (image 1) under it in the selected cell
//   only, clear elsewhere.
// - The emblems' scroll bar along the view's bottom, 16 high over its width: the left arrow
//   (image 0 of the horizontal arrow art's 16 x 16 cells) and the right arrow (image 1) at its
//   ends, the track art stretched between them, and over it the thumb's nine-grid. The bar's range
//   is 0 to the list's width (5,504) with the view's width as its page: the thumb is that share of
//   the track, but at least 32 (or half the track), and moves along the rest of the track by the
//   position (the selected column's left edge) over the range's positions (width + 1) less the
//   page; its edges are rounded up to whole units.
// - Pattern: the four arrow buttons (images 0, 2, 4, 6), squares of the smaller of 21 and the
//   height at the bottom: two at the left 2 apart, two at the right 2 apart, the text between.
// - Texts (help, captions, pattern name) have no font in the scene: they show nothing.
#include "Tests/Support/Ui/TabardScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include "Engine/Gr/Img/ImgAdj.h"
#include "Vy/Const/ConstColor.h"

#include <algorithm>
#include <vector>
#include <cmath>

namespace
{

using Area = goldenui::Box;
namespace scene = tabardscene;

using goldenui::BUTTON_FACE_ART, goldenui::BUTTON_FACE_DISABLED_ART, goldenui::CHECK_ART;
constexpr uint32_t EMBLEM_ENTRY_ART = uicontent::EMBLEM_ENTRY_ART;
constexpr uint32_t COIN_ART = 866000;
constexpr uint32_t IMAGE_BUTTON_ART = 918700;
constexpr uint32_t SWATCH_ART = 175123;
// The horizontal scroll bar's art: arrows (16 x 16 cells: 0 left, 1 right), track and thumb.
constexpr uint32_t SCROLL_ARROW_ART = 134724, SCROLL_TRACK_ART = 134726, SCROLL_THUMB_ART = 134728;

// A colour turned by the dye of a packed guild colour.
uint32_t IDyed(uint32_t packed, uint32_t base)
{
    ConstDyeRecord dye;
    ConstColorDecodeGuild(packed, &dye);
    ImgAdjMatrix matrix;
    ImgAdjMatrixIdentity(&matrix);
    ImgAdjMatrixBrightnessContrast(dye.brightness, dye.contrast, &matrix);
    ImgAdjMatrixHueSaturation(dye.hue, dye.saturation, dye.lightness, &matrix);
    uint32_t pixel = base;
    void* levels[1] = {&pixel};
    ImgAdjApply(levels, GR_FORMAT_ARGB8888, {1, 1}, 1, &matrix);
    return pixel | 0xFF000000u;
}

// The swatch of a packed guild colour.
uint32_t ISwatchColor(uint32_t packed)
{
    return IDyed(packed, 0xFFB43C3C);
}

// The colour `top` at alpha a (0 to 255) over the opaque colour `under`, rounded.
uint32_t IOver(uint32_t top, uint32_t a, uint32_t under)
{
    uint32_t out = 0xFF000000u;
    for (unsigned shift = 0; shift < 24; shift += 8)
    {
        const uint32_t t = top >> shift & 0xFF, u = under >> shift & 0xFF;
        out |= ((t * a + u * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

// An emblem entry's picture, rows from the top: layer 0 (background and emblem) or layer 1 (the
// highlight under the frame, clear elsewhere).
std::vector<uint32_t> IEmblemEntry(unsigned emblem, bool selected, unsigned layer)
{
    constexpr unsigned side = 64;
    const uicontent::ArtSpec& art = *uicontent::FindArt(EMBLEM_ENTRY_ART);
    const std::vector<uint32_t> layout = uicontent::ArtPixels(art);
    auto cell = [&](unsigned image, unsigned x, unsigned y)
    { return layout[(size_t)y * art.width + image * side + x]; };
    const uint32_t tint = IDyed(15 * 16 + 15, scene::EMBLEM_FILE_COLOR);
    std::vector<uint32_t> px((size_t)side * side);
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x)
        {
            uint32_t c;
            if (layer == 0)
            {
                // The file's texels are in 2 x 2 blocks: its second level takes one of each. Its
                // alpha a, in the lower half, is 2a once unpacked.
                c = cell(2, x, y);
                if (const uint32_t a = scene::EmblemFileTexel(emblem, 2 * x, 2 * y) >> 24)
                    c = IOver(tint, std::min(2 * a, 255u), c);
            }
            else
                c = cell(0, x, y) >> 24 ? cell(0, x, y) : selected ? cell(1, x, y) : 0;
            px[(size_t)y * side + x] = c;
        }
    return px;
}

// A rect of the page's units on the screen.
Area IPage(float x, float y, float w, float h)
{
    return {scene::PAGE_X + x, scene::PAGE_Y + y, scene::PAGE_X + x + w, scene::PAGE_Y + y + h};
}

// A check box at (x, y) of the page, w x h: its mark at the client's left, vertically centred.
void ICheckBox(float x, float y, float h, bool checked)
{
    const float cy = y + 4 + (h - 8 - 18) / 2;
    goldenui::Image(IPage(x + 4, cy, 18, 18), CHECK_ART, checked ? 2 : 0);
}

void IScene()
{
    const float w = scene::PAGE_W, h = scene::PAGE_H, m = 6;
    const float inner = w - 2 * m;
    const float bw = 110;

    // Buttons and price.
    goldenui::NineGrid(IPage(m, m, bw, 30), BUTTON_FACE_ART);
    goldenui::NineGrid(IPage(w - 2 * (m + bw), m, bw, 30), BUTTON_FACE_DISABLED_ART);
    goldenui::NineGrid(IPage(w - m - bw, m, bw, 30), BUTTON_FACE_ART);
    goldenui::Image(IPage(m + inner - 24, m + 30 + 4, 24, 24), COIN_ART, 1);

    // The band between the price and the help text.
    const float bottom = m + 30 + 32, top = h - m - 2 * 18 - 4;
    const float band = top - bottom;
    const float dollW = 210;
    goldenui::Image(IPage(m + dollW - 21, bottom, 21, 21), IMAGE_BUTTON_ART, 8);

    const float px = m + dollW + 8, pw = w - px - m;
    const float colorH = 189, emblemH = 2 * 64 + 16 + 4, patternH = band - colorH - emblemH - 8;

    // Colours: the slot buttons, the slider at the emblem slot's brightness, the swatches.
    const float cy = top - colorH;
    const unsigned current = 1;
    const uint32_t currentWord = scene::TABARD[2]; // the emblem colour
    for (unsigned slot = 0; slot < 3; ++slot)
        ICheckBox(px + slot * (bw + 2), cy + colorH - 24, 24, slot == current);
    goldenui::Slider(IPage(px, cy + colorH - 28 - 20, pw, 20), (float)(currentWord % 16) / 15);
    {
        const float pickH = colorH - 24 - 28;
        const float side = std::min(pickH, pw / 8);
        for (unsigned i = 0; i < 16; ++i)
        {
            const bool selected = i == currentWord / 16;
            const float shown = selected ? side : std::round(side * 0.85f);
            const float inset = std::floor((side - shown) / 2);
            const float x = px + (i % 8) * side + inset;
            const float y = cy + pickH - (i / 8 + 1) * side + inset;
            const Area r = IPage(x, y, shown, shown);
            const float ring = std::round(shown * 2 / 32);
            goldenui::Image(r, SWATCH_ART, selected ? 2 : 0);
            goldenui::Solid({r.x0 + ring, r.y0 + ring, r.x1 - ring, r.y1 - ring},
                            ISwatchColor(i * 16 + currentWord % 16));
        }
    }

    // Emblems: the rows in the view, the scroll bar under them.
    {
        const float ey = cy - 4 - emblemH, side = 64, bar = 16, gap = 4;
        const unsigned count = 172, top = count / 2, selected = scene::TABARD[5];
        const unsigned column = selected < top ? selected : selected - top;
        const float listW = top * side;
        const float pos = std::min(column * side, listW + 1 - pw);
        const Area clip = IPage(px, ey + bar + gap, pw, emblemH - bar - gap);
        for (unsigned r = 0; r < 2; ++r)
            for (unsigned c = (unsigned)(pos / side); c < top && c * side < pos + pw; ++c)
            {
                const unsigned emblem = r ? top + c : c;
                const float x = c * side - pos;
                const float y = emblemH - (r + 1) * side;
                for (unsigned layer = 0; layer < 2; ++layer)
                {
                    const GLuint picture = GoldenArgbTexture(
                        64, 64, IEmblemEntry(emblem, emblem == selected, layer), GL_LINEAR);
                    goldenui::Quad(picture, IPage(px + x, ey + y, side, side), 0.5f / 64,
                                   0.5f / 64, 63.5f / 64, 63.5f / 64, clip);
                    glDeleteTextures(1, &picture);
                }
            }
        const float track = pw - 2 * bar, positions = listW + 1;
        const float thumb = std::max(pw / positions * track, std::min(track / 2, 32.0f));
        // The kit puts art on whole units, rounding its edges up.
        const auto whole = [](float x) { return std::ceil(x - 0.01f); };
        const float thumbX0 = whole(bar + pos * (track - thumb) / (positions - pw));
        const float thumbX1 = whole(bar + pos * (track - thumb) / (positions - pw) + thumb);
        goldenui::Image(IPage(px, ey, bar, bar), SCROLL_ARROW_ART, 0);
        goldenui::Image(IPage(px + pw - bar, ey, bar, bar), SCROLL_ARROW_ART, 1);
        goldenui::Art(IPage(px + bar, ey, track, bar), SCROLL_TRACK_ART);
        goldenui::NineGrid(IPage(px + thumbX0, ey, thumbX1 - thumbX0, bar), SCROLL_THUMB_ART);
    }

    // Pattern: the arrows.
    {
        const float side = std::min(21.0f, patternH);
        const float textW = std::max(pw - 4 * (side + 2), 0.0f);
        const float at[4] = {0, side + 2, side * 2 + 4 + textW, side * 3 + 6 + textW};
        for (unsigned b = 0; b < 4; ++b)
            goldenui::Image(IPage(px + at[b], bottom, side, side), IMAGE_BUTTON_ART, 2 * b);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: MakeTabardGolden <output file>\n");
        return 2;
    }
    CGlesContext gles;
    if (!GoldenContextOk(gles))
        return 1;
    // Rasterised top row first: GL's row 0 is the picture's top row.
    CGoldenTarget target(scene::WIDTH, scene::HEIGHT, false);
    if (!goldenui::Begin(gles, scene::WIDTH, scene::HEIGHT, scene::CLEAR))
        return 1;
    IScene();
    return GoldenWrite(argv[1], target.Read(false)) ? 0 : 1;
}
