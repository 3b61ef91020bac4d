// The state of the match on the current map, as the game server describes it: the map's clock,
// feat lists, named configuration values and feature switches, observable games, progress bars,
// score lines with their timers, the sides (teams) with their account or guild identity, and the
// game-status notices worded for the player's side. Every table but the configuration values is
// emptied when the player leaves the map (MissionCliReset).
//
// Server values are never trusted: an index or id outside its table, a party id in use or a
// missing record is logged at severity 2 and the message dropped.
//
// Threads: the game client's event-context thread; no locks.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <memory>
#include <string>

// Interface messages.
enum : uint32_t
{
    MISSION_MSG_FEATS = 0x10000085,         // {group, sub-key}
    MISSION_MSG_CLOCK_REMOVED = 0x10000093, // none
    MISSION_MSG_CLOCK = 0x10000094,         // {flag bit 0, flag bit 1, caption}
    MISSION_MSG_PROGRESS_ADDED = 0x100000ae,   // {id}
    MISSION_MSG_PROGRESS_REMOVED = 0x100000af, // {id}
    MISSION_MSG_PROGRESS_CHANGED = 0x100000b0, // {id}
    MISSION_MSG_SCORE = 0x100000b1,            // {index, MissionScoreRecord*}
    MISSION_MSG_SCORE_REMOVED = 0x100000b2,    // {index}
    MISSION_MSG_OBSERVE_LIST = 0x1000010f,     // none
};

constexpr uint32_t MISSION_CLOCK_RUNNING = 0x4;
constexpr uint32_t MISSION_FEAT_TTL_MS = 60000;
constexpr uint32_t MISSION_OBSERVE_TTL_MS = 15000;
constexpr unsigned MISSION_PROGRESS_BARS = 32;
constexpr unsigned MISSION_SCORES = 256;
constexpr unsigned MISSION_TEAM_PARTIES = 1024;
constexpr uint32_t TERRITORIES = 7;

// ---- Clock ----
struct MissionClockRecord
{
    uint32_t flag0, flag1;
    const char16_t* caption;
};
int MissionCliClockGetTime(uint32_t* ms);

// ---- Feats ----
struct MissionFeat
{
    uint32_t group, value, subKey, index, value2;
    const char16_t* text;
    uint32_t textCount;
    const char16_t* texts[8];
    std::u16string strings;
};
void MissionCliFeatRequest(uint32_t group, uint32_t subKey);
const MissionFeat* MissionCliFeatGetEntry(uint32_t group, uint32_t subKey, uint32_t index);

// ---- Configuration values and feature switches ----
uint32_t MissionCliConfigGetValue(const char* name, uint32_t defaultValue);
uint32_t MissionCliConfigGetFlag(const char* name, uint32_t defaultFlag);
// The text of a name of table C (message 388), or null.
const char16_t* MissionCliConfigGetText(const char* name);
enum : unsigned
{
    FEATURE_CAMERA_FOLLOWS_PLAYER,
    FEATURE_GAMEPAD,
    FEATURE_GAMEPAD_AUTO_TARGET,
    FEATURE_MOBILE_HUD,
    FEATURE_ON_SCREEN_KEYBOARD,
    FEATURE_LARGEST_FONTS,
    FEATURE_PLATFORM_NATIVE_LOGIN,
    FEATURE_HD_UI,
    FEATURE_ADVANCED_POST_PROCESSING,
    FEATURES,
};
int FeatureIsEnabled(unsigned feature);

// ---- Observable games ----
struct MissionObserveTeam
{
    uint32_t value, flag0, flag1;
    uint32_t emblem[7];
    const char16_t* name;
};
struct MissionObserveGame
{
    uint32_t gameKey, mission, minutes, value3, value4, value5;
    uint32_t teamCount;
    MissionObserveTeam teams[2];
};
void MissionCliObserveRequestList();
unsigned MissionCliObserveGetCount();
const MissionObserveGame* MissionCliObserveGetByIndex(unsigned index);
const MissionObserveGame* MissionCliObserveFind(uint32_t gameKey);
void MissionCliObserveJoin(uint32_t gameKey);

// ---- Progress bars ----
struct MissionProgressBar
{
    uint32_t id;
    const char16_t* text;  // null when empty
    const char16_t* text2; // null when empty
    int32_t orientation;
    float rate;  // per second
    float value; // 0 to 1
    uint32_t a, b;
};
int MissionCliProgressGet(uint32_t id, MissionProgressBar* out);
void MissionCliProgressAdvance(float seconds);

// ---- Scores ----
struct MissionScoreRecord
{
    uint32_t flags, limit;
    const char16_t* text;
    uint32_t value;
    const char16_t* text2;
    uint32_t a, b, c;
};
struct MissionScore
{
    uint32_t flags; // 0x2 has a timer, 0x8 timer running
    uint32_t limit;
    uint32_t value, a, b, c;
    uint32_t timer;
};
constexpr uint32_t MISSION_SCORE_TIMER = 0x2;
constexpr uint32_t MISSION_SCORE_RUNNING = 0x8;
uint32_t MissionCliScoreGetTimer(uint32_t index);
// The record of a score as its MISSION_MSG_SCORE carried it (texts valid until the score changes);
// false when there is none at the index.
bool MissionCliScoreGetRecord(uint32_t index, MissionScoreRecord* out);

// ---- Teams ----
enum : uint32_t
{
    TEAM_PARTY_FLAG_ACCOUNT = 1,
    TEAM_PARTY_FLAG_GUILD = 2,
    TEAM_PARTY_FLAG_EMBLEM = 4,
};
struct MissionTeamAccount
{
    uint32_t rank, rating;
    char16_t accountName[20];
};
struct MissionTeamGuild
{
    uint32_t rank, rating;
    uint32_t emblem[7];
    char16_t guildName[32];
    char16_t guildTag[6];
};
struct MissionTeamParty
{
    uint32_t token, partyId, flags, colour, territory;
    char16_t name[20];
    std::unique_ptr<MissionTeamAccount> accountInfo;
    std::unique_ptr<MissionTeamGuild> guildInfo;
};
// Coded text of the side's name (account name, guild name and tag, party name, or text 3).
const uint16_t* MissionCliTeamGetName(uint32_t partyId);
uint32_t MissionCliTeamGetColor(uint32_t partyId);
uint32_t MissionCliTeamGetRank(uint32_t partyId);
uint32_t MissionCliTeamGetRating(uint32_t partyId);
const uint32_t* MissionCliTeamGetGuildEmblem(uint32_t partyId);
uint32_t MissionCliTeamGetTerritory(uint32_t partyId);
uint32_t MissionCliTeamGetCount();
uint32_t MissionCliTeamGetTokenValue(uint32_t token, unsigned n);
void MissionCliTeamEnumTokens(TArray<uint32_t>* tokens);
int MissionCliValidateTeam(uint32_t token);

// ---- Game-status notices ----
// The player's own party id (the party client answers it once it exists; until then 0).
using MissionPartyIdProc = uint32_t (*)();
void MissionCliSetPartyIdSource(MissionPartyIdProc proc);
