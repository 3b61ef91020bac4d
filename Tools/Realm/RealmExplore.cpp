/*
 * Turns a vale position into its cell on the world map and packs the reached missions into a bit
 * set, both worked out from the constants in the header alone.
 */
#include "Tools/Realm/RealmExplore.h"

#include <cmath>

namespace Realm
{

bool ExploreCell(float x, float y, uint32_t* cx, uint32_t* cy)
{
    // The vale's centre (0, 0) gives map point (289, 756), which is cell (9, 23).
    const float mx = kExploreAreaX + (x - kExploreMapX0) / kExploreWorldPerUnit;
    const float my = kExploreAreaY + (kExploreMapY1 - y) / kExploreWorldPerUnit;
    const float fx = std::floor(mx / kExploreCell), fy = std::floor(my / kExploreCell);
    // Negated as a whole so that a NaN, which fails every comparison, is refused before the casts.
    if (!(fx >= 0 && fy >= 0 && fx < kExploreCellsX && fy < kExploreCellsY))
        return false;
    *cx = (uint32_t)fx;
    *cy = (uint32_t)fy;
    return true;
}

std::vector<uint32_t> ExploreReachedMaps()
{
    // Sized by the highest mission of the four: 791 needs word 24, bit 23, so there are 25 words.
    std::vector<uint32_t> words(kExploreWatchMission / 32 + 1, 0);
    for (uint16_t mission : {kExploreValeMission, kExploreMeadowMission, kExploreWatchMission, kExploreFarPortMission})
        words[mission / 32] |= 1u << (mission % 32);
    return words;
}

} // namespace Realm
