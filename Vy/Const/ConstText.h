// String files, embedded texts, fonts and text styles.
#pragma once

#include "Vy/Const/Const.h"

constexpr unsigned TEXTEMBS = 72;
constexpr unsigned CONST_TXTEMB_VARIANTS = 11;
constexpr unsigned CONST_TEXT_FILE_SLOTS = 18;
constexpr unsigned CONST_TEXT_FILES_PER_SLOT = 99;
// String ids per string file: file i of a language holds ids [i * this, (i + 1) * this).
constexpr unsigned CONST_TEXT_STRINGS_PER_FILE =
    (TEXTSTRS + CONST_TEXT_FILES_PER_SLOT - 1) / CONST_TEXT_FILES_PER_SLOT;
static_assert(CONST_TEXT_STRINGS_PER_FILE == 1014);
constexpr unsigned CONST_TEXT_STRING_BIT_BYTES = (TEXTSTRS + 7) / 8; // 12538
constexpr unsigned CONST_FONTS = 200;
constexpr unsigned CONST_FONT_RANGES = 13;
constexpr unsigned CONST_TEXT_STYLES = 15;

// Embedded texts, one 8-bit string per language variant in that language's ANSI code page:
// 0 English, 1 Korean, 2 French, 3 German, 4 Italian, 5 Spanish, 6 traditional Chinese,
// 7 simplified Chinese, 8 Japanese, 9 Polish, 10 Russian. Untranslated variants are English.
struct ConstTxtEmbRow
{
    uint32_t id;
    const char* text[CONST_TXTEMB_VARIANTS];
};

struct ConstFontRow
{
    uint32_t first;  // 0, 1, 6, 7 or 8
    uint32_t second; // 0 to 4
    uint32_t third;  // 0 to 7
    uint32_t flag;
    uint32_t metric1;
    uint32_t metric2;
    int32_t offset;
    const ConstArchiveName* files[CONST_FONT_RANGES]; // per character range; null = none
};

struct ConstFontRange
{
    uint16_t first;
    uint16_t last;
};

struct ConstTextStyleRow
{
    uint32_t index;
    uint32_t font;
    uint32_t flags;
    uint32_t red;
    uint32_t green;
    uint32_t blue;
    const char16_t* name;
};

// The 99 string-file names of a language slot (all zero for slots 11 to 16).
const ConstArchiveName* ConstTextGetFileIds(unsigned language);
// One bit per string id, all clear; handed to the text system with TEXTSTRS.
const uint8_t* ConstTextGetStringBits();
// The variant of an embedded text that the code-page class (OsGetCodePageClass) and the user's
// language (OsGetUserLanguage) allow: a translation only where the code page can show it.
unsigned ConstTxtEmbPickVariant(int codePageClass, int userLanguage);
// The text of the variant the running system picks.
const char* ConstTxtEmbGet(int textEmb);
const ConstTxtEmbRow* ConstTxtEmbGetRow(int textEmb);
const ConstFontRow* ConstFontGet(unsigned index);
// Row of the font with those selectors: ((position of first in 0, 1, 6, 7, 8) * 5 + second) * 8
// + third.
unsigned ConstFontIndex(unsigned first, unsigned second, unsigned third);
const ConstFontRange* ConstFontGetCharRanges();
const ConstTextStyleRow* ConstTxtStyleGet(unsigned index);
// 0xFF000000 | red << 16 | green << 8 | blue.
uint32_t ConstTxtStyleGetArgb(const ConstTextStyleRow* style);
