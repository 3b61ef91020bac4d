/*
 * Keeps the realm's accounts in memory and turns them into tab-separated text lines and back. Load
 * must come first, since it sets the path that Save writes to; the lookups then hand out pointers
 * into the shared deque, through which callers change accounts directly. None of the methods that
 * add an account saves it, so a change reaches the disk only when the caller runs Save. Binary
 * fields travel as hex and character names as UTF-8, so the helper pairs at the top must stay
 * exact inverses of each other.
 */
#include "Tools/Realm/RealmAccounts.h"

#include "Tests/Support/Realm/RealmAccountCreate.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace Realm
{
namespace
{

std::string IHex(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i)
    {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Two digits make one byte, so "0aff" gives 0x0A, 0xFF and an odd length is refused. Empty text is
// valid and gives no bytes, which is how an empty preference record or summary reads back.
bool IUnhex(const std::string& text, std::vector<uint8_t>* out)
{
    if (text.size() % 2)
        return false;
    out->clear();
    for (size_t i = 0; i < text.size(); i += 2)
    {
        unsigned value = 0;
        if (sscanf(text.c_str() + i, "%2x", &value) != 1)
            return false;
        out->push_back((uint8_t)value);
    }
    return true;
}

template <size_t N> bool IUnhexFixed(const std::string& text, std::array<uint8_t, N>* out)
{
    // Decodes into a temporary first, so a field of the wrong length or with bad digits leaves the
    // caller's array untouched.
    std::vector<uint8_t> bytes;
    if (!IUnhex(text, &bytes) || bytes.size() != N)
        return false;
    memcpy(out->data(), bytes.data(), N);
    return true;
}

// Names are kept as UTF-8 in the file.
std::string IUtf8(const std::u16string& text)
{
    std::string out;
    for (char16_t ch : text)
    {
        // The unit's size picks one, two or three bytes: U+00E9 is below 0x800 and becomes C3 A9
        // (0xE9 >> 6 is 3, the low six bits are 0x29).
        if (ch < 0x80)
            out += (char)ch;
        else if (ch < 0x800)
            out += {(char)(0xC0 | ch >> 6), (char)(0x80 | (ch & 0x3F))};
        else
            out += {(char)(0xE0 | ch >> 12), (char)(0x80 | ((ch >> 6) & 0x3F)),
                    (char)(0x80 | (ch & 0x3F))};
    }
    return out;
}

std::u16string IUtf16(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();)
    {
        // The lead byte tells how many bytes to take: C3 A9 gives 3 << 6 | 0x29 = 0xE9. Masking
        // with 0x3F also drops the sign bits of a negative char. A sequence cut off by the end of
        // the text stops the conversion, keeping what was decoded so far.
        const uint8_t c = (uint8_t)text[i];
        if (c < 0x80)
            out += (char16_t)c, i += 1;
        else if ((c & 0xE0) == 0xC0 && i + 1 < text.size())
            out += (char16_t)((c & 0x1F) << 6 | (text[i + 1] & 0x3F)), i += 2;
        else if (i + 2 < text.size())
            out += (char16_t)((c & 0x0F) << 12 | (text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F)),
                i += 3;
        else
            break;
    }
    return out;
}

// The salt goes before the password in one SHA-256 run. Changing that order or either length would
// make every digest already in the file fail to match.
std::array<uint8_t, 32> IDigest(const std::array<uint8_t, 16>& salt, const std::string& password)
{
    std::array<uint8_t, 32> digest{};
    std::string salted((const char*)salt.data(), salt.size());
    salted += password;
    SHA256((const uint8_t*)salted.data(), salted.size(), digest.data());
    return digest;
}

std::vector<std::string> IFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    // getline yields no field after a final tab, so the empty last one is added by hand. An
    // account line with an empty preference record would otherwise count 6 fields instead of 7 and
    // be refused.
    if (!line.empty() && line.back() == '\t')
        fields.push_back("");
    return fields;
}

} // namespace

Id16 AccountStore::NewId()
{
    Id16 id{};
    RAND_bytes(id.data(), (int)id.size());
    return id;
}

// Replaces whatever the store held, so earlier Account pointers and references end here. The first
// bad line stops the reading with its number in the error.
bool AccountStore::Load(const std::string& folder, std::string* error)
{
    m_path = folder + "/accounts.tsv";
    m_accounts.clear();
    std::ifstream in(m_path);
    if (!in)
        return true; // a new realm
    unsigned number = 0;
    for (std::string line; std::getline(in, line);)
    {
        // Counted before comments and blank lines are skipped, so the number in an error matches
        // the line in the file.
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = IFields(line);
        bool ok = false;
        if (f[0] == "account" && f.size() == 7)
        {
            Account account;
            account.name = f[1];
            ok = IUnhexFixed(f[2], &account.salt) && IUnhexFixed(f[3], &account.digest) &&
                 IUnhexFixed(f[4], &account.userId) && IUnhexFixed(f[5], &account.accountId) &&
                 IUnhex(f[6], &account.authData);
            m_accounts.push_back(std::move(account));
        }
        else if (f[0] == "character" && (f.size() == 5 || f.size() == 6))
        {
            // The account must already have been read, so its line has to stand above its
            // character, renames, loginhash and agreement lines; Save writes them in that order.
            Account* account = Find(f[1]);
            Character character;
            character.name = IUtf16(f[2]);
            char* end = nullptr;
            if (f.size() == 6)
                character.playError = (uint32_t)strtoul(f[5].c_str(), &end, 10);
            // A line of five fields has no play error and leaves it at 0. With six, the number
            // must be non-empty and end where the field ends, so "107x" is refused.
            ok = account && IUnhexFixed(f[3], &character.id) && IUnhex(f[4], &character.data) &&
                 (f.size() == 5 || (!f[5].empty() && !*end));
            if (ok)
                account->characters.push_back(std::move(character));
        }
        else if (f[0] == "renames" && f.size() == 4)
        {
            Account* account = Find(f[1]);
            char *endBought = nullptr, *endUsed = nullptr;
            const unsigned long bought = strtoul(f[2].c_str(), &endBought, 10);
            const unsigned long used = strtoul(f[3].c_str(), &endUsed, 10);
            // The range is checked before the cast to 16 bits, where 65536 would turn into 0.
            ok = account && !f[2].empty() && !*endBought && !f[3].empty() && !*endUsed &&
                 bought <= 0xFFFF && used <= 0xFFFF;
            if (ok)
            {
                account->renamesBought = (uint16_t)bought;
                account->renamesUsed = (uint16_t)used;
            }
        }
        else if (f[0] == "loginhash" && f.size() == 3)
        {
            Account* account = Find(f[1]);
            ok = account && IUnhexFixed(f[2], &account->loginHash);
            if (ok)
                account->hashed = true;
        }
        else if (f[0] == "agreement" && f.size() == 3)
        {
            Account* account = Find(f[1]);
            char* end = nullptr;
            const unsigned long version = strtoul(f[2].c_str(), &end, 10);
            ok = account && !f[2].empty() && !*end && version <= 0xFF;
            if (ok)
                account->agreement = (uint8_t)version;
        }
        if (!ok)
        {
            *error = m_path + ":" + std::to_string(number) +
                     ": not an account, character, renames, login hash or agreement line";
            return false;
        }
    }
    return true;
}

// Fields not written here, such as extraSlots and noTerritory, return to their defaults at the
// next Load. A new kind of line needs a matching branch there, or the whole file is refused.
bool AccountStore::Save(std::string* error) const
{
    std::ostringstream out;
    out << "# The local realm's accounts: account, name, salt, password digest, user id, account "
           "id,\n"
           "# stored preference record; character, account, name, id, summary, play error; renames,\n"
           "# account, bought, used; agreement, account, accepted version; loginhash, account, the\n"
           "# login hash of an account the client made.\n";
    for (const Account& a : m_accounts)
    {
        out << "account\t" << a.name << '\t' << IHex(a.salt.data(), a.salt.size()) << '\t'
            << IHex(a.digest.data(), a.digest.size()) << '\t' << IHex(a.userId.data(), 16) << '\t'
            << IHex(a.accountId.data(), 16) << '\t' << IHex(a.authData.data(), a.authData.size())
            << '\n';
        for (const Character& c : a.characters)
            out << "character\t" << a.name << '\t' << IUtf8(c.name) << '\t' << IHex(c.id.data(), 16)
                << '\t' << IHex(c.data.data(), c.data.size()) << '\t' << c.playError << '\n';
        out << "renames\t" << a.name << '\t' << a.renamesBought << '\t' << a.renamesUsed << '\n';
        if (a.hashed)
            out << "loginhash\t" << a.name << '\t' << IHex(a.loginHash.data(), a.loginHash.size()) << '\n';
        if (a.agreement)
            out << "agreement\t" << a.name << '\t' << (unsigned)a.agreement << '\n';
    }
    // The text goes to a neighbouring file that is flushed and closed before the rename, so a
    // failed write leaves the old accounts in place.
    const std::string fresh = m_path + ".new";
    {
        std::ofstream file(fresh, std::ios::trunc);
        file << out.str();
        if (!file.flush())
        {
            *error = "cannot write " + fresh;
            return false;
        }
    }
    if (rename(fresh.c_str(), m_path.c_str()))
    {
        *error = "cannot replace " + m_path;
        return false;
    }
    return true;
}

// An existing account is returned as it is and the given password is ignored. New names are stored
// in lower case because Find lowers only the name it is asked for.
Account& AccountStore::Ensure(const std::string& name, const std::string& password)
{
    if (Account* found = Find(name))
        return *found;
    Account account;
    for (char c : name)
        account.name += (char)tolower((unsigned char)c);
    RAND_bytes(account.salt.data(), (int)account.salt.size());
    account.digest = IDigest(account.salt, password);
    account.userId = NewId();
    account.accountId = NewId();
    m_accounts.push_back(std::move(account));
    return m_accounts.back();
}

Account& AccountStore::CreateHashed(const std::string& name, const std::array<uint8_t, 20>& loginHash)
{
    Account account;
    for (char c : name)
        account.name += (char)tolower((unsigned char)c);
    // A hashed account is checked without salt or digest, but both are still written, since Load
    // expects all seven fields at full length.
    RAND_bytes(account.salt.data(), (int)account.salt.size());
    account.hashed = true;
    account.loginHash = loginHash;
    account.userId = NewId();
    account.accountId = NewId();
    m_accounts.push_back(std::move(account));
    return m_accounts.back();
}

Account* AccountStore::Find(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower)
        c = (char)tolower((unsigned char)c);
    for (Account& a : m_accounts)
        if (a.name == lower)
            return &a;
    return nullptr;
}

Account* AccountStore::FindByUserId(const Id16& userId)
{
    for (Account& a : m_accounts)
        if (a.userId == userId)
            return &a;
    return nullptr;
}

Account* AccountStore::FindByAccountId(const Id16& accountId)
{
    for (Account& a : m_accounts)
        if (a.accountId == accountId)
            return &a;
    return nullptr;
}

bool AccountStore::CheckPassword(const Account& account, const std::string& password) const
{
    // The login hash covers the name as well as the password, and uses the stored lower-case name,
    // so the case typed at login has no effect.
    if (account.hashed)
        return AccountLoginHash(account.name, password) == account.loginHash;
    return IDigest(account.salt, password) == account.digest;
}

bool CharacterNameValid(const std::u16string& name)
{
    if (name.size() < 3 || name.size() > 19 || name.front() == u' ' || name.back() == u' ')
        return false;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const char16_t ch = name[i];
        const bool letter =
            (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= 0xC0 && ch <= 0x17F);
        // Looking at i - 1 is valid because a leading space was refused above, so a space is never
        // at index 0. "Ann  Lee" with two spaces fails at index 4.
        if (!letter && !(ch == u' ' && name[i - 1] != u' '))
            return false;
    }
    return true;
}

// Compares exactly, case included, unlike account names. The pointer goes into a vector, so adding
// or removing characters can invalidate it.
Character* FindCharacter(Account& account, const std::u16string& name)
{
    for (Character& c : account.characters)
        if (c.name == name)
            return &c;
    return nullptr;
}

} // namespace Realm
