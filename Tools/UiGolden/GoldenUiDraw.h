// What the interface's reference programs draw with (MakeUiGolden, MakeHudGoldens): the program
// of textured quads in the picture's pixels, the content writer's art as textures, art regions,
// nine-grids, image-list cells and lines of the scenes' block font, drawn with raw GL calls and
// blended by alpha over what is drawn. The rules, in the picture's pixels (y up, one frame unit a
// pixel):
// - Art regions and nine-grids are quads over the art's texture, sampled bilinearly and clamped,
//   with texture coordinates inset by half a texel at the art's outer edges; a nine-grid's
//   corners are a third of the art's size, the same on screen and in the art.
// - An image of an image list spans its cell less half a texel at each side.
// - Text is drawn by the font of the scenes, every glyph a full block of 5 x 24 advancing 6 (a
//   space advances as much and draws nothing): a run of n characters measures 6n. A line of width w placed at (x, y) shows the texels of its
//   glyph page one to a pixel over the pixels x to x + w and y to y + 23: the page's first
//   column is the spare column left of the first glyph, its rows are the 24 rows of the cell.
//   The page holds the glyphs' coverage turned into colour by the text's effect (plain; glow: a
//   5 x 5 neighbourhood of coverage, a twelfth of its sum, darkening the pixel as a black shadow;
//   outline: the same from a 3 x 3 neighbourhood and half its sum; shadow: the coverage one
//   pixel right of and below, whole) through the
//   colour ramp of the font's levels (0, 255, 255, 255), in 4 bits per channel.
// - As the graphics core's pictures are made, a pixel's centre lies on whole units (geometry
//   half a pixel right of and below GL's), and the picture is rasterised top row first, so that
//   edges through pixel centres fall as on the window.
// Begin makes the target's state; the picture is read with CGoldenTarget::Read(false).
#pragma once

#include "Tests/Support/Ui/SceneBox.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace goldenui
{

using uiscene::Box;

struct Vertex
{
    float x, y, u, v;
};

struct State
{
    GLuint program = 0;
    unsigned width = 0, height = 0;
    std::map<uint32_t, GLuint> textures; // art by file id
};

inline State& Current()
{
    static State s_state;
    return s_state;
}

// Links the program and sets the blend and scissor state for a picture of the size, cleared to
// the colour (ARGB); false, with a line on stderr, when the program cannot be had.
inline bool Begin(CGlesContext& gles, unsigned width, unsigned height, uint32_t clear)
{
    // Positions in the picture's pixels, y up, to clip space of a target whose row 0 is the
    // picture's top row.
    static const char s_vertex[] = "#version 300 es\n"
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
    static const char s_fragment[] = "#version 300 es\n"
                                     "precision highp float;\n"
                                     "uniform sampler2D tex;\n"
                                     "uniform vec4 tint;\n"
                                     "in vec2 v_uv;\n"
                                     "out vec4 color;\n"
                                     "void main() {\n"
                                     "  color = texture(tex, v_uv) * tint;\n"
                                     "}\n";
    State& s = Current();
    if (!s.program)
        s.program = GoldenLink(gles, s_vertex, s_fragment);
    if (!s.program)
        return false;
    s.width = width;
    s.height = height;
    glClearColor((clear >> 16 & 0xFF) / 255.0f, (clear >> 8 & 0xFF) / 255.0f, (clear & 0xFF) / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(s.program);
    glUniform1i(glGetUniformLocation(s.program, "tex"), 0);
    glUniform2f(glGetUniformLocation(s.program, "screen"), (float)width, (float)height);
    glUniform4f(glGetUniformLocation(s.program, "tint"), 1, 1, 1, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    return true;
}

inline Box Screen()
{
    return {0, 0, (float)Current().width, (float)Current().height};
}

// ---- Textures ----------------------------------------------------------------------------------

inline GLuint ArtTexture(uint32_t id)
{
    State& s = Current();
    auto found = s.textures.find(id);
    if (found != s.textures.end())
        return found->second;
    const uicontent::ArtSpec* art = uicontent::FindArt(id);
    if (!art)
    {
        fprintf(stderr, "no art %u\n", id);
        exit(1);
    }
    const GLuint texture = GoldenArgbTexture(art->width, art->height, uicontent::ArtPixels(*art), GL_LINEAR);
    s.textures[id] = texture;
    return texture;
}

// Draws triangles of the vertices with the texture, times the colour (ARGB), blended by alpha,
// clipped to the box.
inline void Draw(GLuint texture, const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices,
                 const Box& clip, uint32_t argb = 0xFFFFFFFF)
{
    const State& s = Current();
    glScissor((GLint)clip.x0, (GLint)(s.height - clip.y1), (GLsizei)(clip.x1 - clip.x0),
              (GLsizei)(clip.y1 - clip.y0));
    glUniform4f(glGetUniformLocation(s.program, "tint"), (argb >> 16 & 0xFF) / 255.0f, (argb >> 8 & 0xFF) / 255.0f,
                (argb & 0xFF) / 255.0f, (argb >> 24) / 255.0f);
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
inline void Quad(GLuint texture, const Box& r, float uL, float vT, float uR, float vB, const Box& clip,
                 uint32_t argb = 0xFFFFFFFF)
{
    Draw(texture, {{r.x0, r.y0, uL, vB}, {r.x1, r.y0, uR, vB}, {r.x0, r.y1, uL, vT}, {r.x1, r.y1, uR, vT}},
         {0, 2, 1, 1, 2, 3}, clip, argb);
}

inline void Quad(GLuint texture, const Box& r, float uL, float vT, float uR, float vB)
{
    Quad(texture, r, uL, vT, uR, vB, Screen());
}

// A quad of one colour (ARGB) over the box.
inline void Solid(const Box& r, uint32_t argb)
{
    static GLuint s_white = 0;
    if (!s_white)
        s_white = GoldenArgbTexture(1, 1, {0xFFFFFFFF}, GL_NEAREST);
    Quad(s_white, r, 0, 0, 1, 1, Screen(), argb);
}

// ---- Art -------------------------------------------------------------------------------------

// The whole art, or the source square from its top-left corner, over the box.
inline void Art(const Box& r, uint32_t id, float sourceSide = 0)
{
    const uicontent::ArtSpec& art = *uicontent::FindArt(id);
    const float w = art.width, h = art.height;
    const float sw = sourceSide ? sourceSide : w, sh = sourceSide ? sourceSide : h;
    Quad(ArtTexture(id), r, 0.5f / w, 0.5f / h, (sw - 0.5f) / w, (sh - 0.5f) / h);
}

// The nine-grid with corners of a third of the art, clipped to the box, times the colour (ARGB).
// Along a side too short for both corners the corners meet in its middle, each showing as many
// texels of the art's edge, one to a pixel, as it is long (no middle).
inline void NineGrid(const Box& r, uint32_t id, const Box& clip, uint32_t argb = 0xFFFFFFFF)
{
    const uicontent::ArtSpec& art = *uicontent::FindArt(id);
    const float w = art.width, h = art.height;
    const float cx = w / 3, cy = h / 3;
    const float eu = 0.5f / w, ev = 0.5f / h;
    float xs[4] = {r.x0, r.x0 + cx, r.x1 - cx, r.x1};
    float us[4] = {eu, cx / w * (1 - 2 * eu) + eu, (1 - cx / w) * (1 - 2 * eu) + eu, 1 - eu};
    if (xs[2] <= xs[1])
    {
        const float split = (r.x0 + r.x1) / 2;
        xs[1] = xs[2] = split;
        us[1] = (split - r.x0) / w;
        us[2] = 1 - (r.x1 - split) / w;
    }
    float ys[4] = {r.y0, r.y0 + cy, r.y1 - cy, r.y1};
    float vs[4] = {1 - ev, (1 - cy / h) * (1 - 2 * ev) + ev, cy / h * (1 - 2 * ev) + ev, ev};
    if (ys[2] <= ys[1])
    {
        const float split = (r.y0 + r.y1) / 2;
        ys[1] = ys[2] = split;
        vs[1] = 1 - (split - r.y0) / h;
        vs[2] = (r.y1 - split) / h;
    }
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
    Draw(ArtTexture(id), vertices, indices, clip, argb);
}

inline void NineGrid(const Box& r, uint32_t id)
{
    NineGrid(r, id, Screen());
}

// Image `index` of the image list over the art, its cells row by row, times the colour (ARGB).
inline void Image(const Box& r, uint32_t id, unsigned index, uint32_t argb = 0xFFFFFFFF)
{
    const uicontent::ArtSpec& art = *uicontent::FindArt(id);
    const float w = art.width, h = art.height;
    const unsigned columns = art.width / art.cellWidth;
    const float x = (float)(index % columns * art.cellWidth);
    const float y = (float)(index / columns * art.cellHeight);
    const float u = x / w + 0.5f / w, v = y / h + 0.5f / h;
    Quad(ArtTexture(id), r, u, v, u + (art.cellWidth - 1) / w, v + (art.cellHeight - 1) / h, Screen(), argb);
}

// ---- Controls --------------------------------------------------------------------------------

// The kit's control art: a framed button's plain and disabled faces (nine-grids), the check marks
// (an image list of 21 x 21 cells: 0 unchecked, 2 checked) and the slider's track and thumb.
constexpr uint32_t BUTTON_FACE_ART = 134705, BUTTON_FACE_DISABLED_ART = 134703;
constexpr uint32_t CHECK_ART = 134699;
constexpr uint32_t SLIDER_TRACK_ART = 134729, SLIDER_THUMB_ART = 134730;

// A horizontal slider over the box with its thumb at the fraction (0 to 1) of its travel: the
// track's nine-grid 16 high through the box's middle over its width, the thumb's art 32 x 32
// centred on the same middle, moved along by the fraction of the width less 32.
inline void Slider(const Box& r, float fraction)
{
    const float middle = (r.y0 + r.y1) / 2;
    NineGrid({r.x0, middle - 8, r.x1, middle + 8}, SLIDER_TRACK_ART);
    const float x = r.x0 + fraction * (r.x1 - r.x0 - 32);
    Art({x, middle - 16, x + 32, middle + 16}, SLIDER_THUMB_ART);
}

// ---- Text ------------------------------------------------------------------------------------

enum Effect
{
    PLAIN,
    GLOW,
    OUTLINE,
    SHADOW, // the coverage one pixel right and one down as a full black shadow
};

// The text of a scene's table of {id, text} rows by its id; empty when no row has it.
template <typename Row, size_t N> const char16_t* TextOf(const Row (&rows)[N], uint32_t id)
{
    for (const Row& row : rows)
        if (row.id == id)
            return row.text;
    return u"";
}

inline float TextWidth(const char16_t* text)
{
    return 6.0f * std::char_traits<char16_t>::length(text);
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

// One line of text with its lower-left corner at (x, y), clipped to the box.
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
        for (unsigned row = 0; row < 24 && text[g] != u' '; ++row)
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
            if (effect == SHADOW)
            {
                const unsigned s = at((int)c - 1, (int)row - 1);
                shadowRow = s ? s / 16 + 1 : 0;
            }
            else if (effect != PLAIN)
            {
                const int reach = effect == GLOW ? 2 : 1;
                unsigned sum = 0;
                for (int dy = -reach; dy <= reach; ++dy)
                    for (int dx = -reach; dx <= reach; ++dx)
                        sum += at((int)c + dx, (int)row + dy);
                const unsigned s = sum / (effect == GLOW ? 12 : 2);
                shadowRow = s ? std::min(s, 255u) / 16 + 1 : 0;
            }
            texels[(size_t)row * pageW + c] = GoldenKeep4Bits(Ramp(color, shadowRow, v));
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

// The whole of a golden program of one picture: checks its one argument (the output file), makes
// the context and a target of the picture's size cleared to `clear`, draws the scene and writes
// the picture. The exit status: 0, 1 when something failed, 2 for a wrong call.
inline int Main(int argc, char** argv, const char* name, unsigned width, unsigned height, uint32_t clear,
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
    // Rasterised top row first: GL's row 0 is the picture's top row.
    CGoldenTarget target(width, height, false);
    if (!Begin(gles, width, height, clear))
        return 1;
    scene();
    return GoldenWrite(argv[1], target.Read(false)) ? 0 : 1;
}

} // namespace goldenui
