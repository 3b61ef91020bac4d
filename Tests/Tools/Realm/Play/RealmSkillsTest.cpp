// The vale's skill bar over a loopback game session: the realm gives every player the same eight
// skills, the client's character client holds them in the player's hot keys, and a use (the
// character's own request, 70, or a hot key's, 28) starts the skill's recharge and, for the
// upkeep skill, the player's upkeep; the realm refuses what is not on the bar or still recharges.
// A second connection is a player whose answers the test reads itself.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Tools/Content/ContentIds.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Ui/GameView/GmViewKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace
{

using Realm::Message;
using Realm::Value;

class RealmSkillsTest : public RealmValeFixture
{
protected:
    RealmSkillsTest() : RealmValeFixture(ValeContent(730010)) {}

    static std::vector<BuffSource> Upkeeps(uint32_t agent)
    {
        std::vector<BuffSource> out;
        unsigned cursor = 0;
        while (const BuffSource* b = CharCliBuffEnumSources(agent, &cursor))
            out.push_back(*b);
        return out;
    }
};

} // namespace

// The bar's skills are rows of the client's skill table a player can use anywhere in the vale:
// usable kinds without adrenaline or requirements, each once, with the recharge the table gives;
// the realm's upkeep skill is the table's (its first duration marks an upkeep), and the store
// holds each skill's icon and large icon under the ids the table names.
TEST(RealmSkillBar, ItsSkillsAreUsableRowsOfTheSkillTableWithTheirIcons)
{
    ConstStartup();
    std::vector<ContentRow> rows;
    std::string error;
    ASSERT_TRUE(ContentReadIds(std::string(VY_REALM_STORE) + "/ids.tsv", &rows, &error)) << error;
    std::map<uint32_t, const ContentRow*> stored;
    for (const ContentRow& row : rows)
        if (row.Stored())
            stored[row.base] = &row;
    std::set<uint32_t> skills;
    unsigned upkeeps = 0;
    for (const Realm::PlaySkill& bar : Realm::kPlaySkillBar)
    {
        SCOPED_TRACE(bar.skill);
        ASSERT_LT(bar.skill, SKILLS);
        EXPECT_TRUE(skills.insert(bar.skill).second) << "twice on the bar";
        const ConstSkillData* row = ConstSkillGetData(bar.skill);
        EXPECT_NE(row->type, 0u);
        EXPECT_NE(row->type, 17u);
        EXPECT_NE(row->type, 14u); // used by its own request, not the bar's
        EXPECT_EQ(row->adrenaline, 0u);
        EXPECT_EQ(row->requirement, 0u);
        EXPECT_EQ(row->weaponType, 0u);
        EXPECT_EQ(row->recharge, bar.rechargeSeconds);
        EXPECT_EQ((int32_t)bar.energy, *ConstSkillGetEnergy(row->energy)) << "the energy it costs";
        EXPECT_EQ(bar.upkeep, row->duration0 == CONST_SKILL_UPKEEP);
        EXPECT_EQ(Realm::PlaySkillIsUpkeep(bar.skill), bar.upkeep);
        upkeeps += bar.upkeep;
        for (uint32_t icon : {row->icon, row->iconLarge})
            if (icon)
            {
                ASSERT_TRUE(stored.count(icon)) << "icon " << icon;
                EXPECT_EQ(stored[icon]->kind, "picture");
                EXPECT_NE(stored[icon]->name.find(std::to_string(bar.skill)), std::string::npos);
            }
        EXPECT_NE(row->icon, 0u);
    }
    EXPECT_EQ(upkeeps, 1u);
    EXPECT_TRUE(Realm::kPlaySkillBar[0].upkeep) << "key 1 holds the upkeep skill";
}

// Entering, the player's hot keys hold the bar's skills, none recharging; the others' bars are
// not the client's to know.
TEST_F(RealmSkillsTest, ThePlayerEntersWithItsEightSkills)
{
    const uint32_t me = instance.AgentOf(kClient);
    for (unsigned k = 0; k < Realm::kPlayBarSkills; ++k)
    {
        uint32_t skill = 0, copy = 9;
        CharCliSkillGetHotKeyState(me, k, &skill, &copy);
        EXPECT_EQ(skill, Realm::kPlaySkillBar[k].skill) << k;
        EXPECT_EQ(copy, 0u) << k;
        EXPECT_EQ(CharCliHotKeyGetRecharge(me, k), 0u) << k;
    }
    uint32_t skill = 0, copy = 0;
    CharCliSkillGetHotKeyState(instance.AgentOf(kOther), 0, &skill, &copy);
    EXPECT_EQ(skill, 0u);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// Hot key 1 (the upkeep skill) used by the character: the use is no longer pending (227), its
// recharge starts (229, the skill's seconds) and the player keeps the skill up on itself (63 for
// its upkeep, 65 for the effect on it; the other player hears both). Used again at once, the
// client sends nothing: it is recharging.
TEST_F(RealmSkillsTest, KeyOneStartsTheRechargeAndTheUpkeep)
{
    const uint32_t me = instance.AgentOf(kClient);
    const Realm::PlaySkill& upkeep = Realm::kPlaySkillBar[0];
    CharCliSkillUseHotKey(me, 0, 0, 0);
    EXPECT_EQ(CharCliHotKeyIsPending(me, 0), 1u);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{227, 229, 63, 65}));
    EXPECT_EQ(Ids(otherGot), (std::vector<uint16_t>{63, 65}));
    ASSERT_EQ(clientGot[1].values[3].words[0], upkeep.rechargeSeconds);
    EXPECT_EQ(CharCliHotKeyIsPending(me, 0), 0u);
    const uint32_t left = CharCliHotKeyGetRecharge(me, 0);
    EXPECT_GT(left, upkeep.rechargeSeconds * 1000 - 500);
    EXPECT_LE(left, upkeep.rechargeSeconds * 1000);
    EXPECT_EQ(CharCliHotKeyGetRecharge(me, 1), 0u);
    const std::vector<BuffSource> kept = Upkeeps(me);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].skill, upkeep.skill);
    EXPECT_EQ(kept[0].targetAgent, me);

    CharCliSkillUseHotKey(me, 0, 0, 0);
    EXPECT_EQ(Serve(), std::vector<uint16_t>{});
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// The game view's number key 1 uses the skill as the bar's slot does: the character's request (70),
// the use pending until the realm answers it.
TEST_F(RealmSkillsTest, TheGameViewsNumberKeyUsesTheSkillAsTheCharactersRequest)
{
    const uint32_t me = instance.AgentOf(kClient);
    GmKeyWorldGet().useHotKey(0);
    EXPECT_EQ(CharCliHotKeyIsPending(me, 0), 1u);
    const std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 70u);
    EXPECT_EQ(sent[0].values[0].words[0], Realm::kPlaySkillBar[0].skill);
    std::string note;
    EXPECT_TRUE(instance.OnMessage(kClient, sent[0], &note));
    EXPECT_EQ(CharCliHotKeyIsPending(me, 0), 0u);
    EXPECT_GT(CharCliHotKeyGetRecharge(me, 0), 0u);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// A hero's hot key use naming the player's own agent (28, what a hero's skill slot sends) is
// served the same, without a pending mark to take off; a skill without upkeep keeps nothing up.
TEST_F(RealmSkillsTest, AHotKeyUseOfTheOwnAgentStartsItsRecharge)
{
    const uint32_t me = instance.AgentOf(kClient);
    CharCliHotKeyUse(me, 1, 0);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{229, 162}));
    EXPECT_GT(CharCliHotKeyGetRecharge(me, 1), 0u);
    EXPECT_TRUE(Upkeeps(me).empty());
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// What the realm refuses, as the other player: a skill not on the bar, a use while the skill
// recharges (its own request still answered 227, so that nothing stays pending), another agent's
// hot key; once the recharge is over the skill is served again, and an upkeep already kept up is
// not added twice.
TEST_F(RealmSkillsTest, TheRealmRefusesWhatIsNotOnTheBarOrStillRecharges)
{
    const uint32_t other = instance.AgentOf(kOther), me = instance.AgentOf(kClient);
    const Realm::PlaySkill& upkeep = Realm::kPlaySkillBar[0];
    EXPECT_EQ(ServeOther(70, {312, 0, 0, 0}), (std::vector<uint16_t>{227}));
    EXPECT_EQ(ServeOther(70, {upkeep.skill, 1, 0, 0}), (std::vector<uint16_t>{227})) << "a copy it lacks";
    EXPECT_EQ(ServeOther(70, {upkeep.skill, 0, 0, 0}), (std::vector<uint16_t>{227, 229, 63, 65}));
    EXPECT_EQ(ServeOther(70, {upkeep.skill, 0, 0, 0}), (std::vector<uint16_t>{227})) << "recharging";
    EXPECT_EQ(ServeOther(28, {me, Realm::kPlaySkillBar[1].skill, 0, 0}), std::vector<uint16_t>{});
    EXPECT_EQ(ServeOther(28, {other, Realm::kPlaySkillBar[1].skill, 0, 0}), (std::vector<uint16_t>{229, 162}));
    for (unsigned ms = 0; ms < upkeep.rechargeSeconds * 1000; ms += 250)
        instance.Tick(250);
    otherGot.clear();
    EXPECT_EQ(ServeOther(70, {upkeep.skill, 0, 0, 0}), (std::vector<uint16_t>{227, 229})) << "kept up already";
    EXPECT_TRUE(Upkeeps(me).empty()) << "the client's player keeps nothing up";
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// Energy, as the other player: entering, it is told its energy (maximum, full, the fraction it
// gains back a second) and every character's health; each use pays the skill's cost (the new
// fraction after the recharge), a use it cannot pay for is refused without a recharge, and the
// energy gained back in time pays again.
TEST_F(RealmSkillsTest, APlayerIsToldItsEnergyAndPaysForItsSkills)
{
    instance.Leave(kOther);
    otherGot.clear();
    ASSERT_NE(instance.Join(kOther, {u"Corvin Ashe", 0, 0, 0}, 1), 0u);
    const uint32_t other = instance.AgentOf(kOther);
    const auto word = [](const Message& m, unsigned i) { return m.values[i].words[0]; };
    const auto fraction = [&](const Message& m) {
        float f;
        const uint32_t bits = word(m, 2);
        memcpy(&f, &bits, 4);
        return f;
    };
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> events; // {type, agent} -> value
    std::map<std::pair<uint32_t, uint32_t>, float> floats;    // {channel, agent} -> value
    for (const Message& m : otherGot)
    {
        if (m.id == 159)
            events[{word(m, 0), word(m, 1)}] = word(m, 2);
        if (m.id == 162)
            floats[{word(m, 0), word(m, 1)}] = fraction(m);
    }
    EXPECT_EQ(events[std::make_pair(41u, other)], Realm::kPlayEnergyMax);
    EXPECT_EQ(floats[std::make_pair(33u, other)], 1.0f);
    EXPECT_FLOAT_EQ(floats[std::make_pair(43u, other)], Realm::kPlayEnergyPerSecond / Realm::kPlayEnergyMax);
    for (uint32_t agent : {other, instance.AgentOf(kClient), (uint32_t)Realm::kPlayMonsterAgent})
    {
        EXPECT_EQ(events[std::make_pair(42u, agent)], Realm::kPlayHealthMax) << agent;
        EXPECT_EQ(floats[std::make_pair(34u, agent)], 1.0f) << agent;
    }

    int left = (int)Realm::kPlayEnergyMax;
    bool refused = false;
    for (const Realm::PlaySkill& row : Realm::kPlaySkillBar)
    {
        SCOPED_TRACE(row.skill);
        const std::vector<uint16_t> got = ServeOther(70, {row.skill, 0, 0, 0});
        if (left < (int)row.energy)
        {
            EXPECT_EQ(got, (std::vector<uint16_t>{227})) << "too little energy";
            refused = true;
            continue;
        }
        left -= (int)row.energy;
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[1], 229u);
        if (!row.energy)
            continue; // nothing spent, nothing said
        ASSERT_GE(got.size(), 3u);
        ASSERT_EQ(got[2], 162u);
        EXPECT_EQ(word(otherGot[2], 0), 33u);
        EXPECT_NEAR(fraction(otherGot[2]), (float)left / Realm::kPlayEnergyMax, 1e-4f);
    }
    ASSERT_TRUE(refused) << "the bar costs more than a full energy";

    // Thirty seconds later thirty points more, and the second skill recharged long ago.
    for (unsigned ms = 0; ms < 30000; ms += 250)
        instance.Tick(250);
    const Realm::PlaySkill& last = Realm::kPlaySkillBar[1];
    const std::vector<uint16_t> got = ServeOther(70, {last.skill, 0, 0, 0});
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[2], 162u);
    const float expected = std::min(1.0f, (left + 30 * Realm::kPlayEnergyPerSecond) / Realm::kPlayEnergyMax) -
                           (float)last.energy / Realm::kPlayEnergyMax;
    EXPECT_NEAR(fraction(otherGot[2]), expected, 1e-3f);
    EXPECT_EQ(s.ErrorLines(), 0u);
}
