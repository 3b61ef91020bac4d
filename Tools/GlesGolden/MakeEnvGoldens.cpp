// The reference program of the environment's and the water's golden pictures: draws the scenes
// of EnvScene.h with raw OpenGL ES 3 into off-screen framebuffers of a Mesa surfaceless context,
// the cameras worked out here from the scenes' eyes, targets, ups, fields of view and far planes,
// and writes the pictures (top row first) as PNG files:
// - EnvFog.png: one-colour quads in linear fog over view depth;
// - WaterReflection.png: the quads drawn from the mirrored eye into a reflection texture (clipped
//   at the surface), then again from the eye, and the water disc over them: per vertex the
//   fresnel ramp's coordinate (the cosine between the way to the eye and straight up) and the
//   point's place in the mirrored view; per pixel the reflection read there, shifted by 0.03 of the
//   perturbation at its origin, mixed with the absorption colour by twice fresnel times the ramp,
//   blended by alpha (the absorption's alpha, raised to 1 as the mix reaches the reflection). The
//   ramp and the perturbation are made here from their formulas.
// - EnvSky.png: the sky dome built here from its rings, its ramp and cloud textures made from the
//   scene's texels; per pixel the ramp times its alpha under the cloud by the cloud's alpha, in
//   the fog colour by 1 - (grey k of the vertices) / haze distance^2.
//   MakeEnvGoldens <environment data folder> <water data folder>
#include "Tests/Support/EnvScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using envscene::Quad;

const char s_vertex[] = "#version 300 es\n"
                        "layout(location = 0) in vec4 position;\n"
                        "layout(location = 1) in vec4 colour;\n"
                        "out vec4 v_colour;\n"
                        "void main() {\n"
                        "  v_colour = colour;\n"
                        "  gl_Position = position;\n"
                        "}\n";
// colour.a carries the view depth; the fog's share grows linearly from start to end.
const char s_fragment[] = "#version 300 es\n"
                          "precision highp float;\n"
                          "uniform vec3 fogColor;\n"
                          "uniform vec2 fogRange;\n"
                          "in vec4 v_colour;\n"
                          "out vec4 color;\n"
                          "void main() {\n"
                          "  float left = clamp((fogRange.y - v_colour.a) / (fogRange.y - fogRange.x), 0.0, 1.0);\n"
                          "  color = vec4(mix(fogColor, v_colour.rgb, left), 1.0);\n"
                          "}\n";

float IChannel(uint32_t argb, int shift)
{
    return (float)((argb >> shift) & 0xFF) / 255.0f;
}

// A camera: the view looks along +z at the target with up x forward as +x; the projection scales
// x by the cotangent of half the horizontal field of view, y by that times the aspect, and maps
// view depth from the near plane (far / 1024) to far onto the depth range.
struct ICamera
{
    GoldenV3 eye, right, top, forward;
    double xs, ys, far;

    ICamera(const float e[3], const float t[3], const float u[3], double fov, double aspect, double farDist)
    {
        eye = {e[0], e[1], e[2]};
        forward = GoldenNormal(GoldenSub({t[0], t[1], t[2]}, eye));
        right = GoldenNormal(GoldenCross({u[0], u[1], u[2]}, forward));
        top = GoldenCross(forward, right);
        xs = 1.0 / std::tan(fov / 2);
        ys = xs * aspect;
        far = farDist;
    }
    // Clip-space x, y, z, w of a world point.
    void Clip(GoldenV3 p, float out[4]) const
    {
        const GoldenV3 d = GoldenSub(p, eye);
        const double vx = GoldenDot(d, right), vy = GoldenDot(d, top), vz = GoldenDot(d, forward);
        const double n = far / 1024.0;
        out[0] = (float)(vx * xs);
        out[1] = (float)(vy * ys);
        out[2] = (float)((vz * (far + n) - 2 * far * n) / (far - n));
        out[3] = (float)vz;
    }
};

// Clip-space position (4 floats) and colour with view depth (4 floats) per corner, two triangles a
// quad.
std::vector<float> IVertices()
{
    using namespace envscene;
    const ICamera camera(EYE, TARGET, UP, FOV, (double)WIDTH / HEIGHT, FAR);
    std::vector<float> out;
    for (const Quad& q : QUADS)
        for (unsigned corner : {0u, 1u, 2u, 0u, 2u, 3u})
        {
            float clip[4];
            camera.Clip({q.corners[corner][0], q.corners[corner][1], q.corners[corner][2]}, clip);
            out.insert(out.end(), clip, clip + 4);
            out.push_back(IChannel(q.argb, 16));
            out.push_back(IChannel(q.argb, 8));
            out.push_back(IChannel(q.argb, 0));
            out.push_back(clip[3]);
        }
    return out;
}

RgbImage IDraw(GLuint program)
{
    using namespace envscene;
    CGoldenTarget target(WIDTH, HEIGHT, true);
    glClearColor(IChannel(CLEAR, 16), IChannel(CLEAR, 8), IChannel(CLEAR, 0), 1.0f);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);

    const std::vector<float> vertices = IVertices();
    GLuint array, buffer;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * 4), vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 32, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 32, (const void*)16);
    glUseProgram(program);
    glUniform3f(glGetUniformLocation(program, "fogColor"), IChannel(FOG_COLOR, 16), IChannel(FOG_COLOR, 8),
                IChannel(FOG_COLOR, 0));
    glUniform2f(glGetUniformLocation(program, "fogRange"), FOG_START, FOG_END);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(vertices.size() / 8));

    const RgbImage image = target.Read();

    glDeleteVertexArrays(1, &array);
    glDeleteBuffers(1, &buffer);
    return image;
}

// ---- The water's reflection ----------------------------------------------------------------------

// Quads: clip position, colour, world z (for the clip at the surface).
const char s_quadVertex[] = "#version 300 es\n"
                            "layout(location = 0) in vec4 position;\n"
                            "layout(location = 1) in vec4 colour;\n"
                            "out vec4 v_colour;\n"
                            "void main() {\n"
                            "  v_colour = colour;\n"
                            "  gl_Position = position;\n"
                            "}\n";
const char s_quadFragment[] = "#version 300 es\n"
                              "precision highp float;\n"
                              "uniform float clipAbove;\n"
                              "in vec4 v_colour;\n"
                              "out vec4 color;\n"
                              "void main() {\n"
                              "  if (v_colour.a > clipAbove) discard;\n"
                              "  color = vec4(v_colour.rgb, 1.0);\n"
                              "}\n";
// The disc: clip position, the place in the mirrored view (x, y, w) and the ramp coordinate.
const char s_waterVertex[] = "#version 300 es\n"
                             "layout(location = 0) in vec4 position;\n"
                             "layout(location = 1) in vec4 mirrored;\n"
                             "out vec4 v_mirrored;\n"
                             "void main() {\n"
                             "  v_mirrored = mirrored;\n"
                             "  gl_Position = position;\n"
                             "}\n";
const char s_waterFragment[] =
    "#version 300 es\n"
    "precision highp float;\n"
    "uniform sampler2D reflection;\n"
    "uniform sampler2D ramp;\n"
    "uniform sampler2D perturbation;\n"
    "uniform vec4 absorption;\n"
    "uniform float fresnel;\n"
    "in vec4 v_mirrored;\n"
    "out vec4 color;\n"
    "void main() {\n"
    "  vec2 shift = 0.03 * texture(perturbation, vec2(0.0)).xy;\n"
    "  vec2 at = v_mirrored.xy / v_mirrored.z * 0.5 + 0.5 + shift;\n"
    "  vec3 reflected = texture(reflection, at).rgb;\n"
    "  float f = clamp(2.0 * fresnel * texture(ramp, vec2(v_mirrored.w, 0.5)).r, 0.0, 1.0);\n"
    "  color = vec4(mix(absorption.rgb, reflected, f), mix(absorption.a, 1.0, f));\n"
    "}\n";

// Clip position (4) and colour with world z (4) per corner of the scene's quads.
std::vector<float> IWaterQuads(const ICamera& camera)
{
    using namespace waterscene;
    std::vector<float> out;
    for (const envscene::Quad& q : QUADS)
        for (unsigned corner : {0u, 1u, 2u, 0u, 2u, 3u})
        {
            float clip[4];
            camera.Clip({q.corners[corner][0], q.corners[corner][1], q.corners[corner][2]}, clip);
            out.insert(out.end(), clip, clip + 4);
            out.push_back(IChannel(q.argb, 16));
            out.push_back(IChannel(q.argb, 8));
            out.push_back(IChannel(q.argb, 0));
            out.push_back(q.corners[corner][2]);
        }
    return out;
}

// The disc: the centre, then 16 rings of 24 points at radius (k / 15)^2 x size and angles
// 2 pi i / 23; a fan round the centre, then two triangles per ring cell. Per corner the clip
// position (4), the mirrored view's x, y and w (3) and the ramp coordinate (1).
std::vector<float> IWaterDisc(const ICamera& camera, const ICamera& mirrored)
{
    using namespace waterscene;
    std::vector<GoldenV3> points = {{0, 0, 0}};
    for (unsigned k = 0; k < 16; ++k)
        for (unsigned i = 0; i < 24; ++i)
        {
            const double r = (k / 15.0) * (k / 15.0) * SIZE, angle = 6.2831855 * i / 23;
            points.push_back({r * std::cos(angle), r * std::sin(angle), 0});
        }
    const auto v = [](unsigned k, unsigned i) { return 1 + 24 * k + i; };
    std::vector<unsigned> triangles;
    for (unsigned i = 0; i < 23; ++i)
        triangles.insert(triangles.end(), {0, v(0, i + 1), v(0, i)});
    triangles.insert(triangles.end(), {0, v(0, 0), v(0, 23)});
    for (unsigned k = 0; k < 15; ++k)
        for (unsigned i = 0; i < 23; ++i)
            triangles.insert(triangles.end(), {v(k, i), v(k, i + 1), v(k + 1, i + 1), v(k, i), v(k + 1, i + 1), v(k + 1, i)});
    std::vector<float> out;
    for (unsigned index : triangles)
    {
        const GoldenV3 p = points[index];
        float clip[4], seen[4];
        camera.Clip(p, clip);
        mirrored.Clip(p, seen);
        out.insert(out.end(), clip, clip + 4);
        out.insert(out.end(), {seen[0], seen[1], seen[3]});
        const GoldenV3 toEye = GoldenNormal(GoldenSub(camera.eye, p));
        out.push_back((float)-toEye.z); // up is -z
    }
    return out;
}

void IDrawArrays(const std::vector<float>& vertices, unsigned stride, unsigned first, unsigned second)
{
    GLuint array, buffer;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * 4), vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, (GLint)first, GL_FLOAT, GL_FALSE, (GLsizei)(stride * 4), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, (GLint)second, GL_FLOAT, GL_FALSE, (GLsizei)(stride * 4), (const void*)(uintptr_t)(first * 4));
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(vertices.size() / stride));
    glDeleteVertexArrays(1, &array);
    glDeleteBuffers(1, &buffer);
}

GLuint ITexture(GLenum internal, unsigned width, unsigned height, GLenum format, GLenum type, const void* bits,
                GLenum wrap)
{
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, (GLint)internal, (GLsizei)width, (GLsizei)height, 0, format, type, bits);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)wrap);
    return texture;
}

bool IDrawWater(CGlesContext& gles, RgbImage* image)
{
    using namespace waterscene;
    const GLuint quadProgram = GoldenLink(gles, s_quadVertex, s_quadFragment);
    const GLuint waterProgram = quadProgram ? GoldenLink(gles, s_waterVertex, s_waterFragment) : 0;
    if (!waterProgram)
        return false;
    const ICamera camera(EYE, TARGET, UP, FOV, (double)WIDTH / HEIGHT, FAR);
    const ICamera mirrored(MIRRORED_EYE, MIRRORED_TARGET, UP, FOV, (double)WIDTH / HEIGHT, FAR);

    // The fresnel ramp's first level: 256 x 4, column i holding 255 / (1 + i / 256)^8.
    std::vector<uint8_t> ramp(256 * 4);
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned i = 0; i < 256; ++i)
            ramp[y * 256 + i] = (uint8_t)std::floor(255.0f / std::pow(1.0f + (float)i / 256.0f, 8.0f));
    // The perturbation's first level: 256 x 256 signed pairs of four crossing waves.
    std::vector<int8_t> bump(256 * 256 * 2);
    for (unsigned j = 0; j < 256; ++j)
        for (unsigned i = 0; i < 256; ++i)
        {
            const float x = (float)i / 256 - 0.5f, y = (float)j / 256 - 0.5f;
            const float s1 = (0.85f * y - x) * 80, s2 = (y + x) * 55, s3 = (y + x) * 140, s4 = (0.85f * x - y) * 150;
            int8_t* t = &bump[(j * 256 + i) * 2];
            t[0] = (int8_t)std::lround(32 * std::cos(s2) + 32 * std::cos(s1) + 24 * std::cos(s3) + 24 * std::cos(s4));
            t[1] = (int8_t)std::lround(32 * std::sin(s2) + 32 * std::sin(s1) + 24 * std::sin(s3) + 24 * std::sin(s4));
        }
    const std::vector<uint8_t> zeros(REFLECTION_WIDTH * REFLECTION_HEIGHT * 4, 0);
    const GLuint reflection =
        ITexture(GL_RGBA8, REFLECTION_WIDTH, REFLECTION_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data(), GL_CLAMP_TO_EDGE);
    const GLuint rampTexture = ITexture(GL_R8, 256, 4, GL_RED, GL_UNSIGNED_BYTE, ramp.data(), GL_CLAMP_TO_EDGE);
    const GLuint bumpTexture = ITexture(GL_RG8_SNORM, 256, 256, GL_RG, GL_BYTE, bump.data(), GL_REPEAT);

    // The reflection: the quads from the mirrored eye, nothing below the surface plane z = 0 (+1).
    CGoldenTarget reflectionTarget(REFLECTION_WIDTH, REFLECTION_HEIGHT, true, reflection);
    glClearDepthf(1.0f);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glUseProgram(quadProgram);
    glUniform1f(glGetUniformLocation(quadProgram, "clipAbove"), 1.0f);
    IDrawArrays(IWaterQuads(mirrored), 8, 4, 4);

    // The scene from the eye, then the water over it.
    CGoldenTarget sceneTarget(WIDTH, HEIGHT, true);
    glClearColor(IChannel(CLEAR, 16), IChannel(CLEAR, 8), IChannel(CLEAR, 0), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUniform1f(glGetUniformLocation(quadProgram, "clipAbove"), 1e30f);
    IDrawArrays(IWaterQuads(camera), 8, 4, 4);
    glUseProgram(waterProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, reflection);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, rampTexture);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, bumpTexture);
    glUniform1i(glGetUniformLocation(waterProgram, "reflection"), 0);
    glUniform1i(glGetUniformLocation(waterProgram, "ramp"), 1);
    glUniform1i(glGetUniformLocation(waterProgram, "perturbation"), 2);
    glUniform4f(glGetUniformLocation(waterProgram, "absorption"), ABSORPTION[0] / 255.0f, ABSORPTION[1] / 255.0f,
                ABSORPTION[2] / 255.0f, ABSORPTION[3] / 255.0f);
    glUniform1f(glGetUniformLocation(waterProgram, "fresnel"), FRESNEL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    IDrawArrays(IWaterDisc(camera, mirrored), 8, 4, 4);
    glDisable(GL_BLEND);

    *image = sceneTarget.Read();

    const GLuint textures[3] = {reflection, rampTexture, bumpTexture};
    glDeleteTextures(3, textures);
    return true;
}

// ---- The sky ----------------------------------------------------------------------------------

// The dome: clip position, then u, v and the grey k.
const char s_skyVertex[] = "#version 300 es\n"
                           "layout(location = 0) in vec4 position;\n"
                           "layout(location = 1) in vec4 attributes;\n"
                           "out vec3 v_uvk;\n"
                           "void main() {\n"
                           "  v_uvk = attributes.xyz;\n"
                           "  gl_Position = position;\n"
                           "}\n";
// R = ramp x ramp.a, C = cloud; C.a x C + (1 - C.a) x R, in the fog colour by 1 - k x haze.
const char s_skyFragment[] = "#version 300 es\n"
                             "precision highp float;\n"
                             "uniform sampler2D ramp;\n"
                             "uniform sampler2D cloud;\n"
                             "uniform vec3 fogColor;\n"
                             "uniform float haze;\n"
                             "in vec3 v_uvk;\n"
                             "out vec4 color;\n"
                             "void main() {\n"
                             "  vec4 r = texture(ramp, v_uvk.xy);\n"
                             "  vec4 c = texture(cloud, v_uvk.xy);\n"
                             "  vec3 sky = mix(r.rgb * r.a, c.rgb, c.a);\n"
                             "  color = vec4(mix(fogColor, sky, clamp(v_uvk.z * haze, 0.0, 1.0)), 1.0);\n"
                             "}\n";

// The dome of the scene's radius: ring k at height h x radius above the eye, radius r x radius,
// texture row v; vertex i of a ring at angle 2 pi i / 23, u = 1 - i / 23; the grey k is
// max(1, (1 - v)^2 x 255) truncated, over 255. Two triangles per cell between rings.
std::vector<float> ISkyDome(const ICamera& camera)
{
    using namespace skyscene;
    static const float rings[11][3] = {{0, 1, 1},          {0.03125f, 1, 0.96875f}, {0.0625f, 1, 0.9375f},
                                       {0.125f, 1, 0.875f}, {0.25f, 1, 0.75f},       {1, 1, 0.25f},
                                       {1, 0.5f, 0.125f},  {1, 0.25f, 0.0625f},     {1, 0.125f, 0.03125f},
                                       {1, 0.0625f, 0.015625f}, {1, 0, 0.001953f}};
    struct Point
    {
        GoldenV3 p;
        float u, v, k;
    };
    std::vector<Point> points;
    for (const auto& ring : rings)
        for (unsigned i = 0; i < 24; ++i)
        {
            const double a = 2 * 3.14159265358979 * i / 23;
            const double grey = std::floor(std::fmax(1.0, (1.0 - ring[2]) * (1.0 - ring[2]) * 255));
            points.push_back({{std::cos(a) * DOME_RADIUS * ring[1], std::sin(a) * DOME_RADIUS * ring[1],
                               -DOME_RADIUS * ring[0]},
                              1.0f - (float)i / 23, ring[2], (float)(grey / 255)});
        }
    std::vector<float> out;
    for (unsigned k = 0; k < 10; ++k)
        for (unsigned i = 0; i < 23; ++i)
        {
            const unsigned m = 24 * k + i, l = m + 1;
            for (unsigned index : {m, l + 24, l, m, m + 24, l + 24})
            {
                float clip[4];
                camera.Clip(points[index].p, clip);
                out.insert(out.end(), clip, clip + 4);
                out.insert(out.end(), {points[index].u, points[index].v, points[index].k, 0.0f});
            }
        }
    return out;
}

bool IDrawSky(CGlesContext& gles, RgbImage* image)
{
    using namespace skyscene;
    const GLuint program = GoldenLink(gles, s_skyVertex, s_skyFragment);
    if (!program)
        return false;
    const ICamera camera(EYE, TARGET, UP, FOV, (double)WIDTH / HEIGHT, FAR);
    // Texel rows top first, as the files hold them: row 0 is v = 0.
    std::vector<uint8_t> ramp, cloud;
    const auto put = [](std::vector<uint8_t>* out, uint32_t argb) {
        out->insert(out->end(), {(uint8_t)(argb >> 16), (uint8_t)(argb >> 8), (uint8_t)argb, (uint8_t)(argb >> 24)});
    };
    for (unsigned y = 0; y < RAMP_HEIGHT; ++y)
        for (unsigned x = 0; x < RAMP_WIDTH; ++x)
            put(&ramp, RampTexel(x, y));
    for (unsigned y = 0; y < CLOUD_HEIGHT; ++y)
        for (unsigned x = 0; x < CLOUD_WIDTH; ++x)
            put(&cloud, CloudTexel(x, y));
    const GLuint rampTexture = ITexture(GL_RGBA8, RAMP_WIDTH, RAMP_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, ramp.data(), GL_REPEAT);
    const GLuint cloudTexture =
        ITexture(GL_RGBA8, CLOUD_WIDTH, CLOUD_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, cloud.data(), GL_REPEAT);

    CGoldenTarget target(WIDTH, HEIGHT, true);
    glClearColor(IChannel(CLEAR, 16), IChannel(CLEAR, 8), IChannel(CLEAR, 0), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, rampTexture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, cloudTexture);
    glUniform1i(glGetUniformLocation(program, "ramp"), 0);
    glUniform1i(glGetUniformLocation(program, "cloud"), 1);
    glUniform3f(glGetUniformLocation(program, "fogColor"), IChannel(FOG_COLOR, 16), IChannel(FOG_COLOR, 8),
                IChannel(FOG_COLOR, 0));
    const float d = HAZE_DISTANCE / 256.0f;
    glUniform1f(glGetUniformLocation(program, "haze"), 1.0f / (d * d));
    IDrawArrays(ISkyDome(camera), 8, 4, 4);

    *image = target.Read();

    const GLuint textures[2] = {rampTexture, cloudTexture};
    glDeleteTextures(2, textures);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: MakeEnvGoldens <environment data folder> <water data folder>\n");
        return 2;
    }
    CGlesContext gles;
    if (!GoldenContextOk(gles))
        return 1;
    const GLuint program = GoldenLink(gles, s_vertex, s_fragment);
    if (!program)
        return 1;
    if (!GoldenWrite(std::string(argv[1]) + "/EnvFog.png", IDraw(program)))
        return 1;
    RgbImage water, sky;
    if (!IDrawWater(gles, &water) || !GoldenWrite(std::string(argv[2]) + "/WaterReflection.png", water))
        return 1;
    if (!IDrawSky(gles, &sky) || !GoldenWrite(std::string(argv[1]) + "/EnvSky.png", sky))
        return 1;
    return 0;
}
