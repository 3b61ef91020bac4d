/*
 * Checks names, tags, e-mail addresses and chat text, and tidies names. The validators copy the
 * source to dst with '#' in place of each refused character, so a caller can show where the fault
 * is, and report the reasons as flags or a result code. The three name checks go through
 * IValidate, which chooses limits and rules, to INameCheck, which scans the text with IClassify
 * for a character's class and weight and IAllowedAfter for its neighbours. The tables are
 * constant, so calls share no changing state.
 */
#include "Net/Gm/GmName.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/StrChar.h"

namespace
{
// The CLASS_ values are single bits, so one word can hold a set of classes. The EXTRA_ values
// start again at 1 because they travel in a separate argument; the two must not be mixed.
// IClassify does not return CLASS_MARKED: INameCheck sets it for a character refused because of
// the one before it.
enum : unsigned
{
    CLASS_OTHER = 1,
    CLASS_SPACE = 2,
    CLASS_LOWER = 4,
    CLASS_UPPER = 8,
    CLASS_DIGIT = 16,
    CLASS_HANGUL = 32,
    CLASS_IDEOGRAPH = 64,
    CLASS_KANA = 128,
    CLASS_MIDDLE_DOT = 256,
    CLASS_PROLONGED = 512,
    CLASS_MARKED = 1024,
    EXTRA_ONE_WORD = 1,
    EXTRA_CAPITALS_ANYWHERE = 2,
    EXTRA_IDEOGRAPHS_ONCE = 4,
};

// Limits for the normal check (min0, max0) and the long one (min1, max1). They count weight, not
// characters, so a character of weight 2 uses two places.
struct ModeInfo
{
    unsigned rules;
    unsigned min0, max0, min1, max1;
};
// Indexed by name mode, so the rows must keep the order of the mode values.
const ModeInfo s_modes[NAME_MODES] = {
    {0x77, 4, 16, 4, 16}, {0x77, 3, 16, 3, 16}, {0x3B, 3, 19, 3, 31},
    {0x77, 4, 16, 4, 16}, {0x17, 3, 19, 3, 31},
};

// Name modes by territory, handed out by GmNameGetModes, which states each length by hand: change
// an array and its count together.
const unsigned s_modes0[] = {2};
const unsigned s_modes1[] = {4, 2};
const unsigned s_modes3[] = {1, 2};
const unsigned s_modes4[] = {3, 2};
const unsigned s_modes5[] = {0, 2};
// One tag mode for each territory 0 to 6; GmNameGetTagModes returns the address of an entry as a
// list of one.
const unsigned s_tagModes[] = {2, 4, 2, 1, 3, 0, 0};

bool IIsBlank(char16_t ch)
{
    return ch == ' ' || (ch >= 9 && ch <= 13);
}

// Returns the character's class and stores its weight. Space, ASCII letters and digits are settled
// before the mode is looked at, so they weigh 1 in every mode; the mode decides only which other
// characters are accepted.
unsigned IClassify(char16_t ch, unsigned mode, unsigned* weight, unsigned extra)
{
    *weight = 1;
    if (ch == ' ')
        return CLASS_SPACE;
    if (ch >= 'a' && ch <= 'z')
        return CLASS_LOWER;
    if (ch >= 'A' && ch <= 'Z')
        return CLASS_UPPER;
    if (ch >= '0' && ch <= '9')
        return CLASS_DIGIT;
    switch (mode)
    {
    case NAME_MODE_KOREAN:
        if (ch >= 0xAC00 && ch <= 0xD7A3)
            return CLASS_HANGUL;
        break;
    case NAME_MODE_CHS:
    case NAME_MODE_CHT:
        if (ch >= STR_CHAR_CJK_FIRST && ch <= STR_CHAR_CJK_LAST)
        {
            // The ideograph must belong to the script of the mode, otherwise it is refused like
            // any foreign character.
            const uint8_t want = mode == NAME_MODE_CHS ? STR_CHAR_CJK_SIMPLIFIED : STR_CHAR_CJK_TRADITIONAL;
            if (!(StrCharCjkFlags(ch) & want))
                return CLASS_OTHER;
            *weight = extra & EXTRA_IDEOGRAPHS_ONCE ? 1 : 2;
            return CLASS_IDEOGRAPH;
        }
        break;
    case NAME_MODE_JAPANESE:
        *weight = 2;
        // The weight was set to 2 for the whole Japanese case, so a refused ideograph has to put
        // it back to 1.
        if (ch >= STR_CHAR_CJK_FIRST && ch <= STR_CHAR_CJK_LAST)
            return StrCharCjkFlags(ch) & STR_CHAR_CJK_JAPANESE ? CLASS_IDEOGRAPH : (*weight = 1, CLASS_OTHER);
        // This and the next test must precede the kana test, whose range ends at 0x30FC and would
        // take both characters.
        if (ch == 0x30FB)
            return CLASS_MIDDLE_DOT;
        if (ch == 0x30FC)
            return CLASS_PROLONGED;
        if ((ch >= 0x3041 && ch <= 0x3094) || (ch >= 0x30A1 && ch <= 0x30FC))
            return CLASS_KANA;
        *weight = 1;
        break;
    default:
        break;
    }
    return CLASS_OTHER;
}

// The classes a character of this class may follow.
unsigned IAllowedAfter(unsigned cls, unsigned mode, unsigned extra)
{
    const unsigned any = 0xFFFF;
    switch (cls)
    {
    // Refuses a second space in a row. Since INameCheck normally starts as if after a space, it
    // refuses a leading one too.
    case CLASS_SPACE:
        return any & ~CLASS_SPACE;
    // Without EXTRA_CAPITALS_ANYWHERE a capital may not follow a letter, so the D in "McDonald" is
    // refused.
    case CLASS_UPPER:
        if (extra & EXTRA_CAPITALS_ANYWHERE)
            return any;
        return CLASS_SPACE | CLASS_OTHER |
               (mode == NAME_MODE_JAPANESE ? CLASS_IDEOGRAPH | CLASS_KANA : 0);
    // A space is missing from the set, so a word cannot begin with a small letter. With
    // EXTRA_CAPITALS_ANYWHERE the scan starts from CLASS_OTHER, which is added here to let a small
    // first letter pass.
    case CLASS_LOWER:
    {
        unsigned after = CLASS_LOWER | CLASS_UPPER;
        if (extra & EXTRA_CAPITALS_ANYWHERE)
            after |= CLASS_OTHER;
        if (mode == NAME_MODE_CHS || mode == NAME_MODE_CHT)
            after |= CLASS_IDEOGRAPH;
        if (mode == NAME_MODE_JAPANESE)
            after |= CLASS_IDEOGRAPH | CLASS_KANA;
        if (mode == NAME_MODE_KOREAN)
            after |= CLASS_DIGIT | CLASS_HANGUL | CLASS_OTHER;
        return after;
    }
    // The mark must directly follow an ideograph or kana, so it can neither start a name nor be
    // doubled.
    case CLASS_PROLONGED:
        return CLASS_IDEOGRAPH | CLASS_KANA;
    default:
        return any;
    }
}

// Scans the source once, writing one output character for each input character, then judges the
// whole from the total weight and the set of classes seen. *failed collects every broken rule, not
// just the first; *vacant is the weight still free, never below 0.
void INameCheck(char16_t* dst, const char16_t* src, unsigned dstChars, unsigned mode,
                unsigned minimum, unsigned maximum, unsigned rules, unsigned extra,
                unsigned* failed, unsigned* vacant)
{
    ASSERT_TEXT(1 < dstChars, "1 < maxDstChars");
    ASSERT_TEXT(1 < maximum, "1 < maxValidChars");
    *vacant = maximum;
    *failed = 0;
    // Starting as if after a space makes the first letter need a capital: "Anna" passes, "anna"
    // becomes "#nna".
    unsigned prev = extra & EXTRA_CAPITALS_ANYWHERE ? CLASS_OTHER : CLASS_SPACE;
    unsigned seen = 0;
    unsigned length = 0;
    unsigned copied = 0;
    bool spaceRule = rules & NAME_RULE_FLAG_NO_SPACES;
    // Up to dstChars characters are classified and counted; only dstChars - 1 are stored, so the
    // terminator always fits. A name of dstChars characters or more is too long and is cut.
    for (; src[copied] && copied < dstChars; ++copied)
    {
        char16_t ch = src[copied];
        unsigned weight;
        unsigned cls = IClassify(ch, mode, &weight, extra);
        bool replace = false;
        if (cls == CLASS_OTHER)
            replace = true;
        else if (cls == CLASS_DIGIT)
            replace = mode != NAME_MODE_KOREAN || (rules & NAME_RULE_FLAG_NO_DIGITS);
        else if (cls == CLASS_SPACE && (spaceRule || mode == NAME_MODE_CHS || mode == NAME_MODE_CHT))
            replace = true;
        else if (cls != CLASS_IDEOGRAPH && cls != CLASS_HANGUL && cls != CLASS_DIGIT &&
                 !(IAllowedAfter(cls, mode, extra) & prev))
        {
            replace = true;
            // The class itself is a permitted one, so without this bit the final test would not
            // notice the refusal.
            seen |= CLASS_MARKED;
        }
        // Only the stored character changes. The class still goes into prev, so one refused letter
        // does not make the following ones fail.
        if (replace)
            ch = '#';
        if (copied < dstChars - 1)
            dst[copied] = ch;
        *vacant = *vacant > weight ? *vacant - weight : 0;
        length += weight;
        seen |= cls;
        // Digits and refused characters both count as CLASS_OTHER for the next character, which is
        // how a capital may follow a digit.
        prev = cls == CLASS_DIGIT || cls == CLASS_OTHER ? CLASS_OTHER : cls;
    }
    // True when the source has at least dstChars characters: with room for 20, a name of 20 is cut
    // to 19 and the terminator.
    const bool cut = copied == dstChars;
    if (cut)
        copied = dstChars - 1;
    dst[copied] = 0;

    // Outside the test for an empty name, so an empty name also fails its minimum.
    if (length < minimum)
        *failed |= NAME_RULE_FLAG_MINIMUM_CHARS;
    if (copied)
    {
        if (length > maximum)
            *failed |= NAME_RULE_FLAG_MAXIMUM_CHARS;
        if (seen & (CLASS_OTHER | CLASS_MARKED))
            *failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
        if ((seen & CLASS_DIGIT) && (mode != NAME_MODE_KOREAN || (rules & NAME_RULE_FLAG_NO_DIGITS)))
            *failed |= NAME_RULE_FLAG_NO_DIGITS;
        // A trailing space can only be recognised once the scan is over, so it is marked here.
        // This reads dst after the cut, so a space that became last through the cut counts as
        // well.
        if (!spaceRule)
        {
            if (dst[copied - 1] == ' ')
            {
                dst[copied - 1] = '#';
                *failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
            }
            if ((rules & NAME_RULE_FLAG_TWO_WORDS) && !(seen & CLASS_SPACE) && !(extra & EXTRA_ONE_WORD))
                *failed |= NAME_RULE_FLAG_TWO_WORDS;
        }
        else if (seen & CLASS_SPACE)
            *failed |= NAME_RULE_FLAG_NO_SPACES;
        // One character of the mode's own script is enough; the others may be of any accepted
        // class.
        if (rules & NAME_RULE_FLAG_NATIVE_CHARS)
        {
            const unsigned native = mode == NAME_MODE_KOREAN    ? CLASS_HANGUL
                                    : mode == NAME_MODE_JAPANESE ? CLASS_IDEOGRAPH | CLASS_KANA
                                    : mode == NAME_MODE_ENGLISH  ? CLASS_LOWER | CLASS_UPPER
                                                                 : CLASS_IDEOGRAPH;
            if (!(seen & native))
                *failed |= NAME_RULE_FLAG_NATIVE_CHARS;
        }
    }
    else if (rules & NAME_RULE_FLAG_TWO_WORDS)
        *failed |= NAME_RULE_FLAG_TWO_WORDS;
    // The weight may still be within the maximum when dst was too small, so a cut name is reported
    // separately.
    if (cut)
        *failed |= NAME_RULE_FLAG_MAXIMUM_CHARS;
    if (*failed & NAME_RULE_FLAG_MAXIMUM_CHARS)
    {
        // The part that does not fit is marked.
        for (unsigned at = maximum; at < copied; ++at)
            dst[at] = '#';
    }
}

// kind is 0 for the normal check, 1 for the long one and 2 for a tag. A tag has the same limits in
// every mode, weight 2 to 4, and extra 6 joins EXTRA_CAPITALS_ANYWHERE and EXTRA_IDEOGRAPHS_ONCE.
// The mode still decides which scripts are accepted. cchMaxDst must be at least 2, because
// INameCheck asserts it.
void IValidate(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned nameMode,
               unsigned* failedRuleFlags, unsigned* vacantEnglishCount, unsigned kind)
{
    ASSERT(dst);
    ASSERT(src);
    ASSERT(cchMaxDst);
    ASSERT(failedRuleFlags);
    ASSERT(vacantEnglishCount);
    ASSERT((unsigned)nameMode < NAME_MODES);
    const ModeInfo& m = s_modes[nameMode];
    if (kind == 2)
        INameCheck(dst, src, cchMaxDst, nameMode, 2, 4, 0x73, 6, failedRuleFlags, vacantEnglishCount);
    else
        INameCheck(dst, src, cchMaxDst, nameMode, kind ? m.min1 : m.min0, kind ? m.max1 : m.max0,
                   m.rules, 0, failedRuleFlags, vacantEnglishCount);
}
} // namespace

// Works in place, which is possible because the output never gets ahead of the input. Outer blanks
// go, inner runs become one space, and each word gets a capital followed by small letters: "  jOHN
// smith " becomes "John Smith".
unsigned GmNameNormalize(char16_t* name)
{
    ASSERT(name);
    unsigned out = 0, letters = 0;
    bool pendingSpace = false, wordStart = true;
    for (unsigned at = 0; name[at]; ++at)
    {
        const char16_t ch = name[at];
        if (IIsBlank(ch))
        {
            // A blank is only remembered and is written when another character follows, so
            // trailing blanks vanish; with nothing written yet, leading ones do too.
            pendingSpace = out != 0;
            continue;
        }
        if (pendingSpace)
        {
            name[out++] = ' ';
            pendingSpace = false;
            wordStart = true;
        }
        name[out++] = wordStart ? StrCharUpperAscii(ch) : StrCharLowerAscii(ch);
        wordStart = false;
        ++letters;
    }
    name[out] = 0;
    // letters counts every character that is not blank, digits included, so "a b" is long enough
    // and "a" is not.
    return letters < 2 ? (unsigned)GM_NAME_INCOMPLETE : 0u;
}

unsigned GmNameGetRules(unsigned mode)
{
    return mode < NAME_MODES ? s_modes[mode].rules : 0;
}

// Must stay equal to the rules IValidate passes for a tag.
unsigned GmNameGetTagRules(unsigned)
{
    return 0x73;
}

void GmNameGetLengths(unsigned mode, unsigned* cchMin, unsigned* cchMax)
{
    ASSERT(cchMin);
    ASSERT(cchMax);
    *cchMin = mode < NAME_MODES ? s_modes[mode].min0 : 0;
    *cchMax = mode < NAME_MODES ? s_modes[mode].max0 : 0;
}

void GmNameGetLengthsLong(unsigned mode, unsigned* cchMin, unsigned* cchMax)
{
    ASSERT(cchMin);
    ASSERT(cchMax);
    *cchMin = mode < NAME_MODES ? s_modes[mode].min1 : 0;
    *cchMax = mode < NAME_MODES ? s_modes[mode].max1 : 0;
}

// The limits repeat those IValidate uses for tags, so both places must change together.
void GmNameGetTagLengths(unsigned mode, unsigned* cchMin, unsigned* cchMax)
{
    ASSERT(cchMin);
    ASSERT(cchMax);
    *cchMin = mode < NAME_MODES ? 2 : 0;
    *cchMax = mode < NAME_MODES ? 4 : 0;
}

// The list is static and must not be freed. Territories without a case, negative ones included,
// get mode 2 alone.
const unsigned* GmNameGetModes(int territory, unsigned* nameModeCount)
{
    ASSERT(nameModeCount);
    switch (territory)
    {
    case 1:
        *nameModeCount = 2;
        return s_modes1;
    case 3:
        *nameModeCount = 2;
        return s_modes3;
    case 4:
        *nameModeCount = 2;
        return s_modes4;
    case 5:
    case 6:
        *nameModeCount = 2;
        return s_modes5;
    default:
        *nameModeCount = 1;
        return s_modes0;
    }
}

const unsigned* GmNameGetTagModes(int territory, unsigned* nameModeCount)
{
    ASSERT(nameModeCount);
    *nameModeCount = 1;
    // The cast turns a negative territory into a large number, so one comparison sends everything
    // outside 0 to 6 to entry 0.
    return &s_tagModes[(unsigned)territory < 7 ? territory : 0];
}

void GmNameValidate(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned nameMode,
                    unsigned* failedRuleFlags, unsigned* vacantEnglishCount)
{
    IValidate(dst, src, cchMaxDst, nameMode, failedRuleFlags, vacantEnglishCount, 0);
}

void GmNameValidateLong(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned nameMode,
                        unsigned* failedRuleFlags, unsigned* vacantEnglishCount)
{
    IValidate(dst, src, cchMaxDst, nameMode, failedRuleFlags, vacantEnglishCount, 1);
}

void GmNameValidateTag(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned nameMode,
                       unsigned* failedRuleFlags, unsigned* vacantEnglishCount)
{
    IValidate(dst, src, cchMaxDst, nameMode, failedRuleFlags, vacantEnglishCount, 2);
}

// Capitals are refused, so text has to be lowered first, as GmNameValidateEmail does. Flag 4 also
// admits ';' and '\'.
int ValidateEmailChar(char16_t ch, unsigned flags)
{
    if (ch == '+' || ch == '-' || ch == '.' || ch == '@' || ch == '_' || (ch >= '0' && ch <= '9') ||
        (ch >= 'a' && ch <= 'z'))
        return 1;
    return (flags & 4) && (ch == ';' || ch == '\\');
}

int GmNameIsEmailChar(char16_t ch, unsigned flags)
{
    return ValidateEmailChar(ch, flags);
}

unsigned GmNameValidateEmail(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned flags)
{
    ASSERT(dst && src && cchMaxDst);
    // Lower-cased a character at a time: a copy into a fixed buffer would cut a long source.
    auto lowerAt = [src](unsigned i) { return src[i] ? StrCharLowerAscii(src[i]) : (char16_t)0; };
    // The literals the pattern "*@*.*" (or "*@*") expects, in order.
    const char16_t literals[2] = {'@', '.'};
    const unsigned literalCount = flags & 2 ? 1 : 2;
    unsigned expect = 0;
    unsigned result = 0;
    bool sinceLiteral = false; // a character since the last literal matched
    bool afterAt = false;
    char16_t prev = 0;
    unsigned at = 0;
    for (; src[at]; ++at)
    {
        // The copy keeps room for its terminator: an address of cchMaxDst characters or more
        // is too long.
        if (at == cchMaxDst - 1)
        {
            dst[at] = 0;
            return GM_NAME_TOO_LONG;
        }
        char16_t ch = lowerAt(at);
        const bool isAt = ch == '@' || ((flags & 4) && ch == '\\');
        bool bad = !ValidateEmailChar(ch, flags);
        // The last character must be a letter or digit, so "a@b." ends in '#'.
        if (!src[at + 1] && !(ch >= '0' && ch <= '9') && !StrCharIsLetter(ch))
            bad = true;
        if (expect < literalCount && (ch == literals[expect] || (expect == 0 && isAt)))
        {
            // Nothing stood before this literal, as in "@b.c". An earlier bad-character result is
            // kept.
            if (!sinceLiteral && result == 0)
                result = GM_NAME_INCOMPLETE;
            ++expect;
            sinceLiteral = false;
            if (isAt)
                afterAt = true;
        }
        else
        {
            if (isAt)
                bad = true; // a second '@'
            sinceLiteral = true;
        }
        // A plus sign is accepted only before the '@'.
        if (ch == '+' && afterAt)
            bad = true;
        if ((ch == '.' || isAt) && (prev == '.' || prev == '@'))
            bad = true;
        if (bad)
        {
            ch = '#';
            result = GM_NAME_BAD_CHAR;
        }
        dst[at] = ch;
        // Takes the source character, not the '#', so in "a...b" the third dot is still seen to
        // follow a dot.
        prev = lowerAt(at);
    }
    dst[at] = 0;
    // A missing literal outranks a bad character in the result, though dst keeps its marks.
    if (expect < literalCount)
        return GM_NAME_INCOMPLETE;
    return result;
}

// Copies the text with '#' for what the language does not allow. Flag 1 means it was cut, 2 a
// character without a range, 8 a script outside the language; with any flag set the result is
// GM_CHAT_INVALID, and dst still holds the marked text.
unsigned GmChatTextValidate(char16_t* dst, const char16_t* src, unsigned maxDstChars,
                            unsigned language, int anyScript, unsigned* failureFlags)
{
    ASSERT(dst && src && maxDstChars && failureFlags);
    // One row for each language, one bit for each range index. Language 0 has 0x1E, bits 1 to 4,
    // so a character of range 5 (bit 0x20) is refused.
    static const uint32_t s_rangeMasks[8] = {0x1E, 0x17C76, 0x1E, 0x16A76, 0x1E9FE, 0x16856, 0x16856, 0xFFFFFFFF};
    // Range 11 is judged by these masks against the character's CJK flags, not by its bit in the
    // range mask.
    static const uint32_t s_ideographMasks[8] = {0, 0x03, 0, 0x10, 0x0C, 0xC0, 0xC0, 0xFFFFFFFF};
    if (language >= 8)
        language = 0;
    // anyScript opens both masks, but a character without a range is still refused.
    const uint32_t rangeMask = anyScript ? 0xFFFFFFFF : s_rangeMasks[language];
    const uint32_t ideographMask = anyScript ? 0xFFFFFFFF : s_ideographMasks[language];
    *failureFlags = 0;
    unsigned at = 0;
    for (; src[at]; ++at)
    {
        // Reached only while a source character remains, so a text of exactly maxDstChars - 1
        // characters fits without the flag.
        if (at + 1 == maxDstChars)
        {
            *failureFlags |= 1;
            break;
        }
        char16_t ch = src[at];
        const int range = StrCharRangeIndex(ch);
        if (range <= 0)
        {
            ch = '#';
            *failureFlags |= 2;
        }
        else if (range == 11 ? !(StrCharCjkFlags(ch) & ideographMask) : !(rangeMask & (1u << range)))
        {
            ch = '#';
            *failureFlags |= 8;
        }
        dst[at] = ch;
    }
    dst[at] = 0;
    return *failureFlags ? (unsigned)GM_CHAT_INVALID : 0u;
}
