// Controls that act over time or on the player's input: the hide control's delay and countdown,
// the hover fade, the edit box that lets go of the focus; the springs and the highlight art.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Frame/FrameContent.h"

#include "Base/Os/OsInput.h"

namespace
{

using namespace uitest;

// Steps of a quarter second pass the frame system's time unsmoothed.
constexpr uint32_t QUARTER = 250;

class UiBehaviourTest : public UiFixture
{
protected:
    static bool Hidden() { return !FrameIsCursorShown() && !FrameIsInterfaceShown(); }
    static bool Shown() { return FrameIsCursorShown() && FrameIsInterfaceShown(); }
};

TEST_F(UiBehaviourTest, TheHideControlHidesTheCursorElevenSecondsAfterTheLastInput)
{
    const unsigned hide = At(UiCtlHideUiProc, {100, 100, 300, 130});
    Step();
    Click(150, 115); // checked: armed
    EXPECT_EQ(CtlGetMsg86(hide), 1u);
    Steps(4 + 39, QUARTER); // 1 s of delay and 9.75 s of the countdown
    EXPECT_TRUE(Shown());
    Steps(2, QUARTER);
    EXPECT_TRUE(Hidden());
    // Any input shows them again and starts the delay over.
    KeyDown(OS_KEY_SPACE);
    KeyUp(OS_KEY_SPACE);
    Step(QUARTER);
    EXPECT_TRUE(Shown());
    // A key during the countdown cancels it: 10.75 s after the key nothing hides yet.
    Steps(4 * 6, QUARTER);
    KeyDown(OS_KEY_SPACE);
    KeyUp(OS_KEY_SPACE);
    Steps(43, QUARTER);
    EXPECT_TRUE(Shown());
    Steps(2, QUARTER);
    EXPECT_TRUE(Hidden());
    // Destroying it while hidden shows the cursor again; a second control replaces the first.
    const unsigned second = At(UiCtlHideUiProc, {100, 200, 300, 230}, 0, 0, 2);
    EXPECT_FALSE(FrameIsValid(hide));
    EXPECT_TRUE(Shown());
    FrameDestroy(second);
    EXPECT_TRUE(Shown());
}

TEST_F(UiBehaviourTest, UncheckingStopsTheHideControl)
{
    At(UiCtlHideUiProc, {100, 100, 300, 130});
    Step();
    Click(150, 115);
    Steps(8, QUARTER);
    Click(150, 115); // unchecked during the countdown
    Steps(60, QUARTER);
    EXPECT_TRUE(Shown());
}

TEST_F(UiBehaviourTest, TheHoverFadeLightsUpOnceForTheWholeContainer)
{
    const unsigned fade = At(UiCtlHoverFadeProc, {100, 100, 400, 300});
    const unsigned a = FrameCreate(fade, 0, 1, FrameDefProc, 0, nullptr);
    const unsigned b = FrameCreate(fade, 0, 2, FrameDefProc, 0, nullptr);
    Place(a, {0, 0, 100, 100});
    Place(b, {150, 0, 250, 100});
    Move(700, 700);
    Steps(2);
    EXPECT_NEAR(FrameGetOpacity(fade), 0.7f, 1e-5);
    Move(150, 150);
    Steps(20);
    EXPECT_NEAR(FrameGetOpacity(fade), 1.0f, 1e-5);
    // From one child to another: no fade starts again.
    Move(300, 150);
    Step();
    EXPECT_NEAR(FrameGetOpacity(fade), 1.0f, 1e-5);
    Move(700, 700);
    Steps(20);
    EXPECT_NEAR(FrameGetOpacity(fade), 0.7f, 1e-5);
}

// An edit box that keeps the focus on Escape (class flag 0x2).
uintptr_t IKeepOnEscapeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
    {
        FrameClassCreateMsg* msg = (FrameClassCreateMsg*)wparam;
        msg->baseProc = GmCtlEditFocusProc;
        msg->baseFlags = GM_EDIT_KEEP_ON_ESCAPE;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

TEST_F(UiBehaviourTest, TheFocusReleasingEditKeepsTheFocusOnlyForTheKeysItsFlagsName)
{
    const unsigned edit = At(IKeepOnEscapeProc, {100, 100, 400, 130});
    Step();
    FrameSetFocus(edit);
    Key(OS_KEY_ESCAPE);
    EXPECT_EQ(FrameGetFocus(), edit);
    Key(OS_KEY_ENTER);
    EXPECT_EQ(FrameGetFocus(), 0u);
    FrameSetFocus(edit);
    Key(OS_KEY_TAB);
    EXPECT_NE(FrameGetFocus(), edit);
}

TEST_F(UiBehaviourTest, TheHintPanelTakesTheWarningLookOverTheAlternative)
{
    const unsigned hint = At(FrameDefProc, {100, 100, 300, 200});
    FrameAddClass(hint, UiCtlHintFrameProc, UI_HINT_WARNING | UI_HINT_ALT | UI_HINT_CLOSE_BOX);
    Step();
    EXPECT_EQ(Drawn(hint), (std::vector<std::string>{"nine:151819:0@1:-10,-12,190,88",
                                                     "image:151820:0@2:172,62,188,78"}));
}

TEST(UiArtDrawHighlight, NeitherStateAddsNothing)
{
    EXPECT_EQ(UiArtDrawHighlight(1, {0, 0, 10, 10}, 0, false, false, nullptr), 0);
}

TEST(UiSmoothDamp, ANullStepChangesNothingAndTheSpringSettlesWithoutOvershoot)
{
    UiSpring spring = {0.5f, 1, 0, 0.25f};
    UiSmoothDampStep(&spring, 0);
    EXPECT_EQ(spring.current, 1);
    EXPECT_EQ(spring.velocity, 0.25f);
    spring.velocity = 0;
    float last = spring.current;
    for (int i = 0; i < 300; ++i)
    {
        UiSmoothDampStep(&spring, 1.0f / 60);
        EXPECT_LE(spring.current, last);
        EXPECT_GE(spring.current, 0);
        last = spring.current;
    }
    EXPECT_LT(spring.current, 1e-4);
    // The two-component spring moves each component as the one-component spring does.
    UiSpring2 two = {0.5f, {1, -2}, {0, 0}, {0, 0}};
    UiSpring x = {0.5f, 1, 0, 0}, y = {0.5f, -2, 0, 0};
    UiSmoothDampStep2(&two, 0.1f);
    UiSmoothDampStep(&x, 0.1f);
    UiSmoothDampStep(&y, 0.1f);
    EXPECT_EQ(two.current.x, x.current);
    EXPECT_EQ(two.current.y, y.current);
}

// One step worked by hand: T 1, dt 0.5 gives omega 2, x 1, k = 1 / (1 + 1 + 1/2 + 1/6) = 0.375;
// from 1 toward 0 at rest: temp 1, current (1 + 1) k = 0.75, velocity -2 k = -0.75. An axis at
// rest on its target stays there.
TEST(UiSmoothDamp, ThreeAxisStepWorkedByHandAndAtRestStaysPut)
{
    UiSpring3 spring = {1, {1, 5, 0}, {0, 5, 0}, {0, 0, 0}};
    EXPECT_EQ(UiSmoothDampStep3(&spring, 0.5f), 0);
    EXPECT_FLOAT_EQ(spring.current[0], 0.75f);
    EXPECT_FLOAT_EQ(spring.velocity[0], -0.75f);
    EXPECT_EQ(spring.current[1], 5);
    EXPECT_EQ(spring.velocity[1], 0);
    spring.current[2] = 1;
    EXPECT_FLOAT_EQ(UiSmoothDampStep3(&spring, 0.5f), -0.75f);
}

} // namespace
