// Language fixups: the last step of a decode. The substituted text loses its control words and
// escapes, and its square-bracket tokens resolve by language and by the words around them:
// articles by gender, number and the sound of the next word, plural endings by the number before
// them, Korean particles by the sound of the word before them, gendered alternatives, and the
// digit-group separator that number formatting writes ("[sep]").
//
// A token is named by the text between its brackets, or, when it carries a quoted text, by the
// text up to and including the '"' (["ies], [PL:"ies], [F:"...]), and found by the case-insensitive hash of that name in one table, by language (18 = any) and by
// position (0 after a word or token, 1 at the start or after a tag or separator, 2 either).
// Unknown tokens are logged and shown as text; nothing here fails otherwise.
#include "Engine/Text/TextLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <algorithm>

namespace
{

// Neighbouring stretches of markup, word or separator merge into one span, while each token keeps
// a span of its own. Resolve turns a token it does not know into a separator.
enum ISpanType : uint8_t
{
    SPAN_TYPE_FIXUP = 0,
    SPAN_TYPE_MARKUP = 1,
    SPAN_TYPE_WORD = 2,
    SPAN_TYPE_SEPARATOR = 3,
};

// The rows of s_fixups hold these values as bare numbers, so renumbering them here would change
// what the rows do.
enum : uint32_t
{
    FIXUP_TYPE_WORD = 0, // writes nothing; ends every search
    FIXUP_TYPE_ESCAPE = 1,
    FIXUP_TYPE_GENDER = 2,
    FIXUP_TYPE_PLURAL = 3,
    FIXUP_TYPE_MARKER = 4,
    FIXUP_TYPE_ARTICLE = 5,
    FIXUP_TYPE_PARTICLE = 6,
};

// Language numbers lie below LANGUAGES, so this value cannot clash with a real one.
constexpr uint32_t FIXUP_LANGUAGE_ANY = LANGUAGES;
// The position depends on the span before the token and lets one name have two meanings. The table
// holds these values as bare numbers too.
constexpr uint32_t FIXUP_POSITION_AFTER_WORD = 0;
constexpr uint32_t FIXUP_POSITION_AFTER_SEPARATOR = 1;
constexpr uint32_t FIXUP_POSITION_ANY = 2;

// Token hashes.
enum : uint32_t
{
    // Markers.
    FIXUP_MARK_SUBJECT_MASC = 0x0477E01A,
    FIXUP_MARK_MASC = 0x0B81B762,
    FIXUP_MARK_DEFINITE = 0x0C5AEFEC,
    FIXUP_MARK_NO_ARTICLE = 0x0EE05402,
    FIXUP_MARK_NEUT_PLURAL = 0x1BFFDE88,
    FIXUP_MARK_FEM_PLURAL = 0x25A194EB,
    FIXUP_MARK_NO_SEPARATOR = 0x2F8DE7BE,
    FIXUP_MARK_FEM = 0x41CD9892,
    FIXUP_MARK_PLUR = 0x48D633B8,
    FIXUP_MARK_SUBJECT_FEM = 0x7E23DCAA,
    FIXUP_MARK_NEUT = 0x9BB7CEB3,
    FIXUP_MARK_SING = 0x9F439ECD,
    FIXUP_MARK_PLURAL = 0x9FFDDB59,
    FIXUP_MARK_MASC_PLURAL = 0xD2D31168,
    // Escapes.
    FIXUP_ESCAPE_CLOSE = 0x45FB21B0,
    FIXUP_ESCAPE_OPEN = 0x69D5F712,
    FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR = 0x782D2CF2,
    FIXUP_ESCAPE_NOTHING = 0x9439A742,
    // Alternatives and endings of any language.
    FIXUP_GENDERED = 0x81FF8DB2,
    FIXUP_PLURAL_TEXT = 0xE87B47C7,
    FIXUP_PLURAL_TEXT_LONG = 0xF327AD12,
    // Endings by language.
    FIXUP_END_E = 0x0EE05432,
    FIXUP_END_S = 0x33A5EAC2,
    FIXUP_END_REMOVE_VOWEL = 0x37CA9163,
    FIXUP_END_EN = 0x47988030,
    FIXUP_END_A = 0x5B0236BF,
    FIXUP_END_HI = 0x6E0D3F25,
    FIXUP_END_I = 0x6F0D9D1D,
    FIXUP_END_ER = 0x7754090C,
    // Has the same hash as FIXUP_MARK_NEUT. The position tells them apart: after a word in German
    // it is this ending, after a separator it is the neuter marker.
    FIXUP_END_N = 0x9BB7CEB3,
    FIXUP_END_ES = 0xAF66AC63,
    FIXUP_END_AL = 0xCFDDB272,
    FIXUP_END_X = 0xF86832CC,
    // Articles.
    FIXUP_ART_EN_INDEFINITE = 0x2D1887E4,
    FIXUP_ART_EN_DEFINITE = 0xC067241E,
    FIXUP_ART_INDEFINITE = 0x47988080, // French, Italian, Spanish
    FIXUP_ART_FR_DEFINITE = 0x9FAFBBCC,
    FIXUP_ART_IT_DEFINITE = 0xE7DD7DAA,
    FIXUP_ART_ES_DEFINITE = 0x66DDF346,
    FIXUP_ART_DE_NOM_INDEFINITE = 0xB3910700,
    FIXUP_ART_DE_ACC_INDEFINITE = 0x86A175A2,
    FIXUP_ART_DE_DAT_INDEFINITE = 0x16B35BF5,
    FIXUP_ART_DE_GEN_INDEFINITE = 0x5EAF9055,
    FIXUP_ART_DE_NOM_DEFINITE = 0x7A253792,
    FIXUP_ART_DE_ACC_DEFINITE = 0x2BF9BD5E,
    FIXUP_ART_DE_DAT_DEFINITE = 0xDBEFE72D,
    FIXUP_ART_DE_GEN_DEFINITE = 0x820B988D,
    // Korean particles.
    FIXUP_KO_I_GA = 0xE55CD33A,
    FIXUP_KO_EUN_NEUN = 0x46E6B73D,
    FIXUP_KO_EUL_REUL = 0xF29C088E,
    FIXUP_KO_GWA_WA = 0x0F42F2A2,
    FIXUP_KO_EURO_RO = 0x733972C1,
    // A token that only ends searches.
    FIXUP_BREAK = 0xE87B47E7,
};

struct FixupRow
{
    // A single language or ANY. From the articles and particles below, 0 is English, 1 Korean, 2
    // French, 3 German, 4 Italian and 5 Spanish.
    uint32_t language;
    uint32_t type;
    uint32_t hash;
    uint32_t position;
};

constexpr uint32_t ANY = FIXUP_LANGUAGE_ANY;
constexpr uint32_t POS_ANY = FIXUP_POSITION_ANY;

// Sorted by hash.
constexpr FixupRow s_fixups[] = {
    {ANY, 4, 0x0477E01A, 1}, {ANY, 4, 0x0B81B762, 1}, {ANY, 4, 0x0C5AEFEC, 1},
    {ANY, 4, 0x0EE05402, 1}, {4, 3, 0x0EE05432, 0},   {3, 3, 0x0EE05432, 0},
    {1, 6, 0x0F42F2A2, POS_ANY}, {3, 5, 0x16B35BF5, POS_ANY}, {ANY, 4, 0x1BFFDE88, 1},
    {ANY, 4, 0x25A194EB, 1}, {3, 5, 0x2BF9BD5E, POS_ANY}, {0, 5, 0x2D1887E4, POS_ANY},
    {ANY, 4, 0x2F8DE7BE, 1}, {5, 3, 0x33A5EAC2, 0},   {0, 3, 0x33A5EAC2, 0},
    {2, 3, 0x33A5EAC2, 0},   {3, 3, 0x33A5EAC2, 0},   {4, 3, 0x37CA9163, 0},
    {ANY, 4, 0x41CD9892, 1}, {ANY, 1, 0x45FB21B0, POS_ANY}, {1, 6, 0x46E6B73D, POS_ANY},
    {3, 3, 0x47988030, 0},   {5, 5, 0x47988080, POS_ANY}, {2, 5, 0x47988080, POS_ANY},
    {4, 5, 0x47988080, POS_ANY}, {ANY, 4, 0x48D633B8, POS_ANY}, {4, 3, 0x5B0236BF, 0},
    {3, 5, 0x5EAF9055, POS_ANY}, {5, 5, 0x66DDF346, POS_ANY}, {ANY, 1, 0x69D5F712, POS_ANY},
    {4, 3, 0x6E0D3F25, 0},   {4, 3, 0x6F0D9D1D, 0},   {1, 6, 0x733972C1, POS_ANY},
    {3, 3, 0x7754090C, 0},   {ANY, 1, 0x782D2CF2, POS_ANY}, {3, 5, 0x7A253792, POS_ANY},
    {ANY, 4, 0x7E23DCAA, 1}, {ANY, 2, 0x81FF8DB2, 0}, {3, 5, 0x820B988D, POS_ANY},
    {3, 5, 0x86A175A2, POS_ANY}, {ANY, 1, 0x9439A742, POS_ANY}, {3, 3, 0x9BB7CEB3, 0},
    {ANY, 4, 0x9BB7CEB3, 1}, {ANY, 4, 0x9F439ECD, POS_ANY}, {2, 5, 0x9FAFBBCC, POS_ANY},
    {ANY, 4, 0x9FFDDB59, 1}, {5, 3, 0xAF66AC63, 0},   {3, 5, 0xB3910700, POS_ANY},
    {0, 5, 0xC067241E, POS_ANY}, {2, 3, 0xCFDDB272, 0}, {ANY, 4, 0xD2D31168, 1},
    {3, 5, 0xDBEFE72D, POS_ANY}, {1, 6, 0xE55CD33A, POS_ANY}, {4, 5, 0xE7DD7DAA, POS_ANY},
    {ANY, 3, 0xE87B47C7, 0}, {ANY, 0, 0xE87B47E7, POS_ANY}, {1, 6, 0xF29C088E, POS_ANY},
    {ANY, 3, 0xF327AD12, 0}, {2, 3, 0xF86832CC, 0},
};
constexpr unsigned FIXUP_ROWS = sizeof(s_fixups) / sizeof(s_fixups[0]);
// Catches a row lost or added by accident; change the number along with the table.
static_assert(FIXUP_ROWS == 59);
// ILookup uses a binary search and needs ascending hashes. Equal neighbours are allowed, as
// several languages share a token name.
static_assert([] {
    for (unsigned i = 1; i < FIXUP_ROWS; ++i)
        if (s_fixups[i - 1].hash > s_fixups[i].hash)
            return false;
    return true;
}());

// Endings that act when the number before them is plural, by the row's language.
enum IEndingMode : uint8_t
{
    ENDING_APPEND,
    // The vowel test is the Italian one, and the rows with this mode are the Italian ones.
    ENDING_REPLACE_VOWEL, // replaces a final vowel; nothing after another character
    ENDING_REPLACE_L,     // replaces a final 'l'
};

struct IEnding
{
    uint32_t language;
    uint32_t hash;
    const char16_t* text;
    IEndingMode mode;
};

// Each language and hash pair here has a plural row in s_fixups. A new ending needs both: the row
// so that the token is recognized, and the entry here so that it writes something.
constexpr IEnding s_endings[] = {
    {0, FIXUP_END_S, u"s", ENDING_APPEND},
    {2, FIXUP_END_S, u"s", ENDING_APPEND},
    {2, FIXUP_END_X, u"x", ENDING_APPEND},
    // -al becomes -aux (cheval, chevaux).
    {2, FIXUP_END_AL, u"ux", ENDING_REPLACE_L},
    {3, FIXUP_END_E, u"e", ENDING_APPEND},
    {3, FIXUP_END_S, u"s", ENDING_APPEND},
    {3, FIXUP_END_EN, u"en", ENDING_APPEND},
    {3, FIXUP_END_ER, u"er", ENDING_APPEND},
    {3, FIXUP_END_N, u"n", ENDING_APPEND},
    {4, FIXUP_END_E, u"e", ENDING_REPLACE_VOWEL},
    {4, FIXUP_END_A, u"a", ENDING_REPLACE_VOWEL},
    {4, FIXUP_END_HI, u"hi", ENDING_REPLACE_VOWEL},
    {4, FIXUP_END_I, u"i", ENDING_REPLACE_VOWEL},
    {4, FIXUP_END_REMOVE_VOWEL, u"", ENDING_REPLACE_VOWEL},
    {5, FIXUP_END_S, u"s", ENDING_APPEND},
    {5, FIXUP_END_ES, u"es", ENDING_APPEND},
};

enum IGender : unsigned
{
    GENDER_MASC,
    GENDER_FEM,
    GENDER_NEUT,
    // The number of genders, which also stands for no gender found and for the index of the plural
    // form in definiteForms.
    GENDERS,
};

// German articles: per case, the indefinite and definite hashes and the forms masculine,
// feminine, neuter (and plural for the definite one).
struct IGermanCase
{
    uint32_t indefinite;
    uint32_t definite;
    const char16_t* indefiniteForms[GENDERS];
    // The last form is the plural, which is the same for all genders.
    const char16_t* definiteForms[GENDERS + 1];
};

constexpr IGermanCase s_germanCases[] = {
    {FIXUP_ART_DE_NOM_INDEFINITE, FIXUP_ART_DE_NOM_DEFINITE, {u"ein", u"eine", u"ein"},
     {u"der", u"die", u"das", u"die"}},
    {FIXUP_ART_DE_ACC_INDEFINITE, FIXUP_ART_DE_ACC_DEFINITE, {u"einen", u"eine", u"ein"},
     {u"den", u"die", u"das", u"die"}},
    {FIXUP_ART_DE_DAT_INDEFINITE, FIXUP_ART_DE_DAT_DEFINITE, {u"einem", u"einer", u"einem"},
     {u"dem", u"der", u"dem", u"den"}},
    {FIXUP_ART_DE_GEN_INDEFINITE, FIXUP_ART_DE_GEN_DEFINITE, {u"eines", u"einer", u"eines"},
     {u"des", u"der", u"des", u"der"}},
};

// Italian articles by the next word's sound class (0 consonant, 1 vowel, 2 gn, ps, s + consonant
// and the like) and the noun's form: masculine, feminine, masculine plural, feminine plural, other.
constexpr unsigned ITALIAN_FORMS = 5;
// The first index is the sound class from ItalianClass and the second the form chosen in
// ItalianArticle. Class 1 with form 1 gives un', and class 2 with form 0 gives uno.
constexpr const char16_t* s_italianIndefinite[3][ITALIAN_FORMS] = {
    {u"un", u"una", u"dei", u"delle", u"un"},
    {u"un", u"un'", u"degli", u"delle", u"un"},
    {u"uno", u"una", u"degli", u"delle", u"uno"},
};
constexpr const char16_t* s_italianDefinite[3][ITALIAN_FORMS] = {
    {u"il", u"la", u"i", u"le", u"il"},
    {u"l'", u"l'", u"gli", u"le", u"l'"},
    {u"lo", u"la", u"gli", u"le", u"lo"},
};

// Korean particles by the preceding word's last sound: consonant, vowel, unknown.
struct IParticle
{
    uint32_t hash;
    // The third form shows both particles, for when the sound is not known.
    const char16_t* forms[3];
};

constexpr IParticle s_particles[] = {
    {FIXUP_KO_I_GA, {u"\uC774", u"\uAC00", u"\uC774(\uAC00)"}},
    {FIXUP_KO_EUN_NEUN, {u"\uC740", u"\uB294", u"\uC740(\uB294)"}},
    {FIXUP_KO_EUL_REUL, {u"\uC744", u"\uB97C", u"\uC744(\uB97C)"}},
    {FIXUP_KO_GWA_WA, {u"\uACFC", u"\uC640", u"\uACFC(\uC640)"}},
    {FIXUP_KO_EURO_RO, {u"\uC73C\uB85C", u"\uB85C", u"(\uC73C)\uB85C"}},
};

// A stretch of m_src from start up to, not including, end. Indexes are stored rather than
// pointers, so they do not depend on where the array lies.
struct ISpan
{
    unsigned start;
    unsigned end;
    ISpanType type;
    const FixupRow* row; // resolved tokens
    uint32_t hash;
};

// Digits, Latin letters and characters from 192 up count as parts of words, the rest as
// separators. So 25 is a word, and a space, '-' or a control word separates.
bool IIsSeparatorChar(char16_t ch)
{
    return ch <= 47 || (ch >= 58 && ch <= 64) || (ch >= 91 && ch <= 96) || (ch >= 123 && ch <= 191);
}

bool IIsDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

// Covers each word value up to CONCAT_LITERAL. These steer the coded string and are not shown.
bool IIsControlWord(char16_t ch)
{
    return ch <= CONCAT_LITERAL;
}

// Covers the plain vowels and those with a grave accent or a diaeresis, in either case.
bool IIsItalianVowel(char16_t ch)
{
    switch (StrCharLower(ch))
    {
        case u'a': case u'e': case u'i': case u'o': case u'u':
        case u'\u00E0': case u'\u00E4': case u'\u00E8': case u'\u00EB': case u'\u00EC':
        case u'\u00EF': case u'\u00F2': case u'\u00F6': case u'\u00F9': case u'\u00FC':
            return true;
        default:
            return false;
    }
}

// Finds the first row with the hash, then tries the following rows with the same hash for language
// and position. For 0x33A5EAC2 the rows are for languages 5, 0, 2 and 3, so language 2 gets the
// third, and after a separator none of them matches.
const FixupRow* ILookup(uint32_t hash, uint32_t language, uint32_t position)
{
    const FixupRow* row = std::lower_bound(
        s_fixups, s_fixups + FIXUP_ROWS, hash,
        [](const FixupRow& r, uint32_t h) { return r.hash < h; });
    for (; row < s_fixups + FIXUP_ROWS && row->hash == hash; ++row)
    {
        const bool languageOk = row->language == language || row->language == ANY ||
                                language == ANY;
        const bool positionOk = row->position == position || row->position == POS_ANY ||
                                position == POS_ANY;
        if (languageOk && positionOk)
            return row;
    }
    return nullptr;
}

// Turns one substituted text into display text. It cuts the source into spans, resolves the
// tokens, then writes the output from left to right. Articles and alternatives look ahead, endings
// and particles look back, so the spans must be complete before writing starts. Run does not clear
// m_src and m_spans, so an object serves for one text.
class IFixup
{
public:
    IFixup(TArray<char16_t>* out, unsigned language, unsigned gender)
        : m_out(out), m_language(language), m_gender(gender)
    {
    }

    // The source is the coded words without their final terminator; count must leave it out.
    void Run(const uint16_t* source, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            m_src.Add((char16_t)source[i]);
        m_src.Add(0);
        Split(count);
        // Each token is resolved before anything is written, because the searches look at the rows
        // of tokens further on.
        for (unsigned k = 0; k < m_spans.Count(); ++k)
            if (m_spans[k].type == SPAN_TYPE_FIXUP)
                Resolve(k);
        m_out->SetCount(0);
        for (unsigned k = 0; k < m_spans.Count(); ++k)
        {
            // The flag lives for one span: it is read and cleared here, and Apply may set it again
            // for the next. If the next span is not a separator, the request to skip a space
            // lapses.
            const bool skipSpace = m_skipSpace;
            m_skipSpace = false;
            const ISpan& span = m_spans[k];
            if (span.type == SPAN_TYPE_FIXUP)
                Apply(k);
            else
                Copy(span, skipSpace && span.type == SPAN_TYPE_SEPARATOR);
        }
        // The closing zero is written even when the spans give nothing, so the output holds at
        // least one character.
        m_out->Add(0);
    }

private:
    // Cuts the text into spans that cover it without gaps. Brackets, tags and escapes are
    // recognized first, and other characters are classed one by one.
    void Split(unsigned count)
    {
        for (unsigned i = 0; i < count;)
        {
            const char16_t ch = m_src[i];
            unsigned end = i + 1;
            ISpanType type;
            if (ch == u'[')
            {
                // A token with no closing bracket runs to the end of the text, and the clamp below
                // keeps its end inside the text.
                while (end < count && m_src[end] != u']')
                    ++end;
                end = std::min(end + 1, count);
                // Added without trying to merge, so two tokens side by side stay two spans.
                m_spans.Add({i, end, SPAN_TYPE_FIXUP, nullptr, 0});
                i = end;
                continue;
            }
            if (ch == u'<')
            {
                // A tag is taken whole, so that its name and attributes do not count as words when
                // articles look for the next word.
                while (end < count && m_src[end] != u'>')
                    ++end;
                end = std::min(end + 1, count);
                type = SPAN_TYPE_MARKUP;
            }
            else if (ch == u'\\')
            {
                // The backslash and the character after it are taken together, so an escaped '['
                // does not open a token. At the end of the text the pair shrinks to the backslash
                // alone.
                end = std::min(i + 2, count);
                type = SPAN_TYPE_SEPARATOR;
            }
            else
                type = IIsSeparatorChar(ch) ? SPAN_TYPE_SEPARATOR : SPAN_TYPE_WORD;
            // Extends the span before when the type is the same. "of 25" becomes the word "of",
            // the separator " " and the word "25".
            if (m_spans.Count() && m_spans.Top()->type == type)
                m_spans.Top()->end = end;
            else
                m_spans.Add({i, end, type, nullptr, 0});
            i = end;
        }
    }

    // The token's text after its '[' (up to, not including, its ']').
    unsigned TextStart(const ISpan& span) const { return span.start + 1; }
    unsigned TextEnd(const ISpan& span) const
    {
        // Leaves out the closing bracket if there is one. The length test keeps a lone '[' at the
        // end of the text from being read as its own closing character.
        return (span.end > span.start + 1 && m_src[span.end - 1] == u']') ? span.end - 1 : span.end;
    }

    // Names a token and finds its row. The name ends at the bracket or just after the first quote:
    // [s] is looked up as s, and [F:"Heldin] as F:" with the quoted part left for WriteTokenText.
    void Resolve(unsigned k)
    {
        ISpan& span = m_spans[k];
        const unsigned start = TextStart(span);
        unsigned nameEnd = start;
        const unsigned end = TextEnd(span);
        while (nameEnd < end && m_src[nameEnd] != u'"')
            ++nameEnd;
        if (nameEnd < end)
            ++nameEnd; // the quote belongs to the name
        span.hash = StrHashI(m_src.Ptr() + start, nameEnd - start);
        // The start of the text counts as after a separator. Spans are resolved from left to
        // right, so an unknown token before this one has already become a separator and counts as
        // such.
        const ISpanType before = k ? m_spans[k - 1].type : SPAN_TYPE_SEPARATOR;
        const uint32_t position = (before == SPAN_TYPE_MARKUP || before == SPAN_TYPE_SEPARATOR)
                                      ? FIXUP_POSITION_AFTER_SEPARATOR
                                      : FIXUP_POSITION_AFTER_WORD;
        span.row = ILookup(span.hash, m_language, position);
        // Another language may carry English tokens, so the English rows are tried next. The row
        // keeps language 0, and Article and Ending go by the row, so the token acts by English
        // rules.
        if (!span.row && m_language != 0)
            span.row = ILookup(span.hash, 0, position);
        if (span.row)
            return;

        char16_t token[17];
        // Copies at most 16 characters and leaves room for the closing zero; longer names are cut
        // in the log.
        StrCopy(token, m_src.Ptr() + start, std::min(end - start + 1, 17u));
        LogMsg(LOG_ERROR, "Invalid text fixup %S hash %u language %u position %u", token, span.hash,
               m_language, position);
        TArray<char16_t> shown(128);
        for (unsigned i = 0; i + 1 < m_src.Count(); ++i)
            if (!IIsControlWord(m_src[i]))
                shown.Add(m_src[i]);
        shown.Add(0);
        LogMsg(LOG_ERROR, "in text string \"%S\"", shown.Ptr());
        // As a separator the token is copied out with its brackets. The spans still marked as
        // tokens after this all have a row, which Apply relies on when it reads it without a
        // check.
        span.type = SPAN_TYPE_SEPARATOR;
    }

    // Writes a span without its control words and escape backslashes, so \[ comes out as [.
    void Copy(const ISpan& span, bool skipSpace)
    {
        unsigned i = span.start;
        // Takes away one space at most; further spaces and other separators stay.
        if (skipSpace && i < span.end && m_src[i] == u' ')
            ++i;
        for (; i < span.end; ++i)
        {
            char16_t ch = m_src[i];
            if (ch == u'\\')
            {
                // A backslash with nothing to escape is dropped. A control word after it is
                // dropped in the next round of the loop.
                if (i + 1 >= span.end || IIsControlWord(m_src[i + 1]))
                    continue;
                ch = m_src[++i];
            }
            else if (IIsControlWord(ch))
                continue;
            m_out->Add(ch);
        }
    }

    void Write(const char16_t* text)
    {
        while (*text)
            m_out->Add(*text++);
    }

    // An article that writes nothing also takes the space after it.
    void Drop() { m_skipSpace = true; }

    // Writes the token's text from its nth character, its '[' the first: the quoted text of
    // [F:"...] from the fifth, of ["ies] from the third.
    void WriteTokenText(const ISpan& span, unsigned nth)
    {
        // The count starts at 1 for the '[', hence the minus 1. In ["ies] the third character is
        // i, and writing stops before the closing bracket.
        for (unsigned i = span.start + nth - 1; i < TextEnd(span); ++i)
            m_out->Add(m_src[i]);
    }

    void RemoveLastChar()
    {
        // The output may still be empty here, when a token comes before any written text.
        if (m_out->Count())
            m_out->SetCount(m_out->Count() - 1);
    }

    // Works on the text already written, not on the source, and stops at a separator, which stays:
    // "der Held" becomes "der " with its space.
    void RemoveLastWord()
    {
        while (m_out->Count() && !IIsSeparatorChar(*m_out->Top()))
            m_out->SetCount(m_out->Count() - 1);
    }

    // ---- Searches over the tokens around span k ----

    bool IsToken(const ISpan& span) const { return span.type == SPAN_TYPE_FIXUP && span.row; }
    // A search ends at the next article or break token, so that an article does not take the
    // gender or number of a later noun phrase.
    bool EndsSearch(const ISpan& span) const
    {
        return IsToken(span) &&
               (span.row->type == FIXUP_TYPE_WORD || span.row->type == FIXUP_TYPE_ARTICLE);
    }
    bool IsMarker(const ISpan& span) const
    {
        return IsToken(span) && span.row->type == FIXUP_TYPE_MARKER;
    }
    // Just the first character is looked at, so 25 is a number here, and so is any other word that
    // begins with a digit.
    bool IsNonNumberWord(const ISpan& span) const
    {
        return span.type == SPAN_TYPE_WORD && !IIsDigit(m_src[span.start]);
    }

    // Words and other tokens do not stop this search; a marker counts wherever it stands before
    // the next article or break.
    bool MarkerAhead(unsigned k, uint32_t hash) const
    {
        for (unsigned j = k + 1; j < m_spans.Count(); ++j)
        {
            if (EndsSearch(m_spans[j]))
                break;
            if (IsMarker(m_spans[j]) && m_spans[j].hash == hash)
                return true;
        }
        return false;
    }

    // The first marker that decides gives the answer, and without one the noun is singular.
    // NounAhead differs: it reads on, and later markers can change the number.
    bool PluralAhead(unsigned k) const
    {
        bool sawWord = false;
        for (unsigned j = k + 1; j < m_spans.Count(); ++j)
        {
            const ISpan& span = m_spans[j];
            sawWord = sawWord || IsNonNumberWord(span);
            if (EndsSearch(span))
                break;
            if (!IsMarker(span))
                continue;
            switch (span.hash)
            {
                case FIXUP_MARK_NEUT_PLURAL:
                case FIXUP_MARK_FEM_PLURAL:
                case FIXUP_MARK_PLURAL:
                case FIXUP_MARK_MASC_PLURAL: return true;
                case FIXUP_MARK_PLUR:
                    // This marker belongs to a number, so it counts as long as just numbers stand
                    // between the article and it. After a proper word it says nothing about this
                    // article's noun.
                    if (!sawWord)
                        return true;
                    break;
                case FIXUP_MARK_SING: return false;
                default: break;
            }
        }
        return false;
    }

    // Looks back from the token before k, and the nearest deciding marker wins. Markers that give
    // just a gender are passed over. The loop lowers j before use, so k = 0 visits nothing and
    // gives singular.
    bool PluralBehind(unsigned k) const
    {
        for (unsigned j = k; j-- > 0;)
        {
            const ISpan& span = m_spans[j];
            if (EndsSearch(span))
                break;
            if (!IsMarker(span))
                continue;
            switch (span.hash)
            {
                case FIXUP_MARK_NEUT_PLURAL:
                case FIXUP_MARK_FEM_PLURAL:
                case FIXUP_MARK_PLUR:
                case FIXUP_MARK_PLURAL:
                case FIXUP_MARK_MASC_PLURAL: return true;
                case FIXUP_MARK_SING: return false;
                default: break;
            }
        }
        return false;
    }

    // The gender of a gender marker (either number), or GENDERS when the hash is none.
    static IGender GenderOf(uint32_t hash, bool* plural)
    {
        *plural = false;
        // Callers check that the span is a marker first, since the neuter hash is also that of a
        // German ending.
        switch (hash)
        {
            case FIXUP_MARK_MASC_PLURAL: *plural = true; return GENDER_MASC;
            case FIXUP_MARK_MASC: return GENDER_MASC;
            case FIXUP_MARK_FEM_PLURAL: *plural = true; return GENDER_FEM;
            case FIXUP_MARK_FEM: return GENDER_FEM;
            case FIXUP_MARK_NEUT_PLURAL: *plural = true; return GENDER_NEUT;
            case FIXUP_MARK_NEUT: return GENDER_NEUT;
            default: return GENDERS;
        }
    }

    IGender GenderAhead(unsigned k) const
    {
        for (unsigned j = k + 1; j < m_spans.Count(); ++j)
        {
            if (EndsSearch(m_spans[j]))
                break;
            bool plural;
            if (IsMarker(m_spans[j]))
                if (const IGender gender = GenderOf(m_spans[j].hash, &plural); gender != GENDERS)
                    return gender;
        }
        // Neuter also stands for an unknown gender, which is why the French forms at that index
        // show both genders, such as un(e).
        return GENDER_NEUT;
    }

    // The first gender marker's gender, and whether the noun is plural: its plural form, the
    // plural marker or a number's "plur" (not after a word) make it so and a later "sing" undoes
    // it.
    IGender NounAhead(unsigned k, bool* plural) const
    {
        // GENDERS means that no gender marker was seen yet. It keeps later gender markers from
        // replacing the first, and turns into neuter at the end.
        IGender gender = GENDERS;
        *plural = false;
        bool sawWord = false;
        for (unsigned j = k + 1; j < m_spans.Count(); ++j)
        {
            const ISpan& span = m_spans[j];
            sawWord = sawWord || IsNonNumberWord(span);
            if (EndsSearch(span))
                break;
            if (!IsMarker(span))
                continue;
            bool pluralForm;
            const IGender found = GenderOf(span.hash, &pluralForm);
            if (found != GENDERS)
            {
                if (gender == GENDERS)
                {
                    // A plural form counts from the first gender marker alone. A masculine plural
                    // marker gives masculine and plural, and a "sing" after it leaves masculine
                    // but makes the noun singular.
                    gender = found;
                    *plural = *plural || pluralForm;
                }
            }
            else if (span.hash == FIXUP_MARK_PLURAL || (span.hash == FIXUP_MARK_PLUR && !sawWord))
                *plural = true;
            else if (span.hash == FIXUP_MARK_SING)
                *plural = false;
        }
        return gender == GENDERS ? GENDER_NEUT : gender;
    }

    // The first word after span k, or null.
    const ISpan* NextWord(unsigned k) const
    {
        // Numbers are word spans as well, so the next word may be a number such as 8.
        for (unsigned j = k + 1; j < m_spans.Count(); ++j)
            if (m_spans[j].type == SPAN_TYPE_WORD)
                return &m_spans[j];
        return nullptr;
    }

    char16_t NextWordFirst(unsigned k) const
    {
        const ISpan* word = NextWord(k);
        // Returns 0 when no word follows, which matches none of the vowels in FrenchArticle.
        return word ? StrCharLower(m_src[word->start]) : 0;
    }

    // ---- Acting on tokens ----

    void Apply(unsigned k)
    {
        const ISpan& span = m_spans[k];
        // The row is not null here, because Resolve turned the tokens without one into separators.
        switch (span.row->type)
        {
            case FIXUP_TYPE_ESCAPE: Escape(k); break;
            case FIXUP_TYPE_GENDER: Gendered(span); break;
            case FIXUP_TYPE_PLURAL: Ending(k); break;
            case FIXUP_TYPE_ARTICLE: Article(k); break;
            case FIXUP_TYPE_PARTICLE: Particle(k); break;
            default: break; // markers and type-0 tokens write nothing
        }
    }

    // Bracket escapes write the bare bracket, which is not split again and so cannot start a
    // token.
    void Escape(unsigned k)
    {
        switch (m_spans[k].hash)
        {
            case FIXUP_ESCAPE_OPEN: m_out->Add(u'['); break;
            case FIXUP_ESCAPE_CLOSE: m_out->Add(u']'); break;
            case FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR:
                // Not when the number asked for no separator.
                for (unsigned j = k; j-- > 0;)
                {
                    // Looks back over the digits to the nearest separator or break token. A
                    // no-separator marker found on the way leaves the digits ungrouped.
                    const ISpan& span = m_spans[j];
                    if (span.type == SPAN_TYPE_SEPARATOR ||
                        (IsToken(span) && span.row->type == FIXUP_TYPE_WORD))
                        break;
                    if (IsMarker(span) && span.hash == FIXUP_MARK_NO_SEPARATOR)
                        return;
                }
                // Languages 2 to 5 group digits with a point and the others with a comma, so
                // 1[sep]000 is 1,000 in language 0 and 1.000 in language 3.
                m_out->Add(m_language >= 2 && m_language <= 5 ? u'.' : u',');
                break;
            default: break;
        }
    }

    void Gendered(const ISpan& span)
    {
        // The request's gender is the default, with 1 choosing the alternative. The first subject
        // marker in the text overrides it, whether it stands before or after this token.
        bool apply = m_gender == 1;
        for (const ISpan& other : m_spans)
            if (IsMarker(other) &&
                (other.hash == FIXUP_MARK_SUBJECT_FEM || other.hash == FIXUP_MARK_SUBJECT_MASC))
            {
                apply = other.hash == FIXUP_MARK_SUBJECT_FEM;
                break;
            }
        if (!apply)
            return;
        // The alternative replaces the whole word before it, not just an ending: for
        // Held[F:"Heldin] the written Held is removed and Heldin takes its place.
        RemoveLastWord();
        WriteTokenText(span, 5);
    }

    void Ending(unsigned k)
    {
        const ISpan& span = m_spans[k];
        // The word already written is the singular form, so without a plural there is nothing to
        // do.
        if (!PluralBehind(k))
            return;
        // The endings for any language carry their own text and replace one character: party["ies]
        // loses the y and becomes parties. The text starts at the third character in the short
        // form and at the sixth in [PL:"ies].
        if (span.row->language == ANY)
        {
            RemoveLastChar();
            WriteTokenText(span, span.hash == FIXUP_PLURAL_TEXT ? 3 : 6);
            return;
        }
        for (const IEnding& ending : s_endings)
        {
            // Goes by the row's language, not the text's, so an English ending found through the
            // fallback still works in another language.
            if (ending.language != span.row->language || ending.hash != span.hash)
                continue;
            // Zero stands for an empty output, which is neither a vowel nor an l, so the replacing
            // modes then write nothing.
            const char16_t last = m_out->Count() ? *m_out->Top() : 0;
            if (ending.mode == ENDING_REPLACE_VOWEL)
            {
                // With the ending i, libro loses its o and becomes libri. An entry with an empty
                // text just takes the vowel away.
                if (!IIsItalianVowel(last))
                    return;
                RemoveLastChar();
            }
            else if (ending.mode == ENDING_REPLACE_L)
            {
                if (last != u'l')
                    return;
                RemoveLastChar();
            }
            Write(ending.text);
            return;
        }
    }

    // Chooses the article by the row's language. A no-article marker on the noun comes before all
    // else, and elsewhere than in English a definite marker turns an indefinite article into the
    // definite one.
    void Article(unsigned k)
    {
        if (MarkerAhead(k, FIXUP_MARK_NO_ARTICLE))
            return Drop();
        const uint32_t hash = m_spans[k].hash;
        const bool definiteAhead = MarkerAhead(k, FIXUP_MARK_DEFINITE);
        switch (m_spans[k].row->language)
        {
            case 0: EnglishArticle(k, hash, definiteAhead); break;
            case 2: FrenchArticle(k, hash == FIXUP_ART_FR_DEFINITE || definiteAhead); break;
            case 3: GermanArticle(k, hash, definiteAhead); break;
            case 4: ItalianArticle(k, hash == FIXUP_ART_IT_DEFINITE || definiteAhead); break;
            case 5: SpanishArticle(k, hash == FIXUP_ART_ES_DEFINITE || definiteAhead); break;
            default: break;
        }
    }

    void EnglishArticle(unsigned k, uint32_t hash, bool definiteAhead)
    {
        // In English a noun marked as definite takes no article at all, whichever article the
        // token asks for.
        if (definiteAhead)
            return Drop();
        if (hash == FIXUP_ART_EN_DEFINITE)
            return Write(u"the");
        const ISpan* word = NextWord(k);
        // With no word to go by, both forms are shown.
        if (!word)
            return Write(u"a(n)");
        // Goes by the first character, not by the sound. The 8 is listed because it is spoken with
        // a vowel: "an 8".
        switch (StrCharLower(m_src[word->start]))
        {
            case u'a': case u'e': case u'i': case u'o': case u'u': case u'8': return Write(u"an");
            default: return Write(u"a");
        }
    }

    // The plural is tested first because les and des do not depend on gender. After that the
    // definite article checks for elision before gender, since l' serves both.
    void FrenchArticle(unsigned k, bool definite)
    {
        if (PluralAhead(k))
            return Write(definite ? u"les" : u"des");
        const IGender gender = GenderAhead(k);
        if (!definite)
        {
            static constexpr const char16_t* s_forms[GENDERS] = {u"un", u"une", u"un(e)"};
            return Write(s_forms[gender]);
        }
        switch (NextWordFirst(k))
        {
            case u'a': case u'e': case u'i': case u'o': case u'u': case u'y':
                // The elided article joins the next word, so the space between them is dropped: l'
                // and arme give l'arme.
                Write(u"l'");
                return Drop();
            default: break;
        }
        static constexpr const char16_t* s_forms[GENDERS] = {u"le", u"la", u"le(la)"};
        Write(s_forms[gender]);
    }

    // The token's hash fixes the case, and whichever of the two hashes matches, the other supplies
    // the forms of the same case. A definite marker therefore turns the dative einem into dem.
    void GermanArticle(unsigned k, uint32_t hash, bool definiteAhead)
    {
        for (const IGermanCase& c : s_germanCases)
        {
            if (hash != c.indefinite && hash != c.definite)
                continue;
            const bool definite = hash == c.definite || definiteAhead;
            if (PluralAhead(k))
            {
                // German has no indefinite plural article, so nothing is written and the space
                // after the token goes too.
                if (!definite)
                    return Drop();
                // The index GENDERS is the plural form, such as den in the dative.
                return Write(c.definiteForms[GENDERS]);
            }
            const IGender gender = GenderAhead(k);
            return Write(definite ? c.definiteForms[gender] : c.indefiniteForms[gender]);
        }
    }

    // 0 ordinary consonant, 1 vowel, h or y, 2 gn, pn, ps, x, z, s + consonant or i + vowel,
    // 3 no word.
    unsigned ItalianClass(unsigned k) const
    {
        const ISpan* word = NextWord(k);
        if (!word)
            return 3;
        const char16_t first = StrCharLower(m_src[word->start]);
        // Zero for a word of one letter, which counts as neither vowel nor consonant below.
        const char16_t second =
            word->start + 1 < word->end ? StrCharLower(m_src[word->start + 1]) : 0;
        const bool secondConsonant =
            second >= u'a' && second <= u'z' && !IIsItalianVowel(second);
        // This has to come before the plain vowel test, which would put each word starting with i
        // in class 1. So iato gets class 2, while isola goes on to class 1.
        if ((first == u'i' || first == u'\u00EC' || first == u'\u00EF') && IIsItalianVowel(second))
            return 2;
        if (IIsItalianVowel(first) || first == u'h' || first == u'y')
            return 1;
        // In spada the s is followed by p, which gives class 2; in sole a vowel follows, which
        // gives class 0.
        if ((first == u'g' && second == u'n') || (first == u'p' && (second == u'n' || second == u's')) ||
            first == u'x' || first == u'z' || (first == u's' && secondConsonant))
            return 2;
        return 0;
    }

    void ItalianArticle(unsigned k, bool definite)
    {
        const unsigned cls = ItalianClass(k);
        // Class 3 has no row in the article tables, so it must be handled before they are indexed.
        if (cls == 3)
            return Drop();
        bool plural;
        const IGender gender = NounAhead(k, &plural);
        // Form 4 is for a noun without a masculine or feminine marker and uses the masculine
        // singular words.
        unsigned form = 4;
        if (gender == GENDER_MASC)
            form = plural ? 2 : 0;
        else if (gender == GENDER_FEM)
            form = plural ? 3 : 1;
        // For scudo, marked masculine, the class is 2 and the form 0, so the definite article is
        // lo; in the plural the form is 2 and the article gli.
        const char16_t* text = (definite ? s_italianDefinite : s_italianIndefinite)[cls][form];
        Write(text);
        // An article ending in an apostrophe joins the next word, so the space is dropped, as in
        // l'arco. The tables hold no empty text, so there is a last character to read.
        if (text[StrLen(text) - 1] == u'\'')
            Drop();
    }

    void SpanishArticle(unsigned k, bool definite)
    {
        bool plural;
        const IGender gender = NounAhead(k, &plural);
        if (gender == GENDER_FEM)
            return Write(plural ? (definite ? u"las" : u"unas") : (definite ? u"la" : u"una"));
        // The plural articles need a known gender. An unmarked noun falls through to el or un,
        // whatever its number.
        if (gender == GENDER_MASC && plural)
            return Write(definite ? u"los" : u"unos");
        Write(definite ? u"el" : u"un");
    }

    void Particle(unsigned k)
    {
        // Stays zero when no word stands before the token; the sound is then unknown and both
        // forms are written.
        char16_t last = 0;
        for (unsigned j = k; j-- > 0;)
            if (m_spans[j].type == SPAN_TYPE_WORD)
            {
                // The last character of the nearest word before the token. Separators and tags in
                // between are passed over, so a closing tag or quote after the name does not hide
                // it.
                last = m_src[m_spans[j].end - 1];
                break;
            }
        unsigned sound = 2; // unknown
        // Hangul syllables stand in blocks of 28 that differ in the final consonant, the first of
        // each having none. U+AC00 gives remainder 0 and counts as a vowel; U+AC01 gives 1 and
        // counts as a consonant.
        if (last >= 0xAC00 && last <= 0xD7A3)
            sound = (last - 0xAC00) % 28 ? 0 : 1;
        else if (IIsDigit(last))
        {
            switch (last)
            {
                // Digits go by how they are read in Korean: 2, 4, 5 and 9 (i, sa, o, gu) end in a
                // vowel and the others in a consonant. Just the last digit matters, so 12 goes by
                // its 2.
                case u'2': case u'4': case u'5': case u'9': sound = 1; break;
                default: sound = 0; break;
            }
        }
        for (const IParticle& particle : s_particles)
            if (particle.hash == m_spans[k].hash)
                return Write(particle.forms[sound]);
    }

    // Belongs to the caller. The actions read back and shorten what has been written to it, so it
    // must hold this text alone while Run works.
    TArray<char16_t>* m_out;
    unsigned m_language;
    unsigned m_gender;
    TArray<char16_t> m_src{256};
    TArray<ISpan> m_spans{64};
    // Set by Drop and used up by the next span in Run.
    bool m_skipSpace = false;
};

} // namespace

// Replaces what dest holds with the finished text and its closing zero. Each call makes a new
// IFixup, so no state passes from one text to the next.
void ITextFixup(TArray<char16_t>* dest, const uint16_t* source, unsigned count, unsigned language,
                unsigned gender)
{
    IFixup fixup(dest, language, gender);
    fixup.Run(source, count);
}
