// Skill capture at the vale's realm: the monster's death offers its skills, the client's capture
// request takes one and opens the place dialog's message, the place answer puts it on the bar; a
// decline ends the offer; answers the realm never asked for change nothing. Through the client's
// own request senders and the character client's broadcasts.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Char/CharCli.h"

#include <gtest/gtest.h>

namespace
{

std::string IOffer(uintptr_t w)
{
    // {bosses count, bosses, skills count, skills}
    const uintptr_t* p = (const uintptr_t*)w;
    std::string line = "offer";
    for (unsigned list = 0; list < 2; ++list)
    {
        line += list ? " skills" : " bosses";
        for (uintptr_t i = 0; i < p[2 * list]; ++i)
            line += " " + std::to_string(((const uint32_t*)p[2 * list + 1])[i]);
    }
    return line;
}

class RealmCaptureTest : public RealmValeFixture
{
protected:
    RealmCaptureTest()
        : RealmValeFixture(ValeContent(730010),
                           {{CHAR_MSG_LISTS, IOffer},
                            {CHAR_MSG_SKILL_CAPTURE, [](uintptr_t) { return std::string("offer ends"); }},
                            {CHAR_MSG_SKILL_BIT,
                             [](uintptr_t w)
                             {
                                 const uint32_t* p = (const uint32_t*)w;
                                 return "gained " + std::to_string(p[0]) + " " + std::to_string(p[1]);
                             }}},
                           Joined::ClientOnly)
    {
    }

    // Blows until the monster dies; the lines traced meanwhile.
    std::vector<std::string> Kill()
    {
        for (unsigned blow = 0; blow < 4; ++blow)
            CharCliSendActHostile(Realm::kPlayMonsterAgent, 0);
        return ServeLines({"offer", "gained"});
    }
};

} // namespace

TEST_F(RealmCaptureTest, ACapturedSkillIsPlacedOnTheBarWhereThePlayerChose)
{
    const uint32_t me = instance.AgentOf(kClient);
    const std::string skills = " skills " + std::to_string(Realm::kPlayCaptureSkills[0]) + " " +
                               std::to_string(Realm::kPlayCaptureSkills[1]) + " " +
                               std::to_string(Realm::kPlayCaptureSkills[2]);
    EXPECT_EQ(Kill(), (std::vector<std::string>{"offer bosses " + std::to_string(Realm::kPlayMonsterAgent) + skills}));

    // A skill not offered is refused; one offered ends the offer and is gained.
    CharCliSendSkillCapture(12);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{}));
    const uint32_t skill = Realm::kPlayCaptureSkills[1];
    CharCliSendSkillCapture(skill);
    EXPECT_EQ(ServeLines({"offer", "gained"}),
              (std::vector<std::string>{"offer ends", "gained " + std::to_string(me) + " " + std::to_string(skill)}));
    // A second capture of the same offer is refused.
    CharCliSendSkillCapture(skill);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{}));

    // Past the bar: refused and still waiting; then hot key 3 takes it, and only once.
    CharCliSendSkillPlacement(8);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{}));
    CharCliSendSkillPlacement(3);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{217}));
    uint32_t onKey = 0, copy = 0;
    CharCliSkillGetHotKeyState(me, 3, &onKey, &copy);
    EXPECT_EQ(onKey, skill);
    CharCliSendSkillPlacement(4);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{}));
    EXPECT_EQ(s.ErrorLines(), 0u);
}

TEST_F(RealmCaptureTest, ADeclineEndsTheOfferAndAPutOffPlacementChangesNoKey)
{
    const uint32_t me = instance.AgentOf(kClient);
    CharCliSendSkillCaptureStart(); // no offer yet: nothing
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{}));
    Kill();
    CharCliSendSkillCaptureStart();
    EXPECT_EQ(ServeLines({"offer", "gained"}), (std::vector<std::string>{"offer ends"}));
    CharCliSendSkillCapture(Realm::kPlayCaptureSkills[0]); // declined already
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{}));

    // The next death offers again; the captured skill put off (-1) stays off the bar.
    instance.Tick(30000);
    Kill();
    CharCliSendSkillCapture(Realm::kPlayCaptureSkills[0]);
    Serve();
    uint32_t before[8] = {};
    for (unsigned key = 0; key < 8; ++key)
    {
        uint32_t copy = 0;
        CharCliSkillGetHotKeyState(me, key, &before[key], &copy);
    }
    CharCliSendSkillPlacement(0xFFFFFFFF);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{}));
    CharCliSendSkillPlacement(2); // nothing waits any more
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{}));
    for (unsigned key = 0; key < 8; ++key)
    {
        uint32_t skill = 0, copy = 0;
        CharCliSkillGetHotKeyState(me, key, &skill, &copy);
        EXPECT_EQ(skill, before[key]) << key;
    }
    EXPECT_EQ(s.ErrorLines(), 0u);
}
