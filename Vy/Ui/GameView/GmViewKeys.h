// The game's key commands: the key actions the view registers, and what each does when pressed
// or released (window toggles, weapon sets, targets, the camera's held switches, name display,
// skill hot keys, party and hero commands, the chat's keys and escape). Keys that stand for
// start-menu items of which none is usable here do nothing at all; while the full-screen world
// map is up only escape and the map key reach the view.
//
// What the commands ask of the game (targets, interaction, the character's actions, the party)
// goes through GmKeyWorld, which tests replace. Interface thread only; a hero command key outside
// the hero commands is an assertion.
#pragma once

#include "Base/Rtl/MathTypes.h"

#include <cstdint>

struct FrameKeyMsg;

// Key actions the view names.
enum : uint32_t
{
    GM_KEY_INTERACT = 128,
    GM_KEY_WEAPON_SET1 = 129,
    GM_KEY_CLOSE_ALL = 133,
    GM_KEY_WEAPON_CYCLE = 134,
    GM_KEY_CHAT_REPLY_FOCUS = 136,
    GM_KEY_NAMES1 = 137,
    GM_KEY_ATTRIBUTES = 138,
    GM_KEY_INVENTORY = 139,
    GM_KEY_WORLD_MAP = 140,
    GM_KEY_QUEST = 142,
    GM_KEY_DECK = 143,
    GM_KEY_REVERSE = 144,
    GM_KEY_TARGET_NEAREST = 147,
    GM_KEY_NAMES2 = 148,
    GM_KEY_PARTY_SLOT1 = 150,
    GM_KEY_SELF = 160,
    GM_KEY_HOTKEY1 = 164,
    GM_KEY_CANCEL = 175,
    GM_KEY_FREE_LOOK = 176,
    GM_KEY_BAG1 = 178,
    GM_KEY_MAP = 182,
    GM_KEY_COMMAND_HENCHMEN = 214,
    GM_KEY_COMMAND_PARTY_CANCEL = 219,
    GM_KEY_SUPPRESS = 208,
    GM_KEY_ESCAPE = 302,
    GM_KEY_START_MENU = 303,
    GM_KEY_FORCE_NAMES = 304,
};

// Target filters of the target commands.
constexpr uint32_t GM_KEY_FILTER_F_GAME = 8200;
constexpr uint32_t GM_KEY_FILTER_F_OUTPOST = 0x2000001;
constexpr uint32_t GM_KEY_FILTER_G = 0x1000600;

struct ConstMissionClientData;

struct GmKeyWorld
{
    uint32_t (*target)();       // the current target, 0 none
    uint32_t (*manualTarget)(); // the one the player chose, 0 none
    uint32_t (*autoTarget)();
    void (*select)(uint32_t agent); // 0 clears the target
    uint32_t (*nearest)(uint32_t filter);
    uint32_t (*next)(uint32_t filter, bool forward);
    bool (*agentValid)(uint32_t agent);
    bool (*matches)(uint32_t agent, uint32_t filter);
    // The world action of an agent (GmWorldAction.h; 6 none, also for an agent without a view),
    // carried out with the single-click argument; whether an agent is a dead character; the chat
    // window's call key and the call-out of a target to the party (message 35 {kind, agent}).
    uint32_t (*worldAction)(uint32_t agent);
    void (*performWorldAction)(uint32_t action, uint32_t agent, bool singleClick);
    bool (*dead)(uint32_t agent);
    bool (*callKeyDown)();
    void (*callTarget)(uint32_t kind, uint32_t agent);
    void (*cancelAction)();                          // the character's cancel operations
    bool (*carriesBundle)();
    void (*dropBundle)();
    void (*useHotKey)(unsigned hotKey);
    bool (*chapter5)();
    bool (*characterFlag)(unsigned flag); // the local player's character flags
    void (*nameMask)(uint32_t mask);      // the agent view's name display
    void (*partySlot)(unsigned slot);     // selects party slot n when it holds someone
    void (*partyFirst)();                 // selects the agent of the own party's first member
    // Selects the next (or previous) member of the own party after the target, skipping those
    // whose agent is not valid.
    void (*partyNext)(bool forward);
    bool (*gameMaster)();
    uint32_t (*playerMission)(); // the mission the player last entered as a player; null: none
    // Whether the agent view's automatic targeting is on (its marker shows); the current
    // mission's constant row (null: none).
    bool (*autoTargeting)();
    const ConstMissionClientData* (*missionRow)();
    uint32_t (*viewControlled)(); // the agent the agent view controls, 0 none
};
const GmKeyWorld& GmKeyWorldGet();
void GmKeyWorldSetForTests(const GmKeyWorld* world); // null: the real one

// What a game master's developer keys reach in the map and the agents: the real map and agents
// unless a test replaces them (null: the real ones again).
struct GmDevTools
{
    void (*mapPaths)();       // the path map's walls and obstacles drawn, or no longer
    void (*mapProps)();       // the props' next debug display
    void (*mapTerrain)();     // the terrain's development overlay on or off
    void (*mapVisDebug)();    // the visibility view (map preference 0) on or off, applied at once
    unsigned (*pointCount)(); // the entries of the map's point list that the map moves go to
    // The prop the view ray through the screen point meets first (within 25000 units): its model
    // file, an archive name or a path (null when the prop has none).
    bool (*propAt)(const Vec2& screenPoint, const char16_t** file);
    void (*resyncAgents)(); // every agent as shown back to what the game server last said
};
const GmDevTools& GmDevToolsGet();
void GmDevToolsSetForTests(const GmDevTools* tools);
// The developer keys' own state (the post-processing preset, the point list's entry) afresh, and
// the real developer tools.
void GmViewKeysResetForTests();

// The view's key actions; for a game master also the developer keys.
void GmViewRegisterKeys(unsigned view);
void GmViewRegisterDevKeys(unsigned view);
// A game master's developer key (with modifiers 6): whether it was one. 26 and 27 move the
// player to the previous or next entry of the map's point list (wrapping), 33 the path map's
// display, 39 the props' display, 75 the terrain's overlay, 42 logs the prop under the cursor, 83
// puts the agents back where the server has them, 86 the map's visibility view. Keys whose tools
// this client lacks (the map's grid display and its command 80, the models' debug displays, the
// agent view's error report) are taken and do nothing.
bool GmViewDevCommand(unsigned view, uint32_t key, uint32_t modifiers);
uintptr_t GmViewOnKeyCommand(unsigned view, const FrameKeyMsg& key);
uintptr_t GmViewOnKeyRelease(unsigned view, const FrameKeyMsg& key);
void GmViewHeroCommand(unsigned view, uint32_t key);
void GmViewCancelAction(unsigned view);
void GmViewApplyNameDisplay();
bool GmViewWorldMapIsFull(unsigned view);
void GmViewWorldMapShow(unsigned view, bool show);
void GmViewWorldMapToggle(unsigned view);
// In an outpost, for a character that may make PvP items: the PvP item window (the mobile menu
// tab with the mobile HUD) opens or closes; elsewhere nothing.
void GmViewPvpItemCreateToggle(unsigned view);
// Whether the held key makes clicks select without acting.
bool GmViewActionsSuppressed();
