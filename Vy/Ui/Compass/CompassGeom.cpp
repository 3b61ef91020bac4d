/*
 * Maps between world points, frame points and the 96-unit knots, and picks the zones, images and
 * opacities of what lies on the disc. Both mappings work in fractions of the square's side
 * measured from its middle, so the same limits hold at every compass size. Nothing here keeps
 * state: the caller passes the square and the view each time, and must use the same pair in both
 * directions for a point to come back to where it was.
 */
#include "Vy/Ui/Compass/CompassGeom.h"

#include <cmath>

namespace
{

constexpr float WORLD_TO_SQUARE = COMPASS_DISC_RADIUS / COMPASS_WORLD_RADIUS;
constexpr float SQUARE_TO_WORLD = COMPASS_WORLD_RADIUS / COMPASS_DISC_RADIUS;

} // namespace

// Cuts the side that is too long, so the result fits in the proposal: both 200 x 110 and 100 x 200
// give 100 x 110.
Vec2 CompassMeasure(Vec2 p)
{
    if (p.y < COMPASS_ASPECT * p.x)
        return {p.y / COMPASS_ASPECT, p.y};
    if (p.x < p.y / COMPASS_ASPECT)
        return {p.x, COMPASS_ASPECT * p.x};
    return p;
}

Rect CompassSquare(Vec2 size)
{
    const float s = std::fmin(size.y / COMPASS_ASPECT, size.x);
    // At the exact aspect the width is taken as it is, which avoids the rounding of a division. A
    // 100 x 110 frame gives {0, 0, 100, 100}, with a strip of 10 above.
    const float f = size.x * COMPASS_ASPECT == size.y ? size.x : size.y / COMPASS_ASPECT;
    return {0, 0, f, s};
}

bool CompassWorldToFrame(const Rect& sq, const CompassView& view, Vec2 world, float radius, bool clamp, Vec2* out)
{
    // In doubles: the square of a far point's offset would overflow a float, and such a point
    // would not be put on the circle.
    double e = ((double)world.x - view.centre.x) * WORLD_TO_SQUARE;
    double f = ((double)world.y - view.centre.y) * WORLD_TO_SQUARE;
    const double d2 = e * e + f * f;
    const bool inside = d2 <= (double)radius * radius;
    // A point that is not finite has no direction to clamp along and stays unclamped. Past this
    // test d2 is above zero, so the division holds. The output is written even when the result is
    // false.
    if (!inside && clamp && std::isfinite(d2))
    {
        const double k = radius / std::sqrt(d2);
        e *= k;
        f *= k;
    }
    const float rx = view.rotation.x, ry = view.rotation.y;
    *out = {(float)((e * ry - f * rx + 0.5) * (sq.x1 - sq.x0) + sq.x0), (float)((f * ry + e * rx + 0.5) * (sq.y1 - sq.y0) + sq.y0)};
    return inside;
}

Vec2 CompassFrameToWorld(const Rect& sq, const CompassView& view, Vec2 p)
{
    const float e = (p.x - sq.x0) / (sq.x1 - sq.x0) - 0.5f;
    const float f = (p.y - sq.y0) / (sq.y1 - sq.y0) - 0.5f;
    const float rx = view.rotation.x, ry = view.rotation.y;
    // The transposed rotation of CompassWorldToFrame, which is its inverse only while the rotation
    // has unit length.
    return {view.centre.x + SQUARE_TO_WORLD * (ry * e + rx * f), view.centre.y + SQUARE_TO_WORLD * (ry * f - rx * e)};
}

bool CompassInDisc(const Rect& sq, Vec2 p)
{
    const float e = (p.x - sq.x0) / (sq.x1 - sq.x0) - 0.5f;
    const float f = (p.y - sq.y0) / (sq.y1 - sq.y0) - 0.5f;
    return e * e + f * f < COMPASS_DISC_RADIUS_SQ;
}

CompassKnot CompassQuantizeKnot(Vec2 w)
{
    // Points far outside any map saturate rather than overflow the conversion.
    const auto q = [](float v) {
        const double k = std::nearbyint((double)v / COMPASS_KNOT_UNITS);
        // NaN has to be caught before the clamp, since fmin and fmax would drop it and return a
        // limit.
        if (!(k == k))
            return (int32_t)0;
        return (int32_t)std::fmax(-32768.0, std::fmin(32767.0, k));
    };
    return {q(w.x), q(w.y)};
}

uint32_t CompassPackKnot(CompassKnot k)
{
    // The mask keeps the sign bits of a negative x out of y's half: {-1, 2} packs to 0x0002FFFF.
    return ((uint32_t)k.y << 16) | ((uint32_t)k.x & 0xFFFFu);
}

Vec2 CompassKnotWorld(CompassKnot k)
{
    return {(float)k.x * COMPASS_KNOT_UNITS, (float)k.y * COMPASS_KNOT_UNITS};
}

CompassZone CompassFindButton(float side, float frameHeight, Vec2 p, bool anyFlagPlaced)
{
    CompassZone zone = {COMPASS_NO_BUTTON, false, false};
    if (!(side > 0))
        return zone;
    const float dx = p.x / side - 0.5f;
    const float dy = (frameHeight - p.y) / side - 0.5f; // downward from the square's middle
    const float r2 = dx * dx + dy * dy;
    // The squares of the ring's radii, 0.359375 and 0.484375 of the side; only the upper half
    // counts.
    if (!(r2 > 0.129150390625f && r2 < 0.234619140625f && dy < 0))
        return zone;
    zone.inRing = true;
    static const float s_edges[6] = {-0.5206670f, -0.2511130f, 0.0528229f, 0.3379790f, 0.6195610f, 0.8874810f};
    // The sine of the angle from straight up, negative to the left. Straight up gives 0, which
    // lies between the second and third edges: button 1. Beyond the outer edges no button is set,
    // but inRing stays true.
    const float q = dx / std::sqrt(r2);
    for (unsigned i = 0; i < 5; ++i)
        if (s_edges[i] < q && q < s_edges[i + 1])
        {
            if (i < 4)
                zone.button = i;
            else
                zone.clear = anyFlagPlaced;
        }
    return zone;
}

Rect CompassButtonRect(float side, float frameHeight, unsigned button)
{
    const float u = side / 256.0f;
    if (button >= 4)
        return {165 * u, frameHeight - 78 * u, 229 * u, frameHeight - 14 * u};
    const float x0 = u * (53.0f + 32.0f * (float)button);
    return {x0, frameHeight - 63 * u, x0 + 64 * u, frameHeight + u};
}

// The art runs in groups of four, one image per flag, so each state is an offset added to i: a
// hovered, placed flag 2 gives 14.
unsigned CompassButtonImage(unsigned i, bool disabled, bool hovered, bool placed, unsigned commandFlag)
{
    if (disabled)
        return i + 20;
    if (hovered)
        return placed || commandFlag == i ? i + 12 : i + 4;
    if (commandFlag == i)
        return i + 16;
    return placed ? i + 8 : i;
}

unsigned CompassClearButtonImage(bool anyFlagPlaced, bool hovered)
{
    return !anyFlagPlaced ? 26 : hovered ? 25 : 24;
}

uint8_t CompassMarkerAlpha(float r, bool hovered)
{
    if (hovered)
        return 255;
    if (!(r > 0)) // at the player (a distance is never negative; NaN counts as none)
        return 0;
    if (r > COMPASS_DISC_RADIUS)
        return 191;
    // Rises from 158 to 191 at the disc's edge, where (0.40625 - 0.328125) / 0.078125 is 1; the
    // inner ramp below climbs from 0 to the same 158.
    if (r > 0.328125f)
        return (uint8_t)std::floor((r - 0.328125f) / 0.078125f * 33.149994f + 158.1f);
    if (r < 0.1015625f)
        return (uint8_t)std::floor(r * 158.1f / 0.1015625f);
    return 158;
}

bool CompassMarkerExplored(Vec2 world, const Rect& mapWorld, const int32_t area[4], uint32_t dimsX, uint32_t dimsY,
                           const uint32_t* words, unsigned wordCount)
{
    if (!dimsX)
        return true;
    double x = area[0], y = area[1];
    if (area[0] != area[2] && area[1] != area[3])
    {
        x += ((double)world.x - mapWorld.x0) / COMPASS_KNOT_UNITS;
        y += ((double)mapWorld.y1 - world.y) / COMPASS_KNOT_UNITS;
    }
    const double bx = std::floor(x / 32), by = std::floor(y / 32);
    // A block off the grid (a server's marker may lie anywhere) is unexplored.
    if (!(bx >= 0 && by >= 0 && bx < (double)dimsX && by < (double)dimsY))
        return false;
    // Multiplied in 64 bits so that a large grid can't wrap round. With dimsX 10, block (2, 1) is
    // bit 12 of word 0.
    const uint64_t bit = (uint64_t)by * dimsX + (uint64_t)bx;
    return bit / 32 < wordCount && words && (words[bit / 32] >> (bit % 32) & 1) != 0;
}
