// The reference program of the overhead bar's golden picture: draws the sand of OverheadScene.h
// and on it, seen level from the side, the marked bar (its filled part in the character's colour,
// the rest black) and the target pointer (a square in the character's colour) where the scene
// puts them, with raw OpenGL ES 3 into an off-screen framebuffer of a Mesa surfaceless context,
// and writes the picture (top row first) as a PNG file.
//   MakeOverheadGolden <output file>
#include "Tests/Support/OverheadScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <cstdio>
#include <vector>

using namespace overheadscene;

namespace
{

// A rectangle from x0 to x1 across (world units from TOP) and from up0 to up1 above TOP, in clip
// space, at the depth.
void IRectangle(std::vector<float>* out, double x0, double x1, double up0, double up1, double depth, uint32_t argb)
{
    const auto clipX = [](double x) { return x / HALF_WIDTH; };
    const auto clipY = [](double up) { return (up - VIEW_UP) / HALF_HEIGHT; };
    const double corners[6][2] = {{x0, up0}, {x1, up0}, {x1, up1}, {x0, up0}, {x1, up1}, {x0, up1}};
    for (const auto& c : corners)
        GoldenColourVertex(out, clipX(c[0]), clipY(c[1]), depth, argb);
}

} // namespace

int main(int argc, char** argv)
{
    CGlesContext gles;
    int status = 0;
    const GLuint program = GoldenColourStart(argc, argv, gles, &status);
    if (!program)
        return status;
    std::vector<float> vertices;
    const double length = BAR_LENGTH * MARKED_SCALE, height = BAR_HEIGHT * MARKED_SCALE;
    const double start = -length / 2, split = start + FILL * length;
    IRectangle(&vertices, start, split, BAR_RISE - height / 2, BAR_RISE + height / 2, 0.0, CHAR_ARGB);
    IRectangle(&vertices, split, -start, BAR_RISE - height / 2, BAR_RISE + height / 2, 0.0, EMPTY_ARGB);
    const double side = POINTER_SIDE * POINTER_SCALE;
    IRectangle(&vertices, -side / 2, side / 2, POINTER_RISE - side / 2, POINTER_RISE + side / 2, 0.0, CHAR_ARGB);
    return GoldenWrite(argv[1], GoldenDrawTriangles(program, vertices, WIDTH, HEIGHT, SAND_ARGB)) ? 0 : 1;
}
