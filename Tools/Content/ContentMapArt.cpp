// The map window's pictures, rows "map-art.<what>" (writer "map-art"):
// - "map-art.marker-well" (base kContentMarkerIconWell): the icon of the vale's well marker, a
//   32 x 32 stone-grey well ring with a blue middle on a clear ground;
// - "map-art.marker-highlight" (MARKER_HIGHLIGHT_FILE): the soft white ring under the marker the
//   view follows;
// - "map-art.agent-dots" (GM_MAP_AGENT_DOT_FILE): 64 x 64, white on clear, its top half drawn: a
//   round dot on the left, a diamond on the right (the observed agents' two dot kinds);
// - "map-art.agent-highlight" (GM_MAP_AGENT_HIGHLIGHT_FILE): the followed agent's ring in the
//   same two halves. The map's highlight has an id of its own: the archive's 50466 is a sound;
// - "map-art.static-meadow" (base kContentStaticMapMeadow): a pre-drawn map of 300 x 200 DXT1
//   texels, fields in a grid of hedges crossed by a river, for the static image layer.
#include "Tools/Content/Content.h"

#include "Tests/Support/DdsWriter.h"
#include "Vy/Ui/Map/GmMapAgentLayer.h"
#include "Vy/Ui/Map/GmMapMarkerLayer.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr unsigned kStaticWidth = 300, kStaticHeight = 200;

// Coverage 0..1 of a ring of the given radius and half width around the centre of a square.
float IRing(float x, float y, float centre, float radius, float half)
{
    const float d = std::sqrt((x - centre) * (x - centre) + (y - centre) * (y - centre));
    return std::clamp(1 - std::fabs(d - radius) / half, 0.0f, 1.0f);
}

uint32_t IAlpha(float a, uint32_t rgb)
{
    return (uint32_t)std::lround(255 * std::clamp(a, 0.0f, 1.0f)) << 24 | (rgb & 0xFFFFFF);
}

uint32_t IWellTexel(unsigned x, unsigned y)
{
    const float fx = x + 0.5f, fy = y + 0.5f;
    const float d = std::sqrt((fx - 16) * (fx - 16) + (fy - 16) * (fy - 16));
    if (d < 8)
        return 0xFF2860C0; // the water
    if (d < 13)
        return 0xFF909088; // the stones
    if (d < 14.5f)
        return 0xFF202020; // their outline
    return 0;
}

uint32_t IMarkerHighlightTexel(unsigned x, unsigned y)
{
    return IAlpha(IRing(x + 0.5f, y + 0.5f, 16, 12, 4), 0xFFFFFF);
}

// The texel of a 64 x 64 picture whose top left and top right quadrants hold the two shapes.
uint32_t IHalves(unsigned x, unsigned y, bool ring)
{
    if (y >= 32)
        return 0;
    const float fx = (float)(x % 32) + 0.5f, fy = y + 0.5f;
    if (ring)
        return IAlpha(IRing(fx, fy, 16, 12, 3), 0xFFFFFF);
    if (x < 32)
        return IAlpha(13 - std::sqrt((fx - 16) * (fx - 16) + (fy - 16) * (fy - 16)), 0xFFFFFF);
    return IAlpha(13 - (std::fabs(fx - 16) + std::fabs(fy - 16)), 0xFFFFFF);
}

uint16_t I565(uint32_t rgb)
{
    return (uint16_t)(((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31));
}

// One solid colour per 4 x 4 block: fields of two greens in 40-texel squares, hedges between them,
// a river running down from the top left.
std::vector<uint8_t> IStaticMeadow()
{
    std::vector<uint8_t> blocks;
    for (unsigned by = 0; by < kStaticHeight / 4; ++by)
        for (unsigned bx = 0; bx < (kStaticWidth + 3) / 4; ++bx)
        {
            const unsigned x = bx * 4, y = by * 4;
            uint32_t rgb = ((x / 40 + y / 40) % 2) ? 0x78A050 : 0x90B860;
            if (x % 40 < 4 || y % 40 < 4)
                rgb = 0x405828;
            const int river = (int)(x * 2 / 3) - (int)y;
            if (river > -8 && river < 8)
                rgb = 0x3068B0;
            const uint16_t c = I565(rgb);
            for (uint8_t b : {(uint8_t)c, (uint8_t)(c >> 8), (uint8_t)c, (uint8_t)(c >> 8), (uint8_t)0, (uint8_t)0,
                              (uint8_t)0, (uint8_t)0})
                blocks.push_back(b);
        }
    return ddsfile::Dxt1(kStaticWidth, kStaticHeight, blocks);
}

} // namespace

bool ContentWriteMapArt(const ContentSources&, const ContentRow& row, std::vector<uint8_t>* out, std::string* error)
{
    if (row.name == "map-art.marker-well" && row.base == kContentMarkerIconWell)
        ContentPutTga(32, 32, IWellTexel, out);
    else if (row.name == "map-art.marker-highlight" && row.base == MARKER_HIGHLIGHT_FILE)
        ContentPutTga(32, 32, IMarkerHighlightTexel, out);
    else if (row.name == "map-art.agent-dots" && row.base == GM_MAP_AGENT_DOT_FILE)
        ContentPutTga(64, 64, [](unsigned x, unsigned y) { return IHalves(x, y, false); }, out);
    else if (row.name == "map-art.agent-highlight" && row.base == GM_MAP_AGENT_HIGHLIGHT_FILE)
        ContentPutTga(64, 64, [](unsigned x, unsigned y) { return IHalves(x, y, true); }, out);
    else if (row.name == "map-art.static-meadow" && row.base == kContentStaticMapMeadow)
    {
        const std::vector<uint8_t> bytes = IStaticMeadow();
        out->insert(out->end(), bytes.begin(), bytes.end());
    }
    else
    {
        *error = "not a map picture: " + row.name + " (" + std::to_string(row.base) + ")";
        return false;
    }
    return true;
}
