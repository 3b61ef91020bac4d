// Char name colours, selection circles, pick cylinders and query matching, as tables of cases.
#include "Vy/AgentView/AvChar.h"
#include "Vy/Char/CharCli.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Runs tables of fixed inputs through four functions of AvChar.h: the name colour, the selection
// circle's style, the pick cylinder and the query match. The inputs are plain values built in each
// test, so no agent, view or session has to exist first. A case is often a copy of an earlier one
// with a field or two changed, so editing a base case also changes the cases copied from it.
// Failed table rows report their label or their input values.
constexpr uint32_t kTeamMission = 0x40000;

// Baseline for the colour cases: map kind 1, the game map of the case names, with the other fields
// zero, so living, not a player and without a team. A case then sets just the fields it is about.
AvCharColorInput IColor(uint8_t allegiance)
{
    AvCharColorInput in = {};
    in.allegiance = allegiance;
    in.mapKind = 1;
    return in;
}

TEST(AvCharName, ColoursBySideMapAndTeam)
{
    struct Case
    {
        const char* what;
        AvCharColorInput in;
        uint32_t expected;
    };
    // push_back stores a copy, so a case must have its fields set before it is pushed; later
    // changes to the local don't reach the table.
    std::vector<Case> cases;
    cases.push_back({"ally", IColor(CHAR_ALLEGIANCE_OWN), 0xFF00FF00});
    cases.push_back({"hostile", IColor(CHAR_ALLEGIANCE_HOSTILE), 0xFFFF0000});
    cases.push_back({"non-combatant", IColor(CHAR_ALLEGIANCE_NONCOMBATANT), 0xFFA0FF00});
    cases.push_back({"animal", IColor(CHAR_ALLEGIANCE_ANIMAL), 0xFF00FF00});
    Case dead = {"dead hostile", IColor(CHAR_ALLEGIANCE_HOSTILE), 0xFFA0A0A0};
    dead.in.dead = true;
    cases.push_back(dead);
    Case own = {"own player on an outpost", IColor(CHAR_ALLEGIANCE_OWN), 0xFF40FF40};
    own.in.mapKind = 0;
    own.in.player = own.in.playerSelf = true;
    cases.push_back(own);
    // Copied from own.in after its edits, so map kind 0 and the player flag carry over.
    Case other = {"other player, record below 2", own.in, 0xFF9BBEFF};
    other.in.playerSelf = false;
    other.in.playerRecordCount = 1;
    cases.push_back(other);
    Case other2 = {"other player, record 2", other.in, 0xFF6060FF};
    other2.in.playerRecordCount = 2;
    cases.push_back(other2);
    Case playerOnMission = {"player on the game map keeps the side colour", IColor(CHAR_ALLEGIANCE_HOSTILE),
                            0xFFFF0000};
    playerOnMission.in.player = true;
    cases.push_back(playerOnMission);
    Case team = {"team colour", IColor(CHAR_ALLEGIANCE_HOSTILE), 0xFF30C080};
    team.in.missionFlags = kTeamMission;
    team.in.teamColor = 2;
    team.in.teamArgb = 0xFF30C080;
    cases.push_back(team);
    // Death scales the team colour instead of replacing it with the grey 0xFFA0A0A0: 0x30, 0xC0
    // and 0x80 become 0x24, 0x90 and 0x60, while alpha stays 0xFF.
    Case teamDead = {"dead with team colour: three quarters", team.in, 0xFF249060};
    teamDead.in.dead = true;
    cases.push_back(teamDead);
    // Copies team.in, not teamDead.in, so this foe is alive and map kind 2 alone brings back the
    // hostile red.
    Case teamOutpost = {"team colour only on the game map", team.in, 0xFFFF0000};
    teamOutpost.in.mapKind = 2;
    cases.push_back(teamOutpost);
    // teamColor stays 0 here. With two teams such a foe gets the same grey as a dead one; with one
    // team, in the next case, it stays red.
    Case noTeam = {"foe without team colour, several teams", IColor(CHAR_ALLEGIANCE_HOSTILE), 0xFFA0A0A0};
    noTeam.in.missionFlags = kTeamMission;
    noTeam.in.teamCount = 2;
    cases.push_back(noTeam);
    Case oneTeam = {"foe without team colour, one team", noTeam.in, 0xFFFF0000};
    oneTeam.in.teamCount = 1;
    cases.push_back(oneTeam);
    Case allyNoTeam = {"ally without team colour, several teams", noTeam.in, 0xFF00FF00};
    allyNoTeam.in.allegiance = CHAR_ALLEGIANCE_OWN;
    cases.push_back(allyNoTeam);
    for (const Case& c : cases)
        EXPECT_EQ(AvCharNameColor(c.in), c.expected) << c.what;
}

// The circle keeps the name colour's RGB and replaces its alpha: 0xC0 when the second argument is
// true, 0x60 when it is false.
TEST(AvCharName, SelectionCircle)
{
    AvSelectStyle s = AvCharSelectStyle(0xFFFF0000, true, 0, CHAR_ALLEGIANCE_HOSTILE);
    EXPECT_EQ(s.color, 0xC0FF0000u);
    EXPECT_EQ(s.art, 1u);
    s = AvCharSelectStyle(0xFFFF0000, false, kTeamMission, CHAR_ALLEGIANCE_HOSTILE);
    EXPECT_EQ(s.color, 0x60FF0000u);
    EXPECT_EQ(s.art, 0u);
    s = AvCharSelectStyle(0xFF00FF00, true, kTeamMission, CHAR_ALLEGIANCE_OWN);
    EXPECT_EQ(s.art, 1u);
}

TEST(AvCharName, PickCylinderLivingAndDead)
{
    // z grows downwards: a char of pick height 100 standing at z 0 spans -100..0.
    const Vec3 at = {0, 0, 0};
    struct Case
    {
        bool dead;
        float rayZ; // a horizontal ray through the char at this height
        bool hit;
    };
    // The living cylinder leaves out both ends of the body, with its limits between -10 and -30
    // and between -70 and -90. The dead one lies low, reached at -10 but no longer at -30.
    const Case cases[] = {
        {false, -90, false}, {false, -70, true}, {false, -30, true}, {false, -10, false},
        {true, -30, false},  {true, -10, true},
    };
    for (const Case& c : cases)
    {
        const AvCylinder cylinder = AvCharPickCylinder(at, 10, 100, c.dead);
        float distance = 1000;
        // The ray runs along +x through the char's axis at y 0, so height alone decides the hit.
        const Vec3 origin = {-50, 0, c.rayZ};
        EXPECT_EQ(AvRayHitsCylinder(cylinder, origin, {1, 0, 0}, &distance), c.hit)
            << "dead " << c.dead << " z " << c.rayZ;
    }
}

TEST(AvCharName, QueryMatching)
{
    constexpr uint32_t kChar = 219; // the char view type
    struct Case
    {
        const char* what;
        AvCharQueryInput in;
        uint32_t query;
        bool match;
        float penalty;
    };
    // Field order: view type, class flags, char flags, status, allegiance, player.
    const AvCharQueryInput foe = {kChar, 0, 0, 0, CHAR_ALLEGIANCE_HOSTILE, false};
    AvCharQueryInput deadFoe = foe;
    deadFoe.charFlags = AV_CHAR_FLAG_DEAD;
    AvCharQueryInput deadFoeRaisable = deadFoe;
    // Class flag 0x8 lets a dead foe pass a query with 0x100000, which rejects the plain deadFoe.
    deadFoeRaisable.classFlags = 0x8;
    AvCharQueryInput ally = foe;
    ally.allegiance = CHAR_ALLEGIANCE_OWN;
    AvCharQueryInput controlled = ally;
    controlled.charFlags = AV_CHAR_FLAG_CONTROLLED;
    AvCharQueryInput neutral = foe;
    neutral.allegiance = CHAR_ALLEGIANCE_NONCOMBATANT;
    AvCharQueryInput never = foe;
    never.classFlags = 0x10000;
    AvCharQueryInput player = foe;
    player.player = true;
    AvCharQueryInput bundle = ally;
    bundle.charFlags = AV_CHAR_FLAG_BUNDLE;
    AvCharQueryInput withStatus = deadFoeRaisable;
    withStatus.status = 0x4;
    // A query mixes bits that pick chars, such as 0x8 for hostile, with high bits that exclude
    // them or add a penalty of 1. Exclusion also beats the bits that match at once: a controlled
    // player fails 0x100 | 0x2000000.
    const Case cases[] = {
        {"foe by the hostile bit", foe, 0x8, true, 0},
        {"foe not by the ally bit", foe, 0x1, false, 0},
        {"ally by the ally bit", ally, 0x1, true, 0},
        {"each allegiance bit: 4", {kChar, 0, 0, 0, 4, false}, 0x10, true, 0},
        {"each allegiance bit: 5", {kChar, 0, 0, 0, 5, false}, 0x40, true, 0},
        {"each allegiance bit: 2", {kChar, 0, 0, 0, 2, false}, 0x2, true, 0},
        {"hostile bit but another view type", {1024, 0, 0, 0, 3, false}, 0x8, false, 0},
        {"living foe excluded by 0x100000", foe, 0x8 | 0x100000, false, 0},
        {"dead foe of a plain class", deadFoe, 0x8 | 0x100000, false, 0},
        {"dead foe of a class with flag 0x8", deadFoeRaisable, 0x8 | 0x100000, true, 0},
        {"dead foe excluded by 0x2000", deadFoeRaisable, 0x8 | 0x2000, false, 0},
        {"dead foe, status 0x4 with 0x20000", withStatus, 0x8 | 0x20000, false, 0},
        {"dead foe, status 0x4 without 0x20000", withStatus, 0x8, true, 0},
        {"dead foe penalised by 0x4000000", deadFoeRaisable, 0x8 | 0x4000000, true, 1},
        {"controlled ally excluded by 0x2000000", controlled, 0x1 | 0x2000000, false, 0},
        {"controlled ally without 0x2000000", controlled, 0x1, true, 0},
        {"non-combatant penalised by 0x8000000", neutral, 0x80 | 0x8000000, true, 1},
        {"class flag 0x10000 never matches", never, 0x8 | 0x100, false, 0},
        {"player at once by 0x100", player, 0x100, true, 0},
        {"player by 0x100 still excluded when controlled", {kChar, 0, AV_CHAR_FLAG_CONTROLLED, 0, 3, true},
         0x100 | 0x2000000, false, 0},
        {"class flag 0x10 at once by 0x20", {kChar, 0x10, 0, 0, 3, false}, 0x20, true, 0},
        {"bundle at once by 0x4", bundle, 0x4, true, 0},
        {"allegiance out of range", {kChar, 0, 0, 0, 9, false}, 0xFF, false, 0},
    };
    for (const Case& c : cases)
    {
        // No case expects -1, so the check below also proves that a penalty is written when the
        // match fails.
        float penalty = -1;
        EXPECT_EQ(AvCharQueryMatches(c.in, c.query, &penalty), c.match) << c.what;
        EXPECT_EQ(penalty, c.penalty) << c.what;
    }
}

} // namespace
