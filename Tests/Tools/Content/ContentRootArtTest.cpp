// The root frame's art in the kit's content: each system cursor is a 32 x 32 picture drawn at its
// hot spot and pointing the way of the sizing it stands for, and the dialog icons fill the first
// three 64 x 64 cells of their 256 x 64 art, transparent around their shapes. The overlay panel's
// border (drawn over a model preview) is opaque round a transparent middle.
#include "Tests/Support/Ui/UiContent.h"

#include <gtest/gtest.h>

namespace
{

struct IAt
{
    unsigned x, y;
};

// Opaque as the X cursor's mask takes it: alpha 128 or more.
bool IOpaque(const std::vector<uint32_t>& px, unsigned width, IAt at)
{
    return (px[(size_t)at.y * width + at.x] >> 24) >= 128;
}

TEST(ContentRootArt, EachCursorCoversItsHotSpotAndPointsItsWay)
{
    // The root's cursors: file, hot spot; double arrows along the axis of the sizing they show
    // (2 width, 3 height, 4 the upper-right and lower-left corners, 5 the upper-left and
    // lower-right ones; y grows downwards).
    const struct
    {
        uint32_t file;
        IAt hotSpot;
        std::vector<IAt> drawn, clear;
    } cases[] = {
        {8957, {0, 0}, {{3, 10}, {9, 20}}, {{20, 5}, {31, 31}, {5, 28}}},
        {134682, {8, 0}, {{8, 8}, {15, 20}}, {{0, 0}, {20, 2}, {30, 10}}},
        {134688, {16, 16}, {{7, 16}, {25, 16}}, {{16, 7}, {16, 25}}},
        {134690, {16, 16}, {{16, 7}, {16, 25}}, {{7, 16}, {25, 16}}},
        {134692, {16, 16}, {{22, 10}, {10, 22}}, {{10, 10}, {22, 22}}},
        {134694, {16, 16}, {{10, 10}, {22, 22}}, {{22, 10}, {10, 22}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const uicontent::ArtSpec* art = uicontent::FindArt(c.file);
        ASSERT_NE(art, nullptr);
        ASSERT_EQ(art->width, 32u);
        ASSERT_EQ(art->height, 32u);
        const std::vector<uint32_t> px = uicontent::ArtPixels(*art);
        EXPECT_TRUE(IOpaque(px, 32, c.hotSpot));
        for (const IAt& at : c.drawn)
            EXPECT_TRUE(IOpaque(px, 32, at)) << at.x << ", " << at.y;
        for (const IAt& at : c.clear)
            EXPECT_FALSE(IOpaque(px, 32, at)) << at.x << ", " << at.y;
    }
}

TEST(ContentRootArt, TheDialogIconsFillThreeCellsAndLeaveTheFourthEmpty)
{
    const uicontent::ArtSpec* art = uicontent::FindArt(144535);
    ASSERT_NE(art, nullptr);
    ASSERT_EQ(art->width, 256u);
    ASSERT_EQ(art->height, 64u);
    const std::vector<uint32_t> px = uicontent::ArtPixels(*art);
    std::vector<uint32_t> centres;
    for (unsigned cell = 0; cell < 4; ++cell)
    {
        SCOPED_TRACE(cell);
        const unsigned x0 = cell * 64;
        const bool icon = cell < 3;
        EXPECT_EQ(IOpaque(px, 256, {x0 + 32, 32}), icon);
        EXPECT_EQ(IOpaque(px, 256, {x0 + 32, 52}), icon);
        for (IAt corner : {IAt{x0, 0}, IAt{x0 + 63, 0}, IAt{x0, 63}, IAt{x0 + 63, 63}})
            EXPECT_FALSE(IOpaque(px, 256, corner));
        if (icon)
            centres.push_back(px[(size_t)40 * 256 + x0 + 20]); // the shape's face, off the glyph
    }
    // Three icons of three looks.
    ASSERT_EQ(centres.size(), 3u);
    EXPECT_NE(centres[0], centres[1]);
    EXPECT_NE(centres[1], centres[2]);
    EXPECT_NE(centres[0], centres[2]);
}

TEST(ContentRootArt, TheOverlayPanelIsABorderRoundATransparentMiddle)
{
    const uicontent::ArtSpec* art = uicontent::FindArt(uicontent::OVERLAY_PANEL_ART);
    ASSERT_NE(art, nullptr);
    const unsigned w = art->width, h = art->height;
    ASSERT_GE(w, 16u);
    ASSERT_GE(h, 16u);
    const std::vector<uint32_t> px = uicontent::ArtPixels(*art);
    for (IAt edge : {IAt{0, 0}, IAt{w - 1, 0}, IAt{0, h - 1}, IAt{w - 1, h - 1}, IAt{w / 2, 0}, IAt{0, h / 2}, IAt{3, 3}})
        EXPECT_TRUE(IOpaque(px, w, edge)) << edge.x << "," << edge.y;
    for (IAt middle : {IAt{w / 2, h / 2}, IAt{4, 4}, IAt{w - 5, h - 5}})
        EXPECT_EQ(px[(size_t)middle.y * w + middle.x] >> 24, 0u) << middle.x << "," << middle.y;
}

} // namespace
