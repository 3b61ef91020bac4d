// Merchant and service dialogs of the character client: the accumulation lists and the dialog
// relays.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Char/CharCliLocal.h"
#include "Vy/Char/CharObject.h"

#include <cstring>
#include <vector>

namespace
{
constexpr unsigned kHeroOffers = 32;
// A list that no relay consumes stops growing here (a dialog lists far fewer offers).
constexpr size_t kListLimit = 4096;

CharCliTables& IDlgTables()
{
    return CharCliGetContext()->tables;
}

// Copies the bits instead of converting the number, so 1.0f travels as 0x3F800000 and not as 1.
uint32_t IDlgFloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

struct CharMsgList
{
    // One message carries at most 16 values, so a longer list takes several messages, joined by
    // the appends.
    uint32_t id, count, values[16];
};

int ICharRecvListAppend(const void* msg, void*)
{
    const CharMsgList* m = (const CharMsgList*)msg;
    // Messages 132 and 215 fill list 0; 216 and 249 fill list 1.
    std::vector<uint32_t>& list = IDlgTables().accumIntList[m->id == 132 || m->id == 215 ? 0 : 1];
    // A message that would pass the limit is dropped whole: with 4090 values stored, 10 more are
    // refused and the list stays at 4090.
    if (list.size() + m->count > kListLimit)
    {
        LogMsg(2, "ListAppend (message %u): more than %u values without a relay", m->id, (unsigned)kListLimit);
        return 1;
    }
    list.insert(list.end(), m->values, m->values + m->count);
    return 1;
}

// Broadcasts a dialog relay: the header, then `extra` words; the partner is no longer new.
void IDialogRelay(uint32_t kind, uint32_t value, std::initializer_list<uintptr_t> extra)
{
    CharCliTables& t = IDlgTables();
    // Four header words and room for six extra ones, so callers must not pass more; the longest
    // list, from message 197, has five.
    uintptr_t payload[4 + 6] = {kind, t.dialogAgent, value, t.dialogNew};
    unsigned at = 4;
    for (uintptr_t word : extra)
        payload[at++] = word;
    FrameBroadcastMsg(CHAR_MSG_DIALOG, (uintptr_t)payload, 0);
    // Cleared after the broadcast, so the first relay after message 196 carries 1 and the
    // following ones carry 0.
    t.dialogNew = 0;
}

struct CharMsgDialog
{
    uint32_t id, kind, w[3];
};
struct CharMsgDialogText
{
    uint32_t id, kind;
    char16_t text[122];
};
struct CharMsgDialogArray
{
    uint32_t id, kind, value, count, values[16];
};

int ICharRecvDialog(const void* msg, void*)
{
    // The records begin with id and a second word, so this layout serves for choosing the case;
    // 197 and 199 read the rest through their own layouts.
    const CharMsgDialog* m = (const CharMsgDialog*)msg;
    CharCliTables& t = IDlgTables();
    std::vector<uint32_t>& list0 = t.accumIntList[0];
    std::vector<uint32_t>& list1 = t.accumIntList[1];
    switch (m->id)
    {
    case 133:
    {
        // The payload points into the list itself, which is cleared right after the broadcast, so
        // a receiver must copy what it wants to keep.
        const uintptr_t payload[3] = {m->kind, list0.size(), (uintptr_t)list0.data()};
        FrameBroadcastMsg(CHAR_MSG_LIST, (uintptr_t)payload, 0);
        list0.clear();
        break;
    }
    case 134:
        // The lists are paired by index and need equal lengths. Both are cleared even on a
        // mismatch, so leftovers cannot shift the next pairing.
        if (list0.size() != list1.size())
            LogMsg(2, "ListPairs (kind %u): lists of %u and %u values", m->kind, (unsigned)list0.size(),
                   (unsigned)list1.size());
        else
        {
            const uintptr_t payload[4] = {m->kind, list0.size(), (uintptr_t)list0.data(), (uintptr_t)list1.data()};
            FrameBroadcastMsg(CHAR_MSG_LIST_PAIRS, (uintptr_t)payload, 0);
        }
        list0.clear();
        list1.clear();
        break;
    case 212:
    {
        // List 1 comes before list 0 here, the reverse of message 134, and the lengths may differ.
        const uintptr_t payload[4] = {list1.size(), (uintptr_t)list1.data(), list0.size(), (uintptr_t)list0.data()};
        FrameBroadcastMsg(CHAR_MSG_LISTS, (uintptr_t)payload, 0);
        list0.clear();
        list1.clear();
        break;
    }
    case 196: // {agent}
        // This message has no kind; the agent stands in that position. Later relays carry it until
        // another 196 replaces it.
        t.dialogAgent = m->kind;
        t.dialogNew = 1;
        if (CCharacter* controlled = CharObjectControlled())
            CharCliFaceAgent(controlled, t.dialogAgent);
        break;
    case 195:
        IDialogRelay(m->kind, m->w[0], {});
        break;
    case 197:
        // The first value is passed on its own as the last word and the others as an array: {7,
        // 10, 11} gives count 2, a pointer to 10, and 7 at the end.
        if (list0.empty())
            LogMsg(2, "DialogText (kind %u): no value listed", m->kind);
        else
            IDialogRelay(m->kind, 0,
                         {IDlgFloatBits(1.0f), list0.size() - 1, (uintptr_t)(list0.data() + 1),
                          (uintptr_t)((const CharMsgDialogText*)msg)->text, list0[0]});
        list0.clear();
        break;
    case 199:
    {
        const CharMsgDialogArray* a = (const CharMsgDialogArray*)msg;
        // The relay hands out a pointer to this local copy, which is gone once the case ends.
        uint32_t values[16];
        memcpy(values, a->values, a->count * sizeof(uint32_t));
        IDialogRelay(a->kind, a->value, {a->count, (uintptr_t)values});
        break;
    }
    case 200:
        IDialogRelay(m->kind, 0, {m->w[0], m->w[1]});
        break;
    case 201:
        IDialogRelay(m->kind, 0, {m->w[0]});
        break;
    case 202:
        IDialogRelay(m->kind, 0, {m->w[0], list0.size(), (uintptr_t)list0.data()});
        list0.clear();
        break;
    case 203:
        if (m->kind == CHAR_TRANSACTION_LEARN_SKILL)
        {
            std::vector<uint32_t> pairs;
            // Splits each value into its low 31 bits and its top bit: 0x80000005 becomes 5 and 1.
            // The relayed count is the number of pairs, half the number of words.
            for (uint32_t value : list0)
            {
                pairs.push_back(value & 0x7FFFFFFF);
                pairs.push_back(value >> 31);
            }
            IDialogRelay(m->kind, 0, {list0.size(), (uintptr_t)pairs.data()});
        }
        // Cleared for other kinds too, which relay nothing, so their values do not leak into the
        // next dialog.
        list0.clear();
        break;
    case 205:
        // Buying passes three words and selling two. Another kind relays nothing, and the partner
        // then stays marked as new.
        if (m->kind == CHAR_TRANSACTION_TRADE_BUY)
            IDialogRelay(m->kind, 0, {m->w[0], m->w[1], m->w[2]});
        else if (m->kind == CHAR_TRANSACTION_TRADE_SELL)
            IDialogRelay(m->kind, 0, {m->w[0], m->w[1]});
        break;
    case 198:
    {
        // Unlike the relays above, this payload and those of 204, 206 and 247 are arrays of 32-bit
        // words, so receivers must not read them as pointer-sized ones.
        const uint32_t payload[2] = {m->kind, m->w[0]};
        FrameBroadcastMsg(CHAR_MSG_DIALOG_VALUE, (uintptr_t)payload, 0);
        break;
    }
    case 204:
    {
        const uint32_t payload[1] = {m->kind};
        FrameBroadcastMsg(CHAR_MSG_DIALOG_KIND, (uintptr_t)payload, 0);
        break;
    }
    case 206:
    {
        const uint32_t payload[3] = {CHAR_TRANSACTION_UNLOCK_ITEM, m->kind, m->w[0]};
        FrameBroadcastMsg(CHAR_MSG_UNLOCK_ITEM, (uintptr_t)payload, 0);
        break;
    }
    case 247:
    {
        const uint32_t payload[2] = {m->kind, m->w[0]};
        FrameBroadcastMsg(CHAR_MSG_DIALOG_PAIR, (uintptr_t)payload, 0);
        break;
    }
    default:
        break;
    }
    return 1;
}

// Message 120: {kind, count, count x {hero (16-bit), profession (8-bit), value1, value2, flag (8-bit)}}.
struct CharMsgHeroOffer
{
    uint32_t hero, profession, value1, value2, flag;
};
struct CharMsgHeroOffers
{
    uint32_t id, kind, count;
    CharMsgHeroOffer offers[kHeroOffers];
};

// Builds temporary records in the layout of the hero pool without touching the pool; they last
// only for the broadcast.
int ICharRecvHeroOffers(const void* msg, void*)
{
    const CharMsgHeroOffers* m = (const CharMsgHeroOffers*)msg;
    std::vector<CharHeroData> records(m->count);
    for (uint32_t at = 0; at < m->count; ++at)
    {
        CharHeroData& r = records[at];
        memset(&r, 0, sizeof(r));
        r.hero = m->offers[at].hero;
        r.level = 20;
        r.primaryProfession = m->offers[at].profession;
        r.value1 = m->offers[at].value1;
        r.value2 = m->offers[at].value2;
        // Bit 1 carries the offer's flag; bit 0, which marks a disabled hero in the pool, stays
        // clear.
        r.flags = m->offers[at].flag ? 2 : 0;
    }
    const uintptr_t payload[3] = {m->kind, m->count, (uintptr_t)records.data()};
    FrameBroadcastMsg(CHAR_MSG_HERO_OFFERS, (uintptr_t)payload, 0);
    return 1;
}

// An id handled in the switch above also needs a row here, or its case is not reached through this
// table.
const CharRecvHandler s_charDialogRows[] = {
    {132, ICharRecvListAppend}, {215, ICharRecvListAppend}, {216, ICharRecvListAppend}, {249, ICharRecvListAppend},
    {133, ICharRecvDialog},     {134, ICharRecvDialog},     {212, ICharRecvDialog},     {196, ICharRecvDialog},
    {195, ICharRecvDialog},     {197, ICharRecvDialog},     {199, ICharRecvDialog},     {200, ICharRecvDialog},
    {201, ICharRecvDialog},     {202, ICharRecvDialog},     {203, ICharRecvDialog},     {205, ICharRecvDialog},
    {198, ICharRecvDialog},     {204, ICharRecvDialog},     {206, ICharRecvDialog},     {247, ICharRecvDialog},
    {120, ICharRecvHeroOffers},
};
} // namespace

const CharRecvHandlers g_charDialogHandlers = {s_charDialogRows, sizeof(s_charDialogRows) / sizeof(s_charDialogRows[0])};

// 0 until message 196 has named a partner.
uint32_t CharCliGetDialogAgent()
{
    return CharCliGetContext()->tables.dialogAgent;
}
