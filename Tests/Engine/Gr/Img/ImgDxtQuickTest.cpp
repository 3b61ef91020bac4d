// The quick DXT1 encoder against the outside library the compass's benchmark compares it with
// (stb_dxt, normal mode): on the opaque quality images its colour error is no worse; transparency
// stays exact like the full encoder's.
#include "Engine/Gr/Img/ImgDxt.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"

#include <gtest/gtest.h>

#include <vector>

#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>

namespace
{

// Cuts the image into 4x4 tiles, encodes each and decodes it with our decoder whichever encoder
// was used, so only the encoders are compared. w and h must be multiples of 4, or the tile indices
// leave the image. The decoder writes over tile; the source image stays untouched.
template <typename EncodeTile>
std::vector<uint32_t> IRoundTrip(const std::vector<uint32_t>& image, unsigned w, unsigned h, EncodeTile encode)
{
    std::vector<uint32_t> decoded(w * h);
    for (unsigned by = 0; by < h; by += 4)
        for (unsigned bx = 0; bx < w; bx += 4)
        {
            uint32_t tile[16], words[2];
            for (unsigned i = 0; i < 16; ++i)
                tile[i] = image[(by + i / 4) * w + bx + i % 4];
            encode(tile, words);
            ImgDxtDecodeBlock(tile, words, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
            for (unsigned i = 0; i < 16; ++i)
                decoded[(by + i / 4) * w + bx + i % 4] = tile[i];
        }
    return decoded;
}

} // namespace

TEST(ImgDxtEncodeDxt1Quick, ColourNoWorseThanTheOutsideEncodersNormalMode)
{
    const unsigned w = 128, h = 128;
    double ours = 0, theirs = 0;
    for (int kind = 0; kind < TEST_IMAGE_NOISE; ++kind)
    {
        const std::vector<uint32_t> image = TestMakeImage((TestImageKind)kind, w, h, false);
        const std::vector<uint32_t> a =
            IRoundTrip(image, w, h, [](uint32_t tile[16], uint32_t words[2]) { ImgDxtEncodeDxt1Quick(words, tile); });
        const std::vector<uint32_t> b = IRoundTrip(image, w, h, [](uint32_t tile[16], uint32_t words[2]) {
            uint8_t rgba[64];
            for (unsigned i = 0; i < 16; ++i)
            {
                // Texels are 0xAARRGGBB and stb_dxt reads R, G, B, A bytes: 0xFF102030 becomes 16,
                // 32, 48, 255.
                rgba[4 * i] = (uint8_t)(tile[i] >> 16);
                rgba[4 * i + 1] = (uint8_t)(tile[i] >> 8);
                rgba[4 * i + 2] = (uint8_t)tile[i];
                rgba[4 * i + 3] = 255;
            }
            // The 0 asks for no alpha half, so the block is 8 bytes and fits the two words.
            stb_compress_dxt_block((unsigned char*)words, rgba, 0, STB_DXT_NORMAL);
        });
        ours += TestRmse(a.data(), image.data(), w * h, true, false);
        theirs += TestRmse(b.data(), image.data(), w * h, true, false);
    }
    // The sums over the image kinds are compared, so a single kind may come out worse if the
    // others make up for it.
    EXPECT_LE(ours, theirs);
}

TEST(ImgDxtEncodeDxt1Quick, TransparentTexelsStayTransparent)
{
    const unsigned w = 64, h = 64;
    const std::vector<uint32_t> image = TestMakeImage(TEST_IMAGE_SHAPES, w, h, true);
    const std::vector<uint32_t> a =
        IRoundTrip(image, w, h, [](uint32_t tile[16], uint32_t words[2]) { ImgDxtEncodeDxt1Quick(words, tile); });
    // The shift binds before the comparison: alpha 127 must decode as 0 and alpha 128 as 255, with
    // nothing between.
    for (unsigned i = 0; i < w * h; ++i)
        ASSERT_EQ(a[i] >> 24, image[i] >> 24 >= 128 ? 255u : 0u) << i;
}
