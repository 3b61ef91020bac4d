// The reference program of the content character's golden picture: draws the figure of
// CharacterScene.h (its upright quads in the skin's colour, standing on the ground with z growing
// downward) with raw OpenGL ES 3 into an off-screen framebuffer of a Mesa surfaceless context,
// with the camera worked out from the scene's eye, target, up, field of view and far plane, and
// writes the pictures (top row first) as PNG files into the folder: Character.png, and
// CharacterBundle.png, the figure carrying the scene's bundle box (its faces in the bundle's
// colour) from the bundle's camera.
//   MakeCharacterGolden <output folder>
#include "Tests/Support/CharacterScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <cstdio>
#include <string>

using namespace characterscene;

int main(int argc, char** argv)
{
    CGlesContext gles;
    int status = 0;
    const GLuint program = GoldenColourStart(argc, argv, gles, &status);
    if (!program)
        return status;
    CGoldenTriangles triangles({EYE[0], EYE[1], EYE[2]}, {TARGET[0], TARGET[1], TARGET[2]}, {UP[0], UP[1], UP[2]},
                               FOV, (double)WIDTH / HEIGHT, FAR);
    for (const auto& q : QUADS)
        triangles.Quad({q[0], 0, q[3]}, {q[1], 0, q[3]}, {q[1], 0, q[2]}, {q[0], 0, q[2]}, SKIN_ARGB);
    const std::string folder = argv[1];
    if (!GoldenWrite(folder + "/Character.png", GoldenDrawTriangles(program, triangles.Data(), WIDTH, HEIGHT, CLEAR)))
        return 1;
    CGoldenTriangles carrying({BUNDLE_EYE[0], BUNDLE_EYE[1], BUNDLE_EYE[2]},
                              {BUNDLE_TARGET[0], BUNDLE_TARGET[1], BUNDLE_TARGET[2]}, {UP[0], UP[1], UP[2]}, FOV,
                              (double)WIDTH / HEIGHT, FAR);
    for (const auto& q : QUADS)
        carrying.Quad({q[0], 0, q[3]}, {q[1], 0, q[3]}, {q[1], 0, q[2]}, {q[0], 0, q[2]}, SKIN_ARGB);
    carrying.Box({BUNDLE_LO[0], BUNDLE_LO[1], BUNDLE_LO[2]}, {BUNDLE_HI[0], BUNDLE_HI[1], BUNDLE_HI[2]}, BUNDLE_ARGB);
    return GoldenWrite(folder + "/CharacterBundle.png", GoldenDrawTriangles(program, carrying.Data(), WIDTH, HEIGHT, CLEAR))
               ? 0
               : 1;
}
