// UTF-8 conversion. Each UTF-16 unit is encoded on its own (a surrogate becomes a 3-byte
// sequence), so any wide text survives a round trip unchanged. Decoding is forgiving: bytes that
// cannot start a 1- to 3-byte sequence are skipped, and a broken continuation byte is consumed
// without contributing to the character.
#include "Base/Rtl/Str.h"

namespace
{

inline unsigned IUtf8Length(char16_t ch)
{
    return ch < 0x80 ? 1 : (ch < 0x800 ? 2 : 3);
}

unsigned IStrFromUtf8(char16_t* dst, const char* src, unsigned dstChars, size_t srcBytes)
{
    const uint8_t* in = (const uint8_t*)src;
    size_t pos = 0;
    unsigned written = 0;
    // Testing written + 1 keeps a place for the terminator, and a dstChars of 0 or 1 stores no
    // characters. The length is tested before in[pos] is read, so a counted source needs no
    // terminator.
    while (written + 1 < dstChars && pos < srcBytes && in[pos])
    {
        const uint8_t lead = in[pos++];
        unsigned value;
        unsigned following;
        // A 4-byte sequence such as F0 9F 98 80 matches none of the three forms at any of its
        // bytes, so it adds nothing.
        if ((lead & 0xF0) == 0xE0)
        {
            value = lead & 0x0F;
            following = 2;
        }
        else if ((lead & 0xE0) == 0xC0)
        {
            value = lead & 0x1F;
            following = 1;
        }
        else if (lead < 0x80)
        {
            value = lead;
            following = 0;
        }
        else
            continue;

        bool ended = false;
        for (; following; --following)
        {
            // A zero byte is checked before it is consumed, so a broken sequence cannot run past
            // the terminator; the unfinished character is dropped.
            if (pos >= srcBytes || !in[pos])
            {
                ended = true;
                break;
            }
            const uint8_t next = in[pos++];
            // Each continuation byte appends six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            if ((next & 0xC0) == 0x80)
                value = (value << 6) | (next & 0x3F);
        }
        if (ended)
            break;
        dst[written++] = (char16_t)value;
    }
    if (dstChars)
        dst[written] = 0;
    return written;
}

} // namespace

unsigned StrToUtf8(char* dst, const char16_t* src, unsigned dstBytes)
{
    if (!dstBytes)
        return 0;
    unsigned n = 0;
    for (; *src; ++src)
    {
        const char16_t ch = *src;
        const unsigned length = IUtf8Length(ch);
        // n stays below dstBytes, so the subtraction cannot wrap, and >= leaves a byte for the
        // terminator: a 3-byte character needs 4 free bytes. Output ends at the first character
        // that does not fit, so no sequence is cut.
        if (length >= dstBytes - n)
            break;
        if (length == 1)
            dst[n++] = (char)ch;
        else if (length == 2)
        {
            dst[n++] = (char)(0xC0 | (ch >> 6));
            dst[n++] = (char)(0x80 | (ch & 0x3F));
        }
        else
        {
            dst[n++] = (char)(0xE0 | (ch >> 12));
            dst[n++] = (char)(0x80 | ((ch >> 6) & 0x3F));
            dst[n++] = (char)(0x80 | (ch & 0x3F));
        }
    }
    dst[n] = 0;
    return n;
}

unsigned StrUtf8Bytes(const char16_t* src, unsigned count)
{
    // Starts at 1 for the terminator, which StrToUtf8 also counts in its dstBytes.
    unsigned bytes = 1;
    for (unsigned i = 0; i < count && src[i]; ++i)
        bytes += IUtf8Length(src[i]);
    return bytes;
}

unsigned StrFromUtf8(char16_t* dst, const char* src, unsigned dstChars)
{
    // With SIZE_MAX as the length, the source ends only at its zero byte.
    return IStrFromUtf8(dst, src, dstChars, SIZE_MAX);
}

unsigned StrFromUtf8Count(char16_t* dst, const char* src, unsigned dstChars, unsigned srcBytes)
{
    return IStrFromUtf8(dst, src, dstChars, srcBytes);
}
