// Character views behind the character client in a game session: the views registered as the
// client's agent-view procedure come and go with the server's agents, follow their status (death
// and resurrection), and survive the server's hostile values.
#include "Engine/Agent/Agent.h"
#include "Engine/Text/Text.h"
#include "Tests/Vy/AgentView/AvTestSupport.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/AgentView/AvItem.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

using namespace Realm;

namespace
{

constexpr uint32_t kTeam = 0x7EA3;

uint32_t IBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

// Message 32 for a character agent standing still at (x, y) on plane 0, facing +x.
std::vector<Value> IAgentCreate(uint32_t agent, uint32_t classId, float x, float y)
{
    const uint32_t inf = IBits(INFINITY);
    return {W(agent), W(classId), W(VY_AGENTDEF_CHAR), W(0), WS({IBits(x), IBits(y)}), W(0), WS({IBits(1), IBits(0)}),
            W(0), W(IBits(200)), W(IBits(1)), W(IBits(20)), W(kTeam), W(IBits(0)), W(0), W(0), W(0), W(0), WS({0, 0}),
            WS({inf, inf}), W(0), W(0), WS({inf, inf}), W(0)};
}

class AvCharSessionTest : public AvTest
{
protected:
    void SetUp() override
    {
        AvTest::SetUp();
        AvCharInit();
        CharCliSetAgentViewProc(AvCharOnCharCli);
        AgentSetWorldRect({0, 0, 10000, 10000});
        ASSERT_TRUE(m_session.Send(31, {W(1000)}));
        ASSERT_TRUE(m_session.Send(242, {W(kTeam)}));
        ASSERT_TRUE(m_session.Send(86, {W(3), W(0), W(0), W(0), W(0), W(0), W(0), W(0), T(u"\x010c")})); // named by string 12
    }
    void TearDown() override
    {
        CharCliSetAgentViewProc(nullptr);
        AgentClear(true);
        AvCharShutdown();
        AvTest::TearDown();
    }
    static CAvChar* View(uint32_t agent) { return static_cast<CAvChar*>(ManagerFindChar(agent)); }
};

} // namespace

TEST_F(AvCharSessionTest, ViewsFollowTheServersAgentsAndTheirStatus)
{
    AvFake().agents[41] = {2000, 2000, 0, {1, 0}, {0, 0}};
    ASSERT_TRUE(m_session.Send(32, IAgentCreate(41, CHAR_CLASS_MONSTER_BASE + 3, 2000, 2000)));
    CAvChar* view = View(41);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->m_classId, CHAR_CLASS_MONSTER_BASE + 3);
    EXPECT_EQ(view->m_playerId, 0u);

    ASSERT_TRUE(m_session.Send(240, {W(41), W(CHAR_STATUS_DEAD)}));
    EXPECT_EQ(AvCharDataGetStatus(41), CHAR_STATUS_DEAD) << "the record at once";
    ManagerUpdate(0.05f);
    EXPECT_TRUE(view->IsDead());
    EXPECT_EQ(view->m_animation, 62u);
    ASSERT_TRUE(m_session.Send(240, {W(41), W(0)}));
    ManagerUpdate(0.05f);
    EXPECT_FALSE(view->IsDead());

    ASSERT_TRUE(m_session.Send(33, {W(41)}));
    EXPECT_FALSE(View(41)) << "the agent's removal removes its view";
}

TEST_F(AvCharSessionTest, HostileStatusValuesAreSurvived)
{
    AvFake().agents[41] = {2000, 2000, 0, {1, 0}, {0, 0}};
    ASSERT_TRUE(m_session.Send(32, IAgentCreate(41, CHAR_CLASS_MONSTER_BASE + 3, 2000, 2000)));
    const uint32_t dead = CHAR_STATUS_DEAD;
    for (uint32_t status : {0xFFFFFFFFu, 0u, dead, dead, 0x7FFF0000u, 0u})
    {
        ASSERT_TRUE(m_session.Send(240, {W(41), W(status)}));
        ASSERT_TRUE(m_session.Send(241, {W(41), W(status ^ 0x1000)}));
        ManagerUpdate(0.05f);
    }
    ASSERT_TRUE(m_session.Send(32, IAgentCreate(41, CHAR_CLASS_MONSTER_BASE + 3, 2000, 2000))); // again
    ASSERT_TRUE(m_session.Send(33, {W(41)}));
    ASSERT_TRUE(m_session.Send(33, {W(41)}));
    EXPECT_FALSE(View(41));
}

// The character client's auras (agent events 6 and 7) become aura effects of the view, and its
// held items equip actions; an out-of-range aura from the server is survived.
TEST_F(AvCharSessionTest, AurasAndHeldItemsReachTheView)
{
    AvFake().agents[41] = {2000, 2000, 0, {1, 0}, {0, 0}};
    ASSERT_TRUE(m_session.Send(32, IAgentCreate(41, CHAR_CLASS_MONSTER_BASE + 3, 2000, 2000)));
    CAvChar* view = View(41);
    ASSERT_TRUE(view);
    struct Case
    {
        uint32_t event, aura, on;
    } cases[] = {{6, 3, 1}, {7, 3, 0}, {6, 0xFFFF, 1}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(m_session.Send(159, {W(c.event), W(41), W(c.aura)}));
        const auto* e = view->m_effectQueue.Tail();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, EFFECT_CHAR_AURA);
        EXPECT_EQ(e->payload[0], c.aura);
        EXPECT_EQ(e->payload[1], c.on);
    }
    ManagerUpdate(0.05f);
    EXPECT_TRUE(view->m_effectQueue.IsEmpty());

    ASSERT_TRUE(m_session.Send(111, {W(41), W(0), W(77)}));
    const auto* a = view->m_actionQueue.Tail();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->code, ACTION_CHAR_EQUIP);
    EXPECT_EQ(a->payload[1], 77u);
    ASSERT_TRUE(m_session.Send(111, {W(41), W(0), W(0)}));
    a = view->m_actionQueue.Tail();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->code, ACTION_CHAR_UNEQUIP);
    ManagerUpdate(0.05f);
}

// A monster raised from death takes back the items the character client says it holds: it let go
// of them as it died.
TEST_F(AvCharSessionTest, ARaisedMonsterTakesBackWhatItHolds)
{
    AvFake().agents[41] = {2000, 2000, 0, {1, 0}, {0, 0}};
    ASSERT_TRUE(m_session.Send(32, IAgentCreate(41, CHAR_CLASS_MONSTER_BASE + 3, 2000, 2000)));
    CAvChar* view = View(41);
    ASSERT_TRUE(view);
    constexpr uint32_t kSword = 77;
    ASSERT_TRUE(m_session.Send(0x161, {W(kSword), W(4000), W(2), W(0), W(0), W(0), W(0), W(0), W(10), W(0), W(1),
                                       T(u"\x01F4"), W(0)}));
    ASSERT_TRUE(ItemCliValidate(kSword));
    ASSERT_TRUE(m_session.Send(111, {W(41), W(0), W(kSword)}));
    ManagerUpdate(0.05f);
    ASSERT_EQ(view->m_weaponItem, kSword);
    ASSERT_TRUE(m_session.Send(240, {W(41), W(CHAR_STATUS_DEAD)}));
    ManagerUpdate(0.05f);
    EXPECT_EQ(view->m_weaponItem, 0u) << "let go at death";
    ASSERT_TRUE(m_session.Send(240, {W(41), W(0)}));
    ManagerUpdate(0.05f);
    EXPECT_FALSE(view->IsDead());
    EXPECT_EQ(view->m_weaponItem, kSword) << "taken back";
}

// Message 53 gives a char its attack speed: the swing interval and the modifier on it; a speed of
// 0 is ignored and the last one kept.
TEST_F(AvCharSessionTest, TheServersAttackSpeedReachesTheView)
{
    AvFake().agents[41] = {2000, 2000, 0, {1, 0}, {0, 0}};
    ASSERT_TRUE(m_session.Send(32, IAgentCreate(41, CHAR_CLASS_MONSTER_BASE + 3, 2000, 2000)));
    CAvChar* view = View(41);
    ASSERT_TRUE(view);
    ASSERT_TRUE(m_session.Send(53, {W(41), W(IBits(2.0f)), W(IBits(0.5f))}));
    EXPECT_FLOAT_EQ(view->m_attackInterval, 2.0f);
    EXPECT_FLOAT_EQ(view->m_attackModifier, 0.5f);
    ASSERT_TRUE(m_session.Send(53, {W(41), W(IBits(0.0f)), W(IBits(1.0f))}));
    EXPECT_FLOAT_EQ(view->m_attackInterval, 2.0f);
}

// The server knocks a char down by agent event 35 (for the short standard time, 0.4 s) or by float
// channel 63 carrying the time; each becomes a knock-down effect of the view.
TEST_F(AvCharSessionTest, TheServersKnockDownsReachTheView)
{
    AvFake().agents[41] = {2000, 2000, 0, {1, 0}, {0, 0}};
    ASSERT_TRUE(m_session.Send(32, IAgentCreate(41, CHAR_CLASS_MONSTER_BASE + 3, 2000, 2000)));
    CAvChar* view = View(41);
    ASSERT_TRUE(view);
    const auto knockdown = [&] {
        const auto* e = view->m_effectQueue.Tail();
        float seconds = -1;
        if (e && e->code == EFFECT_CHAR_KNOCKDOWN)
            memcpy(&seconds, &e->payload[0], sizeof(seconds));
        return seconds;
    };
    ASSERT_TRUE(m_session.Send(159, {W(35), W(41), W(0)}));
    EXPECT_FLOAT_EQ(knockdown(), 0.4f);
    ManagerUpdate(0.05f);
    ASSERT_TRUE(m_session.Send(162, {W(63), W(41), W(IBits(1.5f))}));
    EXPECT_FLOAT_EQ(knockdown(), 1.5f);
    ManagerUpdate(0.05f);
}

// The server's energy and health of an agent reach the records its bars read: the maximum points
// (agent events 41 and 42), the fractions (float events 33 and 34), a change by a source (52 for
// energy, 55 for health), the energy's cap (message 157), the rates (43 and 44) and health made
// whole (event 32). Each step's record is read after the view has played what it queued.
TEST_F(AvCharSessionTest, TheServersEnergyAndHealthReachTheBarsRecords)
{
    AvFake().agents[41] = {2000, 2000, 0, {1, 0}, {0, 0}};
    ASSERT_TRUE(m_session.Send(32, IAgentCreate(41, CHAR_CLASS_MONSTER_BASE + 3, 2000, 2000)));
    ASSERT_TRUE(View(41));
    struct Step
    {
        const char* what;
        uint16_t msg;
        std::vector<Value> fields;
        uint32_t energyMax, healthMax;
        float energy, health, energyRate, healthRate;
    };
    const Step steps[] = {
        {"maximum energy", 159, {W(41), W(41), W(30)}, 30, 0, 1, 1, 0, 0},
        {"maximum health", 159, {W(42), W(41), W(480)}, 30, 480, 1, 1, 0, 0},
        {"energy fraction", 162, {W(33), W(41), W(IBits(0.5f))}, 30, 480, 0.5f, 1, 0, 0},
        {"health fraction", 162, {W(34), W(41), W(IBits(0.75f))}, 30, 480, 0.5f, 0.75f, 0, 0},
        {"a hit", 163, {W(55), W(41), W(7), W(IBits(-0.25f))}, 30, 480, 0.5f, 0.5f, 0, 0},
        {"energy spent", 163, {W(52), W(41), W(41), W(IBits(-0.2f))}, 30, 480, 0.3f, 0.5f, 0, 0},
        {"energy capped", 157, {W(41), W(IBits(0.25f)), W(IBits(0))}, 30, 480, 0.25f, 0.5f, 0, 0},
        {"health whole", 159, {W(32), W(41), W(0)}, 30, 480, 0.25f, 1, 0, 0},
        {"energy rate", 162, {W(43), W(41), W(IBits(0.125f))}, 30, 480, 0.25f, 1, 0.125f, 0},
        {"health rate", 162, {W(44), W(41), W(IBits(-0.5f))}, 30, 480, 0.25f, 1, 0.125f, -0.5f},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(m_session.Send(s.msg, s.fields));
        ManagerUpdate(0);
        AvCharStatBar energy = {}, health = {};
        AvGetEnergy(41, &energy);
        AvGetStat(41, &health);
        EXPECT_EQ(energy.maximum, s.energyMax);
        EXPECT_EQ(health.maximum, s.healthMax);
        EXPECT_NEAR(energy.fraction, s.energy, 1e-5f);
        EXPECT_NEAR(health.fraction, s.health, 1e-5f);
        EXPECT_NEAR(energy.valueRate, s.energyRate, 1e-5f);
        EXPECT_NEAR(health.valueRate, s.healthRate, 1e-5f);
    }
}

// The server's shot (164) from one char, the wait for its landing (167) and the damage it does to
// another (163): the shot leaves at once (no attack runs) and the damage shows when it lands, 0.5 s
// later; a shot of an unknown effect flies nothing but still times its landing. Shots from agents
// the server does not have, broken flight times and waits for shots never made are survived, and
// the damage after them is not lost.
TEST_F(AvCharSessionTest, TheServersShotHoldsBackTheDamageAfterItUntilItLands)
{
    AvFake().agents[41] = {2000, 2000, 0, {1, 0}, {0, 0}};
    AvFake().agents[42] = {2600, 2000, 0, {-1, 0}, {0, 0}};
    ASSERT_TRUE(m_session.Send(32, IAgentCreate(41, CHAR_CLASS_MONSTER_BASE + 3, 2000, 2000)));
    ASSERT_TRUE(m_session.Send(32, IAgentCreate(42, CHAR_CLASS_MONSTER_BASE + 3, 2600, 2000)));
    CAvChar* shooter = View(41);
    CAvChar* target = View(42);
    ASSERT_TRUE(shooter && target);
    const auto step = [](float seconds) {
        for (float t = 0; t < seconds - 0.025f; t += 0.05f)
        {
            AvTriggerUpdate(0.05f);
            ManagerUpdate(0.05f);
        }
    };
    const auto shot = [this](uint32_t agent, float flight, uint32_t key) {
        return m_session.Send(164, {W(agent), WS({IBits(2600), IBits(2000)}), W(0), W(IBits(flight)),
                                    W(2077 + 5), W(key), W(0)});
    };
    const auto health = [target] { return target->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value; };

    ASSERT_TRUE(shot(41, 0.5f, 9));
    ASSERT_TRUE(m_session.Send(167, {W(41), W(9), W(2)}));
    ASSERT_TRUE(m_session.Send(163, {W(55), W(42), W(41), W(IBits(-0.25f))}));
    EXPECT_TRUE(Logged(u"unknown effect"));
    step(0.1f);
    const auto* landing = shooter->FindTrigger(AV_CHAR_TRIGGER_ARRIVAL);
    ASSERT_TRUE(landing) << "the shot has left";
    EXPECT_EQ(landing->data, 9u);
    step(0.35f); // 0.45
    EXPECT_FLOAT_EQ(health(), 1.0f) << "held back while the shot flies";
    step(0.2f); // 0.65
    EXPECT_FLOAT_EQ(health(), 0.75f);

    struct Hostile
    {
        uint32_t agent;
        float flight;
        uint32_t key;
        const char16_t* logged;
    } hostile[] = {{99, 0.5f, 10, u"shoots nothing"}, {41, std::nanf(""), 11, u"flies nothing"}, {41, -2, 12, u"flies nothing"},
                   {41, 1e9f, 13, u"flies nothing"}, {0, 0.5f, 14, u"shoots nothing"}};
    for (const Hostile& h : hostile)
    {
        SCOPED_TRACE(h.key);
        ASSERT_TRUE(shot(h.agent, h.flight, h.key));
        ASSERT_TRUE(m_session.Send(167, {W(h.agent), W(h.key), W(0xFFFFFFFF)}));
        ASSERT_TRUE(m_session.Send(167, {W(41), W(h.key + 100), W(0)})); // no such shot
        ASSERT_TRUE(m_session.Send(163, {W(55), W(42), W(41), W(IBits(-0.05f))}));
        if (h.logged)
        {
            EXPECT_TRUE(Logged(h.logged));
        }
        step(0.2f);
        EXPECT_FLOAT_EQ(health(), AvCharDataGet(42)->stats[AV_CHAR_STAT_HEALTH].value) << "nothing is lost";
    }
    EXPECT_EQ(AvCharGetGlobalActionCount(), 0u);
}

// The server's attack (agent event 4 from the attacker, naming its target) swings at the attack
// speed (interval 2.0: the hit at 1.0 s) and the damage reported after it (float event 55) shows
// at that hit; a skill on a target (event 50) takes the damage after it to the skill's hit.
TEST_F(AvCharSessionTest, TheServersAttackShowsItsDamageAtTheHit)
{
    AvFake().agents[41] = {2000, 2000, 0, {1, 0}, {0, 0}};
    AvFake().agents[42] = {2100, 2000, 0, {-1, 0}, {0, 0}};
    ASSERT_TRUE(m_session.Send(32, IAgentCreate(41, CHAR_CLASS_MONSTER_BASE + 3, 2000, 2000)));
    ASSERT_TRUE(m_session.Send(32, IAgentCreate(42, CHAR_CLASS_MONSTER_BASE + 3, 2100, 2000)));
    CAvChar* target = View(42);
    ASSERT_TRUE(View(41) && target);
    AvCharSetAttackSpeed(41, 2.0f, 1.0f);
    const auto step = [](float seconds) {
        for (float t = 0; t < seconds - 0.025f; t += 0.05f)
        {
            AvTriggerUpdate(0.05f);
            ManagerUpdate(0.05f);
        }
    };
    const auto health = [target] { return target->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value; };

    ASSERT_TRUE(m_session.Send(160, {W(4), W(41), W(42), W(0)}));
    ASSERT_TRUE(m_session.Send(163, {W(55), W(42), W(41), W(IBits(-0.25f))}));
    step(0.9f);
    EXPECT_FLOAT_EQ(health(), 1.0f) << "before the hit";
    EXPECT_TRUE(target->m_charFlags & AV_CHAR_FLAG_ALERT) << "the target stands ready";
    step(0.2f);
    EXPECT_FLOAT_EQ(health(), 0.75f);

    ASSERT_TRUE(m_session.Send(160, {W(50), W(41), W(42), W(0xFFFFF)})); // a skill the tables lack
    ASSERT_TRUE(m_session.Send(163, {W(55), W(42), W(41), W(IBits(-0.25f))}));
    EXPECT_EQ(target->m_effectQueue.Tail()->action, View(41)->m_actionQueue.Tail()) << "tied to the skill's hit";
    step(0.2f);
    EXPECT_FLOAT_EQ(health(), 0.5f);
    EXPECT_EQ(AvCharGetGlobalActionCount(), 0u);
}

// The outcome the server tells on an attack's target (agent event 20: the target, the attacker and
// the outcome) plays at that attack's hit: over the target of the player's own attack a yellow
// text by outcome rises then, and not before; another agent's attack on the player tells no text.
// An outcome for an agent without a view, or naming an attacker that has none, is survived.
TEST_F(AvCharSessionTest, TheServersAttackResultFloatsOverThePlayersTargetAtTheHit)
{
    AvFake().agents[41] = {2000, 2000, 0, {1, 0}, {0, 0}};
    AvFake().agents[42] = {2100, 2000, 0, {-1, 0}, {0, 0}};
    ASSERT_TRUE(m_session.Send(32, IAgentCreate(41, CHAR_CLASS_MONSTER_BASE + 3, 2000, 2000)));
    ASSERT_TRUE(m_session.Send(32, IAgentCreate(42, CHAR_CLASS_MONSTER_BASE + 3, 2100, 2000)));
    ASSERT_TRUE(View(41) && View(42));
    AvCharSetAttackSpeed(41, 2.0f, 1.0f);
    AvCharSetAttackSpeed(42, 2.0f, 1.0f);
    ManagerSetControlledAgent(41);
    const auto step = [](float seconds) {
        for (float t = 0; t < seconds - 0.025f; t += 0.05f)
        {
            AvTriggerUpdate(0.05f);
            ManagerUpdate(0.05f);
        }
    };
    // The texts told, each as {agent, string id, colour, text style}.
    const auto told = [this] {
        std::vector<std::vector<uint32_t>> out;
        for (const Msg& m : m_msgs)
            if (m.id == UI_MSG_AGENT_EVENT)
                out.push_back({m.words[0], m.words[2], m.words[3], m.words[4]});
        m_msgs.clear();
        return out;
    };
    // The first code unit of a coded string id's text.
    const auto unit = [](uint32_t id) { return (uint32_t)TextEncodeString(id)[0]; };

    const struct
    {
        uint32_t outcome, text;
    } cases[] = {{0, 471}, {3, 476}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.outcome);
        ASSERT_TRUE(m_session.Send(160, {W(4), W(41), W(42), W(0)}));
        ASSERT_TRUE(m_session.Send(160, {W(20), W(42), W(41), W(c.outcome)}));
        ASSERT_TRUE(m_session.Send(163, {W(55), W(42), W(41), W(IBits(-0.1f))}));
        step(0.9f);
        EXPECT_TRUE(told().empty()) << "before the hit";
        step(1.2f);
        EXPECT_EQ(told(), (std::vector<std::vector<uint32_t>>{{42, unit(c.text), 0xFFFFFF00u, 9}}));
    }

    // The monster's attack on the player: its outcome tells no text.
    ASSERT_TRUE(m_session.Send(160, {W(4), W(42), W(41), W(0)}));
    ASSERT_TRUE(m_session.Send(160, {W(20), W(41), W(42), W(0)}));
    step(2.1f);
    EXPECT_TRUE(told().empty());

    // Hostile outcomes: no view, an attacker without a view, an outcome past the texts' (the last).
    ASSERT_TRUE(m_session.Send(160, {W(20), W(99), W(41), W(0)}));
    ASSERT_TRUE(m_session.Send(160, {W(20), W(42), W(99), W(0)}));
    ASSERT_TRUE(m_session.Send(160, {W(20), W(42), W(41), W(0xFFFFFFFF)}));
    step(0.1f);
    EXPECT_EQ(told(), (std::vector<std::vector<uint32_t>>{{42, unit(480), 0xFFFFFF00u, 9}}));
    ManagerSetControlledAgent(0);
    EXPECT_EQ(AvCharGetGlobalActionCount(), 0u);
}

// The vale's fight as the realm tells it, with the character and item views behind their clients:
// the player's blows on a monster (the blow, its outcome, the damage and the new health), the
// monster's answer to each (its attack, a shot, the wait for the shot's landing, then the outcome
// and damage on the player), and at the last blow its death and the drop lying where it fell. The
// drop is the nearest item to the player (the key's query of items and gadgets) from the moment
// it lies there, whether or not the monster was given its attack speed.
TEST_F(AvCharSessionTest, AKilledMonstersDropIsTheNearestItemWhetherOrNotItHadAnAttackSpeed)
{
    ItemCliSetViewProc(AvItemViewCall);
    const auto bits = IBits;
    const auto step = [](float seconds) {
        for (float t = 0; t < seconds - 0.025f; t += 0.05f)
        {
            AvTriggerUpdate(0.05f);
            ManagerUpdate(0.05f);
        }
    };
    constexpr uint32_t kQueryItemsAndGadgets = 0x1000600;
    const auto character = [&](uint32_t agent, uint32_t classId, float x) {
        return m_session.Send(32, IAgentCreate(agent, classId, x, 300));
    };
    for (bool speed : {false, true})
    {
        SCOPED_TRACE(speed ? "with an attack speed" : "without");
        const uint32_t player = speed ? 11 : 10, monster = speed ? 21 : 20, drop = speed ? 61 : 60;
        const uint32_t item = speed ? 31 : 30;
        AvFake().agents[player] = {270, 300, 0, {1, 0}, {0, 0}};
        AvFake().agents[monster] = {390, 300, 0, {-1, 0}, {0, 0}};
        ASSERT_TRUE(character(player, CHAR_CLASS_MONSTER_BASE + 3, 270));
        ASSERT_TRUE(character(monster, CHAR_CLASS_MONSTER_BASE + 3, 390));
        ASSERT_TRUE(ManagerFindChar(player)) << player;
        ASSERT_TRUE(ManagerFindChar(monster)) << monster;
        AvSetControlledAgent(player);
        if (speed)
        {
            ASSERT_TRUE(m_session.Send(53, {W(monster), W(bits(2.0f)), W(bits(1.0f))}));
        }
        float health = 1, mine = 1;
        for (uint32_t blow = 1; blow <= 4; ++blow)
        {
            health -= 0.25f;
            ASSERT_TRUE(m_session.Send(160, {W(4), W(player), W(monster), W(0)}));
            ASSERT_TRUE(m_session.Send(160, {W(20), W(monster), W(player), W(0)}));
            ASSERT_TRUE(m_session.Send(163, {W(55), W(monster), W(player), W(bits(-0.25f))}));
            ASSERT_TRUE(m_session.Send(162, {W(34), W(monster), W(bits(std::max(health, 0.0f)))}));
            if (blow < 4)
            {
                mine -= 0.05f;
                ASSERT_TRUE(m_session.Send(160, {W(4), W(monster), W(player), W(0)}));
                ASSERT_TRUE(m_session.Send(164, {W(monster), WS({bits(270), bits(300)}), W(0), W(bits(0.4f)), W(0),
                                                  W(blow), W(0)}));
                ASSERT_TRUE(m_session.Send(167, {W(monster), W(blow), W(0)}));
                ASSERT_TRUE(m_session.Send(160, {W(20), W(player), W(monster), W(0)}));
                ASSERT_TRUE(m_session.Send(163, {W(55), W(player), W(monster), W(bits(-0.05f))}));
                ASSERT_TRUE(m_session.Send(162, {W(34), W(player), W(bits(mine))}));
                step(1.0f);
            }
        }
        ASSERT_TRUE(m_session.Send(240, {W(monster), W(CHAR_STATUS_DEAD)}));
        ASSERT_TRUE(m_session.Send(0x161, {W(item), W(4702), W(11), W(0), W(0), W(0), W(0), W(0), W(10), W(0),
                                           W(1), T(u"\x01F4"), W(0)}));
        AvFake().agents[drop] = {390, 300, 0, {1, 0}, {0, 0}};
        std::vector<Value> lying = IAgentCreate(drop, item, 390, 300);
        lying[2] = W(VY_AGENTDEF_ITEM);
        ASSERT_TRUE(m_session.Send(32, lying));
        ASSERT_TRUE(ManagerFindItem(drop));
        step(0.1f);
        EXPECT_EQ(AvSelectNearest(kQueryItemsAndGadgets), drop);
        step(3.0f);
        EXPECT_TRUE(static_cast<CAvChar*>(ManagerFindChar(monster))->IsDead());
        EXPECT_EQ(AvSelectNearest(kQueryItemsAndGadgets), drop) << "and stays so";
        for (uint32_t agent : {drop, monster, player})
            ASSERT_TRUE(m_session.Send(33, {W(agent)}));
    }
    ItemCliSetViewProc(nullptr);
    AvItemShutdown();
}

// Every queueing entry point puts its action or effect, with its words, on the agent's view; for
// an agent without a view (one the server never created, or agent 0) nothing is queued anywhere.
TEST_F(AvCharSessionTest, QueueingEntryPointsReachOnlyTheAgentsView)
{
    AvFake().agents[41] = {2000, 2000, 0, {1, 0}, {0, 0}};
    ASSERT_TRUE(m_session.Send(32, IAgentCreate(41, CHAR_CLASS_MONSTER_BASE + 3, 2000, 2000)));
    CAvChar* view = View(41);
    ASSERT_TRUE(view);
    const auto count = [](const auto& list) {
        unsigned n = 0;
        for (auto* e = list.Head(); e; e = list.Next(e))
            ++n;
        return n;
    };
    struct Case
    {
        const char* name;
        void (*call)(uint32_t agent);
        bool effect; // else an action
        uint32_t code, p0, p1, p2;
    } cases[] = {
        {"emote", [](uint32_t g) { AvCharQueueEmote(g, 11, 12, 13); }, false, 5, 11, 12, 13},
        {"class emote", [](uint32_t g) { AvCharQueueClassEmote(g, 11, 12); }, false, 6, 11, 12, 0},
        {"ranked emote", [](uint32_t g) { AvCharQueueEmoteRanked(g, 11, 12); }, false, 7, 11, 12, 0},
        {"counted emote", [](uint32_t g) { AvCharQueueEmoteCounted(g, 11, 12); }, false, 8, 11, 12, 0},
        {"pick-up", [](uint32_t g) { AvCharQueuePickUp(g, 11); }, false, 13, 11, 0, 0},
        {"refresh parts", [](uint32_t g) { AvCharQueueRefreshParts(g); }, false, 15, 0, 0, 0},
        {"skill hit", [](uint32_t g) { AvCharQueueSkillHit(g); }, false, 17, 0, 0, 0},
        {"skill end", [](uint32_t g) { AvCharQueueSkillEnd(g); }, false, 18, 0, 0, 0},
        {"skill effect", [](uint32_t g) { AvCharQueueSkillEffect(g); }, false, 22, 0, 0, 0},
        {"skill time", [](uint32_t g) { AvCharQueueSkillTime(g, 0.5f); }, false, 24, IBits(0.5f), 0, 0},
        {"aura", [](uint32_t g) { AvCharQueueAura(g, 11, 1); }, true, 0, 11, 1, 0},
        {"notify", [](uint32_t g) { AvCharQueueNotify(g); }, true, 1, 0, 0, 0},
        {"text count", [](uint32_t g) { AvCharQueueTextCount(g, 11); }, true, 4, 11, 0, 0},
        {"text value", [](uint32_t g) { AvCharQueueTextValue(g, 11, 12); }, true, 5, 11, 12, 0},
        {"attack result", [](uint32_t g) { AvCharQueueAttackResult(g, 11, 2); }, true, 7, 11, 2, 0},
        {"effect model", [](uint32_t g) { AvCharQueueEffectModel(g, 11, 12); }, true, 9, 11, 12, 0},
        {"number", [](uint32_t g) { AvCharQueueNumber(g, 11, 12); }, true, 13, 11, 12, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const unsigned actions = count(view->m_actionQueue), effects = count(view->m_effectQueue);
        const unsigned global = AvCharGetGlobalActionCount();
        for (uint32_t without : {42u, 0u})
            c.call(without);
        EXPECT_EQ(count(view->m_actionQueue), actions);
        EXPECT_EQ(count(view->m_effectQueue), effects);
        EXPECT_EQ(AvCharGetGlobalActionCount(), global);

        c.call(41);
        EXPECT_EQ(count(view->m_actionQueue), actions + !c.effect);
        EXPECT_EQ(count(view->m_effectQueue), effects + c.effect);
        const uint32_t* words = nullptr;
        uint32_t code = ~0u;
        if (c.effect && view->m_effectQueue.Tail())
            code = view->m_effectQueue.Tail()->code, words = view->m_effectQueue.Tail()->payload;
        else if (!c.effect && view->m_actionQueue.Tail())
            code = view->m_actionQueue.Tail()->code, words = view->m_actionQueue.Tail()->payload;
        ASSERT_TRUE(words);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(words[0], c.p0);
        EXPECT_EQ(words[1], c.p1);
        EXPECT_EQ(words[2], c.p2);
    }
    ManagerUpdate(0.05f);
}

// Marking the next attack counts only for an agent with a view, and marks one attack.
TEST_F(AvCharSessionTest, OnlyAViewsAgentMarksTheNextAttack)
{
    AvFake().agents[41] = {2000, 2000, 0, {1, 0}, {0, 0}};
    ASSERT_TRUE(m_session.Send(32, IAgentCreate(41, CHAR_CLASS_MONSTER_BASE + 3, 2000, 2000)));
    CAvChar* view = View(41);
    ASSERT_TRUE(view);
    const auto marked = [&] {
        AvCharQueueAttack(41, 0, 0);
        return view->m_actionQueue.Tail()->payload[3];
    };
    AvCharMarkNextAction(42);
    EXPECT_EQ(marked(), 0u) << "no view, no mark";
    AvCharMarkNextAction(41);
    EXPECT_EQ(marked(), 1u);
    EXPECT_EQ(marked(), 0u) << "one attack only";
    ManagerUpdate(0.05f);
}

// Hiding the weapons empties both hands; showing them again equips what the character client
// says the agent holds (props 0 and 1), and nothing for an empty hand.
TEST_F(AvCharSessionTest, RefreshingWeaponsHidesOrRequeuesTheHeldItems)
{
    AvFake().agents[41] = {2000, 2000, 0, {1, 0}, {0, 0}};
    ASSERT_TRUE(m_session.Send(32, IAgentCreate(41, CHAR_CLASS_MONSTER_BASE + 3, 2000, 2000)));
    CAvChar* view = View(41);
    ASSERT_TRUE(view);
    ASSERT_TRUE(m_session.Send(111, {W(41), W(1), W(88)})); // the off hand only
    ManagerUpdate(0.05f);
    const auto drain = [&] {
        std::vector<std::array<uint32_t, 3>> out;
        for (auto* a = view->m_actionQueue.Head(); a; a = view->m_actionQueue.Next(a))
            out.push_back({a->code, a->payload[0], a->payload[1]});
        ManagerUpdate(0.05f);
        view->Flush();
        return out;
    };
    drain();

    AvCharRefreshWeapons(41, true);
    EXPECT_EQ(drain(), (std::vector<std::array<uint32_t, 3>>{{27, 0, 0}, {27, 1, 0}}));
    AvCharRefreshWeapons(41, false);
    EXPECT_EQ(drain(), (std::vector<std::array<uint32_t, 3>>{{9, 1, 88}}));
    AvCharRefreshWeapons(42, false); // no view
    AvCharRefreshWeapons(0, true);
    EXPECT_TRUE(view->m_actionQueue.IsEmpty());
}

// The queries of an agent without a view are empty but for what its record knows, and its state
// changes go to the record; with a view they read and change the view.
TEST_F(AvCharSessionTest, QueriesAndStateChangesWithAndWithoutAView)
{
    AvFake().agents[41] = {2000, 2000, 0, {1, 0}, {0, 0}};
    ASSERT_TRUE(m_session.Send(32, IAgentCreate(41, CHAR_CLASS_MONSTER_BASE + 3, 2000, 2000)));
    CAvChar* view = View(41);
    ASSERT_TRUE(view);

    // Agent 42 has no view.
    AvCharSetProfessions(42, 3, 5);
    uint8_t primary = 0, secondary = 0;
    AvGetProfessions(42, &primary, &secondary);
    EXPECT_EQ(primary, 3);
    EXPECT_EQ(secondary, 5);
    AvCharSetPose(42, 4);
    EXPECT_EQ(AvCharDataGet(42)->pose, 4);
    AvCharStatBar before = {}, after = {};
    AvGetStat(42, &before);
    AvCharChangeStat(42, 41, AV_CHAR_STAT_HEALTH, -0.25f, 0, 0);
    AvGetStat(42, &after);
    EXPECT_FLOAT_EQ(after.fraction, before.fraction - 0.25f);
    EXPECT_FALSE(AvIsPlayer(42));
    EXPECT_FALSE(AvCharHasBundle(42));
    EXPECT_FALSE(AvCharHasClassFlag(42));
    EXPECT_EQ(AvGetNameColor(42, false), 0u);
    EXPECT_EQ(AvGetTeamColor(42), 0u);
    EXPECT_EQ(AvCharPlayNamedSequence(42, 5, true, 0), 0);
    AvCharPlayVoice(42, u"voice", 0);
    AvCharStopNamedSequence(42);
    AvCharStopLipSync(42);
    AvCharRemoveBundle(42);
    AvCharRefreshSide(42);
    AvCharRefreshSideAll();

    // With a view.
    EXPECT_FALSE(AvIsPlayer(41)) << "a monster";
    view->m_playerId = 3; // as a player's view has
    EXPECT_TRUE(AvIsPlayer(41));
    view->m_playerId = 0;
    AvCharSetTeamColor(41, 3);
    EXPECT_EQ(AvGetTeamColor(41), 3u);
    AvCharSetPose(41, 6);
    EXPECT_EQ(view->m_dataVisible.pose, 6);
    AvCharChangeStat(41, 42, AV_CHAR_STAT_HEALTH, -0.25f, 2, 0);
    const auto* e = view->m_effectQueue.Tail();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 11u); // a stat change
    EXPECT_EQ(e->payload[0], 42u);
    EXPECT_EQ(e->payload[1], (uint32_t)AV_CHAR_STAT_HEALTH);
    EXPECT_EQ(e->payload[2], IBits(-0.25f));
    ManagerUpdate(0.05f);
    AvGetStat(41, &after);
    EXPECT_FLOAT_EQ(after.fraction, 0.75f) << "shown once the change plays";
}
