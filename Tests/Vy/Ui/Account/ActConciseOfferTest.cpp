// The concise skill text offer: either button stores the choice, clears the pending offer, tells
// the parent and closes; the dialog measures at least 400 units wide and lays its children out
// from the top in the order the offer reads.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Account/ActConciseOffer.h"

#include "Engine/Controls/CtlButton.h"
#include "Vy/Const/Const.h"
#include "Vy/Pref/Pref.h"

namespace
{

using namespace uitest;

class ActConciseOfferTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        evtest::IRunInContext([] { ConstStartup(); });
        Step();
    }
};

TEST_F(ActConciseOfferTest, EitherChoiceIsKeptAndTheOfferIsNotPendingAgain)
{
    const struct
    {
        uint32_t button;
        uint32_t concise; // preference 50 afterwards
        const char* note;
    } cases[] = {
        {ACT_CONCISE_BTN_CONCISE, 1, "n7:1:0"},
        {ACT_CONCISE_BTN_FULL, 0, "n8:1:0"},
    };
    for (const auto& c : cases)
    {
        evtest::IRunInContext([&] {
            PrefSetFlag(ACT_CONCISE_PREF_PENDING, 1);
            PrefSetFlag(ACT_CONCISE_PREF_CONCISE, 1 - c.concise);
        });
        const unsigned dialog = At(ActConciseOfferProc, {100, 100, 700, 600});
        ASSERT_NE(dialog, 0u);
        Step();
        Take();
        evtest::IRunInContext([&] { FrameSendMsg(FrameGetChild(dialog, c.button), CTLBTN_MSG_CLICK, 0, 0); });
        Step();
        EXPECT_EQ(Take({"n"}), Log{c.note}) << c.button;
        EXPECT_EQ(PrefGetFlag(ACT_CONCISE_PREF_CONCISE), c.concise) << c.button;
        EXPECT_EQ(PrefGetFlag(ACT_CONCISE_PREF_PENDING), 0u) << c.button;
        EXPECT_FALSE(FrameIsValid(dialog)) << c.button;
    }
}

TEST_F(ActConciseOfferTest, ItIsNeverNarrowerThan400AndReadsFromTheTop)
{
    const unsigned dialog = At(ActConciseOfferProc, {100, 100, 200, 150});
    ASSERT_NE(dialog, 0u);
    Step();
    const Vec2 size = ActConciseOfferMeasure(dialog);
    EXPECT_GE(size.x, 400);
    Place(dialog, {100, 100, 100 + size.x, 100 + size.y});
    Steps(2);
    // From the top: explanation, full example, its button, concise example, its button (the
    // texts' strings are not in the test's content: they stand as empty lines).
    float below = std::numeric_limits<float>::infinity();
    for (uint32_t code : {ACT_CONCISE_EXPLANATION, ACT_CONCISE_EXAMPLE_FULL, ACT_CONCISE_BTN_FULL,
                          ACT_CONCISE_EXAMPLE_CONCISE, ACT_CONCISE_BTN_CONCISE})
    {
        const Rect r = FrameGetOuterRect(FrameGetChild(dialog, code));
        if (code <= ACT_CONCISE_BTN_FULL)
        {
            EXPECT_GT(r.y1 - r.y0, 0) << code;
        }
        EXPECT_LE(r.y1, below) << code;
        below = r.y0;
    }
}

} // namespace
