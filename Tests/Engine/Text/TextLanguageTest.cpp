// Display strings in languages 0-5: string files of raw, packed and keyed records decoded with
// their parameters and language fixups. Expected texts follow the fixup rules: articles by gender,
// number and the next word's sound, plural endings after numbers, Korean particles after the
// preceding sound, digit separators by language, escapes and gendered alternatives.
#include "TextTestSupport.h"

#include "Base/Rtl/Str.h"

using namespace texttest;

namespace
{

// Token names as the string files spell them, checked against the hashes the fixup table keys.
struct TokenName
{
    const char16_t* name;
    uint32_t hash;
};

constexpr TokenName s_tokens[] = {
    {u"AN", 0x2D1887E4},     {u"THE", 0xC067241E},    {u"S", 0x33A5EAC2},
    {u"PROPER", 0x0C5AEFEC}, {u"U", 0x0EE05402},      {u"NOSEP", 0x2F8DE7BE},
    {u"M", 0x0B81B762},      {u"F", 0x41CD9892},      {u"PM", 0xD2D31168},
    {u"PF", 0x25A194EB},     {u"PN", 0x1BFFDE88},     {u"P", 0x9FFDDB59},
    {u"LE", 0x9FAFBBCC},     {u"UN", 0x47988080},     {u"AL", 0xCFDDB272},
    {u"F:\"", 0x81FF8DB2},    {u"DER", 0x7A253792},    {u"EIN", 0xB3910700},
    {u"EINEM", 0x16B35BF5},  {u"E", 0x0EE05432},      {u"IL", 0xE7DD7DAA},
    {u"I", 0x6F0D9D1D},      {u"EL", 0x66DDF346},     {u"FYTHIBQ", 0x46E6B73D},
    {u"JSKRVWD", 0xE55CD33A}, {u"QIZRBMJ", 0x733972C1}, {u"sep", 0x782D2CF2},
    {u"plur", 0x48D633B8},   {u"sing", 0x9F439ECD},   {u"\"", 0xE87B47C7},
    {u"PL:\"", 0xF327AD12},
};

enum Form
{
    RAW,
    PACKED,
    KEYED,
};

struct LanguageCase
{
    unsigned language;
    const char16_t* fileText;
    const char16_t* str1; // literal parameter 7, or null
    int64_t num1;         // number parameter 1, or -1
    const char16_t* expected;
    unsigned gender = 0;
};

const LanguageCase s_cases[] = {
    // English: "an" before a vowel or 8, "a(n)" with no word after it.
    {0, u"[AN] %str1%", u"apple", -1, u"an apple"},
    {0, u"[AN] %str1%", u"8-ball", -1, u"an 8-ball"},
    {0, u"[AN] %str1%", u"pear", -1, u"a pear"},
    {0, u"You found [AN]", nullptr, -1, u"You found a(n)"},
    {0, u"[THE] [PROPER]%str1% arrives", u"Rurik", -1, u"Rurik arrives"},
    {0, u"[AN] [U]%str1%", u"honey", -1, u"honey"},
    {0, u"%num1% apple[S]", nullptr, 1234, u"1,234 apples"},
    {0, u"%num1% apple[S]", nullptr, 1, u"1 apple"},
    {0, u"%num1% apple[S]", nullptr, 0, u"0 apples"},
    // Tokens named up to their quote write the quoted text (any language).
    {0, u"%num1% pony[\"ies]", nullptr, 3, u"3 ponies"},
    {0, u"%num1% pony[\"ies]", nullptr, 1, u"1 pony"},
    {0, u"%num1% berry[PL:\"ies]", nullptr, 2, u"2 berries"},
    {0, u"%num1% berry[PL:\"ies]", nullptr, 1, u"1 berry"},
    {0, u"[NOSEP]%num1%", nullptr, 1234567, u"1234567"},
    {0, u"100%% \\[sic\\] %str1%", u"a[b]", -1, u"100% [sic] a[b]"},
    // Korean: particles by the preceding word's last sound.
    {1, u"%str1%[FYTHIBQ]", u"\uCC45", -1, u"\uCC45\uC740"},
    {1, u"%str1%[FYTHIBQ]", u"\uB098", -1, u"\uB098\uB294"},
    {1, u"%num1%[FYTHIBQ]", nullptr, 2, u"2\uB294"},
    {1, u"%num1%[FYTHIBQ]", nullptr, 3, u"3\uC740"},
    {1, u"%str1%[FYTHIBQ]", u"Rurik", -1, u"Rurik\uC740(\uB294)"},
    {1, u"%str1%[JSKRVWD] %num1%", u"\uB098", 1000, u"\uB098\uAC00 1,000"},
    {1, u"%str1%[QIZRBMJ]", u"\uCC45", -1, u"\uCC45\uC73C\uB85C"},
    // French.
    {2, u"%num1% pommes", nullptr, 1234, u"1.234 pommes"},
    {2, u"[LE] [F]%str1%", u"arme", -1, u"l'arme"},
    {2, u"[LE] [M]%str1%", u"chat", -1, u"le chat"},
    {2, u"[UN] [F]%str1%", u"pomme", -1, u"une pomme"},
    {2, u"[LE] [PF]%str1%", u"pommes", -1, u"les pommes"},
    {2, u"[UN] %num1% [F]pommes", nullptr, 3, u"des 3 pommes"},
    {2, u"[UN] [F]pomme de %num1% kilos", nullptr, 3, u"une pomme de 3 kilos"},
    {2, u"%num1% cheval[AL]", nullptr, 2, u"2 chevaux"},
    {2, u"Il est content[F:\"contente]", nullptr, -1, u"Il est contente", 1},
    {2, u"Il est content[F:\"contente]", nullptr, -1, u"Il est content", 0},
    {2, u"%num1% cheval[\"ux]", nullptr, 2, u"2 chevaux"},
    {2, u"[THE] %str1%", u"chat", -1, u"the chat"}, // unknown in French: the English row
    // German.
    {3, u"[DER] [F]Frau", nullptr, -1, u"die Frau"},
    {3, u"[DER] [PN]Kinder", nullptr, -1, u"die Kinder"},
    {3, u"[DER] Haus", nullptr, -1, u"das Haus"},
    {3, u"mit [EINEM] [M]Hund", nullptr, -1, u"mit einem Hund"},
    {3, u"[EIN] [P]Hunde", nullptr, -1, u"Hunde"},
    {3, u"%num1% Hund[E]", nullptr, 2, u"2 Hunde"},
    // Italian.
    {4, u"[UN] [M]%str1%", u"specchio", -1, u"uno specchio"},
    {4, u"[UN] [F]%str1%", u"amica", -1, u"un'amica"},
    {4, u"[IL] [M]%str1%", u"albero", -1, u"l'albero"},
    {4, u"[IL] [PM]%str1%", u"gnomi", -1, u"gli gnomi"},
    {4, u"[IL] [M]%str1%", u"cane", -1, u"il cane"},
    {4, u"%num1% gatto[I]", nullptr, 3, u"3 gatti"},
    {4, u"%num1% gatto[I]", nullptr, 1, u"1 gatto"},
    // Spanish.
    {5, u"[UN] [PF]%str1%", u"casas", -1, u"unas casas"},
    {5, u"[UN] [F]%str1%", u"casa", -1, u"una casa"},
    {5, u"[EL] [M]%str1%", u"perro", -1, u"el perro"},
    {5, u"%num1% perro[S]", nullptr, 1234, u"1.234 perros"},
    {5, u"%num1% l\u00E1piz[PL:\"ces]", nullptr, 2, u"2 l\u00E1pices"},
};
constexpr unsigned CASES = sizeof(s_cases) / sizeof(s_cases[0]);

// A packed record over the smallest alphabet that holds the text.
Bytes PackedFor(const std::u16string& text)
{
    char16_t base = 0xFFFF, top = 0;
    for (char16_t ch : text)
        if (strfile::FixedChars().find(ch) == std::u16string::npos)
        {
            base = std::min(base, ch);
            top = std::max(top, ch);
        }
    if (base == 0xFFFF)
        base = top = 0x41;
    unsigned bits = 5;
    while ((uint32_t)(top - base + 32) >> bits)
        ++bits;
    return strfile::PackedRecord(text, base, bits);
}

uint64_t KeyOf(unsigned index)
{
    return 0x0123456789ABCDEFull + index * 0x10001ull;
}

// The coded string of a case: its id (keyed every third case) and its parameters.
Words CodedFor(unsigned index, const LanguageCase& c)
{
    const Words head = index % 3 == KEYED ? KeyedString(index, KeyOf(index))
                                          : WordsOf(TextEncodeString(index));
    const uint16_t* coded;
    if (c.str1 && c.num1 >= 0)
        coded = TextEncodeFromLiteral(head.data(), 7, c.str1, 1, (unsigned)c.num1, 0);
    else if (c.str1)
        coded = TextEncodeFromLiteral(head.data(), 7, c.str1, 0);
    else if (c.num1 >= 0)
        coded = TextEncodeFromLiteral(head.data(), 1, (unsigned)c.num1, 0);
    else
        coded = TextEncodeFromLiteral(head.data(), 0);
    return WordsOf(coded);
}

class TextLanguageTest : public TextFixture
{
};

} // namespace

TEST_F(TextLanguageTest, TokenNamesHashToTheirRows)
{
    for (const TokenName& token : s_tokens)
        EXPECT_EQ(StrHashI(token.name), token.hash) << std::string(token.name, token.name + StrLen(token.name));
}

TEST_F(TextLanguageTest, RecordsDecodeToDisplayStringsInEachLanguage)
{
    // One file per language holding every case's id: its own cases as raw, packed or keyed
    // records by turns, the others' as empty records.
    TextSetDownloadFunc(nullptr, CASES);
    for (unsigned language = 0; language <= 5; ++language)
    {
        std::vector<Bytes> records;
        for (unsigned i = 0; i < CASES; ++i)
        {
            const std::u16string text = s_cases[i].fileText;
            if (s_cases[i].language != language)
                records.push_back(strfile::EmptyRecord());
            else if (i % 3 == RAW)
                records.push_back(strfile::RawRecord(text));
            else if (i % 3 == PACKED)
                records.push_back(PackedFor(text));
            else
                records.push_back(strfile::Keyed(
                    i % 2 ? strfile::RawRecord(text) : PackedFor(text), KeyOf(i)));
        }
        SetFiles(language, {records});
    }
    for (unsigned i = 0; i < CASES; ++i)
    {
        const LanguageCase& c = s_cases[i];
        TextSetLanguage(c.language);
        TextSetGender(c.gender);
        const Words coded = CodedFor(i, c);
        EXPECT_EQ(Decode(coded), std::u16string(c.expected))
            << "case " << i << " language " << c.language;
    }
    EXPECT_EQ(WaitingDecodes(), 0u);
    EXPECT_FALSE(Logged(u"Invalid"));
}

TEST_F(TextLanguageTest, UnknownTokensShowAsTextAndAreLogged)
{
    TextSetDownloadFunc(nullptr, 4);
    SetFiles(0, {{strfile::RawRecord(u"a [XYZZY] b"), strfile::RawRecord(u"x[M]"),
                  strfile::EmptyRecord(), strfile::EmptyRecord()}});
    EXPECT_EQ(Decode(TextEncodeString(0)), u"a [XYZZY] b");
    EXPECT_TRUE(Logged(u"Invalid text fixup XYZZY hash"));
    EXPECT_TRUE(Logged(u"in text string \"a [XYZZY] b\""));
    // A marker is only a marker at the start of a word.
    EXPECT_EQ(Decode(TextEncodeString(1)), u"x[M]");
    EXPECT_TRUE(Logged(u"Invalid text fixup M hash 193050466 language 0 position 0"));
}
