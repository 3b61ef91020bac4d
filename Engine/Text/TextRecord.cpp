// String records: raw UTF-16 bodies, packed bit streams over an alphabet, and keyed bodies
// deciphered with the key that came inside the coded string.
//
// A record is {u16 bytes (header included), u16 alphabet base, u8 bits per character (1-16),
// u8 unused} and its body. A body is raw when the base is 0, the width 16 and its length even;
// otherwise it is packed, least significant bit first: code 0 ends the text, codes 1-31 are the
// fixed characters below and the others base + code - 32.
#include "Engine/Text/TextLocal.h"

#include "Base/Crypt/Cpt.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

namespace
{

constexpr unsigned TEXT_PACKED_FIXED_CODES = 32;

constexpr char16_t s_fixedChars[TEXT_PACKED_FIXED_CODES] = {
    0,    u'0', u'1', u'2', u'3',  u'4', u'5', u'6', u's', u't', u'r',
    u'n', u'u', u'm', u'(', u')',  u'[', u']', u'<', u'>', u'%', u'#',
    u'/', u':', u'-', u'\'', u'"', u' ', u',', u'.', u'!', u'\n',
};

// bits (1-16) bits from bit position at of the body, least significant first; bits past the end
// of the body read as zeros.
uint32_t IReadBits(const uint8_t* body, size_t bodyBytes, size_t at, unsigned bits)
{
    uint32_t code = 0;
    for (unsigned i = 0; i < bits; ++i, ++at)
    {
        const size_t byte = at >> 3;
        if (byte >= bodyBytes)
            break;
        code |= (uint32_t)((body[byte] >> (at & 7)) & 1) << i;
    }
    return code;
}

} // namespace

void ITextRecordToText(const uint8_t* record, unsigned bytes, uint64_t key,
                       TArray<uint8_t>* scratch, TArray<char16_t>* text)
{
    ASSERT_TEXT(bytes >= TEXT_STRING_HEADER_BYTES, "bytes >= sizeof(StringHeader)");
    const uint16_t base = LeLoad16(record + 2);
    const unsigned bitsPerChar = record[4];
    ASSERT_TEXT(bitsPerChar >= 1 && bitsPerChar <= 16, "bitsPerChar >= 1 && bitsPerChar <= 16");
    const uint8_t* body = record + TEXT_STRING_HEADER_BYTES;
    const unsigned bodyBytes = bytes - TEXT_STRING_HEADER_BYTES;

    if (key && bodyBytes)
    {
        uint8_t keyBytes[8];
        LeStore64(keyBytes, key);
        TArray<uint8_t> material(32);
        CptKeyDerive(CPT_ALG_RC4, 0, sizeof(keyBytes), keyBytes, &material);
        const HCryptKey cipher = CptKeyCreate(CPT_ALG_RC4, material.Count(), material.Ptr());
        CptProcess(cipher, scratch, bodyBytes, body);
        HandleClose(cipher);
        body = scratch->Ptr();
    }

    text->SetCount(0);
    if (base == 0 && bitsPerChar == 16 && !(bodyBytes & 1))
    {
        for (unsigned at = 0; at < bodyBytes; at += 2)
        {
            const char16_t ch = (char16_t)LeLoad16(body + at);
            if (!ch)
                break;
            text->Add(ch);
        }
    }
    else
    {
        // One character more than whole characters fit: its missing bits are zeros.
        const size_t count = (size_t)bodyBytes * 8 / bitsPerChar + 1;
        for (size_t k = 0; k < count; ++k)
        {
            const uint32_t code = IReadBits(body, bodyBytes, k * bitsPerChar, bitsPerChar);
            const char16_t ch = code < TEXT_PACKED_FIXED_CODES
                                    ? s_fixedChars[code]
                                    : (char16_t)(base + code - TEXT_PACKED_FIXED_CODES);
            if (!ch)
                break;
            text->Add(ch);
        }
    }
    text->Add(0);
}
