// The character client's context and the handlers of the messages it applies (module-internal).
#pragma once

#include "Net/Msg/Msg.h"
#include "Vy/Char/CharCli.h"

#include <memory>
#include <string>
#include <vector>


class CCharacter;
class CCharObserver;

struct CharRecvHandler
{
    uint32_t id;
    MsgDispatchProc proc;
};
struct CharRecvHandlers
{
    const CharRecvHandler* rows;
    unsigned count;
};
// The messages this client applies, one table per topic; every other receive row accepts its
// message unchanged.
extern const CharRecvHandlers g_charStatHandlers;
extern const CharRecvHandlers g_charPlayerHandlers;
extern const CharRecvHandlers g_charAttribHandlers;

// Drops an agent's attribute state and profession entry (the agent was released).
void CharCliAttribRelease(uint32_t agent);
void CharCliProfessionRelease(uint32_t agent);
void CharCliBuffRelease(uint32_t agent);
extern const CharRecvHandlers g_charBuffHandlers;
extern const CharRecvHandlers g_charAgentHandlers;
extern const CharRecvHandlers g_charSkillHandlers;
extern const CharRecvHandlers g_charHeroHandlers;
extern const CharRecvHandlers g_charTextHandlers;
extern const CharRecvHandlers g_charDialogHandlers;
extern const CharRecvHandlers g_charQuestHandlers;
extern const CharRecvHandlers g_charMapHandlers;
extern const CharRecvHandlers g_charScoreHandlers;
extern const CharRecvHandlers g_charObserveHandlers;
CCharObserver* CharObserverCreate();
void CharObserverDestroy(CCharObserver* observer);
void CharObserverReset(CCharObserver* observer);
// The skill bar, hero and pet records of a released agent go (message 248, agent clean-up).
void CharCliSkillRelease(uint32_t agent);
void CharCliHeroRelease(uint32_t agent);
// Agent event 37 for an active hero: the level of its pool entry.
void CharCliHeroSetLevel(uint32_t agent, uint32_t level);
// Message 62: the agent leaves the party-search list.
void CharCliPartySearchForget(uint32_t agent);
// Runs the callback where the agent view's event queue reaches now (at once without a queue).
void CharCliQueueCallback(void (*callback)());
// Preloads the effect models of a skill (on a game map).
void CharCliSkillPreloadEffects(uint32_t skill);

// Clears an agent's per-agent record (its character went and it is no announced agent).
void CharCliAgentRecordClear(uint32_t agent);
// Hands a call to the registered agent view; nothing without one.
void CharCliAgentViewNotify(const CharAgentViewCall& call);
// The item type of an item through the registered lookup; 0 without one.
uint32_t CharCliItemGetType(uint32_t item);

// Players, monster classes and per-agent records.
struct CharCliPlayer
{
    uint32_t agent;
    uint32_t classData[8];
    std::vector<uint16_t> name; // coded display name; empty when none
    std::u16string charName;
    bool hasName;
    uint32_t link;
    uint32_t title;
    uint32_t flags;
    uint32_t linkPlayerId;
    uint32_t linkValue;
    std::vector<uint32_t> linked;
};
struct CharCliMonster
{
    uint32_t classData[8];
    std::vector<uint16_t> name;
    std::vector<uint32_t> compositeIds;
};
struct CharCliAgentRec
{
    uint32_t compositeData;
    uint32_t fileId[5];
    uint32_t dye[5];
    uint32_t classWord7;
    uint32_t classCode;
    std::u16string name;
};
struct CharCliAgentDisplay
{
    uint32_t agent;
    uint32_t teamToken;
    uint32_t classId;
};
struct CharAttribMod
{
    uint32_t sequence;
    uint32_t attrib;
    int32_t baseDelta;
    int32_t pointsDelta;
};
struct CharAttribState
{
    uint32_t agent;
    CharAttrib attrib[CHAR_ATTRIB_IDS];
    std::vector<CharAttribMod> mods;
    std::vector<uint32_t> freeSequences;
    uint32_t nextSequence;
    std::vector<uint32_t> attribList;
    int32_t pointsAvail;
    int32_t pointsTotal;
    uint64_t listedMask; // the ids in attribList
    uint64_t zeroMask;   // the ids whose rank and value are both 0
};
struct CharProfession
{
    uint32_t agent;
    uint32_t primary;
    uint32_t secondary;
    uint32_t secondaryBits;
};
struct CharBuffState
{
    uint32_t agent;
    std::vector<BuffSource> sources; // sorted by buffId
    std::vector<BuffTarget> targets; // sorted by buffId
};
struct CharAcctName
{
    CharAcctNameData data;
    std::u16string name;
};
struct CharPendingUse
{
    uint32_t key; // (skill << 16) + copy
    uint32_t refCount;
};
struct CharHotKeyState
{
    uint32_t agent;
    CharHotKey hotKey[CHAR_SKILL_HOTKEYS];
    uint32_t disabledMask;
    std::vector<CharPendingUse> pending; // sorted by key
    uint32_t activeHotKey;
};
struct CharPetRec
{
    CharPet pet;
    std::u16string name;
};
struct CharSkillInventory
{
    std::vector<uint32_t> owned;  // bit set by skill id
    std::vector<uint32_t> second; // message 211's set
    std::vector<std::pair<uint32_t, uint32_t>> counts; // {skill, copies >= 2}, sorted
    std::vector<uint32_t> unlockLists[2];
};
struct CharChallenge
{
    uint32_t id;
    uint32_t flags;
    std::u16string name, text2, text3; // coded
    uint32_t value;
    CharLocation location;
    uint32_t mapId;
    std::u16string desc1, desc2;
};
struct CharQuestGroup
{
    uint32_t id;
    std::u16string name;
    uint32_t flags;
};
struct CharMarkerRec
{
    CharMarker marker; // name points into the text below
    std::u16string name;
};
struct CharTitleTierRec
{
    CharTitleTier tier;
    std::u16string name;
};
struct CharTitleRec
{
    CharTitle title;
    std::u16string pointsFormat, tierFormat;
    bool defined;
};
struct CharQuestTables
{
    std::vector<CharChallenge> challenges; // sorted by id
    uint32_t activeChallenge = 0;
    std::vector<uint32_t> doneBits;
    std::vector<CharQuestGroup> groups; // sorted by id
    std::vector<CharNoticeEntry> notices;
    std::vector<uint32_t> noticeBits;
    std::vector<CharMarkerRec> markers; // by marker id; id 0 is a free entry
    std::vector<uint32_t> completion[5];
    CharMapDims mapDims = {};
    std::vector<uint32_t> mapBits;
    std::vector<uint32_t> mapFlags; // by map id; no server message fills it yet
    std::vector<uint8_t> mapInit;
    CharMapDims mapInitDims = {};
    uint32_t mapInitOffset = 0;
    std::vector<uint32_t> scoreWords;
    std::vector<std::vector<uint32_t>> scoreSeries; // three words a slice
    uint32_t scoreSlices = 0;
    std::vector<CharTitleTierRec> tiers;
    std::vector<CharTitleRec> titles;
};
struct CharCliTables
{
    CharQuestTables quest;
    std::vector<CharHotKeyState> hotKeys;           // sorted by agent
    std::vector<uint32_t> adrenalineUpdates;        // agents waiting for the deferred update
    CharSkillInventory skills;
    std::vector<CharHeroData> heroPool;             // sorted by hero
    std::vector<CharHero> heroes;                   // sorted by agent
    std::vector<CharPetRec> pets;                   // sorted by agent
    std::vector<std::pair<uint32_t, uint32_t>> morale; // {agent, morale}, sorted
    std::vector<uint32_t> partySearchAgents;        // sorted
    std::unique_ptr<CharAcctName> acctName;
    std::vector<CharBuffState> buffs;                           // sorted by agent
    std::vector<std::pair<uint32_t, uint32_t>> effectValues;    // {agent, value}, unordered
    uint32_t mapCounter = 0, mapShown = 0;
    std::vector<CharAttribState> attribs;      // sorted by agent
    std::vector<CharProfession> professions;   // sorted by agent
    std::vector<CharCliPlayer> players;
    std::vector<CharCliMonster> monsters;
    std::vector<CharCliAgentRec> agents;
    std::vector<CharCliAgentDisplay> display; // sorted by agent
    std::u16string ownName;
    bool hasOwnName = false;
    std::vector<uint32_t> statusWords; // by agent id
    std::vector<uint32_t> tintWords;   // by agent id
    uint32_t eventStash[5] = {};       // agent events 23 to 27
    // Text relays and dialogs.
    std::vector<uint16_t> pendingText;  // message 93 pieces with the terminator; empty when none
    std::vector<uint16_t> pendingText2; // message 128 pieces
    std::vector<uint32_t> requestedFiles; // sorted
    std::vector<std::pair<uint32_t, std::u16string>> textList;
    std::vector<uint32_t> accumIntList[2];
    uint32_t dialogAgent = 0;
    uint32_t dialogNew = 0;
};

struct CharStat
{
    uint32_t pending;
    uint32_t shown;
};

struct CharCliContext
{
    CharMapPoint mapTarget;
    uint32_t mapTargetWord;
    uint32_t clientFlags;
    uint32_t agentValues[4];
    uint32_t agentEventValue;
    CharMapPoint reportedPosition;
    uint32_t reportedWord;
    uint32_t pendingStat;
    uint32_t controlledPlayerId;
    bool hideOwnGuildTag; // a setting: kept across maps
    void* playerControlledChar;
    uint32_t partyWindowFlag;
    uint32_t summaryValue;
    uint32_t event64Agent;
    uint32_t playerTeamToken;
    CharStat stat[CHAR_STATS];
    uint32_t factionValues[CHAR_FACTION_VALUES];
    uint32_t displayFlags;
    uint32_t effectValues[2];
    CharCliTables tables;
    // The character objects of the agents; they live with their agents, not with the tables.
    std::vector<CCharacter*> characters;
    CCharObserver* observer; // lives with the context

};

CharCliContext* CharCliGetContext();
// The player's entry, growing the table to it; null (logged with the operation) past its limit.
CharCliPlayer* CharCliPlayerGrow(uint32_t playerId, const char* operation);
