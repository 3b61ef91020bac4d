// The links of a details page's description: which URL id each kind opens for which item.
#include "Vy/Ui/Store/StoreDetails.h"

#include <gtest/gtest.h>

namespace
{

TEST(StoreDetailsLinkUrl, KindOneByTerritoryKindsTwoAndThreeByItem)
{
    const struct
    {
        uint32_t item, kind, territory;
        unsigned url;
    } cases[] = {
        // Kind 1 opens the account page of the territory, whatever the item.
        {0, 1, 0, 48},  {61, 1, 1, 48}, {99, 1, 2, 49}, {58, 1, 2, 49},
        {58, 2, 0, 41}, {58, 3, 0, 46}, {59, 2, 0, 42}, {59, 3, 0, 46},
        {60, 2, 0, 43}, {60, 3, 0, 45}, {61, 2, 0, 40}, {61, 3, 0, 0},
        {62, 2, 0, 44}, {62, 3, 0, 47},
        // The ranges at their edges, and the gap between them.
        {67, 2, 0, 0},  {68, 2, 0, 50}, {86, 2, 0, 50}, {86, 3, 0, 0},
        {87, 2, 0, 51}, {89, 2, 0, 51}, {90, 2, 0, 50}, {99, 2, 0, 50},
        {57, 2, 0, 0},  {0, 3, 0, 0},
        // Kinds the description does not use.
        {58, 0, 0, 0},  {58, 4, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoreDetailsLinkUrl(c.item, c.kind, c.territory), c.url) << c.item << " " << c.kind;
}

} // namespace
