// The party client's context and records (module-internal).
#pragma once

#include "Base/Rtl/Array.h"
#include "Net/Msg/Msg.h"
#include "Vy/Party/PartyCli.h"

#include <initializer_list>
#include <memory>
#include <vector>

enum : uint32_t
{
    PARTY_LIST_NONE = 0,
    PARTY_LIST_INCOMING = 1,
    PARTY_LIST_OUTGOING = 2,
};

struct PartyIndexPair
{
    uint32_t id;
    uint32_t position;
};

struct PartyRec
{
    uint32_t partyId = 0;
    std::vector<PartyPlayer> players;
    std::vector<PartyHenchman> henchmen;
    std::vector<PartyHero> heroes;
    std::vector<uint32_t> minions;
    // Derived from the four arrays above on the first query after a change.
    std::vector<PartyMember> members;
    std::vector<PartyIndexPair> agentIndex;  // sorted by agent id
    std::vector<PartyIndexPair> playerIndex; // sorted by player id
    uint32_t value = 0;
    bool changed = false;
    uint32_t list = PARTY_LIST_NONE;
};

struct PartySearchState
{
    uint32_t ownEntry = 0;
    std::vector<uint32_t> sent;     // bit n: the own entry asked entry n
    std::vector<uint32_t> received; // bit n: entry n asked the own entry
    std::vector<std::unique_ptr<PartySearchEntry>> entries;
};

struct PartyCliContext
{
    uint32_t contextFlags = 0; // bit 0: the list information has arrived
    std::vector<std::unique_ptr<PartyBattleEntry>> battleEntries; // by entry index
    uint32_t flags = 0;
    uint32_t mode = 0;
    std::vector<PartyRec*> incoming; // in link order
    std::vector<PartyRec*> outgoing;
    uint32_t membershipLocks = 0;
    std::vector<std::unique_ptr<PartyRec>> parties; // by party id; slot 0 unused
    std::unique_ptr<PartyRec> building;
    PartyRec* own = nullptr;
    uint32_t waitState = 0;
    std::vector<uint32_t> markedPlayers; // own-party player indices, oldest first
    PartyListInfo listInfo;
    PartySearchState search;
};

PartyCliContext* PartyCtx();
// Party id 0: the own party; otherwise the stored party of that id, or null.
PartyRec* PartyFind(uint32_t partyId);
// The id an interface message carries: 0 for the own party.
uint32_t PartyShownId(uint32_t partyId);
void PartyMarkChanged(PartyRec* party);
void PartyBroadcast(uint32_t msg, std::initializer_list<uintptr_t> words);
void PartySend(std::initializer_list<uint32_t> words);
void PartySendRecord(const void* record, unsigned bytes);
void PartyRefreshView(uint32_t agent); // 0: every character
void PartyTournamentUpdate();
bool PartyTournamentFind(uint32_t tournament, bool* flagged);
void PartyTakeMembershipLock();
bool PartyReleaseMembershipLock(); // false (logged) when none is held
void PartyDeleteBattleEntries();
bool PartyBattleEntryVisible(const PartyBattleEntry& entry);
// A notice code's coded text (codes 0-80); reasons 0-7 likewise.
const uint16_t* PartyNoticeText(uint32_t code);
const uint16_t* PartyReasonText(uint32_t reason);

// Search (PartySearch.cpp).
void PartySearchReset(PartySearchState* search);
int PartySearchRecvRequest(const void* msg, void* context);
int PartySearchRecvRequestGone(const void* msg, void* context);
int PartySearchRecvEntry(const void* msg, void* context);
int PartySearchRecvOwn(const void* msg, void* context);
int PartySearchRecvRemove(const void* msg, void* context);
int PartySearchRecvValuesCD(const void* msg, void* context);
int PartySearchRecvValuesEF(const void* msg, void* context);

// Handlers of the party messages (PartyMsg.cpp), by receive id.
MsgDispatchProc PartyCliHandler(uint32_t id);
