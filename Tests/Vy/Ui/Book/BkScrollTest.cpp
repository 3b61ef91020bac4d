// The book's scrolling view: a page taller than the view gets the book's own scroll bar, 16 units
// thick, drawn with the book's thumb, track and arrow art, the arrows showing their pressed face.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Vy/Ui/Book/BkFrames.h"

#include "Engine/Controls/CtlScroll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using Lines = std::vector<std::string>;
constexpr uint32_t ARROWS_ART = 329770, THUMB_ART = 329771, TRACK_ART = 329772;

// A page of 100 by 400 units.
uintptr_t ITallPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_MEASURE)
    {
        ((FrameMsgMeasure*)wparam)->result = {100, 400};
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// "kind:art:image" of each drawing line, in drawing order.
Lines IPieces(const Lines& lines)
{
    Lines pieces;
    for (const std::string& line : lines)
        pieces.push_back(line.substr(0, line.find('@')));
    return pieces;
}

class BkScrollTest : public uitest::UiFixture
{
};

} // namespace

TEST_F(BkScrollTest, ATallPageScrollsWithTheBooksBarAndItsArt)
{
    const CtlViewCreate page = {0, ITallPageProc, 0};
    const unsigned view = At(BkViewProc, {100, 100, 300, 200}, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, (uintptr_t)&page);
    Step();
    const unsigned bar = FrameGetChild(view, CTL_VIEW_CHILD_VSCROLL);
    ASSERT_NE(bar, 0u);
    EXPECT_TRUE(FrameHasClass(bar, BkScrollProc));
    // Over the bar's 16 by 100: the arrows' 16 by 16 cells at its ends (the upper arrow cell 0,
    // the lower cell 1), the track between them, the thumb (layer 5) on the track.
    Lines lines = Redraw(bar);
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("art:" + std::to_string(THUMB_ART) + ":0@5:0,", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(",16,"), std::string::npos) << lines[0];
    const std::string arrows = "image:" + std::to_string(ARROWS_ART) + ":";
    EXPECT_EQ(Lines(lines.begin() + 1, lines.end()),
              (Lines{arrows + "0@4:0,84,16,100", arrows + "1@4:0,0,16,16",
                     "nine:" + std::to_string(TRACK_ART) + ":0@4:0,16,16,84"}));

    // Pressed, the upper arrow shows cell 2, the lower cell 3.
    const struct
    {
        float y;
        std::string pressed, other;
    } presses[] = {{192, arrows + "2", arrows + "1"}, {108, arrows + "3", arrows + "0"}};
    for (const auto& press : presses)
    {
        SCOPED_TRACE(press.y);
        Down(292, press.y);
        Step();
        Lines shown;
        for (const std::string& piece : IPieces(Redraw(bar)))
            if (piece.rfind("image:", 0) == 0)
                shown.push_back(piece);
        std::sort(shown.begin(), shown.end());
        Lines expected = {press.pressed, press.other};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);
        Up(292, press.y);
        Step();
    }
}
