/*
 * Turns a skill's table row into coded texts, a rank and a usability verdict, and sends hot-key
 * skill use to a target. Description building scales three value pairs for two ranks, fills them
 * into the skill's own text, then joins that with a type label and an attribute or title label.
 * These helpers reach game state through the shared table pointer s_skWorld, so replacing it
 * redirects them together. GmSkUseHotKey does not use that table: it reads the character client
 * and the agent selection directly, and leaves just the target decision to the self-contained
 * GmSkChooseTarget.
 */
#include "Vy/Ui/GameView/GmSkill.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Const/ConstSealedDeck.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Hud/Chat/GmChat.h"

namespace
{

// ---- The real world ----

const ConstSkillData* ISkRow(unsigned skill)
{
    return ConstSkillGetData(skill);
}

bool ISkConcise()
{
    return PrefGetFlag(GM_SK_PREF_CONCISE) != 0;
}

uint32_t ISkMission()
{
    return MissionCliGetMission();
}

// The bound check keeps the "no mission" value MISSIONS away from the table lookup; callers see
// null and skip the map's rules.
const ConstMissionClientData* ISkMissionRow(uint32_t mission)
{
    return mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
}

bool ISkChapter5()
{
    return MissionCliIsChapter5Mission() != 0;
}

bool ISkAllowsAll(uint32_t mission)
{
    return ConstSealedDeckIsUnrestrictedMission(mission) != 0;
}

bool ISkDeckMission(uint32_t mission)
{
    return ConstSealedDeckIsDeckMission(mission) != 0;
}

uint32_t ISkDeck()
{
    return PrefGetValue(GM_SK_PREF_DECK);
}

bool ISkDeckHas(uint32_t skill, uint32_t deck, uint32_t profession, bool elite)
{
    return ConstSealedDeckContains(skill, deck, profession, elite) != 0;
}

int32_t ISkAttribute(uint32_t agent, uint32_t attribute)
{
    // An attribute without a record counts as value 0, so callers need no separate case for it.
    const CharAttrib* a = CharCliAttribGet(agent, attribute);
    return a ? a->value : 0;
}

bool ISkIsHero(uint32_t agent)
{
    return CharCliHeroFindByAgent(agent) != nullptr;
}

// Walks the titles the character client enumerates until the wanted one turns up; 0xFFFFFFFF ends
// the walk. When it returns false the three outputs are untouched, so the caller must set them
// beforehand.
bool ISkTitleTier(uint32_t title, uint32_t* tierFlags, uint32_t* maxPoints, uint32_t* divisor)
{
    unsigned cursor = 0;
    for (uint32_t index = CharCliTitleEnum(&cursor); index != 0xFFFFFFFF; index = CharCliTitleEnum(&cursor))
    {
        if (index != title)
            continue;
        const CharTitle* t = CharCliTitleGet(index);
        const CharTitleTier* tier = CharCliTitleTierGet(t->currentTier);
        *tierFlags = tier->flags;
        *maxPoints = tier->maxPoints;
        *divisor = t->divisor;
        return true;
    }
    return false;
}

uint32_t ISkTitleName(uint32_t title)
{
    return ConstTitleGetClientData(title)->name;
}

// The entries are positional and must follow the field order of GmSkWorld. Several neighbours
// share a signature, such as ISkAllowsAll and ISkDeckMission, so swapping them would still
// compile.
const GmSkWorld s_realSkWorld = {
    ISkRow,        ISkConcise,
    ISkMission,    ISkMissionRow,
    ISkChapter5,   ISkAllowsAll,
    ISkDeckMission, ISkDeck,
    ISkDeckHas,    CharCliAgentGetControlled,
    CharCliAgentGetProfession, ISkAttribute,
    ISkIsHero,     ISkTitleTier,
    ConstAttribGetNameTextId, ISkTitleName,
};
// Never null: GmSkWorldSetForTests puts the real table back when given null, so the helpers call
// through it unchecked.
const GmSkWorld* s_skWorld = &s_realSkWorld;

// ---- Labels ----

constexpr uint32_t SK_TYPE_ATTACK = 14;
constexpr uint32_t SK_TYPE_GLOBAL = 22;
// Consulted for type 6 alone, where it swaps the table's label for another pair of ids.
constexpr uint32_t SK_FLAG_ALT_LABEL = 0x800000;
constexpr uint32_t SK_QUALIFIERS = SKILLFLAG_TOUCH | SKILLFLAG_ELITE | SKILLFLAG_HALF_RANGE;

// Label text ids of a type: plain, half range and touch, each without and with elite; 0 where
// the skill table never has that combination.
struct ISkTypeLabels
{
    uint32_t type;
    uint32_t plain, plainElite, half, halfElite, touch, touchElite;
};
// Types 14, 17, 18 and 22 have no row because GmSkGetTypeTextId answers them before it searches
// here.
constexpr ISkTypeLabels s_skTypeLabels[] = {
    {1, 34036, 0, 0, 0, 0, 0},
    {2, 931, 0, 0, 0, 0, 0},
    {3, 956, 957, 0, 0, 0, 0},
    {4, 948, 949, 64890, 71977, 64891, 64889},
    {5, 946, 947, 64887, 71976, 64888, 64886},
    {6, 950, 951, 0, 0, 950, 951},
    {7, 936, 937, 82819, 82818, 64885, 64884},
    {8, 940, 941, 0, 0, 0, 0},
    {9, 32224, 32225, 0, 0, 0, 0},
    {10, 960, 961, 71979, 71978, 64895, 64894},
    {11, 32222, 32223, 0, 0, 0, 0},
    {12, 952, 953, 0, 0, 0, 0},
    {13, 52243, 0, 0, 0, 0, 0},
    {15, 944, 945, 0, 0, 0, 0},
    {16, 942, 943, 0, 0, 0, 0},
    {19, 923, 924, 0, 0, 0, 0},
    {20, 938, 939, 0, 0, 0, 0},
    {21, 958, 959, 0, 0, 0, 0},
    {23, 32219, 0, 0, 0, 0, 0},
    {24, 32220, 32221, 0, 0, 0, 0},
    {25, 954, 955, 0, 0, 0, 0},
    {26, 38863, 39729, 0, 0, 0, 0},
    {27, 36382, 36383, 0, 0, 0, 0},
    {28, 18450, 18451, 0, 0, 0, 0},
    {29, 51773, 0, 0, 0, 0, 0},
};

// Attack skills by attack compatibility: the label without combo state (plain, elite, half range,
// elite half range, touch, elite touch) and with combo state 1, 2, 3 (plain; elite adds 1).
struct ISkAttackLabels
{
    uint32_t compat;
    uint32_t plain, plainElite, half, halfElite, touch, touchElite;
    uint32_t combo[3];
};
// The first column is compared as a whole value, not bit by bit: 70 matches just a skill whose
// value is exactly 70. The row for 8 has labels for combo states alone, so with combo state 0 it
// ends as a missing text.
constexpr ISkAttackLabels s_skAttackLabels[] = {
    {1, 913, 914, 0, 0, 0, 0, {0, 0, 0}},
    {2, 915, 916, 64883, 71973, 0, 0, {0, 0, 0}},
    {8, 0, 0, 0, 0, 0, 0, {927, 929, 925}},
    {16, 917, 918, 0, 0, 0, 0, {0, 0, 0}},
    {32, 36630, 36631, 0, 0, 0, 0, {0, 0, 0}},
    {64, 36632, 36633, 0, 0, 71975, 71974, {0, 0, 0}},
    {70, 40705, 40706, 0, 0, 0, 0, {0, 0, 0}},
    {128, 921, 922, 0, 0, 0, 0, {0, 0, 0}},
    {185, 919, 920, 0, 0, 0, 0, {919, 919, 919}},
    {255, 911, 912, 0, 0, 0, 0, {0, 0, 0}},
};

// The label of a row's qualifiers; 0 when the table has none for them.
template <typename Row>
uint32_t ISkPickLabel(const Row& row, uint32_t flags)
{
    const bool elite = flags & SKILLFLAG_ELITE;
    const bool half = flags & SKILLFLAG_HALF_RANGE;
    const bool touch = flags & SKILLFLAG_TOUCH;
    // No row has a column for half range and touch together, so the pair yields 0, which the
    // callers treat as having no label.
    if (half && touch)
        return 0;
    if (half)
        return elite ? row.halfElite : row.half;
    if (touch)
        return elite ? row.touchElite : row.touch;
    return elite ? row.plainElite : row.plain;
}

// Finds the row by exact compatibility, then picks by qualifiers when there is no combo state, or
// by combo state otherwise. For example compatibility 8, combo state 2 and elite gives 929 + 1 =
// 930. A combo state combined with touch or half range, or one above 3, has no label and is
// logged.
uint32_t ISkAttackTypeTextId(unsigned skill, uint32_t compat, uint32_t combo, uint32_t flags)
{
    for (const ISkAttackLabels& row : s_skAttackLabels)
    {
        if (row.compat != compat)
            continue;
        uint32_t id = 0;
        if (combo == 0)
            id = ISkPickLabel(row, flags);
        else if (combo <= 3 && !(flags & (SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE)) && row.combo[combo - 1])
            id = row.combo[combo - 1] + ((flags & SKILLFLAG_ELITE) ? 1 : 0);
        if (id)
            return id;
        // Each compatibility value has one row, so a row without a fitting label ends the search
        // and falls through to the log.
        break;
    }
    if (combo == 0)
        LogMsg(LOG_ERROR, "There is no string to describe an attack skill with attackCompat flags of 0x%04x. (skill %u)",
               compat, skill);
    else
        LogMsg(LOG_ERROR,
               "There is no string to describe an attack skill that provides combo state %u and has attackCompat flags of "
               "0x%04x. (skill %u)",
               combo, compat, skill);
    return GM_SK_TEXT_MISSING;
}

// Gives callers a reference they can use without a null check; an unknown skill id stops at the
// assertion.
const ConstSkillData& ISkGet(unsigned skill)
{
    const ConstSkillData* row = s_skWorld->skill(skill);
    ASSERT_TEXT(row, "skillData");
    return *row;
}

// ---- Values ----

// The rank-scaled value, light green when it depends on the rank, into buffer.
void ISkFormatScaledValue(TArray<uint16_t>* buffer, int32_t low, int32_t high, uint32_t rankA, uint32_t rankB)
{
    buffer->SetCount(0);
    buffer->Reserve(64);
    const uint32_t p = (uint32_t)ConstSkillScale(rankA, low, high);
    const uint32_t q = (uint32_t)ConstSkillScale(rankB, low, high);
    // The colour follows the two end values, not the two results: a value that grows with rank
    // stays green even when both ranks give the same number, as when a description is built for a
    // single rank.
    if (low != high)
        TextAppendEncoded(buffer, TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"<c=#8fff8f>", 0u);
    // Equal results are shown as one number, so a range appears just where the two ranks really
    // differ.
    if (p == q)
        TextAppendEncoded(buffer, GM_SK_TEXT_NUMBER, TEXT_PARAM_NUMBER_FIRST, q, 0u);
    else
        TextAppendEncoded(buffer, GM_SK_TEXT_RANGE, TEXT_PARAM_NUMBER_FIRST, p, TEXT_PARAM_NUMBER_FIRST + 1, q, 0u);
    // Must test the same condition as the opening tag, or the colour tags would be unbalanced.
    if (low != high)
        TextAppendEncoded(buffer, TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"</c>", 0u);
}

// The attribute or title label as a coded string.
const uint16_t* ISkLabel(const ConstSkillData& row)
{
    // CHAR_TITLES means the skill has no title. A title takes precedence, so the attribute is
    // looked at just for skills without one. Type 8 gets an empty label even when it has an
    // attribute.
    if (row.title == CHAR_TITLES)
    {
        if (row.attribute == CHAR_ATTRIBS || row.type == 8)
            return TextEncodeString(GM_SK_TEXT_EMPTY);
        return TextEncodeStringArgs(GM_SK_TEXT_ATTRIBUTE_LABEL, TEXT_PARAM_CODED_FIRST,
                                    TextEncodeString(s_skWorld->attributeName(row.attribute)), 0u);
    }
    return TextEncodeStringArgs(GM_SK_TEXT_TITLE_LABEL, TEXT_PARAM_CODED_FIRST,
                                TextEncodeString(s_skWorld->titleName(row.title)), 0u);
}

} // namespace

const GmSkWorld& GmSkWorldGet()
{
    return *s_skWorld;
}

void GmSkWorldSetForTests(const GmSkWorld* world)
{
    s_skWorld = world ? world : &s_realSkWorld;
}

bool GmSkHasTitle(unsigned skill)
{
    return ISkGet(skill).title != CHAR_TITLES;
}

// Special types are answered first, then attacks by weapon and combo, then global skills by title
// or profession, and the rest from the type table. The order matters, since the table has no rows
// for the types handled earlier.
uint32_t GmSkGetTypeTextId(unsigned skill, bool withoutQualifiers)
{
    const ConstSkillData& row = ISkGet(skill);
    if (row.type == 17 || row.type == 18)
        return GM_SK_TEXT_EMPTY;
    if (row.type == 29 && s_skWorld->chapter5Mission())
        return GM_SK_TEXT_EMPTY;
    // A working copy: the qualifiers are stripped from it, while the row itself stays unchanged.
    uint32_t flags = row.flags;
    if (withoutQualifiers)
        flags &= ~SK_QUALIFIERS;
    if (!s_skWorld->concise())
        flags &= ~(SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE); // the full description says it itself
    if (row.type == SK_TYPE_ATTACK)
        return ISkAttackTypeTextId(skill, row.weaponType, row.comboLink, flags);
    // In the global labels below the elite id directly follows the plain one, so 932 becomes 933
    // for an elite skill.
    const uint32_t elite = (flags & SKILLFLAG_ELITE) ? 1 : 0;
    if (row.type == SK_TYPE_GLOBAL)
    {
        // The title is tested before the profession, so a skill with title 40 gets this label
        // whatever its profession is.
        if (row.title == 40)
            return 73526 + elite;
        if (row.profession == 2)
            return 932 + elite;
        if (row.profession == 8)
            return 934 + elite;
        LogMsg(LOG_ERROR,
               "There is no string to describe a global skill that is associated with profession %u and title %u. "
               "(skill %u)",
               row.profession, row.title, skill);
        return GM_SK_TEXT_MISSING;
    }
    for (const ISkTypeLabels& labels : s_skTypeLabels)
    {
        if (labels.type != row.type)
            continue;
        uint32_t id = ISkPickLabel(labels, flags);
        // Replaces the table's choice. Here the elite id is the lower one, so the usual "plain id
        // plus 1" does not apply. Half range is tested on the stripped flags, so it blocks this
        // label just when the qualifier is still to be shown.
        if (row.type == 6 && !(flags & SKILLFLAG_HALF_RANGE) && (row.flags & SK_FLAG_ALT_LABEL))
            id = elite ? 92312 : 92313;
        if (id)
            return id;
        // A flag combination the skill table should not hold: labelled as missing, not fatal.
        LogMsg(LOG_ERROR, "Skill %u of type %u has flags 0x%x that no type label describes", skill, row.type,
               flags & SK_QUALIFIERS);
        return GM_SK_TEXT_MISSING;
    }
    LogMsg(LOG_ERROR, "There is no string to describe skill %u's type.", skill);
    return GM_SK_TEXT_MISSING;
}

const uint16_t* GmSkGetTypeLabel(unsigned skill)
{
    return TextEncodeString(GmSkGetTypeTextId(skill, true));
}

const uint16_t* GmSkGetAttributeLabel(unsigned skill)
{
    const ConstSkillData& row = ISkGet(skill);
    // Unlike ISkLabel, this gives the bare attribute name and takes no account of a title or of
    // type 8.
    if (row.attribute == CHAR_ATTRIBS)
        return TextEncodeString(GM_SK_TEXT_EMPTY);
    return TextEncodeString(s_skWorld->attributeName(row.attribute));
}

// The three value pairs become coded parameters 0, 1 and 2 of the skill's text, so their order is
// part of the contract with those strings. Different ranks give ranges, equal ranks give single
// numbers.
const uint16_t* GmSkBuildDescription(unsigned skill, uint32_t rankA, uint32_t rankB, bool concise)
{
    const ConstSkillData& row = ISkGet(skill);
    TArray<uint16_t> a, b, c;
    ISkFormatScaledValue(&a, row.scale0, row.scale15, rankA, rankB);
    ISkFormatScaledValue(&b, row.bonusScale0, row.bonusScale15, rankA, rankB);
    ISkFormatScaledValue(&c, (int32_t)row.duration0, (int32_t)row.duration15, rankA, rankB);
    const uint16_t* label = ISkLabel(row);
    const uint16_t* description =
        TextEncodeStringArgs(concise ? row.concise : row.description, TEXT_PARAM_CODED_FIRST, a.Ptr(),
                             TEXT_PARAM_CODED_FIRST + 1, b.Ptr(), TEXT_PARAM_CODED_FIRST + 2, c.Ptr(), 0u);
    // Passing false keeps elite in the label, and touch and half range too if the concise
    // preference is on. That preference is read from s_skWorld, not from the concise argument.
    const uint32_t type = GmSkGetTypeTextId(skill, false);
    // Without a type label a separate template is used, in which the description moves up to the
    // first parameter.
    if (type == GM_SK_TEXT_EMPTY)
        return TextEncodeStringArgs(GM_SK_TEXT_DESC_LABEL, TEXT_PARAM_CODED_FIRST, description,
                                    TEXT_PARAM_CODED_FIRST + 1, label, 0u);
    return TextEncodeStringArgs(GM_SK_TEXT_TYPE_DESC_LABEL, TEXT_PARAM_CODED_FIRST, TextEncodeString(type),
                                TEXT_PARAM_CODED_FIRST + 1, description, TEXT_PARAM_CODED_FIRST + 2, label, 0u);
}

const uint16_t* GmSkGetDescriptionRange(unsigned skill)
{
    return GmSkBuildDescription(skill, 0, GmSkHasTitle(skill) ? 15 : 12, s_skWorld->concise());
}

const uint16_t* GmSkGetDescriptionAt(unsigned skill, uint32_t rank)
{
    return GmSkBuildDescription(skill, rank, rank, s_skWorld->concise());
}

// A title decides the rank when the skill has one; otherwise the agent's attribute does. A skill
// with neither has rank 0.
uint32_t GmSkGetAttributeRank(unsigned skill, uint32_t agent)
{
    ASSERT_TEXT(skill, "skillId");
    ASSERT_TEXT(agent, "agentId");
    const ConstSkillData& row = ISkGet(skill);
    if (row.title == CHAR_TITLES)
    {
        if (row.attribute == CHAR_ATTRIBS)
            return 0;
        const int32_t value = s_skWorld->attribute(agent, row.attribute);
        // Negative values are clamped before the cast, which would otherwise turn them into huge
        // ranks.
        return value > 0 ? (uint32_t)value : 0;
    }
    // Must come before the assertion below: a hero is not the controlled agent, and gets rank 0
    // for title skills.
    if (s_skWorld->isHero(agent))
        return 0;
    // titleTier takes no agent, so its answer can stand for the controlled character alone.
    ASSERT_TEXT(s_skWorld->controlled() == agent, "CharCliAgentGetControlled() == agentId");
    uint32_t tierFlags = 0, maxPoints = 0, divisor = 0;
    if (!s_skWorld->titleTier(row.title, &tierFlags, &maxPoints, &divisor))
        return 0;
    // The tiers and the divisor come from the server: a tier counted in tenths or a divisor of 0
    // gives no rank rather than a wrong one or a division by zero.
    if ((tierFlags & 1) || !divisor)
    {
        LogMsg(LOG_ERROR, "Skill %u: title %u has a tier in tenths or a divisor of 0; rank 0", skill, row.title);
        return 0;
    }
    // The product is formed in 64 bits because 30 times a large point count can exceed 32. With
    // maxPoints 10000 and divisor 50000 the rank is 300000 / 50000 = 6; with maxPoints 40000 it
    // would be 24 and is cut to 15.
    const uint32_t rank = (uint32_t)(((uint64_t)maxPoints * 30) / divisor);
    return rank < 15 ? rank : 15;
}

float GmSkGetTimeValue(unsigned skill)
{
    return ISkGet(skill).activation;
}

bool GmSkIsUsableHere(unsigned skill)
{
    // An empty slot counts as usable, and returning here keeps id 0 away from the row lookup.
    if (!skill)
        return true;
    const ConstSkillData& row = ISkGet(skill);
    const uint32_t mission = s_skWorld->mission();
    // The map's own limits come before the unrestricted-mission test, so a mission that allows all
    // skills still refuses those its map rules out. Without a mission row these limits are
    // skipped.
    if (const ConstMissionClientData* m = s_skWorld->missionRow(mission))
    {
        if ((row.flags & (SKILLFLAG_LIMITED | SKILLFLAG_NOT_PVP)) && (m->flags & 0x40000))
            return false;
        if ((row.flags & SKILLFLAG_ELITE) && m->mapType == 1 && m->levelMax != 20)
            return false;
    }
    if (s_skWorld->allowsAllSkills(mission))
        return true;
    const uint32_t deck = s_skWorld->deck();
    // A deck value of 0 means none is selected; the deck then restricts nothing and the skill is
    // usable.
    if (s_skWorld->deckMission(mission) && deck)
    {
        // The deck is searched for the counterpart where there is one, but elite status and
        // profession still come from the original skill's row.
        uint32_t tested = skill;
        if ((row.flags & SKILLFLAG_COUNTERPART) && row.counterpart != SKILLS)
            tested = row.counterpart;
        // An elite skill must belong to the controlled character's profession; this is settled
        // before the deck is searched.
        const bool elite = (row.flags & SKILLFLAG_ELITE) != 0;
        if (elite && row.profession != s_skWorld->profession(s_skWorld->controlled()))
            return false;
        // The deck is tried under the skill's own profession first, then under profession 0.
        return s_skWorld->deckHasSkill(tested, deck, row.profession, elite) ||
               s_skWorld->deckHasSkill(tested, deck, 0, elite);
    }
    return true;
}

// Tries the preferred target, then the character itself, then the other selected target. With
// manual 7, automatic 9 and automatic targeting off, 7 is tried first; if both 7 and self fail and
// 9 passes, the result is 9 with makeManual set.
GmSkTargetChoice GmSkChooseTarget(const GmSkTargets& t, uint32_t targetType,
                                  int (*canTarget)(uint32_t targetType, uint32_t agent))
{
    // Target type 0 needs no target, so no candidate is tested and the selection stays as it is.
    if (!targetType)
        return {0, false};
    // The preferred target: the automatic one while automatic targeting runs, else the manual one.
    uint32_t preferred = 0, other = t.automatic;
    if (t.automatic && t.autoActive)
    {
        preferred = t.automatic;
        other = t.manual;
    }
    else if (t.manual)
    {
        preferred = t.manual;
    }
    if (preferred && canTarget(targetType, preferred))
        return {preferred, false};
    // Self comes before the other target, so a skill that can go on the character does not change
    // the selection.
    if (t.self && canTarget(targetType, t.self))
        return {t.self, false};
    if (other && canTarget(targetType, other))
        return {other, true};
    // The character client reports why the manual target will not do.
    return {t.manual, false};
}

void GmSkUseHotKey(uint32_t agent, unsigned hotKey)
{
    ASSERT_TEXT(agent, "agentId");
    ASSERT_TEXT(hotKey < CHAR_SKILL_HOTKEYS, "hotkeyIndex < CHAR_SKILL_HOTKEYS");
    ASSERT_TEXT(CharCliAgentGetControlled() == agent, "CharCliAgentGetControlled() == agentId");
    uint32_t skill = 0, copy = 0;
    CharCliSkillGetHotKeyState(agent, hotKey, &skill, &copy);
    if (!skill)
        return;
    const uint32_t call = GmChatIsCallKeyDown() ? 1 : 0;
    // An id outside the table leaves the row null; the target type is then 0 and the request goes
    // out with target 0.
    const ConstSkillData* row = skill < SKILLS ? ConstSkillGetData(skill) : nullptr;
    // Turns an agent without a valid view into 0, which GmSkChooseTarget reads as no target.
    const auto viewed = [](uint32_t id) { return id && AvValidate(id) ? id : 0u; };
    const GmSkTargets targets = {agent, viewed(AvSelectGetManualTarget()), viewed(AvSelectGetAutoTarget()),
                                 AvSelectIsAutoIndicatorShown()};
    const GmSkTargetChoice choice = GmSkChooseTarget(targets, row ? row->target : 0, CharCliSkillCanTarget);
    // The selection is updated before the request is made, so the chosen agent is already the
    // selected target when the skill is used.
    if (choice.makeManual)
        AvSelectSetTarget(choice.target);
    CharCliSkillUseHotKey(agent, hotKey, choice.target, call);
}
