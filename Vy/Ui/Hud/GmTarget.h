// The agent status frame (GmAgentStatusProc: one agent's name, health and energy bars and status
// dot, with its highlights, clicks and call-outs; the rules it applies are GmAgentStatus.h's) and
// the target frame (GmTargetProc, the HUD's "Target": a status frame of the manual target on a
// tooltip box tinted with the target's name colour, and a button that clears the target). The
// target frame shows only while the player has a manual target.
//
// Status frame styles: GM_STATUS_STYLE_* (here and in GmAgentStatus.h, which also maps them onto
// the bars' and the name label's styles); control messages GM_STATUS_MSG_*. A frame given a
// player (GM_STATUS_MSG_SET_PLAYER) shows the player's agent and its clicks select the player;
// in an outpost, for another player of the local player's party, the party ready mark
// (GmAgentStatusMarkProc) stands before the name while that player's party entry is marked
// ready. The name is the agent name label (GmNamePlate.h), which the frame gives the agent or the
// player, its colour and its enabled state, and to which it forwards GM_STATUS_MSG_NAME and
// GM_STATUS_MSG_PROFESSIONS. With GM_STATUS_STYLE_ACTION_BUTTON the target action button
// (GmWorldAction.h) stands at its left edge, holding the shown agent while it has a view.
//
// What both ask of the game goes through GmStatusWorld, which tests replace. Interface thread
// only; a bar asked for that the frame's styles did not make asserts.
#pragma once

#include "Vy/Ui/Hud/GmAgentStatus.h"

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Types.h"

struct AvCharStatBar;

constexpr uint32_t GM_STATUS_STYLE_ACTION_BUTTON = 0x4000;
constexpr uint32_t GM_STATUS_STYLE_SHOW_ENERGY = 0x10000;
constexpr uint32_t GM_STATUS_STYLE_SHOW_HEALTH = 0x20000;
constexpr uint32_t GM_STATUS_STYLE_TRACK_VIEW = 0x40000;
constexpr uint32_t GM_STATUS_STYLE_VALUES = 0x80000;
constexpr uint32_t GM_STATUS_STYLE_CHAR_COLOUR = 0x100000;

enum : uint32_t
{
    GM_STATUS_MSG_SET_AGENT = 84,
    GM_STATUS_MSG_ENABLE = 85,
    GM_STATUS_MSG_SET_TARGET_FLAG = 87,
    GM_STATUS_MSG_SET_PLAYER = 86, // wparam player id: its agent is shown, clicks select the player
    GM_STATUS_MSG_NAME = 88,        // -> the name label's GM_NAME_PLATE_MSG_SET_NAME
    GM_STATUS_MSG_PROFESSIONS = 89, // -> the name label's GM_NAME_PLATE_MSG_SET_PROFESSIONS
};

enum : uint32_t
{
    GM_STATUS_CHILD_ACTION = 0,
    GM_STATUS_CHILD_READY = 1,
    GM_STATUS_CHILD_NAME = 2,
    GM_STATUS_CHILD_HEALTH = 3,
    GM_STATUS_CHILD_ENERGY = 4,
    GM_STATUS_CHILD_DOT = 5,
    GM_TARGET_CHILD_STATUS = 0,
    GM_TARGET_CHILD_BACKGROUND = 1,
    GM_TARGET_CHILD_CLEAR = 2,
};

// The game-wide messages they follow or send.
enum : uint32_t
{
    GM_STATUS_UI_VIEW_CREATED = 0x10000007,   // wparam agent
    GM_STATUS_UI_VIEW_DESTROYED = 0x10000008, // wparam agent
    GM_STATUS_UI_CHAR_FLAGS = 0x10000009,     // {agent, new flags, changed mask}
    GM_STATUS_UI_TARGET = 0x10000020,         // UiMsgAgentTarget: the fifth word the manual target
    GM_STATUS_UI_PARTY_READY = 0x10000129,    // {party, -> party entry whose first word is the player}
    GM_STATUS_UI_SELECT_AGENT = 0x100000B3,   // {select flags, agent}
    GM_STATUS_UI_SELECT_PLAYER = 0x100000B4,  // {select flags, player}
};

constexpr uint32_t GM_TARGET_CLEAR_ART = 150520; // 64 x 16: the clear button's four 16 x 16 faces
constexpr uint32_t GM_STATUS_READY_ART = 919760; // 128 x 32: the party marks, 32 x 32; image 1 ready
constexpr uint32_t GM_TARGET_NOTIFY_CLEAR = 7;

struct GmStatusWorld
{
    uint32_t (*target)(); // the manual target, else the automatic one
    uint32_t (*manualTarget)();
    void (*clearTarget)();
    bool (*outpost)(); // the map kind is the outpost
    uint32_t (*missionFlags)();
    bool (*hasView)(uint32_t agent);
    bool (*hasCharData)(uint32_t agent);
    uint32_t (*allegiance)(uint32_t agent);
    bool (*teamIsNonCode)(uint32_t agent); // its team token is one of the non-team codes
    uint32_t (*nameColour)(uint32_t agent);
    uint32_t (*charFlags)(uint32_t agent);
    uint32_t (*charColourIndex)(uint32_t agent);
    void (*health)(uint32_t agent, AvCharStatBar* bar);
    void (*energy)(uint32_t agent, AvCharStatBar* bar);
    bool (*callKeyDown)();
    void (*sendCall)(uint32_t kind, uint32_t agent);
    uint32_t (*playerAgent)(uint32_t player); // 0 for a player without an agent
    // Another player of the local player's party: in the party and not the controlled character.
    bool (*partyMate)(uint32_t player);
    bool (*partyReady)(uint32_t player); // bit 1 of the player's party entry
    bool (*observing)();
};

const GmStatusWorld& GmStatusWorldGet();
void GmStatusWorldSetForTests(const GmStatusWorld* world); // null: the game's

uintptr_t GmAgentStatusProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The party ready mark: image 1 of the party marks over its rect, 24 x 24.
uintptr_t GmAgentStatusMarkProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmTargetProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The target frame's background tint: the target's name colour at half opacity where the rules
// allow it, else 0.
uint32_t GmTargetTint(const GmStatusWorld& world, uint32_t target);
