// How the journey's user reads the interface in the window's pictures, against pictures made
// here: lines drawn from the font's drawings over a world that a picture of the window alone
// would mix into them.
#include "Tests/Tools/Realm/RealmJourneyLook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// A hash of a pixel's place and a picture's number, for a busy world without rand().
uint32_t ILookHash(uint32_t x, uint32_t y, uint32_t salt)
{
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return h;
}

void ILookPut(RgbImage& image, int x, int y, uint8_t r, uint8_t g, uint8_t b)
{
    if (x < 0 || y < 0 || x >= (int)image.width || y >= (int)image.height)
        return;
    uint8_t* p = &image.rgb[((size_t)y * image.width + (size_t)x) * 3];
    p[0] = r, p[1] = g, p[2] = b;
}

// The world as the window shows it in picture `shot`: ground of green and brown tiles with a
// little noise of the renderer's own in each picture, light flowers on it, and a grey wolf whose
// fur (every channel about 115 to 180, light enough to pass for the log's ink) stands `wolfX`
// across, over the right part of the chat log's lines.
RgbImage ILookWorld(unsigned shot, int wolfX)
{
    RgbImage image{640, 480, std::vector<uint8_t>(640 * 480 * 3)};
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
        {
            const uint32_t tile = ILookHash((uint32_t)x / 8, (uint32_t)y / 8, 0);
            const int grain = (int)(ILookHash((uint32_t)x, (uint32_t)y, 1) % 21) - 10;
            const int noise = (int)(ILookHash((uint32_t)x, (uint32_t)y, 2 + shot) % 7) - 3;
            const int shade = grain + noise;
            if (ILookHash((uint32_t)x, (uint32_t)y, 99) % 150 == 0)
                ILookPut(image, x, y, 235, 230, 200);
            else if (tile % 5 == 0)
                ILookPut(image, x, y, (uint8_t)(110 + shade), (uint8_t)(80 + shade),
                         (uint8_t)(50 + shade));
            else
                ILookPut(image, x, y, (uint8_t)(70 + shade), (uint8_t)(130 + shade),
                         (uint8_t)(50 + shade));
            const double dx = (x - wolfX) / 70.0, dy = (y - 385) / 32.0;
            if (dx * dx + dy * dy <= 1)
            {
                const int fur = 150 + (int)(30 * std::sin((x - wolfX) / 5.0 + y / 9.0));
                ILookPut(image, x, y, (uint8_t)fur, (uint8_t)fur, (uint8_t)(fur - 6));
            }
        }
    return image;
}

// `text` drawn at (x, top) with the font's drawings, one pixel a dot, in the log's light grey
// with a dark shadow to the lower right; a space is three columns, letters one column apart.
void ILookWrite(RgbImage& image, const std::vector<std::vector<std::string>>& glyphs, int x,
                int top, const std::string& text)
{
    for (const bool shadow : {true, false})
    {
        int at = x;
        for (const char c : text)
        {
            if (c == ' ')
            {
                at += 3;
                continue;
            }
            const auto& rows = glyphs[(size_t)(unsigned char)c];
            for (size_t gy = 0; gy < rows.size(); ++gy)
                for (size_t gx = 0; gx < rows[gy].size(); ++gx)
                    if (rows[gy][gx] == '#')
                    {
                        const int px = at + (int)gx + shadow, py = top + (int)gy + shadow;
                        if (shadow)
                            ILookPut(image, px, py, 30, 30, 30);
                        else
                            ILookPut(image, px, py, 215, 215, 215);
                    }
            at += (int)rows[0].size() + 1;
        }
    }
}

// Pictures of the chat log's two lines over the world, shown and hidden in turn (five, as the
// journey's user takes them), read from the interface's own ink: each line reads as itself
// rather than as the other, whether the wolf behind them stands or walks meanwhile. The first
// shown picture alone does not read the newer line: the wolf and the flowers join its ink.
TEST(JourneyInterfaceInk, TheChatLogsLinesReadWhateverStandsBehindThem)
{
    const auto glyphs = JourneyReadGlyphs(VY_FONT_DRAWINGS);
    ASSERT_FALSE(glyphs.empty());
    const std::string older = "hello from the first", newer = "hello from the second";
    struct
    {
        const char* wolf;
        int step; // how far it walks from one picture to the next
    } const cases[] = {{"standing", 0}, {"walking", 6}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.wolf);
        std::vector<RgbImage> shown, hidden;
        for (unsigned shot = 0; shot < 5; ++shot)
        {
            RgbImage picture = ILookWorld(shot, 150 + c.step * (int)shot);
            if (shot % 2)
            {
                hidden.push_back(picture);
                continue;
            }
            ILookWrite(picture, glyphs, 12, 372, older);
            ILookWrite(picture, glyphs, 12, 388, newer);
            shown.push_back(picture);
        }
        const RgbImage ink = JourneyInterfaceInk(shown, hidden);
        const std::vector<JourneyBox> lines = JourneyChatLogLines(ink);
        EXPECT_EQ(lines.size(), 2u);
        EXPECT_TRUE(JourneyALineReads(ink, lines, glyphs, newer, {older}));
        EXPECT_TRUE(JourneyALineReads(ink, lines, glyphs, older, {newer}));
        EXPECT_FALSE(
            JourneyALineReads(shown[0], JourneyChatLogLines(shown[0]), glyphs, newer, {older}));
    }
}

} // namespace
