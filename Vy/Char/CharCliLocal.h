// The character client's context and the handlers of the messages it applies (module-internal).
#pragma once

#include "Net/Msg/Msg.h"
#include "Vy/Char/CharCli.h"

struct CharStat
{
    uint32_t pending;
    uint32_t shown;
};

struct CharCliContext
{
    CharMapPoint mapTarget;
    uint32_t mapTargetWord;
    uint32_t clientFlags;
    uint32_t agentValues[4];
    uint32_t agentEventValue;
    CharMapPoint reportedPosition;
    uint32_t reportedWord;
    uint32_t pendingStat;
    uint32_t controlledPlayerId;
    void* playerControlledChar;
    uint32_t partyWindowFlag;
    uint32_t summaryValue;
    uint32_t event64Agent;
    uint32_t playerTeamToken;
    CharStat stat[CHAR_STATS];
    uint32_t factionValues[CHAR_FACTION_VALUES];
    uint32_t displayFlags;
    uint32_t effectValues[2];
};

CharCliContext* CharCliGetContext();

struct CharRecvHandler
{
    uint32_t id;
    MsgDispatchProc proc;
};
// The messages this client applies; every other receive row accepts its message unchanged.
extern const CharRecvHandler g_charRecvHandlers[];
extern const unsigned g_charRecvHandlerCount;
