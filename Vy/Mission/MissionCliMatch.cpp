/*
 * Keeps the client's picture of a match as the server reports it: clock, configuration values,
 * feats, observable games, progress bars, scores, teams and notices. MissionCliTopicHandler maps a
 * message id to a handler, which copies the message into a table of the mission context and often
 * broadcasts a frame message; listeners then read the table through the accessors. Tables indexed
 * by a server number can hold null slots, so lookups test both range and slot. Clock and score
 * timers hold a zero point on the millisecond counter while running and plain elapsed time while
 * stopped.
 */
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Mission/MissionCliLocal.h"

#include <algorithm>
#include <cstring>

namespace
{
// Caps for tables that grow with server messages; a handler that would pass one logs an error and
// drops the message.
constexpr unsigned MISSION_FEAT_GROUPS = 256;
constexpr unsigned MISSION_FEAT_ENTRIES = 1024;
constexpr unsigned MISSION_CONFIG_ENTRIES = 1024;
constexpr unsigned MISSION_OBSERVE_GAMES = 1024;
constexpr uint32_t TEXT_NONE_TEAM = 3;
constexpr uint32_t COLOUR_GREEN = 0xff00ff00;
constexpr uint32_t COLOUR_RED = 0xffff0000;
constexpr uint32_t COLOUR_WHITE = 0xffffffff;

// Supplies the player's own party id to IRecvNotice; while it is null, party 0 is looked up.
MissionPartyIdProc s_partyIdSource;

// Stops at the first zero or at maxChars, so a field filled to its last character without a
// terminator is copied without reading past it.
std::u16string ICopy(const char16_t* text, unsigned maxChars)
{
    unsigned n = 0;
    while (n < maxChars && text[n])
        ++n;
    return std::u16string(text, n);
}

// ---- Clock ------------------------------------------------------------------------------------

struct MsgClockCreate
{
    uint32_t id;
    char16_t text[122];
    uint32_t flags, elapsed, limit;
};
struct MsgClockText
{
    uint32_t id;
    char16_t text[122];
    uint32_t flags;
};
struct MsgValue
{
    uint32_t id;
    uint32_t value;
};

// Bits 0 and 1 of flags go out as separate 0 or 1 values. The record lives on the stack, so a
// listener must copy what it wants to keep.
void IClockBroadcast(const MissionClock& clock)
{
    const MissionClockRecord record = {clock.flags & 1, (clock.flags >> 1) & 1, clock.text.c_str()};
    FrameBroadcastMsg(MISSION_MSG_CLOCK, (uintptr_t)&record, 0);
}

int IRecvClockCreate(const void* msg, void*)
{
    const MsgClockCreate* m = (const MsgClockCreate*)msg;
    MissionCliContext* ctx = MissionCliGetContext();
    // A second create replaces the clock, and listeners first hear that the old one is gone.
    if (ctx->clock)
    {
        FrameBroadcastMsg(MISSION_MSG_CLOCK_REMOVED, 0, 0);
        ctx->clock.reset();
    }
    auto clock = std::make_unique<MissionClock>();
    clock->limit = m->limit;
    // Bits above the lowest two are masked out of the message, because the running flag is set by
    // this client; a new clock starts with it.
    clock->flags = (m->flags & 3) | MISSION_CLOCK_RUNNING;
    // Stored as the zero point: with the counter at 50000 and 12000 ms elapsed, time is 38000, and
    // at 53000 the clock reads 15000.
    clock->time = TimeGetMs() - m->elapsed;
    clock->text = ICopy(m->text, 122);
    ctx->clock = std::move(clock);
    IClockBroadcast(*ctx->clock);
    return 1;
}

int IRecvClockTime(const void* msg, void*)
{
    MissionClock* clock = MissionCliGetContext()->clock.get();
    if (!clock)
        return 1;
    const uint32_t t = ((const MsgValue*)msg)->value;
    if (clock->flags & MISSION_CLOCK_RUNNING)
    {
        // A running clock only moves towards less elapsed time: its zero point moves later. The
        // millisecond counter wraps, so the two zero points compare by signed difference.
        const uint32_t zero = TimeGetMs() - t;
        // With zero point 38000 and the counter at 53000, a message of 14000 gives 39000 and is
        // taken; one of 16000 gives 37000 and is ignored.
        if ((int32_t)(zero - clock->time) <= 0)
            return 1;
        clock->time = zero;
    }
    else
    {
        // A stopped clock holds elapsed time, so the value is stored as it comes and may move in
        // either direction.
        if (t == clock->time)
            return 1;
        clock->time = t;
    }
    IClockBroadcast(*clock);
    return 1;
}

int IRecvClockStop(const void* msg, void*)
{
    MissionClock* clock = MissionCliGetContext()->clock.get();
    if (!clock)
        return 1;
    // The flag and the time must change together: once the running flag is off, time is read as
    // elapsed time, not as a zero point. No broadcast is sent.
    clock->flags &= ~MISSION_CLOCK_RUNNING;
    clock->time = ((const MsgValue*)msg)->value;
    return 1;
}

int IRecvClockText(const void* msg, void*)
{
    MissionClock* clock = MissionCliGetContext()->clock.get();
    if (!clock)
        return 1;
    const MsgClockText* m = (const MsgClockText*)msg;
    // A non-zero value sets bit 0 alone; bit 1 and the running flag keep their state.
    if (m->flags)
        clock->flags |= 1;
    else
        clock->flags &= ~1u;
    clock->text = ICopy(m->text, 122);
    IClockBroadcast(*clock);
    return 1;
}

int IRecvClockRemove(const void*, void*)
{
    MissionCliContext* ctx = MissionCliGetContext();
    if (!ctx->clock)
        return 1;
    // Removed before the broadcast, so a listener that asks for the time already finds no clock.
    ctx->clock.reset();
    FrameBroadcastMsg(MISSION_MSG_CLOCK_REMOVED, 0, 0);
    return 1;
}

// ---- Configuration values ---------------------------------------------------------------------

struct MsgConfigValue
{
    uint32_t id;
    char16_t name[128];
    uint32_t value;
};
struct MsgConfigText
{
    uint32_t id;
    char16_t name[128];
    char16_t text[256];
};

MissionConfigEntry* IConfigFind(std::vector<MissionConfigEntry>& table, const char* name)
{
    for (MissionConfigEntry& e : table)
        if (!StrCmpAnsi(e.name.c_str(), name))
            return &e;
    return nullptr;
}

// Finds the entry or adds it with value 0 and empty text; null means that the table is full. The
// pointer must be used at once, since a later push_back can move the entries.
MissionConfigEntry* IConfigStore(unsigned table, const char16_t* wideName)
{
    char name[128];
    StrToAnsi(name, wideName, sizeof(name));
    std::vector<MissionConfigEntry>& entries = MissionCliGetContext()->config[table];
    if (MissionConfigEntry* e = IConfigFind(entries, name))
        return e;
    if (entries.size() >= MISSION_CONFIG_ENTRIES)
    {
        LogMsg(LOG_ERROR, "MissionCliConfig: table %u is full", table);
        return nullptr;
    }
    entries.push_back({name, 0, {}});
    return &entries.back();
}

int IRecvConfigA(const void* msg, void*)
{
    const MsgConfigValue* m = (const MsgConfigValue*)msg;
    if (MissionConfigEntry* e = IConfigStore(0, m->name))
        e->value = m->value;
    return 1;
}

// Fills table 1, the one MissionCliConfigGetValue reads; IRecvConfigA fills table 0.
int IRecvConfigB(const void* msg, void*)
{
    const MsgConfigValue* m = (const MsgConfigValue*)msg;
    if (MissionConfigEntry* e = IConfigStore(1, m->name))
        e->value = m->value;
    return 1;
}

int IRecvConfigText(const void* msg, void*)
{
    const MsgConfigText* m = (const MsgConfigText*)msg;
    if (MissionConfigEntry* e = IConfigStore(2, m->name))
        e->text = ICopy(m->text, 255);
    return 1;
}

// ---- Feats ------------------------------------------------------------------------------------

struct MsgFeat
{
    uint32_t id;
    uint32_t group, value, subKey, index, value2;
    char16_t text[64];
    uint32_t textCount;
    char16_t texts[9][20];
};
struct MsgFeatDone
{
    uint32_t id;
    uint32_t group, subKey;
};

// Callers pack the group above the subKey: group 2 and subKey 5 give 0x20005. Keys stay distinct
// while both numbers are below 65536.
MissionFeatGroup* IFeatFind(uint32_t key)
{
    for (auto& g : MissionCliGetContext()->feats)
        if (g->key == key)
            return g.get();
    return nullptr;
}

// Stores one entry of a list that IRecvFeatDone later closes. Entries may come in any order, and a
// repeated index replaces the earlier entry.
int IRecvFeat(const void* msg, void*)
{
    const MsgFeat* m = (const MsgFeat*)msg;
    // The index sizes the vector further down, so it is bounded before a group is made or changed.
    if (m->index >= MISSION_FEAT_ENTRIES)
    {
        LogMsg(LOG_ERROR, "MissionCliFeat (group %u): entry %u out of range", m->group, m->index);
        return 1;
    }
    const uint32_t key = (m->group << 16) | m->subKey;
    MissionFeatGroup* group = IFeatFind(key);
    // The first entry after a done message opens a new round, so the old list is dropped. Later
    // entries of that round find complete at 0 and add to the list.
    if (group && group->complete)
    {
        group->entries.clear();
        group->complete = 0;
    }
    if (!group)
    {
        std::vector<std::unique_ptr<MissionFeatGroup>>& feats = MissionCliGetContext()->feats;
        if (feats.size() >= MISSION_FEAT_GROUPS)
        {
            LogMsg(LOG_ERROR, "MissionCliFeat: too many lists");
            return 1;
        }
        feats.push_back(std::make_unique<MissionFeatGroup>());
        group = feats.back().get();
        group->key = key;
        group->group = m->group;
        group->subKey = m->subKey;
    }
    auto feat = std::make_unique<MissionFeat>();
    feat->group = m->group;
    feat->value = m->value;
    feat->subKey = m->subKey;
    feat->index = m->index;
    feat->value2 = m->value2;
    // The message has room for nine texts, but the loop below fills eight pointers.
    feat->textCount = std::min<uint32_t>(m->textCount, 8);
    // One block: the main text and each extra text, each with its terminator.
    size_t starts[9];
    starts[0] = 0;
    feat->strings = ICopy(m->text, 64);
    feat->strings.push_back(0);
    for (unsigned i = 0; i < feat->textCount; ++i)
    {
        starts[i + 1] = feat->strings.size();
        feat->strings += ICopy(m->texts[i], 20);
        feat->strings.push_back(0);
    }
    // Taken after the last append, when the buffer no longer moves. The feat is held by
    // unique_ptr, so growing the entries vector does not move it either.
    feat->text = feat->strings.data();
    for (unsigned i = 0; i < 8; ++i)
        feat->texts[i] = i < feat->textCount ? feat->strings.data() + starts[i + 1] : nullptr;
    // Skipped indexes become null slots, which MissionCliFeatGetEntry hands on as null.
    if (group->entries.size() <= m->index)
        group->entries.resize(m->index + 1);
    group->entries[m->index] = std::move(feat);
    return 1;
}

int IRecvFeatDone(const void* msg, void*)
{
    const MsgFeatDone* m = (const MsgFeatDone*)msg;
    MissionFeatGroup* group = IFeatFind((m->group << 16) | m->subKey);
    if (!group)
        return 1;
    // If complete is still set, no entry has come since the last done message: the new list is
    // empty and the old entries must go.
    if (group->complete)
        group->entries.clear();
    group->complete = 1;
    group->completeMs = TimeGetMs();
    const uint32_t payload[2] = {m->group, m->subKey};
    FrameBroadcastMsg(MISSION_MSG_FEATS, (uintptr_t)payload, 0);
    return 1;
}

// ---- Observable games -------------------------------------------------------------------------

struct MsgObserveTeam
{
    uint32_t value, flags;
    uint32_t emblem[7];
    char16_t name[48];
};
struct MsgObserve
{
    uint32_t id;
    uint32_t key, mission, minutes, value3, value4, value5;
    uint32_t teamCount;
    MsgObserveTeam teams[3];
};

// Builds the next list out of the readers' sight: the accessors use observeGames until
// IRecvObservePublish moves this one in.
int IRecvObserveGame(const void* msg, void*)
{
    const MsgObserve* m = (const MsgObserve*)msg;
    std::vector<std::unique_ptr<MissionObserveEntry>>& pending = MissionCliGetContext()->observePending;
    if (pending.size() >= MISSION_OBSERVE_GAMES)
    {
        LogMsg(LOG_ERROR, "MissionCliObserve: too many games");
        return 1;
    }
    auto entry = std::make_unique<MissionObserveEntry>();
    MissionObserveGame& g = entry->game;
    g = {};
    g.gameKey = m->key;
    g.mission = m->mission;
    g.minutes = m->minutes;
    g.value3 = m->value3;
    g.value4 = m->value4;
    g.value5 = m->value5;
    // The message has room for three teams, but at most two are kept.
    g.teamCount = std::min<uint32_t>(m->teamCount, 2);
    for (unsigned t = 0; t < g.teamCount; ++t)
    {
        g.teams[t].value = m->teams[t].value;
        g.teams[t].flag0 = m->teams[t].flags & 1;
        g.teams[t].flag1 = (m->teams[t].flags >> 1) & 1;
        memcpy(g.teams[t].emblem, m->teams[t].emblem, sizeof(g.teams[t].emblem));
        entry->names[t] = ICopy(m->teams[t].name, 48);
        // Points into the entry's own names. The entry sits on the heap and only its pointer
        // moves, so the address stays good while the list grows or is published.
        g.teams[t].name = entry->names[t].c_str();
    }
    pending.push_back(std::move(entry));
    return 1;
}

int IRecvObservePublish(const void*, void*)
{
    MissionCliContext* ctx = MissionCliGetContext();
    // Frees the old list, so pointers from MissionCliObserveGetByIndex and MissionCliObserveFind
    // end here. The clear that follows puts the moved-from vector in a known empty state.
    ctx->observeGames = std::move(ctx->observePending);
    ctx->observePending.clear();
    FrameBroadcastMsg(MISSION_MSG_OBSERVE_LIST, 0, 0);
    return 1;
}

// ---- Progress bars ----------------------------------------------------------------------------

struct MsgProgressAdd
{
    uint32_t id;
    uint32_t bar;
    char16_t text[122], text2[122];
    uint32_t orientation, rate, value, a, b;
};
struct MsgProgressChange
{
    uint32_t id;
    uint32_t bar;
    uint32_t orientation, rate, value, a, b;
};
struct MsgProgressText
{
    uint32_t id;
    uint32_t bar;
    char16_t text[122], text2[122];
};

// Reinterprets the bits instead of converting the number: 0x3f800000 gives 1.0. The memcpy avoids
// a pointer cast that would break the aliasing rules.
float IFloat(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// An empty text becomes a null pointer. The pointers lead into the entry's strings, so they must
// be set again whenever a string changes.
void ISetTexts(MissionProgressEntry& e, const char16_t* text, const char16_t* text2)
{
    e.text = ICopy(text, 122);
    e.text2 = ICopy(text2, 122);
    e.bar.text = e.text.empty() ? nullptr : e.text.c_str();
    e.bar.text2 = e.text2.empty() ? nullptr : e.text2.c_str();
}

void ISetProgress(MissionProgressBar& bar, uint32_t orientation, uint32_t rate, uint32_t value,
                  uint32_t a, uint32_t b)
{
    // Only the low byte counts, and it is signed: 255 becomes -1.
    bar.orientation = (int32_t)(int8_t)(uint8_t)orientation;
    bar.rate = IFloat(rate);
    bar.value = IFloat(value);
    bar.a = a;
    bar.b = b;
}

// The text in what names the calling handler in the log line. A result other than null proves that
// the id is a valid index, which IRecvProgressRemove relies on.
MissionProgressEntry* IProgressFind(uint32_t id, const char* what)
{
    std::vector<std::unique_ptr<MissionProgressEntry>>& bars = MissionCliGetContext()->progress;
    if (id < bars.size() && bars[id])
        return bars[id].get();
    LogMsg(LOG_ERROR, "MissionCliProgress%s (bar %u): no such bar", what, id);
    return nullptr;
}

int IRecvProgressAdd(const void* msg, void*)
{
    const MsgProgressAdd* m = (const MsgProgressAdd*)msg;
    std::vector<std::unique_ptr<MissionProgressEntry>>& bars = MissionCliGetContext()->progress;
    // A bar in use is refused, not replaced; it must be removed first. The range test also bounds
    // the resize below.
    if (m->bar >= MISSION_PROGRESS_BARS || (m->bar < bars.size() && bars[m->bar]))
    {
        LogMsg(LOG_ERROR, "MissionCliProgressAdd (bar %u): out of range or in use", m->bar);
        return 1;
    }
    auto e = std::make_unique<MissionProgressEntry>();
    e->bar = {};
    e->bar.id = m->bar;
    ISetTexts(*e, m->text, m->text2);
    ISetProgress(e->bar, m->orientation, m->rate, m->value, m->a, m->b);
    if (bars.size() <= m->bar)
        bars.resize(m->bar + 1);
    bars[m->bar] = std::move(e);
    const uint32_t payload[1] = {m->bar};
    FrameBroadcastMsg(MISSION_MSG_PROGRESS_ADDED, (uintptr_t)payload, 0);
    return 1;
}

int IRecvProgressRemove(const void* msg, void*)
{
    const uint32_t bar = ((const MsgValue*)msg)->value;
    if (!IProgressFind(bar, "Remove"))
        return 1;
    const uint32_t payload[1] = {bar};
    // Broadcast before the slot is emptied, so listeners can still read the bar they are losing.
    FrameBroadcastMsg(MISSION_MSG_PROGRESS_REMOVED, (uintptr_t)payload, 0);
    MissionCliGetContext()->progress[bar].reset();
    return 1;
}

int IRecvProgressChange(const void* msg, void*)
{
    const MsgProgressChange* m = (const MsgProgressChange*)msg;
    MissionProgressEntry* e = IProgressFind(m->bar, "Change");
    if (!e)
        return 1;
    // The texts stay as they are; IRecvProgressText is the counterpart that changes them and
    // leaves the numbers.
    ISetProgress(e->bar, m->orientation, m->rate, m->value, m->a, m->b);
    const uint32_t payload[1] = {m->bar};
    FrameBroadcastMsg(MISSION_MSG_PROGRESS_CHANGED, (uintptr_t)payload, 0);
    return 1;
}

int IRecvProgressText(const void* msg, void*)
{
    const MsgProgressText* m = (const MsgProgressText*)msg;
    MissionProgressEntry* e = IProgressFind(m->bar, "Text");
    if (!e)
        return 1;
    ISetTexts(*e, m->text, m->text2);
    const uint32_t payload[1] = {m->bar};
    FrameBroadcastMsg(MISSION_MSG_PROGRESS_CHANGED, (uintptr_t)payload, 0);
    return 1;
}

// ---- Scores -----------------------------------------------------------------------------------

struct MsgScore
{
    uint32_t id;
    uint32_t index, flags, limit;
    char16_t text[122];
    uint32_t value;
    char16_t text2[122];
    uint32_t a, b, c;
};
struct MsgScoreTime
{
    uint32_t id;
    uint32_t index, time;
};

// Null for an empty slot as well as for an index out of range, so the timer handlers can ignore a
// score that is not there.
MissionScore* IScore(uint32_t index)
{
    std::vector<std::unique_ptr<MissionScoreEntry>>& scores = MissionCliGetContext()->scores;
    return index < scores.size() && scores[index] ? &scores[index]->score : nullptr;
}

// Unlike a progress bar, a score in use is replaced, its timer included.
int IRecvScore(const void* msg, void*)
{
    const MsgScore* m = (const MsgScore*)msg;
    if (m->index >= MISSION_SCORES)
    {
        LogMsg(LOG_ERROR, "MissionCliScore: index %u out of range", m->index);
        return 1;
    }
    std::vector<std::unique_ptr<MissionScoreEntry>>& scores = MissionCliGetContext()->scores;
    if (scores.size() <= m->index)
        scores.resize(m->index + 1);
    auto e = std::make_unique<MissionScoreEntry>();
    e->score = {m->flags, m->limit, m->value, m->a, m->b, m->c, 0};
    e->text = ICopy(m->text, 122);
    e->text2 = ICopy(m->text2, 122);
    if (m->flags & MISSION_SCORE_TIMER)
    {
        // The timer starts now, at zero elapsed. The running flag is added to the stored copy,
        // while the broadcast carries the flags as sent.
        e->score.flags |= MISSION_SCORE_RUNNING;
        e->score.timer = TimeGetMs();
    }
    scores[m->index] = std::move(e);
    const MissionScoreRecord record = {m->flags, m->limit, m->text, m->value, m->text2, m->a, m->b, m->c};
    const uintptr_t payload[2] = {m->index, (uintptr_t)&record};
    FrameBroadcastMsg(MISSION_MSG_SCORE, (uintptr_t)payload, 0);
    return 1;
}

int IRecvScoreRemove(const void* msg, void*)
{
    const uint32_t index = ((const MsgValue*)msg)->value;
    std::vector<std::unique_ptr<MissionScoreEntry>>& scores = MissionCliGetContext()->scores;
    // The slot is emptied but the vector keeps its length, so other scores keep their index. The
    // removal is broadcast even if there was nothing in the slot.
    if (index < scores.size())
        scores[index].reset();
    const uint32_t payload[1] = {index};
    FrameBroadcastMsg(MISSION_MSG_SCORE_REMOVED, (uintptr_t)payload, 0);
    return 1;
}

int IRecvScoreResume(const void* msg, void*)
{
    MissionScore* s = IScore(((const MsgScoreTime*)msg)->index);
    // A running timer must be skipped: it holds a zero point, and the subtraction below would turn
    // that into elapsed time.
    if (s && (s->flags & MISSION_SCORE_TIMER) && !(s->flags & MISSION_SCORE_RUNNING))
    {
        s->flags |= MISSION_SCORE_RUNNING;
        // Turns elapsed time back into a zero point: paused at 4000 and resumed at 90000, it
        // becomes 86000 and reads 5000 at 91000. The time in the message is not used.
        s->timer = TimeGetMs() - s->timer;
    }
    return 1;
}

int IRecvScorePause(const void* msg, void*)
{
    const MsgScoreTime* m = (const MsgScoreTime*)msg;
    MissionScore* s = IScore(m->index);
    if (s && (s->flags & MISSION_SCORE_TIMER) && (s->flags & MISSION_SCORE_RUNNING))
    {
        // The server's time replaces the local count, so a difference between the two ends here.
        s->timer = m->time;
        s->flags &= ~MISSION_SCORE_RUNNING;
    }
    return 1;
}

// ---- Teams ------------------------------------------------------------------------------------

struct MsgTeamAdd
{
    uint32_t id;
    uint32_t party, token, flags, colour, territory;
    char16_t name[20];
};
struct MsgTeamAccount
{
    uint32_t id;
    uint32_t party, rank, rating;
    char16_t name[20];
};
struct MsgTeamGuild
{
    uint32_t id;
    uint32_t party;
    uint32_t emblem[7];
    uint32_t rank, rating;
    char16_t name[32];
    char16_t tag[6];
};

// A party id occurs once in the list, as IRecvTeamAdd refuses a second one.
MissionTeamParty* ITeam(uint32_t partyId)
{
    for (auto& t : MissionCliGetContext()->teams)
        if (t->partyId == partyId)
            return t.get();
    return nullptr;
}

// Several parties can share a token; this finds the one added first.
MissionTeamParty* ITeamByToken(uint32_t token)
{
    for (auto& t : MissionCliGetContext()->teams)
        if (t->token == token)
            return t.get();
    return nullptr;
}

int IRecvTeamAdd(const void* msg, void*)
{
    const MsgTeamAdd* m = (const MsgTeamAdd*)msg;
    MissionCliContext* ctx = MissionCliGetContext();
    if (ITeam(m->party) || ctx->teams.size() >= MISSION_TEAM_PARTIES)
    {
        LogMsg(LOG_ERROR, "MissionCliTeamAdd (party %u): in use or too many", m->party);
        return 1;
    }
    auto t = std::make_unique<MissionTeamParty>();
    t->token = m->token;
    t->partyId = m->party;
    t->flags = m->flags;
    t->colour = m->colour;
    t->territory = m->territory;
    StrCopy(t->name, m->name, 20);
    ctx->teams.push_back(std::move(t));
    // Kept equal to the size of the vector for MissionCliTeamGetCount; code that changes teams
    // must update both.
    ctx->teamCount = (uint32_t)ctx->teams.size();
    return 1;
}

int IRecvTeamAccount(const void* msg, void*)
{
    const MsgTeamAccount* m = (const MsgTeamAccount*)msg;
    MissionTeamParty* t = ITeam(m->party);
    // The team must have been added first, and with the account flag, or the message is logged and
    // dropped. IRecvTeamGuild asks the same for the guild flag.
    if (!t || !(t->flags & TEAM_PARTY_FLAG_ACCOUNT))
    {
        LogMsg(LOG_ERROR, "MissionCliTeamAccount (party %u): no such account team", m->party);
        return 1;
    }
    // Made on the first message and overwritten by later ones. Until then the accessors answer 0
    // or an empty name.
    if (!t->accountInfo)
        t->accountInfo = std::make_unique<MissionTeamAccount>();
    t->accountInfo->rank = m->rank;
    t->accountInfo->rating = m->rating;
    StrCopy(t->accountInfo->accountName, m->name, 20);
    return 1;
}

int IRecvTeamGuild(const void* msg, void*)
{
    const MsgTeamGuild* m = (const MsgTeamGuild*)msg;
    MissionTeamParty* t = ITeam(m->party);
    if (!t || !(t->flags & TEAM_PARTY_FLAG_GUILD))
    {
        LogMsg(LOG_ERROR, "MissionCliTeamGuild (party %u): no such guild team", m->party);
        return 1;
    }
    if (!t->guildInfo)
        t->guildInfo = std::make_unique<MissionTeamGuild>();
    MissionTeamGuild& g = *t->guildInfo;
    g.rank = m->rank;
    g.rating = m->rating;
    memcpy(g.emblem, m->emblem, sizeof(g.emblem));
    StrCopy(g.guildName, m->name, 32);
    StrCopy(g.guildTag, m->tag, 5);
    return 1;
}

// ---- Game-status notices ----------------------------------------------------------------------

enum NoticeColour : uint8_t
{
    NC_RED,
    // Keeps the side colour that IRecvNotice has worked out before its switch.
    NC_BASE,
    NC_WHITE,
    NC_PLAYER_RED_OBSERVER_BASE,
    NC_TYPE_11,
    NC_TYPE_12,
};
// There is no args flag for the own text, because IRecvNotice builds that one without a side's
// name.
struct NoticeRow
{
    uint32_t own, other, observer;
    bool otherArgs, observerArgs;
    NoticeColour colour;
};
// Text ids by notice type: for the player's own side, another side, and an observer (0 none);
// "Args" texts carry the side's colour name.
const NoticeRow s_notices[] = {
    {2628, 0, 0, false, false, NC_RED},
    {2629, 0, 0, false, false, NC_RED},
    {2630, 2631, 2632, false, true, NC_BASE},
    {37712, 54519, 54520, false, true, NC_BASE},
    {2636, 2638, 2638, true, true, NC_BASE},
    {2633, 2634, 2635, false, true, NC_BASE},
    {2639, 0, 2640, false, true, NC_PLAYER_RED_OBSERVER_BASE},
    {2641, 2641, 2641, false, false, NC_WHITE},
    {2642, 2642, 2642, false, false, NC_WHITE},
    {2643, 2644, 2645, false, true, NC_BASE},
    {28139, 28139, 28139, false, false, NC_BASE},
    {54746, 54745, 54747, false, true, NC_TYPE_11},
    {58608, 58608, 58608, false, false, NC_TYPE_12},
    {0, 0, 0, false, false, NC_WHITE},
    {2646, 2646, 2646, false, false, NC_WHITE},
    {2647, 2647, 2647, false, false, NC_WHITE},
    {2648, 0, 2649, false, true, NC_BASE},
    {2650, 0, 2651, false, true, NC_BASE},
};

struct MsgNotice
{
    uint32_t id;
    uint32_t type, token;
};

// Picks text and colour by the side the notice concerns and by who is looking. Unknown types,
// unknown tokens and rows without a text for this viewer end it without a log line.
int IRecvNotice(const void* msg, void*)
{
    const MsgNotice* m = (const MsgNotice*)msg;
    if (m->type >= sizeof(s_notices) / sizeof(s_notices[0]))
        return 1;
    MissionCliContext* ctx = MissionCliGetContext();
    // Token 0 means that the notice names no team and goes on; another token that matches no team
    // drops it.
    const MissionTeamParty* team = m->token ? ITeamByToken(m->token) : nullptr;
    if (m->token && !team)
        return 1;
    const MissionTeamParty* mine = ITeam(s_partyIdSource ? s_partyIdSource() : 0);
    // Sides are compared by token, not by party, because parties can share a token. Without a team
    // in the notice own is false, and a player gets the other side's text.
    const bool own = team && mine && team->token == mine->token;
    const bool observing = (ctx->playerFlags & PLAYER_FLAG_OBSERVER) != 0;
    const NoticeRow& row = s_notices[m->type];

    uint32_t textId;
    bool args;
    if (observing)
    {
        textId = row.observer;
        args = row.observerArgs;
        // For type 4, an observer whose own side is named gets the player's text: 2636 without a
        // side's name instead of 2638 with one.
        if (m->type == 4 && own)
        {
            textId = row.own;
            args = false;
        }
    }
    else if (own)
    {
        textId = row.own;
        args = false;
    }
    else
    {
        textId = row.other;
        args = row.otherArgs;
    }
    // Type 0, for example, has a text for the own side alone, so other viewers see nothing.
    if (!textId)
        return 1;

    uint32_t base;
    // An observer sees the named team's colour, or green if it has none. A player sees green for
    // the own side and red otherwise, even when the notice names no team.
    if (observing && team)
    {
        base = COLOUR_GREEN;
        if (team->colour)
            ConstColorGetArgbSecondary(&base, team->colour);
    }
    else
        base = own || observing ? COLOUR_GREEN : COLOUR_RED;
    uint32_t colour = base;
    switch (row.colour)
    {
    case NC_RED: colour = COLOUR_RED; break;
    case NC_BASE: break;
    case NC_WHITE: colour = COLOUR_WHITE; break;
    case NC_PLAYER_RED_OBSERVER_BASE: colour = observing ? base : COLOUR_RED; break;
    // The own side is tested first, so an observer on the named side gets red, not white.
    case NC_TYPE_11: colour = own ? COLOUR_RED : observing ? COLOUR_WHITE : COLOUR_GREEN; break;
    case NC_TYPE_12: colour = own ? COLOUR_RED : observing ? COLOUR_WHITE : COLOUR_GREEN; break;
    }

    const uint16_t* text;
    if (args)
    {
        TArray<uint16_t> teamText;
        // A missing team, or one without a colour, is named by text 3 instead of a colour name.
        if (team && team->colour)
            TextEncodeIntoNoArgs(&teamText, ConstColorGetName(team->colour));
        else
            TextEncodeIntoNoArgs(&teamText, TEXT_NONE_TEAM);
        text = TextEncodeStringArgs(textId, TEXT_PARAM_CODED_FIRST, teamText.Ptr(), 0);
    }
    else
        text = TextEncodeString(textId);
    const uint16_t* second = nullptr;
    // Some types carry a second line. For 16 and 17 it shows statusValue to a player of the side
    // concerned, unless the mission type is 0, 3 or 16.
    if (m->type == 14)
        second = TextEncodeString(2653);
    else if ((m->type == 16 || m->type == 17) && own && !observing)
    {
        const uint32_t missionType = MissionCliMissionType(ctx->mission);
        if (missionType != 0 && missionType != 3 && missionType != 16)
            second = TextEncodeStringArgs(2652, TEXT_PARAM_NUMBER_FIRST, ctx->statusValue, 0);
    }
    const MissionNotice notice = {(const char16_t*)text, (const char16_t*)second, 0, -1.0f, colour};
    FrameBroadcastMsg(MISSION_MSG_NOTICE, (uintptr_t)&notice, 0);
    return 1;
}

struct TopicHandler
{
    uint32_t id;
    MsgDispatchProc proc;
};
} // namespace

// Handlers of the manifest topic.
int MissionCliRecvManifestPhase(const void* msg, void*);
int MissionCliRecvManifestBytes(const void* msg, void*);
int MissionCliRecvManifestComplete(const void* msg, void*);
int MissionCliRecvManifestValues(const void* msg, void*);
// Declared here because the table below needs their addresses. A definition with other parameter
// types would be a different overload and fail to link.
int MissionCliRecvTournBegin(const void* msg, void*);
int MissionCliRecvTournEnd(const void* msg, void*);
int MissionCliRecvTournStore(const void* msg, void*);
int MissionCliRecvTournRemove(const void* msg, void*);
int MissionCliRecvTournClear(const void* msg, void*);
int MissionCliRecvTournReplace(const void* msg, void*);
int MissionCliRecvTournScheduleAdd(const void* msg, void*);
int MissionCliRecvTournScheduleRemove(const void* msg, void*);
int MissionCliRecvTournScheduleChange(const void* msg, void*);
int MissionCliRecvTournEntrant(const void* msg, void*);
int MissionCliRecvTournBracket(const void* msg, void*);

// A linear search in which the first matching row wins, so an id should appear once; the order of
// rows does not matter otherwise. Null tells the caller that the table has no handler for the id.
MsgDispatchProc MissionCliTopicHandler(uint32_t id)
{
    static const TopicHandler s_handlers[] = {
        {367, MissionCliRecvTournBegin},
        {368, MissionCliRecvTournEnd},
        {369, MissionCliRecvTournStore},
        {370, MissionCliRecvTournRemove},
        {371, MissionCliRecvTournClear},
        {372, MissionCliRecvTournReplace},
        {373, MissionCliRecvTournScheduleAdd},
        {374, MissionCliRecvTournScheduleRemove},
        {375, MissionCliRecvTournScheduleChange},
        {376, MissionCliRecvTournEntrant},
        {377, MissionCliRecvTournBracket},
        {382, IRecvClockRemove},
        {383, IRecvClockTime},
        {384, IRecvClockCreate},
        {385, IRecvClockStop},
        {386, IRecvClockText},
        {387, IRecvConfigA},
        {388, IRecvConfigText},
        {389, IRecvConfigB},
        {400, IRecvNotice},
        {402, IRecvFeat},
        {403, IRecvFeatDone},
        {406, MissionCliRecvManifestBytes},
        {407, MissionCliRecvManifestComplete},
        {408, MissionCliRecvManifestPhase},
        {413, IRecvObserveGame},
        {414, IRecvObservePublish},
        {415, MissionCliRecvManifestValues},
        {416, IRecvProgressAdd},
        {417, IRecvProgressRemove},
        {418, IRecvProgressChange},
        {419, IRecvProgressText},
        {422, IRecvScore},
        {423, IRecvScoreRemove},
        {424, IRecvScoreResume},
        {425, IRecvScorePause},
        {428, IRecvTeamAccount},
        {429, IRecvTeamAdd},
        {430, IRecvTeamGuild},
    };
    for (const TopicHandler& row : s_handlers)
        if (row.id == id)
            return row.proc;
    return nullptr;
}

// Empties the tables without a broadcast, so listeners are not told. The configuration tables are
// left as they are.
void MissionCliTablesReset(MissionCliContext* ctx)
{
    ctx->clock.reset();
    ctx->feats.clear();
    ctx->teams.clear();
    ctx->teamCount = 0;
    ctx->observeGames.clear();
    ctx->observePending.clear();
    ctx->scores.clear();
    ctx->progress.clear();
    MissionCliTournReset(ctx);
}

// ---- Accessors --------------------------------------------------------------------------------

int MissionCliClockGetTime(uint32_t* ms)
{
    const MissionClock* clock = MissionCliGetContext()->clock.get();
    if (!clock)
    {
        *ms = 0;
        return 0;
    }
    // The unsigned subtraction stays right when the millisecond counter wraps between the two
    // times.
    const uint32_t elapsed = (clock->flags & MISSION_CLOCK_RUNNING) ? TimeGetMs() - clock->time : clock->time;
    // With a limit the clock counts down and stays at 0 once it is reached: limit 60000 and 15000
    // elapsed give 45000. An expired clock still returns 1, which tells it from a missing one.
    if (clock->limit)
        *ms = elapsed >= clock->limit ? 0 : clock->limit - elapsed;
    else
        *ms = elapsed;
    return 1;
}

// The answer comes as a broadcast: at once while the stored list is younger than
// MISSION_FEAT_TTL_MS, otherwise from IRecvFeatDone once the server has sent the list.
void MissionCliFeatRequest(uint32_t group, uint32_t subKey)
{
    const MissionFeatGroup* g = IFeatFind((group << 16) | subKey);
    // A completeMs of 0 means that no list has been finished yet.
    if (g && g->completeMs && TimeGetMs() - g->completeMs < MISSION_FEAT_TTL_MS)
    {
        const uint32_t payload[2] = {group, subKey};
        FrameBroadcastMsg(MISSION_MSG_FEATS, (uintptr_t)payload, 0);
        return;
    }
    const uint32_t msg[3] = {141, group, subKey};
    MissionCliSend(msg, sizeof(msg));
}

// Null for an unknown list, an index past its end or a gap. The pointer holds until the entry is
// replaced or its list is cleared.
const MissionFeat* MissionCliFeatGetEntry(uint32_t group, uint32_t subKey, uint32_t index)
{
    const MissionFeatGroup* g = IFeatFind((group << 16) | subKey);
    if (!g || index >= g->entries.size())
        return nullptr;
    return g->entries[index].get();
}

uint32_t MissionCliConfigGetValue(const char* name, uint32_t defaultValue)
{
    const MissionConfigEntry* e = IConfigFind(MissionCliGetContext()->config[1], name);
    return e ? e->value : defaultValue;
}

// Folds the default and the stored value to 0 or 1, so a default of 5 comes back as 1.
uint32_t MissionCliConfigGetFlag(const char* name, uint32_t defaultFlag)
{
    return MissionCliConfigGetValue(name, defaultFlag != 0) != 0;
}

// The pointer ends when the text is set again or the table grows, since a short string can live
// inside the entry and move with it.
const char16_t* MissionCliConfigGetText(const char* name)
{
    const MissionConfigEntry* e = IConfigFind(MissionCliGetContext()->config[2], name);
    return e ? e->text.c_str() : nullptr;
}

int FeatureIsEnabled(unsigned feature)
{
    struct Row
    {
        const char* name;
        uint32_t defaultFlag;
    };
    // Indexed by feature number, so the rows must keep the order of the feature ids. The flag
    // applies while the server has sent no value under that name.
    static const Row s_features[FEATURES] = {
        {"CameraFollowsPlayer", 0}, {"Gamepad", 1},       {"Gamepad Auto-Target Switching", 0},
        {"MobileHUD", 0},           {"OnScreenKeyboard", 1}, {"LargestFonts", 1},
        {"PlatformNativeLogin", 1}, {"HdUi", 1},          {"AdvancedPostProcessing", 1},
    };
    if (feature >= FEATURES)
        return 0;
    return (int)MissionCliConfigGetFlag(s_features[feature].name, s_features[feature].defaultFlag);
}

void MissionCliObserveRequestList()
{
    MissionCliContext* ctx = MissionCliGetContext();
    const uint32_t now = TimeGetMs();
    // The time of the request is tested, not that of the reply: a second call soon after the first
    // broadcasts whatever list is held at that moment. A time of 0 means that nothing was asked
    // yet.
    if (ctx->observeRequestMs && now - ctx->observeRequestMs < MISSION_OBSERVE_TTL_MS)
    {
        FrameBroadcastMsg(MISSION_MSG_OBSERVE_LIST, 0, 0);
        return;
    }
    const uint32_t id = 143;
    MissionCliSend(&id, sizeof(id));
    ctx->observeRequestMs = now;
}

unsigned MissionCliObserveGetCount()
{
    return (unsigned)MissionCliGetContext()->observeGames.size();
}

// The pointer holds until the next publish or reset.
const MissionObserveGame* MissionCliObserveGetByIndex(unsigned index)
{
    const auto& games = MissionCliGetContext()->observeGames;
    return index < games.size() ? &games[index]->game : nullptr;
}

const MissionObserveGame* MissionCliObserveFind(uint32_t gameKey)
{
    for (const auto& e : MissionCliGetContext()->observeGames)
        if (e->game.gameKey == gameKey)
            return &e->game;
    return nullptr;
}

// Accepts a key from the published list only, so a list must have arrived first; games still in
// observePending do not count.
void MissionCliObserveJoin(uint32_t gameKey)
{
    if (!MissionCliObserveFind(gameKey))
    {
        LogMsg(LOG_ERROR, "MissionCliObserveJoin: game %08x is not listed", gameKey);
        return;
    }
    const uint32_t msg[2] = {142, gameKey};
    MissionCliSend(msg, sizeof(msg));
}

// Copies the numbers, but the text pointers in the copy still lead into the bar's entry and end
// with it or with its next text change. Failure gives a zeroed bar.
int MissionCliProgressGet(uint32_t id, MissionProgressBar* out)
{
    const auto& bars = MissionCliGetContext()->progress;
    if (id >= bars.size() || !bars[id])
    {
        *out = {};
        return 0;
    }
    *out = bars[id]->bar;
    return 1;
}

// Moves the bars on between server messages, with the rate taken per second, and sends no
// broadcast. From 0.9, half a second at rate 0.4 gives 1.1, which is held at 1.0.
void MissionCliProgressAdvance(float seconds)
{
    for (auto& e : MissionCliGetContext()->progress)
    {
        if (!e)
            continue;
        float v = e->bar.value + seconds * e->bar.rate;
        e->bar.value = v > 1.0f ? 1.0f : v < 0.0f ? 0.0f : v;
    }
}

bool MissionCliScoreGetRecord(uint32_t index, MissionScoreRecord* out)
{
    if (!PropGetSlot(PROP_SLOT_MISSION)) // no game client (an interface without a connection)
        return false;
    std::vector<std::unique_ptr<MissionScoreEntry>>& scores = MissionCliGetContext()->scores;
    if (index >= scores.size() || !scores[index])
        return false;
    // The running flag is local bookkeeping and is masked out for callers. The texts in the record
    // point into this entry and end when the score is replaced or removed.
    const MissionScoreEntry& e = *scores[index];
    *out = {e.score.flags & ~MISSION_SCORE_RUNNING, e.score.limit, e.text.c_str(), e.score.value, e.text2.c_str(),
            e.score.a, e.score.b, e.score.c};
    return true;
}

// Reads the timer as the clock is read: paused at 4000 with a limit of 10000, it gives 6000. An
// answer of 0 can also mean no such score or a score without a timer.
uint32_t MissionCliScoreGetTimer(uint32_t index)
{
    const MissionScore* s = IScore(index);
    if (!s || !(s->flags & MISSION_SCORE_TIMER))
        return 0;
    const uint32_t elapsed = (s->flags & MISSION_SCORE_RUNNING) ? TimeGetMs() - s->timer : s->timer;
    if (!s->limit)
        return elapsed;
    return elapsed >= s->limit ? 0 : s->limit - elapsed;
}

// The account flag is tested before the guild flag, and a team with neither uses the name from its
// add message. Until the account or guild message arrives, the text is built around an empty
// string.
const uint16_t* MissionCliTeamGetName(uint32_t partyId)
{
    const MissionTeamParty* t = ITeam(partyId);
    if (!t)
        return TextEncodeString(TEXT_NONE_TEAM);
    if (t->flags & TEAM_PARTY_FLAG_ACCOUNT)
        return TextEncodeStringArgs(8, TEXT_PARAM_LITERAL_FIRST,
                                    t->accountInfo ? t->accountInfo->accountName : u"", 0);
    if (t->flags & TEAM_PARTY_FLAG_GUILD)
        return TextEncodeStringArgs(2654, TEXT_PARAM_LITERAL_FIRST, t->guildInfo ? t->guildInfo->guildName : u"",
                                    TEXT_PARAM_LITERAL_FIRST + 1, t->guildInfo ? t->guildInfo->guildTag : u"", 0);
    return TextEncodeStringArgs(2656, TEXT_PARAM_LITERAL_FIRST, t->name, 0);
}

// 0 stands for a team without a colour as well as for an unknown party.
uint32_t MissionCliTeamGetColor(uint32_t partyId)
{
    const MissionTeamParty* t = ITeam(partyId);
    return t ? t->colour : 0;
}

// A side whose account or guild information has not arrived yet answers 0 and no emblem.
uint32_t MissionCliTeamGetRank(uint32_t partyId)
{
    const MissionTeamParty* t = ITeam(partyId);
    if (!t)
        return 0;
    // The account wins if both flags are set, in the same order as for the name and the rating.
    if (t->flags & TEAM_PARTY_FLAG_ACCOUNT)
        return t->accountInfo ? t->accountInfo->rank : 0;
    if (t->flags & TEAM_PARTY_FLAG_GUILD)
        return t->guildInfo ? t->guildInfo->rank : 0;
    return 0;
}

uint32_t MissionCliTeamGetRating(uint32_t partyId)
{
    const MissionTeamParty* t = ITeam(partyId);
    if (!t)
        return 0;
    if (t->flags & TEAM_PARTY_FLAG_ACCOUNT)
        return t->accountInfo ? t->accountInfo->rating : 0;
    if (t->flags & TEAM_PARTY_FLAG_GUILD)
        return t->guildInfo ? t->guildInfo->rating : 0;
    return 0;
}

const uint32_t* MissionCliTeamGetGuildEmblem(uint32_t partyId)
{
    const MissionTeamParty* t = ITeam(partyId);
    // Guild information alone is not enough: the team must also carry the emblem flag. The pointer
    // leads into guildInfo and lives as long as the team.
    return t && (t->flags & TEAM_PARTY_FLAG_EMBLEM) && t->guildInfo ? t->guildInfo->emblem : nullptr;
}

uint32_t MissionCliTeamGetTerritory(uint32_t partyId)
{
    const MissionTeamParty* t = ITeam(partyId);
    // An unknown party is answered with TERRITORIES, not with 0 as in the other accessors.
    return t ? t->territory : TERRITORIES;
}

uint32_t MissionCliTeamGetCount()
{
    return MissionCliGetContext()->teamCount;
}

// Finds the n-th party with the token, counted from 0 in the order they were added. The && skips
// the decrement for other tokens: with tokens 7, 9, 7 in the list, token 7 and n 1 give the third
// party. 0 means that there is no such party.
uint32_t MissionCliTeamGetTokenValue(uint32_t token, unsigned n)
{
    for (const auto& t : MissionCliGetContext()->teams)
        if (t->token == token && n-- == 0)
            return t->partyId;
    return 0;
}

// Appends without emptying the array first, and a token shared by several parties appears once for
// each of them.
void MissionCliTeamEnumTokens(TArray<uint32_t>* tokens)
{
    for (const auto& t : MissionCliGetContext()->teams)
        tokens->Add(t->token);
}

int MissionCliValidateTeam(uint32_t token)
{
    return ITeamByToken(token) != nullptr;
}

void MissionCliSetPartyIdSource(MissionPartyIdProc proc)
{
    s_partyIdSource = proc;
}
