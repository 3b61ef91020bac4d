// Pictures the client loads by a fixed id outside the interface kit: "picture.shadow-blob" (base
// id 9087), the soft round spot under agents without a silhouette shadow: white (full shadow) in
// the middle fading to black (none) at the edge, as the silhouettes are drawn; and
// "picture.reflection-cube" (base id 296939), the cube map a player's armour reflects where the
// map has none of its own: a pale sky above, a darker ground below, a horizon around.
// "picture.texture.<what>": the textures of the content's own models (Content.h names their base
// ids), small 32-bit pictures: the character's skin, the first backdrop's grass and its birds'
// dark feathers, the fourth backdrop's stone tiles, its night sky with stars and its golden halo,
// the vale's crate planks, barrel staves, bush and tree leaves, tree bark, the sword's steel and
// the wolf's grey fur.
// "picture.texture.grass": the blades of the vale's grass cards, DXT3 of 64 x 64 texels (the
// ground cover packs its cards' textures into one DXT3 atlas), the blades' shape in the alpha.
// "picture.tile.vale-ground": the vale's terrain tile, grass over earth, a DXT3 picture of 256 x 256
// texels as the map compiler leaves tile textures (the client makes its blend pieces on load).
// "picture.icon.fallback" (base id 54560) and "picture.icon.fallback-mask" (54561): the item
// picture shown for a model without one, a slate tile with a pale diamond, and its mask, whose
// alpha marks the diamond as the part a dye tints.
// "picture.select-ring" (base id 9089) and "picture.select-ring-dashed" (9091): the rings under a
// selected and a targeted agent, white with their shape in the alpha; "picture.footprints" (87548):
// four prints a row in two rows (left and right feet of two kinds), dark, their shape in the alpha,
// and "picture.footprints-detailed" (191423), the same prints for the footprints' material file;
// "picture.overhead-bar" (95099) and "picture.target-pointer" (104587): the health bar over a
// hurt or marked character and the pointer over the target (see IBarTexel, IPointerTexel).
// "picture.mission.<mission>" (base id the mission's picture file): the picture of a map the
// windows show beside its name (the observer's card among them), a bird's view of meadows, fields
// and a river, different for each map, inside a dark frame.
#include "Tools/Content/Content.h"

#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/MapFileWriter.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/AgentView/AvFootprint.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/AgentView/AvShadow.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Const/ConstMission.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

constexpr unsigned kBlobSide = 64;

std::vector<uint32_t> IBlobPixels()
{
    std::vector<uint32_t> px((size_t)kBlobSide * kBlobSide);
    const float centre = (kBlobSide - 1) / 2.0f;
    for (unsigned y = 0; y < kBlobSide; ++y)
        for (unsigned x = 0; x < kBlobSide; ++x)
        {
            const float dx = (float)x - centre, dy = (float)y - centre;
            const float r = std::min(std::sqrt(dx * dx + dy * dy) / (kBlobSide / 2.0f), 1.0f);
            const float falloff = 1 - r * r * (3 - 2 * r); // smooth from 1 in the middle to 0
            const uint32_t v = (uint32_t)std::lround(255 * falloff);
            px[(size_t)y * kBlobSide + x] = 0xFF000000u | v << 16 | v << 8 | v;
        }
    return px;
}

// A small deterministic noise in [0, 1) of a texel.
float INoise(unsigned x, unsigned y, unsigned seed)
{
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (float)((h ^ (h >> 16)) & 0xFFFF) / 65536.0f;
}

uint32_t IRgb(float r, float g, float b)
{
    const auto channel = [](float v) { return (uint32_t)std::lround(std::clamp(v, 0.0f, 1.0f) * 255); };
    return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

constexpr unsigned kTextureSide = 64;

// The texel (x, y) of a model texture.
using ITexel = uint32_t (*)(unsigned x, unsigned y);

uint32_t ISkinTexel(unsigned x, unsigned y)
{
    const float n = 0.04f * INoise(x, y, 1) - 0.02f * (float)y / kTextureSide;
    return IRgb(0.82f + n, 0.62f + n, 0.48f + n);
}

uint32_t IGrassTexel(unsigned x, unsigned y)
{
    const float n = INoise(x, y, 2);
    return IRgb(0.26f + 0.10f * n, 0.38f + 0.16f * n, 0.18f + 0.06f * n);
}

uint32_t IFeatherTexel(unsigned x, unsigned y)
{
    const float n = 0.08f * INoise(x, y, 3);
    return IRgb(0.16f + n, 0.15f + n, 0.14f + n);
}

uint32_t IStoneTexel(unsigned x, unsigned y)
{
    // Tiles of 16 texels with dark joints between them.
    const bool joint = x % 16 == 0 || y % 16 == 0;
    const float n = 0.10f * INoise(x / 16, y / 16, 4) + 0.05f * INoise(x, y, 5);
    return joint ? IRgb(0.10f, 0.11f, 0.14f) : IRgb(0.34f + n, 0.36f + n, 0.42f + n);
}

uint32_t INightTexel(unsigned x, unsigned y)
{
    // Deep blue at the top (v = 0) paling toward the horizon, with sparse stars.
    const float v = (float)y / (kTextureSide - 1);
    if (INoise(x, y, 6) > 0.985f && v < 0.7f)
        return IRgb(0.9f, 0.9f, 0.8f);
    return IRgb(0.04f + 0.10f * v, 0.06f + 0.14f * v, 0.16f + 0.22f * v);
}

uint32_t IHaloTexel(unsigned x, unsigned y)
{
    const float n = 0.08f * INoise(x, y, 7);
    return IRgb(0.95f + n, 0.80f + n, 0.35f + n);
}

// Inside the fallback picture's diamond.
bool IInDiamond(unsigned x, unsigned y)
{
    const int dx = std::abs((int)(2 * x + 1) - (int)kTextureSide),
              dy = std::abs((int)(2 * y + 1) - (int)kTextureSide);
    return dx + dy < (int)kTextureSide * 3 / 4;
}

uint32_t IFallbackTexel(unsigned x, unsigned y)
{
    const bool frame = x < 3 || y < 3 || x >= kTextureSide - 3 || y >= kTextureSide - 3;
    if (frame)
        return IRgb(0.55f, 0.58f, 0.62f);
    return IInDiamond(x, y) ? IRgb(0.78f, 0.80f, 0.84f) : IRgb(0.20f, 0.22f, 0.26f);
}

uint32_t IFallbackMaskTexel(unsigned x, unsigned y)
{
    return IInDiamond(x, y) ? 0xFFFFFFFFu : 0x00FFFFFFu;
}

uint32_t IPlankTexel(unsigned x, unsigned y)
{
    // Boards 16 texels wide with dark gaps and a grain along them.
    const float grain = 0.06f * INoise(x / 16, y, 8) + 0.04f * INoise(x, y, 9);
    return x % 16 == 0 ? IRgb(0.18f, 0.11f, 0.06f) : IRgb(0.55f + grain, 0.38f + grain, 0.20f + grain);
}

uint32_t IStaveTexel(unsigned x, unsigned y)
{
    // Staves 8 texels wide, two dark iron hoops across them.
    if ((y >= 10 && y < 14) || (y >= 50 && y < 54))
        return IRgb(0.22f, 0.22f, 0.24f);
    const float grain = 0.05f * INoise(x / 8, y, 10) + 0.04f * INoise(x, y, 11);
    return x % 8 == 0 ? IRgb(0.25f, 0.15f, 0.08f) : IRgb(0.48f + grain, 0.30f + grain, 0.15f + grain);
}

uint32_t ILeafTexel(unsigned x, unsigned y)
{
    const float n = INoise(x / 2, y / 2, 12), m = 0.1f * INoise(x, y, 13);
    return IRgb(0.12f + 0.10f * n + m, 0.32f + 0.22f * n + m, 0.10f + 0.06f * n);
}

uint32_t IBarkTexel(unsigned x, unsigned y)
{
    const float n = 0.12f * INoise(x / 3, y / 12, 14) + 0.05f * INoise(x, y, 15);
    return IRgb(0.30f + n, 0.21f + n, 0.13f + n);
}

uint32_t ISteelTexel(unsigned x, unsigned y)
{
    const float n = 0.06f * INoise(x, y, 16) + 0.10f * (float)x / kTextureSide;
    return IRgb(0.62f + n, 0.64f + n, 0.68f + n);
}

// The wolf's fur: streaked grey in four bands down the picture, lightest on its back, darker on
// its flanks, darker again under it and at its ends, and near black for the nose and the eyes.
uint32_t IWolfFurTexel(unsigned x, unsigned y)
{
    static const float bands[4] = {0.60f, 0.48f, 0.36f, 0.07f};
    const float grey = bands[std::min(y * 4 / kTextureSide, 3u)];
    const float n = y * 4 / kTextureSide == 3 ? 0.02f * INoise(x, y, 31)
                                              : 0.10f * INoise(x, y / 4, 30) + 0.05f * INoise(x, y, 31) - 0.07f;
    return IRgb(grey + n + 0.02f, grey + n, grey + n - 0.03f);
}

// The vale's grass blades: a tuft of tapering blades rising from the bottom edge (v = 1), opaque
// where a blade is and clear between them.
uint32_t IGrassBladeTexel(unsigned x, unsigned y)
{
    const float up = 1 - (float)y / (kTextureSide - 1); // 0 at the root, 1 at the top
    for (unsigned blade = 0; blade < 7; ++blade)
    {
        const float root = 6 + 8.5f * (float)blade + 3 * INoise(blade, 0, 21);
        const float height = 0.55f + 0.4f * INoise(blade, 1, 22);
        const float lean = (INoise(blade, 2, 23) - 0.5f) * 12;
        const float centre = root + lean * up * up, half = 2.6f * (1 - up / height);
        if (up <= height && std::fabs((float)x + 0.5f - centre) <= half)
        {
            const float n = 0.08f * INoise(x, y, 24);
            return IRgb(0.20f + 0.15f * up + n, 0.42f + 0.20f * up + n, 0.12f + n);
        }
    }
    return 0x00306020;
}

// The vale's ground tile: grass with patches of bare earth.
uint32_t IValeGroundTexel(unsigned x, unsigned y)
{
    const float patch = INoise(x / 32, y / 32, 17) + 0.5f * INoise(x / 8, y / 8, 18);
    const float n = 0.08f * INoise(x, y, 19);
    if (patch > 1.2f)
        return IRgb(0.40f + n, 0.31f + n, 0.20f + n);
    return IRgb(0.24f + n, 0.40f + 0.10f * INoise(x / 4, y / 4, 20) + n, 0.14f + n);
}

constexpr unsigned kTileSide = 256;
constexpr unsigned kRingSide = 64;
constexpr unsigned kPrintCell = 32;

// A ring of the picture's width: white, opaque on the ring, fading at both its edges; dashed: 16
// dashes round it.
uint32_t IRingTexel(unsigned x, unsigned y, bool dashed)
{
    const float centre = (kRingSide - 1) / 2.0f, dx = (float)x - centre, dy = (float)y - centre;
    const float r = std::sqrt(dx * dx + dy * dy) / (kRingSide / 2.0f);
    float a = std::clamp(1 - std::fabs(r - 0.85f) / 0.1f, 0.0f, 1.0f);
    if (dashed && std::fmod(std::atan2(dy, dx) + 3.1415927f, 3.1415927f / 8) > 3.1415927f / 16)
        a = 0;
    return (uint32_t)std::lround(255 * a) << 24 | 0xFFFFFF;
}

// A print in each 32 x 32 cell: an oval sole and a round heel, left feet in the even columns.
uint32_t IPrintTexel(unsigned x, unsigned y)
{
    const unsigned cx = x / kPrintCell;
    const float u = (float)(x % kPrintCell) / kPrintCell - 0.5f, v = (float)(y % kPrintCell) / kPrintCell - 0.5f;
    const float side = cx % 2 ? 0.04f : -0.04f;
    const float sole = (u - side) * (u - side) / 0.03f + (v + 0.12f) * (v + 0.12f) / 0.07f;
    const float heel = u * u / 0.02f + (v - 0.28f) * (v - 0.28f) / 0.02f;
    const float inside = std::min(sole, heel);
    const float a = std::clamp((1 - inside) * 3, 0.0f, 1.0f);
    // The prints multiply the ground by twice the picture: mid-grey leaves it as it is, the print
    // darkens it to a third.
    return (uint32_t)std::lround(200 * a) << 24 | (IRgb(0.5f - 0.33f * a, 0.5f - 0.35f * a, 0.5f - 0.37f * a) & 0xFFFFFF);
}

// The overhead bar's art, 256 x 128 in four rows of 32, each drawn 2 pixels in from its edges:
// row 0 the plain frame and row 1 the marked (hovered or targeted) one, a rim round a clear
// middle; row 2 the filled bar, white (the char's colour tints it) shaded lighter at the top;
// row 3 the empty bar, a dark see-through grey.
constexpr unsigned kBarArtWidth = 256, kBarArtHeight = 128, kBarArtRow = 32;

uint32_t IBarTexel(unsigned x, unsigned y)
{
    const unsigned row = y / kBarArtRow, ry = y % kBarArtRow;
    // Distance in pixels from the drawn part's edge (2 .. 254 across, 2 .. 30 down).
    const int edge = std::min({(int)x - 2, 253 - (int)x, (int)ry - 2, 29 - (int)ry});
    if (row <= 1)
    {
        const int rim = row == 0 ? 3 : 5;
        if (edge >= rim)
            return 0x00000000;
        return row == 0 ? 0xFF181410u : 0xFFF0E0A0u;
    }
    if (row == 2)
    {
        const float shade = 1.0f - 0.35f * (float)ry / kBarArtRow;
        return IRgb(shade, shade, shade);
    }
    return 0xB0303030u;
}

// The target pointer's art, 128 x 64: a triangle pointing down, its fill on the right half
// (white, tinted by the target's colour) and its dark rim on the left, clear round both.
constexpr unsigned kPointerArtWidth = 128, kPointerArtHeight = 64;

uint32_t IPointerTexel(unsigned x, unsigned y)
{
    const unsigned half = kPointerArtWidth / 2;
    const bool fill = x >= half;
    // The triangle's corners: (4, 6), (60, 6) and its point (32, 60) in each half.
    const float u = (float)(x % half) + 0.5f, v = (float)y + 0.5f;
    const float top = v - 6, left = (u - 4) * 54 - (v - 6) * 28, right = (60 - u) * 54 - (v - 6) * 28;
    const float len = std::sqrt(54.0f * 54 + 28.0f * 28);
    const float inside = std::min({top, left / len, right / len}); // pixels inside the outline
    if (fill)
        return inside >= 3 ? 0xFFFFFFFFu : 0x00000000u;
    return inside >= 0 && inside < 3 ? 0xFF101010u : 0x00000000u;
}

struct ITexture
{
    const char* name;
    uint32_t base;
    ITexel texel;
};

const ITexture s_textures[] = {
    {"picture.texture.skin", kContentTextureSkin, ISkinTexel},
    {"picture.texture.ground", kContentTextureGround, IGrassTexel},
    {"picture.texture.bird", kContentTextureBird, IFeatherTexel},
    {"picture.texture.stone", kContentTextureStone, IStoneTexel},
    {"picture.texture.night", kContentTextureNight, INightTexel},
    {"picture.texture.halo", kContentTextureHalo, IHaloTexel},
    {"picture.texture.crate", kContentTextureCrate, IPlankTexel},
    {"picture.texture.barrel", kContentTextureBarrel, IStaveTexel},
    {"picture.texture.bush", kContentTextureBush, ILeafTexel},
    {"picture.texture.leaves", kContentTextureLeaves, ILeafTexel},
    {"picture.texture.bark", kContentTextureBark, IBarkTexel},
    {"picture.texture.sword", kContentTextureSword, ISteelTexel},
    {"picture.texture.wolf", kContentTextureWolf, IWolfFurTexel},
    {"picture.icon.fallback", kContentIconFallback, IFallbackTexel},
    {"picture.icon.fallback-mask", kContentIconFallback + 1, IFallbackMaskTexel},
};

} // namespace

void ContentPutTga(unsigned width, unsigned height, uint32_t (*texel)(unsigned, unsigned), std::vector<uint8_t>* out)
{
    std::vector<uint32_t> px((size_t)width * height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            px[(size_t)y * width + x] = texel(x, y);
    const std::vector<uint8_t> bytes = uicontent::Tga32(width, height, px);
    out->insert(out->end(), bytes.begin(), bytes.end());
}

constexpr unsigned kMissionSide = 128, kMissionFrame = 3;

// A map's picture: patches of meadow and field by a coarse noise, a river winding across it, a
// dark frame around; the mission seeds it.
std::vector<uint32_t> IMissionPixels(unsigned mission)
{
    std::vector<uint32_t> px((size_t)kMissionSide * kMissionSide);
    const float bend = 0.5f + 0.3f * INoise(mission, 1, 40), phase = 6.3f * INoise(mission, 2, 41);
    for (unsigned y = 0; y < kMissionSide; ++y)
        for (unsigned x = 0; x < kMissionSide; ++x)
        {
            uint32_t& texel = px[(size_t)y * kMissionSide + x];
            if (x < kMissionFrame || y < kMissionFrame || x >= kMissionSide - kMissionFrame ||
                y >= kMissionSide - kMissionFrame)
            {
                texel = IRgb(0.12f, 0.10f, 0.08f);
                continue;
            }
            const float u = (float)x / kMissionSide, v = (float)y / kMissionSide;
            const float river = bend + 0.18f * std::sin(6.0f * u + phase) - v;
            if (std::fabs(river) < 0.035f)
            {
                texel = IRgb(0.22f, 0.40f + 0.05f * INoise(x, y, 42), 0.62f);
                continue;
            }
            const float patch = INoise(x / 16 + mission * 7, y / 16, 43), fine = 0.06f * INoise(x, y, 44);
            texel = patch < 0.6f ? IRgb(0.30f + fine, 0.48f + fine, 0.22f + fine)   // meadow
                                 : IRgb(0.62f + fine, 0.54f + fine, 0.30f + fine); // field
        }
    return px;
}

bool IWriteMissionPicture(const ContentRow& row, std::vector<uint8_t>* out, std::string* error)
{
    unsigned mission = 0;
    char end = 0;
    if (sscanf(row.name.c_str(), "picture.mission.%u%c", &mission, &end) != 1 || mission >= MISSIONS ||
        ConstMissionGetClientData(mission)->imageFileId != row.base)
    {
        *error = "not the picture of a mission: " + row.name + " (" + std::to_string(row.base) + ")";
        return false;
    }
    const std::vector<uint8_t> bytes = uicontent::Tga32(kMissionSide, kMissionSide, IMissionPixels(mission));
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
}

bool ContentWritePicture(const ContentSources&, const ContentRow& row, std::vector<uint8_t>* out,
                         std::string* error)
{
    if (row.name.rfind("picture.mission.", 0) == 0)
        return IWriteMissionPicture(row, out, error);
    if (row.name == "picture.reflection-cube" && row.base == COMPOSITE_CUBE_FILE_ID)
    {
        // Faces in the order of the DDS file: +x, -x, +y, -y, +z, -z (z grows downward).
        const uint32_t horizon = 0xFF8098B0, sky = 0xFFB0C8E0, ground = 0xFF506048;
        const std::vector<uint8_t> cube = mapfile::DdsCube({horizon, horizon, horizon, horizon, ground, sky}, 8);
        out->insert(out->end(), cube.begin(), cube.end());
        return true;
    }
    for (const ITexture& texture : s_textures)
        if (row.name == texture.name && row.base == texture.base)
        {
            ContentPutTga(kTextureSide, kTextureSide, texture.texel, out);
            return true;
        }
    if (row.name == "picture.texture.grass" && row.base == kContentTextureGrass)
    {
        const std::vector<uint8_t> bytes = ddsfile::Dxt3(kTextureSide, kTextureSide, IGrassBladeTexel);
        out->insert(out->end(), bytes.begin(), bytes.end());
        return true;
    }
    if (row.name == "picture.tile.vale-ground" && row.base == kContentTileValeGround)
    {
        const std::vector<uint8_t> bytes = ddsfile::Dxt3(kTileSide, kTileSide, IValeGroundTexel);
        out->insert(out->end(), bytes.begin(), bytes.end());
        return true;
    }
    if (row.name == "picture.select-ring" && row.base == AV_SELECT_TEX_FILE)
    {
        ContentPutTga(kRingSide, kRingSide, [](unsigned x, unsigned y) { return IRingTexel(x, y, false); }, out);
        return true;
    }
    if (row.name == "picture.select-ring-dashed" && row.base == AV_SELECT_TEX_DASHED_FILE)
    {
        ContentPutTga(kRingSide, kRingSide, [](unsigned x, unsigned y) { return IRingTexel(x, y, true); }, out);
        return true;
    }
    if (row.name == "picture.overhead-bar" && row.base == AV_CHAR_BAR_TEXTURE_FILE)
    {
        ContentPutTga(kBarArtWidth, kBarArtHeight, IBarTexel, out);
        return true;
    }
    if (row.name == "picture.target-pointer" && row.base == AV_CHAR_POINTER_TEXTURE_FILE)
    {
        ContentPutTga(kPointerArtWidth, kPointerArtHeight, IPointerTexel, out);
        return true;
    }
    if ((row.name == "picture.footprints" && row.base == AV_FOOTPRINT_TEXTURE_FILE) ||
        (row.name == "picture.footprints-detailed" && row.base == AV_FOOTPRINT_DETAILED_TEXTURE_FILE))
    {
        ContentPutTga(4 * kPrintCell, 2 * kPrintCell, IPrintTexel, out);
        return true;
    }
    if (row.name != "picture.shadow-blob" || row.base != AV_SHADOW_BLOB_FILE)
    {
        *error = "not a picture the client loads: " + row.name + " (" + std::to_string(row.base) + ")";
        return false;
    }
    const std::vector<uint8_t> bytes = uicontent::Tga32(kBlobSide, kBlobSide, IBlobPixels());
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
}
