// The animation monitor: a row an agent (a second report updates it), hidden with its last row
// gone, closing only hides it and a new agent's report shows it again; a report without its record
// changes nothing.
#include "Tests/Vy/Ui/GameWindows/GmWindowsFixture.h"

#include "Vy/Ui/GameWindows/GmAnim.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Text/Text.h"

#include <gtest/gtest.h>

using namespace gwtest;

namespace
{

class GmAnimTest : public GameWindowFixture
{
protected:
    void Report(unsigned monitor, uint32_t agent, const char16_t* animation)
    {
        Do([=]
           {
               const uint16_t* coded = TextEncodeStringArgs(8, TEXT_PARAM_LITERAL_FIRST, animation, 0u);
               const GmAnimReport report = {agent, coded, coded, coded};
               FrameSendMsg(monitor, GM_ANIM_MSG_REPORT, (uintptr_t)&report, 0);
           });
    }

    static std::vector<uint32_t> Rows(unsigned monitor)
    {
        std::vector<uint32_t> codes;
        const unsigned list = GmAnimMonitorList(monitor);
        uint32_t code = 0;
        for (unsigned item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_AFTER, code, &code))
            codes.push_back(code);
        return codes;
    }
};

} // namespace

TEST_F(GmAnimTest, ARowAnAgentShownWhileThereAreRows)
{
    const unsigned monitor = At(GmAnimMonitorProc, {100, 100, 700, 400}, 0, 0, 70);
    Steps(2);
    EXPECT_FALSE(FrameIsShown(monitor));
    Report(monitor, 7, u"walk");
    Report(monitor, 7, u"run");
    Report(monitor, 9, u"sit");
    EXPECT_EQ(Rows(monitor), (std::vector<uint32_t>{7, 9}));
    EXPECT_TRUE(FrameIsShown(monitor));
    Do([monitor] { FrameSendMsg(monitor, GM_ANIM_MSG_REPORT, 0, 0); });
    EXPECT_EQ(Rows(monitor).size(), 2u);

    // Closing only hides it; a new agent shows it again.
    Do([monitor] { FrameClose(monitor); });
    EXPECT_TRUE(FrameIsValid(monitor));
    EXPECT_FALSE(FrameIsShown(monitor));
    Report(monitor, 11, u"wave");
    EXPECT_TRUE(FrameIsShown(monitor));

    for (const uint32_t agent : {7u, 9u, 42u})
        Do([monitor, agent] { FrameSendMsg(monitor, GM_ANIM_MSG_GONE, agent, 0); });
    EXPECT_EQ(Rows(monitor), std::vector<uint32_t>{11});
    EXPECT_TRUE(FrameIsShown(monitor));
    Do([monitor] { FrameSendMsg(monitor, GM_ANIM_MSG_GONE, 11, 0); });
    EXPECT_TRUE(Rows(monitor).empty());
    EXPECT_FALSE(FrameIsShown(monitor));
}
