// Character data records: the appearance-independent state of each character agent (guild,
// professions, level, team colour, pose, energy and health, status flags) by agent id.
//
// The game-state clients report this state often before or after the agent's character view
// exists, so one record per agent id lives in a table that outlives the views: every update goes
// into the record at once, and the interface reads the latest state from it. A character view
// keeps a pointer to the agent's record and a copy of it as shown, which changes only when the
// queued effect of the update plays (AvChar.h). The forms here are the ones used without a view.
//
// A stat is two fractions of its maximum: the limit (the first) and the value (the second); the
// fraction shown is the smaller. Each moves by its own rate per second. A change starts from the
// shown fraction; a result is at most 1.0 and never below 0 unless it started there, so a value
// at or below 0 never drops further.
//
// Records come from a pool and stay in the table until AvCharDataShutdown. Agent ids at or past
// CHAR_AGENT_LIMIT come from bad data: they are logged and written to a scratch record nobody
// reads. Lookups are O(1); AvCharDataTickAll is O(table). Threads: the agent view's frame thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vy/AgentView/AvTrigger.h"

enum : uint32_t
{
    AV_CHAR_STAT_ENERGY = 0,
    AV_CHAR_STAT_HEALTH = 1,
    AV_CHAR_STATS = 2,
    CHAR_STATUS_DEAD = 0x10,
    CHAR_STATUS_LINKED_MODEL = 0x200, // a model hangs on the char (link object type 6)
    AV_CHAR_STATUS_MASK = 0x80008892, // the status bits the interface is told about
};
constexpr uint8_t AV_CHAR_LEVEL_UNKNOWN = 255;

// Interface messages (wparam: a pointer to the payload words; lparam 0).
enum : uint32_t
{
    UI_MSG_AGENT_STATUS = 0x10000009,      // {agent, status & mask, mask bits that changed}
    UI_MSG_AGENT_LEVEL = 0x10000014,       // {agent, level}
    UI_MSG_AGENT_PROFESSIONS = 0x1000001D, // {agent, primary, secondary}
};

struct AvCharStat
{
    float limitRate; // change of the limit per second
    float valueRate; // change of the value per second
    float limit;
    float value;
    uint32_t maximum; // absolute units
};

struct IAgentView::CCharData
{
    uint16_t guild;
    uint8_t primary, secondary;
    uint8_t level;
    uint8_t teamColor;
    uint8_t reserved; // kept across a reset with the pose
    uint8_t pose;
    AvCharStat stats[AV_CHAR_STATS];
    uint32_t status;
};

// What an interface bar shows of one stat.
struct AvCharStatBar
{
    float fraction; // min(limit, value) within 0..1; 0 when dead
    uint32_t maximum;
    float valueRate; // 0 when dead
    float limit;     // not below 0
    uint32_t status;
};

// Stat arithmetic, on table records and on the views' copies alike.
void AvCharStatAdd(float start, float delta, float* result, float* applied);
// Changes the value starting from the shown fraction; answers the applied delta.
float AvCharStatChange(AvCharStat* stat, float delta);
void AvCharStatTick(AvCharStat* stat, float seconds);
// A new maximum keeps the missing amount; 0 makes the stat full with no rates.
void AvCharStatSetMax(AvCharStat* stat, uint32_t maximum);
void AvCharStatRescale(uint32_t newMax, uint32_t oldMax, float* fraction, float* rate);
// The record as new: all zero, level unknown, both stats full.
void AvCharDataInit(IAgentView::CCharData* data);
void AvCharDataFillBar(const IAgentView::CCharData& data, unsigned stat, AvCharStatBar* bar);

// The table.
IAgentView::CCharData* AvCharDataGet(uint32_t agent); // created when missing
void AvCharDataReset(uint32_t agent);                 // as new but for the pose and the byte before it
uint8_t AvCharDataGetLevel(uint32_t agent);           // 255 without a record
uint8_t AvCharDataGetProfession(uint32_t agent, unsigned which);
uint32_t AvCharDataGetStatus(uint32_t agent);
bool AvCharDataIsKnown(uint32_t agent);
void AvCharDataGetStat(uint32_t agent, unsigned stat, AvCharStatBar* bar);
void AvCharDataTickAll(float seconds);
void AvCharDataShutdown();

// Updates without a view.
void AvCharDataSetGuild(uint32_t agent, uint16_t guild);
void AvCharDataSetProfessions(uint32_t agent, uint8_t primary, uint8_t secondary);
void AvCharDataSetLevel(uint32_t agent, uint8_t level);
void AvCharDataSetTeamColor(uint32_t agent, uint8_t color);
void AvCharDataSetPose(uint32_t agent, uint8_t pose);
// Flags bit 0x2: no change.
void AvCharDataChangeHealth(uint32_t agent, uint32_t source, float delta, uint32_t flags);
// Flags bit 0x1: no change.
void AvCharDataChangeStat(uint32_t agent, uint32_t source, unsigned stat, float delta, uint32_t flags);
void AvCharDataChangeEnergy(uint32_t agent, unsigned stat, float delta);
void AvCharDataSetStatLimit(uint32_t agent, unsigned stat, float limit, float limitRate);
void AvCharDataSetStatValue(uint32_t agent, unsigned stat, float value);
void AvCharDataSetStatMax(uint32_t agent, unsigned stat, uint32_t maximum);
void AvCharDataSetStatRate(uint32_t agent, unsigned stat, float rate);
void AvCharDataSetStatus(uint32_t agent, uint32_t status);
void AvCharDataChangeStatus(uint32_t agent, uint32_t status);

// Shared with the view forms: the status rules on one record. SetStatus zeroes the energy and
// health values and value rates of a dead status; ChangeStatus does so only when death is new and
// answers the mask bits that changed.
void AvCharDataApplyStatus(IAgentView::CCharData* data, uint32_t status);
uint32_t AvCharDataApplyStatusChange(IAgentView::CCharData* data, uint32_t status);
void AvCharDataBroadcastStatus(uint32_t agent, uint32_t status, uint32_t changed);
void AvCharDataBroadcastLevel(uint32_t agent, uint8_t level);
void AvCharDataBroadcastProfessions(uint32_t agent, uint8_t primary, uint8_t secondary);
