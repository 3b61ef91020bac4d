// The party views' shared functions and the real world table.
#include "Vy/Ui/Party/PtUtil.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/Hud/GmNamePlate.h"
#include "Vy/Ui/Hud/HudStartMenu.h"

namespace
{

// Gives null when there is no data for the current mission. The readers below turn that into 0, so
// their callers cannot tell a missing row from a stored zero.
const ConstMissionClientData* IMission()
{
    return ConstMissionGetClientData(MissionCliGetMission());
}

uint32_t IRealFlags()
{
    return MissionCliGetMissionFlags();
}

uint32_t IRealType()
{
    const ConstMissionClientData* row = IMission();
    return row ? row->mapType : 0;
}

// Takes the field as a member pointer, so several table entries share one null check.
uint32_t IMissionField(uint32_t ConstMissionClientData::*field)
{
    const ConstMissionClientData* row = IMission();
    return row ? row->*field : 0;
}

uint32_t IRealPartySize()
{
    const ConstMissionClientData* row = IMission();
    return row ? row->partySize : 0;
}

// Gives 0 for an agent that is no hero, which PtSelectionRemove asserts against.
uint32_t IRealHero(uint32_t agent)
{
    const CharHero* hero = CharCliHeroFindByAgent(agent);
    return hero ? hero->hero : 0;
}

bool IRealInvitable(uint32_t agent)
{
    // A friendly character that is no player's: the outposts' hirelings. A target that is no
    // character (a chest, an item on the ground) is never one.
    uint32_t def = 0;
    void* object = nullptr;
    // Agent 0, an unknown agent, a non-character and a character without an object are all ruled
    // out before the allegiance is asked for.
    if (!agent || !AgentGetDef(agent, &def, &object) || def != VY_AGENTDEF_CHAR || !object)
        return false;
    return !CharCliAgentIsPlayerAgent(agent) && !AvCharGetPlayerId(agent) &&
           CharCliAllegianceIsFriendly(CharCliAgentGetAllegiance(agent));
}

constexpr unsigned START_MENU_PARTY_SEARCH = 14; // the start menu's party search item

// The entries are matched to the members of PtWorld by position alone. A new one must go at the
// same place in both, and swapping two with the same signature would compile without complaint.
// The lambdas capture nothing and only adapt signatures, results or fixed arguments.
constexpr PtWorld s_realWorld = {
    MissionCliGetMap,
    IRealFlags,
    IRealType,
    IRealPartySize,
    MissionCliGetPlayerId,
    [] { return MissionCliIsObserver() != 0; },
    NetGameClientGetTerritory,
    MissionCliTeamGetName,
    MissionCliTeamGetRank,
    CharCliPlayerGetName,
    CharCliAgentGetName,
    AvCharGetPlayerId,
    IRealInvitable,
    IRealHero,
    AvSelectGetTarget,
    [](uint32_t agent)
    {
        const uint32_t* data = CharCliMinionGetClassData(agent);
        return data ? data[4] : 0u;
    },
    [](uint32_t agent)
    {
        CharPet pet = {};
        return CharCliPetFind(agent, &pet) != 0;
    },
    [] { return PartyCliIsLeader() != 0; },
    PartyCliGetPlayerCount,
    PartyCliGetHeroCount,
    PartyCliGetHenchmanCount,
    PartyCliGetPartyValue,
    PartyCliGetPlayer,
    PartyCliGetHero,
    PartyCliGetHenchman,
    [](uint32_t party, uint32_t player) { return PartyCliFindPlayer(party, player, nullptr); },
    [](uint32_t party, uint32_t agent) { return PartyCliFindHenchman(party, agent, nullptr); },
    PartyCliIsInOutgoingParty,
    [](bool incoming, TArray<uint32_t>* parties)
    {
        if (incoming)
            PartyCliGetIncomingPartyIds(parties);
        else
            PartyCliGetOutgoingPartyIds(parties);
    },
    [](uint32_t party, unsigned index) { return index < PartyCliGetMinionCount(party) ? PartyCliGetMinion(party, index) : nullptr; },
    TimeGetMs,
    PartyCliInvitePlayer,
    PartyCliAddHenchman,
    PartyCliRemoveHenchman,
    PartyCliKickPlayer,
    PartyCliCancelInvite,
    CharCliHeroRemove,
    PartyCliInviteByName,
    PartyCliLeaveParty,
    [](uint32_t argument) { return PartyCliEnterWait(PARTY_MISSION_NONE, 0, argument); },
    PartyCliAcceptInvite,
    PartyCliDeclineInvite,
    [](uint32_t token) { return MissionCliTeamGetTokenValue(token, 0); },
    CharCliObserveRank,
    MissionCliTeamEnumTokens,
    MissionCliTeamGetColor,
    [](uint32_t mission, uint32_t argument) { return PartyCliEnterWait(mission, argument, 0); },
    [] { return PartyCliIsLocked() != 0; },
    PartyCliRequestLock,
    PartyCliRequestUnlock,
    []
    {
        // Returns 0 when no player is marked.
        const PartyPlayer* caller = PartyCliGetMarkedPlayer(0);
        return caller ? caller->playerId : 0u;
    },
    AvValidate,
    AvSelectSetTarget,
    [](uint32_t agent)
    {
        // Walks the pets until the agent turns up and returns the cursor as it stands after that
        // match, or 0 if the agent is not among them.
        unsigned cursor = 0;
        for (uint32_t pet = CharCliPetEnum(&cursor); pet; pet = CharCliPetEnum(&cursor))
            if (pet == agent)
                return cursor;
        return 0u;
    },
    CharCliHeroCount,
    PartyCliRequestRedirect,
    [] { return GmStartMenuIsItemUsable(START_MENU_PARTY_SEARCH); },
    [] { return IMissionField(&ConstMissionClientData::partyMin); },
    [] { return IMissionField(&ConstMissionClientData::name); },
    [] { return IMissionField(&ConstMissionClientData::playerMax); },
    [] { return PartyCliIsWaiting() != 0; },
    PartyCliCancelWait,
    PartyCliRequestListInfo,
    [](uint32_t event) { return PartyCliJoinBattle(event, u""); },
    []
    {
        // The ready flag is bit 2 of the player's flags word in the party.
        unsigned index = 0;
        const uint32_t local = MissionCliGetPlayerId();
        // Finding the player also yields the index needed to fetch the entry. A local player who
        // is not in the party counts as not ready.
        if (!PartyCliFindPlayer(0, local, &index))
            return false;
        const PartyPlayer* player = PartyCliGetPlayer(0, index);
        return player && (player->flags & PT_PLAYER_FLAG_READY);
    },
    PartyCliSend175,
    [] { return CharCliGetPartyWindowFlag() != 0; },
    [] { return PartyCliGetOptionFlag() != 0; },
    PartyCliSetOptionFlag,
    RandomUnsigned,
    PartyCliGetPartyId,
    [](uint32_t agent) { return GmFormatAgentProfessions(agent, true); },
    CharCliPlayerGetAgent,
    MissionCliTeamGetGuildEmblem,
};

// Nearly every function below reads the world through this pointer, so a test can replace it. It
// is never null, as PtWorldSetForTests puts the real table back for a null argument.
const PtWorld* s_world = &s_realWorld;

// Maps a position in the drop list to a category, whereas the table below is indexed by category.
// Position 2 gives category 0, whose text is 57782.
constexpr uint32_t s_searchCategories[] = {1, 2, 0, 4, 3};
constexpr uint32_t s_searchCategoryTexts[] = {57782, 57784, 57785, 57786, 57833};
// Both the subscription and the test for composition messages use this one list, so a message
// added here is registered and recognised together.
constexpr uint32_t s_compositionMsgs[] = {PT_MSG_HENCHMAN_ADDED, PT_MSG_HENCHMAN_REMOVED, PT_MSG_HENCHMEN_CLEARED,
                                          PT_MSG_HERO_ADDED,     PT_MSG_HERO_REMOVED,     PT_MSG_PLAYER_ADDED,
                                          PT_MSG_PLAYER_REMOVED, PT_MSG_EXTRA_COUNT};

} // namespace

const PtWorld& PtWorldGet()
{
    return *s_world;
}

// Only the pointer is kept, so the given table must live until it is replaced.
void PtWorldSetForTests(const PtWorld* world)
{
    s_world = world ? world : &s_realWorld;
}

bool PtMembershipLocked()
{
    // The context is tested first, so the lock is not asked for before there is a party context.
    // This goes to the party client directly and is not affected by a replaced world table.
    return PartyCliContextGet() && PartyCliIsMembershipLocked();
}

bool PtPartyWindowAvailable()
{
    return !(s_world->missionFlags() & PT_MISSION_FLAG_NO_PARTY_WINDOW);
}

// Sorts the agent into player or hireling and reports which through player, 0 meaning a hireling.
// A player may be invited if neither in the party nor already invited; a hireling if it is
// invitable and not yet in the party.
bool PtCanInviteAgent(uint32_t agent, uint32_t* player)
{
    const PtWorld& w = *s_world;
    if (const uint32_t id = w.agentPlayer(agent))
    {
        if (player)
            *player = id;
        return !w.findPlayer(0, id) && !w.invitedOut(id);
    }
    if (player)
        *player = 0;
    return w.agentInvitable(agent) && !w.findHenchman(0, agent);
}

bool PtSelectionActionable(const PartySelection& selection)
{
    const PtWorld& w = *s_world;
    if (!selection.selected)
        return false;
    switch (selection.memberType)
    {
        // The upper half of a packed hero is its owner, and only the owner may act on it, leader
        // or not. Players are for the leader, except the leader's own entry, and all other kinds
        // need the leader too.
        case MEMBER_TYPE_HERO: return selection.value >> 16 == w.localPlayer();
        case MEMBER_TYPE_PLAYER: return w.leader() && selection.value != w.localPlayer();
        default: return w.leader();
    }
}

// The meaning of selection.value depends on the member type: a henchman's agent id, a packed hero,
// a party id for an outgoing invite or a player id. Who may remove what is mostly left to
// PtSelectionActionable.
bool PtSelectionRemove(const PartySelection& selection)
{
    const PtWorld& w = *s_world;
    if (!selection.selected)
        return false;
    switch (selection.memberType)
    {
        case MEMBER_TYPE_HENCHMAN:
            ASSERT_TEXT(selection.value, "selection.agentId");
            return w.removeHenchman(selection.value) != 0;
        case MEMBER_TYPE_HERO:
        {
            uint32_t player = 0, agent = 0;
            PtUnpackHero(selection.value, &player, &agent);
            ASSERT_TEXT(player, "playerId");
            ASSERT_TEXT(agent, "heroAgentId");
            ASSERT_TEXT(player == w.localPlayer(), "playerId == MissionCliGetPlayerId()");
            // The removal call wants the hero's id and not the agent id held in the selection, so
            // it is translated first.
            const uint32_t hero = w.heroOfAgent(agent);
            ASSERT_TEXT(hero, "charHero");
            w.removeHero(hero);
            return true;
        }
        case MEMBER_TYPE_INVITE_OUT:
            ASSERT_TEXT(selection.value, "selection.partyId");
            return w.cancelInvite(selection.value) != 0;
        case MEMBER_TYPE_PLAYER:
            ASSERT_TEXT(selection.value, "selection.playerId");
            return w.kickPlayer(selection.value) != 0;
        default: return false;
    }
}

bool PtTerritoryIsTwo()
{
    return s_world->territory() == 2;
}

bool PtMissionCanEnter()
{
    const uint32_t type = s_world->missionType();
    // Each set bit of the mask is a mission type that can be entered: 0, 1, 4 to 9, 11, 12 and 15.
    // Type 9 shifts a 1 into the lowest bit and passes, type 10 a 0 and fails. The range test
    // comes first because a shift by 32 or more is undefined.
    return type < 16 && (0x9BF3u >> type & 1) && !(s_world->missionFlags() & PT_MISSION_FLAG_NO_ENTRY);
}

bool PtIsMatchTypeOutpost()
{
    const uint32_t type = s_world->missionType();
    return (type == 4 || type == 15) && s_world->map() == MISSION_MAP_OUTPOST;
}

uint32_t PtEnterCaption(uint32_t flags, uint32_t type, bool matchOutpost)
{
    constexpr uint32_t FLAG_START = 0x100000, FLAG_ALT_CAPTION = 0x40000;
    // The start flag outranks everything else. Outside match outposts type 9 comes next, so its
    // caption wins even with the alternative flag set; in a match outpost that flag is ignored.
    if (flags & FLAG_START)
        return 1214;
    if (!matchOutpost)
        return type == 9 ? 36701 : (flags & FLAG_ALT_CAPTION) ? 31436 : 31437;
    return type == 15 ? 61768 : 61767;
}

// In a match outpost the button toggles the party's lock instead of entering a mission.
PtEnterRequest PtEnterRequestFor(bool matchOutpost, bool locked)
{
    if (!matchOutpost)
        return PT_ENTER_MISSION;
    return locked ? PT_ENTER_UNLOCK : PT_ENTER_LOCK;
}

unsigned PtPartyMemberCountNoHenchmen(uint32_t party)
{
    const PtWorld& w = *s_world;
    return w.playerCount(party) + w.heroCount(party) + w.extraCount(party);
}

uint32_t PtRemoveTooltip(bool enabled, const PartySelection& selection, bool leader)
{
    constexpr uint32_t TEXT_WITHDRAW = 1211, TEXT_NOT_HERO = 51805, TEXT_NOT_MEMBER = 51806, TEXT_REMOVE = 1209;
    const bool stored = selection.selected != 0;
    // The order matters only for the wording: an enabled button mentions withdrawing for an
    // invite, a disabled one gives a reason. Without a selection, or when a leader has a player
    // selected but the button is off, the plain remove text is used.
    if (enabled && stored && selection.memberType == MEMBER_TYPE_INVITE_OUT)
        return TEXT_WITHDRAW;
    if (!enabled && stored && selection.memberType == MEMBER_TYPE_HERO)
        return TEXT_NOT_HERO;
    if (!enabled && stored && (selection.memberType != MEMBER_TYPE_PLAYER || !leader))
        return TEXT_NOT_MEMBER;
    return TEXT_REMOVE;
}

unsigned PtPartyMemberCount(uint32_t party)
{
    return PtPartyMemberCountNoHenchmen(party) + s_world->henchmanCount(party);
}

unsigned PtMissionPartySize()
{
    // 0 when the mission has no data, which leaves no room for anyone in a comparison with the
    // member count.
    return s_world->partySize();
}

// A position past the end gives PT_SEARCH_CATEGORY_END, the value that stops the search in
// PtSearchCategoryPosition.
uint32_t PtSearchCategoryAt(unsigned position)
{
    return position < arrsize(s_searchCategories) ? s_searchCategories[position] : (uint32_t)PT_SEARCH_CATEGORY_END;
}

uint32_t PtSearchCategoryText(uint32_t category)
{
    return category < arrsize(s_searchCategoryTexts) ? s_searchCategoryTexts[category] : (uint32_t)PT_TEXT_NONE;
}

int PtSearchCategoryPosition(uint32_t category)
{
    // The loop has no bound of its own and relies on the end value. Category 3 is found at
    // position 4, while category 5 is in no position and gives -1.
    for (unsigned position = 0;; ++position)
    {
        const uint32_t at = PtSearchCategoryAt(position);
        if (at == PT_SEARCH_CATEGORY_END)
            return -1;
        if (at == category)
            return (int)position;
    }
}

bool PtIsCompositionMsg(uint32_t msgId)
{
    for (const uint32_t msg : s_compositionMsgs)
        if (msg == msgId)
            return true;
    return false;
}

void PtSubscribeComposition(unsigned frameId)
{
    for (const uint32_t msg : s_compositionMsgs)
        FrameRegisterMsg(frameId, msg);
}

uint32_t PtPackHero(uint32_t player, uint32_t heroAgent)
{
    // Both ids come from the server as 16-bit words, so 0xFFFF is one it may send; anything wider
    // cannot be packed and is cut to its low half.
    if (player > PT_HERO_ID_MAX || heroAgent > PT_HERO_ID_MAX)
        LogMsg(LOG_ERROR, "Party: hero %u of player %u cannot be packed", heroAgent, player);
    // Player 3 with hero agent 0x120 becomes 0x30120. Masking both halves keeps an oversized agent
    // id from spilling into the player's half.
    return (player & PT_HERO_ID_MAX) << 16 | (heroAgent & PT_HERO_ID_MAX);
}

// The reverse of PtPackHero; either output may be null if the caller needs only the other.
void PtUnpackHero(uint32_t value, uint32_t* player, uint32_t* heroAgent)
{
    if (player)
        *player = value >> 16;
    if (heroAgent)
        *heroAgent = value & 0xFFFF;
}
