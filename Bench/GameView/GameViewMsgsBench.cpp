// GameViewMsgs: 100,000 game-wide messages broadcast through the frame system to the game view
// with its desktop HUD (the view and the HUD's parts subscribed to about 150 ids), against a plain
// std::unordered_map from id to the view's reaction, called with the same messages. Both sides
// end in the view's own reaction (GmViewOnUiMsg), on the fake game of the view's tests; the
// messages are a mix that changes no frame: target changes, ends of monologues, markers, removed agents,
// preference flags, ignored speech and chat, account features without units, status changes and
// the actions-suppressed query.
#include "Bench/Support/BenchPair.h"

#include "Tests/Support/Ui/CamWorldFake.h"
#include "Tests/Support/Ui/HudGameFake.h"

#include "Vy/AgentView/AvSelect.h"
#include "Vy/Ui/GameView/GmView.h"
#include "Vy/Ui/GameView/GmViewMsgs.h"

#include "Engine/Frame/Frame.h"

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

using namespace hudtest;

namespace
{

constexpr unsigned MESSAGES = 100000;

struct BenchMsg
{
    uint32_t id;
    uintptr_t wparam, lparam;
};

void GameViewMsgs(benchmark::State& state)
{
    CamWorldFake camWorld;
    const unsigned game = HudFake::Install(camWorld);
    uint32_t entry = 0;
    const unsigned view = FrameCreate(game, GM_VIEW_STYLES, 6, GmViewFrameProc, (uintptr_t)&entry, nullptr);

    static const UiMsgAgentTarget target = {5, 0, 0, 0, 0, 0};
    static const UiMsgPrefFlag pref = {999, 0};
    static const UiMsgSpeech speech = {2, nullptr, 0, 9, 0};
    static const UiMsgChatText chat = {5, nullptr};
    static const UiMsgAccountFeature feature = {3};
    static uint32_t suppressed = 0;
    const BenchMsg mix[] = {
        {UI_MSG_TARGET_CHANGED, (uintptr_t)&target, 0},
        {UI_MSG_MONOLOGUE_END, GM_AGENT_LIMIT, 0},
        {UI_MSG_CAMERA_MARKER, 0, 0},
        {UI_MSG_AGENT_REMOVED, 77, 0},
        {UI_MSG_PREF_FLAG, (uintptr_t)&pref, 0},
        {UI_MSG_SPEECH, (uintptr_t)&speech, 0},
        {UI_MSG_CHAT_TEXT, (uintptr_t)&chat, 0},
        {UI_MSG_ACCOUNT_FEATURE, (uintptr_t)&feature, 0},
        {UI_MSG_MISSION_STATUS_A, 0, 0},
        {UI_MSG_ACTIONS_SUPPRESSED, 0, (uintptr_t)&suppressed},
    };
    constexpr unsigned MIX = sizeof(mix) / sizeof(mix[0]);

    using Reaction = uintptr_t (*)(unsigned, uint32_t, uintptr_t, uintptr_t);
    std::unordered_map<uint32_t, Reaction> table;
    for (uint32_t id = 0x10000000; id < 0x10000200; ++id)
        if (GmViewHandlesMsg(id))
            table.emplace(id, GmViewOnUiMsg);

    // The view hears a broadcast (a hover hold reaches the fake game), so "ours" measures delivery.
    // What the view's creation asked of the game does not count.
    HudFake::calls.clear();
    FrameBroadcastMsg(UI_MSG_HOVER_HOLD, 0, 0);
    if (HudFake::calls.size() != 1)
        state.SkipWithError("the game view did not hear the broadcast");

    uintptr_t sink = 0;
    BenchInterleaved(
        state, MESSAGES, BenchUnit::ITEMS,
        [&] {
            for (unsigned i = 0; i < MESSAGES; ++i)
            {
                const BenchMsg& m = mix[i % MIX];
                FrameBroadcastMsg(m.id, m.wparam, m.lparam);
            }
        },
        [&] {
            for (unsigned i = 0; i < MESSAGES; ++i)
            {
                const BenchMsg& m = mix[i % MIX];
                const auto it = table.find(m.id);
                if (it != table.end())
                    sink += it->second(view, m.id, m.wparam, m.lparam);
            }
            benchmark::DoNotOptimize(sink);
        });

    HudFake::Remove();
}

} // namespace

BENCHMARK(GameViewMsgs)->UseManualTime()->Unit(benchmark::kMillisecond);
