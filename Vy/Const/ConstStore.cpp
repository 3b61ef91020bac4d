/*
 * Groups the store rows by category once at startup and serves the runs, together with texts and
 * images for chapters, account features and promotions. ConstStartupStore sorts pointers, not the
 * rows, so ConstStoreGetItem still uses the original table order. The category getters read the
 * arrays it fills and assert that startup has run. The region functions are plain mappings with a
 * default for regions they do not list.
 */
#include "Vy/Const/ConstLocal.h"

#include "Base/Rtl/Err.h"

namespace
{

const ConstStoreItem* s_storeSorted[CONST_STORE_ITEMS];
// At most one run per category byte value.
ConstStoreCategory s_categories[256];
unsigned s_categoryCount;

enum : unsigned
{
    REGION_PROMOTION_FIRST = 78,
    REGION_PROMOTION_LAST = 97,
};

} // namespace

void ConstStartupStore()
{
    // Insertion sort by category: small, stable and without allocation.
    for (unsigned i = 0; i < CONST_STORE_ITEMS; ++i)
    {
        const ConstStoreItem* item = &g_constStore[i];
        unsigned j = i;
        // Stopping at an equal category keeps rows of one category in table order: categories 2,
        // 1, 2 end up as rows 1, 0, 2.
        for (; j > 0 && s_storeSorted[j - 1]->category > item->category; --j)
            s_storeSorted[j] = s_storeSorted[j - 1];
        s_storeSorted[j] = item;
    }
    // Resetting the count lets a repeated startup rebuild the runs instead of appending to them.
    s_categoryCount = 0;
    for (unsigned i = 0; i < CONST_STORE_ITEMS;)
    {
        unsigned end = i + 1;
        while (end < CONST_STORE_ITEMS &&
               s_storeSorted[end]->category == s_storeSorted[i]->category)
            ++end;
        // For the last run, end is CONST_STORE_ITEMS, so this pointer is one past the array: a
        // limit to compare with, not to read.
        s_categories[s_categoryCount++] = {&s_storeSorted[i], &s_storeSorted[end]};
        i = end;
    }
}

const ConstStoreItem* ConstStoreGetItem(unsigned index)
{
    ASSERT_TEXT(index < CONST_ARRSIZE(g_constStore), "index < arrsize(s_store)");
    return &g_constStore[index];
}

const ConstStoreCategory* ConstStoreGetCategory(unsigned category)
{
    ConstAssertStarted();
    // The argument is the position of a run, not the category byte of its items. If only
    // categories 1 and 3 occur, they are reached as 0 and 1.
    ASSERT_TEXT(category < s_categoryCount, "category < s_categories");
    return &s_categories[category];
}

unsigned ConstStoreGetCategoryCount()
{
    ConstAssertStarted();
    return s_categoryCount;
}

unsigned ConstStoreGetStyle(unsigned a, unsigned kind)
{
    // The kind matters only when a is 2; kinds without a case, such as 0, 1 and 6, then give 2.
    if (a != 2)
        return 1;
    switch (kind)
    {
        case 2:
            return 3;
        case 3:
            return 5;
        case 4:
            return 4;
        case 5:
            return 6;
        default:
            return 2;
    }
}

uint32_t ConstChapterGetText1(unsigned chapter)
{
    ASSERT(chapter < CHAPTERS);
    return g_constChapterText[0][chapter];
}

uint32_t ConstChapterGetText2(unsigned chapter)
{
    ASSERT(chapter < CHAPTERS);
    return g_constChapterText[1][chapter];
}

uint32_t ConstChapterGetNameTextId(unsigned chapter)
{
    ASSERT(chapter < CHAPTERS);
    return g_constChapterText[2][chapter];
}

uint32_t ConstAccountGetFeatureName(unsigned accountFeature)
{
    ASSERT(accountFeature < ACCOUNT_FEATURES);
    return g_constAccountFeature[accountFeature];
}

uint32_t ConstAccountGetPromotionImage(unsigned promotion)
{
    ASSERT(promotion < ACCOUNT_PROMOTIONS);
    return g_constPromotion[promotion].image;
}

uint32_t ConstAccountGetPromotionText(unsigned promotion, unsigned region)
{
    ASSERT(promotion < ACCOUNT_PROMOTIONS);
    // These regions replace the promotion's own text whatever the promotion is, yet the promotion
    // index must still be valid.
    switch (region)
    {
        case 79:
            return 82766;
        case 81:
            return 88083;
        case 82:
            return 88082;
        default:
            return g_constPromotion[promotion].text;
    }
}

uint32_t ConstAccountGetPromotionTitle(unsigned promotion, unsigned region)
{
    ASSERT(promotion < ACCOUNT_PROMOTIONS);
    return region == 79 ? 82764 : g_constPromotion[promotion].title;
}

uint32_t ConstAccountGetRegionText1(unsigned region)
{
    if (region == REGION_PROMOTION_FIRST)
        return 82404;
    // Region 78 was handled above, so this covers 79 to 97.
    if (region > REGION_PROMOTION_FIRST && region <= REGION_PROMOTION_LAST)
        return 82405;
    return 81955;
}

uint32_t ConstAccountGetRegionText2(unsigned region)
{
    return region == REGION_PROMOTION_FIRST ? 82799 : 81953;
}

uint32_t ConstAccountGetRegionText3(unsigned region)
{
    return region == REGION_PROMOTION_FIRST ? 82800 : 81954;
}

uint32_t ConstAccountGetRegionImage(unsigned region)
{
    switch (region)
    {
        case 79:
            return 345011;
        case 80:
            return 344388;
        case 81:
            return 359267;
        case 82:
            return 359265;
        default:
            // 0 means no image of its own, which includes region 78.
            return 0;
    }
}
