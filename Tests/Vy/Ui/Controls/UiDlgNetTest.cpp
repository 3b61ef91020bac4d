// The network wait shows only after its grace period; the countdown counts whole seconds down to
// its own answer, also when its ticks come late.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Dialog/UiDlgNet.h"

namespace
{

using namespace uitest;

class UiDlgNetTest : public UiFixture
{
protected:
    bool Open(unsigned id) { return FrameIsValid(id) && !FrameIsDestroying(id); }

    // Interface frames of `ms` until `total` ms passed; the notifications the parent saw.
    Log Wait(uint32_t total, uint32_t ms = 100)
    {
        Take();
        for (uint32_t t = 0; t < total; t += ms)
            Step(ms);
        return Take({"n"});
    }
};

TEST_F(UiDlgNetTest, TheNetworkWaitShowsOnlyOnceThreeSecondsPassed)
{
    const unsigned wait = At(DlgNetCancel, {100, 100, 500, 300}, 0, 0, 7);
    ASSERT_TRUE(Open(wait));
    EXPECT_FALSE(FrameIsShown(wait));
    Wait(2800);
    EXPECT_FALSE(FrameIsShown(wait)) << "a wait shorter than three seconds shows nothing";
    Wait(400);
    EXPECT_TRUE(FrameIsShown(wait));
    EXPECT_TRUE(Open(wait));
}

TEST_F(UiDlgNetTest, TheCountdownShowsEachWholeSecondThenAnswersTenAndCloses)
{
    const unsigned box = At(DlgTimeout, {100, 100, 500, 300}, 0, (uintptr_t)Coded(u"Keep these settings?"), 7);
    ASSERT_TRUE(Open(box));
    DlgTimeoutStart(box, 3);
    Step(16);
    EXPECT_EQ(DlgTimeoutGetShownForTests(box), 3u) << "the full count shows at once";
    std::vector<uint32_t> shown;
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(Wait(1000).empty());
        shown.push_back(DlgTimeoutGetShownForTests(box));
    }
    EXPECT_EQ(shown, (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(Wait(1000), (Log{"n10:7:0"}));
    EXPECT_FALSE(Open(box));
}

TEST_F(UiDlgNetTest, ALateTickEndsTheCountdownAtZero)
{
    const unsigned box = At(DlgTimeout, {100, 100, 500, 300}, 0, 0, 7);
    DlgTimeoutStart(box, 2);
    Step(16);
    EXPECT_EQ(DlgTimeoutGetShownForTests(box), 2u);
    // One tick 2.6 s late: the time spent rounds past the count and is held at it.
    EXPECT_EQ(Wait(2600, 2600), (Log{"n10:7:0"}));
    EXPECT_FALSE(Open(box));
}

} // namespace
