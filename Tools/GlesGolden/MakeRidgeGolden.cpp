// The reference program of the 3D model control's golden picture: draws the ridge of
// RidgeScene.h as the control shows it, with raw OpenGL ES 3 into an off-screen framebuffer of
// the control's size in a Mesa surfaceless context, and writes the picture (top row first) as a
// PNG file.
//
// Worked out here from the scene's values:
// - the held turn: the key's angle codes make a quaternion (the model file writer's conversion);
//   points and normals turn by its conjugate, the rotation the bone matrices' GLM check uses;
// - the view from the eye to the target with up along -z (x to the right, -z up);
// - the perspective: the diagonal field of view over the control's aspect a, half heights
//   hy = far tan(fov / 2) / sqrt(a^2 + 1) and hx = a hy at the far plane, the near plane at 1/1024
//   of the far one;
// - each face flat: grey x light colour x intensity x max(0, n . -d), no ambient.
//   MakeRidgeGolden <output file>
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/RidgeScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using namespace ridgescene;

// The turn: rows of the rotation by the conjugate of the key's quaternion.
struct Turn
{
    double r[3][3];
    GoldenV3 Apply(GoldenV3 p) const
    {
        return {r[0][0] * p.x + r[0][1] * p.y + r[0][2] * p.z, r[1][0] * p.x + r[1][1] * p.y + r[1][2] * p.z,
                r[2][0] * p.x + r[2][1] * p.y + r[2][2] * p.z};
    }
};
Turn ITurn()
{
    const std::array<float, 4> q = mdlfile::RotationQuaternion(TURN[0], TURN[1], TURN[2], nullptr);
    const double x = -q[0], y = -q[1], z = -q[2], w = q[3];
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
             {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
             {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
}

// The ridge's triangles (both windings): clip-space position (4 floats) and colour (3 floats).
std::vector<float> IVertices()
{
    const GoldenV3 eye = {EYE[0], EYE[1], EYE[2]}, target = {TARGET[0], TARGET[1], TARGET[2]}, up = {0, 0, -1};
    const GoldenV3 f = GoldenNormal(GoldenSub(target, eye));
    const GoldenV3 s = GoldenNormal(GoldenCross(up, f));
    const GoldenV3 u = GoldenCross(f, s);
    const double a = (double)WIDTH / HEIGHT;
    const double hy = FAR * std::tan(FOV / 2) / std::sqrt(a * a + 1), hx = a * hy;
    const double n = FAR / 1024.0;
    const Turn turn = ITurn();
    const GoldenV3 light = {LIGHT_DIRECTION[0], LIGHT_DIRECTION[1], LIGHT_DIRECTION[2]};
    std::vector<float> out;
    for (unsigned face = 0; face < 2; ++face)
    {
        const GoldenV3 normal = turn.Apply({NORMALS[face][0], NORMALS[face][1], NORMALS[face][2]});
        const double lit = std::max(0.0, -GoldenDot(normal, light)) * LIGHT_INTENSITY;
        for (const unsigned i : {0u, 1u, 2u, 0u, 2u, 3u, 0u, 2u, 1u, 0u, 3u, 2u})
        {
            const float* c = CORNERS[face][i];
            const GoldenV3 d = GoldenSub(turn.Apply({c[0], c[1], c[2]}), eye);
            const double vx = GoldenDot(d, s), vy = GoldenDot(d, u), vz = GoldenDot(d, f);
            out.push_back((float)(vx * FAR / hx));
            out.push_back((float)(vy * FAR / hy));
            out.push_back((float)((vz * (FAR + n) - 2 * FAR * n) / (FAR - n)));
            out.push_back((float)vz);
            for (unsigned k = 0; k < 3; ++k)
                out.push_back((float)(GREY / 255.0 * LIGHT_COLOR[k] / 255.0 * lit));
        }
    }
    return out;
}

RgbImage IDraw(GLuint program)
{
    CGoldenTarget target(WIDTH, HEIGHT, true);
    glClearColor((CLEAR >> 16 & 0xFF) / 255.0f, (CLEAR >> 8 & 0xFF) / 255.0f, (CLEAR & 0xFF) / 255.0f, 1.0f);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glUseProgram(program);

    const std::vector<float> vertices = IVertices();
    GLuint array, buffer;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * 4), vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 28, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 28, (const void*)16);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(vertices.size() / 7));

    const RgbImage image = target.Read();

    glDeleteVertexArrays(1, &array);
    glDeleteBuffers(1, &buffer);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    CGlesContext gles;
    int status = 0;
    const GLuint program = GoldenColourStart(argc, argv, gles, &status);
    if (!program)
        return status;
    return GoldenWrite(argv[1], IDraw(program)) ? 0 : 1;
}
