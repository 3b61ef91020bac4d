// The credits frame on a live event context: the roll moves at 16 units a second and the frame
// ends itself on the first tick after the list has gone by; chapters reach the list's content
// procedure, and the chooser's drop list follows them.
#include "Vy/Ui/Controls/UiCredits.h"

#include "Tests/Engine/Event/EventTestSupport.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Frame/Frame.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{

std::vector<std::pair<unsigned, unsigned>> s_shown; // {list frame, chapter}

void IStartFrames(const EventHandlerHdr* hdr, const void* data)
{
    evtest::ICreateHandler(hdr, data);
    FrameInitializeForTests(1024, 768);
}

class UiCreditsTest : public evtest::EventFixture
{
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        s_shown.clear();
        UiCreditsSetChapterProc([](unsigned list, unsigned chapter) {
            s_shown.push_back({list, chapter});
        });
        evtest::s_context = EventCreateContext(IStartFrames, 0, nullptr, nullptr);
        Schedule();
    }

    void TearDown() override
    {
        UiCreditsSetChapterProc(nullptr);
        FrameShutdown();
        EventFixture::TearDown();
    }

    // Creates the frame inside the context (its clock is the context's), as large as the
    // 1024 x 768 screen, and lays it out unless told not to.
    unsigned CreateCredits(uint32_t styles, bool layout = true)
    {
        unsigned frame = 0;
        evtest::IRunInContext([&] {
            frame = FrameCreate(0, styles, 2, UiCreditsFrameProc, 0, nullptr);
            if (layout)
                FrameLayoutPass();
        });
        Schedule();
        return frame;
    }

    static bool Alive(unsigned frame) { return FrameIsValid(frame) && !FrameIsDestroying(frame); }
};

} // namespace

TEST_F(UiCreditsTest, TheRollEndsOnceTheListHasGoneBy)
{
    const unsigned credits = CreateCredits(0x80);
    ASSERT_NE(credits, 0u);
    // An empty list: the roll ends after the frame's own height, 768 units in 48 s.
    ScheduleAfter(47000); // 752 units
    EXPECT_TRUE(Alive(credits));
    ScheduleAfter(1000); // exactly 768: still shown
    EXPECT_TRUE(Alive(credits));
    ScheduleAfter(16);
    EXPECT_FALSE(Alive(credits));
}

TEST_F(UiCreditsTest, BeforeItsFirstLayoutTheRollEndsAsSoonAsTimePasses)
{
    const unsigned credits = CreateCredits(0x80, false);
    ASSERT_NE(credits, 0u);
    ScheduleAfter(1);
    EXPECT_FALSE(Alive(credits));
}

TEST_F(UiCreditsTest, ChaptersReachTheListAndTheChooserFollows)
{
    const unsigned chooser = CreateCredits(0x1020 | UI_CREDITS_STYLE_CHOOSER);
    ASSERT_NE(chooser, 0u);
    const unsigned chapters = FrameGetChild(chooser, UI_CREDITS_CHILD_CHAPTERS);
    ASSERT_NE(chapters, 0u);
    ASSERT_EQ(CtlDropListGetItemCount(chapters), UI_CREDITS_CHAPTERS);
    for (uint32_t i = 0; i < UI_CREDITS_CHAPTERS; ++i)
        EXPECT_EQ(CtlDropListGetItemValue(chapters, i), i + 1);

    evtest::IRunInContext([&] {
        FrameSendMsg(chooser, UI_CREDITS_MSG_SHOW_CHAPTER, 3, 0);
        // Chapters that do not exist are ignored, not passed on.
        FrameSendMsg(chooser, UI_CREDITS_MSG_SHOW_CHAPTER, 0, 0);
        FrameSendMsg(chooser, UI_CREDITS_MSG_SHOW_CHAPTER, 6, 0);
    });
    Schedule();
    ASSERT_EQ(s_shown.size(), 1u);
    EXPECT_NE(s_shown[0].first, 0u);
    EXPECT_EQ(s_shown[0].second, 3u);
    EXPECT_EQ(CtlDropListGetSelection(chapters), 2u);

    // The chooser never rolls.
    ScheduleAfter(60000);
    EXPECT_TRUE(Alive(chooser));
}
