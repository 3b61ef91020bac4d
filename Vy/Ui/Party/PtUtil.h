// What every party view shares: the selection record and its member types, hero packing, whether
// a selection may be acted on and the request that acts on it, member counts, whether the party
// window is available in the current map, the party composition messages and the party-search
// categories. Free functions without state of their own.
//
// The views read the clients through one table of reads and requests (PtWorld): the real one
// asks the party, mission, character and agent-view clients; tests set their own
// (PtWorldSetForTests). Interface thread only. Programming errors (a hero id beyond 16 bits, a
// removal of another player's hero) assert; nothing here fails otherwise.
#pragma once

#include "Base/Rtl/Types.h"

template <class T>
class TArray;
struct PartyPlayer;
struct PartyHenchman;
struct PartyHero;

enum : uint32_t
{
    MEMBER_TYPES = 10,
    MEMBER_TYPE_HENCHMAN = 2,
    MEMBER_TYPE_HERO = 3,
    MEMBER_TYPE_INVITE_IN = 4,
    MEMBER_TYPE_INVITE_OUT = 5,
    MEMBER_TYPE_PLAYER = 9,
};

// The selected entry of a party view: value is a henchman's agent id, a packed hero id
// (PtPackHero), a party id or a player id by member type.
struct PartySelection
{
    uint32_t memberType;
    uint32_t selected; // 0 none, 1 selected
    uint32_t value;
};

// The party composition messages, each carrying the party index first (0 = own party).
enum : uint32_t
{
    PT_MSG_HENCHMAN_ADDED = 0x1000011B,
    PT_MSG_HENCHMAN_REMOVED = 0x1000011C,
    PT_MSG_HENCHMEN_CLEARED = 0x1000011D,
    PT_MSG_HERO_ADDED = 0x1000011E,
    PT_MSG_HERO_REMOVED = 0x1000011F,
    PT_MSG_PLAYER_ADDED = 0x10000123,
    PT_MSG_PLAYER_REMOVED = 0x10000128,
    PT_MSG_EXTRA_COUNT = 0x10000132,
    PT_MSG_INVITE_IN_ADDED = 0x10000120,
    PT_MSG_INVITE_OUT_ADDED = 0x10000121,
    PT_MSG_INVITE_REMOVED = 0x10000131,
    PT_MSG_TEAM_AGENT_ADDED = 0x1000013B,
    PT_MSG_TEAM_AGENT_REMOVED = 0x1000013C,
    PT_MSG_OBSERVED_PARTIES = 0x1000012B, // the party client entered the observed-parties state
    PT_MSG_PLAYER_PRESENT = 0x10000124,
    PT_MSG_PLAYER_ABSENT = 0x10000126,
    PT_MSG_TARGET_CHANGED = 0x10000020,
    PT_MSG_SEARCH_TOGGLE = 0x100001AD,
    PT_MSG_ENTER_EVENT = 0x100001A7,  // wparam -> the event's id: enter it once the party is locked
    PT_MSG_BATTLE_WINDOW = 0x100001A8, // wparam: 1 show the party battle window to the leader, 0 hide it
    PT_MSG_TINT = 0x100001AE,          // tint the party window with a random team colour
    PT_MSG_PARTY_EVENT = 0x100001A4,   // the third party action button was pressed
    PT_MSG_SEARCH_CLOSED = 0x100001AA, // the party search window closed
    PT_MSG_SEARCH_OPENED = 0x100001AC, // the party search window opened
};

enum : uint32_t
{
    PT_MISSION_FLAG_CONFIRM_SMALL = 0x100, // entering with fewer than the confirmation size asks first
    PT_MISSION_FLAG_NO_PARTY_WINDOW = 0x80000,
    PT_MISSION_FLAG_START = 0x100000, // the mission is started rather than entered
    PT_MISSION_FLAG_NO_ENTRY = 0x1000000,
    PT_MISSION_FLAG_NO_HEROES = 0x4000000,
    PT_SEARCH_CATEGORY_END = 5,
    PT_PLAYER_FLAG_READY = 0x4, // a player entry's flags word
    PT_TEXT_NONE = 0xFFFFFFFF,
};

// What the party views read and ask. Requests answer non-zero when sent.
struct PtWorld
{
    // Mission client.
    uint32_t (*map)();          // MISSION_MAP_OUTPOST 0, MISSION_MAP_GAME 1
    uint32_t (*missionFlags)(); // the current mission's flags word
    uint32_t (*missionType)();  // the current mission's map type
    uint32_t (*partySize)();    // the current mission's party size
    uint32_t (*localPlayer)();  // the local player id
    bool (*observer)();
    uint32_t (*territory)();
    const uint16_t* (*teamName)(uint32_t team); // coded text; may be null
    uint32_t (*teamRank)(uint32_t team);
    // Character client and agent view.
    const uint16_t* (*playerName)(uint32_t player); // coded text; may be null
    const uint16_t* (*agentName)(uint32_t agent);   // coded text; may be null
    uint32_t (*agentPlayer)(uint32_t agent);        // 0: not a player's agent
    bool (*agentInvitable)(uint32_t agent);         // a character that may join as a henchman
    uint32_t (*heroOfAgent)(uint32_t agent);        // the active hero's id, 0 none
    uint32_t (*target)();
    uint32_t (*agentClassFlags)(uint32_t agent); // the monster class's flags word, 0 for others
    bool (*isPet)(uint32_t agent);               // one of the local player's pets
    // Party client (party 0 = own party).
    bool (*leader)();
    unsigned (*playerCount)(uint32_t party);
    unsigned (*heroCount)(uint32_t party);
    unsigned (*henchmanCount)(uint32_t party);
    uint32_t (*extraCount)(uint32_t party);
    const PartyPlayer* (*player)(uint32_t party, unsigned index);
    const PartyHero* (*hero)(uint32_t party, unsigned index);
    const PartyHenchman* (*henchman)(uint32_t party, unsigned index);
    bool (*findPlayer)(uint32_t party, uint32_t player);
    bool (*findHenchman)(uint32_t party, uint32_t agent);
    bool (*invitedOut)(uint32_t player); // in a party the own party invited
    void (*invites)(bool incoming, TArray<uint32_t>* parties);
    const uint32_t* (*teamAgent)(uint32_t party, unsigned index); // null past the last
    uint32_t (*clockMs)(); // the interface's millisecond clock
    // Requests.
    int (*invitePlayer)(uint32_t player);
    int (*addHenchman)(uint32_t agent);
    int (*removeHenchman)(uint32_t agent);
    int (*kickPlayer)(uint32_t player);
    int (*cancelInvite)(uint32_t party);
    void (*removeHero)(uint32_t hero);
    int (*inviteByName)(const char16_t* name);
    int (*leave)();
    int (*enter)(uint32_t argument); // the current mission
    int (*acceptInvite)(uint32_t party);
    int (*declineInvite)(uint32_t party);
    // Observing: the party of a team token (0: none), and the request for the observed teams.
    uint32_t (*teamParty)(uint32_t token);
    void (*refreshObserved)();
    void (*teamTokens)(TArray<uint32_t>* tokens); // the match's team tokens
    uint32_t (*teamColor)(uint32_t party);          // the team's colour id, 0 none
    int (*enterAt)(uint32_t mission, uint32_t argument); // a chosen mission
    bool (*locked)(); // the party is locked for a match
    int (*requestLock)();
    int (*requestUnlock)();
    // Called targets: the player id of the own party's latest caller (0 none); whether an agent
    // is still in the world, and making it the current target.
    uint32_t (*latestCaller)();
    bool (*agentValid)(uint32_t agent);
    void (*selectTarget)(uint32_t agent);
    // The local player's pets and heroes: a pet's place in the pet table counted from 1 (0: no
    // pet), and the number of heroes with an agent in the world.
    unsigned (*petPlace)(uint32_t agent);
    unsigned (*activeHeroes)();
    int (*redirect)(); // the party's redirect (sent only while the party client allows it)
    bool (*searchUsable)(); // the start menu offers the party search here
    // The current mission's member count below which entering asks first, its name text and its
    // most players.
    uint32_t (*confirmSize)();
    uint32_t (*missionName)();
    uint32_t (*maxPlayers)();
    // Entering: while the party waits for a match the enter button asks the second entry; where
    // the mission is started rather than entered the start request; an event of the mission
    // status is entered by its id.
    bool (*entryMode)();
    int (*altEnter)();
    int (*requestStart)();
    int (*enterEvent)(uint32_t event);
    // The local player's ready flag in the own party, and the request that sets it.
    bool (*ready)();
    int (*setReady)(uint32_t flag);
    // The party mode: whether the character may choose it, its value and the request.
    bool (*modeChoice)();
    bool (*partyMode)();
    int (*setPartyMode)(uint32_t value);
    uint32_t (*random)(); // a 32-bit random value
    uint32_t (*ownParty)(); // the own party's id, 0 none
    const uint16_t* (*agentProfessions)(uint32_t agent); // coded professions with the level; may be null
    uint32_t (*playerAgent)(uint32_t player);            // 0: none
    const uint32_t* (*teamEmblem)(uint32_t party); // a match team's guild tabard record, null none
};

const PtWorld& PtWorldGet();
void PtWorldSetForTests(const PtWorld* world); // null: the real one

bool PtPartyWindowAvailable();
// The party's membership is locked (a match or an entry holds it).
bool PtMembershipLocked();
// True when the agent may be invited: a player not in the own party nor in a party it invited
// (*player = that player id), or an invitable character not yet a henchman (*player = 0).
bool PtCanInviteAgent(uint32_t agent, uint32_t* player);
bool PtSelectionActionable(const PartySelection& selection);
// Sends the request that removes the selected member; true when one was sent.
bool PtSelectionRemove(const PartySelection& selection);
bool PtTerritoryIsTwo();
bool PtMissionCanEnter();
bool PtIsMatchTypeOutpost();

// The enter button's caption: by the mission's flags word and map type, and whether the current
// map is a match-type outpost.
uint32_t PtEnterCaption(uint32_t flags, uint32_t type, bool matchOutpost);
// What the enter button asks: a match-type outpost locks the party for a match (or unlocks it);
// elsewhere the party enters the current mission.
enum PtEnterRequest : uint32_t
{
    PT_ENTER_MISSION = 0,
    PT_ENTER_LOCK = 1,
    PT_ENTER_UNLOCK = 2,
};
PtEnterRequest PtEnterRequestFor(bool matchOutpost, bool locked);
// The remove button's tooltip text: by whether it is enabled, the selection it holds (a cleared
// one is none) and whether the local player leads.
uint32_t PtRemoveTooltip(bool enabled, const PartySelection& selection, bool leader);
unsigned PtPartyMemberCount(uint32_t party);
unsigned PtPartyMemberCountNoHenchmen(uint32_t party);
unsigned PtMissionPartySize();
uint32_t PtSearchCategoryAt(unsigned position);
uint32_t PtSearchCategoryText(uint32_t category); // PT_TEXT_NONE for none
int PtSearchCategoryPosition(uint32_t category);  // -1 when absent
bool PtIsCompositionMsg(uint32_t msgId);
void PtSubscribeComposition(unsigned frameId);
// A hero selection's value: the owner's player id above the hero's agent id, 16 bits each (wider
// ids are logged and cut).
constexpr uint32_t PT_HERO_ID_MAX = 0xFFFF;
uint32_t PtPackHero(uint32_t player, uint32_t heroAgent);
void PtUnpackHero(uint32_t value, uint32_t* player, uint32_t* heroAgent); // either may be null
