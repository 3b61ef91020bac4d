// The road the login screen will take, against the realm program: portal session, login and
// token, authentication, the character list, a new character, playing it, the game server's
// handshake and reports, through NetGameClient* on the client's event context. The client side
// runs in a second run of this test program under scripts/realm-session (so that it reaches the
// realm on its private network by the client's own host names and ports); this test starts it
// twice against one realm state and reads the realm's log of each step. The second session finds
// the character the first one made.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/OsGamepad.h"
#include "Base/Os/OsInput.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Event/Event.h"
#include "Net/Gc/NetGameClient.h"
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
constexpr uint32_t kEventCharacterCreate = 36, kEventGameConnect = 30;
const char16_t* const kCharacter = u"Aril Venn";

// ---- The client's side: runs only under the realm session ---------------------------------------

uint32_t s_ms = 1000;
uint64_t s_us;
uint32_t IFakeMs()
{
    return s_ms;
}
uint64_t IFakeUs()
{
    return s_us++;
}

class INoPads : public OsGamepadSource
{
public:
    bool Read(unsigned, OsGamepadRaw*) override { return false; }
};

struct IEvent
{
    uint32_t id;
    Bytes bytes;
};
std::vector<IEvent> s_events;
std::vector<std::function<void()>> s_actions;
std::u16string s_portalHost;

void IOnPost(const EventHandlerHdr*, const void* data)
{
    uint32_t code, bytes;
    memcpy(&code, data, 4);
    memcpy(&bytes, (const uint8_t*)data + 8, 4);
    const uint8_t* payload = (const uint8_t*)data + 12;
    if (code >= 1000 && code - 1000 < s_actions.size())
        s_actions[code - 1000]();
    else if (code >= 10)
        s_events.push_back({code, Bytes(payload, payload + bytes)});
}

void ICreate(const EventHandlerHdr*, const void*)
{
    // The file client's port, on which the authentication server is looked for by its host name.
    ASSERT_EQ(NetGameClientInit(6112, s_portalHost.c_str()), 1);
    EventRegisterHandler(EVENT_POST, IOnPost, -1);
}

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

class RealmRoadClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_step = getenv("VY_REALM_ROAD") ? getenv("VY_REALM_ROAD") : "";
        if (m_step.empty())
            GTEST_SKIP() << "the client's side of RealmRoad runs under the realm session only";
        s_portalHost = IPortalArgument();
        ASSERT_FALSE(s_portalHost.empty());
        static const EventTestClock clock = {IFakeMs, IFakeUs};
        EventSetTestModeForTests(&clock);
        EventResetForTests();
        OsInputResetForTests();
        OsGamepadSetSource(&m_noPads);
        unsigned error = 0;
        m_archive = FileOpenArchive(ProgramPathOf(m_dir.File("Vy.dat")).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                    &error, nullptr);
        ASSERT_TRUE(m_archive);
        FileSetDefaultArchive(m_archive);
        m_context = EventCreateContext(ICreate, 0, nullptr, nullptr);
        ASSERT_TRUE(m_context);
        Step();
    }

    void TearDown() override
    {
        if (!m_context)
            return;
        Run([] { NetGameClientShutdown(); });
        const unsigned exits = EventGetExitRequestsForTests();
        EventQuit();
        for (int i = 0; i < 10 && EventGetExitRequestsForTests() == exits; ++i)
            Step();
        OsGamepadSetSource(nullptr);
        EventResetForTests();
        EventSetTestModeForTests(nullptr);
        FileSetDefaultArchive({});
        HandleClose(m_archive);
        ExeIoShutdown();
    }

    static void Step()
    {
        s_ms += 1;
        EventSchedule(s_ms, 1);
    }

    // Runs the context until done holds (real time, at most about 30 s).
    static bool RunUntil(const std::function<bool()>& done)
    {
        for (int k = 0; k < 30000; ++k)
        {
            Step();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    static const IEvent* Find(uint32_t id)
    {
        for (const IEvent& e : s_events)
            if (e.id == id)
                return &e;
        return nullptr;
    }

    // The first record of event `id` after running the context until it came.
    static Bytes Await(uint32_t id)
    {
        EXPECT_TRUE(RunUntil([id] { return Find(id) != nullptr; })) << "event " << id;
        const IEvent* e = Find(id);
        return e ? e->bytes : Bytes();
    }

    // Runs fn inside the client's context, then forgets the events so far.
    void Run(std::function<void()> fn)
    {
        static bool s_ran;
        s_ran = false;
        s_events.clear();
        s_actions.push_back([fn = std::move(fn)] { fn(), s_ran = true; });
        EventPost(m_context, 0, 1000 + (unsigned)s_actions.size() - 1, nullptr, 0);
        EXPECT_TRUE(RunUntil([] { return s_ran; }));
    }

    std::string m_step;
    TempDir m_dir;
    HArchive m_archive{};
    EventContext* m_context = nullptr;
    INoPads m_noPads;
};

std::u16string IName(const NetCharacter& c)
{
    return std::u16string(c.name, std::find(c.name, c.name + 20, u'\0'));
}

TEST_F(RealmRoadClient, Road)
{
    ASSERT_FALSE(Await(NET_EVENT_HELLO).empty());
    Run([] { NetGameClientPortalLogin(u"demo", u"orrendel", nullptr); });
    const Bytes login = Await(NET_EVENT_LOGIN);
    ASSERT_EQ(login.size(), (size_t)NET_LOGIN_RECORD_BYTES);
    ASSERT_EQ(LeLoad32(login.data()), 0u) << "login error";

    if (m_step == "create")
    {
        ASSERT_EQ(NetGameClientGetCharacterCount(), 0u);
        const uint8_t value[16] = {1};
        const uint8_t summary[6] = {'r', 'e', 'a', 'l', 'm', 1};
        Run([&] { NetGameClientCharacterCreate(kCharacter, value, sizeof(summary), summary); });
        ASSERT_EQ(LeLoad32(Await(kEventCharacterCreate).data()), 0u);
        // The realm refuses a second character of that name.
        Run([&] { NetGameClientCharacterCreate(kCharacter, value, sizeof(summary), summary); });
        EXPECT_NE(LeLoad32(Await(kEventCharacterCreate).data()), 0u);
    }
    else
    {
        // The character of the first session, as the realm listed it at login.
        ASSERT_EQ(NetGameClientGetCharacterCount(), 1u);
        NetCharacter c;
        ASSERT_TRUE(NetGameClientGetCharacter(0, &c));
        EXPECT_EQ(IName(c), kCharacter);
        EXPECT_EQ(c.dataBytes, 6u);
        EXPECT_EQ(memcmp(c.data, "realm\1", 6), 0);
        EXPECT_NE(Bytes(c.id, c.id + 16), Bytes(16, 0));
    }

    Run([] { NetGameClientCharacterPlay(kCharacter); });
    const Bytes play = Await(NET_EVENT_CHARACTER_PLAY);
    ASSERT_EQ(play.size(), 88u);
    ASSERT_EQ(LeLoad32(play.data()), 0u) << "character play error";
    const Bytes record(play.begin() + 60, play.begin() + 84);
    EXPECT_EQ(LeLoad16(record.data()), 2u); // an IPv4 address

    Run([&] { NetGameClientGameConnect(21, 22, record.data(), 23, 24, 25); });
    EXPECT_EQ(LeLoad32(Await(kEventGameConnect).data()), 0u);
    // The game server's ping arrives once the connection is up.
    Await(NET_EVENT_PING);
    uint32_t newest = 0, mean = 0;
    NetGameClientGetPing(&newest, &mean);
    EXPECT_EQ(newest, 1u);

    Run([] { NetGameClientLogout(); });
    EXPECT_EQ(LeLoad32(Await(NET_EVENT_LOGIN_STATE).data()), 0u);
}

// ---- The test: the client's side twice against one realm -----------------------------------------

// Where each text of `steps` comes in the log, in order; false when one is missing.
::testing::AssertionResult ILogShowsInOrder(const std::string& log, const std::vector<std::string>& steps)
{
    size_t at = 0;
    for (const std::string& step : steps)
    {
        at = log.find(step, at);
        if (at == std::string::npos)
            return ::testing::AssertionFailure() << "the realm's log lacks \"" << step << "\":\n" << log;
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
        const RealmSessionRun run =
            RunRealmSession(root.Path(), {self, "--gtest_filter=RealmRoadClient.Road"}, env, kRoadLimitMs);
        ASSERT_TRUE(WIFEXITED(run.status)) << run.output << run.realmLog;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output << run.realmLog;
        EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
        std::vector<std::string> steps = {"auth: connection 1 (login) from build",
                                          "auth: hello to connection 1",
                                          "portal: session",
                                          "portal: demo logged in",
                                          "portal: demo has one game account",
                                          "portal: login token for demo",
                                          "auth: demo logged in with a portal token (Portal)"};
        if (std::string(step) == "create")
            steps.insert(steps.end(), {"auth: demo created Aril Venn"});
        else
            steps.back() += ", 1 characters";
        steps.insert(steps.end(), {"auth: demo plays Aril Venn on the game server", "game: connection 1 from build",
                                   "game: system report of connection 1", "game: platform report of connection 1",
                                   "auth: demo logged out", "stopped"});
        EXPECT_TRUE(ILogShowsInOrder(run.realmLog, steps));
    }
}

} // namespace
