// The slider's walk toward a pressed point and its timing, drags that notify only whole steps,
// keys, programmatic values, an empty range; the progress bar's texts, fill, rate and overflows.
#include "Tests/Engine/Controls/CtlTestSupport.h"

#include "Engine/Controls/CtlSlider.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Rtl/Handle.h"

namespace
{

using namespace ctltest;

// Slider() builds the control and leaves the last drawn thumb model in m_thumb, so tests can check
// both the value the control reports and the place where its thumb is drawn.
class CtlSliderTest : public CtlInputFixture
{
protected:
    // The duplicated model handle has to be released while the frame system still runs; the base
    // class shuts that down.
    void TearDown() override
    {
        HandleCloseSafe(m_thumb);
        CtlInputFixture::TearDown();
    }

    // A horizontal slider at (100, 100), 108 x 16: with the 8-unit thumb it travels 100 units,
    // 10 for each integer of {0, 10}. The skin keeps the thumb model the slider draws.
    unsigned Slider(CtlSliderRange range = {0, 10}, uint32_t styles = 0)
    {
        // The control is created with the address of the range, so the range is kept in the
        // fixture, where it outlives this call.
        m_range = range;
        const unsigned slider = Make(CtlSlider, styles, {100, 100, 208, 116}, (uintptr_t)&m_range);
        Skin(slider);
        // The skin logs each request before it calls this, so the thumb still appears as "e2" in
        // the log.
        s_answer =
            [this](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
        {
            const FrameElementMsg* e = (const FrameElementMsg*)wparam;
            // The message id is tested first: wparam points to an element record only for
            // FRAME_MSG_ELEMENT.
            if (hdr.msgId != FRAME_MSG_ELEMENT || e->element != 2)
                return false;
            *result = FrameDefProc(hdr, wparam, lparam);
            // The default handler has just run, so e->data now holds the model. The previous
            // duplicate is closed first, which leaves one reference to release however often the
            // thumb is requested.
            HandleCloseSafe(m_thumb);
            m_thumb = HandleDuplicate(*(HGrModel*)e->data);
            return true;
        };
        // The first frame issues the element requests; without it m_thumb would not be set when a
        // test reads it.
        Step();
        return slider;
    }

    // The thumb model's translation along x.
    float ThumbOffset()
    {
        // The model's transform is read through the world stack, so the push and pop leave the
        // caller's current matrix as it was.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrModelGetTransform(m_thumb, 0);
        const float x = IGrTransformGetCurrent(GR_TRANSFORM_WORLD)->m[0][3];
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        return x;
    }

    // On the slider, message 84 sets the range, 85 sets the value and 86 reads it through a
    // pointer. The progress bar uses the same numbers differently: there 84 reads the value and 86
    // sets it.
    static int32_t Value(unsigned slider)
    {
        int32_t value = 0;
        FrameSendMsg(slider, 86, (uintptr_t)&value, 0);
        return value;
    }

    CtlSliderRange m_range = {};
    HGrModel m_thumb;
};

TEST_F(CtlSliderTest, APressOnTheTrackWalksOneIntegerAtATimeAndStopsNearestIt)
{
    const unsigned slider = Slider();
    EXPECT_EQ(Take({"e1", "e2"}), (Log{"1:e2@5:0,0,8,16", "1:e1@4:0,6,108,10"}));
    std::vector<uint32_t> times;
    s_onNotify = [&](const FrameNotifyMsg& n)
    {
        if (n.notifyId == 8)
            times.push_back(evtest::s_ms);
    };
    Down(100 + 4 + 63, 108); // fraction 0.63: integer 6 is nearest
    // One second in all, while the walk needs about 0.25 + 4 x 0.1 = 0.65 s. The spare time shows
    // that it rests at 6 although the button is still down.
    for (int i = 0; i < 100; ++i)
        Step(10);
    Up(100 + 4 + 63, 108);
    Step();
    EXPECT_EQ(Take({"n"}), (Log{"n7:1:0", "n8:1:1", "n8:1:2", "n8:1:3", "n8:1:4", "n8:1:5",
                                "n8:1:6", "n9:1:6"}));
    // At once, 0.25 s later, then every 1 / (max - min) = 0.1 s (within a 10 ms frame).
    ASSERT_EQ(times.size(), 6u);
    for (size_t i = 1; i < times.size(); ++i)
    {
        const uint32_t interval = times[i] - times[i - 1];
        const uint32_t expected = i == 1 ? 250 : 100;
        // The tolerance is added on both sides because interval - expected would wrap in unsigned
        // arithmetic whenever a step came early.
        EXPECT_TRUE(interval + 10 >= expected && interval <= expected + 10)
            << i << ": " << interval;
    }
    EXPECT_EQ(Value(slider), 6);
    EXPECT_FLOAT_EQ(ThumbOffset(), 60);
}

TEST_F(CtlSliderTest, DraggingTheThumbNotifiesOnlyWholeSteps)
{
    const unsigned slider = Slider();
    // Pressing the exact centre makes the pointer's later offset equal the thumb's travel: 33
    // units of 100 are fraction 0.33.
    Down(104, 108); // the thumb's centre
    Step();
    // Fractions 0.33, 0.34 (both 3), 0.36 (4, rounded), 0.37 (4), 0.2 (2).
    for (float x : {33.0f, 34.0f, 36.0f, 37.0f, 20.0f})
    {
        Move(104 + x, 108);
        Step();
    }
    EXPECT_FLOAT_EQ(ThumbOffset(), 20);
    // 27 units are 2.7 steps, which round to 3; only the closing n9 carries that value.
    Up(104 + 27, 108); // the release snaps to the nearest integer without a notification of 8
    Step();
    EXPECT_EQ(Take({"n"}), (Log{"n7:1:0", "n8:1:3", "n8:1:4", "n8:1:2", "n9:1:3"}));
    EXPECT_EQ(Value(slider), 3);
    EXPECT_FLOAT_EQ(ThumbOffset(), 30);
}

TEST_F(CtlSliderTest, KeysStepAndSettingTheValueNeverNotifies)
{
    const unsigned slider = Slider({-5, 5});
    // No n8 with -2 appears in the log below, which is the proof that setting a value is silent.
    FrameSendMsg(slider, 85, (uintptr_t)(intptr_t)-2, 0);
    EXPECT_EQ(Value(slider), -2);
    FrameSetFocus(slider);
    Key(OS_KEY_RIGHT);
    Key(OS_KEY_DOWN);
    Key(OS_KEY_LEFT);
    Step();
    EXPECT_EQ(Take({"n"}), (Log{"n8:1:-1", "n8:1:0", "n8:1:-1"}));
    // Value -1 lies 4 steps above -5 in a range of 10, so the thumb stands at 40 of 100 units.
    EXPECT_FLOAT_EQ(ThumbOffset(), 40);
    EXPECT_ASSERT(FrameSendMsg(slider, 85, 6, 0), "value <= m_range.max");
    EXPECT_ASSERT(FrameSendMsg(slider, 85, (uintptr_t)(intptr_t)-6, 0), "value >= m_range.min");
    EXPECT_ASSERT(FrameSendMsg(slider, 86, 0, 0), "value");

    // A new range keeps the fraction; the slider asks to be measured again.
    const CtlSliderRange range = {0, 100};
    FrameSendMsg(slider, 84, (uintptr_t)&range, 0);
    EXPECT_EQ(Value(slider), 40);
    // The width is 8 units for each integer of the range, 800 here, which fits in the 1000
    // offered.
    const Vec2 size = FrameMeasure(slider, {1000, 1000});
    EXPECT_EQ(size.x, 100 * 16 / 2);
    EXPECT_EQ(size.y, 16);
}

TEST_F(CtlSliderTest, AnEmptyRangeHoldsItsOneValue)
{
    const unsigned slider = Slider({5, 5});
    FrameSetFocus(slider);
    Key(OS_KEY_RIGHT);
    Down(180, 108); // on the track, far from the thumb
    Steps(40);
    Up(180, 108);
    Step();
    // The press carries 0 although the value is 5, so n7 doesn't report the value; n9 does.
    // Neither the key nor 0.64 s of holding yields an n8.
    EXPECT_EQ(Take({"n"}), (Log{"n7:1:0", "n9:1:5"}));
    EXPECT_EQ(Value(slider), 5);
    FrameSendMsg(slider, 85, 5, 0);
    EXPECT_EQ(FrameMeasure(slider, {1000, 1000}).x, 0);
}

class CtlProgressTest : public CtlInputFixture
{
protected:
    unsigned Bar(uint32_t styles, Rect rect = {100, 100, 300, 124})
    {
        const unsigned bar = Make(CtlProgress, styles, rect);
        Skin(bar);
        s_logTextMsgs = {91};
        return bar;
    }
};

TEST_F(CtlProgressTest, AutomaticTextsShowPercentOrValueAndMax)
{
    struct Case
    {
        uint32_t styles;
        uint32_t value;
        uint32_t max;
        const char* text;
    } cases[] = {
        {CTL_PROGRESS_STYLE_PERCENT, 37, 100, "37%"},
        {CTL_PROGRESS_STYLE_PERCENT, 2, 3, "66%"}, // rounded down
        {CTL_PROGRESS_STYLE_PERCENT, 5, 0, "0%"},
        {CTL_PROGRESS_STYLE_PERCENT, 4000000000u, 4000000000u, "100%"},
        {CTL_PROGRESS_STYLE_PERCENT, 3000000000u, 4000000000u, "75%"},
        {CTL_PROGRESS_STYLE_VALUE_MAX, 5, 20, "5 / 20"},
    };
    for (const Case& c : cases)
    {
        const unsigned bar = Bar(c.styles);
        CtlSendMsg88(bar, c.max);
        CtlSendMsg86(bar, c.value);
        Step();
        EXPECT_EQ(Take({"t91"}), Log{std::string("1:t91:") + c.text + ":f21:0,0,200,24"}) << c.text;
        // Each bar has child code 1 and the same rect, so one left alive could not be told apart
        // in the log.
        FrameDestroy(bar);
    }
    // A vertical bar shows no text; a bar lower than 0.85 of a line neither.
    for (Rect rect : {Rect{100, 100, 124, 300}, Rect{100, 100, 300, 120}})
    {
        Bar(CTL_PROGRESS_STYLE_PERCENT, rect);
        Step();
        EXPECT_EQ(Take({"t91"}), Log{});
    }
}

TEST_F(CtlProgressTest, TheFillCoversTheValuesShareAndRisesInATallBar)
{
    const unsigned bar = Bar(0);
    // No maximum has been set: 25 fills 50 of 200 units, so the default is 100.
    CtlSendMsg86(bar, 25);
    Step();
    EXPECT_EQ(Take({"e1"}), Log{"1:e1@4:0,0,50,24"});
    // max x 50 / 100 in 64 bits.
    CtlSendMsg88(bar, 4000000000u);
    // The product 4000000000 x 50 exceeds 32 bits, so a narrower calculation would give a wrong
    // value.
    CtlSendMsg89(bar, 50);
    EXPECT_EQ(CtlGetMsg84(bar), 2000000000u);
    EXPECT_EQ(CtlProgressGetMax(bar), 4000000000u);
    Step();
    EXPECT_EQ(Take({"e1"}), Log{"1:e1@4:0,0,100,24"});

    // A bar 24 x 200: the fill is asked for in the rotated rect and turned back upright.
    const unsigned tall = Bar(0, {400, 100, 424, 300});
    CtlSendMsg86(tall, 25);
    Step();
    // The long side lies along x in the rotated rect (0,-24,200,0), and a quarter of its 200 units
    // is 50.
    EXPECT_EQ(Take({"e1"}), Log{"1:e1@4:0,-24,50,0"});
    Rect r = {0, 0, 24, 200};
    CtlProgressRectRotate(&r);
    EXPECT_TRUE(frtest::IRectEq(r, {0, -24, 200, 0}));
    EXPECT_ASSERT(CtlProgressRectRotate(&(r = {0, 0, 200, 24})),
                  "CtlProgressRectIsVertical(*rect)");
}

TEST_F(CtlProgressTest, ARateMovesTheValueAndStopsExactlyAtTheEnd)
{
    struct Case
    {
        uint32_t start;
        float rate;
        uint32_t end;
    } cases[] = {{0, 100, 50}, {50, -70, 0}, {60, 10, 60}};
    // In the last case the value starts above the maximum of 50: a rising rate neither moves it
    // nor pulls it back to 50, yet the end is still notified.
    for (const Case& c : cases)
    {
        const unsigned bar = Bar(0);
        CtlSendMsg88(bar, 50);
        CtlSendMsg86(bar, c.start);
        CtlProgressSetRate(bar, c.rate);
        // After 320 ms the moving cases must be under way but unfinished; the 60 frames that
        // follow let them reach the end.
        Steps(20);
        const uint32_t mid = CtlGetMsg84(bar);
        Steps(60);
        EXPECT_EQ(CtlGetMsg84(bar), c.end) << c.rate;
        EXPECT_EQ(Take({"n"}), Log{"n7:1:0"}) << "once, " << c.rate;
        if (c.start <= 50)
        {
            EXPECT_NE(mid, c.start) << "it moves";
            EXPECT_NE(mid, c.end) << "gradually";
        }
        FrameDestroy(bar);
    }
}

TEST_F(CtlProgressTest, ItsOwnCodedTextIsDecodedOnceAndShown)
{
    const unsigned bar = Bar(0);
    const uint16_t* coded = Coded(u"Loading");
    CtlSendMsg90(bar, (uintptr_t)coded);
    Step();
    EXPECT_EQ(Take({"t91"}), Log{"1:t91:Loading:f21:0,0,200,24"});
    // This is a second copy at another address, so the bar must compare the coded words and not
    // the pointers.
    CtlSendMsg90(bar, (uintptr_t)Coded(u"Loading")); // the same text again: nothing
    Step();
    EXPECT_EQ(Take({"t91"}), Log{});
    CtlSendMsg90(bar, 0);
    Step();
    EXPECT_EQ(Take({"t91"}), Log{});
    const unsigned percent = Bar(CTL_PROGRESS_STYLE_PERCENT);
    // A bar with an automatic text style asserts when it is given a text of its own.
    EXPECT_ASSERT(CtlSendMsg90(percent, (uintptr_t)coded),
                  "!FrameTestStyles(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)");
}

} // namespace
