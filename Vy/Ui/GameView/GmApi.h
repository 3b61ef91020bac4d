// The small game interface API other subsystems call without going through the game view: how
// long a text stays on screen, an item's category text, the interface's value preference
// mappings, and thin entry points into the camera and the skill description helpers.
//
// Interface thread only; every call is cheap.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"
#include "Vy/Char/CharCli.h"

constexpr uint32_t GM_TEXT_NONE = 100298;

// Seconds a text stays on screen: 1 + 0.075 per character (asserts "text").
float GmApiTextDisplaySeconds(const char16_t* text);
// The text id of an item's category line; GM_TEXT_NONE when it has none.
uint32_t GmApiItemCategoryText(uint32_t itemType, uint32_t flags);
// The mapping of an interface-owned numeric preference (the preference module's mapping source);
// null and 0 for a preference without one.
struct PrefMapping;
void GmApiGetPrefValueMapping(unsigned valuePref, const PrefMapping** table, unsigned* count);

void GmApiSetFieldOfView(float degrees);
void GmApiSetMouseSensitivity(float value); // at least 0.001
// Whether a selection goes to the game server, by player (GmApiCanSelectPlayer) or by agent
// (GmApiCanSelectAgent): never for 0; always while observing; a player's character when it is
// the local player's own, or, while the local player's agent has agent-view flag 0x10, when the
// player is in the local party; another agent when it is the controlled one, or, while the
// controlled agent has flag 0x10, when it is a henchman or a hero of the local party. An agent
// that belongs to a player follows the player's rule. What it reads of the game goes through
// GmApiSelectWorld, which tests replace.
bool GmApiCanSelectPlayer(uint32_t player);
bool GmApiCanSelectAgent(uint32_t agent);
struct GmApiSelectWorld
{
    bool (*observing)();
    uint32_t (*localPlayer)();              // 0: none
    uint32_t (*playerAgent)(uint32_t player);
    uint32_t (*controlledAgent)();
    uint32_t (*agentFlags)(uint32_t agent); // the agent view's
    uint32_t (*agentPlayer)(uint32_t agent); // 0 for an agent of no player
    bool (*playerInParty)(uint32_t player);  // the local party
    bool (*henchmanOrHeroInParty)(uint32_t agent);
};
void GmApiSelectWorldSetForTests(const GmApiSelectWorld* world); // null: the real one
constexpr uint32_t GM_API_SELECT_AGENT_FLAG = 0x10;

// A mission's status for labels and map tags: its row's type, except mission 38 (5 once each of
// the bits 116 to 118 is set in one of the two completion sets, else 10) and a mission of worlds
// 4 and 5 with flag 0x100 that the character has neither completed nor unlocked by its quest
// (10; quest 1452 unlocks nothing). GmApiMissionStatus reads the constant row and the character
// client; GmApiMissionStatusOf takes both.
struct GmApiMissionFacts
{
    uint32_t world, flags, challenge, type; // the mission's row
    CharBitSet completed[2];                // the character's first completion set of each pair
    uint32_t completion;                    // its completion flags for the mission
    CharBitSet challengeDone;               // the done bits of its quests
};
uint32_t GmApiMissionStatusOf(uint32_t mission, const GmApiMissionFacts& facts);
uint32_t GmApiMissionStatus(uint32_t mission);
constexpr uint32_t GM_API_STATUS_MISSION = 5, GM_API_STATUS_UNFINISHED = 10;
constexpr uint32_t GM_API_MISSION_GATED = 38;       // shown as a mission once its three quests are done
constexpr uint32_t GM_API_MISSION_UNFINISHED = 0x100; // in worlds 4 and 5: unfinished until reached
constexpr uint32_t GM_API_CHALLENGE_NONE = 1452;

// The skill icons' shared texture cache: counted references (the first makes it, the last frees
// it), icons loaded ahead, and a trim to the 100 most recent (asserts the cache exists).
void GmApiSkillIconCacheAcquire();
void GmApiSkillIconCacheRelease();
void GmApiSkillIconCachePreload(unsigned count, const uint32_t* fileIds);
void GmApiSkillIconCacheTrim();

// A skill's description over its whole range (ranks 0 to 12, or 15 for a title skill).
const uint16_t* GmApiSkillDescription(unsigned skill, bool concise);
void GmApiCameraViewpoint(const Vec2& point, float yaw, Vec3* eye, Vec3* target);
