// Pictures the client loads by a fixed id outside the interface kit: "picture.shadow-blob" (base
// id 9087), the soft round spot under agents without a silhouette shadow: white (full shadow) in
// the middle fading to black (none) at the edge, as the silhouettes are drawn; and
// "picture.reflection-cube" (base id 296939), the cube map a player's armour reflects where the
// map has none of its own: a pale sky above, a darker ground below, a horizon around.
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

} // namespace

bool ContentWritePicture(const ContentSources&, const ContentRow& row, std::vector<uint8_t>* out,
                         std::string* error)
{
    if (row.name == "picture.reflection-cube" && row.base == COMPOSITE_CUBE_FILE_ID)
    {
        // Faces in the order of the DDS file: +x, -x, +y, -y, +z, -z (z grows downward).
        const uint32_t horizon = 0xFF8098B0, sky = 0xFFB0C8E0, ground = 0xFF506048;
        const std::vector<uint8_t> cube = mapfile::DdsCube({horizon, horizon, horizon, horizon, ground, sky}, 8);
        out->insert(out->end(), cube.begin(), cube.end());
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
