// What the HUD parts (start menu, weapon bar, mission status, labels, roster...) ask of the game:
// the mission client's map and mission, the party, preferences, the controlled character and the
// requests they send to the game server. The real client by default; tests install a fake with
// HudWorldSetForTests. Every entry is always set.
//
// Interface thread only.
#pragma once

#include <cstdint>

struct PrefWindow;

// A progress meter of the mission client: caption, tooltip (either may be null), maximum and
// current value, and the three style words its skin bar takes.
struct HudProgress
{
    const char16_t* caption;
    const char16_t* tooltip;
    float maximum, current;
    uint32_t styleA, styleB, styleC;
};

// A team of the current match (mission client): its party, coded name (valid until the next
// text is encoded), rank and rating (0: none), territory name text, colour id (0: none) and
// guild emblem (28 bytes, or null).
struct HudTeam
{
    uint32_t party;
    const uint16_t* name;
    uint32_t rank, rating, territoryText, color;
    const uint32_t* emblem;
};

struct HudWorld
{
    // Mission client.
    uint32_t (*mapKind)(); // 0 outpost, 1 game map
    uint32_t (*mission)();
    uint32_t (*missionType)();
    uint32_t (*missionFlags)();
    bool (*chapter5)(); // the current mission's chapter field is 5
    bool (*observing)();
    bool (*playerFlag4)();
    bool (*gameMaster)();
    bool (*steamDeck)();
    float (*missionClockSeconds)();
    bool (*progress)(uint32_t id, HudProgress* out); // false when the mission client has no such id
    uint32_t (*statusKind)(); // the current map's status kind (its map type)
    // The guild whose hall the player is in: false when the guild client does not know it.
    bool (*hallGuild)(const char16_t** name, const char16_t** tag);
    // Character client.
    bool (*hasScore)(); // the score enumeration from position 0 returns non-zero
    uint32_t (*playerAgent)();
    uint32_t (*controlledBundle)();
    void (*dropBundle)();
    uint32_t (*charStat)(unsigned stat); // 0 experience, 9 level
    void (*experienceRange)(uint32_t experience, uint64_t* start, uint64_t* end);
    void (*selectTarget)(uint32_t agent);
    // Party client.
    uint32_t (*partyId)();
    bool (*partyEntered)();
    bool (*partyLeader)();
    bool (*partyLocked)();
    void (*partyCancelEntry)();
    bool (*partyOption)(); // the party's option flag
    uint32_t (*playerId)();
    // The agents of the heroes of the player's party that the local player owns (at most max).
    unsigned (*ownHeroes)(uint32_t* agents, unsigned max);
    // The party's first player (its leader): false without one; the coded name or null.
    bool (*partyLeaderName)(const uint16_t** name);
    // Input: the first key bound to a key action (117 when none); the chat's call key.
    uint32_t (*boundKey)(uint32_t keyAction);
    bool (*callKeyDown)();
    // Preferences.
    bool (*prefFlag)(unsigned pref);
    void (*prefSetFlag)(unsigned pref, bool on);
    void (*windowGet)(unsigned pref, PrefWindow* window);
    void (*windowSet)(unsigned pref, const PrefWindow& window);
    // Item client: the active weapon set and a set's two weapons.
    uint32_t (*activeSet)();
    void (*setWeapons)(unsigned set, uint32_t pair[2]);
    // Account: a feature's count in the login's feature list; the current promotion (10: none).
    unsigned (*accountFeature)(unsigned feature);
    uint32_t (*currentPromotion)();
    // A line of the chat log.
    void (*chatAdd)(const uint16_t* coded, unsigned channel);
    // Game-server requests: 50 {set}, 37 {agent, item, item}, 35 {kind, agent}.
    void (*sendEquipSet)(uint32_t set);
    void (*sendShowWeapons)(uint32_t agent, uint32_t first, uint32_t second);
    void (*sendReport)(uint32_t kind, uint32_t agent);
    // The current match's team tokens (at most max); a team by token: false without its party.
    unsigned (*teamTokens)(uint32_t* tokens, unsigned max);
    bool (*team)(uint32_t token, HudTeam* out);
    // The skill in one of the controlled character's hot keys (0: none).
    uint32_t (*hotKeySkill)(unsigned hotKey);
    // The guild that holds the map of a location key, as the guild client's location list names
    // it: false when none does.
    bool (*mapHolder)(uint32_t locationKey, const char16_t** name, const char16_t** tag);
};

const HudWorld& HudWorldGet();
void HudWorldSetForTests(const HudWorld* world); // null: the real client
