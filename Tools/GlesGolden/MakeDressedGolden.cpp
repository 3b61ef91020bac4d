// The reference program of the dressed character's golden picture: draws the quads of
// DressedScene.h in their items' colours, scaled by the player's height scale about the origin,
// with raw OpenGL ES 3 into an off-screen framebuffer of a Mesa surfaceless context, with the
// camera worked out from the scene's eye, target, up, field of view and far plane, and writes the
// picture (top row first) as a PNG file.
//   MakeDressedGolden <output file>
#include "Tests/Support/DressedScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <cstdio>

using namespace dressedscene;

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: MakeDressedGolden <output file>\n");
        return 2;
    }
    CGlesContext gles;
    if (!GoldenContextOk(gles))
        return 1;
    const GLuint program = GoldenLink(gles, GOLDEN_COLOUR_VERTEX, GOLDEN_COLOUR_FRAGMENT);
    if (!program)
        return 1;
    CGoldenTriangles triangles({EYE[0], EYE[1], EYE[2]}, {TARGET[0], TARGET[1], TARGET[2]}, {UP[0], UP[1], UP[2]},
                               FOV, (double)WIDTH / HEIGHT, FAR);
    const double s = SCALE;
    for (const Quad& q : QUADS)
        triangles.Quad({q.x0 * s, 0, q.bottom * s}, {q.x1 * s, 0, q.bottom * s}, {q.x1 * s, 0, q.top * s},
                       {q.x0 * s, 0, q.top * s}, q.argb);
    return GoldenWrite(argv[1], GoldenDrawTriangles(program, triangles.Data(), WIDTH, HEIGHT, CLEAR)) ? 0 : 1;
}
