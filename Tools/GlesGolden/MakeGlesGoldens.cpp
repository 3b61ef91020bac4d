// The reference program of the OpenGL ES back end's golden pictures: draws each plain scene of
// GlesScenes.h into an off-screen framebuffer of a Mesa surfaceless context with hand-written
// shaders and raw GL calls, and writes the pictures (top row first) as PNG files.
//   MakeGlesGoldens <output folder>
#include "Tests/Support/Gles/GlesScenes.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Light and fog are worked out per corner and interpolated. position.xy is already in clip space;
// z feeds only the point lights and the haze, never the place on screen. A point light adds
// nothing at or beyond its range; inside it, range 64 at distance 16 gives 64 / 32 / 16 = 0.125,
// times the cosine and colour. Fog 1 means clear: with fogRange (100, 300), depth 200 gives 0.5.
// The lower of distance and height counts, unless closeness, which falls from 1 at depth 0, is
// higher.
const char s_vertex[] =
    "#version 300 es\n"
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 1) in vec2 uv;\n"
    "uniform vec3 normal;\n"
    "uniform vec3 lightDirection;\n"
    "uniform vec3 lightColor;\n"
    "uniform vec3 ambient;\n"
    "uniform vec3 pointPosition[2];\n"
    "uniform vec3 pointColor[2];\n"
    "uniform float pointRange[2];\n"
    "uniform vec2 uvShift;\n"
    "uniform float flipV;\n"
    "uniform int hazed;\n"
    "uniform float fogFactor;\n"
    "uniform float viewZ;\n"
    "uniform vec2 fogRange;\n"
    "uniform vec2 hazeRange;\n"
    "out vec2 v_uv;\n"
    "out vec3 v_light;\n"
    "out float v_fog;\n"
    "void main() {\n"
    "  v_uv = uv + uvShift;\n"
    "  if (flipV != 0.0) v_uv.y = 1.0 - v_uv.y;\n"
    "  v_light = ambient + max(dot(normal, -lightDirection), 0.0) * lightColor;\n"
    "  for (int i = 0; i < 2; ++i) {\n"
    "    vec3 d = pointPosition[i] - position;\n"
    "    float dist = length(d);\n"
    "    if (dist < pointRange[i])\n"
    "      v_light += max(dot(normal, d / dist), 0.0) * (pointRange[i] / 32.0) / dist * pointColor[i];\n"
    "  }\n"
    "  v_fog = fogFactor;\n"
    "  if (hazed != 0) {\n"
    "    float depth = position.z + viewZ;\n"
    "    float distance = (fogRange.y - depth) / (fogRange.y - fogRange.x);\n"
    "    float height = (hazeRange.y - position.z) / (hazeRange.y - hazeRange.x);\n"
    "    float closeness = 1.0 - depth / (2.0 * (hazeRange.y - hazeRange.x));\n"
    "    v_fog = max(min(distance, height), closeness);\n"
    "  }\n"
    "  gl_Position = vec4(position.xy, 0.0, 1.0);\n"
    "}\n";
// The alpha test looks at the texture's own alpha, before light and fog, which change only rgb; a
// texel equal to alphaRef stays. v_fog is clamped here rather than per corner, so values outside 0
// to 1 still shape the interpolation across the quad.
const char s_fragment[] = "#version 300 es\n"
                          "precision highp float;\n"
                          "uniform sampler2D tex;\n"
                          "uniform float alphaRef;\n"
                          "uniform vec3 fogColor;\n"
                          "in vec2 v_uv;\n"
                          "in vec3 v_light;\n"
                          "in float v_fog;\n"
                          "out vec4 color;\n"
                          "void main() {\n"
                          "  color = texture(tex, v_uv);\n"
                          "  if (color.a < alphaRef) discard;\n"
                          "  color.rgb *= v_light;\n"
                          "  color.rgb = mix(fogColor, color.rgb, clamp(v_fog, 0.0, 1.0));\n"
                          "}\n";

// The colour texture of the render-texture scene's first pass.
GLuint ISceneTexture()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Storage for a single level with no texels yet; the first pass fills it. The caller owns the
    // texture and deletes it.
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, GLES_SCENE_WIDTH, GLES_SCENE_HEIGHT);
    return texture;
}

// The quad of a scene as x, y, z, u, v: the plain quad, its corners at their heights in the hazed
// scene, moved by their bones in the skinned one.
std::vector<float> IQuad(unsigned scene)
{
    std::vector<float> vertices = GlesSceneVertices();
    for (unsigned v = 0; v < 4; ++v)
    {
        float* p = &vertices[5 * v];
        // The height changes only the fog of the corner, since the vertex shader drops z from the
        // position.
        if (scene == GLES_SCENE_HAZE_LINEAR)
            p[2] = GLES_SCENE_HAZE_HEIGHT[v];
        if (scene == GLES_SCENE_SKINNED_LINEAR)
        {
            // One bone per corner, without weights. The matrix is laid out for row vectors, with
            // the translation in elements 12 to 14: with no rotation and m[12] = 0.25, x = 0.5
            // becomes 0.75.
            const float* m = GLES_SCENE_BONES[GLES_SCENE_BONE_OF_CORNER[v]];
            // Copies, because the loop overwrites p while later components still need the old
            // values.
            const float x = p[0], y = p[1], z = p[2];
            for (int j = 0; j < 3; ++j)
                p[j] = x * m[j] + y * m[4 + j] + z * m[8 + j] + m[12 + j];
        }
    }
    return vertices;
}

// Draws one scene's quad over a cleared target with the scene's texture (or `texture` when given).
void IDraw(GLuint program, unsigned scene, GLuint texture)
{
    const unsigned w = GLES_SCENE_WIDTH, h = GLES_SCENE_HEIGHT;
    glViewport(0, 0, w, h);
    // The clear colour is packed as ARGB: 0x80FF0000 would clear to red 1, green 0, blue 0, alpha
    // about 0.502.
    const uint32_t c = GLES_SCENE_CLEAR;
    glClearColor((c >> 16 & 0xFF) / 255.0f, (c >> 8 & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, (c >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    // Stays 0 when the caller passes a texture, so the clean-up at the end deletes only a texture
    // made here.
    GLuint own = 0;
    if (!texture)
    {
        const std::vector<uint8_t> texels = GlesSceneTexels();
        glGenTextures(1, &own);
        glBindTexture(GL_TEXTURE_2D, own);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLES_SCENE_TEXTURE, GLES_SCENE_TEXTURE, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texels.data());
        texture = own;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    const bool linear = GlesSceneLinear(scene);
    // Neither filter uses mipmaps. GL's default minifying filter does, and would make the
    // single-level texture uploaded above incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);

    const std::vector<float> vertices = IQuad(scene);
    const std::vector<uint16_t> indices = GlesSceneIndices();
    GLuint array, buffers[2];
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, vertices.size() * 4, vertices.data(), GL_STATIC_DRAW);
    // The vertex array records this binding, so it must already be bound here.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * 2, indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // A vertex is 5 floats, 20 bytes: position at byte 0, uv at byte 12.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, (const void*)12);

    // The default cull mode of the materials the back end draws with: triangles seen
    // counter-clockwise on the screen are back faces and go. GL's window rows grow upwards,
    // towards the top of the picture, so "seen clockwise" is GL_CW here.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);

    glUseProgram(program);
    auto at = [&](const char* name) { return glGetUniformLocation(program, name); };
    glUniform1i(at("tex"), 0);
    // Alpha is never below 0, so -1 switches the test off.
    glUniform1f(at("alphaRef"), GlesSceneAlphaTest(scene) ? GLES_SCENE_ALPHA_REF / 255.0f : -1.0f);
    const uint32_t f = GLES_SCENE_FOG_COLOR;
    glUniform3f(at("fogColor"), (f >> 16 & 0xFF) / 255.0f, (f >> 8 & 0xFF) / 255.0f, (f & 0xFF) / 255.0f);
    // 1 leaves the colour unfogged. The hazed scene replaces this value in the vertex shader.
    glUniform1f(at("fogFactor"), GlesSceneFog(scene) ? GLES_SCENE_FOG_FACTOR : 1.0f);
    glUniform1i(at("hazed"), scene == GLES_SCENE_HAZE_LINEAR);
    glUniform1f(at("viewZ"), GLES_SCENE_HAZE_VIEW_Z);
    glUniform2f(at("fogRange"), GLES_SCENE_HAZE_FOG_NEAR, GLES_SCENE_HAZE_FOG_FAR);
    glUniform2f(at("hazeRange"), GLES_SCENE_HAZE_NEAR, GLES_SCENE_HAZE_FAR);
    const bool shifted = scene == GLES_SCENE_SHIFTED_LINEAR;
    glUniform2f(at("uvShift"), shifted ? GLES_SCENE_UV_SHIFT[0] : 0.0f, shifted ? GLES_SCENE_UV_SHIFT[1] : 0.0f);
    // GL stores a drawn picture bottom row first, so v = 0 would sample its lowest row. The flip
    // makes v = 0 read the top one.
    glUniform1f(at("flipV"), scene == GLES_SCENE_RENDER_TEXTURE_LINEAR ? 1.0f : 0.0f);
    // Unlit scenes: the texture as it stands (ambient 1, no light).
    const bool lit = GlesSceneLit(scene), pointLit = scene == GLES_SCENE_POINT_LIT_LINEAR;
    // Six zeros, because the same array also stands in for both point light colours, two vec3
    // values.
    const float none[6] = {}, one[3] = {1.0f, 1.0f, 1.0f};
    glUniform3fv(at("normal"), 1, GLES_SCENE_NORMAL);
    glUniform3fv(at("lightDirection"), 1, GLES_SCENE_LIGHT_DIRECTION);
    glUniform3fv(at("lightColor"), 1, lit ? GLES_SCENE_LIGHT_COLOR : none);
    // The directional and the point-lit scenes share this ambient; the other light's colour is
    // zeroed, so it adds nothing.
    glUniform3fv(at("ambient"), 1, lit || pointLit ? GLES_SCENE_LIGHT_AMBIENT : one);
    glUniform3fv(at("pointPosition"), 2, &GLES_SCENE_POINT_POSITION[0][0]);
    glUniform3fv(at("pointColor"), 2, pointLit ? &GLES_SCENE_POINT_COLOR[0][0] : none);
    glUniform1fv(at("pointRange"), 2, GLES_SCENE_POINT_RANGE);
    // The null pointer is an offset of 0 into the bound index buffer.
    glDrawElements(GL_TRIANGLES, (GLsizei)indices.size(), GL_UNSIGNED_SHORT, nullptr);

    glDeleteVertexArrays(1, &array);
    glDeleteBuffers(2, buffers);
    if (own)
        glDeleteTextures(1, &own);
}

// IDraw binds no framebuffer of its own, so the target has to exist before the call and be read
// before it goes out of scope.
RgbImage IScene(GLuint program, unsigned scene)
{
    if (scene != GLES_SCENE_RENDER_TEXTURE_LINEAR)
    {
        CGoldenTarget target(GLES_SCENE_WIDTH, GLES_SCENE_HEIGHT, false);
        IDraw(program, scene, 0);
        return target.Read();
    }
    // The textured scene into a texture, then the quad sampling it.
    const GLuint texture = ISceneTexture();
    // Declared outside the block so that the picture outlives both targets, which are gone before
    // the texture is deleted.
    RgbImage image;
    {
        CGoldenTarget first(GLES_SCENE_WIDTH, GLES_SCENE_HEIGHT, false, texture);
        IDraw(program, GLES_SCENE_TEXTURED_LINEAR, 0);
        // A separate target for the second pass: sampling a texture while drawing into it is
        // undefined in GL.
        CGoldenTarget target(GLES_SCENE_WIDTH, GLES_SCENE_HEIGHT, false);
        IDraw(program, scene, texture);
        image = target.Read();
    }
    glDeleteTextures(1, &texture);
    return image;
}

} // namespace

// Returns 2 for wrong usage, 1 for the first failure and 0 once all pictures are written. Pictures
// written before a failure stay in the folder.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: MakeGlesGoldens <output folder>\n");
        return 2;
    }
    CGlesContext gles;
    if (!GoldenContextOk(gles))
        return 1;
    const GLuint program = GoldenLink(gles, s_vertex, s_fragment);
    if (!program)
        return 1;
    // One program serves all scenes. IDraw sets every uniform on each call, so no scene depends on
    // the one before it.
    for (unsigned scene = 0; scene < GLES_SCENE_COUNT; ++scene)
    {
        const std::string path = std::string(argv[1]) + "/" + GlesSceneFile(scene);
        if (!GoldenWrite(path, IScene(program, scene)))
            return 1;
    }
    return 0;
}
