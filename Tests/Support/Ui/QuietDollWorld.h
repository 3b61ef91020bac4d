// A game that knows no agent, for the agent dolls of window tests that do not draw characters:
// every doll shows nothing and asks no client.
#pragma once

#include "Vy/Ui/Hud/GmAgentDoll.h"

namespace uitest
{

inline const GmAgentDollWorld kQuietDollWorld = {
    [] { return 0u; },
    [] { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t, unsigned, uint32_t* dye) { *dye = 0; return 0u; },
    [](uint32_t) { return HComposite(); },
    [](uint32_t) { return 0u; },
    [](uint32_t, unsigned) { return 0u; },
    [](uint32_t) -> const CharHero* { return nullptr; },
    [](uint32_t) -> const CharHeroData* { return nullptr; },
    [] { return 0u; },
    [] { return 0u; },
    [] { return 0u; },
    []() -> const uint32_t* { return nullptr; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [] { return 0u; },
    [] { return 0u; },
    [](uint32_t, uint32_t* slots) { *slots = 0; return false; },
};

} // namespace uitest
