// The reference program of the dressed character's golden picture: draws the boxes of
// OutfitScene.h that a player wearing the whole outfit shows (the face and hair, and the four
// items in place of the body parts they replace), scaled by the player's height scale about the
// origin, with raw OpenGL ES 3 into an off-screen framebuffer of a Mesa surfaceless context, and
// writes the picture (top row first) as a PNG file. An item's front and back show its front
// colour, its other faces its side colour; the face, brows and hair are drawn in the marker
// colour, since the appearance colours them.
//   MakeOutfitGolden <output file>
#include "Tests/Support/OutfitScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <cstdio>

using namespace outfitscene;

namespace
{

void IBox(CGoldenTriangles* t, const Box& b, uint32_t front, uint32_t side)
{
    const double s = GOLDEN_SCALE;
    const double x0 = b.x0 * s, x1 = b.x1 * s, y0 = b.y0 * s, y1 = b.y1 * s, z0 = b.z0 * s, z1 = b.z1 * s;
    for (double y : {y0, y1})
        t->Quad({x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}, front);
    for (double x : {x0, x1})
        t->Quad({x, y0, z0}, {x, y1, z0}, {x, y1, z1}, {x, y0, z1}, side);
    for (double z : {z0, z1})
        t->Quad({x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}, side);
}

} // namespace

int main(int argc, char** argv)
{
    CGlesContext gles;
    int status = 0;
    const GLuint program = GoldenColourStart(argc, argv, gles, &status);
    if (!program)
        return status;
    CGoldenTriangles triangles({EYE[0], EYE[1], EYE[2]}, {TARGET[0], TARGET[1], TARGET[2]}, {UP[0], UP[1], UP[2]},
                               FOV, (double)WIDTH / HEIGHT, FAR);
    for (Part part : {PART_FACE, PART_HAIR, PART_TUNIC, PART_GLOVES, PART_TROUSERS, PART_BOOTS})
    {
        const PartInfo& info = PARTS_INFO[part];
        const bool appearance = part == PART_FACE || part == PART_HAIR;
        for (unsigned i = 0; i < info.boxCount; ++i)
            IBox(&triangles, info.boxes[i], appearance ? MARKER : info.front, appearance ? MARKER : info.side);
    }
    return GoldenWrite(argv[1], GoldenDrawTriangles(program, triangles.Data(), WIDTH, HEIGHT, CLEAR)) ? 0 : 1;
}
