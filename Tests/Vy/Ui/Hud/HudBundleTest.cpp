// The bundle panel: the drop button follows the controlled character's bundle (fading in and out,
// enabled only while one is carried), ignores other agents, keeps still for a second bundle, and a
// press asks to drop the bundle.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Hud/HudFakeWorld.h"

#include "Vy/Ui/Hud/HudBundle.h"

#include "Vy/Char/CharCli.h"

#include "Engine/Frame/FrameContent.h"

#include <gtest/gtest.h>

namespace
{

class GmBundleTest : public uitest::UiFixture
{
protected:
    unsigned Button() const { return FrameGetChild(m_panel, GM_BUNDLE_CHILD_BUTTON); }
    void Open() { m_panel = At(GmBundleProc, {100, 100, 300, 140}); }
    void Taken(uint32_t agent, uint32_t item)
    {
        const uint32_t words[2] = {agent, item};
        evtest::IRunInContext([&] { FrameBroadcastMsg(CHAR_MSG_BUNDLE_TAKEN, (uintptr_t)words, 0); });
        Step();
    }
    void Dropped(uint32_t agent)
    {
        const uint32_t words[1] = {agent};
        evtest::IRunInContext(
            [&] { FrameBroadcastMsg(CHAR_MSG_BUNDLE_DROPPED, (uintptr_t)words, 0); });
        Step();
    }
    void ClickButton()
    {
        const Rect r = FrameGetOuterRect(Button());
        Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
        Steps(2);
    }

    hudtest::HudWorldScope m_world;
    unsigned m_panel = 0;
};

} // namespace

TEST_F(GmBundleTest, TheButtonFollowsTheControlledCharactersBundle)
{
    Open();
    ASSERT_NE(Button(), 0u);
    EXPECT_FALSE(FrameIsEnabled(Button()));
    EXPECT_EQ(FrameGetOpacity(Button()), 0.0f);
    ClickButton(); // disabled: nothing is asked
    EXPECT_TRUE(m_world.fake.calls.empty());

    // Another agent's bundle changes nothing.
    Taken(m_world.fake.playerAgent + 1, 500);
    Steps(20);
    EXPECT_FALSE(FrameIsEnabled(Button()));
    EXPECT_EQ(FrameGetOpacity(Button()), 0.0f);

    // Picked up: enabled, fading in from 0.
    Taken(m_world.fake.playerAgent, 500);
    EXPECT_TRUE(FrameIsEnabled(Button()));
    EXPECT_LT(FrameGetOpacity(Button()), 0.5f);
    Steps(20);
    EXPECT_EQ(FrameGetOpacity(Button()), 1.0f);

    // A second bundle while one is carried: no new fade.
    Taken(m_world.fake.playerAgent, 501);
    EXPECT_EQ(FrameGetOpacity(Button()), 1.0f);
    EXPECT_TRUE(FrameIsEnabled(Button()));

    ClickButton();
    EXPECT_EQ(m_world.fake.calls, (std::vector<std::string>{"drop bundle"}));

    // Cleared: disabled and fading out; a taken message with item 0 clears it as well.
    Dropped(m_world.fake.playerAgent);
    EXPECT_FALSE(FrameIsEnabled(Button()));
    Steps(20);
    EXPECT_EQ(FrameGetOpacity(Button()), 0.0f);
    Taken(m_world.fake.playerAgent, 502);
    Steps(20);
    Taken(m_world.fake.playerAgent, 0);
    EXPECT_FALSE(FrameIsEnabled(Button()));
    Steps(20);
    EXPECT_EQ(FrameGetOpacity(Button()), 0.0f);
}

TEST_F(GmBundleTest, ABundleCarriedAtCreationShowsTheButton)
{
    m_world.fake.bundle = 77;
    Open();
    EXPECT_TRUE(FrameIsEnabled(Button()));
    Steps(20);
    EXPECT_EQ(FrameGetOpacity(Button()), 1.0f);
    // The panel is as wide as it is given, as high as its button.
    const Vec2 size = FrameMeasure(m_panel, {300, 500});
    EXPECT_EQ(size.x, 300.0f);
    EXPECT_GT(size.y, 0.0f);
    EXPECT_LT(size.y, 500.0f);
}
