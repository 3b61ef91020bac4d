/*
 * Bounds-checked, read-only lookups into the static item tables. Each accessor asserts its index
 * against the table's row count, then returns either the stored number or a pointer to the row
 * itself. Such a pointer refers to constant table data, so callers neither free nor change it.
 */
#include "Vy/Const/ConstLocal.h"

#include "Base/Rtl/Err.h"

const ConstItemFormula* ConstItemGetFormula(unsigned formula)
{
    ASSERT(formula < ITEM_FORMULAS);
    return &g_constItemFormula[formula];
}

uint32_t ConstItemGetAttributeName(unsigned attribute)
{
    ASSERT(attribute < ITEM_ATTRIBUTES);
    return g_constItemAttributeName[attribute];
}

uint32_t ConstItemGetDescription(unsigned description)
{
    ASSERT(description < ITEM_DESCRIPTIONS);
    return g_constItemDescription[description];
}

const ConstItemBook* ConstItemGetBook(unsigned book)
{
    ASSERT(book < ITEM_BOOKS);
    return &g_constItemBook[book];
}

const ConstItemElement* ConstItemGetElement(unsigned element)
{
    ASSERT(element < ITEM_ELEMENTS);
    return &g_constItemElement[element];
}

uint32_t ConstItemGetColor(unsigned color)
{
    ASSERT(color < ITEM_COLORS);
    return g_constItemColorName[color];
}

const ConstDyeEntry* ConstItemGetMaterialColor(unsigned color, unsigned material)
{
    ASSERT(color < ITEM_COLORS);
    ASSERT(material < ITEM_MATERIALS);
    // The table is stored by material first, the reverse of the parameter order. Material 20 used
    // as the inner index would run past the 14 colours.
    return &g_constItemMaterialColor[material][color];
}

uint32_t ConstItemGetStarter(unsigned chapter, unsigned profession, unsigned type, uint32_t* second)
{
    ASSERT(chapter);
    ASSERT(chapter <= MISSION_CHAPTER_COUNT);
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT(type < ITEM_STARTER_TYPES);
    // Chapters count from 1 and rows from 0, so chapter 5 reads row 4. Chapter 0 would wrap to a
    // huge index.
    const ConstItemStarterRow& row = g_constItemStarter[chapter - 1][type][profession];
    if (second)
        *second = row.second;
    return row.value;
}

const ConstItemPvpItem* ConstItemPvpGetItem(unsigned index)
{
    ASSERT(index < ITEM_PVP_ITEM_COUNT);
    return &g_constItemPvpItem[index];
}

const ConstItemPvpUnlock* ConstItemPvpGetUnlock(unsigned unlockIndex)
{
    ASSERT(unlockIndex < ITEM_PVP_UNLOCK_COUNT);
    return &g_constItemPvpUnlock[unlockIndex];
}
