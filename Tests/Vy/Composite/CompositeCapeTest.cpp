// Capes: a record that guild data got wrong in every field draws as the plain cape of its shape-0
// base, logged; a team colour alone tints the base; row 0 of the pattern and emblem tables is drawn
// like any other.
#include "CompositeTestScene.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Const/ConstSmall.h"

#include <gtest/gtest.h>

using namespace cpstest;

namespace
{
class CompositeCapeTest : public CompositeScene
{
protected:
    // The cape at full resolution, read back texel by texel.
    std::vector<uint32_t> Render(const CompositeTabard* tabard, uint32_t team)
    {
        HGrTexture cape = CompositeCreateTabardTexture(COMPOSITE_RES_FULL);
        CompositeRenderTabard(cape, COMPOSITE_RES_FULL, tabard, team);
        std::vector<uint32_t> texels;
        for (unsigned y = 0; y < 128; y += 16)
            for (unsigned x = 0; x < 256; x += 16)
                texels.push_back(Texel(cape, x, y));
        HandleClose(cape);
        return texels;
    }
    // Shape 0's grey base; pattern 0 covering the left half; emblem 0, a white 16 x 16 square.
    void PutCapeFiles()
    {
        PutTexture(ConstGuildGetShape(0)->fileId[0], 256, 0xFF808080);
        m_archive->Put(ConstGuildGetPattern(0), ddsfile::Argb(256, 128, [](unsigned x, unsigned) {
                           return x < 128 ? 0xFFFFFFFF : 0x00FFFFFF;
                       }));
        PutTexture(ConstGuildGetEmblem(0), 16, 0xFFFFFFFF);
    }
};
} // namespace

TEST_F(CompositeCapeTest, OutOfRangeFieldsDrawThePlainCape)
{
    PutCapeFiles(); // pattern 0 and emblem 0 are real pictures: a bad index must not become them
    const CompositeTabard wrong = {300, 400, 500, 9, 32, 174, 14};
    const std::vector<uint32_t> texels = Render(&wrong, 0);
    for (uint32_t texel : texels)
        ASSERT_EQ(texel, texels.front()) << "the plain cape is one colour";
    for (const char16_t* field : {u"background colour 300", u"pattern colour 400", u"emblem colour 500", u"shape 9",
                                  u"pattern 32", u"emblem 174", u"finish 14"})
        EXPECT_TRUE(Logged(field));
    // A team colour alone: the base tinted, not the plain grey.
    EXPECT_NE(Render(nullptr, 3), texels);
}

// Index 0 of the pattern and emblem tables names a picture like any other: a record choosing them
// shows the pattern where its alpha covers and the emblem at its place (x 104 at full resolution).
TEST_F(CompositeCapeTest, PatternAndEmblemZeroAreDrawn)
{
    PutCapeFiles();
    const CompositeTabard cape = {ConstColorPackGuild({1, 2}), ConstColorPackGuild({4, 2}),
                                  ConstColorPackGuild({7, 2}), 0, 0, 0, 0};
    HGrTexture texture = CompositeCreateTabardTexture(COMPOSITE_RES_FULL);
    CompositeRenderTabard(texture, COMPOSITE_RES_FULL, &cape, 0);
    const uint32_t plain = Texel(texture, 192, 64), pattern = Texel(texture, 64, 64),
                   emblem = Texel(texture, 108, 4), besideEmblem = Texel(texture, 124, 4);
    HandleClose(texture);
    EXPECT_NE(pattern, plain);
    EXPECT_EQ(besideEmblem, pattern);
    EXPECT_NE(emblem, pattern);
    EXPECT_NE(emblem, plain);
}
