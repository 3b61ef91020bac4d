// Composed item names and descriptions decoded through string files of a test-side writer: each
// string id the composition uses gets a short text here, and the expected texts follow from those
// and the composition rules.
#include "Tests/Engine/Text/TextTestSupport.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Item/ItemName.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Strings per string file, shared by the writer below and the text reader, which is given the same
// number in SetUp. The quotient of an id picks the file and the remainder the record: id 51163 is
// record 2011 of file 12.
constexpr unsigned kPerFile = 4096;

// Packs a code word with the code from bit 20 up, a1 from bit 8 and a2 in the low byte. Nothing is
// masked, so an a1 above 0xFFF would spill into the code and an a2 above 255 into a1. IWord(634,
// 20, 10) is 0x27A0140A.
uint32_t IWord(unsigned code, unsigned a1, unsigned a2)
{
    return (code << 20) | (a1 << 8) | a2;
}
// A modifier word naming item attribute `attribute`: prefix, suffix (bit 0) or inscription (bit 17).
uint32_t IModifier(unsigned attribute, bool suffix, bool inscription = false)
{
    // The attribute sits between the two flag bits, so a value up to 0xFFFF stays clear of bit 17.
    // IModifier(6, true) is 0x70000D.
    return (7u << 20) | (inscription ? 0x20000u : 0) | (attribute << 1) | (suffix ? 1u : 0);
}

class ItemNameText : public texttest::TextFixture
{
protected:
    // The Const lookups further down supply some of the string ids, so they come after
    // ConstStartup.
    void SetUp() override
    {
        TextFixture::SetUp();
        ConstStartup();
        m_texts = {
            {2, u" | "},
            {8, u"of %str1%"},
            {500, u"Sword"},
            {2352, u"%str2% %str1%"},
            {2353, u"%str2% %str1% %str3%"},
            {2355, u"%str1% %str2%"},
            {2356, u"%str1% %str2% (dyed)"},
            {2357, u"%num1% %str1%"},
            {2358, u"%num1% %str2% %str1%"},
            {2361, u"%num1% %str1% %str2%"},
            {2363, u"{%str1%}"},
            {2364, u"*%str1%*"},
            {2365, u"[%str1%]"},
            {2366, u"<%str1%>"},
            {2367, u"[[%str1%]]"},
            {2372, u"Damage"},
            {2382, u"Dmg"},
            {2393, u"Value"},
            {2436, u"%str1% +%num1%"},
            {2438, u"%str1%: %num1%"},
            {2440, u"%str1%: %num1%-%num2%"},
            {2442, u"%str1%: %str2%"},
            {2461, u"Rune"},
            {2462, u"Use on a weapon"},
            {2472, u"(%str1%)"},
            {2473, u"Requires %num1% %str1%"},
            {2475, u" and "},
            {2482, u"while enchanted"},
            {2498, u"%num1% Gold"},
            {2499, u"%num1% Platinum"},
            {2500, u"%num1% Platinum %num2% Gold"},
            {51163, u"by level"},
            {56261, u"Inscription: %str1%"},
            {71728, u"Price"},
            {71729, u" (priced)"},
        };
        // These ids are looked up rather than written out, so the test follows the Const tables.
        // An id already in the list above would have its text replaced.
        m_texts[ConstItemGetAttributeName(5)] = u"Fiery";
        m_texts[ConstItemGetAttributeName(6)] = u"Warding";
        m_texts[ConstItemGetAttributeName(9)] = u"Carved";
        m_texts[ConstItemGetColor(3)] = u"Umber";
        m_texts[ConstAttribGetNameTextId(20)] = u"Axe Mastery";
        m_texts[ConstAttribGetNameTextId(21)] = u"Strength";
        std::map<unsigned, std::vector<strfile::Bytes>> files;
        for (const auto& [id, text] : m_texts)
        {
            // The first id of a file fills all its records with "-". A composition that uses an
            // unlisted string of that file then shows a dash and fails the comparison, instead of
            // reading a missing record.
            std::vector<strfile::Bytes>& records = files[id / kPerFile];
            if (records.empty())
                records.assign(kPerFile, strfile::RawRecord(u"-"));
            records[id % kPerFile] = strfile::RawRecord(text);
        }
        TextSetDownloadFunc(nullptr, kPerFile);
        // One path for each file index from 0 to TEXTSTRS / kPerFile, so paths[index] exists for
        // any id up to TEXTSTRS. Only files holding a listed id are written.
        const std::vector<std::string> paths = NameFiles(0, TEXTSTRS / kPerFile + 1);
        for (const auto& [index, records] : files)
            WriteFileBytes(paths[index], strfile::File(records));
    }

    // An empty array has no coded text to decode and reads as an empty string, which is what rows
    // without a description expect.
    std::u16string Text(const TArray<uint16_t>& coded) { return coded.Count() ? Decode(coded.Ptr()) : u""; }

    std::map<uint32_t, std::u16string> m_texts;
};

// Rows are filled by position, so a new field belongs at the end with a default, as arg and price
// have.
struct ItemNameCase
{
    const char* what;
    unsigned type;
    uint32_t callerFlags;
    uint32_t itemFlags;
    unsigned quantity;
    std::vector<uint32_t> codes;
    std::u16string name;
    // The name without its quantity: "Fiery Sword" where name is "3 Fiery Sword".
    std::u16string single;
    std::u16string description;
    // The level for code 573: with the word (573, 15, 5), 20 gives "15" and 0 gives the range
    // "5-15".
    unsigned arg = 0;
    uint32_t price = 0;
};
} // namespace

TEST_F(ItemNameText, NamesAndDescriptionsOfCodeWordSets)
{
    // String id 500 ("Sword") as one coded word, offset by 0x100, then the terminating 0.
    const uint16_t base[2] = {0x100 + 500, 0};
    // Expected texts come from the strings in SetUp. In the second row (633, 20, 9) fills 2473
    // with 9 and attribute 20, and 2472 adds the parentheses: "(Requires 9 Axe Mastery)". (634,
    // 20, 10) puts a2 before a1 in 2440, giving "Dmg: 10-20", and the label follows without a
    // space. Separate description lines are joined by string 2, " | ".
    const ItemNameCase cases[] = {
        {"damage without a requirement", 2, 0, 0, 1, {IWord(634, 20, 10)}, u"Sword", u"Sword", u"Dmg: 10-20"},
        {"damage with the requirement's label", 2, 0, 0, 1, {IWord(633, 20, 9), IWord(634, 20, 10)}, u"Sword",
         u"Sword", u"Dmg: 10-20(Requires 9 Axe Mastery)"},
        {"a prefix and a suffix", 2, 0, 0, 1,
         {IModifier(5, false), IWord(528, 0, 3) | 0x80000, IModifier(6, true), IWord(542, 21, 0)},
         u"Fiery Sword of Strength", u"Fiery Sword of Strength", u"Damage +3 | Strength +0(while enchanted)"},
        {"a dyed item without a suffix is named by its colour", 2, 0, 0, 1, {IWord(589, 3, 0)},
         u"Sword of Umber (dyed)", u"Sword of Umber (dyed)", u""},
        {"a dyed item keeps its suffix modifier's name", 2, 0, 0, 1,
         {IModifier(6, true), IWord(528, 0, 3) | 0x80000, IWord(589, 3, 0)}, u"Sword Warding (dyed)",
         u"Sword Warding (dyed)", u"Damage +3"},
        {"a quantity with a prefix", 2, 0, 0, 3, {IModifier(5, false), IWord(528, 0, 3)}, u"3 Fiery Sword",
         u"Fiery Sword", u"Damage +3"},
        {"flag 0x10 without 0x10000000 keeps the base name", 2, 0, 0x10, 1,
         {IModifier(5, false), IWord(528, 0, 3) | 0x80000, IModifier(6, true), IWord(542, 21, 0)}, u"Sword",
         u"Sword", u"Damage +3 | Strength +0(while enchanted)"},
        {"caller flag 0x100 hides a modifier and its word", 2, 0x100, 0, 1,
         {IModifier(5, false), IWord(528, 0, 3) | 0x80000, IWord(528, 0, 4)}, u"Sword", u"Sword", u"Damage +4"},
        {"type 17 skips its code words", 17, 0, 0, 1, {IWord(528, 0, 3), IWord(634, 20, 10)}, u"Sword", u"Sword", u""},
        {"type 17 with flags 255", 17, 255, 0, 1, {IWord(528, 0, 3)}, u"[Sword]", u"[Sword]",
         u"{Rune} | <Use on a weapon>"},
        {"type 8 named by its inscription", 8, 0, 0, 1, {IModifier(9, false, true), IWord(528, 0, 3)},
         u"Inscription: Carved", u"Inscription: Carved", u"Damage +3"},
        {"two 572 words show the last", 2, 0, 0, 1, {IWord(572, 7, 0), IWord(572, 8, 0)}, u"Sword", u"Sword",
         u"Damage: 8"},
        {"573 at level 20", 2, 0, 0, 1, {IWord(573, 15, 5)}, u"Sword", u"Sword", u"Damage: 15(by level)", 20},
        {"573 without a level", 2, 0, 0, 1, {IWord(573, 15, 5)}, u"Sword", u"Sword", u"Damage: 5-15(by level)"},
        {"635 without a requirement attribute has no label", 2, 0, 0, 1, {IWord(635, 7, 0)}, u"Sword", u"Sword",
         u"Damage: 7"},
        {"a price", 2, 0x8, 0, 1, {}, u"Sword (priced)", u"Sword (priced)", u"Price: 2 Platinum 500 Gold", 0,
         2500},
    };
    for (const ItemNameCase& c : cases)
    {
        // The input points into the row's codes vector, which outlives the call. A row without
        // codes passes a count of 0.
        ItemNameInput in = {base, c.quantity, c.type, c.arg, c.callerFlags, c.itemFlags, 10, c.price,
                            (unsigned)c.codes.size(), c.codes.data()};
        TArray<uint16_t> name, single, description;
        ItemNameCompose(in, &name, &single, &description);
        EXPECT_EQ(Text(name), c.name) << c.what;
        EXPECT_EQ(Text(single), c.single) << c.what;
        EXPECT_EQ(Text(description), c.description) << c.what;
        // Comes after the row's last decode, when its texts have been compared.
        TextRecycleBuffers();
    }
}

// A platinum is 1000 gold, and a part that is zero is left out: 3000 shows no gold and 999 no
// platinum.
TEST_F(ItemNameText, GoldAmounts)
{
    EXPECT_EQ(Decode(ItemFormatGold(2500, true)), u"2 Platinum 500 Gold");
    EXPECT_EQ(Decode(ItemFormatGold(3000, false)), u"3 Platinum");
    EXPECT_EQ(Decode(ItemFormatGold(999, false)), u"999 Gold");
}

// Table indexes from code words are checked: a word out of range shows nothing and is logged;
// the item's other words are composed as usual.
TEST_F(ItemNameText, OutOfRangeWordsShowNothing)
{
    const uint16_t base[2] = {0x100 + 500, 0};
    // Only the last word is in range. The name staying plain "Sword" shows that colour 50 neither
    // dyes nor renames the item and that attribute 0x7FFF adds no prefix.
    const std::vector<uint32_t> codes = {IWord(1, 300, 2), IWord(587, 900, 0), IWord(589, 50, 0), IWord(632, 1, 200),
                                         IWord(611, 40, 0), IWord(603, 300, 0), IModifier(0x7FFF, false),
                                         IWord(634, 20, 10)};
    ItemNameInput in = {base, 1, 2, 0, 0, 0, 0, 0, (unsigned)codes.size(), codes.data()};
    TArray<uint16_t> name, description;
    // The single name is optional, and null leaves it out.
    ItemNameCompose(in, &name, nullptr, &description);
    EXPECT_EQ(Text(name), u"Sword");
    EXPECT_EQ(Text(description), u"Dmg: 10-20");
    // One check for the whole set, so it does not tell which word was logged.
    EXPECT_TRUE(Logged(u"ItemName"));
}
