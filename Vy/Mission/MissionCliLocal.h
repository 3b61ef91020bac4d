// The mission client's context and its internal steps (module-internal).
#pragma once

#include "Base/Rtl/Array.h"
#include "Net/Msg/Msg.h"
#include "Vy/Mission/MissionCli.h"

struct MissionCliContext
{
    uint8_t characterGuid[16];
    char16_t playerName[MISSION_PLAYER_NAME_CHARS];
    uint32_t statusValue;
    uint32_t stateFlags;
    int32_t district;
    uint32_t districtLanguage;
    uint32_t mission;
    uint32_t playerMission;
    uint32_t map;
    uint32_t playerMap;
    uint32_t observeRequestMs;
    uint32_t playerId;
    uint32_t playerFlags;
    int64_t serverTimeOffset;
    // Texts of messages 431, shown by 378 or 379; kept terminated.
    TArray<char16_t> textBuffer{128};
    uint32_t accountValue;
    char16_t loginText[MISSION_LOGIN_TEXT_CHARS];
};

MissionCliContext* MissionCliGetContext();
const MsgSendDesc* MissionCliGetRecvDescs(unsigned* count);

// Asks the game view to load the map and handles its answer.
void MissionCliLoadMap(uint32_t mapFileId, float x, float y, uint32_t facingByte, uint32_t spawn,
                       bool acknowledge);
void MissionCliSetServerTime(const uint8_t fileTime[8]);
void MissionCliSend(const void* record, unsigned bytes);
