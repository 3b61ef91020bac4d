// A fake character and item client for the template windows' tests: what the checks read, and
// the requests they send as lines.
#pragma once

#include "Vy/Ui/Templates/TemplatesHelpers.h"

#include "Vy/Char/CharCli.h"

#include <map>
#include <string>
#include <vector>

namespace tmpltest
{

// Two agent ids that take different paths: the fake world names kMe as the controlled character,
// so passing kHero exercises the rules for somebody else. Their inventories differ as well, 500
// for kMe and 600 for another agent.
inline constexpr uint32_t kMe = 10, kHero = 40;

// Tests set these fields before calling the code under test and read sent or chat afterwards.
// Professions, attributes, bar and worn items are held once, not per agent, so kHero reports the
// same ones as kMe.
struct IFake
{
    // The defaults describe a character that passes the place and PvP checks, so a test changes
    // only what it wants to fail.
    bool observing = false, outpost = true, pvp = true;
    // One bit per profession number: 1u << 5 marks profession 5 as unlocked, which agrees with the
    // default secondary.
    uint32_t primary = 1, secondary = 5, secondaryBits = 1u << 5;
    std::vector<CharAttrib> attribs;
    uint32_t bar[8] = {};
    std::map<unsigned, uint32_t> equipped; // slot -> item
    // Both are keyed by item id and read with operator[], so an item that a test leaves out reads
    // as 0.
    std::map<uint32_t, uint32_t> flags, pvpIndex;
    std::vector<std::string> sent;
    bool partyLocked = false;
    AccountTemplateDataEquip spec = {};
    std::vector<std::vector<uint16_t>> chat; // coded system lines
};
inline IFake s_fake;

// The entries are positional and must stay in the member order of TemplatesWorld. The attribute
// entry walks by the caller's cursor, returning a pointer into attribs and advancing by one until
// it returns null, so attribs must not change during a walk.
inline const TemplatesWorld kFakeWorld = {
    [] { return s_fake.observing; },
    [] { return s_fake.outpost; },
    [] { return kMe; },
    [](uint32_t) { return s_fake.primary; },
    [](uint32_t) { return s_fake.secondary; },
    [](uint32_t) { return s_fake.secondaryBits; },
    [] { return s_fake.pvp; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t, unsigned* cursor) -> const CharAttrib*
    { return *cursor < s_fake.attribs.size() ? &s_fake.attribs[(*cursor)++] : nullptr; },
    [](uint32_t, unsigned slot) { return s_fake.bar[slot]; },
    [](uint32_t agent, uint32_t p) { s_fake.sent.push_back("65 " + std::to_string(agent) + " " + std::to_string(p)); },
    [](uint32_t agent, unsigned count, const uint32_t* ids, const uint32_t* ranks)
    {
        // Writes id=rank pairs in the order received, for example "16 10 17=8 1=4".
        std::string line = "16 " + std::to_string(agent);
        for (unsigned k = 0; k < count; ++k)
            line += " " + std::to_string(ids[k]) + "=" + std::to_string(ranks[k]);
        s_fake.sent.push_back(line);
    },
    [](uint32_t agent, const uint32_t* skills)
    {
        std::string line = "93 " + std::to_string(agent);
        // Writes eight numbers whatever the bar holds, so an empty slot shows as 0 in its own
        // place.
        for (unsigned k = 0; k < 8; ++k)
            line += " " + std::to_string(skills[k]);
        s_fake.sent.push_back(line);
    },
    [](uint32_t agent) { return agent == kMe ? 500u : 600u; },
    [](uint32_t, unsigned slot) { return s_fake.equipped.count(slot) ? s_fake.equipped[slot] : 0u; },
    [](uint32_t item) { return s_fake.flags[item]; },
    [](uint32_t item) { return s_fake.pvpIndex[item]; },
    [](uint32_t inventory, uint32_t index, unsigned count, const uint32_t* unlocks, uint32_t color, uint32_t slot)
    {
        std::string line = "pvp " + std::to_string(inventory) + " item " + std::to_string(index) + " slot " +
                           std::to_string(slot) + " colour " + std::to_string(color) + " upgrades";
        for (unsigned k = 0; k < count; ++k)
            line += " " + std::to_string(unlocks[k]);
        s_fake.sent.push_back(line);
    },
    [] { return s_fake.partyLocked; },
    [](uint32_t inventory) { s_fake.sent.push_back("equip spec " + std::to_string(inventory)); },
    [](uint32_t, AccountTemplateDataEquip* out)
    {
        *out = s_fake.spec;
        return true;
    },
    nullptr,
    nullptr,
    nullptr,
    [](const uint16_t* coded)
    {
        // Copies the words up to the terminating zero, which is not stored; a null pointer records
        // an empty line.
        std::vector<uint16_t> words;
        for (; coded && *coded; ++coded)
            words.push_back(*coded);
        s_fake.chat.push_back(words);
    },
};

} // namespace tmpltest
