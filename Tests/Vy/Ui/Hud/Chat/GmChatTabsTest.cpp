// The chat's state button and tab strip: the button's image by state, nothing before the first
// state, no redraw for the same state; the selected tab's own art.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/Chat/GmChat.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Frame/FrameText.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace
{

// Draws the chat's state button and tab strip by themselves and reads the result as text lines,
// one for each recorded drawing, or as frame rectangles. Controls are made and sent messages
// through In, which also steps the interface, so a test can inspect them as soon as it returns.
class GmChatTabsTest : public uitest::UiFixture
{
protected:
    void In(std::function<void()> fn)
    {
        evtest::IRunInContext(std::move(fn));
        Step();
    }

    static std::vector<std::string> Images(const std::vector<std::string>& lines)
    {
        // Keeps each image line up to the one character after its "@", so the rows below compare
        // the image and that character but not what follows.
        std::vector<std::string> images;
        for (const std::string& line : lines)
            if (line.rfind("image:", 0) == 0)
                images.push_back(line.substr(0, line.find('@') + 2));
        return images;
    }
};

} // namespace

TEST_F(GmChatTabsTest, TheStateButtonShowsOneImageForTheLogAndOneForTheLines)
{
    unsigned button = 0;
    In([&] { button = At(GmChatBtnProc, {10, 10, 50, 42}); });
    EXPECT_TRUE(Images(Redraw(button)).empty()); // no state yet
    const struct
    {
        unsigned state;
        const char* image;
    } rows[] = {{0, "image:143014:0@5"}, {1, "image:143014:1@5"}, {2, "image:143014:1@5"}};
    // The order of the rows matters: going from state 1 to 2 keeps the same image but must still
    // draw, so it is the state, not the image, that decides on a redraw.
    for (const auto& r : rows)
    {
        In([&] { FrameSendMsg(button, CHAT_BTN_MSG_STATE, r.state, 0); });
        EXPECT_EQ(Images(Drawn(button)), std::vector<std::string>{r.image}) << r.state;
    }
    // The same state again draws nothing new.
    In([&] { FrameSendMsg(button, CHAT_BTN_MSG_STATE, 2, 0); });
    EXPECT_TRUE(Drawn(button).empty());
    EXPECT_EQ(GmChatBtnImage(3), -1);
}

TEST_F(GmChatTabsTest, TheSelectedTabWearsItsOwnArt)
{
    unsigned strip = 0;
    In([&] {
        strip = At(GmChatPageProc, {10, 10, 400, 40});
        const CtlBtnCreateParam caption = {Coded(u"Tab")};
        // Codes 0 and 3 leave a gap, so a tab's code differs from its position in the strip.
        for (uint32_t code : {0u, 3u})
            CtlPageAddPage(strip, {(uintptr_t)&caption, 0, code, nullptr, 0});
        FrameSendMsg(strip, 91, 3, 0);
    });
    Step();
    Drawn();
    unsigned selectedArt = 0;
    for (uint32_t code : {0u, 3u})
    {
        // A tab's frame is the strip's child under the complement of its page code: page 3 is
        // child 0xFFFFFFFC.
        const unsigned tab = FrameGetChild(strip, ~code);
        ASSERT_NE(tab, 0u);
        for (const std::string& line : Redraw(tab))
            if (line.rfind("nine:134756:", 0) == 0)
            {
                EXPECT_EQ(code, 3u);
                ++selectedArt;
            }
    }
    // The check inside the loop runs only when the art is drawn; this count fails if no tab drew
    // it or if it was drawn twice.
    EXPECT_EQ(selectedArt, 1u);
}

TEST_F(GmChatTabsTest, TabsWithoutMarginsKeepTheSkinsLeastHeight)
{
    unsigned strip = 0;
    In([&] {
        // The strip is 70 high, far more than a tab needs, so a tab stretched to fill it would
        // fail the height check.
        strip = At(GmChatPageProc, {10, 10, 400, 80});
        const CtlBtnCreateParam caption = {Coded(u"Trade")};
        for (uint32_t code : {0u, 1u})
            CtlPageAddPage(strip, {(uintptr_t)&caption, 0, code, nullptr, 0});
    });
    Step();
    for (uint32_t code : {0u, 1u})
    {
        const unsigned tab = FrameGetChild(strip, ~code);
        ASSERT_NE(tab, 0u);
        const float line = FrameGetTextHeight(tab);
        // With a height of zero the maximum below would be 26 whatever the text, and the check
        // would prove nothing about the line.
        ASSERT_GT(line, 0);
        const Rect outer = FrameGetOuterRect(tab);
        // The chat's tabs have no margins: the line alone, never under the skin's 26.
        EXPECT_EQ(outer.y1 - outer.y0, std::max(26.0f, line)) << code;
        EXPECT_EQ(outer.y1, 80) << code;
    }
}
