// Grid culling: the frustum's silhouette lines on the ground plane, and the column span of each
// grid row inside them.
#include "Engine/Gr/GrCull.h"

#include "Engine/Gr/GrFrustum.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"

#include <cmath>

namespace
{

// Upper bound on the distinct lines IGrFindSilhouette may return; GrCullGrid sizes its array with
// it.
constexpr unsigned MAX_LINE_COUNT = 5;
// Slack in world units: near a tip of the footprint, rounding may put a row's left limit slightly
// past its right one.
constexpr float TOLERANCE = 0.1f;

struct IGrLine
{
    float x, y, z; // a x + b y + c = 0 with (a, b) of unit length
};

// The edges of the frustum: the two planes that share it, its two corners, and for each plane
// the corners that an edge of that plane must reach when the plane is vertical.
struct IGrFrustumEdge
{
    uint8_t planeA, planeB, cornerP, cornerQ;
    uint8_t checkA[2], checkB[2];
};

// Corner 0 is shared by planes 0 to 3, and corners 1 to 4 lie on plane 4. A triangular side has
// just one corner off the edge, so its check index is repeated; plane 4 has two.
constexpr IGrFrustumEdge s_edges[8] = {
    {0, 1, 0, 1, {4, 4}, {2, 2}}, {1, 2, 0, 2, {1, 1}, {3, 3}}, {2, 3, 0, 3, {2, 2}, {4, 4}},
    {3, 0, 0, 4, {3, 3}, {1, 1}}, {0, 4, 1, 4, {0, 0}, {3, 2}}, {1, 4, 2, 1, {0, 0}, {4, 4}},
    {2, 4, 3, 2, {0, 0}, {1, 4}}, {3, 4, 4, 3, {0, 0}, {2, 1}},
};

float IDistSq(const Vec3& a, const Vec3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// An edge of a vertical face counts only when it reaches as far as the face's check corners.
bool IGrEdgeSpansFace(const Vec3* corners, const Vec3& p, const Vec3& q, const uint8_t check[2])
{
    const float length = IDistSq(p, q);
    for (unsigned i = 0; i < 2; ++i)
        if (IDistSq(p, corners[check[i]]) > length || IDistSq(q, corners[check[i]]) > length)
            return false;
    return true;
}

// Keeps the edges between an upward and a downward plane, plus qualifying edges of vertical
// planes, and turns each into a ground line. The line's (a, b) points the way the two plane
// normals do, and GrCullGrid takes the negative side as inside.
unsigned IGrFindSilhouette(const Plane* planes, const Vec3* corners, IGrLine* lines)
{
    unsigned lineCount = 0;
    for (const IGrFrustumEdge& edge : s_edges)
    {
        const Plane& a = planes[edge.planeA];
        const Plane& b = planes[edge.planeB];
        const Vec3& p = corners[edge.cornerP];
        const Vec3& q = corners[edge.cornerQ];
        // A vertical edge projects to a single point, which gives no line direction.
        if (p.x == q.x && p.y == q.y)
            continue;
        if ((a.nz < 0 && b.nz < 0) || (a.nz > 0 && b.nz > 0))
            continue;
        if (a.nz == 0 && !IGrEdgeSpansFace(corners, p, q, edge.checkA))
            continue;
        if (b.nz == 0 && !IGrEdgeSpansFace(corners, p, q, edge.checkB))
            continue;

        // The normal is the edge turned by a quarter. For p = (0, 0) and q = (3, 4) it is (-4, 3),
        // scaled by 1/5 to (-0.8, 0.6); c then follows from p lying on the line.
        IGrLine line = {p.y - q.y, q.x - p.x, 0};
        float k = line.x * line.x + line.y * line.y;
        MathInvSqrt(&k);
        line.x *= k;
        line.y *= k;
        line.z = -(line.x * p.x + line.y * p.y);
        // A line of constant y cannot limit columns and would divide by zero in GrCullGrid; the
        // corner extents limit the rows instead.
        if (line.x == 0)
            continue;

        // Both cross products are taken against the edge, so differing signs mean the line's
        // normal points away from the summed plane normals and must be flipped.
        const float sx = a.nx + b.nx, sy = a.ny + b.ny;
        const float ex = q.x - p.x, ey = q.y - p.y;
        const float sideZ = sx * ey - sy * ex;
        const float lineZ = line.x * ey - line.y * ex;
        if ((sideZ > 0) != (lineZ > 0))
            line = {-line.x, -line.y, -line.z};

        // Two edges of a vertical face can give the same line, which needs to be stored just once.
        bool known = false;
        for (unsigned i = 0; i < lineCount; ++i)
            known |= lines[i].x == line.x && lines[i].y == line.y && lines[i].z == line.z;
        if (known)
            continue;
        ASSERT_TEXT(lineCount < MAX_LINE_COUNT, "*lineCount < MAX_LINE_COUNT");
        lines[lineCount++] = line;
    }
    return lineCount;
}

} // namespace

void GrCullGrid(const Vec2& gridStep, const GrCullRange& horzLineRange, GrCullSpan* horzLineData,
                GrCullRect* overallBounds)
{
    ASSERT(horzLineData || (horzLineRange.min == horzLineRange.max));
    ASSERT(horzLineData || overallBounds);
    ASSERT(gridStep.x > 0);
    ASSERT(gridStep.y > 0);

    const Plane* planes;
    const Vec3* corners;
    IGrFrustumGetPlanes(IGrTransformGetFrustum(), &planes, &corners);
    float minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (unsigned i = 1; i < 5; ++i)
    {
        minX = std::fmin(minX, corners[i].x);
        maxX = std::fmax(maxX, corners[i].x);
        minY = std::fmin(minY, corners[i].y);
        maxY = std::fmax(maxY, corners[i].y);
    }
    const float ix = 1.0f / gridStep.x, iy = 1.0f / gridStep.y;
    // Floor and ceiling round outward: x from 2.5 to 7 with step 2 gives columns 1 to 4, end
    // exclusive.
    const int32_t x0 = MathFloor(minX * ix), y0 = MathFloor(minY * iy);
    const int32_t x1 = MathCeil(maxX * ix), y1 = MathCeil(maxY * iy);

    IGrLine lines[MAX_LINE_COUNT];
    const unsigned lineCount = IGrFindSilhouette(planes, corners, lines);

    if (horzLineData)
    {
        const int32_t first = horzLineRange.min, end = horzLineRange.max;
        GrCullSpan* span = horzLineData;
        int32_t row = first;
        // The three loops share row and span, so the first output entry is always row
        // horzLineRange.min, even when the range misses the footprint.
        for (; row < (end < y0 ? end : y0); ++row)
            *span++ = {0, 0};
        for (; row < (end < y1 ? end : y1); ++row)
        {
            const float lower = (float)row * gridStep.y, upper = lower + gridStep.y;
            float left = minX, right = maxX;
            for (unsigned i = 0; i < lineCount; ++i)
            {
                const IGrLine* curr = &lines[i];
                ASSERT(curr->x);
                // Picks the row edge where the line lies farthest out, so the span covers the
                // row's full height. For (0.6, 0.8, -6) and a row from y = 2 to 3, the lower edge
                // gives x = 7.33 and the upper one 6, so 7.33 is used.
                const float y = curr->y > 0 ? lower : upper;
                const float x = (-curr->y * y - curr->z) / curr->x;
                if (curr->x >= 0)
                    right = x < right ? x : right;
                else
                    left = x > left ? x : left;
            }
            ASSERT_TEXT(right + TOLERANCE >= left, "x1 + TOLERANCE >= x0");
            *span++ = {MathFloor(left * ix), MathCeil(right * ix)};
        }
        for (; row < end; ++row)
            *span++ = {0, 0};
    }
    if (overallBounds)
        *overallBounds = {x0, y0, x1, y1};
}
