// Fuzz target of the character and item views behind a game session: the agent view is started
// (its character view procedure registered with the character client, the item view's with the
// item client, the gadget host with the gadget client) and the session set up as the realm does:
// player 5 controls character 40, monster 41 stands beside it, item 100 lies on the ground as
// agent 42. The input is a run of records: a first byte with its two top bits set is a step (a
// frame with the draw list, a message of a random row aimed at one of the set-up's agents, the
// controlled character's movement, the agent view's interface calls, the camera, the ground and
// its surface, the clients' leave steps, a restart of the agent view); otherwise it and the next
// byte choose one of the agent, character or item receive rows, whose fields are packed from the
// input as the wire wants them. Agents stand where the agent module puts them, on a flat or
// sloped ground of the surface the input picks (no map is loaded, and the archive holds no
// models). Faults show as sanitizer reports or assertions; logged drops are expected.
#include "Tools/Fuzz/AvFuzzStart.h"
#include "Tools/Fuzz/FuzzDevice.h"
#include "Tools/Fuzz/GameFuzzPack.h"
#include "Tools/Fuzz/GameFuzzSession.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Map/MapData.h"
#include "Tests/Support/GameClients.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvGadget.h"
#include "Vy/AgentView/AvItem.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/AgentView/AvWorld.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/Const.h"
#include "Vy/Gadget/GadgetCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Pref/Pref.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

const uint8_t s_contribution[20] = {1, 4, 1, 4, 2, 1, 3, 5, 6, 2, 3, 7, 3, 0, 9, 5, 0, 4, 8, 8};
constexpr float kMap = 10000;
constexpr uint32_t kTeam = 0x7EA3;
// The set-up's agents (the controlled character, the monster, the item on the ground) and one
// the session never made.
const uint32_t s_agents[] = {40, 41, 42, 43};

struct IGround
{
    float slope = 0; // z grows by this per unit of x
    uint32_t surface = 4;
};
IGround s_ground;

float IAltitude(float x)
{
    return std::isfinite(x) ? x * s_ground.slope : 0;
}

// The agent module's agents over the input's ground.
const AvWorld s_world = {
    [](uint32_t agent, float* x, float* y, uint32_t* plane) {
        AgentPoint p;
        AgentGetPoint(&p, agent);
        *x = p.position.x;
        *y = p.position.y;
        *plane = p.plane;
    },
    [](uint32_t agent) {
        Vec2 v;
        return *AgentGetDirection(&v, agent);
    },
    [](uint32_t agent) {
        Vec2 v;
        return *AgentGetVelocity(&v, agent);
    },
    AgentIsValid,
    [](const MapPoint& p, float, float* altitude, Vec3* normal) {
        *altitude = IAltitude(p.x);
        if (normal)
            *normal = {0, 0, -1};
        return true;
    },
    [](const MapPoint& p, float) { return IAltitude(p.x); },
    [](const Vec3&, const Vec3&, float*) { return false; },
    []() { return Rect{0, 0, kMap, kMap}; },
    [](unsigned, unsigned) { return AvFuzzAllVisible(); },
    []() { return -1000.0f; },
    [](const Vec2& a, const Vec2& b, TArray<Vec3>* points) {
        points->SetCount(0);
        points->Add({a.x, a.y, IAltitude(a.x)});
        points->Add({b.x, b.y, IAltitude(b.x)});
        return true;
    },
    [](const MapPoint&) { return s_ground.surface; },
    []() { return s_ground.surface >> 2; }, // any kind, the unknown ones too
};

uint32_t IBits(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

std::vector<uint32_t> IAgentCreate(uint32_t agent, uint32_t word, uint32_t def, float x, float y)
{
    const uint32_t inf = IBits(INFINITY);
    return {agent, word, def, 0, IBits(x), IBits(y), 0, IBits(1), 0, 0, IBits(200), IBits(1), IBits(20), kTeam,
            0, 0, 0, 0, 0, 0, 0, inf, inf, 0, 0, inf, inf, 0};
}

uint32_t IAgent(ISource* src)
{
    return s_agents[src->Byte() % 4];
}

// A message of any row whose first field, when a 32-bit word, names one of the set-up's agents.
void IAimedRow(std::vector<uint8_t>* plain, ISource* src)
{
    const IRow& row = s_rows[src->Value(2) % s_rows.size()];
    const size_t at = plain->size();
    const uint32_t agent = IAgent(src);
    IPack(plain, row, src);
    const bool word = row.count > 1 && (MSG_FIELD_TYPE_GET(row.cmds[1]) == MSG_FIELD_DWORD ||
                                        (MSG_FIELD_TYPE_GET(row.cmds[1]) == MSG_FIELD_INT &&
                                         MSG_FIELD_COUNT_GET(row.cmds[1]) == 4));
    if (word && plain->size() >= at + 6)
        std::memcpy(plain->data() + at + 2, &agent, 4);
}

// The set-up the realm sends on entering a map.
void ISetUp(ISession* s)
{
    std::vector<uint8_t> plain;
    IFixed(&plain, 31, {1000});
    IFixed(&plain, 242, {kTeam});
    IFixed(&plain, 89, {5, 40, 0, 1, 0, 0});
    // Monster class 3 with its name (a coded text of one code).
    IPut(&plain, 86, 2);
    for (uint32_t word : {3u, 0x30u, 0u, 0u, 0u, 0u})
        IPut(&plain, word, 4);
    IPut(&plain, 0, 1);
    IPut(&plain, 0, 1);
    IPut(&plain, 1, 2);
    IPut(&plain, 0x010c, 2);
    IFixed(&plain, 32, IAgentCreate(40, CHAR_CLASS_PLAYER_BASE + 5, VY_AGENTDEF_CHAR, 1000, 1000));
    IFixed(&plain, 32, IAgentCreate(41, CHAR_CLASS_MONSTER_BASE + 3, VY_AGENTDEF_CHAR, 1100, 1000));
    IFixed(&plain, 34, {40, 1});
    IFixed(&plain, 55, {40, 10, 20});
    IFixed(&plain, 0x15e, {100, 4702, 3, 0, 0, 0, 0, 0, 1});
    IFixed(&plain, 32, IAgentCreate(42, 100, VY_AGENTDEF_ITEM, 1050, 1050));
    IReceive(s, &plain);
    // Without the views the target would fuzz nothing of theirs.
    if (!ManagerFindChar(40) || !ManagerFindChar(41) || !ManagerFindItem(42))
        abort();
}

void IStep(uint8_t op, ISource* src, ISession* s, std::vector<uint8_t>* plain, TArray<HGrModel>* drawList)
{
    switch (op & 7)
    {
    case 0: // a frame
    {
        static const float steps[] = {0, 1.0f / 60, 0.1f, 0.5f, 1, 3, 11, 90};
        const float seconds = steps[src->Byte() % 8];
        AgentUpdate((uint32_t)(seconds * 1000));
        AvUpdate(seconds);
        drawList->SetCount(0);
        uint32_t first = 0, count = 0;
        AvBuildDrawList(seconds, drawList, &first, &count); // the handles stay the views'
        break;
    }
    case 1:
        IAimedRow(plain, src);
        IReceive(s, plain);
        break;
    case 2:
    {
        const float x = (float)(src->Byte() * 40), y = (float)(src->Byte() * 40);
        if (op & 8)
            CharCliControlledMoveToPoint({x, y, 0});
        else
            CharCliControlledMoveInDirection(x - 5000, y - 5000, 0.01f, (int)(op >> 4 & 1), 0, true);
        break;
    }
    case 3:
        switch (src->Byte() % 5)
        {
        case 0:
            AvSetControlledAgent(IAgent(src));
            break;
        case 1:
        {
            const uint32_t agent = IAgent(src);
            AvSelectSetTarget(ManagerFindAgent(agent) ? agent : 0);
            break;
        }
        case 2:
            AvCinematicBegin();
            break;
        case 3:
            AvCinematicEnd();
            break;
        default:
            AvSelectNearest(0xFFFFFFFFu);
            break;
        }
        break;
    case 4:
    {
        const Vec3 eye = {(float)(src->Byte() * 40), (float)(src->Byte() * 40), -500};
        const Vec3 target = {1000, 1000, 0};
        AvSetCamera(&eye, &target);
        break;
    }
    case 5:
        s_ground.slope = ((int)src->Byte() - 128) / 256.0f;
        s_ground.surface = src->Byte() % 64;
        break;
    case 6: // the clients' leave steps
        if (op & 8)
            CharCliReset();
        else
            ItemCliReset();
        break;
    default: // the map again: the agent view ends and starts, and the set-up comes again
        if (src->Byte() % 8 == 0)
        {
            AvShutdown();
            AvInitialize();
            AvSelectShutdown();
            ISetUp(s);
        }
        break;
    }
}

void IRegisterOnce()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    GameClientsRegisterOnce();
    GadgetCliRegister();
    PrefResetForTests(); // the preferences' defaults, no file
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, FuzzAcceptAllBackEnd);
    // The agents' messages, the character client's and the item client's.
    IGatherRows([](uint32_t id) { return (id >= 15 && id <= 253) || (id >= 0x135 && id <= 0x16d); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IRegisterOnce();
    ISession session;
    IOpen(&session, s_contribution);
    AgentSetWorldRect({0, 0, kMap, kMap});
    s_ground = IGround();
    const HGrDevice device = AvFuzzStart(&s_world, {1000, 0, -1500}, {1000, 1000, 0});
    const GadgetHost host = {AvGadgetHostCall, [](uint32_t token) { return token != 0; }};
    GadgetCliSetHost(&host);
    ItemCliSetViewProc(AvItemViewCall);
    ISetUp(&session);

    ISource src;
    src.p = data;
    src.end = data + size;
    std::vector<uint8_t> plain;
    TArray<HGrModel> drawList;
    while (src.p < src.end)
    {
        const uint8_t op = src.Byte();
        if ((op & 0xC0) == 0xC0)
        {
            IReceive(&session, &plain);
            IStep(op, &src, &session, &plain, &drawList);
            continue;
        }
        const unsigned pick = ((op & 0x3F) << 8 | src.Byte()) % s_rows.size();
        IPack(&plain, s_rows[pick], &src, true);
    }
    IReceive(&session, &plain);
    AvUpdate(0.1f);

    ItemCliSetViewProc(nullptr);
    GadgetCliSetHost(nullptr);
    AvFuzzEnd(device);
    IClose(&session);
    return 0;
}
