// The skill lists' group states per user.
#include "Vy/Ui/Controls/GmCtlSkListContext.h"

#include "Engine/Frame/Frame.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"

#include "Base/Rtl/Log.h"

#include <bitset>
#include <map>
#include <tuple>

namespace
{

using GroupKey = std::tuple<uint32_t, uint32_t, uint32_t>; // kind, sort method, group code

// One user's memory. An expanded entry exists once a group was toggled or its attribute's points
// changed it; a key that is missing counts as IDefault says, so a fresh IUser needs no filling.
struct IUser
{
    std::map<GroupKey, uint32_t> expanded;
    // Whether each attribute had points at the last update, kept apart from the group's state so
    // that a manual toggle isn't mistaken for a change of points.
    std::bitset<GM_SKILL_LIST_ATTRIBUTES> hasPoints;
};

// One past the last slot, so it must be tested before IUsers() is indexed with it.
constexpr uint32_t NO_USER = GM_SKILL_LIST_USERS;

IUser* IUsers()
{
    static IUser s_users[GM_SKILL_LIST_USERS];
    return s_users;
}

uint32_t IClientHeroOf(uint32_t agent)
{
    const CharHero* hero = CharCliHeroFindByAgent(agent);
    return hero ? hero->hero : ~0u;
}

uint32_t IClientNextHero(unsigned* cursor)
{
    const CharHero* hero = CharCliHeroEnum(cursor);
    return hero ? hero->agent : 0;
}

int32_t IClientAttribute(uint32_t agent, uint32_t attribute)
{
    const CharAttrib* a = CharCliAttribGet(agent, attribute);
    return a ? a->value : 0;
}

const SkillListCharQueries s_client = {CharCliAgentGetControlled, IClientHeroOf, IClientNextHero, IClientAttribute,
                                       MissionCliGetPlayerId};
const SkillListCharQueries* s_char = &s_client;

// Slot 0 is the controlled character and hero h has slot 1 + h, so hero 37 gets 38, the last one.
// The bound is tested before adding: ~0u, the answer for no hero, would otherwise wrap round to 0,
// the character's slot.
uint32_t IUserOf(uint32_t agent)
{
    if (agent && agent == s_char->controlled())
        return 0;
    const uint32_t hero = s_char->heroOf(agent);
    if (hero < GM_SKILL_LIST_USERS - 1)
        return 1 + hero;
    LogMsg(LOG_ERROR, "Skill list: agent %u is neither the character nor a hero", agent);
    return NO_USER;
}

bool IKeyValid(uint32_t kind, uint32_t sortMethod)
{
    if (kind < GM_SKILL_LIST_PREF_TYPES && sortMethod < GM_SKILL_LIST_SORT_METHODS)
        return true;
    LogMsg(LOG_ERROR, "Skill list: no group states for kind %u, sort method %u", kind, sortMethod);
    return false;
}

uint32_t IDefault(uint32_t kind, uint32_t sortMethod, uint32_t value)
{
    return kind == GM_SKILL_LIST_PREF_DECK_BUILDER && sortMethod == GM_SKILL_LIST_SORT_ATTRIBUTE &&
                   value < GM_SKILL_LIST_ATTRIBUTES
               ? 0
               : 1;
}

// The state is written before the broadcast, so a list that asks back while handling the message
// reads the new value. The record lives on the stack and its address is good only until this
// returns.
void ISet(uint32_t agent, uint32_t& state, const GroupKey& key, uint32_t expanded)
{
    if (state == expanded)
        return;
    state = expanded;
    const uint32_t record[5] = {agent, std::get<0>(key), std::get<1>(key), std::get<2>(key), expanded};
    FrameBroadcastMsg(GM_SKILL_LIST_MSG_GROUP_STATE, (uintptr_t)record, 0);
}

} // namespace

uint32_t SkillListContextGetGroupState(uint32_t agent, uint32_t kind, uint32_t sortMethod, uint32_t value)
{
    // Agent 0 and the kind without groups are ordinary cases, so they are answered before
    // IKeyValid could log them.
    if (!agent || kind == GM_SKILL_LIST_PREF_TYPES || !IKeyValid(kind, sortMethod))
        return 1;
    const uint32_t user = IUserOf(agent);
    if (user == NO_USER)
        return 1;
    const auto& states = IUsers()[user].expanded;
    // A plain lookup leaves the map alone, where operator[] would insert a closed group for each
    // question asked.
    const auto it = states.find({kind, sortMethod, value});
    return it != states.end() ? it->second : IDefault(kind, sortMethod, value);
}

void SkillListContextToggleGroupState(uint32_t agent, uint32_t kind, uint32_t sortMethod, uint32_t value)
{
    if (!IKeyValid(kind, sortMethod))
        return;
    const uint32_t user = IUserOf(agent);
    if (user == NO_USER)
        return;
    const GroupKey key = {kind, sortMethod, value};
    // An untouched group is first entered with its default, so the flip starts from what the lists
    // show: an attribute group of the deck builder goes from 0 to 1, another group from 1 to 0.
    auto it = IUsers()[user].expanded.try_emplace(key, IDefault(kind, sortMethod, value)).first;
    ISet(agent, it->second, key, it->second ? 0 : 1);
}

void SkillListContextUpdateAttribute(uint32_t agent, uint32_t attribute)
{
    if (!agent || attribute >= GM_SKILL_LIST_ATTRIBUTES)
    {
        LogMsg(LOG_ERROR, "Skill list: attribute %u of agent %u", attribute, agent);
        return;
    }
    const uint32_t user = IUserOf(agent);
    if (user == NO_USER)
        return;
    IUser& u = IUsers()[user];
    const bool hasPoints = s_char->attribute(agent, attribute) != 0;
    // Going from 3 points to 5 ends here, so a group the player closed by hand stays closed until
    // the points drop to 0 and come back.
    if (u.hasPoints[attribute] == hasPoints)
        return;
    u.hasPoints[attribute] = hasPoints;
    const GroupKey key = {GM_SKILL_LIST_PREF_DECK_BUILDER, GM_SKILL_LIST_SORT_ATTRIBUTE, attribute};
    const uint32_t fallback = IDefault(GM_SKILL_LIST_PREF_DECK_BUILDER, GM_SKILL_LIST_SORT_ATTRIBUTE, attribute);
    auto it = u.expanded.find(key);
    if (it == u.expanded.end())
    {
        if ((uint32_t)hasPoints == fallback)
            return;
        // Entered with the old default rather than the new state; otherwise ISet would find no
        // difference and send no broadcast.
        it = u.expanded.emplace(key, fallback).first;
    }
    ISet(agent, it->second, key, hasPoints ? 1 : 0);
}

void SkillListContextUpdateUser(uint32_t agent)
{
    // The test comes before the decrement, so the body sees 50 down to 0 and the unsigned counter
    // ends the loop without being used after wrapping.
    for (uint32_t attribute = GM_SKILL_LIST_ATTRIBUTES; attribute-- > 0;)
        SkillListContextUpdateAttribute(agent, attribute);
}

void SkillListContextInit()
{
    if (const uint32_t controlled = s_char->controlled())
        SkillListContextUpdateUser(controlled);
    unsigned cursor = 0;
    while (const uint32_t hero = s_char->nextHero(&cursor))
        SkillListContextUpdateUser(hero);
}

void SkillListContextOnPlayerAttributes(uint32_t agent, uint32_t playerId)
{
    if (playerId == s_char->localPlayer())
        SkillListContextUpdateUser(agent);
}

void SkillListContextClear()
{
    // This also forgets hasPoints, so the next update opens the groups of attributes with points
    // again. Nothing is broadcast here.
    for (uint32_t user = 0; user < GM_SKILL_LIST_USERS; ++user)
        IUsers()[user] = IUser();
}

void SkillListContextSetChar(const SkillListCharQueries* queries)
{
    // The pointer is kept, not the table, so the caller's table must outlive its use here.
    s_char = queries ? queries : &s_client;
}
