// The reference program of the skill list's golden picture: draws the list of
// Tests/Support/Ui/SkillListScene.h in its large-icon grid with raw OpenGL ES 3 in a Mesa
// surfaceless context, from the scene's values, the skill bar scene's icons and frames atlas, the
// content writer's art and the rules below, worked out from the list's, its groups', entries' and
// card's layout and the skill image's published quad and overlays, not from the list, and writes
// the picture (top row first) as a PNG file. The art is drawn by the rules of GoldenUiDraw.h.
//   MakeSkillListGolden <output file>
//
// Units are the window's pixels, y up.
// - The list: its menu buttons for the sort method and the view mode, 23 x 23 each, side by side
//   in its top-right corner (the view's at the corner); the card in a box 145 high along its
//   bottom; the group list over the rest but the buttons' height and 2 more at the top and 3 above
//   the card.
// - A menu button: image 1 of the background list (24 x 24 cells of 64 x 64) and over it the icon
//   of its value from the icon list (24 x 24 cells of 256 x 128): image 18 for grouping by
//   attribute (menu icon 5), image 4 for the large icons (menu icon 12).
// - The group list: the panel's nine-grid, its client inside {6, 4, 6, 4}. The one group (every
//   skill of one attribute) fills its width from the top: its header a line (24) high with the
//   expanded toggle (image 2 of the toggle list) 4 in and 4 up and the title (empty here); under
//   it the entries, 10 in from the left, in a grid of 84 x 84 cells, as many columns as fit, the
//   grid centred in the width, rows from the top, the skills in the order they were added (their
//   names, by which they sort, are all empty).
// - An entry: its skill image inset by 2. A skill image: the icon (inset by a sixteenth of its
//   texture on every side) with the frames atlas's cell 0 (a skill of no kind of its own, not
//   elite) laid over it by the frame's alpha, texture rects half a texel inside the cells.
//   Overlays over the image's rect: the first entry is selected (image 0 of the selection list,
//   56 x 56 cells of 64 x 64, 4 bits a channel), the recharging skill's clock (half its time gone:
//   the wedge of the remaining half, from six o'clock to twelve through nine, the left half of the
//   square, 0xA0000000), the charging skill's adrenaline fill (half of what it needs, multiplying
//   the image: under the split at half the height the top half of the fill image at its scale,
//   above it the image's top texel row stretched).
// - The card of the selected skill (the first): its skill image 56 x 56, 4 in from the card's
//   left and top; its texts are empty.
#include "Tests/Support/Ui/SkillBarScene.h"
#include "Tests/Support/Ui/SkillListScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using Box = goldenui::Box;
namespace scene = skilllistscene;
namespace bar = skillbarscene;

constexpr float BUTTON = 23, CARD = 145, ENTRY = 84, LINE = 24;
constexpr uint32_t PANEL_ART = 134698, TOGGLE_ART = 193142, MENU_BACKGROUND_ART = 293022, MENU_ICONS_ART = 277156;
constexpr uint32_t SELECTED_ART = 265562, ADRENALINE_ART = 143772;
constexpr uint32_t CLOCK_SHADOW = 0xA0000000;

// A quad over the box with the texture rect {uL, vT, uR, vB} of a texture w x h texels, sampled
// as the graphics core's interface passes sample: at the pixel's centre half a pixel left of and
// above the picture's whole units, looked up half a texel back. Along art stretched n texels to
// the pixel the lookup moves by (n / 2 - 1 / 2) texels toward the rect's start.
void IQuad(GLuint texture, const Box& r, float uL, float vT, float uR, float vB, float w, float h)
{
    const float du = ((uR - uL) * w / (r.x1 - r.x0) / 2 - 0.5f) / w;
    const float dv = ((vB - vT) * h / (r.y1 - r.y0) / 2 - 0.5f) / h;
    goldenui::Quad(texture, r, uL + du, vT + dv, uR + du, vB + dv);
}

// The skill image of the scene's icon `icon` over the box.
void ISkillImage(const Box& r, unsigned icon, GLuint frames)
{
    const GLuint texture = GoldenArgbTexture(bar::ICON_SIDE, bar::ICON_SIDE, bar::IconTexels(icon), GL_LINEAR);
    IQuad(texture, r, 0.0625f, 0.0625f, 0.9375f, 0.9375f, bar::ICON_SIDE, bar::ICON_SIDE);
    glDeleteTextures(1, &texture);
    const float side = bar::FRAMES_SIDE, cell = bar::FRAME_CELL;
    IQuad(frames, r, 0.5f / side, 0.5f / side, (cell - 0.5f) / side, (cell - 0.5f) / side, side, side);
}

// Image 0 of a list of `cell` x `cell` images over the box, from the texture of an art `side`
// square.
void ICell(GLuint texture, const Box& r, float cell, float side)
{
    IQuad(texture, r, 0.5f / side, 0.5f / side, (cell - 0.5f) / side, (cell - 0.5f) / side, side, side);
}

// The adrenaline fill over the box: the image multiplies what is under it.
void IAdrenaline(const Box& r, float fill)
{
    constexpr float side = 256, cell = 64;
    const GLuint texture = goldenui::ArtTexture(ADRENALINE_ART);
    const float u0 = 0.5f / side, v0 = 0.5f / side, du = (cell - 1) / side, dv = (cell - 1) / side;
    const float split = r.y0 + (r.y1 - r.y0) * fill;
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    IQuad(texture, {r.x0, split, r.x1, r.y1}, u0, v0, u0 + du, v0, side, side);
    IQuad(texture, {r.x0, r.y0, r.x1, split}, u0, v0, u0 + du, v0 + fill * dv, side, side);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void IScene()
{
    const Box list = {scene::LIST_X, scene::LIST_Y, scene::LIST_X + scene::LIST_W, scene::LIST_Y + scene::LIST_H};
    const GLuint frames = GoldenArgbTexture(bar::FRAMES_SIDE, bar::FRAMES_SIDE, bar::FramesTexels(), GL_LINEAR);

    // The group list.
    const Box panel = {list.x0, list.y0 + CARD + 3, list.x1, list.y1 - BUTTON - 2};
    goldenui::NineGrid(panel, PANEL_ART);
    const Box client = {panel.x0 + 6, panel.y0 + 4, panel.x1 - 6, panel.y1 - 4};
    const float header = client.y1 - LINE;
    goldenui::Image({client.x0 + 4, header + 4, client.x0 + 20, header + 20}, TOGGLE_ART, 2);
    const float left = client.x0 + 10, width = client.x1 - left;
    const unsigned columns = std::max(1u, (unsigned)std::floor(width / ENTRY));
    const float x0 = left + (width - columns * ENTRY) / 2;
    const GLuint selected = goldenui::ArtTexture(SELECTED_ART);
    for (unsigned k = 0; k < scene::SKILLS; ++k)
    {
        const float x = x0 + ENTRY * (float)(k % columns), top = header - ENTRY * (float)(k / columns);
        const Box image = {x + 2, top - ENTRY + 2, x + ENTRY - 2, top - 2};
        ISkillImage(image, k, frames);
        if (k == 0)
            ICell(selected, image, 56, 64);
        if (k == scene::RECHARGING)
            goldenui::Solid({image.x0, image.y0, (image.x0 + image.x1) / 2, image.y1}, CLOCK_SHADOW);
        if (k == scene::CHARGING)
            IAdrenaline(image, (float)scene::ADRENALINE_VALUE / scene::ADRENALINE_NEEDED);
    }

    // The menu buttons: sort, then view at the corner.
    const Box sort = {list.x1 - 2 * BUTTON, list.y1 - BUTTON, list.x1 - BUTTON, list.y1};
    const Box view = {list.x1 - BUTTON, list.y1 - BUTTON, list.x1, list.y1};
    goldenui::Image(sort, MENU_BACKGROUND_ART, 1);
    goldenui::Image(sort, MENU_ICONS_ART, 18);
    goldenui::Image(view, MENU_BACKGROUND_ART, 1);
    goldenui::Image(view, MENU_ICONS_ART, 4);

    // The card's skill image.
    ISkillImage({list.x0 + 4, list.y0 + CARD - 4 - 56, list.x0 + 4 + 56, list.y0 + CARD - 4}, 0, frames);
    glDeleteTextures(1, &frames);
}

} // namespace

int main(int argc, char** argv)
{
    return goldenui::Main(argc, argv, "MakeSkillListGolden", scene::WIDTH, scene::HEIGHT, scene::CLEAR, IScene);
}
