/*
 * Applies the received messages that carry account name data and character stats to the shared
 * client context, then tells listeners through frame broadcasts. Each stat has two values: deltas
 * go into pending at once, while shown follows when a commit runs. The first delta schedules that
 * commit, through the registered queue procedure or directly, and later deltas join it. A full
 * stats message sets both values and needs no commit.
 */
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Vy/Char/CharCliLocal.h"
#include "Vy/Char/CharObject.h"

#include <cstring>

namespace
{
// Null means that callbacks run at once in the caller, for stat commits and for
// CharCliQueueCallback alike.
CharCliQueueProc s_statQueue;

struct CharMsgStats
{
    uint32_t id;
    uint32_t values[CHAR_STATS];
};
struct CharMsgValue
{
    uint32_t id;
    uint32_t value;
};
struct CharMsgPair
{
    uint32_t id;
    uint32_t a;
    uint32_t b;
};

struct CharMsgAcctCreate
{
    uint32_t id;
    char16_t name[32];
    uint32_t values[6];
};
struct CharMsgAcctName
{
    uint32_t id;
    char16_t name[32];
};
struct CharMsgAcctValues
{
    uint32_t id;
    uint32_t values[6];
};

// The published pointer refers to the record's own string, so it must be set again after every
// assignment. An empty name is published as null.
void IAcctSetName(CharAcctName* acct, const char16_t* name)
{
    acct->name = name;
    acct->data.name = acct->name.empty() ? nullptr : acct->name.c_str();
}

int ICharRecvAcctCreate(const void* msg, void*)
{
    const CharMsgAcctCreate* m = (const CharMsgAcctCreate*)msg;
    std::unique_ptr<CharAcctName>& acct = CharCliGetContext()->tables.acctName;
    // A second create leaves the existing record untouched and broadcasts nothing.
    if (acct)
    {
        LogMsg(2, "CharAcctNameCreate: the record exists");
        return 1;
    }
    // The record is allocated before the name is set because data.name points into it; copying a
    // finished record elsewhere would leave that pointer on the old string.
    acct = std::make_unique<CharAcctName>();
    IAcctSetName(acct.get(), m->name);
    memcpy(acct->data.values, m->values, sizeof(m->values));
    FrameBroadcastMsg(CHAR_MSG_ACCT_CREATED, (uintptr_t)&acct->data, 0);
    return 1;
}

int ICharRecvAcctName(const void* msg, void*)
{
    CharAcctName* acct = CharCliGetContext()->tables.acctName.get();
    if (!acct)
    {
        LogMsg(2, "CharAcctName: no record");
        return 1;
    }
    IAcctSetName(acct, ((const CharMsgAcctName*)msg)->name);
    FrameBroadcastMsg(CHAR_MSG_ACCT_NAME, (uintptr_t)&acct->data, 0);
    return 1;
}

int ICharRecvAcctValues(const void* msg, void*)
{
    CharAcctName* acct = CharCliGetContext()->tables.acctName.get();
    if (!acct)
    {
        LogMsg(2, "CharAcctValues: no record");
        return 1;
    }
    memcpy(acct->data.values, ((const CharMsgAcctValues*)msg)->values, sizeof(acct->data.values));
    FrameBroadcastMsg(CHAR_MSG_ACCT_VALUES, (uintptr_t)&acct->data, 0);
    return 1;
}

// Brings shown up to pending for all stats. The flag is cleared before the broadcasts, so a delta
// that arrives during them can schedule a new commit.
void ICharStatCommit()
{
    CharCliContext* ctx = CharCliGetContext();
    if (ctx->pendingStat != 1)
    {
        LogMsg(2, "CharStatCommit: no commit pending");
        return;
    }
    ctx->pendingStat = 0;
    bool changed[CHAR_STATS] = {};
    // Deltas that cancel out, such as +5 and -5 before one commit, leave both values equal and
    // cause no broadcast.
    for (unsigned at = 0; at < CHAR_STATS; ++at)
        if (ctx->stat[at].pending != ctx->stat[at].shown)
        {
            ctx->stat[at].shown = ctx->stat[at].pending;
            changed[at] = true;
        }
    // A second pass, so that a listener told of one stat already reads the new values of the
    // others.
    for (unsigned at = 0; at < CHAR_STATS; ++at)
        if (changed[at])
            FrameBroadcastMsg(CHAR_MSG_STAT_CHANGED, at, 0);
}

// The values are absolute and overwrite pending too, so deltas not yet committed are dropped. A
// commit still queued then finds nothing to report for them.
int ICharRecvStats(const void* msg, void*)
{
    const CharMsgStats* m = (const CharMsgStats*)msg;
    CharCliContext* ctx = CharCliGetContext();
    for (unsigned at = 0; at < CHAR_STATS; ++at)
    {
        const uint32_t value = m->values[at];
        const bool changed = ctx->stat[at].shown != value;
        ctx->stat[at].pending = value;
        ctx->stat[at].shown = value;
        if (changed)
            FrameBroadcastMsg(CHAR_MSG_STAT_CHANGED, at, 0);
    }
    return 1;
}

int ICharRecvFaction(const void* msg, void*)
{
    const CharMsgValue* m = (const CharMsgValue*)msg;
    // The rows below route ids 234 to 237 here, which gives index 0 to 3: id 236 fills slot 2 and
    // broadcasts CHAR_MSG_FACTION_1 + 2.
    const unsigned index = m->id - 234;
    CharCliGetContext()->factionValues[index] = m->value;
    FrameBroadcastMsg(CHAR_MSG_FACTION_1 + index, 0, 0);
    return 1;
}

int ICharRecvStatChange(const void* msg, void*)
{
    const CharMsgPair* m = (const CharMsgPair*)msg;
    if (m->a >= CHAR_STATS)
    {
        LogMsg(2, "CharStatChange (stat %u, delta %d): stat out of range", m->a, (int32_t)m->b);
        return 1;
    }
    CharCliContext* ctx = CharCliGetContext();
    // The delta is signed but added as unsigned, and wrapping gives the right result: 100 plus
    // 0xFFFFFFF6 (-10) is 90.
    ctx->stat[m->a].pending += m->b;
    // A gain of stats 0 to 4 shows over the controlled character.
    const CCharacter* controlled = CharObjectControlled();
    if (controlled && (int32_t)m->b >= 0)
    {
        // Stat 0 has its own notice; stats 1 to 4 go out as kinds 0 to 3, so stat 3 with a delta
        // of 25 sends {2, 25}.
        if (m->a == 0)
            CharCliAgentViewNotify({CHAR_AV_STAT_GAIN, controlled->m_agent, {m->b}});
        else if (m->a <= 4)
            CharCliAgentViewNotify({CHAR_AV_STAT_GAIN_KIND, controlled->m_agent, {m->a - 1, m->b}});
    }
    if (ctx->pendingStat)
        return 1;
    // Set before the call, because without a queue the commit runs right here and refuses to work
    // unless the flag is 1.
    ctx->pendingStat = 1;
    if (s_statQueue)
        s_statQueue(ICharStatCommit);
    else
        ICharStatCommit();
    return 1;
}

int ICharRecvVisFlags(const void* msg, void*)
{
    const CharMsgPair* m = (const CharMsgPair*)msg;
    CharCliContext* ctx = CharCliGetContext();
    // Clears the bits of b, then sets those of a: flags 0110 with b 0011 and a 0001 become 0101.
    ctx->displayFlags = m->a | (ctx->displayFlags & ~m->b);
    const uint32_t payload[2] = {m->b, ctx->displayFlags};
    FrameBroadcastMsg(CHAR_MSG_VIS_FLAGS, (uintptr_t)payload, 0);
    return 1;
}
const CharRecvHandler s_charStatRows[] = {
    {48, ICharRecvAcctCreate},   {49, ICharRecvAcctName},   {50, ICharRecvAcctValues},
    {233, ICharRecvStats},     {234, ICharRecvFaction}, {235, ICharRecvFaction},
    {236, ICharRecvFaction},   {237, ICharRecvFaction}, {238, ICharRecvStatChange},
    {239, ICharRecvVisFlags},
};
} // namespace

const CharRecvHandlers g_charStatHandlers = {s_charStatRows, sizeof(s_charStatRows) / sizeof(s_charStatRows[0])};

void CharCliSetQueueProc(CharCliQueueProc proc)
{
    s_statQueue = proc;
}

const CharAcctNameData* CharCliGetAcctNameData()
{
    const CharAcctName* acct = CharCliGetContext()->tables.acctName.get();
    return acct ? &acct->data : nullptr;
}

// Returns 4 when the two are equal, 1 when stat 3 is higher and 0 when stat 1 is higher, compared
// as signed numbers: 10 against 12 gives 1.
int CharCliCompareStats1And3()
{
    const CharCliContext* ctx = CharCliGetContext();
    const int32_t one = (int32_t)ctx->stat[1].shown, three = (int32_t)ctx->stat[3].shown;
    return one == three ? 4 : three > one ? 1 : 0;
}

// Takes a bit index, not a mask: with flags 0101, index 2 gives 1 and index 1 gives 0.
uint32_t CharCliStatsVisTest(unsigned vis)
{
    ASSERT(vis < CHAR_STATS_VIS);
    return (CharCliGetContext()->displayFlags >> vis) & 1;
}

void CharCliQueueCallback(void (*callback)())
{
    if (s_statQueue)
        s_statQueue(callback);
    else
        callback();
}
