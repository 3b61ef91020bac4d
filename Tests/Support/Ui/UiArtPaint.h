// Drawing primitives of the test-side art writers (UiContent.h, UiRootArt.h): 5-6-5 colours,
// distances to segments and polygons, and a painter that samples a sketch 4 x 4 per texel.
// Header-only, without GoogleTest. Texels are ARGB, the top row first; a texel's centre is at
// (x + 0.5, y + 0.5).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace uicontent
{

// A colour of 5-6-5 bits, widened as the 8-bit channels repeat their high bits.
inline uint32_t Color565(uint32_t r5, uint32_t g6, uint32_t b5)
{
    const uint32_t r = (r5 << 3) | (r5 >> 2), g = (g6 << 2) | (g6 >> 4), b = (b5 << 3) | (b5 >> 2);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// The nearest 5-6-5 colour of an ARGB colour, opaque.
inline uint32_t Nearest565(float r, float g, float b)
{
    auto level = [](float c, float top) { return (uint32_t)std::lround(std::clamp(c, 0.0f, 255.0f) * top / 255.0f); };
    return Color565(level(r, 31), level(g, 63), level(b, 31));
}

// The distance from (x, y) to the segment from a to b.
inline float SegmentDistance(float x, float y, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    const float length = dx * dx + dy * dy;
    const float t = length > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / length, 0.0f, 1.0f) : 0.0f;
    return std::hypot(ax + t * dx - x, ay + t * dy - y);
}

// Whether (x, y) lies within `half` texels of the segment from a to b.
inline bool NearSegment(float x, float y, float ax, float ay, float bx, float by, float half)
{
    return SegmentDistance(x, y, ax, ay, bx, by) <= half;
}

struct Point
{
    float x, y;
};

// A closed polygon, its corners in order.
using Polygon = std::vector<Point>;

// Even-odd rule.
inline bool InsidePolygon(const Polygon& poly, float x, float y)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        if ((poly[i].y > y) != (poly[j].y > y) &&
            x < poly[j].x + (y - poly[j].y) * (poly[i].x - poly[j].x) / (poly[i].y - poly[j].y))
            in = !in;
    return in;
}

inline float PolygonEdgeDistance(const Polygon& poly, float x, float y)
{
    float best = INFINITY;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        best = std::min(best, SegmentDistance(x, y, poly[j].x, poly[j].y, poly[i].x, poly[i].y));
    return best;
}

// The polygon turned by `angle` radians about the origin and moved to `at`.
inline Polygon PlacePolygon(const Polygon& poly, float angle, Point at)
{
    const float c = std::cos(angle), s = std::sin(angle);
    Polygon placed;
    for (const Point& p : poly)
        placed.push_back({at.x + p.x * c - p.y * s, at.y + p.x * s + p.y * c});
    return placed;
}

// Paints the square of `side` texels at (x0, y0) of an art `width` texels wide: `sketch` (x, y)
// answers, for a point in the square's own texel coordinates, an index into `inks` or -1 where
// nothing is drawn. Each texel takes the mean ink of its 16 samples and their share as alpha.
// PaintSampledRect does the same over a rect of w x h texels.
template <class Sketch>
void PaintSampledRect(std::vector<uint32_t>* px, unsigned width, unsigned x0, unsigned y0, unsigned w, unsigned h,
                      const std::vector<uint32_t>& inks, Sketch sketch)
{
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
        {
            float r = 0, g = 0, b = 0;
            unsigned hits = 0;
            for (unsigned sy = 0; sy < 4; ++sy)
                for (unsigned sx = 0; sx < 4; ++sx)
                {
                    const int ink = sketch((float)x + ((float)sx + 0.5f) / 4, (float)y + ((float)sy + 0.5f) / 4);
                    if (ink < 0)
                        continue;
                    const uint32_t c = inks[(size_t)ink];
                    r += (float)((c >> 16) & 0xFF);
                    g += (float)((c >> 8) & 0xFF);
                    b += (float)(c & 0xFF);
                    ++hits;
                }
            uint32_t texel = 0;
            if (hits)
            {
                const float n = (float)hits;
                const uint32_t alpha = (uint32_t)std::lround(255.0f * n / 16);
                texel = alpha << 24 | (uint32_t)std::lround(r / n) << 16 | (uint32_t)std::lround(g / n) << 8 |
                        (uint32_t)std::lround(b / n);
            }
            (*px)[(size_t)(y0 + y) * width + x0 + x] = texel;
        }
}

template <class Sketch>
void PaintSampled(std::vector<uint32_t>* px, unsigned width, unsigned x0, unsigned y0, unsigned side,
                  const std::vector<uint32_t>& inks, Sketch sketch)
{
    PaintSampledRect(px, width, x0, y0, side, side, inks, sketch);
}

} // namespace uicontent
