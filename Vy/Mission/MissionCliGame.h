// Travelling between game servers: map travel through the authentication side of the game client,
// the game connect that follows, the results of both (event 36 of the game's event context, kinds
// 29 and 30), the loss of the game connection (kind 31) and the resume record that lets a
// restarted client go back to the same game server within ten minutes.
//
// Leaving a game server (the connection closes while the player was connected, or the client
// shuts down connected) stops the manifest download and resets the mission client and then every
// client that added a leave step (MissionCliAddLeaveStep).
//
// The resume record is archive file 11: 73 bytes, little-endian, written while the player is on a
// game server and again every 60 s, once more when the connection is lost with an error (reason
// 7), deleted on any other loss. A record is valid only when it is whole, of this build, its CRC
// matches and it was written no more than ten minutes ago (and not in the future).
//
// Threads: the game client's event-context thread; no locks.
#pragma once

#include "Base/Rtl/Types.h"

constexpr uint32_t MISSION_RESUME_FILE_ID = 11;
constexpr unsigned MISSION_RESUME_BYTES = 73;
constexpr uint32_t MISSION_RESUME_VERSION = 1;
constexpr uint32_t MISSION_RESUME_MAX_MINUTES = 10;

// Interface messages of travel.
enum : uint32_t
{
    MISSION_MSG_CONNECTION_CLOSED = 0x10000110, // {reason}
    MISSION_MSG_CONNECTING = 0x10000111,        // {mission, same map, show}
    MISSION_MSG_TRAVEL_RESULT = 0x10000112,     // {result, six words of the server record, extra}
};

// The authentication side of the game client as travel uses it (tests replace it).
struct MissionCliNet
{
    void (*travelDefault)();
    void (*mapTravel)(int32_t travelCode, uint32_t value1, uint32_t value2, int territory,
                      const char16_t* characterName, const uint8_t characterId[16],
                      const uint8_t targetId[16], uint32_t extra);
    void (*gameConnect)(uint32_t p, uint32_t q, const uint8_t record[24], uint32_t r, uint32_t s,
                        uint32_t t);
    void (*cancel)(uint32_t kind);
    void (*setTerritory)(int territory);
};
// Null: the game client's own functions.
void MissionCliSetNet(const MissionCliNet* net);

// Where the language choice sent to a ready game server comes from: the preference store's value
// of a preference number (10 text language, 11 audio language). Until set, both are 0.
using MissionPrefProc = uint32_t (*)(unsigned pref);
void MissionCliSetPrefSource(MissionPrefProc proc);

// Registers the handler of the game client's results on the current event context; the shutdown
// unregisters it, leaves a game server the player is on and deletes the resume record.
void MissionCliRegisterEvents();
void MissionCliShutdown();
// The handler itself (EVENT_POST with the game client's event kinds).
struct EventHandlerHdr;
void MissionCliOnGameEvent(const EventHandlerHdr* hdr, const void* data);

void MissionCliTravelDefault(uint32_t flag);
void MissionCliTravel(uint32_t map, const uint8_t target[16]);
void MissionCliRedirect(uint32_t gameType, uint32_t mission, int32_t territory, uint32_t param,
                        int32_t param2);
void MissionCliRetryTravel();
void MissionCliGameConnect(uint32_t connectValue, uint32_t mission, uint32_t flag,
                           const uint8_t server[24], uint32_t param, uint32_t param2, uint32_t show);
void MissionCliDisconnect();
void MissionCliCancelPending();

// The resume record. Resume clears the guild client first (the reset registered at start; null:
// none), then connects to the record's game server and answers 1; it answers 0 when there is no
// valid record.
void MissionCliSetResumeReset(void (*proc)());
int MissionCliResume();
int MissionCliResumeRecordMatches(const uint8_t guid[16]);
void MissionCliGetResumeServer(uint8_t out[24]);
void MissionCliDeleteResumeRecord();
void MissionCliGetConnectServer(uint8_t out[24]);

// What a start-up prompt needs to know: whether a valid resume record exists (written within the
// last ten minutes by this build), and if so for which mission, map-travel flag, character and
// game server. Reads the file; changes nothing.
struct MissionResumeInfo
{
    uint32_t mission;
    uint32_t connectFlag;
    uint8_t characterGuid[16];
    uint8_t serverRecord[24];
    uint32_t minutesAgo;
};
int MissionCliGetResumeInfo(MissionResumeInfo* out);

// The 73-byte record as written (for tests and the fuzz target): Build writes it from the values,
// Parse checks it (size, version, build, CRC, age against nowMinutes) and answers 1 when valid.
struct MissionResumeRecord
{
    uint32_t buildId;
    uint32_t connectValue, connectMission, connectFlag;
    uint8_t serverRecord[24];
    uint32_t connectParam, connectParam2;
    uint8_t characterGuid[16];
    uint32_t minutes;
};
void MissionCliResumeBuild(const MissionResumeRecord& record, uint8_t out[MISSION_RESUME_BYTES]);
int MissionCliResumeParse(const void* bytes, unsigned count, uint32_t buildId, uint32_t nowMinutes,
                          MissionResumeRecord* out);

// Tests: replaces the writer of the mission client's archive files (null: the archive's).
using MissionFileWriteProc = bool (*)(uint32_t fileId, const void* data, unsigned bytes);
void MissionCliSetFileWriter(MissionFileWriteProc proc);
