// The feat boards' content: the medal art the feat entries and their tooltips name (archive name
// 0xf58a 0x0102) is in the kit, four 64 x 96 cells in a 256 x 128 art, each cell's middle opaque
// and of its own colour, so that the first three places and the rest show apart.
#include "Tests/Support/Ui/UiContent.h"
#include "Vy/Const/Const.h"

#include <gtest/gtest.h>

#include <set>

TEST(ContentFeat, TheMedalArtHoldsFourDistinctCells)
{
    const ConstArchiveName medals = {{0xf58a, 0x0102, 0, 0}};
    const uicontent::ArtSpec* art = uicontent::FindArt(ConstArchiveNameToFileId(&medals));
    ASSERT_NE(art, nullptr) << "the medals are in the kit";
    ASSERT_EQ(art->width, 256u);
    ASSERT_EQ(art->height, 128u);
    ASSERT_EQ(art->cellWidth, 64u);
    ASSERT_EQ(art->cellHeight, 96u);
    const std::vector<uint32_t> px = uicontent::ArtPixels(*art);
    std::set<uint32_t> middles;
    for (unsigned cell = 0; cell < 4; ++cell)
    {
        const uint32_t middle = px[(size_t)58 * 256 + cell * 64 + 32];
        EXPECT_EQ(middle >> 24, 0xFFu) << cell;
        middles.insert(middle);
        // Each cell's corners stay clear, so the line's shading shows round the medal.
        EXPECT_EQ(px[(size_t)95 * 256 + cell * 64] >> 24, 0u) << cell;
    }
    EXPECT_EQ(middles.size(), 4u);
}
