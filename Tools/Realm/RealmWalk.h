// A map's walkable area as the realm's game server knows it: the start points of the map's path
// data and the trapezoids of its ground path map, read from the text the content tool writes
// beside the store's map (<store>/<map row>.walk, ContentMapWalkable). Movement that would put an
// agent outside every trapezoid is refused.
//
// A trapezoid holds the points strictly between its bottom and top edges and on or between its
// left and right sides (the sides run from the top corners to the bottom corners).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Realm
{

class WalkArea
{
public:
    struct Trapezoid
    {
        float yBottom, yTop, xBottomLeft, xBottomRight, xTopLeft, xTopRight;
    };

    // Reads the text; false with the line at fault when a line is not one of the two kinds, a
    // number is not finite, a trapezoid's top is below its bottom (a flat one holds nothing), or there is no trapezoid or
    // no start point inside one.
    bool Parse(const std::string& text, std::string* error);

    bool Contains(float x, float y) const;
    // The first start point that lies on the area (Parse makes sure there is one).
    std::pair<float, float> Spawn() const { return m_spawn; }
    const std::vector<Trapezoid>& Trapezoids() const { return m_trapezoids; }

private:
    std::vector<Trapezoid> m_trapezoids;
    std::pair<float, float> m_spawn{0.0f, 0.0f};
};

} // namespace Realm
