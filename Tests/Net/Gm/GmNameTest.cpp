// Name, e-mail and chat-text validation: the copies with '#' where a rule failed, and the flags.
#include "Net/Gm/GmName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Makes text printable in failure messages. Different non-ASCII characters all become '?', so a
// comparison through this shows length, ASCII text and '#' marks; where the exact character
// matters, compare the std::u16string instead.
std::string INarrow(const std::u16string& s)
{
    std::string out;
    for (char16_t ch : s)
        out += ch < 0x80 ? (char)ch : '?';
    return out;
}

TEST(GmNameNormalize, CollapsesBlanksAndCapitalisesWords)
{
    // The name is rewritten in place, hence a writable array. Leading and trailing blanks go, and
    // each inner run of spaces or tabs becomes one space.
    char16_t name[] = u"  aril\t\tVENN  of  the  vale ";
    EXPECT_EQ(GmNameNormalize(name), 0u);
    EXPECT_EQ(std::u16string(name), u"Aril Venn Of The Vale");
    char16_t one[] = u" x ";
    EXPECT_EQ(GmNameNormalize(one), (unsigned)GM_NAME_INCOMPLETE);
}

// One validation and its expected outcome. dst is as long as src, with '#' standing in the place
// of each offending character; failed is the OR of the broken rules' flags.
struct NameCase
{
    const char* name;
    unsigned mode;
    std::u16string src;
    std::u16string dst;
    unsigned failed;
};

TEST(GmNameValidate, EnglishAndOtherModes)
{
    // Rules about a position leave a mark: in a 20-character English name the 20th becomes '#',
    // since 19 is the maximum. Rules about the whole name, such as too few characters or only one
    // word, set a flag and leave the copy as it was. A lower-case letter at the start of an
    // English word counts as a foreign character.
    const NameCase cases[] = {
        {"two capitalised words", NAME_MODE_ENGLISH, u"Aril Venn", u"Aril Venn", 0},
        {"one word", NAME_MODE_ENGLISH, u"Arilvenn", u"Arilvenn", NAME_RULE_FLAG_TWO_WORDS},
        {"lower-case second word", NAME_MODE_ENGLISH, u"Aril venn", u"Aril #enn", NAME_RULE_FLAG_NO_FOREIGN_CHARS},
        {"digit", NAME_MODE_ENGLISH, u"Ari1 Venn", u"Ari# Venn", NAME_RULE_FLAG_NO_DIGITS},
        {"double space", NAME_MODE_ENGLISH, u"Aril  Venn", u"Aril #Venn", NAME_RULE_FLAG_NO_FOREIGN_CHARS},
        {"trailing space", NAME_MODE_ENGLISH, u"Aril Venn ", u"Aril Venn#", NAME_RULE_FLAG_NO_FOREIGN_CHARS},
        {"20 characters", NAME_MODE_ENGLISH, u"Abcdefghij Klmnopqrs", u"Abcdefghij Klmnopqr#",
         NAME_RULE_FLAG_MAXIMUM_CHARS},
        {"too short", NAME_MODE_ENGLISH, u"Ab", u"Ab", NAME_RULE_FLAG_MINIMUM_CHARS | NAME_RULE_FLAG_TWO_WORDS},
        {"empty", NAME_MODE_ENGLISH, u"", u"", NAME_RULE_FLAG_MINIMUM_CHARS | NAME_RULE_FLAG_TWO_WORDS},
        // The letter after a foreign one sees it as a word start, so it is marked too.
        {"foreign letter", NAME_MODE_ENGLISH, u"Ar\u00EFl Venn", u"Ar## Venn", NAME_RULE_FLAG_NO_FOREIGN_CHARS},
        {"simplified Chinese of two ideographs", NAME_MODE_CHS, u"\u4E2D\u6587", u"\u4E2D\u6587", 0},
        {"Chinese space", NAME_MODE_CHS, u"\u4E2D \u6587", u"\u4E2D#\u6587", NAME_RULE_FLAG_NO_SPACES},
        {"Chinese without ideographs", NAME_MODE_CHS, u"abcd", u"#bcd",
         NAME_RULE_FLAG_NATIVE_CHARS | NAME_RULE_FLAG_NO_FOREIGN_CHARS},
        {"Korean", NAME_MODE_KOREAN, u"\uAC00\uB098\uB2E4", u"\uAC00\uB098\uB2E4", 0},
        {"Korean digits stay", NAME_MODE_KOREAN, u"\uAC00\uB0981", u"\uAC00\uB0981", 0},
    };
    for (const NameCase& c : cases)
    {
        char16_t dst[64];
        // Both outputs start at 99, a value no row expects, so a call that failed to write the
        // flags could not pass as 0.
        unsigned failed = 99, vacant = 99;
        GmNameValidate(dst, c.src.c_str(), 64, c.mode, &failed, &vacant);
        EXPECT_EQ(INarrow(dst), INarrow(c.dst)) << c.name;
        EXPECT_EQ(failed, c.failed) << c.name;
    }
}

TEST(GmNameValidate, VacantCountAndTerritoryModes)
{
    char16_t dst[64];
    unsigned failed, vacant;
    GmNameValidate(dst, u"Aril Venn", 64, NAME_MODE_ENGLISH, &failed, &vacant);
    // The English maximum of 19 less the nine characters of the name, its space included.
    EXPECT_EQ(vacant, 19u - 9u);
    GmNameValidate(dst, u"\u4E2D\u6587", 64, NAME_MODE_CHS, &failed, &vacant);
    // Each ideograph uses up two of the 16 places, so two of them leave 12.
    EXPECT_EQ(vacant, 16u - 4u);
    unsigned count;
    const unsigned* modes = GmNameGetModes(3, &count);
    // Building a vector from pointer and count checks the number of modes and their order
    // together.
    EXPECT_EQ(std::vector<unsigned>(modes, modes + count), (std::vector<unsigned>{1, 2}));
    modes = GmNameGetTagModes(1, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(modes[0], 4u);
    unsigned lo, hi;
    GmNameGetLengthsLong(NAME_MODE_ENGLISH, &lo, &hi);
    // The long variant allows 31 characters in English, against the 19 of the ordinary check
    // above.
    EXPECT_EQ(hi, 31u);
    // Mode 7 gets a maximum of zero. hi still holds 31 from the call before, so the zero must have
    // been written by this one.
    GmNameGetLengths(7, &lo, &hi);
    EXPECT_EQ(hi, 0u);
}

// One address check: flags is the option word passed in, result the single code returned, and dst
// the lowered copy with '#' at a bad character.
struct EmailCase
{
    std::u16string src;
    unsigned flags;
    unsigned result;
    std::u16string dst;
};

TEST(GmNameValidateEmail, PatternAndCharacters)
{
    // Flag 2 accepts a domain without a dot and flag 4 a name with no '@' at all. A '+' is allowed
    // before the '@' but not after it. When a character is repeated wrongly, the second one is
    // marked: the later '@', or the later of two dots. A missing part gives GM_NAME_INCOMPLETE and
    // no mark.
    const EmailCase cases[] = {
        {u"Kestrel@Mail.Example", 0, 0, u"kestrel@mail.example"},
        {u"kestrel@mail", 0, GM_NAME_INCOMPLETE, u"kestrel@mail"},
        {u"kestrel@mail", 2, 0, u"kestrel@mail"},
        {u"kestrel@mail..example", 0, GM_NAME_BAD_CHAR, u"kestrel@mail.#example"},
        {u"kes@trel@mail.example", 0, GM_NAME_BAD_CHAR, u"kes@trel#mail.example"},
        {u"kes+trel@mail.example", 0, 0, u"kes+trel@mail.example"},
        {u"kestrel@ma+il.example", 0, GM_NAME_BAD_CHAR, u"kestrel@ma#il.example"},
        {u"kestrel@mail.example.", 0, GM_NAME_BAD_CHAR, u"kestrel@mail.example#"},
        {u"kes trel@mail.example", 0, GM_NAME_BAD_CHAR, u"kes#trel@mail.example"},
        {u"@mail.example", 0, GM_NAME_INCOMPLETE, u"@mail.example"},
        {u"dom\\user.x", 4, 0, u"dom\\user.x"},
    };
    for (const EmailCase& c : cases)
    {
        char16_t dst[64];
        EXPECT_EQ(GmNameValidateEmail(dst, c.src.c_str(), 64, c.flags), c.result) << INarrow(c.src);
        EXPECT_EQ(INarrow(dst), INarrow(c.dst)) << INarrow(c.src);
    }
    // The address has 20 characters and the buffer holds 8, so the terminator must land in the
    // last element, small[7].
    char16_t small[8];
    EXPECT_EQ(GmNameValidateEmail(small, u"kestrel@mail.example", 8, 0), (unsigned)GM_NAME_TOO_LONG);
    EXPECT_EQ(small[7], 0);
}

TEST(GmNameValidate, ResultsFitTheBufferWithTheirTerminator)
{
    // A buffer of 8 characters and a guard word after it: names and addresses of 7 characters
    // fit; of 8 and 9 they are cut to 7 and reported too long. A name's vacant count (English,
    // at most 19) counts every character the check reads, up to the buffer's 8.
    constexpr unsigned CCH = 8;
    // Placed just past the length the calls are told about; any write beyond that length changes
    // it.
    constexpr char16_t GUARD = 0xBEEF;
    struct Case
    {
        std::u16string src;
        bool email;
        unsigned result; // the failed flags of a name, the e-mail check's answer
        std::u16string dst;
        unsigned vacant; // names only
    };
    const Case cases[] = {
        {u"Abc Def", false, 0, u"Abc Def", 19 - 7},
        {u"Abc Defg", false, NAME_RULE_FLAG_MAXIMUM_CHARS, u"Abc Def", 19 - 8},
        {u"Abc Defgh", false, NAME_RULE_FLAG_MAXIMUM_CHARS, u"Abc Def", 19 - 8},
        {u"ab@c.de", true, 0, u"ab@c.de", 0},
        {u"ab@cd.ef", true, GM_NAME_TOO_LONG, u"ab@cd.e", 0},
        {u"ab@cd.efg", true, GM_NAME_TOO_LONG, u"ab@cd.e", 0},
    };
    for (const Case& c : cases)
    {
        // Filled with 'x' rather than zeros, so that a terminator the call forgot to write is not
        // supplied by the buffer's own contents.
        std::vector<char16_t> dst(CCH + 1, u'x');
        dst[CCH] = GUARD;
        unsigned result = 99, vacant = 99;
        // The address check returns its result, while the name check writes its flags through a
        // pointer; both end up in result so the rows can share the comparisons.
        if (c.email)
            result = GmNameValidateEmail(dst.data(), c.src.c_str(), CCH, 0);
        else
        {
            GmNameValidate(dst.data(), c.src.c_str(), CCH, NAME_MODE_ENGLISH, &result, &vacant);
            EXPECT_EQ(vacant, c.vacant) << INarrow(c.src);
        }
        EXPECT_EQ(result, c.result) << INarrow(c.src);
        EXPECT_EQ(dst[CCH], GUARD) << INarrow(c.src);
        EXPECT_EQ(INarrow(dst.data()), INarrow(c.dst)) << INarrow(c.src);
    }

    // A name filling a buffer of 10 leaves 9 of its 19 characters vacant; 9 are kept.
    char16_t ten[11];
    ten[10] = GUARD;
    unsigned failed = 0, vacant = 0;
    // Of the 13 characters given, ten are counted, hence 19 - 10 = 9 vacant. Nine and a terminator
    // fill indexes 0 to 9 and leave the guard at 10 alone.
    GmNameValidate(ten, u"Abcde Fghijkl", 10, NAME_MODE_ENGLISH, &failed, &vacant);
    EXPECT_EQ(vacant, 9u);
    EXPECT_EQ(failed, (unsigned)NAME_RULE_FLAG_MAXIMUM_CHARS);
    EXPECT_EQ(INarrow(ten), "Abcde Fgh");
    EXPECT_EQ(ten[10], GUARD);

    // A long address is checked whole, not a copy cut at some fixed length.
    std::u16string longAddress = u"user@" + std::u16string(300, u'h') + u".example";
    // The address is 5 + 300 + 8 = 313 characters, so a buffer of 400 holds it without a cut.
    std::vector<char16_t> big(400);
    EXPECT_EQ(GmNameValidateEmail(big.data(), longAddress.c_str(), 400, 0), 0u);
    EXPECT_EQ(std::u16string(big.data()), longAddress);
    // Index 200 lies deep in the run of 'h', which covers 5 to 304, so a check that stopped early
    // would miss the bad character.
    longAddress[200] = u'!';
    EXPECT_EQ(GmNameValidateEmail(big.data(), longAddress.c_str(), 400, 0), (unsigned)GM_NAME_BAD_CHAR);
}

TEST(GmChatTextValidate, ScriptsByLanguage)
{
    char16_t dst[64];
    unsigned flags = 0;
    // With 0 as the fifth argument the Hangul syllable is replaced by '#' and flag 8 is set; with
    // 1 the same text passes unchanged. The exact strings are compared, since INarrow would hide
    // which character came back.
    EXPECT_EQ(GmChatTextValidate(dst, u"hi \uAC00!", 64, 0, 0, &flags), (unsigned)GM_CHAT_INVALID);
    EXPECT_EQ(flags, 8u);
    EXPECT_EQ(std::u16string(dst), u"hi #!");
    EXPECT_EQ(GmChatTextValidate(dst, u"hi \uAC00!", 64, 0, 1, &flags), 0u);
    EXPECT_EQ(std::u16string(dst), u"hi \uAC00!");
    // A buffer of 6 has room for five characters and the terminator. The cut makes the text
    // invalid and is told apart from a bad character by flag 1.
    EXPECT_EQ(GmChatTextValidate(dst, u"hello there", 6, 0, 0, &flags), (unsigned)GM_CHAT_INVALID);
    EXPECT_EQ(flags, 1u);
    EXPECT_EQ(std::u16string(dst), u"hello");
}

} // namespace
