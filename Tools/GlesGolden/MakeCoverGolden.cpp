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

// The scene's camera.
class CTriangles : public CGoldenTriangles
{
public:
    CTriangles()
        : CGoldenTriangles({EYE[0], EYE[1], EYE[2]}, {TARGET[0], TARGET[1], TARGET[2]}, {UP[0], UP[1], UP[2]}, FOV,
                           (double)WIDTH / HEIGHT, FAR)
    {
    }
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

} // namespace

int main(int argc, char** argv)
{
    CGlesContext gles;
    int status = 0;
    const GLuint program = GoldenColourStart(argc, argv, gles, &status);
    if (!program)
        return status;
    CTriangles triangles;
    IBoxes(&triangles);
    const unsigned cards = ICards(&triangles);
    if (!GoldenWrite(argv[1], GoldenDrawTriangles(program, triangles.Data(), WIDTH, HEIGHT, CLEAR)))
        return 1;
    printf("%u boxes, %u cards\n", COLUMNS * ROWS, cards);
    return 0;
}
