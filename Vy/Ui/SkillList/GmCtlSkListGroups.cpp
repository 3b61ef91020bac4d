// The eight ways a skill list groups its skills, and the menu tables of its buttons.
#include "Vy/Ui/SkillList/GmCtlSkList.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Const/ConstStore.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/GmSkFormat.h"
#include "Vy/Ui/GameView/GmSkill.h"

#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <cmath>

namespace skgroups
{

enum : uint32_t
{
    TEXT_ATTRIBUTE_NONE = 886,
    TEXT_CHAPTER_CORE = 888,
    TEXT_COST_NONE = 892,
    TEXT_COST_ADRENALINE = 58915,
    TEXT_COST_ENERGY = 58916,
    TEXT_ELITE = 59869,
    TEXT_NOT_ELITE = 59870,
    TEXT_RECHARGE_ZERO = 58917,
    TEXT_RECHARGE_NEVER = 58918,
    TEXT_RECHARGE = 58919,
    TEXT_ACTIVATION_ZERO = 58920,
    TEXT_ACTIVATION = 58921,
    RECHARGE_NEVER = 0x7FFFFFFF,
    SKILL_FLAG_ELITE = 0x4,
    SKILL_FLAG_TYPE_6_KIND = 0x800000,
};
// The profession groups' titles by sort code: none, primary, secondary, another, no user.
constexpr uint32_t PROFESSION_TITLES[5] = {57818, 57820, 57822, 57819, 57821};

// The live game state behind grouping, reached through a table so GmSkListSetWorld can exchange
// it. The entries are matched by position: primary profession, secondary profession, mission.
const GmSkListWorld s_clientWorld = {
    [](uint32_t agent) { return CharCliAgentGetProfession(agent); },
    [](uint32_t agent) { return CharCliAgentGetSecondaryProfession(agent); },
    []() { return MissionCliGetMission(); },
};
// Never null, because GmSkListSetWorld falls back to the client table; callers use it without a
// check.
const GmSkListWorld* s_world = &s_clientWorld;

const uint16_t* IText(uint32_t id)
{
    return TextEncodeString(id);
}

const uint16_t* INumberText(uint32_t id, uint32_t n)
{
    return TextEncodeStringArgs(id, TEXT_PARAM_NUMBER_FIRST, n, 0u);
}

// Picks the first group that fits: attribute, then title, then neither, with sort values 0, 1 and
// 2 in that order. Title codes are shifted by 52, so title 3 becomes code 55.
GmSkListGroupKey IByAttribute(const ConstSkillData& row, uint32_t skill)
{
    if (row.attribute < CHAR_ATTRIBS)
        return {row.attribute, 0, IText(ConstAttribGetNameTextId(row.attribute))};
    if (row.attribute == CHAR_ATTRIBS && row.title < CHAR_TITLES)
        return {row.title + 52u, 1, IText(ConstTitleGetClientData(row.title)->name)};
    // Both fields at their limits is the normal case of a skill with neither. Other combinations
    // are logged, yet the skill still gets the last group and does not vanish from the list.
    if (row.attribute != CHAR_ATTRIBS || row.title != CHAR_TITLES)
        LogMsg(LOG_ERROR, "Skill list: skill %u has attribute %u and title %u; grouped with neither", skill,
               row.attribute, row.title);
    return {CHAR_ATTRIBS, 2, IText(TEXT_ATTRIBUTE_NONE)};
}

GmSkListGroupKey IByChapter(const ConstSkillData& row, uint32_t skill)
{
    uint32_t chapter = row.chapter;
    if (chapter >= CHAPTERS)
    {
        // Logged before the chapter is replaced, so the message shows the bad value.
        LogMsg(LOG_ERROR, "Skill list: skill %u names chapter %u; grouped with the core", skill, chapter);
        chapter = 0;
    }
    return {chapter, chapter, IText(chapter ? ConstChapterGetNameTextId(chapter) : TEXT_CHAPTER_CORE)};
}

// Codes lie in separate ranges so equal numbers of different costs do not meet: no cost is 0,
// adrenaline starts at 0x10000 and energy at 0x20000. A skill with both costs is grouped by
// energy.
GmSkListGroupKey IByCost(const ConstSkillData& row)
{
    // The row holds an index into the energy table, not the cost itself; an index past the table
    // counts as no energy.
    const int32_t energy = row.energy < CONST_SKILL_ENERGY_ENTRIES ? *ConstSkillGetEnergy(row.energy) : 0;
    if (energy > 0)
        return {0x20000u + (uint32_t)energy, 0x20000u + (uint32_t)energy, INumberText(TEXT_COST_ENERGY, (uint32_t)energy)};
    if (row.adrenaline)
    {
        // Rounds up to whole strikes of 25: 80 gives 104 / 25 = 4, and 101 gives 5.
        const uint32_t strikes = (row.adrenaline + 24u) / 25u;
        return {0x10000u + strikes, 0x10000u + strikes, INumberText(TEXT_COST_ADRENALINE, strikes)};
    }
    return {0, 0, IText(TEXT_COST_NONE)};
}

GmSkListGroupKey IByProfession(const ConstSkillData& row, uint32_t user)
{
    const uint32_t profession = row.profession;
    // The order of the tests matters. Skills without a profession get 0 whoever the user is, and
    // the missing user is caught before s_world is asked about an agent. What matches neither
    // profession keeps 3.
    uint32_t sort = 3;
    if (!profession)
        sort = 0;
    else if (!user)
        sort = 4;
    else if (profession == s_world->primary(user))
        sort = 1;
    else if (profession == s_world->secondary(user))
        sort = 2;
    // The name is encoded first and then inserted into the group title as coded text. A profession
    // outside the table uses text 3.
    const uint16_t* name = IText(profession < CHAR_PROFESSIONS ? ConstCharGetProfessionName(profession) : 3);
    return {profession, sort,
            TextEncodeStringArgs(PROFESSION_TITLES[sort], TEXT_PARAM_CODED_FIRST, name, 0u)};
}

// The raw recharge serves as both code and sort value, so skills share a group only when their
// recharge is equal.
GmSkListGroupKey IByRecharge(const ConstSkillData& row)
{
    const uint32_t r = row.recharge;
    const uint16_t* title = r == 0                ? IText(TEXT_RECHARGE_ZERO)
                            : r == RECHARGE_NEVER ? IText(TEXT_RECHARGE_NEVER)
                                                  : INumberText(TEXT_RECHARGE, r);
    return {r, r, title};
}

GmSkListGroupKey IByType(const ConstSkillData& row, uint32_t skill)
{
    // Types 16 and 10 share one group code.
    const uint32_t type = row.type == 16 ? 10 : row.type;
    // These defaults fill the parts of the code that a type does not use. Type 6 is split by a
    // flag, type 14 by combo link and weapon type, and type 22 by profession.
    uint32_t b = 11, c = 4, d = 0;
    if (row.type == 6)
        d = (row.flags & SKILL_FLAG_TYPE_6_KIND) ? 1 : 0;
    else if (row.type == 14)
    {
        c = row.comboLink;
        d = row.weaponType;
    }
    else if (row.type == 22)
        b = row.profession;
    // The low byte holds b, the next one the type, d starts at bit 16 and c at bit 28. Type 14
    // with combo link 2 and weapon type 3 gives 0x20030E0B; a plain type 5 gives 0x4000050B.
    const uint32_t code = ((type + (c << 20) + d * 256) << 8) | b;
    return {code, 0, GmSkGetTypeLabel(skill)};
}

GmSkListGroupKey IByActivation(const ConstSkillData& row)
{
    // Negative, infinite and NaN times are treated as zero.
    const float seconds = std::isfinite(row.activation) && row.activation > 0 ? row.activation : 0;
    // Whole milliseconds make a steady integer code out of a float: 0.75 seconds becomes 750.
    // Times that round to 0, such as 0.0004, join the zero group.
    const uint32_t ms = (uint32_t)std::lround(std::fmin(seconds, 4.0e6f) * 1000);
    if (!ms)
        return {0, 0, IText(TEXT_ACTIVATION_ZERO)};
    return {ms, ms, TextEncodeStringArgs(TEXT_ACTIVATION, TEXT_PARAM_CODED_FIRST, GmSkFormatQuarters(seconds), 0u)};
}

// ---- Menus ----

constexpr GmSkMenuValue RARITY_VALUES[] = {{2, 2, 57742, 57743}, {1, 1, 57740, 57741}, {0, 0, 57738, 57739}};
// In each of these tables the first row is the value a new menu button starts with, and the rows
// appear in the opened menu in this order, so moving a row can change the default.
constexpr GmSkMenuValue TWO_STATE_VALUES[] = {{0, 4, 57749, 57750}, {1, 3, 57747, 57748}};
constexpr GmSkMenuValue SORT_VALUES[] = {
    {0, 5, 901, 57811},     {4, 8, 57816, 57817},   {6, 10, 57825, 57826}, {2, 7, 57814, 57815},
    {7, 11, 57827, 57828}, {5, 9, 57823, 57824},   {3, 2, 59867, 59868},  {1, 6, 57812, 57813},
};
constexpr GmSkMenuValue VIEW_VALUES[] = {{2, 14, 57751, 57752}, {1, 13, 57755, 57756}, {0, 12, 57753, 57754}};
constexpr GmSkMenuValue SEALED_DECK_VALUES[] = {{1, 15, 89070, 89071}, {0, 16, 89072, 89073}};
// Maps an icon to the first of two neighbouring images; the menu's drawing code adds 1 for one of
// its elements. Images 6 and 11 are left out here because that code uses them for disabled
// buttons. Icons 14 and 15 share image 34.
constexpr uint32_t MENU_IMAGES[17] = {16, 14, 12, 9, 7, 18, 20, 22, 24, 26, 28, 30, 4, 2, 34, 34, 32};

} // namespace skgroups

using namespace skgroups;

void GmSkListSetWorld(const GmSkListWorld* world)
{
    // Only the pointer is kept, so the caller's table must outlive its use. Null restores the
    // client table.
    s_world = world ? world : &s_clientWorld;
}

// Turns one skill into its group code, sort value and title under the given method. Skill 0 and
// ids from SKILLS up are refused before the row is read. Only grouping by profession looks at the
// user; the other methods depend on the skill's data alone.
GmSkListGroupKey GmSkListGroupOf(uint32_t sortMethod, uint32_t skillId, uint32_t user)
{
    ASSERT_TEXT(sortMethod < GM_SKLIST_SORT_METHODS, "sortMethod < SKILL_LIST_SORT_METHODS");
    ASSERT_TEXT(skillId && skillId < SKILLS, "entry.skillId");
    const ConstSkillData& row = *ConstSkillGetData(skillId);
    switch (sortMethod)
    {
        case GM_SKLIST_SORT_ATTRIBUTE: return IByAttribute(row, skillId);
        case GM_SKLIST_SORT_CHAPTER: return IByChapter(row, skillId);
        case GM_SKLIST_SORT_COST: return IByCost(row);
        case GM_SKLIST_SORT_ELITE:
            return (row.flags & SKILL_FLAG_ELITE) ? GmSkListGroupKey{0, 0, IText(TEXT_ELITE)}
                                                  : GmSkListGroupKey{1, 1, IText(TEXT_NOT_ELITE)};
        case GM_SKLIST_SORT_PROFESSION: return IByProfession(row, user);
        case GM_SKLIST_SORT_RECHARGE: return IByRecharge(row);
        case GM_SKLIST_SORT_TYPE: return IByType(row, skillId);
        // The assertion on sortMethod leaves activation as the one method without a case of its
        // own.
        default: return IByActivation(row);
    }
}

uint32_t GmSkListMission()
{
    return s_world->mission();
}

// The counts are written by hand and must follow the table lengths. An unknown mode yields null
// and 0, which a new button's OnCreate asserts on.
unsigned GmSkListMenuValues(uint32_t mode, const GmSkMenuValue** values)
{
    switch (mode)
    {
        case GM_SKMENU_RARITY: *values = RARITY_VALUES; return 3;
        case GM_SKMENU_TWO_STATE: *values = TWO_STATE_VALUES; return 2;
        case GM_SKMENU_SORT: *values = SORT_VALUES; return 8;
        case GM_SKMENU_VIEW: *values = VIEW_VALUES; return 3;
        case GM_SKMENU_SEALED_DECK: *values = SEALED_DECK_VALUES; return 2;
        default: ASSERT_TEXT(false, "No valid case for switch variable 'm_menuMode'"); *values = nullptr; return 0;
    }
}

uint32_t GmSkListMenuImage(uint32_t icon)
{
    ASSERT_TEXT(icon < 17, "No valid case for switch variable 'skillMenuIconIndex'");
    return MENU_IMAGES[icon];
}
