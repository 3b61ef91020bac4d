// The help guide's topic history: the caps of 5 missions and 18 skills, moving a repeated topic
// to the front, the map kind as part of a mission's key, and broadcasts only on a change.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/HelpGuide.h"

#include <gtest/gtest.h>

namespace
{

unsigned s_missionChanges = 0, s_skillChanges = 0;

uintptr_t IListenerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == HELP_GUIDE_MSG_MISSIONS)
        ++s_missionChanges;
    else if (hdr.msgId == HELP_GUIDE_MSG_SKILLS)
        ++s_skillChanges;
    return FrameDefProc(hdr, wparam, lparam);
}

class HelpGuideTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_missionChanges = s_skillChanges = 0;
        const unsigned listener = FrameCreate(m_parent, 0, 77, IListenerProc, 0, nullptr);
        FrameRegisterMsg(listener, HELP_GUIDE_MSG_MISSIONS);
        FrameRegisterMsg(listener, HELP_GUIDE_MSG_SKILLS);
        Run([] { HelpGuideCreate(); });
    }
    void TearDown() override
    {
        Run([] { HelpGuideDestroy(); });
        UiFixture::TearDown();
    }
    void Run(std::function<void()> fn)
    {
        evtest::IRunInContext(std::move(fn));
        Step();
    }
};

std::vector<uint32_t> IMissionIds()
{
    std::vector<uint32_t> ids;
    for (const HelpGuideMission& m : HelpGuideGetMissions())
        ids.push_back(m.mission * 10 + m.mapKind);
    return ids;
}

} // namespace

TEST_F(HelpGuideTest, MissionsKeepTheFiveNewestAndMoveARepeatToTheFront)
{
    Run([] {
        for (uint32_t mission = 1; mission <= 5; ++mission)
            HelpGuideAddMission(mission, 0);
    });
    EXPECT_EQ(IMissionIds(), (std::vector<uint32_t>{50, 40, 30, 20, 10}));
    Run([] { HelpGuideAddMission(6, 0); }); // the sixth drops the oldest
    EXPECT_EQ(IMissionIds(), (std::vector<uint32_t>{60, 50, 40, 30, 20}));
    Run([] { HelpGuideAddMission(4, 0); }); // the third newest moves up, nothing dropped
    EXPECT_EQ(IMissionIds(), (std::vector<uint32_t>{40, 60, 50, 30, 20}));
    Run([] { HelpGuideAddMission(4, 1); }); // another map kind is another topic
    EXPECT_EQ(IMissionIds(), (std::vector<uint32_t>{41, 40, 60, 50, 30}));
    EXPECT_EQ(s_missionChanges, 8u);
    Run([] { HelpGuideAddMission(4, 1); }); // already newest: no change
    EXPECT_EQ(s_missionChanges, 8u);
}

TEST_F(HelpGuideTest, SkillsKeepTheEighteenNewest)
{
    Run([] {
        for (uint32_t skill = 1; skill <= 19; ++skill)
            HelpGuideAddSkill(skill);
        HelpGuideAddSkill(19);
        HelpGuideAddSkill(5);
    });
    const std::vector<uint32_t> skills = HelpGuideGetSkills();
    ASSERT_EQ(skills.size(), 18u);
    EXPECT_EQ(skills.front(), 5u);
    EXPECT_EQ(skills[1], 19u);
    EXPECT_EQ(skills.back(), 2u); // skill 1 went with the nineteenth
    EXPECT_EQ(s_skillChanges, 20u);
    Run([] { HelpGuideClear(); });
    EXPECT_TRUE(HelpGuideGetSkills().empty());
    EXPECT_TRUE(HelpGuideGetMissions().empty());
}
