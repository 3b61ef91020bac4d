// The reference program of the loading screen's map picture: draws the boxes of LoadingScene.h,
// every face in its box's colour, with raw OpenGL ES 3 into an off-screen framebuffer of the
// screen's size in a Mesa surfaceless context, and writes the picture (top row first) as a PNG
// file. The camera is worked out here: from the mission camera's eye toward its target, up -z,
// the loading screen's vertical field of view turned into the horizontal one for the screen's
// aspect (tan(h / 2) = aspect x tan(v / 2)), its far plane.
//
// The picture is drawn at the screen's size: the loading screen's round trip through a smaller
// texture only softens the edges, which the test's tolerance allows for.
//   MakeLoadingGolden <output file>
#include "Tests/Support/Ui/LoadingScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <cmath>
#include <cstdio>

using namespace loadingscene;

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: MakeLoadingGolden <output file>\n");
        return 2;
    }
    CGlesContext gles;
    if (!GoldenContextOk(gles))
        return 1;
    const GLuint program = GoldenLink(gles, GOLDEN_COLOUR_VERTEX, GOLDEN_COLOUR_FRAGMENT);
    if (!program)
        return 1;
    const double aspect = (double)WIDTH / HEIGHT;
    const double horizontal = 2 * std::atan(aspect * std::tan(FOV / 2));
    CGoldenTriangles triangles({EYE[0], EYE[1], EYE[2]}, {TARGET[0], TARGET[1], TARGET[2]},
                               {0, 0, -1}, horizontal, aspect, FAR);
    for (const Box& box : BOXES)
        triangles.Box({box.lo[0], box.lo[1], box.lo[2]}, {box.hi[0], box.hi[1], box.hi[2]}, box.argb);
    // Every pixel is covered by a box; black would show a hole.
    return GoldenWrite(argv[1],
                       GoldenDrawTriangles(program, triangles.Data(), WIDTH, HEIGHT, 0xFF000000))
               ? 0
               : 1;
}
