// The HUD's readers of the agent view on the real agent view over its fake world: the proximity
// tracker's distances from the position the view recorded for the controlled character, and the
// agent name label's profession line from the professions and level the view keeps.
#include "Tests/Support/CodedText.h"
#include "Tests/Vy/AgentView/AvTestSupport.h"

#include "Vy/AgentView/AvCharData.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Ui/Hud/GmNamePlate.h"
#include "Vy/Ui/Hud/GmProximity.h"

#include <string>
#include <vector>

namespace
{

// The tracker on the real agent view and world actions, over the agent view's fake world.
class AvHudProximityTest : public AvTest
{
protected:
    void TearDown() override
    {
        GmProximityClear();
        AvTest::TearDown();
    }
};

} // namespace

// Distances run from where the agent view last recorded the controlled character, which trails
// its view's point until the view's next update records it again.
TEST_F(AvHudProximityTest, DistancesRunFromTheRecordedPositionOfTheControlledCharacter)
{
    AddView(2, 0, 0);    // the controlled agent's view, at the origin now
    AddView(3, 1050, 0); // a gadget 50 from the recorded position
    AddView(4, 60, 0);   // a gadget 60 from the view, far from the recorded position
    ManagerSetControlledAgent(2);
    ManagerSetReferencePoint({1000, 0, 0});
    GmProximityUpdate(GM_PROXIMITY_SCAN_SECONDS);
    const std::vector<GmProximityEntry> entries = GmProximityEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].agent, 3u);
    EXPECT_EQ(entries[0].action, 5u); // a gadget is used
    // Once the recorded position catches up with the view, the gadget left behind leaves at once.
    ManagerSetReferencePoint({0, 0, 0});
    GmProximityUpdate(0.01f);
    EXPECT_TRUE(GmProximityEntries().empty());
    ManagerSetControlledAgent(0);
}

namespace
{

class AvHudNamePlateTest : public AvTest
{
};

std::string ICodedForm(const uint16_t* w)
{
    return w ? CodedSegmentForm(CodedReadSegment(w)) : "";
}

} // namespace

// An agent's profession line takes the professions the agent view shows for it (another player's
// too, whose professions the character client never learns) and its level when the view knows it.
TEST_F(AvHudNamePlateTest, AnAgentsProfessionLineIsTheAgentViews)
{
    const std::string p1 = "T" + std::to_string(ConstCharGetProfessionName(1));
    const std::string p2 = "T" + std::to_string(ConstCharGetProfessionName(2));
    AvCharDataSetProfessions(5, 1, 2);
    AvCharDataSetLevel(5, 20);
    EXPECT_EQ(ICodedForm(GmFormatAgentProfessions(5, true)), "T826{20," + p1 + "," + p2 + "}");
    EXPECT_EQ(ICodedForm(GmFormatAgentProfessions(5, false)), "T826{" + p1 + "," + p2 + "}");
    AvCharDataSetLevel(5, 0); // not told
    EXPECT_EQ(ICodedForm(GmFormatAgentProfessions(5, true)), "T826{" + p1 + "," + p2 + "}");
    AvCharDataSetProfessions(6, 0, 0);
    AvCharDataSetLevel(6, 7);
    EXPECT_EQ(ICodedForm(GmFormatAgentProfessions(6, true)), "T705{7}");
}
