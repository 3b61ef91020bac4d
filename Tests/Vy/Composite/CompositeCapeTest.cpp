// Capes: a record that guild data got wrong in every field draws as the plain cape of its shape-0
// base, logged; a team colour alone tints the base.
#include "CompositeTestScene.h"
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
};
} // namespace

TEST_F(CompositeCapeTest, OutOfRangeFieldsDrawThePlainCape)
{
    PutTexture(ConstGuildGetShape(0)->fileId[0], 256, 0xFF808080);
    const CompositeTabard plain = {0, 0, 0, 0, 0, 0, 0};
    const CompositeTabard wrong = {300, 400, 500, 9, 32, 174, 14};
    const std::vector<uint32_t> expected = Render(&plain, 0);
    EXPECT_EQ(Render(&wrong, 0), expected);
    for (const char16_t* field : {u"background colour 300", u"pattern colour 400", u"emblem colour 500", u"shape 9",
                                  u"pattern 32", u"emblem 174", u"finish 14"})
        EXPECT_TRUE(Logged(field));
    // A team colour alone: the base tinted, not the plain grey.
    EXPECT_NE(Render(nullptr, 3), expected);
}
