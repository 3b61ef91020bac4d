// Number parsing with the C runtime's rules, on UTF-16 and ANSI text: leading white space, an
// optional sign, then digits of the base (base 0 picks decimal, octal after a leading 0 or
// hexadecimal after 0x; base 16 also accepts 0x). A value out of range gives the type's limit in
// the direction of its sign (the unsigned forms give their maximum); a negative unsigned value is
// negated modulo 2^n. Without any digit the result is 0 and *end is the start of the text.
#include "Base/Rtl/Str.h"

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/StrLocal.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace
{

template <typename C> inline bool INumIsSpace(C ch)
{
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// Parses into 64 bits; `max` is the largest magnitude of the result type (for the signed types,
// the largest positive value; one more is allowed for a negative value).
template <typename C>
uint64_t INumParse(const C* text, const C** end, int base, bool isSigned, uint64_t max)
{
    const C* p = text;
    while (INumIsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '-')
    {
        negative = true;
        ++p;
    }
    else if (*p == '+')
        ++p;

    if (base < 0 || base == 1 || base > 36)
    {
        if (end)
            *end = text;
        return 0;
    }
    const bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    if (base == 0)
        base = p[0] != '0' ? 10 : (hexPrefix ? 16 : 8);
    if (base == 16 && hexPrefix)
        p += 2;

    const uint64_t limit = isSigned && negative ? max + 1 : max;
    uint64_t value = 0;
    bool anyDigit = false;
    bool overflow = false;
    for (int digit; (digit = StrDigitValue(*p)) < base; ++p)
    {
        anyDigit = true;
        if (overflow)
            continue;
        if (value > (limit - (uint64_t)digit) / (uint64_t)base)
            overflow = true;
        else
            value = value * (uint64_t)base + (uint64_t)digit;
    }
    if (!anyDigit)
    {
        if (end)
            *end = text;
        return 0;
    }
    if (end)
        *end = p;
    if (overflow)
        value = limit;
    if (negative && !(overflow && !isSigned))
        value = (uint64_t)0 - value;
    return value;
}

} // namespace

StrCLocaleScope::StrCLocaleScope()
{
    static const locale_t s_cLocale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    m_previous = s_cLocale ? (void*)uselocale(s_cLocale) : nullptr;
}

StrCLocaleScope::~StrCLocaleScope()
{
    if (m_previous)
        uselocale((locale_t)m_previous);
}

int32_t StrToLong(const char16_t* text, const char16_t** end, int base)
{
    return (int32_t)INumParse(text, end, base, true, INT32_MAX);
}

int32_t StrToLongAnsi(const char* text, const char** end, int base)
{
    return (int32_t)INumParse(text, end, base, true, INT32_MAX);
}

uint32_t StrToUnsigned(const char16_t* text, const char16_t** end, int base)
{
    return (uint32_t)INumParse(text, end, base, false, UINT32_MAX);
}

uint32_t StrToUnsignedAnsi(const char* text, const char** end, int base)
{
    return (uint32_t)INumParse(text, end, base, false, UINT32_MAX);
}

int64_t StrToInt64(const char16_t* text, const char16_t** end, int base)
{
    return (int64_t)INumParse(text, end, base, true, INT64_MAX);
}

uint64_t StrToU64(const char16_t* text, const char16_t** end, int base)
{
    return INumParse(text, end, base, false, UINT64_MAX);
}

float StrToFloat(const char16_t* text, const char16_t** end)
{
    // The runtime's decimal form only: [space][sign]digits[.digits][(e|E)[sign]digits], with at
    // least one digit before the exponent.
    const char16_t* p = text;
    while (INumIsSpace(*p))
        ++p;
    const char16_t* start = p;
    if (*p == '+' || *p == '-')
        ++p;
    unsigned digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        ++digits;
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p)
            ++digits;
    if (!digits)
    {
        if (end)
            *end = text;
        return 0;
    }
    if (*p == 'e' || *p == 'E')
    {
        const char16_t* q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        if (*q >= '0' && *q <= '9')
        {
            while (*q >= '0' && *q <= '9')
                ++q;
            p = q;
        }
    }

    // The characters are ASCII: narrow them for the C library.
    const size_t length = (size_t)(p - start);
    char local[128];
    char* narrow = length < sizeof(local)
                       ? local
                       : (char*)MemAlloc(length + 1, 0, "Base/Rtl/StrNumber", __LINE__);
    for (size_t i = 0; i < length; ++i)
        narrow[i] = (char)start[i];
    narrow[length] = 0;
    double value;
    {
        StrCLocaleScope scope;
        value = strtod(narrow, nullptr);
    }
    if (narrow != local)
        MemFree(narrow);
    if (end)
        *end = p;
    if (value > FLT_MAX)
        return HUGE_VALF;
    if (value < -FLT_MAX)
        return -HUGE_VALF;
    return (float)value;
}
