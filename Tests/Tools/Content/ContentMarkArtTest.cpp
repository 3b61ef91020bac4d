// The shared marks as the content writer writes them: four 32 x 32 images in a 64 x 64 art, each a
// mark of its own (a ring, a check, a diamond, a cross), so that a rule that holds (image 1) and
// one that does not yet (image 3) look apart on screen.
#include "Tools/Content/Content.h"

#include "Tests/Support/Ui/UiContent.h"

#include <gtest/gtest.h>

namespace
{

struct IMarkAt
{
    unsigned x, y;
};

TEST(ContentMarkArt, EachImageIsAMarkOfItsOwn)
{
    const ContentWriter* writer = ContentFindWriter("ui-art");
    ASSERT_NE(writer, nullptr);
    ContentRow row;
    row.name = "ui.art.157942";
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(writer->write({}, row, &file, &error)) << error;
    // An uncompressed 32-bit TGA, rows top first, B G R A.
    ASSERT_EQ(file.size(), 18u + 64 * 64 * 4);
    ASSERT_EQ(file[2], 2);
    ASSERT_EQ(file[12] | file[13] << 8, 64);
    ASSERT_EQ(file[14] | file[15] << 8, 64);
    ASSERT_EQ(file[17] & 0x20, 0x20);
    const auto texel = [&](unsigned image, IMarkAt at)
    {
        const size_t i = 18 + 4 * ((size_t)(image / 2 * 32 + at.y) * 64 + image % 2 * 32 + at.x);
        return (uint32_t)file[i + 3] << 24 | (uint32_t)file[i + 2] << 16 |
               (uint32_t)file[i + 1] << 8 | file[i];
    };
    // Per image: texels on the mark, texels it leaves clear (the middle always), and its colour's
    // strongest channel (16 red, 8 green, 0 blue); for the ring and the diamond, none stands out.
    const struct
    {
        const char* mark;
        std::vector<IMarkAt> drawn, clear;
        int strongest; // -1: no single one
    } cases[] = {
        {"ring", {{6, 16}, {26, 16}, {16, 6}, {16, 26}}, {{16, 16}, {11, 11}, {0, 0}, {31, 31}}, -1},
        {"check", {{12, 24}, {8, 20}, {24, 11}}, {{16, 16}, {8, 8}, {24, 24}, {16, 4}}, 8},
        {"diamond",
         {{16, 5}, {27, 16}, {16, 27}, {5, 16}},
         {{16, 16}, {6, 6}, {26, 26}, {0, 31}},
         -1},
        {"cross", {{9, 9}, {22, 9}, {9, 22}, {22, 22}}, {{16, 16}, {16, 5}, {5, 16}, {31, 0}}, 16},
    };
    for (unsigned image = 0; image < 4; ++image)
    {
        const auto& c = cases[image];
        SCOPED_TRACE(c.mark);
        for (const IMarkAt& at : c.drawn)
            EXPECT_EQ(texel(image, at) >> 24, 0xFFu) << at.x << ", " << at.y;
        for (const IMarkAt& at : c.clear)
            EXPECT_EQ(texel(image, at) >> 24, 0u) << at.x << ", " << at.y;
        if (c.strongest >= 0)
        {
            const uint32_t argb = texel(image, c.drawn[0]);
            for (int shift : {0, 8, 16})
            {
                if (shift != c.strongest)
                {
                    EXPECT_GT((argb >> c.strongest & 0xFF), 2 * (argb >> shift & 0xFF)) << std::hex << argb;
                }
            }
        }
    }
    // No two images alike.
    for (unsigned a = 0; a < 4; ++a)
        for (unsigned b = a + 1; b < 4; ++b)
        {
            unsigned differ = 0;
            for (unsigned y = 0; y < 32; ++y)
                for (unsigned x = 0; x < 32; ++x)
                    differ += texel(a, {x, y}) != texel(b, {x, y});
            EXPECT_GT(differ, 32u) << "images " << a << " and " << b;
        }
}

} // namespace
