// The rows of every table, shared by the module's accessor files. The *Data.cpp files that define
// them are written by Tools/ConstGen/MakeConstTables.py; edit the generator, not them.
#pragma once

#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Const/ConstKey.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Const/ConstStore.h"
#include "Vy/Const/ConstText.h"

// Number of elements in an array, as total bytes over bytes per element. The argument must be an
// array whose bound is visible here: a pointer would compile and give a wrong number, while
// g_constNpcProp, declared with an empty bound, would not compile.
#define CONST_ARRSIZE(a) (sizeof(a) / sizeof((a)[0]))

// A counted view of ids stored elsewhere; the row does not own them. A list with count 0 may carry
// a null pointer, as the `none` lists of the sealed deck code do, so test count before reading
// ids.
struct ConstIdList
{
    uint32_t count;
    const uint32_t* ids;
};

// The archive-name counterpart of ConstIdList. In the world tile lists the position encodes the
// grid cell, so a missing tile keeps its place as a name whose first character is 0; dropping it
// would shift the tiles after it.
struct ConstNameList
{
    uint32_t count;
    const ConstArchiveName* names;
};

// ---- Texts -------------------------------------------------------------------------------------
extern const ConstArchiveName g_constTextFileIds[CONST_TEXT_FILE_SLOTS][CONST_TEXT_FILES_PER_SLOT];
extern const ConstTxtEmbRow g_constTxtEmb[TEXTEMBS];
extern const ConstFontRow g_constFont[CONST_FONTS];
extern const uint32_t g_constFontFirstSelectors[5];
extern const ConstFontRange g_constFontRanges[CONST_FONT_RANGES];
extern const ConstTextStyleRow g_constTextStyle[CONST_TEXT_STYLES];

// ---- Missions and worlds ----------------------------------------------------------------------
extern const ConstMissionClientData g_constMission[MISSIONS];
extern const ConstMissionChapterData g_constMissionChapter[CONST_MISSION_CHAPTER_ROWS];
// Has rows for worlds 0 to 5 only, fewer than g_constWorld, so a world number valid there can
// still fail the assertion in ConstMissionGetWorldMissions.
extern const ConstIdList g_constWorldMissions[CONST_WORLDS_WITH_MISSIONS];
extern const ConstWorldData g_constWorld[WORLDS];
// The second index is an IWorldTileKind value from ConstMission.cpp, so the enum and this order
// must change together. Each list is read with the width of its own kind's grid, taken from the
// world's row in g_constWorld.
extern const ConstNameList g_constWorldTiles[CONST_WORLDS_WITH_TILES]
                                            [3];     // chunk, parchment, satellite
// Searched before g_constObserveIconMission, so a matching map type wins over a matching mission
// number.
extern const uint32_t g_constObserveIconTypes[2][2]; // {map type, icon}
extern const uint32_t g_constObserveIconMission[2];  // {mission, icon}

// ---- Skills and effects -----------------------------------------------------------------------
extern const ConstSkillData g_constSkill[SKILLS];
extern const int32_t g_constEnergy[CONST_SKILL_ENERGY_ENTRIES];
extern const ConstEffectData g_constEffect[EFFECTS];
extern const uint32_t g_constSkillKeepsMovementTypes[4];

// ---- Items ------------------------------------------------------------------------------------
struct ConstItemStarterRow
{
    // The return value of ConstItemGetStarter.
    uint32_t value;
    // Handed out only when the caller of ConstItemGetStarter passes a pointer for it.
    uint32_t second;
};
extern const ConstItemFormula g_constItemFormula[ITEM_FORMULAS];
extern const uint32_t g_constItemAttributeName[ITEM_ATTRIBUTES];
extern const uint32_t g_constItemDescription[ITEM_DESCRIPTIONS];
extern const ConstItemBook g_constItemBook[ITEM_BOOKS];
extern const ConstItemElement g_constItemElement[ITEM_ELEMENTS];
extern const uint32_t g_constItemColorName[ITEM_COLORS];
extern const ConstDyeEntry g_constItemMaterialColor[ITEM_MATERIALS][ITEM_COLORS];
// Indexed [chapter - 1][type][profession]; the accessor takes profession before type, so the two
// are easy to swap by mistake.
extern const ConstItemStarterRow g_constItemStarter[MISSION_CHAPTER_COUNT][ITEM_STARTER_TYPES]
                                                   [CHAR_PROFESSIONS];
extern const ConstItemPvpItem g_constItemPvpItem[ITEM_PVP_ITEM_COUNT];
extern const ConstItemPvpUnlock g_constItemPvpUnlock[ITEM_PVP_UNLOCK_COUNT];

// ---- Characters -------------------------------------------------------------------------------
constexpr unsigned CONST_CHOICE_PROPERTIES = 3; // hair colour, second style, skin colour
// Capacity of the entry dimension of g_constChoiceFromChapter; a chapter list with more than 32
// entries would not fit its row.
constexpr unsigned CONST_CHOICE_LIST_MAX = 32;
extern const uint32_t g_constProfessionName[CHAR_PROFESSIONS];
extern const uint32_t g_constProfessionAbbrev[CHAR_PROFESSIONS];
extern const uint32_t g_constProfessionName2[CHAR_PROFESSIONS];
extern const uint32_t g_constProfessionChapter[CHAR_PROFESSIONS];
extern const uint32_t g_constCondition[CHAR_CONDITIONS];
extern const uint32_t g_constDamage[CHAR_DAMAGE_TYPES];
extern const uint32_t g_constDamage2[CHAR_DAMAGE_TYPES];
extern const uint32_t g_constFaction[CHAR_FACTIONS];
extern const uint32_t g_constKind[CHAR_KINDS];
extern const uint32_t g_constKindSlaying[CHAR_KINDS];
extern const uint32_t g_constMissionMedal[4];
// [property][chapter][sex][profession]
extern const uint8_t g_constAppearanceCount[CHAR_APPEARANCES][CHAR_CREATION_CHAPTERS]
                                           [CHAR_APPEARANCE_SEXES][CHAR_PROFESSIONS];
// The creation choice of each entry of the chapter lists:
// [property][profession][sex][chapter][entry]
extern const uint8_t g_constChoiceFromChapter[CONST_CHOICE_PROPERTIES][CHAR_PROFESSIONS]
                                             [CHAR_APPEARANCE_SEXES][CHAR_CREATION_CHAPTERS]
                                             [CONST_CHOICE_LIST_MAX];
// Takes the same leading [property][profession][sex] indices as g_constChoiceFromChapter, but has
// no chapter dimension.
extern const uint8_t g_constChoiceTotal[CONST_CHOICE_PROPERTIES][CHAR_PROFESSIONS]
                                       [CHAR_APPEARANCE_SEXES];
extern const uint32_t g_constWeeklyA[9];
extern const uint32_t g_constWeeklyB[6];
extern const ConstAttribRow g_constAttrib[CHAR_ATTRIBS];
// Entries are single bytes, so attribute ids must stay below 256.
extern const uint8_t
    g_constAttribOrder[CHAR_ATTRIBS]; // ids sorted by profession, in visiting order
extern const ConstHeroClientData g_constHero[CHAR_HEROES];
extern const ConstTitleClientData g_constTitle[CHAR_TITLES];
struct ConstCostumeBody
{
    // There is one row fewer than there are professions, so a raw profession number cannot be the
    // index over its full range: CHAR_PROFESSIONS - 1 would already lie past the end.
    uint32_t part[CHAR_PROFESSIONS - 1][COSTUME_BODY_SLOTS];
    uint32_t value;
};
struct ConstCostumeHat
{
    // Sized like ConstCostumeBody::part, with the same limit on the profession index.
    uint32_t hat[CHAR_PROFESSIONS - 1];
    uint32_t value;
};
extern const ConstCostumeBody g_constCostumeBody[COSTUME_BODY_COUNT];
extern const ConstCostumeHat g_constCostumeHat[COSTUME_HAT_COUNT];
struct ConstCodeName
{
    const char16_t* code;
    uint32_t name;
};
extern const ConstCodeName g_constCountry[CONST_CHAR_COUNTRIES];
extern const ConstCodeName g_constState[CONST_CHAR_STATES];

// ---- Colours ----------------------------------------------------------------------------------
struct ConstDyeChannel
{
    uint32_t bits;
    uint32_t shift;
    float min;
    float max;
};
struct ConstGuildColorRow
{
    float hue;
    float saturation;
    float lightness;
    float low;
    float high;
};
struct ConstTeamColorRow
{
    uint32_t argb;
    uint32_t argbLight;
    ConstDyeRecord dye;
    uint32_t name;
};
extern const ConstDyeChannel g_constDyeChannel[5];
extern const ConstDyeEntry g_constHairPalette[CHAR_APPEARANCE_SEXES][CONST_COLOR_HAIR_ENTRIES];
extern const ConstColorPaletteInfo g_constHairInfo[CONST_COLOR_RACES][CHAR_PROFESSIONS];
// Has as many entries as one sex's hair palette and no sex dimension, so both palettes share an
// entry's flags.
extern const uint32_t g_constHairFlags[CONST_COLOR_HAIR_ENTRIES];
extern const ConstDyeEntry g_constSkinPalette[CHAR_APPEARANCE_SEXES][CONST_COLOR_SKIN_ENTRIES];
extern const ConstColorPaletteInfo g_constSkinInfo[CONST_COLOR_RACES][CHAR_PROFESSIONS];
extern const uint32_t g_constSkinFlags[CONST_COLOR_SKIN_ENTRIES];
extern const ConstGuildColorRow g_constGuildColor[COLOR_COUNT_GUILD];
extern const ConstTeamColorRow g_constTeamColor[CONST_COLOR_TEAMS];
extern const uint32_t g_constStarterColor[8];

// ---- Keys and time ----------------------------------------------------------------------------
struct ConstKeyInfo
{
    // String id used by ConstKeyGetName for codes from CONST_KEY_FIRST on.
    uint32_t fullName;
    // String id used by ConstKeyGetShortName; it receives the same family numbers as the full
    // name.
    uint32_t shortName;
};
struct ConstKeyFamily
{
    // The range includes both ends. The search stops at the first family that contains the key, so
    // with overlapping ranges the earlier row wins.
    uint32_t first;
    uint32_t last;
    // Subtracted from the key code to give the number shown in the name. With base equal to first
    // - 1 the numbering starts at 1; a base above first would wrap, as the subtraction is
    // unsigned.
    uint32_t base;
    uint32_t second; // 0 = no second number
};
// A run of ordinary keys that share one string id with a number.
struct ConstKeyShared
{
    // Both ends are included. The run holds no string id of its own: the name comes from
    // g_constKeyName[key], so every key of the run needs its entry there.
    uint32_t first;
    uint32_t last;
    uint32_t base;
};
// Indexed by the key code itself. Outside the numeric keypad an entry is used only when the key
// yields no printable character.
extern const uint32_t g_constKeyName[CONST_KEY_ORDINARY];
extern const ConstKeyShared g_constKeyShared[3];
// Indexed by key - CONST_KEY_FIRST, which gives 298 - 128 = 170 rows. Codes 117 to 127 belong
// neither here nor to g_constKeyName, and asking for their names fails an assertion.
extern const ConstKeyInfo g_constKeyInfo[CONST_KEY_TERM - CONST_KEY_FIRST];
// A key that lies in no family is named by its string alone, without a number.
extern const ConstKeyFamily g_constKeyFamily[12];
// ConstKeyGetDefaultBindings returns this as a bare pointer, so its callers must take the length
// from CONST_KEY_BINDINGS.
extern const uint32_t g_constKeyBindings[CONST_KEY_BINDINGS];
extern const uint32_t g_constMonthStr[13];
extern const uint32_t g_constMonthShortStr[13];
extern const uint32_t g_constDayStr[7];
extern const uint32_t g_constUnitStr[7];
extern const uint32_t g_constAmStr;
extern const uint32_t g_constPmStr;

// ---- Store and account ------------------------------------------------------------------------
extern const ConstStoreItem g_constStore[CONST_STORE_ITEMS];
extern const uint32_t g_constChapterText[3][CHAPTERS];
extern const uint32_t g_constAccountFeature[ACCOUNT_FEATURES];
extern const ConstAccountPromotion g_constPromotion[ACCOUNT_PROMOTIONS];

// ---- Sealed decks -----------------------------------------------------------------------------
struct ConstSealedDeckLists
{
    // Rows are not indexed by profession; IDeckIndex searches this field to find the row.
    uint32_t profession;
    uint32_t fixed[2]; // SKILLS = none
    // Joins the pool of the regular draw whole, after the leftovers of b and c.
    ConstIdList a;
    // When not empty, one entry is picked first and the others go into the pool; c is treated the
    // same way next.
    ConstIdList b;
    ConstIdList c;
    // The only source of the elite draw.
    ConstIdList e;
    // The fixed entries are subtracted before drawing, so this must not be smaller than their
    // number or the unsigned difference wraps.
    uint32_t regular; // in a deck of 20, fixed entries included
    // Applies to decks of CONST_SEALED_DECK_SIZE; other sizes use a quarter of the size instead.
    uint32_t elite;
};
// A row's position also selects its sub-seeds, so reordering the rows changes the deck that a
// given seed produces.
extern const ConstSealedDeckLists g_constSealedDeck[CHAR_PROFESSIONS - 1]; // in drawing order
extern const uint32_t g_constSealedDeckCommon[2];

// ---- Small tables -----------------------------------------------------------------------------
struct ConstCompositeLayout
{
    const ConstCompositeRect* rects;
    uint8_t offset[COMPOSITE_COMPONENTS + 1];
};
extern const uint32_t g_constObserveCategory[CONST_OBSERVE_CATEGORIES];
extern const uint32_t g_constObserveType[25];    // types 1 to 24; 0 unused
extern const uint32_t g_constObserveTypeHigh[3]; // types 100 to 102
extern const uint32_t g_constObserveMatch[6];    // kinds 0 to 4, then any other
extern const uint32_t g_constTicketName[CONST_TOURNAMENT_TICKETS];
extern const uint32_t g_constGuildServiceCost[GUILD_SERVICES];
extern const uint32_t g_constGuildEmblem[CONST_GUILD_EMBLEMS];
extern const ConstGuildShape g_constGuildShape[CONST_GUILD_SHAPES];
extern const uint32_t g_constGuildPattern[CONST_GUILD_PATTERNS + 1]; // the last is the default
// The one table in this header declared without const, because startup writes one of its
// rectangles.
extern ConstCompositeRect g_constCompositeRects[];
extern const unsigned g_constCompositeFilledRect; // the rectangle ConstStartup fills
extern const ConstCompositeLayout g_constCompositeLayout[CHAR_PROFESSIONS][CHAR_APPEARANCE_SEXES]
                                                        [MODEL_NUM_TEX_BLITIDS];
extern const uint32_t g_constCompositeComponent[CONST_COMPOSITE_TYPES];
extern const ConstCompositeDims g_constCompositeDims[MODEL_NUM_TEX_BLITIDS];
extern const uint32_t g_constCompositeFormat[MODEL_NUM_TEX_BLITIDS];
extern const ConstGlowRow g_constGlow[CONST_GLOWS];
extern const ConstNpcBangRow g_constNpcBang[CONST_NPC_BANGS];
extern const ConstAuraRow g_constAura[CONST_AURAS];
// The bound is not visible to users of this header; loop up to g_constNpcPropCount.
extern const ConstNpcPropRow g_constNpcProp[];
extern const unsigned g_constNpcPropCount;
extern const ConstIdList g_constManifest[CONST_MANIFESTS];
extern const ConstEulaRow g_constEula[CONST_EULA_TERRITORIES];
extern const ConstFeatData g_constFeatData[CONST_FEAT_DATA];
extern const ConstFeatRow g_constFeat[CONST_FEAT_ROWS];
extern const ConstStreakClass g_constStreakClass[CONST_STREAK_CLASSES];
struct ConstMusicCue
{
    int32_t state;
    uint32_t value;
};
extern const ConstMusicCue g_constMusicCue[CONST_MUSIC_CUES];
extern const uint32_t g_constStreakSound[CONST_STREAK_SOUNDS][2];

// ---- Derived tables (ConstStartup) ------------------------------------------------------------
void ConstAssertStarted();
void ConstStartupAttrib();
void ConstStartupStore();
void ConstStartupColor();
void ConstStartupComposite();
