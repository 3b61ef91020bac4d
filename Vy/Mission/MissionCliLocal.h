// The mission client's context and its internal steps (module-internal).
#pragma once

#include "Base/Rtl/Array.h"
#include "Net/Msg/Msg.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCliGame.h"
#include "Vy/Mission/MissionCliManifest.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Mission/MissionCliTourn.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

// The game connection's travel and connect records.
struct MissionConnectRecord
{
    uint32_t connectValue;
    uint32_t connectMission;
    uint32_t connectFlag;
    uint8_t serverRecord[24];
    uint32_t connectParam;
    uint32_t guildValue;
    uint32_t connectParam2;
};

struct MissionTravelRecord
{
    uint32_t kind; // 1 default travel, 2 travel to a map, 3 redirect by game type
    uint32_t target;
    uint32_t mission;
    uint8_t targetRecord[16];
    int32_t territory;
    uint32_t travelParam;
    int32_t travelParam2;
    uint32_t returnFlag;
};

struct MissionManifestState
{
    TArray<uint8_t> phaseBytes[2]{TArray<uint8_t>(256), TArray<uint8_t>(256)};
    uint32_t downloadValue;
    uint32_t downloadMission;
    uint32_t downloadPhase;
    std::deque<uint32_t> missionQueue;
    std::vector<uint32_t> skillFileIds;
    uint32_t manifestType;
    std::vector<uint32_t> skillFileSet; // sorted, built once
    MissionManifestRecord record;
};

struct MissionClock
{
    uint32_t limit;
    uint32_t time;
    uint32_t flags;
    std::u16string text;
};

struct MissionFeatGroup
{
    uint32_t key, group, subKey;
    std::vector<std::unique_ptr<MissionFeat>> entries;
    uint32_t completeMs;
    uint32_t complete;
};

struct MissionConfigEntry
{
    std::string name;
    uint32_t value;
    std::u16string text;
};

struct MissionObserveEntry
{
    MissionObserveGame game;
    std::u16string names[2];
};

struct MissionProgressEntry
{
    MissionProgressBar bar;
    std::u16string text, text2;
};

struct MissionScoreEntry
{
    MissionScore score;
    std::u16string text, text2;
};

struct MissionTournTable
{
    std::vector<std::unique_ptr<MissionTourn>> slots;
    uint32_t liveCount;
};

struct MissionTournState
{
    MissionTournTable tables[2];
    MissionTournTable* front;
    MissionTournTable* back;
    uint32_t flags;
    std::vector<std::unique_ptr<MissionTournSchedule>> schedule;
    std::vector<std::unique_ptr<MissionTournEntrant>> pendingEntrants;
};

struct MissionCliContext
{
    MissionTournState tourn;
    uint8_t characterGuid[16];
    char16_t playerName[MISSION_PLAYER_NAME_CHARS];
    std::unique_ptr<MissionClock> clock;
    std::vector<MissionConfigEntry> config[3]; // tables A, B (read), C
    uint32_t statusValue;
    MissionManifestState manifest;
    std::vector<std::unique_ptr<MissionFeatGroup>> feats;
    uint32_t stateFlags;
    MissionConnectRecord connect;
    MissionConnectRecord deferred;
    MissionTravelRecord travel;
    int32_t district;
    uint32_t districtLanguage;
    uint32_t mission;
    uint32_t playerMission;
    uint32_t map;
    uint32_t playerMap;
    std::vector<std::unique_ptr<MissionObserveEntry>> observeGames;
    std::vector<std::unique_ptr<MissionObserveEntry>> observePending;
    uint32_t observeRequestMs;
    uint32_t playerId;
    uint32_t playerFlags;
    int64_t serverTimeOffset;
    // Texts of messages 431, shown by 378 or 379; kept terminated.
    TArray<char16_t> textBuffer{128};
    uint32_t accountValue;
    char16_t loginText[MISSION_LOGIN_TEXT_CHARS];
    std::vector<std::unique_ptr<MissionProgressEntry>> progress; // by id
    std::vector<std::unique_ptr<MissionScoreEntry>> scores;      // by index
    std::vector<std::unique_ptr<MissionTeamParty>> teams;        // by party id
    uint32_t teamCount;
};

MissionCliContext* MissionCliGetContext();
const MsgSendDesc* MissionCliGetRecvDescs(unsigned* count);

// Asks the game view to load the map and handles its answer.
void MissionCliLoadMap(uint32_t mapFileId, float x, float y, uint32_t facingByte, uint32_t spawn,
                       bool acknowledge);
void MissionCliSetServerTime(const uint8_t fileTime[8]);
void MissionCliSend(const void* record, unsigned bytes);
// The mission row's type, or MISSION_TYPE_NONE when the id is out of range.
constexpr uint32_t MISSION_TYPE_NONE = 0xFFFFFFFF;
uint32_t MissionCliMissionType(uint32_t mission);

// Steps of the topics, run by the message handlers and the reset.
void MissionCliRunReadyStep();
void MissionCliResumeStart();
void MissionCliManifestStartQueue();
void MissionCliTablesReset(MissionCliContext* ctx);
void MissionCliTournReset(MissionCliContext* ctx);
MsgDispatchProc MissionCliTopicHandler(uint32_t id);

// Whole archive files by id (the default archive). Write answers false when the file cannot be
// written.
bool MissionCliFileRead(uint32_t fileId, std::vector<uint8_t>* out);
bool MissionCliFileWrite(uint32_t fileId, const void* data, unsigned bytes);
void MissionCliFileDelete(uint32_t fileId);
void MissionCliRecvGameConnect(uint32_t connectValue, int32_t territory, uint32_t mission,
                               uint32_t flag, const uint8_t server[24], uint32_t value);
void MissionCliOnErrorRedirect(uint32_t mission);
