// The client's event context driven by a test, for tests of the network client against servers:
// the event layer in test mode on a millisecond clock that the test thread steps, no gamepads, the
// events posted to the context kept (codes 10 and above: the network client's result events),
// and actions run inside the context. The context's create handler registers OnPost for
// EVENT_POST. Header-only; the user links EngineEvent, BaseOs and NetGc.
#pragma once

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/OsGamepad.h"
#include "Base/Os/OsInput.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Event/Event.h"
#include "Net/Gc/NetGameClient.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

struct NetPostedEvent
{
    uint32_t id;
    std::vector<uint8_t> bytes;
};

// The events the context was posted since the last clear, in order.
inline std::vector<NetPostedEvent> g_netEvents;
// Actions posted to the context as code 1000 + their index.
inline std::vector<std::function<void()>> g_netActions;

class NetClientContextTest : public ::testing::Test
{
protected:
    // The handler of EVENT_POST for the context's create handler to register.
    static void OnPost(const EventHandlerHdr*, const void* data)
    {
        uint32_t code, bytes;
        memcpy(&code, data, 4);
        memcpy(&bytes, (const uint8_t*)data + 8, 4);
        const uint8_t* payload = (const uint8_t*)data + 12;
        if (code >= 1000 && code - 1000 < g_netActions.size())
            g_netActions[code - 1000]();
        else if (code >= 10)
            g_netEvents.push_back({code, std::vector<uint8_t>(payload, payload + bytes)});
    }

    // Before the context is made.
    void BeginTestMode()
    {
        static const EventTestClock clock = {[] { return s_ms; }, [] { return s_us++; }};
        EventSetTestModeForTests(&clock);
        EventResetForTests();
        OsInputResetForTests();
        OsGamepadSetSource(&m_noPads);
        g_netEvents.clear();
        g_netActions.clear();
        unsigned error = 0;
        m_archive = FileOpenArchive(ProgramPathOf(m_dir.File("Vy.dat")).c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive);
        FileSetDefaultArchive(m_archive);
    }

    // Shuts the network client down inside the context and ends the context.
    void EndContext()
    {
        if (!m_context)
            return;
        Run([] { NetGameClientShutdown(); });
        const unsigned exits = EventGetExitRequestsForTests();
        EventQuit();
        for (int i = 0; i < 10 && EventGetExitRequestsForTests() == exits; ++i)
            Step();
        m_context = nullptr;
    }

    // After the context ended: the I/O layer stops too.
    void EndTestMode()
    {
        OsGamepadSetSource(nullptr);
        EventResetForTests();
        EventSetTestModeForTests(nullptr);
        FileSetDefaultArchive({});
        HandleClose(m_archive);
        m_archive = {};
        ExeIoShutdown();
    }

    static void Step()
    {
        s_ms += 1;
        EventSchedule(s_ms, 1);
    }

    // Runs the client's context until done holds (real time, at most about 20 s: a loaded machine
    // may be slow to schedule the servers).
    static bool RunUntil(const std::function<bool()>& done)
    {
        for (int k = 0; k < 20000; ++k)
        {
            Step();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Runs the client's context until it has reported the event `id`.
    static bool RunUntilEvent(uint32_t id)
    {
        return RunUntil([id] { return FindEvent(id) != nullptr; });
    }

    static const NetPostedEvent* FindEvent(uint32_t id)
    {
        for (const NetPostedEvent& e : g_netEvents)
            if (e.id == id)
                return &e;
        return nullptr;
    }

    static unsigned CountEvents(uint32_t id)
    {
        unsigned n = 0;
        for (const NetPostedEvent& e : g_netEvents)
            n += e.id == id;
        return n;
    }

    // Runs fn inside the client's context; it has run when this returns.
    void Run(std::function<void()> fn)
    {
        static bool s_ran;
        s_ran = false;
        g_netActions.push_back(
            [fn = std::move(fn)]
            {
                fn();
                s_ran = true;
            });
        EventPost(m_context, 0, 1000 + (unsigned)g_netActions.size() - 1, nullptr, 0);
        for (int k = 0; k < 20000 && !s_ran; ++k)
        {
            Step();
            if (!s_ran)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(s_ran);
    }

    EventContext* m_context = nullptr;
    TempDir m_dir;
    HArchive m_archive{};

private:
    class NoPads : public OsGamepadSource
    {
    public:
        bool Read(unsigned, OsGamepadRaw*) override { return false; }
    };

    static inline uint32_t s_ms = 1000;
    static inline uint64_t s_us = 0;
    NoPads m_noPads;
};
