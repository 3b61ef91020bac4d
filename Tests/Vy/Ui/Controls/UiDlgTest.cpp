// The dialog skin as a window: Escape and the gamepad's back button close a window with a close
// box by the preference's rule, a window that fills the screen keeps 8 units inside it, and
// moving a window tells every frame that it was activated. A message box asked over a window's
// content draws above all of it.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"

#include "Engine/Dialog/DlgMsg.h"

#include "Base/Os/OsInput.h"

#include <algorithm>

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

// The render order keys of a frame and its subtree, of the frames the render list holds.
void IKeys(unsigned id, std::vector<uint32_t>* keys)
{
    unsigned count = 0;
    FrameObject* const* list = FrameCacheGetList(&count);
    FrameObject* frame = FrameGetObject(id);
    if (std::find(list, list + count, frame) != list + count)
        keys->push_back(FrameCacheGetOrder(frame));
    for (unsigned c = FrameGetRelative(id, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(id, FRAME_REL_NEXT_SIBLING, c))
        IKeys(c, keys);
}

// Frames of equal depth under one parent draw layer by layer together: a box at its siblings'
// depth would have its panel under their texts. Every way a game dialog box is made puts it
// above the window's other content, the box's panel included.
TEST_F(UiDlgTest, AMessageBoxDrawsAboveTheContentOfTheWindowItIsAskedOver)
{
    const struct
    {
        const char* how;
        unsigned (*make)(unsigned parent);
    } cases[] = {
        {"question of the game skin's styles",
         [](unsigned parent) { return UiQuestionCreate(parent, 9, nullptr, 0x254000); }},
        {"question", [](unsigned parent) { return UiQuestionCreate(parent, 9, nullptr); }},
        {"confirmation box",
         [](unsigned parent)
         {
             return UiConfirmCreate(parent, 9, DLG_MSG_STYLE_BUTTON5 | DLG_MSG_STYLE_THIRD_BUTTON,
                                    nullptr, {25, 26, 0});
         }},
        {"box made by its window",
         [](unsigned parent)
         {
             const DlgMsgCreateParam param = {nullptr};
             const unsigned box =
                 FrameCreate(parent, 0x254000, 9, UiCtlDlgMsgProc, (uintptr_t)&param, nullptr);
             FrameAddClass(box, UiCtlDlgFrameProc, 0);
             return box;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        const unsigned window = Window(0);
        // The window's content: a row holding a control, made before the box and after it.
        const unsigned before = FrameCreate(window, 0x80, 2, FrameDefProc, 0, nullptr);
        FrameCreate(before, 0x80, 1, FrameDefProc, 0, nullptr);
        const unsigned box = c.make(window);
        ASSERT_NE(box, 0u);
        const unsigned after = FrameCreate(window, 0x80, 3, FrameDefProc, 0, nullptr);
        FrameCreate(after, 0x80, 1, FrameDefProc, 0, nullptr);
        Step();
        std::vector<uint32_t> content;
        IKeys(before, &content);
        IKeys(after, &content);
        std::vector<uint32_t> boxKeys;
        IKeys(box, &boxKeys);
        ASSERT_EQ(content.size(), 4u);
        ASSERT_FALSE(boxKeys.empty());
        EXPECT_GT(*std::min_element(boxKeys.begin(), boxKeys.end()),
                  *std::max_element(content.begin(), content.end()));
        FrameDestroy(window);
        Step();
    }
}

} // namespace
