// The score summary: one white line without colours, two coloured scores with them, and a pulse
// on a score whose text changed since the last record.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Score/Score.h"

#include "Engine/Controls/CtlText.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Ui/Compass/CompassQuestEffect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<float> s_pulses; // the sizes the pulses were made with (their create parameters point to them)

uintptr_t IPulseProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
        s_pulses.push_back(*(const float*)*(const uintptr_t*)wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

// A coded text naming string id n (n < 0x7F00).
std::u16string IScoreCoded(unsigned n)
{
    return std::u16string(1, (char16_t)(0x100 + n));
}

class ScoreSummaryTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_pulses.clear();
        ScoreSetPulseProc(IPulseProc);
    }

    void TearDown() override
    {
        ScoreSetPulseProc(nullptr);
        UiFixture::TearDown();
    }

    static uint32_t Color(unsigned text)
    {
        uint32_t argb = 0;
        FrameSendMsg(text, CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&argb);
        return argb;
    }

    static std::vector<uint32_t> Children(unsigned frame)
    {
        std::vector<uint32_t> codes;
        for (uint32_t code = 0; code <= SCORE_SUMMARY_CHILD_LINE; ++code)
            if (const unsigned c = FrameGetChild(frame, code); c && !FrameIsDestroying(c))
                codes.push_back(code);
        return codes;
    }
};

} // namespace

TEST_F(ScoreSummaryTest, ColoursShowTwoScoresAndNoneShowsOneWhiteLine)
{
    const std::u16string a = IScoreCoded(1), b = IScoreCoded(2);
    ScoreSummaryRecord record = {2, 3, 0, a.c_str(), b.c_str()};
    const unsigned summary = At(ScoreSummaryProc, {0, 0, 400, 100}, 0, (uintptr_t)&record);
    Steps(2);
    EXPECT_EQ(Children(summary), (std::vector<uint32_t>{SCORE_SUMMARY_CHILD_TEXT_A, SCORE_SUMMARY_CHILD_TEXT_B}));
    uint32_t red = 0, blue = 0;
    ConstColorGetArgbSecondary(&red, 2);
    ConstColorGetArgbSecondary(&blue, 3);
    EXPECT_EQ(Color(FrameGetChild(summary, SCORE_SUMMARY_CHILD_TEXT_A)), red);
    EXPECT_EQ(Color(FrameGetChild(summary, SCORE_SUMMARY_CHILD_TEXT_B)), blue);

    record = {0, 0, 0, a.c_str(), nullptr};
    FrameSendMsg(summary, SCORE_SUMMARY_MSG_SET, (uintptr_t)&record, 0);
    Steps(2);
    EXPECT_EQ(Children(summary), std::vector<uint32_t>{SCORE_SUMMARY_CHILD_LINE});
    EXPECT_EQ(Color(FrameGetChild(summary, SCORE_SUMMARY_CHILD_LINE)), 0xFFFFFFFFu);
    EXPECT_TRUE(s_pulses.empty());
}

TEST_F(ScoreSummaryTest, OnlyAChangedTextPulsesAndAMissingTextForgetsTheLastOne)
{
    const std::u16string a = IScoreCoded(1), b = IScoreCoded(2), b2 = IScoreCoded(3);
    ScoreSummaryRecord record = {2, 3, 0, a.c_str(), b.c_str()};
    const unsigned summary = At(ScoreSummaryProc, {0, 0, 400, 100}, 0, (uintptr_t)&record);
    Steps(2);
    EXPECT_TRUE(s_pulses.empty()); // the first record never pulses
    record = {2, 3, 0, a.c_str(), b2.c_str()};
    FrameSendMsg(summary, SCORE_SUMMARY_MSG_SET, (uintptr_t)&record, 0);
    Steps(1);
    ASSERT_EQ(s_pulses.size(), 1u);
    EXPECT_GE(s_pulses[0], 48.0f); // twice at least 24
    EXPECT_FALSE(FrameGetChild(summary, SCORE_SUMMARY_CHILD_PULSE_A));
    EXPECT_TRUE(FrameGetChild(summary, SCORE_SUMMARY_CHILD_PULSE_B));
    // No text B: the copy empties, so the next text B does not pulse.
    record = {2, 3, 0, a.c_str(), nullptr};
    FrameSendMsg(summary, SCORE_SUMMARY_MSG_SET, (uintptr_t)&record, 0);
    record = {2, 3, 0, a.c_str(), b.c_str()};
    FrameSendMsg(summary, SCORE_SUMMARY_MSG_SET, (uintptr_t)&record, 0);
    Steps(1);
    EXPECT_EQ(s_pulses.size(), 1u);
}

TEST_F(ScoreSummaryTest, ANumberIsNeverReadAsAText)
{
    // A text that is no coded text (here the digits of a number) shows nothing and never pulses.
    const std::u16string bad = u"\x0005\x0006";
    ScoreSummaryRecord record = {1, 2, 7, bad.c_str(), bad.c_str()};
    const unsigned summary = At(ScoreSummaryProc, {0, 0, 400, 100}, 0, (uintptr_t)&record);
    Steps(2);
    const std::u16string good = IScoreCoded(4);
    record = {1, 2, 7, good.c_str(), good.c_str()};
    FrameSendMsg(summary, SCORE_SUMMARY_MSG_SET, (uintptr_t)&record, 0);
    Steps(1);
    EXPECT_TRUE(s_pulses.empty());
}

TEST_F(ScoreSummaryTest, WithoutAReplacementAChangedScorePulsesWithTheCompassQuestEffect)
{
    // The compass's effect reads its size through its create parameter: a size passed as a
    // number ended the client at the first changed score.
    ScoreSetPulseProc(nullptr);
    const std::u16string a = IScoreCoded(1), a2 = IScoreCoded(5);
    ScoreSummaryRecord record = {2, 3, 0, a.c_str(), nullptr};
    const unsigned summary = At(ScoreSummaryProc, {0, 0, 400, 100}, 0, (uintptr_t)&record);
    Steps(2);
    record = {2, 3, 0, a2.c_str(), nullptr};
    FrameSendMsg(summary, SCORE_SUMMARY_MSG_SET, (uintptr_t)&record, 0);
    const unsigned pulse = FrameGetChild(summary, SCORE_SUMMARY_CHILD_PULSE_A);
    ASSERT_TRUE(pulse);
    EXPECT_TRUE(FrameHasClass(pulse, CompassQuestEffectProc));
    Steps(3);
}
