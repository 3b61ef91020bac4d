// Handling game-server traffic: a stream of 1,000,000 messages of the game clients (stat changes,
// buffs added and removed, professions, attribute values, effect values, agent status words,
// agent events and held items of 64 character agents), written with the realm's
// codec and enciphered, received by a connection of the game protocol whose handlers apply each
// message to the clients' state, against the message layer deciphering and decoding the same
// stream on a protocol of the same descriptions whose handlers do nothing. Both sides run in the
// 1460-byte blocks a socket delivers.
#include "Base/Rtl/Prop.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Agent/AgentMsg.h"
#include "Bench/Support/BenchPair.h"
#include "Engine/Frame/Frame.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Msg/Msg.h"
#include "Tests/Support/GameClients.h"
#include "Tests/Support/Realm/RealmKey.h"
#include "Tests/Support/Realm/RealmServer.h"
#include "Tests/Support/TestRng.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Const/Const.h"
#include "Vy/Mission/MissionCli.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/rc4.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
using namespace Realm;

constexpr unsigned kMessages = 1000000;
constexpr unsigned kDecodeOnly = 0x71; // the same descriptions, handlers that do nothing
constexpr unsigned kBlock = 1460;
constexpr unsigned kAgents = 64;
const uint8_t s_contribution[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

int IIgnore(const void*, void*)
{
    return 1;
}

void IEncode(std::vector<uint8_t>* plain, uint16_t id, const std::vector<Value>& values)
{
    static const std::vector<Desc> s_descs = SessionServerSend();
    if (!Encode(*Find(s_descs, id), values, plain))
        abort();
}

uint32_t IFloatBits(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

// Player `agent` and its character agent standing on the map.
void IEncodeCharacter(std::vector<uint8_t>* plain, uint32_t agent)
{
    const uint32_t inf = IFloatBits(__builtin_inff());
    IEncode(plain, 89, {W(agent), W(agent), W(0), W(1), W(0), W(0), T(u"")});
    IEncode(plain, 32, {W(agent), W(CHAR_CLASS_PLAYER_BASE + agent), W(1), W(0),
                        WS({IFloatBits(100.0f * agent), IFloatBits(500)}), W(0), WS({IFloatBits(1), 0}), W(0),
                        W(IFloatBits(200)), W(IFloatBits(1)), W(IFloatBits(20)), W(1), W(0), W(0), W(0), W(0),
                        W(0), WS({0, 0}), WS({inf, inf}), W(0), W(0), WS({inf, inf}), W(0)});
}

// The stream: per agent an attribute state first, then a random mix in which every timed buff
// added is removed again, so that the lists stay short as in a real game.
const std::vector<uint8_t>& ICipher()
{
    static const std::vector<uint8_t> s_cipher = []
    {
        TestRng rng(0x6A3E);
        std::vector<uint8_t> plain;
        for (uint32_t agent = 1; agent <= kAgents; ++agent)
        {
            IEncodeCharacter(&plain, agent);
            IEncode(&plain, 55, {W(agent), W(100), W(100)});
        }
        uint32_t buffs[kAgents + 1] = {};
        float three = 3.0f;
        uint32_t threeBits;
        memcpy(&threeBits, &three, 4);
        for (unsigned n = kAgents; n < kMessages; ++n)
        {
            const uint32_t agent = 1 + rng.Next() % kAgents;
            switch (rng.Next() % 9)
            {
            case 6:
                IEncode(&plain, 240, {W(agent), W(rng.Next() % 2 ? 0x100 : 0)});
                break;
            case 7:
                IEncode(&plain, 159, {W(rng.Next() % 67), W(agent), W(rng.Next())});
                break;
            case 8:
                IEncode(&plain, 111, {W(agent), W(rng.Next() % 9), W(rng.Next() % 5000)});
                break;
            case 0:
                IEncode(&plain, 238, {W(rng.Next() % CHAR_STATS), W(rng.Next() % 5)});
                break;
            case 1:
                if (buffs[agent])
                {
                    IEncode(&plain, 68, {W(agent), W(buffs[agent])});
                    buffs[agent] = 0;
                }
                else
                {
                    buffs[agent] = 1000 + n;
                    IEncode(&plain, 66, {W(agent), W(rng.Next() % 3000), W(1), W(buffs[agent]), W(threeBits)});
                }
                break;
            case 2:
                IEncode(&plain, 183, {W(agent), W(1 + rng.Next() % 10), W(rng.Next() % 11), W(0)});
                break;
            case 3:
                IEncode(&plain, 59, {W(agent), W(rng.Next() % CHAR_ATTRIB_IDS), W(rng.Next() % 13), W(rng.Next() % 13)});
                break;
            case 4:
                IEncode(&plain, 147, {W(agent), W(rng.Next())});
                break;
            default:
                IEncode(&plain, 233, {W(1), W(2), W(3), W(4), W(5), W(6), W(7), W(8), W(9), W(10), W(11), W(12), W(13), W(14), W(rng.Next() % 4)});
                break;
            }
        }
        // A connection without key-agreement parameters takes the server's contribution as its key.
        const std::vector<uint8_t> key = MixKey(std::vector<uint8_t>(s_contribution, s_contribution + 20));
        RC4_KEY rc4;
        RC4_set_key(&rc4, 20, key.data());
        std::vector<uint8_t> cipher(plain.size());
        RC4(&rc4, plain.size(), plain.data(), cipher.data());
        return cipher;
    }();
    return s_cipher;
}

void IRegister()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    GameClientsRegisterOnce();
    unsigned count = 0;
    const MsgSendDesc* descs = CharCliGetRecvDescs(&count);
    static std::vector<MsgRecvDesc> rows;
    for (unsigned at = 0; at < count; ++at)
        rows.push_back({descs[at].cmds, descs[at].count, IIgnore});
    const AgentMsgDesc* agents = AgentMsgRecvDescs(&count);
    for (unsigned at = 0; at < count; ++at)
        rows.push_back({agents[at].cmds, agents[at].count, IIgnore});
    MsgChannelRegister(kDecodeOnly, nullptr, nullptr, 0, rows.data(), (unsigned)rows.size());
}

bool IReceive(unsigned protocol, const std::vector<uint8_t>& cipher)
{
    MsgConn* mc = MsgConnCreate(nullptr, protocol, nullptr, 0, nullptr, 20, s_contribution);
    uint8_t reply[22] = {1, 22};
    memcpy(reply + 2, s_contribution, 20);
    bool ok = MsgConnReceive(mc, reply, sizeof(reply), nullptr) != 0;
    for (size_t at = 0; ok && at < cipher.size(); at += kBlock)
        ok = MsgConnReceive(mc, cipher.data() + at, (unsigned)std::min<size_t>(kBlock, cipher.size() - at), nullptr) != 0;
    MsgConnDestroy(mc, false, 0);
    return ok;
}

void BM_GameMsgDispatch(benchmark::State& state)
{
    IRegister();
    const std::vector<uint8_t>& cipher = ICipher();
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    FrameInitializeForTests(640, 480);
    AgentSetWorldRect({0, 0, 10000, 10000});
    bool ok = true;
    BenchInterleaved(
        state, kMessages, BenchUnit::ITEMS,
        [&]
        {
            AgentClear(true);
            CharCliReset();
            ok &= IReceive(0, cipher);
        },
        [&] { ok &= IReceive(kDecodeOnly, cipher); });
    if (!ok)
        state.SkipWithError("decode failed");
    AgentClear(true);
    FrameShutdown();
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

} // namespace

BENCHMARK(BM_GameMsgDispatch)->Name("GameMsgDispatch")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
