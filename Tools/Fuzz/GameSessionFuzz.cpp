// Fuzz target of the game clients' message handlers (mission, character, communication, agents)
// after a valid set-up: a game connection whose handlers apply every message of channel 0 to a
// session in which player 5 controls character agent 40, monster agent 41 stands beside it and the
// clients know both classes. The input is a run of records: a first byte with its two top bits set
// is a client step (a frame, a move to a point, a position report, a turn, a walk, a reset);
// otherwise its low six bits and the next byte choose one of the channel's receive rows, whose
// fields are then packed from the input as the wire wants them (counts and string lengths taken
// below their maximum, groups empty). The stream is enciphered with the server's key and received
// in 1460-byte blocks. Faults show as sanitizer reports or assertions; logged drops are expected.
#include "Base/Crypt/Cpt.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Msg/Msg.h"
#include "Tests/Support/GameClients.h"
#include "Tests/Support/Realm/RealmKey.h"
#include "Tools/Fuzz/GameFuzzPack.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Const/Const.h"
#include "Vy/Mission/MissionCli.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
const uint8_t s_contribution[20] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};
constexpr unsigned kBlock = 1460;
constexpr uint32_t kTeam = 0x7EA3;

uint32_t IBits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

std::vector<uint32_t> ICreate(uint32_t agent, uint32_t classId, float x, float y)
{
    const uint32_t inf = IBits(INFINITY);
    return {agent, classId, 1, 0, IBits(x), IBits(y), 0, IBits(1), 0, 0, IBits(200), IBits(1), IBits(20), kTeam,
            0, 0, 0, 0, 0, 0, 0, inf, inf, 0, 0, inf, inf, 0};
}

void IDiscard(void*, const void*, unsigned)
{
}

struct ISession
{
    PropContext* context = nullptr;
    MsgConn* mc = nullptr;
    CptRc4 cipher;
};

void IReceive(ISession* s, std::vector<uint8_t>* plain)
{
    CptRc4Process(&s->cipher, plain->data(), plain->data(), plain->size());
    for (size_t at = 0; at < plain->size(); at += kBlock)
    {
        const size_t take = plain->size() - at < kBlock ? plain->size() - at : kBlock;
        if (!MsgConnReceive(s->mc, plain->data() + at, (unsigned)take, nullptr))
            break;
    }
    plain->clear();
}

void IStep(uint8_t op, ISource* src)
{
    const float x = (float)(src->Byte() * 40), y = (float)(src->Byte() * 40);
    switch (op & 7)
    {
    case 0:
        AgentUpdate(src->Byte() * 4u);
        break;
    case 1:
        CharCliControlledMoveToPoint({x, y, 0});
        break;
    case 2:
        CharCliReportPosition();
        break;
    case 3:
        CharCliControlledRotate((src->Byte() - 128) / 128.0f);
        break;
    case 4:
        CharCliControlledMoveInDirection(x - 5000, y - 5000, 0.01f, (int)(op >> 3 & 1) - (int)(op >> 4 & 1), 1, true);
        break;
    case 5:
        CharCliControlledMoveTo(x - 5000, y - 5000);
        break;
    case 6:
        CharCliControlledSetAutoFace(op & 8);
        break;
    default:
        CharCliReset();
        break;
    }
}

// Registration once per process, as the client's start does.
void IRegisterOnce()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    GameClientsRegisterOnce();
    IGatherRows();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IRegisterOnce();
    ISession s;
    s.context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(s.context);
    FrameInitializeForTests(640, 480);
    s.mc = MsgConnCreate(nullptr, 0, nullptr, 0, nullptr, sizeof(s_contribution), s_contribution);
    MsgConnSetOutputForTests(s.mc, IDiscard, nullptr);
    uint8_t reply[22] = {1, 22};
    memcpy(reply + 2, s_contribution, 20);
    MsgConnReceive(s.mc, reply, sizeof(reply), nullptr);
    const std::vector<uint8_t> key = Realm::MixKey(std::vector<uint8_t>(s_contribution, s_contribution + 20));
    CptRc4Init(&s.cipher, key.data(), (unsigned)key.size());
    GcGameCmdSetConnForTests(s.mc);
    AgentSetWorldRect({0, 0, 10000, 10000});

    std::vector<uint8_t> plain;
    IFixed(&plain, 31, {1000});
    IFixed(&plain, 242, {kTeam});
    IFixed(&plain, 89, {5, 40, 0, 1, 0, 0});
    IFixed(&plain, 86, {3, 0x30, 0, 0, 0, 0, 0, 0});
    IFixed(&plain, 32, ICreate(40, CHAR_CLASS_PLAYER_BASE + 5, 1000, 1000));
    IFixed(&plain, 32, ICreate(41, CHAR_CLASS_MONSTER_BASE + 3, 1100, 1000));
    IFixed(&plain, 34, {40, 1});
    IFixed(&plain, 55, {40, 10, 20});
    IReceive(&s, &plain);

    ISource src;
    src.p = data;
    src.end = data + size;
    while (src.p < src.end)
    {
        const uint8_t op = src.Byte();
        if ((op & 0xC0) == 0xC0)
        {
            IReceive(&s, &plain);
            IStep(op, &src);
            continue;
        }
        const unsigned pick = ((op & 0x3F) << 8 | src.Byte()) % s_rows.size();
        IPack(&plain, s_rows[pick], &src);
    }
    IReceive(&s, &plain);

    GcGameCmdSetConnForTests(nullptr);
    MsgConnDestroy(s.mc, false, 0);
    FrameShutdown();
    PropContextSet(nullptr);
    PropContextDestroy(s.context);
    return 0;
}
