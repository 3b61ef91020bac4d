// The touch HUD: the action cluster's 4 x 5 grid and its notifications, the swipe gesture (tap,
// hold, drag, a second finger) and its scaling, the swipe zone under synthetic touch messages,
// and the combined status page 15 showing the deck builder under its own title.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Hud/HudFakeWorld.h"

#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Hud/GmWeaponSlot.h"
#include "Vy/Ui/Hud/HudMobile.h"

#include "Engine/Controls/CtlButton.h"

#include <gtest/gtest.h>

#include <cmath>

using hudtest::HudWorldScope;

namespace
{

// Writes the events as "notify:touch:x,y" with a space between them, so a whole gesture compares
// as one string and a failure prints the full sequence. %g drops trailing zeros, so 10.0f reads
// "10".
std::string IEvents(const std::vector<GmSwipeEvent>& events)
{
    std::string out;
    for (const GmSwipeEvent& e : events)
    {
        char line[64];
        snprintf(line, sizeof(line), "%s%u:%d:%g,%g", out.empty() ? "" : " ", e.notify, e.data.touch,
                 e.data.x, e.data.y);
        out += line;
    }
    return out;
}

} // namespace

TEST(GmSwipeTracker, TapsHoldsDragsAndASecondFinger)
{
    struct Step
    {
        char kind; // d down, m move, t tick, u up
        int32_t touch;
        // The meaning depends on kind: a position for d and m, the elapsed time in x for t, and
        // unused for u, since End takes only the touch.
        float x, y;
    };
    struct Row
    {
        const char* what;
        std::vector<Step> steps;
        const char* events;
    };
    // In the first row the move covers about 2.2 units and only 0.1 passes, so no drag starts and
    // 8 carries the last position. In the second, two ticks add up to 0.2 and 9 comes without a
    // move. In the third, the move that starts the drag reports 9 at the down position and no step
    // of its own; the next one, from 13,10 to 14,12, is 1,2 and scales to 8,8.
    const Row rows[] = {
        {"a short swipe released soon is a tap", {{'d', 1, 10, 10}, {'m', 1, 12, 11}, {'t', 0, 0.1f, 0}, {'u', 1, 0, 0}},
         "7:1:10,10 8:1:12,11"},
        {"holding still starts a drag", {{'d', 1, 10, 10}, {'t', 0, 0.1f, 0}, {'t', 0, 0.1f, 0}, {'u', 1, 0, 0}},
         "7:1:10,10 9:1:10,10 11:1:10,10"},
        {"three units start a drag, steps are scaled 8 x 4",
         {{'d', 2, 10, 10}, {'m', 2, 13, 10}, {'m', 2, 14, 12}, {'u', 2, 0, 0}},
         "7:2:10,10 9:2:10,10 10:2:8,8 11:2:14,12"},
        {"a second finger is ignored", {{'d', 1, 10, 10}, {'d', 2, 50, 50}, {'m', 2, 90, 90}, {'u', 2, 0, 0}, {'u', 1, 0, 0}},
         "7:1:10,10 8:1:10,10"},
    };
    for (const Row& r : rows)
    {
        // A fresh tracker for each row, so no touch or hold time carries over from the row before.
        GmSwipeTracker t;
        std::vector<GmSwipeEvent> events;
        for (const Step& s : r.steps)
            switch (s.kind)
            {
                case 'd': t.Down(s.touch, s.x, s.y, &events); break;
                case 'm': t.Move(s.touch, s.x, s.y, 1, &events); break;
                case 't': t.Tick(s.x, &events); break;
                case 'u': t.End(s.touch, &events); break;
            }
        EXPECT_EQ(IEvents(events), r.events) << r.what;
        // Each row ends with the release of the finger that went down first, and that must leave
        // the tracker idle.
        EXPECT_FALSE(t.Tracking()) << r.what;
    }
}

TEST(GmSwipeScaleDelta, FixedAndAdaptiveFactors)
{
    struct Row
    {
        float ratio;
        float dx;
    };
    GmSwipeScaling s;
    s.scaleX = 2;
    s.scaleY = 1;
    s.minRatio = 1;
    s.minFactor = 2;
    s.maxRatio = 3;
    s.maxFactor = 4;
    s.adaptive = true;
    // factor = 2 + 2 t with t = clamp((r - 1) / 2): below the minimum ratio it is the minimum.
    const Row rows[] = {{0.5f, 10 / 2.0f * 2}, {1, 10 / 2.0f * 2}, {2, 10 / 3.0f * 2}, {5, 10 / 4.0f * 2}};
    // The result is dx / factor * scaleX. At ratio 2, t is 0.5 and the factor 3, giving 10 / 3 *
    // 2; at ratio 5, t is held at 1 and the factor at 4, giving 5.
    for (const Row& r : rows)
    {
        float dx = 10, dy = 6;
        GmSwipeScaleDelta(s, r.ratio, &dx, &dy);
        EXPECT_FLOAT_EQ(dx, r.dx) << r.ratio;
    }
    // Default scaling ignores the ratio: even at 7 a unit step becomes 8 by 4, the same factors
    // the tracker's drag steps show.
    GmSwipeScaling fixed;
    float dx = 1, dy = 1;
    GmSwipeScaleDelta(fixed, 7, &dx, &dy);
    EXPECT_FLOAT_EQ(dx, 8);
    EXPECT_FLOAT_EQ(dy, 4);
}

TEST(GmCombinedStatusPages, PageFifteenIsTheDeckBuilder)
{
    struct Row
    {
        uint32_t kind;
        const char16_t* window;
    };
    // Kinds 0 and 17 lie just outside the listed pages and must give null, not a neighbour's
    // window.
    const Row rows[] = {{1, u"Friends"}, {4, u"Attributes"}, {15, u"DeckBuilder"}, {16, u"DlgTrade"}, {0, nullptr},
                        {17, nullptr}};
    for (const Row& r : rows)
    {
        // The result may be null, and a std::u16string must not be built from a null pointer,
        // hence the fallback to an empty string in the comparison below.
        const char16_t* w = GmCombinedStatusPageWindow(r.kind);
        if (!r.window)
            EXPECT_EQ(w, nullptr) << r.kind;
        else
            EXPECT_EQ(std::u16string(w ? w : u""), std::u16string(r.window)) << r.kind;
    }
}

namespace
{

std::vector<std::string> s_swipes;
// Set by the lookup lambda, which captures nothing, so the test can tell that the page really
// asked for its title.
uint32_t s_lookedUpTitle = 0;

class GmMobileTest : public uitest::UiFixture
{
protected:
    // The lookup is set for the whole process, not for one page. Clearing it here also covers a
    // test that stops early at a failed ASSERT.
    void TearDown() override
    {
        GmCombinedStatusSetLookup(nullptr);
        uitest::UiFixture::TearDown();
    }

    // A touch as the OS layer reports it (slot, frame units), handled in the next frame.
    void Touch(uint32_t osMsg, uint32_t slot, float x, float y)
    {
        // Px and Py turn frame units into the units of the OS message. Each touch gets a frame of
        // its own, so a gesture's messages are handled one by one.
        PostOs({osMsg, Px(x), Py(y), slot, 0, nullptr});
        Step();
    }

    // As a fixture member it is built before SetUp and destroyed after TearDown, so the fake world
    // is there during both.
    HudWorldScope m_world;
};

} // namespace

TEST_F(GmMobileTest, TheClusterFillsItsFourByFiveGrid)
{
    unsigned rows = 0, cols = 0;
    GmMobileActionClusterGetGrid(&rows, &cols);
    EXPECT_EQ(rows, 5u);
    EXPECT_EQ(cols, 4u);
    const GmClusterCreate create = {0, 0};
    // 400 by 500 units over 4 columns and 5 rows makes each cell 100 by 100, which keeps the
    // expected rectangles below round. y grows upwards, so buttons 4 and 5 at 400 to 500 are the
    // top row.
    const unsigned cluster = At(GmMobileActionClusterProc, {800, 0, 1200, 500}, 0, (uintptr_t)&create);
    ASSERT_NE(cluster, 0u);
    Steps(3);
    struct Row
    {
        uint32_t code;
        Rect rect;
    };
    // The three key buttons, 15 to 17, share the width of two cells, 200 units, so their edges
    // fall on thirds.
    const float third = 200 / 3.0f;
    const Row expect[] = {
        {0, {800, 200, 900, 300}},   {1, {900, 200, 1000, 300}},  {2, {800, 100, 900, 200}},
        {3, {900, 100, 1000, 200}},  {4, {1000, 400, 1100, 500}}, {5, {1100, 400, 1200, 500}},
        {6, {1000, 300, 1100, 400}}, {7, {1100, 300, 1200, 400}}, {9, {800, 0, 1200, 100}},
        {14, {1000, 100, 1200, 300}}, {15, {800, 300, 800 + third, 400}},
        {17, {800 + 2 * third, 300, 1000, 400}},
    };
    for (const Row& r : expect)
    {
        const Rect got = FrameGetOuterRect(FrameGetChild(cluster, r.code));
        EXPECT_NEAR(got.x0, r.rect.x0, 0.01f) << r.code;
        EXPECT_NEAR(got.y0, r.rect.y0, 0.01f) << r.code;
        EXPECT_NEAR(got.x1, r.rect.x1, 0.01f) << r.code;
        EXPECT_NEAR(got.y1, r.rect.y1, 0.01f) << r.code;
    }
    // The status target shows the active weapon set over its place.
    const unsigned setView = FrameGetChild(FrameGetChild(cluster, 14), 0);
    ASSERT_NE(setView, 0u);
    EXPECT_TRUE(FrameHasClass(setView, GmWeaponSetIndicatorProc));
    const Rect view = FrameGetOuterRect(setView);
    // x0 and y1 are the upper left corner, which the view shares with the status target at {1000,
    // 100, 1200, 300}.
    EXPECT_NEAR(view.x0, 1000, 0.01f);
    EXPECT_NEAR(view.y1, 300, 0.01f);
    // Each key button shows an image of the key buttons' art, a 64 x 64 face with no caption,
    // fitted and reaching 8 units past the button's edges.
    for (uint32_t i = 0; i < 3; ++i)
    {
        const unsigned key = FrameGetChild(cluster, 15 + i);
        CtlBtnMetrics m = {};
        evtest::IRunInContext([&] { FrameSendMsg(key, CTLBTN_MSG_METRICS, 0, (uintptr_t)&m); });
        Step();
        EXPECT_EQ(m.imageMode, CTLBTN_IMAGE_FIT) << i;
        EXPECT_EQ((std::vector<float>{m.insetLeft, m.insetBottom, m.insetRight, m.insetTop}),
                  (std::vector<float>{-8, -8, -8, -8}))
            << i;
        Vec2 size = {};
        evtest::IRunInContext([&] { size = FrameMeasureUnbounded(key); });
        Step();
        EXPECT_EQ(size.x, size.y) << "an image, not a caption: " << i;
    }
    // The status target and the second key button report to the game view.
    Take();
    // The centre of the status target's rectangle.
    Click(1100, 200);
    // One and a half thirds from 800 is x = 900, the middle of button 16, which the table above
    // leaves out.
    Click(800 + third * 1.5f, 350);
    Steps(2);
    // An entry reads notification, code of the sending frame, value.
    EXPECT_EQ(Take({"n7", "n8"}), (uitest::Log{"n7:1:0", "n8:1:147"}));
}

TEST_F(GmMobileTest, TheSwipeZoneTurnsSyntheticTouchesIntoCameraNotifications)
{
    const unsigned zone = At(GmCameraSwipeZoneProc, {0, 0, 800, 960});
    ASSERT_NE(zone, 0u);
    Step();
    s_swipes.clear();
    uitest::s_onNotify = [](const FrameNotifyMsg& n) {
        const GmSwipeNotify& s = *(const GmSwipeNotify*)n.wparam;
        // The coordinates have been through the pixel conversion, so they are rounded before they
        // are compared as text.
        s_swipes.push_back(std::to_string(n.notifyId) + ":" + std::to_string(s.touch) + ":" +
                           std::to_string(std::lround(s.x)) + "," + std::to_string(std::lround(s.y)));
    };
    Touch(OS_MSG_TOUCH_DOWN, 3, 100, 100);
    Touch(OS_MSG_TOUCH_DOWN, 4, 300, 300); // a second finger
    Touch(OS_MSG_TOUCH_MOVE, 3, 110, 100);
    Touch(OS_MSG_TOUCH_MOVE, 3, 112, 101);
    Touch(OS_MSG_TOUCH_UP, 3, 112, 101);
    // The move to 110 is 10 units and starts the drag, reported at the down position. The next
    // step, 2,1, is scaled by 8 and 4 to 16,4. Touch 4 leaves no entry.
    EXPECT_EQ(s_swipes, (std::vector<std::string>{"7:3:100,100", "9:3:100,100", "10:3:16,4", "11:3:112,101"}));
    // The hook outlives the test, so it is taken out again. Only EXPECTs come after it is set, so
    // a failed check still reaches this line.
    uitest::s_onNotify = nullptr;
}

TEST_F(GmMobileTest, TheCombinedStatusShowsTheDeckBuilderUnderItsTitle)
{
    GmCombinedStatusSetLookup([](const char16_t* window, FrameProc* proc, uint32_t* title) {
        if (std::u16string(window) != u"DeckBuilder")
            return false;
        *proc = nullptr;
        *title = s_lookedUpTitle = 35893;
        return true;
    });
    // The last argument is the page kind itself, passed by value and not as a pointer to a create
    // record.
    const unsigned page = At(GmCombinedStatusProc, {8, 8, 1272, 952}, 0, 15);
    ASSERT_NE(page, 0u);
    Step();
    EXPECT_EQ(s_lookedUpTitle, 35893u);
    // The page's child carries the kind as its code, and it exists although the lookup gave a null
    // proc.
    EXPECT_NE(FrameGetChild(page, 15), 0u);
    EXPECT_TRUE(FrameHasClass(page, UiCtlDlgFrameProc)) << "on the game skin's dialog";
    // Kind 40 has no page, so no child may appear under that code. The frame gets code 2 because
    // the first page still stands.
    const unsigned none = At(GmCombinedStatusProc, {8, 8, 1272, 952}, 0, 40, 2);
    Step();
    EXPECT_EQ(FrameGetChild(none, 40), 0u);
}
