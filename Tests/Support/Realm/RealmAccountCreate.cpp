/*
 * Turns a decoded account creation message into a request, judges its name and computes the hash
 * that a later login is compared with. ReadAccountRequest checks only the shape and the character
 * range; whether the name is a usable address is a separate question for AccountNamePlausible.
 * Request names and hashed names go through the same ASCII lowering, so the letter case typed does
 * not matter. The functions keep no state between calls.
 */
#include "Tests/Support/Realm/RealmAccountCreate.h"

#include <openssl/sha.h>

#include <cctype>
#include <cstring>
#include <vector>

namespace Realm
{
namespace
{

// UTF-8 to UTF-16 code units, appended little-endian; a malformed byte stands for itself.
void IAppendUtf16Le(const std::string& text, std::vector<uint8_t>* out)
{
    for (size_t i = 0; i < text.size();)
    {
        const uint8_t c = (uint8_t)text[i];
        uint32_t unit = c;
        // For example the bytes C3 A9 give 0x03 << 6 | 0x29 = 0xE9, appended as E9 00. The length
        // test keeps a lead byte at the end of the text from reading past it.
        if ((c & 0xE0) == 0xC0 && i + 1 < text.size())
            unit = (c & 0x1Fu) << 6 | (text[i + 1] & 0x3Fu), i += 2;
        else if ((c & 0xF0) == 0xE0 && i + 2 < text.size())
            unit = (c & 0x0Fu) << 12 | (text[i + 1] & 0x3Fu) << 6 | (text[i + 2] & 0x3Fu), i += 3;
        else
            i += 1;
        out->push_back((uint8_t)unit);
        out->push_back((uint8_t)(unit >> 8));
    }
}

std::string ILowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return text;
}

} // namespace

bool ReadAccountRequest(const Message& msg, AccountRequest* out)
{
    if (msg.id != kAuthAccountCreate || msg.values.size() != 3 || msg.values[0].words.size() != 1 ||
        msg.values[1].bytes.size() != 20)
        return false;
    // `out` is filled as the checks proceed, so a name refused below leaves the transaction and
    // hash already set; use it only after true.
    out->trans = msg.values[0].words[0];
    memcpy(out->loginHash.data(), msg.values[1].bytes.data(), 20);
    out->name.clear();
    for (char16_t ch : msg.values[2].text)
    {
        if (ch == 0 || ch >= 0x80)
            return false; // an address of printable ASCII only
        out->name += (char)ch;
    }
    out->name = ILowerAscii(out->name);
    return true;
}

bool AccountNamePlausible(const std::string& name)
{
    if (name.empty() || name.size() > 63)
        return false;
    const size_t at = name.find('@');
    if (at == 0 || at == std::string::npos || name.find('@', at + 1) != std::string::npos)
        return false;
    // Bytes above 0x7F fail whether char is signed (then below the space) or unsigned (then above
    // '~').
    for (char c : name)
        if (c <= ' ' || c > '~')
            return false;
    const std::string domain = name.substr(at + 1);
    const size_t dot = domain.find('.');
    // The test for a dot comes first because back() needs a domain that is not empty.
    return dot != std::string::npos && dot != 0 && domain.back() != '.';
}

std::array<uint8_t, 20> AccountLoginHash(const std::string& name, const std::string& password)
{
    std::vector<uint8_t> bytes;
    IAppendUtf16Le(password, &bytes);
    IAppendUtf16Le(ILowerAscii(name), &bytes);
    uint8_t digest[20];
    SHA1(bytes.data(), bytes.size(), digest);
    std::fill(bytes.begin(), bytes.end(), 0);
    // The protocol's digests carry each 32-bit word least significant byte first.
    std::array<uint8_t, 20> hash{};
    // With w = 1, hash bytes 4, 5, 6, 7 take digest bytes 7, 6, 5, 4.
    for (unsigned w = 0; w < 5; ++w)
        for (unsigned b = 0; b < 4; ++b)
            hash[4 * w + b] = digest[4 * w + 3 - b];
    return hash;
}

} // namespace Realm
