// The reference program of the game view's picture: draws the boxes of GameViewScene.h, every
// face in its box's colour, with raw OpenGL ES 3 into an off-screen framebuffer of the screen's
// size, and writes the picture (top row first) as a PNG file. The camera is worked out here: from
// the eye toward the target, up -z; the view's field of view is the diagonal of a 4:3 screen
// (half-diagonal 5 for half-sides 4 and 3), fitted vertically: tan(v / 2) = 3 / 5 x tan(d / 2),
// then tan(h / 2) = aspect x tan(v / 2); far plane 48000.
//   MakeGameViewGolden <output file>
#include "Tests/Support/Ui/GameViewScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <cmath>
#include <cstdio>

using namespace gameviewscene;

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: MakeGameViewGolden <output file>\n");
        return 2;
    }
    CGlesContext gles;
    if (!GoldenContextOk(gles))
        return 1;
    const GLuint program = GoldenLink(gles, GOLDEN_COLOUR_VERTEX, GOLDEN_COLOUR_FRAGMENT);
    if (!program)
        return 1;
    const double aspect = (double)WIDTH / HEIGHT;
    const double vertical = 2 * std::atan(0.6 * std::tan(FOV / 2));
    const double horizontal = 2 * std::atan(aspect * std::tan(vertical / 2));
    CGoldenTriangles triangles({EYE[0], EYE[1], EYE[2]}, {TARGET[0], TARGET[1], TARGET[2]}, {0, 0, -1}, horizontal,
                               aspect, FAR);
    for (const Box& box : BOXES)
        triangles.Box({box.lo[0], box.lo[1], box.lo[2]}, {box.hi[0], box.hi[1], box.hi[2]}, box.argb);
    return GoldenWrite(argv[1], GoldenDrawTriangles(program, triangles.Data(), WIDTH, HEIGHT, CLEAR)) ? 0 : 1;
}
