// Point in polygon by winding number, and the mean of a point set.
#include "Engine/Services/Planar.h"

#include "Base/Rtl/Err.h"

namespace
{

// The sign of a cross product truncated toward zero: 0 inside (-1, 1). Products beyond the
// 32-bit range keep their sign instead of wrapping.
int IPlanarSign(float c)
{
    return c >= 1.0f ? 1 : c <= -1.0f ? -1 : 0;
}

} // namespace

int MathPointInPolygon(const Vec2& point, const TArray<Vec2>& polygon)
{
    ASSERT_TEXT(polygon.Count(), "polygon.Count()");
    TArray<Vec2> closed(32);
    closed.Append(polygon.Ptr(), polygon.Count());
    closed.Add(polygon[0]);
    int winding = 0;
    for (unsigned i = 0; i + 1 < closed.Count(); ++i)
    {
        const Vec2& a = closed[i];
        const Vec2& b = closed[i + 1];
        const float c = (b.x - a.x) * (point.y - a.y) - (point.x - a.x) * (b.y - a.y);
        const int sign = IPlanarSign(c);
        if (a.y <= point.y)
        {
            if (b.y > point.y && sign > 0)
                ++winding;
        }
        else if (b.y <= point.y && sign < 0)
            --winding;
    }
    return winding != 0;
}

void MathPointsCentroid(const TArray<Vec2>& points, Vec2* mean, float* largestSquaredDistance)
{
    ASSERT_TEXT(points.Count(), "points.Count()");
    float sumX = 0.0f, sumY = 0.0f;
    for (const Vec2& p : points)
    {
        sumX += p.x;
        sumY += p.y;
    }
    const float n = (float)points.Count();
    *mean = {sumX / n, sumY / n};
    float largest = 0.0f;
    for (const Vec2& p : points)
    {
        const float dy = p.y - mean->y;
        const float dx = p.x - mean->x;
        const float d = dy * dy + dx * dx;
        if (d > largest)
            largest = d;
    }
    *largestSquaredDistance = largest;
}
