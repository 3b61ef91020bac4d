/*
 * Gives access to the string file names, embedded texts, fonts and text styles. An embedded text
 * is found in two steps: its row is looked up, then the system's code-page class and user language
 * pick one of the row's variants. Font rows are addressed by three selectors that ConstFontIndex
 * folds into one index for ConstFontGet.
 */
#include "Vy/Const/ConstLocal.h"

#include "Base/Os/OsSys.h"
#include "Base/Rtl/Err.h"

namespace
{

// No string is enciphered.
const uint8_t s_stringBits[CONST_TEXT_STRING_BIT_BYTES] = {};

} // namespace

const ConstArchiveName* ConstTextGetFileIds(unsigned language)
{
    ASSERT_TEXT(language < CONST_ARRSIZE(g_constTextFileIds), "index < arrsize(s_fileId)");
    return g_constTextFileIds[language];
}

const uint8_t* ConstTextGetStringBits()
{
    return s_stringBits;
}

unsigned ConstTxtEmbPickVariant(int codePageClass, int userLanguage)
{
    // Each code-page class can show the languages of its code page only.
    switch (codePageClass)
    {
        // Class 1 covers four languages: language 3 gives variant 3, while language 9 falls back
        // to 0, English.
        case 1:
            return (userLanguage >= 2 && userLanguage <= 5) ? (unsigned)userLanguage : 0;
        case 2:
            return userLanguage == 1 ? 1 : 0;
        case 3:
            return userLanguage == 6 ? 6 : 0;
        case 4:
            return userLanguage == 7 ? 7 : 0;
        case 5:
            return userLanguage == 8 ? 8 : 0;
        case 6:
            return userLanguage == 9 ? 9 : 0;
        case 7:
            return userLanguage == 10 ? 10 : 0;
        default:
            return 0;
    }
}

const ConstTxtEmbRow* ConstTxtEmbGetRow(int textEmb)
{
    // The id is signed, so negatives are ruled out before the cast.
    ASSERT_TEXT(textEmb >= 0 && (unsigned)textEmb < TEXTEMBS, "textEmb < TEXTEMBS");
    return &g_constTxtEmb[textEmb];
}

const char* ConstTxtEmbGet(int textEmb)
{
    const ConstTxtEmbRow* row = ConstTxtEmbGetRow(textEmb);
    // The system is asked on each call; nothing is cached.
    return row->text[ConstTxtEmbPickVariant(OsGetCodePageClass(), OsGetUserLanguage())];
}

const ConstFontRow* ConstFontGet(unsigned index)
{
    ASSERT_TEXT(index < CONST_ARRSIZE(g_constFont), "index < arrsize(s_font)");
    return &g_constFont[index];
}

unsigned ConstFontIndex(unsigned first, unsigned second, unsigned third)
{
    unsigned position = 0;
    while (position < CONST_ARRSIZE(g_constFontFirstSelectors) &&
           g_constFontFirstSelectors[position] != first)
        ++position;
    ASSERT_TEXT(position < CONST_ARRSIZE(g_constFontFirstSelectors), "first selector");
    // Without these limits a selector would run into a neighbouring row: second 5 would land on
    // the next position's second 0.
    ASSERT_TEXT(second < 5 && third < 8, "second < 5 && third < 8");
    // First 7 is at position 3, so with second 2 and third 5 the row is (3 * 5 + 2) * 8 + 5 = 141.
    return (position * 5 + second) * 8 + third;
}

const ConstFontRange* ConstFontGetCharRanges()
{
    return g_constFontRanges;
}

const ConstTextStyleRow* ConstTxtStyleGet(unsigned index)
{
    ASSERT_TEXT(index < CONST_ARRSIZE(g_constTextStyle), "index < arrsize(s_textStyle)");
    return &g_constTextStyle[index];
}

uint32_t ConstTxtStyleGetArgb(const ConstTextStyleRow* style)
{
    // The channels are not masked, so each must be at most 255 or it spills into the next one.
    return 0xFF000000u | style->red << 16 | style->green << 8 | style->blue;
}
