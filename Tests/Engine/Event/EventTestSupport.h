// Harness of the event tests: a fake clock, no gamepads, and a live or background context whose
// handlers write a trace and run actions posted to it.
#pragma once

#include "Engine/Event/Event.h"

#include "Base/Os/OsGamepad.h"
#include "Base/Os/OsInput.h"
#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace evtest
{

inline uint32_t s_ms = 1000;
inline uint64_t s_us = 0;
inline std::vector<std::string> s_trace;
inline std::vector<std::function<void()>> s_actions;
inline EventContext* s_context;

inline uint32_t IFakeMs()
{
    return s_ms;
}

// The counter moves on every read, so that waits on it end.
inline uint64_t IFakeUs()
{
    return s_us++;
}

class INoPads : public OsGamepadSource
{
public:
    bool Read(unsigned, OsGamepadRaw*) override { return false; }
};

inline void ITrace(const std::string& line)
{
    s_trace.push_back(line);
}

inline uint32_t IU32(const void* data, unsigned index = 0)
{
    uint32_t value;
    memcpy(&value, (const uint8_t*)data + 4 * index, 4);
    return value;
}

// Traces ticks, updates, posts and quit; a post whose code names an action runs it.
inline void ITraceHandler(const EventHandlerHdr* hdr, const void* data)
{
    switch (hdr->id)
    {
        case EVENT_TICK:
        case EVENT_UPDATE:
            ITrace(std::to_string(hdr->id) + ":" + std::to_string(IU32(data)));
            break;
        case EVENT_POST:
        {
            const uint32_t code = IU32(data, 0);
            ITrace("36:" + std::to_string(code) + ":" + std::to_string(IU32(data, 1)) + ":" +
                   std::string((const char*)data + 12, IU32(data, 2)));
            if (code >= 1000 && code - 1000 < s_actions.size())
                s_actions[code - 1000]();
            break;
        }
        case EVENT_QUIT:
            ITrace("6");
            break;
        default:
            ITrace(std::to_string(hdr->id));
            break;
    }
}

inline void ICreateHandler(const EventHandlerHdr* hdr, const void* data)
{
    EXPECT_GE(hdr->bytes, 16u);
    const uint32_t createBytes = IU32(data, 3);
    ITrace("4:" + std::string((const char*)data + 16, createBytes));
    for (unsigned id : {EVENT_TICK, EVENT_UPDATE, EVENT_POST, EVENT_QUIT})
        EventRegisterHandler(id, ITraceHandler, 0);
}

// Runs fn inside the context at its next run.
inline void IRunInContext(std::function<void()> fn)
{
    s_actions.push_back(std::move(fn));
    EventPost(s_context, 0, 1000 + (unsigned)s_actions.size() - 1, nullptr, 0);
}

class EventFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static const EventTestClock clock = {IFakeMs, IFakeUs};
        EventSetTestModeForTests(&clock);
        EventResetForTests();
        OsInputResetForTests();
        OsGamepadSetSource(&m_noPads);
        s_ms = 1000;
        s_us = 0;
        s_trace.clear();
        s_actions.clear();
        s_context = nullptr;
    }

    void TearDown() override
    {
        // Every context ends: quit, then run passes until the last one is gone.
        const unsigned exits = EventGetExitRequestsForTests();
        EventQuit();
        for (int i = 0; i < 10 && EventGetExitRequestsForTests() == exits; ++i)
            Schedule();
        OsGamepadSetSource(nullptr);
        EventResetForTests();
        EventSetTestModeForTests(nullptr);
    }

    static uint32_t Schedule(unsigned worker = 1) { return EventSchedule(s_ms, worker); }
    static uint32_t ScheduleAfter(uint32_t ms, unsigned worker = 1)
    {
        s_ms += ms;
        return Schedule(worker);
    }

    void CreateLive(const char16_t* recordFile = nullptr, const char* createData = "hi")
    {
        s_context = EventCreateContext(ICreateHandler, (unsigned)strlen(createData), createData,
                                       recordFile);
        ASSERT_TRUE(s_context);
    }

    INoPads m_noPads;
};

} // namespace evtest
