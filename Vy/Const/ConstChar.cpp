/*
 * Answers questions about professions, attributes, heroes, titles, costumes and checkout codes by
 * reading constant rows, mostly after asserting that the id is in range. Creation choices are
 * translated both ways between a choice number and an entry of a chapter list, with one shared
 * helper for each direction. The weekly rotations are computed from a minute count. Walking a
 * profession's attributes needs the sorted pointer array that ConstStartupAttrib fills; the other
 * lookups work without start-up. Costume sets are numbered from 1, so 0 can mean that a search
 * found nothing.
 */
#include "Vy/Const/ConstLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"

namespace
{

constexpr unsigned CHAR_WEEK_FIRST_MINUTE = 222660;
constexpr unsigned CHAR_WEEK_MINUTES = 10080;
constexpr unsigned CHAR_MERCENARY_SLOTS = 8;
constexpr uint32_t CHAR_MERCENARY_FIRST = 28;

// The values index s_choiceAppearance as well as the first dimension of g_constChoiceFromChapter
// and g_constChoiceTotal, so a new or reordered entry must be matched in all three.
enum IChoiceProperty
{
    CHOICE_HAIR,
    CHOICE_SECOND_STYLE,
    CHOICE_SKIN,
};
// Translates a choice property to its row in g_constAppearanceCount: hair reads row 1, second
// style row 2 and skin row 7.
constexpr unsigned s_choiceAppearance[CONST_CHOICE_PROPERTIES] = {1, 2, 7};

// Points into g_constAttrib in ascending order of profession. The pointers are null until
// ConstStartupAttrib runs, which is why the reader asserts start-up first.
const ConstAttribRow* s_attribSorted[CHAR_ATTRIBS];

// Accepts 1 to 10. Profession 0 is refused as well, because the costume lookups subtract 1 from
// the profession to get an index.
void ICheckProfession(unsigned profession)
{
    ASSERT(profession);
    ASSERT(profession < CHAR_PROFESSIONS);
}

// Shared bounds check and read for the text tables. The caller passes the condition as text, so
// that a failed assertion names the caller's table and not this helper.
uint32_t ITextOf(const uint32_t* table, unsigned count, unsigned index, const char* text)
{
    ASSERT_TEXT(index < count, text);
    return table[index];
}

// Tries three ways in turn: the single-list shortcut, then list 0, where choice and index are
// equal, then a search of the lists of chapters 1 and 2. With c0 = 8, choice 5 gives list 0, index
// 5, while choice 9 is looked up among the picked entries; if it is the third entry of chapter 2,
// the result is list 2, index 2. A caller should set both outputs beforehand, since a failed
// search writes neither.
void IMapChoice(IChoiceProperty property, unsigned choice, unsigned profession, unsigned sex,
                unsigned* list, unsigned* index)
{
    ICheckProfession(profession);
    ASSERT(sex <= 1);
    if (choice >= CONST_CHOICE_LIST_MAX)
        choice = 0;
    const unsigned appearance = s_choiceAppearance[property];
    const unsigned c0 = g_constAppearanceCount[appearance][0][sex][profession];
    const unsigned c1 = g_constAppearanceCount[appearance][1][sex][profession];
    const unsigned c2 = g_constAppearanceCount[appearance][2][sex][profession];
    // Professions with a single chapter list take the choice as its index, unbounded.
    if (property != CHOICE_SECOND_STYLE && !c0 && (!c1 || !c2))
    {
        *list = c1 ? 1 : 2;
        *index = choice;
        return;
    }
    if (choice < c0)
    {
        *list = 0;
        *index = choice;
        return;
    }
    // Picked entries carry their own choice numbers, all at or above c0.
    const unsigned lengths[3] = {c0, c1, c2};
    // Chapter 1 is searched before chapter 2, so a choice number present in both resolves to
    // chapter 1.
    for (unsigned chapter = 1; chapter < CHAR_CREATION_CHAPTERS; ++chapter)
    {
        // This table is indexed by profession, then sex, then chapter, whereas
        // g_constAppearanceCount takes chapter, then sex, then profession.
        const uint8_t* entries = g_constChoiceFromChapter[property][profession][sex][chapter];
        for (unsigned e = 0; e < lengths[chapter]; ++e)
        {
            if (entries[e] == choice)
            {
                *list = chapter;
                *index = e;
                return;
            }
        }
    }
}

// Reverse of the search in IMapChoice: reads the choice number stored at an entry. Chapter 0 needs
// no table because its choice numbers are the indices themselves.
unsigned IChoiceFromChapter(IChoiceProperty property, unsigned index, unsigned chapter,
                            unsigned profession, unsigned sex)
{
    ASSERT(chapter < CHAR_CREATION_CHAPTERS);
    ICheckProfession(profession);
    ASSERT(sex <= 1);
    if (!chapter)
        return index;
    const unsigned length =
        g_constAppearanceCount[s_choiceAppearance[property]][chapter][sex][profession];
    // The count from g_constAppearanceCount is the length of the picked list; entries past it are
    // not read.
    if (index >= length)
        return index; // outside the contract
    return g_constChoiceFromChapter[property][profession][sex][chapter][index];
}

unsigned IChoiceTotal(IChoiceProperty property, unsigned profession, unsigned sex)
{
    ICheckProfession(profession);
    ASSERT(sex <= 1);
    return g_constChoiceTotal[property][profession][sex];
}

// The subtraction is unsigned, so set 0 wraps to the largest value and fails the same comparison
// that rejects sets above 23.
void ICheckBodySet(unsigned set)
{
    ASSERT_TEXT(set - 1 < COSTUME_BODY_COUNT, "set - 1 < COSTUME_BODY_COUNT");
}

// Accepts 1 to 59; 0 wraps and fails, as in ICheckBodySet.
void ICheckHatSet(unsigned set)
{
    ASSERT_TEXT(set - 1 < COSTUME_HAT_COUNT, "set - 1 < COSTUME_HAT_COUNT");
}

} // namespace

uint32_t ConstCharGetProfessionName(unsigned profession)
{
    return ITextOf(g_constProfessionName, CHAR_PROFESSIONS, profession,
                   "profession < arrsize(s_charProfession)");
}

uint32_t ConstCharGetProfessionAbbrev(unsigned profession)
{
    return ITextOf(g_constProfessionAbbrev, CHAR_PROFESSIONS, profession,
                   "profession < arrsize(s_charProfessionAbbrev)");
}

uint32_t ConstCharGetProfessionName2(unsigned profession)
{
    return ITextOf(g_constProfessionName2, CHAR_PROFESSIONS, profession,
                   "profession < CHAR_PROFESSIONS");
}

uint32_t ConstCharGetProfessionChapter(unsigned profession)
{
    return ITextOf(g_constProfessionChapter, CHAR_PROFESSIONS, profession,
                   "profession < arrsize(s_profChapter)");
}

uint32_t ConstCharGetConditionName(unsigned condition)
{
    return ITextOf(g_constCondition, CHAR_CONDITIONS, condition,
                   "condition < arrsize(s_charCondition)");
}

uint32_t ConstCharGetDamageName(unsigned damage)
{
    return ITextOf(g_constDamage, CHAR_DAMAGE_TYPES, damage, "damage < arrsize(s_charDamage)");
}

uint32_t ConstCharGetDamageName2(unsigned damage)
{
    return ITextOf(g_constDamage2, CHAR_DAMAGE_TYPES, damage, "damage < arrsize(s_charDamage)");
}

uint32_t ConstCharGetFactionName(unsigned faction)
{
    return ITextOf(g_constFaction, CHAR_FACTIONS, faction, "faction < arrsize(s_charFaction)");
}

uint32_t ConstCharGetKindName(unsigned kind)
{
    return ITextOf(g_constKind, CHAR_KINDS, kind, "kind < arrsize(s_charKind)");
}

uint32_t ConstCharGetKindSlayingName(unsigned kind)
{
    return ITextOf(g_constKindSlaying, CHAR_KINDS, kind, "kind < arrsize(s_charKindSlaying)");
}

uint32_t ConstCharGetMissionMedalName(unsigned missionMedal)
{
    // Medal 0 lies inside the table's range but means no medal, so it needs its own check.
    ASSERT(missionMedal != CHAR_MISSION_MEDAL_NONE);
    return ITextOf(g_constMissionMedal, CONST_ARRSIZE(g_constMissionMedal), missionMedal,
                   "missionMedal < arrsize(s_charMissionMedal)");
}

unsigned ConstCharGetAppearanceCount(unsigned appearance, unsigned chapter, unsigned profession,
                                     unsigned sex)
{
    ASSERT(appearance < CHAR_APPEARANCES);
    ASSERT(chapter < 3);
    ICheckProfession(profession);
    ASSERT(sex <= 1);
    return g_constAppearanceCount[appearance][chapter][sex][profession];
}

void ConstCharMapHairColorChoice(unsigned choice, unsigned profession, unsigned* list,
                                 unsigned* index)
{
    // Hair choices do not depend on sex, so the rows of sex 0 serve for both. The reverse mapping
    // and the total pass the same 0; all three must agree, or a choice would not translate back.
    IMapChoice(CHOICE_HAIR, choice, profession, 0, list, index);
}

void ConstCharMapSecondStyleChoice(unsigned choice, unsigned profession, unsigned sex,
                                   unsigned* list, unsigned* index)
{
    IMapChoice(CHOICE_SECOND_STYLE, choice, profession, sex, list, index);
}

void ConstCharMapSkinColorChoice(unsigned choice, unsigned profession, unsigned* list,
                                 unsigned* index)
{
    // Skin choices also use the rows of sex 0, in step with the skin reverse mapping and total.
    IMapChoice(CHOICE_SKIN, choice, profession, 0, list, index);
}

unsigned ConstCharMapHairColorChoiceFromChapter(unsigned index, unsigned chapter,
                                                unsigned profession)
{
    return IChoiceFromChapter(CHOICE_HAIR, index, chapter, profession, 0);
}

unsigned ConstCharMapSecondStyleChoiceFromChapter(unsigned index, unsigned chapter,
                                                  unsigned profession, unsigned sex)
{
    return IChoiceFromChapter(CHOICE_SECOND_STYLE, index, chapter, profession, sex);
}

unsigned ConstCharMapSkinColorChoiceFromChapter(unsigned index, unsigned chapter,
                                                unsigned profession)
{
    return IChoiceFromChapter(CHOICE_SKIN, index, chapter, profession, 0);
}

unsigned ConstCharGetHairColorChoiceTotal(unsigned profession)
{
    return IChoiceTotal(CHOICE_HAIR, profession, 0);
}

unsigned ConstCharGetSecondStyleChoiceTotal(unsigned profession, unsigned sex)
{
    return IChoiceTotal(CHOICE_SECOND_STYLE, profession, sex);
}

unsigned ConstCharGetSkinColorChoiceTotal(unsigned profession)
{
    return IChoiceTotal(CHOICE_SKIN, profession, 0);
}

// Counts whole weeks since the first one and wraps the count by the table's length. Minute 242825
// is 20165 minutes after the start, so it falls in week 2. The minute must not precede 222660,
// because the unsigned subtraction would wrap to a huge week.
uint32_t ConstCharGetWeeklyAAt(uint32_t minutes2001)
{
    const uint32_t week = (minutes2001 - CHAR_WEEK_FIRST_MINUTE) / CHAR_WEEK_MINUTES;
    return g_constWeeklyA[week % CONST_ARRSIZE(g_constWeeklyA)];
}

uint32_t ConstCharGetWeeklyBAt(uint32_t minutes2001)
{
    const uint32_t week = (minutes2001 - CHAR_WEEK_FIRST_MINUTE) / CHAR_WEEK_MINUTES;
    // Wraps by the length of its own table, so the two rotations may repeat after different
    // numbers of weeks.
    return g_constWeeklyB[week % CONST_ARRSIZE(g_constWeeklyB)];
}

uint32_t ConstCharGetWeeklyA()
{
    return ConstCharGetWeeklyAAt(TimeGetMinutes2001());
}

uint32_t ConstCharGetWeeklyB()
{
    return ConstCharGetWeeklyBAt(TimeGetMinutes2001());
}

// Slots 0 to 7 map to the consecutive hero ids 28 to 35.
uint32_t ConstCharGetMercenaryHero(unsigned slot)
{
    ASSERT_TEXT(slot < CHAR_MERCENARY_SLOTS, "id < 8");
    // If execution continues past the assertion, a bad slot yields the "no hero" value and not an
    // id beyond the mercenary range.
    if (slot >= CHAR_MERCENARY_SLOTS)
        return CHAR_HEROES;
    return CHAR_MERCENARY_FIRST + slot;
}

int ConstCharIsNonCode(uint32_t code)
{
    // The first letter goes into the highest byte, so this code is 0x6E6F6E63. A code packed in
    // the opposite byte order would not match.
    constexpr uint32_t nonc = 'n' << 24 | 'o' << 16 | 'n' << 8 | 'c';
    constexpr uint32_t nonn = 'n' << 24 | 'o' << 16 | 'n' << 8 | 'n';
    return code == nonc || code == nonn;
}

// ---- Attributes --------------------------------------------------------------------------------

void ConstStartupAttrib()
{
    for (unsigned i = 0; i < CHAR_ATTRIBS; ++i)
    {
        s_attribSorted[i] = &g_constAttrib[g_constAttribOrder[i]];
        // The binary search in ConstAttribNextOfProfession relies on professions never decreasing;
        // a wrongly ordered g_constAttribOrder is caught here. The first entry has no predecessor
        // to compare with.
        ASSERT(!i || s_attribSorted[i - 1]->profession <= s_attribSorted[i]->profession);
    }
}

uint32_t ConstAttribGetProfession(unsigned attribute)
{
    ASSERT_TEXT(attribute < CHAR_ATTRIBS, "index < arrsize(s_attrib)");
    return g_constAttrib[attribute].profession;
}

uint32_t ConstAttribGetNameTextId(unsigned attribute)
{
    ASSERT_TEXT(attribute < CHAR_ATTRIBS, "index < arrsize(s_attrib)");
    return g_constAttrib[attribute].name;
}

uint32_t ConstAttribGetDescriptionTextId(unsigned attribute)
{
    ASSERT_TEXT(attribute < CHAR_ATTRIBS, "index < arrsize(s_attrib)");
    return g_constAttrib[attribute].description;
}

uint32_t ConstAttribIsPrimary(unsigned attribute)
{
    ASSERT_TEXT(attribute < CHAR_ATTRIBS, "index < arrsize(s_attrib)");
    return g_constAttrib[attribute].primary;
}

// The caller keeps the cursor between calls and passes the same profession each time. If a
// profession fills sorted positions 5 to 8, the first call finds 5, returns its id and leaves the
// cursor at 6; after position 8 the cursor is 9, the profession differs and the walk ends. A
// returned attribute leaves the cursor at 1 or more, so it cannot be mistaken for a new start.
uint32_t ConstAttribNextOfProfession(unsigned profession, unsigned* cursor)
{
    ConstAssertStarted();
    if (!*cursor)
    {
        // Finds the first position whose profession is not below the requested one. If there is
        // none, lo ends at CHAR_ATTRIBS.
        unsigned lo = 0, hi = CHAR_ATTRIBS;
        while (lo < hi)
        {
            const unsigned mid = (lo + hi) / 2;
            if (s_attribSorted[mid]->profession < profession)
                lo = mid + 1;
            else
                hi = mid;
        }
        *cursor = lo;
    }
    // The bounds test must come first, because the cursor equals CHAR_ATTRIBS after the last
    // sorted entry.
    if (*cursor < CHAR_ATTRIBS && s_attribSorted[*cursor]->profession == profession)
        return s_attribSorted[(*cursor)++]->id;
    return CHAR_ATTRIBS;
}

const ConstHeroClientData* ConstHeroGetClientData(unsigned hero)
{
    ASSERT_TEXT(hero < CHAR_HEROES, "index < arrsize(s_heroClientData)");
    return &g_constHero[hero];
}

const ConstTitleClientData* ConstTitleGetClientData(unsigned title)
{
    ASSERT_TEXT(title < CHAR_TITLES, "index < arrsize(s_titleClientData)");
    return &g_constTitle[title];
}

// ---- Costumes ----------------------------------------------------------------------------------

uint32_t ConstCostumeGetBodyValue(unsigned set)
{
    ICheckBodySet(set);
    return g_constCostumeBody[set - 1].value;
}

uint32_t ConstCostumeGetHatValue(unsigned set)
{
    ICheckHatSet(set);
    return g_constCostumeHat[set - 1].value;
}

uint32_t ConstCostumeGetBodyPart(unsigned set, unsigned slot, unsigned profession)
{
    ICheckBodySet(set);
    ASSERT(slot < COSTUME_BODY_SLOTS);
    ICheckProfession(profession);
    // Set and profession count from 1 and are shifted to row indices, while the slot already
    // counts from 0.
    return g_constCostumeBody[set - 1].part[profession - 1][slot];
}

uint32_t ConstCostumeGetHat(unsigned set, unsigned profession)
{
    ICheckHatSet(set);
    ICheckProfession(profession);
    return g_constCostumeHat[set - 1].hat[profession - 1];
}

// Compares slot 0 only, so a key that belongs to another slot is not found. Adding 1 to the row
// gives the set number that the other costume accessors expect.
unsigned ConstCostumeFindBodySet(uint32_t key, unsigned profession)
{
    ICheckProfession(profession);
    for (unsigned set = 0; set < COSTUME_BODY_COUNT; ++set)
    {
        if (g_constCostumeBody[set].part[profession - 1][0] == key)
            return set + 1;
    }
    return 0;
}

unsigned ConstCostumeFindHatSet(uint32_t key, unsigned profession)
{
    ICheckProfession(profession);
    for (unsigned set = 0; set < COSTUME_HAT_COUNT; ++set)
    {
        if (g_constCostumeHat[set].hat[profession - 1] == key)
            return set + 1;
    }
    return 0;
}

// ---- Checkout codes ----------------------------------------------------------------------------

const char16_t* ConstCharGetCountryCode(unsigned index)
{
    // Since the end of the table answers null, a caller can count up from 0 and stop at the first
    // null without knowing the size.
    return index < CONST_CHAR_COUNTRIES ? g_constCountry[index].code : nullptr;
}

const uint16_t* ConstCharGetCountryName(unsigned index)
{
    // The range is tested before the row is read, so TextEncodeString is called only for existing
    // rows.
    return index < CONST_CHAR_COUNTRIES ? TextEncodeString(g_constCountry[index].name) : nullptr;
}

const char16_t* ConstCharGetStateCode(unsigned index)
{
    return index < CONST_CHAR_STATES ? g_constState[index].code : nullptr;
}

const uint16_t* ConstCharGetStateName(unsigned index)
{
    return index < CONST_CHAR_STATES ? TextEncodeString(g_constState[index].name) : nullptr;
}
