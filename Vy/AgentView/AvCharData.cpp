/*
 * Keeps status, level, professions and stats for agents by id, apart from the characters that
 * display them. Setters create a record on first use, while getters look one up without creating
 * it and fall back to defaults. Stats are held as fractions of a maximum and move by a rate per
 * second on each tick. Changes to status, level and professions are also broadcast to the
 * interface.
 */
#include "Vy/AgentView/AvCharData.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Pool.h"
#include "Engine/Frame/Frame.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/AgentView/AvUtil.h"
#include "Vy/Char/CharCli.h"

#include <algorithm>
#include <cmath>

namespace
{

TArray<IAgentView::CCharData*> s_charDataTable;
CPool s_charDataPool;
IAgentView::CCharData s_charDataScratch; // the target of agent ids from bad data

bool IAgentInRange(uint32_t agent)
{
    if (agent != 0 && agent < CHAR_AGENT_LIMIT)
        return true;
    AvLog(2, u"Character data for agent %u ignored", agent);
    return false;
}

// Slot 0 stays null because AvCharDataGet refuses agent 0, so that id reads as having no data.
IAgentView::CCharData* IFind(uint32_t agent)
{
    return agent < s_charDataTable.Count() ? s_charDataTable[agent] : nullptr;
}

AvCharStat* IStat(uint32_t agent, unsigned stat)
{
    if (stat >= AV_CHAR_STATS)
    {
        AvLog(2, u"Character stat %u of agent %u ignored", stat, agent);
        return nullptr;
    }
    // The stat is checked first, so a bad index creates no record. A bad agent still yields a
    // pointer, into the scratch record.
    return &AvCharDataGet(agent)->stats[stat];
}

} // namespace

// Adds within a range whose top is 1 and whose bottom is 0, or start itself if that is already
// negative. So 0.3 - 0.5 gives 0 with -0.3 applied, while -0.2 - 0.1 stays at -0.2 with 0 applied.
void AvCharStatAdd(float start, float delta, float* result, float* applied)
{
    if (!std::isfinite(delta)) // from the wire: a broken number changes nothing
        delta = 0;
    const float floor = start > 0 ? 0.0f : start;
    const float r = std::max(std::min(start + delta, 1.0f), floor);
    *result = r;
    *applied = r - start;
}

float AvCharStatChange(AvCharStat* stat, float delta)
{
    // A change counts from what is really available. With limit 0.6 and value 0.9, a delta of -0.1
    // leaves 0.5, not 0.8. The result may exceed the limit, so readers take the lower of the two
    // again.
    const float start = std::min(stat->limit, stat->value);
    float applied;
    AvCharStatAdd(start, delta, &stat->value, &applied);
    return applied;
}

void AvCharStatTick(AvCharStat* stat, float seconds)
{
    float applied;
    if (stat->valueRate != 0)
        AvCharStatAdd(stat->value, stat->valueRate * seconds, &stat->value, &applied);
    if (stat->limitRate != 0)
        AvCharStatAdd(stat->limit, stat->limitRate * seconds, &stat->limit, &applied);
}

// Keeps the number of missing points when the maximum changes. At 0.5 of 400, a new maximum of 500
// turns 200 points into 300, or 0.6; at 0.5 of 500, a drop to 400 leaves 150, or 0.375. A large
// drop can make the fraction negative. newMax must not be 0.
void AvCharStatRescale(uint32_t newMax, uint32_t oldMax, float* fraction, float* rate)
{
    const float absolute = *fraction * (float)oldMax;
    float increase = (float)newMax - (float)oldMax;
    if (increase > 0)
        increase = std::min(increase, (float)newMax - absolute);
    *fraction = (absolute + increase) / (float)newMax;
    *rate = *rate * (float)oldMax / (float)newMax;
}

void AvCharStatSetMax(AvCharStat* stat, uint32_t maximum)
{
    // Guards the division in AvCharStatRescale and puts the stat back to its initial state.
    if (maximum == 0)
    {
        *stat = {0, 0, 1.0f, 1.0f, 0};
        return;
    }
    // With no earlier maximum there are no points to convert, so the fractions stand as they are.
    if (stat->maximum != 0)
    {
        AvCharStatRescale(maximum, stat->maximum, &stat->value, &stat->valueRate);
        AvCharStatRescale(maximum, stat->maximum, &stat->limit, &stat->limitRate);
    }
    stat->maximum = maximum;
}

void AvCharDataInit(IAgentView::CCharData* data)
{
    *data = {};
    data->level = AV_CHAR_LEVEL_UNKNOWN;
    for (AvCharStat& stat : data->stats)
        stat = {0, 0, 1.0f, 1.0f, 0};
}

// Prepares a stat for display: a negative fraction shows as empty, and a dead character shows an
// empty bar that doesn't move, whatever its record holds. The caller must pass a valid stat index.
void AvCharDataFillBar(const IAgentView::CCharData& data, unsigned stat, AvCharStatBar* bar)
{
    const AvCharStat& s = data.stats[stat];
    bar->maximum = s.maximum;
    bar->status = data.status;
    bar->limit = std::max(s.limit, 0.0f);
    if (data.status & CHAR_STATUS_DEAD)
    {
        bar->fraction = 0;
        bar->valueRate = 0;
        return;
    }
    bar->fraction = std::clamp(std::min(s.limit, s.value), 0.0f, 1.0f);
    bar->valueRate = s.valueRate;
}

// Returns a record to write to and is not null for a bad id. Such ids share one scratch record
// that is reset on each call, so what is written there is lost.
IAgentView::CCharData* AvCharDataGet(uint32_t agent)
{
    if (!IAgentInRange(agent))
    {
        AvCharDataInit(&s_charDataScratch);
        return &s_charDataScratch;
    }
    if (agent >= s_charDataTable.Count())
    {
        const unsigned old = s_charDataTable.Count();
        s_charDataTable.SetCount(agent + 1);
        // The new slots must be null, as that is how a missing record is recognised.
        std::fill(s_charDataTable.begin() + old, s_charDataTable.end(), nullptr);
    }
    // Taken after the table has grown, since growing may move the slots. The records live in the
    // pool and stay where they are.
    IAgentView::CCharData*& slot = s_charDataTable[agent];
    if (!slot)
    {
        slot = (IAgentView::CCharData*)PoolAlloc(&s_charDataPool, sizeof(IAgentView::CCharData),
                                                 "IAgentView::CCharData");
        AvCharDataInit(slot);
    }
    return slot;
}

// Returns a record to its defaults, except for two fields that outlive the reset.
void AvCharDataReset(uint32_t agent)
{
    IAgentView::CCharData* data = AvCharDataGet(agent);
    const uint8_t reserved = data->reserved, pose = data->pose;
    AvCharDataInit(data);
    data->reserved = reserved;
    data->pose = pose;
}

uint8_t AvCharDataGetLevel(uint32_t agent)
{
    const IAgentView::CCharData* data = IFind(agent);
    return data ? data->level : AV_CHAR_LEVEL_UNKNOWN;
}

uint8_t AvCharDataGetProfession(uint32_t agent, unsigned which)
{
    const IAgentView::CCharData* data = IFind(agent);
    return data ? (which ? data->secondary : data->primary) : 0;
}

uint32_t AvCharDataGetStatus(uint32_t agent)
{
    const IAgentView::CCharData* data = IFind(agent);
    return data ? data->status : 0;
}

// A record alone isn't enough: setting a pose, for instance, creates one whose level is still
// unknown.
bool AvCharDataIsKnown(uint32_t agent)
{
    const IAgentView::CCharData* data = IFind(agent);
    return data && data->level != AV_CHAR_LEVEL_UNKNOWN;
}

void AvCharDataGetStat(uint32_t agent, unsigned stat, AvCharStatBar* bar)
{
    ASSERT_TEXT(bar, "stat");
    const IAgentView::CCharData* data = IFind(agent);
    if (!data || stat >= AV_CHAR_STATS)
    {
        *bar = {1.0f, 0, 0, 0, 0};
        return;
    }
    AvCharDataFillBar(*data, stat, bar);
}

// Advances just energy and health, and starts at 1 because slot 0 holds no record.
void AvCharDataTickAll(float seconds)
{
    for (unsigned i = 1; i < s_charDataTable.Count(); ++i)
        if (IAgentView::CCharData* data = s_charDataTable[i])
        {
            AvCharStatTick(&data->stats[AV_CHAR_STAT_ENERGY], seconds);
            AvCharStatTick(&data->stats[AV_CHAR_STAT_HEALTH], seconds);
        }
}

void AvCharDataShutdown()
{
    // The slots point into the pool, so they are dropped before its memory goes. Records aren't
    // freed one by one.
    s_charDataTable.Clear();
    PoolDestroy(&s_charDataPool);
}

void AvCharDataBroadcastStatus(uint32_t agent, uint32_t status, uint32_t changed)
{
    const uint32_t words[3] = {agent, status & AV_CHAR_STATUS_MASK, changed};
    FrameBroadcastMsg(UI_MSG_AGENT_STATUS, (uintptr_t)words, 0);
}

void AvCharDataBroadcastLevel(uint32_t agent, uint8_t level)
{
    const uint32_t words[2] = {agent, level};
    FrameBroadcastMsg(UI_MSG_AGENT_LEVEL, (uintptr_t)words, 0);
}

void AvCharDataBroadcastProfessions(uint32_t agent, uint8_t primary, uint8_t secondary)
{
    const uint32_t words[3] = {agent, primary, secondary};
    FrameBroadcastMsg(UI_MSG_AGENT_PROFESSIONS, (uintptr_t)words, 0);
}

// Death empties every stat and stops its rate, but leaves limits and their rates alone.
void AvCharDataApplyStatus(IAgentView::CCharData* data, uint32_t status)
{
    data->status = status;
    if (status & CHAR_STATUS_DEAD)
        for (AvCharStat& stat : data->stats)
            stat.value = stat.valueRate = 0;
}

// Empties the stats just on the step from alive to dead, so a repeated dead status doesn't wipe
// values set since. The result holds the bits that differ, within the mask; others are stored but
// not reported.
uint32_t AvCharDataApplyStatusChange(IAgentView::CCharData* data, uint32_t status)
{
    const uint32_t old = data->status;
    if ((status & CHAR_STATUS_DEAD) && !(old & CHAR_STATUS_DEAD))
        AvCharDataApplyStatus(data, status);
    data->status = status;
    return (status ^ old) & AV_CHAR_STATUS_MASK;
}

void AvCharDataSetGuild(uint32_t agent, uint16_t guild)
{
    AvCharDataGet(agent)->guild = guild;
}

void AvCharDataSetProfessions(uint32_t agent, uint8_t primary, uint8_t secondary)
{
    IAgentView::CCharData* data = AvCharDataGet(agent);
    data->primary = primary;
    data->secondary = secondary;
    AvCharDataBroadcastProfessions(agent, primary, secondary);
}

void AvCharDataSetLevel(uint32_t agent, uint8_t level)
{
    AvCharDataGet(agent)->level = level;
    AvCharDataBroadcastLevel(agent, level);
}

void AvCharDataSetTeamColor(uint32_t agent, uint8_t color)
{
    AvCharDataGet(agent)->teamColor = color;
    AvSelectRefreshAgent(agent);
}

void AvCharDataSetPose(uint32_t agent, uint8_t pose)
{
    AvCharDataGet(agent)->pose = pose;
}

// Flag 0x2 leaves health as it is. AvCharDataChangeStat below tests 0x1 for the same purpose.
void AvCharDataChangeHealth(uint32_t agent, uint32_t, float delta, uint32_t flags)
{
    if (!(flags & 0x2))
        AvCharStatChange(&AvCharDataGet(agent)->stats[AV_CHAR_STAT_HEALTH], delta);
}

void AvCharDataChangeStat(uint32_t agent, uint32_t, unsigned stat, float delta, uint32_t flags)
{
    if (flags & 0x1)
        return;
    if (AvCharStat* s = IStat(agent, stat))
        AvCharStatChange(s, delta);
}

void AvCharDataChangeEnergy(uint32_t agent, unsigned stat, float delta)
{
    ASSERT_TEXT(stat == AV_CHAR_STAT_ENERGY, "stat == AV_CHAR_STAT_ENERGY");
    AvCharStatChange(&AvCharDataGet(agent)->stats[AV_CHAR_STAT_ENERGY], delta);
}

void AvCharDataSetStatLimit(uint32_t agent, unsigned stat, float limit, float limitRate)
{
    if (AvCharStat* s = IStat(agent, stat))
    {
        s->limit = limit;
        s->limitRate = limitRate;
    }
}

void AvCharDataSetStatValue(uint32_t agent, unsigned stat, float value)
{
    if (AvCharStat* s = IStat(agent, stat))
        s->value = value;
}

// Stores the maximum without the conversion of AvCharStatSetMax. The fraction stays, so 0.5 means
// 200 points at 400 and 250 at 500.
void AvCharDataSetStatMax(uint32_t agent, unsigned stat, uint32_t maximum)
{
    if (AvCharStat* s = IStat(agent, stat))
        s->maximum = maximum;
}

void AvCharDataSetStatRate(uint32_t agent, unsigned stat, float rate)
{
    if (AvCharStat* s = IStat(agent, stat))
        s->valueRate = rate;
}

// Reports every masked bit as changed, even if the status is the same as before, and empties the
// stats whenever it says dead.
void AvCharDataSetStatus(uint32_t agent, uint32_t status)
{
    AvCharDataApplyStatus(AvCharDataGet(agent), status);
    AvCharDataBroadcastStatus(agent, status, AV_CHAR_STATUS_MASK);
}

// Sends a message just when a masked bit differs, unlike AvCharDataSetStatus.
void AvCharDataChangeStatus(uint32_t agent, uint32_t status)
{
    const uint32_t changed = AvCharDataApplyStatusChange(AvCharDataGet(agent), status);
    if (changed)
        AvCharDataBroadcastStatus(agent, status, changed);
}
