// Validation walk over coded strings.
#include "Engine/Text/TextLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

namespace
{

// Nested strings deeper than this are refused: a string from the network must not be able to
// exhaust the walking thread's stack.
constexpr unsigned TEXT_NESTING_MAX = 64;

// Limits and mode shared by one whole walk. Nested calls pass the same pointer on, so a nested
// string is bounded by the end of the outermost one, and strict decides whether a fault asserts or
// comes back as null.
struct IParseWalk
{
    const uint16_t* term;
    bool strict;
};

// Relies on Validate having stored the start and end of the string in the thread's context, so the
// dump shows the whole string and not only the nested part where the fault was found.
[[noreturn]] void IParserFail(const char* text, int line)
{
    const TextContext* context = ITextGetContext();
    ITextLogWords("Text parser data string:", context->parserDebugDataStart,
                  (unsigned)(context->parserDebugDataTerm - context->parserDebugDataStart));
    ErrAssertFail(text, __FILE__, line);
}

// A fault: fatal in a strict walk, null in a loose one.
#define PARSE_CHECK(walk, cond, text)                                                              \
    do                                                                                             \
    {                                                                                              \
        if (!(cond))                                                                               \
        {                                                                                          \
            if ((walk)->strict)                                                                    \
                IParserFail(text, __LINE__);                                                       \
            return nullptr;                                                                        \
        }                                                                                          \
    } while (0)

// Returns the position after the first word that lacks WORD_BIT_MORE. With the bit set on the
// first word only, a run takes two words and the result is data + 2. A run that reaches term while
// the bit is still set is a fault.
const uint16_t* IParseValue(const IParseWalk* walk, const uint16_t* data)
{
    for (;;)
    {
        PARSE_CHECK(walk, data < walk->term, "data < term");
        PARSE_CHECK(walk, ITextIsValueWord(*data), "(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        if (!(*data++ & WORD_BIT_MORE))
            return data;
    }
}

// Expects data just past the word that introduced the run. The closing TERM_INTERMEDIATE is
// consumed too, and an empty run consisting of that word alone is accepted.
const uint16_t* IParseLiteralRun(const IParseWalk* walk, const uint16_t* data)
{
    for (;;)
    {
        PARSE_CHECK(walk, data < walk->term, "data < term");
        PARSE_CHECK(walk, (*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST),
                    "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)");
        if (*data++ == TERM_INTERMEDIATE)
            return data;
    }
}

const uint16_t* IParseString(const IParseWalk* walk, const uint16_t* data, unsigned depth)
{
    // The outermost string has depth 0, so depths 0 to 63 pass and a 65th level is refused before
    // it recurses further.
    PARSE_CHECK(walk, depth < TEXT_NESTING_MAX, "depth < TEXT_NESTING_MAX");
    PARSE_CHECK(walk, data < walk->term, "data < term");
    for (;;)
    {
        // Needed on every pass: a concatenation word, a literal run or a segment may have moved
        // data right up to term.
        PARSE_CHECK(walk, data < walk->term, "data < term");
        switch (*data)
        {
            case TERM_INTERMEDIATE:
                // Something must follow, because the enclosing string still needs its own
                // terminator.
                PARSE_CHECK(walk, data + 1 < walk->term, "data + 1 < term");
                return data + 1;
            case TERM_FINAL:
                // Must be the last word of the whole input. Inside a nested string this returns
                // term to the caller, whose next pass then faults at the bounds check, so a nested
                // string has to close with TERM_INTERMEDIATE.
                PARSE_CHECK(walk, data + 1 == walk->term, "data + 1 == term");
                return walk->term;
            case CONCAT_LITERAL:
                data = IParseLiteralRun(walk, data + 1);
                if (!data)
                    return nullptr;
                continue;
            case CONCAT_CODED:
                ++data;
                continue;
            default:
                break;
        }

        // A segment: id, optional key, parameters.
        data = IParseValue(walk, data);
        // A second value run is taken as the key only if its first word has WORD_BIT_MORE. Without
        // that bit the word is left for the parameter loop below.
        if (data && data < walk->term && (*data & WORD_BIT_MORE))
            data = IParseValue(walk, data);
        // Null has to leave here in a loose walk, before the loop below dereferences data.
        if (!data)
            return nullptr;
        PARSE_CHECK(walk, data <= walk->term, "data <= term");
        // A word at or below CONCAT_LITERAL ends the parameter list and goes back to the switch,
        // which handles terminators and concatenation.
        while (data < walk->term && *data > CONCAT_LITERAL)
        {
            PARSE_CHECK(walk, CParser::IsParam(data), "IsParam(data)");
            // The nested walk returns just past its terminator, so this segment's next parameter
            // is read from there.
            if (CParser::IsParamSegment(data))
                data = IParseString(walk, data + 1, depth + 1);
            else if (CParser::IsParamLiteral(data))
                data = IParseLiteralRun(walk, data + 1);
            else
            {
                PARSE_CHECK(walk, CParser::IsParamNumeric(data), "IsParamNumeric(data)");
                data = IParseValue(walk, data + 1);
            }
            if (!data)
                return nullptr;
        }
    }
}

} // namespace

namespace
{

template <typename W> void ILogWords(const char* title, const W* words, unsigned count)
{
    LogMsg(LOG_ERROR, "%s", title);
    // Each word prints as four digits and a space, so eight words fill 40 characters and the last
    // byte holds the zero.
    char line[8 * 5 + 1];
    unsigned used = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        used += StrPrintfAnsi(line + used, sizeof(line) - used, "%04x ", (unsigned)words[i]);
        if (used == 8 * 5)
        {
            LogMsg(LOG_ERROR, "%s", line);
            used = 0;
        }
    }
    // Flushes a partial line: ten words give one line of eight and one of two.
    if (used)
        LogMsg(LOG_ERROR, "%s", line);
}

} // namespace

void ITextLogWords(const char* title, const uint16_t* words, unsigned count)
{
    ILogWords(title, words, count);
}

void ITextLogWords(const char* title, const char16_t* words, unsigned count)
{
    ILogWords(title, words, count);
}

const uint16_t* CParser::Validate(const uint16_t* data, const uint16_t* term, bool strict)
{
    ASSERT_TEXT(data, "data");
    ASSERT_TEXT(term, "term");
    TextContext* context = ITextGetContext();
    // Both pointers must be null on entry, so walks on one thread can't overlap.
    ASSERT_TEXT(!context->parserDebugDataStart, "!context->parserDebugDataStart");
    ASSERT_TEXT(!context->parserDebugDataTerm, "!context->parserDebugDataTerm");
    context->parserDebugDataStart = data;
    context->parserDebugDataTerm = term;
    const IParseWalk walk = {term, strict};
    const uint16_t* end = IParseString(&walk, data, 0);
    // Cleared after a loose fault as well, or the next call on this thread would assert above.
    context->parserDebugDataStart = nullptr;
    context->parserDebugDataTerm = nullptr;
    return end;
}

// Has no bound, so the caller must guarantee a TERM_FINAL. The terminator is counted: a string
// holding nothing else gives 1.
unsigned ITextCodedLen(const uint16_t* codedString)
{
    const uint16_t* p = codedString;
    while (*p != TERM_FINAL)
        ++p;
    return (unsigned)(p - codedString) + 1;
}

bool TextValidateCodedBounded(const uint16_t* codedString, unsigned words)
{
    // The word count is tested before the first word is read. That word must be a value word, so
    // the string has to open with a segment id.
    if (!codedString || !words || !ITextIsValueWord(codedString[0]))
        return false;
    unsigned len = 0;
    // Finds the terminator within the given words first. With 10 words and TERM_FINAL at index 4,
    // term is codedString + 5 and the remaining five words are ignored.
    while (len < words && codedString[len] != TERM_FINAL)
        ++len;
    if (len == words)
        return false;
    const uint16_t* term = codedString + len + 1;
    // Comparing with term rejects more than null: a TERM_INTERMEDIATE at the outermost level makes
    // the walk return early with a non-null position.
    return CParser::Validate(codedString, term, false) == term;
}

bool TextValidateCoded(const uint16_t* codedString)
{
    if (!codedString)
        return false;
    // The length comes from scanning for TERM_FINAL, so this form needs a terminated string; a
    // buffer of known size goes through the bounded form.
    return TextValidateCodedBounded(codedString, ITextCodedLen(codedString));
}
