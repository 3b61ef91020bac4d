/*
 * Tests skill descriptions, type labels, quarter numbers, attribute ranks, usability in a mission
 * and the choice of a hot key's target. The GmSkillTest cases put rows and settings into the
 * static fields of SkFake, which the code under test reads through the function table
 * s_skFakeWorld. Text results are coded strings, so Draw turns them into plain text in which ids,
 * arguments and joins can be compared. The fixture resets the shared fields before each of its
 * tests, but changes made inside a test last until that test ends, so the order of its steps
 * matters. The target test at the end uses neither the fixture nor the fake.
 */
#include "Vy/Ui/GameView/GmSkill.h"

#include "Engine/Text/Text.h"
#include "Tests/Support/CodedText.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Const/ConstSkill.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{

// A coded string drawn as T<id>{args}: numbers in decimal, literal texts as written, nested
// strings drawn the same way; joined segments separated by '+'.
std::string DrawCoded(const uint16_t*& w);

// Draws one segment and leaves w on the word that stopped it: 0 for the end of the whole string, 1
// for the end of a nested one, 2 for a join. DrawCoded and the nested case below rely on that
// position.
std::string DrawSegment(const uint16_t*& w)
{
    std::string out = "T" + std::to_string(CodedReadValue(w));
    std::string args;
    while (*w > 2)
    {
        // The argument's type decides how the following words are read. A type sorted into the
        // wrong branch would leave w out of step, and everything after it would be drawn wrongly.
        const unsigned type = CodedReadValue(w);
        if (!args.empty())
            args += ",";
        if ((type >= 1 && type <= 6) || (type >= 13 && type <= 15))
            args += std::to_string(CodedReadValue(w));
        else if (type >= 7 && type <= 9)
        {
            // Literal text runs up to a word of 1, not to 0.
            for (; *w != 1; ++w)
            {
                // A backslash is dropped and the word after it is taken as it is, without being
                // tested as the terminator.
                if (*w == '\\')
                    ++w;
                // Words outside ASCII are written in decimal, so 189 is drawn as U+189, not in the
                // hexadecimal that usually follows U+.
                if (*w < 0x80)
                    args += (char)*w;
                else
                    args += "U+" + std::to_string(*w);
            }
            ++w;
        }
        else
        {
            // Recursion handles arguments that are themselves joined: the inner DrawCoded consumes
            // each 2 and stops at the 1 that closes the nested string.
            args += DrawCoded(w);
            ++w; // the nested string's end
        }
    }
    return args.empty() ? out : out + "{" + args + "}";
}

// Draws a segment, then one more for each join word 2. It doesn't step over the final word; the
// caller does that or checks it.
std::string DrawCoded(const uint16_t*& w)
{
    std::string out = DrawSegment(w);
    while (*w == 2)
    {
        ++w;
        out += "+" + DrawSegment(w);
    }
    return out;
}

std::string Draw(const uint16_t* coded)
{
    const uint16_t* w = coded;
    std::string out = DrawCoded(w);
    // A stray 1 would also stop the drawing, so this check tells a complete string from one cut
    // off by an unmatched nested end.
    EXPECT_EQ(*w, 0) << "the string ends with its final word";
    return out;
}

// Stands in for the game state behind GmSk functions. The members are static because the table
// holds plain functions, which have no object to read from.
struct SkFake
{
    static std::map<unsigned, ConstSkillData> skills;
    static bool concise, chapter5, hero, hasTitle;
    static ConstMissionClientData missionRow;
    static uint32_t mission, deck, profession;
    static int32_t attribute;
    static uint32_t tierFlags, maxPoints, divisor;
    // Skill 53 with profession 0 has the key 5300, and skill 54 with profession 3 has 5403. Keys
    // stay distinct as long as professions are below 100.
    static std::map<uint32_t, bool> deckHas; // skill * 100 + profession

    // at() throws for an id that a test didn't add, so a lookup of an unexpected skill fails
    // instead of returning an empty row.
    static const ConstSkillData* Skill(unsigned s) { return &skills.at(s); }
    static bool Concise() { return concise; }
    static uint32_t Mission() { return mission; }
    static const ConstMissionClientData* Row(uint32_t m) { return m < MISSIONS ? &missionRow : nullptr; }
    static bool Chapter5() { return chapter5; }
    static bool AllowsAll(uint32_t m) { return m >= 721 && m <= 725; }
    static bool DeckMission(uint32_t m) { return m == 796; }
    static uint32_t Deck() { return deck; }
    // The deck number is ignored, and a key that was never set reads as false.
    static bool DeckHas(uint32_t s, uint32_t, uint32_t p, bool) { return deckHas[s * 100 + p]; }
    // The controlled agent is 1, which is why the rank tests pass 1 and the death test passes 2.
    static uint32_t Controlled() { return 1; }
    static uint32_t Profession(uint32_t) { return profession; }
    static int32_t Attribute(uint32_t, uint32_t) { return attribute; }
    static bool IsHero(uint32_t) { return hero; }
    // The tier values are written even when hasTitle is false, so a caller has to go by the return
    // value and not by the outputs.
    static bool TitleTier(uint32_t, uint32_t* f, uint32_t* m, uint32_t* d)
    {
        *f = tierFlags;
        *m = maxPoints;
        *d = divisor;
        return hasTitle;
    }
    // The offsets make names recognisable in drawn text: attribute 7 appears as T5007 and title 20
    // as T6020.
    static uint32_t AttributeName(uint32_t a) { return 5000 + a; }
    static uint32_t TitleName(uint32_t t) { return 6000 + t; }
};
std::map<unsigned, ConstSkillData> SkFake::skills;
bool SkFake::concise, SkFake::chapter5, SkFake::hero, SkFake::hasTitle;
ConstMissionClientData SkFake::missionRow;
uint32_t SkFake::mission, SkFake::deck, SkFake::profession;
int32_t SkFake::attribute;
uint32_t SkFake::tierFlags, SkFake::maxPoints, SkFake::divisor;
std::map<uint32_t, bool> SkFake::deckHas;

// Entries are matched by position. Some share a signature, such as Concise with Chapter5, or
// Mission with Deck and Controlled, so swapping them would still compile.
const GmSkWorld s_skFakeWorld = {SkFake::Skill,       SkFake::Concise,    SkFake::Mission,   SkFake::Row,
                                 SkFake::Chapter5,    SkFake::AllowsAll,  SkFake::DeckMission, SkFake::Deck,
                                 SkFake::DeckHas,     SkFake::Controlled, SkFake::Profession, SkFake::Attribute,
                                 SkFake::IsHero,      SkFake::TitleTier,  SkFake::AttributeName, SkFake::TitleName};

// Builds a row with attribute 7 and with CHAR_TITLES and SKILLS standing for no title and no
// counterpart. The two text ids differ, so drawn output shows which was picked: T7001 is the
// concise text, T7002 the full one.
ConstSkillData Row(uint32_t type, uint32_t flags = 0)
{
    ConstSkillData row{};
    row.type = type;
    row.flags = flags;
    row.attribute = 7;
    row.title = CHAR_TITLES;
    row.counterpart = SKILLS;
    row.concise = 7001;
    row.description = 7002;
    return row;
}

struct GmSkillTest : ::testing::Test
{
    void SetUp() override
    {
        // The fields are static and would otherwise carry values over from the test that ran
        // before.
        SkFake::skills.clear();
        SkFake::concise = SkFake::chapter5 = SkFake::hero = false;
        SkFake::hasTitle = true;
        SkFake::missionRow = ConstMissionClientData{};
        SkFake::missionRow.levelMax = 20;
        SkFake::mission = 100;
        SkFake::deck = SkFake::profession = 0;
        SkFake::attribute = 0;
        SkFake::tierFlags = SkFake::maxPoints = SkFake::divisor = 0;
        SkFake::deckHas.clear();
        GmSkWorldSetForTests(&s_skFakeWorld);
    }
    void TearDown() override
    {
        // Takes the fake out again so that it doesn't stay installed after the fixture's test.
        GmSkWorldSetForTests(nullptr);
        TextRecycleBuffers();
    }
};

TEST_F(GmSkillTest, DescriptionShowsRankScaledValuesInGreenAndEqualPairsPlain)
{
    // The three value arguments come from scale, bonusScale and duration, in that order. The range
    // covers ranks 0 to 12: 5 + 15 x 12 / 15 = 17, hence T859{5,17}. The pairs 3/3 and 0/0 don't
    // change with rank and appear as single uncoloured numbers.
    ConstSkillData s = Row(4);
    s.scale0 = 5;
    s.scale15 = 20;
    s.bonusScale0 = s.bonusScale15 = 3;
    s.duration0 = 0;
    s.duration15 = 0;
    SkFake::skills[10] = s;
    EXPECT_EQ(Draw(GmSkGetDescriptionRange(10)),
              "T876{T948,T7002{T8{<c=#8fff8f>}+T859{5,17}+T8{</c>},T4{3},T4{0}},T878{T5007}}");
    // 5 + round(15 x 8 / 15) = 13 at rank 8: one number, still green.
    EXPECT_EQ(Draw(GmSkGetDescriptionAt(10, 8)),
              "T876{T948,T7002{T8{<c=#8fff8f>}+T4{13}+T8{</c>},T4{3},T4{0}},T878{T5007}}");

    // A value that scales below 0 shows 0; the concise text is chosen with the preference.
    s.scale0 = -10;
    s.scale15 = 5; // -10 + round(15 x 12 / 15) = 2 at rank 12
    // Without an attribute, the last argument becomes T1 in place of T878{T5007}.
    s.attribute = CHAR_ATTRIBS;
    // The map holds a copy of the row, so edits to s count only after it is stored again.
    SkFake::skills[10] = s;
    SkFake::concise = true;
    EXPECT_EQ(Draw(GmSkGetDescriptionRange(10)),
              "T876{T948,T7001{T8{<c=#8fff8f>}+T859{0,2}+T8{</c>},T4{3},T4{0}},T1}");
}

TEST_F(GmSkillTest, DescriptionWithoutTypeLabelAndTitleSkillsOverTheirFifteenRanks)
{
    // Equal ranks give a single number: 30 x 4 / 15 = 8. Type 17 gets the form T877, which has no
    // type label argument. Type 8 below also passes false but gets T876 with label 940, so the
    // form doesn't follow from that argument.
    ConstSkillData s = Row(17);
    s.scale0 = 0;
    s.scale15 = 30;
    SkFake::skills[11] = s;
    EXPECT_EQ(Draw(GmSkBuildDescription(11, 4, 4, false)),
              "T877{T7002{T8{<c=#8fff8f>}+T4{8}+T8{</c>},T4{0},T4{0}},T878{T5007}}");

    s = Row(8);
    SkFake::skills[12] = s; // type 8 has no attribute label
    EXPECT_EQ(Draw(GmSkBuildDescription(12, 0, 0, false)), "T876{T940,T7002{T4{0},T4{0},T4{0}},T1}");

    s = Row(3);
    // The row still has attribute 7, yet the title's name is shown, so a title takes precedence.
    // Its range runs to rank 15, giving 30; stopping at rank 12 would give 24.
    s.title = 20;
    s.scale0 = 0;
    s.scale15 = 30;
    SkFake::skills[13] = s;
    EXPECT_EQ(Draw(GmSkGetDescriptionRange(13)),
              "T876{T956,T7002{T8{<c=#8fff8f>}+T859{0,30}+T8{</c>},T4{0},T4{0}},T97702{T6020}}");
}

TEST_F(GmSkillTest, TypeLabelsFollowTypeQualifiersAndThePreference)
{
    struct Case
    {
        uint32_t type, flags;
        bool concise, withoutQualifiers;
        uint32_t expected;
    };
    // Two results mean different things here: 1 is expected for types 17 and 18, while 3 is
    // expected when no entry fits the type and its qualifiers.
    const Case cases[] = {
        {4, SKILLFLAG_TOUCH, false, false, 948},            // full text: touch cleared
        {4, SKILLFLAG_TOUCH, true, false, 64891},
        {4, SKILLFLAG_TOUCH | SKILLFLAG_ELITE, true, true, 948}, // the label alone: no qualifiers
        {4, SKILLFLAG_HALF_RANGE | SKILLFLAG_ELITE, true, false, 71977},
        {10, SKILLFLAG_TOUCH | SKILLFLAG_ELITE, true, false, 64894},
        {6, 0x800000 | SKILLFLAG_ELITE, false, false, 92312},
        {6, SKILLFLAG_TOUCH, true, false, 950},
        {3, SKILLFLAG_ELITE, false, false, 957},
        {17, SKILLFLAG_ELITE, false, false, 1},
        {18, 0, false, false, 1},
        {29, 0, false, false, 51773},
        {0, 0, false, false, 3},                            // no label for the type
        {1, SKILLFLAG_ELITE, false, false, 3},              // a combination the table lacks
        {3, SKILLFLAG_TOUCH, true, false, 3},
        {4, SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE, true, false, 3},
    };
    for (const Case& c : cases)
    {
        SkFake::skills[20] = Row(c.type, c.flags);
        SkFake::concise = c.concise;
        EXPECT_EQ(GmSkGetTypeTextId(20, c.withoutQualifiers), c.expected) << c.type << " flags " << c.flags;
    }
    // Type 29 loses its label 51773 and yields 1 once Chapter5 is true. The concise setting is
    // still true from the last case.
    SkFake::skills[20] = Row(29);
    SkFake::chapter5 = true;
    EXPECT_EQ(GmSkGetTypeTextId(20, false), 1u);
    // GmSkGetTypeLabel leaves out the elite qualifier: it draws 948, the id expected above when
    // qualifiers are dropped.
    SkFake::skills[20] = Row(4, SKILLFLAG_ELITE);
    EXPECT_EQ(Draw(GmSkGetTypeLabel(20)), "T948");
}

TEST_F(GmSkillTest, GlobalAndAttackSkillLabels)
{
    struct Case
    {
        uint32_t type, flags, profession, title, compat, combo;
        uint32_t expected;
    };
    // For type 22 the label depends on the title or the profession. For type 14 the weapon value
    // must match as a whole: 1 has a label, but 3 has none. Weapon value 8 also needs a combo
    // link: 3 gives 925, while 0 gives 3.
    const Case cases[] = {
        {22, SKILLFLAG_ELITE, 0, 40, 0, 0, 73527},
        {22, 0, 2, CHAR_TITLES, 0, 0, 932},
        {22, SKILLFLAG_ELITE, 8, CHAR_TITLES, 0, 0, 935},
        {22, 0, 3, CHAR_TITLES, 0, 0, 3},
        {14, 0, 0, CHAR_TITLES, 1, 0, 913},
        {14, SKILLFLAG_ELITE, 0, CHAR_TITLES, 255, 0, 912},
        {14, SKILLFLAG_HALF_RANGE, 0, CHAR_TITLES, 2, 0, 64883},
        {14, SKILLFLAG_HALF_RANGE | SKILLFLAG_ELITE, 0, CHAR_TITLES, 2, 0, 71973},
        {14, SKILLFLAG_TOUCH | SKILLFLAG_ELITE, 0, CHAR_TITLES, 64, 0, 71974},
        {14, SKILLFLAG_TOUCH, 0, CHAR_TITLES, 2, 0, 3},
        {14, SKILLFLAG_ELITE, 0, CHAR_TITLES, 8, 2, 930},
        {14, 0, 0, CHAR_TITLES, 8, 3, 925},
        {14, 0, 0, CHAR_TITLES, 8, 0, 3},
        {14, SKILLFLAG_ELITE, 0, CHAR_TITLES, 185, 1, 920},
        {14, 0, 0, CHAR_TITLES, 16, 1, 3},
        {14, 0, 0, CHAR_TITLES, 3, 0, 3},
    };
    // Touch is cleared for the full text, so the touch rows can be told apart only with the
    // concise preference on.
    SkFake::concise = true;
    for (const Case& c : cases)
    {
        ConstSkillData s = Row(c.type, c.flags);
        s.profession = (uint8_t)c.profession;
        s.title = (uint8_t)c.title;
        s.weaponType = c.compat;
        s.comboLink = (uint8_t)c.combo;
        SkFake::skills[30] = s;
        EXPECT_EQ(GmSkGetTypeTextId(30, false), c.expected)
            << "type " << c.type << " compat " << c.compat << " combo " << c.combo;
    }
}

TEST_F(GmSkillTest, QuartersShowTheWholeNumberAndItsFraction)
{
    // The words 188, 189 and 190 are the characters for a quarter, a half and three quarters. The
    // whole number is left out when it is 0, and a value of exactly 0 gives T1, not a drawn 0.
    EXPECT_EQ(Draw(GmSkFormatQuarters(2.5f)), "T4{2}+T8{U+189}");
    EXPECT_EQ(Draw(GmSkFormatQuarters(0.1f)), "T8{U+188}");
    EXPECT_EQ(Draw(GmSkFormatQuarters(0.75f)), "T8{U+190}");
    EXPECT_EQ(Draw(GmSkFormatQuarters(3.0f)), "T4{3}");
    EXPECT_EQ(Draw(GmSkFormatQuarters(0.05f)), "T8{U+188}"); // never less than a quarter
    EXPECT_EQ(Draw(GmSkFormatQuarters(0.0f)), "T1");
}

TEST_F(GmSkillTest, AttributeRankFromTheAttributeOrTheTitleTier)
{
    SkFake::skills[40] = Row(4);
    SkFake::attribute = 9;
    EXPECT_EQ(GmSkGetAttributeRank(40, 1), 9u);
    // A negative attribute value must come out as 0, not wrap round in the unsigned result.
    SkFake::attribute = -2;
    EXPECT_EQ(GmSkGetAttributeRank(40, 1), 0u);
    ConstSkillData s = Row(4);
    s.attribute = CHAR_ATTRIBS;
    SkFake::skills[41] = s;
    EXPECT_EQ(GmSkGetAttributeRank(41, 1), 0u);

    s.title = 20;
    SkFake::skills[42] = s;
    struct Case
    {
        uint32_t flags, maxPoints, divisor;
        bool has, hero;
        uint32_t expected;
    };
    // The rows fit maxPoints x 30 / divisor, capped at 15: 4 x 30 / 20 = 6, while 1000 x 30 / 1 is
    // far over the cap.
    const Case cases[] = {
        {0, 10, 20, true, false, 15}, // 300 / 20
        {0, 4, 20, true, false, 6},
        {0, 1000, 1, true, false, 15},
        {0, 10, 20, false, false, 0}, // title not held
        {0, 10, 20, true, true, 0},   // heroes have no title ranks
        {1, 10, 20, true, false, 0},  // a tier in tenths from the server
        {0, 10, 0, true, false, 0},   // a divisor of 0 from the server
    };
    for (const Case& c : cases)
    {
        SkFake::tierFlags = c.flags;
        SkFake::maxPoints = c.maxPoints;
        SkFake::divisor = c.divisor;
        SkFake::hasTitle = c.has;
        SkFake::hero = c.hero;
        EXPECT_EQ(GmSkGetAttributeRank(42, 1), c.expected) << c.maxPoints << "/" << c.divisor;
    }
    SkFake::hero = false;
    // Title ranks are known only for the controlled agent, so asking for agent 2 must stop on the
    // assertion. The pattern is a regular expression, hence the escaped brackets.
    EXPECT_DEATH(GmSkGetAttributeRank(42, 2), "CharCliAgentGetControlled\\(\\) == agentId");
}

TEST_F(GmSkillTest, UsableHereByMissionFlagsKindAndSealedDeck)
{
    // Skill 0 has no row here and at() would throw, so it has to be answered before any row is
    // read.
    EXPECT_TRUE(GmSkIsUsableHere(0));
    SkFake::skills[50] = Row(4, SKILLFLAG_LIMITED);
    SkFake::skills[51] = Row(4, SKILLFLAG_ELITE);
    SkFake::skills[52] = Row(4, SKILLFLAG_NOT_PVP);
    // This mission flag refuses the limited and the not-PvP skill but leaves the elite one usable.
    SkFake::missionRow.flags = 0x40000;
    EXPECT_FALSE(GmSkIsUsableHere(50));
    EXPECT_FALSE(GmSkIsUsableHere(52));
    EXPECT_TRUE(GmSkIsUsableHere(51));
    SkFake::missionRow.flags = 0;
    EXPECT_TRUE(GmSkIsUsableHere(50));

    // With map type 1, a maximum level of 10 refuses elites and 20 accepts them.
    SkFake::missionRow.mapType = 1;
    SkFake::missionRow.levelMax = 10;
    EXPECT_FALSE(GmSkIsUsableHere(51));
    SkFake::missionRow.levelMax = 20;
    EXPECT_TRUE(GmSkIsUsableHere(51));

    // Sealed decks: the deck decides, by the skill's profession or the common part; an elite of
    // another profession than the character's is never usable; a variant row asks for its variant.
    ConstSkillData elite = Row(4, SKILLFLAG_ELITE);
    elite.profession = 3;
    SkFake::skills[53] = elite;
    ConstSkillData variant = Row(4, SKILLFLAG_COUNTERPART);
    variant.profession = 3;
    variant.counterpart = 60;
    SkFake::skills[54] = variant;
    SkFake::mission = 796;
    SkFake::deck = 77;
    SkFake::profession = 3;
    EXPECT_FALSE(GmSkIsUsableHere(53));
    // Profession 0 is the common part of the deck, so the entry counts although the skill belongs
    // to profession 3.
    SkFake::deckHas[53 * 100 + 0] = true;
    EXPECT_TRUE(GmSkIsUsableHere(53));
    SkFake::profession = 4;
    EXPECT_FALSE(GmSkIsUsableHere(53));
    // An entry for 54 itself isn't enough, because its counterpart flag sends the question to
    // skill 60. No row for 60 exists, so only its id may be used.
    SkFake::deckHas[54 * 100 + 3] = true;
    EXPECT_FALSE(GmSkIsUsableHere(54));
    SkFake::deckHas[60 * 100 + 3] = true;
    EXPECT_TRUE(GmSkIsUsableHere(54));
    SkFake::deck = 0; // no deck chosen
    EXPECT_TRUE(GmSkIsUsableHere(52));
    SkFake::deck = 77;
    SkFake::mission = 722; // every skill allowed
    EXPECT_TRUE(GmSkIsUsableHere(53));
}

// A hot key's target: the automatic target while automatic targeting runs, else the manual one;
// then the character itself, then the other of the two (which becomes the manual target); else
// the manual target for the character client to refuse. Agents: self 1, manual 2, automatic 3;
// the skill's target type 5 takes the agents of `allowed` (a bit per agent).
TEST(GmSkillTargetTest, AHotKeysSkillGoesToTheFirstTargetItMayTake)
{
    // Being static, it can be read by the lambda without a capture.
    static uint32_t s_allowed;
    const auto canTarget = [](uint32_t type, uint32_t agent) -> int
    {
        EXPECT_EQ(type, 5u);
        // Agent 0 means no target, and the chooser must skip it without asking.
        EXPECT_NE(agent, 0u);
        return (s_allowed >> agent) & 1;
    };
    struct Case
    {
        uint32_t manual, automatic;
        bool autoActive;
        uint32_t allowed;
        uint32_t target;
        bool makeManual;
    };
    // Bits count from agent 0, so 0xE allows agents 1 to 3, 0x4 only the manual target 2, 0x8 only
    // the automatic 3 and 0x2 only self. In the fourth row 3 and then self are refused, so 2 is
    // taken and makeManual is set even though 2 is already the manual target.
    const Case cases[] = {
        {2, 3, true, 0xE, 3, false},  // automatic preferred while it runs
        {2, 3, false, 0xE, 2, false}, // else the manual one
        {0, 3, false, 0xE, 1, false}, // no manual target, the automatic one idle: self first
        {2, 3, true, 0x4, 2, true},   // the automatic one refused, self too: the manual one
        {2, 3, false, 0x8, 3, true},  // the manual one refused: the automatic one becomes manual
        {2, 3, false, 0x2, 1, false}, // only self
        {2, 3, false, 0x0, 2, false}, // nothing allowed: the manual target
        {0, 0, false, 0x0, 0, false}, // no targets at all
        {0, 3, true, 0x0, 0, false},  // nothing allowed, no manual target
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.manual << " " << c.automatic << " " << c.autoActive << " 0x"
                                        << std::hex << c.allowed);
        s_allowed = c.allowed;
        const GmSkTargetChoice choice = GmSkChooseTarget({1, c.manual, c.automatic, c.autoActive}, 5, canTarget);
        EXPECT_EQ(choice.target, c.target);
        EXPECT_EQ(choice.makeManual, c.makeManual);
    }
    // A skill of target type 0 takes no target.
    s_allowed = 0xE;
    // The callback expects type 5, so any call to it with type 0 would also fail the test.
    const GmSkTargetChoice none = GmSkChooseTarget({1, 2, 3, true}, 0, canTarget);
    EXPECT_EQ(none.target, 0u);
    EXPECT_FALSE(none.makeManual);
}

} // namespace
