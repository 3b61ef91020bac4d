// The reference program of the walking character's golden pictures: draws the scene of
// WalkScene.h with raw OpenGL ES 3 into an off-screen framebuffer of a Mesa surfaceless context,
// seen by the scene's perspective camera and depth-tested: the sand, the footprints as rectangles
// along the walk one unit over it in the darkened sand's colour, the character's box, and over its
// top the marked bar (its filled part in the character's colour from the start, the rest black)
// and the target pointer, upright in the plane through the character across the view; writes the
// picture (top row first) as a PNG file. The second picture, when asked, is what the character
// view of a foe shows of the scene: its overheads in the foe's colour, and its box and overheads
// VIEW_LIFT higher (a view stands that much over its ground).
//   MakeWalkGolden <output file> [<output file of the foe's view>]
#include "Tests/Support/WalkScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <cstdio>

using namespace walkscene;
namespace oh = overheadscene;

namespace
{

RgbImage IDraw(GLuint program, uint32_t charArgb, double lift)
{
    CGoldenTriangles triangles({EYE[0], EYE[1], EYE[2]}, {TARGET[0], TARGET[1], TARGET[2]}, {UP[0], UP[1], UP[2]},
                               FOV, (double)WIDTH / HEIGHT, FAR);
    const double z = -PRINT_RISE;
    for (const Step& s : STEPS)
    {
        const double x0 = s.x - PRINT_HALF_LENGTH, x1 = s.x + PRINT_HALF_LENGTH;
        const double y0 = s.y - PRINT_HALF_WIDTH, y1 = s.y + PRINT_HALF_WIDTH;
        triangles.Quad({x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}, PrintOverSand());
    }
    triangles.Box({STAND[0] - CHAR_HALF, STAND[1] - CHAR_HALF, -CHAR_HEIGHT - lift},
                  {STAND[0] + CHAR_HALF, STAND[1] + CHAR_HALF, -lift}, BODY_ARGB);
    // Upright rectangles in the plane y = STAND.y: from x0 to x1 along x, from up0 to up1 above the
    // character's top.
    const auto upright = [&](double x0, double x1, double up0, double up1, uint32_t argb)
    {
        const double y = STAND[1], top = -CHAR_HEIGHT - lift;
        triangles.Quad({STAND[0] + x0, y, top - up0}, {STAND[0] + x1, y, top - up0}, {STAND[0] + x1, y, top - up1},
                       {STAND[0] + x0, y, top - up1}, argb);
    };
    const double length = oh::BAR_LENGTH * oh::MARKED_SCALE, height = oh::BAR_HEIGHT * oh::MARKED_SCALE;
    const double start = -length / 2, split = start + oh::FILL * length;
    upright(start, split, oh::BAR_RISE - height / 2, oh::BAR_RISE + height / 2, charArgb);
    upright(split, -start, oh::BAR_RISE - height / 2, oh::BAR_RISE + height / 2, oh::EMPTY_ARGB);
    const double side = oh::POINTER_SIDE * oh::POINTER_SCALE;
    upright(-side / 2, side / 2, oh::POINTER_RISE - side / 2, oh::POINTER_RISE + side / 2, charArgb);
    return GoldenDrawTriangles(program, triangles.Data(), WIDTH, HEIGHT, SAND_ARGB);
}

} // namespace

int main(int argc, char** argv)
{
    CGlesContext gles;
    int status = 0;
    // The second output file is this program's own; the start checks the first.
    const GLuint program = GoldenColourStart(argc == 3 ? 2 : argc, argv, gles, &status);
    if (!program)
        return status;
    if (!GoldenWrite(argv[1], IDraw(program, CHAR_ARGB, 0)))
        return 1;
    return argc < 3 || GoldenWrite(argv[2], IDraw(program, FOE_ARGB, VIEW_LIFT)) ? 0 : 1;
}
