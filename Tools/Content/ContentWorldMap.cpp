// The map window's pictures for the vale's world (world 2 of the world map, whose tiles the
// client's world-map tables name by archive id):
// - "picture.world-map.parchment.<x>.<y>": the painted map, 4 x 3 tiles of 512 texels, dark sepia
//   with faint lines every 64 texels (what shows where the character has not been);
// - "picture.world-map.satellite.<x>.<y>": the land seen from above, 2 x 2 tiles of 512 texels,
//   meadow green in broad bands (the client writes the explored area into their alpha);
// - "picture.world-map.chunk.<x>.<y>": the detailed chunk tiles around the vale (chunks 0 to 2
//   across, 0 to 3 down), 512 texels each, each its own colour with a dark edge and its number
//   (y x 16 + x) in large dark digits;
// - "picture.world-map.chunk-shading" (base id 52024): the opacity a chunk tile takes from its
//   explored share, clear at 0 and full at 1 along u;
// - "picture.world-map.arrow" (base id 23867): the player's position arrow, white, its point up;
// - "picture.world-map.observer-arrow" (base id 158487): the same arrow in pale blue, the compass's
//   arrow over the watched agent while observing;
// - "picture.world-map.footprint" (base id 66630): a mark of the player's travel on the map, a
//   dark brown dot with a soft edge;
// - the world map's cursors, 32 texels: "picture.world-map.cursor-close" (base id 52795, a
//   magnifier with a minus: the close view, where a held press zooms out),
//   "picture.world-map.cursor-whole" (52793, a magnifier with a plus: a click zooms in) and
//   "picture.world-map.cursor-drag" (89821, a cross of four arrows, also the map window's);
// - "picture.world-map.tag.<base id>": the art of the world map's location image lists, at the
//   size of the list's layout, each image of the list a round mark in the list's own colour with
//   a dark rim (the second image, the one under the mouse, lighter).
// All DXT3.
#include "Tools/Content/Content.h"

#include "Tests/Support/DdsWriter.h"
#include "Vy/Ui/Map/GmMapTagImages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{

constexpr unsigned kTileSide = 512;
constexpr unsigned kWorldChunksX = 16; // world 2's chunk grid across
constexpr unsigned kArrowSide = 64, kShadeSide = 64, kCursorSide = 32, kFootprintSide = 16;

// Digits 0-9 in 3 x 5 cells, row by row from the top, bit 2 the left column.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
constexpr unsigned kDigitCell = 24;

// Whether texel (x, y) lies on the number drawn centred in the tile.
bool IOnNumber(unsigned number, unsigned x, unsigned y)
{
    const std::string text = std::to_string(number);
    const unsigned width = (unsigned)text.size() * 4 * kDigitCell - kDigitCell, height = 5 * kDigitCell;
    const unsigned left = (kTileSide - width) / 2, top = (kTileSide - height) / 2;
    if (x < left || y < top || x >= left + width || y >= top + height)
        return false;
    const unsigned cx = (x - left) / kDigitCell, cy = (y - top) / kDigitCell;
    if (cx % 4 == 3)
        return false;
    const unsigned digit = (unsigned)(text[cx / 4] - '0');
    return (kDigits[digit][cy] >> (2 - cx % 4)) & 1;
}

uint32_t IChunkColour(unsigned index)
{
    // Hues a golden step apart, muted.
    const float h = std::fmod((float)index * 137.5f, 360.0f) / 60.0f;
    const float c = 0.55f, xq = c * (1 - std::fabs(std::fmod(h, 2.0f) - 1)), m = 0.25f;
    float r = 0, g = 0, b = 0;
    switch ((int)h)
    {
        case 0: r = c, g = xq; break;
        case 1: r = xq, g = c; break;
        case 2: g = c, b = xq; break;
        case 3: g = xq, b = c; break;
        case 4: r = xq, b = c; break;
        default: r = c, b = xq; break;
    }
    const auto byte = [&](float v) { return (uint32_t)std::lround((v + m) * 255); };
    return 0xFF000000u | byte(r) << 16 | byte(g) << 8 | byte(b);
}

uint32_t IParchment(unsigned x, unsigned y)
{
    if (x % 64 == 0 || y % 64 == 0)
        return 0xFF6A5A40;
    return 0xFF3A3226;
}

uint32_t ISatellite(unsigned x, unsigned y)
{
    return ((x + y) / 48) % 2 ? 0xFF4C7A3C : 0xFF5E8C46;
}

uint32_t IArrow(unsigned x, unsigned y)
{
    // A point at the top, its base notched.
    const float fx = ((float)x + 0.5f) / kArrowSide - 0.5f, fy = ((float)y + 0.5f) / kArrowSide;
    const bool inside = fy > 0.05f && fy < 0.95f && std::fabs(fx) < 0.42f * (fy - 0.05f) / 0.9f &&
                        !(fy > 0.7f && std::fabs(fx) < 0.42f * (fy - 0.7f) / 0.25f);
    return inside ? 0xFFFFFFFF : 0x00FFFFFF;
}

uint32_t IFootprint(unsigned x, unsigned y)
{
    const float fx = (float)x + 0.5f - kFootprintSide / 2.0f, fy = (float)y + 0.5f - kFootprintSide / 2.0f;
    const float r = std::sqrt(fx * fx + fy * fy) / (kFootprintSide / 2.0f);
    const float a = std::clamp((1 - r) * 3, 0.0f, 1.0f);
    return (uint32_t)std::lround(a * 220) << 24 | 0x3A2410;
}

// A magnifier: a ring with its handle to the lower right, a minus inside, and the plus's
// upright when plus is set; white with a dark rim.
uint32_t IMagnifier(unsigned x, unsigned y, bool plus)
{
    const float fx = (float)x + 0.5f - 12, fy = (float)y + 0.5f - 12, r = std::sqrt(fx * fx + fy * fy);
    const bool ring = r >= 7 && r <= 10;
    const bool handle = x >= 18 && y >= 18 && x < 30 && y < 30 && std::abs((int)x - (int)y) <= 2;
    const bool minus = std::fabs(fy) <= 1 && std::fabs(fx) <= 4.5f;
    const bool upright = plus && std::fabs(fx) <= 1 && std::fabs(fy) <= 4.5f;
    if (ring || handle || minus || upright)
        return 0xFFFFFFFF;
    const bool rim = (r >= 6 && r <= 11) || (x >= 17 && y >= 17 && x < 31 && y < 31 && std::abs((int)x - (int)y) <= 3);
    return rim ? 0xFF202020 : 0x00000000;
}

// Four arrows out from the centre.
uint32_t IDragCross(unsigned x, unsigned y)
{
    const int dx = std::abs((int)x * 2 + 1 - (int)kCursorSide), dy = std::abs((int)y * 2 + 1 - (int)kCursorSide);
    const int along = std::max(dx, dy), across = std::min(dx, dy);
    const bool shaft = across <= 2 && along <= 26;
    const bool head = along >= 18 && along <= 30 && across <= 30 - along;
    return shaft || head ? 0xFFFFFFFF : 0x00000000;
}

// A location image list's art: its images in rows across the art, each a round mark.
bool ITagArt(uint32_t file, std::vector<uint8_t>* out)
{
    for (unsigned list = 0; list < LOCATION_IMAGE_LISTS; ++list)
    {
        if (kGmMapImageLists[list].file != file)
            continue;
        const GmMapImageLayout& l = kGmMapImageLayouts[kGmMapImageLists[list].layout];
        const unsigned columns = std::max(1u, l.artWidth / l.imageWidth);
        const uint32_t colour = IChunkColour(list * 7 + 3);
        const std::vector<uint8_t> bytes = ddsfile::Dxt3(l.artWidth, l.artHeight, [&](unsigned x, unsigned y) -> uint32_t {
            const unsigned image = (y / l.imageHeight) * columns + x / l.imageWidth;
            const float cx = (float)(x % l.imageWidth) + 0.5f - l.imageWidth / 2.0f;
            const float cy = (float)(y % l.imageHeight) + 0.5f - l.imageHeight / 2.0f;
            const float r = std::sqrt(cx * cx + cy * cy) / (float)std::min(l.imageWidth, l.imageHeight);
            if (image >= l.imageCount || r > 0.3f)
                return 0;
            if (r > 0.24f)
                return 0xFF201810;
            return image == 1 ? (colour | 0x404040) : colour;
        });
        out->insert(out->end(), bytes.begin(), bytes.end());
        return true;
    }
    return false;
}

uint32_t IChunkShade(unsigned x, unsigned)
{
    const uint32_t v = 0xFF * x / (kShadeSide - 1);
    return v << 24 | 0xFFFFFF;
}

void IPut(unsigned side, const std::function<uint32_t(unsigned, unsigned)>& texel, std::vector<uint8_t>* out)
{
    const std::vector<uint8_t> bytes = ddsfile::Dxt3(side, side, texel);
    out->insert(out->end(), bytes.begin(), bytes.end());
}

} // namespace

bool ContentWriteWorldMap(const ContentSources&, const ContentRow& row, std::vector<uint8_t>* out, std::string* error)
{
    unsigned x = 0, y = 0;
    if (sscanf(row.name.c_str(), "picture.world-map.parchment.%u.%u", &x, &y) == 2)
        IPut(kTileSide, IParchment, out);
    else if (sscanf(row.name.c_str(), "picture.world-map.satellite.%u.%u", &x, &y) == 2)
        IPut(kTileSide, ISatellite, out);
    else if (sscanf(row.name.c_str(), "picture.world-map.chunk.%u.%u", &x, &y) == 2)
    {
        const unsigned index = y * kWorldChunksX + x;
        const uint32_t colour = IChunkColour(index);
        IPut(kTileSide,
             [&](unsigned tx, unsigned ty)
             {
                 if (tx < 6 || ty < 6 || tx >= kTileSide - 6 || ty >= kTileSide - 6)
                     return (colour >> 1 & 0x7F7F7F) | 0xFF000000u;
                 return IOnNumber(index, tx, ty) ? 0xFF202020u : colour;
             },
             out);
    }
    else if (row.name == "picture.world-map.chunk-shading")
        IPut(kShadeSide, IChunkShade, out);
    else if (row.name == "picture.world-map.arrow")
        IPut(kArrowSide, IArrow, out);
    else if (row.name == "picture.world-map.observer-arrow")
        IPut(kArrowSide, [](unsigned tx, unsigned ty) { return IArrow(tx, ty) & 0xFF9CC8FFu; }, out);
    else if (row.name == "picture.world-map.footprint")
        IPut(kFootprintSide, IFootprint, out);
    else if (row.name == "picture.world-map.cursor-close" || row.name == "picture.world-map.cursor-whole")
    {
        const bool plus = row.name == "picture.world-map.cursor-whole";
        IPut(kCursorSide, [plus](unsigned tx, unsigned ty) { return IMagnifier(tx, ty, plus); }, out);
    }
    else if (row.name == "picture.world-map.cursor-drag")
        IPut(kCursorSide, IDragCross, out);
    else if (sscanf(row.name.c_str(), "picture.world-map.tag.%u", &x) == 1)
    {
        if (!ITagArt(x, out))
        {
            *error = row.name + " is no location image list's art";
            return false;
        }
    }
    else
    {
        *error = "not a world-map picture: " + row.name;
        return false;
    }
    return true;
}
