// A party search world for the party search's tests: listings as plain entries, the own listing,
// the request bits, the district and the preferences as values, and every request recorded as a
// line in the party fake's request log.
#pragma once

#include "Tests/Vy/Ui/Party/PtFakeWorld.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Ui/Party/PtSearchRules.h"

#include <map>
#include <set>

namespace pttest
{

inline std::map<uint32_t, PartySearchEntry> s_listings;
inline uint32_t s_ownListing = 0, s_district = 1, s_districtLanguage = 0, s_playerMax = 8;
inline std::set<uint32_t> s_requestTo, s_requestFrom, s_prefs;
inline bool s_partyOption = false;
inline std::vector<CharHeroData> s_pool;  // the hero pool
inline std::vector<CharHero> s_active;    // heroes in the party
inline std::vector<uint32_t> s_hirelings; // the outpost's henchmen

inline std::string IText(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += (char)*text;
    return out;
}

inline const PtSearchWorld kSearchWorld = {
    [](uint32_t id) -> const PartySearchEntry*
    {
        auto it = s_listings.find(id);
        return it == s_listings.end() ? nullptr : &it->second;
    },
    [](unsigned* cursor) -> const PartySearchEntry*
    {
        auto it = s_listings.lower_bound(*cursor);
        if (it == s_listings.end())
            return nullptr;
        *cursor = it->first + 1;
        return &it->second;
    },
    [] { return s_ownListing; },
    [](uint32_t id) { return s_requestTo.count(id) != 0; },
    [](uint32_t id) { return s_requestFrom.count(id) != 0; },
    [] { return s_district; },
    [] { return s_districtLanguage; },
    [] { return s_playerMax; },
    [] { return s_partyOption; },
    [](uint32_t pref) { return s_prefs.count(pref) != 0; },
    [](uint32_t pref, bool value)
    {
        if (value)
            s_prefs.insert(pref);
        else
            s_prefs.erase(pref);
        IRecord("pref-43", value);
    },
    [](uint32_t id) { return IRecord("search-request", id); },
    [](uint32_t id) { return IRecord("search-withdraw", id); },
    [](uint32_t category, const char16_t* description, uint32_t target)
    {
        s_requests.push_back("advertise " + std::to_string(category) + " '" + IText(description) + "' " +
                             std::to_string(target));
        return 1;
    },
    [](uint32_t category) { return IRecord("search-category", category); },
    [] { return IRecord("search-stop", 0); },
    [](unsigned* cursor) -> const CharHeroData* { return *cursor < s_pool.size() ? &s_pool[(*cursor)++] : nullptr; },
    [](uint32_t hero) -> const CharHeroData*
    {
        for (const CharHeroData& h : s_pool)
            if (h.hero == hero)
                return &h;
        return nullptr;
    },
    [](unsigned* cursor) -> const CharHero* { return *cursor < s_active.size() ? &s_active[(*cursor)++] : nullptr; },
    [](unsigned* cursor) { return *cursor < s_hirelings.size() ? s_hirelings[(*cursor)++] : 0u; },
    [](uint32_t hero) { return 1000 + hero; },
    [](uint32_t hero) { IRecord("hero-add", hero); },
    [](uint32_t hero) { IRecord("hero-remove", hero); },
};

// A hero of the pool at level 20: not in the world unless it has an agent; flags bit 0 disables it.
inline CharHeroData IPoolHero(uint32_t hero, uint32_t primary, uint32_t agent = 0, uint32_t flags = 0,
                              const char16_t* name = u"")
{
    CharHeroData data = {};
    data.hero = hero;
    data.agent = agent;
    data.level = 20;
    data.primaryProfession = primary;
    data.flags = flags;
    for (unsigned i = 0; name[i] && i + 1 < 20; ++i)
        data.name[i] = name[i];
    return data;
}

// A listing: {id, category, flags, district, language, size, second count, description, leader,
// order key}.
inline PartySearchEntry IListing(uint32_t id, uint32_t category, uint32_t orderKey = 0, uint32_t language = 0,
                                 uint32_t size = 1, const char16_t* description = u"")
{
    PartySearchEntry e = {};
    e.entryId = id;
    e.valueE = category;
    e.valueA = 1;
    e.valueB = language;
    e.valueC = size;
    e.valueJ = orderKey;
    for (unsigned i = 0; description[i] && i + 1 < 32; ++i)
        e.text[i] = description[i];
    const char16_t leader[] = u"Leader";
    for (unsigned i = 0; leader[i]; ++i)
        e.name[i] = leader[i];
    return e;
}

// Resets both fakes; the search fake has no listings, district 1 of language 0.
inline void ISearchReset()
{
    IReset();
    s_listings.clear();
    s_ownListing = 0, s_district = 1, s_districtLanguage = 0, s_playerMax = 8;
    s_requestTo.clear();
    s_requestFrom.clear();
    s_prefs.clear();
    s_partyOption = false;
    s_pool.clear();
    s_active.clear();
    s_hirelings.clear();
    PtSearchWorldSetForTests(&kSearchWorld);
}

} // namespace pttest
