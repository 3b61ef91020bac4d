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
//   texels, fields in a grid of hedges crossed by a river, for the static image layer;
// - the map view's layers over the tiles, each 128 x 128 and seamless (they repeat across the
//   world and the drifts scroll), under the ids the view opens:
//   - "map-art.overlay" (72168): a faint paper grain. The view darkens the map by the texture's
//     colour (black leaves the map as it is, white blacks it out), so the grain is opaque and dark;
//   - "map-art.drift-shadow" (72304): the drifting clouds' shadows, darkened the same way;
//   - "map-art.drift-cloud.0" (78881) and "map-art.drift-cloud.1" (78880): the two drifting cloud
//     layers, thin white haze blended by their alpha, mostly clear;
// - "map-art.quest-marker" (111829): the view's two quest markers side by side, 64 x 32, each
//   inside its inscribed circle since they turn: on the left a gold ring round a four-pointed
//   star (the quest on this map, spinning), on the right a gold arrow pointing right (toward a
//   quest on another map).
// - the compass's pings, white (the ping's colour tints them), added to what lies under them:
//   "map-art.ping-spot" (COMPASS_PING_CENTRE_FILE), 32 x 32, a soft round spot at the ping's point;
//   "map-art.ping-ring" (COMPASS_PING_RING_FILE), 64 x 64, the wave: a thin ring near its edge, its
//   border clear (the compass stretches it over its disc with clamped coordinates).
#include "Tools/Content/Content.h"

#include "Tests/Support/DdsWriter.h"
#include "Vy/Ui/Compass/CompassArt.h"
#include "Vy/Ui/Map/GmMapAgentLayer.h"
#include "Vy/Ui/Map/GmMapMarkerLayer.h"
#include "Vy/Ui/Map/View/GmMapView.h"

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

constexpr unsigned kDriftSide = 128;

// A seamless pattern over a square of kDriftSide: the mean of waves whose whole number of periods
// fits the side along both axes, scaled to 0..1.
struct IWave
{
    int kx, ky;
    float phase;
};
template <size_t N>
float IWaves(unsigned x, unsigned y, const IWave (&waves)[N])
{
    const float turn = 6.2831853f / (float)kDriftSide;
    float sum = 0;
    for (const IWave& w : waves)
        sum += std::cos(turn * (float)(w.kx * (int)x + w.ky * (int)y) + w.phase);
    return 0.5f + 0.5f * sum / (float)N;
}

constexpr IWave kGrainWaves[] = {{7, 3, 0.3f}, {-5, 9, 1.7f}, {13, -11, 2.9f}, {2, 17, 4.1f}, {-19, 6, 5.3f}};
// Cloud banks a few to the texture: a small world shows only part of the texture (its scale is
// the world's chunks over twelve), so the banks are small enough to be several across it.
constexpr IWave kCloudWaves[][3] = {{{9, 4, 0.4f}, {-6, 11, 2.2f}, {13, -7, 4.0f}},
                                    {{8, -10, 1.1f}, {12, 5, 3.3f}, {-4, 13, 5.5f}}};

uint32_t IGrey(float level)
{
    const uint32_t v = (uint32_t)std::lround(255 * std::clamp(level, 0.0f, 1.0f));
    return 0xFF000000 | v << 16 | v << 8 | v;
}

// The grain darkens by up to a tenth.
uint32_t IOverlayTexel(unsigned x, unsigned y)
{
    return IGrey(0.1f * IWaves(x, y, kGrainWaves));
}

// The shadows darken by up to an eighth where the first cloud layer is thick.
uint32_t IShadowTexel(unsigned x, unsigned y)
{
    return IGrey(0.125f * std::clamp((IWaves(x, y, kCloudWaves[0]) - 0.5f) * 2.5f, 0.0f, 1.0f));
}

// Thin white haze, at most an eighth opaque, over about a third of the texture.
template <unsigned Layer>
uint32_t ICloudTexel(unsigned x, unsigned y)
{
    return IAlpha(0.125f * std::clamp((IWaves(x, y, kCloudWaves[Layer]) - 0.6f) * 3, 0.0f, 1.0f), 0xFFFFFF);
}

constexpr uint32_t kQuestGold = 0xF0C030, kQuestOutline = 0x402808;

// Coverage 0..1 of a shape whose signed distance (negative inside, texels) is d, with a one-texel
// dark outline.
uint32_t IOutlined(float d)
{
    if (d < -0.5f)
        return IAlpha(1, kQuestGold);
    return IAlpha(1.5f - d, kQuestOutline);
}

uint32_t IQuestMarkerTexel(unsigned x, unsigned y)
{
    const float fx = (float)(x % 32) + 0.5f - 16, fy = y + 0.5f - 16;
    const float r = std::sqrt(fx * fx + fy * fy);
    if (r > 14.5f)
        return 0;
    if (x < 32)
    {
        // A ring of radius 12 and a star whose points reach 9 along the axes.
        const float ring = std::fabs(r - 12) - 1.5f;
        const float ax = std::fabs(fx), ay = std::fabs(fy);
        const float star = std::min(ax + ay * 3, ay + ax * 3) / 3 - 3;
        return IOutlined(std::min(ring, star));
    }
    // An arrow pointing right: a head from x = 13 back to x = 1, a shaft back to x = -11.
    const float head = std::max(std::fabs(fy) - (13 - fx) * 0.75f, 1 - fx);
    const float shaft = std::max(std::fabs(fy) - 3, std::max(fx - 1, -11 - fx));
    return IOutlined(std::min(head, shaft));
}

uint32_t IPingSpotTexel(unsigned x, unsigned y)
{
    const float dx = x + 0.5f - 16, dy = y + 0.5f - 16;
    return IAlpha((11 - std::sqrt(dx * dx + dy * dy)) / 4, 0xFFFFFF);
}

uint32_t IPingRingTexel(unsigned x, unsigned y)
{
    return IAlpha(IRing(x + 0.5f, y + 0.5f, 32, 27, 3), 0xFFFFFF);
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
    else if (row.name == "map-art.overlay" && row.base == GM_MAP_VIEW_OVERLAY_FILE)
        ContentPutTga(kDriftSide, kDriftSide, IOverlayTexel, out);
    else if (row.name == "map-art.drift-shadow" && row.base == GM_MAP_VIEW_DRIFT_SHADOW_FILE)
        ContentPutTga(kDriftSide, kDriftSide, IShadowTexel, out);
    else if (row.name == "map-art.drift-cloud.0" && row.base == GM_MAP_VIEW_DRIFT_CLOUD_FILES[0])
        ContentPutTga(kDriftSide, kDriftSide, ICloudTexel<0>, out);
    else if (row.name == "map-art.drift-cloud.1" && row.base == GM_MAP_VIEW_DRIFT_CLOUD_FILES[1])
        ContentPutTga(kDriftSide, kDriftSide, ICloudTexel<1>, out);
    else if (row.name == "map-art.quest-marker" && row.base == GM_MAP_VIEW_MARKER_FILE)
        ContentPutTga(64, 32, IQuestMarkerTexel, out);
    else if (row.name == "map-art.ping-spot" && row.base == COMPASS_PING_CENTRE_FILE)
        ContentPutTga(32, 32, IPingSpotTexel, out);
    else if (row.name == "map-art.ping-ring" && row.base == COMPASS_PING_RING_FILE)
        ContentPutTga(64, 64, IPingRingTexel, out);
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
