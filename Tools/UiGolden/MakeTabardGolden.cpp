// The reference program of the tabard designer's golden picture: draws the page of
// Tests/Support/Ui/TabardScene.h with raw OpenGL ES 3 in a Mesa surfaceless context, from the
// scene's values, the content writer's art and the rules below, worked out from the page's and
// its controls' published layout, not from the page, and writes the picture (top row first) as a
// PNG file. The art is drawn by the rules of GoldenUiDraw.h.
//   MakeTabardGolden <output file>
//
// The page's layout (page units from its lower-left corner, y up; margin 6, lines of 18, buttons
// 30 high and at most 110 wide):
// - Random, Accept and Cancel along the bottom: Random at the left, Cancel at the right, Accept
//   left of Cancel with a margin between; each a framed button, its face the nine-grid of the
//   plain face (the disabled face for Accept: the player cannot pay).
// - The price above them, 24 high over the inner width: right-aligned, the gold coin (image 1 of
//   the coin art) a square of the row's height at its right end; its number has no glyphs here.
// - Between the price row (and 32 above the buttons) and the help text's two lines (and 4 below
//   them): the doll on the left, half as wide as that band is high (at most 0.4 of the inner
//   width), with the zoom button (image 8 of the image buttons' art, 21 x 21) in its lower right
//   corner; the doll shows no character here. Right of the doll, 8 away, the pickers stacked
//   top-down: colours 0.45 of the band, 4 apart the emblems 0.35, the pattern the rest less 8.
// - Colours: three slot buttons 24 high along the top, each a third of the width less 2; the
//   brightness slider 20 high 4 below them over the width; the 16 swatches in two rows of 8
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
// - Emblems: two rows of cells of the smaller of 64 and half the height, from the top; scrolled
//   by whole cells' fractions so that the selected emblem's column sits mid-view: the first
//   column shown is the selected column less half the cells that fit, at least 0 and at most
//   the columns less the cells that fit; only whole cells are shown. The selected cell shows the
//   selection's nine-grid 2 beyond each side; emblem pictures need the composite's cape, which
//   the scene leaves out, so no other cell shows anything.
// - Pattern: the four arrow buttons (images 0, 2, 4, 6), squares of the smaller of 21 and the
//   height at the bottom: two at the left 2 apart, two at the right 2 apart, the text between.
// - Texts (help, captions, pattern name) have no font in the scene: they show nothing.
#include "Tests/Support/Ui/TabardScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include "Engine/Gr/Img/ImgAdj.h"
#include "Vy/Const/ConstColor.h"

#include <algorithm>
#include <cmath>

namespace
{

using Area = goldenui::Box;
namespace scene = tabardscene;

using goldenui::BUTTON_FACE_ART, goldenui::BUTTON_FACE_DISABLED_ART, goldenui::CHECK_ART;
constexpr uint32_t SELECTION_ART = 122681;
constexpr uint32_t COIN_ART = 866000;
constexpr uint32_t IMAGE_BUTTON_ART = 918700;
constexpr uint32_t SWATCH_ART = 175123;

// The swatch of a packed guild colour.
uint32_t ISwatchColor(uint32_t packed)
{
    ConstDyeRecord dye;
    ConstColorDecodeGuild(packed, &dye);
    ImgAdjMatrix matrix;
    ImgAdjMatrixIdentity(&matrix);
    ImgAdjMatrixBrightnessContrast(dye.brightness, dye.contrast, &matrix);
    ImgAdjMatrixHueSaturation(dye.hue, dye.saturation, dye.lightness, &matrix);
    uint32_t pixel = 0xFFB43C3C;
    void* levels[1] = {&pixel};
    ImgAdjApply(levels, GR_FORMAT_ARGB8888, {1, 1}, 1, &matrix);
    return pixel | 0xFF000000u;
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
    const float bw = std::min(110.0f, inner / 3 - 4);

    // Buttons and price.
    goldenui::NineGrid(IPage(m, m, bw, 30), BUTTON_FACE_ART);
    goldenui::NineGrid(IPage(w - 2 * (m + bw), m, bw, 30), BUTTON_FACE_DISABLED_ART);
    goldenui::NineGrid(IPage(w - m - bw, m, bw, 30), BUTTON_FACE_ART);
    goldenui::Image(IPage(m + inner - 24, m + 30 + 4, 24, 24), COIN_ART, 1);

    // The band between the price and the help text.
    const float bottom = m + 30 + 32, top = h - m - 2 * 18 - 4;
    const float band = top - bottom;
    const float dollW = std::min(inner * 0.4f, band / 2);
    const float dollY = bottom + (band - 2 * dollW) / 2;
    goldenui::Image(IPage(m + dollW - 21, dollY, 21, 21), IMAGE_BUTTON_ART, 8);

    const float px = m + dollW + 8, pw = w - px - m;
    const float colorH = band * 0.45f, emblemH = band * 0.35f,
                patternH = band - colorH - emblemH - 8;

    // Colours: the slot buttons, the slider at the emblem slot's brightness, the swatches.
    const float cy = top - colorH;
    const unsigned current = 1;
    const uint32_t currentWord = scene::TABARD[2]; // the emblem colour
    for (unsigned slot = 0; slot < 3; ++slot)
        ICheckBox(px + slot * (pw / 3), cy + colorH - 24, 24, slot == current);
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

    // Emblems: the selected cell.
    {
        const float ey = cy - 4 - emblemH;
        const unsigned count = 172, perRow = (count + 1) / 2, selected = scene::TABARD[5];
        const float side = std::min(64.0f, emblemH / 2);
        const unsigned column = selected < count / 2 ? selected : selected - count / 2;
        const unsigned row = selected < count / 2 ? 0 : 1;
        const float visible = std::floor(pw / side);
        const float first =
            std::max(0.0f, std::min((float)column - visible / 2, (float)perRow - visible));
        const float x = ((float)column - first) * side;
        const float y = emblemH - (row + 1) * side;
        goldenui::NineGrid(IPage(px + x - 2, ey + y - 2, side + 4, side + 4), SELECTION_ART);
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
