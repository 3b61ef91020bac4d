// The graphics pages on the recording device with a settable mode list: which display modes are
// offered, which changes ask for confirmation, the countdown putting a change back, and the
// gamma slider's fixed-point values.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Gr/GrDevice.h"
#include "Vy/Lang/LangApi.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Dialog/UiDlgNet.h"
#include "Vy/Ui/Options/Options.h"

namespace
{

using namespace uitest;

TEST(OptionsGamma, SliderPositionsAndTheDevicesFixedPointGamma)
{
    // gamma = position / 1000 x 3 + 0.5 as 16.16: the ends are 0.5 and 3.5.
    const struct
    {
        int32_t position;
        uint32_t fixed;
    } cases[] = {{0, 32768}, {1000, 229376}, {166, 65404}, {500, 131072}};
    for (const auto& c : cases)
        EXPECT_EQ(OptGammaFixed(c.position), c.fixed) << c.position;
    EXPECT_EQ(OptGammaPosition(0), 166) << "a stored 0 shows gamma 1.0";
    EXPECT_EQ(OptGammaPosition(65536), 166);
    EXPECT_EQ(OptGammaPosition(229376), 1000);
    EXPECT_EQ(OptGammaPosition(32768), 0);
}

class OptionsGraphicsTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        LangStartup();
        evtest::IRunInContext([] { PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate()); });
        m_recorder->SetDisplayModes({
            {640, 480, 32, 60},   // too small
            {800, 600, 16, 60},   // too few colours
            {799, 600, 32, 60},   // too narrow
            {1280, 1024, 32, 60},
            {1024, 768, 32, 60},
            {1024, 768, 24, 75},  // differs from the next only in depth: 75 twice
            {1024, 768, 32, 75},
            {800, 600, 32, 60},
        });
        evtest::IRunInContext([this] {
            GrDeviceSetMode(HGrDevice(), GR_MODE_WINDOWED);
            GrDeviceValidate(HGrDevice());
            m_page = At(DlgOptGrProc, {0, 0, 700, 900});
        });
        Step();
        ASSERT_NE(m_page, 0u);
    }

    void TearDown() override
    {
        evtest::IRunInContext([] {
            MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
            PropSetSlot(PROP_SLOT_MISSION, nullptr);
        });
        Step();
        UiFixture::TearDown();
    }

    unsigned Child(uint32_t code) const { return FrameGetChild(m_page, code); }

    std::vector<uintptr_t> Values(uint32_t code) const
    {
        std::vector<uintptr_t> values;
        const unsigned list = Child(code);
        for (uint32_t i = 0; i < CtlDropListGetItemCount(list); ++i)
            values.push_back(CtlDropListGetItemValue(list, i));
        return values;
    }

    void Choose(uint32_t code, uint32_t index)
    {
        const unsigned list = Child(code);
        evtest::IRunInContext([=] {
            FrameSendMsg(list, 95, index, 0);
            FrameNotifyParent(list, 7, index, 0);
        });
        Step();
    }

    uint32_t Selection(uint32_t code) const { return CtlDropListGetSelection(Child(code)); }

    unsigned m_page = 0;
};

TEST_F(OptionsGraphicsTest, ModesBelow800x600Or24BitsAreNeverListedAndRatesKeepTheirDuplicates)
{
    // Three windowed styles, then 800 x 600, 1024 x 768, 1280 x 1024 by size.
    ASSERT_EQ(Values(11).size(), 6u);
    EXPECT_EQ(Selection(11), 0u) << "windowed, style 0";
    Choose(12, 0);
    const unsigned page = m_page;
    evtest::IRunInContext([=] {
        const unsigned list = FrameGetChild(page, 11);
        FrameSendMsg(list, 95, 4, 0);
        FrameNotifyParent(list, 7, 4, 0);
    });
    Step();
    // 1024 x 768: the device's default, 60, and 75 twice.
    EXPECT_EQ(Values(12), (std::vector<uintptr_t>{0, 60, 75, 75}));
}

TEST_F(OptionsGraphicsTest, OnlyFullScreenChangesAskAndTheCountdownPutsThemBack)
{
    // Another windowed style applies at once.
    Choose(11, 1);
    EXPECT_EQ(Child(8), 0u);
    EXPECT_EQ(GrDeviceGetModeMetric(HGrDevice(), GR_MODE_WINDOWED, GR_METRIC_WINDOW_STYLE), 1u);
    Step();

    // Full screen at 1280 x 1024 asks.
    Choose(11, 5);
    ASSERT_NE(Child(8), 0u);
    EXPECT_EQ(GrDeviceGetMode(HGrDevice()), (uint32_t)GR_MODE_FULLSCREEN);
    // The box counts 15 s; running out answers 10 (the count itself is the box's, tested with
    // it), which puts the change back: windowed style 1 and anti-aliasing off.
    EXPECT_EQ(DlgTimeoutGetShownForTests(Child(8)), 15u);
    const unsigned asking = Child(8);
    evtest::IRunInContext([=] { FrameNotifyParent(asking, 10, 0, 0); });
    Step();
    EXPECT_EQ(GrDeviceGetMode(HGrDevice()), (uint32_t)GR_MODE_WINDOWED);
    EXPECT_EQ(Selection(11), 1u);
    EXPECT_EQ(Selection(13), 0u);

    // Kept when the player answers.
    Choose(11, 3);
    const unsigned confirm = Child(8);
    ASSERT_NE(confirm, 0u);
    evtest::IRunInContext([=] { FrameNotifyParent(confirm, 12, 0, 0); });
    Step();
    EXPECT_EQ(Child(8), 0u);
    EXPECT_EQ(GrDeviceGetMode(HGrDevice()), (uint32_t)GR_MODE_FULLSCREEN);
    EXPECT_EQ(GrDeviceGetModeMetric(HGrDevice(), GR_MODE_FULLSCREEN, GR_METRIC_WIDTH), 800u);
}

TEST(OptionsDevText, AStyleWithEveryEffectListsAllNineNamesAndClosesTheList)
{
    EXPECT_EQ(OptDevDescribeStyle(7, 3, 0x1FF, 255, 16, 0, 14.0f),
              "    * Style: HEADER_1 (7)\n    * Font: HEADER_1 (3)\n"
              "    * Effects: 0x1ff (Bold, Hotkey, Inverse, Outline, Shadow, Shadow Inverse, Shadow Soft, "
              "Strikeout, Underline)\n"
              "    * Color (RGB): 0xFF100 (255, 16, 0)\n    * Height: 14.0\n\n");
    // No effects: no list; an unknown bit closes it with "?)"; styles beyond 11 and fonts beyond 7
    // are "?".
    EXPECT_EQ(OptDevDescribeStyle(13, 9, 0, 1, 2, 3, 10.5f),
              "    * Style: ? (13)\n    * Font: ? (9)\n    * Effects: 0\n"
              "    * Color (RGB): 0x123 (1, 2, 3)\n    * Height: 10.5\n\n");
    EXPECT_NE(OptDevDescribeStyle(0, 0, 0x401, 0, 0, 0, 1).find("0x401 (Bold, ?)\n"), std::string::npos);
}

} // namespace

