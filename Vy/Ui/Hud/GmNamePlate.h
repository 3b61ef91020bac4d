// The agent name plate (GmNamePlateProc): two marked-up lines side by side, an agent's professions
// with its level and its name, kept in step with the agent's level, professions and name
// broadcasts. The name shows for players (a player set, style GM_NAME_PLATE_STYLE_PLAYER_NAMES, or
// an agent of kind 219), gadgets (kind 512) and items (kind 1024); other agents show only the
// profession line, and a plate that shows no player names shows no professions either.
//
// GmFormatProfessions writes the profession line: both professions with the level (text 826), a
// primary only (825), none (705 with a level, text 1 without). Level -1 is none.
//
// The agent status frame and the proximity list use it as their agent name label. What it reads
// of the game goes through GmNamePlateWorld, which tests replace. Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    GM_NAME_PLATE_CHILD_NAME = 0,
    GM_NAME_PLATE_CHILD_PROFESSIONS = 1,
};

constexpr uint32_t GM_NAME_PLATE_STYLE_NO_LEVEL = 0x1000;
constexpr uint32_t GM_NAME_PLATE_STYLE_NO_NAME = 0x2000; // the profession line only
constexpr uint32_t GM_NAME_PLATE_STYLE_FADED = 0x4000;   // opacity 0.5
constexpr uint32_t GM_NAME_PLATE_STYLE_PLAYER_NAMES = 0x8000;

enum : uint32_t
{
    GM_NAME_PLATE_MSG_SET_AGENT = 84,   // wparam agent
    GM_NAME_PLATE_MSG_SET_COLOR = 85,   // wparam colour of both lines
    GM_NAME_PLATE_MSG_SHOW_NAME = 86,   // wparam 0 hides the name, else shows it again
    GM_NAME_PLATE_MSG_SET_EFFECTS = 87, // wparam: both lines' text effects
    GM_NAME_PLATE_MSG_SET_PLAYER = 88,  // wparam player id
    GM_NAME_PLATE_MSG_SET_NAME = 89,    // wparam -> coded text
    GM_NAME_PLATE_MSG_SET_PROFESSIONS = 90, // wparam -> GmProfessionLine
    GM_NAME_PLATE_MSG_SET_TEXT_STYLE = 91,  // wparam text style of both lines
};

struct GmProfessionLine
{
    uint32_t primary;
    uint32_t secondary;
    int32_t level; // -1 none
};

// What the plate reads of the game (the agent view and the character, gadget and item clients by
// default); a name is coded text, null when not known.
struct GmNamePlateWorld
{
    uint32_t (*kind)(uint32_t agent); // the agent view's type, 0 without a view
    const uint16_t* (*characterName)(uint32_t agent);
    const uint16_t* (*gadgetName)(uint32_t agent);
    const uint16_t* (*itemName)(uint32_t agent); // the name of the item the agent shows
    const uint16_t* (*playerName)(uint32_t player);
    uint32_t (*playerAgent)(uint32_t player); // 0 for a player without an agent
    const uint16_t* (*professions)(uint32_t agent, bool withLevel);
};

void GmNamePlateWorldSetForTests(const GmNamePlateWorld* world); // null: the game's

const uint16_t* GmFormatProfessions(uint32_t primary, uint32_t secondary, int32_t level);
// The professions the agent shows (the agent view's) with its level when asked and known (not 0).
const uint16_t* GmFormatAgentProfessions(uint32_t agent, bool withLevel);

uintptr_t GmNamePlateProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
