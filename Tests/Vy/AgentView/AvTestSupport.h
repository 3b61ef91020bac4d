// The agent view's tests: a fake world (agents standing where the test puts them, a flat or
// stepped ground with a count of its queries, every cell visible), the game clients' contexts, a
// recorder of the interface messages the views broadcast, and a plain view class with a pick
// cylinder the test sets.
#pragma once

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/MapData.h"
#include "Tests/Support/GameSession.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvAgent.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/AgentView/AvTrigger.h"
#include "Vy/AgentView/AvWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct AvFakeAgent
{
    float x = 0, y = 0;
    uint32_t plane = 0;
    Vec2 direction = {1, 0};
    Vec2 velocity = {0, 0};
};

struct AvFakeWorld
{
    std::map<uint32_t, AvFakeAgent> agents;
    // Ground altitude (z, downward) at a point; nullopt-like: NaN means no ground.
    std::function<float(float x, float y, uint32_t plane)> ground = [](float, float, uint32_t) { return 0.0f; };
    unsigned groundQueries = 0;
    float terrainHit = -1; // distance along any ray, < 0 none
    bool visible = true;   // every cell in both visibility sets
    float waterLevel = 0;
    bool terrain = true;      // false: the terrain line finds no terrain
    unsigned lineSteps = 16;  // the terrain line samples the ground in this many equal steps
    uint32_t surface = 0;     // the surface code everywhere
    uint32_t waterKind = 0;
    Rect mapRect = {0, 0, 6144, 6144};
};

inline AvFakeWorld& AvFake()
{
    static AvFakeWorld s_world;
    return s_world;
}

inline const AvWorld* AvFakeTable()
{
    static const uint32_t* s_bits = [] {
        static uint32_t bits[100 * 4];
        for (uint32_t& word : bits)
            word = 0xFFFFFFFFu;
        return bits;
    }();
    static const uint32_t s_none[100 * 4] = {};
    static const AvWorld s_table = {
        [](uint32_t agent, float* x, float* y, uint32_t* plane) {
            const AvFakeAgent& a = AvFake().agents[agent];
            *x = a.x;
            *y = a.y;
            *plane = a.plane;
        },
        [](uint32_t agent) { return AvFake().agents[agent].direction; },
        [](uint32_t agent) { return AvFake().agents[agent].velocity; },
        [](uint32_t agent) { return AvFake().agents.count(agent) != 0; },
        [](const MapPoint& p, float, float* altitude, Vec3* normal) {
            ++AvFake().groundQueries;
            const float z = AvFake().ground(p.x, p.y, p.plane);
            if (std::isnan(z))
                return false;
            *altitude = z;
            if (normal)
                *normal = {0, 0, -1};
            return true;
        },
        [](const MapPoint& p, float) {
            const float z = AvFake().ground(p.x, p.y, p.plane);
            return std::isnan(z) ? 0.0f : z;
        },
        [](const Vec3&, const Vec3&, float* distance) {
            if (AvFake().terrainHit < 0 || AvFake().terrainHit > *distance)
                return false;
            *distance = AvFake().terrainHit;
            return true;
        },
        []() { return AvFake().mapRect; },
        [](unsigned, unsigned) { return AvFake().visible ? s_bits : s_none; },
        []() { return AvFake().waterLevel; },
        [](const Vec2& a, const Vec2& b, TArray<Vec3>* points) {
            points->SetCount(0);
            const unsigned steps = AvFake().lineSteps;
            for (unsigned i = 0; i <= steps; ++i)
            {
                const float t = (float)i / (float)steps;
                const float x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
                points->Add({x, y, AvFake().ground(x, y, 0)});
            }
            return AvFake().terrain;
        },
        [](const MapPoint&) { return AvFake().surface; },
        []() { return AvFake().waterKind; },
    };
    return &s_table;
}

// A view with a pick cylinder of its own and a label text.
class CAvTestView : public CAvAgent
{
public:
    CAvTestView(uint32_t agent, uint32_t type = AV_VIEW_TYPE_GADGET, float radius = 30, float height = 100)
        : CAvAgent(agent, type)
    {
        m_shape[1] = {radius, height};
        m_position.z = QueryGround(m_position.x, m_position.y, m_plane, nullptr);
    }
    bool Draw(bool culled, float, TArray<HGrModel>*) override
    {
        drawnCulled = culled;
        UpdateAlpha();
        return false;
    }
    void GetLabels(AvLabel* first, AvLabel* second) override
    {
        if (first)
            *first = {labelText, 0, 0xFF00FF00u, 0xFF0000FFu, 7};
        static const uint16_t s_second[] = {99, 0};
        if (second)
            *second = {s_second, 0, 0xFFFFFFFFu, 0, 8};
    }
    void OnTrigger(IAgentView::CTrigger* trigger) override { triggers.push_back(trigger->type); }

    static constexpr uint16_t kLabel[] = {42, 0};
    const uint16_t* labelText = kLabel;
    bool drawnCulled = false;
    std::vector<uint32_t> triggers;
};

// A game session for a test whose own context borrows the session's game clients (items,
// characters, the mission's player) for the property slots it leaves empty. `between` runs once
// the session is made, before the test's context is current again. Returns the borrowed slots.
inline std::vector<unsigned> AvSessionStart(std::unique_ptr<GameSession>* session,
                                            const std::function<void()>& between = {})
{
    PropContext* context = PropContextGet();
    *session = std::make_unique<GameSession>(std::map<uint32_t, GameSession::Formatter>{});
    void* lent[PROP_SLOTS];
    for (unsigned slot = 0; slot < PROP_SLOTS; ++slot)
        lent[slot] = PropGetSlot(slot);
    if (between)
        between();
    PropContextSet(context);
    std::vector<unsigned> borrowed;
    for (unsigned slot = 0; slot < PROP_SLOTS; ++slot)
        if (!PropGetSlot(slot) && lent[slot])
        {
            PropSetSlot(slot, lent[slot]);
            borrowed.push_back(slot);
        }
    return borrowed;
}

// Gives the borrowed slots back and ends the session, the test's context staying current.
inline void AvSessionEnd(std::unique_ptr<GameSession>* session, const std::vector<unsigned>& borrowed)
{
    for (unsigned slot : borrowed)
        PropSetSlot(slot, nullptr);
    PropContext* context = PropContextGet();
    session->reset();
    PropContextSet(context);
}

// A manager over the fake world in a game session (what the client sends reaches the loopback
// game server), with the messages of the labels, floating texts and targets recorded.
class AvTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_self = this;
        const unsigned frame = FrameCreate(0, 0, 1, IRecord, 0, nullptr);
        for (uint32_t id : std::initializer_list<uint32_t>{UI_MSG_AGENT_LABEL_SHOW, UI_MSG_AGENT_LABEL_HIDE, UI_MSG_AGENT_LABEL_UPDATE,
                            UI_MSG_AGENT_TEXT, UI_MSG_AGENT_FLOAT, UI_MSG_AGENT_EVENT, UI_MSG_AGENT_TARGET,
                            UI_MSG_AGENT_CONTROLLED, UI_MSG_AGENT_OBSERVE_MARKER})
            FrameRegisterMsg(frame, id);
        m_log = LogQueueCreate(0);
        AvFake() = AvFakeWorld();
        AvWorldSetForTests(AvFakeTable());
        AvTriggerResetClock();
        ManagerInitialize();
        const Vec3 eye = {0, 0, -500}, target = {100, 0, 0};
        AvSetCamera(&eye, &target);
    }
    void TearDown() override
    {
        AvTriggerShutdown();
        ManagerShutdown();
        AvSelectShutdown();
        AvEffectPoolsDestroy();
        AvWorldSetForTests(nullptr);
        LogQueueDestroy(m_log);
        s_self = nullptr;
    }

    // Puts an agent into the fake world and a view of it into the manager.
    CAvTestView* AddView(uint32_t agent, float x, float y, uint32_t type = AV_VIEW_TYPE_GADGET, float radius = 30,
                         float height = 100)
    {
        AvFakeAgent& a = AvFake().agents[agent];
        a.x = x;
        a.y = y;
        auto* view = new CAvTestView(agent, type, radius, height);
        ManagerAddAgent(view);
        return view;
    }

    bool Logged(const std::u16string& text)
    {
        int severity = 0;
        while (const char16_t* line = LogQueueRead(m_log, &severity))
            if (std::u16string(line).find(text) != std::u16string::npos)
                return true;
        return false;
    }

    struct Msg
    {
        uint32_t id;
        std::vector<uint32_t> words; // the label record, or the agent id of a hide
    };
    std::vector<Msg> m_msgs;

private:
    static uintptr_t IRecord(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
    {
        if (s_self && hdr.msgId >= 0x10000000u)
        {
            Msg msg = {hdr.msgId, {}};
            if (hdr.msgId == UI_MSG_AGENT_LABEL_HIDE || hdr.msgId == UI_MSG_AGENT_CONTROLLED)
            {
                msg.words = {(uint32_t)wparam};
            }
            else if (hdr.msgId == UI_MSG_AGENT_LABEL_SHOW || hdr.msgId == UI_MSG_AGENT_LABEL_UPDATE)
            {
                // The texts as their first code unit.
                const auto* l = (const UiMsgAgentLabel*)wparam;
                msg.words = {l->agent, l->full,  l->full2, l->text ? l->text[0] : 0u, l->mode, l->color, l->extra,
                             l->hover, l->text2 ? l->text2[0] : 0u, l->color2, l->extra2};
            }
            else if (hdr.msgId == UI_MSG_AGENT_OBSERVE_MARKER)
            {
                const uint32_t* w = (const uint32_t*)wparam;
                msg.words.assign(w, w + 5);
            }
            else if (hdr.msgId == UI_MSG_AGENT_TARGET)
            {
                const uint32_t* w = (const uint32_t*)wparam;
                msg.words.assign(w, w + 6);
            }
            else if (hdr.msgId == UI_MSG_AGENT_FLOAT)
            {
                const auto* f = (const UiMsgAgentFloat*)wparam;
                msg.words = {f->agent, f->a, f->b, f->c, f->kind, f->skill, f->style};
            }
            else if (hdr.msgId == UI_MSG_AGENT_EVENT)
            {
                // The text as its first code unit.
                const auto* e = (const UiMsgAgentEvent*)wparam;
                msg.words = {e->agent, e->kind, e->text ? e->text[0] : 0u, e->colour, e->textStyle};
            }
            else
            {
                msg.words = {*(const uint32_t*)wparam};
            }
            s_self->m_msgs.push_back(msg);
        }
        return FrameDefProc(hdr, wparam, lparam);
    }

    inline static AvTest* s_self;
    LogQueue* m_log = nullptr;

protected:
    GameSession m_session{{}};
};
