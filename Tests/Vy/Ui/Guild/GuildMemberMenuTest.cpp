// The member entry's menu button as drawn on the recording back end: one image of its art, the
// first while the menu can be used and the third while it cannot, whether the menu or a frame
// above it is disabled; no face, value or highlight of the plain menu button.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Guild/GuildWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class GuildMemberMenuTest : public uitest::UiFixture
{
};

} // namespace

TEST_F(GuildMemberMenuTest, TheButtonShowsWhetherTheMenuCanBeUsed)
{
    const unsigned row = At(FrameDefProc, {100, 100, 400, 120});
    const UiDropMenuCreate create = {GuildMemberMenuButtonProc, 0};
    const unsigned menu =
        FrameCreate(row, 0, 0, UiCtlDropMenuFrameProc, (uintptr_t)&create, nullptr);
    ASSERT_NE(menu, 0u);
    FrameSetRect(menu, {0, 2}, {32, 16});
    const unsigned button = FrameGetChild(menu, UI_DROP_MENU_CHILD_BUTTON);
    ASSERT_NE(button, 0u);
    const std::string art = std::to_string(GUILD_MEMBER_MENU_ART);
    const auto image = [&](unsigned index) { return "image:" + art + ":" + std::to_string(index); };
    // Only the image, over the whole button.
    const auto drawn = [&]
    {
        std::vector<std::string> lines;
        for (const std::string& line : Redraw(button))
            lines.push_back(line.substr(0, line.find('@')));
        return lines;
    };
    EXPECT_EQ(drawn(), std::vector<std::string>{image(0)});
    FrameEnable(menu, false);
    EXPECT_EQ(drawn(), std::vector<std::string>{image(2)});
    FrameEnable(menu, true);
    FrameEnable(row, false);
    EXPECT_EQ(drawn(), std::vector<std::string>{image(2)});
    FrameEnable(row, true);
    EXPECT_EQ(drawn(), std::vector<std::string>{image(0)});
}
