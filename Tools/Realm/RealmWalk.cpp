/*
 * Turns the text of a map's walk file into trapezoids and a spawn point, and answers whether a
 * point lies on them. Parse collects both kinds of line first, then uses Contains to pick the
 * first start point that lies on the area. Contains reads what the last Parse stored, so an area
 * that was not parsed, or whose parse ended without a spawn, holds no point.
 */
#include "Tools/Realm/RealmWalk.h"

#include <cmath>
#include <sstream>

namespace Realm
{

bool WalkArea::Parse(const std::string& text, std::string* error)
{
    m_trapezoids.clear();
    std::vector<std::pair<float, float>> starts;
    std::istringstream lines(text);
    std::string line;
    unsigned number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        const auto bad = [&](const char* why)
        {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (kind == "start")
        {
            float x = NAN, y = NAN;
            in >> x >> y;
            if (in.fail() || !std::isfinite(x) || !std::isfinite(y))
                return bad("a start point is two finite numbers");
            starts.push_back({x, y});
        }
        else if (kind == "trapezoid")
        {
            Trapezoid t{};
            in >> t.yBottom >> t.yTop >> t.xBottomLeft >> t.xBottomRight >> t.xTopLeft >> t.xTopRight;
            if (in.fail())
                return bad("a trapezoid is six numbers");
            for (float v : {t.yBottom, t.yTop, t.xBottomLeft, t.xBottomRight, t.xTopLeft, t.xTopRight})
                if (!std::isfinite(v))
                    return bad("a trapezoid's numbers are finite");
            if (t.yTop < t.yBottom)
                return bad("a trapezoid's top is below its bottom");
            m_trapezoids.push_back(t);
        }
        else
            return bad("neither a start point nor a trapezoid");
    }
    if (m_trapezoids.empty())
    {
        *error = "no walkable trapezoid";
        return false;
    }
    // Start points are tested only now because a start line may come before the trapezoid that
    // holds it.
    for (const auto& [x, y] : starts)
        if (Contains(x, y))
        {
            m_spawn = {x, y};
            return true;
        }
    *error = "no start point on the walkable area";
    m_trapezoids.clear();
    return false;
}

bool WalkArea::Contains(float x, float y) const
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    for (const Trapezoid& t : m_trapezoids)
    {
        // Strict on both edges, so a flat trapezoid never gets as far as the division below, where
        // its height of zero would be the divisor.
        if (!(t.yBottom < y && y < t.yTop))
            continue;
        // Where the two sides cross the point's height.
        const float f = (y - t.yBottom) / (t.yTop - t.yBottom);
        // With a bottom at 0, a top at 10 and a left side running from x 0 up to x 4, a point at y
        // 5 has f 0.5 and a left limit of 2.
        const float left = t.xBottomLeft + (t.xTopLeft - t.xBottomLeft) * f;
        const float right = t.xBottomRight + (t.xTopRight - t.xBottomRight) * f;
        if (left <= x && x <= right)
            return true;
    }
    return false;
}

} // namespace Realm
