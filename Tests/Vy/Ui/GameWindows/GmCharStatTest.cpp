// The character stat frame's words and tooltip: the level and the skill points have their own,
// any other stat the empty label; the skill-point tip counts the spent points and follows both
// figures.
#include "Tests/Vy/Ui/GameWindows/GmWindowsFixture.h"

#include "Vy/Ui/GameWindows/GmCharStat.h"

#include "Vy/Char/CharCli.h"

#include <gtest/gtest.h>

using namespace gwtest;

namespace
{

uint32_t s_points, s_total;

uint32_t IStat(unsigned stat)
{
    return stat == 13 ? s_points : stat == 14 ? s_total : 999;
}

std::u16string ICoded(const uint16_t* coded)
{
    std::u16string out;
    for (; coded && *coded; ++coded)
        out += (char16_t)*coded;
    return out;
}

class GmCharStatTest : public GameWindowFixture
{
};

} // namespace

TEST_F(GmCharStatTest, WordsAndTipByStat)
{
    struct Case
    {
        unsigned stat;
        uint32_t label, tip;
    } cases[] = {{9, 768, 769}, {13, 772, 773}, {5, 3, 3}, {14, 3, 3}};
    s_points = 3, s_total = 10;
    for (const Case& c : cases)
    {
        EXPECT_EQ(GmCharStatLabel(c.stat), c.label) << c.stat;
        const std::u16string tip = ICoded(GmCharStatTip(c.stat, IStat));
        if (c.tip == 773)
            EXPECT_EQ(tip, ICoded(TextEncodeStringArgs(773, TEXT_PARAM_NUMBER_FIRST, 7u, TEXT_PARAM_NUMBER_FIRST + 1, 10u, 0u)));
        else
            EXPECT_EQ(tip, ICoded(TextEncodeString(c.tip))) << c.stat;
    }
    // Figures out of step spend nothing instead of wrapping round.
    s_points = 12, s_total = 10;
    EXPECT_EQ(ICoded(GmCharStatTip(13, IStat)),
              ICoded(TextEncodeStringArgs(773, TEXT_PARAM_NUMBER_FIRST, 0u, TEXT_PARAM_NUMBER_FIRST + 1, 10u, 0u)));
}

TEST_F(GmCharStatTest, OnlyTheSkillPointTipFollowsItsTwoStats)
{
    struct Case
    {
        unsigned stat;
        uint32_t msg, changed;
        bool refresh;
    } cases[] = {
        {13, CHAR_MSG_STAT_CHANGED, 13, true}, {13, CHAR_MSG_STAT_CHANGED, 14, true},
        {13, CHAR_MSG_STAT_CHANGED, 9, false}, {9, CHAR_MSG_STAT_CHANGED, 9, false},
        {13, CHAR_MSG_STAT_CHANGED + 1, 14, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmCharStatTipRefresh(c.stat, c.msg, c.changed), c.refresh) << c.stat << " " << c.changed;
}

// A frame for a stat past the table or without words comes up without asserting.
TEST_F(GmCharStatTest, FramesForAnyStatComeUp)
{
    void* character = CharCliContextCreate();
    PropSetSlot(PROP_SLOT_CHARACTER, character);
    evtest::IRunInContext([=] { PropSetSlot(PROP_SLOT_CHARACTER, character); });
    for (const uint32_t stat : {9u, 13u, 5u, 15u})
    {
        const unsigned frame = At(GmCharStatProc, {100, 100, 300, 130}, 0, stat, 80 + stat);
        Steps(2);
        EXPECT_EQ(FrameGetChild(frame, GM_CHAR_STAT_CHILD) != 0, stat < 15) << stat;
        Do([frame] { FrameDestroy(frame); });
    }
    evtest::IRunInContext([] { PropSetSlot(PROP_SLOT_CHARACTER, nullptr); });
    PropSetSlot(PROP_SLOT_CHARACTER, nullptr);
    CharCliContextDestroy(character);
}
