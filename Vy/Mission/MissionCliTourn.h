// Tournaments: the table of tournaments with their brackets and entrants and the schedule of
// named entries, received in batches. Two tables are kept so that the interface always reads a
// complete one (the front) while a batch fills the other (the back); the end of a batch swaps
// them. The client also works out the notice of the next tournament start for the outpost.
//
// Threads: the game client's event-context thread; no locks.
#pragma once

#include "Base/Rtl/Types.h"

#include <memory>
#include <vector>

enum : uint32_t
{
    MISSION_MSG_TOURN_SCHEDULE = 0x10000116, // none
    MISSION_MSG_TOURN_NOTICE = 0x1000013d,   // MissionTournNotice (all zero: withdrawn)
    MISSION_MSG_TOURN_TABLE = 0x10000160,    // none
    MISSION_MSG_TOURN_BRACKET = 0x10000161,  // {index, bracket}
};

constexpr unsigned MISSION_TOURNAMENTS = 4096;
constexpr unsigned MISSION_TOURN_BRACKETS = 1024;
constexpr unsigned MISSION_TOURN_ENTRANTS = 4096;
constexpr unsigned MISSION_TOURN_SCHEDULE = 4096;
constexpr uint32_t MISSION_TOURN_THROTTLE_MS = 2000;
constexpr uint32_t MISSION_TOURN_STALE_MS = 60001;
constexpr uint32_t MISSION_TOURN_NOTICE_SHOWN = 0x2;

struct MissionTournEntrant
{
    uint32_t id;
    char16_t name[32];
    char16_t tag[6];
    uint32_t value4;
    uint32_t values[15]; // message fields 5 to 19 in stored order
    uint32_t position;   // 1-based place in its bracket
    uint32_t value20;
};

struct MissionTournBracket
{
    uint32_t requestMs;
    uint32_t value;
    std::vector<std::unique_ptr<MissionTournEntrant>> entrants;
};

struct MissionTourn
{
    uint32_t index, kind, nameTextId, value4;
    uint32_t value6, value7, startTime;
    uint32_t value9, value10, number1, format, number2;
    uint32_t value14[5];
    uint32_t value19, value21, value20, value22;
    uint32_t state;
    std::vector<std::unique_ptr<MissionTournBracket>> brackets;
    int32_t timeOffset;
};

struct MissionTournSchedule
{
    uint32_t key, value, category;
    char16_t name[32];
};

struct MissionTournNotice
{
    const uint16_t* text;
    uint32_t kind;
    uint32_t index;
    uint32_t seconds;
};

const MissionTourn* MissionCliTournGetItem(uint32_t index);
const MissionTourn* MissionCliTournEnum(uint32_t* iterator);
uint32_t MissionCliTournGetCount();
uint32_t MissionCliTournIsFlagged(uint32_t key);
const MissionTournEntrant* MissionCliTournGetEntrant(uint32_t index, uint32_t bracket, uint32_t slot);
uint32_t MissionCliTournGetEntrantCount(uint32_t index, uint32_t bracket);
int MissionCliTournIsBatching();

// A bracket request: sent (message 150), refused because the tournament is not in the table, or
// throttled because the bracket was asked for or answered less than 2 s ago (*elapsedMs then says
// how long ago).
enum MissionTournRequest : int
{
    MISSION_TOURN_REQUEST_SENT = 0,
    MISSION_TOURN_REQUEST_NO_TOURNAMENT = 1,
    MISSION_TOURN_REQUEST_THROTTLED = 2,
};
MissionTournRequest MissionCliTournRequestBracket(uint32_t index, uint32_t bracket, uint32_t* elapsedMs);
void MissionCliTournUpdate();

// Party state the notice words itself by; the party client answers once it exists (until then
// the player is in no match).
struct MissionTournParty
{
    int (*isInMatch)();
    int (*isWaiting)();
    int (*isLeader)();
};
void MissionCliSetTournParty(const MissionTournParty* party);
