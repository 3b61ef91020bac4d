// Item tables: crafting formulas, attribute and description texts, books, elements, dye colours
// per material, starting equipment and the PvP item and upgrade catalogues.
#pragma once

#include "Vy/Const/Const.h"

constexpr unsigned ITEM_FORMULAS = 1498;
constexpr unsigned ITEM_ATTRIBUTES = 559;
constexpr unsigned ITEM_DESCRIPTIONS = 356;
constexpr unsigned ITEM_BOOKS = 33;
constexpr unsigned ITEM_ELEMENTS = 41;
constexpr unsigned ITEM_COLORS = 14;
constexpr unsigned ITEM_MATERIALS = 50;
constexpr unsigned ITEM_STARTER_TYPES = 6;
constexpr unsigned MISSION_CHAPTER_COUNT = 5;
constexpr unsigned ITEM_PVP_ITEM_COUNT = 340;
constexpr unsigned ITEM_PVP_UNLOCK_COUNT = 390;
constexpr uint32_t ITEM_CODE_TERMINATOR = 0xC0000000;
constexpr uint32_t ITEM_FLAG_COMPOSITE = 0x4;
constexpr uint32_t ITEM_PROFESSION_ANY = 11;

// Five bytes that store a dye record compactly (see ConstColor.h).
struct ConstDyeEntry
{
    uint8_t b[5];
};
static_assert(sizeof(ConstDyeEntry) == 5);

struct ConstItemComponent
{
    uint32_t element;
    uint32_t quantity;
    float unread[2];
};
static_assert(sizeof(ConstItemComponent) == 16);

struct ConstItemFormula
{
    float value;
    uint32_t goldCost;
    uint32_t statCost; // in stat 13; 0 = none
    uint32_t components;
    const ConstItemComponent* componentList;
};

struct ConstItemBook
{
    uint32_t id;
    uint32_t value1;
    uint32_t value2;
    uint32_t textId;
    uint32_t fileId;            // 0 on most rows
    const uint32_t* pagesFirst; // page file ids, 0 = none; both null on books without pages
    const uint32_t* pagesEnd;
};

struct ConstItemElement
{
    uint32_t name;
    uint32_t flags; // bit 0: kind line 2458 (else 2457); bit 1: not in the element bag
    uint32_t slot;  // 0 to 37; ITEM_ELEMENTS = none
};

struct ConstItemPvpItem
{
    uint32_t fileId;
    uint32_t name;
    uint32_t type;
    uint32_t material;
    uint32_t profession; // ITEM_PROFESSION_ANY = every profession
    uint32_t chapter;
    uint32_t itemFlags;
    uint32_t codeCount;
    const uint32_t* codes;
};

struct ConstItemPvpUnlock
{
    uint32_t fileId;
    uint32_t name;
    uint32_t type;
    uint32_t chapter;
    uint32_t itemFlags;
    uint32_t listFlags; // bit 0: not in the upgrade lists
    uint32_t profession;
    uint32_t unlockId; // unique, 1000 to 90001 (0 on row 0)
    uint32_t codeCount;
    const uint32_t* codes;
};

const ConstItemFormula* ConstItemGetFormula(unsigned formula);
uint32_t ConstItemGetAttributeName(unsigned attribute);
uint32_t ConstItemGetDescription(unsigned description);
const ConstItemBook* ConstItemGetBook(unsigned book);
const ConstItemElement* ConstItemGetElement(unsigned element);
uint32_t ConstItemGetColor(unsigned color);
const ConstDyeEntry* ConstItemGetMaterialColor(unsigned color, unsigned material);
// chapter 1 to 5; second (may be null) receives the second value.
uint32_t ConstItemGetStarter(unsigned chapter, unsigned profession, unsigned type,
                             uint32_t* second);
const ConstItemPvpItem* ConstItemPvpGetItem(unsigned index);
const ConstItemPvpUnlock* ConstItemPvpGetUnlock(unsigned unlockIndex);
