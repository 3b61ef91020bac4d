// The party client's share of the game channel: message tables, receive handlers and commands.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/Msg.h"
#include "Net/Msg/MsgFieldWords.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Mission/MissionCliTourn.h"
#include "Vy/Party/PartyCliLocal.h"

#include <algorithm>
#include <cstring>

namespace
{
// IPostNotice posts its notice texts to this chat channel. Join answers do not go there, because
// IRefuseJoin and the join answer handlers broadcast without posting.
constexpr unsigned PARTY_CHAT_CHANNEL = 10;
// The texts of messages 443, 468, 473 and 484 share this width. The field descriptors, the
// unpacked records and the bound in ITextValid all use it, so they have to change together.
constexpr unsigned PARTY_TEXT_CHARS = 122;

// Messages the party client sends, in id order.
const uint32_t s_pySend152[] = {152};
const uint32_t s_pySend153[] = {153};
const uint32_t s_pySend154[] = {154};
const uint32_t s_pySend155[] = {155, MSGW_I1};
const uint32_t s_pySend156[] = {156, MSGW_I2};
const uint32_t s_pySend157[] = {157, MSGW_I2};
const uint32_t s_pySend158[] = {158, MSGW_I2};
const uint32_t s_pySend159[] = {159, MSGW_I2};
const uint32_t s_pySend160[] = {160, MSGW_I2};
// The width of 20 must match the name array in PySendName and the limit given to StrCopy in
// PartyCliInviteByName.
const uint32_t s_pySend161[] = {161, MSGW_WS(20)};
const uint32_t s_pySend162[] = {162};
const uint32_t s_pySend163[] = {163};
// The fields follow PySendJoin: the battle entry's index, then the name.
const uint32_t s_pySend164[] = {164, MSGW_I1, MSGW_WS(PARTY_JOIN_NAME_CHARS)};
// PartyCliEnterWait sends this short form when no mission is named, and message 166 otherwise.
const uint32_t s_pySend165[] = {165, MSGW_I1};
const uint32_t s_pySend166[] = {166, MSGW_I2, MSGW_I4, MSGW_I1};
const uint32_t s_pySend167[] = {167};
const uint32_t s_pySend168[] = {168, MSGW_I2};
const uint32_t s_pySend169[] = {169, MSGW_I2};
const uint32_t s_pySend170[] = {170, MSGW_I1, MSGW_WS(PARTY_SEARCH_TEXT_CHARS), MSGW_I2};
const uint32_t s_pySend171[] = {171};
const uint32_t s_pySend172[] = {172, MSGW_I2};
const uint32_t s_pySend173[] = {173, MSGW_I2};
const uint32_t s_pySend174[] = {174, MSGW_I1};
const uint32_t s_pySend175[] = {175, MSGW_I1};

const MsgSendDesc s_partySend[] = {
    MsgSendRow(s_pySend152), MsgSendRow(s_pySend153), MsgSendRow(s_pySend154), MsgSendRow(s_pySend155),
    MsgSendRow(s_pySend156), MsgSendRow(s_pySend157), MsgSendRow(s_pySend158), MsgSendRow(s_pySend159),
    MsgSendRow(s_pySend160), MsgSendRow(s_pySend161), MsgSendRow(s_pySend162), MsgSendRow(s_pySend163),
    MsgSendRow(s_pySend164), MsgSendRow(s_pySend165), MsgSendRow(s_pySend166), MsgSendRow(s_pySend167),
    MsgSendRow(s_pySend168), MsgSendRow(s_pySend169), MsgSendRow(s_pySend170), MsgSendRow(s_pySend171),
    MsgSendRow(s_pySend172), MsgSendRow(s_pySend173), MsgSendRow(s_pySend174), MsgSendRow(s_pySend175),
};
// Ids 152 to 175 without a gap make 175 - 152 + 1 = 24 rows. A message added to the list without
// raising PARTY_SEND_MESSAGES stops the build here.
static_assert(sizeof(s_partySend) / sizeof(s_partySend[0]) == PARTY_SEND_MESSAGES);

// Messages 435 and 437 carry the same fields, and both are unpacked as PyMsgBattleEntry, so a
// change here must be made in that record too.
#define PARTY_BATTLE_ENTRY MSGW_I1, MSGW_I1, MSGW_WS(PARTY_BATTLE_NAME_CHARS), MSGW_I4, MSGW_I1, MSGW_I4

// Messages the party client receives, in id order.
const uint32_t s_pyRecv434[] = {434, MSGW_I2, MSGW_I1};
const uint32_t s_pyRecv435[] = {435, PARTY_BATTLE_ENTRY};
const uint32_t s_pyRecv436[] = {436};
const uint32_t s_pyRecv437[] = {437, PARTY_BATTLE_ENTRY};
const uint32_t s_pyRecv438[] = {438};
const uint32_t s_pyRecv439[] = {439, MSGW_I1};
const uint32_t s_pyRecv440[] = {440, MSGW_I1};
const uint32_t s_pyRecv441[] = {441};
const uint32_t s_pyRecv442[] = {442};
const uint32_t s_pyRecv443[] = {443, MSGW_I2, MSGW_I1, MSGW_WS(PARTY_TEXT_CHARS)};
const uint32_t s_pyRecv444[] = {444, MSGW_I1};
const uint32_t s_pyRecv445[] = {445, MSGW_I4};
const uint32_t s_pyRecv446[] = {446, MSGW_I1};
const uint32_t s_pyRecv447[] = {447, MSGW_I2, MSGW_I2, MSGW_WS(PARTY_HENCHMAN_NAME_CHARS), MSGW_I1, MSGW_I1};
const uint32_t s_pyRecv448[] = {448, MSGW_I2, MSGW_I2};
const uint32_t s_pyRecv449[] = {449, MSGW_I2};
// This message has five fields, two more than PyMsgWords names. IRecvHeroAdded therefore reads the
// last two by their word position.
const uint32_t s_pyRecv450[] = {450, MSGW_I2, MSGW_I2, MSGW_I2, MSGW_I1, MSGW_I1};
const uint32_t s_pyRecv451[] = {451, MSGW_I2, MSGW_I2, MSGW_I2};
const uint32_t s_pyRecv452[] = {452, MSGW_I2};
const uint32_t s_pyRecv453[] = {453, MSGW_I2};
const uint32_t s_pyRecv454[] = {454, MSGW_I2};
const uint32_t s_pyRecv455[] = {455, MSGW_I2};
const uint32_t s_pyRecv456[] = {456, MSGW_I2};
const uint32_t s_pyRecv457[] = {457, MSGW_I2};
const uint32_t s_pyRecv458[] = {458, MSGW_I1};
const uint32_t s_pyRecv459[] = {459, MSGW_I2, MSGW_I2, MSGW_I1};
const uint32_t s_pyRecv460[] = {460, MSGW_I2, MSGW_I2};
const uint32_t s_pyRecv461[] = {461, MSGW_I2, MSGW_I2};
const uint32_t s_pyRecv462[] = {462, MSGW_I2, MSGW_I2};
const uint32_t s_pyRecv463[] = {463, MSGW_I2, MSGW_I2};
const uint32_t s_pyRecv464[] = {464, MSGW_I2, MSGW_I2};
// The third field says whether the flag goes on or off. The other player flag messages, 460 to
// 463, have no such field and use one id for setting and another for clearing.
const uint32_t s_pyRecv465[] = {465, MSGW_I2, MSGW_I2, MSGW_I1};
const uint32_t s_pyRecv466[] = {466, MSGW_I2};
const uint32_t s_pyRecv467[] = {467, MSGW_I2};
const uint32_t s_pyRecv468[] = {468, MSGW_WS(PARTY_TEXT_CHARS)};
const uint32_t s_pyRecv469[] = {469};
const uint32_t s_pyRecv470[] = {470, MSGW_I1};
// A counted list of values, then a counted list of records of three words each. PyMsgListInfo
// mirrors this order, including the two counts.
const uint32_t s_pyRecv471[] = {471, MSGW_VAR(1, PARTY_LIST_INFO_MAX), MSGW_ST(PARTY_LIST_INFO_MAX), MSGW_I4, MSGW_I4,
                                MSGW_I4};
const uint32_t s_pyRecv472[] = {472};
const uint32_t s_pyRecv473[] = {473, MSGW_I1, MSGW_I1, MSGW_WS(PARTY_TEXT_CHARS)};
const uint32_t s_pyRecv475[] = {475, MSGW_I2, MSGW_I1};
const uint32_t s_pyRecv476[] = {476, MSGW_I2, MSGW_I2};
const uint32_t s_pyRecv477[] = {477, MSGW_I2, MSGW_I2};
const uint32_t s_pyRecv478[] = {478,     MSGW_I2, MSGW_I2, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1,
                                MSGW_WS(PARTY_SEARCH_TEXT_CHARS), MSGW_WS(PARTY_SEARCH_NAME_CHARS),
                                MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I4};
const uint32_t s_pyRecv479[] = {479, MSGW_I2};
const uint32_t s_pyRecv480[] = {480, MSGW_I2};
const uint32_t s_pyRecv481[] = {481, MSGW_I2, MSGW_I1, MSGW_I1};
const uint32_t s_pyRecv482[] = {482, MSGW_I2, MSGW_I1, MSGW_I1};
const uint32_t s_pyRecv483[] = {483, MSGW_I1};
const uint32_t s_pyRecv484[] = {484, MSGW_WS(PARTY_TEXT_CHARS)};
const uint32_t s_pyRecv485[] = {485, MSGW_I1};
const uint32_t s_pyRecv486[] = {486, MSGW_I1};

const MsgSendDesc s_partyRecvDescs[] = {
    MsgSendRow(s_pyRecv434), MsgSendRow(s_pyRecv435), MsgSendRow(s_pyRecv436), MsgSendRow(s_pyRecv437),
    MsgSendRow(s_pyRecv438), MsgSendRow(s_pyRecv439), MsgSendRow(s_pyRecv440), MsgSendRow(s_pyRecv441),
    MsgSendRow(s_pyRecv442), MsgSendRow(s_pyRecv443), MsgSendRow(s_pyRecv444), MsgSendRow(s_pyRecv445),
    MsgSendRow(s_pyRecv446), MsgSendRow(s_pyRecv447), MsgSendRow(s_pyRecv448), MsgSendRow(s_pyRecv449),
    MsgSendRow(s_pyRecv450), MsgSendRow(s_pyRecv451), MsgSendRow(s_pyRecv452), MsgSendRow(s_pyRecv453),
    MsgSendRow(s_pyRecv454), MsgSendRow(s_pyRecv455), MsgSendRow(s_pyRecv456), MsgSendRow(s_pyRecv457),
    MsgSendRow(s_pyRecv458), MsgSendRow(s_pyRecv459), MsgSendRow(s_pyRecv460), MsgSendRow(s_pyRecv461),
    MsgSendRow(s_pyRecv462), MsgSendRow(s_pyRecv463), MsgSendRow(s_pyRecv464), MsgSendRow(s_pyRecv465),
    MsgSendRow(s_pyRecv466), MsgSendRow(s_pyRecv467), MsgSendRow(s_pyRecv468), MsgSendRow(s_pyRecv469),
    MsgSendRow(s_pyRecv470), MsgSendRow(s_pyRecv471), MsgSendRow(s_pyRecv472), MsgSendRow(s_pyRecv473),
    MsgSendRow(s_pyRecv475), MsgSendRow(s_pyRecv476), MsgSendRow(s_pyRecv477), MsgSendRow(s_pyRecv478),
    MsgSendRow(s_pyRecv479), MsgSendRow(s_pyRecv480), MsgSendRow(s_pyRecv481), MsgSendRow(s_pyRecv482),
    MsgSendRow(s_pyRecv483), MsgSendRow(s_pyRecv484), MsgSendRow(s_pyRecv485), MsgSendRow(s_pyRecv486),
};
// Ids 434 to 486 span 53 numbers, and 474 is left out, which gives 52 rows.
static_assert(sizeof(s_partyRecvDescs) / sizeof(s_partyRecvDescs[0]) == PARTY_RECV_MESSAGES);

// Unpacked records: the id, then each field (integers widened to words, texts at full size).
struct PyMsgWords
{
    uint32_t id;
    // Enough for messages of up to three integer fields. A handler may read only as many words as
    // its own message has, since nothing here tells how many were unpacked.
    uint32_t w[3];
};
struct PyMsgBattleEntry
{
    uint32_t id;
    uint32_t index, kind;
    char16_t name[PARTY_BATTLE_NAME_CHARS];
    uint32_t valueA, valueB, tournament;
};
struct PyMsgText
{
    uint32_t id;
    char16_t text[PARTY_TEXT_CHARS];
};
struct PyMsgValueFlagText
{
    uint32_t id;
    uint32_t value, flag;
    char16_t text[PARTY_TEXT_CHARS];
};
struct PyMsgHenchman
{
    uint32_t id;
    uint32_t party, agent;
    char16_t name[PARTY_HENCHMAN_NAME_CHARS];
    uint32_t valueA, valueB;
};
struct PyMsgListInfo
{
    uint32_t id;
    uint32_t valueCount;
    // These values stay 16 bits wide in the unpacked record, unlike single integer fields, which
    // are widened to words. IRecvListInfo widens them one by one as it stores them.
    uint16_t values[PARTY_LIST_INFO_MAX];
    uint32_t recordCount;
    PartyListInfoRecord records[PARTY_LIST_INFO_MAX];
};
// The sum is id 4, count 4, sixteen 16-bit values 32, count 4 and sixteen records of 12 bytes 192,
// together 236 bytes. Padding or a changed limit would shift the record array away from where the
// unpacked message has it.
static_assert(sizeof(PyMsgListInfo) == 4 + 4 + 32 + 4 + 16 * 12);

// Logs a message that breaks the protocol and returns 1, the same answer a handler gives after
// applying a message, so that a handler can end with it directly. Handlers call it before they
// change any state, which is what leaves the state as it was.
int IDrop(const char* what, uint32_t a, uint32_t b = 0)
{
    LogMsg(LOG_ERROR, "Party %s (%u, %u): refused", what, a, b);
    return 1;
}

const PyMsgWords* IWords(const void* msg)
{
    return (const PyMsgWords*)msg;
}

// A server text: empty, or a coded string terminated within its field.
bool ITextValid(const char16_t* text)
{
    // The bound is the full field width, so a text without a terminator inside its field is
    // refused instead of being read past its end. An empty text passes without the coded check, as
    // it holds nothing to decode.
    return !text[0] || TextValidateCodedBounded((const uint16_t*)text, PARTY_TEXT_CHARS);
}

// The record that an add message fills: the party being built when the ids match, else the party
// the id names. *building tells which.
PartyRec* IAddTarget(uint32_t partyId, bool* building)
{
    // While a party is being built, add messages with its id fill the new record, even if a stored
    // party has the same id. The stored one keeps its old members until IRecvBuildEnd. Callers use
    // *building to hold back the broadcast for a record the windows cannot look up yet.
    PartyCliContext* ctx = PartyCtx();
    *building = ctx->building && ctx->building->partyId == partyId;
    return *building ? ctx->building.get() : PartyFind(partyId);
}

// Searches in player order. On a hit the position is also stored if the caller asks for it; on a
// miss the result is null and *index is left alone. The pointer leads into the vector, so adding
// or erasing a player makes it stale.
PartyPlayer* IFindPlayer(PartyRec* party, uint32_t playerId, size_t* index = nullptr)
{
    for (size_t at = 0; at < party->players.size(); ++at)
        if (party->players[at].playerId == playerId)
        {
            if (index)
                *index = at;
            return &party->players[at];
        }
    return nullptr;
}

void IPostNotice(uint32_t msg, uint32_t code)
{
    // The code must be below PARTY_NOTICE_CODES. Handlers check server codes with ICodeValid
    // first, and the commands pass fixed codes inside the table.
    const uint16_t* text = PartyNoticeText(code);
    CommCliPostCodedMessage(PARTY_CHAT_CHANNEL, text);
    PartyBroadcast(msg, {code, (uintptr_t)text});
}

bool ICodeValid(uint32_t code, const char* what)
{
    // Codes 0 to 80 have a text. 81 is refused too: it is PARTY_NOTICE_SEND, the commands' mark
    // for "nothing stands in the way", and has no row in the table.
    if (code < PARTY_NOTICE_CODES)
        return true;
    LogMsg(LOG_ERROR, "Party %s: notice code %u beyond the table", what, code);
    return false;
}

// ---- Receive handlers ----

int IRecvOwnParty(const void* msg, void*)
{
    PartyCliContext* ctx = PartyCtx();
    const uint32_t partyId = IWords(msg)->w[0];
    const uint32_t leader = IWords(msg)->w[1];
    PartyRec* party = ctx->own;
    if (partyId)
    {
        party = PartyFind(partyId);
        if (!party)
            return IDrop("own party: no such party", partyId);
    }
    // The message settles every outstanding request, so all three pending bits go at once. This
    // happens after the party check, so a dropped message leaves them set.
    ctx->flags &= ~PARTY_FLAG_PENDING_MASK;
    // The marks are indices into the own party's player array and would point at unrelated players
    // in another party. If the same party is named again they stay.
    if (ctx->own != party)
        ctx->markedPlayers.clear();
    ctx->own = party;
    ctx->flags = leader ? ctx->flags | PARTY_FLAG_LEADER : ctx->flags & ~PARTY_FLAG_LEADER;
    // Every character is refreshed, since a new own party can change who counts as a member. The
    // own pointer must already be set here so that the views see the new party.
    PartyRefreshView(0);
    PartyBroadcast(PARTY_MSG_OWN_PARTY, {partyId, leader});
    if (leader)
        PartyBroadcast(PARTY_MSG_LEADER, {});
    return 1;
}

// Stores a battle entry; an entry at that index is replaced, and a new one is refused once
// PARTY_BATTLE_ENTRIES_MAX entries are stored, wherever they sit.
bool IStoreBattleEntry(const void* msg)
{
    PartyCliContext* ctx = PartyCtx();
    const PyMsgBattleEntry* m = (const PyMsgBattleEntry*)msg;
    // Replacing does not raise the count and is allowed in a full list. With 20 entries stored, a
    // new text for a filled index 5 is taken, while an entry for an empty index 30 is refused.
    const bool replacing = m->index < ctx->battleEntries.size() && ctx->battleEntries[m->index];
    if (!replacing && PartyCliGetBattleEntryCount() >= PARTY_BATTLE_ENTRIES_MAX)
    {
        IDrop("battle entry: the list is full", m->index);
        return false;
    }
    auto entry = std::make_unique<PartyBattleEntry>();
    entry->index = m->index;
    entry->kind = m->kind;
    StrCopy(entry->name, m->name, PARTY_BATTLE_NAME_CHARS);
    entry->valueA = m->valueA;
    entry->valueB = m->valueB;
    entry->tournament = m->tournament;
    // Slots skipped by the growth stay null: storing index 7 in an empty list makes eight slots of
    // which one is filled. Readers have to expect null slots.
    if (ctx->battleEntries.size() <= m->index)
        ctx->battleEntries.resize(m->index + 1);
    ctx->battleEntries[m->index] = std::move(entry);
    return true;
}

int IRecvBattleEntry(const void* msg, void*)
{
    // An entry of kind 6 is stored like the others but not announced. Nothing is announced either
    // when the list was full and the entry was refused.
    if (IStoreBattleEntry(msg) && ((const PyMsgBattleEntry*)msg)->kind != 6)
        PartyBroadcast(PARTY_MSG_BATTLE_ENTRIES, {});
    return 1;
}

// Stores without telling the windows. A run of these messages followed by one 438, which announces
// without changing anything, costs a single broadcast.
int IRecvBattleEntrySilent(const void* msg, void*)
{
    IStoreBattleEntry(msg);
    return 1;
}

int IRecvBattleEntriesCleared(const void*, void*)
{
    PartyDeleteBattleEntries();
    PartyBroadcast(PARTY_MSG_BATTLE_ENTRIES, {});
    return 1;
}

int IRecvBattleEntriesChanged(const void*, void*)
{
    PartyBroadcast(PARTY_MSG_BATTLE_ENTRIES, {});
    return 1;
}

int IRecvBattleEntryDeleted(const void* msg, void*)
{
    PartyCliContext* ctx = PartyCtx();
    const uint32_t index = IWords(msg)->w[0];
    // The slot is emptied but not removed, because the position in the vector is the entry's index
    // and later entries must keep theirs. An index past the end is no error, and the windows are
    // told in either case.
    if (index < ctx->battleEntries.size())
        ctx->battleEntries[index].reset();
    PartyBroadcast(PARTY_MSG_BATTLE_ENTRIES, {});
    return 1;
}

int IRecvLockAnswer(const void* msg, void*)
{
    const uint32_t code = IWords(msg)->w[0];
    // The check comes before the pending bit is cleared, so an answer with an unknown code changes
    // nothing and the lock request still counts as open.
    if (!ICodeValid(code, "lock answer"))
        return 1;
    PartyCtx()->flags &= ~PARTY_FLAG_LOCK_PENDING;
    IPostNotice(PARTY_MSG_LOCK_ANSWER, code);
    return 1;
}

// The server has locked the party. The handler takes one membership lock, which IRecvUnlocked
// gives back; entering the wait state takes another of its own in IRecvWaitState, so the two can
// be held together and end in either order.
int IRecvLocked(const void*, void*)
{
    PartyCliContext* ctx = PartyCtx();
    PartyTakeMembershipLock();
    ctx->flags = (ctx->flags & ~PARTY_FLAG_LOCK_PENDING) | PARTY_FLAG_LOCKED;
    PartyBroadcast(PARTY_MSG_LOCKED, {1});
    return 1;
}

int IRecvUnlocked(const void*, void*)
{
    PartyCliContext* ctx = PartyCtx();
    // Checked before anything is deleted or cleared, because the release at the end would fail
    // without a lock and the message would then be half applied.
    if (!ctx->membershipLocks)
        return IDrop("unlock: no membership lock is held", 0);
    // The battle entries go with the lock. PartyCliJoinBattle asks for a locked party, so the
    // entries could not be joined any more.
    PartyDeleteBattleEntries();
    ctx->flags &= ~(PARTY_FLAG_LOCK_PENDING | PARTY_FLAG_LOCKED);
    PartyBroadcast(PARTY_MSG_BATTLE_ENTRIES, {});
    PartyBroadcast(PARTY_MSG_LOCKED, {0});
    // Released last, so listeners to the two broadcasts above still find the membership lock held.
    PartyReleaseMembershipLock();
    return 1;
}

int IRecvTextNotice(const void* msg, void*)
{
    const PyMsgValueFlagText* m = (const PyMsgValueFlagText*)msg;
    if (!ITextValid(m->text))
        return IDrop("notice: the text is not a coded string", m->value);
    PartyCliContext* ctx = PartyCtx();
    ctx->flags = m->flag ? ctx->flags | PARTY_FLAG_NOTICE : ctx->flags & ~PARTY_FLAG_NOTICE;
    // The text pointer leads into the message itself, so a listener that needs the text after the
    // broadcast has to copy it.
    PartyBroadcast(PARTY_MSG_TEXT_NOTICE, {(uintptr_t)m->text, m->flag, m->value});
    return 1;
}

int IRecvNotice(const void* msg, void*)
{
    const uint32_t code = IWords(msg)->w[0];
    if (ICodeValid(code, "notice"))
        IPostNotice(PARTY_MSG_NOTICE, code);
    return 1;
}

int IRecvMode(const void* msg, void*)
{
    PartyCtx()->mode = IWords(msg)->w[0];
    // Which tournaments matter can depend on the mode, so the mission client is told after the new
    // mode is stored.
    PartyTournamentUpdate();
    return 1;
}

int IRecvOption(const void* msg, void*)
{
    PartyCliContext* ctx = PartyCtx();
    const uint32_t value = IWords(msg)->w[0];
    ctx->flags = value ? ctx->flags | PARTY_FLAG_OPTION : ctx->flags & ~PARTY_FLAG_OPTION;
    PartyBroadcast(PARTY_MSG_OPTION, {value});
    return 1;
}

int IRecvHenchmanAdded(const void* msg, void*)
{
    const PyMsgHenchman* m = (const PyMsgHenchman*)msg;
    bool building = false;
    PartyRec* party = IAddTarget(m->party, &building);
    // Unlike a player added to an unknown party, a henchman or hero for a party not known here is
    // passed over without a log entry.
    if (!party)
        return 1;
    // A henchman already in the party is not added twice, so the agent id stays unique in the
    // list. The repeated message is ignored whole, and its name and values do not replace the
    // stored ones.
    for (const PartyHenchman& henchman : party->henchmen)
        if (henchman.agentId == m->agent)
            return 1;
    PartyHenchman henchman = {};
    henchman.agentId = m->agent;
    StrCopy(henchman.name, m->name, PARTY_HENCHMAN_NAME_CHARS);
    henchman.valueA = m->valueA;
    henchman.valueB = m->valueB;
    party->henchmen.push_back(henchman);
    PartyMarkChanged(party);
    PartyRefreshView(m->agent);
    // The payload points at the stored record inside the vector. It holds until the vector grows
    // or loses an entry, which is why it is good for the broadcast but not for keeping.
    if (!building)
        PartyBroadcast(PARTY_MSG_HENCHMAN_ADDED, {PartyShownId(m->party), (uintptr_t)&party->henchmen.back()});
    return 1;
}

int IRecvHenchmanRemoved(const void* msg, void*)
{
    const uint32_t partyId = IWords(msg)->w[0], agent = IWords(msg)->w[1];
    PartyRec* party = PartyFind(partyId);
    if (!party)
        return 1;
    auto at = std::find_if(party->henchmen.begin(), party->henchmen.end(),
                           [agent](const PartyHenchman& h) { return h.agentId == agent; });
    // An agent that is not in the list is no error. The refresh and the broadcast follow in that
    // case too, so listeners must cope with an agent they do not know.
    if (at != party->henchmen.end())
        party->henchmen.erase(at);
    PartyMarkChanged(party);
    PartyRefreshView(agent);
    PartyBroadcast(PARTY_MSG_HENCHMAN_REMOVED, {PartyShownId(partyId), agent});
    return 1;
}

int IRecvHenchmenCleared(const void* msg, void*)
{
    const uint32_t partyId = IWords(msg)->w[0];
    PartyRec* party = PartyFind(partyId);
    if (!party)
        return 1;
    party->henchmen.clear();
    PartyMarkChanged(party);
    PartyRefreshView(0);
    PartyBroadcast(PARTY_MSG_HENCHMEN_CLEARED, {PartyShownId(partyId)});
    return 1;
}

int IRecvHeroAdded(const void* msg, void*)
{
    const uint32_t* w = IWords(msg)->w;
    const uint32_t partyId = w[0], owner = w[1], agent = w[2];
    // Words 4 and 5 of the record, counted with the id as word 0: the words before them are party,
    // owner and agent.
    const uint32_t valueA = ((const uint32_t*)msg)[4], valueB = ((const uint32_t*)msg)[5];
    bool building = false;
    PartyRec* party = IAddTarget(partyId, &building);
    if (!party)
        return 1;
    // The initialiser follows the field order of PartyHero: agent before owner, although the
    // message sends the owner first. The two reserved words are zero.
    party->heroes.push_back({agent, owner, valueA, {0, 0}, valueB});
    PartyMarkChanged(party);
    PartyRefreshView(agent);
    if (!building)
        PartyBroadcast(PARTY_MSG_HERO_ADDED, {PartyShownId(partyId), (uintptr_t)&party->heroes.back()});
    return 1;
}

int IRecvHeroRemoved(const void* msg, void*)
{
    const uint32_t partyId = IWords(msg)->w[0], value = IWords(msg)->w[1], agent = IWords(msg)->w[2];
    PartyRec* party = PartyFind(partyId);
    if (!party)
        return 1;
    auto at = std::find_if(party->heroes.begin(), party->heroes.end(),
                           [agent](const PartyHero& h) { return h.agentId == agent; });
    const bool removed = at != party->heroes.end();
    // Read before the erase, which makes the iterator invalid.
    const uint32_t removedValueA = removed ? at->valueA : 0;
    if (removed)
        party->heroes.erase(at);
    PartyMarkChanged(party);
    PartyRefreshView(agent);
    // A hero whose value A is 0 leaves without a broadcast, as does an agent that was not found.
    // The record and the view are still brought up to date.
    if (removed && removedValueA)
        PartyBroadcast(PARTY_MSG_HERO_REMOVED, {PartyShownId(partyId), agent, value, removedValueA});
    return 1;
}

// Puts a party into the incoming or the outgoing list and records that in the party itself. A
// party can be in one list at a time, and IUnlink relies on the list field and the vectors
// agreeing.
int ILink(const void* msg, uint32_t list, uint32_t notify)
{
    PartyCliContext* ctx = PartyCtx();
    const uint32_t partyId = IWords(msg)->w[0];
    PartyRec* party = PartyFind(partyId);
    if (!party)
        return IDrop("list add: no such party", partyId);
    if (party->list != PARTY_LIST_NONE)
        return IDrop("list add: the party is already in a list", partyId, party->list);
    party->list = list;
    (list == PARTY_LIST_INCOMING ? ctx->incoming : ctx->outgoing).push_back(party);
    PartyBroadcast(notify, {PartyShownId(partyId)});
    return 1;
}

// Takes a party out of the list it is expected in and broadcasts one message for all four ways of
// leaving. The reason tells them apart: 0 and 2 for incoming parties, 1 and 3 for outgoing ones.
// The party record itself stays stored.
int IUnlink(const void* msg, uint32_t list, uint32_t reason)
{
    PartyCliContext* ctx = PartyCtx();
    const uint32_t partyId = IWords(msg)->w[0];
    PartyRec* party = PartyFind(partyId);
    if (!party)
        return IDrop("list remove: no such party", partyId);
    if (party->list != list)
        return IDrop("list remove: the party is not in that list", partyId, list);
    std::vector<PartyRec*>& parties = list == PARTY_LIST_INCOMING ? ctx->incoming : ctx->outgoing;
    // The result of the search is erased without a test for the end. That holds because ILink sets
    // the list field and adds to the vector together, and the check above has just confirmed the
    // field.
    parties.erase(std::find(parties.begin(), parties.end(), party));
    party->list = PARTY_LIST_NONE;
    PartyBroadcast(PARTY_MSG_LIST_LEFT, {PartyShownId(partyId), reason});
    return 1;
}

int IRecvIncomingAdded(const void* msg, void*)
{
    return ILink(msg, PARTY_LIST_INCOMING, PARTY_MSG_INCOMING_ADDED);
}
int IRecvOutgoingAdded(const void* msg, void*)
{
    return ILink(msg, PARTY_LIST_OUTGOING, PARTY_MSG_OUTGOING_ADDED);
}
int IRecvOutgoingLeft1(const void* msg, void*)
{
    return IUnlink(msg, PARTY_LIST_OUTGOING, 1);
}
int IRecvIncomingLeft0(const void* msg, void*)
{
    return IUnlink(msg, PARTY_LIST_INCOMING, 0);
}
int IRecvIncomingLeft2(const void* msg, void*)
{
    return IUnlink(msg, PARTY_LIST_INCOMING, 2);
}
int IRecvOutgoingLeft3(const void* msg, void*)
{
    return IUnlink(msg, PARTY_LIST_OUTGOING, 3);
}

int IRecvLeader(const void* msg, void*)
{
    PartyCliContext* ctx = PartyCtx();
    // The broadcast carries no payload and is sent for gaining and losing the lead alike, so
    // listeners read the flag, which must be set first.
    ctx->flags = IWords(msg)->w[0] ? ctx->flags | PARTY_FLAG_LEADER : ctx->flags & ~PARTY_FLAG_LEADER;
    PartyBroadcast(PARTY_MSG_LEADER, {});
    return 1;
}

int IRecvPlayerAdded(const void* msg, void*)
{
    const uint32_t partyId = IWords(msg)->w[0], playerId = IWords(msg)->w[1], flags = IWords(msg)->w[2];
    bool building = false;
    PartyRec* party = IAddTarget(partyId, &building);
    if (!party)
        return IDrop("player add: no such party", partyId, playerId);
    // The new player starts unmarked. Just bits 0 and 1 are taken from the message, so flags of 7
    // are stored as 3; bit 2 is set by message 461.
    party->players.push_back({playerId, 0, flags & 3});
    PartyMarkChanged(party);
    if (!building)
        PartyBroadcast(PARTY_MSG_PLAYER_ADDED, {PartyShownId(partyId), (uintptr_t)&party->players.back()});
    return 1;
}

// The player flag messages: the party must exist (unless unknownIgnored) and hold the player.
int IPlayerFlag(const void* msg, uint32_t set, uint32_t clear, uint32_t notify, bool unknownIgnored)
{
    const uint32_t partyId = IWords(msg)->w[0], playerId = IWords(msg)->w[1];
    PartyRec* party = PartyFind(partyId);
    if (!party)
        return unknownIgnored ? 1 : IDrop("player flag: no such party", partyId, playerId);
    PartyPlayer* player = IFindPlayer(party, playerId);
    if (!player)
        return IDrop("player flag: no such player", partyId, playerId);
    // The clear mask is applied before the set mask. The derived member list holds positions,
    // kinds and ids but no flags, so the party need not be marked as changed.
    player->flags = (player->flags & ~clear) | set;
    PartyBroadcast(notify, {PartyShownId(partyId), (uintptr_t)player});
    return 1;
}

int IRecvPlayerFlag0Set(const void* msg, void*)
{
    return IPlayerFlag(msg, 1, 0, PARTY_MSG_PLAYER_FLAG0_SET, false);
}
int IRecvPlayerFlag0Cleared(const void* msg, void*)
{
    // The one flag message that accepts an unknown party without logging. A known party without
    // that player is still logged and dropped.
    return IPlayerFlag(msg, 0, 1, PARTY_MSG_PLAYER_FLAG0_CLEARED, true);
}
int IRecvPlayerFlag2Cleared(const void* msg, void*)
{
    return IPlayerFlag(msg, 0, 4, PARTY_MSG_PLAYER_FLAG2_CLEARED, false);
}
int IRecvPlayerFlag2Set(const void* msg, void*)
{
    // Flag 2 is bit 2, so its mask is 4. The masks of flags 0 and 1 are 1 and 2.
    return IPlayerFlag(msg, 4, 0, PARTY_MSG_PLAYER_FLAG2_SET, false);
}
int IRecvPlayerFlag1(const void* msg, void*)
{
    const bool on = IWords(msg)->w[2] != 0;
    // One of the two masks is 2 and the other 0, so a single broadcast serves both directions and
    // listeners read the new state from the entry.
    return IPlayerFlag(msg, on ? 2 : 0, on ? 0 : 2, PARTY_MSG_PLAYER_FLAG1, false);
}

// Removes a player and keeps the marks in step with the shifted indices. An unknown party is
// ignored without a log entry, whereas a known party that lacks the player is a protocol error.
int IRecvPlayerRemoved(const void* msg, void*)
{
    PartyCliContext* ctx = PartyCtx();
    const uint32_t partyId = IWords(msg)->w[0], playerId = IWords(msg)->w[1];
    PartyRec* party = PartyFind(partyId);
    if (!party)
        return 1;
    size_t index = 0;
    if (!IFindPlayer(party, playerId, &index))
        return IDrop("player remove: no such player", partyId, playerId);
    party->players.erase(party->players.begin() + (ptrdiff_t)index);
    if (party == ctx->own)
    {
        // The marked list holds player indices: the removed one goes, later ones move down.
        std::vector<uint32_t>& marked = ctx->markedPlayers;
        marked.erase(std::remove(marked.begin(), marked.end(), (uint32_t)index), marked.end());
        // With marks 3, 1, 2 and player 1 removed, the erase leaves 3, 2 and this loop turns them
        // into 2, 1. The comparison counts as 1 or 0, and the order from oldest to newest is kept.
        for (uint32_t& at : marked)
            at -= at > index;
    }
    PartyMarkChanged(party);
    // An agent id of 0 must not reach the refresh, because there it means every character.
    if (const uint32_t agent = CharCliPlayerGetAgent(playerId))
        PartyRefreshView(agent);
    PartyBroadcast(PARTY_MSG_PLAYER_REMOVED, {PartyShownId(partyId), playerId});
    return 1;
}

int IRecvBuildBegin(const void* msg, void*)
{
    PartyCliContext* ctx = PartyCtx();
    const uint32_t partyId = IWords(msg)->w[0];
    // There is room for one build at a time. A second begin is refused and the build in progress
    // goes on untouched.
    if (ctx->building)
        return IDrop("build: a party is already being built", ctx->building->partyId, partyId);
    ctx->building = std::make_unique<PartyRec>();
    ctx->building->partyId = partyId;
    return 1;
}

int IRecvBuildEnd(const void* msg, void*)
{
    PartyCliContext* ctx = PartyCtx();
    const uint32_t partyId = IWords(msg)->w[0];
    // The end must name the same party as the begin, and a mismatch leaves the build open.
    if (!ctx->building || ctx->building->partyId != partyId)
        return IDrop("build: no party of that id is being built", partyId);
    PartyRec* target = PartyFind(partyId);
    if (!target && !partyId)
        return IDrop("build: the own party is not known", partyId);
    // Taking the record out empties the building slot, so the next build can begin.
    std::unique_ptr<PartyRec> built = std::move(ctx->building);
    // A known party is updated in place: its record keeps its address, so the own pointer and the
    // incoming and outgoing lists stay valid. Minions, the party value and the list membership are
    // not part of a build and are kept.
    if (target)
    {
        target->players = std::move(built->players);
        target->henchmen = std::move(built->henchmen);
        target->heroes = std::move(built->heroes);
        PartyMarkChanged(target);
        if (target == ctx->own)
            ctx->markedPlayers.clear(); // the new player records carry no markers
    }
    else
    {
        // The id is the position in the vector: id 7 needs eight slots. Growing moves the owning
        // pointers but not the records, so raw pointers to other parties stay valid.
        if (ctx->parties.size() <= partyId)
            ctx->parties.resize(partyId + 1);
        // Makes the first query derive the member list and the indices for the new record.
        built->changed = true;
        ctx->parties[partyId] = std::move(built);
    }
    // A finished build sends no interface message; the character views are refreshed, and windows
    // learn of the party through the messages that follow, such as 434, 452 or 453.
    PartyRefreshView(0);
    return 1;
}

int IRecvMissionText(const void* msg, void*)
{
    // The payload lives on the stack and points into the message, so both last no longer than the
    // broadcast.
    const MissionTextPayload payload = {((const PyMsgText*)msg)->text};
    FrameBroadcastMsg(MISSION_MSG_TEXT_412, (uintptr_t)&payload, 0);
    return 1;
}

int IRecvFlag100(const void*, void*)
{
    PartyCtx()->flags |= PARTY_FLAG_100;
    PartyBroadcast(PARTY_MSG_FLAG_100, {});
    return 1;
}

int IRecvRedirect(const void*, void*)
{
    PartyCtx()->flags |= PARTY_FLAG_REDIRECT;
    PartyBroadcast(PARTY_MSG_REDIRECT, {});
    return 1;
}

int IRecvCancelWaitAnswer(const void* msg, void*)
{
    const uint32_t code = IWords(msg)->w[0];
    if (!ICodeValid(code, "cancel-wait answer"))
        return 1;
    PartyCtx()->flags &= ~PARTY_FLAG_CANCEL_WAIT_PENDING;
    IPostNotice(PARTY_MSG_CANCEL_WAIT_ANSWER, code);
    return 1;
}

int IRecvListInfo(const void* msg, void*)
{
    PartyCliContext* ctx = PartyCtx();
    const PyMsgListInfo* m = (const PyMsgListInfo*)msg;
    ctx->listInfo.values.Clear();
    // The count comes from the server, so it is capped at the array size of 16 here and again for
    // the records below.
    for (uint32_t at = 0; at < m->valueCount && at < PARTY_LIST_INFO_MAX; ++at)
        ctx->listInfo.values.Add(m->values[at]);
    ctx->listInfo.records.Clear();
    ctx->listInfo.records.Append(m->records, std::min<uint32_t>(m->recordCount, PARTY_LIST_INFO_MAX));
    // From now on PartyCliRequestListInfo answers from this copy and does not ask the server.
    ctx->contextFlags |= 1;
    PartyBroadcast(PARTY_MSG_LIST_INFO, {(uintptr_t)&ctx->listInfo});
    return 1;
}

// Follows the wait state and ties a membership lock to it: leaving 0 takes the lock, returning to
// 0 gives it back. A change between two other states, such as 1 to 2, stores the new state and
// updates the tournaments without a broadcast or a lock change.
int IRecvWaitState(const void* msg, void*)
{
    PartyCliContext* ctx = PartyCtx();
    const uint32_t state = IWords(msg)->w[0], flag = IWords(msg)->w[1];
    const char16_t* text = (const char16_t*)((const uint32_t*)msg + 3);
    if (!ITextValid(text))
        return IDrop("wait state: the text is not a coded string", state);
    // Leaving the wait needs a lock to release. Testing for it here, before the flags are touched,
    // keeps a dropped message from being half applied.
    if (!state && ctx->waitState && !ctx->membershipLocks)
        return IDrop("wait state: no membership lock is held", state);
    // This runs even if the state turns out to be unchanged, because the message also answers an
    // open join or cancel request.
    ctx->flags &= ~(PARTY_FLAG_CANCEL_WAIT_PENDING | PARTY_FLAG_JOIN_PENDING);
    ctx->flags = state && flag ? ctx->flags | PARTY_FLAG_NOTICE : ctx->flags & ~PARTY_FLAG_NOTICE;
    if (state == ctx->waitState)
        return 1;
    if (!ctx->waitState)
    {
        PartyTakeMembershipLock();
        PartyBroadcast(PARTY_MSG_WAITING, {1});
        // The text is shown on entering the wait and at no other time. Its value word is 0,
        // whereas message 443 sends a value of its own.
        if (text[0])
            PartyBroadcast(PARTY_MSG_TEXT_NOTICE, {(uintptr_t)text, flag, 0});
    }
    else if (!state)
    {
        PartyBroadcast(PARTY_MSG_WAITING, {0});
        PartyReleaseMembershipLock();
    }
    // Stored after the broadcasts, so a listener that reads the wait state during
    // PARTY_MSG_WAITING still sees the old one and should go by the payload. The tournament update
    // below does see the new state.
    ctx->waitState = state;
    PartyTournamentUpdate();
    return 1;
}

int IRecvPartyValue(const void* msg, void*)
{
    const uint32_t partyId = IWords(msg)->w[0], value = IWords(msg)->w[1];
    PartyRec* party = PartyFind(partyId);
    if (!party)
        return 1;
    party->value = value;
    PartyBroadcast(PARTY_MSG_VALUE, {PartyShownId(partyId), value});
    return 1;
}

int IRecvJoinCode(const void* msg, void*)
{
    const uint32_t code = IWords(msg)->w[0];
    if (!ICodeValid(code, "join answer"))
        return 1;
    // Three messages can answer a join or wait request: 483 with a notice code, 484 with a text of
    // its own and 485 with a reason. Each clears the join bit and sends the same interface
    // message.
    PartyCtx()->flags &= ~PARTY_FLAG_JOIN_PENDING;
    PartyBroadcast(PARTY_MSG_JOIN_ANSWER, {code, PARTY_REASON_NONE, (uintptr_t)PartyNoticeText(code)});
    return 1;
}

int IRecvJoinText(const void* msg, void*)
{
    const char16_t* text = ((const PyMsgText*)msg)->text;
    if (!ITextValid(text))
        return IDrop("join answer: the text is not a coded string", 0);
    PartyCtx()->flags &= ~PARTY_FLAG_JOIN_PENDING;
    // Code 81 stands in for a notice code the server did not send, and reason 8 says there is
    // none, so listeners have to take the text from the payload.
    PartyBroadcast(PARTY_MSG_JOIN_ANSWER, {PARTY_NOTICE_SEND, PARTY_REASON_NONE, (uintptr_t)text});
    return 1;
}

int IRecvJoinReason(const void* msg, void*)
{
    const uint32_t reason = IWords(msg)->w[0];
    if (reason >= PARTY_REASONS)
        return IDrop("join answer: reason beyond the table", reason);
    PartyCtx()->flags &= ~PARTY_FLAG_JOIN_PENDING;
    PartyBroadcast(PARTY_MSG_JOIN_ANSWER, {PARTY_NOTICE_SEND, reason, (uintptr_t)PartyReasonText(reason)});
    return 1;
}

int IRecvReason(const void* msg, void*)
{
    const uint32_t reason = IWords(msg)->w[0];
    if (reason >= PARTY_REASONS)
        return IDrop("reason notice: reason beyond the table", reason);
    // Unlike message 485 this answers no request, so no pending bit is cleared.
    PartyBroadcast(PARTY_MSG_REASON, {reason, (uintptr_t)PartyReasonText(reason)});
    return 1;
}

struct PartyHandler
{
    uint32_t id;
    MsgDispatchProc proc;
};
const PartyHandler s_partyHandlers[] = {
    {434, IRecvOwnParty},           {435, IRecvBattleEntry},         {436, IRecvBattleEntriesCleared},
    {437, IRecvBattleEntrySilent},  {438, IRecvBattleEntriesChanged}, {439, IRecvBattleEntryDeleted},
    {440, IRecvLockAnswer},         {441, IRecvLocked},              {442, IRecvUnlocked},
    {443, IRecvTextNotice},         {444, IRecvNotice},              {445, IRecvMode},
    {446, IRecvOption},             {447, IRecvHenchmanAdded},       {448, IRecvHenchmanRemoved},
    {449, IRecvHenchmenCleared},    {450, IRecvHeroAdded},           {451, IRecvHeroRemoved},
    {452, IRecvOutgoingAdded},      {453, IRecvIncomingAdded},       {454, IRecvOutgoingLeft1},
    {455, IRecvIncomingLeft0},      {456, IRecvIncomingLeft2},       {457, IRecvOutgoingLeft3},
    {458, IRecvLeader},             {459, IRecvPlayerAdded},         {460, IRecvPlayerFlag2Cleared},
    {461, IRecvPlayerFlag2Set},     {462, IRecvPlayerFlag0Set},      {463, IRecvPlayerFlag0Cleared},
    {464, IRecvPlayerRemoved},      {465, IRecvPlayerFlag1},         {466, IRecvBuildBegin},
    {467, IRecvBuildEnd},           {468, IRecvMissionText},         {469, IRecvFlag100},
    {470, IRecvCancelWaitAnswer},   {471, IRecvListInfo},            {472, IRecvRedirect},
    {473, IRecvWaitState},          {475, IRecvPartyValue},          {476, PartySearchRecvRequest},
    {477, PartySearchRecvRequestGone}, {478, PartySearchRecvEntry},  {479, PartySearchRecvOwn},
    {480, PartySearchRecvRemove},   {481, PartySearchRecvValuesCD},  {482, PartySearchRecvValuesEF},
    {483, IRecvJoinCode},           {484, IRecvJoinText},            {485, IRecvJoinReason},
    {486, IRecvReason},
};
// Compares the number of rows, not the ids. An id that appears in the descriptors but not here
// would be registered with a null handler.
static_assert(sizeof(s_partyHandlers) / sizeof(s_partyHandlers[0]) == PARTY_RECV_MESSAGES);

// ---- Commands ----

bool IOwn()
{
    return PartyCtx()->own != nullptr;
}

bool ILeader()
{
    return (PartyCtx()->flags & PARTY_FLAG_LEADER) != 0;
}

bool IPending()
{
    // Lock, unlock, join and wait requests share this test, so one open request of the three kinds
    // holds back all of them until the server answers it.
    return (PartyCtx()->flags & PARTY_FLAG_PENDING_MASK) != 0;
}

// Rules A and B: a refusal is shown in chat and as a notice.
int IRefuseNotice(uint32_t code)
{
    IPostNotice(PARTY_MSG_NOTICE, code);
    return 0;
}

// Rules C and D: a refusal clears the join bit and answers like the server would.
int IRefuseJoin(uint32_t code)
{
    PartyCtx()->flags &= ~PARTY_FLAG_JOIN_PENDING;
    PartyBroadcast(PARTY_MSG_JOIN_ANSWER, {code, PARTY_REASON_NONE, (uintptr_t)PartyNoticeText(code)});
    return 0;
}

int ISendOwnLeader(std::initializer_list<uint32_t> words)
{
    // The checks shared by the commands for which a refusal is silent: without an own party or
    // without the lead nothing is sent and no notice is shown.
    if (!IOwn() || !ILeader())
        return 0;
    PartySend(words);
    return 1;
}

bool IInList(const std::vector<PartyRec*>& list, uint32_t partyId)
{
    // Compares the stored ids and does not go through PartyFind, where 0 would stand for the own
    // party.
    for (const PartyRec* party : list)
        if (party->partyId == partyId)
            return true;
    return false;
}

struct PySendJoin
{
    uint32_t id;
    uint32_t index;
    char16_t name[PARTY_JOIN_NAME_CHARS];
};
struct PySendName
{
    uint32_t id;
    char16_t name[20];
};

// The character client's question for skills that target a party member: a player by id, any
// other agent by agent id, in the own party.
bool IIsOwnPartyMember(uint32_t playerId, uint32_t agent)
{
    return playerId ? PartyCliFindMemberByPlayer(0, playerId) != nullptr
                    : PartyCliFindMemberByAgent(0, agent) != nullptr;
}
} // namespace

MsgDispatchProc PartyCliHandler(uint32_t id)
{
    for (const PartyHandler& row : s_partyHandlers)
        if (row.id == id)
            return row.proc;
    return nullptr;
}

void PartyCliRegister()
{
    // The context slot comes first, since the handlers and commands registered below work on the
    // context kept in it.
    PartyCliContextRegister();
    static MsgRecvDesc recv[PARTY_RECV_MESSAGES];
    // The first word of a descriptor is its message id, which finds the handler. The two tables
    // are thus joined by id and their rows need not be in the same order.
    for (unsigned at = 0; at < PARTY_RECV_MESSAGES; ++at)
        recv[at] = {s_partyRecvDescs[at].cmds, s_partyRecvDescs[at].count, PartyCliHandler(s_partyRecvDescs[at].cmds[0])};
    MsgChannelRegister(0, nullptr, s_partySend, PARTY_SEND_MESSAGES, recv, PARTY_RECV_MESSAGES);
    CharCliSetPartyMemberProc(IIsOwnPartyMember);
    CharCliSetTeamAgentProc([](uint32_t party, uint32_t agent, bool joined)
                            { joined ? PartyCliAddMinion(party, agent) : PartyCliRemoveMinion(party, agent); });
    // The mission client words its tournament notice and its game-status notices by the party
    // this client keeps; the battle entries see the mission client's tournaments.
    static const MissionTournParty s_tournParty = {PartyCliIsInMatch, PartyCliIsWaiting, PartyCliIsLeader};
    MissionCliSetTournParty(&s_tournParty);
    MissionCliSetPartyIdSource(PartyCliGetPartyId);
    static const PartyCliTournaments s_tournaments = {
        [](uint32_t tournament, bool* flagged)
        {
            // Reports an unknown tournament as false and leaves *flagged as it was, so a caller
            // may read the flag only after a true result.
            if (!MissionCliTournGetItem(tournament))
                return false;
            *flagged = MissionCliTournIsFlagged(tournament) != 0;
            return true;
        },
        MissionCliTournUpdate,
    };
    PartyCliSetTournaments(&s_tournaments);
}

const MsgSendDesc* PartyCliGetSendTable(unsigned* count)
{
    *count = PARTY_SEND_MESSAGES;
    return s_partySend;
}

const MsgSendDesc* PartyCliGetRecvDescs(unsigned* count)
{
    *count = PARTY_RECV_MESSAGES;
    return s_partyRecvDescs;
}

int PartyCliRequestLock()
{
    if (!IOwn())
        return 0;
    // Later checks overwrite earlier ones, so the last that applies decides the code. A player who
    // is not the leader gets 56, but 43 if the party is already locked and 2 if a request is open.
    uint32_t code = ILeader() ? (uint32_t)PARTY_NOTICE_SEND : 56u;
    if (PartyCtx()->flags & PARTY_FLAG_LOCKED)
        code = 43;
    if (IPending())
        code = 2;
    if (code != PARTY_NOTICE_SEND)
        return IRefuseNotice(code);
    // Set before sending; the answers 440, 441 and 442 clear it, as does a new own party message.
    PartyCtx()->flags |= PARTY_FLAG_LOCK_PENDING;
    PartySend({152});
    return 1;
}

int PartyCliRequestUnlock()
{
    if (!IOwn())
        return 0;
    uint32_t code = ILeader() ? (uint32_t)PARTY_NOTICE_SEND : 56u;
    // The reverse of the test in PartyCliRequestLock: here a party that is not locked gives 43.
    // The order of the checks and the pending bit are the same.
    if (!(PartyCtx()->flags & PARTY_FLAG_LOCKED))
        code = 43;
    if (IPending())
        code = 2;
    if (code != PARTY_NOTICE_SEND)
        return IRefuseNotice(code);
    PartyCtx()->flags |= PARTY_FLAG_LOCK_PENDING;
    PartySend({153});
    return 1;
}

int PartyCliJoinBattle(uint32_t index, const char16_t* name)
{
    PartyCliContext* ctx = PartyCtx();
    if (!IOwn())
        return 0;
    // Index 0 means no entry. As the checks below overwrite one another, a player who does not
    // lead gets 56 for a locked party but 43 for one that is not locked, and an open request gives
    // 2 in every case.
    uint32_t code = index && PartyCliGetBattleEntry(index) ? (uint32_t)PARTY_NOTICE_SEND : 43u;
    if (!ILeader())
        code = 56;
    if (!(ctx->flags & PARTY_FLAG_LOCKED))
        code = 43;
    if (ctx->waitState)
        code = 43;
    if (IPending())
        code = 2;
    if (code != PARTY_NOTICE_SEND)
        return IRefuseJoin(code);
    ctx->flags |= PARTY_FLAG_JOIN_PENDING;
    // The name starts out zeroed, so a null name is sent as an empty text and the characters
    // behind a short name are 0.
    PySendJoin record = {164, index, {}};
    if (name)
        StrCopy(record.name, name, PARTY_JOIN_NAME_CHARS);
    PartySendRecord(&record, sizeof(record));
    return 1;
}

int PartyCliJoinBattleByTournament(uint32_t tournament)
{
    unsigned cursor = 0;
    // If no visible entry matches, the index stays 0, and PartyCliJoinBattle refuses it and tells
    // the player. With several matches the first one is taken.
    uint32_t index = 0;
    while (const PartyBattleEntry* entry = PartyCliBattleEntryIterate(&cursor))
        if (entry->tournament == tournament)
        {
            index = entry->index;
            break;
        }
    return PartyCliJoinBattle(index, u"");
}

int PartyCliRequestListInfo()
{
    PartyCliContext* ctx = PartyCtx();
    // Once the list has arrived it is broadcast again from memory. The windows receive the same
    // message as after an answer from the server; the 0 tells the caller that nothing was sent.
    if (ctx->contextFlags & 1)
    {
        PartyBroadcast(PARTY_MSG_LIST_INFO, {(uintptr_t)&ctx->listInfo});
        return 0;
    }
    PartySend({154});
    return 1;
}

int PartyCliSetOptionFlag(uint32_t value)
{
    PartyCliContext* ctx = PartyCtx();
    if (!IOwn())
        return 0;
    // The flag is changed at once, without waiting for the server and without a broadcast.
    // PARTY_MSG_OPTION follows when message 446 arrives. The lead is not needed.
    ctx->flags = value ? ctx->flags | PARTY_FLAG_OPTION : ctx->flags & ~PARTY_FLAG_OPTION;
    PartySend({155, value});
    return 1;
}

int PartyCliAcceptInvite(uint32_t partyId)
{
    // An invitation can be accepted while its party is in the incoming list. The list is not
    // touched here; the party leaves it when the server says so.
    if (!IInList(PartyCtx()->incoming, partyId))
        return 0;
    return ISendOwnLeader({156, partyId});
}

int PartyCliCancelInvite(uint32_t partyId)
{
    if (!IInList(PartyCtx()->outgoing, partyId))
        return 0;
    return ISendOwnLeader({157, partyId});
}

int PartyCliDeclineInvite(uint32_t partyId)
{
    if (!IInList(PartyCtx()->incoming, partyId))
        return 0;
    return ISendOwnLeader({158, partyId});
}

int PartyCliAddHenchman(uint32_t agentId)
{
    return ISendOwnLeader({159, agentId});
}

int PartyCliInvitePlayer(uint32_t playerId)
{
    return ISendOwnLeader({160, playerId});
}

int PartyCliInviteByName(const char16_t* name)
{
    if (!IOwn() || !ILeader() || !name)
        return 0;
    // The zeroed record supplies an empty rest behind a short name.
    PySendName record = {161, {}};
    StrCopy(record.name, name, 20);
    PartySendRecord(&record, sizeof(record));
    return 1;
}

int PartyCliLeaveParty()
{
    const PartyRec* own = PartyCtx()->own;
    // Minions do not count. A player alone, or with nothing but minions, has no party to leave,
    // while one player and one henchman make 2 and may send. The lead is not needed.
    if (!own || own->players.size() + own->henchmen.size() + own->heroes.size() < 2)
        return 0;
    PartySend({162});
    return 1;
}

int PartyCliEnterWait(uint32_t mission, uint32_t valueA, uint32_t valueB)
{
    PartyCliContext* ctx = PartyCtx();
    // An existing wait outranks a missing lead, and an open request outranks both. A player
    // without an own party passes this point only with the leader flag set and is then turned away
    // silently.
    uint32_t code = ctx->waitState ? 43u : ILeader() ? (uint32_t)PARTY_NOTICE_SEND : 56u;
    if (IPending())
        code = 2;
    if (code != PARTY_NOTICE_SEND)
        return IRefuseJoin(code);
    if (!IOwn())
        return 0;
    ctx->flags |= PARTY_FLAG_JOIN_PENDING;
    // Without a mission just value B is sent and value A is left unused. The join bit covers both
    // forms, as the same answers settle them.
    if (mission == PARTY_MISSION_NONE)
        PartySend({165, valueB});
    else
        PartySend({166, mission, valueA, valueB});
    return 1;
}

int PartyCliRequestRedirect()
{
    PartyCliContext* ctx = PartyCtx();
    // The mask 0xA7 joins leader 0x80, redirect 0x20 and the three pending bits 0x07; the first
    // two must be set and the rest clear. Flags of 0xE0 give 0xA0 and pass, the locked bit being
    // ignored, while 0xA4 has a join pending and is refused.
    if ((ctx->flags & 0xA7) != (PARTY_FLAG_LEADER | PARTY_FLAG_REDIRECT) || ctx->waitState)
        return 0;
    ctx->flags |= PARTY_FLAG_JOIN_PENDING;
    PartySend({167});
    return 1;
}

int PartyCliCancelWait()
{
    PartyCliContext* ctx = PartyCtx();
    // An open lock request does not stand in the way, so this tests two of the three pending bits
    // and does not use IPending. The refusal comes before the party check and is shown even
    // without an own party.
    if (ctx->flags & (PARTY_FLAG_CANCEL_WAIT_PENDING | PARTY_FLAG_JOIN_PENDING))
        return IRefuseNotice(43);
    if (!IOwn())
        return 0;
    ctx->flags |= PARTY_FLAG_CANCEL_WAIT_PENDING;
    PartySend({163});
    return 1;
}

int PartyCliRemoveHenchman(uint32_t agentId)
{
    return ISendOwnLeader({168, agentId});
}

// The request's field is 16 bits wide: a player id beyond it would name another player.
int PartyCliKickPlayer(uint32_t playerId)
{
    // Id 65541, cut to 16 bits, would arrive as 5. The command is therefore refused before the
    // party and leader checks.
    if (playerId > 0xFFFF)
    {
        LogMsg(LOG_ERROR, "Party: player %u cannot be named in a kick request", playerId);
        return 0;
    }
    return ISendOwnLeader({169, playerId});
}

int PartyCliSend175(uint32_t value)
{
    // Any member of an own party may send this. No pending bit is set and nothing is stored, so
    // repeated calls are all sent.
    if (!IOwn())
        return 0;
    PartySend({175, value});
    return 1;
}
