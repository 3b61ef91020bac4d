// The reference program of the stylist window's golden picture: draws the window of
// Tests/Support/Ui/StylistScene.h with raw OpenGL ES 3 in a Mesa surfaceless context, from the
// scene's values, the content writer's art and forms and the rules below, worked out from the
// window's form and its controls' published layout, not from the window, and writes the picture
// (top row first) as a PNG file. The art is drawn by the rules of GoldenUiDraw.h.
//   MakeStylistGolden <output file>
//
// The window's layout is its form's ("GmView-Hair", 640 x 620: each child at its rect, window
// units from the lower-left corner, y up); at the form's own size no anchor moves anything.
// - The preview (8, 96, 240 x 500): with no doll class, its grey panel (0xFF808080) over the whole
//   rect, the overlay panel's border (a nine-grid of its 32 x 32 art) over it.
// - The option rows (376 x 86 at x 256; hair style at y 464, hair colour 352, face 240, skin 128):
//   each a view that clips its icons; the icons 84 x 84 one after another from its left edge,
//   along its top edge (2 above its bottom), one for every choice the constant tables give the
//   character's profession and sex (more than the row shows). An icon is its panel's colour
//   (0xFF100060; the current choice's 0xFFF0D050) with its frame's nine-grid over it (the
//   selected frame's art for the current choice, reaching 4 past the icon on every side). An
//   icon is a view of its own: what it draws is clipped to its rect as well, so that of the
//   selected frame only the bilinear edge of its ring shows inside the icon.
// - The check boxes (gender at y 66, headgear 40; 8 from the left, 240 x 22), unchecked: no face;
//   an 18 x 18 check mark (image 0 of the check art's 21 x 21 cells) 4 in from the left, centred
//   up the box.
// - The size slider (340, 100, 292 x 20) at index 8 of 16: the track's nine-grid 16 high through
//   its middle over the width, the thumb's art 32 x 32 centred on the same middle, moved along by
//   index / 15 of the width less 32.
// - Random (8, 8), Cancel (424, 8), Apply (532, 8), each 100 x 26, framed buttons: the plain face's
//   nine-grid; Apply's disabled face (nothing changed yet).
// - The labels, the uses line and the cost line have no font in the scene (and the cost line is
//   hidden): they show nothing.
#include "Tests/Support/Ui/StylistScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include "Vy/Const/ConstChar.h"

#include <algorithm>

namespace
{

using Area = goldenui::Box;
namespace scene = stylistscene;

using goldenui::BUTTON_FACE_ART, goldenui::BUTTON_FACE_DISABLED_ART, goldenui::CHECK_ART;
constexpr uint32_t OVERLAY_ART = 144524, ICON_FRAME_ART = 144524, ICON_SELECTED_ART = 257163;
constexpr uint32_t PREVIEW_COLOR = 0xFF808080, ICON_COLOR = 0xFF100060, ICON_SELECTED_COLOR = 0xFFF0D050;
constexpr float ICON = 84, ROW_X = 256, ROW_W = 376, ROW_H = 86;

// A rect of the window's units on the screen.
Area IWindow(float x, float y, float w, float h)
{
    return {scene::WINDOW_X + x, scene::WINDOW_Y + y, scene::WINDOW_X + x + w, scene::WINDOW_Y + y + h};
}

Area IIntersect(const Area& a, const Area& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

struct IRow
{
    float y;
    unsigned count, selected;
};

void IScene()
{
    // Preview.
    goldenui::Solid(IWindow(8, 96, 240, 500), PREVIEW_COLOR);
    goldenui::NineGrid(IWindow(8, 96, 240, 500), OVERLAY_ART);

    // Option rows: the choices of the character's profession and sex.
    const unsigned p = scene::PROFESSION, s = scene::SEX;
    unsigned faces = 0;
    for (unsigned chapter = 0; chapter < 3; ++chapter)
        faces += ConstCharGetAppearanceCount(0, chapter, p, s);
    const IRow rows[4] = {
        {464, ConstCharGetSecondStyleChoiceTotal(p, s), scene::STYLE},
        {352, ConstCharGetHairColorChoiceTotal(p), scene::COLOR},
        {240, faces, scene::FACE},
        {128, ConstCharGetSkinColorChoiceTotal(p), scene::SKIN},
    };
    const auto icon = [](const IRow& row, unsigned i) { return IWindow(ROW_X + ICON * i, row.y + ROW_H - ICON, ICON, ICON); };
    const auto shown = [](const IRow& row) { return std::min(row.count, (unsigned)(ROW_W / ICON) + 1); };
    for (const IRow& row : rows)
        for (unsigned i = 0; i < shown(row); ++i)
        {
            const Area r = icon(row, i), clip = IIntersect(r, IWindow(ROW_X, row.y, ROW_W, ROW_H));
            const bool selected = i == row.selected;
            goldenui::Solid(clip, selected ? ICON_SELECTED_COLOR : ICON_COLOR);
            const float grow = selected ? 4 : 0;
            goldenui::NineGrid({r.x0 - grow, r.y0 - grow, r.x1 + grow, r.y1 + grow}, selected ? ICON_SELECTED_ART : ICON_FRAME_ART, clip);
        }

    // Check boxes.
    for (const float y : {66.0f, 40.0f})
        goldenui::Image(IWindow(8 + 4, y + (22 - 18) / 2, 18, 18), CHECK_ART, 0);

    // Size slider.
    goldenui::Slider(IWindow(340, 100, 292, 20), (float)scene::SIZE_INDEX / 15);

    // Buttons.
    goldenui::NineGrid(IWindow(8, 8, 100, 26), BUTTON_FACE_ART);
    goldenui::NineGrid(IWindow(424, 8, 100, 26), BUTTON_FACE_ART);
    goldenui::NineGrid(IWindow(532, 8, 100, 26), BUTTON_FACE_DISABLED_ART);
}

} // namespace

int main(int argc, char** argv)
{
    return goldenui::Main(argc, argv, "MakeStylistGolden", scene::WIDTH, scene::HEIGHT, scene::CLEAR, IScene);
}
