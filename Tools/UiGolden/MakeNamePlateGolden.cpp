// The reference program of the name plates' golden picture: draws the plates of
// Tests/Support/Ui/NamePlateScene.h into an off-screen framebuffer of a Mesa surfaceless context
// with raw GL calls, from the scene's values and the plates' published arrangement written out
// below, and writes the picture (top row first) as a PNG file. Nothing of the engine is linked.
//   MakeNamePlateGolden <output file>
//
// The arrangement, in the picture's pixels (y up, one frame unit a pixel), beyond the text rules
// of GoldenUiDraw.h:
// - A plate's point is its agent's normalised screen point (nx, ny) taken to the window:
//   ((nx + 1) / 2 W, (ny + 1) / 2 H).
// - The name line is as wide as its text (6 a glyph) and a line (24) high. The plate is laid out
//   as a box a unit wider and higher than the line with 1 more each way round it, centred on the
//   point: the box of 6n + 3 by 27; the plate's frame is the line with a unit left of, right of
//   and above it (6n + 2 by 25), its lower-left corner at the box's and a unit lower (the frame
//   hangs by the unit its measure adds below its line). Frames sit on whole pixels: a corner
//   half a unit off is rounded half away from zero.
// - With the record's background, the plate's frame is 25 % black (0x40000000).
// - The name: the line's lower-left corner a unit right of the frame's; its text in the record's
//   colour with the shadow effect, which the reference draws as the text once a pixel right and
//   a pixel down in the shadow's colour (black at 240/255 of the text's alpha: the shadow's
//   coverage of 255 in sixteenths, whole), then the text over it. The shadow shows only within
//   the line's glyph page (the line's 24 rows, from its spare column to the column after its
//   text): its row below the line's bottom is cut.
#include "Tests/Support/Ui/NamePlateScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include <cmath>
#include <string>

namespace
{

using namespace nameplatescene;
using goldenui::Box;
using goldenui::PLAIN;

void IScene()
{
    for (const Plate& p : PLATES)
    {
        const float ax = (p.nx + 1) / 2 * WIDTH, ay = (p.ny + 1) / 2 * HEIGHT;
        const float line = goldenui::TextWidth(p.name);
        const float x0 = std::round(ax - (line + 3) / 2), y0 = std::round(ay - 27.0f / 2) - 1;
        if (p.background)
            goldenui::Solid({x0, y0, x0 + line + 2, y0 + 25}, 0x40000000);
        const uint32_t shadow = (p.color >> 24) * 240 / 255 << 24;
        const Box page = {x0 + 1, y0, x0 + 1 + line + 1, y0 + 24};
        goldenui::Text(x0 + 2, y0 - 1, p.name, shadow, PLAIN, page);
        goldenui::Text(x0 + 1, y0, p.name, p.color, PLAIN);
    }
}

} // namespace

int main(int argc, char** argv)
{
    return goldenui::Main(argc, argv, "MakeNamePlateGolden", WIDTH, HEIGHT, CLEAR, IScene);
}
