// The reference program of the compass's golden pictures: draws the compass of
// Tests/Support/Ui/CompassScene.h into an off-screen framebuffer of a Mesa surfaceless context
// with raw GL calls, from the scene's values and the compass's published arrangement written out
// below, and writes the picture (top row first) as a PNG file. Nothing of the engine is linked.
//   MakeCompassGolden <output file>
//
// The arrangement, in the picture's pixels (y up, one frame unit a pixel; the frame's lower-left
// corner (X, Y) is its origin), beyond the text rules of GoldenUiDraw.h:
// - The compass square of a frame W x H: x from 0 to f, y from 0 to s, with s = min(H / 1.1, W)
//   and f = H / 1.1 (f = W when W x 1.1 is H exactly). Its middle m is ((0 + f) / 2, s / 2) and
//   its side the lesser of f and s; R = 0.40625 of the side is the disc's radius.
// - Without a map the disc is a fan of 48 triangles round m, its corners at angles 2 pi i / 48
//   from the x axis at radius R, in 0xD0101418 blended over what lies under it.
// - The rim is a ring of 48 quads of the same angles from R out to R + 0.03 x side, in 0xFFB09060.
// - Sixteen ticks, tick k pointing 2 pi k / 16 clockwise from north (north up: the view is
//   locked), a quad from 0.86 R (every fourth tick) or 0.93 R (the others) out to R, half as wide
//   as 0.012 x side (the north tick) or 0.005 x side (the others) on each side of its direction;
//   the north tick 0xFFE04030, the others 0xA0D0C0A0. Disc, rim and ticks are drawn in that order,
//   each over the one before.
// - The north letter "N" in 0xFFE04030 (plain), over the face: a box of 20 x 20 centred at m plus
//   0.72 R toward north; the line centred across the box (its width 6 a glyph) and at its top (the
//   line's top at the box's), its corner rounded to the nearest whole pixel.
#include "Tests/Support/Ui/CompassScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include <cmath>
#include <vector>

namespace
{

using namespace compassscene;
using goldenui::Box;
using goldenui::Vertex;

constexpr double PI = 3.14159265358979323846;
constexpr unsigned SEGMENTS = 48;

struct Square
{
    double x0, y0, x1, y1;
    double Side() const { return std::fmin(x1 - x0, y1 - y0); }
    double MidX() const { return X + (x0 + x1) / 2; }
    double MidY() const { return Y + (y0 + y1) / 2; }
};

Square ISquare()
{
    const double w = FRAME_WIDTH, h = FRAME_HEIGHT;
    const double s = std::fmin(h / 1.1, w);
    const double f = w * 1.1 == h ? w : h / 1.1;
    return {0, 0, f, s};
}

GLuint IWhite()
{
    static GLuint s_white = 0;
    if (!s_white)
        s_white = GoldenArgbTexture(1, 1, {0xFFFFFFFF}, GL_NEAREST);
    return s_white;
}

// Triangles of one colour.
void IFill(const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices, uint32_t argb)
{
    goldenui::Draw(IWhite(), vertices, indices, goldenui::Screen(), argb);
}

// A corner of the face's triangles. The graphics core rasterises them with the pixels' centres on
// half units (a pixel's centre at (c + 0.5, j + 0.5) for column c and row j from the bottom, as GL
// does), where the kit's quads take them on whole units: the two agree on edges along whole
// units, as the kit's quads and texts have, not on the face's slanted and curved ones. So the
// corner goes to the kit half a unit left and up of where it lies.
Vertex IAt(double x, double y)
{
    return {(float)(x - 0.5), (float)(y + 0.5), 0.5f, 0.5f};
}

// The face of a compass with no map, north up.
void IFace(const Square& sq)
{
    const double side = sq.Side(), r = 0.40625 * side, mx = sq.MidX(), my = sq.MidY();
    std::vector<Vertex> v;
    std::vector<uint16_t> ix;
    // The disc.
    v.push_back(IAt(mx, my));
    for (unsigned i = 0; i < SEGMENTS; ++i)
    {
        const double a = 2 * PI * i / SEGMENTS;
        v.push_back(IAt(mx + r * std::cos(a), my + r * std::sin(a)));
    }
    for (unsigned i = 0; i < SEGMENTS; ++i)
        ix.insert(ix.end(), {0, (uint16_t)(1 + i), (uint16_t)(1 + (i + 1) % SEGMENTS)});
    IFill(v, ix, 0xD0101418);
    // The rim.
    v.clear();
    ix.clear();
    const double outer = r + 0.03 * side;
    for (unsigned i = 0; i < SEGMENTS; ++i)
    {
        const double a0 = 2 * PI * i / SEGMENTS, a1 = 2 * PI * (i + 1) / SEGMENTS;
        const uint16_t b = (uint16_t)v.size();
        v.push_back(IAt(mx + r * std::cos(a0), my + r * std::sin(a0)));
        v.push_back(IAt(mx + outer * std::cos(a0), my + outer * std::sin(a0)));
        v.push_back(IAt(mx + r * std::cos(a1), my + r * std::sin(a1)));
        v.push_back(IAt(mx + outer * std::cos(a1), my + outer * std::sin(a1)));
        ix.insert(ix.end(), {b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 2), (uint16_t)(b + 1), (uint16_t)(b + 3)});
    }
    IFill(v, ix, 0xFFB09060);
    // The ticks, each a quad of its own colour.
    for (unsigned k = 0; k < 16; ++k)
    {
        const double a = 2 * PI * k / 16, dx = std::sin(a), dy = std::cos(a), nx = -dy, ny = dx;
        const double r0 = r * (k % 4 ? 0.93 : 0.86), h = side * (k == 0 ? 0.012 : 0.005);
        const std::vector<Vertex> quad = {IAt(mx + dx * r0 - nx * h, my + dy * r0 - ny * h),
                                          IAt(mx + dx * r0 + nx * h, my + dy * r0 + ny * h),
                                          IAt(mx + dx * r - nx * h, my + dy * r - ny * h),
                                          IAt(mx + dx * r + nx * h, my + dy * r + ny * h)};
        IFill(quad, {0, 1, 2, 2, 1, 3}, k == 0 ? 0xFFE04030 : 0xA0D0C0A0);
    }
    // The north letter.
    const double ax = mx, ay = my + 0.72 * r;
    const float x = (float)std::round(ax - 6.0 / 2), y = (float)std::round(ay + 10 - 24);
    goldenui::Text(x, y, u"N", 0xFFE04030, goldenui::PLAIN);
}

void IScene()
{
    IFace(ISquare());
}

} // namespace

int main(int argc, char** argv)
{
    return goldenui::Main(argc, argv, "MakeCompassGolden", WIDTH, HEIGHT, CLEAR, IScene);
}
