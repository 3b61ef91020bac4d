// The formatter: one engine for ANSI and UTF-16 formats.
//
// A conversion is %[flags][width][.precision][size]type with
//   flags      '-' left, '+' sign, ' ' space for sign, '#' alternate form, '0' pad with zeros
//   width      digits or '*' (an int argument; negative means '-' and its magnitude)
//   precision  digits or '*' (an int argument; negative means none)
//   size       h (short; ANSI character or string), l (32-bit; wide character or string),
//              ll or I64 (64-bit), I32 (32-bit), I (pointer-sized), w (wide), L (long double)
//   type       d i u x X o c C s S p e E f g G a A n %
// Which kind of text %c/%s/%C/%S take depends on the format: the lower-case letter takes the
// format's own kind, the upper-case letter the other one; h forces ANSI and l/w force wide.
// ANSI text written into a wide result (and wide text into an ANSI result) goes through the
// Windows-1252 table. %p writes 16 upper-case hexadecimal digits. Floating conversions are done
// by the C library's snprintf (its forms of infinities, NaNs and exponents). %n writes nothing
// (its pointer is consumed). An unknown type letter writes itself.
#include "Base/Rtl/Str.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/StrLocal.h"

#include <climits>
#include <cstdio>
#include <type_traits>

namespace
{

// Bits for IFmtSpec::flags; one conversion may combine several, and IFormat drops the overridden
// ones before it dispatches.
enum : unsigned
{
    FMT_LEFT = 1,
    FMT_SIGN = 2,
    FMT_SPACE = 4,
    FMT_ALT = 8,
    FMT_ZERO = 16,
};

enum IFmtSize
{
    FMT_SIZE_NONE,
    FMT_SIZE_SHORT,      // h
    FMT_SIZE_LONG,       // l: 32-bit integers, wide text
    FMT_SIZE_WIDE,       // w
    FMT_SIZE_32,         // I32
    FMT_SIZE_64,         // ll, I64
    FMT_SIZE_PTR,        // I
    FMT_SIZE_LONGDOUBLE, // L
};

// Output into a counted buffer: writes what fits, counts everything.
template <typename C> struct IFmtOut
{
    C* dst;
    // Capacity in characters, with no place set aside for a terminator.
    uint64_t cap;
    // Characters produced so far, including those that did not fit, so it can exceed cap; it is
    // also the next write position.
    uint64_t len;

    // Strictly greater: a text that exactly fills the buffer has not overflowed, which lets
    // IFormat tell an exact fit from a cut one.
    bool Overflowed() const { return len > cap; }

    void Put(C ch)
    {
        if (len < cap)
            dst[len] = ch;
        ++len;
    }
    void Fill(C ch, int64_t count)
    {
        // Callers pass width minus content unchecked, so a field narrower than its content arrives
        // here as a negative count and adds nothing.
        if (count <= 0)
            return;
        // The loop ends at cap while len takes the whole count, so a huge field width costs no
        // more than the buffer's size.
        for (uint64_t i = len; i < cap && i < len + (uint64_t)count; ++i)
            dst[i] = ch;
        len += (uint64_t)count;
    }
    // ASCII text (digits, prefixes, floating text).
    void PutAscii(const char* text, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            Put((C)text[i]);
    }
};

template <typename C> inline C IFmtFromAnsi(char ch)
{
    if constexpr (std::is_same_v<C, char>)
        return ch;
    else
        return StrAnsiCharToWide(ch);
}

template <typename C> inline C IFmtFromWide(char16_t ch)
{
    if constexpr (std::is_same_v<C, char16_t>)
        return ch;
    else
        return StrWideCharToAnsi(ch);
}

struct IFmtSpec
{
    unsigned flags = 0;
    int64_t width = 0;
    // -1 means no precision was given, which differs from 0: "%d" of zero prints "0", but "%.0d"
    // of zero prints nothing.
    int precision = -1;
    IFmtSize size = FMT_SIZE_NONE;
};

// Pads around a body of `length` characters whose leading `prefix` (sign, "0x") stays before any
// zero padding. Returns after the left padding; the caller writes the body, then calls IFmtEnd.
template <typename C>
void IFmtPadAndPrefix(IFmtOut<C>* out, const IFmtSpec& spec, const char* prefix, size_t prefixLen,
                      int64_t bodyLen)
{
    // With "%06d" and -42 the width is 6, the prefix "-" takes 1 and the body 2, so 3 zeros go
    // after the sign: "-00042". Without the zero flag the same 3 places become spaces before the
    // sign.
    const int64_t padding = spec.width - (int64_t)prefixLen - bodyLen;
    if (!(spec.flags & (FMT_LEFT | FMT_ZERO)))
        out->Fill((C)' ', padding);
    out->PutAscii(prefix, prefixLen);
    if ((spec.flags & FMT_ZERO) && !(spec.flags & FMT_LEFT))
        out->Fill((C)'0', padding);
}

// Writes the right-hand padding of a left-aligned field. It must get the same prefix and body
// lengths as IFmtPadAndPrefix, or the field comes out at the wrong width.
template <typename C>
void IFmtEnd(IFmtOut<C>* out, const IFmtSpec& spec, size_t prefixLen, int64_t bodyLen)
{
    if (spec.flags & FMT_LEFT)
        out->Fill((C)' ', spec.width - (int64_t)prefixLen - bodyLen);
}

// Takes spec by value because it changes the precision for 'p' and clears the zero flag. The
// argument is reduced to a sign and an unsigned magnitude, so one digit loop serves all the
// integer types.
template <typename C> void IFmtInteger(IFmtOut<C>* out, IFmtSpec spec, char type, va_list* args)
{
    bool isSigned = type == 'd' || type == 'i';
    bool negative = false;
    uint64_t value;
    if (type == 'p')
    {
        value = (uint64_t)(uintptr_t)va_arg(*args, void*);
        // Two digits per byte give the fixed length: with 8-byte pointers a null pointer prints 16
        // zeros.
        spec.precision = (int)(2 * sizeof(void*));
    }
    else if (spec.size == FMT_SIZE_64 || (spec.size == FMT_SIZE_PTR && sizeof(void*) == 8))
    {
        const uint64_t raw = va_arg(*args, uint64_t);
        negative = isSigned && (int64_t)raw < 0;
        // Subtracting from unsigned zero gives the magnitude even for the smallest int64_t, whose
        // negation would overflow as a signed value.
        value = negative ? (uint64_t)0 - raw : raw;
    }
    else
    {
        // Sizes h, l, I32 and none take one 32-bit argument; a short has already been promoted to
        // int by the variadic call.
        const unsigned raw = va_arg(*args, unsigned);
        int64_t signedValue;
        if (spec.size == FMT_SIZE_SHORT)
        {
            // Narrowing drops the upper half of the argument: 65535 prints as -1 with "%hd", and
            // -1 prints as 65535 with "%hu".
            signedValue = (short)raw;
            value = (unsigned short)raw;
        }
        else
        {
            signedValue = (int)raw;
            value = raw;
        }
        if (isSigned)
        {
            negative = signedValue < 0;
            // The negation is done in 64 bits, so INT_MIN yields 2147483648 without overflow.
            value = (uint64_t)(negative ? -signedValue : signedValue);
        }
    }

    unsigned radix = 10;
    const char* digitSet = "0123456789abcdef";
    char prefix[2];
    size_t prefixLen = 0;
    if (type == 'o')
        radix = 8;
    else if (type == 'x' || type == 'X' || type == 'p')
    {
        radix = 16;
        if (type != 'x')
            digitSet = "0123456789ABCDEF";
        // Zero gets no "0x", as in the C library: "%#x" of 0 prints just "0".
        if ((spec.flags & FMT_ALT) && value)
        {
            prefix[0] = '0';
            prefix[1] = type == 'x' ? 'x' : 'X';
            prefixLen = 2;
        }
    }
    if (isSigned)
    {
        if (negative)
            prefix[prefixLen++] = '-';
        else if (spec.flags & FMT_SIGN)
            prefix[prefixLen++] = '+';
        else if (spec.flags & FMT_SPACE)
            prefix[prefixLen++] = ' ';
    }

    // Digits, least significant first, then the precision's leading zeros.
    char digits[24];
    // A 64-bit value needs at most 22 digits, in octal, so the 24-place buffer holds every radix
    // used here. Zero yields no digits at all; the zeros count below supplies its "0".
    size_t count = 0;
    for (uint64_t v = value; v; v /= radix)
        digits[count++] = digitSet[v % radix];
    int64_t zeros = 0;
    if (spec.precision >= 0)
    {
        // An explicit precision turns off zero padding, so "%08.3d" of 5 prints five spaces and
        // then "005".
        spec.flags &= ~FMT_ZERO;
        if ((int64_t)spec.precision > (int64_t)count)
            zeros = spec.precision - (int64_t)count;
    }
    else if (!count)
        zeros = 1;
    // The alternate octal form starts with a zero.
    if (type == 'o' && (spec.flags & FMT_ALT) && !zeros)
        zeros = 1;

    const int64_t bodyLen = zeros + (int64_t)count;
    IFmtPadAndPrefix(out, spec, prefix, prefixLen, bodyLen);
    // Precision zeros belong to the body and were counted in bodyLen, so they follow the sign or
    // "0x" and are not taken for padding.
    out->Fill((C)'0', zeros);
    // The digits were stored in reverse, so they are taken from the end. Once the buffer has
    // overflowed the result is already -1, and the rest can be dropped.
    while (count && !out->Overflowed())
        out->Put((C)digits[--count]);
    IFmtEnd(out, spec, prefixLen, bodyLen);
}

// Formats a string of either kind. Each source unit becomes exactly one output character, so the
// length measured in the source is also the body length used for padding.
template <typename C, typename S>
void IFmtText(IFmtOut<C>* out, const IFmtSpec& spec, const S* text)
{
    int64_t length = 0;
    // The precision is tested before the character is read, so "%.4s" may be given four characters
    // without a terminator.
    while ((spec.precision < 0 || length < spec.precision) && text[length])
        ++length;
    IFmtPadAndPrefix(out, spec, "", 0, length);
    for (int64_t i = 0; i < length && !out->Overflowed(); ++i)
    {
        if constexpr (std::is_same_v<S, char>)
            out->Put(IFmtFromAnsi<C>(text[i]));
        else
            out->Put(IFmtFromWide<C>(text[i]));
    }
    IFmtEnd(out, spec, 0, length);
}

template <typename C> void IFmtChar(IFmtOut<C>* out, const IFmtSpec& spec, C ch)
{
    IFmtPadAndPrefix(out, spec, "", 0, 1);
    out->Put(ch);
    IFmtEnd(out, spec, 0, 1);
}

// Rebuilds the conversion as a narrow format for snprintf and copies the ASCII result to the
// output, which gives wide formats the same floating text as ANSI ones.
template <typename C>
void IFmtFloat(IFmtOut<C>* out, const IFmtSpec& spec, char type, va_list* args)
{
    // The longest result is a percent sign, five flags, "*.*", 'L', the type letter and the
    // terminator: 12 characters.
    char format[32];
    size_t n = 0;
    format[n++] = '%';
    if (spec.flags & FMT_LEFT)
        format[n++] = '-';
    if (spec.flags & FMT_SIGN)
        format[n++] = '+';
    if (spec.flags & FMT_SPACE)
        format[n++] = ' ';
    if (spec.flags & FMT_ALT)
        format[n++] = '#';
    if (spec.flags & FMT_ZERO)
        format[n++] = '0';
    // Width and precision are passed as arguments, not written as digits. A precision of -1 counts
    // as omitted in snprintf, which then uses its default.
    format[n++] = '*';
    format[n++] = '.';
    format[n++] = '*';
    const bool isLong = spec.size == FMT_SIZE_LONGDOUBLE;
    if (isLong)
        format[n++] = 'L';
    format[n++] = type;
    format[n] = 0;

    // snprintf takes an int width; a wider field is padded here.
    const int width = (int)(spec.width > INT_MAX / 2 ? 0 : spec.width);
    const int64_t extra = spec.width - width;
    // The argument is fetched once into a local because snprintf may run twice and a second va_arg
    // would take the next argument. Only the branch that matches the size reads the list.
    const long double ldValue = isLong ? va_arg(*args, long double) : 0;
    const double dValue = isLong ? 0 : va_arg(*args, double);

    char local[512];
    char* text = local;
    int length = isLong ? snprintf(local, sizeof(local), format, width, spec.precision, ldValue)
                        : snprintf(local, sizeof(local), format, width, spec.precision, dValue);
    // A failed conversion writes nothing, but its argument is already consumed, so later
    // conversions still line up.
    if (length < 0)
        return;
    // snprintf returned the full length needed, so one allocation of that plus the terminator is
    // enough; "%.600f" of 1.0 needs 602 characters and goes this way.
    if ((size_t)length >= sizeof(local))
    {
        text = (char*)MemAlloc((size_t)length + 1, 0, "Base/Rtl/StrFormat", __LINE__);
        if (isLong)
            snprintf(text, (size_t)length + 1, format, width, spec.precision, ldValue);
        else
            snprintf(text, (size_t)length + 1, format, width, spec.precision, dValue);
    }
    if (!(spec.flags & FMT_LEFT))
        out->Fill((C)' ', extra);
    out->PutAscii(text, (size_t)length);
    if (spec.flags & FMT_LEFT)
        out->Fill((C)' ', extra);
    if (text != local)
        MemFree(text);
}

template <typename C> int IFmtDigitValue(C ch)
{
    return (ch >= '0' && ch <= '9') ? (int)(ch - '0') : -1;
}

// Reads a decimal number of the format, saturating far beyond any useful field width.
template <typename C> int64_t IFmtReadNumber(const C** cursor)
{
    int64_t value = 0;
    // Digits past the limit are still consumed, so the cursor ends behind the whole number. Growth
    // stops once the value reaches 2^40, which keeps it far from int64_t overflow.
    for (int digit; (digit = IFmtDigitValue(**cursor)) >= 0; ++*cursor)
        if (value < ((int64_t)1 << 40))
            value = value * 10 + digit;
    return value;
}

// The engine beneath all the public functions: literal characters are copied, each conversion is
// parsed into an IFmtSpec, and a helper takes the argument and writes the field. The helpers share
// one output counter and one argument list.
template <typename C> int IFormat(C* dst, unsigned dstChars, const C* format, va_list argList)
{
    constexpr bool WIDE_FORMAT = std::is_same_v<C, char16_t>;
    IFmtOut<C> out{dst, dstChars, 0};
    va_list args;
    // Works on a copy so that the caller's list stays where it was; IAppendf depends on this when
    // it formats the same arguments again into a larger window.
    va_copy(args, argList);

    const C* p = format;
    // Stops as soon as one character too many has been produced, since the result is then -1
    // whatever follows.
    while (*p && !out.Overflowed())
    {
        if (*p != '%')
        {
            out.Put(*p++);
            continue;
        }
        ++p;

        IFmtSpec spec;
        // Flags may come in any order and repeat. A leading '0' is taken here as a flag, so "%08d"
        // is the zero flag with width 8.
        for (;; ++p)
        {
            if (*p == '-')
                spec.flags |= FMT_LEFT;
            else if (*p == '+')
                spec.flags |= FMT_SIGN;
            else if (*p == ' ')
                spec.flags |= FMT_SPACE;
            else if (*p == '#')
                spec.flags |= FMT_ALT;
            else if (*p == '0')
                spec.flags |= FMT_ZERO;
            else
                break;
        }
        if (*p == '*')
        {
            ++p;
            const int width = va_arg(args, int);
            if (width < 0)
            {
                spec.flags |= FMT_LEFT;
                // Widened before negating, because the magnitude of INT_MIN does not fit an int.
                spec.width = -(int64_t)width;
            }
            else
                spec.width = width;
        }
        else
            spec.width = IFmtReadNumber(&p);
        if (*p == '.')
        {
            ++p;
            if (*p == '*')
            {
                ++p;
                spec.precision = va_arg(args, int);
                if (spec.precision < 0)
                    spec.precision = -1;
            }
            else
            {
                // A '.' without digits reads as 0, not as no precision: "%.s" writes an empty
                // string.
                const int64_t precision = IFmtReadNumber(&p);
                spec.precision = precision > INT_MAX ? INT_MAX : (int)precision;
            }
        }

        if (*p == 'h')
        {
            spec.size = FMT_SIZE_SHORT;
            ++p;
            // A second h is passed over, so "hh" acts as "h".
            if (*p == 'h')
                ++p;
        }
        else if (*p == 'l')
        {
            ++p;
            if (*p == 'l')
            {
                spec.size = FMT_SIZE_64;
                ++p;
            }
            else
                spec.size = FMT_SIZE_LONG;
        }
        else if (*p == 'w')
        {
            spec.size = FMT_SIZE_WIDE;
            ++p;
        }
        else if (*p == 'L')
        {
            spec.size = FMT_SIZE_LONGDOUBLE;
            ++p;
        }
        else if (*p == 'I')
        {
            ++p;
            // The two digits must be tested before falling back to pointer size; otherwise the 6
            // of "%I64d" would be taken as the type letter.
            if (p[0] == '6' && p[1] == '4')
            {
                spec.size = FMT_SIZE_64;
                p += 2;
            }
            else if (p[0] == '3' && p[1] == '2')
            {
                spec.size = FMT_SIZE_32;
                p += 2;
            }
            else
                spec.size = FMT_SIZE_PTR;
        }
        // Resolves conflicting flags once for all the helpers: '-' overrides '0', and '+'
        // overrides the space.
        if (spec.flags & FMT_LEFT)
            spec.flags &= ~FMT_ZERO;
        if (spec.flags & FMT_SIGN)
            spec.flags &= ~FMT_SPACE;

        const C type = *p;
        // The format ended inside a conversion: the unfinished part writes nothing and no further
        // character is read.
        if (!type)
            break;
        ++p;
        switch (type)
        {
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X':
            case 'p':
                IFmtInteger(&out, spec, (char)type, &args);
                break;

            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                IFmtFloat(&out, spec, (char)type, &args);
                break;

            case 'c':
            case 'C':
            case 's':
            case 'S':
            {
                // An explicit size wins. Otherwise the comparison picks the kind: in an ANSI
                // format 's' gives true == false, hence ANSI, and 'S' gives false == false, hence
                // wide; in a wide format both turn round.
                bool wide;
                if (spec.size == FMT_SIZE_SHORT)
                    wide = false;
                else if (spec.size == FMT_SIZE_LONG || spec.size == FMT_SIZE_WIDE)
                    wide = true;
                else
                    wide = (type == 'c' || type == 's') == WIDE_FORMAT;

                if (type == 'c' || type == 'C')
                {
                    // Both char and char16_t reach a variadic function promoted to int, so one
                    // read serves either kind.
                    const int ch = va_arg(args, int);
                    IFmtChar(&out, spec,
                             wide ? IFmtFromWide<C>((char16_t)ch) : IFmtFromAnsi<C>((char)ch));
                }
                else if (wide)
                {
                    const char16_t* text = va_arg(args, const char16_t*);
                    // A null string prints as "(null)", and width and precision still apply:
                    // "%.3s" gives "(nu".
                    IFmtText(&out, spec, text ? text : u"(null)");
                }
                else
                {
                    const char* text = va_arg(args, const char*);
                    IFmtText(&out, spec, text ? text : "(null)");
                }
                break;
            }

            case 'n':
                (void)va_arg(args, void*);
                break;

            default:
                // "%%" arrives here too and writes one percent sign. No argument is taken, and any
                // width or flags are ignored.
                out.Put(type);
                break;
        }
    }
    va_end(args);

    // The terminator is written only when a place is left for it; a capacity of 0 fails this test,
    // so dst is not touched then.
    if (out.len < out.cap)
    {
        dst[out.len] = 0;
        return (int)out.len;
    }
    if (out.len == out.cap && out.len <= INT_MAX)
        return (int)out.len;
    return -1;
}

// Turns the counting result into the bounded form, in which the buffer always ends in a
// terminator.
template <typename C> unsigned IPrintf(C* dst, unsigned dstChars, const C* format, va_list args)
{
    if (!dstChars)
        return 0;
    const int result = IFormat(dst, dstChars, format, args);
    ASSERT_TEXT(result < 0 || (unsigned)result <= dstChars, "result <= (int)count");
    // An exact fit has no terminator either, so it is handled as a cut text: "abcd" into 4 places
    // becomes "abc" and returns 3.
    if (result < 0 || (unsigned)result == dstChars)
    {
        dst[dstChars - 1] = 0;
        return dstChars - 1;
    }
    return (unsigned)result;
}

// Appends by formatting into a trial window at the array's end, doubling it until text and
// terminator both fit, and then trimming the array to the length used.
template <typename C> void IAppendf(TArray<C>* array, const C* format, va_list args)
{
    // Drops the terminator of the earlier text so that the new text joins directly on to it; an
    // empty array has none to drop.
    if (array->Count() && !*array->Top())
        array->SetCount(array->Count() - 1);
    const unsigned old = array->Count();
    for (unsigned window = 128;; window *= 2)
    {
        array->SetCount(old + window);
        // Ptr() is taken again in each round, since growing the array may move its storage.
        const int result = IFormat(array->Ptr() + old, window, format, args);
        // A result equal to window is rejected because no terminator was written: 128 characters
        // go into the second window of 256, and the array then keeps 129 more elements.
        if (result >= 0 && (unsigned)result < window)
        {
            array->Trim(old + (unsigned)result + 1);
            break;
        }
        ASSERT_TEXT(window <= UINT_MAX / 4, "window <= UINT_MAX / 4");
    }
    ASSERT_TEXT(array->Count(), "m_count");
    ASSERT_TEXT(!*array->Top(), "!*dest->Top()");
}

} // namespace

// Passes the engine's result on unchanged. With dstChars 0 an empty text returns 0 and any other
// returns -1.
int StrFormatCount(char16_t* dst, unsigned dstChars, const char16_t* format, va_list args)
{
    return IFormat(dst, dstChars, format, args);
}

int StrFormatCountAnsi(char* dst, unsigned dstChars, const char* format, va_list args)
{
    return IFormat(dst, dstChars, format, args);
}

unsigned StrPrintf(char16_t* dst, unsigned dstChars, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const unsigned result = IPrintf(dst, dstChars, format, args);
    va_end(args);
    return result;
}

unsigned StrPrintfV(char16_t* dst, unsigned dstChars, const char16_t* format, va_list args)
{
    return IPrintf(dst, dstChars, format, args);
}

unsigned StrPrintfAnsi(char* dst, unsigned dstChars, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const unsigned result = IPrintf(dst, dstChars, format, args);
    va_end(args);
    return result;
}

unsigned StrPrintfVAnsi(char* dst, unsigned dstChars, const char* format, va_list args)
{
    return IPrintf(dst, dstChars, format, args);
}

void StrAppendf(TArray<char16_t>* array, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    IAppendf(array, format, args);
    va_end(args);
}

void StrAppendfAnsi(TArray<char>* array, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    IAppendf(array, format, args);
    va_end(args);
}

// The caller's list is only copied from, so the caller still owns it and must end it.
void StrAppendfVAnsi(TArray<char>* array, const char* format, va_list args)
{
    IAppendf(array, format, args);
}
