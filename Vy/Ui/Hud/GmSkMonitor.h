// The skill-use monitor ("SkillMonitor", GmSkMonitorProc) and the warm-up display ("SkillWarmup",
// GmSkWarmupProc): skills as agents use them, each drawn with a skill progress control
// (GmCtlSkProgress.h).
//
// The monitor keeps one child monitor per agent that has used a skill (code 0x1000000 + agent,
// GmSkMonitorAgentProc) and shows only the selected agent's: its activations fill bars, its
// instant skills show short icons half an icon to the right of and below them, and every icon
// fades 5 s after its activation time. A selection change cross-fades the monitors in 0.1 s; an
// agent's monitor goes with its view. The warm-up display shows the controlled character's own
// activations of 1.5 s or more and fades each after it completes (1 s) or is interrupted (2 s).
// Skills the current target uses are noted in the help guide; a primary click on a monitor's icon
// with the chat's call key held calls that skill to the party.
//
// The agent and the skill come from the server: an agent id of 0xFFFFFF or more, or skill 0, is
// logged and makes no monitor or icon. Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    UI_MSG_AGENT_VIEW_DESTROYED = 0x10000008,  // wparam agent
    UI_MSG_SELECTION_CHANGED = 0x10000020,     // wparam -> {manual target}
    UI_MSG_AGENT_SKILL_COMPLETED = 0x10000024, // wparam -> {agent, skill}
    UI_MSG_AGENT_SKILL_INSTANT = 0x10000025,   // wparam -> {agent, skill}
    UI_MSG_AGENT_SKILL_INTERRUPTED = 0x10000026,
    UI_MSG_AGENT_SKILL_STARTED = 0x10000027, // wparam -> {agent, skill, float seconds}
};

constexpr uint32_t GM_SKMON_CHILD_MONITOR_FIRST = 0x1000000;
constexpr uint32_t GM_SKMON_CHILD_MONITOR_TERM = 0x1FFFFFF;
constexpr uint32_t GM_SKMON_CHILD_INSTANT_FIRST = 0x1000000;
constexpr uint32_t GM_SKMON_CHILD_INSTANT_TERM = 0x1FFFFFF;
constexpr uint32_t GM_SKMON_CHILD_WARMUP_FIRST = 0x2000000;
constexpr uint32_t GM_SKMON_CHILD_WARMUP_TERM = 0x2FFFFFF;
constexpr float GM_SKMON_LINGER_SECONDS = 5;
constexpr float GM_SKWARMUP_MIN_SECONDS = 1.5f;

uintptr_t GmSkMonitorProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmSkMonitorAgentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmSkWarmupProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The next code of a counter that runs from first to term - 1 and starts over.
uint32_t GmSkMonitorNextCode(uint32_t code, uint32_t first, uint32_t term);
// The warm-up display's height for an offered size.
float GmSkWarmupHeight(float width, float height);

// What the monitors ask of the game: the controlled character, the current target, the chat's
// call key, the call of a skill an agent used (game-server message 36 {agent, skill}) and the
// help guide's note of a skill seen in use. The game's by default; tests pass their own (entries
// left null answer 0 and do nothing), null restores the default.
struct GmSkMonitorWorld
{
    uint32_t (*controlled)();
    uint32_t (*target)();
    bool (*callKeyDown)();
    void (*callSkill)(uint32_t agent, uint32_t skill);
    void (*noteSkill)(uint32_t skill);
};
void GmSkMonitorSetWorld(const GmSkMonitorWorld* world);
