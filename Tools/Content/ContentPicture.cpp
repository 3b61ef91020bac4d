// Pictures the client loads by a fixed id outside the interface kit: "picture.shadow-blob" (base
// id 9087), the soft round spot under agents without a silhouette shadow: white (full shadow) in
// the middle fading to black (none) at the edge, as the silhouettes are drawn; and
// "picture.reflection-cube" (base id 296939), the cube map a player's armour reflects where the
// map has none of its own: a pale sky above, a darker ground below, a horizon around.
// "picture.texture.<what>": the textures of the content's own models (Content.h names their base
// ids), small 32-bit pictures: the character's skin, the first backdrop's grass and its birds'
// dark feathers, the fourth backdrop's stone tiles, its night sky with stars and its golden halo.
// "picture.icon.fallback" (base id 54560) and "picture.icon.fallback-mask" (54561): the item
// picture shown for a model without one, a slate tile with a pale diamond, and its mask, whose
// alpha marks the diamond as the part a dye tints.
#include "Tools/Content/Content.h"

#include "Tests/Support/MapFileWriter.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Vy/AgentView/AvShadow.h"
#include "Vy/Composite/Composite.h"

#include <algorithm>
#include <cmath>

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
    const auto channel = [](float v)
    { return (uint32_t)std::lround(std::clamp(v, 0.0f, 1.0f) * 255); };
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
    {"picture.icon.fallback", kContentIconFallback, IFallbackTexel},
    {"picture.icon.fallback-mask", kContentIconFallback + 1, IFallbackMaskTexel},
};

} // namespace

bool ContentWritePicture(const ContentSources&, const ContentRow& row, std::vector<uint8_t>* out,
                         std::string* error)
{
    if (row.name == "picture.reflection-cube" && row.base == COMPOSITE_CUBE_FILE_ID)
    {
        // Faces in the order of the DDS file: +x, -x, +y, -y, +z, -z (z grows downward).
        const uint32_t horizon = 0xFF8098B0, sky = 0xFFB0C8E0, ground = 0xFF506048;
        const std::vector<uint8_t> cube =
            mapfile::DdsCube({horizon, horizon, horizon, horizon, ground, sky}, 8);
        out->insert(out->end(), cube.begin(), cube.end());
        return true;
    }
    for (const ITexture& texture : s_textures)
        if (row.name == texture.name && row.base == texture.base)
        {
            std::vector<uint32_t> px((size_t)kTextureSide * kTextureSide);
            for (unsigned y = 0; y < kTextureSide; ++y)
                for (unsigned x = 0; x < kTextureSide; ++x)
                    px[(size_t)y * kTextureSide + x] = texture.texel(x, y);
            const std::vector<uint8_t> bytes = uicontent::Tga32(kTextureSide, kTextureSide, px);
            out->insert(out->end(), bytes.begin(), bytes.end());
            return true;
        }
    if (row.name != "picture.shadow-blob" || row.base != AV_SHADOW_BLOB_FILE)
    {
        *error =
            "not a picture the client loads: " + row.name + " (" + std::to_string(row.base) + ")";
        return false;
    }
    const std::vector<uint8_t> bytes = uicontent::Tga32(kBlobSide, kBlobSide, IBlobPixels());
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
}
