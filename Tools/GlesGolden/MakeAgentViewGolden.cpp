// The reference program of the agent views' golden picture: draws the ground of AgentViewScene.h,
// the target's ring (an annulus of many thin quads between the ring's inner and outer radius, in
// the ring's colour), the streak's rectangle in its colour over the ground, the three views'
// plates and the flag's plate, seen from straight above, with raw OpenGL ES 3
// into an off-screen framebuffer of a Mesa surfaceless context, and writes the picture (top row
// first) as a PNG file.
//   MakeAgentViewGolden <output file>
#include "Tests/Support/AgentViewScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <cmath>
#include <cstdio>
#include <vector>

using namespace avscene;

int main(int argc, char** argv)
{
    CGlesContext gles;
    int status = 0;
    const GLuint program = GoldenColourStart(argc, argv, gles, &status);
    if (!program)
        return status;
    // Clip space straight from the ground: x and y from CENTRE over the view's half width; nearer
    // things get a smaller depth.
    const double s = 1.0 / HALF_VIEW;
    std::vector<float> vertices;
    const auto quad = [&](const double (&p)[4][2], double z, uint32_t argb)
    {
        for (unsigned i : {0u, 1u, 2u, 0u, 2u, 3u})
            GoldenColourVertex(&vertices, p[i][0] * s, p[i][1] * s, z, argb);
    };
    const double ground[4][2] = {{-HALF_VIEW, -HALF_VIEW}, {HALF_VIEW, -HALF_VIEW}, {HALF_VIEW, HALF_VIEW}, {-HALF_VIEW, HALF_VIEW}};
    quad(ground, 0.5, GROUND_ARGB);
    const View& target = VIEWS[TARGET];
    const unsigned segments = 256;
    const double inner = PICK_RADIUS * RING_INNER, outer = PICK_RADIUS * RING_OUTER;
    for (unsigned k = 0; k < segments; ++k)
    {
        const double a = 2 * M_PI * k / segments, b = 2 * M_PI * (k + 1) / segments;
        const double ring[4][2] = {{target.x + inner * std::cos(a), target.y + inner * std::sin(a)},
                                   {target.x + outer * std::cos(a), target.y + outer * std::sin(a)},
                                   {target.x + outer * std::cos(b), target.y + outer * std::sin(b)},
                                   {target.x + inner * std::cos(b), target.y + inner * std::sin(b)}};
        quad(ring, 0.25, RING_ARGB);
    }
    const double ribbon[4][2] = {{STREAK_FROM[0], STREAK_FROM[1] - EDGE_HALF}, {STREAK_TO, STREAK_FROM[1] - EDGE_HALF},
                                 {STREAK_TO, STREAK_FROM[1] + EDGE_HALF}, {STREAK_FROM[0], STREAK_FROM[1] + EDGE_HALF}};
    quad(ribbon, 0.25, StreakOverGround());
    const auto plate = [&](double x, double y, double half, uint32_t argb)
    {
        const double p[4][2] = {{x - half, y - half}, {x + half, y - half}, {x + half, y + half}, {x - half, y + half}};
        quad(p, 0.0, argb);
    };
    for (const View& v : VIEWS)
        plate(v.x, v.y, BOX_HALF, v.argb);
    plate(FLAG[0], FLAG[1], FLAG_HALF, FLAG_ARGB);
    return GoldenWrite(argv[1], GoldenDrawTriangles(program, vertices, WIDTH, HEIGHT, GROUND_ARGB)) ? 0 : 1;
}
