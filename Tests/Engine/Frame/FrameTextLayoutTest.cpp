// Text layout: line breaking (spaces, newlines, kinsoku, cuts, indents), alignment, pixel
// snapping and chained runs. Text is set in the built-in font (no font data: 14 units a line);
// widths are asked of the graphics core's measurement, the expected placement is worked from the
// layout rules.
#include "Tests/Engine/Frame/FrameTestSupport.h"

#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Fnt/GrFont.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Tests/Support/PropScope.h"

#include <cmath>

namespace
{

using namespace frtest;

class FrameTextLayout : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        FrameFontResetForTests();
        m_font = GrFontCreateDefault();
        m_frame = Create(0, 1);
    }
    void TearDown() override
    {
        HandleClose(m_font);
        FrameFontResetForTests();
        FrameFixture::TearDown();
    }

    // The width of the text in the built-in font at the 14-unit line of the current scale.
    float W(const std::u16string& text) const
    {
        float width = 0;
        GrFontMeasureText(m_font, text.data(), (unsigned)text.size(), 1e6f, 14 * FrameGetScale(), 0,
                          nullptr, &width);
        return width;
    }

    // The lines of a layout as "drawn/consumed" text pieces: "alpha|6".
    std::vector<std::string> Lines(const std::u16string& text, float width, uint32_t flags = 0,
                                   float indent = 0)
    {
        TArray<FrameTextLine> lines;
        Vec2 pen = {indent, 0};
        FrameTextParams params = {FRAME_TEXT_PARAM_LINES | (indent ? FRAME_TEXT_PARAM_PEN : 0u),
                                  nullptr, nullptr, &lines, &pen};
        FrameLayoutText(m_frame, text.data(), (unsigned)text.size(), {0, 0, width, 1000}, flags,
                        FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params, nullptr);
        std::vector<std::string> out;
        for (const FrameTextLine& line : lines)
        {
            std::string drawn;
            for (uint32_t i = 0; i < line.drawn; ++i)
                drawn += line.start[i] < 128 ? (char)line.start[i] : '#';
            out.push_back(drawn + "|" + std::to_string(line.consumed));
        }
        return out;
    }

    // Halfway between the width of `fits` and that of `fits` and one more character.
    float Between(const std::u16string& fits, char16_t next) const
    {
        return (W(fits) + W(fits + next)) / 2;
    }

    InteractivePropScope m_interactive;
    HGrFont m_font;
    unsigned m_frame = 0;
};

using L = std::vector<std::string>;

TEST_F(FrameTextLayout, LinesBreakAtSpacesNewlinesAndCutsAsTheRulesSay)
{
    // CJK characters are blanks in the built-in font, so each is as wide as a space.
    const std::u16string kanji = u"\u4E00\u4E8C\u4E09\u56DB";
    struct Case
    {
        const char* what;
        std::u16string text;
        float width;
        L lines;
        float indent = 0;
    } cases[] = {
        {"a space between words is consumed, not drawn", u"alpha beta", Between(u"alpha b", u'e'),
         {"alpha|6", "beta|4"}},
        {"a word wider than the line is cut", u"abcdefghij", Between(u"abcde", u'f'),
         {"abcde|5", "fghij|5"}},
        {"with an indent the word moves whole to the next line", u"abcdefghij",
         Between(u"abcdefg", u'h'), {"|0", "abcdefg|7", "hij|3"}, W(u"ab")},
        {"a newline ends a line", u"ab\ncd", 1000, {"ab|3", "cd|2"}},
        {"two newlines leave an empty line", u"ab\n\ncd", 1000, {"ab|3", "|1", "cd|2"}},
        {"the break falls at the space before a parenthesis", u"abc (def",
         Between(u"abc (d", u'e'), {"abc|4", "(def|4"}},
        {"a space after an opening parenthesis is no break", u"ab( cd", Between(u"ab( c", u'd'),
         {"ab( c|5", "d|1"}},
        {"between ideographs a line may break anywhere", kanji,
         Between(kanji.substr(0, 3), kanji[3]), {"###|3", "#|1"}},
        {"no line starts with an ideographic full stop", u"\u4E00\u4E8C\u3002\u4E09",
         Between(u"\u4E00\u4E8C", u'\u3002'), {"#|1", "##|2", "#|1"}},
        {"no break before the prolonged sound mark", u"\u4E00\u4E8C\u4E09\u30FC\u56DB",
         Between(u"\u4E00\u4E8C\u4E09", u'\u30FC'), {"##|2", "###|3"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.text, c.width, 0, c.indent), c.lines) << c.what;

    // One line ignores newlines and the break rules: exactly what fits.
    EXPECT_EQ(Lines(u"ab cd\nef", Between(u"ab cd\ne", u'f'), FRAME_TEXT_SINGLE_LINE),
              (L{"ab cd\ne|7"}));
    EXPECT_EQ(Lines(u"alpha beta", Between(u"alpha b", u'e'), FRAME_TEXT_SINGLE_LINE),
              (L{"alpha b|7"}));
}

TEST_F(FrameTextLayout, TheBreakTestFollowsTheKinsokuTables)
{
    struct Case
    {
        std::u16string text;
        unsigned at;
        bool breaks;
    } cases[] = {
        {u"ab cd", 2, true},        // a space
        {u"ab cd", 3, false},       // inside a word
        {u"a( b", 2, false},        // after an opening parenthesis
        {u"\u4E00\u4E8C", 1, true}, // between ideographs
        {u"a\u4E00", 1, true},      // letter then ideograph
        {u"\u4E00\u3001", 1, false}, // before an ideographic comma
        {u"\u300C\u4E00", 1, false}, // after an opening corner bracket
        {u"\u4E00!", 1, false},     // before an exclamation mark
        {u" a", 0, true},           // the line's first character when it is a space
        {u"ab", 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameTextCanBreak(c.text.data() + c.at, c.text.data()), c.breaks)
            << (int)c.text[c.at] << " at " << c.at;
    EXPECT_TRUE(FrameTextIsCjk(0x3000));
    EXPECT_TRUE(FrameTextIsCjk(0xD7A3));
    EXPECT_FALSE(FrameTextIsCjk(0x9FB0));
    EXPECT_FALSE(FrameTextIsCjk(0xFFDD));
}

TEST_F(FrameTextLayout, LinesAreAlignedAndSnappedToWholePixels)
{
    // 800 x 600 pixels: one pixel is 1 / 0.9 units, a line 14 pixels.
    FrameSetScreenMetrics(800, 600, 96, 96);
    const float s = FrameGetScale();
    ASSERT_NEAR(s, 1 / 0.9f, 1e-6f);
    const float h = 14 * s;
    auto snap = [s](float v) { return MathRoundF(v / s) * s; };
    const Rect rect = {3.3f, 7.7f, 203.3f, 107.7f};
    const std::u16string text = u"ab cd";
    const float w = W(text);
    struct Case
    {
        uint32_t flags;
        float x, y;
    } cases[] = {
        {0, rect.x0, rect.y1 - h},
        {FRAME_TEXT_CENTER, (rect.x0 + rect.x1) / 2 - w / 2, rect.y1 - h},
        {FRAME_TEXT_RIGHT, rect.x1 - w, rect.y1 - h},
        {FRAME_TEXT_RIGHT | FRAME_TEXT_CENTER, rect.x1 - w, rect.y1 - h},
        {FRAME_TEXT_BOTTOM, rect.x0, rect.y0},
        {FRAME_TEXT_VCENTER, rect.x0, (rect.y0 + rect.y1) / 2 + (h + 2 - 2) / 2 - h},
        {FRAME_TEXT_BOTTOM | FRAME_TEXT_VCENTER, rect.x0, rect.y0},
    };
    for (const Case& c : cases)
    {
        TArray<FrameTextLine> lines;
        Rect bounds;
        uint32_t chars = 0;
        FrameTextParams params = {FRAME_TEXT_PARAM_LINES | FRAME_TEXT_PARAM_BOUNDS |
                                      FRAME_TEXT_PARAM_CHARS,
                                  &bounds, &chars, &lines, nullptr};
        FrameLayoutText(m_frame, text.data(), (unsigned)text.size(), rect, c.flags,
                        FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params, nullptr);
        ASSERT_EQ(lines.Count(), 1u);
        EXPECT_EQ(chars, 5u);
        const Rect expected = {snap(c.x), snap(c.y), snap(c.x) + w, snap(c.y) + h};
        EXPECT_TRUE(IRectEq(lines[0].rect, expected)) << "flags " << c.flags;
        EXPECT_TRUE(IRectEq(bounds, expected)) << "flags " << c.flags;
    }

    // Lines below the first step down by a line and two pixels; from the bottom the block rises
    // by a line and 2 units per line.
    TArray<FrameTextLine> lines;
    FrameTextParams params = {FRAME_TEXT_PARAM_LINES, nullptr, nullptr, &lines, nullptr};
    FrameLayoutText(m_frame, u"a\nb\nc", 5, rect, FRAME_TEXT_BOTTOM, FRAME_TEXT_STYLE_DEFAULT, 0, 0,
                    &params, nullptr);
    ASSERT_EQ(lines.Count(), 3u);
    const float first = (h + 2) * 2 + rect.y0;
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_NEAR(lines[i].rect.y0, snap(first - (float)i * (h + 2 * s)), 1e-4f) << i;
}

// A line height given with the text draws the style's font at that size: lines as high as it,
// as wide as the font measures at it, a line and 2 units apart.
TEST_F(FrameTextLayout, ALineHeightGivenWithTheTextSetsTheSizeOfTheLines)
{
    const float h = 64;
    float wide = 0;
    GrFontMeasureText(m_font, u"ab", 2, 1e6f, h, 0, nullptr, &wide);
    ASSERT_GT(wide, W(u"ab") * 3) << "the font grows with the height";
    TArray<FrameTextLine> lines;
    FrameTextParams params = {FRAME_TEXT_PARAM_LINES | FRAME_TEXT_PARAM_HEIGHT, nullptr, nullptr,
                              &lines, nullptr, h};
    FrameLayoutText(m_frame, u"ab\ncd", 5, {0, 0, 1000, 1000}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0,
                    &params, nullptr);
    ASSERT_EQ(lines.Count(), 2u);
    EXPECT_NEAR(lines[0].rect.y1 - lines[0].rect.y0, h, 1e-4f);
    EXPECT_NEAR(lines[0].rect.x1 - lines[0].rect.x0, wide, 1e-4f);
    EXPECT_NEAR(lines[0].rect.y1, 1000, 1e-4f);
    EXPECT_NEAR(lines[0].rect.y0 - lines[1].rect.y0, h + 2, 1e-4f);
    // Words that share a line at the font's own height wrap at this one.
    ASSERT_LT(W(u"ab cd"), wide);
    lines.SetCount(0);
    FrameLayoutText(m_frame, u"ab cd", 5, {0, 0, wide + 1, 1000}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0,
                    &params, nullptr);
    ASSERT_EQ(lines.Count(), 2u);
}

TEST_F(FrameTextLayout, ARectTooLowForTwoLinesTakesOneAndAnInvertedOneTakesWhatFitsNothing)
{
    const float h = 14;
    TArray<FrameTextLine> lines;
    uint32_t chars = 0;
    FrameTextParams params = {FRAME_TEXT_PARAM_LINES | FRAME_TEXT_PARAM_CHARS, nullptr, &chars,
                              &lines, nullptr};
    // (height + 2) / (h + 2) rounds to 1: one line, the rest is left.
    FrameLayoutText(m_frame, u"ab\ncd", 5, {0, 0, 500, h + 7}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0,
                    &params, nullptr);
    EXPECT_EQ(lines.Count(), 1u);
    EXPECT_EQ(chars, 3u);
    lines.SetCount(0);
    FrameLayoutText(m_frame, u"ab cd", 5, {10, 0, 0, 50}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0,
                    &params, nullptr);
    ASSERT_EQ(lines.Count(), 1u);
    EXPECT_EQ(lines[0].drawn, 0u);
    EXPECT_EQ(chars, 0u);
}

TEST_F(FrameTextLayout, ChainedRunsContinueAtThePen)
{
    Vec2 pen = {0, 0};
    Rect bounds;
    TArray<FrameTextLine> lines;
    FrameTextParams params = {FRAME_TEXT_PARAM_PEN | FRAME_TEXT_PARAM_BOUNDS |
                                  FRAME_TEXT_PARAM_LINES,
                              &bounds, nullptr, &lines, &pen};
    const Rect rect = {10, 0, 500, 200};
    const float h = 14;
    // Two lines, then a run that goes on where the second ended.
    FrameLayoutText(m_frame, u"ab\ncde", 6, rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params,
                    nullptr);
    EXPECT_FLOAT_EQ(pen.x, W(u"cde"));
    EXPECT_FLOAT_EQ(pen.y, -(h + 2));
    FrameLayoutText(m_frame, u"fg", 2, rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params, nullptr);
    ASSERT_EQ(lines.Count(), 3u);
    EXPECT_FLOAT_EQ(lines[2].rect.y0, lines[1].rect.y0);
    EXPECT_FLOAT_EQ(lines[2].rect.x0, MathRoundF(10 + W(u"cde")));
    EXPECT_FLOAT_EQ(bounds.x0, 10); // the unshifted left edge
    EXPECT_FLOAT_EQ(pen.x, W(u"cde") + W(u"fg"));

    const Vec2 empty = FrameMeasureText(m_frame, u"", 0, rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    EXPECT_EQ(empty.x, 0);
    EXPECT_EQ(empty.y, 0);
    const Vec2 two = FrameMeasureText(m_frame, u"ab\ncd", 5, rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0,
                                      nullptr);
    EXPECT_FLOAT_EQ(two.x, std::max(W(u"ab"), W(u"cd")));
    EXPECT_FLOAT_EQ(two.y, 2 * h + 2);
}

} // namespace
