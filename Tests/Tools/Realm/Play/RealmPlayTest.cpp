// The vale of the realm's game server over a loopback game session: the realm's play instance
// sends with its own codec, the client's mission, character and communication clients take the
// messages, and the client's broadcasts and requests show what arrived. A second connection of the
// instance is a plain recorder of what the realm sends it. The walkable area is checked against
// hand-made trapezoids and against the one the content tool wrote for the store's vale.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Tests/Support/OutfitScene.h"
#include "Tools/Realm/RealmAccounts.h"
#include "Tools/Realm/RealmTravel.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

using Realm::Message;
using Realm::Value;

uint32_t IPlayBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

float IPlayFloat(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

std::string IPlayNarrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += (char)*text;
    return out;
}

// The walkable area of the session's vale: a band along the valley floor, x from -500 to 500
// (narrowing to -300..300 at its north end) and y from -3000 to 3000; the spawn point (0, 0).
const char* const kPlayWalk = "# a band\n"
                              "start 9000 9000\n"
                              "start 0 0\n"
                              "trapezoid -3000 3000 -500 500 -300 300\n";

// The map file and the models of the session's content.
constexpr uint32_t kPlayMapFile = 740002, kPlayFigure = 730000, kPlayWolf = 916700;

// The map-load broadcast, taken as the vale's fixture takes it and traced with the map's path and
// place.
std::string IPlayMapLoad(uintptr_t w)
{
    RealmValeFixture::TakeMap(w);
    const MissionMapLoad& load = *(const MissionMapLoad*)w;
    char text[128];
    snprintf(text, sizeof(text), "%s %u %u %.1f %.1f", IPlayNarrow(load.path).c_str(), load.mission, load.map, load.x,
             load.y);
    return text;
}

// The session's content; bundleProp: the carried-prop index of the store's bundle (-1: none).
Realm::PlayContent IPlayContent(int32_t bundleProp)
{
    Realm::PlayContent content;
    content.mapFile = kPlayMapFile;
    content.figureModel = kPlayFigure;
    content.monsterModel = kPlayWolf;
    content.dropModel = kPlayFigure; // the kit's and the drop's model
    content.bundleProp = bundleProp;
    std::string error;
    EXPECT_TRUE(content.walk.Parse(kPlayWalk, &error)) << error;
    return content;
}

class RealmPlayTest : public RealmValeFixture
{
protected:
    RealmPlayTest()
        : RealmValeFixture(Content(),
                           {{MISSION_MSG_MAP_LOAD, IPlayMapLoad},
                            {CHAR_MSG_CONTROL_LOST, nullptr},
                            {CHAR_MSG_CONTROL_GAINED, [](uintptr_t w) { return std::to_string(w); }},
                            {CHAR_MSG_PLAYER_LINE, [](uintptr_t w) { return std::to_string(w); }}},
                           Joined::Nobody)
    {
    }

    static Realm::PlayContent Content() { return IPlayContent(-1); }
};

// The store's bundle (carried-prop index 3 here) in the walker's arms.
class RealmCarryTest : public RealmValeFixture
{
protected:
    RealmCarryTest() : RealmValeFixture(IPlayContent(3), {}, Joined::Nobody) {}
};

} // namespace

// A joining client hears that the walker carries the store's bundle: agent event 11 with its
// carried-prop index, which the character client hands to the agent view for the walker. A store
// without a bundle sends none (RealmPlayTest's content).
TEST_F(RealmCarryTest, TheWalkerCarriesTheStoresBundle)
{
    static std::vector<CharAgentViewCall> s_calls;
    s_calls.clear();
    CharCliSetAgentViewProc([](const CharAgentViewCall& call) {
        if (call.op == CHAR_AV_EVENT && call.args[0] == 11)
            s_calls.push_back(call);
    });
    instance.Join(kClient, {u"Aren Vale", 0, 0, 0}, 1);
    CharCliSetAgentViewProc(nullptr);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].agent, (uint32_t)Realm::kPlayWalkerAgent);
    EXPECT_EQ(s_calls[0].args[1], 3u);
}

struct RealmWalkCase
{
    const char* text;
    std::string error; // empty: read
};

// The walkable area's text: what is read, and what is refused with the line at fault.
TEST(RealmWalkArea, ReadsStartPointsAndTrapezoidsAndRefusesWhatIsNeither)
{
    const RealmWalkCase cases[] = {
        {"start 0 0\ntrapezoid -10 10 -5 5 -5 5\n", ""},
        {"# only a comment\n\nstart 0 0\ntrapezoid -10 10 -5 5 -5 5", ""},
        {"start 0 0\n", "no walkable trapezoid"},
        {"trapezoid -10 10 -5 5 -5 5\n", "no start point on the walkable area"},
        {"start 50 0\ntrapezoid -10 10 -5 5 -5 5\n", "no start point on the walkable area"},
        {"start 0 0\ntrapezoid 10 -10 -5 5 -5 5\n", "line 2: a trapezoid's top is below its bottom"},
        {"start 0 0\ntrapezoid 0 0 -5 5 -5 5\n", "no start point on the walkable area"}, // flat: holds nothing
        {"start 0 0\ntrapezoid -10 10 -5 5 -5\n", "line 2: a trapezoid is six numbers"},
        {"start 0 0\ntrapezoid -10 10 -5 5 -5 inf\n", "line 2: a trapezoid"},
        {"start 0\ntrapezoid -10 10 -5 5 -5 5\n", "line 1: a start point is two finite numbers"},
        {"begin 0 0\n", "line 1: neither a start point nor a trapezoid"},
    };
    for (const RealmWalkCase& c : cases)
    {
        Realm::WalkArea area;
        std::string error;
        EXPECT_EQ(area.Parse(c.text, &error), c.error.empty()) << c.text;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.text;
    }
}

// A trapezoid holds the points strictly between its bottom and top and between its sides, which
// run from (xBottomLeft, yBottom) to (xTopLeft, yTop) and from (xBottomRight, yBottom) to
// (xTopRight, yTop). Here the sides narrow from -500..500 at y -3000 to -300..300 at y 3000: at
// y = 0 they stand at -400 and 400.
TEST(RealmWalkArea, APointIsWalkableInsideATrapezoidOnly)
{
    Realm::WalkArea area;
    std::string error;
    ASSERT_TRUE(area.Parse(kPlayWalk, &error)) << error;
    EXPECT_EQ(area.Spawn(), std::make_pair(0.0f, 0.0f)); // the first start point on the area
    const struct
    {
        float x, y;
        bool walkable;
    } points[] = {{0, 0, true},        {399, 0, true},        {401, 0, false},     {-399, 0, true},
                  {-401, 0, false},    {490, -2950, true},    {490, 2950, false},  {0, 3000, false},
                  {0, -3000, false},   {0, 2999, true},       {NAN, 0, false},     {0, INFINITY, false}};
    for (const auto& p : points)
        EXPECT_EQ(area.Contains(p.x, p.y), p.walkable) << p.x << " " << p.y;
}

// The vale the content tool wrote: its path data start on the valley floor at (0, 0); the ground is
// walkable across the map's rectangle (x -6144..6144, y -3072..3072) but where the props stand (a
// crate's footprint around (-300, -2400)) and inside the walled yard (x 2000..2800, y 1000..1600).
TEST(RealmWalkArea, TheStoresValeIsWalkableButItsPropsAndTheWalledYard)
{
    std::vector<ContentRow> rows;
    std::string error;
    ASSERT_TRUE(ContentReadIds(std::string(VY_REALM_STORE) + "/ids.tsv", &rows, &error)) << error;
    Realm::PlayContent content;
    ASSERT_TRUE(Realm::PlayContentLoad(VY_REALM_STORE, rows, &content, &error)) << error;
    EXPECT_EQ(content.mapFile, 740002u); // the base id of "map.vale"
    EXPECT_EQ(content.walk.Spawn(), std::make_pair(0.0f, 0.0f));
    const struct
    {
        float x, y;
        bool walkable;
    } points[] = {{0, 0, true},        {100, 600, true},     {-5000, 2000, true}, {-280, -2390, false},
                  {2400, 1300, false}, {7000, 0, false},     {0, 4000, false}};
    for (const auto& p : points)
        EXPECT_EQ(content.walk.Contains(p.x, p.y), p.walkable) << p.x << " " << p.y;
}

// Play: the enter message loads the vale at the spawn point, the reset tells the interface the
// controlled agent is being set up, the player's agent is created and controlled and dressed (its
// appearance and the items it wears reach the character client's composite record), the realm's
// three characters stand on the area with their allegiances, and the client is told it entered.
TEST_F(RealmPlayTest, AJoiningCharacterLoadsTheValeAndControlsItsAgent)
{
    Realm::PlayCharacter character;
    character.name = u"Aren Vale";
    character.appearance = 0x0701;
    character.outfit = {{40, 0}, {41, 0x1234}, {43, 7}};
    const uint64_t serverTime = 0x01DB2C3D4E5F6071ull;
    EXPECT_EQ(instance.Join(kClient, character, serverTime), 1u);
    const uint32_t agent = instance.AgentOf(kClient);
    EXPECT_EQ(agent, (uint32_t)Realm::kPlayFirstPlayerAgent);

    // The map's archive name is the three characters of file 740002 (FileMakeArchivePath).
    // The fourth: the guild's announcement on the guild channel (Aren Vale leads the vale's guild).
    const std::vector<std::string> trace = s.Trace();
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace[3], "1000007f 10");
    EXPECT_EQ(trace[0].substr(0, 9), "10000098 ");
    const std::string place = " 0 1 0.0 0.0"; // mission 0, map kind 1, the spawn point
    ASSERT_GT(trace[0].size(), place.size());
    EXPECT_EQ(trace[0].substr(trace[0].size() - place.size()), place);
    EXPECT_EQ(trace[1], "10000013 ");
    EXPECT_EQ(trace[2], "10000021 1");
    EXPECT_EQ(MissionCliGetMap(), (uint32_t)MISSION_MAP_GAME);
    EXPECT_EQ(MissionCliGetPlayerId(), 1u);
    EXPECT_EQ(IPlayNarrow(MissionCliGetPlayerName()), "Aren Vale");
    EXPECT_EQ(CharCliAgentGetControlled(), agent);
    EXPECT_EQ(CharCliGetControlledPlayerId(), 1u);
    EXPECT_EQ(CharCliAgentGetAllegiance(Realm::kPlayMonsterAgent), (uint32_t)CHAR_ALLEGIANCE_HOSTILE);
    EXPECT_EQ(CharCliAgentGetAllegiance(Realm::kPlayVendorAgent), (uint32_t)CHAR_ALLEGIANCE_NONCOMBATANT);
    EXPECT_EQ(CharCliAgentGetAllegiance(Realm::kPlayWalkerAgent), (uint32_t)CHAR_ALLEGIANCE_NONCOMBATANT);
    EXPECT_EQ(CharCliAgentGetCompositeData(agent), 0x0701u);
    const uint32_t files[5] = {40, 41, 43, 0, 0}, dyes[5] = {0, 0x1234, 7, 0, 0};
    for (unsigned entry = 0; entry < 5; ++entry)
    {
        EXPECT_EQ(CharCliAgentGetCompositeFileId(agent, entry), files[entry]) << entry;
        EXPECT_EQ(CharCliAgentGetCompositeDye(agent, entry), dyes[entry]) << entry;
    }
    // The monster classes carry their models: word 0 of the class data. The monster is the wolf, a
    // model of its own: no parts flag (0x10) and no composite parts, so the client loads the file as
    // it stands.
    ASSERT_TRUE(CharCliMonsterGetClassData(0));
    EXPECT_EQ(CharCliMonsterGetClassData(0)[0], kPlayWolf);
    EXPECT_EQ(CharCliMonsterGetClassData(0)[4] & 0x10, 0u);
    EXPECT_EQ(CharCliMonsterGetClassData(1)[0], kPlayFigure);
    unsigned cursor = 0;
    uint32_t part = 0;
    EXPECT_FALSE(CharCliCharacterEnumCompositeData(Realm::kPlayMonsterAgent, &cursor, &part));
    // The vendor and the walker are dressed as players are: an appearance of their own and the
    // starter outfit of its profession (bits 20-23), not the bare body of their class.
    EXPECT_EQ(CharCliAgentGetCompositeData(Realm::kPlayMonsterAgent), 0u);
    for (uint32_t npc : {(uint32_t)Realm::kPlayVendorAgent, (uint32_t)Realm::kPlayWalkerAgent})
    {
        const uint32_t look = CharCliAgentGetCompositeData(npc);
        ASSERT_NE(look, 0u) << npc;
        const unsigned profession = look >> 20 & 15;
        using namespace outfitscene;
        const uint32_t outfit[5] = {PartItemId(profession, PART_TUNIC), PartItemId(profession, PART_TROUSERS),
                                    PartItemId(profession, PART_GLOVES), PartItemId(profession, PART_BOOTS), 0};
        for (unsigned entry = 0; entry < 5; ++entry)
            EXPECT_EQ(CharCliAgentGetCompositeFileId(npc, entry), outfit[entry]) << npc << " " << entry;
    }
    EXPECT_NE(CharCliAgentGetCompositeData(Realm::kPlayVendorAgent),
              CharCliAgentGetCompositeData(Realm::kPlayWalkerAgent));
    for (uint32_t id : {(uint32_t)Realm::kPlayMonsterAgent, (uint32_t)Realm::kPlayVendorAgent, (uint32_t)Realm::kPlayWalkerAgent, agent})
    {
        AgentPoint p{};
        ASSERT_TRUE(AgentIsValid(id)) << id;
        AgentGetPoint(&p, id);
        EXPECT_TRUE(instance.FindAgent(id));
        EXPECT_TRUE(Content().walk.Contains(p.position.x, p.position.y)) << id;
    }
    // The map took no acknowledgement (420 loads without one); entering asks for the game (137).
    std::vector<uint16_t> sent;
    for (const Message& m : s.Sent())
        sent.push_back(m.id);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 144), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 140), 0);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// A move to a point on the area is answered with the agent's move there; one off the area is
// refused: the agent is stopped and put back where the realm last had it. Both go to every client.
TEST_F(RealmPlayTest, AMoveOnTheAreaIsAnsweredAndOneOffItIsRefused)
{
    instance.Join(kOther, {u"Corvin Ashe", 0, 0, 0}, 1);
    Realm::PlayCharacter character;
    character.name = u"Aren Vale";
    instance.Join(kClient, character, 1);
    const uint32_t agent = instance.AgentOf(kClient);
    // The other client saw the newcomer: its player info, its agent and its look (no items), its
    // heroes and pet, then the vale's mission status on it (the party's news of the newcomer, 459,
    // aside).
    std::erase_if(otherGot, [](const Message& m) { return m.id == 459; });
    const auto last = std::find_if(otherGot.rbegin(), otherGot.rend(), [](const Message& m) { return m.id == 89; });
    ASSERT_NE(last, otherGot.rend());
    const auto info = last.base() - 1;
    ASSERT_GE(otherGot.end() - info, 4);
    EXPECT_EQ(info[2].id, 159);
    const Message& created = info[1];
    EXPECT_EQ(created.id, 32);
    EXPECT_EQ(created.values[0].words[0], agent);
    EXPECT_EQ(created.values[1].words[0], Realm::kPlayClassPlayer + 2);
    EXPECT_EQ(otherGot.back().id, 66);
    EXPECT_EQ(otherGot.back().values[0].words[0], agent);
    EXPECT_EQ(otherGot.back().values[1].words[0], 1912u);
    s.Sent();
    s.Trace();
    otherGot.clear();

    EXPECT_EQ(CharCliControlledMoveToPoint({200.0f, 1000.0f, 0}), 1);
    // The player's move, then its two heroes' and its pet's, following it (RealmHeroesTest).
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{41, 41, 41, 41}));
    ASSERT_EQ(otherGot.size(), 4u);
    EXPECT_EQ(otherGot[0].id, 41);
    EXPECT_EQ(otherGot[0].values[0].words[0], agent);
    EXPECT_EQ(otherGot[0].values[1].words, (std::vector<uint32_t>{IPlayBits(200), IPlayBits(1000)}));
    EXPECT_EQ(instance.FindAgent(agent)->x, 200.0f);

    // Off the area (east of the band's side at 350 for y = 1000): stopped and put back at (200, 1000).
    otherGot.clear();
    EXPECT_EQ(CharCliControlledMoveToPoint({1500.0f, 1000.0f, 0}), 1);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{40, 44}));
    ASSERT_EQ(otherGot.size(), 2u);
    EXPECT_EQ(otherGot[1].values[1].words, (std::vector<uint32_t>{IPlayBits(200), IPlayBits(1000)}));
    AgentPoint p{};
    AgentGetPoint(&p, agent);
    EXPECT_EQ(p.position.x, 200.0f);
    EXPECT_EQ(p.position.y, 1000.0f);
    EXPECT_NE(notes.back().find("refused"), std::string::npos) << notes.back();

    // A direction moves one second's walk (288 units) from the point: north from (0, 0) is on the
    // area, east from (300, 0) is not.
    otherGot.clear();
    EXPECT_EQ(CharCliControlledMoveInDirection(0, 1, 1, 1, 0, true), 1);
    Serve();
    ASSERT_FALSE(otherGot.empty());
    const Message& move = otherGot.front();
    ASSERT_EQ(move.id, 41);
    EXPECT_NEAR(IPlayFloat(move.values[1].words[0]), 200.0f, 1e-3f);
    EXPECT_NEAR(IPlayFloat(move.values[1].words[1]), 1288.0f, 1e-3f);
}

// A line on the local channel ("!") goes to everyone in the vale as the coded literal text
// {string 8 = 0x108, literal parameter 0x107, the characters with '[' escaped, 1}, the speaker's
// line on channel 3 and a speech bubble over the speaker's agent with the same text (cut to one
// wire string of 121 units and its terminator); a line of another channel ("@") is not served.
TEST_F(RealmPlayTest, ALocalChatLineIsEchoedToEveryClientInTheVale)
{
    instance.Join(kOther, {u"Corvin Ashe", 0, 0, 0}, 1);
    instance.Join(kClient, {u"Aren Vale", 0, 0, 0}, 1);
    const uint32_t speaker = instance.AgentOf(kClient);
    s.Trace();
    s.Sent();
    otherGot.clear();
    CommCliSendChatText(u"!hi [all]", 0);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{93, 94, 165}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000007f 3"}));
    ASSERT_EQ(otherGot.size(), 3u);
    const std::u16string coded = {0x108, 0x107, u'h', u'i', u' ', u'\\', u'[', u'a', u'l', u'l', u'\\', u']', 1};
    EXPECT_EQ(otherGot[0].values[0].text, coded);
    EXPECT_EQ(otherGot[1].values[0].words[0], 2u); // the speaker: player 2
    EXPECT_EQ(otherGot[1].values[1].words[0], 3u);
    EXPECT_EQ(otherGot[2].id, 165);
    EXPECT_EQ(otherGot[2].values[0].words[0], speaker);
    EXPECT_EQ(otherGot[2].values[1].text, coded);

    // A long line arrives in pieces of at most 121 units; the client joins them into one line. Its
    // bubble holds the first 118 characters: 2 + 118 + 1 units.
    otherGot.clear();
    CommCliSendChatText((u"!" + std::u16string(130, u'x')).c_str(), 0);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{93, 93, 94, 165}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000007f 3"}));
    ASSERT_EQ(otherGot.size(), 4u);
    EXPECT_EQ(otherGot[0].values[0].text.size() + otherGot[1].values[0].text.size(), 2u + 130u + 1u);
    EXPECT_EQ(otherGot[3].values[1].text, u"\x108\x107" + std::u16string(118, u'x') + u"\x01");

    otherGot.clear();
    CommCliSendChatText(u"@guild only", 0);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{}));
    EXPECT_TRUE(otherGot.empty());
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// A line on the party channel ("#") reaches the speaker's party as the same coded text and the
// speaker's line on channel 11, which the client shows as a party line: while both players are in
// the vale's party, both get it; once the leader has removed the other, each one's party line
// reaches only its own party, and a line said aloud still reaches both.
TEST_F(RealmPlayTest, APartyLineReachesOnlyTheSpeakersParty)
{
    instance.Join(kClient, {u"Aren Vale", 0, 0, 0}, 1);
    instance.Join(kOther, {u"Corvin Ashe", 0, 0, 0}, 1);
    s.Trace();
    s.Sent();
    CommCliSendChatText(u"#to the wolf", 0);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{93, 94}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000007f 11"}));
    ASSERT_EQ(otherGot.size(), 2u);
    EXPECT_EQ(otherGot[0].values[0].text, u"\x108\x107to the wolf\x01");
    EXPECT_EQ(otherGot[1].values[0].words[0], 1u); // the speaker: player 1
    EXPECT_EQ(otherGot[1].values[1].words[0], 11u);
    EXPECT_EQ(notes.back(), "Aren Vale tells the party \"to the wolf\" to 2 of its party");

    EXPECT_EQ(PartyCliKickPlayer(2), 1);
    Serve();
    s.Trace();
    // {speaker, text}: who of the two gets the line's pieces and its channel line.
    struct Case
    {
        unsigned speaker;
        const char16_t* text;
        bool clientHears, otherHears;
    } const cases[] = {
        {kClient, u"#only us", true, false},
        {kOther, u"#only me", false, true},
        {kOther, u"!aloud", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(IPlayNarrow(c.text));
        Realm::Message line;
        line.id = 100;
        line.values = {Realm::W(0), Realm::T(c.text)};
        clientGot.clear();
        otherGot.clear();
        std::string note;
        EXPECT_TRUE(instance.OnMessage(c.speaker, line, &note));
        const auto heard = [](const std::vector<Message>& got)
        {
            return std::count_if(got.begin(), got.end(), [](const Message& m) { return m.id == 93 || m.id == 94; });
        };
        EXPECT_EQ(heard(clientGot), c.clientHears ? 2 : 0);
        EXPECT_EQ(heard(otherGot), c.otherHears ? 2 : 0);
    }
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// The vale's party: whoever enters joins the players there, the first of them leading; the
// leader's requests, as the client's party client sends them and the realm's codec reads them, add
// and remove a henchman for every member and remove a player, who is given a party of its own.
TEST_F(RealmPlayTest, PlayersInTheValeShareOnePartyLedByTheFirst)
{
    instance.Join(kClient, {u"Aren Vale", 0, 0, 0}, 1);
    instance.Join(kOther, {u"Corvin Ashe", 0, 0, 0}, 1);
    EXPECT_EQ(PartyCliGetPartyId(), 1u);
    EXPECT_TRUE(PartyCliIsLeader());
    ASSERT_EQ(PartyCliGetPlayerCount(0), 2u);
    EXPECT_EQ(PartyCliGetPlayer(0, 1)->playerId, 2u);
    // The newcomer got the party built and made its own, not led.
    std::vector<uint16_t> ids;
    for (const Message& m : otherGot)
        if (m.id >= 434 && m.id <= 467 && m.id != 435) // 435: the party's battles
            ids.push_back(m.id);
    // Each player's two heroes are the party's.
    EXPECT_EQ(ids, (std::vector<uint16_t>{466, 459, 459, 450, 450, 450, 450, 467, 434}));
    // The leader learns the newcomer's name (89) before finding it in the party (459): its roster
    // entry reads the name when it is made.
    const auto first = [&](uint16_t id, unsigned word)
    {
        for (size_t at = 0; at < clientGot.size(); ++at)
            if (clientGot[at].id == id && clientGot[at].values[word].words[0] == 2)
                return at;
        return clientGot.size();
    };
    EXPECT_LT(first(89, 0), first(459, 1));
    EXPECT_LT(first(459, 1), clientGot.size());
    std::vector<uint32_t> leads;
    for (const Message& m : otherGot)
        if (m.id == 434)
            leads.push_back(m.values[1].words[0]);
    EXPECT_EQ(leads, (std::vector<uint32_t>{0}));
    // Party tags: the newcomer learns, before any agent, that player 2 links to the leader, whose
    // record names itself; the leader's client (the one under test) then heads a group of two at
    // player 1 and none at player 2.
    const auto at = [&](uint16_t id, uint32_t w0, uint32_t w1)
    {
        for (size_t i = 0; i < otherGot.size(); ++i)
            if (otherGot[i].id == id && otherGot[i].values[0].words[0] == w0 && otherGot[i].values[1].words[0] == w1)
                return i;
        return otherGot.size();
    };
    const size_t firstAgent =
        std::find_if(otherGot.begin(), otherGot.end(), [](const Message& m) { return m.id == 32; }) - otherGot.begin();
    EXPECT_LT(at(177, 1, 1), at(177, 2, 1));
    EXPECT_LT(at(177, 2, 1), firstAgent);
    EXPECT_LT(at(176, 1, 1), firstAgent);
    uint32_t count = 0;
    EXPECT_TRUE(CharCliPartyTagGet(1, &count));
    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(CharCliPartyTagGet(2, &count));
    s.Sent();
    otherGot.clear();

    EXPECT_EQ(PartyCliAddHenchman(Realm::kPlayVendorAgent), 1);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{447}));
    EXPECT_EQ(PartyCliGetHenchmanCount(0), 1u);
    ASSERT_EQ(otherGot.size(), 1u);
    EXPECT_EQ(otherGot[0].values[1].words[0], (uint32_t)Realm::kPlayVendorAgent);
    EXPECT_EQ(PartyCliAddHenchman(Realm::kPlayMonsterAgent), 1); // not a character of the players' side
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{}));
    EXPECT_EQ(PartyCliRemoveHenchman(Realm::kPlayVendorAgent), 1);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{448}));
    EXPECT_EQ(PartyCliGetHenchmanCount(0), 0u);

    otherGot.clear();
    EXPECT_EQ(PartyCliKickPlayer(2), 1);
    const std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 169);
    EXPECT_EQ(sent[0].values[0].words[0], 2u);
    std::string note;
    EXPECT_TRUE(instance.OnMessage(kClient, sent[0], &note));
    EXPECT_EQ(note, "player 2 leaves the party");
    EXPECT_EQ(PartyCliGetPlayerCount(0), 1u);
    ids.clear();
    for (const Message& m : otherGot)
        ids.push_back(m.id);
    // Its own party, led by it; then its pet moves into that party (its team, the pet shown again
    // as that team's agent and named).
    EXPECT_EQ(ids, (std::vector<uint16_t>{466, 459, 450, 450, 467, 434, 429, 62, 170, 155}));
    ASSERT_EQ(otherGot.size(), 10u);
    EXPECT_EQ(otherGot[5].values[0].words[0], 1002u);
    EXPECT_EQ(otherGot[5].values[1].words[0], 1u);
    EXPECT_EQ(otherGot[6].values[0].words[0], 1002u);
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// Invitations between the vale's party and a removed player's own: the client's party client
// invites by name, withdraws and accepts as the realm's codec reads it; the other side answers as
// the other player's client would. Each side sees the other party listed, then unlisted, and an
// accepted invitation makes the two one party on both sides.
TEST_F(RealmPlayTest, InvitationsBringARemovedPlayerBackIntoTheParty)
{
    instance.Join(kClient, {u"Aren Vale", 0, 0, 0}, 1);
    instance.Join(kOther, {u"Corvin Ashe", 0, 0, 0}, 1);
    EXPECT_EQ(PartyCliKickPlayer(2), 1);
    Serve();
    ASSERT_EQ(PartyCliGetPlayerCount(0), 1u);
    const auto listed = [](bool incoming)
    {
        TArray<uint32_t> ids;
        incoming ? PartyCliGetIncomingPartyIds(&ids) : PartyCliGetOutgoingPartyIds(&ids);
        return std::vector<uint32_t>(ids.begin(), ids.end());
    };
    const auto invite = [&]
    {
        EXPECT_EQ(PartyCliInviteByName(u"Corvin Ashe"), 1);
        const std::vector<Message> sent = s.Sent();
        EXPECT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.at(0).id, 161);
        EXPECT_EQ(sent.at(0).values[0].text, u"Corvin Ashe");
        clientGot.clear();
        otherGot.clear();
        std::string note;
        EXPECT_TRUE(instance.OnMessage(kClient, sent.at(0), &note));
        return note;
    };

    // The client's party learns the other party (its one player and two heroes) and lists it as
    // invited; the other learns the client's and lists it as inviting.
    EXPECT_EQ(invite(), "party 1 invites party 1002");
    EXPECT_EQ(Ids(clientGot), (std::vector<uint16_t>{466, 459, 450, 450, 467, 452}));
    EXPECT_EQ(Ids(otherGot), (std::vector<uint16_t>{466, 459, 450, 450, 467, 453}));
    EXPECT_EQ(otherGot.back().values[0].words[0], 1u);
    EXPECT_EQ(listed(false), (std::vector<uint32_t>{1002}));
    EXPECT_EQ(PartyCliGetPlayer(1002, 0)->playerId, 2u);
    EXPECT_EQ(invite(), "party: invitation refused"); // once is enough

    // Declined, and withdrawn: both sides unlist it.
    EXPECT_EQ(ServeOther(158, {1}), (std::vector<uint16_t>{456}));
    EXPECT_EQ(Ids(clientGot), (std::vector<uint16_t>{457}));
    EXPECT_EQ(listed(false), (std::vector<uint32_t>{}));
    invite();
    EXPECT_EQ(PartyCliCancelInvite(1002), 1);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{454}));
    EXPECT_EQ(Ids(otherGot), (std::vector<uint16_t>{455}));
    EXPECT_EQ(ServeOther(156, {1}), (std::vector<uint16_t>{})); // nothing left to accept

    // Accepted: the other player is back in the client's party, not leading it.
    invite();
    // Then its pet is the party team's agent again, and so is the party's pet for it.
    EXPECT_EQ(ServeOther(156, {1}), (std::vector<uint16_t>{455, 466, 459, 459, 450, 450, 450, 450, 467, 434, 62, 170,
                                                           155, 62, 170, 155}));
    ASSERT_EQ(otherGot.size(), 16u);
    EXPECT_EQ(otherGot[9].values[0].words[0], 1u);
    EXPECT_EQ(otherGot[9].values[1].words[0], 0u);
    EXPECT_EQ(Ids(clientGot), (std::vector<uint16_t>{454, 459, 450, 450, 62, 170, 155}));
    EXPECT_EQ(listed(false), (std::vector<uint32_t>{}));
    ASSERT_EQ(PartyCliGetPlayerCount(0), 2u);
    EXPECT_EQ(PartyCliGetPlayer(0, 1)->playerId, 2u);
    EXPECT_EQ(PartyCliGetHeroCount(0), 4u);
    EXPECT_TRUE(PartyCliIsLeader());
    EXPECT_EQ(invite(), "party: invitation refused"); // already one party

    // The other way: removed again, the other player invites the client's party by player id, and
    // the client's leader accepts; an invitation whose party leaves the vale goes with it.
    EXPECT_EQ(PartyCliKickPlayer(2), 1);
    Serve();
    EXPECT_EQ(ServeOther(160, {1}), (std::vector<uint16_t>{466, 459, 450, 450, 467, 452}));
    EXPECT_EQ(Ids(clientGot), (std::vector<uint16_t>{466, 459, 450, 450, 467, 453}));
    EXPECT_EQ(listed(true), (std::vector<uint32_t>{1002}));
    EXPECT_EQ(PartyCliAcceptInvite(1002), 1);
    Serve();
    EXPECT_EQ(PartyCliGetPlayerCount(0), 2u);
    EXPECT_EQ(listed(true), (std::vector<uint32_t>{}));
    EXPECT_EQ(notes.back(), "player 2 joins the party");
    EXPECT_EQ(PartyCliKickPlayer(2), 1);
    Serve();
    ServeOther(160, {1});
    clientGot.clear();
    instance.Leave(kOther);
    // Its heroes, its pet (gone from the world and from its own team) and its agent.
    EXPECT_EQ(Ids(clientGot), (std::vector<uint16_t>{33, 33, 33, 62, 33, 455}));
    EXPECT_EQ(listed(true), (std::vector<uint32_t>{}));
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// A vote the client's vote dialog sends reaches the realm as it was chosen: about another player
// of the vale by name, with its reason; one about nobody here, the voter or a reason past the last
// is refused.
TEST_F(RealmPlayTest, AVoteAboutAnotherPlayerIsReadWithItsReason)
{
    instance.Join(kClient, {u"Aren Vale", 0, 0, 0}, 1);
    instance.Join(kOther, {u"Corvin Ashe", 0, 0, 0}, 1);
    s.Sent();
    const struct
    {
        const char16_t* name;
        uint32_t reason;
        const char* note;
    } rows[] = {
        {u"Corvin Ashe", 5, "player 1 votes about player 2 for reason 5"},
        {u"Corvin Ashe", 0, "player 1 votes about player 2 for reason 0"},
        {u"Aren Vale", 1, "vote: refused (no other player of that name here, or no such reason)"},
        {u"Nobody Here", 1, "vote: refused (no other player of that name here, or no such reason)"},
    };
    for (const auto& row : rows)
    {
        CharCliVote(row.name, row.reason);
        notes.clear();
        Serve(true);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0], row.note);
    }
    Realm::Message bad;
    bad.id = 192;
    bad.values = {Realm::T(u"Corvin Ashe"), Realm::W(6)};
    std::string note;
    EXPECT_TRUE(instance.OnMessage(kClient, bad, &note));
    EXPECT_EQ(note, "vote: refused (no other player of that name here, or no such reason)");
}

// In a PvP character's outpost a party is formed by invitation: each player enters in a party of
// its own, which only it hears of, on a mission whose row leaves room to invite. The client's
// leader invites the other by name and the other accepts: both are one party led by the inviter,
// whose leader then adds a henchman for both. The party's enter, as the client's party client
// sends it and the realm's codec reads it, names every member to travel when the leader sends it;
// anyone else is answered with the join refusal, which clears its pending request. In the vale's
// mission the same characters play a game map, where there is nothing to enter.
TEST_F(RealmPlayTest, TheLeadersEnterInTheOutpostTakesTheWholePartyToTheMission)
{
    Realm::PlayCharacter aren = {u"Aren Vale", Realm::kDemoOutpostMission, 0, 0},
                         corvin = {u"Corvin Ashe", Realm::kDemoOutpostMission, 0, 0};
    aren.pvp = corvin.pvp = true;
    instance.Join(kClient, aren, 1);
    instance.Join(kOther, corvin, 1);
    ASSERT_EQ(clientGot.at(0).id, 420);
    EXPECT_EQ(clientGot.at(0).values[1].words[0], Realm::kDemoOutpostMission);
    EXPECT_EQ(clientGot.at(0).values[2].words[0], 0u); // an outpost
    // Apart: the client leads a party of its own and hears nothing of the other's.
    EXPECT_EQ(PartyCliGetPartyId(), 1001u);
    EXPECT_TRUE(PartyCliIsLeader());
    EXPECT_EQ(PartyCliGetPlayerCount(0), 1u);
    EXPECT_EQ(PartyCliGetPlayerCount(1002), 0u);
    for (const Message& m : otherGot)
        EXPECT_FALSE(m.id == 459 && m.values[1].words[0] == 1) << "the other heard of the client's party";
    // The outpost's row leaves room for the party window to invite: more members than the one
    // there and more than one player.
    const ConstMissionClientData* row = ConstMissionGetClientData(Realm::kDemoOutpostMission);
    ASSERT_NE(row, nullptr);
    EXPECT_GT(row->partySize, 2u);
    EXPECT_GT(row->playerMax, 1u);
    EXPECT_EQ(row->flags & 0x80000u, 0u); // the party window is available there
    s.Sent();
    // Invited by name and accepted.
    EXPECT_EQ(FormPartyByInvitation(u"Corvin Ashe"), "players 1 and 2 form the party");
    EXPECT_EQ(PartyCliGetPartyId(), 1u);
    EXPECT_TRUE(PartyCliIsLeader());
    ASSERT_EQ(PartyCliGetPlayerCount(0), 2u);
    EXPECT_EQ(PartyCliGetPlayer(0, 0)->playerId, 1u);
    EXPECT_EQ(PartyCliGetPlayer(0, 1)->playerId, 2u);
    EXPECT_EQ(PartyCliGetHeroCount(0), 4u);
    std::vector<uint32_t> own; // the other's own parties and whether it leads them
    for (const Message& m : otherGot)
        if (m.id == 434)
            own = {m.values[0].words[0], m.values[1].words[0]};
    EXPECT_EQ(own, (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(PartyCliInviteByName(u"Corvin Ashe"), 1);
    Serve();
    EXPECT_EQ(notes.back(), "party: invitation refused"); // one party already
    otherGot.clear();
    EXPECT_EQ(PartyCliAddHenchman(Realm::kPlayVendorAgent), 1);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{447}));
    EXPECT_EQ(Ids(otherGot), (std::vector<uint16_t>{447}));
    EXPECT_EQ(PartyCliRemoveHenchman(Realm::kPlayVendorAgent), 1);
    Serve();
    EXPECT_EQ(PartyCliEnterWait(PARTY_MISSION_NONE, 0, 1), 1);
    const std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, Realm::kTravelPartyEnter);
    EXPECT_EQ(sent[0].values[0].words[0], 1u);
    std::string note;
    EXPECT_EQ(instance.PartyEntering(kClient, &note), (std::vector<unsigned>{kClient, kOther}));
    EXPECT_EQ(note, "party 1 enters the mission: 2 players");

    otherGot.clear();
    EXPECT_EQ(instance.PartyEntering(kOther, &note), (std::vector<unsigned>{}));
    EXPECT_EQ(Ids(otherGot), (std::vector<uint16_t>{483}));
    EXPECT_EQ(otherGot.at(0).values[0].words[0], 43u);
    // Removed, the other player leads a party of its own, which enters alone.
    EXPECT_EQ(PartyCliKickPlayer(2), 1);
    Serve();
    EXPECT_EQ(instance.PartyEntering(kOther, &note), (std::vector<unsigned>{kOther}));
    EXPECT_EQ(instance.PartyEntering(kClient, &note), (std::vector<unsigned>{kClient}));

    Realm::PlayContent content = Content();
    content.gameMap = true;
    std::vector<Message> got;
    Realm::PlayInstance mission(content, [&](unsigned, uint16_t id, const std::vector<Value>& values)
                                { got.push_back({id, values}); });
    ASSERT_NE(mission.Join(kOther, corvin, 1), 0u);
    ASSERT_EQ(got.at(0).id, 420);
    EXPECT_EQ(got.at(0).values[2].words[0], 1u); // a game map
    got.clear();
    EXPECT_EQ(mission.PartyEntering(kOther, &note), (std::vector<unsigned>{}));
    EXPECT_EQ(Ids(got), (std::vector<uint16_t>{483}));
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// The party search: the leader's advertisement, as the client's party client sends it and the
// realm's codec reads it, becomes a listing for everyone in the vale and the client's own; the
// other player's listing, advertised with the client's as target, asks the client's at once; the
// client's withdrawal ends the request on both sides and its stop removes the listing.
TEST_F(RealmPlayTest, PartySearchListingsReachEveryoneAndRequestsBothSides)
{
    instance.Join(kClient, {u"Aren Vale", 0, 0, 0}, 1);
    instance.Join(kOther, {u"Corvin Ashe", 0, 0, 0}, 1);
    s.Sent();
    otherGot.clear();
    EXPECT_EQ(PartyCliSearchPost(2, u"Vanquish the vale", 0), 1);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{478, 479}));
    const uint32_t own = PartyCliSearchGetOwnEntry();
    ASSERT_NE(own, 0u);
    const PartySearchEntry* e = PartyCliSearchGetEntry(own);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->valueE, 2u); // category
    EXPECT_EQ(e->valueC, 2u); // the party's size
    EXPECT_EQ(std::u16string(e->text), u"Vanquish the vale");
    EXPECT_EQ(std::u16string(e->name), u"Aren Vale");
    ASSERT_EQ(otherGot.size(), 1u);
    EXPECT_EQ(otherGot[0].id, 478);

    // The other player is no leader: its advertisement is refused.
    Message ad;
    ad.id = 170;
    ad.values = {Realm::W(1), Realm::T(u"Farming"), Realm::W(own)};
    std::string note;
    EXPECT_TRUE(instance.OnMessage(kOther, ad, &note));
    EXPECT_EQ(note, "party search: advertising refused");
    // Removed from the vale's party, it leads its own and may.
    EXPECT_EQ(PartyCliKickPlayer(2), 1);
    Serve();
    clientGot.clear();
    otherGot.clear();
    EXPECT_TRUE(instance.OnMessage(kOther, ad, &note));
    EXPECT_EQ(Ids(clientGot), (std::vector<uint16_t>{478, 476}));
    unsigned cursor = 0;
    uint32_t theirs = 0;
    while (const PartySearchEntry* l = PartyCliSearchIterate(&cursor))
        if (l->entryId != own)
            theirs = l->entryId;
    ASSERT_NE(theirs, 0u);
    EXPECT_TRUE(PartyCliSearchHasReceivedRequest(theirs));
    EXPECT_FALSE(PartyCliSearchHasSentRequest(theirs));

    EXPECT_EQ(PartyCliSearchCancelRequest(theirs), 1);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{477}));
    EXPECT_FALSE(PartyCliSearchHasReceivedRequest(theirs));
    EXPECT_EQ(PartyCliSearchSetOwnValue(4), 1);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{482}));
    EXPECT_EQ(PartyCliSearchGetEntry(own)->valueE, 4u);
    EXPECT_EQ(PartyCliSearchWithdraw(), 1);
    EXPECT_EQ(Serve(), (std::vector<uint16_t>{480}));
    EXPECT_FALSE(PartyCliSearchGetEntry(own));
    EXPECT_EQ(s.ErrorLines(), 0u);
}

// The realm's clock: every client gets the agents' time tick, and the walker sets off back along
// its path once it has walked its leg (380 units at 288 a second) and rested a second, saying a
// line as it turns.
TEST_F(RealmPlayTest, TheWalkerWalksItsPathBackAndForth)
{
    instance.Join(kOther, {u"Corvin Ashe", 0, 0, 0}, 1);
    otherGot.clear();
    const std::pair<float, float> from = instance.WalkerFrom(), to = instance.WalkerTo();
    EXPECT_EQ(from, std::make_pair(330.0f, -190.0f));
    EXPECT_EQ(to, std::make_pair(330.0f, 190.0f));
    const uint32_t legMs = (uint32_t)(380.0f / 288.0f * 1000.0f) + 1000;
    instance.Tick(250); // the walk is timed from here
    for (uint32_t t = 250; t < legMs; t += 250)
        instance.Tick(250);
    // The match's score slices come with the clock too (RealmScoresTest), and a second after entry
    // the tournament table and the battles (RealmTournamentsTest); here only the walk.
    auto walkOnly = [&] {
        std::erase_if(otherGot, [](const Message& m)
                      { return m.id == 191 || m.id == 194 || (m.id >= 367 && m.id <= 369) || m.id == 373 || m.id == 435; });
    };
    walkOnly();
    for (const Message& m : otherGot)
        EXPECT_EQ(m.id, 30);
    otherGot.clear();
    instance.Tick(250);
    walkOnly();
    ASSERT_EQ(otherGot.size(), 3u);
    EXPECT_EQ(otherGot[0].id, 30);
    EXPECT_EQ(otherGot[1].id, 41);
    EXPECT_EQ(otherGot[1].values[0].words[0], (uint32_t)Realm::kPlayWalkerAgent);
    EXPECT_EQ(otherGot[1].values[1].words, (std::vector<uint32_t>{IPlayBits(330), IPlayBits(-190)}));
    // At the turn it says a line: a speech bubble over it for everyone there.
    EXPECT_EQ(otherGot[2].id, 165);
    EXPECT_EQ(otherGot[2].values[0].words[0], (uint32_t)Realm::kPlayWalkerAgent);
    EXPECT_FALSE(otherGot[2].values[1].text.empty());
    EXPECT_EQ(instance.FindAgent(Realm::kPlayWalkerAgent)->y, 190.0f);

    // Leaving removes the player's agent with its heroes and pet for the others (the heroes from
    // their party too, the pet from their party's team agents), and the player from their party.
    instance.Join(kClient, {u"Aren Vale", 0, 0, 0}, 1);
    const uint32_t agent = instance.AgentOf(kClient);
    otherGot.clear();
    instance.Leave(kClient);
    std::vector<uint16_t> ids;
    for (const Message& m : otherGot)
        ids.push_back(m.id);
    EXPECT_EQ(ids, (std::vector<uint16_t>{451, 33, 451, 33, 33, 62, 33, 464}));
    ASSERT_EQ(otherGot.size(), 8u);
    EXPECT_EQ(otherGot[5].values[0].words[0], otherGot[4].values[0].words[0]);
    EXPECT_EQ(otherGot[6].values[0].words[0], agent);
    EXPECT_FALSE(instance.FindAgent(agent));
    for (const Message& m : otherGot)
        EXPECT_TRUE(m.id != 33 || !instance.FindAgent(m.values[0].words[0])) << m.values[0].words[0];
}

// A connection that closes while it is sent the vale (its send fails, and the realm's server drops
// it) leaves no player behind: the rest is not sent to it, and the others never see its agent.
TEST(RealmPlayInstance, AConnectionThatGoesWhileItEntersLeavesNoPlayerBehind)
{
    Realm::PlayContent content;
    std::string error;
    ASSERT_TRUE(content.walk.Parse("start 0 0\ntrapezoid -100 100 -100 100 -100 100\n", &error)) << error;
    std::vector<std::pair<unsigned, uint16_t>> sent;
    Realm::PlayInstance* self = nullptr;
    unsigned closing = 0;
    Realm::PlayInstance instance(content,
                                 [&](unsigned conn, uint16_t id, const std::vector<Value>&)
                                 {
                                     sent.push_back({conn, id});
                                     if (conn == closing)
                                         self->Leave(conn);
                                 });
    self = &instance;
    EXPECT_EQ(instance.Join(1, {u"Aren Vale", 0, 0, 0}, 1), 1u);
    sent.clear();
    closing = 2;
    EXPECT_EQ(instance.Join(2, {u"Corvin Ashe", 0, 0, 0}, 1), 0u);
    EXPECT_FALSE(instance.Has(2));
    EXPECT_EQ(sent, (std::vector<std::pair<unsigned, uint16_t>>{{2, 420}}));
    EXPECT_FALSE(instance.FindAgent(Realm::kPlayFirstPlayerAgent + 1));
}

// The connection may go at any message of its entry (the bags and the books are sent amid
// their records): whichever message fails, the realm keeps nothing of it and goes on serving the
// player already there, also after the next tick (the sanitizer build sees any use of what the
// leave freed).
TEST(RealmPlayInstance, AConnectionGoingAtAnyMessageOfItsEntryLeavesTheRealmWhole)
{
    Realm::PlayContent content;
    std::string error;
    ASSERT_TRUE(content.walk.Parse("start 0 0\ntrapezoid -100 100 -100 100 -100 100\n", &error)) << error;
    unsigned entryMessages = 0;
    {
        Realm::PlayInstance whole(content, [&](unsigned conn, uint16_t, const std::vector<Value>&)
                                  { entryMessages += conn == 2; });
        ASSERT_EQ(whole.Join(1, {u"Aren Vale", 0, 0, 0}, 1), 1u);
        ASSERT_NE(whole.Join(2, {u"Corvin Ashe", 0, 0, 0}, 1), 0u);
    }
    ASSERT_GT(entryMessages, 20u);
    for (unsigned failing = 1; failing <= entryMessages; ++failing)
    {
        SCOPED_TRACE(failing);
        Realm::PlayInstance* self = nullptr;
        unsigned toTwo = 0, toOne = 0;
        Realm::PlayInstance instance(content,
                                     [&](unsigned conn, uint16_t, const std::vector<Value>&)
                                     {
                                         toOne += conn == 1;
                                         if (conn == 2 && ++toTwo == failing)
                                             self->Leave(conn);
                                     });
        self = &instance;
        ASSERT_EQ(instance.Join(1, {u"Aren Vale", 0, 0, 0}, 1), 1u);
        EXPECT_EQ(instance.Join(2, {u"Corvin Ashe", 0, 0, 0}, 1), 0u);
        EXPECT_FALSE(instance.Has(2));
        instance.Tick(1000);
        instance.Tick(1000);
        EXPECT_TRUE(instance.Has(1));
        const unsigned before = toOne;
        instance.Tick(100);
        EXPECT_GT(toOne, before);
    }
}

std::vector<std::pair<uintptr_t, uintptr_t>> s_guildResults;

uintptr_t IGuildResultProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == GUILD_MSG_RESULT && wparam)
        s_guildResults.push_back({((const uintptr_t*)wparam)[0], ((const uintptr_t*)wparam)[1]});
    return FrameDefProc(hdr, wparam, lparam);
}

// The vale's guild: Aren Vale enters as its leader with the roster, announcement, history and
// alliance; an invitation adds the invited player, a kick removes a member, a promotion of an
// officer is refused with code 25, each with its result; another character is invited to join.
TEST_F(RealmPlayTest, TheGuildAnswersItsLeader)
{
    Realm::PlayCharacter aren;
    aren.name = u"Aren Vale";
    ASSERT_EQ(instance.Join(kClient, aren, 1), 1u);
    ASSERT_TRUE(GuildCliIsRosterReceived());
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 1u);
    EXPECT_EQ(GuildCliGetPlayerRank(), 5u);
    EXPECT_EQ(IPlayNarrow(GuildCliGetGuildName(1)), "Wardens of the Vale");
    EXPECT_EQ(GuildCliGetMemberCount(), 8u);
    EXPECT_EQ(GuildCliGetRankCount(4), 2u);
    EXPECT_EQ(GuildCliGetEventCount(), 3u);
    EXPECT_EQ(IPlayNarrow(GuildCliGetMotdAuthor()), "Ansel Morrow");
    unsigned allies = 0;
    for (const GuildCliAllianceEntry* e = GuildCliAllianceNext(nullptr); e; e = GuildCliAllianceNext(e))
        ++allies;
    EXPECT_EQ(allies, 2u);
    s.Trace();
    s_guildResults.clear();
    FrameRegisterMsg(FrameCreate(0, 0, 90, IGuildResultProc, 0, nullptr), GUILD_MSG_RESULT);

    ASSERT_EQ(GuildCliCommand181Mode1(7, u"Wren Adair"), 1);
    ASSERT_EQ(GuildCliCommand186(8, u"Brisa Kell"), 1);
    ASSERT_EQ(GuildCliCommand189(9, u"Ansel Morrow"), 1);
    Serve();
    EXPECT_EQ(GuildCliGetMemberCount(), 8u); // one in, one out
    EXPECT_EQ(GuildCliGetRankCount(2), 2u);
    unsigned cursor = 0;
    while (const GuildCliMember* m = GuildCliMemberIterate(&cursor))
        EXPECT_NE(IPlayNarrow(m->name), "Brisa Kell");
    EXPECT_EQ(s_guildResults, (std::vector<std::pair<uintptr_t, uintptr_t>>{{7, 0}, {8, 0}, {9, 25}}));
    EXPECT_EQ(GuildCliGetEventCount(), 5u); // the invitation and the removal

    // Another character is not a member: an invitation to join instead.
    Realm::PlayCharacter other;
    other.name = u"Corvin Ashe";
    std::vector<uint16_t> sent;
    Realm::PlayInstance second(Content(), [&](unsigned, uint16_t id, const std::vector<Value>&) { sent.push_back(id); });
    second.Join(kOther, other, 1);
    EXPECT_NE(std::find(sent.begin(), sent.end(), 291), sent.end());
    EXPECT_EQ(std::find(sent.begin(), sent.end(), 280), sent.end());
}
