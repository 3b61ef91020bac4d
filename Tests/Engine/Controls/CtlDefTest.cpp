// What every control shares: Tab and Shift+Tab focus movement inside the nearest dialog, tab
// stops taking the focus when clicked, a dialog's hand-over of the focus and its enabled state.
#include "Engine/Controls/Ctl.h"

#include "Tests/Engine/Frame/FrameInputSupport.h"

#include <map>

namespace
{

using namespace intest;

uintptr_t ICtlProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
    {
        ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefProc;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t IDlgProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
    {
        ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefDlgProc;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t IPlainProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return FrameDefProc(hdr, wparam, lparam);
}

class CtlDefTest : public FrameInputFixture
{
protected:
    unsigned Make(unsigned parent, uint32_t code, FrameProc proc, uint32_t styles, Rect rect)
    {
        const unsigned id = FrameCreate(parent, styles, code, proc, 0, nullptr);
        FrameSetRect(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        m_names[id] = code;
        return id;
    }
    unsigned Stop(unsigned parent, uint32_t code, float x = 0)
    {
        return Make(parent, code, ICtlProc, CTL_STYLE_TAB_STOP, {x, 0, x + 20, 20});
    }

    // The child code of the focused frame, 0 for none.
    uint32_t Focus() { return FrameGetFocus() ? FrameGetChildCode(FrameGetFocus()) : 0; }

    // Presses a key with modifiers held and returns the focus after it.
    uint32_t Press(uint32_t key, std::vector<uint32_t> modifiers = {})
    {
        for (uint32_t m : modifiers)
            KeyDown(m);
        KeyDown(key);
        Step();
        KeyUp(key);
        for (uint32_t m : modifiers)
            KeyUp(m);
        Step();
        return Focus();
    }

    std::map<unsigned, uint32_t> m_names;
};

TEST_F(CtlDefTest, TabWalksTheDialogInFocusOrder)
{
    const unsigned dlg = Make(0, 100, IDlgProc, 0, {100, 100, 600, 400});
    const unsigned a = Stop(dlg, 1);
    const unsigned box = Make(dlg, 2, ICtlProc, CTL_STYLE_TAB_STOP, {0, 50, 200, 100});
    Stop(box, 21);
    Stop(box, 22, 30);
    const unsigned disabled = Stop(dlg, 3, 30);
    FrameEnable(disabled, false);
    const unsigned hidden = Stop(dlg, 4, 60);
    FrameShow(hidden, false);
    const unsigned plain = Make(dlg, 5, IPlainProc, 0, {0, 150, 200, 200});
    Stop(plain, 51);
    Stop(dlg, 6, 90);
    const unsigned box2 = Make(dlg, 7, ICtlProc, CTL_STYLE_TAB_STOP, {0, 250, 200, 300});
    Make(box2, 71, ICtlProc, 0, {0, 0, 20, 20});
    FrameSetFocus(a);
    Step();

    // Children come before their container; climbing out of it does not visit it; disabled and
    // hidden controls are skipped; a frame without the control base is walked through.
    EXPECT_EQ(Press(OS_KEY_TAB), 21u);
    EXPECT_EQ(Press(OS_KEY_TAB), 22u);
    EXPECT_EQ(Press(OS_KEY_TAB), 51u);
    EXPECT_EQ(Press(OS_KEY_TAB), 6u);
    EXPECT_EQ(Press(OS_KEY_TAB), 7u);                 // visited after its children, which take none
    EXPECT_EQ(Press(OS_KEY_TAB), 1u);                 // wraps around inside the dialog
    EXPECT_EQ(Press(OS_KEY_TAB, {OS_KEY_SHIFT}), 7u); // a container whose children take none
    EXPECT_EQ(Press(OS_KEY_TAB, {OS_KEY_SHIFT}), 6u);
    EXPECT_EQ(Press(OS_KEY_TAB, {OS_KEY_SHIFT}), 51u);
    EXPECT_EQ(Press(OS_KEY_TAB, {OS_KEY_SHIFT}), 22u); // backward, children still come first
    EXPECT_EQ(Press(OS_KEY_TAB, {OS_KEY_SHIFT}), 21u);
    EXPECT_EQ(Press(OS_KEY_TAB, {OS_KEY_SHIFT}), 1u);
    // Other modifiers do nothing.
    EXPECT_EQ(Press(OS_KEY_TAB, {OS_KEY_CTRL}), 1u);
    EXPECT_EQ(Press(OS_KEY_TAB, {OS_KEY_ALT}), 1u);
}

TEST_F(CtlDefTest, TabNeedsADialogAndStopsAtItsStart)
{
    const unsigned loose = Stop(0, 1);
    Stop(0, 2, 30);
    FrameSetFocus(loose);
    EXPECT_EQ(Press(OS_KEY_TAB), 1u);

    const unsigned dlg = Make(0, 100, IDlgProc, 0, {100, 100, 600, 400});
    const unsigned only = Stop(dlg, 3);
    Make(dlg, 4, ICtlProc, 0, {30, 0, 50, 20});
    FrameSetFocus(only);
    EXPECT_EQ(Press(OS_KEY_TAB), 3u);
    EXPECT_EQ(Press(OS_KEY_TAB, {OS_KEY_SHIFT}), 3u);
}

TEST_F(CtlDefTest, ClicksAndDialogsHandTheFocusOver)
{
    const unsigned dlg = Make(0, 100, IDlgProc, 0, {100, 100, 600, 400});
    Make(dlg, 1, ICtlProc, 0, {0, 0, 20, 20});
    Stop(dlg, 2, 30);
    Stop(dlg, 3, 60);
    const unsigned outside = Stop(0, 4, 700);

    Step(); // laid out before the pointer comes
    Click(710, 10);
    EXPECT_EQ(Focus(), 4u);
    // A click on the dialog moves the focus to its first tab stop...
    Click(400, 300);
    EXPECT_EQ(Focus(), 2u);
    // ...and a click on a tab stop focuses that one.
    Click(165, 105);
    EXPECT_EQ(Focus(), 3u);
    // A dialog that takes the focus itself passes it on; without a tab stop nobody keeps it.
    FrameSetFocus(outside);
    FrameSetFocus(dlg);
    EXPECT_EQ(Focus(), 2u);
    const unsigned bare = Make(0, 200, IDlgProc, 0, {100, 500, 300, 600});
    Make(bare, 5, ICtlProc, 0, {0, 0, 20, 20});
    FrameSetFocus(bare);
    EXPECT_EQ(FrameGetFocus(), 0u);
}

TEST_F(CtlDefTest, DisablingADialogReachesEveryChildButPopups)
{
    const unsigned dlg = Make(0, 100, IDlgProc, 0, {100, 100, 600, 400});
    const unsigned box = Make(dlg, 1, ICtlProc, 0, {0, 0, 200, 200});
    const unsigned inner = Stop(box, 2);
    const unsigned popup = Make(dlg, 3, ICtlProc, FRAME_STYLE_POPUP, {0, 0, 50, 50});
    const unsigned belowPopup = Stop(popup, 4);
    FrameEnable(dlg, false);
    EXPECT_FALSE(FrameIsEnabled(box));
    EXPECT_FALSE(FrameIsEnabled(inner));
    EXPECT_TRUE(FrameIsEnabled(popup));
    EXPECT_TRUE(FrameIsEnabled(belowPopup));
    FrameEnable(dlg, true);
    EXPECT_TRUE(FrameIsEnabled(box));
    EXPECT_TRUE(FrameIsEnabled(inner));
}

TEST(CtlSend, GettersReadTheWordTheControlWrites)
{
    FrameInitializeForTests(1024, 768);
    const unsigned id = FrameCreate(
        0, 0, 1,
        [](const FrameMsgHdr& hdr, uintptr_t w, uintptr_t l) -> uintptr_t
        {
            if (hdr.msgId >= FRAME_MSG_EX && l)
                *(uint32_t*)l += (uint32_t)(hdr.msgId * 10 + w);
            if (hdr.msgId == 89)
                return ((const CtlMsgPair*)w)->second;
            return hdr.msgId == 84 ? 7 : FrameDefProc(hdr, w, l);
        },
        0, nullptr);
    EXPECT_EQ(CtlGetMsg86OrZero(id), 860u);
    EXPECT_EQ(CtlGetMsg92(id, 3), 923u);
    EXPECT_EQ(CtlGetMsg84Value(id), 7u);
    EXPECT_EQ(CtlViewGetPageFrame(id), (uint32_t)(CTL_VIEW_MSG_PAGE_FRAME * 10u));
    FrameShutdown();
}

} // namespace
