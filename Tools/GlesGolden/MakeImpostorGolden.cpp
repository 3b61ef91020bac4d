// The reference program of the impostor capture's golden picture: draws the box of
// ImpostorScene.h as the impostor capture sees it from each of the eight angles, with raw OpenGL
// ES 3 into off-screen framebuffers of a Mesa surfaceless context, the eight pictures side by side
// (angle 0 on the left), and writes them (top row first) as a PNG file.
//
// The capture camera and frustum are worked out here from the scene's values:
// - angle a looks from the model's position moved by the capture distance along the horizontal
//   direction (-22.5 - 45 a) degrees, shortened by cos 15 degrees, and 76 + 129.4 units up, at the
//   point 76 units above the position, with up along -z;
// - the frustum's window is the bounding cylinder's box (half width the radius, from -top to
//   -bottom) seen from the capture distance along +x at the same height, projected onto the plane
//   through its farthest corner; that plane is also the far plane, the near one lies at 1/1024
//   of its distance;
// - the picture fills the target's rectangle with the window's x to the right and its y up.
//   MakeImpostorGolden <output file>
#include "Tests/Support/ImpostorScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using namespace impostorscene;

constexpr double PI = 3.14159265358979323846;
constexpr double EYE_HEIGHT = 76.0, CAMERA_RISE = 129.4;

// A camera's axes: right (s), up in the picture (u) and forward (f).
struct Camera
{
    GoldenV3 eye, s, u, f;
};
Camera ILookAt(GoldenV3 eye, GoldenV3 target)
{
    const GoldenV3 up = {0, 0, -1};
    Camera c;
    c.eye = eye;
    c.f = GoldenNormal(GoldenSub(target, eye));
    c.s = GoldenNormal(GoldenCross(up, c.f));
    c.u = GoldenNormal(GoldenCross(c.f, c.s));
    return c;
}
GoldenV3 IView(const Camera& c, GoldenV3 p)
{
    const GoldenV3 d = GoldenSub(p, c.eye);
    return {GoldenDot(d, c.s), GoldenDot(d, c.u), GoldenDot(d, c.f)};
}

// The frustum's window (x0, y0, x1, y1) on the plane at `depth`.
struct Window
{
    double x0, y0, x1, y1, depth;
};
Window IWindow()
{
    const double d = VIS_DISTANCE;
    const Camera c = ILookAt({d * std::cos(15 * PI / 180), 0, -EYE_HEIGHT - CAMERA_RISE}, {0, 0, -EYE_HEIGHT});
    std::vector<GoldenV3> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(IView(c, {(i & 1) ? RADIUS : -RADIUS, (i & 2) ? RADIUS : -RADIUS, (i & 4) ? -TOP : -BOTTOM}));
    Window w = {1e30, 1e30, -1e30, -1e30, 0};
    for (const GoldenV3& v : corners)
        w.depth = std::max(w.depth, v.z);
    for (const GoldenV3& v : corners)
    {
        const double k = w.depth / v.z;
        w.x0 = std::min(w.x0, v.x * k);
        w.x1 = std::max(w.x1, v.x * k);
        w.y0 = std::min(w.y0, v.y * k);
        w.y1 = std::max(w.y1, v.y * k);
    }
    return w;
}

// The box's triangles (both windings) seen from angle a: clip-space position (4 floats) and
// colour (3 floats) per vertex.
std::vector<float> IVertices(unsigned angle, const Window& w)
{
    const double heading = (-22.5 - 45.0 * angle) * PI / 180, reach = VIS_DISTANCE * std::cos(15 * PI / 180);
    const GoldenV3 centre = {CENTRE[0], CENTRE[1], CENTRE[2]};
    const GoldenV3 eye = {centre.x + reach * std::cos(heading), centre.y + reach * std::sin(heading),
                    centre.z - EYE_HEIGHT - CAMERA_RISE};
    const Camera c = ILookAt(eye, {centre.x, centre.y, centre.z - EYE_HEIGHT});
    const double n = w.depth / 1024, f = w.depth;
    std::vector<float> out;
    for (unsigned face = 0; face < FACES; ++face)
        for (const unsigned i : {0u, 1u, 2u, 0u, 2u, 3u, 0u, 2u, 1u, 0u, 3u, 2u})
        {
            const float* p = CORNERS[face][i];
            const GoldenV3 v = IView(c, {centre.x + p[0], centre.y + p[1], centre.z + p[2]});
            const double nx = (2 * v.x * w.depth / v.z - (w.x0 + w.x1)) / (w.x1 - w.x0);
            const double ny = (2 * v.y * w.depth / v.z - (w.y0 + w.y1)) / (w.y1 - w.y0);
            out.push_back((float)(nx * v.z));
            out.push_back((float)(ny * v.z));
            out.push_back((float)((v.z * (f + n) - 2 * f * n) / (f - n)));
            out.push_back((float)v.z);
            for (int shift : {16, 8, 0})
                out.push_back((float)(COLORS[face] >> shift & 0xFF) / 255.0f);
        }
    return out;
}

RgbImage IDraw(GLuint program)
{
    CGoldenTarget target(CELL, CELL, true);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glUseProgram(program);
    const CGoldenVertices boxes({4, 3}); // clip-space position, colour

    RgbImage image;
    image.width = WIDTH;
    image.height = HEIGHT_PX;
    image.rgb.resize((size_t)WIDTH * HEIGHT_PX * 3);
    const Window w = IWindow();
    for (unsigned angle = 0; angle < ANGLES; ++angle)
    {
        glClearColor((CLEAR >> 16 & 0xFF) / 255.0f, (CLEAR >> 8 & 0xFF) / 255.0f, (CLEAR & 0xFF) / 255.0f, 1.0f);
        glClearDepthf(1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const std::vector<float> vertices = IVertices(angle, w);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * 4), vertices.data(), GL_STATIC_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(vertices.size() / 7));
        // The angle's cell, in its column of the picture.
        const RgbImage cell = target.Read();
        for (unsigned y = 0; y < CELL; ++y)
            std::copy_n(&cell.rgb[(size_t)y * CELL * 3], CELL * 3,
                        &image.rgb[((size_t)y * WIDTH + angle * CELL) * 3]);
    }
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
