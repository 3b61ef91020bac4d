// The dialog skin as a window: Escape and the gamepad's back button close a window with a close
// box by the preference's rule, a window that fills the screen keeps 8 units inside it, and
// moving a window tells every frame that it was activated.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Dialog/UiDlg.h"

#include "Base/Os/OsInput.h"

namespace
{

using namespace uitest;

std::vector<unsigned> s_activated;

uintptr_t IActivationProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == UI_MSG_WINDOW_ACTIVATED)
        s_activated.push_back(*(const uint32_t*)wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

class UiDlgTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_activated.clear();
    }

    unsigned Window(uint32_t flags, const Rect& rect = {100, 100, 400, 300})
    {
        const unsigned id = At(FrameDefProc, rect);
        FrameAddClass(id, UiCtlDlgFrameProc, flags);
        Step();
        return id;
    }

    bool Open(unsigned id) { return FrameIsValid(id) && !FrameIsDestroying(id); }

    void Escape()
    {
        KeyDown(OS_KEY_ESCAPE);
        KeyUp(OS_KEY_ESCAPE);
        Steps(3);
    }
};

TEST_F(UiDlgTest, EscapeClosesAWindowWithACloseBoxThatAllowsCloseKeys)
{
    const struct
    {
        const char* name;
        uint32_t flags;
        bool closes;
    } cases[] = {
        {"close box", UI_DLG_CLOSE, true},
        {"titled with a close box", UI_DLG_TITLE | UI_DLG_CLOSE, true},
        {"no close box", UI_DLG_TITLE, false},
        {"close keys refused", UI_DLG_CLOSE | UI_DLG_NO_CLOSE_KEYS, false},
    };
    for (const auto& c : cases)
    {
        const unsigned id = Window(c.flags);
        Escape();
        EXPECT_EQ(Open(id), !c.closes) << c.name;
        if (Open(id))
            FrameDestroy(id);
        Step();
    }
}

TEST_F(UiDlgTest, WithTheGamepadOnlyPreferenceEscapeIsLeftToTheGameAtOnce)
{
    const unsigned id = Window(UI_DLG_TITLE | UI_DLG_CLOSE);
    // The change reaches the open window: Escape no longer closes it.
    evtest::IRunInContext([] { PrefSetFlag(UI_DLG_PREF_GAMEPAD_CLOSE_ONLY, 1); });
    Step();
    Escape();
    EXPECT_TRUE(Open(id));
    evtest::IRunInContext([] { PrefSetFlag(UI_DLG_PREF_GAMEPAD_CLOSE_ONLY, 0); });
    Step();
    Escape();
    EXPECT_FALSE(Open(id));
}

TEST_F(UiDlgTest, AWindowThatFillsTheScreenKeepsEightUnitsInside)
{
    const unsigned id = Window(UI_DLG_FILL_SCREEN, {300, 300, 400, 400});
    Step();
    const Vec2 screen = FrameGetScreenDims();
    const Rect r = FrameGetOuterRect(id);
    EXPECT_EQ(r.x0, 8);
    EXPECT_EQ(r.y0, 8);
    EXPECT_EQ(r.x1, screen.x - 8);
    EXPECT_EQ(r.y1, screen.y - 8);
}

TEST_F(UiDlgTest, DraggingTheTitleBarTellsEveryFrameTheWindowWasActivated)
{
    const unsigned listener = At(IActivationProc, {0, 0, 10, 10}, 0, 0, 2);
    FrameRegisterMsg(listener, UI_MSG_WINDOW_ACTIVATED);
    const unsigned quiet = Window(UI_DLG_TITLE | UI_DLG_NO_ACTIVATE_MSG, {500, 100, 800, 300});
    const unsigned id = Window(UI_DLG_TITLE);
    // A drag on the title bar (the top 20 units) moves the window.
    for (unsigned w : {quiet, id})
    {
        const Rect r = FrameGetOuterRect(w);
        Down(r.x0 + 50, r.y1 - 10);
        Step();
        Move(r.x0 + 80, r.y1 - 40);
        Step();
        Up(r.x0 + 80, r.y1 - 40);
        Steps(2);
        EXPECT_EQ(FrameGetOuterRect(w).x0, r.x0 + 30);
    }
    EXPECT_EQ(s_activated, std::vector<unsigned>{id});
}

} // namespace
