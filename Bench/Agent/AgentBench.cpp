// Agents: one 16 ms frame of the predicted world with 500 agents walking criss-cross over a
// 20,000-unit square, close enough to meet each other, with agent avoidance on (no path map: the
// open plane). Every 256 frames the agents are sent to new targets outside the timing, so that
// the measured frames always move. Ours alone, in microseconds a frame.
#include "Engine/Agent/Agent.h"
#include "Engine/Agent/AgentMsg.h"

#include "Tests/Support/PropScope.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{

constexpr uint32_t BENCH_AGENTS = 500;
constexpr float BENCH_SIDE = 20000.0f;

uint32_t BenchBits(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

void* BenchFactory(uint32_t agent, uint32_t, uint32_t, AgentNotifyFunc* notify, float*, uint32_t*)
{
    *notify = [](const AgentNotifyData*) {};
    return (void*)(uintptr_t)agent;
}

// A fixed scatter of points: the integer hash of index and round.
Vec2 BenchPoint(uint32_t index, uint32_t round)
{
    uint32_t h = index * 0x9E3779B1u ^ (round + 1) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    const float x = 1000.0f + (float)(h & 0xFFFF) / 65535.0f * (BENCH_SIDE - 2000.0f);
    const float y = 1000.0f + (float)(h >> 16) / 65535.0f * (BENCH_SIDE - 2000.0f);
    return {x, y};
}

void BenchSendAll(uint32_t round)
{
    for (uint32_t i = 1; i <= BENCH_AGENTS; ++i)
    {
        const Vec2 p = BenchPoint(i, round);
        AgentMoveTo(i, {p, 0, nullptr}, 1.0f, 1, round);
    }
}

void AgentUpdateFrame(benchmark::State& state)
{
    AgentStartup();
    InteractivePropScope scope;
    AgentSetWorldRect({0, 0, BENCH_SIDE, BENCH_SIDE});
    AgentRegisterDef(1, BenchFactory);
    const float inf = __builtin_inff();
    for (uint32_t i = 1; i <= BENCH_AGENTS; ++i)
    {
        const Vec2 p = BenchPoint(i, 1000);
        const uint32_t w[] = {32, i, 0, 1, 1, BenchBits(p.x), BenchBits(p.y), 0, BenchBits(1), 0, 1, BenchBits(400),
                              BenchBits(1.0f), BenchBits(30), 0, 0, 0, 0, 0, 0, 0, 0, BenchBits(inf), BenchBits(inf), 0,
                              0, BenchBits(inf), BenchBits(inf), 0};
        AgentMsgDispatch(w, nullptr);
    }
    uint32_t frame = 0, round = 0;
    BenchSendAll(round);
    const uint32_t tick[] = {30, 16};
    for (auto _ : state)
    {
        AgentMsgDispatch(tick, nullptr);
        AgentUpdate(16);
        if (++frame % 256 == 0)
        {
            state.PauseTiming();
            BenchSendAll(++round);
            state.ResumeTiming();
        }
    }
    AgentClear(true);
}

} // namespace

BENCHMARK(AgentUpdateFrame)->Name("AgentUpdate")->Unit(benchmark::kMicrosecond);
