/*
 * Compares territories by group, lists the languages a territory offers, and widens an account's
 * rights by its type. The language tables are constant, and GmTerritoryGetLanguage searches the
 * list that GmTerritoryGetLanguages returns.
 */
#include "Base/Rtl/Err.h"
#include "Net/Gm/Gm.h"

namespace
{
const unsigned s_languagesWide[] = {0, 2, 3, 4, 5, 9, 10};
const unsigned s_languagesOne[] = {0};

int IGroupOf(int territory)
{
    // Territories 0 to 4 share group 0, so 1 matches 3; from 5 up each is a group of its own.
    return territory <= 4 ? 0 : territory;
}
} // namespace

int GmTerritoriesMatch(int territory, int other)
{
    if ((unsigned)territory >= GM_TERRITORIES)
        return 0;
    if (other == GM_TERRITORY_INTERNATIONAL)
        return territory != 5 && territory != 6;
    if ((unsigned)other >= GM_TERRITORIES)
        return 0;
    return IGroupOf(territory) == IGroupOf(other);
}

const unsigned* GmTerritoryGetLanguages(int territory, unsigned* count)
{
    ASSERT(count);
    if (territory == 2)
    {
        *count = sizeof(s_languagesWide) / sizeof(s_languagesWide[0]);
        return s_languagesWide;
    }
    *count = 1;
    return s_languagesOne;
}

unsigned GmTerritoryGetLanguage(int territory, unsigned language)
{
    unsigned count;
    const unsigned* languages = GmTerritoryGetLanguages(territory, &count);
    for (unsigned at = 0; at < count; ++at)
        if (languages[at] == language)
            return language;
    // A language the territory lacks falls back to 0, which both tables contain.
    return 0;
}

void GmAccountApplyTypeRights(uint32_t accessMask[2], uint32_t featureMask[2], unsigned accountType)
{
    ASSERT(accessMask && featureMask);
    if (!(accessMask[1] & 0x40000000))
        return;
    // Types 10 and 12 get 0x2D, which is 0x3F without bits 1 and 4, and no feature bits.
    if (accountType == 10 || accountType == 12)
    {
        accessMask[0] |= 0x2D;
        return;
    }
    accessMask[0] |= 0x3F;
    featureMask[0] |= 0x20000;
    featureMask[1] |= 1;
}
