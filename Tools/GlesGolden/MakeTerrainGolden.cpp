// The reference program of the terrain's golden picture: draws the scene of TerrainScene.h (the
// hill's height samples as two triangles per cell, each vertex coloured by its shade between the
// light colour and white) with raw OpenGL ES 3 into an off-screen framebuffer of a Mesa
// surfaceless context, with the camera worked out here from the scene's eye, target, up, field of
// view and far plane, and writes the picture (top row first) as a PNG file.
//   MakeTerrainGolden <output file>
#include "Tests/Support/TerrainScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using namespace terrainscene;

// The scene's vertices as clip-space position (4 floats) and colour (3 floats). The view looks
// along +z at the target with up x forward as +x; the projection scales x by the cotangent of
// half the horizontal field of view, y by that times the aspect, and maps view depth from the
// near plane (FAR / 1024) to FAR onto the depth range.
std::vector<float> IVertices()
{
    const GoldenV3 eye = {EYE[0], EYE[1], EYE[2]}, target = {TARGET[0], TARGET[1], TARGET[2]}, up = {UP[0], UP[1], UP[2]};
    const GoldenV3 f = GoldenNormal(GoldenSub(target, eye));
    const GoldenV3 right = GoldenNormal(GoldenCross(up, f));
    const GoldenV3 top = GoldenCross(f, right);
    const double xs = 1.0 / std::tan(FOV / 2), ys = xs * WIDTH / HEIGHT;
    const double n = FAR / 1024.0;
    uint8_t light[3];
    LightRgb(light);
    std::vector<float> out;
    // One vertex more than samples each way: the border repeats the last sample row and column.
    for (unsigned y = 0; y <= SAMPLES; ++y)
        for (unsigned x = 0; x <= SAMPLES; ++x)
        {
            const unsigned sx = x < SAMPLES ? x : SAMPLES - 1, sy = y < SAMPLES ? y : SAMPLES - 1;
            const GoldenV3 p = {x * (double)SPACING, SIDE - y * (double)SPACING, Height(sx, sy)};
            const GoldenV3 d = GoldenSub(p, eye);
            const double vx = GoldenDot(d, right), vy = GoldenDot(d, top), vz = GoldenDot(d, f);
            out.push_back((float)(vx * xs));
            out.push_back((float)(vy * ys));
            out.push_back((float)((vz * (FAR + n) - 2 * FAR * n) / (FAR - n)));
            out.push_back((float)vz);
            const double s = Shade(sx, sy) / 255.0;
            for (unsigned k = 0; k < 3; ++k)
                out.push_back((float)(s + light[k] / 255.0 * (1 - s)));
        }
    return out;
}

std::vector<uint32_t> IIndices()
{
    std::vector<uint32_t> out;
    const unsigned row = SAMPLES + 1;
    for (unsigned y = 0; y < SAMPLES; ++y)
        for (unsigned x = 0; x < SAMPLES; ++x)
        {
            const uint32_t a = y * row + x, b = a + 1, c = a + row, d = c + 1;
            for (uint32_t i : {a, b, d, a, d, c})
                out.push_back(i);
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

    const std::vector<float> vertices = IVertices();
    const std::vector<uint32_t> indices = IIndices();
    GLuint array, buffers[2];
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * 4), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 28, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 28, (const void*)16);
    glUseProgram(program);
    glDrawElements(GL_TRIANGLES, (GLsizei)indices.size(), GL_UNSIGNED_INT, nullptr);

    const RgbImage image = target.Read();

    glDeleteVertexArrays(1, &array);
    glDeleteBuffers(2, buffers);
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
