// The reference program of the pregame backdrops' golden pictures: draws the boxes of each scene
// of BackdropScene.h with raw OpenGL ES 3 into an off-screen framebuffer of a Mesa surfaceless
// context over the scene's fog colour, each box's colour mixed with the fog by view depth unless
// the scene draws it out of the fog (every box of an unfogged scene, and the sky), and
// writes the pictures (top row first) as PNG files. The cameras are worked out here from the
// scene's values: the login camera's eye at minus the camera model's position looking along -y
// with the horizontal field of view of the diagonal one at the 4:3 reference aspect; the selection
// camera's look-at point 35 above the stand point and its eye 100 away along
// (0, cos pitch, -sin pitch), with the vertical field of view of the diagonal one. The sky's box
// is seen from the eye moved over the world's origin (the look-at point moved with it) and is
// drawn first; boxes placed at the stand point are moved there. Last, every channel is brightened
// by the scene's bloom as the post-processing's plain quad does it (BackdropScene.h).
//   MakeBackdropGoldens <output folder>
#include "Tests/Support/BackdropScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace backdropscene;

int main(int argc, char** argv)
{
    CGlesContext gles;
    int status = 0;
    const GLuint program = GoldenColourStart(argc, argv, gles, &status);
    if (!program)
        return status;
    const double aspect = (double)WIDTH / HEIGHT;
    const double diagonal = std::sqrt(FOV_REFERENCE_ASPECT * FOV_REFERENCE_ASPECT + 1.0);
    const GoldenV3 up = {0, 0, -1};
    for (const Scene& scene : SCENES)
    {
        GoldenV3 eye, target;
        double horizontal;
        if (scene.loginCamera)
        {
            eye = {-scene.cameraPosition[0], -scene.cameraPosition[1], -scene.cameraPosition[2]};
            target = {eye.x, eye.y - 1, eye.z};
            horizontal =
                2 * std::atan(std::tan(scene.cameraFov / 2.0) * FOV_REFERENCE_ASPECT / diagonal);
        }
        else
        {
            target = {scene.stand[0], scene.stand[1], scene.stand[2] - SELECT_HEIGHT};
            eye = {target.x, target.y + SELECT_DISTANCE * std::cos(SELECT_PITCH),
                   target.z - SELECT_DISTANCE * std::sin(SELECT_PITCH)};
            const double vertical = 2 * std::atan(std::tan(SELECT_FOV / 2.0) / diagonal);
            horizontal = 2 * std::atan(std::tan(vertical / 2) * aspect);
        }
        CGoldenTriangles main(eye, target, up, horizontal, aspect, FAR);
        CGoldenTriangles sky({0, 0, eye.z}, {target.x - eye.x, target.y - eye.y, target.z}, up,
                             horizontal, aspect, FAR);
        if (!scene.unfogged)
            main.Fog(scene.fogColor, scene.fogNear, scene.fogFar);
        for (unsigned i = 0; i < scene.boxCount; ++i)
        {
            const Box& b = scene.boxes[i];
            GoldenV3 lo = {b.lo[0], b.lo[1], b.lo[2]}, hi = {b.hi[0], b.hi[1], b.hi[2]};
            for (unsigned p = 0; p < scene.placedCount; ++p)
                if (scene.placed[p] == b.file)
                {
                    lo = {lo.x + scene.stand[0], lo.y + scene.stand[1], lo.z + scene.stand[2]};
                    hi = {hi.x + scene.stand[0], hi.y + scene.stand[1], hi.z + scene.stand[2]};
                }
            (b.file == scene.sky ? sky : main).Box(lo, hi, b.argb);
        }
        std::vector<float> vertices = sky.Data();
        vertices.insert(vertices.end(), main.Data().begin(), main.Data().end());
        RgbImage picture = GoldenDrawTriangles(program, vertices, WIDTH, HEIGHT, scene.fogColor);
        // The bloom's brightening of the whole frame.
        const double gain = 2.0 * std::floor(scene.bloom * 0.25 * 255 + 128) / 255;
        for (uint8_t& channel : picture.rgb)
            channel = (uint8_t)std::min(255.0, std::round(channel * gain));
        if (!GoldenWrite(std::string(argv[1]) + "/" + scene.name, picture))
            return 1;
    }
    return 0;
}
