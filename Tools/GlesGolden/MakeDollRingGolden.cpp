// The reference program of the character doll's ring golden picture: draws the ring of
// Tests/Support/Ui/DollRingScene.h with raw OpenGL ES 3 into an off-screen framebuffer of a Mesa
// surfaceless context over the scene's clear colour, and writes the picture (top row first) as a
// PNG file. Worked out from the doll's published ring, camera, layers and colour, not from the doll:
// - The ring as GoldenGles.h's CGoldenDollRing draws it (the doll's published cylinder, camera,
//   layers and colour) over the doll's frame, tinted by the scene's tint, at the phase of the
//   doll's elapsed time over ten.
//   MakeDollRingGolden <output file>
#include "Tests/Support/Ui/DollRingScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <cstdio>

using namespace dollringscene;

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: MakeDollRingGolden <output file>\n");
        return 2;
    }
    CGlesContext gles;
    if (!GoldenContextOk(gles))
        return 1;
    const CGoldenDollRing ring(gles, BASE_SIDE, BaseTexels(), LAYER_SIDE, LayerTexels());
    if (!ring.Ok())
        return 1;
    CGoldenTarget target(WIDTH, HEIGHT, false);
    GoldenClear(CLEAR);
    ring.Draw((int)FRAME_X, (int)FRAME_Y, (int)FRAME_WIDTH, (int)FRAME_HEIGHT, false, TINT, FIRST_ELAPSED / 10);
    return GoldenWrite(argv[1], target.Read()) ? 0 : 1;
}
