// The reference program of the props and ground cover golden picture: draws the scene of
// CoverScene.h (the grid of boxes in their texture's colour and the meadow's cards in white, each
// card placed by the population rules the scene spells out) with raw OpenGL ES 3 into an
// off-screen framebuffer of a Mesa surfaceless context, with the camera worked out here from the
// scene's eye, target, up, field of view and far plane, and writes the picture (top row first) as
// a PNG file.
//   MakeCoverGolden <output file>
#include "Tests/Support/CoverScene.h"
#include "Tools/GlesGolden/GoldenGles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using namespace coverscene;

// Clip-space triangles with a colour per vertex (7 floats a vertex). The view looks along +z at
// the target with up x forward as +x; the projection scales x by the cotangent of half the
// horizontal field of view, y by that times the aspect, and maps view depth from the near plane
// (FAR / 1024) to FAR onto the depth range.
class CTriangles
{
public:
    CTriangles()
    {
        const GoldenV3 eye = {EYE[0], EYE[1], EYE[2]}, target = {TARGET[0], TARGET[1], TARGET[2]};
        m_eye = eye;
        m_f = GoldenNormal(GoldenSub(target, eye));
        m_right = GoldenNormal(GoldenCross({UP[0], UP[1], UP[2]}, m_f));
        m_top = GoldenCross(m_f, m_right);
        m_xs = 1.0 / std::tan(FOV / 2);
        m_ys = m_xs * WIDTH / HEIGHT;
    }

    // A quad a, b, c, d in one colour (ARGB).
    void Quad(GoldenV3 a, GoldenV3 b, GoldenV3 c, GoldenV3 d, uint32_t argb)
    {
        for (GoldenV3 p : {a, b, c, a, c, d})
            Vertex(p, argb);
    }

    const std::vector<float>& Data() const { return m_data; }

private:
    void Vertex(GoldenV3 p, uint32_t argb)
    {
        const double n = FAR / 1024.0;
        const GoldenV3 d = GoldenSub(p, m_eye);
        const double vx = GoldenDot(d, m_right), vy = GoldenDot(d, m_top), vz = GoldenDot(d, m_f);
        m_data.push_back((float)(vx * m_xs));
        m_data.push_back((float)(vy * m_ys));
        m_data.push_back((float)((vz * (FAR + n) - 2 * FAR * n) / (FAR - n)));
        m_data.push_back((float)vz);
        for (int shift : {16, 8, 0})
            m_data.push_back((float)((argb >> shift & 0xFF) / 255.0));
    }

    GoldenV3 m_eye, m_f, m_right, m_top;
    double m_xs, m_ys;
    std::vector<float> m_data;
};

void IBoxes(CTriangles* out)
{
    const double s = BOX_SIDE / 2, h = -BOX_HEIGHT;
    for (unsigned i = 0; i < COLUMNS * ROWS; ++i)
    {
        float cx = 0, cy = 0;
        BoxCentre(i, &cx, &cy);
        const GoldenV3 c[4] = {{cx - s, cy - s, 0}, {cx + s, cy - s, 0}, {cx + s, cy + s, 0}, {cx - s, cy + s, 0}};
        for (unsigned k = 0; k < 4; ++k)
        {
            const GoldenV3 a = c[k], b = c[(k + 1) % 4];
            out->Quad(a, b, {b.x, b.y, h}, {a.x, a.y, h}, BOX_ARGB);
        }
        out->Quad({c[0].x, c[0].y, h}, {c[1].x, c[1].y, h}, {c[2].x, c[2].y, h}, {c[3].x, c[3].y, h}, BOX_ARGB);
    }
}

// The cards of every level-0 cell whose coverage cell meets the zone, by the rules of CoverScene.h.
unsigned ICards(CTriangles* out)
{
    unsigned cards = 0;
    const float jitter = 0.4f * CELL - 2 * CARD_RADIUS;
    for (int32_t y = 0; y < (int32_t)(MAP_SIDE / CELL); ++y)
        for (int32_t x = 0; x < (int32_t)(MAP_SIDE / CELL); ++x)
        {
            const float cx0 = (float)(x / 2) * COVER_CELL, cy0 = (float)(y / 2) * COVER_CELL;
            const float cx1 = cx0 + COVER_CELL, cy1 = cy0 + COVER_CELL;
            if (cx1 <= ZONE[0] || cx0 >= ZONE[2] || cy1 <= ZONE[1] || cy0 >= ZONE[3])
                continue;
            const bool full = cx0 >= ZONE[0] && cx1 <= ZONE[2] && cy0 >= ZONE[1] && cy1 <= ZONE[3];
            Generator gen(((((uint32_t)x << 4 ^ (uint32_t)y) << 8) << 12) ^ ZONE_SEED);
            for (const auto& spot : SPOTS)
            {
                gen.Next(); // the density test: density 1 keeps every spot
                const float px = spot[0] * CELL + (float)x * CELL + jitter + CARD_RADIUS;
                const float py = spot[1] * CELL + (float)y * CELL + jitter + CARD_RADIUS;
                if (!full && !(px - CARD_RADIUS > ZONE[0] && px + CARD_RADIUS < ZONE[2] && py - CARD_RADIUS > ZONE[1] &&
                               py + CARD_RADIUS < ZONE[3]))
                    continue;
                gen.Next(); // the file: there is one
                const float h = gen.Next() * 6.2831855f;
                const double sx = h == 0 ? 0.0 : std::sin(h), cxh = h == 0 ? 1.0 : std::cos(h);
                const GoldenV3 a = {-CARD_HALF * sx + px, CARD_HALF * cxh + py, 0};
                const GoldenV3 b = {CARD_HALF * sx + px, -CARD_HALF * cxh + py, 0};
                out->Quad(a, b, {b.x, b.y, -CARD_HEIGHT}, {a.x, a.y, -CARD_HEIGHT}, CARD_ARGB);
                ++cards;
            }
        }
    return cards;
}

RgbImage IDraw(GLuint program, const std::vector<float>& vertices)
{
    CGoldenTarget target(WIDTH, HEIGHT, true);
    glClearColor((CLEAR >> 16 & 0xFF) / 255.0f, (CLEAR >> 8 & 0xFF) / 255.0f, (CLEAR & 0xFF) / 255.0f, 1.0f);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);

    GLuint array, buffer;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * 4), vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 28, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 28, (const void*)16);
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(vertices.size() / 7));

    const RgbImage image = target.Read();

    glDeleteVertexArrays(1, &array);
    glDeleteBuffers(1, &buffer);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: MakeCoverGolden <output file>\n");
        return 2;
    }
    CGlesContext gles;
    if (!GoldenContextOk(gles))
        return 1;
    const GLuint program = GoldenLink(gles, GOLDEN_COLOUR_VERTEX, GOLDEN_COLOUR_FRAGMENT);
    if (!program)
        return 1;
    CTriangles triangles;
    IBoxes(&triangles);
    const unsigned cards = ICards(&triangles);
    if (!GoldenWrite(argv[1], IDraw(program, triangles.Data())))
        return 1;
    printf("%u boxes, %u cards\n", COLUMNS * ROWS, cards);
    return 0;
}
