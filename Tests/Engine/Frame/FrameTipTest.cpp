// Tooltips: where the tip frame goes, and when the pointer opens, keeps and closes it.
#include "FrameInputSupport.h"

#include "Tests/Support/TestSupport.h"

#include <cstring>

namespace
{

using intest::Trace;

std::vector<std::string> s_tipParams; // the create parameters tip frames were made with

// A 100 x 20 tip frame; with a parameter it keeps the text it points at, and it holds one child
// that takes the mouse (the tip frame itself takes none).
uintptr_t ITipProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
    {
        const uintptr_t param = *(const uintptr_t*)wparam;
        s_tipParams.push_back(param ? (const char*)param : "");
        FrameSetRect(hdr.frameId, {0, 0}, {100, 20});
        const unsigned child = FrameCreate(hdr.frameId, 0, 1, intest::ITraceProc, 0, nullptr);
        FrameSetRect(child, {0, 0}, {100, 20});
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class FrameTipTest : public intest::FrameInputFixture
{
protected:
    static unsigned TipFrame() { return FrameGetChild(0, FRAME_CHILD_TIP); }

    void SetUp() override
    {
        FrameInputFixture::SetUp();
        s_tipParams.clear();
    }
};

struct ITipPlacementCase
{
    Rect owner;
    uint32_t anchor, align;
    Vec2 offset;
    Vec2 expected; // the tip's lower-left corner
};

TEST_F(FrameTipTest, TheTipFrameGoesWhereItsPlacementSays)
{
    // Tips are 100 x 20; popups are kept on the screen, so most owners sit in its middle.
    const uint32_t defaultAnchor = FRAME_TIP_RIGHT | FRAME_TIP_TOP;
    const uint32_t defaultAlign = FRAME_TIP_LEFT | FRAME_TIP_BOTTOM;
    const ITipPlacementCase cases[] = {
        {{0, 0, 50, 10}, defaultAnchor, defaultAlign, {0, 0}, {50, 10}},
        {{500, 400, 550, 410}, defaultAnchor, defaultAlign, {0, 0}, {550, 410}},
        {{500, 400, 550, 410}, FRAME_TIP_LEFT | FRAME_TIP_BOTTOM, FRAME_TIP_RIGHT | FRAME_TIP_TOP,
         {0, 0}, {400, 380}},
        {{500, 400, 550, 410}, 0, 0, {0, 0}, {475, 395}},
        {{500, 400, 550, 410}, FRAME_TIP_TOP, FRAME_TIP_BOTTOM, {3, 4}, {478, 414}},
    };
    const unsigned owner = Create(0, 10, {0, 0, 50, 10});
    FrameSetTip(owner, 0, ITipProc, 0, 0);
    for (const ITipPlacementCase& c : cases)
    {
        const Rect& o = c.owner;
        FrameSetRect(owner, {o.x0, o.y0}, {o.x1 - o.x0, o.y1 - o.y0});
        Step();
        FrameSetTipPosition(owner, c.anchor, c.align, &c.offset);
        Move(o.x0 + 5, o.y0 + 5);
        Step();
        ASSERT_TRUE(TipFrame()) << c.anchor << "/" << c.align;
        const Rect tip = FrameGetOuterRect(TipFrame());
        EXPECT_FLOAT_EQ(tip.x0, c.expected.x) << c.anchor << "/" << c.align;
        EXPECT_FLOAT_EQ(tip.y0, c.expected.y) << c.anchor << "/" << c.align;
        EXPECT_FLOAT_EQ(tip.x1 - tip.x0, 100);
        Move(900, 700);
        Step();
        EXPECT_FALSE(TipFrame());
    }
}

// The tip stays on its owner when the tree is laid out again in an order that reaches the tip
// frame before the owner (the root queued behind its children, as when the screen changes size
// while frames are queued), and follows the owner when it moves.
TEST_F(FrameTipTest, TheTipFollowsItsOwnerThroughALayoutOfTheWholeTree)
{
    const unsigned window = Create(0, 10, {100, 100, 400, 300});
    const unsigned owner = Create(window, 11, {50, 50, 100, 70}); // 150,150 .. 200,170 on screen
    FrameSetTip(owner, 0, ITipProc, 0, 0);
    Step();
    Move(160, 160);
    Step();
    ASSERT_TRUE(TipFrame());
    const auto expectTipAt = [&](float x, float y, const char* when)
    {
        const Rect tip = FrameGetOuterRect(TipFrame());
        EXPECT_FLOAT_EQ(tip.x0, x) << when;
        EXPECT_FLOAT_EQ(tip.y0, y) << when;
        EXPECT_FLOAT_EQ(tip.x1 - tip.x0, 100) << when;
    };
    expectTipAt(200, 170, "shown");
    FrameRelayoutAll();
    FrameRequestLayout(0);
    FrameLayoutPass();
    expectTipAt(200, 170, "after the whole tree was laid out again");
    FrameSetRect(owner, {60, 40}, {50, 20});
    FrameLayoutPass();
    expectTipAt(210, 160, "after the owner moved");
}

TEST_F(FrameTipTest, ThePointerOpensKeepsAndClosesTheTip)
{
    const unsigned owner = Create(0, 10, {100, 100, 200, 150});
    Create(0, 11, {100, 300, 200, 400});
    Step();
    const char text[] = "first tip";
    FrameSetTip(owner, 0, ITipProc, (uintptr_t)text, sizeof(text));
    Move(150, 120);
    Step();
    const unsigned tip = TipFrame();
    ASSERT_TRUE(tip);
    EXPECT_TRUE(FrameTestStyles(tip, FRAME_STYLE_POPUP));
    EXPECT_EQ(s_tipParams, std::vector<std::string>{"first tip"}); // a copy of the parameter
    // Onto the tip (its child takes the mouse): the tip stays.
    Move(250, 160);
    EXPECT_EQ(Step(), (Trace{"10:hover:0", "1:hover:1", "1:move:b0:v1"}));
    EXPECT_EQ(TipFrame(), tip);
    // Onto a frame without a tooltip: it closes.
    Move(150, 350);
    Step();
    EXPECT_FALSE(TipFrame());
    // New settings on the active owner rebuild the tip at once.
    Move(150, 120);
    Step();
    FrameSetTip(owner, 0, ITipProc, 0, 0);
    EXPECT_EQ(s_tipParams.size(), 3u);
    EXPECT_TRUE(TipFrame());
    // Clearing the active owner's tip closes it; the owner stays active.
    FrameClearTip(owner);
    EXPECT_FALSE(TipFrame());
    EXPECT_FALSE(FrameHasTip(owner));
    Move(151, 121);
    Step();
    EXPECT_FALSE(TipFrame());
    // The owner goes: so does its tip frame.
    FrameSetTip(owner, 0, ITipProc, 0, 0);
    ASSERT_TRUE(TipFrame());
    FrameDestroy(owner);
    EXPECT_FALSE(TipFrame());
}

TEST_F(FrameTipTest, SettingsGrowTheirRecordAndKeepThePlacement)
{
    const unsigned owner = Create(0, 10, {0, 0, 50, 10});
    Step();
    const Vec2 offset = {7, 0};
    FrameSetTipPosition(owner, FRAME_TIP_LEFT | FRAME_TIP_BOTTOM, FRAME_TIP_LEFT | FRAME_TIP_BOTTOM,
                        &offset);
    EXPECT_FALSE(FrameHasTip(owner)); // a placement alone is no tooltip
    const char small[16] = "sixteen bytes..";
    FrameSetTip(owner, 0, ITipProc, (uintptr_t)small, sizeof(small));
    char large[40];
    memset(large, 'x', sizeof(large));
    large[39] = 0;
    FrameSetTip(owner, 0, ITipProc, (uintptr_t)large, sizeof(large));
    EXPECT_TRUE(FrameHasTip(owner));
    memset(large, 'y', 39); // the tooltip kept its own copy
    Move(5, 5);
    Step();
    ASSERT_TRUE(TipFrame());
    EXPECT_EQ(s_tipParams.back(), std::string(39, 'x'));
    EXPECT_FLOAT_EQ(FrameGetOuterRect(TipFrame()).x0, 7); // the placement set first still holds
    EXPECT_ASSERT(FrameSetTip(owner, 0, nullptr, 0, 0), "frameProc");
    EXPECT_ASSERT(FrameSetTip(owner, 0, ITipProc, 0, 4), "!createBytes || createParam");
}

} // namespace
