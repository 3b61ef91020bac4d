// The reference program of the compass's golden pictures: draws the compass of
// Tests/Support/Ui/CompassScene.h into an off-screen framebuffer of a Mesa surfaceless context
// with raw GL calls, from the scene's values and the compass's published arrangement written out
// below, and writes the picture (top row first) as a PNG file. Nothing of the engine is linked.
//   MakeCompassGolden plain|marks <output file>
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
// - The marks (the second picture), the player at the world's origin: a world point w lies at
//   ((e + 0.5)(x1 - x0), (f + 0.5)(y1 - y0)) of the square, (e, f) = w x 0.40625 / 4500, put on
//   the circle of radius 0.375 (strokes, pings) or 0.40625 (flags) in its direction when beyond.
//   Under the marks lies the disc; over them the rim, the ticks and the letter lie, except that
//   the pings and flags lie over everything.
// - A stroke: its knots times 96 are its points; a ribbon through them (Catmull-Rom: for the
//   segment from point i, control points p(i-1), p(i), p(i+1), p(i+2), the first and the last
//   repeated at the ends) sampled at t = 0, 0.25, 0.5, 0.75 of every segment and at the last
//   point, each sample a pair of corners 1.92 x side / 256 on either side of it across its
//   tangent (the tangent turned round when it points against the one before), each pair joined
//   to the one before by two triangles. The stroke's colour (white; every knot is due, so its
//   opacity is 255 x (1 - (AGE / 5)^2), rounded down) times its art (all white) is added to what
//   lies under it.
// - A ping: a square of 19.2 x side / 256 round its point in its colour (its art all white), added
//   to what lies under it, and its wave (IPing) added under that.
// - A flag: a square of 32 x side / 256 round its point showing its image of the kit's flag art
//   (party 0, hero 1 image 1), blended over what lies under it.
// - The graphics core rasterises with GL's pixel centres and samples textures half a texel off
//   (IAt, ITextured).
#include "Tests/Support/Ui/CompassScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdio>
#include <string>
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

// A corner of the compass's triangles. The graphics core rasterises them with the pixels'
// centres on half units (a pixel's centre at (c + 0.5, j + 0.5) for column c and row j from the
// bottom, as GL does), where the kit's quads take them on whole units: the two agree on edges
// along whole units, as the kit's quads and texts have, not on the compass's slanted, curved and
// fractional ones. So the corner goes to the kit half a unit left and up of where it lies.
Vertex IAt(double x, double y, double u = 0.5, double v = 0.5)
{
    return {(float)(x - 0.5), (float)(y + 0.5), (float)u, (float)v};
}

// Triangles over a texture of w x h texels, times the colour. The graphics core samples a texture
// half a texel left of and above the coordinates it is given.
void ITextured(GLuint texture, unsigned w, unsigned h, std::vector<Vertex> vertices,
               const std::vector<uint16_t>& indices, uint32_t argb)
{
    for (Vertex& c : vertices)
        c.u -= 0.5f / (float)w, c.v -= 0.5f / (float)h;
    goldenui::Draw(texture, vertices, indices, goldenui::Screen(), argb);
}

// The disc of a compass with no map.
void IDisc(const Square& sq)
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
}

// The rim, the ticks and the north letter, north up.
void IFace(const Square& sq)
{
    const double side = sq.Side(), r = 0.40625 * side, mx = sq.MidX(), my = sq.MidY();
    std::vector<Vertex> v;
    std::vector<uint16_t> ix;
    const double outer = r + 0.03 * side;
    for (unsigned i = 0; i < SEGMENTS; ++i)
    {
        const double a0 = 2 * PI * i / SEGMENTS, a1 = 2 * PI * (i + 1) / SEGMENTS;
        const uint16_t b = (uint16_t)v.size();
        v.push_back(IAt(mx + r * std::cos(a0), my + r * std::sin(a0)));
        v.push_back(IAt(mx + outer * std::cos(a0), my + outer * std::sin(a0)));
        v.push_back(IAt(mx + r * std::cos(a1), my + r * std::sin(a1)));
        v.push_back(IAt(mx + outer * std::cos(a1), my + outer * std::sin(a1)));
        ix.insert(ix.end(), {b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 2),
                             (uint16_t)(b + 1), (uint16_t)(b + 3)});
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

// A world point (the player at the origin, north up) on the picture, within `radius` of the side.
Vertex IWorld(const Square& sq, double wx, double wy, double radius)
{
    double e = wx * 0.40625 / 4500, f = wy * 0.40625 / 4500;
    const double d = std::sqrt(e * e + f * f);
    if (d > radius)
        e *= radius / d, f *= radius / d;
    return {(float)(X + sq.x0 + (e + 0.5) * (sq.x1 - sq.x0)),
            (float)(Y + sq.y0 + (f + 0.5) * (sq.y1 - sq.y0)), 0, 0};
}

void IStroke(const Square& sq)
{
    std::vector<Vertex> p;
    for (const auto& knot : STROKE_KNOTS)
        p.push_back(IWorld(sq, knot[0] * 96.0, knot[1] * 96.0, 0.375));
    const double half = 1.92 * sq.Side() / 256;
    std::vector<Vertex> v;
    std::vector<uint16_t> ix;
    double prevX = 0, prevY = 0;
    const size_t n = p.size();
    for (size_t i = 0; i + 1 < n; ++i)
    {
        const Vertex& p0 = p[i ? i - 1 : 0];
        const Vertex& p1 = p[i];
        const Vertex& p2 = p[i + 1];
        const Vertex& p3 = p[std::min(i + 2, n - 1)];
        const double ax = (-p0.x + 3.0 * p1.x - 3.0 * p2.x + p3.x) / 2,
                     ay = (-p0.y + 3.0 * p1.y - 3.0 * p2.y + p3.y) / 2;
        const double bx = (2.0 * p0.x - 5.0 * p1.x + 4.0 * p2.x - p3.x) / 2,
                     by = (2.0 * p0.y - 5.0 * p1.y + 4.0 * p2.y - p3.y) / 2;
        const double cx = ((double)p2.x - p0.x) / 2, cy = ((double)p2.y - p0.y) / 2;
        for (unsigned k = 0; k < 4 || (i + 2 == n && k == 4); ++k)
        {
            const double t = k * 0.25;
            const double x = ((ax * t + bx) * t + cx) * t + p1.x,
                         y = ((ay * t + by) * t + cy) * t + p1.y;
            double tx = (3 * ax * t + 2 * bx) * t + cx, ty = (3 * ay * t + 2 * by) * t + cy;
            const double len = std::sqrt(tx * tx + ty * ty);
            tx /= len, ty /= len;
            if (tx * prevX + ty * prevY < 0)
                tx = -tx, ty = -ty;
            prevX = tx, prevY = ty;
            const double ox = -ty * half, oy = tx * half;
            v.push_back(IAt(x - ox, y - oy));
            v.push_back(IAt(x + ox, y + oy));
            if (v.size() >= 4)
            {
                const uint16_t q = (uint16_t)(v.size() - 2), b = (uint16_t)(q - 2);
                ix.insert(ix.end(),
                          {b, q, (uint16_t)(b + 1), (uint16_t)(b + 1), q, (uint16_t)(q + 1)});
            }
        }
    }
    const float life = AGE / 5.0f;
    const uint32_t alpha = (uint32_t)(255.0f * (1.0f - life * life));
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    IFill(v, ix, alpha << 24 | 0xFFFFFF);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void IPing(const Square& sq)
{
    const double wx = PING_KNOT[0] * 96.0, wy = PING_KNOT[1] * 96.0;
    const Vertex at = IWorld(sq, wx, wy, 0.375);
    const double h = 19.2 * sq.Side() / 256 / 2;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // The wave: a 16-gon over the disc (its corners at angles 2 pi i / 16, its texture 0 to 1
    // across it, v down), the art's square AGE of the disc's texture across (a wave a second, its
    // span the fraction of the second) centred on the ping's point there, the art clamped at its
    // edges; in the ping's colour at (1 - AGE^2) of its opacity.
    {
        static GLuint s_wave = 0;
        if (!s_wave)
            s_wave = GoldenArgbTexture(WAVE_SIDE, WAVE_SIDE, WaveArt(), GL_LINEAR);
        const double r = 0.40625 * sq.Side(), mx = sq.MidX(), my = sq.MidY();
        const Vertex p = IWorld(sq, wx, wy, 1e9);
        const double tx = 0.5 + 0.5 * (p.x - mx) / r, ty = 0.5 - 0.5 * (p.y - my) / r, k = 1 / AGE;
        const auto uv = [&](double u, double v) {
            return std::pair<double, double>{k * u + 0.5 - k * tx, k * v + 0.5 - k * ty};
        };
        std::vector<Vertex> v;
        std::vector<uint16_t> ix;
        auto c = uv(0.5, 0.5);
        v.push_back(IAt(mx, my, c.first, c.second));
        for (unsigned i = 0; i < 16; ++i)
        {
            const double a = 2 * PI * i / 16;
            c = uv(0.5 + 0.5 * std::cos(a), 0.5 - 0.5 * std::sin(a));
            v.push_back(IAt(mx + r * std::cos(a), my + r * std::sin(a), c.first, c.second));
        }
        for (unsigned i = 0; i < 16; ++i)
            ix.insert(ix.end(), {0, (uint16_t)(1 + (i + 1) % 16), (uint16_t)(1 + i)});
        const uint32_t alpha = (uint32_t)((float)(PING_COLOUR >> 24) * (1.0f - AGE * AGE));
        glBindTexture(GL_TEXTURE_2D, s_wave);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        ITextured(s_wave, WAVE_SIDE, WAVE_SIDE, v, ix, alpha << 24 | (PING_COLOUR & 0xFFFFFF));
    }
    IFill({IAt(at.x - h, at.y - h), IAt(at.x + h, at.y - h), IAt(at.x - h, at.y + h),
           IAt(at.x + h, at.y + h)},
          {0, 2, 1, 1, 2, 3}, PING_COLOUR);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void IFlag(const Square& sq, Point world, unsigned image)
{
    const Vertex at = IWorld(sq, world.x, world.y, 0.40625);
    const double h = 32 * sq.Side() / 256 / 2;
    // The image spans its cell from half a texel inside its left and top edges to half a texel
    // inside its right and bottom ones.
    const uicontent::ArtSpec& art = *uicontent::FindArt(uicontent::COMPASS_FLAGS_ART);
    const double w = art.width, hh = art.height;
    const unsigned columns = art.width / art.cellWidth;
    const double cx = image % columns * art.cellWidth, cy = image / columns * art.cellHeight;
    const double u0 = (cx + 0.5) / w, v0 = (cy + 0.5) / hh;
    const double u1 = u0 + (art.cellWidth - 1) / w, v1 = v0 + (art.cellHeight - 1) / hh;
    ITextured(goldenui::ArtTexture(uicontent::COMPASS_FLAGS_ART), art.width, art.height,
              {IAt(at.x - h, at.y - h, u0, v1), IAt(at.x + h, at.y - h, u1, v1),
               IAt(at.x - h, at.y + h, u0, v0), IAt(at.x + h, at.y + h, u1, v0)},
              {0, 2, 1, 1, 2, 3}, 0xFFFFFFFF);
}

bool s_marks = false;

void IScene()
{
    const Square sq = ISquare();
    IDisc(sq);
    if (s_marks)
        IStroke(sq);
    IFace(sq);
    if (!s_marks)
        return;
    IPing(sq);
    IFlag(sq, PARTY_FLAG, 0);
    IFlag(sq, HERO_FLAG, 1);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string which = argc == 3 ? argv[1] : "";
    if (which != "plain" && which != "marks")
    {
        fprintf(stderr, "usage: MakeCompassGolden plain|marks <output file>\n");
        return 2;
    }
    s_marks = which == "marks";
    char* args[2] = {argv[0], argv[2]};
    return goldenui::Main(2, args, "MakeCompassGolden", WIDTH, HEIGHT, CLEAR, IScene);
}
