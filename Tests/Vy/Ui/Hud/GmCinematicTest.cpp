// The cinematic effects overlay: the bar rule at two viewports, a cinematic from start to end
// (skip button and count, bars, subtitles replacing each other and timing out, the intro caption),
// the skip press, colour fades, a subtitle that is no coded text, the bar and skip keys, Escape only
// while a cinematic shows, and starts and ends that do not pair.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Hud/HudFakeWorld.h"

#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Hud/GmCinematic.h"

#include "Vy/Cinematic/CiScript.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Os/OsInput.h"

#include <gtest/gtest.h>

TEST(GmCinematicBars, HeightFromTheViewport)
{
    const struct
    {
        float w, h, bar;
    } rows[] = {
        {1920, 1080, 67.5f},                   // band 42.2 raised to an eighth: 135
        {1024, 1024, (1024 - 1024 / 1.85f) / 2}, // 470.5 within an eighth and a half: 235.25
        {800, 1600, 400},                      // a tall view: at most half the height
    };
    for (const auto& r : rows)
        EXPECT_NEAR(GmCinematicBarHeight(r.w, r.h), r.bar, 0.01f) << r.w << " x " << r.h;
    EXPECT_NEAR(GmCinematicBarHeight(1024, 1024), 235.25f, 0.01f);
}

namespace
{

unsigned s_skips = 0;

class GmCinematicTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_skips = 0;
        GmCinematicSetSkipProc([] { ++s_skips; });
        m_overlay = At(GmCinematicEffectsProc, {0, 0, 1280, 960});
    }
    void TearDown() override
    {
        GmCinematicSetSkipProc(nullptr);
        UiFixture::TearDown();
    }
    void Send(uint32_t msg, uintptr_t wparam = 0)
    {
        evtest::IRunInContext([&] { FrameBroadcastMsg(msg, wparam, 0); });
        Step();
    }
    unsigned Child(uint32_t code) const { return FrameGetChild(m_overlay, code); }
    void Subtitle(const std::u16string& text, uint32_t ms)
    {
        const CinematicTextMsg msg = {(const char16_t*)Coded(text), ms};
        Send(GM_CINE_MSG_SUBTITLE, (uintptr_t)&msg);
    }

    // A physical key remapped to the key action.
    void Press(uint32_t key)
    {
        constexpr unsigned physical = 20;
        std::vector<uint32_t> table(KEYS);
        for (unsigned i = 0; i < KEYS; ++i)
            table[i] = i;
        table[physical] = key;
        FrameSetKeyRemapTable(KEYS, table.data());
        Key(physical);
        table[physical] = physical;
        FrameSetKeyRemapTable(KEYS, table.data());
    }

    hudtest::HudWorldScope m_world;
    unsigned m_overlay = 0;
};

} // namespace

TEST_F(GmCinematicTest, ACinematicFromStartToEnd)
{
    EXPECT_FALSE(Child(GM_CINE_CHILD_SKIP) || Child(GM_CINE_CHILD_BAR_BOTTOM));
    Send(GM_CINE_MSG_START, 1);
    ASSERT_TRUE(Child(GM_CINE_CHILD_SKIP) && Child(GM_CINE_CHILD_SKIP_COUNT));
    ASSERT_TRUE(Child(GM_CINE_CHILD_BAR_BOTTOM) && Child(GM_CINE_CHILD_BAR_TOP));
    EXPECT_FALSE(Child(GM_CINE_CHILD_CAPTION)); // no intro caption with flag 1
    Steps(2);
    const Vec2 screen = FrameGetScreenDims();
    const float bar = GmCinematicBarHeight(screen.x, screen.y);
    const Rect top = FrameGetOuterRect(Child(GM_CINE_CHILD_BAR_TOP));
    EXPECT_NEAR(top.y1 - top.y0, bar, 0.01f);
    EXPECT_NEAR(top.y1, 960, 0.01f);
    EXPECT_NEAR(FrameGetOuterRect(Child(GM_CINE_CHILD_BAR_BOTTOM)).y0, 0, 0.01f);

    // Votes: the count shows only with at least one.
    const uint32_t votes[2] = {1, 3};
    Send(GM_CINE_MSG_VOTES, (uintptr_t)votes);
    EXPECT_TRUE(FrameIsShown(Child(GM_CINE_CHILD_SKIP_COUNT)));
    const uint32_t none[2] = {0, 3};
    Send(GM_CINE_MSG_VOTES, (uintptr_t)none);
    EXPECT_FALSE(FrameIsShown(Child(GM_CINE_CHILD_SKIP_COUNT)));

    // A second subtitle replaces the first and restarts the timer with its own time.
    Subtitle(u"first", 1000);
    const unsigned first = Child(GM_CINE_CHILD_SUBTITLE);
    ASSERT_TRUE(first);
    Steps(40, 20); // 0.8 s
    Subtitle(u"second", 1000);
    EXPECT_TRUE(Child(GM_CINE_CHILD_SUBTITLE));
    Steps(40, 20); // 0.8 s into the second: still there
    EXPECT_TRUE(Child(GM_CINE_CHILD_SUBTITLE));
    Steps(20, 20);
    EXPECT_FALSE(Child(GM_CINE_CHILD_SUBTITLE));

    // The skip press disables the button and asks once.
    const Rect skip = FrameGetOuterRect(Child(GM_CINE_CHILD_SKIP));
    Click((skip.x0 + skip.x1) / 2, (skip.y0 + skip.y1) / 2);
    Steps(2);
    EXPECT_EQ(s_skips, 1u);
    EXPECT_FALSE(FrameIsEnabled(Child(GM_CINE_CHILD_SKIP)));

    Send(GM_CINE_MSG_END);
    EXPECT_FALSE(Child(GM_CINE_CHILD_SKIP) || Child(GM_CINE_CHILD_SKIP_COUNT));
    EXPECT_FALSE(Child(GM_CINE_CHILD_BAR_BOTTOM) || Child(GM_CINE_CHILD_BAR_TOP));
}

TEST_F(GmCinematicTest, AnIntroStartsFromBlackWithItsCaptionUntilTheEnd)
{
    Send(GM_CINE_MSG_START, 0);
    const unsigned fade = Child(GM_CINE_CHILD_FADE);
    ASSERT_TRUE(fade);
    Steps(2);
    EXPECT_EQ(FrameGetOpacity(fade), 1.0f);
    EXPECT_TRUE(Child(GM_CINE_CHILD_CAPTION));
    Steps(60, 50); // 3 s: the intro caption lasts until the end
    EXPECT_TRUE(Child(GM_CINE_CHILD_CAPTION));
    Send(GM_CINE_MSG_END);
    EXPECT_FALSE(Child(GM_CINE_CHILD_CAPTION));
    Steps(20, 50); // the colour layer fades out in half a second and goes
    EXPECT_FALSE(Child(GM_CINE_CHILD_FADE));
    // A colour fade over a second makes it again, fading in from transparent.
    const CinematicFadeMsg white = {1, 0xFFFFFFFF, 7};
    Send(GM_CINE_MSG_FADE, (uintptr_t)&white);
    const unsigned again = Child(GM_CINE_CHILD_FADE);
    ASSERT_TRUE(again);
    EXPECT_LT(FrameGetOpacity(again), 0.5f);
    Steps(40, 50);
    EXPECT_EQ(FrameGetOpacity(again), 1.0f);
}

TEST_F(GmCinematicTest, ASubtitleThatIsNoCodedTextIsNotShown)
{
    Send(GM_CINE_MSG_START, 1);
    const char16_t broken[] = {0}; // no value word before the terminator
    const CinematicTextMsg msg = {broken, 1000};
    Send(GM_CINE_MSG_SUBTITLE, (uintptr_t)&msg);
    EXPECT_FALSE(Child(GM_CINE_CHILD_SUBTITLE));
    Send(GM_CINE_MSG_END);
}

TEST_F(GmCinematicTest, TheBarKeyWithPlayerFlag4AndTheSkipKey)
{
    // Ctrl+Shift with key 66; without the flag it does nothing.
    Key(66, {1, 2});
    EXPECT_FALSE(Child(GM_CINE_CHILD_BAR_BOTTOM));
    m_world.fake.playerFlag4 = true;
    FrameDestroy(m_overlay);
    m_overlay = At(GmCinematicEffectsProc, {0, 0, 1280, 960});
    Key(66); // without the modifiers
    EXPECT_FALSE(Child(GM_CINE_CHILD_BAR_BOTTOM));
    Key(66, {1, 2});
    EXPECT_TRUE(Child(GM_CINE_CHILD_BAR_BOTTOM) && Child(GM_CINE_CHILD_BAR_TOP));
    Key(66, {1, 2});
    EXPECT_FALSE(Child(GM_CINE_CHILD_BAR_BOTTOM) || Child(GM_CINE_CHILD_BAR_TOP));
    // Key 302 presses the skip button like a click.
    Send(GM_CINE_MSG_START, 1);
    Press(302);
    Steps(2);
    EXPECT_EQ(s_skips, 1u);
    Send(GM_CINE_MSG_END);
}

TEST_F(GmCinematicTest, StartsAndEndsThatDoNotPairAreSurvived)
{
    // The end of a cinematic that started before the overlay was made.
    Send(GM_CINE_MSG_END);
    EXPECT_FALSE(Child(GM_CINE_CHILD_SKIP) || Child(GM_CINE_CHILD_BAR_BOTTOM));
    // A start while one runs replaces it: one skip button, one count.
    Send(GM_CINE_MSG_START, 1);
    Send(GM_CINE_MSG_START, 1);
    unsigned buttons = 0;
    for (unsigned child = FrameGetRelative(m_overlay, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(m_overlay, FRAME_REL_NEXT_SIBLING, child))
        buttons += FrameGetChildCode(child) == GM_CINE_CHILD_SKIP;
    EXPECT_EQ(buttons, 1u);
    Send(GM_CINE_MSG_END);
    EXPECT_FALSE(Child(GM_CINE_CHILD_SKIP) || Child(GM_CINE_CHILD_SKIP_COUNT));
}

namespace
{

unsigned s_viewEscapes = 0;

// The game view's stand-in: it takes Escape as a window does, without priority.
uintptr_t IViewProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
    {
        const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
        FrameRegisterKey(hdr.frameId, OS_KEY_ESCAPE, 0);
        return result;
    }
    if (hdr.msgId == FRAME_MSG_KEY_DOWN && wparam && ((const FrameKeyMsg*)wparam)->key == OS_KEY_ESCAPE)
    {
        ++s_viewEscapes;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

} // namespace

// The skip button is framed, a cancel button with room for its caption (class styles 0x442000),
// so Escape presses it; but only while a cinematic shows: before the start, after the press
// (the button is disabled) and after the end Escape is the game view's again.
TEST_F(GmCinematicTest, EscapeSkipsOnlyWhileACinematicShows)
{
    s_viewEscapes = 0;
    At(IViewProc, {0, 0, 1280, 960}, 0, 0, 2);
    const auto escape = [&]
    {
        Key(OS_KEY_ESCAPE);
        Steps(2);
    };
    escape();
    EXPECT_EQ(s_viewEscapes, 1u);
    EXPECT_EQ(s_skips, 0u);

    Send(GM_CINE_MSG_START, 1);
    const unsigned skip = Child(GM_CINE_CHILD_SKIP);
    ASSERT_TRUE(skip);
    EXPECT_EQ(FrameTestStyles(skip, 0x442000), 0x442000u);
    EXPECT_TRUE(FrameTestStyles(skip, UI_BTN_STYLE_FRAMED));
    escape();
    EXPECT_EQ(s_skips, 1u);
    EXPECT_EQ(s_viewEscapes, 1u) << "the skip took it";
    escape(); // pressed once: the disabled button lets Escape by
    EXPECT_EQ(s_skips, 1u);
    EXPECT_EQ(s_viewEscapes, 2u);
    Send(GM_CINE_MSG_END);
    escape();
    EXPECT_EQ(s_skips, 1u);
    EXPECT_EQ(s_viewEscapes, 3u);

    // The next cinematic's button takes it again, and only until that cinematic ends.
    Send(GM_CINE_MSG_START, 1);
    escape();
    EXPECT_EQ(s_skips, 2u);
    Send(GM_CINE_MSG_END);
    escape();
    EXPECT_EQ(s_skips, 2u);
    EXPECT_EQ(s_viewEscapes, 4u);
}
