// The store catalogue, chapter names, account feature and promotion texts.
#pragma once

#include "Vy/Const/Const.h"

// Declares the store rows, their category runs and the lookups for chapter and account texts.
// Items can be read by table position at any time, while the category functions need the runs that
// startup builds. The sizes here are the limits the lookups assert against.
constexpr unsigned CONST_STORE_ITEMS = 100;
constexpr unsigned CHAPTERS = 6;
constexpr unsigned ACCOUNT_FEATURES = 132;
constexpr unsigned ACCOUNT_PROMOTIONS = 10;

struct ConstStoreItem
{
    uint32_t id;
    // Being one byte, it allows at most 256 category runs.
    uint8_t category;
    uint8_t count;
    uint32_t kind; // display kind 0 to 6
    uint32_t name;
    uint32_t text2;
    uint32_t value;
    uint32_t text3;
    uint32_t image;
    uint32_t image2;
    uint32_t sharedFileId;
    uint32_t fileId;
};

// A run of one category in the sorted row table: positions [first, end).
struct ConstStoreCategory
{
    // Both point into an array of row pointers, so end - first is the number of items and an item
    // is reached by dereferencing twice.
    const ConstStoreItem* const* first;
    const ConstStoreItem* const* end;
};

struct ConstAccountPromotion
{
    uint32_t title;
    uint32_t image;
    uint32_t text;
};

// The index is the position in the unsorted table, not in a category run.
const ConstStoreItem* ConstStoreGetItem(unsigned index);
// Needs ConstStartup.
const ConstStoreCategory* ConstStoreGetCategory(unsigned category);
unsigned ConstStoreGetCategoryCount();
unsigned ConstStoreGetStyle(unsigned a, unsigned kind);

uint32_t ConstChapterGetText1(unsigned chapter);
uint32_t ConstChapterGetText2(unsigned chapter);
uint32_t ConstChapterGetNameTextId(unsigned chapter);

uint32_t ConstAccountGetFeatureName(unsigned accountFeature);
uint32_t ConstAccountGetPromotionImage(unsigned promotion);
uint32_t ConstAccountGetPromotionText(unsigned promotion, unsigned region);
uint32_t ConstAccountGetPromotionTitle(unsigned promotion, unsigned region);
uint32_t ConstAccountGetRegionText1(unsigned region);
uint32_t ConstAccountGetRegionText2(unsigned region);
uint32_t ConstAccountGetRegionText3(unsigned region);
uint32_t ConstAccountGetRegionImage(unsigned region);
