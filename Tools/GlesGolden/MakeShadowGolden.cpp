// The reference program of the agent shadow's golden picture: draws the ground of ShadowScene.h and
// on it, in the shadow's colour, the hull of the box's footprint and of its top face cast along the
// light onto the ground, seen from straight above, with raw OpenGL ES 3 into an off-screen
// framebuffer of a Mesa surfaceless context, and writes the picture (top row first) as a PNG file.
//   MakeShadowGolden <output file>
#include "Tests/Support/ShadowScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace shadowscene;

namespace
{

struct IPoint
{
    double x, y;
};

double ITurn(const IPoint& o, const IPoint& a, const IPoint& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull, counter-clockwise (monotone chain).
std::vector<IPoint> IHull(std::vector<IPoint> p)
{
    std::sort(p.begin(), p.end(), [](const IPoint& a, const IPoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<IPoint> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i)
    {
        while (k >= 2 && ITurn(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    for (size_t i = p.size() - 1, t = k + 1; i-- > 0;)
    {
        while (k >= t && ITurn(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    h.resize(k - 1);
    return h;
}

} // namespace

int main(int argc, char** argv)
{
    CGlesContext gles;
    int status = 0;
    const GLuint program = GoldenColourStart(argc, argv, gles, &status);
    if (!program)
        return status;
    float foot[4][2];
    Footprint(foot);
    std::vector<IPoint> points;
    for (const auto& c : foot)
    {
        points.push_back({c[0], c[1]});
        points.push_back({c[0] + CastLength(), c[1]});
    }
    const std::vector<IPoint> hull = IHull(points);
    // Clip space straight from the ground: x and y over the view's half width.
    std::vector<float> vertices;
    const double s = 1.0 / HALF_VIEW;
    const IPoint ground[6] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    for (const IPoint& g : ground)
        GoldenColourVertex(&vertices, g.x, g.y, 0.5, GROUND_ARGB);
    for (size_t i = 1; i + 1 < hull.size(); ++i)
        for (const IPoint& p : {hull[0], hull[i], hull[i + 1]})
            GoldenColourVertex(&vertices, p.x * s, p.y * s, 0.0, SHADOW_ARGB);
    return GoldenWrite(argv[1], GoldenDrawTriangles(program, vertices, WIDTH, HEIGHT, GROUND_ARGB)) ? 0 : 1;
}
