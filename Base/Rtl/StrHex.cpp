// Hexadecimal digits and bytes, GUID text and the decimal text of 64-bit values.
#include "Base/Rtl/Str.h"

#include "Base/Rtl/StrLocal.h"

namespace
{

// Writes the decimal digits of `value`, most significant first, keeping only the most significant
// ones that fit before the terminator.
template <typename C> unsigned IDecimal(C* dst, unsigned dstChars, uint64_t value)
{
    if (!dstChars)
        return 0;
    // Twenty digits are enough for the largest 64-bit value, 18446744073709551615.
    char scratch[20];
    unsigned count = 0;
    // The body runs once even for 0, which therefore yields "0".
    do
    {
        scratch[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    unsigned n = 0;
    // Digits were stored last first, so reading scratch backwards restores their order. One place
    // is kept for the terminator: 12345 into 4 characters gives "123" and returns 3.
    while (count && n + 1 < dstChars)
        dst[n++] = (C)scratch[--count];
    dst[n] = 0;
    return n;
}

} // namespace

char16_t StrHexDigit(unsigned value)
{
    return (char16_t)"0123456789ABCDEF"[value & 15];
}

int StrParseHexBytes(const char16_t** cursor, unsigned byteCount, uint8_t* out,
                     const char16_t* skipChars)
{
    // Works on a copy, so a failed parse leaves *cursor where it was, though out may already hold
    // some bytes.
    const char16_t* p = *cursor;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    for (unsigned nibble = 0; nibble < 2 * byteCount;)
    {
        const int value = StrDigitValue(*p);
        if (value < 16)
        {
            // The first digit of a pair overwrites the whole byte, so out needs no clearing; the
            // second fills the low half: '4' then 'D' gives 0x40, then 0x4D.
            if (nibble & 1)
                out[nibble / 2] = (uint8_t)(out[nibble / 2] | value);
            else
                out[nibble / 2] = (uint8_t)(value << 4);
            ++nibble;
        }
        // The terminator is never passed over, even when skipChars would find it.
        else if (!*p || !skipChars || !StrChr(skipChars, *p))
            return 0;
        ++p;
    }
    *cursor = p;
    return 1;
}

int GuidFromString(Guid* guid, const char16_t* text)
{
    uint8_t bytes[16];
    // A dash is accepted at any place before the last digit, and text after the 32nd digit is not
    // looked at.
    if (!StrParseHexBytes(&text, sizeof(bytes), bytes, u"-"))
    {
        *guid = Guid{};
        return 0;
    }
    // The text has each number's high byte first, and shifting builds the value whatever the
    // machine's byte order: 00112233-4455 gives data1 0x00112233 and data2 0x4455.
    guid->data1 =
        (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
    guid->data2 = (uint16_t)(bytes[4] << 8 | bytes[5]);
    guid->data3 = (uint16_t)(bytes[6] << 8 | bytes[7]);
    for (unsigned i = 0; i < 8; ++i)
        guid->data4[i] = bytes[8 + i];
    return 1;
}

unsigned GuidToString(const Guid* guid, unsigned dstChars, char16_t* dst)
{
    return StrPrintf(dst, dstChars, u"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                     guid->data1, guid->data2, guid->data3, guid->data4[0], guid->data4[1],
                     guid->data4[2], guid->data4[3], guid->data4[4], guid->data4[5], guid->data4[6],
                     guid->data4[7]);
}

unsigned StrFromUint64Ansi(char* dst, unsigned dstChars, uint32_t low, uint32_t high)
{
    // Widening high before the shift keeps its bits: low 0 with high 1 prints as 4294967296.
    return IDecimal(dst, dstChars, (uint64_t)high << 32 | low);
}

unsigned StrFromU64(char16_t* dst, unsigned dstChars, uint64_t value)
{
    return IDecimal(dst, dstChars, value);
}
