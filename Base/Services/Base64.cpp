/*
 * Converts bytes to Base64 text and back, four characters for three bytes. Both directions share
 * one alphabet: encoding indexes it, and decoding looks characters up in a reverse table built
 * from it at compile time. The caller sizes its buffer with the matching size function first; the
 * conversions assert that size on entry and then write without further bounds checks.
 */
#include "Base/Services/Base64.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

namespace
{

constexpr char s_base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Lies above the 6-bit values, so it cannot be mistaken for one. '=' maps to it too, which is how
// padding ends decoding.
constexpr uint8_t BASE64_INVALID = 127;

struct IBase64Table
{
    uint8_t value[256];
    constexpr IBase64Table() : value()
    {
        for (unsigned i = 0; i < 256; ++i)
            value[i] = BASE64_INVALID;
        for (unsigned i = 0; i < 64; ++i)
            value[(uint8_t)s_base64Alphabet[i]] = (uint8_t)i;
        value[(uint8_t)'-'] = 63;
    }
};
constexpr IBase64Table s_base64Table;

} // namespace

unsigned Base64EncodeSize(unsigned srcBytes)
{
    // The + 4 covers rounding and the terminator: 1 byte gives 1 + 4 = 5, exactly one padded group
    // and its zero.
    const uint64_t size = (uint64_t)srcBytes * 4 / 3 + 4;
    ASSERT(size <= 0xFFFFFFFFu);
    return (unsigned)size;
}

unsigned Base64DecodeSize(unsigned srcChars)
{
    return (unsigned)((uint64_t)srcChars * 3 / 4 + 3);
}

unsigned Base64Encode(unsigned srcBytes, const void* src, unsigned dstChars, char* dst)
{
    ASSERT_TEXT(src || !srcBytes, "srcData");
    ASSERT_TEXT(dst, "dstData");
    ASSERT_TEXT(dstChars >= Base64EncodeSize(srcBytes), "dstChars >= Base64EncodeSize(srcChars)");
    const uint8_t* in = (const uint8_t*)src;
    char* out = dst;
    unsigned i = 0;
    for (; i + 3 <= srcBytes; i += 3)
    {
        const uint32_t v = (uint32_t)in[i] << 16 | (uint32_t)in[i + 1] << 8 | in[i + 2];
        *out++ = s_base64Alphabet[v >> 18];
        *out++ = s_base64Alphabet[(v >> 12) & 63];
        *out++ = s_base64Alphabet[(v >> 6) & 63];
        *out++ = s_base64Alphabet[v & 63];
    }
    // A lone 0x4D becomes "TQ==", and 0x4D 0x61 becomes "TWE="; the unused low bits of the last
    // digit are zero.
    if (srcBytes - i == 1)
    {
        *out++ = s_base64Alphabet[in[i] >> 2];
        *out++ = s_base64Alphabet[(in[i] & 3) << 4];
        *out++ = '=';
        *out++ = '=';
    }
    else if (srcBytes - i == 2)
    {
        *out++ = s_base64Alphabet[in[i] >> 2];
        *out++ = s_base64Alphabet[((in[i] & 3) << 4) | (in[i + 1] >> 4)];
        *out++ = s_base64Alphabet[(in[i + 1] & 15) << 2];
        *out++ = '=';
    }
    *out++ = 0;
    return (unsigned)(out - dst);
}

unsigned Base64Decode(unsigned srcChars, const char* src, unsigned dstBytes, void* dst)
{
    ASSERT_TEXT(src || !srcChars, "srcData");
    ASSERT_TEXT(dst, "dstData");
    ASSERT_TEXT(dstBytes >= Base64DecodeSize(srcChars), "dstChars >= Base64DecodeSize(srcChars)");
    uint8_t* out = (uint8_t*)dst;
    unsigned written = 0;
    // Trailing characters that do not fill a group of four are ignored.
    for (unsigned i = 0; i + 4 <= srcChars; i += 4)
    {
        const unsigned a = s_base64Table.value[(uint8_t)src[i]];
        const unsigned b = s_base64Table.value[(uint8_t)src[i + 1]];
        const unsigned c = s_base64Table.value[(uint8_t)src[i + 2]];
        const unsigned d = s_base64Table.value[(uint8_t)src[i + 3]];
        if (a == BASE64_INVALID || b == BASE64_INVALID)
        {
            LogMsg(LOG_ERROR, "Base64Decode: invalid character in the group at %u", i);
            break;
        }
        // The casts drop bits that the previous byte already holds: "TWFu" looks up as 19, 22, 5,
        // 46 and gives 76 + 1 = 77, then 353 cut to 97, then 366 cut to 110.
        out[written++] = (uint8_t)(a * 4 + (b / 16) % 4);
        if (c == BASE64_INVALID)
            break;
        out[written++] = (uint8_t)(b * 16 + c / 4);
        if (d == BASE64_INVALID)
            break;
        out[written++] = (uint8_t)(c * 64 + d);
    }
    return written;
}
