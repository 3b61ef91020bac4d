// Item pictures for the interface: undyed the model's own picture; dyed a new 64 x 64 texture in
// which only the mask's region takes the dye; fallbacks for what content lacks.
#include "CompositeTestScene.h"
#include "Vy/Composite/CompositeUiTex.h"
#include "Vy/Const/ConstColor.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace cpstest;

namespace
{
constexpr uint32_t kModel = 0x5100;
constexpr uint32_t kGrey = 0xFF848284; // 565 grey 0x8410 decoded
constexpr uint16_t kGrey565 = 0x8410;

// A DXT5 DDS file of side x side texels, every 4 x 4 block of one colour (RGB 565) and alpha, as
// item pictures come.
std::vector<uint8_t> IDxt5(unsigned side, const std::function<std::pair<uint8_t, uint16_t>(unsigned, unsigned)>& block)
{
    std::vector<uint8_t> b = {'D', 'D', 'S', ' '};
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back((uint8_t)(v >> (8 * i)));
    };
    for (uint32_t v : {124u, 0x1u | 0x2 | 0x4 | 0x1000 | 0x80000, side, side, side * side, 0u, 1u})
        u32(v);
    for (int i = 0; i < 11; ++i)
        u32(0);
    for (uint32_t v : {32u, 0x4u, 0x35545844u, 0u, 0u, 0u, 0u, 0u}) // "DXT5"
        u32(v);
    for (uint32_t v : {0x1000u, 0u, 0u, 0u, 0u})
        u32(v);
    for (unsigned by = 0; by < side / 4; ++by)
        for (unsigned bx = 0; bx < side / 4; ++bx)
        {
            const auto [alpha, rgb] = block(bx, by);
            const uint8_t bytes[16] = {alpha, alpha, 0, 0, 0, 0, 0, 0, (uint8_t)rgb, (uint8_t)(rgb >> 8),
                                       (uint8_t)rgb, (uint8_t)(rgb >> 8), 0, 0, 0, 0};
            b.insert(b.end(), bytes, bytes + 16);
        }
    return b;
}

class CompositeUiPictureTest : public CompositeScene
{
protected:
    // A 32 x 32 grey picture whose mask covers the left half: DXT5 as item pictures mostly come, or
    // uncompressed.
    void PutPicture(bool uncompressed = false)
    {
        if (uncompressed)
        {
            PutStream(kModel, MODEL_UI_STREAM_PICTURE, ddsfile::Argb(32, 32, [](unsigned, unsigned) { return kGrey; }));
            PutStream(kModel, MODEL_UI_STREAM_MASK, ddsfile::Argb(32, 32, [](unsigned x, unsigned) {
                          return x < 16 ? 0xFFFFFFFFu : 0x00FFFFFFu;
                      }));
            return;
        }
        PutStream(kModel, MODEL_UI_STREAM_PICTURE,
                  IDxt5(32, [](unsigned, unsigned) { return std::pair<uint8_t, uint16_t>(255, kGrey565); }));
        PutStream(kModel, MODEL_UI_STREAM_MASK, IDxt5(32, [](unsigned bx, unsigned) {
                      return std::pair<uint8_t, uint16_t>(bx < 4 ? 255 : 0, 0xFFFF);
                  }));
    }
    static unsigned Side(HGrTexture t)
    {
        CIGrTexture* object = IGrTextureFromHandle(t);
        IGrTextureFlush(object);
        Coord2u dims{};
        uint32_t levels = 0, flags = 0;
        DdiTextureGetInfo(IGrTextureGetId(object), &dims, &levels, &flags);
        return dims.x == dims.y ? dims.x : 0;
    }
};

bool INear(uint32_t a, uint32_t b)
{
    for (int s = 0; s < 24; s += 8)
        if (std::abs((int)((a >> s) & 255) - (int)((b >> s) & 255)) > 8)
            return false;
    return true;
}
} // namespace

// The same for a DXT5 picture and an uncompressed one (whose mask is laid into the dyed copy by
// an ARGB-to-ARGB alpha blit).
TEST_F(CompositeUiPictureTest, OnlyTheMaskedRegionTakesTheDye)
{
    for (bool uncompressed : {false, true})
    {
        SCOPED_TRACE(uncompressed ? "uncompressed" : "DXT5");
        PutPicture(uncompressed);
        ModelResetForTests();
        HGrTexture plain = CompositeLoadUiTexture(kModel);
        ASSERT_TRUE(plain);
        EXPECT_EQ(Side(plain), 32u) << "undyed: the model's own picture";
        EXPECT_TRUE(INear(Texel(plain, 4, 4), kGrey));

        const uint32_t dye = 3; // a dye colour of the indexed dyes
        ASSERT_FALSE(ConstItemColorIsDefault(dye, COMPOSITE_ITEM_CUSTOM_COLOR));
        HGrTexture dyed = CompositeLoadUiTextureDyed(kModel, 0, dye, 0);
        ASSERT_TRUE(dyed);
        EXPECT_EQ(Side(dyed), 64u) << "dyed: always 64 x 64";
        const uint32_t inMask = Texel(dyed, 4, 4), outside = Texel(dyed, 24, 4);
        EXPECT_FALSE(INear(inMask, kGrey)) << std::hex << inMask;
        EXPECT_TRUE(INear(outside, kGrey)) << std::hex << outside;
        HandleClose(plain);
        HandleClose(dyed);
    }
}

TEST_F(CompositeUiPictureTest, Fallbacks)
{
    // A model file without a picture: the fallback picture, logged.
    PutTexture(54560, 16, 0xFF00FF00);
    HGrTexture fallback = CompositeLoadUiTexture(0x5200);
    EXPECT_TRUE(Logged(u"LoadUiTexture(): Model (fileId = 0x5200) missing ui texture."));
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(INear(Texel(fallback, 2, 2), 0xFF00FF00));
    HandleClose(fallback);
    // A composite item without geometry: white, logged.
    CompositeDataWriter w;
    const uint16_t bare = w.AddItem(CompositeDataWriter::Header(15, PROFESSION), {});
    const std::vector<uint8_t> bytes = w.Bytes();
    ASSERT_TRUE(CompositeDataParse(bytes.data(), (unsigned)bytes.size()));
    HGrTexture white = CompositeLoadUiTextureFlags(bare, ITEM_FLAG_COMPOSITE);
    EXPECT_TRUE(Logged(u"does not have geometry"));
    ASSERT_TRUE(white);
    EXPECT_EQ(Texel(white, 0, 0), 0xFFFFFFFFu);
    HandleClose(white);
}
