// Pictures the client loads by a fixed id outside the interface kit: "picture.shadow-blob" (base
// id 9087), the soft round spot under agents without a silhouette shadow: white (full shadow) in
// the middle fading to black (none) at the edge, as the silhouettes are drawn.
#include "Tools/Content/Content.h"

#include "Tests/Support/Ui/UiContent.h"
#include "Vy/AgentView/AvShadow.h"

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
    if (row.name != "picture.shadow-blob" || row.base != AV_SHADOW_BLOB_FILE)
    {
        *error = "not a picture the client loads: " + row.name + " (" + std::to_string(row.base) + ")";
        return false;
    }
    const std::vector<uint8_t> bytes = uicontent::Tga32(kBlobSide, kBlobSide, IBlobPixels());
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
}
