// The guild cape pictures (DXT5, drawn here) that a cape is rendered from, each under the base id
// the client's guild tables give it:
// - "picture.cape.shape.<i>": the nine shapes' cloth, 256 x 128, light grey with soft folds that
//   the guild or team colour tints; opaque inside the shape's outline, clear outside (the shapes
//   differ in the hem: straight, pointed, forked, rounded, three points, notched, waved, stepped,
//   slanted);
// - "picture.cape.finish.<i>": the shape's finish layer, a trim along its outline whose alpha
//   lies in the lower mask (below 128, doubled when the cape unpacks it), clear elsewhere;
// - "picture.cape.pattern.<i>": the 32 patterns and the default one, 256 x 128, whose alpha says
//   where the pattern colour goes (stripes, bands, diagonals, chevrons, quarters, crosses,
//   borders, chequers at several sizes);
// - "picture.cape.emblem.<i>": the 174 emblems, 128 x 128 (placed at x = 104 on the cape), white
//   stars, polygons and rings whose alpha lies in the lower mask.
#include "Tools/Content/Content.h"

#include "Tests/Support/DdsWriter.h"
#include "Vy/Const/ConstSmall.h"

#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

constexpr unsigned kCapeWidth = 256, kCapeHeight = 128, kEmblemSide = 128;
constexpr unsigned kTrim = 8;         // the finish layer's trim, in texels
constexpr uint8_t kFinishAlpha = 100; // lower mask: 200 once unpacked
constexpr uint8_t kEmblemAlpha = 120; // lower mask: 240 once unpacked
constexpr float kPi = 3.14159265f;

// The hem of shape `shape` at column x: the first row below the cloth.
unsigned IHem(unsigned shape, unsigned x)
{
    const float u = ((float)x + 0.5f) / kCapeWidth; // 0 to 1 across
    const float h = kCapeHeight;
    float hem = h;
    switch (shape)
    {
        case 1:
            hem = h - 40 + 40 * (1 - std::fabs(2 * u - 1));
            break; // pointed
        case 2:
            hem = h - 40 * (1 - std::fabs(2 * u - 1));
            break; // forked
        case 3:
            hem = h - 40 + 40 * std::sqrt(std::max(0.0f, 1 - (2 * u - 1) * (2 * u - 1)));
            break; // rounded
        case 4:
            hem = h - 30 + 30 * (1 - std::fabs(std::fmod(3 * u, 1.0f) * 2 - 1));
            break; // three points
        case 5:
            hem = std::fabs(u - 0.5f) < 0.12f ? h - 32 : h;
            break; // notched
        case 6:
            hem = h - 12 + 12 * std::sin(u * 4 * kPi);
            break; // waved
        case 7:
            hem = h - 16 * (float)(std::min(3u, (unsigned)(std::fabs(2 * u - 1) * 4)));
            break; // stepped
        case 8:
            hem = h - 40 * u;
            break; // slanted
        default:
            break; // straight
    }
    return (unsigned)std::clamp(hem, 1.0f, h);
}

using IRgba = std::vector<uint8_t>; // R, G, B, A per texel, rows from the top

void IPut(IRgba* px, unsigned width, unsigned x, unsigned y, uint8_t grey, uint8_t alpha)
{
    uint8_t* p = &(*px)[((size_t)y * width + x) * 4];
    p[0] = p[1] = p[2] = grey;
    p[3] = alpha;
}

IRgba IShape(unsigned shape, bool finish)
{
    IRgba px((size_t)kCapeWidth * kCapeHeight * 4);
    for (unsigned y = 0; y < kCapeHeight; ++y)
        for (unsigned x = 0; x < kCapeWidth; ++x)
        {
            const unsigned hem = IHem(shape, x);
            const bool inside = y < hem;
            if (!finish)
            {
                const float fold =
                    0.05f * std::sin((float)x * 2 * kPi / 32) + 0.03f * (float)y / kCapeHeight;
                IPut(&px, kCapeWidth, x, y, (uint8_t)std::lround(255 * (0.80f - fold)),
                     inside ? 255 : 0);
                continue;
            }
            // The trim: near the sides, the top or the hem.
            const bool trim =
                inside && (x < kTrim || x >= kCapeWidth - kTrim || y < kTrim || y + kTrim >= hem);
            IPut(&px, kCapeWidth, x, y, 0xC0, trim ? kFinishAlpha : 0);
        }
    return px;
}

IRgba IPattern(unsigned pattern)
{
    const unsigned kind = pattern % 8, size = 16u << (pattern / 8 % 3); // 16, 32 or 64 texels
    IRgba px((size_t)kCapeWidth * kCapeHeight * 4);
    for (unsigned y = 0; y < kCapeHeight; ++y)
        for (unsigned x = 0; x < kCapeWidth; ++x)
        {
            const int cx = (int)x - (int)kCapeWidth / 2, cy = (int)y - (int)kCapeHeight / 2;
            bool on = false;
            switch (kind)
            {
                case 0:
                    on = x / size % 2 == 0;
                    break; // stripes
                case 1:
                    on = y / (size / 2) % 2 == 1;
                    break; // bands
                case 2:
                    on = (x + y) / size % 2 == 0;
                    break; // diagonals
                case 3:
                    on = ((unsigned)std::abs(cx) + y) / size % 2 == 0;
                    break; // chevrons
                case 4:
                    on = (cx < 0) != (cy < 0);
                    break; // quarters
                case 5:
                    on = (unsigned)std::abs(cx) < size / 2 || (unsigned)std::abs(cy) < size / 4;
                    break; // cross
                case 6:
                    on = x < size / 2 || x >= kCapeWidth - size / 2 || y < size / 4 ||
                         y >= kCapeHeight - size / 4;
                    break; // border
                default:
                    on = (x / size + y / size) % 2 == 0;
                    break; // chequers
            }
            IPut(&px, kCapeWidth, x, y, 0xFF, on ? 255 : 0);
        }
    return px;
}

IRgba IEmblem(unsigned emblem)
{
    const unsigned points = 3 + emblem % 6;
    const bool star = emblem / 6 % 2 != 0, ring = emblem / 12 % 2 != 0;
    const float turn = 0.37f * (float)emblem, outer = 40 + (float)(emblem % 5) * 4;
    IRgba px((size_t)kEmblemSide * kEmblemSide * 4);
    for (unsigned y = 0; y < kEmblemSide; ++y)
        for (unsigned x = 0; x < kEmblemSide; ++x)
        {
            const float dx = (float)x + 0.5f - kEmblemSide / 2.0f,
                        dy = (float)y + 0.5f - kEmblemSide / 2.0f;
            const float r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx) + turn;
            // The outline's radius at this angle: a polygon, or a star whose points reach outer.
            const float sector = 2 * kPi / (float)points;
            const float t =
                std::fabs(std::fmod(a + 8 * kPi, sector) / sector * 2 - 1); // 1 at a point
            const float edge = star ? outer * (0.45f + 0.55f * t)
                                    : outer * std::cos(kPi / (float)points) /
                                          std::cos((1 - t) * kPi / (float)points);
            bool on = r < edge;
            if (ring)
                on = on || std::fabs(r - (outer + 10)) < 3;
            IPut(&px, kEmblemSide, x, y, 0xFF, on ? kEmblemAlpha : 0);
        }
    return px;
}

void IDxt5(unsigned width, unsigned height, const IRgba& px, std::vector<uint8_t>* out)
{
    std::vector<uint8_t> blocks(
        (size_t)squish::GetStorageRequirements((int)width, (int)height, squish::kDxt5));
    squish::CompressImage(px.data(), (int)width, (int)height, blocks.data(),
                          squish::kDxt5 | squish::kColourRangeFit);
    const std::vector<uint8_t> dds = ddsfile::Dxt5(width, height, blocks);
    out->insert(out->end(), dds.begin(), dds.end());
}

} // namespace

std::vector<ContentNamed> ContentCapeNames()
{
    std::vector<ContentNamed> named;
    for (unsigned i = 0; i < ConstGuildGetShapeCount(); ++i)
    {
        named.push_back(
            {"picture.cape.shape." + std::to_string(i), ConstGuildGetShape(i)->fileId[0]});
        named.push_back(
            {"picture.cape.finish." + std::to_string(i), ConstGuildGetShape(i)->fileId[1]});
    }
    for (unsigned i = 0; i <= CONST_GUILD_PATTERNS; ++i)
        named.push_back({"picture.cape.pattern." + std::to_string(i), ConstGuildGetPattern(i)});
    for (unsigned i = 0; i < CONST_GUILD_EMBLEMS; ++i)
        if (const uint32_t id = ConstGuildGetEmblem(i))
            named.push_back({"picture.cape.emblem." + std::to_string(i), id});
    return named;
}

bool ContentWriteCape(const ContentSources&, const ContentRow& row, std::vector<uint8_t>* out,
                      std::string* error)
{
    for (const ContentNamed& name : ContentCapeNames())
    {
        if (name.name != row.name || name.base != row.base)
            continue;
        unsigned index = 0;
        char what[16] = {};
        sscanf(row.name.c_str(), "picture.cape.%15[a-z].%u", what, &index);
        const std::string kind = what;
        if (kind == "emblem")
            IDxt5(kEmblemSide, kEmblemSide, IEmblem(index), out);
        else if (kind == "pattern")
            IDxt5(kCapeWidth, kCapeHeight, IPattern(index), out);
        else
            IDxt5(kCapeWidth, kCapeHeight, IShape(index, kind == "finish"), out);
        return true;
    }
    *error = "not a cape picture the guild tables name: " + row.name + " (" +
             std::to_string(row.base) + ")";
    return false;
}
