// Tokenizing. A token runs from the first character that is not a delimiter to the next delimiter.
// When the double quote is a delimiter it also quotes: a token that starts with it runs to the next
// double quote, delimiters included, and may be empty.
#include "Base/Rtl/Str.h"

#include "Base/Rtl/Err.h"

namespace
{

inline bool ITokIsDelimiter(char16_t ch, const char16_t* delimiters)
{
    return ch && StrChr(delimiters, ch);
}

// Scans one token, handing each of its characters to `store`; returns whether it was quoted.
template <typename STORE>
bool ITokScan(const char16_t** cursor, const char16_t* delimiters, STORE store)
{
    const char16_t* p = *cursor;
    bool quoted = false;
    while (ITokIsDelimiter(*p, delimiters))
    {
        if (*(p++) == u'"')
        {
            quoted = true;
            break;
        }
    }
    for (; *p; ++p)
    {
        if (quoted ? *p == u'"' : ITokIsDelimiter(*p, delimiters))
            break;
        store(*p);
    }
    if (quoted && *p == u'"')
        ++p;
    *cursor = p;
    return quoted;
}

} // namespace

int StrTokenize(const char16_t** cursor, char16_t* dst, unsigned dstChars,
                const char16_t* delimiters)
{
    unsigned offset = 0;
    const bool quoted = ITokScan(cursor, delimiters,
                                 [&](char16_t ch)
                                 {
                                     if (offset + 1 < dstChars)
                                         dst[offset++] = ch;
                                 });
    if (dstChars)
    {
        ASSERT_TEXT(offset < dstChars, "offset < chars");
        dst[offset] = 0;
    }
    return (offset || quoted) ? 1 : 0;
}

int StrTokenizeArray(const char16_t** cursor, TArray<char16_t>* dst, const char16_t* delimiters)
{
    ASSERT_TEXT(!dst->Count(), "!destArray->Count()");
    const bool quoted = ITokScan(cursor, delimiters, [&](char16_t ch) { dst->Add(ch); });
    const bool stored = dst->Count() != 0;
    dst->Add(0);
    return (stored || quoted) ? 1 : 0;
}
