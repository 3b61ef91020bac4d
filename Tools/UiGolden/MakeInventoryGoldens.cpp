// The reference program of the inventory's golden pictures: draws each window's scene with raw
// OpenGL ES 3 into an off-screen framebuffer of the window's size in a Mesa surfaceless context,
// and writes the pictures (top row first) as PNG files into the folder it is given.
//
// The bag window (Tests/Support/Ui/BagWindowScene.h), worked out from the window's published grid
// and the item image's quads, not from the window, its slots or the item image: the opaque edge
// colour along the window rectangle's outermost pixels on every side, and over it the
// translucent panel filling the rectangle (the graphics core draws a layer's opaque materials
// before its translucent ones), each laid over what is below by its alpha. Slot i (five to a row) has its
// lower-left corner at (4 + 41 x (i mod 5), height - 4 - 48 - 50 x (i div 5)) in the window, and
// each slot, in slot order, shows the empty item image: in units of the slot height x 10/9 from
// the slot's lower-left corner, the frame art's cell 0 over (0, 0)-(0.734375, 1), white, then the
// overlay art's cell 0 over the same rect, both from (0, 0)-(51/128, 63/128) of the cell moved
// half a texel inside it, looked up half a texel back.
//   MakeInventoryGoldens <output folder>
#include "Tests/Support/Ui/BagWindowScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

RgbImage IBagWindow(GLuint program)
{
    namespace s = bagwindowscene;
    CGoldenTarget target(s::WIDTH, s::HEIGHT, false);
    GoldenClear(s::CLEAR);
    const std::vector<uint32_t> white(4, 0xFFFFFFFF);
    const GLuint solid = GoldenArgbTexture(2, 2, white, GL_NEAREST);
    const auto texture = [](const s::art::Art& art)
    { return GoldenArgbTexture(art.width, art.height, s::art::ArtTexels(art), GL_LINEAR); };
    const GLuint frame = texture(s::art::FRAME_ART), overlay = texture(s::art::OVERLAY_ART);

    const double x0 = s::BAG_X, y0 = s::BAG_Y, x1 = x0 + s::BAG_WIDTH, y1 = y0 + s::BAG_HEIGHT;
    const auto flat = [&](double a, double b, double c, double d, uint32_t argb)
    { return std::pair<GLuint, GoldenQuad>{solid, GoldenQuad{a, b, c, d, 0, 0, 1, 1, argb}}; };
    std::vector<std::pair<GLuint, GoldenQuad>> quads = {
        flat(x0, y0, x1, y0 + 1, s::EDGE),
        flat(x0, y1 - 1, x1, y1, s::EDGE),
        flat(x0, y0, x0 + 1, y1, s::EDGE),
        flat(x1 - 1, y0, x1, y1, s::EDGE),
        flat(x0, y0, x1, y1, s::PANEL),
    };
    const double unit = s::SLOT_HEIGHT * 10.0 / 9.0, inset = 0.5 / 128;
    for (unsigned i = 0; i < s::SLOTS; ++i)
    {
        const double sx = x0 + s::MARGIN + s::PITCH_X * (i % s::COLUMNS);
        const double sy = y1 - s::MARGIN - s::SLOT_HEIGHT - s::PITCH_Y * (i / s::COLUMNS);
        for (GLuint art : {frame, overlay})
            quads.push_back({art, GoldenQuad{sx, sy, sx + 0.734375 * unit, sy + unit, inset, inset,
                                             51.0 / 128 + inset, 63.0 / 128 + inset, 0xFFFFFFFF}});
    }
    GoldenDrawQuads(program, s::WIDTH, s::HEIGHT, quads);
    const RgbImage image = target.Read();
    for (GLuint t : {solid, frame, overlay})
        glDeleteTextures(1, &t);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: MakeInventoryGoldens <output folder>\n");
        return 2;
    }
    CGlesContext gles;
    if (!GoldenContextOk(gles))
        return 1;
    const GLuint program = GoldenLink(gles, GOLDEN_ART_VERTEX, GOLDEN_ART_FRAGMENT);
    if (!program)
        return 1;
    const std::string folder = argv[1];
    return GoldenWrite(folder + "/InvBagWindow.png", IBagWindow(program)) ? 0 : 1;
}
