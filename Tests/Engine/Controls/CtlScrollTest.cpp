// The scroll bar: its pieces as element requests for each orientation, page and range, presses
// with repeat timing, thumb drags, keys, ensure-visible and the smooth scroll, all seen as the
// notifications its parent gets.
#include "Tests/Engine/Controls/CtlTestSupport.h"

#include "Engine/Controls/CtlScroll.h"

namespace
{

using namespace ctltest;

class CtlScrollTest : public CtlInputFixture
{
protected:
    // A bar at (100, 100) of the parent, skinned, with its range, page and position set.
    unsigned Bar(uint32_t styles, Vec2 size, CtlScrollRange range, uint32_t page, int32_t pos)
    {
        const unsigned bar = Make(CtlScroll, styles, {100, 100, 100 + size.x, 100 + size.y});
        Skin(bar);
        CtlSendMsg93(bar, (uintptr_t)&range);
        CtlSendMsg91(bar, page);
        CtlSendMsg92(bar, (uintptr_t)(intptr_t)pos);
        return bar;
    }

    // The parent answers every line, page and position notification of the bar by moving it.
    void Follow(unsigned bar, int32_t line, int32_t page)
    {
        s_onNotify = [bar, line, page](const FrameNotifyMsg& n)
        {
            const int32_t pos = (int32_t)CtlGetMsg87(bar);
            const int32_t moves[] = {line, -line, page, -page};
            if (n.notifyId >= 7 && n.notifyId <= 10)
                CtlSendMsg92(bar, (uintptr_t)(intptr_t)(pos + moves[n.notifyId - 7]));
            else if (n.notifyId == 11)
                CtlSendMsg92(bar, n.wparam);
        };
    }
};

TEST_F(CtlScrollTest, PiecesAreDrawnWhereTheRangePageAndPositionPutThem)
{
    // A vertical bar 20 x 300: arrows as long as the bar is wide, the track from 20 to 280.
    struct Case
    {
        const char* what;
        uint32_t styles;
        Vec2 size;
        CtlScrollRange range;
        uint32_t page;
        int32_t pos;
        Log pieces; // thumb, track, min arrow, max arrow as drawn
        float arrowLength = 0;
    } cases[] = {
        {"a page of 1 in 10 is below 32 units: 32",
         0,
         {20, 300},
         {0, 9},
         1,
         0,
         {"e4@5:0,248,20,280", "e3@4:0,20,20,280", "e2@4:0,280,20,300", "e1@4:0,0,20,20"}},
        {"page 0 stores 1", 0, {20, 300}, {0, 9}, 0, 9, {"e4@5:0,20,20,52"}},
        {"a page of the whole range fills the track and pins the position",
         0,
         {20, 300},
         {0, 9},
         10,
         5,
         {"e4@5:0,20,20,280"}},
        {"a track under 64 units gets a thumb of half of it",
         0,
         {20, 80},
         {0, 9},
         1,
         0,
         {"e4@5:0,40,20,60"}},
        {"a range not starting at 0 keeps the thumb on its track",
         0,
         {20, 300},
         {100, 109},
         5,
         105,
         {"e4@5:0,20,20,150"}},
        {"reversed: the min position is at the bottom",
         CTL_SCROLL_STYLE_REVERSE,
         {20, 300},
         {100, 109},
         5,
         100,
         {"e4@5:0,20,20,150"}},
        {"reversed: the last position is at the top",
         CTL_SCROLL_STYLE_REVERSE,
         {20, 300},
         {100, 109},
         5,
         105,
         {"e4@5:0,150,20,280"}},
        {"horizontal: min at the left",
         CTL_SCROLL_STYLE_HORIZONTAL,
         {300, 20},
         {0, 9},
         1,
         0,
         {"e4@5:20,0,52,20", "e3@4:20,0,280,20", "e2@4:0,0,20,20", "e1@4:280,0,300,20"}},
        {"a skin's arrow length",
         0,
         {20, 300},
         {0, 9},
         10,
         0,
         {"e4@5:0,30,20,270", "e3@4:0,30,20,270", "e2@4:0,270,20,300", "e1@4:0,0,20,30"},
         30},
        {"arrows only",
         CTL_SCROLL_STYLE_ARROWS_ONLY,
         {20, 300},
         {0, 9},
         1,
         0,
         {"e2@4:0,280,20,300", "e1@4:0,0,20,20"}},
    };
    for (const Case& c : cases)
    {
        const float arrowLength = c.arrowLength;
        s_answer = [arrowLength](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
        {
            if (hdr.msgId == 84)
                ((CtlScrollMetrics*)wparam)->arrowLength = arrowLength;
            return false;
        };
        const unsigned bar = Bar(c.styles, c.size, c.range, c.page, c.pos);
        Step();
        // Cases of one piece look at the thumb only.
        Log pieces;
        for (const std::string& line : Take({"e1", "e2", "e3", "e4"}))
            if (c.pieces.size() > 1 || line.find(":e4@") != std::string::npos)
                pieces.push_back(line.substr(line.find(':') + 1));
        EXPECT_EQ(pieces, c.pieces) << c.what;
        FrameDestroy(bar);
    }
}

TEST_F(CtlScrollTest, PageAndPositionAreClampedAndReadBack)
{
    const unsigned bar = Bar(0, {20, 300}, {0, 9}, 0, 0);
    EXPECT_EQ(CtlGetMsg86(bar), 1u);
    EXPECT_TRUE(CtlScrollIsNeeded(bar));
    CtlSendMsg92(bar, 50);
    EXPECT_EQ((int32_t)CtlGetMsg87(bar), 9);
    CtlSendMsg91(bar, 4);
    EXPECT_EQ((int32_t)CtlGetMsg87(bar), 6); // the last page starts at max - page + 1
    CtlSendMsg92(bar, (uintptr_t)(intptr_t)-3);
    EXPECT_EQ((int32_t)CtlGetMsg87(bar), 0);
    CtlSendMsg91(bar, 10);
    EXPECT_FALSE(CtlScrollIsNeeded(bar));
    CtlScrollRange range = {};
    EXPECT_EQ(CtlScrollGetRange(&range, bar)->max, 9);

    const CtlScrollRange inverted = {5, 4};
    EXPECT_ASSERT(CtlSendMsg93(bar, (uintptr_t)&inverted), "range.max >= range.min");
    EXPECT_ASSERT(FrameSendMsg(bar, 87, 0, 0), "pos");
    EXPECT_ASSERT(FrameSendMsg(bar, 88, 0, 0), "range");
}

TEST_F(CtlScrollTest, AHeldArrowRepeatsAfterHalfASecondThenEveryTenth)
{
    const unsigned bar = Bar(0, {20, 300}, {0, 99}, 10, 0);
    Follow(bar, 1, 10);
    std::vector<uint32_t> times;
    auto follow = s_onNotify;
    s_onNotify = [&](const FrameNotifyMsg& n)
    {
        times.push_back(evtest::s_ms);
        follow(n);
    };
    Step();
    Down(110, 110); // the bottom arrow: a line toward larger positions
    for (int i = 0; i < 100; ++i)
        Step(10);
    Up(110, 110);
    Steps(20, 10);
    // At the press, 0.5 s later, then every 0.1 s (timers run on 10 ms frames: within one).
    EXPECT_EQ(Take({"n"}), Log(times.size(), "n7:1:0"));
    ASSERT_GE(times.size(), 5u);
    EXPECT_EQ(times[0], evtest::s_ms - 1190);
    for (size_t i = 1; i < times.size(); ++i)
    {
        const uint32_t interval = times[i] - times[i - 1];
        const uint32_t expected = i == 1 ? 500 : 100;
        EXPECT_TRUE(interval >= expected && interval <= expected + 10) << i << ": " << interval;
    }
    EXPECT_EQ((int32_t)CtlGetMsg87(bar), (int32_t)times.size());
}

TEST_F(CtlScrollTest, AHeldTrackPagesUntilTheThumbReachesThePointer)
{
    // Range 0..9 with a page of 2: the thumb is 52 long and moves 26 a position; the press at
    // 100 above the bar's bottom is under the thumb from position 5 on.
    const unsigned bar = Bar(0, {20, 300}, {0, 9}, 2, 0);
    Follow(bar, 1, 2);
    Step();
    Down(110, 200);
    for (int i = 0; i < 150; ++i)
        Step(10);
    Up(110, 200);
    Step();
    EXPECT_EQ(Take({"n"}), (Log{"n9:1:0", "n9:1:0", "n9:1:0"}));
    EXPECT_EQ((int32_t)CtlGetMsg87(bar), 6);
    EXPECT_EQ(CtlGetMsg85(bar), 0u); // released
}

TEST_F(CtlScrollTest, DraggingTheThumbAsksForPositions)
{
    struct Case
    {
        const char* what;
        uint32_t styles;
        CtlScrollRange range;
        uint32_t page;
        int32_t pos;
        float press;
        std::vector<float> moves;
        Log notified;
    } cases[] = {
        // Track 20..280, thumb 32 long, 25.33 a position; grabbed 10 below its top.
        {"a plain bar", 0, {0, 9}, 1, 0, 270, {194, 20}, {"n11:1:3", "n11:1:9"}},
        // Thumb 130 long, 26 a position; at position 100 it lies at the bottom (20..150).
        {"a reversed bar whose range starts at 100",
         CTL_SCROLL_STYLE_REVERSE,
         {100, 109},
         5,
         100,
         140,
         {192, 300},
         {"n11:1:102", "n11:1:105"}},
    };
    for (const Case& c : cases)
    {
        const unsigned bar = Bar(c.styles, {20, 300}, c.range, c.page, c.pos);
        Follow(bar, 1, 1);
        Step();
        Down(110, 100 + c.press);
        Step();
        EXPECT_EQ(CtlGetMsg85(bar), (uint32_t)CTL_SCROLL_ELEMENT_THUMB) << c.what;
        for (float y : c.moves)
        {
            Move(110, 100 + y);
            Step();
        }
        Up(110, 100 + c.moves.back());
        Step();
        EXPECT_EQ(Take({"n"}), c.notified) << c.what;
        FrameDestroy(bar);
    }
}

TEST_F(CtlScrollTest, KeysAskForLinesAndPagesSwappedWhenReversed)
{
    const uint32_t keys[] = {OS_KEY_PAGE_DOWN, OS_KEY_PAGE_UP, OS_KEY_DOWN,
                             OS_KEY_RIGHT,     OS_KEY_LEFT,    OS_KEY_UP};
    for (uint32_t styles : {0u, CTL_SCROLL_STYLE_REVERSE})
    {
        const unsigned bar = Bar(styles, {20, 300}, {0, 9}, 1, 0);
        FrameSetFocus(bar);
        for (uint32_t key : keys)
            Key(key);
        const Log plain = {"n9:1:0", "n10:1:0", "n7:1:0", "n7:1:0", "n8:1:0", "n8:1:0"};
        const Log reversed = {"n10:1:0", "n9:1:0", "n8:1:0", "n8:1:0", "n7:1:0", "n7:1:0"};
        EXPECT_EQ(Take({"n"}), styles ? reversed : plain);
        FrameDestroy(bar);
    }
}

TEST_F(CtlScrollTest, EnsureVisibleAsksForThePositionThatShowsTheSpan)
{
    // Positions 50 to 60 are in view.
    const unsigned bar = Bar(0, {20, 300}, {0, 99}, 10, 50);
    struct Case
    {
        CtlScrollRange span;
        Log notified;
    } cases[] = {
        {{55, 58}, {}},           {{40, 45}, {"n11:1:40"}}, {{62, 65}, {"n11:1:55"}},
        {{58, 70}, {"n11:1:58"}}, // longer than the page, going down: its start
        {{30, 55}, {"n11:1:45"}}, // longer than the page, ending in view: its end
        {{30, 70}, {}},           // past both ends
        {{95, 99}, {"n11:1:89"}},
    };
    for (const Case& c : cases)
    {
        CtlSendMsg90(bar, (uintptr_t)&c.span);
        EXPECT_EQ(Take({"n"}), c.notified) << c.span.min << ".." << c.span.max;
    }
    EXPECT_EQ((int32_t)CtlGetMsg87(bar), 50); // the bar never moves itself
    const CtlScrollRange inverted = {5, 3};
    EXPECT_ASSERT(CtlSendMsg90(bar, (uintptr_t)&inverted), "range.max >= range.min");
}

TEST_F(CtlScrollTest, ASmoothScrollGlidesToItsTargetAndStops)
{
    struct Case
    {
        std::vector<int32_t> deltas;
        int32_t target;
    } cases[] = {{{40}, 40}, {{40, 40}, 80}, {{500}, 90}, {{-20}, 0}};
    for (const Case& c : cases)
    {
        const unsigned bar = Bar(0, {20, 300}, {0, 99}, 10, 0);
        Follow(bar, 1, 1);
        for (int32_t d : c.deltas)
            CtlSendMsg89(bar, (uintptr_t)(intptr_t)d);
        Steps(60);
        std::vector<int32_t> positions;
        for (const std::string& line : Take({"n"}))
            positions.push_back(std::stoi(line.substr(line.rfind(':') + 1)));
        ASSERT_FALSE(positions.empty());
        EXPECT_EQ(positions.back(), c.target);
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()) ||
                    std::is_sorted(positions.rbegin(), positions.rend()));
        if (c.target > 10)
        {
            EXPECT_GT(positions.size(), 3u) << "it glides, not jumps";
        }
        Steps(5);
        EXPECT_EQ(Take({"n"}), Log{}) << "it stops at the target";
        FrameDestroy(bar);
    }
}

TEST_F(CtlScrollTest, MeasureStretchesAlongTheAxisUnlessArrowsOnly)
{
    struct Case
    {
        uint32_t styles;
        CtlScrollMetrics metrics;
        Vec2 size;
    } cases[] = {
        {0, {0, 0}, {12, 500}},
        {CTL_SCROLL_STYLE_ARROWS_ONLY, {0, 0}, {12, 24}},
        {CTL_SCROLL_STYLE_ARROWS_ONLY | CTL_SCROLL_STYLE_HORIZONTAL, {0, 0}, {24, 12}},
        {CTL_SCROLL_STYLE_HORIZONTAL, {16, 10}, {400, 16}},
        {CTL_SCROLL_STYLE_ARROWS_ONLY, {16, 10}, {16, 20}},
    };
    for (const Case& c : cases)
    {
        const CtlScrollMetrics metrics = c.metrics;
        s_answer = [metrics](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
        {
            if (hdr.msgId == 84)
                *(CtlScrollMetrics*)wparam = metrics;
            return false;
        };
        const unsigned bar = Bar(c.styles, {20, 20}, {0, 9}, 1, 0);
        const Vec2 size = FrameMeasure(bar, {400, 500});
        EXPECT_EQ(size.x, c.size.x) << c.styles;
        EXPECT_EQ(size.y, c.size.y) << c.styles;
        FrameDestroy(bar);
    }
}

// An arrows-only bar with a caption is a spinner: the caption, decoded as the text control
// decodes, stands beside the arrows of a vertical bar (which keep to a column of its thickness)
// or between those of a horizontal one; a press on it asks for nothing; the bar measures it in.
// A bar with a track ignores the caption.
TEST_F(CtlScrollTest, AnArrowsOnlyBarWithACaptionIsASpinner)
{
    const uint16_t* caption = Coded(u"Chatter"); // 7 characters
    const unsigned bar = Make(CtlScroll, CTL_SCROLL_STYLE_ARROWS_ONLY, {100, 100, 300, 120}, (uintptr_t)caption);
    Skin(bar);
    const CtlScrollRange range = {0, 10};
    CtlSendMsg93(bar, (uintptr_t)&range);
    Steps(2);
    const unsigned text = FrameGetChild(bar, CTL_SCROLL_CHILD_CAPTION);
    ASSERT_NE(text, 0u);
    TArray<char16_t> shown;
    CtlTextGetDecodedText(text, &shown);
    EXPECT_EQ(INarrow(shown.Ptr(), shown.Count()), "Chatter");
    // The default thickness (12) and a gap of 4 before the caption; the arrows halve the height.
    const Rect r = FrameGetOuterRect(text);
    EXPECT_EQ(std::vector<float>({r.x0, r.y0, r.x1, r.y1}), std::vector<float>({116, 100, 300, 120}));
    Take();
    FrameClearContent(bar);
    Step();
    Log arrows;
    for (const std::string& line : Take({"e1", "e2"}))
        arrows.push_back(line.substr(line.find(':') + 1));
    EXPECT_EQ(arrows, (Log{"e2@4:0,10,12,20", "e1@4:0,0,12,10"}));
    EXPECT_EQ(FrameMeasure(bar, {400, 500}).x, 12 + 4 + 7 * CHAR_W);
    EXPECT_EQ(FrameMeasure(bar, {400, 500}).y, LINE_H);

    // A press on the caption asks for nothing; the arrows ask for lines.
    Take();
    Click(200, 110);
    EXPECT_EQ(Take({"n"}), Log{});
    Click(105, 105);
    Click(105, 115);
    EXPECT_EQ(Take({"n"}), (Log{"n7:1:0", "n8:1:0"}));
    FrameDestroy(bar);

    // Horizontal: between the arrows (each as long as the bar is thick, 20).
    const unsigned across = Make(CtlScroll, CTL_SCROLL_STYLE_ARROWS_ONLY | CTL_SCROLL_STYLE_HORIZONTAL,
                                 {100, 100, 300, 120}, (uintptr_t)caption);
    Steps(2);
    const Rect h = FrameGetOuterRect(FrameGetChild(across, CTL_SCROLL_CHILD_CAPTION));
    EXPECT_EQ(std::vector<float>({h.x0, h.x1}), std::vector<float>({124, 276}));
    Take();
    Click(200, 110);
    EXPECT_EQ(Take({"n"}), Log{}) << "the caption is no track";
    FrameDestroy(across);

    // A bar with a track has no caption.
    const unsigned track = Make(CtlScroll, 0, {100, 100, 120, 300}, (uintptr_t)caption);
    EXPECT_EQ(FrameGetChild(track, CTL_SCROLL_CHILD_CAPTION), 0u);
    FrameDestroy(track);
}

} // namespace
