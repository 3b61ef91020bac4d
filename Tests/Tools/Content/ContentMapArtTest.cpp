// The map view's art over the tiles in the realm's store, under the ids the view opens, read back
// by the engine's TGA reader. The overlay and the drift shadow darken the map by their colour
// (the layer's (1 - texture) x colour): they must be opaque and dark, or the map goes black under
// them; the cloud layers blend by their alpha and must leave most of the map clear. All four
// repeat or scroll across the world, so their opposite edges meet without a seam. The quest
// markers turn about their centres, so each stays inside its half's inscribed circle.
#include "Tools/Content/Content.h"

#include "Engine/Gr/Img/ImgFile.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Vy/Ui/Map/View/GmMapView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{

struct IPicture
{
    unsigned width = 0, height = 0;
    std::vector<uint32_t> argb; // row by row from the top
    uint32_t At(unsigned x, unsigned y) const { return argb[(size_t)y * width + x]; }
};

// The stored file of the row with the client's id, read as the client reads a TGA.
IPicture IStoredPicture(uint32_t base)
{
    std::vector<ContentRow> rows;
    std::string error;
    IPicture picture;
    EXPECT_TRUE(ContentReadIds(std::string(VY_CONTENT_DIR) + "/ids.tsv", &rows, &error)) << error;
    const ContentRow* row = nullptr;
    for (const ContentRow& r : rows)
        if (r.base == base && r.Stored())
            row = &r;
    if (!row)
    {
        ADD_FAILURE() << "the store lacks " << base;
        return picture;
    }
    const ContentWriter* writer = ContentFindWriter(row->writer);
    std::vector<uint8_t> bytes;
    if (!writer || !writer->write({"", &rows}, *row, &bytes, &error))
    {
        ADD_FAILURE() << row->name << ": " << error;
        return picture;
    }
    unsigned format = 0, levels = 0;
    Coord2u dims{};
    if (!ImgTgaProbe(bytes.data(), bytes.size(), &format, &dims, &levels) || format != GR_FORMAT_ARGB8888)
    {
        ADD_FAILURE() << row->name << " is no 32-bit TGA";
        return picture;
    }
    picture.width = dims.x;
    picture.height = dims.y;
    picture.argb.resize((size_t)dims.x * dims.y);
    void* levelTable[1] = {picture.argb.data()};
    EXPECT_TRUE(ImgTgaRead(bytes.data(), bytes.size(), format, dims, 1, levelTable, nullptr));
    return picture;
}

unsigned IChannel(uint32_t argb, unsigned shift)
{
    return (argb >> shift) & 0xFF;
}

// The largest difference of a channel across the wrap (last column to the first, last row to the
// first) and between neighbours inside.
void ISteps(const IPicture& p, unsigned shift, unsigned* seam, unsigned* inside)
{
    *seam = *inside = 0;
    const auto diff = [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
        return (unsigned)std::abs((int)IChannel(p.At(x0, y0), shift) - (int)IChannel(p.At(x1, y1), shift));
    };
    for (unsigned k = 0; k < p.width; ++k)
    {
        *seam = std::max({*seam, diff(p.width - 1, k, 0, k), diff(k, p.height - 1, k, 0)});
        for (unsigned j = 0; j + 1 < p.width; ++j)
            *inside = std::max({*inside, diff(j, k, j + 1, k), diff(k, j, k, j + 1)});
    }
}

TEST(ContentMapArt, TheDarkeningLayersAreOpaqueDarkAndSeamless)
{
    for (const uint32_t file : {GM_MAP_VIEW_OVERLAY_FILE, GM_MAP_VIEW_DRIFT_SHADOW_FILE})
    {
        SCOPED_TRACE(file);
        const IPicture p = IStoredPicture(file);
        ASSERT_FALSE(p.argb.empty());
        ASSERT_EQ(p.width, p.height);
        unsigned darkest = 255, lightest = 0;
        for (const uint32_t texel : p.argb)
        {
            ASSERT_EQ(IChannel(texel, 24), 255u);
            // Grey, and never taking more than a fifth of the map's colour.
            ASSERT_EQ(IChannel(texel, 16), IChannel(texel, 0));
            ASSERT_EQ(IChannel(texel, 8), IChannel(texel, 0));
            ASSERT_LE(IChannel(texel, 0), 51u);
            darkest = std::min(darkest, IChannel(texel, 0));
            lightest = std::max(lightest, IChannel(texel, 0));
        }
        EXPECT_GE(lightest - darkest, 16u) << "a pattern, not a flat colour";
        unsigned seam = 0, inside = 0;
        ISteps(p, 0, &seam, &inside);
        EXPECT_LE(seam, inside);
    }
}

TEST(ContentMapArt, TheCloudLayersAreWhiteMostlyClearAndSeamless)
{
    std::vector<uint32_t> first;
    for (const uint32_t file : GM_MAP_VIEW_DRIFT_CLOUD_FILES)
    {
        SCOPED_TRACE(file);
        const IPicture p = IStoredPicture(file);
        ASSERT_FALSE(p.argb.empty());
        ASSERT_EQ(p.width, p.height);
        size_t clear = 0;
        unsigned thickest = 0;
        for (const uint32_t texel : p.argb)
        {
            const unsigned a = IChannel(texel, 24);
            if (a)
            {
                ASSERT_EQ(texel & 0xFFFFFF, 0xFFFFFFu);
            }
            clear += a == 0;
            thickest = std::max(thickest, a);
        }
        EXPECT_GE(clear, p.argb.size() / 2) << "mostly clear";
        EXPECT_GE(thickest, 16u) << "some cloud";
        EXPECT_LE(thickest, 64u) << "never hiding the map";
        unsigned seam = 0, inside = 0;
        ISteps(p, 24, &seam, &inside);
        EXPECT_LE(seam, inside);
        // The two layers are different clouds.
        EXPECT_NE(p.argb, first);
        first = p.argb;
    }
}

// The left half (the quest on this map) spins: a ring and a star, the same a quarter turn on; the
// right half (toward a quest elsewhere) is turned to point the way: its arrow points along +x,
// wide ahead of the centre and narrow behind it.
TEST(ContentMapArt, TheQuestMarkersStayInTheirCirclesAndTheArrowPointsRight)
{
    const IPicture p = IStoredPicture(GM_MAP_VIEW_MARKER_FILE);
    ASSERT_EQ(p.width, 64u);
    ASSERT_EQ(p.height, 32u);
    const auto alpha = [&](unsigned half, int fx, int fy) { // texel offsets from the half's centre
        return IChannel(p.At(half * 32 + (unsigned)(16 + fx), (unsigned)(16 + fy)), 24);
    };
    for (unsigned half = 0; half < 2; ++half)
        for (int fy = -16; fy < 16; ++fy)
            for (int fx = -16; fx < 16; ++fx)
            {
                const float cx = (float)fx + 0.5f, cy = (float)fy + 0.5f;
                if (cx * cx + cy * cy > 16 * 16)
                {
                    ASSERT_EQ(alpha(half, fx, fy), 0u) << half << ": " << fx << ", " << fy;
                }
                // Texel (fx, fy) turned a quarter about the centre is (-1 - fy, fx); mirrored
                // top to bottom (fx, -1 - fy).
                if (half == 0)
                {
                    ASSERT_EQ(alpha(0, fx, fy), alpha(0, -1 - fy, fx)) << fx << ", " << fy;
                }
                else
                {
                    ASSERT_EQ(alpha(1, fx, fy), alpha(1, fx, -1 - fy)) << fx << ", " << fy;
                }
            }
    EXPECT_EQ(alpha(0, 0, 0), 255u);   // the star's middle
    EXPECT_EQ(alpha(0, 11, 0), 255u);  // the ring
    EXPECT_EQ(alpha(0, 5, 5), 0u);     // between the star's points, inside the ring
    EXPECT_EQ(alpha(1, 9, 0), 255u);   // the head
    EXPECT_EQ(alpha(1, -9, 0), 255u);  // the shaft's end
    EXPECT_EQ(alpha(1, 2, 5), 255u);   // the head is wide ahead of the centre
    EXPECT_EQ(alpha(1, -7, 5), 0u);    // the shaft narrow behind it
}

} // namespace
