// The vale's fight over a loopback game session: the client's character client asks to attack
// the monster and to pick up what it left, the realm's play instance answers with its own codec,
// and the client's character and item clients show the monster's death, the item lying in the
// world and the item in the player's backpack. A second connection records what the others see.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Tools/Content/ContentIds.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCliMatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{

using Realm::Message;
using Realm::Value;

uint32_t IFightTestBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

constexpr uint32_t kFightDropModel = 730010;

// The realm's store table.
std::vector<ContentRow> IFightStoreRows()
{
    std::vector<ContentRow> rows;
    std::string error;
    EXPECT_TRUE(ContentReadIds(std::string(VY_REALM_STORE) + "/ids.tsv", &rows, &error)) << error;
    return rows;
}

// The monster stands at (390, 0), in the vale's band.
class RealmFightTest : public RealmValeFixture
{
protected:
    RealmFightTest() : RealmValeFixture(ValeContent(kFightDropModel)) {}

    // The health fractions the realm sent (float event 34), by agent, in order.
    std::vector<std::pair<uint32_t, uint32_t>> Healths() const
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const Message& m : clientGot)
            if (m.id == 162 && m.values[0].words[0] == 34)
                out.push_back({m.values[1].words[0], m.values[2].words[0]});
        return out;
    }
};

} // namespace

// The player enters with its own inventory: a backpack of 20 slots holding a second weapon and a
// stack of 250, and in the equipment bag a main-hand weapon (item type 2) and an off-hand item
// (type 12), which make weapon set 0, the active one; set 1 is the second weapon alone.
TEST_F(RealmFightTest, ThePlayerEntersWithItsKitAndTwoWeaponSets)
{
    EXPECT_TRUE(ItemCliHasPlayerInventory());
    EXPECT_EQ(ItemCliGetBagCapacity(0), 20u);
    EXPECT_EQ(ItemCliGetBagItemCount(0), 2u);
    uint32_t slots[20] = {};
    unsigned count = 0;
    ASSERT_TRUE(ItemCliGetBagItems(0, slots, 20, &count));
    const uint32_t player = 2; // the second to join
    EXPECT_EQ(slots[0], Realm::PlayInstance::KitItem(player, 2));
    EXPECT_EQ(slots[1], Realm::PlayInstance::KitItem(player, 3));
    EXPECT_EQ(ItemCliGetQuantity(slots[1]), 250u);
    EXPECT_EQ(ItemCliGetType(slots[1]), 11u);

    const uint32_t inventory = ItemCliGetPlayerInventoryId();
    uint32_t shown = 0;
    EXPECT_EQ(ItemCliGetEquippedItem(inventory, 0, &shown), Realm::PlayInstance::KitItem(player, 0));
    EXPECT_EQ(ItemCliGetEquippedItem(inventory, 1, &shown), Realm::PlayInstance::KitItem(player, 1));
    EXPECT_EQ(ItemCliGetActiveEquipSet(), 0u);
    uint32_t pair[2] = {};
    ItemCliGetEquipSetWeapons(0, pair);
    EXPECT_EQ(pair[0], Realm::PlayInstance::KitItem(player, 0));
    EXPECT_EQ(pair[1], Realm::PlayInstance::KitItem(player, 1));
    ItemCliGetEquipSetWeapons(1, pair);
    EXPECT_EQ(pair[0], Realm::PlayInstance::KitItem(player, 2));
    EXPECT_EQ(pair[1], 0u);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// Attacks from afar walk the player up to the monster's reach (150) first; each attack shows
// itself (event 4 from the attacker to the target), takes a quarter off the monster's health and
// is answered by the monster's strike (a twentieth of the player's); a skill takes two fifths. At
// no health the monster dies (status 0x10) and leaves an item where it fell; the player picks it
// up into the first free slot of its backpack, and the item is gone from the world for everyone.
TEST_F(RealmFightTest, ThePlayerKillsTheMonsterAndPicksUpItsDrop)
{
    const uint32_t me = instance.AgentOf(kClient), monster = Realm::kPlayMonsterAgent;
    CharCliSendActHostile(monster, 0);
    // Walked there with its heroes and pet following (three more moves); each attack's outcome
    // (160, agent event 20) comes right before its damage; between the blow and the strike back,
    // the blow's count (147) and its timed effect (66).
    EXPECT_EQ(Serve(),
              (std::vector<uint16_t>{41, 41, 41, 41, 160, 160, 163, 162, 147, 66, 160, 164, 167, 160, 163, 162}));
    ASSERT_GE(clientGot.size(), 14u);
    // Walked to 120 short of the monster at (390, 0).
    EXPECT_EQ(clientGot[0].values[1].words, (std::vector<uint32_t>{IFightTestBits(270), IFightTestBits(0)}));
    EXPECT_EQ(clientGot[4].values[0].words[0], 4u);
    EXPECT_EQ(clientGot[4].values[1].words[0], me);
    EXPECT_EQ(clientGot[4].values[2].words[0], monster);
    // The outcome on the monster: the player's blow hits (outcome 0); the strike back hits the player.
    EXPECT_EQ(clientGot[5].values[0].words[0], 20u);
    EXPECT_EQ(clientGot[5].values[1].words[0], monster);
    EXPECT_EQ(clientGot[5].values[2].words[0], me);
    EXPECT_EQ(clientGot[5].values[3].words[0], 0u);
    EXPECT_EQ(clientGot[13].values[0].words[0], 20u);
    EXPECT_EQ(clientGot[13].values[1].words[0], me);
    EXPECT_EQ(clientGot[13].values[2].words[0], monster);
    EXPECT_EQ(clientGot[6].values[3].words[0], IFightTestBits(-0.25f));
    EXPECT_EQ(Healths(), (std::vector<std::pair<uint32_t, uint32_t>>{{monster, IFightTestBits(0.75f)},
                                                                      {me, IFightTestBits(0.95f)}}));
    EXPECT_EQ(otherGot.size(), clientGot.size()); // the other player sees the fight too

    // The skill of hot key 1 on it (its use done and its recharge first; an upkeep skill, kept up
    // on the monster: 63, 65), which knocks it down for 1.5 s (float channel 63), and one more
    // attack; in reach now, no walk.
    const uint32_t upkeep = Realm::kPlaySkillBar[0].skill;
    CharCliSkillUseHotKey(me, 0, monster, 0);
    // A skill tells no outcome; the strike back does.
    EXPECT_EQ(Serve(),
              (std::vector<uint16_t>{227, 229, 160, 163, 162, 147, 63, 65, 162, 160, 164, 167, 160, 163, 162}));
    ASSERT_GE(clientGot.size(), 9u);
    EXPECT_EQ(clientGot[2].values[0].words[0], 50u);
    EXPECT_EQ(clientGot[2].values[3].words[0], upkeep);
    EXPECT_EQ(clientGot[8].values[0].words[0], 63u) << "the knock-down's channel";
    EXPECT_EQ(clientGot[8].values[1].words[0], monster);
    EXPECT_EQ(clientGot[8].values[2].words[0], IFightTestBits(1.5f));
    EXPECT_EQ(Healths()[0], std::make_pair(monster, IFightTestBits(0.75f - 0.4f)));
    CharCliSendActHostile(monster, 0);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{160, 160, 163, 162, 147, 160, 164, 167, 160, 163, 162}));
    EXPECT_FALSE(CharCliAgentGetStatus(monster) & 0x10);

    // The last blow takes what is left (a tenth): it dies and no strike comes back.
    CharCliSendActHostile(monster, 0);
    // With the death: the skill kept up on it ends (64, 68), the mission counts the kill (252)
    // and both players' morale rises (156); its skills are offered for capture (216, 215, 212).
    // Then the well's quest completes for the killer (78, 238, 82).
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{160, 160, 163, 162, 147, 240, 64, 68, 252, 156, 156, 216, 215, 212, 0x15e,
                                              32, 78, 238, 82, 418}));
    EXPECT_EQ(Healths(), (std::vector<std::pair<uint32_t, uint32_t>>{{monster, IFightTestBits(0)}}));
    EXPECT_TRUE(CharCliAgentGetStatus(monster) & 0x10);
    ASSERT_GE(clientGot.size(), 6u);
    const Message& general = clientGot[clientGot.size() - 6];
    const Message& lying = clientGot[clientGot.size() - 5];
    const uint32_t item = general.values[0].words[0];
    const uint32_t drop = lying.values[0].words[0];
    EXPECT_EQ(general.values[1].words[0], kFightDropModel);
    EXPECT_EQ(lying.values[1].words[0], item); // the item agent's creation word
    EXPECT_EQ(lying.values[2].words[0], 4u);
    ASSERT_TRUE(AgentIsValid(drop));
    EXPECT_EQ(ItemCliGetAgentId(item), drop);
    AgentPoint p{};
    AgentGetPoint(&p, drop);
    EXPECT_EQ(p.position.x, 390.0f); // where the monster fell
    EXPECT_EQ(p.position.y, 0.0f);

    // A dead monster is no target.
    CharCliSendActHostile(monster, 0);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{}));

    CharCliSendActItem(drop, 0);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{33, 0x13e}));
    EXPECT_FALSE(AgentIsValid(drop));
    EXPECT_EQ(ItemCliGetAgentId(item), 0u);
    uint32_t slots[20] = {};
    unsigned count = 0;
    ASSERT_TRUE(ItemCliGetBagItems(0, slots, 20, &count));
    EXPECT_EQ(slots[2], item); // after the kit's two
    EXPECT_EQ(ItemCliGetBagItemCount(0), 3u);
    ASSERT_EQ(otherGot.size(), 1u); // the others see it go, and get no item
    EXPECT_EQ(otherGot[0].id, 33);
    // Gone: a second pick-up finds nothing.
    CharCliSendActItem(drop, 0);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{}));
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// The monster's strike back is a shot: its attack event, the shot (164) from it to where the
// player stands, flying the effect row whose model the store holds, and the landing (167) under
// the shot's key, then the damage, which the client's view shows as the shot lands. Each shot has
// a key of its own; the character client hands both to the agent view as they come.
TEST_F(RealmFightTest, TheMonsterShootsBackAndItsDamageWaitsForTheLanding)
{
    static std::vector<CharAgentViewCall> s_calls;
    s_calls.clear();
    CharCliSetAgentViewProc([](const CharAgentViewCall& call) {
        if (call.op == CHAR_AV_SHOT || call.op == CHAR_AV_LANDING)
            s_calls.push_back(call);
    });
    const uint32_t me = instance.AgentOf(kClient), monster = Realm::kPlayMonsterAgent;
    std::vector<uint32_t> keys;
    for (unsigned blow = 0; blow < 2; ++blow)
    {
        CharCliSendActHostile(monster, 0);
        Serve();
        const auto shot = std::find_if(clientGot.begin(), clientGot.end(), [](const Message& m) { return m.id == 164; });
        ASSERT_NE(shot, clientGot.end()) << blow;
        // The strike back's events in order: attack, shot, landing, outcome, damage, health.
        std::vector<uint16_t> after;
        for (auto m = shot - 1; m != clientGot.end(); ++m)
            after.push_back(m->id);
        EXPECT_EQ(after, (std::vector<uint16_t>{160, 164, 167, 160, 163, 162})) << blow;
        EXPECT_EQ((shot - 1)->values[1].words[0], monster);
        EXPECT_EQ((shot - 1)->values[2].words[0], me);
        // Aimed at the player, 120 short of the monster at (390, 0): 0.4 s at 300 a second.
        EXPECT_EQ(shot->values[0].words[0], monster);
        EXPECT_EQ(shot->values[1].words, (std::vector<uint32_t>{IFightTestBits(270), IFightTestBits(0)}));
        EXPECT_EQ(shot->values[3].words[0], IFightTestBits(120.0f / 300.0f));
        const uint32_t effect = shot->values[4].words[0];
        ASSERT_LT(effect, EFFECTS);
        const uint32_t model = ConstEffectGetData(effect)->modelFileId;
        EXPECT_NE(model, 0u);
        bool stored = false;
        for (const ContentRow& row : IFightStoreRows())
            stored |= row.base == model && row.kind == kContentKindModel && row.Stored();
        EXPECT_TRUE(stored) << "the store holds no model " << model << " for effect row " << effect;
        const Message& landing = *(shot + 1);
        EXPECT_EQ(landing.values[0].words[0], monster);
        EXPECT_EQ(landing.values[1].words[0], shot->values[5].words[0]);
        keys.push_back(landing.values[1].words[0]);

        ASSERT_EQ(s_calls.size(), 2u * (blow + 1));
        const CharAgentViewCall& viewShot = s_calls[2 * blow];
        const CharAgentViewCall& viewLanding = s_calls[2 * blow + 1];
        EXPECT_EQ(viewShot.op, (uint32_t)CHAR_AV_SHOT);
        EXPECT_EQ(viewShot.agent, monster);
        EXPECT_EQ(viewShot.args[0], IFightTestBits(270));
        EXPECT_EQ(viewShot.args[3], IFightTestBits(0.4f));
        EXPECT_EQ(viewShot.extra[0], effect);
        EXPECT_EQ(viewShot.extra[1], keys.back());
        EXPECT_EQ(viewLanding.op, (uint32_t)CHAR_AV_LANDING);
        EXPECT_EQ(viewLanding.agent, monster);
        EXPECT_EQ(viewLanding.args[0], keys.back());
    }
    EXPECT_NE(keys[0], keys[1]);
    CharCliSetAgentViewProc(nullptr);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// Each attack's outcome reaches the target's agent view through the character client as agent event
// 20 naming the attacker and the outcome: the player's blow on the monster and the monster's strike
// back on the player, both hits; a skill tells none.
TEST_F(RealmFightTest, EachAttacksOutcomeReachesItsTargetsAgentView)
{
    static std::vector<std::vector<uint32_t>> s_outcomes;
    s_outcomes.clear();
    CharCliSetAgentViewProc([](const CharAgentViewCall& call) {
        if (call.op == CHAR_AV_EVENT && call.args[0] == 20)
            s_outcomes.push_back({call.agent, call.args[1], call.args[2]});
    });
    const uint32_t me = instance.AgentOf(kClient), monster = Realm::kPlayMonsterAgent;
    CharCliSendActHostile(monster, 0);
    Serve();
    EXPECT_EQ(s_outcomes, (std::vector<std::vector<uint32_t>>{{monster, me, 0}, {me, monster, 0}}));
    s_outcomes.clear();
    CharCliSkillUseHotKey(me, 0, monster, 0);
    Serve();
    EXPECT_EQ(s_outcomes, (std::vector<std::vector<uint32_t>>{{me, monster, 0}})) << "the strike back's alone";
    CharCliSetAgentViewProc(nullptr);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// The dead monster comes back whole after thirty seconds of the realm's clock, and the players'
// health is made whole with it; a newcomer meanwhile sees it dead and the item lying.
TEST_F(RealmFightTest, TheMonsterReturnsWholeAfterThirtySeconds)
{
    for (unsigned blow = 0; blow < 4; ++blow)
        CharCliSendActHostile(Realm::kPlayMonsterAgent, 0);
    Serve();
    ASSERT_TRUE(instance.FindAgent(Realm::kPlayMonsterAgent)->dead);

    otherGot.clear();
    instance.Join(3, {u"Tamsin Vey", 0, 0, 0}, 1); // a third player: recorded as "other" too
    bool deadShown = false, itemShown = false;
    for (const Message& m : otherGot)
    {
        deadShown |= m.id == 240 && m.values[0].words[0] == Realm::kPlayMonsterAgent && m.values[1].words[0] == 0x10;
        itemShown |= m.id == 0x15e;
    }
    EXPECT_TRUE(deadShown);
    EXPECT_TRUE(itemShown);

    clientGot.clear();
    for (unsigned ms = 0; ms < 29750; ms += 250)
        instance.Tick(250);
    for (const Message& m : clientGot)
        EXPECT_NE(m.id, 240);
    instance.Tick(250);
    const auto back = std::find_if(clientGot.begin(), clientGot.end(), [](const Message& m) { return m.id == 240; });
    ASSERT_NE(back, clientGot.end());
    EXPECT_EQ(back->values[0].words[0], (uint32_t)Realm::kPlayMonsterAgent);
    EXPECT_EQ(back->values[1].words[0], 0u);
    EXPECT_FALSE(CharCliAgentGetStatus(Realm::kPlayMonsterAgent) & 0x10);
    EXPECT_EQ(instance.FindAgent(Realm::kPlayMonsterAgent)->health, 1.0f);
    EXPECT_EQ(instance.FindAgent(instance.AgentOf(kClient))->health, 1.0f);
}

// The well's quest ends with the wolf: its killer gets the completion notice of a simple reward
// (78: 250 experience, nothing else), gains the 250 experience and loses the quest from its log;
// its progress bar fills; the other player, who did not strike, gets none of it; the next kill,
// after the wolf's return, completes nothing again.
TEST_F(RealmFightTest, KillingTheWolfCompletesTheWellsQuestOnce)
{
    const uint32_t monster = Realm::kPlayMonsterAgent;
    const uint32_t experience = CharCliGetStat(0);
    const auto completions = [](const std::vector<Message>& got) {
        std::vector<std::vector<uint32_t>> out;
        for (const Message& m : got)
            if (m.id == 78)
                out.push_back({m.values[0].words[0], m.values[1].words[0], m.values[2].words[0]});
        return out;
    };
    std::vector<Message> others;
    const auto kill = [&] {
        std::vector<Message> got;
        for (unsigned blow = 0; blow < 4; ++blow)
        {
            CharCliSendActHostile(monster, 0);
            Serve();
            got.insert(got.end(), clientGot.begin(), clientGot.end());
            others.insert(others.end(), otherGot.begin(), otherGot.end());
        }
        return got;
    };
    const std::vector<Message> first = kill();
    ASSERT_TRUE(instance.FindAgent(monster)->dead);
    EXPECT_EQ(completions(first), (std::vector<std::vector<uint32_t>>{{250, 0, 0}}));
    EXPECT_FALSE(others.empty());
    EXPECT_TRUE(completions(others).empty());
    EXPECT_EQ(CharCliGetStat(0), experience + 250);
    unsigned cursor = 0;
    EXPECT_EQ(CharCliQuestEnum(&cursor), 2u); // the well's quest (1) is gone
    EXPECT_EQ(CharCliQuestEnum(&cursor), 0xFFFFFFFFu);
    MissionProgressBar bar = {};
    ASSERT_EQ(MissionCliProgressGet(0, &bar), 1);
    EXPECT_EQ(bar.value, 1.0f);

    for (unsigned ms = 0; ms < 30000; ms += 250)
        instance.Tick(250);
    ASSERT_FALSE(instance.FindAgent(monster)->dead);
    const std::vector<Message> second = kill();
    ASSERT_TRUE(instance.FindAgent(monster)->dead);
    EXPECT_TRUE(completions(second).empty());
    EXPECT_EQ(CharCliGetStat(0), experience + 250);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// What the player's effect bar shows, as its character client heard it from the realm: the
// vale's mission status (skill 1912, unlimited) and the count of kills (none of 3) from the
// entry; a blow counts (147) and gives a 12 s effect once while it runs; an upkeep skill used on
// the monster is kept up on it (the player's upkeep, the monster's buff of the same id) until it dies;
// the kill counts for the mission and lifts morale to 110; the timed effect ends with the realm's
// clock, and the monster's return takes the count and the morale back.
TEST_F(RealmFightTest, ThePlayersEffectsFollowTheFight)
{
    const uint32_t me = instance.AgentOf(kClient), monster = Realm::kPlayMonsterAgent;
    const auto targets = [](uint32_t agent) {
        std::vector<BuffTarget> out;
        unsigned cursor = 0;
        while (const BuffTarget* t = CharCliBuffEnumTargets(agent, &cursor))
            out.push_back(*t);
        return out;
    };
    const auto sources = [](uint32_t agent) {
        std::vector<BuffSource> out;
        unsigned cursor = 0;
        while (const BuffSource* t = CharCliBuffEnumSources(agent, &cursor))
            out.push_back(*t);
        return out;
    };
    ASSERT_EQ(targets(me).size(), 1u);
    EXPECT_EQ(targets(me)[0].skill, 1912u);
    EXPECT_EQ(targets(me)[0].duration, 0.0f);
    EXPECT_EQ(CharCliEffectGetMapCounter(), 0u);
    EXPECT_EQ(CharCliEffectGetMapShown(), 3u);
    EXPECT_EQ(CharCliEffectGetAgentValue(me), 0u);

    for (uint32_t blow = 1; blow <= 2; ++blow)
    {
        CharCliSendActHostile(monster, 0);
        Serve();
        EXPECT_EQ(CharCliEffectGetAgentValue(me), blow);
        const std::vector<BuffTarget> on = targets(me);
        ASSERT_EQ(on.size(), 2u) << blow;
        EXPECT_EQ(on[1].skill, 3u);
        EXPECT_EQ(on[1].duration, 12.0f);
        EXPECT_EQ(on[1].sourceAgent, 0u);
    }
    // An upkeep skill on the monster (a third blow: the other player hears the count too).
    CharCliSkillUseHotKey(me, 0, monster, 0);
    Serve();
    bool counted = false;
    for (const Message& m : otherGot)
        counted |= m.id == 147 && m.values[0].words[0] == me && m.values[1].words[0] == 3;
    EXPECT_TRUE(counted);
    ASSERT_EQ(sources(me).size(), 1u);
    EXPECT_EQ(sources(me)[0].skill, Realm::kPlaySkillBar[0].skill);
    EXPECT_EQ(sources(me)[0].targetAgent, monster);
    ASSERT_EQ(targets(monster).size(), 1u);
    EXPECT_EQ(targets(monster)[0].sourceAgent, me);
    EXPECT_EQ(targets(monster)[0].buffId, sources(me)[0].buffId);
    EXPECT_EQ(CharCliAgentGetMorale(me), 100u);

    // Two blows and the skill left a tenth: the next blow kills.
    CharCliSendActHostile(monster, 0);
    Serve();
    ASSERT_TRUE(instance.FindAgent(monster)->dead);

    EXPECT_TRUE(sources(me).empty());
    EXPECT_TRUE(targets(monster).empty());
    EXPECT_EQ(CharCliAgentGetMorale(me), 110u);
    EXPECT_EQ(CharCliEffectGetMapCounter(), 1u);
    EXPECT_EQ(CharCliEffectGetMapShown(), 2u);

    // 12 s after the first blow its effect ends; the mission status stays.
    for (unsigned ms = 0; ms < 12000; ms += 250)
        instance.Tick(250);
    ASSERT_EQ(targets(me).size(), 1u);
    EXPECT_EQ(targets(me)[0].skill, 1912u);

    for (unsigned ms = 0; ms < 30000; ms += 250)
        instance.Tick(250);
    ASSERT_FALSE(instance.FindAgent(monster)->dead);
    EXPECT_EQ(CharCliEffectGetAgentValue(me), 0u);
    EXPECT_EQ(CharCliAgentGetMorale(me), 100u);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// A player entering the vale is told the monster's attack speed (53): a swing every 2 s at the
// modifier 1.
TEST(RealmFightContent, ThePlayerEnteringIsToldTheMonstersAttackSpeed)
{
    Realm::PlayContent content;
    content.mapFile = 740002;
    std::string error;
    ASSERT_TRUE(content.walk.Parse("start 0 0\ntrapezoid -3000 3000 -500 500 -500 500\n", &error)) << error;
    std::vector<std::vector<uint32_t>> speeds;
    Realm::PlayInstance instance(content, [&](unsigned, uint16_t id, const std::vector<Value>& values) {
        if (id == 53)
            speeds.push_back({values[0].words[0], values[1].words[0], values[2].words[0]});
    });
    instance.Join(1, {u"Aren Vale", 0, 0, 0}, 1);
    EXPECT_EQ(speeds, (std::vector<std::vector<uint32_t>>{
                          {Realm::kPlayMonsterAgent, IFightTestBits(2.0f), IFightTestBits(1.0f)}}));
}
