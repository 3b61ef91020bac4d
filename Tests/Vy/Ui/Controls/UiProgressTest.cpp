// The progress bars' timing as the device sees it: the stat bar's 0.2 s cross-fade between
// fills, the action bar's pulse, the fill bar's colour transition along the smoothstep curve,
// and the flash bar settling back.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Controls/UiCtlProgress.h"

#include "Engine/Controls/CtlSlider.h"

#include <cmath>

namespace
{

using namespace uitest;

constexpr uint32_t STEP_MS = 20;

class UiProgressTest : public UiFixture
{
protected:
    // A bar of 300 x 24 at half of 100, drawn, with steady 20 ms steps.
    unsigned Bar(FrameProc proc, uint32_t styles = 0)
    {
        const unsigned bar = At(proc, {100, 100, 400, 124}, styles);
        FrameSendMsg(bar, 88, 100, 0);
        FrameSendMsg(bar, 86, 50, 0);
        SteadySteps(STEP_MS);
        Drawn();
        DrawnColors();
        return bar;
    }

    // Sends a message in the next frame after its tick: that frame paints at time 0.
    void AtTimeZero(unsigned bar, uint32_t msg, uintptr_t wparam)
    {
        s_inPrepare = [=] { FrameSendMsg(bar, msg, wparam, 0); };
        Step(STEP_MS);
    }

    // The alpha each model of the layer (as made in the frames since the last call) shows now.
    std::vector<uint32_t> LayerAlphas(unsigned bar, unsigned layer, std::vector<uint32_t>* ids)
    {
        const std::vector<uint32_t> added = ModelsAdded(bar, layer);
        if (!added.empty())
            *ids = added;
        const std::map<uint32_t, uint32_t> colors = DrawnColors();
        std::vector<uint32_t> alphas;
        for (uint32_t id : *ids)
            if (colors.count(id))
                alphas.push_back(colors.at(id) >> 24);
        return alphas;
    }
};

TEST(UiCtlProgressEase, SmoothstepOfTheTimeGone)
{
    EXPECT_EQ(UiCtlProgressEase(0.3f, 0), 1.0f);
    EXPECT_EQ(UiCtlProgressEase(0.2f, 0.2f), 0.0f);
    EXPECT_NEAR(UiCtlProgressEase(0.1f, 0.2f), 0.5f, 1e-6);
    EXPECT_NEAR(UiCtlProgressEase(0.4f, 0.5f), 0.104f, 1e-6); // c = 0.2: c^2 (3 - 2c)
    EXPECT_EQ(UiCtlProgressEase(0, 0.2f), 1.0f);
    EXPECT_EQ(UiCtlProgressLerpColor(0x10203040, 0xFFFFFFFF, 0), 0xFFFFFFFFu);
    EXPECT_EQ(UiCtlProgressLerpColor(0x10203040, 0xFFFFFFFF, 0.5f), 0x10203040u);
    // 0.4 s left of 0.5: 10.4 % of the way, not the linear 20 %.
    EXPECT_EQ(UiCtlProgressLerpColor(0xFFFFFFFF, 0xFF000000, 0.4f), 0xFFE4E4E4u);
}

TEST_F(UiProgressTest, TheStatBarCrossFadesToANewSkinOver0_2Seconds)
{
    const unsigned bar = Bar(UiCtlProgressStatProc);
    AtTimeZero(bar, UI_PROGRESS_MSG_STAT_SKIN, 2); // from no fill: at once, nothing fades
    std::vector<uint32_t> ids;
    EXPECT_EQ(LayerAlphas(bar, 5, &ids), std::vector<uint32_t>{});
    Step(STEP_MS);
    AtTimeZero(bar, UI_PROGRESS_MSG_STAT_SKIN, 3);
    // At 0 the old fill shows whole over the new one.
    EXPECT_EQ(LayerAlphas(bar, 5, &ids), std::vector<uint32_t>{255});
    ASSERT_EQ(ids.size(), 1u);
    // At 0.1 s half: (1 - smoothstep(0.5)) x 255 = 127.5.
    Steps(5, STEP_MS);
    std::vector<uint32_t> alphas = LayerAlphas(bar, 5, &ids);
    ASSERT_EQ(alphas.size(), 1u);
    EXPECT_NEAR(alphas[0], 127.5, 0.5);
    // At 0.2 s the fade ended: the bar is drawn again without the old fill.
    const std::vector<uint32_t> old = ids;
    Steps(4, STEP_MS);
    ModelsAdded(bar, 5);
    DrawnColors();
    Step(STEP_MS);
    EXPECT_EQ(ModelsAdded(bar, 5), std::vector<uint32_t>{});
    EXPECT_FALSE(DrawnColors().count(old[0]));
    // From a skin to no fill there is nothing to fade.
    AtTimeZero(bar, UI_PROGRESS_MSG_STAT_SKIN, UI_CTL_PROGRESS_STAT_SKINS);
    EXPECT_EQ(ModelsAdded(bar, 5), std::vector<uint32_t>{});
}

TEST_F(UiProgressTest, TheActionPulsePeaksAt0_2AndEndsAt1_2Seconds)
{
    const unsigned bar = Bar(UiCtlProgressActionProc);
    AtTimeZero(bar, UI_PROGRESS_MSG_PULSE0, 0);
    std::vector<uint32_t> ids;
    EXPECT_EQ(LayerAlphas(bar, 9, &ids), std::vector<uint32_t>{0});
    Steps(3, STEP_MS); // 0.06 s: smoothstep(0.3) = 0.216 of the way up
    EXPECT_EQ(LayerAlphas(bar, 9, &ids), std::vector<uint32_t>{55});
    Steps(7, STEP_MS); // 0.2 s: the peak
    EXPECT_EQ(LayerAlphas(bar, 9, &ids), std::vector<uint32_t>{255});
    Steps(15, STEP_MS); // 0.5 s: 1 - smoothstep(0.3) = 0.784 of the peak, on the way down
    EXPECT_EQ(LayerAlphas(bar, 9, &ids), std::vector<uint32_t>{200});
    Steps(34, STEP_MS);
    LayerAlphas(bar, 9, &ids);
    Step(STEP_MS); // 1.2 s: gone
    EXPECT_EQ(ModelsAdded(bar, 9), std::vector<uint32_t>{});
    EXPECT_FALSE(DrawnColors().count(ids.at(0)));
}

TEST_F(UiProgressTest, TheFillBarReachesANewColourAlongTheSmoothstepIn0_5Seconds)
{
    const unsigned bar = Bar(UiCtlProgressFillProc);
    const uint32_t black = 0xFF000000;
    std::vector<uint32_t> ids;
    LayerAlphas(bar, 4, &ids);
    FrameClearContent(bar);
    Step(STEP_MS);
    ids = ModelsAdded(bar, 4);
    ASSERT_EQ(ids.size(), 1u);
    DrawnColors();
    s_inPrepare = [&] { FrameSendMsg(bar, UI_PROGRESS_MSG_FILL_COLOR, (uintptr_t)&black, 0); };
    Step(STEP_MS);
    EXPECT_EQ(DrawnColors().at(ids[0]), 0xFFFFFFFFu);
    Steps(5, STEP_MS); // 0.1 s
    EXPECT_EQ(DrawnColors().at(ids[0]), 0xFFE4E4E4u);
    Steps(20, STEP_MS); // 0.5 s
    EXPECT_EQ(DrawnColors().at(ids[0]), 0xFF000000u);
}

TEST_F(UiProgressTest, TheFlashSettlesWithoutOvershoot)
{
    const unsigned bar = Bar(UiCtlProgressFlashProc);
    FrameSendMsg(bar, UI_PROGRESS_MSG_FLASH_COLOR, 0xFF000000, 0);
    FrameClearContent(bar);
    Step(STEP_MS);
    const std::vector<uint32_t> ids = ModelsAdded(bar, 5);
    ASSERT_EQ(ids.size(), 1u);
    DrawnColors();
    AtTimeZero(bar, UI_PROGRESS_MSG_FLASH, 0);
    uint32_t last = DrawnColors().at(ids[0]) & 0xFF;
    EXPECT_EQ(last, 255u); // white at the flash
    for (int i = 0; i < 150; ++i)
    {
        Step(STEP_MS);
        const uint32_t now = DrawnColors().at(ids[0]) & 0xFF;
        EXPECT_LE(now, last);
        last = now;
    }
    EXPECT_EQ(last, 0u);
}

} // namespace
