// The score chart's label font: the file the content writes for it serves every character from
// '(' to '>' to the client's font code, each inked and no wider than the chart's glyph limit, in
// cells of the chart's height.
#include "Tools/Content/Content.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/Fnt/GrFont.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Ui/Score/ScoreChart.h"

#include <gtest/gtest.h>

TEST(ContentScoreFont, EveryLabelCharacterIsInkedWithinTheChartsCell)
{
    const ContentWriter* writer = ContentFindWriter("score-label-font");
    ASSERT_NE(writer, nullptr);
    ContentRow row;
    row.name = "ui.font.score-labels";
    row.base = SCORE_LABEL_FONT_FILE;
    const ContentSources sources = {std::string(VY_CONTENT_DIR) + "/../..", nullptr};
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(writer->write(sources, row, &file, &error)) << error;
    TempDir dir;
    WriteFileBytes(dir.File("labels.fnt"), file);
    const std::u16string path = ProgramPathOf(dir.File("labels.fnt"));
    const HGrFont font = GrFontCreate(0, {SCORE_LABEL_FONT_GLYPH_WIDTH, SCORE_LABEL_FONT_HEIGHT});
    GrFontAddRange(font, SCORE_LABEL_FONT_FIRST, SCORE_LABEL_FONT_LAST + 1, path.c_str());
    for (char16_t ch = SCORE_LABEL_FONT_FIRST; ch <= SCORE_LABEL_FONT_LAST; ++ch)
    {
        float width = 0;
        GrFontMeasureText(font, &ch, 1, 1e6f, SCORE_LABEL_FONT_HEIGHT, 0, nullptr, &width);
        EXPECT_GE(width, 1.0f) << (char)ch;
        EXPECT_LE(width, (float)SCORE_LABEL_FONT_GLYPH_WIDTH) << (char)ch;
    }
    HandleClose(font);
}
