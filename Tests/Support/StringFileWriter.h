// String files written from their format, for the text cache's tests and fuzz seeds: records of
// {u16 size with header, u16 alphabet base, u8 bits per character, u8 unused} and a body that is
// raw UTF-16, a packed bit stream (least significant bit first; codes 1-31 are fixed characters,
// 32 and above base + code - 32, 0 ends the text) or either one enciphered with RC4 under the key
// material the project derives from the 8-byte record key (OpenSSL ciphers). Header-only; the
// user links BaseCrypt and OpenSSL's crypto library.
#pragma once

#include "Base/Crypt/Cpt.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace strfile
{

using Bytes = std::vector<uint8_t>;

// The characters of packed codes 1-31.
inline const std::u16string& FixedChars()
{
    static const std::u16string s_fixed = u"0123456strnum()[]<>%#/:-'\" ,.!\n";
    return s_fixed;
}

inline Bytes Header(size_t bodyBytes, uint16_t base, unsigned bitsPerChar)
{
    const size_t size = bodyBytes + 6;
    if (size > 0xFFFF || bitsPerChar > 255)
        throw std::invalid_argument("record");
    return {(uint8_t)size, (uint8_t)(size >> 8), (uint8_t)base, (uint8_t)(base >> 8),
            (uint8_t)bitsPerChar, 0};
}

// Any header and body, as given (also invalid ones).
inline Bytes Record(uint16_t base, unsigned bitsPerChar, const Bytes& body)
{
    Bytes record = Header(body.size(), base, bitsPerChar);
    record.insert(record.end(), body.begin(), body.end());
    return record;
}

// A record whose text is empty (6 bytes).
inline Bytes EmptyRecord()
{
    return Record(0, 16, {});
}

inline Bytes RawRecord(const std::u16string& text)
{
    Bytes body;
    for (char16_t ch : text)
    {
        body.push_back((uint8_t)ch);
        body.push_back((uint8_t)(ch >> 8));
    }
    return Record(0, 16, body);
}

// The codes of text, packed least significant bit first. A character takes its fixed code when it
// has one, else base + code - 32; one that fits neither is an error of the test.
inline Bytes PackedBody(const std::u16string& text, uint16_t base, unsigned bitsPerChar)
{
    Bytes body;
    size_t bit = 0;
    for (char16_t ch : text)
    {
        const size_t fixed = FixedChars().find(ch);
        uint32_t code = fixed != std::u16string::npos ? (uint32_t)fixed + 1
                                                      : (uint32_t)(uint16_t)(ch - base) + 32;
        if (code >> bitsPerChar)
            throw std::invalid_argument("character does not fit the alphabet");
        for (unsigned i = 0; i < bitsPerChar; ++i, ++bit)
        {
            if (bit / 8 >= body.size())
                body.push_back(0);
            body[bit / 8] |= (uint8_t)(((code >> i) & 1) << (bit % 8));
        }
    }
    return body;
}

inline Bytes PackedRecord(const std::u16string& text, uint16_t base, unsigned bitsPerChar)
{
    return Record(base, bitsPerChar, PackedBody(text, base, bitsPerChar));
}

// The record with its body enciphered for the key carried by the coded string.
inline Bytes Keyed(const Bytes& record, uint64_t key)
{
    uint8_t keyBytes[8];
    for (unsigned i = 0; i < 8; ++i)
        keyBytes[i] = (uint8_t)(key >> (8 * i));
    TArray<uint8_t> material;
    CptKeyDerive(CPT_ALG_RC4, 0, 8, keyBytes, &material);
    RC4_KEY rc4;
    RC4_set_key(&rc4, (int)material.Count(), material.Ptr());
    Bytes out = record;
    if (out.size() > 6)
        RC4(&rc4, out.size() - 6, record.data() + 6, out.data() + 6);
    return out;
}

inline Bytes File(const std::vector<Bytes>& records)
{
    Bytes file;
    for (const Bytes& record : records)
        file.insert(file.end(), record.begin(), record.end());
    return file;
}

// The string files of a language of `count` ids, `perFile` records a file (file i holds the ids
// from i * perFile on): the given texts raw at their ids, every other text empty.
inline std::vector<Bytes> LanguageFiles(const std::map<uint32_t, std::u16string>& texts, unsigned count,
                                        unsigned perFile)
{
    std::vector<std::vector<Bytes>> records(count / perFile + 1, std::vector<Bytes>(perFile, RawRecord(u"")));
    for (const auto& [id, text] : texts)
        records[id / perFile][id % perFile] = RawRecord(text);
    std::vector<Bytes> files;
    for (const std::vector<Bytes>& file : records)
        files.push_back(File(file));
    return files;
}

} // namespace strfile
