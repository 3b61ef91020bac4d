// The registrations a game session needs, made once per process in the order the client's start
// makes them: the constant tables, the agents' context slot, the game connection's and the agents'
// messages, and the mission, character, communication, item, account, party, trade and guild clients, and the
// chat's links to the social clients, the leave steps and the resume's guild reset. Header-only, for tests,
// benchmarks and fuzz targets that link those clients.
#pragma once

#include "Engine/Agent/Agent.h"
#include "Net/Gc/GcCmd.h"
#include "Vy/Account/AcctCli.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Const/Const.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliGame.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Social/Social.h"
#include "Vy/Trade/TradeCli.h"

inline void GameClientsRegisterOnce()
{
    static bool s_registered = false;
    if (s_registered)
        return;
    s_registered = true;
    ConstStartup();
    AgentStartup();
    GcGameCmdRegister();
    MissionCliRegister();
    CharCliRegister();
    CommCliRegister();
    ItemCliRegister();
    AccountCliRegister();
    PartyCliRegister();
    TradeCliRegister();
    GuildCliRegister();
    SocialRegister();
    MissionCliAddLeaveStep(AccountCliReset); // the leave steps as the start adds them
    MissionCliAddLeaveStep(CommCliReset);
    MissionCliAddLeaveStep(PartyCliReset);
    MissionCliAddLeaveStep(CharCliReset);
    MissionCliAddLeaveStep(ItemCliReset);
    MissionCliAddLeaveStep(GuildCliClearGuilds);
    MissionCliAddLeaveStep(TradeCliReset);
    MissionCliSetResumeReset(GuildCliReset);
}
