// The agent doll (GmAgentDollProc): the 3-D portrait of one world agent, a character doll
// (GmDoll.h) kept in step with the agent: its look (the player's own, another player's composite
// record and pieces, a hero's mercenary look, or the agent view's composite), its equipment, the
// guild emblem and the player's equipment visibility options. The posse roster, the hero and pet
// commanders and the party panels make one per agent; they tell it the agent, its ring colour, its
// highlight and the character doll's framing.
//
// Drops: storage gold dragged onto the player's own doll is taken while the character may hold
// more (the storage then hands it over); an equippable item onto the player's or a hero's doll is
// taken (a hero takes only what goes in the hands) and UI_MSG_USE_ITEM_ON_AGENT asks for it to be
// equipped.
//
// Children: 1 the character doll (shown only while there is an agent), 0 the tooltip frame (with
// GM_AGENT_DOLL_STYLE_TIP), 2 the highlight overlay (made on the first hover or selection). The
// character doll's mouse-down and hover notifications (7, 8) reach the parent as 9 and 10.
//
// The character doll's own messages (84 to 97) are not for the agent doll: one sent to it is
// logged and dropped. An agent the game knows nothing of shows nothing. Only the player's and its
// heroes' inventories are known to the item client: other agents' dolls show their look without
// equipment.
//
// Interface thread only.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

struct CharHero;
struct CharHeroData;

enum : uint32_t
{
    DOLL_MSG_EX = 98,
    DOLL_MSG_SET_AGENT = 98,       // wparam agent
    DOLL_MSG_SET_BACKGROUND = 99,  // wparam -> GmDollBackground
    DOLL_MSG_SET_HOVER = 100,      // wparam on/off
    DOLL_MSG_SET_SELECTED = 101,   // wparam on/off
    DOLL_MSG_SET_INTERACTION = 102, // wparam -> uint32_t[3], the character doll's input words
    DOLL_MSG_SET_EMBLEM = 103,     // wparam -> CompositeTabard, or null
    DOLL_MSG_SET_POSE = 104,       // wparam -> {framing preset, immediate}
};

enum : uint32_t
{
    GM_AGENT_DOLL_CHILD_TIP = 0,
    GM_AGENT_DOLL_CHILD_DOLL = 1,
    GM_AGENT_DOLL_CHILD_OVERLAY = 2,
    GM_AGENT_DOLL_NOTIFY_MOUSE_DOWN = 9, // the character doll's mouse record
    GM_AGENT_DOLL_NOTIFY_HOVER = 10,     // the character doll's hover record
};

constexpr uint32_t AGENT_DOLL_STYLE_ENABLE_BACKGROUND = 0x1000; // the character doll's ring
constexpr uint32_t GM_AGENT_DOLL_STYLE_TIP = 0x2000;            // the tooltip child
constexpr uint32_t GM_AGENT_DOLL_STYLE_NAME_TIP = 0x4000;       // the agent's name as a tooltip

// The ring's colour (ARGB) and whether it shows at once.
struct GmDollBackground
{
    uint32_t color;
    uint32_t flag;
};

// The game state the doll reads. The real clients by default; tests install their own.
struct GmAgentDollWorld
{
    uint32_t (*playerAgent)();
    uint32_t (*playerLook)(); // the player's composite summary word
    // Another player's composite record (0: none) and its five pieces' file ids and dyes.
    uint32_t (*agentLook)(uint32_t agent);
    uint32_t (*agentPiece)(uint32_t agent, unsigned piece, uint32_t* dye);
    // The agent view's own composite (a new handle, null without one).
    HComposite (*agentComposite)(uint32_t agent);
    // The agent's inventory (the player's own or one of its heroes'; 0: none known) and the item in
    // one of its equipment slots (0: none).
    uint32_t (*inventory)(uint32_t agent);
    uint32_t (*equippedItem)(uint32_t inventory, unsigned slot);
    // The agent's hero entry (null: no hero) and a hero's record by hero number (null: unknown).
    const CharHero* (*hero)(uint32_t agent);
    const CharHeroData* (*heroData)(uint32_t hero);
    uint32_t (*displayOptions)();
    uint32_t (*mapKind)(); // 0 outpost, 1 game map, other kinds
    uint32_t (*missionFlags)();
    const uint32_t* (*playerEmblem)(); // the player's guild emblem (7 words) or null
    const uint16_t* (*agentName)(uint32_t agent); // coded, null when unknown
    // What drops onto the doll ask: the character's gold, the storage's, and whether an item may
    // be equipped with the equipment slots its kind takes (bit per slot).
    uint32_t (*gold)();
    uint32_t (*storageGold)();
    bool (*equippable)(uint32_t item, uint32_t* slotMask);
};
void GmAgentDollSetWorldForTests(const GmAgentDollWorld* world); // null: the real clients

// The four visibility bits of the player's doll (set = shown) for the display options word, the
// map kind and the mission flags; with an emblem bit 0 is cleared and bits 2 and 3 are set.
uint32_t GmAgentDollVisibility(uint32_t options, uint32_t mapKind, uint32_t missionFlags, bool emblem);

uintptr_t GmAgentDollProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
