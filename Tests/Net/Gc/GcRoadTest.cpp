// The road to the servers against the test realm: connect, key agreement and hello, login with a
// token, character play, game connection with its hello and reports, ping and status, logout;
// the authentication file; hostile servers.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Base/Os/OsGamepad.h"
#include "Base/Os/OsInput.h"
#include "Base/Os/OsSys.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Event/Event.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Gc/GcConn.h"
#include "Net/Gc/NetGameClient.h"
#include "Tests/Support/NetClientContext.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/Realm/RealmAccountCreate.h"
#include "Tests/Support/Realm/RealmPortal.h"
#include "Tests/Support/Realm/RealmServer.h"
#include "Tests/Support/Realm/RealmShop.h"
#include "Tests/Support/TestSupport.h"

#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace Realm;
using Bytes = std::vector<uint8_t>;

// Create is a plain function without access to the fixture, so it reads the ports from here; they
// must be set before EventCreateContext runs it. The authentication script also reads s_gamePort,
// on the server's thread, to hand out the game server's address.
unsigned s_authPort, s_gamePort, s_portalPort;
// Set by a test's body, read by the game server's script on the server's thread.
std::atomic<bool> s_holdPlay;
// The answer to an account creation request: the realm's (a new address made, a known one
// refused) unless s_holdCreate keeps it back.
std::atomic<bool> s_holdCreate;
// Guards s_made once the authentication server runs: its script adds to the list on the server's
// thread while a test reads it.
std::mutex s_madeLock;
std::vector<Realm::AccountRequest> s_made;
// SetUp clears s_agents but not this flag, so a test that sets it must put it back itself.
bool s_lookUpAuthServer; // no command-line server: the host name is looked up
bool s_agents;            // the client's context holds agents on a 10000-unit world
// How many catalogue entries the script sends in answer to message 39. A test sets it before it
// asks for the catalogue.
unsigned s_catalogItems;
// The realm's store answers the authentication server's store requests while set.
std::atomic<Shop*> s_shop;


// Reads a little-endian word at a byte offset of an event or connect record. The caller must know
// that four bytes are there; most tests check the record's size first.
uint32_t W32(const Bytes& b, size_t at)
{
    return LeLoad32(b.data() + at);
}

// Makes a recognisable 16-byte id that counts up from its first byte: IId(0x40) is 0x40 to 0x4F.
// The tests use first bytes at least 16 apart, so no two ids share a byte and a field filled from
// the wrong id shows.
Bytes IId(uint8_t first)
{
    Bytes id(16);
    for (unsigned k = 0; k < 16; ++k)
        id[k] = (uint8_t)(first + k);
    return id;
}

// Reads a fixed text field of a record. chars is the field's capacity: the text ends at the first
// zero or, when it fills the field, at the capacity. All of the field up to that point must lie
// inside the record.
std::u16string IText(const Bytes& b, size_t at, size_t chars)
{
    std::u16string s;
    for (size_t k = 0; k < chars; ++k)
    {
        const char16_t ch = (char16_t)LeLoad16(b.data() + at + 2 * k);
        if (!ch)
            break;
        s.push_back(ch);
    }
    return s;
}

// Runs the network client against two scripted servers and a portal on the local machine. A test
// sets the scripts first, then calls Start, passes client calls to Run and waits with RunUntil or
// RunUntilEvent for what comes back. The scripts run on the servers' threads, so what they share
// with a test is atomic, locked or set before the request that reads it.
class GcRoadTest : public NetClientContextTest
{
protected:
    // The last argument matches the connect record that each server takes: four words, 16 bytes,
    // for authentication and the 64 bytes that the first test compares for the game.
    GcRoadTest()
        : auth(kAuthServerRecv, kAuthServerSend, 16), game(kGameServerRecv, kGameServerSend, 64)
    {
    }

    // The client's context: the network client on the test's servers.
    static void Create(const EventHandlerHdr*, const void*)
    {
        const std::u16string host = u"127.0.0.1:" + Widen(std::to_string(s_authPort).c_str());
        // With no server set, the client looks up the authentication host by name and connects to
        // the default port, the first argument of NetGameClientInit below.
        if (!s_lookUpAuthServer)
            NetGameClientSetAuthServer(host.c_str());
        ASSERT_EQ(NetGameClientInit(s_gamePort, u"127.0.0.1", s_portalPort), 1);
        EventRegisterHandler(EVENT_POST, OnPost, -1);
        if (s_agents)
        {
            // The agents of these tests need a world to stand in and a definition to be made from,
            // but no behaviour: the notify function does nothing and the agent's id serves as the
            // pointer to return.
            AgentSetWorldRect({0, 0, 10000, 10000});
            AgentRegisterDef(1, [](uint32_t agent, uint32_t, uint32_t, AgentNotifyFunc* notify, float*, uint32_t*) {
                *notify = [](const AgentNotifyData*) {};
                return (void*)(uintptr_t)agent;
            });
        }
    }

    void SetUp() override
    {
        BeginTestMode();
        s_agents = false;
        // The game commands keep state outside the context, so it is cleared here or one test's
        // values would show in the next.
        GcGameCmdResetForTests();
    }

    void TearDown() override
    {
        // The context ends first, while the servers still run, so the client closes its
        // connections against live peers. Stopping the servers first would make each test end with
        // dropped connections instead.
        EndContext();
        auth.Stop();
        game.Stop();
        portal.Stop();
        EndTestMode();
    }

    // The order matters. A server's port is known only once it has started, Create reads the
    // ports, and the client connects as soon as Create has run. So the servers start first, the
    // ports are copied next and the context is made last. Scripts must be in place before this
    // call.
    void Start()
    {
        ASSERT_TRUE(auth.Start());
        ASSERT_TRUE(game.Start());
        // HostileAuthenticationServers calls Start once for each of its cases and stops only the
        // other two servers between them, so the portal may be running already.
        if (!portal.Port())
        {
            ASSERT_TRUE(portal.Start());
        }
        s_portalPort = portal.Port();
        s_authPort = auth.Port();
        s_gamePort = game.Port();
        m_context = EventCreateContext(Create, 0, nullptr, nullptr);
        ASSERT_TRUE(m_context);
        Step();
    }

    // Connects and logs in with a token.
    void Login()
    {
        // Waits for the login state and not only for the login event, because the state follows it
        // and would otherwise turn up among the caller's events. The events are cleared at the
        // end, but the messages the server received are not: counts and indexes into
        // auth.Received() still include the greetings and the login.
        ScriptAuth();
        Start();
        ASSERT_TRUE(RunUntilEvent(NET_EVENT_HELLO));
        const Bytes userId = IId(0xA0), token = IId(0xB0);
        Run([&] { NetGameClientLoginWithToken(userId.data(), token.data(), u"kestrel", u"", u"Portal"); });
        ASSERT_TRUE(RunUntilEvent(NET_EVENT_LOGIN_STATE));
        g_netEvents.clear();
    }

    // Counts over all the messages the server holds, so the numbers add up within a test: the
    // account creation test expects 3 for its third request.
    unsigned CountReceived(uint16_t id)
    {
        unsigned n = 0;
        for (const Message& m : auth.Received())
            n += m.id == id;
        return n;
    }

    // The authentication server's script: a hello after the client's second message, the login
    // and character play replies.
    void ScriptAuth()
    {
        auth.onMessage = [](Server& s, Server::Conn& c, const Message& m)
        {
            // The store sees each message first while a test has set one. A message it does not
            // answer goes on to the script below, so login works the same with and without a
            // store.
            if (Shop* shop = s_shop.load(); shop && shop->Answer(s, c, m))
                return;
            switch (m.id)
            {
            case 2:
                // Tests depend on both values: 0xABCD1234 goes into the proof of a password
                // change, and 3 comes back as the first word of the hello event.
                s.Send(c, 1, {W(0xABCD1234), W(3)});
                break;
            case 56:
            {
                // The first word of a request is its transaction number, and a reply must repeat
                // it or the client cannot match the two. All six messages of this login reply
                // carry it.
                const uint32_t trans = m.values[0].words[0];
                s.Send(c, 20, {W(trans), W(2)});
                s.Send(c, 7, {W(trans), B(IId(0x40)), W(5), T(u"Aril Venn"), B({1, 2, 3})});
                s.Send(c, 7, {W(trans), B(IId(0x50)), W(6), T(u"Tamsin Oro"), B({})});
                // The mask is read as 64 bits, least significant byte first: 0x40 in byte 7 is bit
                // 7 * 8 + 6 = 62, the one the rights check of the first test looks for.
                Bytes access = {0x01, 0, 0, 0, 0, 0, 0, 0x40};
                Bytes feature = {0x10, 0, 0, 0, 0, 0, 0, 0};
                // Feature counts {id 5: 2}, {id 1: 9}, unsorted.
                Bytes features = {5, 0, 2, 0, 1, 0, 9, 0};
                s.Send(c, 17, {W(trans), W(2), W(77), B(access), B(feature), B(IId(0x10)),
                               B(IId(0x40)), W(3), B(features), W(1), W(4)});
                s.Send(c, 22, {W(trans), B({7, 7, 7})});
                s.Send(c, 27, {W(trans), W(11), W(12), W(0)});
                break;
            }
            case 39:
            {
                const uint32_t trans = m.values[0].words[0];
                // Each entry can be told from the others by its product, 1000 + k, and by the
                // first float of v1, which is k. The client spreads the entries over separate
                // arrays, and these values let the test find entry k again in each. Message 29
                // comes last, with the discount flag 1 and the currency 840.
                for (unsigned k = 0; k < s_catalogItems; ++k)
                {
                    Bytes v1(16), v2(16), v3(16);
                    const float x = (float)k;
                    memcpy(v1.data(), &x, 4);
                    s.Send(c, 35, {W(trans), W(1000 + k), B(v1), B(v2), B(v3), T(u"Item")});
                }
                s.Send(c, 29, {W(trans), W(1), W(840)});
                break;
            }
            case 44:
                // The order number, 6, goes out ahead of the result, since the result closes the
                // transaction that the number belongs to.
                s.Send(c, 28, {W(m.values[0].words[0]), W(6)});
                s.Send(c, 3, {W(m.values[0].words[0]), W(0)});
                break;
            case 11:
                // Districts 0, 3 and 12 (only counted in the total).
                s.Send(c, 26, {W(m.values[0].words[0]), W(3), W(0), W(10), W(3), W(20), W(12), W(5)});
                break;
            case 37:
            case 41:
            {
                // A record of one repeated byte is enough for travel: the test only checks that it
                // reaches the event at its offset.
                Bytes record(24, 0x33);
                s.Send(c, 9, {W(m.values[0].words[0]), W(50), W(60), B(record), W(70)});
                break;
            }
            case 25:
            case 26:
            case 12:
            case 7:
            case 42:
                // These requests need no data back, only a result word of 0 for success under
                // their own transaction number.
                s.Send(c, 3, {W(m.values[0].words[0]), W(0)});
                break;
            case Realm::kAuthAccountCreate:
            {
                Realm::AccountRequest request;
                // No reply goes out for a request that is held back or cannot be read, so on the
                // client it stays open until it is cancelled.
                if (s_holdCreate || !Realm::ReadAccountRequest(m, &request))
                    break;
                std::lock_guard<std::mutex> lock(s_madeLock);
                // Starts as true for a name that is not plausible, so such a name and one made
                // before are refused alike with 5. Only an accepted request is kept, so a refused
                // one does not count as made.
                bool known = !Realm::AccountNamePlausible(request.name);
                for (const Realm::AccountRequest& made : s_made)
                    known = known || made.name == request.name;
                if (!known)
                    s_made.push_back(request);
                s.Send(c, 3, {W(request.trans), W(known ? 5 : 0)});
                break;
            }
            // A chunk shorter than 512 bytes is taken as the last. Data whose length is a multiple
            // of 512 would get no answer from this script unless an empty chunk followed, so a
            // test's data has to end in a short one.
            case 32:
                // The last chunk of an upload is answered.
                if (m.values[1].bytes.size() < 512)
                    s.Send(c, 3, {W(m.values[0].words[0]), W(0)});
                break;
            case 10:
            {
                // Without a reply the transaction stays open on the client, which is what the test
                // of waiting and cancelled transactions needs.
                if (s_holdPlay)
                    break;
                const uint32_t trans = m.values[0].words[0];
                Bytes noFeatures;
                // Whatever name was asked for, the reply makes IId(0x50) the current character,
                // the id that the login reply gave to Tamsin Oro. The game connection's hello is
                // later expected to carry it.
                s.Send(c, 17, {W(trans), W(0), W(0), B(Bytes(8)), B(Bytes(8)), B(IId(0x10)),
                               B(IId(0x50)), W(0), B(noFeatures), W(0), W(0)});
                // Builds the game server's address: family 2 least significant byte first, the
                // port most significant byte first, then 127.0.0.1. Port 6000 is 0x1770 and goes
                // in as 0x17, 0x70. Only the first and last byte of the address are written, since
                // the middle two are zero already.
                Bytes record(24, 0);
                LeStore16(record.data(), 2);
                record[2] = (uint8_t)(s_gamePort >> 8); // network order
                record[3] = (uint8_t)s_gamePort;
                record[4] = 127;
                record[7] = 1;
                s.Send(c, 8, {W(trans), W(4), B(record), W(0)});
                break;
            }
            default:
                break;
            }
        };
    }

    Server auth, game;
    Portal portal;
};

TEST_F(GcRoadTest, LoginCharacterPlayGameConnectionAndLogout)
{
    ScriptAuth();
    // Goes out as soon as the game connection is ready. The 123 is what the ping check below
    // expects as newest value and as mean, and the empty message 12 asks for the status answer
    // expected as the third message.
    game.onReady = [](Server& s, Server::Conn& c)
    {
        s.Send(c, 13, {W(123)});
        s.Send(c, 12, {});
    };
    Start();
    // Connect, key agreement, the client's two greetings and the server's hello.
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_HELLO));
    EXPECT_EQ(W32(FindEvent(NET_EVENT_HELLO)->bytes, 0), 3u);
    ASSERT_EQ(auth.ConnectRecords().size(), 1u);
    const Bytes connect = auth.ConnectRecords()[0];
    EXPECT_EQ(W32(connect, 0), 0x000C0400u);
    EXPECT_EQ(W32(connect, 4), BuildGetId());
    EXPECT_EQ(W32(connect, 8), ProductGetId());
    EXPECT_EQ(W32(connect, 12), 4u);
    // The hello event can be seen before the server's thread has taken in the client's answer to
    // it, so the count is waited for before the messages are read by index.
    ASSERT_TRUE(RunUntil([this] { return auth.Received().size() >= 4; }));
    std::vector<Message> got = auth.Received();
    EXPECT_EQ(got[0].id, 1);
    EXPECT_EQ(got[1].id, 2);
    EXPECT_EQ(got[1].values[0].words[0], BuildGetId());
    EXPECT_EQ(got[2].id, 0); // keep-alive
    EXPECT_EQ(got[3].id, 35);
    EXPECT_EQ(got[3].values[0].words[0], 0u); // no authentication file yet

    // Login with a portal token.
    const Bytes userId = IId(0xA0), token = IId(0xB0);
    Run([&] { NetGameClientLoginWithToken(userId.data(), token.data(), u"kestrel", u"", u"Portal"); });
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_LOGIN));
    const Bytes login = FindEvent(NET_EVENT_LOGIN)->bytes;
    ASSERT_EQ(login.size(), 352u);
    // The expected record is built whole, from zeros, and compared in one go, so a stray byte in
    // padding or behind a text fails the test too. For the same reason putText writes no
    // terminator: the zeros are there.
    Bytes want(352, 0);
    auto putText = [&](size_t at, const std::u16string& s)
    {
        for (size_t k = 0; k < s.size(); ++k)
            LeStore16(want.data() + at + 2 * k, s[k]);
    };
    putText(4, u"Portal");
    putText(68, u"kestrel");
    LeStore32(want.data() + 260, 2);     // territory
    LeStore32(want.data() + 272, 2);     // login-time account value
    LeStore32(want.data() + 276, 77);    // the value the client does not keep
    LeStore32(want.data() + 280, 3);     // account type
    memcpy(want.data() + 284, IId(0x10).data(), 16);
    memcpy(want.data() + 300, IId(0x40).data(), 16);
    const uint8_t access[8] = {0x01, 0, 0, 0, 0, 0, 0, 0x40};
    memcpy(want.data() + 320, access, 8);
    want[328] = 0x10;
    LeStore32(want.data() + 336, 1);
    LeStore32(want.data() + 340, 4);
    LeStore32(want.data() + 344, 11);
    LeStore32(want.data() + 348, 12);
    EXPECT_EQ(login, want);
    // Message 4 must be there by now, since the login event needed the server's reply to it. The
    // index follows from the four messages checked above.
    got = auth.Received();
    const Message& loginMsg = got[4];
    ASSERT_EQ(loginMsg.id, 56);
    EXPECT_EQ(loginMsg.values[1].bytes, userId);
    EXPECT_EQ(loginMsg.values[2].bytes, token);
    EXPECT_EQ(loginMsg.values[4].text, u"Portal");
    // Event 43 follows the login; the first listed character became current.
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_LOGIN_STATE));
    EXPECT_EQ(W32(FindEvent(NET_EVENT_LOGIN_STATE)->bytes, 0), 1u);
    EXPECT_EQ(NetGameClientGetCharacterCount(), 2u);
    EXPECT_EQ(NetGameClientGetAccountFeatureCount(1), 9u);
    EXPECT_EQ(NetGameClientGetAccountFeatureCount(5), 2u);
    EXPECT_EQ(NetGameClientGetAccountFeatureCount(3), 0u);
    // Type rights: the access mask's bit 62 grants 0x3F for account type 3.
    EXPECT_EQ(NetGameClientGetAccountAccessFlags(1) & 0xFF, 0x3Fu);
    EXPECT_EQ(NetGameClientGetAccountAccessFlags(0) & 0xFF, 0x01u);

    // Character play.
    g_netEvents.clear();
    // The second character is played on purpose: the first became current at login, so the ids in
    // the play event and the game hello show whether the choice took effect.
    Run([] { NetGameClientCharacterPlay(u"Tamsin Oro"); });
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_CHARACTER_PLAY));
    const Bytes play = FindEvent(NET_EVENT_CHARACTER_PLAY)->bytes;
    ASSERT_EQ(play.size(), 88u);
    EXPECT_EQ(W32(play, 0), 0u);
    EXPECT_EQ(IText(play, 4, 20), u"Tamsin Oro");
    EXPECT_EQ(Bytes(play.begin() + 44, play.begin() + 60), IId(0x50));
    EXPECT_EQ(W32(play, 84), 4u);
    // The last 24 bytes before the final word are the address record the script built. It goes to
    // NetGameClientGameConnect unchanged, and that is how the client finds the game server's port.
    Bytes record(play.begin() + 60, play.begin() + 84);

    // Game connection with the record the authentication server handed out.
    g_netEvents.clear();
    Run([&] { NetGameClientGameConnect(21, 22, record.data(), 23, 24, 25); });
    ASSERT_TRUE(RunUntilEvent(30));
    EXPECT_EQ(W32(FindEvent(30)->bytes, 0), 0u);
    ASSERT_EQ(game.ConnectRecords().size(), 1u);
    const Bytes hello = game.ConnectRecords()[0];
    // The two ids come from the authentication server's message 17. IId(0x10) was the same in both
    // of its replies, while IId(0x50) replaced the IId(0x40) of the login when the character was
    // played. The five numbers 21 to 25 are the arguments of the connect call, all different so
    // that a swap shows.
    Bytes helloWant(64, 0);
    LeStore32(helloWant.data(), 0x000C0500);
    LeStore32(helloWant.data() + 4, BuildGetId());
    LeStore32(helloWant.data() + 8, ProductGetId());
    LeStore32(helloWant.data() + 12, 21);
    LeStore32(helloWant.data() + 16, 22);
    LeStore32(helloWant.data() + 20, 23);
    memcpy(helloWant.data() + 24, IId(0x10).data(), 16);
    memcpy(helloWant.data() + 40, IId(0x50).data(), 16);
    LeStore32(helloWant.data() + 56, 24);
    LeStore32(helloWant.data() + 60, 25);
    EXPECT_EQ(hello, helloWant);
    // Reports 10 and 11 with one new client id; the status answer; the ping recorded.
    ASSERT_TRUE(RunUntil([this] { return game.Received().size() >= 3; }));
    got = game.Received();
    ASSERT_EQ(got[0].id, 10);
    ASSERT_EQ(got[1].id, 11);
    // Both reports must carry one and the same client id, and a later check makes sure that it is
    // not sixteen zeros, which would also be equal.
    EXPECT_EQ(got[0].values[0].bytes, got[1].values[0].bytes);
    // The system report, field by field, from the system information.
    OsSystemInfo info;
    // The test runs in the same process as the client, so asking for the system information again
    // gives the values that the report must hold.
    OsGetSystemInfo(&info);
    const std::vector<Value>& system = got[0].values;
    ASSERT_EQ(system.size(), 14u);
    EXPECT_EQ(system[1].words[0], info.osMajor);
    EXPECT_EQ(system[2].words[0], info.osMinor);
    EXPECT_EQ(system[3].words[0], info.osBuild);
    EXPECT_EQ(system[4].bytes, Bytes(info.cpuVendor, info.cpuVendor + 12));
    // Only the low 12 bits of the signature are reported: 0x12345 would go out as 0x345.
    EXPECT_EQ(system[5].words[0], info.cpuSignature & 0xFFFu);
    EXPECT_EQ(system[6].words[0], info.processors);
    EXPECT_EQ(system[7].words[0], info.memoryMb);
    EXPECT_EQ(system[8].words[0], info.directXLevel);
    EXPECT_EQ(system[9].words[0], info.videoId1);
    EXPECT_EQ(system[10].words[0], info.videoId2);
    EXPECT_EQ(system[11].words[0], info.videoMemoryMb);
    const std::vector<Value>& platform = got[1].values;
    ASSERT_EQ(platform.size(), 7u);
    EXPECT_EQ(platform[1].words[0], 0u); // not a handheld
    EXPECT_EQ(platform[2].words[0], 0u); // no gamepads in the test
    EXPECT_EQ(platform[3].words[0], info.memoryMb);
    EXPECT_EQ(platform[4].words[0], info.processors);
    EXPECT_NE(got[0].values[0].bytes, Bytes(16, 0));
    EXPECT_EQ(got[1].values[5].text, u"Windows");
    EXPECT_EQ(got[1].values[6].text,
              std::u16string(ProductGetShortName()) + u"/" + Widen(std::to_string(BuildGetId()).c_str()) +
                  u".0 (Win32)");
    EXPECT_GT(got[1].values[3].words[0], 0u); // physical memory in MB
    ASSERT_EQ(got[2].id, 9);
    EXPECT_EQ(got[2].values[0].words[0], 40u); // no frame rate yet
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_PING));
    uint32_t newest = 0, mean = 0;
    NetGameClientGetPing(&newest, &mean);
    EXPECT_EQ(newest, 123u);
    EXPECT_EQ(mean, 123u);

    // Logout.
    g_netEvents.clear();
    Run([] { NetGameClientLogout(); });
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_LOGIN_STATE));
    EXPECT_EQ(W32(FindEvent(NET_EVENT_LOGIN_STATE)->bytes, 0), 0u);
    // The event is the client's own and does not wait for the server, so the arrival of message 13
    // is waited for separately.
    ASSERT_TRUE(RunUntil([this] {
        for (const Message& m : auth.Received())
            if (m.id == 13)
                return true;
        return false;
    }));
}

TEST_F(GcRoadTest, AuthenticationFileIsKeptAsArchiveFile10)
{
    const Bytes content = {'m', 'o', 't', 'd', ' ', 'o', 'f', ' ', 't', 'h', 'e', ' ', 'd', 'a', 'y'};
    // Answers the greeting with a hello and then the file: a header of size and CRC followed by
    // the content. That is 8 + 15 = 23 bytes, cut after 10, so the first chunk holds the header
    // and two bytes of content and the second the other 13.
    auth.onMessage = [&](Server& s, Server::Conn& c, const Message& m)
    {
        if (m.id == 2)
        {
            s.Send(c, 1, {W(1), W(0)});
            Bytes file(8);
            LeStore32(file.data(), (uint32_t)content.size());
            LeStore32(file.data() + 4, CrcCompute(0, content.data(), content.size()));
            file.insert(file.end(), content.begin(), content.end());
            // In two chunks, then the empty one that ends the transfer.
            s.Send(c, 23, {B(Bytes(file.begin(), file.begin() + 10))});
            s.Send(c, 23, {B(Bytes(file.begin() + 10, file.end()))});
            s.Send(c, 23, {B({})});
        }
    };
    Start();
    // The file counts as pending from the start, before the server has sent a byte of it, until
    // its event is posted. The check therefore stands directly after Start, ahead of any waiting.
    EXPECT_EQ(NetGameClientMotdPending(), 1);
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_AUTH_FILE));
    EXPECT_EQ(NetGameClientMotdPending(), 0);
    HFile file = FileOpenArchiveId({}, GC_AUTH_FILE_ID, 0, FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(file);
    unsigned bytes = 0;
    // The locked data belongs to the file, so it is compared before the unlock, and the unlock
    // comes before the handle is closed.
    const uint8_t* data = (const uint8_t*)FileLockData(file, &bytes);
    EXPECT_EQ(Bytes(data, data + bytes), content);
    FileUnlockData(file, data);
    HandleClose(file);
}

// The client quits in the same turn of its context in which the authentication connection
// completes (as the client does when its interface cannot start): the connected notice is still
// queued when the network shuts down, and the shutdown must end all the same.
TEST_F(GcRoadTest, ShutdownInTheTurnTheConnectionCompletesEnds)
{
    Start();
    Run(
        [this]
        {
            // Ends the client that Create started, so that the connection made below begins and
            // completes inside this one turn. The count of accepted connections is taken before
            // the new start, which lets the wait see the new one.
            NetGameClientShutdown();
            const unsigned accepted = auth.Accepted();
            NetGameClientSetAuthServer((u"127.0.0.1:" + Widen(std::to_string(s_authPort).c_str())).c_str());
            ASSERT_EQ(NetGameClientInit(s_gamePort, u"127.0.0.1", s_portalPort), 1);
            // The server accepts and the client's connected notice is posted to this context,
            // which is busy here until the shutdown has returned.
            ASSERT_TRUE(WaitUntil([&] { return auth.Accepted() > accepted; }));
            // The server's accept does not prove that the client's side has posted its notice yet,
            // and the context cannot run to show it. The pause gives that notice time to be queued
            // before the shutdown.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            NetGameClientShutdown();
            // Starts the client again so that TearDown finds the context as it does after the
            // other tests, with a running network to end.
            ASSERT_EQ(NetGameClientInit(s_gamePort, u"127.0.0.1", s_portalPort), 1);
        });
}

TEST_F(GcRoadTest, AnEmptyAuthenticationFileRemovesTheStoredOne)
{
    const Bytes old = {'o', 'l', 'd'};
    // The file is stored before Start because the client reports the CRC of what it holds in its
    // answer to the hello.
    HFile stored = FileOpenArchiveId({}, GC_AUTH_FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(stored);
    FileWrite(stored, old.data(), (unsigned)old.size());
    HandleClose(stored);
    auth.onMessage = [&](Server& s, Server::Conn& c, const Message& m)
    {
        if (m.id == 2)
        {
            s.Send(c, 1, {W(1), W(0)});
            // Size 0 and the CRC-32 of nothing, 0: an empty file, no data after the header.
            s.Send(c, 23, {B(Bytes(8, 0))});
            s.Send(c, 23, {B({})});
        }
    };
    Start();
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_AUTH_FILE));
    // The hello reported the stored file's CRC; the empty file replaced it by none.
    ASSERT_TRUE(RunUntil([this] {
        for (const Message& m : auth.Received())
            if (m.id == 35)
                return true;
        return false;
    }));
    for (const Message& m : auth.Received())
    {
        if (m.id == 35)
        {
            // The value must be that of the old content even though the empty file arrives right
            // behind the hello. The first test covers the other case, where no file is stored and
            // 0 is reported.
            EXPECT_EQ(m.values[0].words[0], CrcCompute(0, old.data(), old.size()));
        }
    }
    EXPECT_FALSE(FileOpenArchiveId({}, GC_AUTH_FILE_ID, 0, FILE_OPEN_READ, nullptr));
}

// One row of the table below. after2 runs on the server's thread when the client's second message
// arrives; keySplits is the number of pieces in which the key reply is sent, and beforeKey holds
// bytes sent ahead of it. A null logged means that no particular line is asked for. beforeKey
// stands last with a default so that most rows can leave it out.
struct HostileCase
{
    const char* name;
    std::function<void(Server&, Server::Conn&)> after2;
    unsigned keySplits;
    bool survives;
    const char16_t* logged; // the client's log line of the failure
    Bytes beforeKey = {};
};

TEST_F(GcRoadTest, HostileAuthenticationServers)
{
    const HostileCase cases[] = {
        {"handshake in three reads", [](Server& s, Server::Conn& c) { s.Send(c, 1, {W(1), W(9)}); },
         3, true, nullptr},
        {"message cut mid-field",
         [](Server& s, Server::Conn& c) { s.SendRaw(c, {1, 0, 1, 2}), s.Close(c); }, 1, false,
         nullptr},
        {"length beyond the maximum",
         [](Server& s, Server::Conn& c) { s.SendRaw(c, {4, 0, 1, 0, 0, 0, 0x01, 0x08}); }, 1, false,
         u"string length above its maximum"},
        {"unknown message id", [](Server& s, Server::Conn& c) { s.SendRaw(c, {5, 0}); }, 1, false,
         u"unknown message id"},
        {"reply to no transaction",
         [](Server& s, Server::Conn& c) { s.Send(c, 3, {W(999), W(0)}), s.Send(c, 1, {W(1), W(9)}); },
         1, true, nullptr},
        {"data before the handshake", [](Server&, Server::Conn&) {}, 1, false,
         u"unknown handshake packet type", {0x81, 0x00, 0x17, 0x42}},
        {"oversized authentication file",
         [](Server& s, Server::Conn& c)
         {
             s.Send(c, 1, {W(1), W(9)});
             // Nine chunks of 4096 bytes make 36864, with no empty chunk to end the transfer. The
             // client has to stop by itself, and its log line says why.
             for (int k = 0; k < 9; ++k)
                 s.Send(c, 23, {B(Bytes(4096, 0x41))});
         },
         1, false, u"transfer over"},
    };
    for (const HostileCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing: both servers stop, and the context of the case before
        // ends and the event system is reset, after which Start can make a new one. The first case
        // has no context yet, hence the test of m_context.
        auth.Stop();
        game.Stop();
        if (m_context)
        {
            EndContext();
            EventResetForTests();
        }
        g_netEvents.clear();
        g_netActions.clear();
        auth.keyReplySplits = c.keySplits;
        auth.beforeKey = c.beforeKey;
        auth.onMessage = [&c](Server& s, Server::Conn& conn, const Message& m)
        {
            if (m.id == 2)
                c.after2(s, conn);
        };
        // The number of closed connections runs on from case to case, so only a rise above this
        // value belongs to the case at hand. The log queue is also made before Start, since the
        // failure may be logged while Start is still running.
        const unsigned closedBefore = auth.Closed();
        LogQueue* log = LogQueueCreate(0);
        Start();
        if (c.survives)
        {
            // Surviving means two things: the hello gets through and the connection was not closed
            // along the way. A reply to no transaction, for one, must simply be passed over.
            ASSERT_TRUE(RunUntilEvent(NET_EVENT_HELLO));
            EXPECT_EQ(auth.Closed(), closedBefore);
        }
        else
        {
            // The client drops the connection with a logged error and posts nothing of it.
            ASSERT_TRUE(RunUntil([&] { return auth.Closed() > closedBefore; }));
            EXPECT_EQ(FindEvent(NET_EVENT_AUTH_FILE), nullptr);
            EXPECT_EQ(NetGameClientIsLoggedIn(), 0);
            if (c.logged)
            {
                EXPECT_TRUE(ReadLogUntil(log, c.logged));
            }
        }
        LogQueueDestroy(log);
    }
}

// Gives the id as its bytes lie in memory, which is the form message 56 carries. Their order is
// not that of the digits in the text, so the text cannot be compared directly.
Bytes IGuidBytes(const char* text)
{
    Guid guid;
    EXPECT_TRUE(GuidFromString(&guid, Widen(text).c_str()));
    Bytes out(16);
    memcpy(out.data(), &guid, 16);
    return out;
}

TEST_F(GcRoadTest, PortalSessionGameAccountsTokenAndLogin)
{
    ScriptAuth();
    portal.ScriptSuccess();
    Start();
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_HELLO));
    // One call leads through four portal requests, each needing the one before: the session, the
    // login inside it, the list of game accounts, and the token for the account found. Only then
    // does the client log in to the authentication server, with the user id and the token.
    Run([] { NetGameClientPortalLogin(u"kestrel", u"Secret9", nullptr); });
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_LOGIN));
    const Bytes login = FindEvent(NET_EVENT_LOGIN)->bytes;
    ASSERT_EQ(login.size(), 352u);
    EXPECT_EQ(W32(login, 0), 0u);
    EXPECT_EQ(IText(login, 4, 32), u"Portal");
    EXPECT_EQ(IText(login, 68, 64), u"kestrel");

    const std::vector<Portal::Request> requests = portal.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/Spawned/WebGate/session/create.xml");
    // The first request has no session yet and sends 0 in its place; those after it send the
    // session id that the first reply gave.
    EXPECT_EQ(requests[0].authorization, "Ostrel 0");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, "/Spawned/WebGate/users/login.xml");
    EXPECT_EQ(requests[1].authorization, "Ostrel S3SS10N-77");
    // The password travels as base64 inside the form: Secret9 becomes U2VjcmV0OQ==.
    EXPECT_EQ(requests[1].body, "<Request>\n\t<GameCode>vy1</GameCode>\n\t<LoginName>kestrel</LoginName>\n"
                                "\t<Provider>Portal</Provider>\n\t<Password>U2VjcmV0OQ==</Password>\n</Request>\n");
    EXPECT_EQ(requests[2].path, "/Spawned/WebGate/my_account/game_accounts.xml");
    EXPECT_EQ(requests[2].body, "<Request>\n\t<GameCode>vy1</GameCode>\n</Request>\n");
    EXPECT_EQ(requests[3].path, "/Spawned/WebGate/my_account/token.xml");
    EXPECT_EQ(requests[3].body, "<Request>\n\t<GameCode>vy1</GameCode>\n\t<AccountAlias>kestrel1</AccountAlias>\n</Request>\n");
    EXPECT_EQ(requests[3].authorization, "Ostrel S3SS10N-77");

    // Authentication message 56 carries the portal's user id and token.
    const Message* m56 = nullptr;
    // The list is copied into a local first because m56 points into it and is used after the loop.
    const std::vector<Message> got = auth.Received();
    for (const Message& m : got)
        if (m.id == 56)
            m56 = &m;
    ASSERT_TRUE(m56);
    EXPECT_EQ(m56->values[1].bytes, IGuidBytes(Portal::kUserId));
    EXPECT_EQ(m56->values[2].bytes, IGuidBytes(Portal::kToken));
    // No character was named: after the login the friend status 1 goes out.
    ASSERT_TRUE(RunUntil([this] {
        for (const Message& m : auth.Received())
            if (m.id == 14 && m.values[0].words[0] == 1)
                return true;
        return false;
    }));
}

// One wrong reply of the portal. path is the request it is given to, error the first word of the
// login event that must follow, and block the eight bytes that the login record then holds from
// offset 264.
struct PortalCase
{
    const char* name;
    std::string path;
    Portal::Reply reply;
    uint32_t error;
    uint8_t block[8];
};

TEST_F(GcRoadTest, HostilePortalRepliesFailTheLogin)
{
    const PortalCase cases[] = {
        {"404", "/session/create.xml", {404, ""}, 52, {52, 0}},
        {"503", "/session/create.xml", {503, "busy"}, 48, {48, 0}},
        {"302", "/session/create.xml", {302, ""}, 243, {243, 0}},
        {"400 with an Error element", "/users/login.xml",
         {400, "<Reply><error code=\"17\" server=\"0x3\" module=\"011\" line=\"120\" extra=\"x\"/></Reply>"},
         17, {17, 0, 3, 0, 9, 0, 120, 0}},
        {"400 with a non-numeric attribute", "/users/login.xml",
         {400, "<Error code=\"17x\" server=\"4\"/>"}, 243, {243, 0, 4, 0, 0, 0, 0, 0}},
        {"4 KB session id", "/session/create.xml",
         {200, "<Reply><Session>" + std::string(4096, 'S') + "</Session></Reply>"}, 243, {243, 0}},
        {"session id of 121 bytes", "/session/create.xml",
         {200, "<Reply><Session>" + std::string(121, 'S') + "</Session></Reply>"}, 243, {243, 0}},
        {"user id in lower case", "/users/login.xml",
         {200, "<Reply><userid>6B29FC40-CA47-1067-B31D-00DD010662DA</userid></Reply>"}, 243, {243, 0}},
        {"two game accounts", "/my_account/game_accounts.xml",
         {200, "<Reply><Row><Alias>a</Alias></Row><Row><Alias>b</Alias></Row></Reply>"}, 245, {}},
        {"no game account", "/my_account/game_accounts.xml", {200, "<Reply></Reply>"}, 244, {}},
        {"unreadable token", "/my_account/token.xml", {200, "<Reply><Token>nope</Token>"}, 243, {243, 0}},
    };
    Start();
    for (const PortalCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Restores all good replies before the one bad reply is put in, or the last case's failure
        // would stop this one at an earlier request. One client goes through all the cases, so
        // each also shows that a failed login leaves the next able to start.
        portal.ScriptSuccess();
        portal.SetReply(c.path, c.reply);
        g_netEvents.clear();
        Run([] { NetGameClientPortalLogin(u"kestrel", u"pw", nullptr); });
        ASSERT_TRUE(RunUntilEvent(NET_EVENT_LOGIN));
        const Bytes login = FindEvent(NET_EVENT_LOGIN)->bytes;
        ASSERT_EQ(login.size(), 352u);
        EXPECT_EQ(W32(login, 0), c.error);
        EXPECT_EQ(Bytes(login.begin() + 264, login.begin() + 272), Bytes(c.block, c.block + 8));
        EXPECT_EQ(NetGameClientIsLoggedIn(), 0);
    }
}

TEST_F(GcRoadTest, AuthDataGoesOutIn512ByteChunks)
{
    Login();
    // One byte more than two full chunks, so the upload has to end in a chunk of a single byte:
    // 512 + 512 + 1.
    Bytes data(1025);
    for (size_t k = 0; k < data.size(); ++k)
        data[k] = (uint8_t)(k * 7);
    int result = -1;
    Run([&] { result = NetGameClientSetAuthData((unsigned)data.size(), data.data()); });
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(RunUntilEvent(21));
    EXPECT_EQ(W32(FindEvent(21)->bytes, 0), 0u);
    std::vector<size_t> chunks;
    Bytes joined;
    uint32_t total = 0;
    for (const Message& m : auth.Received())
    {
        // Message 33 announces the total and the messages 32 bring the pieces, which must join to
        // exactly the data given.
        if (m.id == 33)
            total = m.values[1].words[0];
        if (m.id == 32)
        {
            chunks.push_back(m.values[1].bytes.size());
            joined.insert(joined.end(), m.values[1].bytes.begin(), m.values[1].bytes.end());
        }
    }
    EXPECT_EQ(total, 1025u);
    EXPECT_EQ(chunks, (std::vector<size_t>{512, 512, 1}));
    EXPECT_EQ(joined, data);
    TArray<uint8_t> stored;
    NetGameClientGetAuthData(&stored);
    EXPECT_EQ(Bytes(stored.begin(), stored.end()), data);
    // The same record again sends nothing.
    Run([&] { result = NetGameClientSetAuthData((unsigned)data.size(), data.data()); });
    EXPECT_EQ(result, 1);
    // There is no event to wait for when nothing is sent, so the client is given a hundred turns
    // in which a second upload would have started.
    for (int k = 0; k < 100; ++k)
        Step();
    EXPECT_EQ(CountReceived(33), 1u);
}

TEST_F(GcRoadTest, TransactionsRunOneAtATimeAndCancelByKind)
{
    // Set before the play requests so that their replies stay away. The flag is static and SetUp
    // leaves it alone; it has to be cleared at the end or character play would get no reply in
    // later tests.
    s_holdPlay = true;
    Login();
    Run([] {
        NetGameClientCharacterPlay(u"Aril Venn");
        NetGameClientCharacterPlay(u"Tamsin Oro");
    });
    ASSERT_TRUE(RunUntil([this] { return CountReceived(10) >= 1; }));
    // The second waits behind the first, which waits for its reply.
    for (int k = 0; k < 50; ++k)
        Step();
    EXPECT_EQ(CountReceived(10), 1u);
    EXPECT_EQ(CountEvents(NET_EVENT_CHARACTER_PLAY), 0u);
    // Cancelling the kind ends both with error 1, in order.
    Run([] { NetGameClientCancel(0x11); });
    ASSERT_TRUE(RunUntil([] { return CountEvents(NET_EVENT_CHARACTER_PLAY) == 2; }));
    std::vector<std::u16string> names;
    for (const NetPostedEvent& e : g_netEvents)
        if (e.id == NET_EVENT_CHARACTER_PLAY)
        {
            EXPECT_EQ(W32(e.bytes, 0), 1u);
            names.push_back(IText(e.bytes, 4, 20));
        }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Aril Venn", u"Tamsin Oro"}));
    // Still one: the second request was cancelled while it waited and must never have reached the
    // server.
    EXPECT_EQ(CountReceived(10), 1u);
    s_holdPlay = false;
}

TEST_F(GcRoadTest, ServerNoticesBecomeEventsOfTheirRecordSize)
{
    auth.onMessage = [](Server& s, Server::Conn& c, const Message& m)
    {
        if (m.id != 2)
            return;
        s.Send(c, 1, {W(1), W(0)});
        s.Send(c, 19, {W(0)}); // no account messages: nothing posted
        s.Send(c, 12, {W(9), T(u"Aril"), T(u"hello")});
        s.Send(c, 13, {W(5), W(6), T(u"one"), T(u"two")});
        s.Send(c, 32, {W(1), W(2), W(3), W(4), T(u"Vale")});
        s.Send(c, 3, {W(4242), W(0)}); // a reply to no transaction
    };
    Start();
    // The server sends its notices over one connection and the name record is the last of them to
    // post an event. Once it is here, the earlier ones have been handled, so a missing account
    // message event is really missing.
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_NAME_RECORD));
    EXPECT_EQ(FindEvent(NET_EVENT_ACCOUNT_MESSAGES), nullptr);
    // The text message counts its head and the text with its terminator, inside the record.
    const Bytes text = FindEvent(NET_EVENT_TEXT_MESSAGE)->bytes;
    // The head is a word and a name of 20 characters, 4 + 40 = 44 bytes. The text adds 6
    // characters of 2 bytes, five for hello and one for the terminator, which makes 56.
    ASSERT_EQ(text.size(), 44u + 2 * 6);
    EXPECT_EQ(W32(text, 0), 9u);
    EXPECT_EQ(IText(text, 4, 20), u"Aril");
    EXPECT_EQ(IText(text, 44, 6), u"hello");
    const Bytes server = FindEvent(NET_EVENT_SERVER_MESSAGE)->bytes;
    // Two words and two texts of 512 characters: 8 + 2 * 1024 = 2056. Unlike the text message,
    // this record does not shrink with its texts.
    ASSERT_EQ(server.size(), 2056u);
    EXPECT_EQ(IText(server, 8, 512), u"one");
    EXPECT_EQ(IText(server, 8 + 1024, 512), u"two");
    const Bytes name = FindEvent(NET_EVENT_NAME_RECORD)->bytes;
    ASSERT_EQ(name.size(), 56u);
    EXPECT_EQ(IText(name, 0, 20), u"Vale");
    // The event orders the values differently from the message: the name comes first, and the
    // words sent as 1, 2, 3, 4 stand behind it as 1, 3, 4, 2.
    EXPECT_EQ(W32(name, 40), 1u);
    EXPECT_EQ(W32(name, 44), 3u);
    EXPECT_EQ(W32(name, 48), 4u);
    EXPECT_EQ(W32(name, 52), 2u);
}

TEST(NetGameClientPing, MeanCountsEverySampleIncludingZero)
{
    // Both start at 1 so that the zeros expected for an empty history must have been written by
    // the call.
    uint32_t newest = 1, mean = 1;
    NetGameClientGetPing(&newest, &mean);
    EXPECT_EQ(newest, 0u);
    EXPECT_EQ(mean, 0u);
    NetGameClientRecordPing(120);
    NetGameClientRecordPing(0);
    NetGameClientRecordPing(80);
    NetGameClientRecordPing(5001); // not stored
    NetGameClientGetPing(&newest, &mean);
    EXPECT_EQ(newest, 80u);
    // (120 + 0 + 80) / 3 = 66 in whole numbers. Leaving out the zero would give 100, and taking in
    // 5001 would give 1300 and change the newest value as well.
    EXPECT_EQ(mean, 200u / 3);
    // Twelve new samples must push out all the older ones. If even the 80 were still counted, the
    // mean would be 200 / 13 = 15.
    for (int k = 0; k < 12; ++k)
        NetGameClientRecordPing(10);
    NetGameClientGetPing(&newest, &mean);
    EXPECT_EQ(mean, 10u);
}

// SHA-1 in the client's order (each word least significant byte first), by OpenSSL.
Bytes IClientSha1(const Bytes& data)
{
    uint8_t standard[20];
    SHA1(data.data(), data.size(), standard);
    Bytes out(20);
    // Turns each group of four bytes around: byte 3 of the standard digest comes first, then 2, 1,
    // 0, then 7, and so on.
    for (unsigned w = 0; w < 5; ++w)
        for (unsigned b = 0; b < 4; ++b)
            out[4 * w + b] = standard[4 * w + 3 - b];
    return out;
}

// Two bytes for each character, the low one first, and no terminator, since the hashes are taken
// over the characters alone.
Bytes IUtf16(const std::u16string& s)
{
    Bytes out;
    for (char16_t ch : s)
        out.push_back((uint8_t)ch), out.push_back((uint8_t)(ch >> 8));
    return out;
}

TEST_F(GcRoadTest, AccountCharacterAndFriendRequests)
{
    Login();
    // A password change proves the old password with the connection's server value.
    Run([] { NetGameClientAccountChangePass(u"Secret9", u"Better10"); });
    ASSERT_TRUE(RunUntilEvent(19));
    EXPECT_EQ(W32(FindEvent(19)->bytes, 0), 0u);
    const Message* change = nullptr;
    std::vector<Message> got = auth.Received();
    for (const Message& m : got)
        if (m.id == 25)
            change = &m;
    ASSERT_TRUE(change);
    // The stored form of a password is the hash of the password followed directly by the account
    // name. The proof hashes 28 bytes: the client's nonce, the server's value and this hash. The
    // old password itself is not in the message, and the new one goes as its own hash.
    const Bytes oldHash = IClientSha1(IUtf16(u"Secret9kestrel"));
    Bytes block(8);
    LeStore32(block.data(), change->values[1].words[0]); // the client nonce
    LeStore32(block.data() + 4, 0xABCD1234);             // the server value of the hello
    block.insert(block.end(), oldHash.begin(), oldHash.end());
    EXPECT_EQ(change->values[2].bytes, IClientSha1(block));
    EXPECT_EQ(change->values[3].bytes, IClientSha1(IUtf16(u"Better10kestrel")));

    // Friends by name and by id.
    g_netEvents.clear();
    Run([] { NetGameClientFriendUpdate(u"Aril Venn", u"Moss", 2); });
    const Bytes friendId = IId(0x70);
    Run([&] { NetGameClientFriendUpdateById(friendId.data(), u"Moss", 3); });
    // With both events in, the server has both requests, and nothing was sent after them. So they
    // are the last two messages, in the order of the calls.
    ASSERT_TRUE(RunUntil([] { return CountEvents(38) == 2; }));
    got = auth.Received();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[got.size() - 2].id, 26);
    EXPECT_EQ(got[got.size() - 2].values[3].text, u"Moss");
    EXPECT_EQ(got.back().id, 12);
    EXPECT_EQ(got.back().values[2].bytes, friendId);

    // Deleting the current character clears it at once and marks the summary.
    g_netEvents.clear();
    Run([] { NetGameClientCharacterDelete(u"Aril Venn"); });
    EXPECT_EQ(NetGameClientIsLoggedIn(), 0);
    ASSERT_TRUE(RunUntil([] { return FindEvent(33) != nullptr && FindEvent(NET_EVENT_LOGIN_STATE); }));
    NetCharacter summary;
    NetGameClientGetCharacterByName(u"Aril Venn", &summary);
    EXPECT_EQ(summary.status, 3600u);

    // Renaming a character not in the list appends one with the new name.
    g_netEvents.clear();
    Run([] { NetGameClientCharacterRename(u"Nobody Here", u"Someone New"); });
    ASSERT_TRUE(RunUntilEvent(37));
    NetGameClientGetCharacterByName(u"Someone New", &summary);
    EXPECT_EQ(std::u16string(summary.name), u"Someone New");
    // Two characters came with the login and the rename added one. The deleted one still counts,
    // because deleting only marks it.
    EXPECT_EQ(NetGameClientGetCharacterCount(), 3u);
}

// An account is made before any login: the request carries the lower-case address and the login
// hash of it and the password as the realm computes it; the result word is event 13's; a second
// request for the same address is refused; a cancelled request ends with 1.
TEST_F(GcRoadTest, AccountCreationBeforeAnyLogin)
{
    // The list is static and may hold names from an earlier run. No server is running yet, so this
    // needs no lock.
    s_made.clear();
    ScriptAuth();
    Start();
    // The capitals in the address must be gone when it reaches the realm, while those in the
    // password must count: the check with feather7 expects another hash.
    Run([] { NetGameClientAccountCreate(u"Wren@Orrendel.test", u"Feather7"); });
    ASSERT_TRUE(RunUntilEvent(13));
    EXPECT_EQ(W32(FindEvent(13)->bytes, 0), 0u);
    EXPECT_EQ(FindEvent(13)->bytes.size(), 4u);
    {
        // The lock is held in a block of its own because the script takes it for the next request;
        // kept longer, it would hold up the server's thread while the test waits for the reply.
        std::lock_guard<std::mutex> lock(s_madeLock);
        ASSERT_EQ(s_made.size(), 1u);
        EXPECT_EQ(s_made[0].name, "wren@orrendel.test");
        EXPECT_EQ(s_made[0].loginHash, Realm::AccountLoginHash("wren@orrendel.test", "Feather7"));
        EXPECT_NE(s_made[0].loginHash, Realm::AccountLoginHash("wren@orrendel.test", "feather7"));
        // The hash the client proves later logins with (its own SHA-1 over the same text).
        const Bytes expected = IClientSha1(IUtf16(u"Feather7wren@orrendel.test"));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), s_made[0].loginHash.begin()));
    }

    g_netEvents.clear();
    // The same address in small letters and with another password. The refusal therefore goes by
    // the address alone.
    Run([] { NetGameClientAccountCreate(u"wren@orrendel.test", u"Other777"); });
    ASSERT_TRUE(RunUntilEvent(13));
    EXPECT_EQ(W32(FindEvent(13)->bytes, 0), 5u);

    g_netEvents.clear();
    s_holdCreate = true;
    Run([] { NetGameClientAccountCreate(u"finch@orrendel.test", u"Feather7"); });
    // Two requests were answered and this is the third. The cancel waits until the server has it,
    // so that it ends a request already sent and not one still to go out.
    ASSERT_TRUE(RunUntil([this] { return CountReceived(Realm::kAuthAccountCreate) == 3; }));
    Run([] { NetGameClientCancel(0); });
    ASSERT_TRUE(RunUntilEvent(13));
    EXPECT_EQ(W32(FindEvent(13)->bytes, 0), 1u);
    s_holdCreate = false;
    EXPECT_EQ(NetGameClientIsAccountLoggedIn(), 0);
}

TEST_F(GcRoadTest, DistrictCountsAndMapTravel)
{
    Login();
    Run([] { NetGameClientQueryDistricts(1, 2, 3); });
    ASSERT_TRUE(RunUntilEvent(27));
    const Bytes districts = FindEvent(27)->bytes;
    ASSERT_EQ(districts.size(), 64u);
    EXPECT_EQ(W32(districts, 4), 1u);
    // 10 + 20 + 5 = 35. District n has its word at 20 + 4 * n, and the 64 bytes of the record end
    // after district 10, so the 5 of district 12 can only show in the total.
    EXPECT_EQ(W32(districts, 16), 35u); // total
    EXPECT_EQ(W32(districts, 20), 10u); // district 0
    EXPECT_EQ(W32(districts, 20 + 12), 20u); // district 3
    const std::vector<Message> sent = auth.Received();
    ASSERT_EQ(sent.back().id, 11);
    // C before B.
    EXPECT_EQ(sent.back().values[2].words[0], 3u);
    EXPECT_EQ(sent.back().values[3].words[0], 2u);

    const Bytes target = IId(0x90), character = IId(0x40);
    // Code 34 travels by message 37 with a 16-byte target; the other two codes go by message 41
    // with the number 9 in the same place. The reply and the event are the same for both.
    for (int32_t code : {34, 11, -1})
    {
        SCOPED_TRACE(code);
        g_netEvents.clear();
        Run([&] { NetGameClientMapTravel(code, 7, 8, -3, u"Aril Venn", character.data(), target.data(), 9); });
        ASSERT_TRUE(RunUntil([] { return FindEvent(29) != nullptr && FindEvent(NET_EVENT_LOGIN_STATE); }));
        const Message last = auth.Received().back();
        if (code == 34)
        {
            ASSERT_EQ(last.id, 37);
            EXPECT_EQ(last.values[5].bytes, target);
        }
        else
        {
            ASSERT_EQ(last.id, 41);
            EXPECT_EQ(last.values[5].words[0], 9u);
        }
        EXPECT_EQ(last.values[4].words[0], 2u); // the current territory
        const Bytes travel = FindEvent(29)->bytes;
        ASSERT_EQ(travel.size(), 84u);
        EXPECT_EQ(W32(travel, 0), 0u);
        EXPECT_EQ(W32(travel, 4), 50u);
        EXPECT_EQ(W32(travel, 8), 60u);
        // The 24 bytes from offset 56 are the record of the reply, so the next word stands at 56 +
        // 24 = 80.
        EXPECT_EQ(travel[56], 0x33);
        EXPECT_EQ(W32(travel, 80), 70u);
    }
}

TEST_F(GcRoadTest, StoreCatalogAndCheckout)
{
    Login();
    // The two sides of the limit. 128 entries fill the record exactly and succeed; one more gives
    // the error 10, and the count stays at 128 with the entries that fitted still readable.
    for (unsigned items : {128u, 129u})
    {
        SCOPED_TRACE(items);
        s_catalogItems = items;
        g_netEvents.clear();
        Run([] { NetGameClientShopCatalog(); });
        ASSERT_TRUE(RunUntilEvent(56));
        const Bytes catalog = FindEvent(56)->bytes;
        // The record holds an array for each value, not a structure for each item: 128 products
        // from 16 to 528, twelve arrays of 128 floats up to 6672, then 128 names of 32 bytes up to
        // 10768. Item 5 therefore has its first float at 528 + 4 * 5.
        ASSERT_EQ(catalog.size(), 10768u);
        EXPECT_EQ(W32(catalog, 0), items == 128 ? 0u : 10u);
        EXPECT_EQ(W32(catalog, 12), 128u);
        EXPECT_EQ(W32(catalog, 16 + 4 * 127), 1000u + 127);
        float x;
        memcpy(&x, catalog.data() + 528 + 4 * 5, 4); // value 1, component 0 of item 5
        EXPECT_EQ(x, 5.0f);
        EXPECT_EQ(IText(catalog, 6672 + 32 * 127, 16), u"Item");
        if (items == 128)
        {
            EXPECT_EQ(W32(catalog, 4), 840u); // currency
            EXPECT_EQ(W32(catalog, 8), 1u);   // discount flag
        }
    }
    g_netEvents.clear();
    // The pairs go out as two blocks, first all the ids and then all the second numbers, each word
    // low byte first: 1001 is 0x3E9 and is sent as E9 03 00 00.
    const uint32_t ids[2] = {1001, 1002}, seconds[2] = {5, 6};
    Run([&] { NetGameClientShopCheckout(2, ids, seconds, 77); });
    ASSERT_TRUE(RunUntilEvent(59));
    const Bytes checkout = FindEvent(59)->bytes;
    ASSERT_EQ(checkout.size(), 36u);
    EXPECT_EQ(W32(checkout, 0), 0u);
    EXPECT_EQ(W32(checkout, 4), 6u);
    const Message last = auth.Received().back();
    ASSERT_EQ(last.id, 44);
    EXPECT_EQ(last.values[2].words[0], 77u);
    EXPECT_EQ(last.values[3].bytes, (Bytes{0xE9, 3, 0, 0, 0xEA, 3, 0, 0}));
    EXPECT_EQ(last.values[4].bytes, (Bytes{5, 0, 0, 0, 6, 0, 0, 0}));
}

// The realm answers a checkout with its order number only: the reply carries it as the order,
// with the catalogue's currency and the order's cost in it.
TEST_F(GcRoadTest, CheckoutReplyAgainstTheRealmsStore)
{
    Shop shop;
    s_shop = &shop;
    // Clears the pointer on each way out of the test, a failed ASSERT included. It is declared
    // after shop and so destroyed before it, which means s_shop is already null when the store
    // goes away.
    struct Unset
    {
        ~Unset() { s_shop = nullptr; }
    } unset;
    Login();
    Run([] { NetGameClientShopInit(); });
    ASSERT_TRUE(RunUntilEvent(55));
    // The catalogue has to be loaded before the checkout: the realm sends only an order number,
    // and the client works out currency and cost from the prices it holds.
    Run([] { NetGameClientShopCatalog(); });
    ASSERT_TRUE(RunUntilEvent(56));
    ASSERT_EQ(W32(FindEvent(56)->bytes, 0), 0u);

    const std::vector<ShopProduct>& catalogue = ShopCatalogue();
    ASSERT_GE(catalogue.size(), 2u);
    // Two priced lines and one the catalogue does not hold.
    const uint32_t ids[3] = {catalogue[0].product, catalogue[1].product, 999999};
    const uint32_t quantities[3] = {2, 3, 4};
    // The unknown product 999999 adds nothing to the expected cost, although its quantity of 4 is
    // sent and the store must have received it.
    const float cost = catalogue[0].prices[kShopCurrency] * 2 + catalogue[1].prices[kShopCurrency] * 3;
    // A new store gives 41001 to its first order and counts up by one, so the second round shows
    // that the reply holds the new number and not the one before.
    for (uint32_t order : {41001u, 41002u})
    {
        SCOPED_TRACE(order);
        g_netEvents.clear();
        Run([&] { NetGameClientShopCheckout(3, ids, quantities, 0); });
        ASSERT_TRUE(RunUntilEvent(59));
        const Bytes reply = FindEvent(59)->bytes;
        ASSERT_EQ(reply.size(), 36u);
        EXPECT_EQ(W32(reply, 0), 0u);
        EXPECT_EQ(W32(reply, 4), order);
        EXPECT_EQ(W32(reply, 8), kShopCurrency);
        EXPECT_EQ(W32(reply, 12), order);
        // Four words and five floats make the 36 bytes. The cost stands in the first and the last
        // amount, and the three between them stay zero.
        float amounts[5];
        memcpy(amounts, reply.data() + 16, sizeof(amounts));
        EXPECT_FLOAT_EQ(amounts[0], cost);
        EXPECT_EQ(amounts[1], 0.0f);
        EXPECT_EQ(amounts[2], 0.0f);
        EXPECT_EQ(amounts[3], 0.0f);
        EXPECT_FLOAT_EQ(amounts[4], cost);
    }
    ASSERT_EQ(shop.Checkouts().size(), 2u);
    EXPECT_EQ(shop.Checkouts()[0].quantities, (std::vector<uint32_t>{2, 3, 4}));
}

TEST_F(GcRoadTest, StoredLoginEvents)
{
    TempDir data;
    // Sends the stored login to a directory of the test's own, so neither the user's real one is
    // touched nor can it answer the read below.
    ScopedEnv xdg("XDG_DATA_HOME", data.Path());
    auth.onMessage = [](Server& s, Server::Conn& c, const Message& m)
    {
        if (m.id == 2)
            s.Send(c, 1, {W(1), W(0)});
    };
    Start();
    Run([] { NetGameClientStoreLogin(u"kestrel", u"Secret9"); });
    ASSERT_TRUE(RunUntilEvent(211));
    EXPECT_EQ(W32(FindEvent(211)->bytes, 0), 0u);
    Run([] { NetGameClientReadLogin(); });
    ASSERT_TRUE(RunUntilEvent(210));
    Bytes read = FindEvent(210)->bytes;
    // The status takes 4 bytes and the name 128, which puts the password at 132. Its 101
    // characters end at 334, and the record is rounded up to 336.
    ASSERT_EQ(read.size(), 336u);
    EXPECT_EQ(W32(read, 0), 0u);
    EXPECT_EQ(IText(read, 4, 64), u"kestrel");
    EXPECT_EQ(IText(read, 132, 101), u"Secret9");
    g_netEvents.clear();
    // Both calls answer by event and run in this order, so when the read's event 210 has come, the
    // forget's event 212 is there as well. Reading with nothing stored gives 254 and an empty
    // name.
    Run([] { NetGameClientForgetLogin(); });
    Run([] { NetGameClientReadLogin(); });
    ASSERT_TRUE(RunUntilEvent(210));
    EXPECT_EQ(W32(FindEvent(212)->bytes, 0), 0u);
    read = FindEvent(210)->bytes;
    EXPECT_EQ(W32(read, 0), 254u);
    EXPECT_EQ(IText(read, 4, 64), u"");
}

TEST_F(GcRoadTest, CancelDuringTheTokenRequestEndsTheLoginOnce)
{
    ScriptAuth();
    portal.ScriptSuccess();
    // The 300 holds the token reply back, which leaves time to cancel while the request is open.
    // The pause of 400 ms further down outlasts it.
    portal.SetReply("/my_account/token.xml",
                    {200, std::string("<Reply><Token>") + Portal::kToken + "</Token></Reply>", 300});
    Start();
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_HELLO));
    Run([] { NetGameClientPortalLogin(u"kestrel", u"Secret9", nullptr); });
    // The token is the fourth request of the login, so at four the client is waiting for exactly
    // that reply.
    ASSERT_TRUE(RunUntil([this] { return portal.Requests().size() == 4; }));
    Run([] { NetGameClientCancel(1); });
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_LOGIN));
    EXPECT_EQ(W32(FindEvent(NET_EVENT_LOGIN)->bytes, 0), 1u);
    // The late token reply notifies nothing: no second result and no login message.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    for (int k = 0; k < 100; ++k)
        Step();
    EXPECT_EQ(CountEvents(NET_EVENT_LOGIN), 1u);
    EXPECT_EQ(CountReceived(56), 0u);
}

TEST_F(GcRoadTest, PortalLoginWithoutCredentialsAsksForTheSavedAliasToken)
{
    ScriptAuth();
    portal.ScriptSuccess();
    Start();
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_HELLO));
    // A first login saves the alias and leaves a session.
    Run([] { NetGameClientPortalLogin(u"kestrel", u"Secret9", nullptr); });
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_LOGIN));
    g_netEvents.clear();
    // With neither name nor password the client goes straight to the token request, using the
    // session and the alias of the first login. That makes five requests in all instead of eight.
    Run([] { NetGameClientPortalLogin(nullptr, nullptr, u"Tamsin Oro"); });
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_LOGIN));
    EXPECT_EQ(W32(FindEvent(NET_EVENT_LOGIN)->bytes, 0), 0u);
    const std::vector<Portal::Request> requests = portal.Requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[4].path, "/Spawned/WebGate/my_account/token.xml");
    EXPECT_EQ(CountReceived(56), 2u);
}

TEST_F(GcRoadTest, PlatformLoginWithAFakePlatform)
{
    // Static because the client is given a pointer to them and not told when the test is done. The
    // fake applies to the whole process and has to be taken out again at the end.
    static const uint8_t s_ticket[] = {0xAB, 0x01, 0x7F};
    static const GcPlatformFake s_fake = {"76561198000000042", s_ticket, sizeof(s_ticket), true};
    GcPlatformSetFakeForTests(&s_fake);
    ScriptAuth();
    portal.ScriptSuccess();
    Start();
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_HELLO));
    Run([] { GcPlatformRequestWebTicket(); });
    ASSERT_TRUE(RunUntilEvent(213));
    EXPECT_EQ(W32(FindEvent(213)->bytes, 0), 0u);
    // Each byte of the ticket becomes two small hex digits with the leading zero kept: AB 01 7F is
    // ab017f.
    EXPECT_STREQ(GcPlatformGetWebTicket(), "ab017f");
    Run([] { NetGameClientPlatformLogin(1, nullptr); });
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_LOGIN));
    const Bytes login = FindEvent(NET_EVENT_LOGIN)->bytes;
    EXPECT_EQ(W32(login, 0), 0u);
    EXPECT_EQ(IText(login, 4, 32), u"Steam");
    EXPECT_EQ(NetGameClientGetLoginKind(), 2u);
    const std::vector<Portal::Request> requests = portal.Requests();
    ASSERT_GE(requests.size(), 2u);
    // base64 of the ticket text "ab017f"; creation allowed, so only <NoSync />.
    EXPECT_EQ(requests[1].body, "<Request>\n\t<GameCode>vy1</GameCode>\n\t<LoginName>76561198000000042</LoginName>\n"
                                "\t<Provider>Steam</Provider>\n\t<Password>YWIwMTdm</Password>\n\t<NoSync />\n</Request>\n");
    GcPlatformInfo info;
    GcPlatformGetInfo(&info);
    EXPECT_EQ(std::u16string(info.name), u"Steam Deck");
    GcPlatformSetFakeForTests(nullptr);
}

TEST_F(GcRoadTest, SecondFactorThenOneTimeCode)
{
    ScriptAuth();
    portal.ScriptSuccess();
    // This reply names a kind of second factor where the user id would stand, so the login must
    // stop and ask instead of finishing. The id comes only with the reply to upgrade_login.
    portal.SetReply("/users/login.xml", {200, "<Reply><AuthType>totp</AuthType></Reply>"});
    portal.SetReply("/my_account/upgrade_login.xml",
                    {200, std::string("<Reply><UserId>") + Portal::kUserId + "</UserId></Reply>"});
    Start();
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_HELLO));
    Run([] { NetGameClientPortalLogin(u"kestrel", u"Secret9", nullptr); });
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_SECOND_FACTOR));
    EXPECT_EQ(W32(FindEvent(NET_EVENT_SECOND_FACTOR)->bytes, 0), 5u);
    EXPECT_EQ(FindEvent(NET_EVENT_LOGIN), nullptr);
    Run([] { NetGameClientPortalLoginSecondary(u"123456", true); });
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_LOGIN));
    EXPECT_EQ(W32(FindEvent(NET_EVENT_LOGIN)->bytes, 0), 0u);
    const std::vector<Portal::Request> requests = portal.Requests();
    // Session, login, upgrade, game accounts, token: the code puts one request in the middle,
    // after which the login goes on as usual. The true passed with the code is what adds the
    // AllowlistIp element.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[2].path, "/Spawned/WebGate/my_account/upgrade_login.xml");
    EXPECT_EQ(requests[2].body, "<Request>\n\t<Otp>123456</Otp>\n\t<AllowlistIp/>\n</Request>\n");
    EXPECT_EQ(CountReceived(56), 1u);
}

TEST_F(GcRoadTest, RefusedAuthenticationConnectIsRetriedThenFailsTheLogin)
{
    // A port with nothing listening.
    ASSERT_TRUE(auth.Start());
    const unsigned closedPort = auth.Port();
    auth.Stop();
    LogQueue* log = LogQueueCreate(0);
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(portal.Start());
    s_portalPort = portal.Port();
    s_authPort = closedPort;
    s_gamePort = game.Port();
    m_context = EventCreateContext(Create, 0, nullptr, nullptr);
    ASSERT_TRUE(m_context);
    const Bytes userId = IId(0xA0), token = IId(0xB0);
    Run([&] { NetGameClientLoginWithToken(userId.data(), token.data(), u"kestrel", u"", u"Portal"); });
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_LOGIN));
    // Known addresses but no connection: 58.
    EXPECT_EQ(W32(FindEvent(NET_EVENT_LOGIN)->bytes, 0), 58u);
    unsigned retries = 0;
    int severity;
    // Reads the queue to its end, where it returns null, and adds one for each line that holds the
    // text.
    while (const char16_t* line = LogQueueRead(log, &severity))
        retries += std::u16string(line).find(u"Retrying auth server connection") != std::u16string::npos;
    // Each attempt (the start-up's, and the login's when it asks after that one failed) retries
    // once before it gives up.
    EXPECT_GE(retries, 1u);
    EXPECT_LE(retries, 2u);
    LogQueueDestroy(log);
}

TEST_F(GcRoadTest, DomainLoginWithoutPasswordSendsThePortalFormWithoutIntegratedLogin)
{
    ScriptAuth();
    portal.ScriptSuccess();
    Start();
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_HELLO));
    // This system has no security provider, so the integrated login is not offered.
    Run([] { NetGameClientPortalLogin(u"realm\\kestrel", u"", nullptr); });
    // Only the login form matters here, so the test waits for the second request and not for the
    // end of the login.
    ASSERT_TRUE(RunUntil([this] { return portal.Requests().size() >= 2; }));
    EXPECT_EQ(portal.Requests()[1].body,
              "<Request>\n\t<GameCode>vy1</GameCode>\n\t<LoginName>realm\\kestrel</LoginName>\n"
              "\t<Provider>Portal</Provider>\n\t<Password></Password>\n</Request>\n");
}

TEST_F(GcRoadTest, LanguageGoesOutOnceAndOnlyInRange)
{
    auth.onMessage = [](Server& s, Server::Conn& c, const Message& m)
    {
        if (m.id == 2)
            s.Send(c, 1, {W(1), W(0)});
    };
    Start();
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_HELLO));
    Run([] {
        NetGameClientSetLanguage(3);
        NetGameClientSetLanguage(3);
        NetGameClientSetLanguage(11);
        NetGameClientSendText(u"hello realm");
    });
    // Text sent after the language calls serves as a marker: messages keep their order, so once 17
    // is here any message 22 sent before it has arrived too. The repeated 3 and the 11 must have
    // added none.
    ASSERT_TRUE(RunUntil([this] { return CountReceived(17) == 1; }));
    EXPECT_EQ(CountReceived(22), 1u);
    for (const Message& m : auth.Received())
    {
        if (m.id == 22)
        {
            EXPECT_EQ(m.values[0].words[0], 3u);
        }
        if (m.id == 17)
        {
            EXPECT_EQ(m.values[0].text, u"hello realm");
        }
    }
}

// Holds the name the client asked for. The test reads it only after the hello, which cannot come
// before the lookup has returned.
std::string s_looked;

unsigned IResolve(const char* name, uint32_t* addrs, unsigned)
{
    s_looked = name;
    addrs[0] = htonl(0x7F000001);
    return 1;
}

TEST_F(GcRoadTest, WithoutAServerTheAuthenticationHostIsLookedUp)
{
    s_lookUpAuthServer = true;
    ExeAddrSetResolveProcForTests(IResolve);
    auth.onMessage = [](Server& s, Server::Conn& c, const Message& m)
    {
        if (m.id == 2)
            s.Send(c, 1, {W(1), W(0)});
    };
    // The lookup's port is the default port: here the authentication server's.
    ASSERT_TRUE(auth.Start());
    ASSERT_TRUE(portal.Start());
    s_portalPort = portal.Port();
    // Start is not used because the two ports must be the same: the looked-up host is reached on
    // the port passed as the game port, and the authentication server is the one listening there.
    // The game server is not needed.
    s_gamePort = auth.Port();
    m_context = EventCreateContext(Create, 0, nullptr, nullptr);
    ASSERT_TRUE(m_context);
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_HELLO));
    // The dot at the end marks a full name, so a resolver does not try it with a search domain
    // added.
    EXPECT_EQ(s_looked, "Auth1.orrendel.example.");
    ExeAddrSetResolveProcForTests(nullptr);
    s_lookUpAuthServer = false;
}

TEST(GcConnRemembered, AddressExpiresAfter43199Seconds)
{
    TempDir dir;
    unsigned error = 0;
    HArchive archive =
        FileOpenArchive(ProgramPathOf(dir.File("Vy.dat")).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(archive);
    FileSetDefaultArchive(archive);
    // Static so that the clock below needs no capture: only a lambda without captures can be
    // passed as a plain function pointer.
    static uint32_t s_now;
    GcConnSetUnixTimeForTests([] { return s_now; });
    s_now = 1000000;
    ExeNetAddr addr{};
    addr.family = 2;
    addr.port = 0xE817;
    addr.addr = 0x0100007F;
    GcAuthCmdSaveServerAddr(&addr);
    ExeNetAddr out;
    // One second short of twelve hours, 12 * 3600 = 43200, the address is still given back whole.
    // One second later it has expired, and the load clears the caller's record instead of leaving
    // it as it was.
    s_now += 43199;
    GcAuthCmdLoadServerAddr(&out);
    EXPECT_EQ(memcmp(&out, &addr, sizeof(addr)), 0);
    s_now += 1;
    GcAuthCmdLoadServerAddr(&out);
    EXPECT_EQ(out.addr, 0u);
    EXPECT_EQ(out.port, 0u);
    GcConnSetUnixTimeForTests(nullptr);
    // The archive is taken out as the default before its handle is closed, so that nothing can
    // reach it through the default afterwards.
    FileSetDefaultArchive({});
    HandleClose(archive);
    ExeIoShutdown();
}

} // namespace

namespace
{

// Floats travel as plain words, so their bits are copied unchanged: 0.5f becomes 0x3F000000. A
// cast would send the number 0 instead.
uint32_t IFloatBits(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

TEST_F(GcRoadTest, TheGameServerMovesAgentsAndHearsWhenItsTicksStop)
{
    AgentStartup();
    // Must be set ahead of Login, because Create reads it when Login starts the context, and after
    // SetUp, which clears it.
    s_agents = true;
    Login();
    Run([] { NetGameClientCharacterPlay(u"Tamsin Oro"); });
    ASSERT_TRUE(RunUntilEvent(NET_EVENT_CHARACTER_PLAY));
    const Bytes play = FindEvent(NET_EVENT_CHARACTER_PLAY)->bytes;
    Bytes record(play.begin() + 60, play.begin() + 84);
    Run([&] { NetGameClientGameConnect(21, 22, record.data(), 23, 24, 25); });
    ASSERT_TRUE(RunUntilEvent(30));

    // Agent 5 made at (1000, 1000), sent to (1100, 1000) at 200 x 0.5 units a second, then 1200 ms
    // of server time in ticks of 100.
    game.Post([](Server& s) {
        const uint32_t inf = IFloatBits(INFINITY);
        // The order counts: the agent has to exist before it is given a speed and a destination,
        // and the ticks come last because they move the time. At 100 units a second the 100 units
        // take 1000 ms, so the 12 ticks, 1200 ms, carry it past its arrival.
        for (Server::Conn* c : s.Conns())
        {
            s.Send(*c, 31, {W(0)});
            s.Send(*c, 32, {W(5), W(0x77), W(1), W(1), WS({IFloatBits(1000), IFloatBits(1000)}), W(0),
                            WS({IFloatBits(1), IFloatBits(0)}), W(1), W(IFloatBits(200)), W(IFloatBits(0.5f)),
                            W(IFloatBits(20)), W(0), W(0), W(0), W(0), W(0), W(0), WS({0, 0}), WS({inf, inf}), W(0),
                            W(0), WS({inf, inf}), W(0)});
            s.Send(*c, 43, {W(5), W(IFloatBits(0.5f)), W(1)});
            s.Send(*c, 41, {W(5), WS({IFloatBits(1100), IFloatBits(1000)}), W(0), W(0)});
            for (int k = 0; k < 12; ++k)
                s.Send(*c, 30, {W(100)});
        }
    });
    // Polls in the client's context, a millisecond apart, while the server's thread sends.
    auto poll = [this](const std::function<bool()>& done) {
        bool ok = false;
        for (int k = 0; k < 10000 && !ok; ++k)
        {
            Run([&] { ok = done(); });
            if (!ok)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ok;
    };
    uint32_t syncTime = 0;
    // The time is read only once agent 5 exists and is 0 until then. The last value stays in
    // syncTime, so the ASSERT after it prints how far the ticks came if the wait gave up.
    poll([&] { return (syncTime = AgentIsValid(5) ? AgentGetTime() : 0) == 1200; });
    ASSERT_EQ(syncTime, 1200u);
    // The predicted twin follows the recorded movement to its end.
    Vec2 p = {};
    Run([&] {
        AgentUpdate(16);
        AgentGetPosition(&p, 5);
    });
    EXPECT_FLOAT_EQ(p.x, 1100);
    EXPECT_FLOAT_EQ(p.y, 1000);

    // A teleport moves both twins at once.
    game.Post([](Server& s) {
        for (Server::Conn* c : s.Conns())
            s.Send(*c, 44, {W(5), WS({IFloatBits(3000), IFloatBits(4000)}), W(0)});
    });
    poll([&] { return AgentGetPosition(&p, 5)->x == 3000; });
    EXPECT_EQ(p.x, 3000.0f);
    EXPECT_EQ(p.y, 4000.0f);

    // Without ticks for 1.25 s the client says so once (12), and again when they are back (13).
    auto count = [this](uint16_t id) {
        unsigned n = 0;
        for (const Message& m : game.Received())
            n += m.id == id;
        return n;
    };
    // Passes 1300 ms to the client in one step, more than the 1.25 s limit, so the test need not
    // wait for real time. No tick has come from the server meanwhile.
    Run([] { AgentUpdate(1300); });
    Run([] { AgentUpdate(16); });
    ASSERT_TRUE(RunUntil([&] { return count(12) == 1; }));
    game.Post([](Server& s) {
        for (Server::Conn* c : s.Conns())
            s.Send(*c, 30, {W(100)});
    });
    // One more tick takes the time from 1200 to 1300. It must have arrived before the next update,
    // or that update would still find the ticks missing.
    poll([] { return AgentGetTime() == 1300; });
    Run([] { AgentUpdate(16); });
    ASSERT_TRUE(RunUntil([&] { return count(13) == 1; }));
    EXPECT_EQ(count(12), 1u);
}

} // namespace

// The resolver runs outside the test's thread: it sets the first flag on entry and waits for the
// test to set the second.
std::atomic<bool> s_resolverEntered, s_resolverReleased;

unsigned IResolveWhenReleased(const char*, uint32_t* addrs, unsigned)
{
    s_resolverEntered = true;
    // Gives up after 3000 waits of 10 ms, about 30 s, so that a test that fails before releasing
    // it does not leave the thread waiting for good.
    for (int i = 0; i < 3000 && !s_resolverReleased; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    addrs[0] = htonl(0x7F000001);
    return 1;
}

// A name server that does not answer must not hold the program's exit for as long as the system
// waits on it: the network's shutdown waits a bounded time for its connections and lookups, says
// which it left, and the late answer still ends its lookup.
TEST_F(GcRoadTest, AShutdownWaitsOnAnUnansweredLookupOnlyForItsLimit)
{
    s_lookUpAuthServer = true;
    s_resolverEntered = s_resolverReleased = false;
    ExeAddrSetResolveProcForTests(IResolveWhenReleased);
    ASSERT_TRUE(auth.Start());
    ASSERT_TRUE(portal.Start());
    s_portalPort = portal.Port();
    s_gamePort = auth.Port();
    m_context = EventCreateContext(Create, 0, nullptr, nullptr);
    ASSERT_TRUE(m_context);
    // The shutdown may only begin when a lookup is really under way; earlier, there would be
    // nothing for it to wait on and the lower limit below would fail.
    ASSERT_TRUE(RunUntil([] { return s_resolverEntered.load(); }));
    LogQueue* log = LogQueueCreate(0);
    const auto begin = std::chrono::steady_clock::now();
    Run([] { NetGameClientShutdown(); });
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
    // The wait must be as long as the limit, less 100 ms of tolerance, or the shutdown did not
    // wait at all. The 5 s on the other side leave room for a slow machine and still lie far below
    // the resolver's 30 s.
    EXPECT_GE(waited, (long)GC_CONN_IDLE_WAIT_MS - 100);
    EXPECT_LT(waited, (long)GC_CONN_IDLE_WAIT_MS + 5000);
    EXPECT_TRUE(ReadLogUntil(log, u"did not end within"));
    LogQueueDestroy(log);
    // Released only after the time was taken. The flag then stays set, so the lookup that the new
    // start below makes gets its answer at once.
    s_resolverReleased = true;
    // The answer comes to a network that has shut down; the next start and its end are whole.
    ASSERT_TRUE(WaitUntil([] { return !ExeAddrIsStoppingForTests(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Run([] { ASSERT_EQ(NetGameClientInit(s_gamePort, u"127.0.0.1", s_portalPort), 1); });
    ExeAddrSetResolveProcForTests(nullptr);
    s_lookUpAuthServer = false;
}
