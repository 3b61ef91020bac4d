// The vale's chest over a loopback game session: the realm's play instance defines the chest's
// gadget kind and places the chest with its own codec, the client's gadget client takes them and
// hands the agent view (a recording host here) the view to make and the chest's state; the
// player's act on the chest opens and closes it for everyone, and a newcomer sees it as it stands;
// opening it shows the actor the vale's feat board, whose rankings the realm answers.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"
#include "Tests/Vy/Gadget/GadgetTestClients.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Ui/Party/PtUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

using Realm::Message;
using Realm::Value;

constexpr uint32_t kChestModel = 848000;
constexpr uint32_t kLauncherModel = 916000;

std::vector<GadgetCall>& IHostCalls()
{
    static std::vector<GadgetCall> s_calls;
    return s_calls;
}

const GadgetHost kRecordingHost = {[](const GadgetCall& call) { IHostCalls().push_back(call); },
                                   [](uint32_t) { return true; }};

// The gadget client joins the game clients before the session makes its contexts.
struct GadgetClientsFirst
{
    GadgetClientsFirst()
    {
        GadgetTestRegisterOnce();
        GadgetCliSetHost(&kRecordingHost);
        IHostCalls().clear();
    }
    ~GadgetClientsFirst() { GadgetCliSetHost(nullptr); }
};

class RealmGadgetTest : protected GadgetClientsFirst, public RealmValeFixture
{
protected:
    RealmGadgetTest() : RealmValeFixture(Content()) {}

    static Realm::PlayContent Content()
    {
        Realm::PlayContent content = ValeContent(730006);
        content.chestModel = kChestModel;
        content.launcherModel = kLauncherModel;
        return content;
    }

    // The realm serves what the client sent.
    void Serve()
    {
        IHostCalls().clear();
        RealmValeFixture::Serve();
    }

    // The state messages (277) a recorder got, as {agent, state}.
    static std::vector<std::pair<uint32_t, uint32_t>> States(const std::vector<Message>& got)
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const Message& m : got)
            if (m.id == 277)
                out.push_back({m.values[0].words[0], m.values[1].words[0]});
        return out;
    }

    static constexpr unsigned kLate = 3;
};

} // namespace

TEST_F(RealmGadgetTest, TheChestIsAGadgetOfTheStoresChestModelThatOpensAndClosesForEveryone)
{
    const uint32_t chest = Realm::kPlayChestAgent;
    // The kind as the client keeps it: the chest model, shown and targetable, at full size.
    ASSERT_GT(GadgetCliGetKindCount(), Realm::kPlayChestKind);
    const GadgetKind* kind = GadgetCliGetKind(Realm::kPlayChestKind);
    EXPECT_EQ(kind->value, kChestModel);
    EXPECT_EQ(kind->flags, 0x6u);
    EXPECT_EQ(kind->byteValue, 100u);
    ASSERT_TRUE(kind->name);
    // The name as coded text: a literal string (8) holding its run of characters (7), then the end.
    EXPECT_EQ(std::u16string((const char16_t*)kind->name), u"\u0108\u0107Chest\u0001");
    // The chest is a gadget agent, closed, and the agent view was asked for its view.
    uint32_t def = 0;
    void* object = nullptr;
    ASSERT_TRUE(AgentGetDef(chest, &def, &object));
    EXPECT_EQ(def, (uint32_t)VY_AGENTDEF_GADGET);
    EXPECT_EQ(GadgetCliGetState(chest), 0u);
    // Targeted, it is no one the party window could invite (and asks no character question of it).
    uint32_t player = 7;
    EXPECT_FALSE(PtCanInviteAgent(chest, &player));
    EXPECT_EQ(player, 0u);
    bool created = false;
    for (const GadgetCall& call : IHostCalls())
        created |= call.op == GADGET_VIEW_CREATE && call.id == chest && call.args[0] == Realm::kPlayChestKind;
    EXPECT_TRUE(created);

    // Acting on it opens it, for the actor and the others; the view opens.
    CharCliSendActGadget(chest, 0);
    Serve();
    using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(States(clientGot), (Pairs{{chest, 1}}));
    EXPECT_EQ(States(otherGot), (Pairs{{chest, 1}}));
    EXPECT_EQ(GadgetCliGetState(chest), 1u);
    ASSERT_EQ(IHostCalls().size(), 1u);
    EXPECT_EQ(IHostCalls()[0].op, GADGET_VIEW_STATE_ON);
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes.back().find("opens the chest (agent 4)"), std::string::npos) << notes.back();

    // A newcomer sees the open chest: the kind, the agent, then its state.
    otherGot.clear();
    instance.Join(kLate, {u"Tam Rowe", 0, 0, 0}, 1);
    std::vector<uint16_t> order;
    for (const Message& m : otherGot)
        if ((m.id == 263 && m.values[0].words[0] == Realm::kPlayChestKind) || m.id == 277 ||
            (m.id == 32 && m.values[0].words[0] == chest))
            order.push_back(m.id);
    EXPECT_EQ(order, (std::vector<uint16_t>{263, 32, 277}));

    // Acting again closes it.
    CharCliSendActGadget(chest, 0);
    Serve();
    EXPECT_EQ(States(clientGot), (Pairs{{chest, 0}}));
    EXPECT_EQ(GadgetCliGetState(chest), 0u);
    ASSERT_EQ(IHostCalls().size(), 1u);
    EXPECT_EQ(IHostCalls()[0].op, GADGET_VIEW_STATE_OFF);

    // An act on an agent that is no gadget changes nothing.
    CharCliSendActGadget(Realm::kPlayMonsterAgent, 0);
    Serve();
    EXPECT_TRUE(States(clientGot).empty());
    EXPECT_NE(notes.back().find("no gadget here; ignored"), std::string::npos) << notes.back();
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// Content without a chest model has no chest: nothing of it is sent.
TEST(RealmGadgetContent, NoChestModelNoChest)
{
    Realm::PlayContent content;
    content.mapFile = 740002;
    std::string error;
    ASSERT_TRUE(content.walk.Parse("start 0 0\ntrapezoid -3000 3000 -500 500 -500 500\n", &error)) << error;
    std::vector<uint16_t> sent;
    Realm::PlayInstance instance(content, [&](unsigned, uint16_t id, const std::vector<Value>&) { sent.push_back(id); });
    instance.Join(1, {u"Aren Vale", 0, 0, 0}, 1);
    EXPECT_EQ(instance.FindAgent(Realm::kPlayChestAgent), nullptr);
    EXPECT_EQ(instance.FindAgent(Realm::kPlayLauncherAgent), nullptr);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), (uint16_t)263), 0);
}

// The launcher is a gadget of the store's launcher model; acting on it makes it launch (269) for
// the actor and the others, and the agent view is told to play the launch; it has no open state.
// After the launch comes its shot (164) at the actor, who chose no target, and the shot's landing
// (167) keyed as the shot.
TEST_F(RealmGadgetTest, TheLauncherLaunchesForEveryoneWhenAPlayerActsOnIt)
{
    const uint32_t launcher = Realm::kPlayLauncherAgent;
    ASSERT_GT(GadgetCliGetKindCount(), Realm::kPlayLauncherKind);
    const GadgetKind* kind = GadgetCliGetKind(Realm::kPlayLauncherKind);
    EXPECT_EQ(kind->value, kLauncherModel);
    EXPECT_EQ(kind->flags, 0x6u);
    ASSERT_TRUE(kind->name);
    EXPECT_EQ(std::u16string((const char16_t*)kind->name), u"\u0108\u0107Launcher\u0001");
    uint32_t def = 0;
    void* object = nullptr;
    ASSERT_TRUE(AgentGetDef(launcher, &def, &object));
    EXPECT_EQ(def, (uint32_t)VY_AGENTDEF_GADGET);

    CharCliSendActGadget(launcher, 0);
    Serve();
    const auto launches = [](const std::vector<Message>& got)
    {
        std::vector<uint32_t> out;
        for (const Message& m : got)
            if (m.id == 269)
                out.push_back(m.values[0].words[0]);
        return out;
    };
    EXPECT_EQ(launches(clientGot), std::vector<uint32_t>{launcher});
    EXPECT_EQ(launches(otherGot), std::vector<uint32_t>{launcher});
    EXPECT_TRUE(States(clientGot).empty());
    ASSERT_EQ(IHostCalls().size(), 1u);
    EXPECT_EQ(IHostCalls()[0].op, GADGET_VIEW_TRIGGER);
    EXPECT_EQ(IHostCalls()[0].id, launcher);
    EXPECT_NE(notes.back().find("fires the launcher (agent 6)"), std::string::npos) << notes.back();
    EXPECT_EQ(s.ErrorLines(), 0u);

    const Realm::PlayInstance::Agent* actor = instance.FindAgent(instance.AgentOf(kClient));
    ASSERT_NE(actor, nullptr);
    for (const std::vector<Message>* got : {&clientGot, &otherGot})
    {
        std::vector<uint16_t> order;
        const Message* shot = nullptr;
        const Message* landing = nullptr;
        for (const Message& m : *got)
            if (m.id == 269 || m.id == 164 || m.id == 167)
            {
                order.push_back(m.id);
                if (m.id == 164)
                    shot = &m;
                if (m.id == 167)
                    landing = &m;
            }
        ASSERT_EQ(order, (std::vector<uint16_t>{269, 164, 167}));
        EXPECT_EQ(shot->values[0].words[0], launcher);
        float aim[2], flight;
        memcpy(&aim[0], &shot->values[1].words[0], 4);
        memcpy(&aim[1], &shot->values[1].words[1], 4);
        memcpy(&flight, &shot->values[3].words[0], 4);
        EXPECT_FLOAT_EQ(aim[0], actor->x);
        EXPECT_FLOAT_EQ(aim[1], actor->y);
        EXPECT_GE(flight, 0.25f);
        EXPECT_EQ(landing->values[0].words[0], launcher);
        EXPECT_EQ(landing->values[1].words[0], shot->values[5].words[0]) << "the landing's key is the shot's";
    }
    EXPECT_NE(notes.back().find("at agent " + std::to_string(actor->id)), std::string::npos) << notes.back();
}

// The target the player chooses (193 from the character client) is kept by the realm; a choice
// of an agent that is not in the vale is noted and leaves the last one; 0 chooses none.
TEST_F(RealmGadgetTest, ThePlayersTargetChoiceIsKept)
{
    const struct
    {
        uint32_t target;
        uint32_t kept;
        const char* note;
    } cases[] = {
        {Realm::kPlayMonsterAgent, Realm::kPlayMonsterAgent, "targets agent 1"},
        {Realm::kPlayLauncherAgent, Realm::kPlayLauncherAgent, "targets agent 6"},
        {777, Realm::kPlayLauncherAgent, "which is not here; ignored"},
        {0, 0, "targets nothing"},
    };
    EXPECT_EQ(instance.TargetOf(kClient), 0u);
    for (const auto& c : cases)
    {
        CharCliSendTarget(c.target, 0);
        Serve();
        EXPECT_EQ(instance.TargetOf(kClient), c.kept) << c.target;
        ASSERT_FALSE(notes.empty());
        EXPECT_NE(notes.back().find(c.note), std::string::npos) << notes.back();
    }
    EXPECT_EQ(instance.TargetOf(kOther), 0u);
}

// The game camera first looks along +x from behind the player (its 75 degree view is wider seen
// from there): a player enters facing that way, and the vale's monster, vendor, walker (its whole
// path) and chest stand ahead of it, within 35 degrees either side of its facing and near enough to
// make out (within 1000 units); the monster and the vendor face the newcomer.
TEST_F(RealmGadgetTest, TheValesCharactersAndTheChestStandInTheFirstView)
{
    const uint32_t player = instance.AgentOf(kClient);
    AgentPoint start{};
    AgentGetPoint(&start, player);
    Vec2 facing{};
    AgentGetDirection(&facing, player);
    EXPECT_NEAR(facing.x, 1.0f, 1e-4f);
    EXPECT_NEAR(facing.y, 0.0f, 1e-4f);
    const auto inView = [&](float x, float y)
    {
        const float dx = x - start.position.x, dy = y - start.position.y, distance = std::hypot(dx, dy);
        const float ahead = (dx * facing.x + dy * facing.y) / distance;
        return distance > 0 && distance <= 1000 && ahead >= std::cos(35.0f * 3.14159265f / 180);
    };
    for (const uint32_t id : {(uint32_t)Realm::kPlayMonsterAgent, (uint32_t)Realm::kPlayVendorAgent,
                              (uint32_t)Realm::kPlayWalkerAgent, (uint32_t)Realm::kPlayChestAgent,
                              (uint32_t)Realm::kPlayLauncherAgent})
    {
        AgentPoint p{};
        ASSERT_TRUE(AgentIsValid(id)) << id;
        AgentGetPoint(&p, id);
        EXPECT_TRUE(inView(p.position.x, p.position.y)) << "agent " << id << " at " << p.position.x << ", "
                                                         << p.position.y;
    }
    for (const auto& [x, y] : {instance.WalkerFrom(), instance.WalkerTo()})
        EXPECT_TRUE(inView(x, y)) << "the walker's path at " << x << ", " << y;
    for (const uint32_t id : {(uint32_t)Realm::kPlayMonsterAgent, (uint32_t)Realm::kPlayVendorAgent})
    {
        AgentPoint p{};
        AgentGetPoint(&p, id);
        Vec2 toward{};
        AgentGetDirection(&toward, id);
        EXPECT_GT(toward.x * (start.position.x - p.position.x) + toward.y * (start.position.y - p.position.y), 0.0f)
            << "agent " << id << " faces away from the newcomer";
    }
}

TEST_F(RealmGadgetTest, OpeningTheChestShowsTheValesFeatBoardAndItsRankingsAreAnswered)
{
    const uint32_t chest = Realm::kPlayChestAgent;
    CharCliSendActGadget(chest, 0);
    Serve();
    // The actor alone hears of the board used: {agent, kind 2, board 3}.
    const auto boardUsed = [](const std::vector<Message>& got) {
        std::vector<std::vector<uint32_t>> out;
        for (const Message& m : got)
            if (m.id == 131)
                out.push_back({m.values[0].words[0], m.values[1].words[0], m.values[2].words[0]});
        return out;
    };
    EXPECT_EQ(boardUsed(clientGot), (std::vector<std::vector<uint32_t>>{{chest, 2, 3}}));
    EXPECT_TRUE(boardUsed(otherGot).empty());

    // A ranking asked for arrives in the mission client: five places, the second type's scores
    // two thirds of the first's, the names of those who share an entry as its details.
    MissionCliFeatRequest(3, 1);
    Serve();
    struct Row
    {
        uint32_t score;
        uint32_t names;
    };
    const Row rows[] = {{4820 * 2 / 3, 4}, {4410 * 2 / 3, 2}, {3975 * 2 / 3, 0}, {3120 * 2 / 3, 8}, {2860 * 2 / 3, 0}};
    for (uint32_t place = 0; place < 5; ++place)
    {
        SCOPED_TRACE(place);
        const MissionFeat* feat = MissionCliFeatGetEntry(3, 1, place);
        ASSERT_TRUE(feat);
        EXPECT_EQ(feat->index, place);
        EXPECT_EQ(feat->value2, rows[place].score);
        EXPECT_EQ(feat->textCount, rows[place].names);
        EXPECT_EQ(feat->value, rows[place].names ? 1u : 0u);
    }
    EXPECT_FALSE(MissionCliFeatGetEntry(3, 1, 5));
    EXPECT_EQ(std::u16string(MissionCliFeatGetEntry(3, 1, 3)->texts[7]), u"Piers Ambrose");

    // A board outside the table is no ranking.
    MissionCliFeatRequest(13, 0);
    Serve();
    EXPECT_FALSE(MissionCliFeatGetEntry(13, 0, 0));
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes.back().find("which is none"), std::string::npos) << notes.back();
}
