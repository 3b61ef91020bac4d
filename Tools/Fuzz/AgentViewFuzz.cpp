// libFuzzer target of the agent view after a map start, on a fake world: the input is a script of
// operations that set the terrain profile under the map (heights with NaN and infinities, or no
// terrain), place agents, make the gadget client's host calls (create, remove, launch, team,
// open, close, no-target), queue projectiles, callbacks and held drops on gadgets, fly
// projectiles, set and cycle targets, hover, switch selection off and on, observe agents and
// markers, pick along rays, move the camera and run frames on a device that draws nothing. The
// character client knows marker 5 and the gadget client kind 3 (its model file absent); no map is
// loaded, so the selection circles have no art.
// Faults show as sanitizer reports or assertions; logged refusals are expected.
#include "Tools/Fuzz/AvFuzzStart.h"
#include "Tools/Fuzz/FuzzDevice.h"
#include "Tools/Fuzz/GameFuzzPack.h"
#include "Tools/Fuzz/GameFuzzSession.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Agent/AgentMsg.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Map/MapData.h"
#include "Tests/Support/GameClients.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvGadget.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/AgentView/AvProj.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/AgentView/AvWorld.h"
#include "Vy/Gadget/GadgetCli.h"
#include "Tools/Fuzz/FuzzBytes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

const uint8_t s_contribution[20] = {2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5, 2, 3, 5, 3};
constexpr unsigned kAgents = 12;
constexpr float kMap = 10000;

struct IFuzzReader : FuzzBytes
{
    // A float from a small set of troublesome values or the raw bits.
    float Value()
    {
        static const float specials[] = {0,    -0.0f, 1,     -1,       100,       500,  2500, 4999,
                                         5001, 1e30f, -1e30f, INFINITY, -INFINITY, NAN,  0.25f, 60};
        const uint8_t pick = Byte();
        if (pick < 16)
            return specials[pick];
        if (pick < 128)
            return (float)Byte() * 40; // a point on the map
        return Float();
    }
    Vec3 Vec() { return {Value(), Value(), Value()}; }
    // An agent id: mostly one of the world's agents, sometimes 0 or any id the agent module takes
    // (the gadget client names only agents it made).
    uint32_t Agent()
    {
        const uint8_t pick = Byte();
        return pick < 240 ? pick % (kAgents + 1) : Word() % AGENT_MAX_ID;
    }
};

struct IAgent
{
    bool valid = false;
    float x = 0, y = 0;
    uint32_t plane = 0;
    Vec2 direction = {1, 0}, velocity = {0, 0};
};

struct IWorld
{
    IAgent agents[kAgents + 1];
    std::vector<float> profile; // heights along x across the map; empty: flat
    bool terrain = true;
    unsigned lineSteps = 8;
};
IWorld s_world;

float IGround(float x, float)
{
    const std::vector<float>& p = s_world.profile;
    if (p.empty())
        return 0;
    float t = x / kMap * (float)(p.size() - 1);
    if (!(t >= 0))
        t = 0;
    if (t > (float)(p.size() - 1))
        t = (float)(p.size() - 1);
    const size_t i = (size_t)t;
    const size_t j = i + 1 < p.size() ? i + 1 : i;
    return p[i] + (p[j] - p[i]) * (t - (float)i);
}

const IAgent* IFindAgent(uint32_t agent)
{
    return agent <= kAgents && s_world.agents[agent].valid ? &s_world.agents[agent] : nullptr;
}

const AvWorld s_table = {
    [](uint32_t agent, float* x, float* y, uint32_t* plane) {
        const IAgent* a = IFindAgent(agent);
        *x = a ? a->x : 0;
        *y = a ? a->y : 0;
        *plane = a ? a->plane : 0;
    },
    [](uint32_t agent) {
        const IAgent* a = IFindAgent(agent);
        return a ? a->direction : Vec2{1, 0};
    },
    [](uint32_t agent) {
        const IAgent* a = IFindAgent(agent);
        return a ? a->velocity : Vec2{0, 0};
    },
    [](uint32_t agent) { return IFindAgent(agent) != nullptr; },
    [](const MapPoint& p, float, float* altitude, Vec3* normal) {
        const float z = IGround(p.x, p.y);
        if (std::isnan(z))
            return false;
        *altitude = z;
        if (normal)
            *normal = {0, 0, -1};
        return true;
    },
    [](const MapPoint& p, float) {
        const float z = IGround(p.x, p.y);
        return std::isnan(z) ? 0.0f : z;
    },
    [](const Vec3&, const Vec3&, float*) { return false; },
    []() { return Rect{0, 0, kMap, kMap}; },
    [](unsigned, unsigned) { return AvFuzzAllVisible(); },
    []() { return -1000.0f; },
    [](const Vec2& a, const Vec2& b, TArray<Vec3>* points) {
        points->SetCount(0);
        for (unsigned i = 0; i <= s_world.lineSteps; ++i)
        {
            const float t = (float)i / (float)s_world.lineSteps;
            const float x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
            points->Add({x, y, IGround(x, y)});
        }
        return s_world.terrain;
    },
    [](const MapPoint&) { return 0u; },
    []() { return 1u; },
};

// The agent if it has a view, else 0: the selection's setters take only agents with views.
uint32_t IViewed(uint32_t agent)
{
    return ManagerFindAgent(agent) ? agent : 0;
}

void ICallback(uint32_t)
{
}

void IRegisterOnce()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    GameClientsRegisterOnce();
    GadgetCliRegister();
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, FuzzAcceptAllBackEnd);
    IGatherRows();
}

uint32_t IBits(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IRegisterOnce();
    ISession session;
    IOpen(&session, s_contribution);
    AgentSetWorldRect({0, 0, kMap, kMap});
    std::vector<uint8_t> plain;
    IFixed(&plain, 31, {1000});
    IFixed(&plain, 141, {5, IBits(2000), IBits(3000), 0, 0, 0, 0});
    IFixed(&plain, 263, {3, 4600, 2, 100});
    IReceive(&session, &plain);

    s_world = IWorld();
    for (uint32_t i = 1; i <= kAgents; ++i)
        s_world.agents[i] = {true, (float)i * 500, (float)i * 300, 0, {1, 0}, {0, 0}};
    const HGrDevice device = AvFuzzStart(&s_table, {5000, 0, -1500}, {5000, 5000, 0});
    const GadgetHost host = {AvGadgetHostCall, [](uint32_t token) { return token != 0; }};
    GadgetCliSetHost(&host);

    IFuzzReader in{{data, size}};
    int disabled = 0;
    TArray<HGrModel> drawList;
    for (unsigned op = 0; op < 512 && in.More(); ++op)
    {
        switch (in.Byte() % 16)
        {
        case 0: // a terrain profile of up to 12 heights, or none
        {
            const unsigned count = in.Byte() % 13;
            s_world.profile.clear();
            for (unsigned i = 0; i < count; ++i)
                s_world.profile.push_back(in.Value());
            s_world.terrain = in.Byte() % 8 != 0;
            s_world.lineSteps = 1 + in.Byte() % 32;
            break;
        }
        case 1:
        {
            const unsigned agent = 1 + in.Byte() % kAgents;
            IAgent& a = s_world.agents[agent];
            a.valid = in.Byte() % 8 != 0;
            a.x = in.Value();
            a.y = in.Value();
            a.plane = in.Byte() % 3;
            a.direction = {in.Value(), in.Value()};
            a.velocity = {in.Value(), in.Value()};
            break;
        }
        case 2: // a call of the gadget client's host; views come only with the gadget client's agents
        {
            GadgetCall call = {};
            call.op = (EGadgetCall)(in.Byte() % 12);
            call.id = in.Agent();
            call.args[0] = in.Byte() < 128 ? in.Byte() % 8 : in.Word();
            call.args[1] = in.Word();
            if (call.op == GADGET_VIEW_CREATE)
            {
                // The server's agent message makes a gadget agent (of kind 3, or another the
                // gadget client may not know) and the gadget client asks for its view.
                const uint32_t kind = call.args[0] & 1 ? 3 : call.args[0];
                const uint32_t inf = IBits(INFINITY);
                IFixed(&plain, 32, {call.id, kind, VY_AGENTDEF_GADGET, 0, IBits(500), IBits(500), 0, IBits(1), 0, 0,
                                    IBits(200), IBits(1), IBits(20), 0, 0, 0, 0, 0, 0, 0, 0, inf, inf, 0, 0, inf,
                                    inf, 0});
                IReceive(&session, &plain);
            }
            else
                AvGadgetHostCall(call);
            break;
        }
        case 3:
        {
            const uint32_t agent = in.Agent();
            const float x = in.Value(), y = in.Value();
            const uint32_t plane = in.Byte() % 3;
            const float flight = in.Value();
            const uint32_t effect = in.Byte() < 200 ? in.Byte() : in.Word();
            AvGadgetQueueProjectile(agent, x, y, plane, flight, effect, in.Word());
            break;
        }
        case 4:
            if (in.Byte() & 1)
                AvGadgetQueueCallback(in.Agent(), (uintptr_t)ICallback, in.Word());
            else
                AvGadgetAddPendingDrop(100 + in.Byte() % 8, in.Agent());
            break;
        case 5: // a projectile of a model file the archive does not hold
        {
            char16_t name[16];
            FileMakeArchivePath(60000 + in.Byte() % 4, name);
            const Vec3 start = in.Vec(), end = in.Vec();
            const float flight = in.Value();
            AvProjCreate(name, &start, &end, flight, in.Byte() & 1);
            break;
        }
        case 6:
            AvSelectSetTarget(IViewed(in.Agent()));
            break;
        case 7:
        {
            const uint32_t query = in.Byte() < 128 ? 0xFFFFFFFFu : in.Word();
            switch (in.Byte() % 5)
            {
            case 0:
                AvSelectNearest(query);
                break;
            case 1:
                AvSelectNext(query);
                break;
            case 2:
                AvSelectPrev(query);
                break;
            case 3:
                AvSelectRight(query);
                break;
            default:
                AvSelectLeft(query);
                break;
            }
            break;
        }
        case 8:
            switch (in.Byte() % 6)
            {
            case 0:
                AvSelectSetHover(IViewed(in.Agent()));
                break;
            case 1:
                AvSelectSetAutoTargetMode((EAvAutoTargetMode)(in.Byte() % AV_AUTO_TARGET_MODES));
                break;
            case 2:
                AvSelectEnableMoveTarget(in.Byte() & 1);
                AvSelectEnableNearTarget(in.Byte() & 1);
                break;
            case 3:
                AvSelectSetMoveDirection({in.Value(), in.Value()});
                break;
            case 4:
                AvSelectSetHold(in.Byte() & 1);
                break;
            default:
                AvSelectSetPrefs(in.Word(), in.Word());
                break;
            }
            break;
        case 9: // selection off and on, nested at most 4 deep
            if (in.Byte() & 1)
            {
                if (disabled < 4)
                {
                    AvSelectionDisable();
                    ++disabled;
                }
            }
            else if (disabled > 0)
            {
                AvSelectionEnable();
                --disabled;
            }
            break;
        case 10:
            if (in.Byte() & 1)
                AvSetControlledAgent(in.Agent());
            else
                AvObserveMarker(in.Byte() < 128 ? 5 : in.Word());
            break;
        case 11:
        {
            const uint32_t query = in.Byte() < 128 ? 0xFFFFFFFFu : in.Word();
            if (in.Byte() & 1)
            {
                AvPickAgent(query, {in.Value(), in.Value()});
            }
            else
            {
                const Vec3 origin = in.Vec();
                Vec3 dir = in.Vec();
                const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
                if (!(length > 1e-6f) || std::isinf(length))
                    dir = {0, 0, 1};
                else
                    dir = {dir.x / length, dir.y / length, dir.z / length};
                ManagerPickAgentAlongRay(query, origin, dir);
            }
            break;
        }
        case 12:
        {
            const Vec3 eye = in.Vec(), target = in.Vec();
            AvSetCamera(&eye, &target);
            break;
        }
        case 13: // a frame
        {
            static const float steps[] = {0, 1.0f / 60, 0.1f, 0.5f, 1, 3, 11, 90};
            const float seconds = steps[in.Byte() % 8];
            AvUpdate(seconds);
            drawList.SetCount(0);
            uint32_t first = 0, count = 0;
            AvBuildDrawList(seconds, &drawList, &first, &count); // the handles stay the views'
            break;
        }
        case 14:
            switch (in.Byte() % 4)
            {
            case 0:
                AvSelectUpdateAuto(0.1f);
                break;
            case 1:
                AvClearCursorNear();
                break;
            case 2:
            {
                TArray<uint32_t> agents;
                AvCollectAgents(in.Word(), &agents);
                break;
            }
            default:
                AvSelectClear();
                break;
            }
            break;
        default:
            if (in.Byte() & 1)
                AvCinematicBegin();
            else
                AvCinematicEnd();
            break;
        }
    }

    GadgetCliSetHost(nullptr);
    AvFuzzEnd(device);
    IClose(&session);
    return 0;
}
