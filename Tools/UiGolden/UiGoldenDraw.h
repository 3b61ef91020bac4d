// What the interface golden programs draw with: textured quads in the picture's pixels (y up, one
// frame unit a pixel) blended by their alpha and clipped to a box, and lines of text in the
// scenes' fixed font, every glyph a full block of 5 x 24 advancing 6.
//
// The rules, as the graphics core makes its pictures:
// - A pixel's centre lies on whole units (geometry half a pixel right of and below GL's), and the
//   picture is rasterised top row first, so that edges through pixel centres fall as on the window.
// - A line of width w placed at (x, y) shows the texels of its glyph page one to a pixel over the
//   pixels x to x + w and y to y + 23: the page's first column is the spare column left of the
//   first glyph, its rows are the 24 rows of the cell. The page holds the glyphs' coverage turned
//   into colour by the text's effect (plain, or glow: a 5 x 5 neighbourhood of coverage darkening
//   the pixel as a black shadow) through the colour ramp of the font's levels (0, 255, 255, 255),
//   in 4 bits per channel.
// A program's main hands its scene to UiGolden::Main, which sets all of that up.
#pragma once

#include "Tools/GlesGolden/GoldenGles.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace UiGolden
{

struct Box
{
    float x0, y0, x1, y1;
};

inline unsigned width = 0, height = 0;

// Positions in the picture's pixels, y up, to clip space of a target whose row 0 is the picture's
// top row.
constexpr char VERTEX[] = "#version 300 es\n"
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
constexpr char FRAGMENT[] = "#version 300 es\n"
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

inline Box Screen()
{
    return {0, 0, (float)width, (float)height};
}

// Draws triangles of the vertices with the texture, blended by its alpha, clipped to the box.
inline void Draw(GLuint texture, const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices,
                 const Box& clip)
{
    glScissor((GLint)clip.x0, (GLint)(height - clip.y1), (GLsizei)(clip.x1 - clip.x0), (GLsizei)(clip.y1 - clip.y0));
    GLuint array, buffers[2];
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, vertices.size() * sizeof(Vertex), vertices.data(), GL_STATIC_DRAW);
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
inline void Quad(GLuint texture, const Box& r, float uL, float vT, float uR, float vB, const Box& clip)
{
    Draw(texture, {{r.x0, r.y0, uL, vB}, {r.x1, r.y0, uR, vB}, {r.x0, r.y1, uL, vT}, {r.x1, r.y1, uR, vT}},
         {0, 2, 1, 1, 2, 3}, clip);
}

inline void Quad(GLuint texture, const Box& r, float uL, float vT, float uR, float vB)
{
    Quad(texture, r, uL, vT, uR, vB, Screen());
}

// A box of one colour.
inline void Solid(const Box& r, uint32_t argb)
{
    const GLuint texture = GoldenArgbTexture(1, 1, {argb}, GL_NEAREST);
    Quad(texture, r, 0.5f, 0.5f, 0.5f, 0.5f);
    glDeleteTextures(1, &texture);
}

// ---- Text ------------------------------------------------------------------------------------

enum Effect
{
    PLAIN,
    GLOW,
};

// What a run of glyphs advances.
inline float TextAdvance(const char16_t* text)
{
    return 6.0f * std::char_traits<char16_t>::length(text);
}

// A colour of 8-bit channels kept in 4 bits (the glyph pages' pixels), widened again.
inline uint32_t Argb4444(uint32_t argb)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const uint32_t v = argb >> shift & 0xFF;
        out |= ((v - (v >> 4) + 8) >> 4) * 17 << shift;
    }
    return out;
}

// The colour ramp of the font's levels (0, 255, 255, 255) for a coverage v over a black shadow
// of coverage 16 r (row 0: no shadow).
inline uint32_t Ramp(uint32_t color, unsigned row, unsigned v)
{
    const uint32_t a = color >> 24;
    auto alpha = [a](unsigned j) { return j == 0 ? 0 : j < 255 ? a * j / 255 : a; };
    const uint32_t aT = alpha(v);
    if (row == 0)
        return aT << 24 | (color & 0xFFFFFF);
    const uint32_t aS = alpha(16 * (row - 1));
    const uint32_t total = 255 - (255 - aS) * (255 - aT) / 255;
    uint32_t out = total << 24;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const uint32_t ch = color >> shift & 0xFF;
        out |= (total ? ch * aT / total : ch) << shift;
    }
    return out;
}

// One line of text with its lower-left corner at (x, y), clipped to the box; the line is
// `lineWidth` wide (its glyphs' advance when 0).
inline void Text(float x, float y, const char16_t* text, uint32_t color, Effect effect, const Box& clip,
                 unsigned lineWidth = 0)
{
    const unsigned n = (unsigned)std::char_traits<char16_t>::length(text);
    const unsigned w = lineWidth ? lineWidth : 6 * n;
    // The glyph page: the band of coverage with a spare column on each side of the text and a
    // spare row below the cell, its sides powers of two (at least the band's height).
    unsigned bandW = 4;
    while (bandW < w + 2)
        bandW *= 2;
    const unsigned pageW = std::max(bandW, 32u), pageH = 32;
    std::vector<unsigned> coverage((size_t)bandW * pageH, 0);
    for (unsigned g = 0; g < n; ++g)
        for (unsigned row = 0; row < 24; ++row)
            for (unsigned c = 0; c < 5; ++c)
                coverage[(size_t)row * bandW + 1 + 6 * g + c] = 255;
    auto at = [&](int c, int row)
    { return c < 0 || row < 0 || c >= (int)bandW || row >= (int)pageH ? 0u : coverage[(size_t)row * bandW + c]; };
    // Texels past the band stay clear.
    std::vector<uint32_t> texels((size_t)pageW * pageH, 0);
    for (unsigned row = 0; row < pageH; ++row)
        for (unsigned c = 0; c < bandW; ++c)
        {
            const unsigned v = at((int)c, (int)row);
            unsigned shadowRow = 0;
            if (effect == GLOW)
            {
                unsigned sum = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        sum += at((int)c + dx, (int)row + dy);
                const unsigned s = sum / 12;
                shadowRow = s ? std::min(s, 255u) / 16 + 1 : 0;
            }
            texels[(size_t)row * pageW + c] = Argb4444(Ramp(color, shadowRow, v));
        }
    // One quad w + 1 wide and a cell high, from the centre of the spare column to the centre of
    // the column after the text and from the centre of the cell's first row to that of the
    // spare row: one texel to a pixel.
    const GLuint texture = GoldenArgbTexture(pageW, pageH, texels, GL_NEAREST);
    Quad(texture, {x, y, x + w + 1, y + 24}, 0.5f / pageW, 0.5f / pageH, (w + 1.5f) / pageW, 24.5f / pageH, clip);
    glDeleteTextures(1, &texture);
}

inline void Text(float x, float y, const char16_t* text, uint32_t color, Effect effect)
{
    Text(x, y, text, color, effect, Screen());
}

// The whole of a golden program: checks its one argument (the output file), makes the context,
// the program and a target of the picture's size cleared to `clear`, draws the scene blended by
// alpha and writes the picture. The exit status: 0, 1 when something failed, 2 for a wrong call.
inline int Main(int argc, char** argv, const char* name, unsigned pictureWidth, unsigned pictureHeight, uint32_t clear,
                void (*scene)())
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <output file>\n", name);
        return 2;
    }
    CGlesContext gles;
    if (!GoldenContextOk(gles))
        return 1;
    const GLuint program = GoldenLink(gles, VERTEX, FRAGMENT);
    if (!program)
        return 1;
    width = pictureWidth;
    height = pictureHeight;
    // Rasterised top row first: GL's row 0 is the picture's top row.
    CGoldenTarget target(width, height, false);
    glClearColor((clear >> 16 & 0xFF) / 255.0f, (clear >> 8 & 0xFF) / 255.0f, (clear & 0xFF) / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "tex"), 0);
    glUniform2f(glGetUniformLocation(program, "screen"), (float)width, (float)height);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    scene();
    return GoldenWrite(argv[1], target.Read(false)) ? 0 : 1;
}

} // namespace UiGolden
