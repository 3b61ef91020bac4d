// "picture.skill-icon.<skill>" and "picture.skill-icon-large.<skill>": the icons of the skills the
// local realm puts on every player's bar and of the timed effect a blow gives (skill 3, shown in
// the effect bar), under the base ids the client's skill table gives the skill (its icon and its
// large icon): 32-bit pictures of 64 and 128 texels a side, each skill a
// colour and a symbol of its own (a ring with a dot, a blade, a triangle, a diamond, a star, a
// cross, a bolt, a shield) in pale ink with a dark outline on a shaded ground in a dark frame, so
// that eight of them side by side tell apart at a glance.
#include "Tools/Content/Content.h"

#include "Tests/Support/Ui/UiArtPaint.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstSkill.h"

#include <algorithm>
#include <cmath>

namespace
{

enum class ISymbol
{
    Ring,
    Blade,
    Triangle,
    Diamond,
    Star,
    Cross,
    Bolt,
    Shield,
};

struct ISkillDrawing
{
    uint32_t skill;
    ISymbol symbol;
    float r, g, b; // the ground's colour
};

const ISkillDrawing s_drawings[] = {
    {1116, ISymbol::Ring, 0.52f, 0.30f, 0.78f},    {978, ISymbol::Blade, 0.78f, 0.22f, 0.20f},
    {979, ISymbol::Triangle, 0.22f, 0.40f, 0.82f}, {2962, ISymbol::Diamond, 0.25f, 0.62f, 0.28f},
    {330, ISymbol::Star, 0.90f, 0.52f, 0.15f},     {20, ISymbol::Cross, 0.15f, 0.60f, 0.62f},
    {505, ISymbol::Bolt, 0.80f, 0.72f, 0.18f},     {2637, ISymbol::Shield, 0.50f, 0.42f, 0.34f},
    {3, ISymbol::Blade, 0.62f, 0.20f, 0.50f},
};

using uicontent::Polygon;

float IPolygonSdf(const Polygon& poly, float u, float v)
{
    const float d = uicontent::PolygonEdgeDistance(poly, u, v);
    return uicontent::InsidePolygon(poly, u, v) ? -d : d;
}

float ISegmentSdf(float u, float v, float ax, float ay, float bx, float by, float half)
{
    return uicontent::SegmentDistance(u, v, ax, ay, bx, by) - half;
}

Polygon IStar()
{
    Polygon star;
    for (unsigned i = 0; i < 10; ++i)
    {
        const float angle = -1.5707964f + (float)i * 0.62831855f;
        const float radius = i % 2 ? 0.15f : 0.37f;
        star.push_back({0.5f + radius * std::cos(angle), 0.52f + radius * std::sin(angle)});
    }
    return star;
}

// The signed distance of (u, v) (the picture's unit square, v down) to the symbol: below 0 inside.
float ISymbolSdf(ISymbol symbol, float u, float v)
{
    switch (symbol)
    {
        case ISymbol::Ring:
        {
            const float r = std::hypot(u - 0.5f, v - 0.5f);
            return std::min(std::max(r - 0.34f, 0.22f - r), r - 0.09f);
        }
        case ISymbol::Blade:
            return std::min({ISegmentSdf(u, v, 0.26f, 0.74f, 0.76f, 0.24f, 0.06f),
                             ISegmentSdf(u, v, 0.28f, 0.52f, 0.48f, 0.72f, 0.05f),
                             ISegmentSdf(u, v, 0.17f, 0.83f, 0.27f, 0.73f, 0.04f)});
        case ISymbol::Triangle:
            return IPolygonSdf({{0.5f, 0.16f}, {0.84f, 0.80f}, {0.16f, 0.80f}}, u, v);
        case ISymbol::Diamond:
            return IPolygonSdf({{0.5f, 0.14f}, {0.83f, 0.5f}, {0.5f, 0.86f}, {0.17f, 0.5f}}, u, v);
        case ISymbol::Star:
        {
            static const Polygon star = IStar();
            return IPolygonSdf(star, u, v);
        }
        case ISymbol::Cross:
            return std::min(ISegmentSdf(u, v, 0.5f, 0.2f, 0.5f, 0.8f, 0.1f),
                            ISegmentSdf(u, v, 0.2f, 0.5f, 0.8f, 0.5f, 0.1f));
        case ISymbol::Bolt:
            return IPolygonSdf({{0.60f, 0.12f}, {0.28f, 0.56f}, {0.48f, 0.56f}, {0.38f, 0.88f}, {0.74f, 0.42f},
                                {0.54f, 0.42f}, {0.68f, 0.12f}},
                               u, v);
        case ISymbol::Shield:
            return IPolygonSdf({{0.22f, 0.18f}, {0.78f, 0.18f}, {0.78f, 0.50f}, {0.5f, 0.86f}, {0.22f, 0.50f}}, u, v);
    }
    return 1;
}

// The colour of a point of the picture: the frame, the symbol's ink and outline, the ground.
void IShade(const ISkillDrawing& d, float u, float v, float* rgb)
{
    const float edge = std::min({u, v, 1 - u, 1 - v});
    if (edge < 0.05f)
    {
        // The frame: lit on its top and left, shaded on its bottom and right.
        const float light = u + v < 1 ? 0.42f : 0.12f;
        rgb[0] = rgb[1] = rgb[2] = light;
        return;
    }
    const float sdf = ISymbolSdf(d.symbol, u, v);
    if (sdf < 0)
    {
        rgb[0] = 0.97f, rgb[1] = 0.95f, rgb[2] = 0.88f;
        return;
    }
    if (sdf < 0.035f)
    {
        rgb[0] = 0.08f, rgb[1] = 0.06f, rgb[2] = 0.05f;
        return;
    }
    // The ground: lighter at the top left, darker toward the bottom right.
    const float shade = 1.15f - 0.55f * (u + v) / 2;
    rgb[0] = d.r * shade, rgb[1] = d.g * shade, rgb[2] = d.b * shade;
}

std::vector<uint32_t> IPaint(const ISkillDrawing& d, unsigned side)
{
    std::vector<uint32_t> px((size_t)side * side);
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x)
        {
            float sum[3] = {};
            for (unsigned sy = 0; sy < 4; ++sy)
                for (unsigned sx = 0; sx < 4; ++sx)
                {
                    float rgb[3];
                    IShade(d, ((float)x + ((float)sx + 0.5f) / 4) / (float)side,
                           ((float)y + ((float)sy + 0.5f) / 4) / (float)side, rgb);
                    for (unsigned c = 0; c < 3; ++c)
                        sum[c] += rgb[c];
                }
            const auto channel = [](float v) { return (uint32_t)std::lround(std::clamp(v / 16, 0.0f, 1.0f) * 255); };
            px[(size_t)y * side + x] = 0xFF000000u | channel(sum[0]) << 16 | channel(sum[1]) << 8 | channel(sum[2]);
        }
    return px;
}

} // namespace

bool ContentWriteSkillIcon(const ContentSources&, const ContentRow& row, std::vector<uint8_t>* out,
                           std::string* error)
{
    static const std::string small = "picture.skill-icon.", large = "picture.skill-icon-large.";
    const bool isLarge = row.name.rfind(large, 0) == 0;
    if (!isLarge && row.name.rfind(small, 0) != 0)
    {
        *error = "not a skill icon: " + row.name;
        return false;
    }
    const uint32_t skill = (uint32_t)strtoul(row.name.c_str() + (isLarge ? large : small).size(), nullptr, 10);
    const ISkillDrawing* drawing = nullptr;
    for (const ISkillDrawing& d : s_drawings)
        if (d.skill == skill)
            drawing = &d;
    if (!drawing || skill >= SKILLS)
    {
        *error = row.name + ": no drawing for skill " + std::to_string(skill);
        return false;
    }
    const ConstSkillData* data = ConstSkillGetData(skill);
    const uint32_t named = isLarge ? data->iconLarge : data->icon;
    if (!named || named != row.base)
    {
        *error = row.name + ": the skill table names icon " + std::to_string(named) + ", not " +
                 std::to_string(row.base);
        return false;
    }
    const unsigned side = isLarge ? 128 : 64;
    const std::vector<uint8_t> bytes = uicontent::Tga32(side, side, IPaint(*drawing, side));
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
}
