// SkillBarRefresh: 10,000 broadcasts of the character client's skill-bar message into a bar of
// eight slots, each slot reading its hot key's whole state again (skill, copy, adrenaline,
// recharge, disabled, pending, active); theirs is a plain loop reading the same eight hot keys
// (skill and copy) from the same table 10,000 times. Both read through the slots' world table
// (ours one call for the bar's eight hot keys, theirs one call a hot key), over hot keys held in an
// array.
#include "Bench/Support/BenchPair.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Hud/GmSkillBar.h"

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrDevice.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Support/PropScope.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr unsigned BROADCASTS = 10000;
constexpr uint32_t BENCH_AGENT = 7;

uint32_t s_hotKeys[8] = {10, 20, 30, 40, 50, 60, 70, 80};
uint32_t s_sink = 0;

const GmSkBarWorld BENCH_WORLD = {
    [] { return (uint32_t)MISSION_MAP_GAME; },
    [] { return BENCH_AGENT; },
    [](uint32_t) { return false; },
    [](uint32_t, unsigned k, uint32_t* skill, uint32_t* copy) {
        *skill = s_hotKeys[k];
        *copy = 0;
    },
    [](uint32_t, unsigned, uint32_t, uint32_t) {},
    [](uint32_t, unsigned, unsigned) {},
    [](uint32_t) { return 1u; },
    [](uint32_t) { return true; },
    nullptr, nullptr, nullptr, nullptr, nullptr, // the hot keys' states: the last entry
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    [](uint32_t, uint32_t mask, GmSkHotKeyState* out) {
        for (unsigned k = 0; k < 8; ++k)
            if ((mask >> k) & 1)
                out[k] = {s_hotKeys[k], 0, 0, 0, 0};
    },
};

unsigned IAcceptAll(uint32_t, uint32_t, const void*)
{
    return 0;
}

void SkillBarRefresh(benchmark::State& state)
{
    InteractivePropScope interactive;
    // The skill images ask the mission client which features are on, and the preferences.
    PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate());
    PrefResetForTests();
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, IAcceptAll);
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    FrameInitializeForTests(1920, 1080);
    GmSkSetWorld(&BENCH_WORLD);
    const unsigned bar = FrameCreate(0, 0, 1, GmSkBarProc, 0, nullptr);
    FrameSetRect(bar, {100, 100}, {400, 50});
    FrameSendMsg(bar, SKILL_BAR_MSG_SET_AGENT, BENCH_AGENT, 0);
    FrameLayoutPass();
    const uint32_t words[2] = {BENCH_AGENT, 0};
    BenchInterleaved(
        state, BROADCASTS, BenchUnit::ITEMS,
        [&] {
            for (unsigned i = 0; i < BROADCASTS; ++i)
                FrameBroadcastMsg(CHAR_MSG_SKILLBAR, (uintptr_t)words, 0);
        },
        [&] {
            const GmSkBarWorld& world = GmSkGetWorld();
            for (unsigned i = 0; i < BROADCASTS; ++i)
                for (unsigned k = 0; k < 8; ++k)
                {
                    uint32_t skill = 0, copy = 0;
                    world.getHotKey(BENCH_AGENT, k, &skill, &copy);
                    s_sink += skill + copy;
                }
            benchmark::DoNotOptimize(s_sink);
        });
    FrameDestroy(bar);
    FrameShutdown();
    GmSkSetWorld(nullptr);
    MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
    PropSetSlot(PROP_SLOT_MISSION, nullptr);
    HandleClose(device);
    GrDeviceSetBackEnd(GR_INTERFACE_GLES3, nullptr);
}

} // namespace

BENCHMARK(SkillBarRefresh)->Name("SkillBarRefresh")->UseManualTime()->Unit(benchmark::kMillisecond);
