// A party world for the party views' tests: the own party, the local player, the map and the
// mission as plain values, and every request recorded as a line.
#pragma once

#include "Base/Rtl/Array.h"
#include "Vy/AgentView/AvCharData.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/Hud/GmTarget.h"
#include "Vy/Ui/Party/PtUtil.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace pttest
{

// The getters in kWorld return pointers into these vectors, so adding or removing elements can
// invalidate a pointer that was obtained earlier.
struct FakeParty
{
    std::vector<PartyPlayer> players;
    std::vector<PartyHero> heroes;
    std::vector<PartyHenchman> henchmen;
    std::vector<uint32_t> teamAgents;
    // Reported as it stands by the getter that follows the henchman count; it is not derived from
    // the vectors, so a test sets it separately.
    uint32_t extra = 0;
};

// Looked up as party 0. s_ownParty is a separate value, 1 by default, and IParty(1) searches
// s_otherParties rather than returning this party.
inline FakeParty s_own;
inline uint32_t s_map = 0, s_flags = 0, s_type = 0, s_partySize = 8, s_local = 1, s_territory = 0, s_target = 0;
inline bool s_leader = true, s_observer = false, s_locked = false;
inline bool s_searchUsable = false; // the start menu's party search (off: the formation panel has no search button)
// Nothing in kWorld advances this; the clock getter returns the same value until it is assigned
// again.
inline uint32_t s_clock = 5000;
inline uint32_t s_confirmSize = 0, s_maxPlayers = 8, s_random = 0, s_ownParty = 1;
inline bool s_entryMode = false, s_ready = false, s_modeChoice = false, s_partyMode = false;
inline std::vector<uint32_t> s_invitedOut;  // players in parties the own party invited
inline std::vector<uint32_t> s_invitable;   // agents that may join as henchmen
inline std::vector<std::pair<uint32_t, uint32_t>> s_agentPlayers; // {agent, player}
inline std::vector<std::pair<uint32_t, uint32_t>> s_heroes;       // {agent, hero id}
// Requests in the order they were made, one line each, for example "target 55". ITakeRequests and
// IReset empty it.
inline std::vector<std::string> s_requests;
inline std::vector<std::pair<uint32_t, uint32_t>> s_classFlags; // {agent, monster class flags}
inline std::vector<uint32_t> s_pets;
// Party ids, in contrast to the player ids in s_invitedOut. Neither list is derived from the
// other, so a test that needs both views of an invitation fills both.
inline std::vector<uint32_t> s_invitesIn, s_invitesOut;
inline std::vector<uint32_t> s_teams;                            // the match's parties, by team token 100 + n
inline std::vector<std::pair<uint32_t, uint32_t>> s_teamColors; // {party, colour id}
inline std::vector<std::pair<uint32_t, std::array<uint32_t, 7>>> s_teamEmblems; // {party, tabard record}
inline uint32_t s_latestCaller = 0, s_activeHeroes = 0;
inline std::vector<uint32_t> s_goneAgents; // agents no longer in the world

// Coded names of players and agents (none: null).
inline std::vector<std::pair<uint32_t, std::vector<uint16_t>>> s_playerNames, s_agentNames;
inline std::vector<std::pair<uint32_t, std::vector<uint16_t>>> s_professions; // coded, by agent

// The first entry with the id wins. The result points into the stored vector and carries no
// length, so the words need their own closing 0, and the pointer lasts only as long as the list is
// left unchanged.
inline const uint16_t* IName(const std::vector<std::pair<uint32_t, std::vector<uint16_t>>>& names, uint32_t id)
{
    for (const auto& [at, coded] : names)
        if (at == id)
            return coded.data();
    return nullptr;
}

inline std::vector<std::pair<uint32_t, FakeParty>> s_otherParties; // {party id, party}

// Id 0 is answered before the search, so an entry stored under 0 in s_otherParties is never
// reached. An unknown id gives null, which the getters in kWorld turn into a count of 0, a null
// element or false.
inline const FakeParty* IParty(uint32_t party)
{
    if (party == 0)
        return &s_own;
    for (const auto& [id, p] : s_otherParties)
        if (id == party)
            return &p;
    return nullptr;
}

// An index past the end gives null instead of failing: with two elements, 0 and 1 give pointers
// and 2 gives null, so a caller can walk the indexes until null.
template <class T> const T* IAt(const std::vector<T>& v, unsigned index)
{
    return index < v.size() ? &v[index] : nullptr;
}

// Joins the name and the number with one space, so ("kick", 7) is logged as "kick 7". The constant
// 1 lets request lambdas return this call directly as their result; those without a result drop
// it.
inline int IRecord(const char* what, uint32_t id)
{
    s_requests.push_back(std::string(what) + " " + std::to_string(id));
    return 1;
}

// The initialisers are matched to PtWorld's members by position. Many neighbours share a
// signature, so two swapped lambdas would still compile and answer each other's questions. The
// lambdas capture nothing and read the variables above when called, so a test can change a value
// between two calls.
inline const PtWorld kWorld = {
    [] { return s_map; },
    [] { return s_flags; },
    [] { return s_type; },
    [] { return s_partySize; },
    [] { return s_local; },
    [] { return s_observer; },
    [] { return s_territory; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t) { return 0u; },
    [](uint32_t player) { return IName(s_playerNames, player); },
    [](uint32_t agent) { return IName(s_agentNames, agent); },
    [](uint32_t agent)
    {
        // The first pair listed for the agent decides; 0 means that the agent belongs to no
        // player.
        for (auto [a, p] : s_agentPlayers)
            if (a == agent)
                return p;
        return 0u;
    },
    [](uint32_t agent)
    {
        for (uint32_t a : s_invitable)
            if (a == agent)
                return true;
        return false;
    },
    [](uint32_t agent)
    {
        for (auto [a, h] : s_heroes)
            if (a == agent)
                return h;
        return 0u;
    },
    [] { return s_target; },
    [](uint32_t agent)
    {
        for (auto [a, f] : s_classFlags)
            if (a == agent)
                return f;
        return 0u;
    },
    [](uint32_t agent)
    {
        for (uint32_t a : s_pets)
            if (a == agent)
                return true;
        return false;
    },
    [] { return s_leader; },
    [](uint32_t party) { return IParty(party) ? (unsigned)IParty(party)->players.size() : 0u; },
    [](uint32_t party) { return IParty(party) ? (unsigned)IParty(party)->heroes.size() : 0u; },
    [](uint32_t party) { return IParty(party) ? (unsigned)IParty(party)->henchmen.size() : 0u; },
    [](uint32_t party) { return IParty(party) ? IParty(party)->extra : 0u; },
    [](uint32_t party, unsigned i) { return IParty(party) ? IAt(IParty(party)->players, i) : nullptr; },
    [](uint32_t party, unsigned i) { return IParty(party) ? IAt(IParty(party)->heroes, i) : nullptr; },
    [](uint32_t party, unsigned i) { return IParty(party) ? IAt(IParty(party)->henchmen, i) : nullptr; },
    [](uint32_t party, uint32_t player)
    {
        // An unknown party is treated like one without members, so the answer is false in both
        // cases.
        if (const FakeParty* p = IParty(party))
            for (const PartyPlayer& e : p->players)
                if (e.playerId == player)
                    return true;
        return false;
    },
    [](uint32_t party, uint32_t agent)
    {
        if (const FakeParty* p = IParty(party))
            for (const PartyHenchman& e : p->henchmen)
                if (e.agentId == agent)
                    return true;
        return false;
    },
    [](uint32_t player)
    {
        for (uint32_t p : s_invitedOut)
            if (p == player)
                return true;
        return false;
    },
    [](bool incoming, TArray<uint32_t>* parties)
    {
        // Appends to the caller's array without clearing it, so entries already there stay in
        // front.
        for (uint32_t party : incoming ? s_invitesIn : s_invitesOut)
            parties->Add(party);
    },
    [](uint32_t party, unsigned index) { return IParty(party) ? IAt(IParty(party)->teamAgents, index) : nullptr; },
    [] { return s_clock; },
    [](uint32_t id) { return IRecord("invite-player", id); },
    [](uint32_t id) { return IRecord("add-henchman", id); },
    [](uint32_t id) { return IRecord("remove-henchman", id); },
    [](uint32_t id) { return IRecord("kick", id); },
    [](uint32_t id) { return IRecord("cancel-invite", id); },
    [](uint32_t id) { IRecord("remove-hero", id); },
    [](const char16_t* name)
    {
        // Each UTF-16 unit is cut down to one char, so only ASCII names appear unchanged in the
        // log. The name must not be null, as the loop reads it straight away.
        std::string text;
        for (; *name; ++name)
            text += (char)*name;
        s_requests.push_back("invite-name " + text);
        return 1;
    },
    [] { return IRecord("leave", 0); },
    [](uint32_t argument) { return IRecord("enter", argument); },
    [](uint32_t party) { return IRecord("accept", party); },
    [](uint32_t party) { return IRecord("decline", party); },
    [](uint32_t token) { return token >= 100 ? token - 100 : 0u; }, // team token 100 + n plays party n
    [] { IRecord("refresh-observed", 0); },
    [](TArray<uint32_t>* tokens)
    {
        // The inverse of the token lookup above: party 8 is handed out as token 108, which that
        // lookup turns back into 8. Tokens below 100 map to 0 there.
        for (uint32_t party : s_teams)
            tokens->Add(100 + party);
    },
    [](uint32_t party)
    {
        for (auto [p, c] : s_teamColors)
            if (p == party)
                return c;
        return 0u;
    },
    [](uint32_t mission, uint32_t argument)
    {
        s_requests.push_back("enter-at " + std::to_string(mission) + " " + std::to_string(argument));
        return 1;
    },
    [] { return s_locked; },
    [] { return IRecord("lock", 1); },
    [] { return IRecord("unlock", 0); },
    [] { return s_latestCaller; },
    [](uint32_t agent)
    {
        // Agents count as present unless a test lists them as gone; agent 0 is never present.
        for (uint32_t a : s_goneAgents)
            if (a == agent)
                return false;
        return agent != 0;
    },
    [](uint32_t agent)
    {
        // Besides logging the request this changes the fake's state, so the target getter reports
        // the new agent from here on.
        s_target = agent;
        IRecord("target", agent);
    },
    [](uint32_t agent)
    {
        // The position is counted from one so that 0 can mean "not a pet": with s_pets {50, 51},
        // agent 51 gives 2 and agent 52 gives 0.
        for (unsigned at = 0; at < s_pets.size(); ++at)
            if (s_pets[at] == agent)
                return at + 1;
        return 0u;
    },
    [] { return s_activeHeroes; },
    [] { return IRecord("redirect", 0); },
    [] { return s_searchUsable; },
    [] { return s_confirmSize; },
    [] { return 600u; },
    [] { return s_maxPlayers; },
    [] { return s_entryMode; },
    [] { return IRecord("alt-enter", 0); },
    [] { return IRecord("start", 0); },
    [](uint32_t event) { return IRecord("event", event); },
    [] { return s_ready; },
    [](uint32_t flag) { return IRecord("ready", flag); },
    [] { return s_modeChoice; },
    [] { return s_partyMode; },
    [](uint32_t value) { return IRecord("mode", value); },
    [] { return s_random; },
    [] { return s_ownParty; },
    [](uint32_t agent) { return IName(s_professions, agent); },
    [](uint32_t player)
    {
        // Reads the same pairs as the agent-to-player lookup in the other direction; if a player
        // has several agents, the first one listed is returned.
        for (auto [a, p] : s_agentPlayers)
            if (p == player)
                return a;
        return 0u;
    },
    [](uint32_t party) -> const uint32_t*
    {
        // Points at the seven words stored in the list, so the pointer holds only until
        // s_teamEmblems changes; null means that the party has no record.
        for (const auto& [p, tabard] : s_teamEmblems)
            if (p == party)
                return tabard.data();
        return nullptr;
    },
};

// What the entries' health bars read: the health of the agents listed here (others have no
// character data) and the agents of players.
inline std::map<uint32_t, AvCharStatBar> s_health;
// Read only by the health bars' table below. kWorld's player-to-agent lookup uses s_agentPlayers
// instead, so a test that needs both fills both.
inline std::map<uint32_t, uint32_t> s_playerAgents;

// Filled by position like kWorld, so the order has to follow GmStatusWorld's members. The stat bar
// getter checks count before it indexes s_health, because operator[] would insert a missing agent
// and the character data check would then report it as present.
inline const GmStatusWorld s_statusWorld = {
    [] { return 0u; },
    [] { return 0u; },
    [] {},
    [] { return false; },
    [] { return 0u; },
    [](uint32_t agent) { return agent != 0; },
    [](uint32_t agent) { return s_health.count(agent) != 0; },
    [](uint32_t) { return 1u; },
    [](uint32_t) { return false; },
    [](uint32_t) { return 0xFFFFFFFFu; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 7u; },
    [](uint32_t agent, AvCharStatBar* bar) { *bar = s_health.count(agent) ? s_health[agent] : AvCharStatBar{}; },
    [](uint32_t, AvCharStatBar* bar) { *bar = {}; },
    [] { return false; },
    [](uint32_t, uint32_t) {},
    [](uint32_t player) { return s_playerAgents.count(player) ? s_playerAgents[player] : 0u; },
    [](uint32_t) { return false; }, // no ready marks on the bars
    [](uint32_t) { return false; },
    [] { return false; },
};

// Resets the fake to an outpost of mission size 8 where local player 1 leads an empty party.
inline void IReset()
{
    // The variables are shared by the whole test program and outlive a single test, so a new one
    // has to be reset here too, or its value leaks into the next test. The scalars repeat the
    // defaults of their declarations; change both together.
    s_health.clear();
    s_playerAgents.clear();
    GmStatusWorldSetForTests(&s_statusWorld);
    s_own = {};
    s_map = 0, s_flags = 0, s_type = 0, s_partySize = 8, s_local = 1, s_territory = 0, s_target = 0;
    s_leader = true, s_observer = false, s_locked = false, s_searchUsable = false;
    s_clock = 5000;
    s_confirmSize = 0, s_maxPlayers = 8, s_random = 0, s_ownParty = 1;
    s_entryMode = false, s_ready = false, s_modeChoice = false, s_partyMode = false;
    s_invitedOut.clear();
    s_invitable.clear();
    s_agentPlayers.clear();
    s_heroes.clear();
    s_requests.clear();
    s_classFlags.clear();
    s_pets.clear();
    s_invitesIn.clear();
    s_teams.clear();
    s_teamColors.clear();
    s_teamEmblems.clear();
    s_invitesOut.clear();
    s_latestCaller = 0, s_activeHeroes = 0;
    s_goneAgents.clear();
    s_playerNames.clear();
    s_agentNames.clear();
    s_professions.clear();
    s_otherParties.clear();
    // Installs the table that makes the party code read this fake, as the earlier call does for
    // the health bars.
    PtWorldSetForTests(&kWorld);
}

inline std::vector<std::string> ITakeRequests()
{
    // Swapping with an empty vector returns the log and clears it in one step. Calling this before
    // an action and dropping the result leaves only that action's requests for the next call.
    std::vector<std::string> out;
    out.swap(s_requests);
    return out;
}

} // namespace pttest
