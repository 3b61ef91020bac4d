/*
 * Checks the conversion between skill or equipment template records and their text codes, in both
 * directions. Records go through the writers and the resulting text through the readers, and the
 * returned record is compared byte for byte, so builders start from zeroed structs. Bodies that
 * the writers would refuse or never produce are assembled bit by bit with TemplateCodeBits, which
 * also serves as a second opinion on the writer's layout. AccountTemplateDecode is asked about
 * many of the same codes, since it has to name the kind that the readers accept, with one
 * exception in the rejection table.
 */
#include "Vy/Account/AcctTemplate.h"

#include "Tests/Support/TemplateCodeWriter.h"
#include "Tests/Support/TestRng.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Const/ConstSkill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Encodes a record and returns the text by value. The string is built before the local array is
// destroyed, so the result stays valid even if the writer's pointer refers to that array's buffer.
std::u16string ISkillCode(const AccountTemplateDataSkill& data)
{
    TArray<char16_t> code;
    const char16_t* text = AccountTemplateSkillToCode(&data, &code);
    // The array's count includes the terminating zero: an 18-character code must leave 19
    // elements.
    EXPECT_EQ(code.Count(), std::u16string(text).size() + 1);
    return text;
}

std::u16string IEquipCode(const AccountTemplateDataEquip& data)
{
    TArray<char16_t> code;
    return AccountTemplateEquipToCode(&data, &code);
}

// Characters of a code of `bits` bits: whole bytes, read as 6-bit groups.
size_t ICodeChars(unsigned bits)
{
    // Both divisions round up. A 103-bit code fills 13 bytes, which is 104 bits, and (104 + 5) / 6
    // gives 18 characters; 135 bits fill 17 bytes and give 23.
    return ((bits + 7) / 8 * 8 + 5) / 6;
}

std::string INarrow(const std::u16string& text)
{
    // Each unit is cut to one char, which loses nothing for the plain ASCII characters of a code.
    // Text outside ASCII would be mangled.
    return std::string(text.begin(), text.end());
}

// A category-1 skill of the profession (0 = no profession) at or above `from`.
uint32_t IFindSkill(unsigned profession, uint32_t from = 1)
{
    for (uint32_t id = from; id < SKILLS; ++id)
    {
        const ConstSkillData* row = ConstSkillGetData(id);
        if (row->category == 1 && row->profession == profession)
            return id;
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with 0, the
    // value of an empty skill slot.
    ADD_FAILURE() << "no skill of profession " << profession;
    return 0;
}

AccountTemplateDataSkill IWarriorWithOneAttribute()
{
    // Zeroing the whole struct matters because the tests compare with memcmp: unused attribute and
    // skill slots take part in the comparison.
    AccountTemplateDataSkill data = {};
    data.profPrimary = 1;
    data.attribCount = 1;
    data.attrib[0] = 17;
    data.attribValue[0] = 12;
    return data;
}

TEST(AccountTemplateSkill, KnownCodesRoundTrip)
{
    const AccountTemplateDataSkill data = IWarriorWithOneAttribute();
    EXPECT_EQ(INarrow(ISkillCode(data)), "OQAREZAAAAAAAAAAAA");
    AccountTemplateDataSkill back;
    // 99 is a marker: the check for ACCOUNT_TEMPLATE_ERROR_NONE passes only if the reader stores
    // its result on success as well as on failure.
    unsigned error = 99;
    ASSERT_TRUE(AccountTemplateSkillFromCode(u"OQAREZAAAAAAAAAAAA", &back, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    // The target record was never initialised, so equality also requires the reader to fill the
    // slots beyond attribCount with zeros.
    EXPECT_EQ(std::memcmp(&back, &data, sizeof(data)), 0);

    AccountTemplateDataSkill bare = {};
    bare.profPrimary = 1;
    EXPECT_EQ(INarrow(ISkillCode(bare)), "OQAAAAAAAAAAAAAA");
    ASSERT_TRUE(AccountTemplateSkillFromCode(u"OQAAAAAAAAAAAAAA", &back, &error));
    EXPECT_EQ(std::memcmp(&back, &bare, sizeof(bare)), 0);

    // No primary profession: written, but not a valid template.
    bare.profPrimary = 0;
    const std::u16string noPrimary = ISkillCode(bare);
    // A nonzero value is planted first, so that the zero expected below can only come from the
    // reader clearing the record.
    back.profPrimary = 7;
    EXPECT_FALSE(AccountTemplateSkillFromCode(noPrimary.c_str(), &back, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_INVALID);
    EXPECT_EQ(back.profPrimary, 0u) << "a rejected record is cleared";
}

TEST(AccountTemplateSkill, WidthsFollowTheLargestValue)
{
    // Skill ids up to 255 are 8 bits wide; 3435 needs 12 (s = 4). Professions up to 15 stay 4 bits,
    // attribute ids up to 15 stay 4 bits.
    const uint32_t low = IFindSkill(1);
    // The length computed below counts eight bits for each skill, which holds only while this id
    // is under 256.
    ASSERT_LT(low, 256u);
    AccountTemplateDataSkill data = IWarriorWithOneAttribute();
    data.skill[0] = low;
    // In order: type, version, profession width, two professions, attribute count, attribute
    // width, one attribute (5-bit id 17 and 4-bit rank), skill width and eight skills. The sum is
    // 103 bits.
    const unsigned bits8 = 4 + 4 + 2 + 8 + 4 + 4 + 9 + 4 + 8 * 8;
    EXPECT_EQ(ISkillCode(data).size(), ICodeChars(bits8));
    // One wide id widens the whole row: all eight slots go from 8 to 12 bits, empty ones included,
    // and the code grows from 103 to 135 bits.
    data.skill[1] = 3435;
    const ConstSkillData* last = ConstSkillGetData(3435);
    const unsigned bits12 = 4 + 4 + 2 + 8 + 4 + 4 + 9 + 4 + 8 * 12;
    const std::u16string code = ISkillCode(data);
    EXPECT_EQ(code.size(), ICodeChars(bits12));
    // The code matches the independent writer field for field.
    TemplateCodeBits expected;
    // Width fields hold the excess over a minimum. Profession width 0 means 4 bits, attribute
    // width 1 means 4 + 1 = 5 bits, and the skill width 4 further down means 8 + 4 = 12 bits.
    expected.Field(4, 14).Field(4, 0).Field(2, 0).Field(4, 1).Field(4, 0).Field(4, 1).Field(4, 1);
    expected.Field(5, 17).Field(4, 12).Field(4, 4);
    for (uint32_t skill : data.skill)
        expected.Field(12, skill);
    EXPECT_EQ(code, expected.Text());
    AccountTemplateDataSkill back;
    unsigned error;
    // The writer encodes this id whatever its table row says, while the reader also checks the
    // row. The expected answer is therefore taken from the table: category 1, and either no
    // profession or the record's primary, 1.
    const bool usable = last->category == 1 && (last->profession == 0 || last->profession == 1);
    EXPECT_EQ(AccountTemplateSkillFromCode(code.c_str(), &back, &error), usable);
}

TEST(AccountTemplateSkill, RoundTripsValidBuilds)
{
    ConstStartup();
    TestRng rng(24);
    for (int round = 0; round < 200; ++round)
    {
        AccountTemplateDataSkill data = {};
        data.profPrimary = 1 + rng.Next() % 10;
        data.profSecondary = rng.Next() % 11;
        // Secondary 0 stands for none, so a draw that repeats the primary becomes a build with a
        // single profession.
        if (data.profSecondary == data.profPrimary)
            data.profSecondary = 0;
        unsigned cursor = 0;
        // The cursor carries the walk through the primary's attributes from call to call, and
        // CHAR_ATTRIBS marks its end. The count is tested first, so no twelfth attribute is
        // fetched or stored.
        for (uint32_t a; data.attribCount < 11 && (a = ConstAttribNextOfProfession(
                                                       data.profPrimary, &cursor)) != CHAR_ATTRIBS;)
        {
            data.attrib[data.attribCount] = a;
            data.attribValue[data.attribCount++] = rng.Next() % 13;
        }
        // About a quarter of the slots stay empty. The search starts no higher than SKILLS - 400,
        // leaving at least 400 ids to scan for a match. Skills and attributes never draw on the
        // secondary profession, so the comparison also shows that an unused secondary survives the
        // round trip.
        for (uint32_t& skill : data.skill)
        {
            if (rng.Next() % 4)
                skill = IFindSkill(rng.Next() % 2 ? data.profPrimary : 0,
                                   1 + rng.Next() % (SKILLS - 400));
        }
        const std::u16string code = ISkillCode(data);
        AccountTemplateDataSkill back;
        unsigned error;
        ASSERT_TRUE(AccountTemplateSkillFromCode(code.c_str(), &back, &error)) << INarrow(code);
        EXPECT_EQ(std::memcmp(&back, &data, sizeof(data)), 0) << INarrow(code);
        EXPECT_EQ(AccountTemplateDecode(code.c_str()), ACCOUNT_TEMPLATE_KIND_SKILL);
    }
}

TEST(AccountTemplateSkill, RejectsBadBodies)
{
    const uint32_t warriorSkill = IFindSkill(1);
    const uint32_t monkSkill = IFindSkill(5);
    // One skill body: attrib and rank are written count times, and skill goes into the first slot
    // with the other seven left at 0.
    struct Case
    {
        const char* what;
        uint32_t primary, secondary, count, attrib, rank, skill;
        bool valid;
    };
    // Rank 12 is the highest accepted. Attribute 0 is refused even when its profession, 5, is the
    // secondary, while attribute 3 of that same profession is accepted.
    const Case cases[] = {
        {"valid", 1, 0, 1, 17, 12, warriorSkill, true},
        {"rank 13", 1, 0, 1, 17, 13, 0, false},
        {"attribute 51", 1, 0, 1, 51, 1, 0, false},
        {"attribute of no profession", 1, 0, 1, 26, 1, 0, false},
        {"attribute of another profession", 1, 0, 1, 0, 1, 0, false},
        {"primary attribute of the secondary profession", 1, 5, 1, 0, 1, 0, false},
        {"other attribute of the secondary profession", 1, 5, 1, 3, 1, 0, true},
        {"skill of another profession", 1, 0, 0, 0, 0, monkSkill, false},
        {"skill of the secondary profession", 1, 5, 0, 0, 0, monkSkill, true},
        {"skill 3436", 1, 0, 0, 0, 0, 3436, false},
        {"primary 11", 11, 0, 0, 0, 0, 0, false},
        {"secondary 11", 1, 11, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        TemplateCodeBits bits;
        bits.Field(4, 14).Field(4, 0).Field(2, 0).Field(4, c.primary).Field(4, c.secondary);
        // Width 2 gives 4 + 2 = 6 bits per attribute id, enough for 51, and the skill width below
        // gives 12 bits, enough for 3436. The bad values thus arrive intact and are refused for
        // their meaning, not cut short.
        bits.Field(4, c.count).Field(4, 2);
        for (unsigned i = 0; i < c.count; ++i)
            bits.Field(6, c.attrib).Field(4, c.rank);
        bits.Field(4, 4).Field(12, c.skill);
        for (int i = 1; i < 8; ++i)
            bits.Field(12, 0);
        AccountTemplateDataSkill back;
        unsigned error;
        EXPECT_EQ(AccountTemplateSkillFromCode(bits.Text().c_str(), &back, &error), c.valid)
            << c.what;
        EXPECT_EQ(AccountTemplateDecode(bits.Text().c_str()),
                  c.valid ? ACCOUNT_TEMPLATE_KIND_SKILL : ACCOUNT_TEMPLATE_KIND_INVALID)
            << c.what;
    }
}

// Builds an equipment record within the ranges the reader accepts. Slots are drawn independently,
// so two items can share one, and an item count of 0 is possible too.
AccountTemplateDataEquip IRandomEquip(TestRng& rng)
{
    AccountTemplateDataEquip data = {};
    data.itemCount = rng.Next() % 8;
    for (unsigned i = 0; i < data.itemCount; ++i)
    {
        AccountTemplateDataEquipItem& item = data.item[i];
        item.slot = rng.Next() % 8;
        item.pvpItemIndex = rng.Next() % ITEM_PVP_ITEM_COUNT;
        item.unlockCount = rng.Next() % 4;
        for (unsigned k = 0; k < item.unlockCount; ++k)
            item.unlockId[k] = rng.Next() % ITEM_PVP_UNLOCK_COUNT;
        item.color = rng.Next() % 13;
        // Colour 1 is not accepted, so it is replaced by 13. The draw yields 0 or 2 to 13,
        // matching the rejection table, where 1 and 14 fail.
        if (item.color == 1)
            item.color = 13;
    }
    return data;
}

TEST(AccountTemplateEquip, RoundTripsRandomTemplates)
{
    TestRng rng(0xE0E0);
    for (int round = 0; round < 500; ++round)
    {
        const AccountTemplateDataEquip data = IRandomEquip(rng);
        const std::u16string code = IEquipCode(data);
        ASSERT_EQ(code[0], u'P');
        AccountTemplateDataEquip back;
        unsigned error;
        ASSERT_TRUE(AccountTemplateEquipFromCode(code.c_str(), &back, &error)) << INarrow(code);
        EXPECT_EQ(std::memcmp(&back, &data, sizeof(data)), 0) << INarrow(code);
        EXPECT_EQ(AccountTemplateDecode(code.c_str()), ACCOUNT_TEMPLATE_KIND_EQUIP);
        // The same text as a template file's bytes, with a line end after it.
        const std::string file = INarrow(code) + "\r\n";
        ASSERT_TRUE(
            AccountTemplateEquipFromText(file.data(), (unsigned)file.size(), &back, &error));
        EXPECT_EQ(std::memcmp(&back, &data, sizeof(data)), 0);
    }
}

// One equipment item with the given fields, written by the independent writer.
std::u16string IEquipItemCode(unsigned type, uint32_t pvpItemIndex, uint32_t color, uint32_t unlock)
{
    TemplateCodeBits bits;
    bits.Field(4, type);
    // Only types 14 and 15 carry a version field; for other types the body follows the type at
    // once.
    if (type == 14 || type == 15)
        bits.Field(4, 0);
    // Both index widths are 9 bits, which hold up to 511, so item 340 and unlock 390 fit and reach
    // the range check. The 3-bit field then announces a single item.
    bits.Field(4, 9).Field(4, 9).Field(3, 1);
    bits.Field(3, 2).Field(9, pvpItemIndex).Field(2, 1).Field(4, color).Field(9, unlock);
    return bits.Text();
}

TEST(AccountTemplateCode, RejectionTable)
{
    const std::u16string skill = ISkillCode(IWarriorWithOneAttribute());
    // Apart from the version this is a complete body with primary profession 1 and no attributes,
    // so the version number alone is the reason to refuse it.
    TemplateCodeBits version1;
    version1.Field(4, 14)
        .Field(4, 1)
        .Field(2, 0)
        .Field(4, 1)
        .Field(4, 0)
        .Field(4, 0)
        .Field(4, 0)
        .Field(4, 0);
    for (int i = 0; i < 8; ++i)
        version1.Field(8, 0);
    struct Case
    {
        const char* what;
        std::u16string code;
        unsigned kind;
        bool skillValid, equipValid;
    };
    // The kind and the two reader results are listed separately because they can differ. For type
    // 3 the equipment reader accepts the body, yet AccountTemplateDecode calls it invalid, as it
    // treats that type as an old skill code. A space, '=' or a full-width letter ends the code:
    // what came before still counts, and nothing before it is invalid.
    const Case cases[] = {
        {"skill code", skill, ACCOUNT_TEMPLATE_KIND_SKILL, true, false},
        {"skill code and trailing text", skill + u" more text", ACCOUNT_TEMPLATE_KIND_SKILL, true,
         false},
        {"skill code and '='", skill + u"=AAAA", ACCOUNT_TEMPLATE_KIND_SKILL, true, false},
        {"skill version 1", version1.Text(), ACCOUNT_TEMPLATE_KIND_INVALID, false, false},
        {"truncated skill code", skill.substr(0, 10), ACCOUNT_TEMPLATE_KIND_INVALID, false, false},
        {"=", u"=", ACCOUNT_TEMPLATE_KIND_INVALID, false, false},
        {"empty", u"", ACCOUNT_TEMPLATE_KIND_INVALID, false, false},
        {"equipment item", IEquipItemCode(15, 339, 13, 389), ACCOUNT_TEMPLATE_KIND_EQUIP, false,
         true},
        {"equipment colour 0", IEquipItemCode(15, 5, 0, 0), ACCOUNT_TEMPLATE_KIND_EQUIP, false,
         true},
        {"equipment colour 1", IEquipItemCode(15, 5, 1, 0), ACCOUNT_TEMPLATE_KIND_INVALID, false,
         false},
        {"equipment colour 14", IEquipItemCode(15, 5, 14, 0), ACCOUNT_TEMPLATE_KIND_INVALID, false,
         false},
        {"PvP item 340", IEquipItemCode(15, 340, 2, 0), ACCOUNT_TEMPLATE_KIND_INVALID, false,
         false},
        {"unlock 390", IEquipItemCode(15, 5, 2, 390), ACCOUNT_TEMPLATE_KIND_INVALID, false, false},
        {"equipment without version (type 1)", IEquipItemCode(1, 5, 2, 0),
         ACCOUNT_TEMPLATE_KIND_EQUIP, false, true},
        {"equipment without version (type 3)", IEquipItemCode(3, 5, 2, 0),
         ACCOUNT_TEMPLATE_KIND_INVALID, false, true},
        {"full-width A ends the code", u"\xFF21", ACCOUNT_TEMPLATE_KIND_INVALID, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(AccountTemplateDecode(c.code.c_str()), c.kind) << c.what;
        AccountTemplateDataSkill skillData;
        AccountTemplateDataEquip equipData;
        unsigned error = 99;
        EXPECT_EQ(AccountTemplateSkillFromCode(c.code.c_str(), &skillData, &error), c.skillValid)
            << c.what;
        EXPECT_EQ(error,
                  c.skillValid ? ACCOUNT_TEMPLATE_ERROR_NONE : ACCOUNT_TEMPLATE_ERROR_INVALID)
            << c.what;
        EXPECT_EQ(AccountTemplateEquipFromCode(c.code.c_str(), &equipData, &error), c.equipValid)
            << c.what;
    }
}

TEST(AccountTemplateCode, OldSkillCodesWithoutVersion)
{
    // A type other than 14, 15 and 1 is followed by the skill body directly.
    TemplateCodeBits bits;
    bits.Field(4, 3).Field(2, 0).Field(4, 1).Field(4, 0).Field(4, 0).Field(4, 0);
    for (int i = 0; i < 8; ++i)
        bits.Field(8, 0);
    // The same type 3 that fails in the rejection table with an equipment body is recognised here,
    // because a skill body follows it.
    EXPECT_EQ(AccountTemplateDecode(bits.Text().c_str()), ACCOUNT_TEMPLATE_KIND_SKILL);
    AccountTemplateDataSkill data;
    unsigned error;
    ASSERT_TRUE(AccountTemplateSkillFromCode(bits.Text().c_str(), &data, &error));
    EXPECT_EQ(data.profPrimary, 1u);
}

TEST(AccountTemplateSkill, SecondaryProfessionUse)
{
    const uint32_t monkSkill = IFindSkill(5);
    AccountTemplateDataSkill data = IWarriorWithOneAttribute();
    data.profSecondary = 5;
    EXPECT_FALSE(AccountTemplateSkillUsesSecondary(&data));
    data.attrib[data.attribCount] = 3; // a monk attribute, beyond the count: not counted
    EXPECT_FALSE(AccountTemplateSkillUsesSecondary(&data));
    // Raising the count brings the attribute already stored in the second place into use, and that
    // alone makes the secondary count as used.
    data.attribCount = 2;
    EXPECT_TRUE(AccountTemplateSkillUsesSecondary(&data));
    data.attribCount = 1;
    data.skill[7] = monkSkill;
    EXPECT_TRUE(AccountTemplateSkillUsesSecondary(&data));
    // Dropping has no effect while the last skill slot still needs the secondary. Once that slot
    // is emptied, the leftover attribute beyond the count does not hold it back.
    AccountTemplateSkillDropUnusedSecondary(&data);
    EXPECT_EQ(data.profSecondary, 5u);
    data.skill[7] = 0;
    AccountTemplateSkillDropUnusedSecondary(&data);
    EXPECT_EQ(data.profSecondary, 0u);
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others. Each EXPECT_DEATH
// statement runs in a child process, and its pattern is matched against the error output, hence
// the escaped brackets.
TEST(AccountTemplateDeathTest, WritersAssertOnFieldsOutOfRange)
{
    AccountTemplateDataSkill data = IWarriorWithOneAttribute();
    data.attribValue[0] = 13;
    TArray<char16_t> code;
    EXPECT_DEATH(AccountTemplateSkillToCode(&data, &code), "data.attribValue\\[index\\] <= 12");
    // The record is rebuilt so that the bad rank from the step before cannot trigger its own
    // assertion ahead of the skill check.
    data = IWarriorWithOneAttribute();
    data.skill[3] = SKILLS;
    EXPECT_DEATH(AccountTemplateSkillToCode(&data, &code), "data.skill\\[index\\] < SKILLS");
    AccountTemplateDataEquip equip = {};
    equip.itemCount = 1;
    // 512 needs ten bits, one more than the 9-bit index that IEquipItemCode writes.
    equip.item[0].pvpItemIndex = 512;
    EXPECT_DEATH(AccountTemplateEquipToCode(&equip, &code), "value");
}

} // namespace
