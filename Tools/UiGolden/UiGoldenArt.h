// What the reference programs of the interface's golden pictures share: the content writer's art
// (Tests/Support/Ui/UiContent.h) as textures, and quads, art regions, nine-grids and images of
// image lists drawn over them with raw OpenGL ES 3, by the rules the interface kit publishes (in
// the picture's pixels, y up, one frame unit a pixel):
// - Art regions and nine-grids are quads over the art's texture, sampled bilinearly and clamped,
//   with texture coordinates inset by half a texel at the art's outer edges; a nine-grid's
//   corners are a third of the art's size, the same on screen and in the art.
// - An image of an image list spans its cell less half a texel at each side.
// - As the graphics core's pictures are made, a pixel's centre lies on whole units (geometry
//   half a pixel right of and below GL's), and the picture is rasterised top row first, so that
//   edges through pixel centres fall as on the window.
// Start calls Begin with the picture's size once the context is current; it links the program,
// clears to the colour and sets blending and the scissor. Nothing of the engine is linked.
#pragma once

#include "Tests/Support/Ui/UiContent.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace uigolden
{

struct Area
{
    float x0, y0, x1, y1;
};

// The picture's rect: the default clip.
inline Area s_screen;

// Positions in the picture's pixels, y up, to clip space of a target whose row 0 is the picture's
// top row.
inline const char VERTEX[] = "#version 300 es\n"
                             "layout(location = 0) in vec2 position;\n"
                             "layout(location = 1) in vec2 uv;\n"
                             "uniform vec2 screen;\n"
                             "out vec2 v_uv;\n"
                             "void main() {\n"
                             "  v_uv = uv;\n"
                             "  vec2 p = vec2(position.x + 0.5, screen.y - position.y + 0.5);\n"
                             "  vec2 c = p / screen * 2.0 - 1.0;\n"
                             "  gl_Position = vec4(c, 0.0, 1.0);\n"
                             "}\n";
inline const char FRAGMENT[] = "#version 300 es\n"
                               "precision highp float;\n"
                               "uniform sampler2D tex;\n"
                               "in vec2 v_uv;\n"
                               "out vec4 color;\n"
                               "void main() {\n"
                               "  color = texture(tex, v_uv);\n"
                               "}\n";

struct Vertex
{
    float x, y, u, v;
};

inline GLuint ArtTexture(uint32_t id)
{
    static std::map<uint32_t, GLuint> s_textures;
    auto found = s_textures.find(id);
    if (found != s_textures.end())
        return found->second;
    const uicontent::ArtSpec* art = uicontent::FindArt(id);
    if (!art)
    {
        fprintf(stderr, "no art %u\n", id);
        exit(1);
    }
    const GLuint texture =
        GoldenArgbTexture(art->width, art->height, uicontent::ArtPixels(*art), GL_LINEAR);
    s_textures[id] = texture;
    return texture;
}

// Draws triangles of the vertices with the texture, blended by its alpha, clipped to the box.
inline void Draw(GLuint texture, const std::vector<Vertex>& vertices,
                 const std::vector<uint16_t>& indices, const Area& clip)
{
    glScissor((GLint)clip.x0, (GLint)(s_screen.y1 - clip.y1), (GLsizei)(clip.x1 - clip.x0),
              (GLsizei)(clip.y1 - clip.y0));
    GLuint array, buffers[2];
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, vertices.size() * sizeof(Vertex), vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * 2, indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (const void*)8);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDrawElements(GL_TRIANGLES, (GLsizei)indices.size(), GL_UNSIGNED_SHORT, nullptr);
    glDeleteVertexArrays(1, &array);
    glDeleteBuffers(2, buffers);
}

// A quad over the box with the texture rect {u at x0, v at y1 (top), u at x1, v at y0}.
inline void Quad(GLuint texture, const Area& r, float uL, float vT, float uR, float vB,
                 const Area& clip)
{
    Draw(texture,
         {{r.x0, r.y0, uL, vB}, {r.x1, r.y0, uR, vB}, {r.x0, r.y1, uL, vT}, {r.x1, r.y1, uR, vT}},
         {0, 2, 1, 1, 2, 3}, clip);
}

// The whole art, or the source square from its top-left corner, over the box.
inline void Art(const Area& r, uint32_t id, float sourceSide = 0)
{
    const uicontent::ArtSpec& art = *uicontent::FindArt(id);
    const float w = art.width, h = art.height;
    const float sw = sourceSide ? sourceSide : w, sh = sourceSide ? sourceSide : h;
    Quad(ArtTexture(id), r, 0.5f / w, 0.5f / h, (sw - 0.5f) / w, (sh - 0.5f) / h, s_screen);
}

// The nine-grid with corners of a third of the art, none of the rects here too small for them.
inline void NineGrid(const Area& r, uint32_t id)
{
    const uicontent::ArtSpec& art = *uicontent::FindArt(id);
    const float w = art.width, h = art.height;
    const float cx = w / 3, cy = h / 3;
    const float eu = 0.5f / w, ev = 0.5f / h;
    const float xs[4] = {r.x0, r.x0 + cx, r.x1 - cx, r.x1};
    const float us[4] = {eu, cx / w * (1 - 2 * eu) + eu, (1 - cx / w) * (1 - 2 * eu) + eu, 1 - eu};
    const float ys[4] = {r.y0, r.y0 + cy, r.y1 - cy, r.y1};
    const float vs[4] = {1 - ev, (1 - cy / h) * (1 - 2 * ev) + ev, cy / h * (1 - 2 * ev) + ev, ev};
    std::vector<Vertex> vertices;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            vertices.push_back({xs[i], ys[j], us[i], vs[j]});
    std::vector<uint16_t> indices;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
        {
            const uint16_t a = (uint16_t)(4 * j + i), b = a + 1, c = a + 4, d = a + 5;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    Draw(ArtTexture(id), vertices, indices, s_screen);
}

// Image `index` of the image list over the art, its cells row by row.
inline void Image(const Area& r, uint32_t id, unsigned index)
{
    const uicontent::ArtSpec& art = *uicontent::FindArt(id);
    const float w = art.width, h = art.height;
    const unsigned columns = art.width / art.cellWidth;
    const float x = (float)(index % columns * art.cellWidth);
    const float y = (float)(index / columns * art.cellHeight);
    const float u = x / w + 0.5f / w, v = y / h + 0.5f / h;
    Quad(ArtTexture(id), r, u, v, u + (art.cellWidth - 1) / w, v + (art.cellHeight - 1) / h,
         s_screen);
}

// Links the program into the context and prepares a picture of the size cleared to the colour
// (ARGB); false, with a line on stderr, when the program cannot be linked.
inline bool Begin(CGlesContext& gles, unsigned width, unsigned height, uint32_t clear)
{
    const GLuint program = GoldenLink(gles, VERTEX, FRAGMENT);
    if (!program)
        return false;
    s_screen = {0, 0, (float)width, (float)height};
    glClearColor((clear >> 16 & 0xFF) / 255.0f, (clear >> 8 & 0xFF) / 255.0f,
                 (clear & 0xFF) / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "tex"), 0);
    glUniform2f(glGetUniformLocation(program, "screen"), (float)width, (float)height);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    return true;
}

} // namespace uigolden
