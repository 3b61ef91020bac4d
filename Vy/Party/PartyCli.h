// The party client: what the game server tells the player about parties (the own party, other
// parties seen through invitations, the party being assembled from the server's messages, the
// joinable battle entries, the membership locks and the wait state) and the party search (posted
// entries, the own entry and the requests between entries).
//
// The state lives in one context per property context (slot PROP_SLOT_PARTY). PartyCliRegister,
// once at start-up, registers the slot and the party messages of the game channel (send ids
// 152-175, receive ids 434-486 without 474; the travel commands 176-178 belong to the interface's
// travel handler). Handlers apply one change and tell the windows with game-wide interface
// messages (PARTY_MSG_*): payloads are arrays of uintptr_t words (numbers, or pointers to the
// stored records and to coded texts) valid during the broadcast; messages without a payload carry
// a null record. A party id in a payload is sent as 0 when it names the own party.
//
// Party id 0 in every call means the own party. Record pointers stay valid until the next
// message of the party protocol.
//
// Commands check the state locally first: a refused command sends nothing; refusals of the lock,
// unlock and cancel-wait commands are posted to chat channel 10 and broadcast as
// PARTY_MSG_NOTICE {code, text}; refusals of the join and wait commands as PARTY_MSG_JOIN_ANSWER
// {code, 8, text}. Commands answer 1 when sent.
//
// Threads: the game client's event-context thread; no locks. Failure: server values that break
// the protocol (an unknown party, player or search entry where one must exist, a list or build out
// of order, a lock released that was never taken, codes beyond their tables, texts that are not
// coded strings) are logged at severity 2 and the message is dropped with the state unchanged.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

struct MsgSendDesc;

enum : unsigned
{
    PARTY_SEND_MESSAGES = 24,
    PARTY_RECV_MESSAGES = 52,
    PARTY_BATTLE_ENTRIES_MAX = 20, // stored battle entries at most
    PARTY_LIST_INFO_MAX = 16,
    PARTY_NOTICE_CODES = 81,
    PARTY_NOTICE_SEND = 81, // the command is sent; never shown
    PARTY_REASONS = 8,
    PARTY_REASON_NONE = 8,
    PARTY_HENCHMAN_NAME_CHARS = 20,
    PARTY_BATTLE_NAME_CHARS = 32,
    PARTY_JOIN_NAME_CHARS = 64,
    PARTY_SEARCH_TEXT_CHARS = 32,
    PARTY_SEARCH_NAME_CHARS = 20,
    PARTY_MISSION_NONE = 877, // MISSIONS
};

// The party-client flag word (PartyCliGetFlags).
enum : uint32_t
{
    PARTY_FLAG_LOCK_PENDING = 0x001,
    PARTY_FLAG_CANCEL_WAIT_PENDING = 0x002,
    PARTY_FLAG_JOIN_PENDING = 0x004,
    PARTY_FLAG_NOTICE = 0x008,
    PARTY_FLAG_OPTION = 0x010,
    PARTY_FLAG_REDIRECT = 0x020,
    PARTY_FLAG_LOCKED = 0x040,
    PARTY_FLAG_LEADER = 0x080,
    PARTY_FLAG_100 = 0x100,
    PARTY_FLAG_PENDING_MASK = 0x007,
};

// Interface messages.
enum : uint32_t
{
    PARTY_MSG_OWN_PARTY = 0x10000114,       // {party id as received, leader}
    PARTY_MSG_MARKER = 0x10000115,          // {player id, value, cleared player id}
    PARTY_MSG_BATTLE_ENTRIES = 0x10000116,
    PARTY_MSG_LOCK_ANSWER = 0x10000117,     // {code, text}
    PARTY_MSG_LOCKED = 0x10000118,          // {0/1}
    PARTY_MSG_NOTICE = 0x10000119,          // {code, text}
    PARTY_MSG_OPTION = 0x1000011a,          // {value}
    PARTY_MSG_HENCHMAN_ADDED = 0x1000011b,  // {party, entry}
    PARTY_MSG_HENCHMAN_REMOVED = 0x1000011c, // {party, agent id}
    PARTY_MSG_HENCHMEN_CLEARED = 0x1000011d, // {party}
    PARTY_MSG_HERO_ADDED = 0x1000011e,      // {party, entry}
    PARTY_MSG_HERO_REMOVED = 0x1000011f,    // {party, agent id, value, removed hero's value A}
    PARTY_MSG_INCOMING_ADDED = 0x10000120,  // {party}
    PARTY_MSG_OUTGOING_ADDED = 0x10000121,  // {party}
    PARTY_MSG_LEADER = 0x10000122,
    PARTY_MSG_PLAYER_ADDED = 0x10000123,    // {party, entry}
    PARTY_MSG_PLAYER_FLAG0_SET = 0x10000124, // {party, entry}
    PARTY_MSG_PLAYER_FLAG2_CLEARED = 0x10000125,
    PARTY_MSG_PLAYER_FLAG0_CLEARED = 0x10000126,
    PARTY_MSG_PLAYER_FLAG2_SET = 0x10000127,
    PARTY_MSG_PLAYER_REMOVED = 0x10000128,  // {party, player id}
    PARTY_MSG_PLAYER_FLAG1 = 0x10000129,    // {party, entry}
    PARTY_MSG_MEMBERSHIP_LOCK = 0x1000012a, // {1 first lock taken, 0 last released}
    PARTY_MSG_FLAG_100 = 0x1000012b,
    PARTY_MSG_CANCEL_WAIT_ANSWER = 0x1000012c, // {code, text}
    PARTY_MSG_TEXT_NOTICE = 0x1000012d,     // {text, flag, value}
    PARTY_MSG_LIST_INFO = 0x1000012e,       // {pointer to the PartyListInfo}
    PARTY_MSG_REDIRECT = 0x1000012f,
    PARTY_MSG_WAITING = 0x10000130,         // {0/1}
    PARTY_MSG_LIST_LEFT = 0x10000131,       // {party, reason 0-3}
    PARTY_MSG_VALUE = 0x10000132,           // {party, value}
    PARTY_MSG_SEARCH_ADDED = 0x10000133,    // {entry}
    PARTY_MSG_SEARCH_OWN = 0x10000134,      // {entry id}
    PARTY_MSG_SEARCH_REMOVED = 0x10000135,  // {entry id}
    PARTY_MSG_SEARCH_CHANGED = 0x10000136,  // {entry, 0 whole, 1 values C and D, else bits 4 E, 2 F}
    PARTY_MSG_SEARCH_REQUEST_IN = 0x10000137, // {entry id}
    PARTY_MSG_SEARCH_REQUEST_GONE = 0x10000138, // {entry id}
    PARTY_MSG_SEARCH_REQUEST_OUT = 0x10000139, // {entry id}
    PARTY_MSG_JOIN_ANSWER = 0x1000013a,     // {code, reason (8 none), text}
    PARTY_MSG_MINION_ADDED = 0x1000013b,    // {party, pointer to the agent id}
    PARTY_MSG_MINION_REMOVED = 0x1000013c,  // {party, agent id}
    PARTY_MSG_REASON = 0x1000013e,          // {reason, text}
};

struct PartyPlayer
{
    uint32_t playerId;
    uint32_t marker; // own party only; 0 unmarked
    uint32_t flags;  // bits 0-2 (PartyCliPlayerHasFlag2 reads bit 1)
};

struct PartyHenchman
{
    uint32_t agentId;
    char16_t name[PARTY_HENCHMAN_NAME_CHARS];
    uint32_t valueA;
    uint32_t valueB;
};

struct PartyHero
{
    uint32_t agentId;
    uint32_t ownerPlayerId;
    uint32_t valueA;
    uint32_t reserved[2];
    uint32_t valueB;
};

enum : uint32_t
{
    PARTY_MEMBER_PLAYER = 0,
    PARTY_MEMBER_AGENT = 1,
};

struct PartyMember
{
    uint32_t position;
    uint32_t kind;
    uint32_t id; // player id or agent id
};

// The list the server offers the leader to start from (message 471): mission ids, then records
// of three words (a choice's value and its name and description texts). The mission selection
// window reads the two arrays, one after the other, as its offer.
struct PartyListInfoRecord
{
    uint32_t words[3];
};
struct PartyListInfo
{
    TArray<uint32_t> values{64};
    TArray<PartyListInfoRecord> records{64};
};

struct PartyBattleEntry
{
    uint32_t index;
    uint32_t kind;
    char16_t name[PARTY_BATTLE_NAME_CHARS];
    uint32_t valueA;
    uint32_t valueB;
    uint32_t tournament; // 0 none
};

struct PartySearchEntry
{
    uint32_t entryId;
    uint32_t valueE, valueF, valueA, valueB, valueC, valueD;
    char16_t text[PARTY_SEARCH_TEXT_CHARS];
    char16_t name[PARTY_SEARCH_NAME_CHARS];
    uint32_t valueG, valueH, valueI, valueJ;
};

void PartyCliRegister();

// The slot alone (PartyCliRegister includes it): returns the slot index.
struct PartyCliContext;
PartyCliContext* PartyCliContextCreate();
void PartyCliContextDestroy(PartyCliContext* context); // null is ignored
PartyCliContext* PartyCliContextGet();                  // null in a context without slots
unsigned PartyCliContextRegister();

const MsgSendDesc* PartyCliGetSendTable(unsigned* count);
const MsgSendDesc* PartyCliGetRecvDescs(unsigned* count);

// What the agent view is told: every character's view refreshed (agent 0) or one agent's.
using PartyCliViewProc = void (*)(uint32_t agent);
void PartyCliSetViewProc(PartyCliViewProc proc);
// The mission client's tournaments as the battle entries see them: whether a tournament of that
// id is known and, when it is, whether its flag is set; and the update after a change of the mode
// or the wait state. Null (the default): no tournament is known and there is nothing to update.
struct PartyCliTournaments
{
    bool (*find)(uint32_t tournament, bool* flagged);
    void (*update)();
};
void PartyCliSetTournaments(const PartyCliTournaments* tournaments);

// ---- State ----
uint32_t PartyCliGetFlags();
uint32_t PartyCliGetPartyId();
int PartyCliIsLeader();
int PartyCliIsLocked();
int PartyCliIsMembershipLocked();
unsigned PartyCliGetMembershipLockCount();
int PartyCliGetOptionFlag();
int PartyCliGetFlag100();
int PartyCliIsWaiting();
int PartyCliIsInMatch();
uint32_t PartyCliGetWaitState();

// ---- Party records ----
unsigned PartyCliGetPlayerCount(uint32_t partyId);
unsigned PartyCliGetHenchmanCount(uint32_t partyId);
unsigned PartyCliGetHeroCount(uint32_t partyId);
unsigned PartyCliGetMinionCount(uint32_t partyId);
const PartyPlayer* PartyCliGetPlayer(uint32_t partyId, unsigned index);
const PartyHenchman* PartyCliGetHenchman(uint32_t partyId, unsigned index);
const PartyHero* PartyCliGetHero(uint32_t partyId, unsigned index);
const uint32_t* PartyCliGetMinion(uint32_t partyId, unsigned index);
bool PartyCliFindPlayer(uint32_t partyId, uint32_t playerId, unsigned* index);
bool PartyCliFindHenchman(uint32_t partyId, uint32_t agentId, unsigned* index);
bool PartyCliFindHero(uint32_t partyId, uint32_t agentId, uint32_t* owner);
uint32_t PartyCliGetPartyValue(uint32_t partyId);
// The member list: players in order, each followed by the heroes it commands, then henchmen,
// then minions.
const PartyMember* PartyCliGetMember(uint32_t partyId, unsigned position);
const PartyMember* PartyCliFindMemberByAgent(uint32_t partyId, uint32_t agentId);
const PartyMember* PartyCliFindMemberByPlayer(uint32_t partyId, uint32_t playerId);
// Bit 1 of the player's flags; 1 for an unknown party or a player not in it.
int PartyCliPlayerHasFlag2(uint32_t partyId, uint32_t playerId);
bool PartyCliIsInOutgoingParty(uint32_t playerId);
void PartyCliGetIncomingPartyIds(TArray<uint32_t>* ids);
void PartyCliGetOutgoingPartyIds(TArray<uint32_t>* ids);
// The n-th most recently marked own-party player (0 the newest), or null.
const PartyPlayer* PartyCliGetMarkedPlayer(unsigned n);
const PartyBattleEntry* PartyCliGetBattleEntry(unsigned index);
// The next visible battle entry at or after *cursor; the cursor moves past it. Null at the end.
const PartyBattleEntry* PartyCliBattleEntryIterate(unsigned* cursor);
unsigned PartyCliGetBattleEntryCount();
// The character client's calls.
void PartyCliSetPlayerMarker(uint32_t playerId, uint32_t value);
void PartyCliAddMinion(uint32_t partyId, uint32_t agentId);
void PartyCliRemoveMinion(uint32_t partyId, uint32_t agentId);
// Forgets every party, entry, flag and lock (leaving a game server); the mode, the own search
// entry and its request bits stay. No interface message.
void PartyCliReset();

// ---- Commands ----
int PartyCliRequestLock();
int PartyCliRequestUnlock();
int PartyCliJoinBattle(uint32_t index, const char16_t* name);
int PartyCliJoinBattleByTournament(uint32_t tournament);
int PartyCliRequestListInfo(); // 0 when answered from memory
int PartyCliSetOptionFlag(uint32_t value);
int PartyCliAcceptInvite(uint32_t partyId);
int PartyCliCancelInvite(uint32_t partyId);
int PartyCliDeclineInvite(uint32_t partyId);
int PartyCliAddHenchman(uint32_t agentId); // an invitable character as henchman
int PartyCliInvitePlayer(uint32_t playerId);
int PartyCliInviteByName(const char16_t* name);
int PartyCliLeaveParty();
int PartyCliEnterWait(uint32_t mission, uint32_t valueA, uint32_t valueB);
int PartyCliRequestRedirect();
int PartyCliCancelWait();
int PartyCliRemoveHenchman(uint32_t agentId);
int PartyCliKickPlayer(uint32_t playerId); // 0 for an id beyond the request's 16 bits
int PartyCliSend175(uint32_t value);

// ---- Search ----
const PartySearchEntry* PartyCliSearchGetEntry(uint32_t entryId);
const PartySearchEntry* PartyCliSearchIterate(unsigned* cursor);
uint32_t PartyCliSearchGetOwnEntry();
bool PartyCliSearchHasSentRequest(uint32_t entryId);
bool PartyCliSearchHasReceivedRequest(uint32_t entryId);
int PartyCliSearchPost(uint32_t value, const char16_t* text, uint32_t entryId);
int PartyCliSearchWithdraw();
int PartyCliSearchRequest(uint32_t entryId);
int PartyCliSearchCancelRequest(uint32_t entryId);
int PartyCliSearchSetOwnValue(uint32_t value);
