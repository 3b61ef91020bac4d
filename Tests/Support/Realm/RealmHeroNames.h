// The names of the heroes the local realm deals in (the vale's heroes and the unlock vendor's
// offers), by hero number. The realm names another player's hero agents with them (agent name
// message 155, a literal name), and the content writer writes them as the texts of the heroes'
// name strings, which the client shows for the player's own heroes: both sides read one table.
#pragma once

#include <cstdint>

namespace Realm
{

struct HeroName
{
    uint32_t hero;
    const char16_t* name;
};

inline constexpr HeroName kHeroNames[] = {{1, u"Tamsin Reed"}, {2, u"Oswin Hale"}, {3, u"Mara Flint"}};

// The hero's name, or null for a hero the realm does not deal in.
inline const char16_t* HeroNameOf(uint32_t hero)
{
    for (const HeroName& h : kHeroNames)
        if (h.hero == hero)
            return h.name;
    return nullptr;
}

} // namespace Realm
