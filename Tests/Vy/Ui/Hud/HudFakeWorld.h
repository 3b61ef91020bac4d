// A fake HudWorld for the HUD parts' tests: every answer is a field, every request a line in
// `calls`. Installed for the scope of a HudWorldScope.
#pragma once

#include "Vy/Ui/Hud/HudWorld.h"

#include "Vy/Pref/Pref.h"

#include <map>
#include <string>
#include <vector>

namespace hudtest
{

// Holds the answers and the record of requests behind FAKE_HUD_WORLD. Texts are kept as bare
// pointers, so a test must keep the strings alive for as long as the HUD may read them.
struct IFakeHud
{
    uint32_t mapKind = 0, mission = 1, missionType = 0, missionFlags = 0;
    bool chapter5 = false, observing = false, playerFlag4 = false, gameMaster = false;
    bool steamDeck = false, hasScore = false;
    float clock = 0;
    std::map<uint32_t, HudProgress> progress;
    uint32_t statusKind = 0;
    // A null name means no guild: the callback then returns false, though it still writes both
    // pointers.
    const char16_t* guildName = nullptr;
    const char16_t* guildTag = nullptr;
    // Agent id and player id (40 below) differ, so code that mixes them up gets a visibly wrong
    // answer.
    uint32_t playerAgent = 7, bundle = 0;
    uint32_t stats[16] = {};
    uint64_t rangeStart = 0, rangeEnd = 1000;
    uint32_t partyId = 0;
    bool partyEntered = false, partyLeader = false, partyLocked = false;
    // Independent of leaderName: with the defaults the callback reports a leader but hands out a
    // null name.
    bool hasLeader = true;
    bool partyOption = false;
    uint32_t playerId = 40;
    std::vector<uint32_t> heroes;
    std::vector<std::vector<uint16_t>> chat;
    const uint16_t* leaderName = nullptr;
    std::map<uint32_t, uint32_t> boundKeys;
    bool callKey = false;
    std::map<unsigned, bool> flags;
    std::map<unsigned, PrefWindow> windows;
    uint32_t activeSet = 0;
    std::map<unsigned, unsigned> features;
    uint32_t promotion = 10;
    uint32_t weapons[4][2] = {};
    std::vector<uint32_t> teamTokens;
    std::map<uint32_t, HudTeam> teams; // by token
    uint32_t hotKeySkills[8] = {};
    std::map<uint32_t, std::pair<const char16_t*, const char16_t*>> mapHolders; // by location key
    // Tests compare these lines word for word, so changing a callback's text changes what they
    // must expect.
    std::vector<std::string> calls;
};

// One pointer for the whole test program. The callbacks read it unchecked, so they may run only
// inside a HudWorldScope.
inline IFakeHud* s_fakeHud = nullptr;

inline void ICall(const std::string& line)
{
    s_fakeHud->calls.push_back(line);
}

// Matched to the members of HudWorld by position. Many neighbours take nothing and return a number
// or a bool, so a line in the wrong place can compile and answer the wrong question.
inline const HudWorld FAKE_HUD_WORLD = {
    [] { return s_fakeHud->mapKind; },
    [] { return s_fakeHud->mission; },
    [] { return s_fakeHud->missionType; },
    [] { return s_fakeHud->missionFlags; },
    [] { return s_fakeHud->chapter5; },
    [] { return s_fakeHud->observing; },
    [] { return s_fakeHud->playerFlag4; },
    [] { return s_fakeHud->gameMaster; },
    [] { return s_fakeHud->steamDeck; },
    [] { return s_fakeHud->clock; },
    [](uint32_t id, HudProgress* out) {
        const auto it = s_fakeHud->progress.find(id);
        // An id the test did not enter fails and leaves the caller's struct untouched.
        if (it == s_fakeHud->progress.end())
            return false;
        *out = it->second;
        return true;
    },
    [] { return s_fakeHud->statusKind; },
    [](const char16_t** name, const char16_t** tag) {
        *name = s_fakeHud->guildName;
        *tag = s_fakeHud->guildTag;
        return *name != nullptr;
    },
    [] { return s_fakeHud->hasScore; },
    [] { return s_fakeHud->playerAgent; },
    [] { return s_fakeHud->bundle; },
    [] { ICall("drop bundle"); },
    [](unsigned stat) { return stat < 16 ? s_fakeHud->stats[stat] : 0u; },
    [](uint32_t, uint64_t* start, uint64_t* end) {
        *start = s_fakeHud->rangeStart;
        *end = s_fakeHud->rangeEnd;
    },
    [](uint32_t agent) { ICall("target " + std::to_string(agent)); },
    [] { return s_fakeHud->partyId; },
    [] { return s_fakeHud->partyEntered; },
    [] { return s_fakeHud->partyLeader; },
    [] { return s_fakeHud->partyLocked; },
    [] { ICall("cancel entry"); },
    [] { return s_fakeHud->partyOption; },
    [] { return s_fakeHud->playerId; },
    [](uint32_t* agents, unsigned max) {
        // Writes at most `max` agents and returns the number written, not the number held: five
        // heroes with room for three give 3.
        unsigned n = 0;
        for (uint32_t a : s_fakeHud->heroes)
            if (n < max)
                agents[n++] = a;
        return n;
    },
    [](const uint16_t** name) {
        *name = s_fakeHud->leaderName;
        return s_fakeHud->hasLeader;
    },
    [](uint32_t action) {
        const auto it = s_fakeHud->boundKeys.find(action);
        // An action without an entry answers 117, so a test need list only the keys it cares
        // about.
        return it == s_fakeHud->boundKeys.end() ? 117u : it->second;
    },
    [] { return s_fakeHud->callKey; },
    [](unsigned pref) { return s_fakeHud->flags[pref]; },
    [](unsigned pref, bool on) {
        // Stored as well as logged, so a later read of the preference sees the new value.
        s_fakeHud->flags[pref] = on;
        ICall("pref " + std::to_string(pref) + (on ? " on" : " off"));
    },
    [](unsigned pref, PrefWindow* window) {
        // A window never saved comes back as {3, 0, 0, 0, 0}; saving one is not logged in `calls`.
        const auto it = s_fakeHud->windows.find(pref);
        *window = it == s_fakeHud->windows.end() ? PrefWindow{3, 0, 0, 0, 0} : it->second;
    },
    [](unsigned pref, const PrefWindow& window) { s_fakeHud->windows[pref] = window; },
    [] { return s_fakeHud->activeSet; },
    [](unsigned set, uint32_t pair[2]) {
        pair[0] = s_fakeHud->weapons[set][0];
        pair[1] = s_fakeHud->weapons[set][1];
    },
    [](unsigned feature) {
        const auto it = s_fakeHud->features.find(feature);
        return it == s_fakeHud->features.end() ? 0u : it->second;
    },
    [] { return s_fakeHud->promotion; },
    [](const uint16_t* coded, unsigned channel) {
        // Copies the words, as the buffer belongs to the caller. The text must end in a zero word,
        // which is not kept: {5, 6, 0} is stored as {5, 6}.
        std::vector<uint16_t> words;
        for (const uint16_t* w = coded; *w; ++w)
            words.push_back(*w);
        s_fakeHud->chat.push_back(words);
        // The words go to `chat`, the channel only here, so a test of both has to look in both
        // lists.
        ICall("chat " + std::to_string(channel));
    },
    [](uint32_t set) { ICall("50 " + std::to_string(set)); },
    [](uint32_t agent, uint32_t a, uint32_t b) {
        ICall("37 " + std::to_string(agent) + " " + std::to_string(a) + " " + std::to_string(b));
    },
    [](uint32_t kind, uint32_t agent) {
        ICall("35 " + std::to_string(kind) + " " + std::to_string(agent));
    },
    [](uint32_t* tokens, unsigned max) {
        unsigned n = 0;
        for (uint32_t t : s_fakeHud->teamTokens)
            if (n < max)
                tokens[n++] = t;
        return n;
    },
    [](uint32_t token, HudTeam* out) {
        // A token can be listed in teamTokens without an entry in `teams`; the lookup then fails,
        // which lets a test play a team whose data is absent.
        const auto it = s_fakeHud->teams.find(token);
        if (it == s_fakeHud->teams.end())
            return false;
        *out = it->second;
        return true;
    },
    [](unsigned hotKey) { return hotKey < 8 ? s_fakeHud->hotKeySkills[hotKey] : 0u; },
    [](uint32_t locationKey, const char16_t** name, const char16_t** tag) {
        // True means only that the location has an entry; either of its two texts may still be
        // null.
        const auto it = s_fakeHud->mapHolders.find(locationKey);
        if (it == s_fakeHud->mapHolders.end())
            return false;
        *name = it->second.first;
        *tag = it->second.second;
        return true;
    },
};

// Keeps the fake installed for its lifetime. Scopes must not be nested: the inner one's end clears
// the world and the pointer instead of restoring the outer one's.
class HudWorldScope
{
public:
    HudWorldScope()
    {
        // Set before the world is installed and cleared after it is removed, so an installed
        // callback always finds its state.
        s_fakeHud = &fake;
        HudWorldSetForTests(&FAKE_HUD_WORLD);
    }
    ~HudWorldScope()
    {
        HudWorldSetForTests(nullptr);
        s_fakeHud = nullptr;
    }
    // s_fakeHud points into this very object, and a copy's destructor would uninstall the world
    // under the original.
    HudWorldScope(const HudWorldScope&) = delete;
    HudWorldScope& operator=(const HudWorldScope&) = delete;
    // Tests change it directly. What a frame reads while being created has to be set before that,
    // as the bundle test does with `bundle`.
    IFakeHud fake;
};

} // namespace hudtest
