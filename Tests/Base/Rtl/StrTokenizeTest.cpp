#include "Base/Rtl/Str.h"

#include <gtest/gtest.h>

#include <string>

TEST(StrTokenize, SplitsQuotesAndCuts)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* delimiters;
        unsigned capacity;
        int result;
        const char16_t* token;
        unsigned cursorAfter; // offset of the cursor afterwards
    };
    const Case cases[] = {
        {u"  \"a b\" c", u" \"", 16, 1, u"a b",
         7},                              // quoted: inner space kept, closing quote passed
        {u"\"\"", u" \"", 16, 1, u"", 2}, // an empty quoted token counts
        {u"one,two", u",", 16, 1, u"one", 3},
        {u",,two", u",", 16, 1, u"two", 5},
        {u"  ", u" ", 16, 0, u"", 2},
        {u"", u" ", 16, 0, u"", 0},
        {u"abcdef ghi", u" ", 4, 1, u"abc", 6}, // cut, but the whole token is consumed
        {u"abc", u" ", 1, 0, u"", 3},           // no room: only a quoted token gives 1
        {u"\"abc\"", u" \"", 1, 1, u"", 5},
        {u"\"open", u" \"", 16, 1, u"open", 5}, // an unclosed quote runs to the end
        {u"\"a,b\"", u",", 16, 1, u"\"a", 2},   // the quote quotes only as a delimiter
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::u16string(c.text).size());
        const char16_t* cursor = c.text;
        char16_t token[16];
        EXPECT_EQ(StrTokenize(&cursor, token, c.capacity, c.delimiters), c.result);
        EXPECT_EQ(std::u16string(token), c.token);
        EXPECT_EQ(cursor - c.text, (ptrdiff_t)c.cursorAfter);

        cursor = c.text;
        TArray<char16_t> array;
        const int arrayResult = StrTokenizeArray(&cursor, &array, c.delimiters);
        if (c.capacity == 16)
        {
            EXPECT_EQ(arrayResult, c.result);
            EXPECT_EQ(std::u16string(array.Ptr()), c.token);
        }
        EXPECT_EQ(array.Count(), StrLen(array.Ptr()) + 1);
        EXPECT_EQ(cursor - c.text, (ptrdiff_t)c.cursorAfter);
    }
}

TEST(StrTokenize, WalksALineAndSkipsWithoutADestination)
{
    const char16_t* cursor = u"set \"two words\" 3";
    char16_t token[16];
    EXPECT_EQ(StrTokenize(&cursor, nullptr, 0, u" \""), 0);
    EXPECT_EQ(StrTokenize(&cursor, token, 16, u" \""), 1);
    EXPECT_EQ(std::u16string(token), u"two words");
    EXPECT_EQ(StrTokenize(&cursor, token, 16, u" \""), 1);
    EXPECT_EQ(std::u16string(token), u"3");
    EXPECT_EQ(StrTokenize(&cursor, token, 16, u" \""), 0);
    EXPECT_EQ(*cursor, 0);
}
