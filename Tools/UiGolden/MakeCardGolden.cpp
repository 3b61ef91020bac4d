// The reference program of the card selector's golden picture: draws the one card of
// CardScene.h as the selector shows it once faded in and settled, with raw OpenGL ES 3 into an
// off-screen framebuffer of the window's size in a Mesa surfaceless context, and writes the
// picture (top row first) as a PNG file.
//
// Worked out here from the scene's values and the card's published sizes (UiCardModel.h), not
// from the selector, the graphics core or the back end:
// - the camera: from (0, 0, -1.303225) toward the origin, y up (its axes the world's); the field
//   of view 75 degrees when 2 / aspect exceeds 1.2 x the card height, else 2 atan(aspect x 1.2 x
//   height x 0.3836635); the view window's half width at distance 100 is 100 tan(fov / 2), its
//   half height that over the aspect, the near plane at 100 / 1024;
// - the card's place: a lone card stands at the middle of the path, which for three places runs
//   between (-f, 0, offset) and (f, 0, offset), f = width / 2 + p / 2: the point (0, 0, offset),
//   facing the camera, scale 1;
// - the body's front: the rounded outline of the card units stretched to the card's width and
//   height, coloured the card picture's colour plus the glow texture (32 x 32, linear filtering,
//   repeating) at the outline's texture coordinates; the face: the inner rect (0.875 of the card)
//   in front of it, one colour.
//   MakeCardGolden <output file>
#include "Tests/Support/Ui/CardScene.h"
#include "Tools/GlesGolden/GoldenGles.h"
#include "Vy/Ui/Controls/UiCardModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using namespace cardscene;

const char s_vertex[] = "#version 300 es\n"
                        "layout(location = 0) in vec4 position;\n"
                        "layout(location = 1) in vec3 colour;\n"
                        "layout(location = 2) in vec3 glowUv;\n"
                        "out vec3 v_colour;\n"
                        "out vec3 v_glowUv;\n"
                        "void main() {\n"
                        "  v_colour = colour;\n"
                        "  v_glowUv = glowUv;\n"
                        "  gl_Position = position;\n"
                        "}\n";
const char s_fragment[] = "#version 300 es\n"
                          "precision highp float;\n"
                          "uniform sampler2D glow;\n"
                          "in vec3 v_colour;\n"
                          "in vec3 v_glowUv;\n"
                          "out vec4 color;\n"
                          "void main() {\n"
                          "  vec3 g = texture(glow, v_glowUv.xy).rgb * v_glowUv.z;\n"
                          "  color = vec4(min(v_colour + g, vec3(1.0)), 1.0);\n"
                          "}\n";

constexpr double HALF_TURN = 3.14159265358979;
constexpr double CAMERA_Z = -1.303225;
constexpr double DISTANCE = 100;

struct ICamera
{
    double hw, hh, near;
};

ICamera ICameraOf()
{
    const double aspect = (double)WIDTH / HEIGHT;
    const double b = CARD_HEIGHT * 1.2;
    const double fov = 2 / aspect > b ? 1.308997 : 2 * std::atan(aspect * b * 0.3836635);
    const double hw = DISTANCE * std::tan(fov / 2);
    return {hw, hw / aspect, DISTANCE / 1024};
}

// A world point to clip space, then its colour and glow coordinates: 10 floats.
void IPush(std::vector<float>* out, const ICamera& c, double x, double y, double z, uint32_t rgb, float u,
           float v, float glow)
{
    const double vz = z - CAMERA_Z;
    out->push_back((float)(x * DISTANCE / c.hw));
    out->push_back((float)(y * DISTANCE / c.hh));
    out->push_back((float)((vz * (DISTANCE + c.near) - 2 * DISTANCE * c.near) / (DISTANCE - c.near)));
    out->push_back((float)vz);
    for (int shift : {16, 8, 0})
        out->push_back((float)((rgb >> shift) & 0xFF) / 255.0f);
    out->push_back(u);
    out->push_back(v);
    out->push_back(glow);
}

std::vector<float> IVertices()
{
    const ICamera camera = ICameraOf();
    // The middle of the path of three places.
    const double aspect = (double)WIDTH / HEIGHT;
    const double b = CARD_HEIGHT * 1.2;
    const double p = 2 / aspect > b ? 2 : aspect * b;
    const double f = CARD_WIDTH / 2 + p / 2;
    const double ax = -f, az = DEPTH_OFFSET;
    const double bx = f, bz = (DEPTH - DEPTH_OFFSET) * f * std::sin(HALF_TURN) + DEPTH_OFFSET;
    const double cx = (ax + bx) / 2, cz = (az + bz) / 2;

    // The body's rounded outline in card units.
    const double hw = UI_CARD_BODY_HALF_WIDTH, hh = UI_CARD_BODY_HALF_HEIGHT, r = UI_CARD_CORNER;
    const double centres[4][2] = {{hw - r, -hh + r}, {hw - r, hh - r}, {-hw + r, hh - r}, {-hw + r, -hh + r}};
    std::vector<std::pair<double, double>> outline;
    for (unsigned k = 0; k < 4; ++k)
        for (unsigned s = 0; s <= UI_CARD_CORNER_STEPS; ++s)
        {
            const double angle = -HALF_TURN / 2 + k * HALF_TURN / 2 + (double)s / UI_CARD_CORNER_STEPS * HALF_TURN / 2;
            outline.push_back({centres[k][0] + r * std::cos(angle), centres[k][1] + r * std::sin(angle)});
        }
    const double sx = CARD_WIDTH / (2 * hw), sy = CARD_HEIGHT / (2 * hh);
    std::vector<float> out;
    auto body = [&](double x, double y) {
        IPush(&out, camera, cx + x * sx, y * sy, cz + UI_CARD_BODY_FRONT, CARD_COLOR, (float)(x / (2 * hw) + 0.5),
              (float)(0.5 - y / (2 * hh)), 1);
    };
    for (size_t i = 0; i < outline.size(); ++i)
    {
        const auto& q0 = outline[i];
        const auto& q1 = outline[(i + 1) % outline.size()];
        body(0, 0);
        body(q0.first, q0.second);
        body(q1.first, q1.second);
    }
    // The face over the inner rect.
    const double fx = CARD_WIDTH / 2 * 0.875, fy = CARD_HEIGHT / 2 * 0.875;
    const double fz = cz + UI_CARD_FACE_DEPTH;
    const double corners[6][2] = {{-fx, fy}, {fx, fy}, {fx, -fy}, {-fx, fy}, {fx, -fy}, {-fx, -fy}};
    for (const auto& c : corners)
        IPush(&out, camera, cx + c[0], c[1], fz, FACE_COLOR, 0, 0, 0);
    return out;
}

// The glow as the card body's second layer has it: texel (i, j) from its distance to the middle.
std::vector<uint8_t> IGlowRgba()
{
    std::vector<uint8_t> rgba;
    for (unsigned j = 0; j < 32; ++j)
        for (unsigned i = 0; i < 32; ++i)
        {
            const double x = (i / 32.0 - 0.5) * 2, y = (j / 32.0 - 0.5) * 2;
            const double d = std::max(0.0, 1 - std::sqrt(x * x + y * y));
            const uint8_t c = (uint8_t)std::lround(d * d * 200);
            rgba.insert(rgba.end(), {c, c, c, 255});
        }
    return rgba;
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

    GLuint glow;
    glGenTextures(1, &glow);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, glow);
    const std::vector<uint8_t> texels = IGlowRgba();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glUniform1i(glGetUniformLocation(program, "glow"), 0);

    const std::vector<float> vertices = IVertices();
    GLuint array, buffer;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * 4), vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 40, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 40, (const void*)16);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 40, (const void*)28);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(vertices.size() / 10));

    const RgbImage image = target.Read();

    glDeleteTextures(1, &glow);
    glDeleteVertexArrays(1, &array);
    glDeleteBuffers(1, &buffer);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: MakeCardGolden <output file>\n");
        return 2;
    }
    CGlesContext gles;
    if (!GoldenContextOk(gles))
        return 1;
    const GLuint program = GoldenLink(gles, s_vertex, s_fragment);
    if (!program)
        return 1;
    return GoldenWrite(argv[1], IDraw(program)) ? 0 : 1;
}
