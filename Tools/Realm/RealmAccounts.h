// The realm's one account store: accounts with their password, portal user id, account id,
// stored preference record, characters (with their play-error codes), paid renames bought and
// used and the version of the user agreement they accepted. It lives in <state>/accounts.tsv, read once at start
// and written whole (to a new file that then replaces the old one) after every change, so that
// what a session made survives the next. Passwords are kept as a salted SHA-256 digest.
//
// One thread: the realm's event loop.
#pragma once

#include "Tests/Support/Realm/RealmCharacters.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace Realm
{

using Id16 = std::array<uint8_t, 16>;

struct Character
{
    std::u16string name;
    Id16 id{};
    std::vector<uint8_t> data; // the summary the client made it with (at most 64 bytes)
    uint32_t playError = 0;    // 0: playable; 107: must be renamed first (a rename clears it)
};

struct Account
{
    std::string name; // the portal login name, lower case
    std::array<uint8_t, 16> salt{};
    std::array<uint8_t, 32> digest{};
    // An account made through the client's creation request keeps the login hash of its name
    // and password (AccountLoginHash) in place of the digest.
    bool hashed = false;
    std::array<uint8_t, 20> loginHash{};
    Id16 userId{}; // the portal's user id
    Id16 accountId{};
    std::vector<uint8_t> authData; // the client's stored preference record
    std::vector<Character> characters;
    uint8_t agreement = 0; // the version of the user agreement the player accepted; 0: none
    uint16_t extraSlots = 2;   // character slots beyond the two every account has
    uint16_t renamesBought = 1;
    uint16_t renamesUsed = 0;
    // The account has not chosen its territory yet: the login tells none (-1), and the client
    // asks for one. Set at every start for the accounts named so (not kept in the file).
    bool noTerritory = false;
};

class AccountStore
{
public:
    // Reads <folder>/accounts.tsv when it exists; false with the reason when it cannot be read.
    bool Load(const std::string& folder, std::string* error);
    bool Save(std::string* error) const;

    // Makes the account unless one of that name exists (which keeps its password).
    Account& Ensure(const std::string& name, const std::string& password);
    // Makes the account of a creation request; the name must be free (Find).
    Account& CreateHashed(const std::string& name, const std::array<uint8_t, 20>& loginHash);
    Account* Find(const std::string& name);
    Account* FindByUserId(const Id16& userId);
    Account* FindByAccountId(const Id16& accountId);
    bool CheckPassword(const Account& account, const std::string& password) const;
    size_t Count() const { return m_accounts.size(); }
    Account* At(size_t index) { return index < m_accounts.size() ? &m_accounts[index] : nullptr; }

    static Id16 NewId();

private:
    std::string m_path;
    std::deque<Account> m_accounts; // references stay valid as accounts are added
};

// The characters a new account starts with (RealmCharacterList.cpp): summaries of version 7 from
// the content's bodies, one of them to be renamed before it may play. `order` is the account's place
// among the realm's accounts: the first keeps the demo names, a later one other surnames.
void AddDemoCharacters(Account& account, unsigned order = 0);
// The mission of the PvP demo character, which plays the vale as that mission's outpost: its row
// leaves room for a party (7 members, 5 players), so that players there form one by invitation.
constexpr uint16_t kDemoOutpostMission = 9;
// The composite items of the content's starter outfit of a profession (none beyond the last), as
// a character summary carries them.
std::vector<SummaryItem> StarterOutfit(unsigned profession);

// A character name the realm accepts: 3 to 19 characters, letters and single spaces.
bool CharacterNameValid(const std::u16string& name);
Character* FindCharacter(Account& account, const std::u16string& name);

} // namespace Realm
