// The hero command panel (the game view's rows "AgentCommander0" to "AgentCommander6", bound to
// an agent by control message 84): the agent's doll, two status frames, skill bar and two effect
// bars, three AI-mode buttons and a target button that locks the hero onto the current target,
// releases the lock, or drops a carried bundle. The panel's own close request is a broadcast
// (GM_COMMANDER_MSG_CLOSE_REQUEST) the game view acts on; the panel stays open until then (one
// opened by its key before any agent was bound closes at once: nothing could close it later).
//
// GmCommanderFeedProc is a hidden child of the game view that opens a hero's panel on the game
// view's open request (its commander slot's row) and closes it on the panel's close request, and
// toggles a pet's panel (below).
//
// What the panel asks of the game goes through GmCommanderWorld, which tests replace; its child
// controls (doll, effect bar, skill bar, status frame) come from the HUD by registration, plain
// frames until registered. Interface thread only. A hero without a commander record (the
// server's party data) is logged and titled without its number; a click on a hero the character
// client no longer knows sends nothing.
#pragma once

#include "Engine/Frame/Frame.h"

struct CharHero;
struct CharPet;

enum : uint32_t
{
    GM_COMMANDER_CHILD_MODE_FIRST = 0, // 0-2: the modes' buttons
    GM_COMMANDER_CHILD_DOLL = 3,
    GM_COMMANDER_CHILD_EFFECTS = 4,
    GM_COMMANDER_CHILD_SKILL_BAR = 5,
    GM_COMMANDER_CHILD_STATUS_LOW = 6,
    GM_COMMANDER_CHILD_STATUS_HIGH = 7,
    GM_COMMANDER_CHILD_TARGET = 8,
    GM_COMMANDER_CHILD_UPKEEPS = 9,
    GM_COMMANDER_CHILDREN = 10,

    GM_COMMANDER_MSG_SET_AGENT = 84,                // wparam agent
    GM_COMMANDER_MODE_MSG_SET_MODE = 85,            // mode button: wparam mode
    GM_COMMANDER_MSG_CLOSE_REQUEST = 0x10000186,    // wparam agent
    GM_COMMANDER_MSG_QUERY_OPEN = 0x10000187,       // wparam agent, lparam -> uint32_t (1 when shown)
    GM_COMMANDER_MSG_AGENT_CHANGED = 0x10000188,    // wparam agent
    GM_COMMANDER_NOTIFY_CLOSE = 7,
    GM_COMMANDER_NOTIFY_CREATED = 8,
};

// Child styles.
constexpr uint32_t GM_COMMANDER_SKILL_BAR_STYLES = 0x14100, GM_COMMANDER_SKILL_BAR_OUTPOST_STYLES = 0x16100;

// The buttons' pictures: mode buttons 32 x 32 images on a 128 x 64 art (image 2 x mode, plus 1
// when lit); the target button 32 x 32 images on a 128 x 32 art (0 target, 1 locked, 2 disabled,
// 3 bundle); one 32 x 32 highlight.
constexpr uint32_t GM_COMMANDER_ART_MODES = 860000;
constexpr uint32_t GM_COMMANDER_ART_TARGET = 860001;
constexpr uint32_t GM_COMMANDER_ART_HIGHLIGHT = 860002;

struct GmCommanderWorld
{
    const CharHero* (*heroFind)(uint32_t agent);
    uint32_t (*bundle)(uint32_t agent); // the carried bundle item, 0 none
    uint32_t (*controlled)();
    const uint16_t* (*characterName)(uint32_t agent); // coded; null when no character view
    uint32_t (*target)();
    bool (*attackable)(uint32_t agent); // a valid character view of allegiance 2 or 3
    uint32_t (*mapKind)();              // 0 outpost, 1 explorable
    const uint16_t* (*itemName)(uint32_t item);
    int32_t (*commanderNumber)(uint32_t agent); // the hero's commander record's index, -1 none
    const uint16_t* (*professionLevel)(uint32_t agent);
    void (*setAiMode)(uint32_t agent, uint32_t mode);
    void (*lockTarget)(uint32_t agent, uint32_t target);
    void (*heroDropBundle)(uint32_t agent);
    void (*dropBundle)();
    int (*petFind)(uint32_t agent, CharPet* out); // 0 when the pet is not in the pet table
};
const GmCommanderWorld& GmCommanderWorldGet();
void GmCommanderWorldSetForTests(const GmCommanderWorld* world); // null: the real one

// The HUD's controls the panel shows (null: a plain frame).
struct GmCommanderParts
{
    FrameProc doll;
    FrameProc effectBar;
    FrameProc skillBar;
    FrameProc statusFrame;
};
void GmCommanderSetParts(const GmCommanderParts& parts);
const GmCommanderParts& GmCommanderGetParts();

uintptr_t GmAgentCommanderProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCommanderModeButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCommanderTargetButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The target button's tooltip text id for its state (0: none), for the panel and its tests.
uint32_t GmCommanderTargetTipText(uint32_t agent);

// ---- Pet command panel --------------------------------------------------------------------------
// The rows "PetCommanderPlayer" and "PetCommanderHero0" to "PetCommanderHero6" (create parameter
// the pet agent): the pet's doll, status frame and two effect bars, three behaviour buttons. The
// first behaviour also locks the pet onto the current target; clicking it again (or with nothing
// selected) releases the lock and returns the pet to the behaviour it had. The game view toggles a
// pet's panel on GM_PET_MSG_TOGGLE (the feed below). A pet gone from the pet table before its
// panel opens is logged and the panel closes at the next tick.

enum : uint32_t
{
    GM_PET_CHILD_MODE_FIRST = 0, // 0-2
    GM_PET_CHILD_DOLL = 4,
    GM_PET_CHILD_EFFECTS = 5,
    GM_PET_CHILD_STATUS = 6,
    GM_PET_CHILD_UPKEEPS = 7,

    GM_PET_MSG_GET_PET = 84,         // window: the pet (answer and lparam -> uint32_t); button: select
    GM_PET_MODE_MSG_SELECT = 84,
    GM_PET_ASK_PET = 7,              // the buttons' questions (notifications, lparam -> uint32_t)
    GM_PET_ASK_SHOWN_MODE = 8,       // wparam 1: the mode shown (0 while a target is locked)
    GM_PET_ASK_TARGET = 9,
    GM_PET_ASK_SET_TARGET = 10,      // wparam the target
    GM_PET_MSG_NUMBER = 0x100001A9,  // wparam pet, lparam -> uint32_t: the party window's number
    GM_PET_MSG_CLOSED = 0x100001B0,  // wparam pet
    GM_PET_MSG_QUERY_OPEN = 0x100001B1, // wparam pet, lparam -> uint32_t (1 when open)
    GM_PET_MSG_OPENED = 0x100001B3,  // wparam pet
    GM_PET_MSG_TOGGLE = 0x100001B4,  // wparam pet
};

uintptr_t GmPetCommanderProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmPetModeButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The first behaviour button's tooltip text for the pet's state (0: no pet in the table).
uint32_t GmPetTargetTipText(uint32_t pet);

constexpr uint32_t GM_COMMANDER_FEED_CODE = 0x7F000003;
uintptr_t GmCommanderFeedProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
