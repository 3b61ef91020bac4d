// The reference program of the OpenGL ES back end's golden pictures: draws each plain scene of
// GlesScenes.h into an off-screen framebuffer of a Mesa surfaceless context with hand-written
// shaders and raw GL calls, and writes the pictures (top row first) as PNG files.
//   MakeGlesGoldens <output folder>
#include "Tests/Support/Gles/GlesContext.h"
#include "Tests/Support/Gles/GlesScenes.h"
#include "Tests/Support/Png.h"

#include <cstdio>
#include <string>

namespace
{

const char s_vertex[] =
    "#version 300 es\n"
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 1) in vec2 uv;\n"
    "uniform vec3 normal;\n"
    "uniform vec3 lightDirection;\n"
    "uniform vec3 lightColor;\n"
    "uniform vec3 ambient;\n"
    "out vec2 v_uv;\n"
    "out vec3 v_light;\n"
    "void main() {\n"
    "  v_uv = uv;\n"
    "  v_light = ambient + max(dot(normal, -lightDirection), 0.0) * lightColor;\n"
    "  gl_Position = vec4(position, 1.0);\n"
    "}\n";
const char s_fragment[] = "#version 300 es\n"
                          "precision highp float;\n"
                          "uniform sampler2D tex;\n"
                          "uniform float alphaRef;\n"
                          "uniform vec3 fogColor;\n"
                          "uniform float fogFactor;\n"
                          "in vec2 v_uv;\n"
                          "in vec3 v_light;\n"
                          "out vec4 color;\n"
                          "void main() {\n"
                          "  color = texture(tex, v_uv);\n"
                          "  if (color.a < alphaRef) discard;\n"
                          "  color.rgb *= v_light;\n"
                          "  color.rgb = mix(fogColor, color.rgb, fogFactor);\n"
                          "}\n";

RgbImage Draw(CGlesContext* gles, GLuint program, float alphaRef, bool linear, bool fog, bool lit)
{
    const unsigned w = GLES_SCENE_WIDTH, h = GLES_SCENE_HEIGHT;
    GLuint fbo, color;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glViewport(0, 0, w, h);
    const uint32_t c = GLES_SCENE_CLEAR;
    glClearColor((c >> 16 & 0xFF) / 255.0f, (c >> 8 & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                 (c >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    const std::vector<uint8_t> texels = GlesSceneTexels();
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLES_SCENE_TEXTURE, GLES_SCENE_TEXTURE, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);

    const std::vector<float> vertices = GlesSceneVertices();
    const std::vector<uint16_t> indices = GlesSceneIndices();
    GLuint array, buffers[2];
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, vertices.size() * 4, vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * 2, indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, (const void*)12);

    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "tex"), 0);
    glUniform1f(glGetUniformLocation(program, "alphaRef"), alphaRef);
    const uint32_t f = GLES_SCENE_FOG_COLOR;
    glUniform3f(glGetUniformLocation(program, "fogColor"), (f >> 16 & 0xFF) / 255.0f,
                (f >> 8 & 0xFF) / 255.0f, (f & 0xFF) / 255.0f);
    glUniform1f(glGetUniformLocation(program, "fogFactor"), fog ? GLES_SCENE_FOG_FACTOR : 1.0f);
    // Unlit scenes: the texture as it stands (ambient 1, no light).
    const float none[3] = {0.0f, 0.0f, 0.0f}, one[3] = {1.0f, 1.0f, 1.0f};
    glUniform3fv(glGetUniformLocation(program, "normal"), 1, GLES_SCENE_NORMAL);
    glUniform3fv(glGetUniformLocation(program, "lightDirection"), 1, GLES_SCENE_LIGHT_DIRECTION);
    glUniform3fv(glGetUniformLocation(program, "lightColor"), 1,
                 lit ? GLES_SCENE_LIGHT_COLOR : none);
    glUniform3fv(glGetUniformLocation(program, "ambient"), 1, lit ? GLES_SCENE_LIGHT_AMBIENT : one);
    glDrawElements(GL_TRIANGLES, (GLsizei)indices.size(), GL_UNSIGNED_SHORT, nullptr);

    std::vector<uint8_t> rgba((size_t)w * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    RgbImage image;
    image.width = w;
    image.height = h;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            for (unsigned k = 0; k < 3; ++k)
                image.rgb.push_back(rgba[((size_t)(h - 1 - y) * w + x) * 4 + k]);
    glDeleteVertexArrays(1, &array);
    glDeleteBuffers(2, buffers);
    glDeleteTextures(1, &texture);
    glDeleteRenderbuffers(1, &color);
    glDeleteFramebuffers(1, &fbo);
    (void)gles;
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: MakeGlesGoldens <output folder>\n");
        return 2;
    }
    CGlesContext gles;
    if (!gles.Ok())
    {
        fprintf(stderr, "no OpenGL ES 3 context\n");
        return 1;
    }
    std::string log;
    const GLuint vertex = gles.Compile(GL_VERTEX_SHADER, s_vertex, &log);
    const GLuint fragment = gles.Compile(GL_FRAGMENT_SHADER, s_fragment, &log);
    if (!vertex || !fragment)
    {
        fprintf(stderr, "%s\n", log.c_str());
        return 1;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    for (unsigned scene = 0; scene < GLES_SCENE_COUNT; ++scene)
    {
        const float alphaRef = GlesSceneAlphaTest(scene) ? GLES_SCENE_ALPHA_REF / 255.0f : -1.0f;
        const std::string path = std::string(argv[1]) + "/" + GlesSceneFile(scene);
        if (!PngWrite(path, Draw(&gles, program, alphaRef, GlesSceneLinear(scene),
                                 GlesSceneFog(scene), GlesSceneLit(scene))))
        {
            fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        printf("%s\n", path.c_str());
    }
    return 0;
}
