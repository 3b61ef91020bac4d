/*
 * Holds the account state received over the network: features, timed promotions, and the unlocked
 * content, skills and PvP items. AccountCliRegister ties creation and destruction of the context
 * to a property slot and pairs messages 15 to 29 with their handlers. A handler reads the decoded
 * message as a record of words, updates the context it fetches through IAcct and, in most cases,
 * tells the rest of the program with a frame broadcast; the getters read the same context. The
 * slot must therefore hold a context before any handler or getter runs. A whole PvP table is
 * gathered by stage messages beside the live one and replaces it at commit.
 */
#include "Vy/Account/AcctCli.h"
#include "Vy/Account/AcctCliLocal.h"
#include "Vy/Account/AcctTemplateStore.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/Msg.h"
#include "Net/Msg/MsgFieldWords.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Item/ItemCli.h"

#include <algorithm>
#include <cstring>

namespace
{
struct AcctFeature
{
    uint32_t feature, total, used;
};
struct AcctPromotion
{
    // phase is a length in seconds, while phaseEnd and end are absolute Unix times. Bit k of
    // warnings means that the threshold kWarnings[k] is dealt with, either broadcast or skipped.
    uint32_t promotion, phase, phaseEnd, end, warnings;
};
struct AcctPvpEntry
{
    // The values of an unlock are the pool words from first up to first + count.
    uint32_t unlock, first, count;
};
// An unlock that is present has both its bit and an entry, so a change to one must be matched in
// the other.
struct AcctPvpTable
{
    std::vector<uint32_t> pool;
    std::vector<AcctPvpEntry> entries; // sorted by unlock
    std::vector<uint32_t> bits;
};
struct AcctCliContext
{
    std::vector<AcctFeature> features; // sorted by feature
    // Kept in order of arrival, not by id: the front one is active and the others wait their turn.
    std::vector<AcctPromotion> promotions;
    std::vector<uint32_t> content;
    AcctPvpTable pvp;
    // Filled by message 26 and out of reach of the getters until message 27 moves it into pvp.
    AcctPvpTable staged;
    std::vector<uint32_t> skills;
    // Bit 0: a PvP table has been committed.
    uint32_t flags = 0;
    AcctTemplateStore* templates = nullptr;
};

// Seconds left at which a warning is due. The loops below stop at the first threshold that does
// not apply, so the values must stay in descending order.
constexpr uint32_t kWarnings[ACCOUNT_PROMOTION_WARNINGS] = {2700, 1800, 600, 300, 60, 30};
constexpr unsigned kContentUnlocks = 256;

AcctCliContext* IAcct()
{
    AcctCliContext* ctx = (AcctCliContext*)PropGetSlot(PROP_SLOT_ACCOUNT);
    ASSERT(ctx);
    return ctx;
}

// Takes at most eight words, the size of the payload; words not given are sent as zero. The
// payload lives on this stack frame, so its address is good only until the call returns.
void IBroadcast(uint32_t msg, std::initializer_list<uint32_t> words)
{
    uint32_t payload[8] = {};
    unsigned at = 0;
    for (uint32_t w : words)
        payload[at++] = w;
    FrameBroadcastMsg(msg, (uintptr_t)payload, 0);
}

// Grows the set on demand: n = 70 lands in word 2, bit 6, so a shorter vector is resized to three
// words.
void IBitSet(std::vector<uint32_t>& bits, uint32_t n)
{
    if (bits.size() <= n / 32)
        bits.resize(n / 32 + 1, 0);
    bits[n / 32] |= 1u << (n % 32);
}

// A bit past the end is already clear. Trailing zero words are dropped afterwards, so clearing the
// last bit leaves an empty vector.
void IBitClear(std::vector<uint32_t>& bits, uint32_t n)
{
    if (n / 32 < bits.size())
        bits[n / 32] &= ~(1u << (n % 32));
    while (!bits.empty() && !bits.back())
        bits.pop_back();
}

bool IBitTest(const std::vector<uint32_t>& bits, uint32_t n)
{
    return n / 32 < bits.size() && ((bits[n / 32] >> (n % 32)) & 1);
}

// Gives the first entry whose unlock is not below the one asked for, which is also where a new one
// belongs. Callers must check for the end and compare the id before they treat it as a match.
std::vector<AcctPvpEntry>::iterator IEntryAt(std::vector<AcctPvpEntry>& entries, uint32_t unlock)
{
    return std::lower_bound(entries.begin(), entries.end(), unlock,
                            [](const AcctPvpEntry& e, uint32_t id) { return e.unlock < id; });
}

// Seconds left of the promotion at `at` in the list.
uint32_t ISecondsLeft(const AcctCliContext* ctx, size_t at, uint32_t now)
{
    const AcctPromotion& p = ctx->promotions[at];
    if (at == 0)
    {
        // The front promotion is running, so it stops at whichever comes first, the end of its
        // phase or its overall end.
        const uint32_t until = std::min(p.phaseEnd, p.end);
        return until > now ? until - now : 0;
    }
    // A waiting promotion has not begun its phase, so it has the full phase ahead unless its
    // overall end cuts that short: phase 600 with 400 seconds to the end gives 400.
    const uint32_t left = p.end > now ? p.end - now : 0;
    return std::min(left, p.phase);
}

// Writes index only on a match. The pointer goes stale once the list grows or an element is
// erased.
AcctPromotion* IPromotionFind(AcctCliContext* ctx, uint32_t promotion, size_t* index)
{
    for (size_t at = 0; at < ctx->promotions.size(); ++at)
        if (ctx->promotions[at].promotion == promotion)
        {
            *index = at;
            return &ctx->promotions[at];
        }
    return nullptr;
}

// ---- Handlers ----

struct AcctMsgWords
{
    // The common view of a decoded message: its id, then its fields in descriptor order. Short
    // messages fill only the first words, so a handler may read no more of them than the
    // descriptor for that id declares.
    uint32_t id;
    uint32_t w[8];
};

int IAcctFeature(const void* msg, void*)
{
    const AcctMsgWords* m = (const AcctMsgWords*)msg;
    AcctCliContext* ctx = IAcct();
    // Inserting at the lower bound keeps the list sorted and free of duplicates, which the
    // bisection in AccountCliGetFeatureAvailable depends on.
    auto at = std::lower_bound(ctx->features.begin(), ctx->features.end(), m->w[0],
                               [](const AcctFeature& f, uint32_t id) { return f.feature < id; });
    if (at != ctx->features.end() && at->feature == m->w[0])
    {
        at->total = m->w[1];
        at->used = m->w[2];
    }
    else
        ctx->features.insert(at, {m->w[0], m->w[1], m->w[2]});
    IBroadcast(ACCOUNT_MSG_FEATURE, {m->w[0], m->w[1], m->w[2]});
    return 1;
}

int IAcctPromotion(const void* msg, void*)
{
    const AcctMsgWords* m = (const AcctMsgWords*)msg;
    AcctCliContext* ctx = IAcct();
    const uint32_t now = TimeGetUnixTime();
    size_t index = 0;
    AcctPromotion* p = IPromotionFind(ctx, m->w[0], &index);
    switch (m->id)
    {
    // Message 19 removes a promotion; an unknown id is ignored without a broadcast.
    case 19:
        if (!p)
            break;
        ctx->promotions.erase(ctx->promotions.begin() + index);
        IBroadcast(ACCOUNT_MSG_PROMOTION_REMOVED, {m->w[0]});
        if (index == 0 && !ctx->promotions.empty())
        {
            AcctPromotion& next = ctx->promotions.front();
            // The phase of a waiting promotion is counted from the moment it reaches the front,
            // not from when it was received.
            next.phaseEnd = now + next.phase;
            IBroadcast(ACCOUNT_MSG_PROMOTION_ACTIVE, {next.promotion, next.phase, next.end - now, next.end});
        }
        break;
    // Message 20 starts a promotion or restarts a known one, which keeps its place in the list.
    case 20:
    {
        if (m->w[0] >= ACCOUNT_PROMOTIONS)
        {
            LogMsg(2, "AccountPromotionStart (promotion %u): out of range", m->w[0]);
            break;
        }
        if (!p)
        {
            ctx->promotions.push_back({m->w[0], 0, 0, 0, 0});
            index = ctx->promotions.size() - 1;
            // Taken after the push, which may have moved the elements.
            p = &ctx->promotions.back();
        }
        p->phase = m->w[1];
        // The message gives durations; they are stored as absolute times so that later messages
        // can work out what is left.
        p->phaseEnd = now + m->w[1];
        p->end = now + m->w[2];
        p->warnings = 0;
        const uint32_t left = ISecondsLeft(ctx, index, now);
        // Thresholds already behind at the start are marked so that they are not announced late.
        // With 1000 seconds left, 2700 and 1800 are marked (warnings = 3) and 600 is the first
        // that can still fire.
        for (unsigned k = 0; k < ACCOUNT_PROMOTION_WARNINGS && kWarnings[k] > left; ++k)
            p->warnings |= 1u << k;
        if (index == 0)
            IBroadcast(ACCOUNT_MSG_PROMOTION_ACTIVE, {p->promotion, left, m->w[2], p->end});
        break;
    }
    case 21:
    {
        if (!p)
            break;
        const uint32_t phaseEnd = now + m->w[1];
        // An update may bring the phase end forward but not push it back. With a stored end of
        // 1000 and now at 900, a phase of 50 is taken (950) and one of 200 is ignored (1100). The
        // signed difference keeps the comparison right across a wrap of the 32-bit clock.
        if ((int32_t)(phaseEnd - p->phaseEnd) < 0)
        {
            p->phase = m->w[1];
            p->phaseEnd = phaseEnd;
        }
        const uint32_t left = ISecondsLeft(ctx, index, now);
        for (unsigned k = 0; k < ACCOUNT_PROMOTION_WARNINGS; ++k)
        {
            if (p->warnings & (1u << k))
                continue;
            // The later thresholds are smaller still, so none of them can be due either.
            if (left >= kWarnings[k])
                break;
            p->warnings |= 1u << k;
            // Several warnings can go out in one pass, each carrying the real time left: a drop
            // from 1000 to 250 seconds sends two, for 600 and for 300, both with 250.
            IBroadcast(ACCOUNT_MSG_PROMOTION_WARNING, {p->promotion, left, 0});
        }
        break;
    }
    default: break;
    }
    return 1;
}

int IAcctText(const void* msg, void*)
{
    struct Rec
    {
        uint32_t id;
        char16_t text[122];
    };
    const Rec* m = (const Rec*)msg;
    // Listeners get a pointer straight into the message's record; no copy is made here.
    FrameBroadcastMsg(ACCOUNT_MSG_SERVER_TEXT, (uintptr_t)m->text, 0);
    return 1;
}

int IAcctContent(const void* msg, void*)
{
    const AcctMsgWords* m = (const AcctMsgWords*)msg;
    AcctCliContext* ctx = IAcct();
    if (m->id == 16)
    {
        IBitClear(ctx->content, m->w[0]);
        IBroadcast(ACCOUNT_MSG_CONTENT_CLEAR, {m->w[0]});
    }
    else
    {
        IBitSet(ctx->content, m->w[0] % kContentUnlocks);
        // A nonzero fifth field makes the unlock silent: the bit is set but nobody is told.
        if (!m->w[4])
            IBroadcast(ACCOUNT_MSG_CONTENT_SET, {m->w[0], m->w[1], m->w[2], m->w[3]});
    }
    return 1;
}

int IAcctAll(const void* msg, void*)
{
    struct Rec
    {
        uint32_t id, count;
        uint32_t words[128];
    };
    const Rec* m = (const Rec*)msg;
    AcctCliContext* ctx = IAcct();
    std::vector<uint32_t>& bits = m->id == 24 ? ctx->content : ctx->skills;
    // Replaces the whole set, so bits missing from the message are lost. The broadcast carries no
    // data; listeners fetch the new set through the getters.
    bits.assign(m->words, m->words + m->count);
    IBroadcast(m->id == 24 ? ACCOUNT_MSG_CONTENT_ALL : ACCOUNT_MSG_SKILL_ALL, {});
    return 1;
}

int IAcctSkill(const void* msg, void*)
{
    const AcctMsgWords* m = (const AcctMsgWords*)msg;
    AcctCliContext* ctx = IAcct();
    // Keeps a bad id from growing the bitset.
    if (m->w[0] >= SKILLS)
    {
        LogMsg(2, "AccountSkillUnlock (skill %u): out of range", m->w[0]);
        return 1;
    }
    if (m->id == 18)
    {
        IBitClear(ctx->skills, m->w[0]);
        IBroadcast(ACCOUNT_MSG_SKILL_CLEAR, {m->w[0]});
    }
    else
    {
        IBitSet(ctx->skills, m->w[0]);
        if (!m->w[1])
            IBroadcast(ACCOUNT_MSG_SKILL_SET, {m->w[0], 0});
    }
    return 1;
}

int IAcctPvpDelete(const void* msg, void*)
{
    const AcctMsgWords* m = (const AcctMsgWords*)msg;
    AcctCliContext* ctx = IAcct();
    // Deleting an unlock that is not held changes nothing and sends no broadcast.
    if (!IBitTest(ctx->pvp.bits, m->w[0]))
        return 1;
    IBitClear(ctx->pvp.bits, m->w[0]);
    // Only the entry goes. Its values stay in the pool, because closing the gap would shift the
    // first index of other entries.
    auto at = IEntryAt(ctx->pvp.entries, m->w[0]);
    if (at != ctx->pvp.entries.end() && at->unlock == m->w[0])
        ctx->pvp.entries.erase(at);
    IBroadcast(ACCOUNT_MSG_PVP_DELETE, {m->w[0]});
    return 1;
}

int IAcctPvpSet(const void* msg, void*)
{
    struct Rec
    {
        uint32_t id, unlock, silent, count;
        uint32_t values[64];
    };
    const Rec* m = (const Rec*)msg;
    if (m->unlock >= ITEM_PVP_UNLOCK_COUNT)
    {
        LogMsg(2, "AccountPvpSet (unlock %u): out of range", m->unlock);
        return 1;
    }
    AcctCliContext* ctx = IAcct();
    AcctPvpTable& t = ctx->pvp;
    IBitSet(t.bits, m->unlock);
    auto at = IEntryAt(t.entries, m->unlock);
    if (at != t.entries.end() && at->unlock == m->unlock)
    {
        // Values of the same length are overwritten in place. A different length is appended and
        // the entry pointed at it, leaving the old words unused: with 10 words in the pool, a new
        // count of 3 gives first = 10 and a pool of 13.
        if (at->count == m->count)
            std::copy(m->values, m->values + m->count, t.pool.begin() + at->first);
        else
        {
            at->first = (uint32_t)t.pool.size();
            at->count = m->count;
            t.pool.insert(t.pool.end(), m->values, m->values + m->count);
        }
    }
    else
    {
        // The entry must be made before the values are appended, since the pool's size at this
        // point is where they will start.
        t.entries.insert(at, {m->unlock, (uint32_t)t.pool.size(), m->count});
        t.pool.insert(t.pool.end(), m->values, m->values + m->count);
    }
    if (!m->silent)
    {
        const uint16_t *name = nullptr, *second = nullptr;
        ItemCliGetPvpUnlockName(m->unlock, 1, m->count, m->values, &name, &second);
        const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(m->unlock);
        // Built by hand as uintptr_t because IBroadcast carries 32-bit words, which cannot hold
        // the two name pointers on a 64-bit platform.
        const uintptr_t payload[4] = {m->unlock, (uintptr_t)name, (uintptr_t)second, row ? row->fileId : 0};
        FrameBroadcastMsg(ACCOUNT_MSG_PVP_SET, (uintptr_t)payload, 0);
    }
    return 1;
}

int IAcctPvpStage(const void* msg, void*)
{
    struct Rec
    {
        uint32_t id, unlock, count;
        uint32_t values[64];
    };
    const Rec* m = (const Rec*)msg;
    AcctPvpTable& s = IAcct()->staged;
    // The bit test catches repeats and the comparison with the last entry catches ids that go
    // backwards, so a plain push_back keeps the entries sorted.
    if (m->unlock >= ITEM_PVP_UNLOCK_COUNT || IBitTest(s.bits, m->unlock) ||
        (!s.entries.empty() && s.entries.back().unlock > m->unlock))
    {
        // A staged table is sent in ascending order, each id once: lookups bisect it.
        LogMsg(2, "AccountPvpStage (unlock %u): out of range or out of order", m->unlock);
        return 1;
    }
    IBitSet(s.bits, m->unlock);
    s.entries.push_back({m->unlock, (uint32_t)s.pool.size(), m->count});
    s.pool.insert(s.pool.end(), m->values, m->values + m->count);
    return 1;
}

int IAcctPvpCommit(const void*, void*)
{
    AcctCliContext* ctx = IAcct();
    // The live table is replaced, not merged: unlocks that were not staged are gone, and a commit
    // with nothing staged leaves it empty.
    ctx->pvp = std::move(ctx->staged);
    // A moved-from table has unspecified contents, so it is reset explicitly before the next round
    // of staging.
    ctx->staged = AcctPvpTable{};
    ctx->flags |= 1;
    IBroadcast(ACCOUNT_MSG_PVP_COMMITTED, {});
    return 1;
}

// Each descriptor is the message id followed by its field types. The order of the fields must
// match the record its handler casts to: the five fields of message 23 arrive as w[0] to w[4].
const uint32_t s_acRecv15[] = {15, MSGW_I2, MSGW_I2, MSGW_I2};
const uint32_t s_acRecv16[] = {16, MSGW_I1};
const uint32_t s_acRecv17[] = {17, MSGW_I2};
const uint32_t s_acRecv18[] = {18, MSGW_I2};
const uint32_t s_acRecv19[] = {19, MSGW_I1};
const uint32_t s_acRecv20[] = {20, MSGW_I1, MSGW_I4, MSGW_I4};
const uint32_t s_acRecv21[] = {21, MSGW_I1, MSGW_I4};
const uint32_t s_acRecv22[] = {22, MSGW_WS(122)};
const uint32_t s_acRecv23[] = {23, MSGW_I1, MSGW_I1, MSGW_I4, MSGW_I4, MSGW_I1};
const uint32_t s_acRecv24[] = {24, MSGW_VAR(2, 8)};
const uint32_t s_acRecv25[] = {25, MSGW_I2, MSGW_I1, MSGW_ST(64), MSGW_I4};
const uint32_t s_acRecv26[] = {26, MSGW_I2, MSGW_ST(64), MSGW_I4};
const uint32_t s_acRecv27[] = {27};
const uint32_t s_acRecv28[] = {28, MSGW_I2, MSGW_I1};
const uint32_t s_acRecv29[] = {29, MSGW_VAR(2, 128)};

const MsgSendDesc s_acctRecvDescs[] = {
    MsgSendRow(s_acRecv15), MsgSendRow(s_acRecv16), MsgSendRow(s_acRecv17), MsgSendRow(s_acRecv18),
    MsgSendRow(s_acRecv19), MsgSendRow(s_acRecv20), MsgSendRow(s_acRecv21), MsgSendRow(s_acRecv22),
    MsgSendRow(s_acRecv23), MsgSendRow(s_acRecv24), MsgSendRow(s_acRecv25), MsgSendRow(s_acRecv26),
    MsgSendRow(s_acRecv27), MsgSendRow(s_acRecv28), MsgSendRow(s_acRecv29),
};
static_assert(sizeof(s_acctRecvDescs) / sizeof(s_acctRecvDescs[0]) == ACCOUNT_RECV_MESSAGES);

// Paired with s_acctRecvDescs by position, so entry i handles message 15 + i. A handler shared by
// several ids tells them apart by the id in the record.
const MsgDispatchProc s_acctProcs[ACCOUNT_RECV_MESSAGES] = {
    IAcctFeature, IAcctContent, IAcctPvpDelete, IAcctSkill,  IAcctPromotion, IAcctPromotion, IAcctPromotion, IAcctText,
    IAcctContent, IAcctAll,     IAcctPvpSet,    IAcctPvpStage, IAcctPvpCommit, IAcctSkill,  IAcctAll,
};

void IAcctDestroy(void* context)
{
    AccountCliContextDestroy(context);
}
} // namespace

void AccountCliRegister()
{
    PropRegisterFactory(PROP_SLOT_ACCOUNT, AccountCliContextCreate);
    PropRegisterDestroy(PROP_SLOT_ACCOUNT, IAcctDestroy);
    // Static, so the table stays valid after this function returns.
    static MsgRecvDesc recv[ACCOUNT_RECV_MESSAGES];
    for (unsigned at = 0; at < ACCOUNT_RECV_MESSAGES; ++at)
        recv[at] = {s_acctRecvDescs[at].cmds, s_acctRecvDescs[at].count, s_acctProcs[at]};
    MsgChannelRegister(0, nullptr, nullptr, 0, recv, ACCOUNT_RECV_MESSAGES);
}

const MsgSendDesc* AccountCliGetRecvDescs(unsigned* count)
{
    *count = ACCOUNT_RECV_MESSAGES;
    return s_acctRecvDescs;
}

void* AccountCliContextCreate()
{
    AcctCliContext* ctx = new AcctCliContext{};
    ctx->templates = AccountCliTemplateStoreCreate();
    return ctx;
}

void AccountCliContextDestroy(void* context)
{
    AcctCliContext* ctx = (AcctCliContext*)context;
    // The context owns the store, which must go first because the pointer to it is lost with the
    // context.
    AccountCliTemplateStoreDestroy(ctx->templates);
    delete ctx;
}

AcctTemplateStore* AccountCliGetTemplateStore()
{
    return IAcct()->templates;
}

// Drops the features, the promotions and any half-staged table. The live PvP table, content,
// skills, templates and the received flag are kept.
void AccountCliReset()
{
    AcctCliContext* ctx = IAcct();
    ctx->features.clear();
    ctx->staged = AcctPvpTable{};
    ctx->promotions.clear();
}

uint32_t AccountCliGetFeatureTotal(uint32_t feature)
{
    for (const AcctFeature& f : IAcct()->features)
        if (f.feature == feature)
            return f.total;
    return 0;
}

uint32_t AccountCliGetFeatureAvailable(uint32_t feature)
{
    const std::vector<AcctFeature>& features = IAcct()->features;
    auto at = std::lower_bound(features.begin(), features.end(), feature,
                               [](const AcctFeature& f, uint32_t id) { return f.feature < id; });
    if (at == features.end() || at->feature != feature)
        return 0;
    // Guards the unsigned subtraction: total 5 and used 3 give 2, while total 3 and used 5 give 0
    // instead of a huge number.
    return at->used < at->total ? at->total - at->used : 0;
}

// ACCOUNT_PROMOTIONS stands for none; it cannot clash with a stored id, as message 20 refuses ids
// from that value up.
uint32_t AccountCliGetActivePromotion()
{
    const AcctCliContext* ctx = IAcct();
    return ctx->promotions.empty() ? (uint32_t)ACCOUNT_PROMOTIONS : ctx->promotions.front().promotion;
}

// Hands out the live bitset, not a copy: bit n % 32 of word n / 32, with missing words meaning
// locked. It changes as messages arrive and lasts as long as the context.
void AccountCliGetUnlockedSkills(const std::vector<uint32_t>** out)
{
    *out = &IAcct()->skills;
}

void AccountCliGetPvpUnlocks(const std::vector<uint32_t>** out)
{
    *out = &IAcct()->pvp.bits;
}

void AccountCliGetContentUnlocks(const std::vector<uint32_t>** out)
{
    *out = &IAcct()->content;
}

// Turns true at the first commit; single unlocks from message 25 do not count.
bool AccountCliPvpUnlocksReceived()
{
    return IAcct()->flags & 1;
}

void AccountCliGetPvpUnlockName(uint32_t unlock, uint32_t flags, const uint16_t** name, const uint16_t** second)
{
    *name = *second = nullptr;
    AcctCliContext* ctx = IAcct();
    // The range is checked before the lookup; an id without a row leaves both names null.
    const ConstItemPvpUnlock* row = unlock < ITEM_PVP_UNLOCK_COUNT ? ConstItemPvpGetUnlock(unlock) : nullptr;
    if (!row)
        return;
    if (IBitTest(ctx->pvp.bits, unlock))
    {
        auto at = IEntryAt(ctx->pvp.entries, unlock);
        if (at != ctx->pvp.entries.end() && at->unlock == unlock)
        {
            // An unlock that is held is named by the values received for it; otherwise the codes
            // of its constant row are used.
            ItemCliGetPvpUnlockName(unlock, flags, at->count, ctx->pvp.pool.data() + at->first, name, second);
            return;
        }
    }
    ItemCliGetPvpUnlockName(unlock, flags, row->codeCount, row->codes, name, second);
}
