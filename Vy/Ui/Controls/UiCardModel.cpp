// The card selector's built-in geometry.
#include "Vy/Ui/Controls/UiCardModel.h"

#include <algorithm>
#include <cmath>

namespace
{

// Pi: the angles in IOutline are in radians, and half of this is one corner's quarter turn.
constexpr float HALF_TURN = 3.14159265f;

// The rounded outline, counter-clockwise seen from the front (-z), starting at the bottom edge.
std::vector<Vec2> IOutline()
{
    std::vector<Vec2> outline;
    const float hw = UI_CARD_BODY_HALF_WIDTH, hh = UI_CARD_BODY_HALF_HEIGHT, r = UI_CARD_CORNER;
    // Arc centres in path order: bottom right, top right, top left, bottom left.
    const Vec2 centres[4] = {{hw - r, -hh + r}, {hw - r, hh - r}, {-hw + r, hh - r}, {-hw + r, -hh + r}};
    // Both ends of each arc are included, so 4 steps give 5 points a corner and 20 in all. The
    // straight sides are the gaps between one arc's end and the next one's start.
    for (unsigned c = 0; c < 4; ++c)
        for (unsigned k = 0; k <= UI_CARD_CORNER_STEPS; ++k)
        {
            // Corner c starts at -90 + 90c degrees; c = 1, k = 2 gives 45 degrees, the middle of
            // the top right corner.
            const float angle = -HALF_TURN / 2 + (float)c * HALF_TURN / 2 + (float)k / UI_CARD_CORNER_STEPS * HALF_TURN / 2;
            outline.push_back({centres[c].x + r * std::cos(angle), centres[c].y + r * std::sin(angle)});
        }
    return outline;
}

// Maps x from -0.195..0.195 to 0..1.
float IU(float x)
{
    return x / (2 * UI_CARD_BODY_HALF_WIDTH) + 0.5f;
}

// Flipped against y, because v grows downward: the top edge gives 0 and the bottom edge 1.
float IV(float y)
{
    return 0.5f - y / (2 * UI_CARD_BODY_HALF_HEIGHT);
}

} // namespace

// With 20 outline points this gives 21 + 21 + 80 = 122 vertices and 240 indices. More corner steps
// raise both, and the vertex count must still fit 16-bit indices.
void UiCardBodyMesh(std::vector<UiCardBodyVertex>* vertices, std::vector<uint16_t>* indices)
{
    vertices->clear();
    indices->clear();
    const std::vector<Vec2> outline = IOutline();
    const uint16_t n = (uint16_t)outline.size();
    const float front = UI_CARD_BODY_FRONT, back = UI_CARD_BODY_FRONT + UI_CARD_BODY_THICKNESS;
    // Front: a centre and the outline, facing -z.
    vertices->push_back({0, 0, front, 0, 0, 0, -1, 0.5f, 0.5f});
    for (const Vec2& p : outline)
        vertices->push_back({p.x, p.y, front, 0, 0, 0, -1, IU(p.x), IV(p.y)});
    for (uint16_t i = 0; i < n; ++i)
    {
        // Clockwise on screen as the camera looks toward +z.
        indices->push_back(0);
        // The remainder closes the fan: the last point, i = 19, joins back to vertex 1.
        indices->push_back((uint16_t)(1 + (i + 1) % n));
        indices->push_back((uint16_t)(1 + i));
    }
    // Back, facing +z, its picture mirrored.
    const uint16_t backStart = (uint16_t)vertices->size();
    vertices->push_back({0, 0, back, 0, 0, 0, 1, 0.5f, 0.5f});
    for (const Vec2& p : outline)
        vertices->push_back({p.x, p.y, back, 0, 0, 0, 1, 1 - IU(p.x), IV(p.y)});
    for (uint16_t i = 0; i < n; ++i)
    {
        // The two outline points are swapped against the front fan, so that the winding suits a
        // face seen from the other side.
        indices->push_back(backStart);
        indices->push_back((uint16_t)(backStart + 1 + i));
        indices->push_back((uint16_t)(backStart + 1 + (i + 1) % n));
    }
    // Rim: a quad per outline step with outward normals; no picture.
    const uint16_t rimStart = (uint16_t)vertices->size();
    // Each step gets four vertices of its own, since its sideways normal can be shared neither
    // with the faces nor with the next step.
    for (uint16_t i = 0; i < n; ++i)
    {
        const Vec2& a = outline[i];
        const Vec2& b = outline[(i + 1) % n];
        const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
        // The step's direction turned a quarter clockwise points outward on a counter-clockwise
        // outline: going up the right side, (0, 1) gives (1, 0). A step of no length gets a zero
        // normal instead of a division by zero.
        const float nx = len > 0 ? dy / len : 0, ny = len > 0 ? -dx / len : 0;
        const uint16_t at = (uint16_t)(rimStart + 4 * i);
        vertices->push_back({a.x, a.y, front, 0, nx, ny, 0, 0, 0});
        vertices->push_back({b.x, b.y, front, 0, nx, ny, 0, 0, 0});
        vertices->push_back({b.x, b.y, back, 0, nx, ny, 0, 0, 0});
        vertices->push_back({a.x, a.y, back, 0, nx, ny, 0, 0, 0});
        for (uint16_t k : {0, 2, 1, 0, 3, 2})
            indices->push_back((uint16_t)(at + k));
    }
}

// Corners run top left, top right, bottom right, bottom left, which winds both triangles the same
// way as the body's front.
void UiCardFaceQuad(const Rect& r, UiCardQuadVertex v[4], uint16_t indices[6])
{
    const float z = UI_CARD_FACE_DEPTH;
    v[0] = {r.x0, r.y1, z, 0, 0};
    v[1] = {r.x1, r.y1, z, 1, 0};
    v[2] = {r.x1, r.y0, z, 1, 1};
    v[3] = {r.x0, r.y0, z, 0, 1};
    const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
    std::copy(order, order + 6, indices);
}

void UiCardBorderStrip(const Rect& r, unsigned strip, UiCardQuadVertex v[10], uint16_t indices[24])
{
    const float g = UI_CARD_BORDER_GROW, z = UI_CARD_BORDER_DEPTH;
    const Rect o = {r.x0 - g, r.y0 - g, r.x1 + g, r.y1 + g};
    // Five points along the path on each edge: corner, middle of an edge, corner, middle, corner.
    auto path = [&](const Rect& q, Vec2 out[5]) {
        const float mx = (q.x0 + q.x1) / 2, my = (q.y0 + q.y1) / 2;
        if (strip == 0)
        {
            out[0] = {q.x0, q.y1};
            out[1] = {q.x0, my};
            out[2] = {q.x0, q.y0};
            out[3] = {mx, q.y0};
            out[4] = {q.x1, q.y0};
        }
        else
        {
            out[0] = {q.x1, q.y0};
            out[1] = {q.x1, my};
            out[2] = {q.x1, q.y1};
            out[3] = {mx, q.y1};
            out[4] = {q.x0, q.y1};
        }
    };
    Vec2 inner[5], outer[5];
    path(r, inner);
    path(o, outer);
    // The strips use separate halves of one texture: strip 0 the half from 0.5 to 1, any other
    // value the half from 0 to 0.5.
    const float vIn = strip == 0 ? 0.5f : 0.0f, vOut = strip == 0 ? 1.0f : 0.5f;
    for (unsigned i = 0; i < 5; ++i)
    {
        const float u = (float)i * 0.25f;
        v[i] = {inner[i].x, inner[i].y, z, u, vIn};
        v[5 + i] = {outer[i].x, outer[i].y, z, u, vOut};
    }
    for (unsigned i = 0; i < 4; ++i)
    {
        // a and b lie on the inner edge, c and d opposite them on the outer one. For i = 0 the
        // triangles are 0, 5, 6 and 0, 6, 1.
        const uint16_t a = (uint16_t)i, b = (uint16_t)(i + 1), c = (uint16_t)(5 + i + 1), d = (uint16_t)(5 + i);
        const uint16_t quad[6] = {a, d, c, a, c, b};
        std::copy(quad, quad + 6, indices + 6 * i);
    }
}

void UiCardGlowTexels(uint32_t texels[UI_CARD_GLOW_SIDE * UI_CARD_GLOW_SIDE])
{
    for (unsigned j = 0; j < UI_CARD_GLOW_SIDE; ++j)
        for (unsigned i = 0; i < UI_CARD_GLOW_SIDE; ++i)
        {
            // Texel 16 is the exact centre, and texel 0 lies at -1 with no texel at +1, so the
            // glow is not quite symmetric in the array.
            const float x = ((float)i / UI_CARD_GLOW_SIDE - 0.5f) * 2;
            const float y = ((float)j / UI_CARD_GLOW_SIDE - 0.5f) * 2;
            // Without the clamp, squaring would light the corners again: at distance 1.41 the
            // -0.41 would become 0.17.
            const float d = std::max(0.0f, 1 - std::sqrt(x * x + y * y));
            // The centre gives 200, so its texel is 0xFFC8C8C8; halfway to the edge, d = 0.5 gives
            // 50.
            const uint32_t c = (uint32_t)std::lround(d * d * 200);
            texels[j * UI_CARD_GLOW_SIDE + i] = 0xFF000000u | (c << 16) | (c << 8) | c;
        }
}
