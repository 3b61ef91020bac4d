// The road the login screen takes, against the realm program: portal session, login and token,
// authentication with the account's territory, accepted agreement and e-mail status, accepting the
// agreement, the character list, a new character, playing it (the second time by a map travel that
// names it, as the interface plays a character without a game connection), the game server's
// handshake, the client's reports and the character entering the vale, through NetGameClient* on
// the client's event context. The client side
// runs in a second run of this test program under scripts/realm-session (so that it reaches the
// realm on its private network by the client's own host names and ports); this test starts it
// twice against one realm state and reads the realm's log of each step. The second session finds
// the character the first one made.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Event/Event.h"
#include "Net/Gc/NetGameClient.h"
#include "Tests/Support/NetClientContext.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Tools/Realm/RealmSession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

namespace
{

using Bytes = std::vector<uint8_t>;

constexpr unsigned kRoadLimitMs = 180000;
constexpr uint32_t kEventCharacterCreate = 36, kEventGameConnect = 30, kEventPaidRename = 203, kEventMapTravel = 29;
const char16_t* const kCharacter = u"Aril Venn";
// Where the login reply (event 14) keeps the account's territory and accepted agreement version,
// and the version of the realm's agreement.
constexpr size_t kReplyTerritoryAt = 260, kReplyAgreementAt = 336;
constexpr uint8_t kAgreementVersion = 25;

// ---- The client's side: runs only under the realm session ---------------------------------------

std::u16string s_portalHost;

// The value of "-portal" on this program's command line (the realm session appends it).
std::u16string IPortalArgument()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');)
        args.push_back(arg);
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-portal")
            return FromUtf8(args[i + 1]);
    return u"";
}

class RealmRoadClient : public NetClientContextTest
{
protected:
    // The client's context: the network client on the realm's host names and the file client's
    // port, on which the authentication server is looked for.
    static void Create(const EventHandlerHdr*, const void*)
    {
        ASSERT_EQ(NetGameClientInit(6112, s_portalHost.c_str()), 1);
        EventRegisterHandler(EVENT_POST, OnPost, -1);
    }

    void SetUp() override
    {
        m_step = getenv("VY_REALM_ROAD") ? getenv("VY_REALM_ROAD") : "";
        if (m_step.empty())
            GTEST_SKIP() << "the client's side of RealmRoad runs under the realm session only";
        s_portalHost = IPortalArgument();
        ASSERT_FALSE(s_portalHost.empty());
        BeginTestMode();
        m_context = EventCreateContext(Create, 0, nullptr, nullptr);
        ASSERT_TRUE(m_context);
        Step();
    }

    void TearDown() override
    {
        if (m_step.empty())
            return;
        EndContext();
        EndTestMode();
    }

    // The first record of event `id`, once the context has reported it.
    static std::vector<uint8_t> Await(uint32_t id)
    {
        EXPECT_TRUE(RunUntilEvent(id)) << "event " << id;
        const NetPostedEvent* e = FindEvent(id);
        return e ? e->bytes : std::vector<uint8_t>();
    }

    // Runs fn inside the client's context, the events so far forgotten first.
    void Act(std::function<void()> fn)
    {
        g_netEvents.clear();
        Run(std::move(fn));
    }

    // Logs the account in with the realm's password once the server said hello: the login reply,
    // checked to be one without an error.
    std::vector<uint8_t> LogIn(const char16_t* account)
    {
        EXPECT_FALSE(Await(NET_EVENT_HELLO).empty());
        Act([account] { NetGameClientPortalLogin(account, u"orrendel", nullptr); });
        std::vector<uint8_t> login = Await(NET_EVENT_LOGIN);
        EXPECT_EQ(login.size(), (size_t)NET_LOGIN_RECORD_BYTES);
        EXPECT_TRUE(login.size() >= 4 && LeLoad32(login.data()) == 0) << "login error";
        return login.size() == NET_LOGIN_RECORD_BYTES ? login : std::vector<uint8_t>(NET_LOGIN_RECORD_BYTES, 0xFF);
    }

    std::string m_step;
};

std::u16string IName(const NetCharacter& c)
{
    return std::u16string(c.name, std::find(c.name, c.name + 20, u'\0'));
}

// The newcomer's login tells no territory (-1) and nothing in the four words after it, which is
// what opens account editing after the login.
TEST_F(RealmRoadClient, Newcomer)
{
    const Bytes login = LogIn(u"newcomer@orrendel.test");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(LeLoad32(login.data() + kReplyTerritoryAt), 0xFFFFFFFFu);
    EXPECT_EQ(Bytes(login.begin() + kReplyTerritoryAt + 4, login.begin() + kReplyTerritoryAt + 20), Bytes(16, 0));
    EXPECT_EQ(NetGameClientGetAccountTerritory(), 0xFFFFFFFFu);
    Act([] { NetGameClientLogout(); });
}

TEST_F(RealmRoadClient, Road)
{
    const Bytes login = LogIn(u"demo@orrendel.test");
    ASSERT_FALSE(HasFailure());
    // The account's territory, the agreement version it accepted (none before the first session
    // accepts 25) and its e-mail address's validation status 0, which came before the reply.
    EXPECT_EQ(LeLoad32(login.data() + kReplyTerritoryAt), 0u);
    EXPECT_EQ(NetGameClientGetAccountTerritory(), 0u);
    EXPECT_EQ(login[kReplyAgreementAt], m_step == "create" ? 0 : kAgreementVersion);
    const NetPostedEvent* mail = FindEvent(NET_EVENT_ACCOUNT_VALUE);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->bytes, Bytes(4, 0));

    // The account's slots beyond its two and its paid renames, bought and used.
    EXPECT_EQ(NetGameClientGetAccountFeatureCount(1), 2u);
    EXPECT_EQ(NetGameClientGetAccountFeatureCount(89), 1u);
    EXPECT_EQ(NetGameClientGetPaidRenamesUsed(), m_step == "create" ? 0u : 1u);

    if (m_step == "create")
    {
        Act([] { NetGameClientSendLoginAnswer(kAgreementVersion); });
        // The account's first characters: summaries of version 7 without items (37 bytes); the
        // third must be renamed before it plays, and the realm refuses to play it.
        ASSERT_EQ(NetGameClientGetCharacterCount(), 3u);
        const struct
        {
            const char16_t* name;
            uint32_t playError;
            uint32_t bits; // level, chapter, PvP and secondary profession (word 28)
        } demo[] = {{u"Aren Vale", 0, 20 << 4 | 1}, {u"Corvin Ashe", 0, 20 << 4 | 1 << 9 | 4 << 10},
                    {u"Tamsin Rhee", 107, 8 << 4 | 1}};
        for (unsigned i = 0; i < 3; ++i)
        {
            NetCharacter c;
            ASSERT_TRUE(NetGameClientGetCharacter(i, &c));
            EXPECT_EQ(IName(c), demo[i].name);
            EXPECT_EQ(c.value, demo[i].playError);
            // The summary's 37 bytes, then the four items of the character's starter outfit
            // (tunic, trousers, gloves, boots) of five bytes each.
            ASSERT_EQ(c.dataBytes, 37u + 4 * 5);
            EXPECT_EQ(LeLoad16(c.data), 7u);
            EXPECT_EQ(LeLoad32(c.data + 28), demo[i].bits);
            EXPECT_EQ(c.data[32], 4u);
        }
        Act([] { NetGameClientCharacterPlay(u"Tamsin Rhee"); });
        EXPECT_EQ(LeLoad32(Await(NET_EVENT_CHARACTER_PLAY).data()), 107u);
        // A paid rename clears it and counts as used; none is left for a second.
        Act([] { NetGameClientCharacterPaidRename(u"Tamsin Rhee", u"Tamsin Vey"); });
        EXPECT_EQ(LeLoad32(Await(kEventPaidRename).data()), 0u);
        Act([] { NetGameClientCharacterPaidRename(u"Aren Vale", u"Aren Dune"); });
        EXPECT_NE(LeLoad32(Await(kEventPaidRename).data()), 0u);
        const uint8_t value[16] = {1};
        const uint8_t summary[6] = {'r', 'e', 'a', 'l', 'm', 1};
        Act([&] { NetGameClientCharacterCreate(kCharacter, value, sizeof(summary), summary); });
        ASSERT_EQ(LeLoad32(Await(kEventCharacterCreate).data()), 0u);
        // The realm refuses a second character of that name.
        Act([&] { NetGameClientCharacterCreate(kCharacter, value, sizeof(summary), summary); });
        EXPECT_NE(LeLoad32(Await(kEventCharacterCreate).data()), 0u);
    }
    else
    {
        // The character of the first session, as the realm listed it at login, after the demo
        // characters, the renamed one now playable.
        ASSERT_EQ(NetGameClientGetCharacterCount(), 4u);
        NetCharacter c;
        NetGameClientGetCharacterByName(u"Tamsin Vey", &c);
        EXPECT_EQ(IName(c), u"Tamsin Vey");
        EXPECT_EQ(c.value, 0u);
        ASSERT_TRUE(NetGameClientGetCharacter(3, &c));
        EXPECT_EQ(IName(c), kCharacter);
        EXPECT_EQ(c.dataBytes, 6u);
        EXPECT_EQ(memcmp(c.data, "realm\1", 6), 0);
        EXPECT_NE(Bytes(c.id, c.id + 16), Bytes(16, 0));
    }

    Bytes record;
    if (m_step == "create")
    {
        Act([] { NetGameClientCharacterPlay(kCharacter); });
        const Bytes play = Await(NET_EVENT_CHARACTER_PLAY);
        ASSERT_EQ(play.size(), 88u);
        ASSERT_EQ(LeLoad32(play.data()), 0u) << "character play error";
        record.assign(play.begin() + 60, play.begin() + 84);
    }
    else
    {
        // As the interface plays a character without a game connection: a map travel naming the
        // character (event 29: its game server's record at 56).
        NetCharacter c;
        NetGameClientGetCharacterByName(kCharacter, &c);
        Act([&] {
            const uint8_t none[16] = {};
            NetGameClientMapTravel(5, 0, 0, -3, kCharacter, c.id, none, 0xFFFFFFFF);
        });
        const Bytes travel = Await(kEventMapTravel);
        ASSERT_EQ(travel.size(), 84u);
        ASSERT_EQ(LeLoad32(travel.data()), 0u) << "map travel error";
        record.assign(travel.begin() + 56, travel.begin() + 80);
    }
    EXPECT_EQ(LeLoad16(record.data()), 2u); // an IPv4 address

    Act([&] { NetGameClientGameConnect(21, 22, record.data(), 23, 24, 25); });
    EXPECT_EQ(LeLoad32(Await(kEventGameConnect).data()), 0u);
    // The game server's ping arrives once the connection is up.
    Await(NET_EVENT_PING);
    uint32_t newest = 0, mean = 0;
    NetGameClientGetPing(&newest, &mean);
    EXPECT_EQ(newest, 1u);

    // The default travel, made after playing a character, still leads to the creation game: the
    // connection that follows names the account and no character. Its record {error, code, two
    // values, territory, extra, two ids, the server's 24 bytes, reply}.
    Act([] { NetGameClientMapTravelDefault(); });
    const Bytes travel = Await(kEventMapTravel);
    ASSERT_EQ(travel.size(), 84u);
    ASSERT_EQ(LeLoad32(travel.data()), 0u) << "travel error";
    // With no character the player is not logged in to play, but the account is: the game
    // connection asks only for that.
    int player = -1, account = -1;
    Act([&] {
        player = NetGameClientIsLoggedIn();
        account = NetGameClientIsAccountLoggedIn();
    });
    EXPECT_EQ(player, 0);
    EXPECT_EQ(account, 1);
    Act([&] { NetGameClientGameConnect(31, 32, travel.data() + 56, 33, 34, 35); });
    EXPECT_EQ(LeLoad32(Await(kEventGameConnect).data()), 0u);

    Act([] { NetGameClientLogout(); });
    EXPECT_EQ(LeLoad32(Await(NET_EVENT_LOGIN_STATE).data()), 0u);
    // The logout goes out with the client's queue, flushed a few frames later.
    unsigned frames = 0;
    RunUntil([&] { return ++frames == 200; });
}

// ---- The test: the client's side twice against one realm
// -----------------------------------------

// Where each text of `steps` comes in the log, in order; false when one is missing.
::testing::AssertionResult ILogShowsInOrder(const std::string& log,
                                            const std::vector<std::string>& steps)
{
    size_t at = 0;
    for (const std::string& step : steps)
    {
        at = log.find(step, at);
        if (at == std::string::npos)
            return ::testing::AssertionFailure() << "the realm's log lacks \"" << step << "\":\n"
                                                 << log;
    }
    return ::testing::AssertionSuccess();
}

TEST(RealmRoad, LoginCharactersAndTheGameServerAgainstTheRealmAcrossTwoSessions)
{
    TempDir root;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const char* step : {"create", "return"})
    {
        SCOPED_TRACE(step);
        std::vector<std::string> env = RealmClientEnv(root.Path(), "");
        env.push_back(std::string("VY_REALM_ROAD=") + step);
        const RealmSessionRun run = RunRealmSession(
            root.Path(), {self, "--gtest_filter=RealmRoadClient.Road"}, env, kRoadLimitMs);
        ASSERT_TRUE(WIFEXITED(run.status)) << run.output << run.realmLog;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output << run.realmLog;
        EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
        std::vector<std::string> steps = {"auth: connection 1 (login) from build",
                                          "auth: hello to connection 1",
                                          "portal: session",
                                          "portal: demo@orrendel.test logged in",
                                          "portal: demo@orrendel.test has one game account",
                                          "portal: login token for demo@orrendel.test",
                                          "auth: demo@orrendel.test logged in with a portal token (Portal)"};
        if (std::string(step) == "create")
        {
            steps.back() += ", 3 characters";
            steps.insert(steps.end(),
                         {"auth: demo@orrendel.test accepted agreement 25",
                          "auth: demo@orrendel.test may not play Tamsin Rhee before it is renamed (error 107)",
                          "auth: demo@orrendel.test renamed Tamsin Rhee to Tamsin Vey (a paid rename)",
                          "auth: demo@orrendel.test created Aril Venn"});
        }
        else
            steps.back() += ", 4 characters";
        steps.push_back(std::string(step) == "create" ? "auth: demo@orrendel.test plays Aril Venn on the game server"
                                                      : "auth: demo@orrendel.test travels");
        // The game connection and the login connection are two sockets: each keeps its own order,
        // but the game server's reports and the logout may reach the realm either way round.
        std::vector<std::string> gameSteps = steps;
        gameSteps.insert(gameSteps.end(),
                         {"game: connection 1 from build", "game: system report of connection 1",
                          "game: platform report of connection 1", "game: status of connection 1",
                          "game: connection 1: Aril Venn enters the vale as player 1, agent 10",
                          "stopped"});
        // The default travel that follows goes on the login connection, the vale on the game one.
        std::vector<std::string> creationSteps = steps;
        creationSteps.insert(creationSteps.end(), {"auth: demo@orrendel.test travels",
                                                   "game: connection 2 is demo@orrendel.test's creation game",
                                                   "stopped"});
        steps.insert(steps.end(), {"auth: demo@orrendel.test logged out", "stopped"});
        EXPECT_TRUE(ILogShowsInOrder(run.realmLog, steps));
        EXPECT_TRUE(ILogShowsInOrder(run.realmLog, gameSteps));
        EXPECT_TRUE(ILogShowsInOrder(run.realmLog, creationSteps));
    }
}

// The account scripts/run adds without a territory logs in as one that has none.
TEST(RealmRoad, TheNewcomerAccountLogsInWithoutATerritory)
{
    TempDir root;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> env = RealmClientEnv(root.Path(), "");
    env.push_back("VY_REALM_ROAD=newcomer");
    const RealmSessionRun run =
        RunRealmSession(root.Path(), {self, "--gtest_filter=RealmRoadClient.Newcomer"}, env, kRoadLimitMs);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output << run.realmLog;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output << run.realmLog;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    EXPECT_TRUE(ILogShowsInOrder(run.realmLog, {"portal: newcomer@orrendel.test logged in",
                                                "auth: newcomer@orrendel.test logged in with a portal token"}));
}

} // namespace
