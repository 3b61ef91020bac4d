// INI profiles: the parser's states, typed reads, enumeration, and save/load round trips.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Tests/Base/Rtl/Exe/ArchiveFixture.h"
#include "Tests/Support/TestSupport.h"

#include <vector>

namespace
{

// Feeds INI text to ProfileLoadFile and checks what comes out through the typed getters, the
// enumerators and the bytes of a saved file. Load writes the text to a file in m_dir and returns a
// profile holding it, which the test must close; Values then gathers a key's values so that whole
// lists can be compared. A profile can take in several files, later ones replacing earlier values.
// The save test must wait for the path to close before it reads the result.
class ProfileTest : public TaTest
{
protected:
    // A profile loaded from UTF-16 text (the byte order mark is added unless bom is false).
    HProfile Load(const std::u16string& text, bool bom = true, const char* name = "p.ini")
    {
        std::string bytes;
        if (bom)
            bytes += "\xFF\xFE";
        // Writes the low byte first, as the mark FF FE announces: 'k' (0x6B) becomes 6B 00.
        for (char16_t ch : text)
        {
            bytes += (char)(ch & 0xFF);
            bytes += (char)(ch >> 8);
        }
        const std::string path = m_dir.File(name);
        WriteFileBytes(path, bytes);
        HProfile profile = ProfileCreate();
        EXPECT_EQ(ProfileLoadFile(profile, ProgramPathOf(path).c_str()), 1);
        return profile;
    }

    // Asks for indexes 0 to 7 and drops the defaults at the end, so a gap inside the list stays
    // visible. For "k=,a" the eight answers are the default, "a" and six more defaults, which
    // leaves {"<default>", "a"}. An empty value reads as the default too, so a key with only such
    // values gives an empty list.
    static std::vector<std::u16string> Values(HProfile p, const char16_t* section,
                                              const char16_t* key)
    {
        std::vector<std::u16string> values;
        for (unsigned i = 0; i < 8; ++i)
        {
            const char16_t* v = ProfileGetString(p, section, key, u"<default>", i);
            values.push_back(v);
        }
        while (!values.empty() && values.back() == u"<default>")
            values.pop_back();
        return values;
    }
};

using V = std::vector<std::u16string>;

} // namespace

TEST_F(ProfileTest, ParsesValuesQuotesCommentsAndSections)
{
    struct Case
    {
        const char* name;
        std::u16string text;
        const char16_t* section;
        const char16_t* key;
        V values;
    };
    // Several cases come in pairs that mark a boundary. A semicolon starts a comment after a blank
    // but belongs to the value in "a;b". Trailing blanks are trimmed at a line end but kept at the
    // end of the text or inside quotes. An unclosed quote takes in the following lines, with \r\n
    // reduced to \n. In the last case both spellings name one key, so the later 2 replaces the 1
    // and 3 is added at index 1.
    const Case cases[] = {
        {"two values", u"[S]\r\nk=a, b\r\n", u"S", u"k", {u"a", u"b"}},
        {"trailing comma", u"[S]\r\nk=a,\r\n", u"S", u"k", {u"a"}},
        {"leading comma", u"[S]\r\nk=,a\r\n", u"S", u"k", {u"<default>", u"a"}},
        {"empty quotes", u"[S]\r\nk=\"\"\r\n", u"S", u"k", {}},
        {"quoted comma", u"[S]\r\nk=\"x, y\"\r\n", u"S", u"k", {u"x, y"}},
        {"quoted blanks kept", u"[S]\nk=\" a \"  \n", u"S", u"k", {u" a "}},
        {"trailing blanks trimmed", u"[S]\nk=a b  \t\n", u"S", u"k", {u"a b"}},
        {"comment after a blank", u"[S]\nk=a ;b\n", u"S", u"k", {u"a"}},
        {"semicolon inside a value", u"[S]\nk=a;b\n", u"S", u"k", {u"a;b"}},
        {"keys before any section", u"k=1\n[S]\nj=2\n", u"", u"k", {u"1"}},
        {"key names trimmed", u"[S]\n  key name  = v\n", u"S", u"key name", {u"v"}},
        {"comment line", u"; c\n[S]\n ;k=1\nk=2\n", u"S", u"k", {u"2"}},
        {"comment right after the mark", u";k=1\n[S]\nk=2", u"S", u"k", {u"2"}},
        {"section names keep blanks", u"[ A b ]\nk=v", u" A b ", u"k", {u"v"}},
        {"text after the bracket starts a key", u"[S]k=v\n", u"S", u"k", {u"v"}},
        {"unclosed quote runs on", u"[S]\nk=\"a\r\nb=c\n", u"S", u"k", {u"a\nb=c\n"}},
        {"end of text keeps blanks", u"[S]\nk=a  ", u"S", u"k", {u"a  "}},
        {"case of A-Z ignored", u"[sEc]\nKEY=1\n[SEC]\nkey=2,3", u"Sec", u"Key", {u"2", u"3"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HProfile p = Load(c.text);
        EXPECT_EQ(Values(p, c.section, c.key), c.values);
        HandleClose(p);
    }
}

TEST_F(ProfileTest, KeysWithoutValuesExistAndUnmarkedUtf16IsReadAsAnsi)
{
    // Neither line has an equals sign, yet both give a key; the comment and the blank before it
    // are not part of the second name. The enumerator is asked for "s" and finds [S].
    HProfile p = Load(u"[S]\nalone\nother ;c\n");
    HProfKeyEnum keys = ProfileKeyEnumCreate(p, u"s");
    EXPECT_EQ(std::u16string(ProfileKeyEnumNext(keys)), u"alone");
    EXPECT_EQ(std::u16string(ProfileKeyEnumNext(keys)), u"other");
    EXPECT_EQ(ProfileKeyEnumNext(keys), nullptr);
    HandleClose(keys);
    HandleClose(p);

    // Without the mark the text lock takes the bytes as ANSI: nothing useful, nothing broken.
    p = Load(u"[S]\nk=1\n", false);
    // The zero byte after each letter becomes part of the text, so section S is not found and the
    // default 7 comes back instead of the 1 in the file.
    EXPECT_EQ(ProfileGetInt(p, u"S", u"k", 7, 0), 7);
    HandleClose(p);
}

TEST_F(ProfileTest, TypedReadsConvertLogAndFallBack)
{
    HProfile p = Load(u"[N]\nhex=0x10\noct=010\nneg= -5\nbad=abc\ntrail=12abc\nspace=9  \n"
                      u"f=2.5\nu=4294967295\nempty=\n");
    struct Case
    {
        const char16_t* key;
        int32_t value;
        const char* logged;
    };
    // The prefix sets the base, so 0x10 is 16 and 010 is 8. Text that does not start with a number
    // gives the default and a log line, whereas "12abc" keeps the 12 and only logs the rest.
    // Trailing blanks and a missing key log nothing.
    const Case cases[] = {{u"hex", 16, nullptr},
                          {u"oct", 8, nullptr},
                          {u"neg", -5, nullptr},
                          {u"bad", 77, "The profile string [N]:bad:'abc' is not a valid integer."},
                          {u"trail", 12, "The profile string [N]:trail:'12abc' contains trailing"},
                          {u"space", 9, nullptr},
                          {u"missing", 77, nullptr}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(ProfileGetInt(p, u"N", c.key, 77, 0), c.value);
        // The lines have to be fetched in every round, even when none are expected: TaLogLines
        // returns only what was logged since its last call, or "space" would still see the line
        // from "trail".
        const auto lines = TaLogLines(m_log);
        if (c.logged)
            EXPECT_TRUE(TaLogged(lines, c.logged)) << c.logged;
        else
            EXPECT_TRUE(lines.empty());
    }
    // The largest 32-bit value, which a signed read could not hold.
    EXPECT_EQ(ProfileGetUnsigned(p, u"N", u"u", 1, 0), 4294967295u);
    EXPECT_EQ(ProfileGetUnsigned(p, u"N", u"bad", 1, 0), 1u);
    EXPECT_TRUE(TaLogged(TaLogLines(m_log), "is not a valid unsigned integer."));
    EXPECT_FLOAT_EQ(ProfileGetFloat(p, u"N", u"f", 0, 0), 2.5f);
    // A key with nothing after the equals sign falls back to the default, just like a missing key.
    EXPECT_EQ(std::u16string(ProfileGetString(p, u"N", u"empty", u"dflt", 0)), u"dflt");
    HandleClose(p);
}

TEST_F(ProfileTest, ALaterFileOverridesAnEarlierOneIndexByIndex)
{
    HProfile p = Load(u"[S]\nk=a,b,c\nonly=1\n", true, "first.ini");
    std::string second = "\xFF\xFE";
    // Adds a zero byte after each character, which is enough to make UTF-16 of plain ASCII.
    for (char ch : std::string("[s]\nK=x,,z\n"))
        second += std::string(1, ch) + '\0';
    WriteFileBytes(m_dir.File("second.ini"), second);
    ASSERT_EQ(ProfileLoadFile(p, ProgramPathOf(m_dir.File("second.ini")).c_str()), 1);
    // The names match despite their case. The empty place between the commas wipes out the earlier
    // "b" instead of letting it show through.
    EXPECT_EQ(Values(p, u"S", u"k"), (V{u"x", u"<default>", u"z"}));
    // Keys the second file does not mention keep their values.
    EXPECT_EQ(Values(p, u"S", u"only"), (V{u"1"}));
    // A missing file is reported by the result 0.
    EXPECT_EQ(ProfileLoadFile(p, ProgramPathOf(m_dir.File("missing.ini")).c_str()), 0);
    HandleClose(p);
}

TEST_F(ProfileTest, SaveThenLoadGivesTheSameProfile)
{
    HProfile p = ProfileCreate();
    ProfileSetString(p, u"Prefs", u"Name", u"Player One", 0);
    ProfileSetUnsigned(p, u"Prefs", u"Volume", 80, 0);
    // The gap has to survive the round trip: it is saved as three commas before "third", and index
    // 3 is found again after loading.
    ProfileSetString(p, u"Prefs", u"List", u"third", 3); // 0..2 stay null
    ProfileSetString(p, u"Window", u"Rect", u"1", 0);
    ProfileSetString(p, u"Window", u"Rect", u"2", 1);
    ProfileSetString(p, u"Empty", u"Flag", u"", 0);
    const std::u16string path = ProgramPathOf(m_dir.File("saved.ini"));
    ASSERT_EQ(ProfileSave(p, path.c_str()), 1);
    HandleClose(p);
    // The save may still be writing after it returns, so both the raw read and the load below need
    // the file to be closed first.
    ASSERT_TRUE(WaitUntil([&] { return !ExeFileIsPathOpenForTests(path.c_str()); }));

    const std::string bytes = ReadFileBytes(m_dir.File("saved.ini"));
    std::string ascii;
    // Skips the two bytes of the mark and keeps the low byte of each pair, which loses nothing
    // because the text is ASCII.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        ascii += bytes[i];
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    // Sections and keys appear in the order in which they were first set, and an empty value still
    // writes its key.
    EXPECT_EQ(ascii, "[Prefs]\r\nName=Player One\r\nVolume=80\r\nList=,,,third\r\n\r\n"
                     "[Window]\r\nRect=1,2\r\n\r\n[Empty]\r\nFlag=\r\n\r\n");

    HProfile back = ProfileCreate();
    ASSERT_EQ(ProfileLoadFile(back, path.c_str()), 1);
    EXPECT_EQ(Values(back, u"Prefs", u"Name"), (V{u"Player One"}));
    EXPECT_EQ(ProfileGetUnsigned(back, u"Prefs", u"Volume", 0, 0), 80u);
    EXPECT_EQ(Values(back, u"Prefs", u"List"),
              (V{u"<default>", u"<default>", u"<default>", u"third"}));
    EXPECT_EQ(Values(back, u"Window", u"Rect"), (V{u"1", u"2"}));
    HProfSectionEnum sections = ProfileSectionEnumCreate(back);
    HandleClose(back); // the enumerator keeps the profile
    std::vector<std::u16string> names;
    while (const char16_t* name = ProfileSectionEnumNext(sections))
        names.push_back(name);
    // The section whose only value is empty is still listed, and the order matches the file.
    EXPECT_EQ(names, (V{u"Prefs", u"Window", u"Empty"}));
    HandleClose(sections);
}
