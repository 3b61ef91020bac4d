// The agents' tests: a property context with an agent context, one registered def whose
// notifications are recorded, and builders of the server's unpacked messages.
#pragma once

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Agent/AgentMsg.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

struct AgentNote
{
    uint32_t code, agent, other, value;
};

// A static inside an inline function is one object for the whole program, so every test file sees
// the same list. Notes stand in the order they arrived; SetUp empties the list.
inline std::vector<AgentNote>& AgentNotes()
{
    static std::vector<AgentNote> s_notes;
    return s_notes;
}

inline void AgentTestNotify(const AgentNotifyData* data)
{
    AgentNotes().push_back({data->code, data->agent, data->other, data->value});
}

// The returned object is only a marker made from the id, 0x1001 for agent 1, for tests to compare
// and not to read through. The two unnamed pointers are not written to.
inline void* AgentTestFactory(uint32_t agent, uint32_t, uint32_t, AgentNotifyFunc* notify, float*, uint32_t*)
{
    *notify = AgentTestNotify;
    return (void*)(uintptr_t)(0x1000 + agent);
}

// Copies the bits without converting the value: 1.0f becomes 0x3F800000.
inline uint32_t AgentBits(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

// One message as its unpacked words.
using AgentWords = std::vector<uint32_t>;

// Word 0 is the message code and fixes the length, so `words` must not be empty. A wrong length
// fails the test and leaves this helper before the dispatch, but the calling test runs on.
inline void AgentSendMsg(const AgentWords& words)
{
    ASSERT_EQ(words.size(), AgentMsgWords(words[0])) << words[0];
    EXPECT_EQ(AgentMsgDispatch(words.data(), nullptr), 1);
}

// The defaults walk at 200 x 0.5 = 100 units a second. Designated initialisers must name the
// fields in the order declared here.
struct AgentSpec
{
    uint32_t agent = 1;
    float x = 1000, y = 1000;
    uint32_t def = 1;
    uint32_t flags = AGENT_FLAG_COLLIDE;
    float maxSpeed = 200, moveSpeed = 0.5f;
    float radius = 20;
    uint32_t team = 0;
    float teamRadius = 0;
};

// The 29 words go by position, and tests patch them by index, so their order must hold. Zero
// velocity with infinite points describes an agent standing still, facing along x.
inline AgentWords AgentCreateMsg(const AgentSpec& s)
{
    const float inf = INFINITY;
    return {32,
            s.agent,
            0x77,
            s.def,
            s.flags,
            AgentBits(s.x),
            AgentBits(s.y),
            0,
            AgentBits(1),
            AgentBits(0),
            1,
            AgentBits(s.maxSpeed),
            AgentBits(s.moveSpeed),
            AgentBits(s.radius),
            s.team,
            AgentBits(s.teamRadius),
            0,
            0,
            0,
            0,
            AgentBits(0),
            AgentBits(0),
            AgentBits(inf),
            AgentBits(inf),
            0,
            0,
            AgentBits(inf),
            AgentBits(inf),
            0};
}

// `elapsed` is added to the synchronised clock; message 31 sets it outright.
inline AgentWords AgentTick(uint32_t elapsed)
{
    return {30, elapsed};
}

inline AgentWords AgentMoveMsg(uint32_t agent, float x, float y)
{
    return {41, agent, AgentBits(x), AgentBits(y), 0, 0};
}

class AgentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AgentStartup();
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        m_log = LogQueueCreate(0);
        AgentSetWorldRect({0, 0, 10000, 10000});
        AgentRegisterDef(1, AgentTestFactory);
        AgentRegisterDef(2, AgentTestFactory);
        AgentNotes().clear();
    }
    // The agents go while their context is still current, and it is unset before it is destroyed.
    void TearDown() override
    {
        AgentClear(true);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        LogQueueDestroy(m_log);
        AgentRegisterSend(nullptr);
    }
    // Takes the lines out of the queue, so a bare call discards what was logged before.
    std::vector<std::u16string> Lines()
    {
        std::vector<std::u16string> lines;
        int severity = 0;
        while (const char16_t* text = LogQueueRead(m_log, &severity))
            lines.emplace_back(text);
        return lines;
    }
    // Frames of `step` ms with a server tick of the same length before each, for `total` ms.
    void Run(uint32_t total, uint32_t step = 50)
    {
        // A total that is no multiple of the step is rounded up: 120 ms in steps of 50 run 150.
        for (uint32_t t = 0; t < total; t += step)
        {
            AgentSendMsg(AgentTick(step));
            AgentUpdate(step);
        }
    }
    std::vector<uint32_t> Codes(uint32_t agent) const
    {
        std::vector<uint32_t> codes;
        for (const AgentNote& n : AgentNotes())
            if (n.agent == agent)
                codes.push_back(n.code);
        return codes;
    }
    Vec2 Position(uint32_t agent)
    {
        Vec2 p;
        return *AgentGetPosition(&p, agent);
    }

    PropContext* m_context = nullptr;
    LogQueue* m_log = nullptr;
};
