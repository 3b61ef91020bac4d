// The reference program of the score chart's golden picture: draws the scene of
// Tests/Support/Ui/ScoreChartScene.h with raw OpenGL ES 3 into an off-screen framebuffer of the
// window's size in a Mesa surfaceless context and writes the picture (top row first) as a PNG
// file into the folder it is given. Nothing of the engine is linked.
//
// The chart, worked out from its published rules, not from the chart or the graphics core; one
// chart unit a pixel from the chart's lower-left corner, everything clipped to the chart's rect
// and laid over what is below by its alpha, in this order:
// - the background, a rectangle over the whole chart;
// - the grid: at y = floor(12 + (height - 12) x q) for q = 1/4, 1/2, 3/4, dashes one unit high,
//   4 units on and 4 off from x = 0 to the width + 32, and ticks every 32 units (the scene's);
// - the time labels: every 32 units from x = 0 below the width + 32, centred on x by their
//   measured width, the cell's bottom at y = 1; a run of digits and colons in the font's blocks
//   (Tests/Support/Ui/ScoreChartScene.h) abuts, without spacing; each label is its glyph page
//   (below, ILabel) laid one texel to a unit and looked up half a texel back;
// - the lines of the teams switched on, each in its team's colour with alpha 0xC0: slice s of
//   value v at (s x 32/15, 12 + (height - 12) x v / 255), the line a strip 3 units thick whose
//   vertices lie 1.5 units either side of the line, across the segment; a line of one slope
//   throughout is a parallelogram per segment.
//   MakeScoreGoldens <output folder>
#include "Tests/Support/Ui/ScoreChartScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

namespace s = scorechartscene;

const char s_vertex[] = "#version 300 es\n"
                        "layout(location = 0) in vec2 position;\n"
                        "uniform vec2 screen;\n"
                        "void main() {\n"
                        "  gl_Position = vec4(position / screen * 2.0 - 1.0, 0.0, 1.0);\n"
                        "}\n";
const char s_fragment[] = "#version 300 es\n"
                          "precision highp float;\n"
                          "uniform vec4 colour;\n"
                          "out vec4 color;\n"
                          "void main() {\n"
                          "  color = colour;\n"
                          "}\n";

struct IPoint
{
    double x, y;
};

// Triangles in window pixels (y up), in one ARGB colour blended by its alpha.
void ITriangles(GLuint program, const std::vector<IPoint>& points, uint32_t argb)
{
    std::vector<float> v;
    for (const IPoint& p : points)
        v.insert(v.end(), {(float)p.x, (float)p.y});
    glUniform4f(glGetUniformLocation(program, "colour"), (float)((argb >> 16) & 0xFF) / 255,
                (float)((argb >> 8) & 0xFF) / 255, (float)(argb & 0xFF) / 255, (float)(argb >> 24) / 255);
    GLuint buffer;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)points.size());
    glDeleteBuffers(1, &buffer);
}

void IQuad(std::vector<IPoint>* out, IPoint a, IPoint b, IPoint c, IPoint d)
{
    // a-b along one side, c-d along the other.
    out->insert(out->end(), {a, b, c, c, b, d});
}

// One label whose text box has its lower-left corner at (left, bottom): its glyph page holds a
// spare column, the run's coverage (every glyph a full block, abutting) and a spare column, the
// cell's rows top first, each texel the label colour in 4 bits a channel with the coverage as
// alpha. One quad w + 1 wide and a cell high, from the centre of the spare column to that of the
// column after the run and from the centre of the cell's first row to that of its last: one texel
// to a unit, filtered linearly.
void ILabel(GLuint artProgram, double left, double bottom)
{
    const unsigned w = s::GLYPH_W * s::LABEL_CHARS, pageW = 32, pageH = 8;
    const uint32_t colour = GoldenKeep4Bits(s::LABEL_COLOR) & 0x00FFFFFF;
    std::vector<uint32_t> texels((size_t)pageW * pageH, colour);
    for (unsigned row = 0; row < s::GLYPH_H; ++row)
        for (unsigned c = 1; c <= w; ++c)
            texels[(size_t)row * pageW + c] = colour | 0xFF000000;
    const GLuint texture = GoldenArgbTexture(pageW, pageH, texels, GL_LINEAR);
    const GoldenQuad quad = {left,         bottom,          left + w + 1,
                             bottom + s::GLYPH_H,           0.5 / pageW,
                             0.5 / pageH,  (w + 1.5) / pageW, (s::GLYPH_H + 0.5) / pageH,
                             0xFFFFFFFF};
    GoldenDrawQuads(artProgram, s::WIDTH, s::HEIGHT, {{texture, quad}});
    glDeleteTextures(1, &texture);
}

RgbImage IScoreChart(GLuint program, GLuint artProgram)
{
    CGoldenTarget target(s::WIDTH, s::HEIGHT, false);
    glClearColor((float)((s::CLEAR >> 16) & 0xFF) / 255, (float)((s::CLEAR >> 8) & 0xFF) / 255,
                 (float)(s::CLEAR & 0xFF) / 255, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "screen"), (float)s::WIDTH, (float)s::HEIGHT);
    GLuint array;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The chart's rect: the part inside the window.
    const double x0 = s::CHART_X, y0 = s::CHART_Y;
    glEnable(GL_SCISSOR_TEST);
    glScissor((GLint)x0, (GLint)std::max(0.0, y0), (GLsizei)s::CHART_WIDTH,
              (GLsizei)(s::CHART_HEIGHT + std::min(0.0, y0)));
    const auto at = [&](double x, double y) { return IPoint{x0 + x, y0 + y}; };

    std::vector<IPoint> quads;
    IQuad(&quads, at(0, 0), at(s::CHART_WIDTH, 0), at(0, s::CHART_HEIGHT), at(s::CHART_WIDTH, s::CHART_HEIGHT));
    ITriangles(program, quads, s::BACKGROUND);

    quads.clear();
    const double range = s::CHART_HEIGHT - s::BASE;
    for (double q : {0.25, 0.5, 0.75})
    {
        const double y = std::floor(s::BASE + range * q);
        for (double x = 0; x < s::CHART_WIDTH + 32; x += 8)
            IQuad(&quads, at(x, y), at(x + 4, y), at(x, y + 1), at(x + 4, y + 1));
    }
    for (double x = 0; x < s::CHART_WIDTH + 32; x += 32)
        IQuad(&quads, at(x, s::BASE - s::TICK), at(x + 1, s::BASE - s::TICK), at(x, s::BASE), at(x + 1, s::BASE));
    ITriangles(program, quads, s::GRID);

    // The labels: each one glyph page, drawn by the art program (its own vertex array, blending
    // switched off after), and back to this program, array and blending.
    const double labelWidth = s::GLYPH_W * s::LABEL_CHARS;
    for (double x = 0; x < s::CHART_WIDTH + 32; x += 32)
        ILabel(artProgram, x0 + x - labelWidth / 2, y0 + 1);
    glUseProgram(program);
    glBindVertexArray(array);
    glEnable(GL_BLEND);

    const double step = 32.0 / 15, half = 1.5;
    for (unsigned team = 1; team <= s::TEAMS; ++team)
    {
        if (team == s::TEAM_OFF)
            continue;
        const std::vector<uint32_t> values = s::Values(team, s::KIND);
        const auto point = [&](unsigned i) { return IPoint{i * step, s::BASE + range * values[i] / 255}; };
        quads.clear();
        for (unsigned i = 0; i + 1 < values.size(); ++i)
        {
            const IPoint a = point(i), b = point(i + 1);
            const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
            const double nx = -dy / len * half, ny = dx / len * half;
            IQuad(&quads, at(a.x + nx, a.y + ny), at(a.x - nx, a.y - ny), at(b.x + nx, b.y + ny),
                  at(b.x - nx, b.y - ny));
        }
        ITriangles(program, quads, (s::TEAM_COLOR[team] & 0x00FFFFFF) | 0xC0000000);
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDeleteVertexArrays(1, &array);
    return target.Read();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: MakeScoreGoldens <output folder>\n");
        return 2;
    }
    CGlesContext gles;
    if (!GoldenContextOk(gles))
        return 1;
    const GLuint program = GoldenLink(gles, s_vertex, s_fragment);
    const GLuint artProgram = GoldenLink(gles, GOLDEN_ART_VERTEX, GOLDEN_ART_FRAGMENT);
    if (!program || !artProgram)
        return 1;
    const std::string folder = argv[1];
    return GoldenWrite(folder + "/ScoreChart.png", IScoreChart(program, artProgram)) ? 0 : 1;
}
