// What the interface draws: content layers through the render cache's commands on the recording
// back end (viewports, batches in drawing order, model alpha), painting, fades and backdrops.
#include "Tests/Engine/Frame/FrameDrawSupport.h"

#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Log.h"
#include "Tests/Support/TestSupport.h"

#include <cmath>


namespace
{

using namespace frtest;

std::string s_render3d;

uintptr_t IViewportProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_RENDER_3D)
    {
        const Rect& v = ((const FrameMsgRender3d*)wparam)->viewport;
        char text[96];
        std::snprintf(text, sizeof(text), "%g %g %g %g;", v.x0, v.y0, v.x1, v.y1);
        s_render3d += text;
    }
    return ILayerProc(hdr, wparam, lparam);
}

class FrameDraw : public FrameDrawFixture
{
protected:
    void SetUp() override
    {
        FrameDrawFixture::SetUp();
        s_render3d.clear();
        // A long step pays the smoothing's debt: later steps of 250 ms or more are exact.
        ScheduleAfter(300);
        m_recorder->TakeDump();
    }
};

TEST_F(FrameDraw, LayersDrawSlotBySlotInRenderOrderBetweenViewports)
{
    const unsigned a = Box(0, 1, {100, 100, 300, 300}, 0x11);
    Box(0, 2, {200, 200, 400, 400}, 0x01);
    const unsigned v = FrameCreate(0, FRAME_STYLE_VIEWPORT, 5, IViewportProc, 0, nullptr);
    FrameSetUserData(v, 0x10);
    FrameSetRect(v, {700, 96}, {200, 192});
    Box(a, 11, {10, 10, 50, 50}, 0x01);
    Box(0, 3, {500, 500, 600, 600}, 0x01, FRAME_STYLE_POPUP);
    Box(0, 4, {0, 0, 20, 20}, 0x01, FRAME_STYLE_OVERLAY);
    const unsigned hidden = Box(0, 6, {0, 0, 20, 20}, 0x01, FRAME_STYLE_HIDDEN);
    Box(hidden, 61, {0, 0, 20, 20}, 0x01);

    // Siblings of one depth draw their background layers before any of their later layers; the
    // viewport frame's client layers draw in its own viewport after its render-3D callback; a
    // child after its parent's siblings, then the popup, then the overlay. A hidden frame's
    // children are not drawn.
    const std::string full = "vp(0,0,1,1) [1:0 2:0] [1:4] vp(0.546875,0.1,0.703125,0.3) [5:4] "
                             "vp(0,0,1,1) [11:0] [3:0] [4:0] vp(0,0,1,1)";
    EXPECT_EQ(Draw(), full);
    EXPECT_EQ(s_render3d, "0.546875 0.1 0.703125 0.3;");
    EXPECT_EQ(s_paints.count(61), 0u);

    // Nothing changed: the same commands, nothing painted again.
    const auto paints = s_paints;
    EXPECT_EQ(Draw(), full);
    EXPECT_EQ(s_paints, paints);

    // Shown again, the frame is drawn with its child; coming after the viewport frame among its
    // siblings, it starts a batch of its own after the screen viewport is set back.
    FrameShow(hidden, true);
    EXPECT_EQ(Draw(), "vp(0,0,1,1) [1:0 2:0] [1:4] vp(0.546875,0.1,0.703125,0.3) [5:4] "
                      "vp(0,0,1,1) [6:0] [11:0 61:0] [3:0] [4:0] vp(0,0,1,1)");
}

TEST_F(FrameDraw, CommandsNeverNameAFrameDestroyedBeforeTheRenderListWasRebuilt)
{
    const unsigned v = FrameCreate(0, FRAME_STYLE_VIEWPORT, 5, IViewportProc, 0, nullptr);
    FrameSetRect(v, {700, 96}, {200, 192});
    EXPECT_EQ(Draw(), "vp(0,0,1,1) vp(0.546875,0.1,0.703125,0.3) vp(0,0,1,1)");
    EXPECT_EQ(s_render3d, "0.546875 0.1 0.703125 0.3;");
    // Input routing rebuilds the render list before the next drawing does.
    FrameDestroy(v);
    unsigned count = 0;
    FrameCacheGetList(&count);
    EXPECT_EQ(Draw(), "vp(0,0,1,1) vp(0,0,1,1)");
    EXPECT_EQ(s_render3d, "0.546875 0.1 0.703125 0.3;");
}

TEST_F(FrameDraw, AHiddenFrameLosesItsModelsAndIsPaintedAgainWhenShown)
{
    const unsigned a = Box(0, 1, {100, 100, 300, 300}, 0x01);
    EXPECT_EQ(Draw(), "vp(0,0,1,1) [1:0] vp(0,0,1,1)");
    FrameClearContent(a);
    FrameShow(a, false);
    EXPECT_EQ(Draw(), "vp(0,0,1,1) vp(0,0,1,1)");
    EXPECT_EQ(s_paints[1], 1u);
    FrameShow(a, true);
    EXPECT_EQ(Draw(), "vp(0,0,1,1) [1:0] vp(0,0,1,1)");
    EXPECT_EQ(s_paints[1], 2u);
}

TEST_F(FrameDraw, OpacityIsTheProductUpToAPopup)
{
    const unsigned a = Box(0, 1, {100, 100, 300, 300}, 0x01);
    Box(a, 11, {10, 10, 50, 50}, 0x01);
    const unsigned popup = Box(a, 12, {10, 10, 50, 50}, 0x01, FRAME_STYLE_POPUP);
    FrameSetOpacity(popup, 0.5f);
    FrameSetOpacity(a, 0.5f);
    // 0.5 x 255 rounds to 128 on the parent and the ordinary child; the popup keeps its own.
    EXPECT_EQ(Draw(16, true), "vp(0,0,1,1) [1:0@128] [11:0@128] [12:0@128] vp(0,0,1,1)");
    FrameSetOpacity(a, 1);
    FrameSetOpacity(popup, 0.25f);
    EXPECT_EQ(Draw(16, true), "vp(0,0,1,1) [1:0@255] [11:0@255] [12:0@64] vp(0,0,1,1)");
    // Alpha 0 counts as hidden: the frame and everything under it, its popup too, leave the
    // drawing.
    FrameSetOpacity(a, 0);
    EXPECT_TRUE(FrameGetState(a) & FRAME_STATE_FADED);
    EXPECT_FALSE(FrameIsVisible(a));
    EXPECT_EQ(Draw(16, true), "vp(0,0,1,1) vp(0,0,1,1)");
}

TEST_F(FrameDraw, FadesContinueFromThePresentOpacityAndMayEndTheFrame)
{
    const unsigned a = Box(0, 1, {100, 100, 300, 300}, 0x01);
    FrameSetOpacity(a, 0.5f);
    FrameFadeOpacity(a, 0, 1, 2, 0);
    // Elapsed starts at 1 s (where 0.5 lies on the way); 0.5 s more gives 0.75.
    EXPECT_EQ(Draw(500, true), "vp(0,0,1,1) [1:0@191] vp(0,0,1,1)");
    EXPECT_FLOAT_EQ(FrameGetOpacity(a), 0.75f);
    Draw(500);
    EXPECT_FLOAT_EQ(FrameGetOpacity(a), 1);
    FrameSetOpacity(a, 0.5f); // the fade is over: nothing moves it back
    Draw(500);
    EXPECT_FLOAT_EQ(FrameGetOpacity(a), 0.5f);

    // With flag 4 the fade starts from its source; with seconds 0 it ends at the next update;
    // with flag 1 the frame is destroyed one update after the fade ended.
    FrameFadeOpacity(a, 0.2f, 0.6f, 0, FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
    EXPECT_FLOAT_EQ(FrameGetOpacity(a), 0.2f);
    EXPECT_EQ(Draw(300, true), "vp(0,0,1,1) [1:0@153] vp(0,0,1,1)");
    EXPECT_TRUE(FrameIsValid(a));
    Draw(300);
    EXPECT_FALSE(FrameIsValid(a));
}

// The backdrop's alpha after `age` seconds: (0.2 - 0.2 f^2) x 255, f = (0.25 - age) x 4 at least
// 0, rounded.
std::string IBackdrop(float age)
{
    const float f = std::max(0.0f, (0.25f - age) * 4);
    return std::to_string((int)std::lround((0.2f - 0.2f * f * f) * 255));
}

TEST_F(FrameDraw, AModalBackdropFadesInUnderItsFrame)
{
    const unsigned modal = Box(0, 1, {100, 100, 300, 300}, 0x01, FRAME_STYLE_MODAL);
    float age = 0;
    for (int i = 0; i < 40 && age < 0.3f; ++i)
    {
        const std::string drawing = Draw(90, true);
        age += s_steps.back();
        EXPECT_EQ(drawing, "vp(0,0,1,1) [1:0@255 ?@" + IBackdrop(age) + "] vp(0,0,1,1)") << age;
    }
    EXPECT_NE(IBackdrop(s_steps[1]), "51"); // it did fade in
    // A second modal frame shares the backdrop material; both go with their frames.
    const unsigned second = Box(0, 2, {400, 100, 500, 300}, 0x01, FRAME_STYLE_MODAL);
    Draw(100);
    FrameDestroy(modal);
    FrameDestroy(second);
    EXPECT_EQ(Draw(), "vp(0,0,1,1) vp(0,0,1,1)");
    Box(0, 3, {400, 100, 500, 300}, 0x01, FRAME_STYLE_MODAL); // a new material after the last
    EXPECT_EQ(Draw(300, true), "vp(0,0,1,1) [3:0@255 ?@51] vp(0,0,1,1)");
}

TEST_F(FrameDraw, TheCaretLayerShowsOnlyWhileFocusedAndBlinks)
{
    const unsigned a = Box(0, 1, {100, 100, 300, 300}, 0x81);
    EXPECT_EQ(Draw(), "vp(0,0,1,1) [1:0] vp(0,0,1,1)");
    FrameSetFocus(a);
    ASSERT_TRUE(FrameHasFocus(a));
    EXPECT_EQ(Draw(300), "vp(0,0,1,1) [1:0] [1:7] vp(0,0,1,1)");
    EXPECT_EQ(Draw(300), "vp(0,0,1,1) [1:0] vp(0,0,1,1)");
    EXPECT_EQ(Draw(300), "vp(0,0,1,1) [1:0] vp(0,0,1,1)");
    EXPECT_EQ(Draw(300), "vp(0,0,1,1) [1:0] [1:7] vp(0,0,1,1)");
}

uintptr_t ISelfInvalidatingProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PAINT)
        FrameClearContentLayers(hdr.frameId, 0x2);
    return ILayerProc(hdr, wparam, lparam);
}

TEST_F(FrameDraw, AFrameInvalidatingItselfWhilePaintingIsLoggedAndBounded)
{
    LogQueue* reader = LogQueueCreate(0);
    const unsigned id = FrameCreate(0, 0, 1, ISelfInvalidatingProc, 0, nullptr);
    FrameSetUserData(id, 0x3);
    FrameSetRect(id, {0, 0}, {100, 100});
    Box(0, 2, {200, 0, 300, 100}, 0x1);
    EXPECT_EQ(Draw(), "vp(0,0,1,1) [1:0 2:0] [1:1] vp(0,0,1,1)");
    EXPECT_EQ(s_paints[1], 8u);
    EXPECT_EQ(s_paints[2], 1u);
    EXPECT_TRUE(ReadLogUntil(reader, u"Frame: Cyclical model invalidation detected (layers:2)"));
    LogQueueDestroy(reader);
}

} // namespace
