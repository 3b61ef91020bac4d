// The reference program of the character doll's ring golden picture: draws the ring of
// Tests/Support/Ui/DollRingScene.h with raw OpenGL ES 3 into an off-screen framebuffer of a Mesa
// surfaceless context over the scene's clear colour, and writes the picture (top row first) as a
// PNG file. Worked out from the doll's published ring, camera, layers and colour, not from the doll:
// - The ring: a cylinder about the up axis of radius 184.36874 from z 131.26253 to -131.26253 in
//   32 segments; segment i spans the angles 2 pi i / 32 to 2 pi (i + 1) / 32 from +x towards +y, its
//   texture u running i / 32 to (i + 1) / 32, its v from 0.5 - t / pi at z 131.26253 to
//   0.5 + t / pi at the other end, t = atan(131.26253 / 184.36874). Its two caps come first and
//   lie outside the view here, so they are left out.
// - Seen from (0, 220.22021, 0) at the origin, up (0, 0, -1), the field of view 0.90757126 rad
//   across the diagonal of the frame (its aspect capped at 16 / 9), over the doll's frame only;
//   the picture's right is up x forward, as the graphics core's view has it.
// - Drawn without depth test or culling, segment after segment, the last drawn on top; opaque.
// - Colour: the base art at (u, v); then for each of two layers the layer art at
//   (u k + s p, v k), times the tint, added weighted by its alpha (the scene's layer art is
//   opaque); layer 0 with s = 0.4 and k = 6.141414, layer 1 with s = -0.6 and k = 3.878788, p the
//   phase: the doll's elapsed time over ten. Art repeats beyond its edges, is filtered linearly
//   and, as the graphics core looks textures up, read half a texel back.
//   MakeDollRingGolden <output file>
#include "Tests/Support/Ui/DollRingScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace dollringscene;

namespace
{

constexpr double RADIUS = 184.36874, HALF_HEIGHT = 131.26253, EYE_DISTANCE = 220.22021;
constexpr double FOV = 0.90757126, FAR = 48000;
constexpr unsigned SEGMENTS = 32;
constexpr float LAYER_SHIFT[2] = {0.4f, -0.6f}, LAYER_SCALE[2] = {6.141414f, 3.878788f};

const char VERTEX[] = R"(#version 300 es
layout(location = 0) in vec4 position;
layout(location = 1) in vec2 uv;
out vec2 vUv;
void main() { gl_Position = position; vUv = uv; }
)";

const char FRAGMENT[] = R"(#version 300 es
precision highp float;
in vec2 vUv;
uniform sampler2D base;
uniform sampler2D layer;
uniform vec4 tint;
uniform vec2 shift;
uniform vec2 scale;
uniform vec2 halfTexel; // of the base art, of the layer art
out vec4 colour;
void main()
{
    vec3 c = texture(base, vUv - halfTexel[0]).rgb;
    for (int k = 0; k < 2; ++k)
    {
        vec4 l = texture(layer, vUv * scale[k] + vec2(shift[k], 0.0) - halfTexel[1]) * tint;
        c += l.rgb * l.a;
    }
    colour = vec4(c, 1.0);
}
)";

// The art as GoldenArgbTexture makes it, filtered linearly, repeating beyond its edges.
GLuint IRepeatingTexture(unsigned side, const std::vector<uint32_t>& argb)
{
    const GLuint texture = GoldenArgbTexture(side, side, argb, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return texture;
}

} // namespace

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
    const GLuint program = GoldenLink(gles, VERTEX, FRAGMENT);
    if (!program)
        return 1;

    // The camera: right = up x forward, top = forward x right; x and y over the half extents of
    // the view at unit depth.
    const GoldenV3 eye = {0, EYE_DISTANCE, 0};
    const GoldenV3 forward = GoldenNormal(GoldenSub({0, 0, 0}, eye));
    const GoldenV3 right = GoldenNormal(GoldenCross({0, 0, -1}, forward));
    const GoldenV3 top = GoldenCross(forward, right);
    const double aspect = (double)FRAME_WIDTH / FRAME_HEIGHT;
    const double capped = std::min(aspect, 16.0 / 9.0);
    const double halfY = std::tan(FOV / 2) / std::sqrt(capped * capped + 1), halfX = halfY * aspect;
    const double nearDist = 1;
    std::vector<float> data;
    const auto vertex = [&](double angle, double z, double u, double v)
    {
        const GoldenV3 p = GoldenSub({RADIUS * std::cos(angle), RADIUS * std::sin(angle), z}, eye);
        const double depth = GoldenDot(p, forward);
        // Clip space with w = depth, z kept inside the range (no depth test).
        const float out[6] = {(float)(GoldenDot(p, right) / halfX), (float)(GoldenDot(p, top) / halfY),
                              (float)(depth * (depth - nearDist) / (FAR - nearDist)), (float)depth, (float)u,
                              (float)v};
        data.insert(data.end(), out, out + 6);
    };
    const double t = std::atan(HALF_HEIGHT / RADIUS);
    const double vNear = 0.5 - t / M_PI, vFar = 0.5 + t / M_PI; // at z +131, at z -131
    for (unsigned i = 0; i < SEGMENTS; ++i)
    {
        const double a0 = 2 * M_PI * i / SEGMENTS, a1 = 2 * M_PI * (i + 1) / SEGMENTS;
        const double u0 = (double)i / SEGMENTS, u1 = (double)(i + 1) / SEGMENTS;
        vertex(a0, -HALF_HEIGHT, u0, vFar);
        vertex(a0, HALF_HEIGHT, u0, vNear);
        vertex(a1, -HALF_HEIGHT, u1, vFar);
        vertex(a1, -HALF_HEIGHT, u1, vFar);
        vertex(a0, HALF_HEIGHT, u0, vNear);
        vertex(a1, HALF_HEIGHT, u1, vNear);
    }

    CGoldenTarget target(WIDTH, HEIGHT, false);
    GoldenClear(CLEAR);
    glViewport((GLint)FRAME_X, (GLint)FRAME_Y, (GLsizei)FRAME_WIDTH, (GLsizei)FRAME_HEIGHT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    const GLuint base = IRepeatingTexture(BASE_SIDE, BaseTexels());
    glActiveTexture(GL_TEXTURE1);
    const GLuint layer = IRepeatingTexture(LAYER_SIDE, LayerTexels());
    glUniform1i(glGetUniformLocation(program, "base"), 0);
    glUniform1i(glGetUniformLocation(program, "layer"), 1);
    glUniform2f(glGetUniformLocation(program, "halfTexel"), 0.5f / BASE_SIDE, 0.5f / LAYER_SIDE);
    const float phase = FIRST_ELAPSED / 10;
    glUniform2f(glGetUniformLocation(program, "shift"), LAYER_SHIFT[0] * phase, LAYER_SHIFT[1] * phase);
    glUniform2f(glGetUniformLocation(program, "scale"), LAYER_SCALE[0], LAYER_SCALE[1]);
    glUniform4f(glGetUniformLocation(program, "tint"), (float)(TINT >> 16 & 0xFF) / 255, (float)(TINT >> 8 & 0xFF) / 255,
                (float)(TINT & 0xFF) / 255, (float)(TINT >> 24) / 255);
    CGoldenVertices vertices({4, 2});
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(data.size() / 6));
    const RgbImage picture = target.Read();
    glDeleteTextures(1, &base);
    glDeleteTextures(1, &layer);
    return GoldenWrite(argv[1], picture) ? 0 : 1;
}
