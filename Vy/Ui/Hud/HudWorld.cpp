// The real client behind HudWorld.
#include "Vy/Ui/Hud/HudWorld.h"

#include "Vy/Account/AcctCli.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Char/CharData.h"
#include "Vy/Chat/ChatLog.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/UiError.h"

#include "Engine/Frame/FrameInput.h"
#include "Net/Gc/NetGameClient.h"

#include "Base/Os/OsInput.h"
#include "Base/Rtl/Log.h"

namespace
{

// IHudBoundKey answers this when an action has no key, so callers must compare with it and not
// with 0.
constexpr uint32_t HUD_KEY_NONE = 117;
constexpr uint32_t HUD_KEY_CALL_ACTION = 148; // the bindable action whose default key is Ctrl

float IHudClock()
{
    uint32_t ms = 0;
    // Milliseconds become seconds, 1500 giving 1.5. A clock that can't be read also gives 0, which
    // callers can't tell from a clock at its start.
    return MissionCliClockGetTime(&ms) ? (float)ms / 1000.0f : 0.0f;
}

bool IHudHasScore()
{
    unsigned cursor = 0;
    return CharCliScoreEnumSeries(&cursor) != 0;
}

uint32_t IHudBoundKey(uint32_t keyAction)
{
    unsigned at = 0;
    uint32_t osKey = 0;
    // Only the first step of the enumeration is taken, so further keys bound to the same action
    // are not reported.
    return FrameEnumRemappedKeys(keyAction, &at, &osKey) ? osKey : HUD_KEY_NONE;
}

unsigned IHudTeamTokens(uint32_t* tokens, unsigned max)
{
    // The whole list is gathered first and then cut to max. The return value is the number copied,
    // not the number of teams that exist.
    TArray<uint32_t> all;
    MissionCliTeamEnumTokens(&all);
    unsigned n = 0;
    for (unsigned i = 0; i < all.Count() && n < max; ++i)
        tokens[n++] = all[i];
    return n;
}

bool IHudTeam(uint32_t token, HudTeam* out)
{
    // Value 0 of the token is the party, and the other fields are looked up by that party, not by
    // the token. Without a party, out is left untouched.
    const uint32_t party = MissionCliTeamGetTokenValue(token, 0);
    if (!party)
        return false;
    *out = {party,
            MissionCliTeamGetName(party),
            MissionCliTeamGetRank(party),
            MissionCliTeamGetRating(party),
            UiGetTerritoryTextId((int32_t)MissionCliTeamGetTerritory(party)),
            MissionCliTeamGetColor(party),
            MissionCliTeamGetGuildEmblem(party)};
    return true;
}

uint32_t IHudHotKeySkill(unsigned hotKey)
{
    // Preset to 0 so that having no controlled agent reads as an empty hot key. The copy value is
    // required by the call but not used.
    uint32_t skill = 0, copy = 0;
    if (const uint32_t agent = CharCliAgentGetControlled())
        CharCliSkillGetHotKeyState(agent, hotKey, &skill, &copy);
    return skill;
}

// The chat's call key: any physical key the player bound to the call action, never while
// observing a match (as the chat window reads it).
bool IHudCallKeyDown()
{
    return !MissionCliIsObserver() && FrameIsRemappedKeyDown(HUD_KEY_CALL_ACTION);
}

// The mission client keeps its meters as a value from 0 to 1.
bool IHudProgress(uint32_t id, HudProgress* out)
{
    // The maximum handed out is a constant 1, so the bar's value serves directly as the filled
    // fraction. For an unknown id, out keeps its old contents.
    MissionProgressBar bar = {};
    if (!MissionCliProgressGet(id, &bar))
        return false;
    *out = {bar.text, bar.text2, 1.0f, bar.value, (uint32_t)bar.orientation, bar.a, bar.b};
    return true;
}

unsigned IHudOwnHeroes(uint32_t* agents, unsigned max)
{
    const uint32_t party = PartyCliGetPartyId();
    const uint32_t player = MissionCliGetPlayerId();
    unsigned count = 0;
    // Heroes owned by other players in the party are skipped, as are missing entries, so the
    // agents are packed from index 0 and may be fewer than the party's heroes.
    for (unsigned i = 0, n = PartyCliGetHeroCount(party); i < n && count < max; ++i)
        if (const PartyHero* hero = PartyCliGetHero(party, i); hero && hero->ownerPlayerId == player)
            agents[count++] = hero->agentId;
    return count;
}

bool IHudLeaderName(const uint16_t** name)
{
    // Position 0 of the party is taken as the leader. The result tells only whether that player
    // exists; the name can be null even when it is true.
    const PartyPlayer* leader = PartyCliGetPlayer(PartyCliGetPartyId(), 0);
    *name = leader ? CharCliPlayerGetName(leader->playerId) : nullptr;
    return leader != nullptr;
}

uint32_t IHudStatusKind()
{
    const uint32_t mission = MissionCliGetMission();
    // The mission is checked against MISSIONS before the table is asked. An id out of range and a
    // missing row both give 0, the same answer as a map type of 0.
    const ConstMissionClientData* row = mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
    return row ? row->mapType : 0;
}

bool IHudHallGuild(const char16_t** name, const char16_t** tag)
{
    const uint32_t guild = GuildCliGetPlayerGuildId();
    *name = guild ? GuildCliGetGuildName(guild) : nullptr;
    *tag = guild ? GuildCliGetGuildTag(guild) : nullptr;
    // Both strings are required. On failure one of them may still have been set, so callers must
    // go by the result and not by the pointers.
    if (*name && *tag)
        return true;
    LogMsg(2, "HUD: the hall of guild %u has no guild record", guild);
    return false;
}

bool IHudMapHolder(uint32_t locationKey, const char16_t** name, const char16_t** tag)
{
    // A key of 0 skips the search and counts as no holder. Unlike IHudHallGuild, a failure here
    // leaves name and tag as they were, so the caller must not read them.
    const GuildCliLocation* holder = locationKey ? GuildCliFindLocationGuild(locationKey) : nullptr;
    if (!holder)
        return false;
    *name = holder->name;
    *tag = holder->tag;
    return true;
}

// The chat's call key (which calls targets and weapons to the party) is the control key.
const HudWorld s_realHudWorld = {
    MissionCliGetMap,
    MissionCliGetMission,
    MissionCliGetMissionType,
    MissionCliGetMissionFlags,
    [] { return MissionCliIsChapter5Mission() != 0; },
    [] { return MissionCliIsObserver() != 0; },
    [] { return MissionCliHasPlayerFlag4() != 0; },
    [] { return MissionCliIsGameMaster() != 0; },
    [] { return GcPlatformIsSteamDeck() != 0; },
    IHudClock,
    IHudProgress,
    IHudStatusKind,
    IHudHallGuild,
    IHudHasScore,
    CharCliAgentGetControlled,
    CharCliControlledGetBundle,
    CharCliDropBundle,
    CharCliGetStat,
    CharDataExperienceGetRange,
    AvSelectSetTarget,
    PartyCliGetPartyId,
    [] { return PartyCliIsWaiting() != 0; },
    [] { return PartyCliIsLeader() != 0; },
    [] { return PartyCliIsLocked() != 0; },
    [] { PartyCliCancelWait(); },
    [] { return PartyCliGetOptionFlag() != 0; },
    MissionCliGetPlayerId,
    IHudOwnHeroes,
    IHudLeaderName,
    IHudBoundKey,
    IHudCallKeyDown,
    [](unsigned pref) { return PrefGetFlag(pref) != 0; },
    [](unsigned pref, bool on) { PrefSetFlag(pref, on ? 1 : 0); },
    PrefGetWindow,
    PrefSetWindow,
    ItemCliGetActiveEquipSet,
    ItemCliGetEquipSetWeapons,
    NetGameClientGetAccountFeatureCount,
    AccountCliGetActivePromotion,
    [](const uint16_t* coded, unsigned channel) { ChatLogAdd(coded, channel); },
    CharCliSendEquipSetIndex,
    CharCliSendEquipSet,
    CharCliSendMsg35,
    IHudTeamTokens,
    IHudTeam,
    IHudHotKeySkill,
    IHudMapHolder,
};

// Never null: it starts at the real table, and HudWorldSetForTests turns null back into that. The
// table above is filled by position, so a new entry in HudWorld needs its function at the same
// place there; neighbours with the same signature would compile even when swapped.
const HudWorld* s_hudWorld = &s_realHudWorld;

} // namespace

const HudWorld& HudWorldGet()
{
    // The table is looked up on each call, so a reference kept across HudWorldSetForTests would
    // still lead to the earlier one.
    return *s_hudWorld;
}

void HudWorldSetForTests(const HudWorld* world)
{
    // Only the pointer is stored, so a test's table must outlive its use here, until another table
    // or null is set.
    s_hudWorld = world ? world : &s_realHudWorld;
}
