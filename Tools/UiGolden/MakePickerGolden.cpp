// The reference program of the appearance pickers' golden picture: draws the appearance panel of
// Tests/Support/Ui/PickerScene.h with raw OpenGL ES 3 in a Mesa surfaceless context, from the
// scene's values, the content writer's art and the rules below, worked out from the pickers'
// published layout, not from the panel, and writes the picture (top row first) as a PNG file. The
// art is drawn by the rules of GoldenUiDraw.h.
//   MakePickerGolden <output file>
//
// - The panel's four pickers, each 308 wide and ceil(n / 4) x 73 + 27 high for n choices (at most
//   16): hair style at (20, 36) of the panel, hair colour 40 above it; face with its right edge 20
//   from the panel's right and at 36 up, skin colour 40 above it.
// - A picker draws its label's backing, the 256 x 64 art, 5 left of the label (which starts 8 in)
//   and 8 above the label's top (2 below the picker's top); over it its background, the nine-grid
//   of the 128 x 128 art over the whole picker, fully opaque while open and at a tenth while
//   closed. The labels have no font in the scene: they show nothing.
// - The open picker's cells: cell i at ((i mod 4) x 73 + 8, height - (i div 4 + 1) x 73 - 23), 68
//   square; the selected cell 78.2 square, moved 5.1 left and down. Each shows its portrait, a flat
//   square of the colour of its choice's value over the cell, and round it the 64 x 64 frame art
//   reaching 2.5 beyond the cell on every side. As every art region, the frame's rect is snapped up
//   to whole pixels in the cell's own units (each edge to ceil(v - 0.01)): it reaches 2 beyond the
//   cell's lower and left edges and 3 beyond the others. The choice values of race 2 come from the
//   character tables' chapter mapping.
// - The selection band over the selected cell's grid place: 85.1 square from the cell's corner less
//   (8.1, 7.1), a ring 10 / 77 of its side wide, drawn twice (its two layers) with the band's art
//   added to what is below by the art's alpha: here every texel is the scene's band colour.
#include "Tests/Support/Ui/PickerScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include "Vy/Const/ConstChar.h"

#include <algorithm>
#include <cmath>

namespace
{

using Area = goldenui::Box;
namespace scene = pickerscene;

constexpr uint32_t BACKGROUND_ART = 164437, LABEL_ART = 164439, FRAME_ART = 164435;
constexpr float PICKER_W = 308;

// The band's ring over the area: four strips, blended by adding the colour times its alpha.
void IBand(const Area& r, uint32_t argb)
{
    const float w = (r.x1 - r.x0) * 10 / 77;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    const Area strips[4] = {
        {r.x0, r.y1 - w, r.x1, r.y1},
        {r.x0, r.y0, r.x1, r.y0 + w},
        {r.x0, r.y0 + w, r.x0 + w, r.y1 - w},
        {r.x1 - w, r.y0 + w, r.x1, r.y1 - w},
    };
    for (unsigned layer = 0; layer < 2; ++layer)
        for (const Area& strip : strips)
            goldenui::Solid(strip, argb);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void IPicker(float x, float y, unsigned choices, bool open)
{
    const float h = scene::PickerHeight(std::min(choices, 16u));
    const float top = y + h - 2 + 8;
    goldenui::Art({x + 8 - 5, top - 64, x + 8 - 5 + 256, top}, LABEL_ART);
    goldenui::NineGrid({x, y, x + PICKER_W, y + h}, BACKGROUND_ART, goldenui::Screen(), open ? 0xFFFFFFFF : 0x1AFFFFFF);
    if (!open)
        return;
    const unsigned n = std::min(choices, 16u);
    // Unselected cells below the selected one (it stands in front).
    for (unsigned pass = 0; pass < 2; ++pass)
        for (unsigned i = 0; i < n; ++i)
        {
            const bool selected = i == scene::SELECTED;
            if (selected != (pass == 1))
                continue;
            const float cx = x + (float)(i % 4) * 73 + 8, cy = y + h - (float)(i / 4 + 1) * 73 - 23;
            const float grow = selected ? 5.1f : 0, side = selected ? 78.2f : 68;
            const Area cell = {cx - grow, cy - grow, cx - grow + side, cy - grow + side};
            const uint32_t value = ConstCharMapHairColorChoiceFromChapter(i, scene::RACE, scene::PROFESSION);
            goldenui::Solid(cell, scene::PortraitColour(value));
            const auto snap = [](float v) { return std::ceil(v - 0.01f); };
            goldenui::Art({cell.x0 + snap(-2.5f), cell.y0 + snap(-2.5f), cell.x0 + snap(side + 2.5f),
                           cell.y0 + snap(side + 2.5f)},
                          FRAME_ART);
        }
    const float sx = x + (float)(scene::SELECTED % 4) * 73 + 8 - 8.1f;
    const float sy = y + h - (float)(scene::SELECTED / 4 + 1) * 73 - 23 - 7.1f;
    IBand({sx, sy, sx + 85.1f, sy + 85.1f}, scene::BAND_TEXEL);
}

void IScene()
{
    const float left = scene::PANEL_X + 20, right = scene::PANEL_X + scene::PANEL_W - 20 - PICKER_W;
    const float bottom = scene::PANEL_Y + 36;
    const unsigned* n = scene::CHOICES;
    IPicker(left, bottom, n[0], scene::OPEN == 0);
    IPicker(left, bottom + scene::PickerHeight(n[0]) + 40, n[1], scene::OPEN == 1);
    IPicker(right, bottom, n[2], scene::OPEN == 2);
    IPicker(right, bottom + scene::PickerHeight(n[2]) + 40, n[3], scene::OPEN == 3);
}

} // namespace

int main(int argc, char** argv)
{
    return goldenui::Main(argc, argv, "MakePickerGolden", scene::WIDTH, scene::HEIGHT, scene::CLEAR, IScene);
}
