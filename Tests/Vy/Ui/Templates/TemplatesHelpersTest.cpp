// The template apply checks on a fake character: the flags of the skill and equipment checks
// (outpost, profession, secondary profession for the controlled character only, PvP items), the
// requests an apply sends, a skill template taken from a character with its bar skills in their
// stored form, and the explanation texts.
#include "Tests/Vy/Ui/Templates/TemplatesFake.h"

#include "Tests/Support/CodedText.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Const/ConstSkill.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace tmpltest;

namespace
{

// Gives each test a fresh default character behind the fake world, so neither changed fields nor
// recorded requests carry over from the test before.
class TemplatesHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstStartup();
        s_fake = IFake();
        TemplatesSetWorldForTests(&kFakeWorld);
    }
    // Takes the fake world out again, so code that runs after this fixture does not keep answering
    // from s_fake.
    void TearDown() override { TemplatesSetWorldForTests(nullptr); }
};

// A template of profession 1 with attribute 17 at 8, and profession 5's attribute 1 at 4 when it
// uses the secondary profession.
AccountTemplateDataSkill ISkill(uint32_t primary, uint32_t secondary, bool usesSecondary)
{
    // The second attribute is filled in even when attribCount is 1. The count alone then decides
    // whether the secondary profession is used, and code that read past it would show up in the
    // tests.
    AccountTemplateDataSkill d = {};
    d.profPrimary = primary;
    d.profSecondary = secondary;
    d.attribCount = usesSecondary ? 2 : 1;
    d.attrib[0] = 17;
    d.attribValue[0] = 8;
    d.attrib[1] = 1;
    d.attribValue[1] = 4;
    return d;
}

// The first PvP item and upgrade rows of a profession, and an item for any profession.
uint32_t IPvpItemOf(uint32_t profession)
{
    // Starts at 1 because 0 is the result for "none found"; callers assert on that before using
    // the row.
    for (uint32_t i = 1; i < ITEM_PVP_ITEM_COUNT; ++i)
        if (ConstItemPvpGetItem(i)->profession == profession)
            return i;
    return 0;
}
uint32_t IUnlockOf(uint32_t profession)
{
    for (uint32_t i = 1; i < ITEM_PVP_UNLOCK_COUNT; ++i)
        if (ConstItemPvpGetUnlock(i)->profession == profession)
            return i;
    return 0;
}

CodedSegment ISegment(const uint16_t* coded)
{
    return CodedReadSegment(coded);
}

} // namespace

TEST_F(TemplatesHelpersTest, SkillChecksByPlaceProfessionAndTheControlledCharactersSecondary)
{
    struct Case
    {
        const char* what;
        bool observing, outpost;
        uint32_t secondaryBits;
        uint32_t agent;
        AccountTemplateDataSkill data;
        uint32_t flags;
    };
    // The flags combine: the last case expects 0x13, which is 0x01 for the place, 0x02 for the
    // locked secondary and 0x10 for the primary. The observing case also has the wrong primary yet
    // expects 0x01 alone, so observing ends the check before professions are compared. With 1u <<
    // 3 only profession 3 is unlocked, which blocks kMe but not kHero.
    const Case cases[] = {
        {"its own professions", false, true, 1u << 5, kMe, ISkill(1, 5, true), 0},
        {"explorable", false, false, 1u << 5, kMe, ISkill(1, 5, true), 0x01},
        {"observing", true, true, 1u << 5, kMe, ISkill(2, 5, true), 0x01},
        {"another primary", false, true, 1u << 5, kMe, ISkill(2, 5, true), 0x10},
        {"secondary not unlocked", false, true, 1u << 3, kMe, ISkill(1, 5, true), 0x02},
        {"same for a hero", false, true, 1u << 3, kHero, ISkill(1, 5, true), 0},
        {"an unused secondary", false, true, 1u << 3, kMe, ISkill(1, 5, false), 0},
        {"all at once", false, false, 0, kMe, ISkill(2, 5, true), 0x13},
    };
    for (const Case& c : cases)
    {
        s_fake.observing = c.observing;
        s_fake.outpost = c.outpost;
        s_fake.secondaryBits = c.secondaryBits;
        // Starts at a value no case expects, so a check that passes without writing its flags
        // fails here.
        uint32_t flags = 99;
        EXPECT_EQ(TemplatesSkillsCanApply(c.agent, c.data, &flags), c.flags == 0) << c.what;
        EXPECT_EQ(flags, c.flags) << c.what;
    }
}

// The order of the lines is part of what is tested: secondary profession, then attributes, then
// bar. The second template names secondary 3 but has only attribute 17, so no "65" line goes out
// for it, while its empty bar is still sent as eight zeros.
TEST_F(TemplatesHelpersTest, ApplyingASkillTemplateSendsTheSecondaryOnlyWhenUsedThenAttributesAndBar)
{
    AccountTemplateDataSkill d = ISkill(1, 5, true);
    // Leaves slot 0 empty and puts 101 to 107 in the others, which shows that an empty slot keeps
    // its position in the request.
    for (unsigned k = 0; k < 8; ++k)
        d.skill[k] = k ? 100 + k : 0;
    TemplatesSkillsApply(kHero, d);
    d = ISkill(1, 3, false);
    TemplatesSkillsApply(kMe, d);
    EXPECT_EQ(s_fake.sent, (std::vector<std::string>{"65 40 5", "16 40 17=8 1=4", "93 40 0 101 102 103 104 105 106 107",
                                                     "16 10 17=8", "93 10 0 0 0 0 0 0 0 0"}));
}

TEST_F(TemplatesHelpersTest, EquipmentChecksArmourProfessionsNotWeapons)
{
    const uint32_t ofOne = IPvpItemOf(1), ofTwo = IPvpItemOf(2), upgradeOfTwo = IUnlockOf(2);
    ASSERT_TRUE(ofOne && ofTwo && upgradeOfTwo);
    struct Case
    {
        const char* what;
        bool pvp, outpost;
        uint32_t agent;
        // The initialisers below read as slot, PvP item row, number of upgrades, upgrade rows and
        // colour.
        AccountTemplateDataEquipItem item;
        bool passes;
        uint32_t flags, required;
    };
    // Unlike the skill check, failing does not imply a flag: without PvP items the player's check
    // fails with flags 0. The required profession is filled in on success too, 1 for the
    // character's own armour, and is 11 where no particular profession was asked for, as with the
    // weapon in slot 0.
    const Case cases[] = {
        {"own profession's armour", true, true, kMe, {4, ofOne, 0, {}, 0}, true, 0, 1},
        {"another's armour", true, true, kMe, {4, ofTwo, 0, {}, 0}, false, 0x10, 2},
        {"another's upgrade without an item", true, true, kMe, {5, 0, 1, {upgradeOfTwo}, 0}, false, 0x10, 2},
        {"a weapon of another profession", true, true, kMe, {0, ofTwo, 0, {}, 0}, true, 0, 11},
        {"explorable", true, false, kMe, {4, ofOne, 0, {}, 0}, false, 0x01, 1},
        {"no PvP items for the player", false, true, kMe, {4, ofOne, 0, {}, 0}, false, 0, 11},
        {"a hero needs no flag", false, true, kHero, {4, ofOne, 0, {}, 0}, true, 0, 1},
    };
    for (const Case& c : cases)
    {
        s_fake.pvp = c.pvp;
        s_fake.outpost = c.outpost;
        AccountTemplateDataEquip d = {};
        d.itemCount = 1;
        d.item[0] = c.item;
        uint32_t flags = 99, required = 99;
        EXPECT_EQ(TemplatesEquipmentCanApply(c.agent, d, &flags, &required), c.passes) << c.what;
        EXPECT_EQ(flags, c.flags) << c.what;
        EXPECT_EQ(required, c.required) << c.what;
    }
}

TEST_F(TemplatesHelpersTest, ApplyingEquipmentMakesPvpItemsOnlyWhereNoOrdinaryItemIsWorn)
{
    const uint32_t ofOne = IPvpItemOf(1), u = IUnlockOf(1), v = IUnlockOf(11);
    ASSERT_TRUE(ofOne && u && v);
    // Slots 2, 3 and 5 are worn and 6 and 7 are empty. Item 71 lacks the flag 0x10000000 and
    // counts as ordinary; 72 and 73 carry it, but only 73 has a PvP index, 9.
    s_fake.equipped = {{2, 71}, {3, 72}, {5, 73}};
    s_fake.flags = {{71, 0}, {72, 0x10000000}, {73, 0x10000000}};
    s_fake.pvpIndex = {{72, 0}, {73, 9}};
    AccountTemplateDataEquip d = {};
    d.itemCount = 5;
    d.item[0] = {2, ofOne, 0, {}, 3}; // an ordinary item is worn there: left alone
    d.item[1] = {3, 0, 1, {u}, 0};    // upgrades for a worn item without an index: skipped
    d.item[2] = {5, 0, 1, {u}, 0};    // upgrades for the worn item 9
    d.item[3] = {6, 0, 1, {u}, 0};    // an empty slot and no item: skipped for the player
    d.item[4] = {7, ofOne, 2, {u, v}, 6};
    TemplatesEquipmentApply(kMe, d);
    const std::string us = std::to_string(u), vs = std::to_string(v);
    // Five entries give two requests. Slot 5 names no item, so the worn item's index 9 is sent
    // with the new upgrade; slot 7 is empty and uses the template's own row, with colour 6 and
    // both upgrades.
    EXPECT_EQ(s_fake.sent, (std::vector<std::string>{"pvp 500 item 9 slot 5 colour 0 upgrades " + us,
                                                     "pvp 500 item " + std::to_string(ofOne) + " slot 7 colour 6 upgrades " +
                                                         us + " " + vs}));
    // A hero's template items go out even without an index.
    s_fake.sent.clear();
    TemplatesEquipmentApply(kHero, d);
    // The two requests the player got, plus the entries for slots 3 and 6 that were skipped for
    // want of an index. Slot 2 still holds its ordinary item and sends nothing.
    EXPECT_EQ(s_fake.sent.size(), 4u);
}

TEST_F(TemplatesHelpersTest, ASkillTemplateFromTheCharacterKeepsRankedAttributesAndStoredSkills)
{
    uint32_t paired = 0;
    // Looks for a skill whose stored form is a different skill. SKILLS as counterpart is passed
    // over, as is 3068, which the test covers separately in slot 3. The search stops at the first
    // match.
    for (uint32_t s = 1; s < SKILLS && !paired; ++s)
    {
        const ConstSkillData* row = ConstSkillGetData(s);
        if ((row->flags & 0x400000) && row->counterpart != SKILLS && row->counterpart != 3068)
            paired = s;
    }
    ASSERT_NE(paired, 0u);
    // Attribute 18 has 0 in its second field and 2 in its third and must be dropped, so the second
    // field decides whether an attribute counts as ranked.
    s_fake.attribs = {{17, 9, 9, 0, 0}, {18, 0, 2, 0, 0}, {2, 3, 3, 0, 0}};
    s_fake.bar[0] = paired;
    s_fake.bar[3] = 3068;
    s_fake.bar[7] = 20;
    // Left uninitialised on purpose of the call below, which has to fill in whatever is read
    // afterwards.
    AccountTemplateDataSkill d;
    TemplatesSkillsFromAgent(kMe, &d);
    EXPECT_EQ(d.profPrimary, 1u);
    EXPECT_EQ(d.profSecondary, 5u); // attribute 2 is the secondary profession's
    ASSERT_EQ(d.attribCount, 2u);
    EXPECT_EQ(d.attrib[0], 17u);
    EXPECT_EQ(d.attribValue[0], 9u);
    EXPECT_EQ(d.attrib[1], 2u);
    EXPECT_EQ(d.skill[0], ConstSkillGetData(paired)->counterpart);
    // 3068 is stored as 411, while skill 20 in slot 7 comes through unchanged.
    EXPECT_EQ(d.skill[3], 411u);
    EXPECT_EQ(d.skill[7], 20u);
    // Without anything of the secondary profession, it is dropped.
    s_fake.attribs = {{17, 9, 9, 0, 0}};
    // Slot 7 still holds skill 20, so the secondary is dropped even though the bar is not empty.
    s_fake.bar[0] = s_fake.bar[3] = 0;
    TemplatesSkillsFromAgent(kMe, &d);
    EXPECT_EQ(d.profSecondary, 0u);
}

TEST_F(TemplatesHelpersTest, TheExplanationNamesTheProfessionsOrTheLockedSecondary)
{
    // With the place bit 0x01 also set, the profession bit 0x10 still chooses the text, and
    // likewise 0x02 in the next call. The place bit alone has no text and gives null.
    const CodedSegment profession = ISegment(TemplatesGetApplyErrorText(kMe, 0x11, 2, 0));
    EXPECT_EQ(profession.id, 47356u);
    EXPECT_EQ(profession.nested.size(), 3u);
    const CodedSegment secondary = ISegment(TemplatesGetApplyErrorText(kMe, 0x03, 1, 5));
    EXPECT_EQ(secondary.id, 47352u);
    EXPECT_EQ(TemplatesGetApplyErrorText(kMe, 0x01, 1, 5), nullptr);
    EXPECT_EQ(ISegment(TemplatesGetTypeName(0, 0)).id, 54246u);
    EXPECT_EQ(ISegment(TemplatesGetTypeName(0, 1)).id, 54245u);
}

TEST_F(TemplatesHelpersTest, WhatATemplateCannotHoldIsLeftOutOfTheCharactersTemplate)
{
    s_fake.primary = 11; // unknown to the character client
    s_fake.secondary = 5;
    s_fake.attribs = {{99, 3, 3, 0, 0}, {17, 13, 13, 0, 0}, {2, 4, 4, 0, 0}};
    // Adds twelve more ranked attributes, 20 to 31, to the one that can be kept, so the list runs
    // past the limit and has to be cut.
    for (uint32_t a = 20; a < 32; ++a)
        s_fake.attribs.push_back({a, 1, 1, 0, 0});
    // A skill id that a template cannot hold; its slot comes out as 0 rather than the whole
    // template being refused.
    s_fake.bar[2] = 60000;
    AccountTemplateDataSkill d;
    TemplatesSkillsFromAgent(kMe, &d);
    EXPECT_EQ(d.profPrimary, 0u);
    EXPECT_EQ(d.profSecondary, 5u);
    EXPECT_EQ(d.attribCount, ACCOUNT_TEMPLATE_ATTRIBS - 1); // as many as a code carries
    EXPECT_EQ(d.attrib[0], 2u);                             // 99 and rank 13 left out
    EXPECT_EQ(d.skill[2], 0u);
    TArray<char16_t> code;
    EXPECT_NE(AccountTemplateSkillToCode(&d, &code)[0], 0); // a template that can be written
}
