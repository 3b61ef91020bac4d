// World actions: what a default interaction with an agent does (attack, approach, talk, pick up,
// the player action, use), worked out from the agent's kind, allegiance and state; performing one
// (the game-server request it sends, or the local walk of GmWalk.h); the action list offered for a target, in
// display order; and the target action button (GmCoreActionButtonProc), a drop menu of that list
// for one target, which the agent status frame puts beside a target's name.
//
// The game is reached through GmWorldActionWorld (the real clients by default; tests install a
// fake). Interface thread only. A world action of 6 or more, or an agent without a valid view
// where one is required, is a programming error (assertion).
#pragma once

#include "Vy/Ui/Camera/GmWalk.h"

#include "Engine/Frame/Frame.h"

#include <vector>

enum GmWorldAction : uint32_t
{
    WORLD_ACTION_ATTACK = 0,
    WORLD_ACTION_APPROACH = 1,
    WORLD_ACTION_TALK = 2,
    WORLD_ACTION_PICK_UP = 3,
    WORLD_ACTION_PLAYER = 4,
    WORLD_ACTION_USE = 5,
    WORLD_ACTIONS = 6, // also "none"
};

enum : uint32_t
{
    CORE_ACTION_CALL_TARGET = 3,
    CORE_ACTION_WORLD_FIRST = 24,
    CORE_ACTION_WORLD_TERM = 30,
    CORE_ACTIONS = 31,
    CORE_ACTION_EMPTY = 31, // the placeholder entry of an empty menu
    CORE_ACTION_TEXT_EMPTY = 38889,
    // Game-wide: the player action on an agent (wparam), handled by the game view.
    GM_MSG_PLAYER_ACTION = 0x100001A5,
};

// What the world actions ask of the game and what they send.
struct GmWorldActionWorld
{
    bool (*valid)(uint32_t agent);         // the agent has a valid view
    uint32_t (*viewType)(uint32_t agent);  // 219 character, 512 gadget, 1024 item
    uint32_t (*viewFlags)(uint32_t agent); // bit 0x10: dead
    uint32_t (*allegiance)(uint32_t agent);
    bool (*isPlayer)(uint32_t agent);      // the agent belongs to a player
    bool (*classFlag10)(uint32_t agent);   // bit 0x10 of the class data flags
    bool (*hasCharData)(uint32_t agent);
    uint32_t (*controlled)();
    uint32_t (*mapKind)(); // 0 outpost, 1 game map
    bool (*observing)();
    bool (*weaponAllowsAttack)();
    bool (*callKeyDown)();
    // The agent's current point on the map; false when it has none.
    bool (*point)(uint32_t agent, GmWalkPoint* out);
    // Requests: 38 attack, 51 approach a character, 57 talk, 63 pick up, 81 use (agent, call
    // flag), 35 {kind, agent}; the player action.
    void (*send)(uint32_t msg, uint32_t agent, uint32_t flag);
    void (*send35)(uint32_t kind, uint32_t agent);
    void (*playerAction)(uint32_t agent);
};

const GmWorldActionWorld& GmWorldActionGetWorld();
void GmWorldActionSetWorld(const GmWorldActionWorld* world); // null: the real clients

GmWorldAction GmGetWorldAction(uint32_t agent);
// The call flag is set when singleClick is false and the call key is held. Approaching anything
// but a living character walks the controlled character to the agent's point on the player's own
// side (GmWalkMoveToPoint); the server is not asked to move it.
void GmPerformWorldAction(GmWorldAction action, uint32_t agent, bool singleClick);
// The menu codes offered for the target, in display order (empty: nothing to offer).
void GmBuildActionList(uint32_t target, std::vector<uint32_t>* list);
// The text id of a menu code for the target (0 for a code the menu never offers).
uint32_t GmCoreActionText(uint32_t code, uint32_t target);
// Carries out a menu code for the target; the call flag is the call key.
void GmPerformCoreAction(uint32_t code, uint32_t target);

// The target action button. Messages: 84 agent id (0 clears), 85 decoded name (at most 19
// characters), 86 key A, 87 key B; one target field at a time. A world action chosen for a target
// that lost its view while the menu was open is logged and dropped.
enum : uint32_t
{
    CORE_BUTTON_MSG_AGENT = 84,
    CORE_BUTTON_MSG_NAME = 85,
    CORE_BUTTON_MSG_KEY_A = 86,
    CORE_BUTTON_MSG_KEY_B = 87,
    CORE_BUTTON_CHILD_MENU = 0,
};
uintptr_t GmCoreActionButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
